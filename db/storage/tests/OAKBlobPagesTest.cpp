/*
 * Checks how BLOB values are laid out on database pages, with several small values sharing one
 * page or one large value spread over many. The small-page tests use an in-memory page manager,
 * the large ones a database file in a temporary folder. Values go in through a cache entry and are
 * found again through the reference that the write filled in. The damage tests put bad numbers
 * straight into page data and expect a given native error code instead of a wrong value. Large
 * values and patches are committed with ApplyChanges before the tests look at them.
 */
#include "db/storage/OAKBlobPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKMemoryPageManager.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// i * 7 alone repeats every 256 bytes, so i / 251 shifts the pattern: byte 256 is seed + 1792 + 1,
// which is seed + 1 in 8 bits. Data taken from a wrong offset is then likely to differ.
std::vector<uint8_t> Pattern(int32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The words get consecutive values, so a test that compares only Words[2] with word + 2 still
// notices if they were swapped.
void Fill(TOAKBlobCacheEntry& entry, const std::vector<uint8_t>& bytes, uint32_t word) {
    entry.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    entry.Words[0] = word;
    entry.Words[1] = word + 1;
    entry.Words[2] = word + 2;
}

std::vector<uint8_t> EntryBytes(const TOAKBlobCacheEntry& entry) {
    return std::vector<uint8_t>(entry.Data, entry.Data + entry.GetSize());
}

// ---- small-BLOB pages ----

class SmallBlobPageTest : public ::testing::Test {
protected:
    void SetUp() override { FPage = FPM.AddPage(kSession, ptTableBlob); }
    void TearDown() override { FPM.ReleasePage(FPage); }

    // Writes an entry header with the id and size straight into the page at the offset.
    void PutEntry(int32_t offset, uint16_t id, int64_t size) {
        // Only the header is stored. The page's blob count does not change, so the caller sets it,
        // and the size may claim bytes that are not there.
        TOAKBlobHeader h;
        h.ID = id;
        h.StoredSize = size;
        h.Store(FPage->GetData() + offset);
    }

    TOAKMemoryPageManager FPM;
    TOAKPage* FPage = nullptr;
};

TEST_F(SmallBlobPageTest, EntriesArePackedAndCloseUpOnDelete) {
    TOAKSmallBlobPage page(FPage);
    const std::vector<std::vector<uint8_t>> values = {Pattern(10, 1), {}, Pattern(300, 2)};
    std::vector<TOAKBlobReference> refs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        TOAKBlobCacheEntry entry;
        Fill(entry, values[i], 100 * uint32_t(i));
        page.AddBlob(entry, refs[i], 0);
        EXPECT_EQ(uint32_t(FPage->GetPageNo()), refs[i].PageNo);
    }
    EXPECT_EQ(0, refs[0].ID == refs[1].ID || refs[1].ID == refs[2].ID);
    // Entries start 2 bytes into the data area. Values of 10, 0 and 300 bytes take three headers
    // plus 310 bytes, and the empty one is a bare header.
    EXPECT_EQ(2 + 3 * OAKBlobHeaderSize + 310, page.GetEndOffset());
    EXPECT_EQ(2 + OAKBlobHeaderSize + 10, page.EntryOffset(1));

    int32_t freed = 0;
    page.DeleteBlob(refs[0], freed);
    EXPECT_EQ(OAKBlobHeaderSize + 10, freed);
    EXPECT_EQ(2, page.GetBlobCount());
    // The empty value is now at index 0, so the 300-byte value at index 1 starts just one header
    // after offset 2.
    EXPECT_EQ(2 + OAKBlobHeaderSize, page.EntryOffset(1));
    // The freed tail is zero again.
    EXPECT_EQ(0, FPage->GetData()[page.GetEndOffset()]);

    // Both remaining entries have moved, yet their old references must still find them, because a
    // reference holds an id and not an offset.
    for (size_t i = 1; i < values.size(); ++i) {
        TOAKBlobCacheEntry entry;
        entry.Modified = true;
        ASSERT_TRUE(page.ReadBlob(entry, refs[i]));
        EXPECT_EQ(values[i], EntryBytes(entry));
        EXPECT_EQ(100 * i + 2, entry.Words[2]);
        EXPECT_FALSE(entry.Modified);
    }
    TOAKBlobCacheEntry missing;
    // An id that is not on the page is a plain false for ReadBlob but error 20171 for DeleteBlob.
    EXPECT_FALSE(page.ReadBlob(missing, refs[0]));
    EXPECT_EQ(20171, NativeErrorOf([&] { page.DeleteBlob(refs[0], freed); }));
}

TEST_F(SmallBlobPageTest, NewIdsNeverTakeTheAmbiguousId) {
    // 128 entries whose ids cover 128..254 and one other: counting up from the count reaches 255 first.
    int32_t offset = 2;
    // With no value bytes each entry is only a header long, so the loop leaves offset where the
    // entry with id 1000 belongs.
    for (uint16_t id = 128; id <= 254; ++id, offset += OAKBlobHeaderSize) PutEntry(offset, id, 0);
    PutEntry(offset, 1000, 0);
    TOAKSmallBlobPage page(FPage);
    page.SetBlobCount(128);
    EXPECT_EQ(256, page.NewBlobID());
}

TEST(OAKBlobIds, CountingWrapsAfter0xFFFEAndSkipsTheIdsReferencesReserve) {
    std::vector<bool> used(0x10000, false);
    for (uint32_t id = 0xFFF0; id <= 0xFFFE; ++id) used[id] = true;
    EXPECT_EQ(0, FirstFreeBlobID(0xFFF0, used)) << "0xFFFF is never handed out";
    used[0] = used[1] = true;
    EXPECT_EQ(2, FirstFreeBlobID(0xFFF0, used));
    for (uint32_t id = 250; id <= 254; ++id) used[id] = true;
    EXPECT_EQ(256, FirstFreeBlobID(250, used)) << "255 is skipped";
    // Only the two reserved ids are free here. The search must end with an error rather than hand
    // one of them out or go round forever.
    std::vector<bool> full(0x10000, true);
    full[OAKEitherBlobID] = full[0xFFFF] = false;
    EXPECT_EQ(20172, NativeErrorOf([&] { FirstFreeBlobID(7, full); }));
}

TEST_F(SmallBlobPageTest, AFullPageRefusesTheEntry) {
    TOAKSmallBlobPage page(FPage);
    TOAKBlobCacheEntry entry;
    // The 2 leading bytes, one header and this value fill the page exactly, so the one-byte entry
    // below has no room even for its header.
    Fill(entry, Pattern(FPage->GetDataSize() - 2 - OAKBlobHeaderSize, 3), 0);
    TOAKBlobReference ref;
    page.AddBlob(entry, ref, 0);
    TOAKBlobCacheEntry one;
    Fill(one, Pattern(1, 0), 0);
    EXPECT_EQ(20290, NativeErrorOf([&] { page.AddBlob(one, ref, 7); }));
    EXPECT_EQ(1, page.GetBlobCount());
}

TEST_F(SmallBlobPageTest, DamagedEntriesAreRefused) {
    const int32_t dataSize = FPage->GetDataSize();
    struct {
        const char* what;
        uint16_t count;
        int64_t size;
    } cases[] = {
        {"size past the page", 1, dataSize},
        {"negative size", 1, -5},
        {"huge size", 1, int64_t(1) << 40},
        {"count past the entries", 400, 0},
    };
    for (const auto& c : cases) {
        std::memset(FPage->GetData(), 0, static_cast<size_t>(dataSize));
        TOAKSmallBlobPage page(FPage);
        page.SetBlobCount(c.count);
        PutEntry(2, 7, c.size);
        TOAKBlobCacheEntry entry;
        int32_t freed = 0;
        // Id 9 is not on the page, so the search cannot stop at the entry with id 7 and has to
        // step over its bad size. A size of dataSize, for example, overruns the page by 2 bytes
        // plus the header.
        EXPECT_EQ(10620, NativeErrorOf([&] { page.ReadBlob(entry, {uint32_t(FPage->GetPageNo()), 9}); })) << c.what;
        EXPECT_EQ(10620, NativeErrorOf([&] { page.DeleteBlob({uint32_t(FPage->GetPageNo()), 9}, freed); })) << c.what;
        TOAKBlobReference ref;
        EXPECT_EQ(10620, NativeErrorOf([&] { page.AddBlob(entry, ref, 0); })) << c.what;
    }
}

// ---- large BLOBs ----

class LargeBlobTest : public ::testing::Test {
protected:
    void SetUp() override {
        FName = FFolder.File("blobs.okd");
        FPM = std::make_unique<TOAKDiskPageManager>();
        FPM->CreateDatabase(FName, {}, 8, 4096);
        FDataSize = FPM->GetDataSize();
    }

    void Reopen() {
        // The old manager is destroyed before the new one opens the same file, so later reads
        // cannot be answered from its memory.
        FPM.reset();
        FPM = std::make_unique<TOAKDiskPageManager>();
        bool multiUser = false, needsRepair = false, readOnly = false;
        FPM->OpenDatabaseFile(FName, {}, multiUser, true, needsRepair, readOnly);
    }

    TOAKBlobReference Write(const std::vector<uint8_t>& bytes) {
        TOAKBlobCacheEntry entry;
        Fill(entry, bytes, 42);
        TOAKBlobReference ref;
        OAKLargeBlob::Write(*FPM, kSession, entry, ref);
        FPM->ApplyChanges(kSession);
        return ref;
    }

    // Changes bytes of a committed page's data area.
    template <class T>
    void Patch(int32_t pageNo, int32_t offset, T value) {
        TOAKPage* page = FPM->GetPage(kSession, pageNo, true, ptTableBlob);
        // Copied with memcpy because a field's offset need not suit its type's alignment, such as
        // the 8-byte size at offset 6.
        std::memcpy(page->GetData() + offset, &value, sizeof value);
        page->SetDirty(true);
        FPM->ReleasePage(page);
        FPM->ApplyChanges(kSession);
    }

    // Members are destroyed in reverse order, so the page manager goes before the folder that
    // holds its file.
    TTempFolder FFolder;
    std::string FName;
    std::unique_ptr<TOAKDiskPageManager> FPM;
    int32_t FDataSize = 0;
};

TEST_F(LargeBlobTest, ValuesOfEverySizeReadBackAfterReopen) {
    // This many value bytes fit on the first page. The last size below fills six pages and puts 17
    // bytes on a seventh.
    const int32_t first = FDataSize - OAKLargeBlobDataOffset;
    // One page; a value ending exactly at a page end (the list starts a new page); one that leaves two bytes
    // (too few for a list entry); several pages.
    const int32_t sizes[] = {100, first, first + FDataSize, first + FDataSize - 2, first + 5 * FDataSize + 17};
    std::vector<TOAKBlobReference> refs;
    for (int32_t size : sizes) refs.push_back(Write(Pattern(size, uint8_t(size))));
    Reopen();
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(OAKLargeBlobID, refs[i].ID);
        TOAKBlobCacheEntry entry;
        OAKLargeBlob::Read(*FPM, kSession, refs[i], entry);
        EXPECT_EQ(Pattern(sizes[i], uint8_t(sizes[i])), EntryBytes(entry)) << sizes[i];
        EXPECT_EQ(44u, entry.Words[2]);
        // OAKEitherBlobID does not tell which kind of BLOB is meant, so IsLarge has to decide from
        // the page itself.
        EXPECT_TRUE(OAKLargeBlob::IsLarge(*FPM, kSession, {refs[i].PageNo, OAKEitherBlobID})) << sizes[i];
    }
}

TEST_F(LargeBlobTest, DeleteFreesEveryValueAndListPage) {
    auto usedPages = [&] {
        int32_t used = 0;
        for (int32_t pageNo = 0; pageNo < FPM->GetPageCount(); ++pageNo)
            used += !FPM->GetFreeSpaceManager()->IsSystemPage(pageNo) && FPM->GetFreeSpaceManager()->IsPageUsed(pageNo);
        return used;
    };
    const int32_t before = usedPages();
    // Over a thousand value pages: the page list itself takes more than one page.
    const int32_t size = 1100 * FDataSize;
    // The first page gives up OAKLargeBlobDataOffset bytes, so 1100 data areas of value need a
    // 1101st page. That alone exceeds the 1100 checked below.
    const std::vector<uint8_t> bytes = Pattern(size, 9);
    const TOAKBlobReference ref = Write(bytes);
    EXPECT_GT(usedPages(), before + 1100);
    TOAKBlobCacheEntry entry;
    OAKLargeBlob::Read(*FPM, kSession, ref, entry);
    EXPECT_EQ(bytes, EntryBytes(entry));
    OAKLargeBlob::Delete(*FPM, kSession, ref);
    FPM->ApplyChanges(kSession);
    EXPECT_EQ(before, usedPages());
}

TEST_F(LargeBlobTest, SmallPagesAreNotTakenForLargeOnes) {
    TOAKPage* page = FPM->AddPage(kSession, ptTableBlob);
    TOAKSmallBlobPage small(page);
    TOAKBlobCacheEntry entry;
    Fill(entry, Pattern(500, 1), 0);
    TOAKBlobReference ref;
    small.AddBlob(entry, ref, 0);
    FPM->ReleasePage(page);
    FPM->ApplyChanges(kSession);
    EXPECT_FALSE(OAKLargeBlob::IsLarge(*FPM, kSession, {ref.PageNo, OAKEitherBlobID}));
    EXPECT_FALSE(OAKLargeBlob::IsLarge(*FPM, kSession, {999999, OAKEitherBlobID}));
}

TEST_F(LargeBlobTest, DamagedPageListsAreRefused) {
    // Two data areas of value take three pages, since the first page holds less than a full one.
    // This is the list count of 3 that is put back below.
    const TOAKBlobReference ref = Write(Pattern(2 * FDataSize, 5));
    const int32_t firstPage = int32_t(ref.PageNo);
    TOAKBlobCacheEntry entry;
    auto readError = [&] { return NativeErrorOf([&] { OAKLargeBlob::Read(*FPM, kSession, ref, entry); }); };
    auto deleteError = [&] { return NativeErrorOf([&] { OAKLargeBlob::Delete(*FPM, kSession, ref); }); };
    EXPECT_EQ(0, readError());

    TOAKPage* page = FPM->GetPage(kSession, firstPage, true, ptTableBlob);
    uint32_t listPage = 0;
    uint16_t listOffset = 0;
    // The list's page number is at offset 22 and its offset within that page at 26. Entries are
    // 4-byte page numbers, so the second one is at listOffset + 4.
    std::memcpy(&listPage, page->GetData() + 22, 4);
    std::memcpy(&listOffset, page->GetData() + 26, 2);
    FPM->ReleasePage(page);
    page = FPM->GetPage(kSession, int32_t(listPage), true, ptTableBlob);
    int32_t secondEntry = 0;
    std::memcpy(&secondEntry, page->GetData() + listOffset + 4, 4);
    FPM->ReleasePage(page);

    // Each damage is undone before the next.
    Patch<uint32_t>(firstPage, 28, 1000000);  // list count
    EXPECT_EQ(10620, readError());
    EXPECT_EQ(10620, deleteError());
    Patch<uint32_t>(firstPage, 28, 3);
    // The value still reads after a refused Delete and a commit, so the refusal did not damage it.
    EXPECT_EQ(0, readError());

    Patch<uint32_t>(firstPage, 22, 0x7FFFFFF0);  // list page
    EXPECT_EQ(10620, readError());
    Patch<uint32_t>(firstPage, 22, listPage);
    // FDataSize is the first offset past the data area, so it is the smallest one that is out of
    // range.
    Patch<uint16_t>(firstPage, 26, uint16_t(FDataSize));  // list offset
    EXPECT_EQ(10620, readError());
    Patch<uint16_t>(firstPage, 26, listOffset);
    Patch<int32_t>(int32_t(listPage), listOffset + 4, -3);  // a listed page
    EXPECT_EQ(10620, readError());
    EXPECT_EQ(10620, deleteError());
    Patch<int32_t>(int32_t(listPage), listOffset + 4, secondEntry);
    // Both entries now name the second page. That is a valid page number, so a range check alone
    // would not notice.
    Patch<int32_t>(int32_t(listPage), listOffset, secondEntry);  // the list must start with the first page
    EXPECT_EQ(10620, readError());
    Patch<int32_t>(int32_t(listPage), listOffset, firstPage);
    EXPECT_EQ(0, readError());

    Patch<int64_t>(firstPage, 6, -1);  // stored size
    EXPECT_EQ(10620, readError());
    EXPECT_EQ(10620, deleteError());
    // The id-255 test answers small for a damaged large BLOB instead of failing.
    EXPECT_FALSE(OAKLargeBlob::IsLarge(*FPM, kSession, {ref.PageNo, OAKEitherBlobID}));
}

}  // namespace
