/*
 * Drives the page, record and BLOB stores of temporary tables directly, with no table on top.
 * Small memory limits force the page and record stores out to files, and the memory-only variants
 * must hold the same data without a file. The helpers derive contents from an index, so a readback
 * can be checked without keeping a copy of what was written. Tests that spill hold a temporary
 * folder and expect its listing to stay empty, both while the stores live and after a process is
 * killed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKTemporaryBlobs.h"
#include "db/storage/OAKTemporaryPageManager.h"
#include "db/storage/OAKTemporaryRecords.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// ---- page store ----

// Writes n pages, each filled with its own byte, and commits them.
std::vector<int32_t> WritePages(TOAKTemporaryPageManager& pm, int n) {
    std::vector<int32_t> pages;
    for (int i = 0; i < n; ++i) {
        // Each page is released once filled and its number kept, because later reads ask for pages
        // by number. Page 0 holds 'a', page 6 holds 'g'.
        TOAKPage* page = pm.AddPage(kSession, ptTableIndex);
        std::memset(page->GetData(), 'a' + i, static_cast<size_t>(page->GetDataSize()));
        pages.push_back(page->GetPageNo());
        pm.ReleasePage(page);
    }
    // Called after the last page is released, so the whole batch is committed together under the
    // session that added it.
    pm.ApplyChanges(kSession);
    return pages;
}

void ExpectPages(TOAKTemporaryPageManager& pm, const std::vector<int32_t>& pages) {
    for (size_t i = 0; i < pages.size(); ++i) {
        TOAKPage* page = pm.GetPage(kSession, pages[i], false, ptAny);
        // The first and last bytes of a 4096-byte page are compared, so a page that came back only
        // partly would show up.
        EXPECT_EQ('a' + int(i), page->GetData()[0]) << i;
        EXPECT_EQ('a' + int(i), page->GetData()[4095]) << i;
        pm.ReleasePage(page);
    }
}

// The file has no name in the temporary folder: nothing is left there whatever ends the process.
TEST(TemporaryPageManagerTest, PagesPastTheLimitGoToAFileThatLeavesNoName) {
    TTempDir folder;
    {
        // The limit is a tenth of the given bytes in whole pages: 122,880 / 10 / 4096 = 3.
        TOAKTemporaryPageManager pm(false, 3 * 10 * 4096);
        EXPECT_EQ(3, pm.GetMemoryPageLimit());
        // No page stays cached: every read comes back from the store.
        pm.SetCacheCapacity(0);
        const std::vector<int32_t> pages = WritePages(pm, 7);
        ASSERT_NE(pm.GetPageFile(), nullptr);
        // The size covers all seven pages, including the three that fit the limit. The record
        // store differs: its file holds only the records past the limit.
        EXPECT_GE(pm.GetPageFile()->GetSize(), int64_t(7) * 4096);
        EXPECT_EQ(folder.Names(), std::vector<std::string>());
        ExpectPages(pm, pages);
        EXPECT_EQ(7, pm.GetPagesInUse());

        // One removed page lies past the three-page limit and the other within it, so both kinds
        // are freed. The count drops from 7 to 5 once the removals are applied.
        pm.RemovePage(kSession, pages[5]);
        pm.RemovePage(kSession, pages[1]);
        pm.ApplyChanges(kSession);
        EXPECT_EQ(5, pm.GetPagesInUse());
        // A removed page and a number that was never handed out give the same error.
        EXPECT_EQ(10396, NativeErrorOf([&] { pm.GetPage(kSession, pages[5], false, ptAny); }));
        EXPECT_EQ(10396, NativeErrorOf([&] { pm.GetPage(kSession, 99, false, ptAny); }));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>());
}

TEST(TemporaryPageManagerTest, MemoryOnlyNeverCreatesAFile) {
    // With zero bytes available, the flag alone must keep all 20 pages in memory.
    TOAKTemporaryPageManager pm(true, 0);
    pm.SetCacheCapacity(0);
    const std::vector<int32_t> pages = WritePages(pm, 20);
    EXPECT_EQ(pm.GetPageFile(), nullptr);
    ExpectPages(pm, pages);
}

// ---- record store ----

struct TRecord {
    int64_t Index;
    // Holds seven characters and the terminator. The largest index used, 4999, gives "r4999",
    // which fits.
    char Text[8];
};

TRecord Make(int64_t i) {
    TRecord r{i, {}};
    std::snprintf(r.Text, sizeof r.Text, "r%lld", static_cast<long long>(i));
    return r;
}

bool Insert(TOAKTemporaryRecordManager& rm, const TRecord& r, TOAKRecordID& id) {
    // The record is passed as raw bytes, so the store's record size must equal sizeof(TRecord).
    // The new position comes back in id.
    return rm.InsertRecord(0, reinterpret_cast<const uint8_t*>(&r), id);
}

void ExpectRecord(TOAKTemporaryRecordManager& rm, int64_t i) {
    // Starts zeroed so that stale data cannot pass. A zeroed record would still match index 0,
    // which is why the text is compared as well.
    TRecord r{};
    rm.ReadRecord(i, &r);
    EXPECT_EQ(i, r.Index);
    EXPECT_STREQ(Make(i).Text, r.Text);
}

TEST(TemporaryRecordManagerTest, RecordsSpillPastTheLimitAndReadBackInOrder) {
    TTempDir folder;
    // A limit of five records; a growth step of two and an append buffer of three records.
    TOAKTemporaryRecordManager rm(sizeof(TRecord), false, 2, 3, 5 * 10 * sizeof(TRecord));
    ASSERT_EQ(5, rm.GetMemoryLimit());
    for (int64_t i = 0; i < 40; ++i) {
        const TRecord r = Make(i);
        TOAKRecordID id;
        ASSERT_TRUE(Insert(rm, r, id));
        EXPECT_EQ(i, TOAKTemporaryRecordManager::RecordIDToInt64(id));
        // The sixth record is the first in the file.
        EXPECT_EQ(i >= 5, rm.GetSpillFile() != nullptr) << i;
        // Reads in between see records still in the append buffer.
        if (i % 4 == 3) ExpectRecord(rm, i);
    }
    for (int64_t i = 0; i < 40; ++i) ExpectRecord(rm, i);
    EXPECT_EQ(40, rm.GetRecordCount());
    // Records 0 to 4 stay in memory, so the file holds 40 - 5 = 35. As 35 is not a multiple of the
    // three-record append buffer, the exact size also shows that the last partial buffer has been
    // written by now.
    EXPECT_EQ(rm.GetSpillFile()->GetSize(), int64_t(35 * sizeof(TRecord)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>());

    TRecord r{};
    // Valid indexes are 0 to 39: the first one past the end and a negative one are both refused.
    EXPECT_EQ(10127, NativeErrorOf([&] { rm.ReadRecord(40, &r); }));
    EXPECT_EQ(10127, NativeErrorOf([&] { rm.ReadRecord(-1, &r); }));
    const TOAKRecordID third = TOAKTemporaryRecordManager::Int64ToRecordID(2);
    EXPECT_FALSE(rm.UpdateRecord(0, reinterpret_cast<const uint8_t*>(&r), third));
    EXPECT_FALSE(rm.DeleteRecord(0, third));
    ExpectRecord(rm, 2);
    // Record numbers count from one while ids count from zero, so id 2 is record 3. An id past the
    // end gives -1 instead of an error.
    EXPECT_EQ(3, rm.GetApproxRecNo(0, third));
    EXPECT_EQ(-1, rm.GetApproxRecNo(0, TOAKTemporaryRecordManager::Int64ToRecordID(40)));

    // Emptying drops the spill file as well as the records, and the next insert is again record 0,
    // held in memory.
    rm.Empty(0);
    EXPECT_EQ(0, rm.GetRecordCount());
    EXPECT_EQ(rm.GetSpillFile(), nullptr);
    const TRecord again = Make(0);
    TOAKRecordID id;
    ASSERT_TRUE(Insert(rm, again, id));
    ExpectRecord(rm, 0);
}

TEST(TemporaryRecordManagerTest, NavigationWalksTheRecordsInInsertionOrder) {
    TOAKTemporaryRecordManager rm(sizeof(TRecord), false, 4, 2, 3 * 10 * sizeof(TRecord));
    TOAKNavigationRequest request;
    // On an empty store a step forward from the start reports the end at once.
    request.AtBOF = 1;
    request.Direction = grmNext;
    rm.GetRecord(0, request);
    EXPECT_EQ(nrEOF, request.Result);
    for (int64_t i = 0; i < 10; ++i) {
        const TRecord r = Make(i);
        TOAKRecordID id;
        ASSERT_TRUE(Insert(rm, r, id));
    }
    for (bool forward : {true, false}) {
        TRecord r{};
        TOAKNavigationRequest walk;
        // One request serves the whole walk. GetRecord fills r through this pointer and moves the
        // request's own position on, which is what makes the loop below end.
        walk.RecordBuffer = reinterpret_cast<uint8_t*>(&r);
        (forward ? walk.AtBOF : walk.AtEOF) = 1;
        walk.Direction = forward ? grmNext : grmPrior;
        std::vector<int64_t> seen;
        for (rm.GetRecord(0, walk); walk.Result == nrFound; rm.GetRecord(0, walk)) seen.push_back(r.Index);
        EXPECT_EQ(forward ? nrEOF : nrBOF, walk.Result);
        ASSERT_EQ(10u, seen.size());
        EXPECT_EQ(forward ? 0 : 9, seen.front());
        EXPECT_EQ(forward ? 9 : 0, seen.back());
    }
    TOAKNavigationRequest current;
    // Ten records use ids 0 to 9, so 10 is the first free one. Asking for it directly gives "not
    // found", not the end-of-file result a walk gives.
    current.RecordID = TOAKTemporaryRecordManager::Int64ToRecordID(10);
    rm.GetRecord(0, current);
    EXPECT_EQ(nrNotFound, current.Result);
}

TEST(TemporaryRecordManagerTest, MemoryOnlyKeepsEveryRecordInMemory) {
    TOAKTemporaryRecordManager rm(sizeof(TRecord), true, 1000, 10, 0);
    for (int64_t i = 0; i < 5000; ++i) {
        const TRecord r = Make(i);
        TOAKRecordID id;
        ASSERT_TRUE(Insert(rm, r, id));
    }
    EXPECT_EQ(rm.GetSpillFile(), nullptr);
    // Records 999 and 1000 lie on either side of the first growth step of 1000; 0 and 4999 are the
    // two ends.
    for (int64_t i : {0, 999, 1000, 4999}) ExpectRecord(rm, i);
}

// A process killed while its pages, records and BLOB values have spilled to files leaves none of them behind.
TEST(TemporaryFilesTest, AProcessKilledWhileItSpillsLeavesNoFile) {
    // Made before the fork, so the parent later lists the same folder the child inherited.
    TTempDir folder;
    const pid_t child = fork();
    if (child == 0) {
        TOAKTemporaryPageManager pm(false, 3 * 10 * 4096);
        WritePages(pm, 7);
        TOAKTemporaryRecordManager rm(sizeof(TRecord), false, 2, 3, 5 * 10 * sizeof(TRecord));
        for (int64_t i = 0; i < 40; ++i) {
            TOAKRecordID id;
            Insert(rm, Make(i), id);
        }
        TOAKTemporaryStream stream(false);
        const std::vector<uint8_t> block(TOAKTemporaryStream::Threshold + 1);
        stream.Write(block.data(), static_cast<int32_t>(block.size()));
        // If one of the stores had not spilled, an empty folder would prove nothing. The child
        // then exits normally, and the parent's signal check fails.
        if (pm.GetPageFile() == nullptr || rm.GetSpillFile() == nullptr || stream.GetInMemory()) _exit(3);
        // SIGKILL cannot be caught, so no destructor in the child gets to close or remove a file.
        // The _exit calls around it likewise skip the child's copies of the parent's objects.
        kill(getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(folder.Names(), std::vector<std::string>());
}

TEST(TemporaryRecordManagerTest, RecordIdsHoldFortyEightBitIndexes) {
    // The values cover both sides of the 32-bit boundary and the largest 48-bit index.
    for (int64_t index : {int64_t(0), int64_t(1), int64_t(0xFFFFFFFF), int64_t(0x100000000), int64_t(0xFFFFFFFFFFFF)}) {
        const TOAKRecordID id = TOAKTemporaryRecordManager::Int64ToRecordID(index);
        EXPECT_EQ(index, TOAKTemporaryRecordManager::RecordIDToInt64(id));
        uint8_t bytes[6];
        id.Store(bytes);
        uint64_t stored = 0;
        // Six bytes are copied into the low end of a zeroed 64-bit value, which relies on a
        // little-endian host. Index 0x100000000 is stored as 00 00 00 00 01 00.
        std::memcpy(&stored, bytes, 6);
        EXPECT_EQ(uint64_t(index), stored);
    }
    const TOAKTemporaryRecordManager rm(8, true, 10, 10, 1000);
    // The low 32 bits are all ones here and all zeros in the next id, so comparing only those bits
    // would give the wrong order.
    const auto low = TOAKTemporaryRecordManager::Int64ToRecordID(0xFFFFFFFF);
    const auto high = TOAKTemporaryRecordManager::Int64ToRecordID(0x100000000);
    EXPECT_EQ(-1, rm.CompareRecordIDs(low, high));
    EXPECT_EQ(1, rm.CompareRecordIDs(high, low));
    EXPECT_EQ(0, rm.CompareRecordIDs(high, high));
    EXPECT_EQ(10124, NativeErrorOf([] { TOAKTemporaryRecordManager(0, false, 10, 10, 1000); }));
}

// ---- BLOB stream ----

TEST(TemporaryBlobTest, ValuesAreAppendedAndReadBackByPosition) {
    for (bool memoryOnly : {true, false}) {
        TOAKTemporaryStream stream(memoryOnly);
        // Large enough that a stream allowed to do so moves to a file.
        const std::vector<uint8_t> big(TOAKTemporaryStream::Threshold + 10, 0x5A);
        const std::vector<uint8_t> small = {1, 2, 3};
        const uint32_t words[3] = {7, 8, 9};
        const int64_t p1 = OAKTemporaryBlob::Append(stream, words, small.data(), 3);
        // An empty value may come with a null pointer. It still takes an entry of its own, with a
        // head and no data.
        const int64_t p2 = OAKTemporaryBlob::Append(stream, words, nullptr, 0);
        const int64_t p3 = OAKTemporaryBlob::Append(stream, words, big.data(), int64_t(big.size()));
        EXPECT_EQ(0, p1);
        EXPECT_EQ(OAKTemporaryBlobHeadSize + 3, p2);
        EXPECT_EQ(memoryOnly, stream.GetInMemory());

        // Parks the stream at an arbitrary offset. Read must put the position back, which is
        // checked after the loop.
        stream.Seek(5, soFromBeginning);
        for (auto [position, expected] : {std::pair{p1, &small}, std::pair{p3, &big}}) {
            uint32_t got[3] = {};
            std::vector<uint8_t> data;
            OAKTemporaryBlob::Read(stream, position, got, data);
            EXPECT_EQ(*expected, data);
            EXPECT_EQ(9u, got[2]);
        }
        EXPECT_EQ(5, stream.Seek(0, soFromCurrent));
        uint32_t got[3] = {};
        // Starts non-empty to show that reading an empty value clears what the vector held.
        std::vector<uint8_t> data{1};
        OAKTemporaryBlob::Read(stream, p2, got, data);
        EXPECT_TRUE(data.empty());

        // An entry copied out to another stream.
        TOAKMemoryStream target;
        // The result counts the value's bytes only; the entry's head is not copied to the target.
        EXPECT_EQ(3, OAKTemporaryBlob::CopyTo(stream, p1, got, target));
        EXPECT_EQ(3, target.GetSize());

        // A position past the end, or an entry whose size runs past the stream, fails cleanly.
        EXPECT_EQ(10142, NativeErrorOf([&] { OAKTemporaryBlob::Read(stream, stream.GetSize() + 100, got, data); }));
        EXPECT_EQ(10141, NativeErrorOf([&] { OAKTemporaryBlob::Read(stream, -1, got, data); }));
        const int64_t huge = int64_t(1) << 40;
        // The three 4-byte words fill the first 12 bytes of the head, and the 8-byte size follows.
        // Overwriting it with 2^40 ruins the entry at p1, so this comes last.
        stream.Seek(p1 + 12, soFromBeginning);
        stream.Write(&huge, 8);
        EXPECT_EQ(10142, NativeErrorOf([&] { OAKTemporaryBlob::Read(stream, p1, got, data); }));
        EXPECT_EQ(10142, NativeErrorOf([&] { OAKTemporaryBlob::CopyTo(stream, p1, got, target); }));
    }
}

}  // namespace
