/*
 * Checks how BLOB values are stored in, read from and removed from a real database file in a
 * temporary folder. The fixture creates the file and puts a BLOB manager on top of its page
 * manager; the helpers pass values through cache entries and commit after each write. Two tests
 * look at pages directly, for sharing, freeing and ids, and the last follows a column's value
 * through the cache: set, save, commit, then post.
 */
#include "db/storage/OAKDiskBlobManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKFreeSpace.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// Byte i is seed + 13 * i modulo 256, so seed 1 starts 1, 14, 27. As 13 is odd, the pattern
// repeats only after 256 bytes, and different seeds differ at every position, which exposes
// shifted or mixed-up values.
std::vector<uint8_t> BlobPattern(int32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

class DiskBlobManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPM = std::make_unique<TOAKDiskPageManager>();
        FPM->CreateDatabase(FFolder.File("blobs.okd"), {}, 8, 4096);
        FBM = std::make_unique<TOAKDiskBlobManager>(FPM.get());
        FBM->CreateBlobPageIndex();
        Commit();
    }

    // BLOB writes run under kSession, but creating the page index names no session, so the system
    // session's changes are applied as well, and first.
    void Commit() {
        FPM->ApplyChanges(OAKSystemSession);
        FPM->ApplyChanges(kSession);
    }

    TOAKBlobReference Write(const std::vector<uint8_t>& bytes) {
        TOAKBlobCacheEntry entry;
        entry.SetData(bytes.data(), int32_t(bytes.size()));
        // A marker that Read checks again, showing that the entry's words are stored along with
        // its data.
        entry.Words[1] = 77;
        TOAKBlobReference ref;
        FBM->WriteBlob(kSession, entry, ref);
        Commit();
        return ref;
    }

    std::vector<uint8_t> Read(const TOAKBlobReference& ref) {
        TOAKBlobCacheEntry entry;
        FBM->ReadBlob(kSession, entry, ref);
        EXPECT_EQ(77u, entry.Words[1]);
        return std::vector<uint8_t>(entry.Data, entry.Data + entry.GetSize());
    }

    bool PageUsed(uint32_t pageNo) { return FPM->GetFreeSpaceManager()->IsPageUsed(int32_t(pageNo)); }

    // Members are destroyed in reverse order: the BLOB manager goes before the page manager it
    // points to, and the folder goes last, after the file is closed.
    TTempFolder FFolder;
    std::unique_ptr<TOAKDiskPageManager> FPM;
    std::unique_ptr<TOAKDiskBlobManager> FBM;
};

TEST_F(DiskBlobManagerTest, SizeDecidesBetweenSharedAndOwnPages) {
    const int32_t dataSize = FPM->GetDataSize();
    // These sizes sit on both sides of the limit. With 4056 data bytes in a page, 4031 bytes still
    // go to a shared page and 4032 get pages of their own.
    const auto a = BlobPattern(dataSize - 25, 1), b = BlobPattern(dataSize - 24, 2);
    const TOAKBlobReference small = Write(a);
    const TOAKBlobReference large = Write(b);
    EXPECT_NE(OAKLargeBlobID, small.ID);
    EXPECT_EQ(OAKLargeBlobID, large.ID);
    EXPECT_EQ(a, Read(small));
    EXPECT_EQ(b, Read(large));

    // Small values share a page until it is full.
    const TOAKBlobReference x = Write(BlobPattern(100, 3)), y = Write(BlobPattern(200, 4));
    EXPECT_EQ(x.PageNo, y.PageNo);
    EXPECT_EQ(BlobPattern(200, 4), Read(y));

    // Deleting the last entry of a page frees it at commit.
    TOAKBlobReference ref = x;
    // Deleting resets the reference passed in, so a copy is used and the page number stays
    // available in the original for the checks after the commit.
    FBM->DeleteBlob(kSession, ref);
    EXPECT_EQ(OAKNoBlobPage, ref.PageNo);
    Commit();
    // Both values shared this page, so it must stay in use until the second one is deleted too.
    EXPECT_TRUE(PageUsed(y.PageNo));
    ref = y;
    FBM->DeleteBlob(kSession, ref);
    Commit();
    EXPECT_FALSE(PageUsed(y.PageNo));
    ref = large;
    FBM->DeleteBlob(kSession, ref);
    Commit();
    EXPECT_FALSE(PageUsed(large.PageNo));
}

TEST_F(DiskBlobManagerTest, TheAmbiguousIdIsReadAsSmallWhenItIsNotLarge) {
    // Files written before id 255 was kept free may hold a small BLOB with that id.
    const TOAKBlobReference ref = Write(BlobPattern(300, 5));
    TOAKPage* page = FPM->GetPage(kSession, int32_t(ref.PageNo), true, ptTableBlob);
    const uint16_t id = OAKEitherBlobID;
    std::memcpy(page->GetData() + 2, &id, 2);
    // Without the dirty mark the commit would not store the changed id.
    page->SetDirty(true);
    FPM->ReleasePage(page);
    Commit();
    EXPECT_EQ(BlobPattern(300, 5), Read({ref.PageNo, OAKEitherBlobID}));

    // The same id now has to lead to a value of three pages' worth of data, so the id alone cannot
    // decide how the value is read.
    const TOAKBlobReference large = Write(BlobPattern(3 * FPM->GetDataSize(), 6));
    EXPECT_EQ(BlobPattern(3 * FPM->GetDataSize(), 6), Read({large.PageNo, OAKEitherBlobID}));
}

TEST_F(DiskBlobManagerTest, ColumnsKeepValuesInTheCacheUntilSaved) {
    uint8_t column[OAKBlobColumnSize] = {};
    TOAKBlobCache::SetReference(column, {});
    const uint32_t words[3] = {1, 77, 3};
    const auto value = BlobPattern(1000, 7);
    EXPECT_FALSE(FBM->SetBlobData(column, words, value.data(), 1000));
    // A value still held in the cache makes this check fail with 20150. It passes once BlobPosted
    // has dropped the entry, which happens only after the save and the commit.
    EXPECT_EQ(20150, NativeErrorOf([&] { FBM->CheckCacheReleased(); }));
    FBM->SaveBlob(kSession, column);
    Commit();
    FBM->BlobPosted(column);
    const TOAKBlobReference first = TOAKBlobCache::GetReference(column);
    EXPECT_TRUE(first.NamesPage());
    EXPECT_EQ(nullptr, FBM->GetCache().GetEntry(column));
    FBM->CheckCacheReleased();

    const TOAKBlobCacheEntry& loaded = FBM->GetBlobData(kSession, column);
    EXPECT_EQ(value, std::vector<uint8_t>(loaded.Data, loaded.Data + loaded.GetSize()));
    EXPECT_FALSE(loaded.Modified);

    // An empty value deletes the stored one when saved and leaves no reference.
    EXPECT_TRUE(FBM->SetBlobData(column, words, nullptr, 0));
    FBM->SaveBlob(kSession, column);
    Commit();
    FBM->BlobPosted(column);
    EXPECT_FALSE(TOAKBlobCache::GetReference(column).NamesPage());
    // The page number comes from the reference copied earlier, since the column itself no longer
    // names a page.
    EXPECT_FALSE(PageUsed(first.PageNo));
    EXPECT_EQ(20162, NativeErrorOf([&] { FBM->GetBlobData(kSession, column); }));
    FBM->CheckCacheReleased();
}

}  // namespace
