#include "db/storage/OAKDiskPageManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "crypto/PageCipher.h"
#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/StoredBytes.h"

namespace {

constexpr int32_t kMinPageSize = 512;
constexpr int32_t kCheckBytes = 256;
constexpr uint8_t kPlainPageCipher = 255;
constexpr int32_t kLockTablesOffset = 359;
constexpr int32_t kLockHeaderOffset = 360;
constexpr int32_t kSignatureWindow = 10000;
// Pages read in one request once reading goes forward through the file, and how far ahead of the page read
// before a page may lie to count as going forward.
constexpr int32_t kReadAheadPages = 16;
constexpr int32_t kForwardStep = 8;
// Bytes of pages written before the disk is asked to start on them.
constexpr int64_t kWriteBackBytes = int64_t(1) << 20;

[[noreturn]] void BadHeader(const char* what) { throw EOAKException(30711, "Invalid database header (%s)", {what}); }

// A write of a page in the gap of a file found cut short: nothing may stand there until the file is rebuilt.
[[noreturn]] void MissingPageWrite(int32_t pageNo, int32_t errorCode) {
    throw EOAKException(errorCode, "Cannot write page %d: the database file lacks it since it was cut short", {pageNo});
}

// A file that is not a database: its 16 signature bytes are shown through the one helper for stored bytes in
// messages (printable as they stand, any other byte in hex), so that no control character reaches the message.
[[noreturn]] void BadSignature(const char* found) {
    throw EOAKException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                        {StoredBytesText(AnsiString(found, 16), 16), OAKDatabaseSignature});
}

// A database's identity or commit stamp: 64 bits from the system's entropy source mixed with the time, so that no
// two files (or two commits of copies of one file) share one in practice. Never 0, which stands for none.
uint64_t NewRandomStamp() {
    std::random_device entropy;
    uint64_t identity = (uint64_t{entropy()} << 32) ^ entropy();
    identity ^=
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ULL;
    return identity != 0 ? identity : 1;
}

// Releases the header lock on every path.
class THeaderLockGuard {
public:
    explicit THeaderLockGuard(TOAKDiskPageManager& owner) : FOwner(owner) {}
    ~THeaderLockGuard() { FOwner.UnlockHeader(); }
    THeaderLockGuard(const THeaderLockGuard&) = delete;
    THeaderLockGuard& operator=(const THeaderLockGuard&) = delete;

private:
    TOAKDiskPageManager& FOwner;
};

}  // namespace

TOAKDiskPageManager::TOAKDiskPageManager()
    : TOAKPageManager(4096, OAKDiskPageHeaderSize),
      FFile(std::make_unique<TOAKDatabaseFile>()),
      FTablePagesCache(std::make_unique<TOAKDiskTablePagesCacheManager>()) {
    SetPositions(0);
    FLockArea[0] = OAKLockAreaSize;
}

TOAKDiskPageManager::~TOAKDiskPageManager() {
    try {
        CloseDatabaseFile();
    } catch (...) {
        // A failing close during destruction has nobody to report to.
    }
}

void TOAKDiskPageManager::SetPositions(int64_t start) {
    FStart = start;
    FKeyBlockPos = start + OAKFileHeaderSize;
    FLockAreaPos = FKeyBlockPos + OAKKeyBlockSize;
    FObjectIdPos = FLockAreaPos + OAKLockAreaSize;
    FPagesPos = FObjectIdPos + 4;
}

void TOAKDiskPageManager::SetPageSize(uint16_t pageSize) {
    FPageSize = pageSize;
    FDataSize = pageSize - FPageHeaderSize;
}

int64_t TOAKDiskPageManager::GetPagePosition(int32_t pageNo) const {
    return FPagesPos + static_cast<int64_t>(pageNo) * FPageSize;
}

bool TOAKDiskPageManager::IsFreeSpacePage(int32_t pageNo) const {
    return FFreeSpace && FFreeSpace->IsSystemPage(pageNo);
}

void TOAKDiskPageManager::CheckPageNo(int32_t pageNo) const {
    if (pageNo < 0) throw EOAKException(10471, "Invalid PageNo = %d", {pageNo});
}

void TOAKDiskPageManager::CheckOpen(int32_t errorCode) const {
    if (!FFile->GetOpened()) throw EOAKException(errorCode, "Error - database file is not opened.");
}

// ---------------------------------------------------------------------------------------------------------------
// Header, key block and lock area

void TOAKDiskPageManager::EncodeHeader(uint8_t* bytes) const {
    std::memset(bytes, 0, OAKFileHeaderSize);
    std::memcpy(bytes, OAKDatabaseSignature, 16);
    StoreLE<uint16_t>(bytes, 16, FHeader.HeaderSize);
    StoreLE<double>(bytes, 18, FHeader.Version);
    StoreLE<uint16_t>(bytes, 26, FHeader.PageSize);
    StoreLE<uint16_t>(bytes, 28, FHeader.ExtentSize);
    // A file found cut short counts its gap whatever it holds: the header of a file still short keeps counting
    // the pages past its end, so that an opening by a version that does not know offset 61 finds them missing too.
    const bool damaged = FHeader.MissingPages > 0;
    StoreLE<int32_t>(bytes, 30, damaged ? std::max(FHeader.PageCount, FHeader.MissingTo) : FHeader.PageCount);
    StoreLE<int32_t>(bytes, 34, damaged ? std::max(FHeader.LastUsedPage, FHeader.MissingTo - 1) : FHeader.LastUsedPage);
    StoreLE<uint32_t>(bytes, 38, FHeader.CommitCounter);
    bytes[42] = FHeader.State;
    bytes[43] = FHeader.Encrypted;
    bytes[44] = FHeader.SettingsByte;
    StoreLE<uint64_t>(bytes, 45, FHeader.Identity);
    StoreLE<uint64_t>(bytes, 53, FHeader.CommitStamp);
    if (damaged) {
        StoreLE<int32_t>(bytes, 61, FHeader.MissingPages);
        StoreLE<int32_t>(bytes, 65, FHeader.MissingFrom);
        StoreLE<int32_t>(bytes, 69, FHeader.MissingTo);
    }
}

void TOAKDiskPageManager::DecodeHeader(const uint8_t* bytes, THeader& header) const {
    std::memcpy(header.Signature, bytes, 16);
    header.HeaderSize = LoadLE<uint16_t>(bytes, 16);
    header.Version = LoadLE<double>(bytes, 18);
    header.PageSize = LoadLE<uint16_t>(bytes, 26);
    header.ExtentSize = LoadLE<uint16_t>(bytes, 28);
    header.PageCount = LoadLE<int32_t>(bytes, 30);
    header.LastUsedPage = LoadLE<int32_t>(bytes, 34);
    header.CommitCounter = LoadLE<uint32_t>(bytes, 38);
    header.State = bytes[42];
    header.Encrypted = bytes[43];
    header.SettingsByte = bytes[44];
    header.Identity = LoadLE<uint64_t>(bytes, 45);
    header.CommitStamp = LoadLE<uint64_t>(bytes, 53);
    header.MissingPages = LoadLE<int32_t>(bytes, 61);
    header.MissingFrom = LoadLE<int32_t>(bytes, 65);
    header.MissingTo = LoadLE<int32_t>(bytes, 69);
}

const char* TOAKDiskPageManager::HeaderFault(const THeader& header, int64_t fileSize, bool pagesMayBeMissing) const {
    if (header.HeaderSize != OAKFileHeaderSize) return "header size";
    if (header.PageSize < kMinPageSize) return "page size";
    const int64_t dataSize = header.PageSize - OAKDiskPageHeaderSize;
    if (header.ExtentSize < 1 || 4 * dataSize * header.ExtentSize > std::numeric_limits<int32_t>::max())
        return "extent size";
    if (header.PageCount < 0 ||
        (!pagesMayBeMissing && FPagesPos + static_cast<int64_t>(header.PageCount) * header.PageSize > fileSize))
        return "page count";
    if (header.LastUsedPage < -1 || header.LastUsedPage >= header.PageCount) return "last used page";
    if (header.Encrypted != 0 && header.Encrypted != 255) return "encryption flag";
    if (header.MissingPages < 0 ||
        (header.MissingPages > 0 &&
         (header.MissingFrom < 0 || header.MissingFrom >= header.MissingTo || header.MissingTo > header.PageCount)))
        return "missing pages";
    return nullptr;
}

void TOAKDiskPageManager::CheckHeader(const THeader& header, int64_t fileSize, bool pagesMayBeMissing) const {
    if (const char* fault = HeaderFault(header, fileSize, pagesMayBeMissing)) BadHeader(fault);
}

void TOAKDiskPageManager::LoadFileHeader() {
    // The header and map that allocations changed in memory only must not be read over.
    if (FFreeSpace) FFreeSpace->WritePending();
    ReadHeaderFromFile(true);
}

void TOAKDiskPageManager::ReadHeaderFromFile(bool recover) {
    CheckOpen(10459);
    uint8_t bytes[OAKFileHeaderSize];
    FFile->ReadBuffer(bytes, 10464, FStart, OAKFileHeaderSize);
    THeader header;
    DecodeHeader(bytes, header);
    if (std::memcmp(header.Signature, OAKDatabaseSignature, 16) != 0) BadSignature(header.Signature);
    // A file found lacking pages in use keeps its stored header counting them.
    const bool damaged = header.MissingPages > 0 || FHeader.MissingPages > 0;
    CheckHeader(header, FFile->GetSize(), !recover || damaged);
    // Another process may change the counts, never the geometry.
    if (FFreeSpace && (header.PageSize != FHeader.PageSize || header.ExtentSize != FHeader.ExtentSize))
        BadHeader("page geometry changed");
    // The damage this opening found is not on the disk before the first header written after it (nor in a header
    // written back from a journal made before that); it is kept all the same.
    if (header.MissingPages == 0 && FHeader.MissingPages > 0) {
        header.MissingPages = FHeader.MissingPages;
        header.MissingFrom = FHeader.MissingFrom;
        header.MissingTo = FHeader.MissingTo;
        FDamageStored = false;
    }
    FHeader = header;
    FPageCount = header.PageCount;
    if (damaged) CountOnlyHeldPages();
    if (recover && header.State != 2 && !FCommitting) RecoverInterruptedCommit();
}

bool TOAKDiskPageManager::RecoverInterruptedCommit() {
    if (FReadOnly || !FFile->GetOpened()) return false;
    const AnsiString name = OAKJournalFileName(FFile->GetFileName());
    if (!FileExists(name)) return false;
    // The state is not asked: the header's state 1 is not flushed before the pages are overwritten, so after a
    // power cut the header can still say 2 over half-written pages. The counter tells: a finished commit raises
    // it, on disk, before its journal is invalidated.
    TOAKJournal journal;
    const bool ours = ReadJournalFile(name, journal) && journal.DatabaseStart == FStart &&
                      journal.PageSize == FHeader.PageSize && HeaderImageFits(journal);
    if (ours && journal.CommitCounter == FHeader.CommitCounter) {
        RestoreJournal(journal);
        return true;
    }
    // The last header write of a commit raises the counter and sets the state 2 in one write; one cut short after
    // the counter leaves state 1 with the next counter, while the commit's journal is still there. Its pages were
    // flushed before that write: the commit is whole, and only its state is missing.
    if (ours && FHeader.State == 1 && journal.CommitCounter + 1 == FHeader.CommitCounter) {
        FHeader.State = 2;
        SaveFileHeader();
        FFile->FlushFileBuffers();
        InvalidateJournalFile(name);
    }
    return false;
}

bool TOAKDiskPageManager::HeaderImageFits(const TOAKJournal& journal) const {
    // Every journal this engine writes starts with the file header as it was. Its identity and geometry never
    // change, so a journal of another database that happens to share the counter is told apart; a copy of this
    // database shares them, but once either took a commit of its own its commit stamp differs. A header without a
    // stamp was last written by a version that knew none (and cleared it), so it cannot tell. The image is also
    // checked as a header read is, so that nothing is written back that the opening would then refuse.
    if (journal.Images.empty() || journal.Images.front().PageNo != OAKJournalHeaderImage) return false;
    THeader image;
    DecodeHeader(journal.Images.front().Bytes.data(), image);
    if (std::memcmp(image.Signature, OAKDatabaseSignature, 16) != 0 ||
        HeaderFault(image, journal.FileSize, true) != nullptr || image.Identity != FHeader.Identity ||
        image.PageSize != FHeader.PageSize || image.ExtentSize != FHeader.ExtentSize ||
        image.Encrypted != FHeader.Encrypted || image.CommitCounter != journal.CommitCounter ||
        (FHeader.CommitStamp != 0 && image.CommitStamp != FHeader.CommitStamp))
        return false;
    // A commit journals only pages the header counted before it.
    return std::all_of(journal.Images.begin() + 1, journal.Images.end(),
                       [&](const TOAKJournalImage& page) { return page.PageNo < image.PageCount; });
}

void TOAKDiskPageManager::RestoreJournal(const TOAKJournal& journal) {
    ForgetReadAhead();
    try {
        // The file is never grown back to the length the journal recorded: a commit leaves the file at least that
        // long, so a shorter one was cut short, and grown with zeros it would no longer show the pages it lacks.
        // The images of pages it no longer holds are left out; the count that follows finds those pages missing.
        // The header goes last: until it is written back it still shows the commit under way (state 1 at the
        // journal's counter), so a writing back that fails part-way leaves every process to roll it back again.
        const int64_t size = FFile->GetSize();
        for (const bool headerPass : {false, true})
            for (const TOAKJournalImage& image : journal.Images) {
                if ((image.PageNo == OAKJournalHeaderImage) != headerPass) continue;
                const int64_t position = image.PageNo == OAKJournalHeaderImage
                                             ? FStart
                                             : FPagesPos + static_cast<int64_t>(image.PageNo) * journal.PageSize;
                if (image.PageNo != OAKJournalHeaderImage) {
                    if (position + static_cast<int64_t>(image.Bytes.size()) > size) continue;
                    FFile->WriteBuffer(image.Bytes.data(), 10469, position, static_cast<int32_t>(image.Bytes.size()));
                    continue;
                }
                // The header written back keeps the damage the stored one carries: the journal may be older than it.
                uint8_t header[OAKFileHeaderSize];
                std::memcpy(header, image.Bytes.data(), OAKFileHeaderSize);
                if (FHeader.MissingPages > 0) {
                    StoreLE<int32_t>(header, 30, std::max(LoadLE<int32_t>(header, 30), FHeader.MissingTo));
                    StoreLE<int32_t>(header, 34, std::max(LoadLE<int32_t>(header, 34), FHeader.MissingTo - 1));
                    StoreLE<int32_t>(header, 61, FHeader.MissingPages);
                    StoreLE<int32_t>(header, 65, FHeader.MissingFrom);
                    StoreLE<int32_t>(header, 69, FHeader.MissingTo);
                }
                FFile->WriteBuffer(header, 10469, position, OAKFileHeaderSize);
            }
        FFile->FlushFileBuffers();
    } catch (const EOAKException& e) {
        throw EOAKException(30713, "Cannot roll back the interrupted commit of '%s': %s",
                            {FFile->GetFileName(), e.GetMessage()});
    }
    InvalidateJournalFile(OAKJournalFileName(FFile->GetFileName()));
    for (const TOAKJournalImage& image : journal.Images)
        if (image.PageNo >= 0) DropCachedPage(image.PageNo);
    if (FFreeSpace) FFreeSpace->Forget();
    // The header written back carries no damage found since the journal was made.
    FDamageStored = false;
    ReadHeaderFromFile(false);
    DropMissingPages();
}

void TOAKDiskPageManager::RefuseAfterFailedRollback() {
    FFile->RefuseAccess();
    ForgetReadAhead();
    DropCachedPages();
    if (FFreeSpace) FFreeSpace->Forget();
}

void TOAKDiskPageManager::DropMissingPages() {
    // A header from before growths were flushed ahead of it, or one written back from such a journal, can count
    // pages past the end of the file. No finished commit needs them: every commit flushes the file, its length
    // included, before it counts itself finished, so they were added after the last one and hold nothing it wrote,
    // and the map marks them free. The header counts the whole pages the file holds instead. Missing pages the map
    // marks in use were cut off a sound file: that is damage, kept on the disk for every opening to find.
    const int64_t held = HeldPageCount();
    if (FHeader.PageCount <= held) return;
    const int64_t last = std::min(FHeader.LastUsedPage, FHeader.PageCount - 1);
    const int32_t end = FHeader.PageCount;
    if (FHeader.MissingPages == 0) {
        const int64_t used = CountUsedPages(held, held, last);
        if (used > 0) {
            FHeader.MissingPages = static_cast<int32_t>(used);
            FHeader.MissingFrom = static_cast<int32_t>(held);
            FHeader.MissingTo = end;
        }
    } else {
        // Cut short again: the pages in use it lacks now besides the gap counted before (whose pages the map marks
        // in use once the file held them) add to the count. A gap that reaches the new end takes in the pages past
        // it; one behind held pages gives way to the new one, its pages still marked in use.
        const int64_t from = FHeader.MissingFrom, to = FHeader.MissingTo;
        const int64_t more =
            CountUsedPages(held, held, std::min(last, from - 1)) + CountUsedPages(held, std::max(held, to), last);
        FHeader.MissingPages =
            static_cast<int32_t>(std::min<int64_t>(FHeader.MissingPages + more, std::numeric_limits<int32_t>::max()));
        if (held <= to) {
            FHeader.MissingFrom = static_cast<int32_t>(std::min(from, held));
            FHeader.MissingTo = std::max(FHeader.MissingTo, end);
        } else if (more > 0) {
            FHeader.MissingFrom = static_cast<int32_t>(held);
            FHeader.MissingTo = end;
        }
    }
    if (FHeader.MissingPages > 0) FDamageStored = false;
    CountOnlyHeldPages();
    if (FReadOnly || FHeader.MissingPages > 0) return;
    SaveFileHeader();
    FFile->FlushFileBuffers();
}

int64_t TOAKDiskPageManager::HeldPageCount() const {
    return std::max<int64_t>(0, (FFile->GetSize() - FPagesPos) / FHeader.PageSize);
}

void TOAKDiskPageManager::CountOnlyHeldPages() {
    const int64_t held = HeldPageCount();
    if (FHeader.PageCount <= held) return;
    FHeader.PageCount = static_cast<int32_t>(held);
    FHeader.LastUsedPage = std::min(FHeader.LastUsedPage, FHeader.PageCount - 1);
    FPageCount = FHeader.PageCount;
}

int64_t TOAKDiskPageManager::CountUsedPages(int64_t held, int64_t first, int64_t last) {
    if (last < first) return 0;
    const int32_t pageSize = FHeader.PageSize;
    const int32_t pfsInterval = 8 * (pageSize - OAKDiskPageHeaderSize);
    const int32_t eamInterval = 4 * (pageSize - OAKDiskPageHeaderSize) * FHeader.ExtentSize;
    const auto isMapPage = [&](int64_t pageNo) {
        return TOAKDatabaseFreeSpaceManager::IsSystemPageOf(static_cast<int32_t>(pageNo), pfsInterval, eamInterval);
    };
    std::vector<uint8_t> map(static_cast<size_t>(pageSize));
    int64_t used = 0;
    // One PFS page's interval at a time: a map page that the file holds is read once and its bits counted; the
    // pages of one that is missing all count, but for the map pages among them (the PFS page, and the EAM pages
    // that fall at multiples of their interval or right after a PFS page). Map pages are stored plain in an
    // encrypted file too: its pages are counted the same way, before its key is checked.
    for (int64_t pfs = first / pfsInterval * pfsInterval; pfs <= last; pfs += pfsInterval) {
        const int64_t from = std::max(first, pfs), to = std::min(last, pfs + pfsInterval - 1);
        const bool mapRead = pfs < held &&
                             FFile->TryReadBuffer(map.data(), 20197, FPagesPos + pfs * pageSize, pageSize) &&
                             std::memcmp(map.data(), "OAKP", 4) == 0 && LoadLE<uint16_t>(map.data(), 8) == ptPFS;
        if (mapRead) {
            for (int64_t q = from; q <= to; ++q) {
                const int64_t k = q - pfs;
                if (!isMapPage(q) && (map[static_cast<size_t>(OAKDiskPageHeaderSize + k / 8)] >> (k % 8) & 1) != 0)
                    ++used;
            }
            continue;
        }
        used += to - from + 1;
        for (int64_t q : {pfs, pfs + 1})
            if (q >= from && q <= to && isMapPage(q)) --used;
        for (int64_t q = (from + eamInterval - 1) / eamInterval * eamInterval; q <= to; q += eamInterval)
            if (q > pfs + 1) --used;
    }
    return used;
}

uint8_t* TOAKDiskPageManager::RunBytes(int32_t count) {
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(FPageSize);
    if (FWriteBytes.size() < size) FWriteBytes.resize(size);
    return FWriteBytes.data();
}

void TOAKDiskPageManager::WriteJournal(uint32_t session, const AnsiString& fileName) {
    TOAKJournal header;
    header.PageSize = FPageSize;
    header.DatabaseStart = FStart;
    header.FileSize = FFile->GetSize();
    header.CommitCounter = FHeader.CommitCounter;
    std::vector<int32_t> changed, removed, allocated;
    GetSessionChanges(session, changed, removed, allocated);
    // Pages allocated since the last commit held nothing anybody refers to: their old bytes need no keeping.
    // A page it frees keeps its bytes until the commit has finished: only the map pages marking it change.
    std::vector<int32_t> pages = std::move(changed);
    for (int32_t pageNo : removed) {
        if (FFreeSpace && pageNo >= 0) {
            pages.push_back(FFreeSpace->PFSPageOf(pageNo));
            pages.push_back(FFreeSpace->EAMPageOfExtent(pageNo / FHeader.ExtentSize));
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::sort(allocated.begin(), allocated.end());
    TOAKJournalWriter writer(fileName, header, FJournalBytes);
    uint8_t fileHeader[OAKFileHeaderSize];
    FFile->ReadBuffer(fileHeader, 10464, FStart, OAKFileHeaderSize);
    writer.Add(OAKJournalHeaderImage, fileHeader, OAKFileHeaderSize);
    // Pages near each other are read in one call: a span of at most kLongestSpan pages, over gaps of at most kGap
    // pages the journal does not keep (their bytes are read and left out). Each run of adjacent kept pages in it
    // goes to the journal as it would alone.
    constexpr int32_t kLongestSpan = 64;
    constexpr int32_t kGap = 8;
    const auto kept = [&](int32_t pageNo) {
        return pageNo >= 0 && pageNo < FHeader.PageCount &&
               !std::binary_search(allocated.begin(), allocated.end(), pageNo);
    };
    for (size_t at = 0; at < pages.size();) {
        if (!kept(pages[at])) {
            ++at;
            continue;
        }
        const int32_t first = pages[at];
        size_t end = at + 1;
        int32_t last = first;
        for (size_t next = end; next < pages.size(); ++next) {
            if (!kept(pages[next])) continue;
            if (pages[next] - first >= kLongestSpan || pages[next] - last > kGap + 1) break;
            last = pages[next];
            end = next + 1;
        }
        const int32_t span = last - first + 1;
        uint8_t* const bytes = RunBytes(span);
        FFile->ReadBuffer(bytes, 10474, GetPagePosition(first), span * FPageSize);
        while (at < end) {
            if (!kept(pages[at])) {
                ++at;
                continue;
            }
            const int32_t runFirst = pages[at];
            int32_t count = 0;
            while (at < end && pages[at] == runFirst + count && kept(pages[at])) {
                ++count;
                ++at;
            }
            writer.AddPages(runFirst, count, bytes + static_cast<size_t>(runFirst - first) * FPageSize, FPageSize);
        }
    }
    writer.Finish();
}

void TOAKDiskPageManager::SaveFileHeader() {
    CheckOpen(10460);
    uint8_t bytes[OAKFileHeaderSize];
    EncodeHeader(bytes);
    // The pages a header counts, and the map pages made for them, reach the disk before it: unflushed, a power cut
    // may keep the header and lose either. A growth is flushed here, once for all the growths before the header.
    FFile->FlushGrowth();
    FFile->WriteBuffer(bytes, 10462, FStart, OAKFileHeaderSize);
}

void TOAKDiskPageManager::LoadKeyBlock() {
    CheckOpen(30436);
    FFile->ReadBuffer(FKeyBlock, 30439, FKeyBlockPos, OAKKeyBlockSize);
}

void TOAKDiskPageManager::SaveKeyBlock() {
    CheckOpen(30437);
    FFile->WriteBuffer(FKeyBlock, 30438, FKeyBlockPos, OAKKeyBlockSize);
}

void TOAKDiskPageManager::LoadLockArea() {
    CheckOpen(30441);
    FFile->ReadBuffer(FLockArea, 30442, FLockAreaPos, 2);
}

void TOAKDiskPageManager::SaveLockArea() {
    CheckOpen(30443);
    FFile->WriteBuffer(FLockArea, 30444, FLockAreaPos, OAKLockAreaSize);
}

void TOAKDiskPageManager::SetHeaderPages(int32_t pageCount, int32_t lastUsedPage) {
    FHeader.PageCount = pageCount;
    FHeader.LastUsedPage = lastUsedPage;
    FPageCount = pageCount;
}

void TOAKDiskPageManager::SetSettingsByte(uint8_t value) {
    if (!LockHeader()) throw EOAKException(20213, "Database is locked");
    THeaderLockGuard guard(*this);
    // Only another process can have changed the stored header, so a file of one process writes the mark without
    // reading the header first: a rebuild stopped by a read the system refuses still clears its mark.
    if (FMultiUser) LoadFileHeader();
    FHeader.SettingsByte = value;
    // The byte alone: a rebuild marks the damaged file with it, and a rebuild that fails leaves it as it was.
    CheckOpen(10460);
    FFile->WriteBuffer(&value, 10462, FStart + 44, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Creating, opening, closing

int64_t TOAKDiskPageManager::FindDatabaseSignature() {
    const int64_t fileSize = FFile->GetSize();
    uint8_t* window = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(kSignatureWindow));
    struct TFree {
        uint8_t*& P;
        ~TFree() { OAKMemoryManager().FreeBlock(P); }
    } freeWindow{window};
    auto matches = [&](int32_t i, int32_t available) {
        return i + 18 <= available && std::memcmp(window + i, OAKDatabaseSignature, 16) == 0 &&
               LoadLE<uint16_t>(window, i + 16) == OAKFileHeaderSize;
    };
    if (FFile->ReadAvailable(window, 10464, 0, 16 + OAKFileHeaderSize) >= 18 && matches(0, 18)) return 0;
    // Windows overlap by the signature and its size field, so a match across two windows is seen whole.
    const int64_t step = kSignatureWindow - 18;
    for (int64_t p = 0; p < fileSize; p += step) {
        const int32_t got = FFile->ReadAvailable(window, 10464, p, kSignatureWindow);
        if (got <= 0) break;
        for (int32_t i = 0; i + 18 <= got; ++i) {
            if (window[i] == 'O' && matches(i, got)) return p + i;
        }
    }
    return 0;
}

void TOAKDiskPageManager::CreateDatabase(const AnsiString& fileName, const TOAKCryptoSettings& crypto,
                                         uint16_t extentSize, uint16_t pageSize) {
    if (FFile->GetOpened()) throw EOAKException(10461, "Error - database file %s is in use.", {fileName});
    if (pageSize < kMinPageSize) BadHeader("page size");
    if (extentSize < 1 || 4LL * (pageSize - OAKDiskPageHeaderSize) * extentSize > std::numeric_limits<int32_t>::max())
        BadHeader("extent size");
    const bool encrypted = !crypto.Key.empty();
    if (encrypted && !IsValidPageAlgorithm(crypto.CipherID))
        throw EOAKException(30710, "Unknown page encryption algorithm %d", {int(crypto.CipherID)});
    FFreeSpace.reset();
    ForgetReadAhead();
    SetPositions(0);
    SetPageSize(pageSize);
    FCrypto = crypto;
    FEncrypted = encrypted;
    FFile->CreateFile(fileName);
    // A journal of a file that was here before belongs to none of the new file's commits.
    RemoveJournalFile(OAKJournalFileName(fileName));
    FReadOnly = false;
    FExclusive = true;
    FMultiUser = false;
    FHeaderLockCount = 0;
    FHeader = THeader();
    FHeader.PageSize = pageSize;
    FHeader.ExtentSize = extentSize;
    FHeader.Encrypted = encrypted ? 255 : 0;
    FHeader.Identity = NewRandomStamp();
    FHeader.CommitStamp = NewRandomStamp();
    FPageCount = 0;
    std::memset(FKeyBlock, 0, sizeof FKeyBlock);
    StoreLE<uint16_t>(FKeyBlock, 0, OAKKeyBlockSize);
    if (encrypted) {
        FKeyBlock[2] = crypto.CipherID;
        for (int32_t i = 0; i < kCheckBytes; ++i) FKeyBlock[4 + i] = static_cast<uint8_t>(Random(255));
        StoreLE<uint32_t>(FKeyBlock, 260, UpdateCRC32(0, FKeyBlock + 4, kCheckBytes));
        EncryptPage(crypto.CipherID, crypto.Key, FKeyBlock + 4, kCheckBytes);
    }
    std::memset(FLockArea, 0, sizeof FLockArea);
    StoreLE<uint16_t>(FLockArea, 0, OAKLockAreaSize);
    SaveFileHeader();
    SaveKeyBlock();
    SaveLockArea();
    InitObjectId();
    FFreeSpace = std::make_unique<TOAKDatabaseFreeSpaceManager>(this);
}

void TOAKDiskPageManager::OpenDatabaseFile(const AnsiString& fileName, const TOAKCryptoSettings& crypto,
                                           bool& multiUser, bool exclusive, bool& needsRepair, bool& readOnly) {
    if (FFile->GetOpened()) throw EOAKException(10462, "Error - database file %s is in use.", {fileName});
    FFreeSpace.reset();
    ForgetReadAhead();
    FCrypto = crypto;
    if (!readOnly) {
        // The file counts as writable only when a byte can be written back in place.
        if (FileExists(fileName) && (FileGetAttr(fileName) & FILE_ATTRIBUTE_READONLY) != 0) {
            readOnly = true;
        } else {
            THandle probe =
                CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
            if (probe == INVALID_HANDLE_VALUE) {
                readOnly = true;
            } else {
                uint8_t byte = 0;
                uint32_t done = 0;
                if (ReadFile(probe, &byte, 1, &done) && done == 1) {
                    const bool written = SetFilePointerEx(probe, 0, nullptr, FILE_BEGIN) &&
                                         WriteFile(probe, &byte, 1, &done) && done == 1;
                    // A disk too full for even a byte written back in place (as a copy-on-write file system can be)
                    // refuses no right to the file: its writes then fail themselves and tell the full disk.
                    readOnly = !written && ::GetLastError() != ERROR_DISK_FULL;
                }
                CloseHandle(probe);
            }
        }
    }
    uint8_t share = OAKShareReadWrite;
    if (readOnly) {
        FFile->OpenFile(fileName, OAKAccessReadOnly, OAKShareReadWrite);
    } else {
        if (exclusive) {
            share = OAKShareExclusive;
            multiUser = false;
        }
        FFile->OpenFile(fileName, OAKAccessReadWrite, share);
    }
    FReadOnly = readOnly;
    FExclusive = exclusive;
    FMultiUser = multiUser;
    FHeaderLockCount = 0;
    FHeader.MissingPages = 0;
    FDamageStored = false;
    FMissingReads = 0;
    try {
        SetPositions(FindDatabaseSignature());
        if (!LockHeader()) throw EOAKException(20230, "Database is locked");
        {
            THeaderLockGuard guard(*this);
            uint8_t bytes[OAKFileHeaderSize] = {};
            FFile->ReadBuffer(bytes, 10464, FStart, OAKFileHeaderSize);
            THeader header;
            DecodeHeader(bytes, header);
            if (std::memcmp(header.Signature, OAKDatabaseSignature, 16) != 0) BadSignature(header.Signature);
            CheckHeader(header, FFile->GetSize(), true);
            FHeader = header;
            FPageCount = header.PageCount;
            // A commit cut short is rolled back here, under the header lock, by the first process to open.
            RecoverInterruptedCommit();
            DropMissingPages();
            needsRepair = FHeader.State != 2 || !(FHeader.Version >= 2.99) || FHeader.MissingPages > 0;
        }
        // A file cut inside the key block, the lock area or the object id lacks what every opening reads.
        if (FFile->GetSize() < FPagesPos)
            throw EOAKFileCutShort(fileName, std::max(FHeader.MissingPages, FHeader.LastUsedPage + 1));
        SetPageSize(FHeader.PageSize);
        LoadKeyBlock();
        if (LoadLE<uint16_t>(FKeyBlock, 0) != OAKKeyBlockSize) throw EOAKException(20237, "Invalid database format");
        FEncrypted = FHeader.Encrypted != 0;
        if (FEncrypted) {
            FCrypto.CipherID = FKeyBlock[2];
            if (!IsValidPageAlgorithm(FCrypto.CipherID))
                throw EOAKException(30710, "Unknown page encryption algorithm %d", {int(FCrypto.CipherID)});
            uint8_t check[kCheckBytes];
            std::memcpy(check, FKeyBlock + 4, kCheckBytes);
            if (!FCrypto.Key.empty()) DecryptPage(FCrypto.CipherID, FCrypto.Key, check, kCheckBytes);
            if (FCrypto.Key.empty() || UpdateCRC32(0, check, kCheckBytes) != LoadLE<uint32_t>(FKeyBlock, 260))
                throw EOAKException(30445, "Cannot open database because incorrect password");
        }
        LoadLockArea();
        if (LoadLE<uint16_t>(FLockArea, 0) != OAKLockAreaSize) throw EOAKException(20237, "Invalid database format");
        FFreeSpace = std::make_unique<TOAKDatabaseFreeSpaceManager>(this);
    } catch (...) {
        FFile->CloseFile();
        throw;
    }
}

void TOAKDiskPageManager::CloseDatabaseFile() {
    ForgetReadAhead();
    if (FFreeSpace && FFile->GetOpened()) {
        try {
            FFreeSpace->WritePending();
        } catch (const EOAKException&) {
            // What was not written marks only pages that nothing committed refers to.
        }
    }
    FFreeSpace.reset();
    FHeaderLockCount = 0;
    if (FFile->GetOpened()) FFile->CloseFile();
}

// ---------------------------------------------------------------------------------------------------------------
// Locks

bool TOAKDiskPageManager::LockFileByte(int64_t position) {
    return RetryLock(OAKFileLockTries, OAKFileLockInterval, [&] { return FFile->LockByte(1, position); });
}

bool TOAKDiskPageManager::UnlockFileByte(int64_t position) {
    return RetryLock(OAKFileLockTries, OAKFileLockInterval, [&] { return FFile->UnlockByte(1, position); });
}

bool TOAKDiskPageManager::LockTables() { return LockFileByte(FStart + kLockTablesOffset); }

bool TOAKDiskPageManager::UnlockTables() { return FFile->UnlockByte(1, FStart + kLockTablesOffset); }

bool TOAKDiskPageManager::IsSoleOpen() const {
    return FFile->GetOpened() && FFile->GetShareMode() == OAKShareExclusive &&
           FFile->GetAccessMode() == OAKAccessReadWrite;
}

bool TOAKDiskPageManager::LockHeader() {
    if (FHeaderLockCount > 0) {
        ++FHeaderLockCount;
        return true;
    }
    if (!IsSoleOpen() && !LockFileByte(FStart + kLockHeaderOffset)) return false;
    FHeaderLockCount = 1;
    return true;
}

void TOAKDiskPageManager::UnlockHeader() {
    if (FHeaderLockCount == 0) return;
    if (--FHeaderLockCount == 0 && FFile->GetOpened() && !IsSoleOpen())
        FFile->UnlockByte(1, FStart + kLockHeaderOffset);
}

bool TOAKDiskPageManager::LockObjectId() { return IsSoleOpen() || LockFileByte(FObjectIdPos); }

bool TOAKDiskPageManager::UnlockObjectId() { return IsSoleOpen() || FFile->UnlockByte(1, FObjectIdPos); }

bool TOAKDiskPageManager::LockPageByte(int32_t pageNo, int32_t offset) {
    CheckPageNo(pageNo);
    return FFile->LockByte(1, GetPagePosition(pageNo) + offset);
}

bool TOAKDiskPageManager::UnlockPageByte(int32_t pageNo, int32_t offset) {
    CheckPageNo(pageNo);
    return FFile->UnlockByte(1, GetPagePosition(pageNo) + offset);
}

bool TOAKDiskPageManager::LockPageRegion(int32_t pageNo, int32_t offset, int32_t length) {
    CheckPageNo(pageNo);
    return FFile->LockByte(length, GetPagePosition(pageNo) + offset);
}

bool TOAKDiskPageManager::UnlockPageRegion(int32_t pageNo, int32_t offset, int32_t length) {
    CheckPageNo(pageNo);
    return FFile->UnlockByte(length, GetPagePosition(pageNo) + offset);
}

bool TOAKDiskPageManager::IsPageByteLocked(int32_t pageNo, int32_t offset) {
    CheckPageNo(pageNo);
    return FFile->IsByteLocked(GetPagePosition(pageNo) + offset);
}

bool TOAKDiskPageManager::IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t length) {
    CheckPageNo(pageNo);
    return FFile->IsRegionLocked(length, GetPagePosition(pageNo) + offset);
}

// ---------------------------------------------------------------------------------------------------------------
// Object ids and file size

int32_t TOAKDiskPageManager::GetNextObjectId() {
    CheckOpen(30399);
    if (!LockObjectId()) throw EOAKException(30401, "Cannot get NextObjectID. File area is Locked.");
    struct TUnlock {
        TOAKDiskPageManager& Owner;
        ~TUnlock() { Owner.UnlockObjectId(); }
    } unlock{*this};
    uint8_t stored[4];
    FFile->ReadBuffer(stored, 30400, FObjectIdPos, 4);
    uint32_t value = LoadLE<uint32_t>(stored) + 1;
    StoreLE(stored, value);
    if (!FReadOnly)
        FFile->WriteBuffer(stored, 30404, FObjectIdPos, 4);
    else
        value += static_cast<uint32_t>(Random(10000));
    return static_cast<int32_t>(value);
}

void TOAKDiskPageManager::InitObjectId() {
    if (FReadOnly) return;
    if (!LockObjectId()) throw EOAKException(30401, "Cannot get NextObjectID. File area is Locked.");
    struct TUnlock {
        TOAKDiskPageManager& Owner;
        ~TUnlock() { Owner.UnlockObjectId(); }
    } unlock{*this};
    uint32_t zero = 0;
    FFile->WriteBuffer(&zero, 30406, FObjectIdPos, 4);
}

void TOAKDiskPageManager::AddPages(int32_t n) {
    if (n <= 0) return;
    if (FHeader.PageCount > std::numeric_limits<int32_t>::max() - n) BadHeader("page count");
    const int32_t newCount = FHeader.PageCount + n;
    ForgetReadAhead();
    const int64_t end = GetPagePosition(newCount);
    if (FFile->GetSize() < end) {
        StoreDamage();
        FFile->SetSize(end);
    }
    FHeader.PageCount = newCount;
    FPageCount = newCount;
}

void TOAKDiskPageManager::StoreDamage() {
    // Grown over its gap, with zeros, a file cut short would no longer show the pages it lacks: the header that
    // counts them is on the disk first.
    if (FHeader.MissingPages == 0 || FDamageStored || FReadOnly) return;
    SaveFileHeader();
    FFile->FlushFileBuffers();
    FDamageStored = true;
}

void TOAKDiskPageManager::RemovePages(int32_t n) {
    if (n < 1 || n > FHeader.PageCount) return;
    const int64_t oldEnd = GetPagePosition(FHeader.PageCount);
    ForgetReadAhead();
    FHeader.PageCount -= n;
    FPageCount = FHeader.PageCount;
    if (FHeader.LastUsedPage >= FHeader.PageCount) FHeader.LastUsedPage = FHeader.PageCount - 1;
    // The header first, on the disk before the file is cut: a file longer than its header says is sound, a
    // shorter one is not.
    SaveFileHeader();
    // Bytes of a larger file behind the database are left alone.
    if (FFile->GetSize() == oldEnd) {
        FFile->FlushFileBuffers();
        FFile->SetSize(GetPagePosition(FHeader.PageCount));
    }
}

void TOAKDiskPageManager::FlushDatabaseFile() {
    if (FFreeSpace && FFile->GetOpened()) FFreeSpace->WritePending();
    FFile->FlushFileBuffers();
}

void TOAKDiskPageManager::TruncateUnusedPages() {
    if (!LockHeader()) throw EOAKException(20213, "Database is locked");
    THeaderLockGuard guard(*this);
    LoadFileHeader();
    const int32_t unused = FHeader.PageCount - 1 - FHeader.LastUsedPage;
    if (unused > 0) RemovePages(unused);
}

// ---------------------------------------------------------------------------------------------------------------
// Pages

int32_t TOAKDiskPageManager::GetPageCount() {
    // Only another process changes the stored header behind this object's back.
    if (!FMultiUser && FFile && FFile->GetOpened()) return FHeader.PageCount;
    if (FAheadLocked && FLockedPageCount >= 0) return FLockedPageCount;
    if (!LockHeader()) throw EOAKException(20236, "Database is locked");
    THeaderLockGuard guard(*this);
    LoadFileHeader();
    if (FAheadLocked) FLockedPageCount = FHeader.PageCount;
    return FHeader.PageCount;
}

bool TOAKDiskPageManager::IsPageValid(uint32_t session, TOAKPage* page) {
    if (!FMultiUser) return true;
    uint32_t table = 0, current = 0, seenTable = 0, seen = 0;
    return FTablePagesCache->GetCurrentStamp(session, table, current) &&
           page->GetSessionStamp(session, seenTable, seen) && seenTable == table && seen == current;
}

void TOAKDiskPageManager::PageLoaded(uint32_t session, TOAKPage* page) {
    uint32_t table = 0, current = 0;
    if (FMultiUser && FTablePagesCache->GetCurrentStamp(session, table, current))
        page->SetSessionStamp(session, table, current);
}

void TOAKDiskPageManager::InternalAllocatePage(TOAKPage* page) {
    if (!FFreeSpace) throw EOAKException(10459, "Error - database file is not opened.");
    page->SetPageNo(FFreeSpace->Allocate());
    page->AllocBuffer();
}

void TOAKDiskPageManager::InternalFreePage(int32_t pageNo) {
    CheckPageNo(pageNo);
    if (!FFreeSpace) throw EOAKException(10459, "Error - database file is not opened.");
    FFreeSpace->CheckNotSystemPage(pageNo);
    // A page the file lacks stays marked in use until the rebuild: handed out again, it would be read through the
    // references the damaged tables still hold.
    if (IsMissingPage(pageNo)) return;
    // A commit releases its pages together and marks them once it has finished.
    if (FFreedInCommit != nullptr) {
        FFreedInCommit->push_back(pageNo);
        return;
    }
    ForgetReadAhead();
    uint8_t stamp[4];
    StoreLE(stamp, OAKPageStampInvalid);
    FFile->WriteBuffer(stamp, 20198, GetPagePosition(pageNo) + 4, 4);
    FFreeSpace->Free(pageNo);
}

void TOAKDiskPageManager::MarkFreed(const std::vector<int32_t>& pageNos) {
    if (pageNos.empty()) return;
    ForgetReadAhead();
    uint8_t stamp[4];
    StoreLE(stamp, OAKPageStampInvalid);
    for (int32_t pageNo : pageNos) {
        if (pageNo >= FHeader.PageCount) continue;
        try {
            FFile->WriteBuffer(stamp, 20198, GetPagePosition(pageNo) + 4, 4);
        } catch (const EOAKException&) {
            // The mark only tells other processes' caches early; the map already calls the page free.
        }
    }
}

void TOAKDiskPageManager::CryptData(TOAKPage* page, uint8_t cipherID, bool encrypt) {
    if (encrypt)
        EncryptPage(cipherID, FCrypto.Key, page->GetBuffer() + FPageHeaderSize, FDataSize);
    else
        DecryptPage(cipherID, FCrypto.Key, page->GetBuffer() + FPageHeaderSize, FDataSize);
}

void TOAKDiskPageManager::ReloadHeaderToReach(int32_t pageNo) {
    // Another process may have grown the file since the header was read.
    if (pageNo >= FHeader.PageCount && FMultiUser && FFile->GetOpened() && LockHeader()) {
        THeaderLockGuard guard(*this);
        LoadFileHeader();
    }
}

bool TOAKDiskPageManager::InternalReadPage(TOAKPage* page) {
    // The read fills the whole buffer, or a failed one clears it.
    if (!page->GetBuffer()) page->AllocBuffer(false);
    uint8_t* buffer = page->GetBuffer();
    const int32_t pageNo = page->GetPageNo();
    ReloadHeaderToReach(pageNo);
    const bool held = pageNo >= 0 && pageNo < FHeader.PageCount && !IsMissingPage(pageNo);
    if (!held) NoteMissingRead();
    return TakeStoredPage(page, held && FFile->GetOpened() && ReadStoredPage(buffer, pageNo));
}

void TOAKDiskPageManager::InternalReadPages(TOAKPage* const* pages, int32_t count, bool* read) {
    const int32_t first = count > 0 ? pages[0]->GetPageNo() : 0;
    bool together = FMultiUser && count > 1 && first >= 0 && FFile->GetOpened();
    for (int32_t i = 0; i < count && together; ++i) together = pages[i]->GetPageNo() == first + i;
    if (together) ReloadHeaderToReach(first + count - 1);
    together = together && first + count <= FHeader.PageCount;
    for (int32_t i = 0; i < count && together; ++i) together = !IsMissingPage(first + i);
    if (together) {
        together = FFile->TryReadBuffer(RunBytes(count), 20197, GetPagePosition(first), count * FPageSize);
    }
    if (!together) {
        for (int32_t i = 0; i < count; ++i) read[i] = InternalReadPage(pages[i]);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!pages[i]->GetBuffer()) pages[i]->AllocBuffer(false);
        std::memcpy(pages[i]->GetBuffer(), FWriteBytes.data() + static_cast<size_t>(i) * FPageSize, FPageSize);
        read[i] = TakeStoredPage(pages[i], true);
    }
}

bool TOAKDiskPageManager::TakeStoredPage(TOAKPage* page, bool stored) {
    uint8_t* buffer = page->GetBuffer();
    const int32_t pageNo = page->GetPageNo();
    const bool ok = stored && std::memcmp(buffer, "OAKP", 4) == 0;
    if (!ok) {
        // Nothing of a failed read may pass for page data.
        std::memset(buffer, 0, FPageSize);
        page->InitHeader();
        page->SetStamp(OAKPageStampInvalid);
        return false;
    }
    if (FEncrypted && !IsFreeSpacePage(pageNo)) {
        const uint8_t cipherID = page->GetCipherID();
        if (IsValidPageAlgorithm(cipherID)) {
            CryptData(page, cipherID, false);
            if (UpdateCRC32(0, buffer + FPageHeaderSize, FDataSize) != page->GetCRC())
                throw EOAKException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {pageNo});
        }
    }
    return true;
}

void TOAKDiskPageManager::BeginLockedReadAhead(uint32_t session, uint32_t tableID, uint32_t stamp) {
    if (session != FAheadSession || tableID != FAheadTable || stamp != FAheadStamp) ForgetReadAhead();
    FAheadSession = session;
    FAheadTable = tableID;
    FAheadStamp = stamp;
    FAheadLocked = true;
    FLockedPageCount = -1;
}

bool TOAKDiskPageManager::ReadStoredPage(uint8_t* buffer, int32_t pageNo) {
    const int64_t position = GetPagePosition(pageNo);
    if (FMultiUser && (!FAheadLocked || IsFreeSpacePage(pageNo)))
        return FFile->TryReadBuffer(buffer, 20197, position, FPageSize);
    const bool forward = pageNo > FLastRead && pageNo - FLastRead <= kForwardStep;
    FLastRead = pageNo;
    if (pageNo >= FAheadFirst && pageNo < FAheadFirst + FAheadCount) {
        std::memcpy(buffer, FAheadBytes.data() + static_cast<size_t>(pageNo - FAheadFirst) * FPageSize, FPageSize);
        return true;
    }
    // Multi-user reads between writes of their own, as an edit or a delete makes them, would have their pages
    // read ahead forgotten unused: the first read after the buffer was forgotten does not read ahead.
    const bool paused = FMultiUser && FAheadPaused;
    FAheadPaused = false;
    const int32_t count = std::min(kReadAheadPages, FHeader.PageCount - pageNo);
    if (!forward || count < 2 || paused) return FFile->TryReadBuffer(buffer, 20197, position, FPageSize);
    FAheadCount = 0;
    FAheadBytes.resize(static_cast<size_t>(kReadAheadPages) * FPageSize);
    int32_t got = 0;
    try {
        got = FFile->ReadAvailable(FAheadBytes.data(), 20197, position, count * FPageSize);
    } catch (const EOAKReadFailure&) {
        // A sector the system will not read under one of the pages ahead leaves this one readable: read alone,
        // it is refused only when the bad sector is its own.
        return FFile->TryReadBuffer(buffer, 20197, position, FPageSize);
    }
    if (got < FPageSize) return false;
    FAheadFirst = pageNo;
    FAheadCount = got / FPageSize;
    std::memcpy(buffer, FAheadBytes.data(), FPageSize);
    return true;
}

void TOAKDiskPageManager::InternalWritePage(TOAKPage* page) { InternalWritePages(&page, 1); }

void TOAKDiskPageManager::InternalWritePages(TOAKPage* const* pages, int32_t count) {
    if (count <= 0) return;
    ForgetReadAhead();
    const int32_t first = pages[0]->GetPageNo();
    for (int32_t i = 0; i < count; ++i) {
        CheckPageNo(pages[i]->GetPageNo());
        if (pages[i]->GetPageNo() != first + i) throw EOAKException(20085, "Invalid dirty page");
        if (IsMissingPage(first + i)) MissingPageWrite(first + i, 10469);
    }
    // Plain pages are written from their buffers; encrypted ones from copies in FWriteBytes.
    FWriteSlices.clear();
    if (FEncrypted) RunBytes(count);
    for (int32_t i = 0; i < count; ++i) {
        TOAKPage* page = pages[i];
        uint32_t stamp = page->GetStamp() + 1;
        if (stamp >= 0x7ffffffdu) stamp = 0;
        page->SetStamp(stamp);
        bool encrypt = false;
        if (FEncrypted && !IsFreeSpacePage(page->GetPageNo())) {
            encrypt = page->GetEncrypt();
            if (encrypt) {
                page->SetCipherID(FCrypto.CipherID);
                page->SetCRC(UpdateCRC32(0, page->GetBuffer() + FPageHeaderSize, FDataSize));
            } else {
                page->SetCipherID(kPlainPageCipher);
            }
        }
        if (!encrypt) {
            FWriteSlices.push_back({page->GetBuffer(), FPageSize});
            continue;
        }
        // The copy is encrypted, so the cached page stays plain.
        uint8_t* stored = FWriteBytes.data() + static_cast<size_t>(i) * FPageSize;
        std::memcpy(stored, page->GetBuffer(), FPageSize);
        EncryptPage(FCrypto.CipherID, FCrypto.Key, stored + FPageHeaderSize, FDataSize);
        FWriteSlices.push_back({stored, FPageSize});
    }
    const int64_t position = GetPagePosition(first);
    FFile->WriteSlices(FWriteSlices.data(), FWriteSlices.size(), 10469, position);
    // The disk starts on what was written once there is enough of it; one start per small run would cost more
    // than the flush it saves.
    const int64_t end = position + static_cast<int64_t>(count) * FPageSize;
    FWriteBackFrom = FWriteBackBytes == 0 ? position : std::min(FWriteBackFrom, position);
    FWriteBackTo = FWriteBackBytes == 0 ? end : std::max(FWriteBackTo, end);
    FWriteBackBytes += end - position;
    if (FWriteBackBytes >= kWriteBackBytes) {
        FFile->StartWriteBack(FWriteBackFrom, FWriteBackTo - FWriteBackFrom);
        FWriteBackBytes = 0;
    }
}

void TOAKDiskPageManager::RemovePage(uint32_t session, int32_t pageNo) {
    CheckPageNo(pageNo);
    if (IsFreeSpacePage(pageNo)) throw EOAKException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {pageNo});
    TOAKPageManager::RemovePage(session, pageNo);
}

void TOAKDiskPageManager::CheckReadablePage(int32_t pageNo) {
    CheckPageNo(pageNo);
    if (IsFreeSpacePage(pageNo)) throw EOAKException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {pageNo});
}

void TOAKDiskPageManager::RereadUnreadPage(TOAKPage* page, uint16_t expectedType) {
    // A page that could not be read is read again on every request rather than served from the cache; while it
    // stays unreadable the caller gets the zeroed page with the invalid stamp, which navigation treats as absent.
    if (page->GetStamp() != OAKPageStampInvalid || page->GetDirty()) return;
    TOAKPage fresh(this);
    fresh.SetPageNo(page->GetPageNo());
    if (!InternalReadPage(&fresh)) return;
    std::memcpy(page->GetBuffer(), fresh.GetBuffer(), FPageSize);
    if (expectedType != ptAny && page->GetPageType() != expectedType)
        throw EOAKException(20153, "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d",
                            {int(expectedType), int(page->GetPageType())});
}

void TOAKDiskPageManager::RefreshPage(uint32_t session, TOAKPage* page) {
    (void)session;
    if (!FMultiUser) return;
    const uint32_t stored = GetStoredStamp(page->GetPageNo());
    if (stored == OAKPageStampInvalid || stored == page->GetStamp()) {
        page->SetStamp(stored);
        return;
    }
    // A page that changed in the file may have been read ahead before it changed.
    ForgetReadAhead();
    // Read into a scratch page so that a failed read or check leaves the cached copy untouched.
    TOAKPage fresh(this);
    fresh.SetPageNo(page->GetPageNo());
    if (!InternalReadPage(&fresh)) throw EOAKException(20197, "Cannot read page %d", {page->GetPageNo()});
    std::memcpy(page->GetBuffer(), fresh.GetBuffer(), FPageSize);
}

uint32_t TOAKDiskPageManager::GetStoredStamp(int32_t pageNo) {
    CheckPageNo(pageNo);
    if (IsMissingPage(pageNo)) return OAKPageStampInvalid;
    uint8_t stamp[4];
    FFile->ReadBuffer(stamp, 20197, GetPagePosition(pageNo) + 4, 4);
    return LoadLE<uint32_t>(stamp);
}

void TOAKDiskPageManager::ReadPageBytes(void* buffer, int32_t pageNo, uint16_t offset, uint16_t count) {
    CheckPageNo(pageNo);
    if (offset + count > FPageSize)
        throw EOAKException(10476, "Error - invalid page offset = %d, page size = %d",
                            {int(offset) + int(count), int(FPageSize)});
    // A page the file does not hold (past its end, or in the gap of a file found cut short) is no page: its bytes
    // read as the cleared page a page read gives, never past the end of the file.
    ReloadHeaderToReach(pageNo);
    if (pageNo >= FHeader.PageCount || IsMissingPage(pageNo)) {
        NoteMissingRead();
        std::memset(buffer, 0, count);
        return;
    }
    FFile->ReadBuffer(buffer, 10474, GetPagePosition(pageNo) + offset, count);
}

void TOAKDiskPageManager::WritePageBytes(const void* buffer, int32_t pageNo, uint16_t offset, uint16_t count) {
    CheckPageNo(pageNo);
    if (offset + count > FPageSize)
        throw EOAKException(10477, "Error - invalid page offset = %d, page size = %d",
                            {int(offset) + int(count), int(FPageSize)});
    if (IsMissingPage(pageNo)) MissingPageWrite(pageNo, 10475);
    ForgetReadAhead();
    FFile->WriteBuffer(buffer, 10475, GetPagePosition(pageNo) + offset, count);
}

void TOAKDiskPageManager::ApplyChanges(uint32_t session) {
    // Pages written by deferred writes (the table state a statement's batch kept back) belong to the commit: they
    // are written before the journal is made, so that it holds their stored bytes.
    WriteDeferred(session);
    std::vector<int32_t> changed, removed, allocated;
    GetSessionChanges(session, changed, removed, allocated);
    if (changed.empty() && removed.empty()) {
        TOAKPageManager::ApplyChanges(session);
        return;
    }
    CheckSessionReleased(session);
    if (!LockHeader()) throw EOAKException(20213, "Database is locked");
    THeaderLockGuard guard(*this);
    LoadFileHeader();
    // A file made before databases had an identity gets one, on the disk before its journal carries it.
    if (FHeader.Identity == 0) {
        FHeader.Identity = NewRandomStamp();
        SaveFileHeader();
        FFile->FlushFileBuffers();
    }
    const AnsiString journalName = OAKJournalFileName(FFile->GetFileName());
    const uint32_t journalCounter = FHeader.CommitCounter;
    WriteJournal(session, journalName);
    struct TCommitting {
        TOAKDiskPageManager& Owner;
        TCommitting(TOAKDiskPageManager& owner, std::vector<int32_t>& freed) : Owner(owner) {
            Owner.FCommitting = true;
            Owner.FFreedInCommit = &freed;
            if (Owner.FFreeSpace) Owner.FFreeSpace->SetDeferShrink(true);
        }
        ~TCommitting() {
            Owner.FCommitting = false;
            Owner.FFreedInCommit = nullptr;
            if (Owner.FFreeSpace) Owner.FFreeSpace->SetDeferShrink(false);
        }
    };
    // Whether the commit wrote anything over the file: until then a failure leaves the file, and every page this
    // object holds, as they were.
    bool begun = false;
    std::vector<int32_t> freed;
    try {
        TCommitting committing(*this, freed);
        FHeader.State = 1;
        SaveFileHeader();
        begun = true;
        TOAKPageManager::ApplyChanges(session);
        if (FFreeSpace) FFreeSpace->FreePages(freed.data(), freed.size());
        FFile->FlushFileBuffers();
        ++FHeader.CommitCounter;
        FHeader.State = 2;
        // The state the journal was made from is gone: its stamp with it, in the same write as the counter.
        FHeader.CommitStamp = NewRandomStamp();
        SaveFileHeader();
        FFile->FlushFileBuffers();
    } catch (...) {
        // The commit is absent: the file as it was, and the session's changes given up with it. The journal is
        // read back from its file, which was flushed before the first page was written.
        bool restored = false;
        try {
            TOAKJournal journal;
            if (ReadJournalFile(journalName, journal) && journal.CommitCounter == journalCounter &&
                journal.DatabaseStart == FStart && journal.PageSize == FHeader.PageSize) {
                RestoreJournal(journal);
                restored = true;
            }
        } catch (const EOAKException&) {
        }
        if (begun && !restored) RefuseAfterFailedRollback();
        try {
            CancelChanges(session);
        } catch (const EOAKException&) {
            // Pages allocated for the session stay marked in use; nothing refers to them.
        }
        throw;
    }
    InvalidateJournalFile(journalName);
    MarkFreed(freed);
    try {
        if (FFreeSpace) FFreeSpace->ShrinkTail();
    } catch (const EOAKException&) {
        // The free pages stay at the end of the file until a later commit cuts them off.
    }
}
