/*
 * Packs small BLOB values together on shared pages and spreads a large one over a run of its own
 * pages. A small value is found by walking the entries from the start of the page, because the
 * page keeps no table of offsets. Large values are written value first and page list second, with
 * the list's position put into the first page at the end. Reading and deleting both go through
 * ReadInfo, which checks the first page, and then ReadList, which collects the page numbers.
 * Changed pages are marked dirty here, and pages stay held while their bytes are in use.
 */
#include "db/storage/OAKBlobPages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKRecordPage.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Directly after the 22-byte header: list page at 22, list offset at 26 and list count at 28,
// which end where the value starts at 32.
constexpr int32_t kListInfoOffset = 22;

[[noreturn]] void DamagedPage(int32_t pageNo, const char* what) {
    throw EOAKException(10620, "BLOB page is damaged. PageNo=%d (%s)", {pageNo, what});
}

}  // namespace

// ---- references, headers, cache entries ----

void TOAKBlobReference::Store(uint8_t* bytes) const {
    StoreLE(bytes, PageNo);
    StoreLE(bytes + 4, ID);
}

TOAKBlobReference TOAKBlobReference::Load(const uint8_t* bytes) {
    return {LoadLE<uint32_t>(bytes), LoadLE<uint16_t>(bytes + 4)};
}

// The stored size lies between the first and second word, so the three words cannot be copied as
// one block.
void TOAKBlobHeader::Store(uint8_t* bytes) const {
    StoreLE(bytes, ID);
    StoreLE(bytes + 2, Words[0]);
    StoreLE(bytes + 6, StoredSize);
    StoreLE(bytes + 14, Words[1]);
    StoreLE(bytes + 18, Words[2]);
}

TOAKBlobHeader TOAKBlobHeader::Load(const uint8_t* bytes) {
    TOAKBlobHeader h;
    h.ID = LoadLE<uint16_t>(bytes);
    h.Words[0] = LoadLE<uint32_t>(bytes + 2);
    h.StoredSize = LoadLE<int64_t>(bytes + 6);
    h.Words[1] = LoadLE<uint32_t>(bytes + 14);
    h.Words[2] = LoadLE<uint32_t>(bytes + 18);
    return h;
}

TOAKBlobCacheEntry::~TOAKBlobCacheEntry() { FreeData(); }

// The size is kept nowhere in the entry but asked of the block, so Data must come from AllocBlock
// with exactly the stored size.
int32_t TOAKBlobCacheEntry::GetSize() const { return OAKMemoryManager().GetBlockSize(Data); }

// The old block is freed before the copy, so source must not point into this entry's own Data.
void TOAKBlobCacheEntry::SetData(const void* source, int32_t size) {
    FreeData();
    if (size > 0) {
        Data = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(size));
        std::memcpy(Data, source, static_cast<size_t>(size));
    }
}

void TOAKBlobCacheEntry::FreeData() { OAKMemoryManager().FreeBlock(Data); }

// ---- small-BLOB pages ----

TOAKSmallBlobPage::TOAKSmallBlobPage(TOAKPage* page) : FPage(page) {}

void TOAKSmallBlobPage::Damaged(const char* what) const { DamagedPage(FPage->GetPageNo(), what); }

uint16_t TOAKSmallBlobPage::GetBlobCount() const { return LoadLE<uint16_t>(FPage->GetData()); }

// Does not mark the page dirty; AddBlob and DeleteBlob do that after their last change.
void TOAKSmallBlobPage::SetBlobCount(uint16_t value) { StoreLE(FPage->GetData(), value); }

// Adds up 22 + stored size for the k entries before the wanted one, checking each on the way. With
// stored sizes 10 and 5, entry 0 is at 2, entry 1 at 34 and the end at 61. Entry k itself is not
// checked.
int32_t TOAKSmallBlobPage::EntryOffset(int32_t k) const {
    const uint8_t* data = FPage->GetData();
    const int64_t dataSize = FPage->GetDataSize();
    if (k < 0 || k > GetBlobCount()) Damaged("entry number");
    int64_t offset = 2;
    for (int32_t j = 0; j < k; ++j) {
        if (offset + OAKBlobHeaderSize > dataSize) Damaged("entry offset");
        const int64_t size = LoadLE<int64_t>(data + offset + 6);
        // Compared by subtraction, because adding a huge stored size to the offset could overflow.
        // The check above keeps the right side from going negative.
        if (size < 0 || size > dataSize - offset - OAKBlobHeaderSize) Damaged("entry size");
        offset += OAKBlobHeaderSize + size;
    }
    return static_cast<int32_t>(offset);
}

// Makes the walk of EntryOffset in one pass, as calling that for each k would start over every
// time. The first entry with the id wins, entries after it stay unchecked, and offset is left
// alone when the answer is -1.
int32_t TOAKSmallBlobPage::FindEntry(uint16_t id, int32_t& offset) const {
    const uint8_t* data = FPage->GetData();
    const int64_t dataSize = FPage->GetDataSize();
    const int32_t count = GetBlobCount();
    int64_t at = 2;
    for (int32_t k = 0; k < count; ++k) {
        if (at + OAKBlobHeaderSize > dataSize) Damaged("entry offset");
        const int64_t size = LoadLE<int64_t>(data + at + 6);
        if (size < 0 || size > dataSize - at - OAKBlobHeaderSize) Damaged("entry size");
        if (LoadLE<uint16_t>(data + at) == id) {
            offset = static_cast<int32_t>(at);
            return k;
        }
        at += OAKBlobHeaderSize + size;
    }
    return -1;
}

// Marks the ids in use and searches from the entry count. With ids 0, 1 and 3 on the page the
// search starts at 3, finds it taken and gives 4; the gap at 2 is filled only after wrapping
// round.
uint16_t TOAKSmallBlobPage::NewBlobID() const {
    const int32_t count = GetBlobCount();
    std::vector<bool> used(0x10000, false);
    EntryOffset(count);  // checks every entry before the walk below
    for (int32_t k = 0, offset = 2; k < count; ++k) {
        used[LoadLE<uint16_t>(FPage->GetData() + offset)] = true;
        offset += OAKBlobHeaderSize + static_cast<int32_t>(LoadLE<int64_t>(FPage->GetData() + offset + 6));
    }
    // Ids run from the count upwards.
    return FirstFreeBlobID(static_cast<uint32_t>(count), used);
}

uint16_t FirstFreeBlobID(uint32_t start, const std::vector<bool>& used) {
    // Modulo 0xFFFF keeps the id within 0 to 0xFFFE, so 0xFFFF cannot come out and 0xFFFF tries
    // visit each candidate once. From 254, if that is taken, 255 is skipped and 256 is next.
    uint32_t id = start % 0xFFFF;
    for (int32_t tries = 0; tries < 0xFFFF; ++tries, id = (id + 1) % 0xFFFF)
        if (id != OAKEitherBlobID && !used[id]) return static_cast<uint16_t>(id);
    throw EOAKException(20172, "Invalid blob field ID");
}

void TOAKSmallBlobPage::AddBlob(const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref, int32_t indexCount) {
    const int32_t count = GetBlobCount();
    const int32_t end = GetEndOffset();
    const int32_t size = entry.GetSize();
    const int32_t need = OAKBlobHeaderSize + size;
    // Tested before anything is changed, so a full page and ref stay as they were. A count of
    // 0xFFFF is refused too, since one more would wrap the u16 to 0.
    if (int64_t(end) + need > FPage->GetDataSize() || count == 0xFFFF)
        throw EOAKException(20290,
                            "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, "
                            "PageDataSize=%d, SizeInBlobPageIndex=%d",
                            {count, end, need, FPage->GetDataSize(), indexCount});
    TOAKBlobHeader header;
    // Must come before the count is raised, because NewBlobID walks as many entries as the count
    // says.
    header.ID = NewBlobID();
    std::memcpy(header.Words, entry.Words, sizeof header.Words);
    header.StoredSize = size;
    uint8_t* p = FPage->GetData() + end;
    header.Store(p);
    if (size > 0) std::memcpy(p + OAKBlobHeaderSize, entry.Data, static_cast<size_t>(size));
    SetBlobCount(static_cast<uint16_t>(count + 1));
    FPage->SetDirty(true);
    ref.PageNo = static_cast<uint32_t>(FPage->GetPageNo());
    ref.ID = header.ID;
}

void TOAKSmallBlobPage::DeleteBlob(const TOAKBlobReference& ref, int32_t& freedSize) {
    int32_t offset = 0;
    if (FindEntry(ref.ID, offset) < 0) throw EOAKException(20171, "Cannot find blob field");
    // Taken while the count still includes the entry to delete. For the first of two entries with
    // sizes 10 and 5, freedSize is 32 and the end 61: 27 bytes move from 34 to 2, and bytes 29 to
    // 60 are zeroed. The moved entries keep their ids, so references to them still hold.
    const int32_t end = GetEndOffset();
    uint8_t* data = FPage->GetData();
    freedSize = OAKBlobHeaderSize + static_cast<int32_t>(LoadLE<int64_t>(data + offset + 6));
    MoveOverlapped(data + offset + freedSize, data + offset, end - offset - freedSize);
    std::memset(data + end - freedSize, 0, static_cast<size_t>(freedSize));
    SetBlobCount(static_cast<uint16_t>(GetBlobCount() - 1));
    FPage->SetDirty(true);
}

bool TOAKSmallBlobPage::ReadBlob(TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref) const {
    int32_t offset = 0;
    if (FindEntry(ref.ID, offset) < 0) return false;
    const TOAKBlobHeader header = TOAKBlobHeader::Load(FPage->GetData() + offset);
    std::memcpy(entry.Words, header.Words, sizeof entry.Words);
    entry.Modified = false;
    // FindEntry has checked the stored size against the data area, so narrowing it loses nothing.
    entry.SetData(FPage->GetData() + offset + OAKBlobHeaderSize, static_cast<int32_t>(header.StoredSize));
    return true;
}

// ---- large BLOBs ----

namespace {

struct TLargeInfo {
    TOAKBlobHeader Header;
    int32_t ListPage = 0;
    int32_t ListOffset = 0;
    int32_t ListCount = 0;
    // The database's page count, read once for the whole value: every page number of the value is checked
    // against it.
    int64_t PageCount = 0;
};

// The number of value pages a value of the size takes.
int64_t ValuePagesFor(int64_t size, int32_t dataSize) {
    // The first page holds 32 bytes less than the others, and the rest is rounded up to whole
    // pages. With a data size of 1000, 968 bytes take 1 page, 969 take 2 and 1969 take 3. An empty
    // value still takes 1.
    const int64_t first = dataSize - OAKLargeBlobDataOffset;
    if (size <= first) return 1;
    return 1 + (size - first + dataSize - 1) / dataSize;
}

// The 64-bit pageNo lets an unsigned 0xFFFFFFFF arrive as a large number instead of -1. from is
// the page named in the error, not the one tested.
void CheckPageNo(int64_t pageCount, int64_t pageNo, int32_t from) {
    if (pageNo < 0 || pageNo >= pageCount) DamagedPage(from, "page number");
}

// The first page's header and list position, checked against the data size and the page count.
TLargeInfo ReadInfo(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref) {
    TLargeInfo info;
    info.PageCount = pm.GetPageCount();
    CheckPageNo(info.PageCount, ref.PageNo, static_cast<int32_t>(ref.PageNo));
    const int32_t pageNo = static_cast<int32_t>(ref.PageNo);
    TOAKPageGuard page(pm, pm.GetPage(session, pageNo, true, ptTableBlob));
    const int32_t dataSize = page->GetDataSize();
    // Without room behind offset 32 the first page could hold no value byte, and ValuePagesFor
    // would calculate with a first share of zero or less.
    if (dataSize <= OAKLargeBlobDataOffset) DamagedPage(pageNo, "data size");
    const uint8_t* data = page->GetData();
    info.Header = TOAKBlobHeader::Load(data);
    const uint32_t listPage = LoadLE<uint32_t>(data + kListInfoOffset);
    info.ListOffset = LoadLE<uint16_t>(data + kListInfoOffset + 4);
    const uint32_t listCount = LoadLE<uint32_t>(data + kListInfoOffset + 6);
    // Read narrows the size to int32 for its memory block, so larger values are refused here.
    if (info.Header.StoredSize < 0 || info.Header.StoredSize > std::numeric_limits<int32_t>::max())
        DamagedPage(pageNo, "stored size");
    // An exact match is required, so that the listed pages hold just enough room for the stored
    // size when Read copies them.
    if (listCount != ValuePagesFor(info.Header.StoredSize, dataSize)) DamagedPage(pageNo, "page list count");
    CheckPageNo(info.PageCount, listPage, pageNo);
    if (info.ListOffset >= dataSize) DamagedPage(pageNo, "page list offset");
    info.ListPage = static_cast<int32_t>(listPage);
    info.ListCount = static_cast<int32_t>(listCount);
    return info;
}

// The value pages listed for the BLOB and the list pages visited, in order.
void ReadList(TOAKPageManager& pm, uint32_t session, int32_t firstPage, const TLargeInfo& info,
              std::vector<int32_t>& valuePages, std::vector<int32_t>& listPages) {
    int32_t pageNo = info.ListPage;
    int32_t offset = info.ListOffset;
    valuePages.clear();
    listPages.clear();
    while (static_cast<int32_t>(valuePages.size()) < info.ListCount) {
        // More list pages than entries would be a loop in the chain.
        if (static_cast<int32_t>(listPages.size()) > info.ListCount) DamagedPage(firstPage, "page list chain");
        CheckPageNo(info.PageCount, pageNo, firstPage);
        TOAKPageGuard page(pm, pm.GetPage(session, pageNo, true, ptTableBlob));
        listPages.push_back(pageNo);
        const uint8_t* data = page->GetData();
        // Only whole entries are read: a tail of fewer than 4 bytes is passed over, just as Write
        // leaves it unused.
        for (int32_t at = offset;
             at + 4 <= page->GetDataSize() && static_cast<int32_t>(valuePages.size()) < info.ListCount; at += 4) {
            const int32_t entry = LoadLE<int32_t>(data + at);
            CheckPageNo(info.PageCount, entry, firstPage);
            valuePages.push_back(entry);
        }
        // Checked at the top of the next round, and so only if entries are still missing; the last
        // list page's next-page field is not tested.
        pageNo = page->GetNextPage();
        offset = 0;
    }
    // Read skips 32 bytes on the first listed page alone, so that page has to be the one the
    // reference names.
    if (valuePages.empty() || valuePages[0] != firstPage) DamagedPage(firstPage, "page list start");
}

}  // namespace

void OAKLargeBlob::Write(TOAKPageManager& pm, uint32_t session, const TOAKBlobCacheEntry& entry,
                         TOAKBlobReference& ref) {
    const int32_t size = entry.GetSize();
    TOAKPage* first = pm.AddPage(session, ptTableBlob);
    // Held to the end, because the list position is written into this page last.
    TOAKPageGuard firstHold(pm, first);
    const int32_t dataSize = first->GetDataSize();
    TOAKBlobHeader header;
    std::memcpy(header.Words, entry.Words, sizeof header.Words);
    header.StoredSize = size;
    header.Store(first->GetData());
    std::vector<int32_t> pages{first->GetPageNo()};

    // Value bytes: from offset 32 of the first page, then whole data areas of new pages.
    int32_t written = std::min(size, dataSize - OAKLargeBlobDataOffset);
    if (written > 0) std::memcpy(first->GetData() + OAKLargeBlobDataOffset, entry.Data, static_cast<size_t>(written));
    first->SetDirty(true);
    TOAKPage* last = first;
    int32_t position = OAKLargeBlobDataOffset + written;
    std::vector<TOAKPage*> held;
    // Releases what is still in held on every way out, including an exception from AddPage.
    struct TReleaseAll {
        TOAKPageManager& PM;
        std::vector<TOAKPage*>& Pages;
        ~TReleaseAll() {
            for (TOAKPage* p : Pages) PM.ReleasePage(p);
        }
    } releaseAll{pm, held};
    while (written < size) {
        TOAKPage* page = pm.AddPage(session, ptTableBlob);
        held.push_back(page);
        const int32_t n = std::min(size - written, dataSize);
        std::memcpy(page->GetData(), entry.Data + written, static_cast<size_t>(n));
        page->SetDirty(true);
        pages.push_back(page->GetPageNo());
        written += n;
        position = n;
        // Only the last value page is still needed, for the page list.
        if (held.size() > 1) {
            pm.ReleasePage(held.front());
            held.erase(held.begin());
        }
        last = page;
    }

    // The page list, after the value's last byte or from a new page.
    if (position + 4 > dataSize) {
        TOAKPage* page = pm.AddPage(session, ptTableBlob);
        held.push_back(page);
        last->SetNextPage(page->GetPageNo());
        last->SetDirty(true);
        last = page;
        position = 0;
    }
    const int32_t listPage = last->GetPageNo();
    const int32_t listOffset = position;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (position + 4 > dataSize) {
            TOAKPage* page = pm.AddPage(session, ptTableBlob);
            held.push_back(page);
            last->SetNextPage(page->GetPageNo());
            last->SetDirty(true);
            last = page;
            position = 0;
        }
        StoreLE(last->GetData() + position, pages[i]);
        position += 4;
        last->SetDirty(true);
    }
    // Known only now. For 1500 bytes with a data size of 1000, the first page takes 968 and the
    // second 532, so the list starts on the second page at offset 532 with 2 entries.
    uint8_t* info = first->GetData() + kListInfoOffset;
    StoreLE(info, static_cast<uint32_t>(listPage));
    StoreLE(info + 4, static_cast<uint16_t>(listOffset));
    StoreLE(info + 6, static_cast<uint32_t>(pages.size()));
    ref.PageNo = static_cast<uint32_t>(first->GetPageNo());
    ref.ID = OAKLargeBlobID;
}

void OAKLargeBlob::Read(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref,
                        TOAKBlobCacheEntry& entry) {
    const TLargeInfo info = ReadInfo(pm, session, ref);
    const int32_t firstPage = static_cast<int32_t>(ref.PageNo);
    std::vector<int32_t> valuePages, listPages;
    ReadList(pm, session, firstPage, info, valuePages, listPages);
    const int32_t size = static_cast<int32_t>(info.Header.StoredSize);
    uint8_t* block = size > 0 ? static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(size)) : nullptr;
    // The value is put together in a separate block, so a failure partway frees that block and
    // leaves the entry with its old bytes.
    try {
        int32_t done = 0;
        for (size_t i = 0; i < valuePages.size() && done < size; ++i) {
            TOAKPageGuard page(pm, pm.GetPage(session, valuePages[i], true, ptTableBlob));
            const int32_t from = i == 0 ? OAKLargeBlobDataOffset : 0;
            const int32_t n = std::min(size - done, page->GetDataSize() - from);
            std::memcpy(block + done, page->GetData() + from, static_cast<size_t>(n));
            done += n;
        }
    } catch (...) {
        OAKMemoryManager().FreeBlock(block);
        throw;
    }
    entry.FreeData();
    // The entry takes over the block, which is null for an empty value.
    entry.Data = block;
    std::memcpy(entry.Words, info.Header.Words, sizeof entry.Words);
    entry.Modified = false;
}

void OAKLargeBlob::Delete(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref) {
    const TLargeInfo info = ReadInfo(pm, session, ref);
    std::vector<int32_t> valuePages, listPages;
    // Both lists must be complete before the first RemovePage, since the page list lies on the
    // pages being removed.
    ReadList(pm, session, static_cast<int32_t>(ref.PageNo), info, valuePages, listPages);
    for (int32_t pageNo : valuePages) pm.RemovePage(session, pageNo);
    // When the list begins behind the last value byte, its first page is also the last value page
    // and is already removed, so it is skipped here.
    for (size_t i = 0; i < listPages.size(); ++i)
        if (!(i == 0 && listPages[0] == valuePages.back())) pm.RemovePage(session, listPages[i]);
}

bool OAKLargeBlob::IsLarge(TOAKPageManager& pm, uint32_t session, const TOAKBlobReference& ref) {
    try {
        if (!ref.NamesPage() || int64_t(ref.PageNo) >= pm.GetPageCount()) return false;
        TOAKPageGuard page(pm, pm.GetPage(session, static_cast<int32_t>(ref.PageNo), true, ptTableBlob));
        const int64_t dataSize = page->GetDataSize();
        const int64_t size = LoadLE<int64_t>(page->GetData() + 6);
        const int64_t count = LoadLE<uint32_t>(page->GetData() + kListInfoOffset + 6);
        // Tests whether the page count fits the size, reading the page as if it began a large
        // BLOB. With a data size of 1000 and 1500 bytes, a count of 2 passes (2000 > 1500, 0 <
        // 1500) and 5 fails (3000 is not below 1500). It subtracts 2, not 1, because of the 32
        // bytes lost on the first page: 969 bytes take 2 pages, yet 1000 is not below 969.
        return dataSize * count > size && dataSize * (count - 2) < size;
    } catch (const Exception&) {
        return false;
    }
}
