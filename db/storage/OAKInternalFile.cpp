/*
 * Keeps a run of bytes in a chain of linked pages, the first of which begins with a header of
 * header size, stored size, uncompressed size and algorithm. The transacted kind borrows pages
 * from the page manager under a session, may compress, and replaces its whole content on each
 * write, adding or removing pages as needed. The direct kind gets its size once, at creation, and
 * reads, writes and locks byte ranges of the pages on disk through a page list held in memory. In
 * both, a start page of -1 means closed, so Create or Open has to come before reading or writing.
 */
#include "db/storage/OAKInternalFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"
#include "platform/rtl/ByteOrder.h"

namespace {

constexpr int32_t errDamaged = 30449;

// The number reported is the start page of the file, not the page at which the damage was met.
[[noreturn]] void Damaged(int32_t startPage) {
    throw EOAKException(errDamaged, "Internal file is damaged. StartPageNo=%d", {startPage});
}

// One borrowed page, given back on every path.
class TPageRef {
public:
    TPageRef(TOAKPageManager* manager, TOAKPage* page) : FManager(manager), FPage(page) {}
    ~TPageRef() { Release(); }
    // Not copyable, as two holders would give the same page back twice.
    TPageRef(const TPageRef&) = delete;
    TPageRef& operator=(const TPageRef&) = delete;
    TOAKPage* operator->() const { return FPage; }
    TOAKPage* Get() const { return FPage; }
    // Clearing the pointer makes a second call do nothing, so the destructor may follow an early
    // release.
    void Release() {
        if (FPage) FManager->ReleasePage(FPage);
        FPage = nullptr;
    }

private:
    TOAKPageManager* FManager;
    TOAKPage* FPage;
};

// Puts count bytes at the data offset of a page got for reading, keeping for the running operation and copying
// only the span that differs. The page is marked changed even when no byte differs, so that it is written, and
// its stamp moves, at the commit as after any other write.
void WriteChanged(TOAKPageManager* manager, TOAKPage* page, int32_t offset, const uint8_t* source, int32_t count) {
    uint8_t* target = page->GetData() + offset;
    int32_t first = 0, last = count;
    // Equal bytes are passed eight at a time: most writes change a few bytes of a file.
    while (first + 8 <= last && std::memcmp(target + first, source + first, 8) == 0) first += 8;
    while (first < last && target[first] == source[first]) ++first;
    while (last > first && target[last - 1] == source[last - 1]) --last;
    // Has to come before the copy, while the page still holds the old bytes. Its offset counts
    // from the start of the page, so the page header is added to the place within the data.
    manager->BeforeChange(page, manager->GetPageHeaderSize() + offset + first, last - first);
    if (last > first) std::memcpy(target + first, source + first, static_cast<size_t>(last - first));
    page->SetDirty(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Transacted file

TOAKInternalDBTransactedAccessFile::TOAKInternalDBTransactedAccessFile(TOAKPageManager* pageManager, uint16_t pageType)
    : FPageManager(pageManager), FPageType(pageType) {}

// Guards the methods that need a start page; the operation's name goes into the message.
void TOAKInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
    if (FStartPage == -1)
        throw EOAKException(30389, "Cannot perform this operation (%s) on closed internal file", {operation});
}

// Rounds up, counting the header as part of the first page, and never gives less than one page.
// With 100 data bytes per page and a 10-byte header, 90 stored bytes need one page, 91 need two,
// and 0 still needs one. The sum is made in 64 bits so that sizes near the int32_t limit do not
// overflow.
int32_t TOAKInternalDBTransactedAccessFile::PagesFor(int64_t storedSize) const {
    const int64_t dataSize = FPageManager->GetDataSize();
    return static_cast<int32_t>(
        std::max<int64_t>(1, (storedSize + OAKInternalFileHeaderSize + dataSize - 1) / dataSize));
}

// Collects the page numbers from the start page on, until a link of -1 or until maxPages are
// found. Each page is given back before the next is borrowed, so a long chain does not hold many
// pages at once.
std::vector<int32_t> TOAKInternalDBTransactedAccessFile::Chain(uint32_t session, bool reread, int32_t maxPages) {
    std::vector<int32_t> chain;
    std::unordered_set<int32_t> seen;
    int32_t pageNo = FStartPage;
    while (pageNo != -1 && static_cast<int32_t>(chain.size()) < maxPages) {
        // A set of the pages seen stops a chain that runs in a circle: 5, 8, 5 is refused at the
        // second 5. Negative links other than -1 are damage too.
        if (pageNo < 0 || !seen.insert(pageNo).second) Damaged(FStartPage);
        chain.push_back(pageNo);
        TPageRef page(FPageManager, FPageManager->GetPageToRead(session, pageNo, reread, FPageType));
        pageNo = page->GetNextPage();
    }
    return chain;
}

// Makes an empty, uncompressed file of a single page; SetSize extends it later. A file that
// already has a start page is refused, as its chain would be lost from view.
void TOAKInternalDBTransactedAccessFile::Create(uint32_t session) {
    if (FStartPage != -1)
        throw EOAKException(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPage});
    TPageRef page(FPageManager, FPageManager->AddPage(session, FPageType));
    uint8_t* data = page->GetData();
    data[0] = OAKInternalFileHeaderSize;
    StoreLE<int32_t>(data, 1, 0);
    StoreLE<uint32_t>(data, 5, 0);
    data[9] = caNONE;
    page->SetDirty(true);
    // Set last, so that the object stays closed if adding the page fails.
    FStartPage = page->GetPageNo();
}

// Only notes the start page and reads nothing, so a damaged header shows itself at the first
// GetSize. With -1 the present start page is kept.
void TOAKInternalDBTransactedAccessFile::Open(int32_t startPage) {
    if (startPage != -1) FStartPage = startPage;
}

// Removes the given file, or the open one when startPage is -1, and leaves the object closed. The
// whole chain is walked before the first page goes, so a broken link raises its exception while
// all pages are still there.
void TOAKInternalDBTransactedAccessFile::Delete(uint32_t session, int32_t startPage) {
    if (startPage != -1) FStartPage = startPage;
    if (FStartPage == -1) return;
    // Pages are released before they are removed, so that none is in use at the commit.
    std::vector<int32_t> chain = Chain(session, false, std::numeric_limits<int32_t>::max());
    for (int32_t pageNo : chain) FPageManager->RemovePage(session, pageNo);
    FStartPage = -1;
}

void TOAKInternalDBTransactedAccessFile::GetSize(uint32_t session, bool reread, int32_t& storedSize, uint8_t& algorithm,
                                                 uint32_t& uncompressedSize) {
    CheckOpen("GetSize");
    TPageRef page(FPageManager, FPageManager->GetPageToRead(session, FStartPage, reread, FPageType));
    const uint8_t* data = page->GetData();
    storedSize = LoadLE<int32_t>(data, 1);
    uncompressedSize = LoadLE<uint32_t>(data, 5);
    algorithm = data[9];
    // Checks the header before anyone relies on it: sizes must fit int32_t, because reads count in
    // that type, the algorithm must not lie above the last one accepted, and without compression
    // both sizes have to be equal.
    if (data[0] != OAKInternalFileHeaderSize || storedSize < 0 || algorithm > caPPM ||
        (algorithm == caNONE && uncompressedSize != static_cast<uint32_t>(storedSize)) ||
        uncompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        Damaged(FStartPage);
}

// Gives the size of the content as the caller wrote it, before compression, and not the space it
// takes up.
uint32_t TOAKInternalDBTransactedAccessFile::GetDataSize(uint32_t session, bool reread) {
    int32_t stored = 0;
    uint8_t algorithm = 0;
    uint32_t size = 0;
    GetSize(session, reread, stored, algorithm, size);
    return size;
}

// Makes the chain as long as storedSize requires, then writes the header. The content is not moved
// or cleared; WriteFile fills it afterwards.
void TOAKInternalDBTransactedAccessFile::SetSize(uint32_t session, int32_t storedSize, uint8_t algorithm,
                                                 uint32_t uncompressedSize) {
    CheckOpen("SetSize");
    int32_t oldStored = 0;
    {
        // Held in a block of its own, so that the page is given back before the chain is walked.
        TPageRef first(FPageManager, FPageManager->GetPageToRead(session, FStartPage, false, FPageType));
        oldStored = LoadLE<int32_t>(first->GetData(), 1);
    }
    // A negative size gives no old page count, so the new size stands in for it and the chain is
    // neither cut nor extended.
    if (oldStored < 0) oldStored = storedSize;
    // Only the number of pages decides. With 100 data bytes per page and a 10-byte header, going
    // from 50 to 80 bytes leaves one page, while 250 bytes need three, so two are added.
    const int32_t oldPages = PagesFor(oldStored), newPages = PagesFor(storedSize);
    std::vector<int32_t> chain = Chain(session, false, oldPages);
    // The walk ends after oldPages, so fewer pages mean that the chain breaks off before the size
    // in its header is covered.
    if (static_cast<int32_t>(chain.size()) < oldPages) Damaged(FStartPage);
    if (newPages < oldPages) {
        {
            // The last page kept gets the end mark before the rest is removed, so that no link
            // leads to a freed page. At least one page always remains, which keeps the index from
            // going below zero.
            TPageRef last(FPageManager, FPageManager->GetPage(session, chain[newPages - 1], false, FPageType));
            last->SetNextPage(-1);
            last->SetDirty(true);
        }
        // The pages behind the cut go back to the free space at the session's commit.
        for (int32_t i = newPages; i < oldPages; ++i) FPageManager->RemovePage(session, chain[i]);
    } else if (newPages > oldPages) {
        // The chain was read only up to oldPages, so its last entry is the page on which the new
        // ones are hung.
        int32_t previous = chain.back();
        for (int32_t i = oldPages; i < newPages; ++i) {
            TPageRef added(FPageManager, FPageManager->AddPage(session, FPageType));
            // Each new page is linked from the one before it: behind page 5, new pages 9 and 12
            // give 5 to 9 and then 9 to 12.
            TPageRef link(FPageManager, FPageManager->GetPage(session, previous, false, FPageType));
            link->SetNextPage(added->GetPageNo());
            link->SetDirty(true);
            previous = added->GetPageNo();
        }
    }
    uint8_t header[OAKInternalFileHeaderSize];
    header[0] = OAKInternalFileHeaderSize;
    StoreLE<int32_t>(header, 1, storedSize);
    StoreLE<uint32_t>(header, 5, uncompressedSize);
    header[9] = algorithm;
    // The header goes through WriteChanged, so when the sizes and the algorithm stay the same no
    // bytes are copied.
    TPageRef first(FPageManager, FPageManager->GetPageToRead(session, FStartPage, false, FPageType));
    WriteChanged(FPageManager, first.Get(), 0, header, OAKInternalFileHeaderSize);
}

// The short way for small files: header and content are written to the first page in one go. It
// answers false, with nothing changed, when the new or the old content takes more than one page,
// since the chain would then have to be followed or cut. The caller must have checked that the
// file is open.
bool TOAKInternalDBTransactedAccessFile::WriteWithinFirstPage(uint32_t session, const uint8_t* source, int32_t stored,
                                                              uint8_t algorithm, uint32_t uncompressedSize) {
    if (PagesFor(stored) != 1) return false;
    TPageRef first(FPageManager, FPageManager->GetPageToRead(session, FStartPage, false, FPageType));
    const int32_t oldStored = LoadLE<int32_t>(first->GetData(), 1);
    if (oldStored >= 0 && PagesFor(oldStored) != 1) return false;
    // FImage is a member, so its memory is used again by the next small write. Putting header and
    // data together lets WriteChanged find one span for both.
    FImage.resize(static_cast<size_t>(OAKInternalFileHeaderSize + stored));
    FImage[0] = OAKInternalFileHeaderSize;
    StoreLE<int32_t>(FImage.data(), 1, stored);
    StoreLE<uint32_t>(FImage.data(), 5, uncompressedSize);
    FImage[9] = algorithm;
    // An empty content has nothing to copy, and its source pointer may be null.
    if (stored > 0) std::memcpy(FImage.data() + OAKInternalFileHeaderSize, source, static_cast<size_t>(stored));
    WriteChanged(FPageManager, first.Get(), 0, FImage.data(), static_cast<int32_t>(FImage.size()));
    return true;
}

// Replaces the whole content; there is no writing at a position or appending. The count refers to
// the bytes before compression, and a negative one is taken as 0.
void TOAKInternalDBTransactedAccessFile::WriteFile(uint32_t session, const void* buffer, uint8_t compressionLevel,
                                                   uint8_t algorithm, int32_t count) {
    CheckOpen("WriteFile");
    if (count < 0) count = 0;
    std::vector<uint8_t> packed;
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    int32_t stored = count;
    if (algorithm != caNONE && count > 0) {
        // The packed size must fit the signed 32-bit field of the header, so a larger result is
        // refused like a failed compression.
        if (!CompressBuffer(algorithm, compressionLevel, buffer, count, packed) ||
            packed.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw EOAKException(20187, "Table file compression error");
        source = packed.data();
        stored = static_cast<int32_t>(packed.size());
    } else {
        // Empty content is always stored as uncompressed, whatever was asked for, so that both
        // sizes in the header are 0 and agree as GetSize demands.
        algorithm = caNONE;
    }
    if (WriteWithinFirstPage(session, source, stored, algorithm, static_cast<uint32_t>(count))) return;
    // Has to come before the copying, because the loop follows the links and relies on the chain
    // being long enough.
    SetSize(session, stored, algorithm, static_cast<uint32_t>(count));
    const int32_t dataSize = FPageManager->GetDataSize();
    // Only the first page gives up room for the header. With 100 data bytes per page and a 10-byte
    // header, 250 stored bytes are written as 90, 100 and 60.
    int32_t done = 0, offset = OAKInternalFileHeaderSize, pageNo = FStartPage;
    while (done < stored) {
        if (pageNo < 0) Damaged(FStartPage);
        TPageRef page(FPageManager, FPageManager->GetPageToRead(session, pageNo, false, FPageType));
        const int32_t n = std::min(stored - done, dataSize - offset);
        WriteChanged(FPageManager, page.Get(), offset, source + done, n);
        done += n;
        offset = 0;
        pageNo = page->GetNextPage();
    }
}

// Copies the first count bytes of the content, counted after decompression. The header is read
// each time, so nothing remembered from an earlier call is used.
void TOAKInternalDBTransactedAccessFile::ReadFile(uint32_t session, void* buffer, bool reread, int32_t count) {
    CheckOpen("ReadFile");
    int32_t stored = 0;
    uint8_t algorithm = 0;
    uint32_t size = 0;
    GetSize(session, reread, stored, algorithm, size);
    ReadData(session, buffer, reread, count, stored, algorithm, size);
}

bool TOAKInternalDBTransactedAccessFile::ReadAll(uint32_t session, bool reread, uint32_t maxSize,
                                                 std::vector<uint8_t>& data) {
    CheckOpen("ReadAll");
    int32_t stored = 0;
    uint8_t algorithm = 0;
    uint32_t size = 0;
    GetSize(session, reread, stored, algorithm, size);
    // Tested before the buffer is resized, so that a large size in the header does not lead to a
    // large allocation. The caller's data is left as it was in this case.
    if (size > maxSize) return false;
    data.resize(size);
    ReadData(session, data.data(), reread, static_cast<int32_t>(size), stored, algorithm, size);
    return true;
}

// Works from the header values its callers have just got from GetSize. It walks the chain for
// itself instead of calling Chain, so that each page is borrowed only once for both its link and
// its data.
void TOAKInternalDBTransactedAccessFile::ReadData(uint32_t session, void* buffer, bool reread, int32_t count,
                                                  int32_t stored, uint8_t algorithm, uint32_t size) {
    // A request for more than the content holds is refused as a whole, before anything is copied;
    // fewer bytes are allowed.
    if (count < 0 || static_cast<uint32_t>(count) > size)
        throw EOAKException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {int(size), count});
    // Uncompressed data goes straight to the caller; compressed data is gathered as far as the chain reaches.
    const int32_t wanted = algorithm == caNONE ? count : stored;
    std::vector<uint8_t> packed;
    uint8_t* target = static_cast<uint8_t*>(buffer);
    const int32_t dataSize = FPageManager->GetDataSize();
    std::unordered_set<int32_t> seen;
    int32_t done = 0, offset = OAKInternalFileHeaderSize, pageNo = FStartPage;
    while (done < wanted) {
        // The chain ended although the header promises more bytes, which is reported with the
        // number read so far.
        if (pageNo == -1)
            throw EOAKException(30388, "Cannot Read %% bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                                {stored, done, count});
        if (pageNo < 0 || !seen.insert(pageNo).second) Damaged(FStartPage);
        // The first page was just read for the header; reading it again would only ask the file once more.
        TPageRef page(FPageManager,
                      FPageManager->GetPageToRead(session, pageNo, reread && pageNo != FStartPage, FPageType));
        const int32_t n = std::min(wanted - done, dataSize - offset);
        if (algorithm == caNONE)
            std::memcpy(target + done, page->GetData() + offset, static_cast<size_t>(n));
        else
            packed.insert(packed.end(), page->GetData() + offset, page->GetData() + offset + n);
        done += n;
        offset = 0;
        pageNo = page->GetNextPage();
    }
    if (algorithm == caNONE || count == 0) return;
    std::vector<uint8_t> plain;
    // A result shorter than the request counts as corruption too, or the copy below would read
    // past its end.
    if (!DecompressBuffer(algorithm, packed.data(), static_cast<int64_t>(packed.size()), size, plain) ||
        plain.size() < static_cast<size_t>(count))
        throw EOAKException(20189, "Table file decompression error. Probably table is corrupted");
    std::memcpy(target, plain.data(), static_cast<size_t>(count));
}

// ---------------------------------------------------------------------------------------------------------------
// Direct file

TOAKInternalDBDirectAccessFile::TOAKInternalDBDirectAccessFile(TOAKDiskPageManager* pageManager, uint16_t pageType)
    : FPageManager(pageManager), FPageType(pageType) {}

void TOAKInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
    if (FStartPage == -1)
        throw EOAKException(20156, "Cannot perform this operation (%s) on closed internal file", {operation});
}

// Lays out a file whose size stays fixed, and answers its start page, which the caller needs to
// open it again. A negative size is taken as 0, which still gets one page.
int32_t TOAKInternalDBDirectAccessFile::Create(int32_t size) {
    if (FStartPage != -1)
        throw EOAKException(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPage});
    if (size < 0) size = 0;
    const int64_t dataSize = FPageManager->GetDataSize();
    const int32_t pages =
        static_cast<int32_t>(std::max<int64_t>(1, (size + OAKInternalFileHeaderSize + dataSize - 1) / dataSize));
    std::vector<int32_t> list;
    TPageRef first(FPageManager, FPageManager->AddPage(OAKSystemSession, FPageType));
    // Encryption is switched off for each page of the file, as later reads and writes address
    // single bytes of the page on disk.
    first->SetEncrypt(false);
    first->GetData()[0] = OAKInternalFileHeaderSize;
    StoreLE<int32_t>(first->GetData(), 1, size);
    list.push_back(first->GetPageNo());
    TOAKPage* previous = first.Get();
    // Keeps every added page borrowed until the end, because previous points into one of them when
    // the next link is set.
    std::vector<std::unique_ptr<TPageRef>> held;
    for (int32_t i = 1; i < pages; ++i) {
        held.push_back(std::make_unique<TPageRef>(FPageManager, FPageManager->AddPage(OAKSystemSession, FPageType)));
        TOAKPage* page = held.back()->Get();
        page->SetEncrypt(false);
        previous->SetNextPage(page->GetPageNo());
        list.push_back(page->GetPageNo());
        previous = page;
    }
    // The members are set only after all pages exist, so that a failure on the way leaves the
    // object closed.
    FStartPage = list.front();
    FPageList = std::move(list);
    FSize = size;
    return FStartPage;
}

// Follows the chain through the page headers on disk, without borrowing the pages. Loops and
// negative links are refused as in the transacted file.
std::vector<int32_t> TOAKInternalDBDirectAccessFile::ReadChain(int32_t startPage) {
    std::vector<int32_t> chain;
    std::unordered_set<int32_t> seen;
    uint8_t header[OAKDiskPageHeaderSize] = {};
    int32_t pageNo = startPage;
    while (pageNo != -1) {
        if (pageNo < 0 || !seen.insert(pageNo).second) Damaged(startPage);
        // Byte 0 of the start page may be locked by another process: headers are read from byte 1 on.
        FPageManager->ReadPageBytes(header + 1, pageNo, 1, OAKDiskPageHeaderSize - 1);
        // The bytes were read to their own offsets in the buffer, so 8 and 10 are also the places
        // of page type and next link within the page itself.
        const uint16_t type = LoadLE<uint16_t>(header, 8);
        // Each page has to be of this file's type, which catches a link that leads into some other
        // structure.
        if (type != FPageType)
            throw EOAKException(20155, "Invalid PageType found: %d but wanted: %d", {int(type), int(FPageType)});
        chain.push_back(pageNo);
        pageNo = LoadLE<int32_t>(header, 10);
    }
    return chain;
}

void TOAKInternalDBDirectAccessFile::Open(int32_t startPage) {
    if (startPage < 0) Damaged(startPage);
    uint8_t fileHeader[OAKInternalFileHeaderSize] = {};
    FPageManager->ReadPageBytes(fileHeader, startPage, OAKDiskPageHeaderSize, OAKInternalFileHeaderSize);
    std::vector<int32_t> chain = ReadChain(startPage);
    const int64_t dataSize = FPageManager->GetDataSize();
    // A single page gives its whole capacity, whatever the header says: 90 bytes for a 100-byte
    // data area and a 10-byte header. A longer chain uses the stored size, which has to fit its
    // pages; three such pages hold at most 290.
    int32_t size = LoadLE<int32_t>(fileHeader, 1);
    if (chain.size() == 1)
        size = static_cast<int32_t>(dataSize - OAKInternalFileHeaderSize);
    else if (size < 0 || size + OAKInternalFileHeaderSize > static_cast<int64_t>(chain.size()) * dataSize)
        Damaged(startPage);
    // Assigned after all checks, so that a failed opening leaves the object as it was.
    FStartPage = startPage;
    FPageList = std::move(chain);
    FSize = size;
}

// Reads the chain from disk and does not use FPageList, so a file that was not opened can be
// removed as well. The chain is complete before the first page is removed.
void TOAKInternalDBDirectAccessFile::Delete(int32_t startPage) {
    if (startPage != -1) FStartPage = startPage;
    if (FStartPage == -1) return;
    for (int32_t pageNo : ReadChain(FStartPage)) FPageManager->RemovePage(OAKSystemSession, pageNo);
    FStartPage = -1;
    FPageList.clear();
    FSize = 0;
}

// Asks the disk and not FSize. For a file of one page the two may differ, as Open takes the full
// capacity there.
int32_t TOAKInternalDBDirectAccessFile::GetSize() {
    CheckOpen("GetSize");
    int32_t size = 0;
    FPageManager->ReadPageBytes(&size, FStartPage, OAKDiskPageHeaderSize + 1, 4);
    return size;
}

// Turns a position in the content into a page and an offset from the start of that page, its
// header included. With 100 data bytes per page and a 10-byte file header, position 95 becomes
// 105, which is the second page, 5 bytes behind its page header.
void TOAKInternalDBDirectAccessFile::Seek(int32_t position, int32_t& pageNo, int32_t& offset) {
    const int64_t dataSize = FPageManager->GetDataSize();
    const int64_t index = (static_cast<int64_t>(position) + OAKInternalFileHeaderSize) / dataSize;
    if (position < 0 || position > FSize || index >= static_cast<int64_t>(FPageList.size()))
        throw EOAKException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d", {FSize, position});
    pageNo = FPageList[static_cast<size_t>(index)];
    offset = static_cast<int32_t>((position + OAKInternalFileHeaderSize) % dataSize) + OAKDiskPageHeaderSize;
}

void TOAKInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count, int32_t position) {
    CheckOpen("DirectReadBuffer");
    // The whole range is checked before the first byte is read, adding in 64 bits so that a large
    // position and count cannot wrap round.
    if (count < 0 || position < 0 || static_cast<int64_t>(position) + count > FSize)
        throw EOAKException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                            {FSize, position + std::max(count, 0)});
    auto* target = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int32_t pageNo = 0, offset = 0;
        Seek(position, pageNo, offset);
        // Takes what is left of this page at most; the offset already includes the page header, so
        // it is subtracted from the full page size. With the sizes used at Seek, 200 bytes from
        // position 50 come as 40, 100 and 60.
        const int32_t n = std::min(count, FPageManager->GetPageSize() - offset);
        FPageManager->ReadPageBytes(target, pageNo, static_cast<uint16_t>(offset), static_cast<uint16_t>(n));
        target += n;
        position += n;
        count -= n;
    }
}

void TOAKInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count, int32_t position) {
    CheckOpen("DirectWriteBuffer");
    // A write cannot extend the file: a range that reaches past the end is refused before any byte
    // is written.
    if (count < 0 || position < 0 || static_cast<int64_t>(position) + count > FSize)
        throw EOAKException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                            {FSize, position, count});
    auto* source = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int32_t pageNo = 0, offset = 0;
        Seek(position, pageNo, offset);
        const int32_t n = std::min(count, FPageManager->GetPageSize() - offset);
        FPageManager->WritePageBytes(source, pageNo, static_cast<uint16_t>(offset), static_cast<uint16_t>(n));
        source += n;
        position += n;
        count -= n;
    }
}

// The lock lies on byte 0 of the start page, which belongs to the page header. That is why
// ReadChain leaves this byte out when it reads headers.
bool TOAKInternalDBDirectAccessFile::LockFile() {
    CheckOpen("LockFile");
    return FPageManager->LockPageByte(FStartPage, 0);
}

bool TOAKInternalDBDirectAccessFile::UnlockFile() {
    CheckOpen("UnlockFile");
    return FPageManager->UnlockPageByte(FStartPage, 0);
}

bool TOAKInternalDBDirectAccessFile::IsFileLocked() {
    CheckOpen("IsFileLocked");
    return FPageManager->IsPageByteLocked(FStartPage, 0);
}

// Locks the byte on disk where the position lies. Seek gives offsets behind the page header, so
// this cannot meet the byte used by LockFile.
bool TOAKInternalDBDirectAccessFile::LockByte(int32_t position) {
    CheckOpen("LockByte");
    int32_t pageNo = 0, offset = 0;
    Seek(position, pageNo, offset);
    return FPageManager->LockPageByte(pageNo, offset);
}

bool TOAKInternalDBDirectAccessFile::UnlockByte(int32_t position) {
    CheckOpen("UnlockByte");
    int32_t pageNo = 0, offset = 0;
    Seek(position, pageNo, offset);
    return FPageManager->UnlockPageByte(pageNo, offset);
}

bool TOAKInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
    CheckOpen("IsByteLocked");
    int32_t pageNo = 0, offset = 0;
    Seek(position, pageNo, offset);
    return FPageManager->IsPageByteLocked(pageNo, offset);
}

// Splits a range at the page borders and calls part with page, offset and length for each piece in
// ascending order. It ends with false at the first piece for which part answers false; an empty
// range gives true without a call.
template <class F>
bool TOAKInternalDBDirectAccessFile::ForEachPagePart(int32_t position, int32_t count, F part) {
    while (count > 0) {
        int32_t pageNo = 0, offset = 0;
        Seek(position, pageNo, offset);
        const int32_t n = std::min(count, FPageManager->GetPageSize() - offset);
        if (!part(pageNo, offset, n)) return false;
        position += n;
        count -= n;
    }
    return true;
}

// Locks the whole range or nothing. The pieces are taken in order, so the locked bytes always form
// one run from position on. If pieces of 40 and 100 bytes are locked and the third is refused,
// UnlockRegion gets back exactly those 140.
bool TOAKInternalDBDirectAccessFile::LockRegion(int32_t position, int32_t count) {
    CheckOpen("LockRegion");
    int32_t locked = 0;
    const bool whole = ForEachPagePart(position, count, [&](int32_t pageNo, int32_t offset, int32_t n) {
        if (!FPageManager->LockPageRegion(pageNo, offset, n)) return false;
        locked += n;
        return true;
    });
    if (!whole && locked > 0) UnlockRegion(position, locked);
    return whole;
}

bool TOAKInternalDBDirectAccessFile::UnlockRegion(int32_t position, int32_t count) {
    CheckOpen("UnlockRegion");
    bool all = true;
    ForEachPagePart(position, count, [&](int32_t pageNo, int32_t offset, int32_t n) {
        // The call stands before the && so that it is made even after an earlier failure. One
        // piece that cannot be unlocked does not keep the others locked, but the answer is then
        // false.
        all = FPageManager->UnlockPageRegion(pageNo, offset, n) && all;
        return true;
    });
    return all;
}

bool TOAKInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
    CheckOpen("IsRegionLocked");
    // The callback answers false for a locked piece, which ends the walk, and the negation turns
    // that into true. One locked piece is enough, and an empty range counts as not locked.
    return !ForEachPagePart(position, count, [&](int32_t pageNo, int32_t offset, int32_t n) {
        return !FPageManager->IsPageRegionLocked(pageNo, offset, n);
    });
}
