#include "db/storage/OAKDiskRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDiskPageManager.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"

namespace {

constexpr int32_t kRecordSize = 100;
constexpr int32_t kTableID = 17;

std::vector<uint8_t> Record(int32_t n) {
    std::vector<uint8_t> r(kRecordSize, 0);
    std::memcpy(r.data(), &n, 4);
    r[kRecordSize - 1] = static_cast<uint8_t>(n);
    return r;
}

int32_t NumberOf(const std::vector<uint8_t>& r) {
    int32_t n;
    std::memcpy(&n, r.data(), 4);
    return n;
}

class DiskRecordManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FName = FFolder.File("records.okd");
        FPM = std::make_unique<TOAKDiskPageManager>();
        FPM->CreateDatabase(FName, {}, 8, 4096);
        FRM = NewManager(kTableID);
        FRM->CreateRecordPageIndex();
        Commit();
    }

    std::unique_ptr<TOAKDiskRecordManager> NewManager(int32_t tableID) {
        auto rm = std::make_unique<TOAKDiskRecordManager>(FPM.get(), tableID);
        rm->SetRecordSize(kRecordSize, kRecordSize, 1);
        return rm;
    }

    void Commit() {
        FPM->ApplyChanges(OAKSystemSession);
        FPM->ApplyChanges(kSession);
    }

    std::vector<TOAKRecordID> Insert(TOAKDiskRecordManager& rm, int32_t from, int32_t count) {
        std::vector<TOAKRecordID> ids;
        for (int32_t n = from; n < from + count; ++n) {
            TOAKRecordID id;
            EXPECT_TRUE(rm.InsertRecord(kSession, Record(n).data(), id));
            ids.push_back(id);
        }
        Commit();
        return ids;
    }

    // The record numbers met walking the table from one end to the other.
    std::vector<int32_t> Walk(bool forward) {
        std::vector<int32_t> numbers;
        std::vector<uint8_t> buffer(kRecordSize);
        TOAKNavigationRequest request;
        request.RecordBuffer = buffer.data();
        (forward ? request.AtBOF : request.AtEOF) = 1;
        request.Direction = forward ? grmNext : grmPrior;
        for (;;) {
            FRM->GetRecord(kSession, request);
            if (request.Result != nrFound) break;
            numbers.push_back(NumberOf(buffer));
        }
        EXPECT_EQ(forward ? nrEOF : nrBOF, request.Result);
        return numbers;
    }

    TTempFolder FFolder;
    std::string FName;
    std::unique_ptr<TOAKDiskPageManager> FPM;
    std::unique_ptr<TOAKDiskRecordManager> FRM;
};

TEST_F(DiskRecordManagerTest, RecordsFillPagesAndWalkInOrderBothWays) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    ASSERT_EQ(40, perPage);
    const std::vector<TOAKRecordID> ids = Insert(*FRM, 0, 3 * perPage + 5);
    EXPECT_EQ(ids[0].PageNo, ids[perPage - 1].PageNo);
    EXPECT_NE(ids[0].PageNo, ids[perPage].PageNo);
    EXPECT_EQ(3 * perPage + 5, FRM->GetRecordCount());

    const std::vector<int32_t> forward = Walk(true);
    ASSERT_EQ(ids.size(), forward.size());
    std::vector<int32_t> backward = Walk(false);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);

    // Record numbers and record ids map onto each other in walking order.
    for (int64_t recNo : {int64_t(1), int64_t(perPage), int64_t(perPage + 1), int64_t(ids.size())}) {
        TOAKRecordID id;
        FRM->RecNoToRecordID(kSession, id, recNo);
        int64_t back = 0;
        FRM->RecordIDToRecNo(kSession, id, back);
        EXPECT_EQ(recNo, back);
        TOAKNavigationRequest request;
        std::vector<uint8_t> buffer(kRecordSize);
        request.RecordBuffer = buffer.data();
        request.RecordID = id;
        FRM->GetRecord(kSession, request);
        EXPECT_EQ(nrFound, request.Result);
        EXPECT_EQ(forward[size_t(recNo - 1)], NumberOf(buffer));
    }
    EXPECT_EQ(20113, NativeErrorOf([&] {
                  TOAKRecordID id;
                  FRM->RecNoToRecordID(kSession, id, int64_t(ids.size()) + 1);
              }));

    // Update in place; the change counter counts every change.
    const uint32_t changes = FRM->GetChangeCounter();
    EXPECT_TRUE(FRM->UpdateRecord(kSession, Record(999).data(), ids[3]));
    EXPECT_EQ(changes + 1, FRM->GetChangeCounter());
    Commit();
    TOAKNavigationRequest request;
    std::vector<uint8_t> buffer(kRecordSize);
    request.RecordBuffer = buffer.data();
    request.RecordID = ids[3];
    FRM->GetRecord(kSession, request);
    EXPECT_EQ(999, NumberOf(buffer));
}

// Once no page had room, full pages are followed by new ones; a deletion makes the freed slot findable again.
TEST_F(DiskRecordManagerTest, AFreedSlotIsTakenOnceThePageInUseFills) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    const std::vector<TOAKRecordID> full = Insert(*FRM, 0, 2 * perPage);
    const std::vector<TOAKRecordID> third = Insert(*FRM, 100, perPage + 1);
    EXPECT_NE(full.back().PageNo, third.front().PageNo);
    EXPECT_NE(third.front().PageNo, third.back().PageNo);
    ASSERT_TRUE(FRM->DeleteRecord(kSession, full[5]));
    Commit();
    // The page the last insertion used fills first; the next record takes the freed slot, not a new page.
    const std::vector<TOAKRecordID> more = Insert(*FRM, 200, perPage);
    EXPECT_EQ(third.back().PageNo, more[perPage - 2].PageNo);
    EXPECT_EQ(full[5].PageNo, more.back().PageNo);
    EXPECT_EQ(full[5].RecordNo, more.back().RecordNo);
}

TEST_F(DiskRecordManagerTest, AnEmptiedPageIsFreedAndRecordsSurviveReopening) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    const std::vector<TOAKRecordID> ids = Insert(*FRM, 0, 2 * perPage);
    const int32_t firstPage = ids[0].PageNo;
    for (int32_t i = 0; i < perPage; ++i) EXPECT_TRUE(FRM->DeleteRecord(kSession, ids[size_t(i)]));
    EXPECT_FALSE(FRM->DeleteRecord(kSession, ids[0]));  // already deleted
    Commit();
    EXPECT_EQ(perPage, FRM->GetRecordCount());
    int32_t pageNo = -1;
    ASSERT_TRUE(FRM->GetRecordPageIndex()->FirstPage(kSession, pageNo));
    EXPECT_NE(firstPage, pageNo);
    EXPECT_EQ(perPage, Walk(true).front());

    // Prior from a record whose page is gone lands on the table's last record.
    TOAKNavigationRequest gone;
    std::vector<uint8_t> buffer(kRecordSize);
    gone.RecordBuffer = buffer.data();
    gone.RecordID = ids[0];
    gone.Direction = grmPrior;
    FRM->GetRecord(kSession, gone);
    EXPECT_EQ(nrFound, gone.Result);
    EXPECT_EQ(2 * perPage - 1, NumberOf(buffer));

    // Saved state and index root bring the table back in a new page manager.
    uint8_t state[8];
    int32_t offset = 0;
    FRM->SaveState(state, offset);
    EXPECT_EQ(8, offset);
    const int32_t root = FRM->GetIndexRoot();
    FRM.reset();
    FPM.reset();
    FPM = std::make_unique<TOAKDiskPageManager>();
    bool multiUser = false, needsRepair = false, readOnly = false;
    FPM->OpenDatabaseFile(FName, {}, multiUser, true, needsRepair, readOnly);
    FRM = NewManager(kTableID);
    FRM->SetIndexRoot(root);
    offset = 0;
    FRM->LoadState(state, offset);
    EXPECT_EQ(perPage, FRM->GetRecordCount());
    const std::vector<int32_t> numbers = Walk(true);
    ASSERT_EQ(size_t(perPage), numbers.size());
    EXPECT_EQ(perPage, numbers.front());
    EXPECT_EQ(2 * perPage - 1, numbers.back());
    FRM->CheckRecordPageIndex(kSession);
}

TEST_F(DiskRecordManagerTest, ADamagedRecordPageIndexIsRebuiltFromThePages) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    Insert(*FRM, 0, 2 * perPage + 3);
    // Another table's records in the same file stay out of this table's index.
    auto other = NewManager(kTableID + 1);
    other->CreateRecordPageIndex();
    Commit();
    Insert(*other, 5000, 10);

    // An index that lost its pages disagrees with the stored count.
    const int64_t count = FRM->GetRecordCount();
    FRM->CreateRecordPageIndex();
    Commit();
    EXPECT_EQ(20292, NativeErrorOf([&] { FRM->CheckRecordPageIndex(kSession); }));

    FRM->RebuildRecordPageIndex(kSession);
    Commit();
    EXPECT_EQ(count, FRM->GetRecordCount());
    FRM->CheckRecordPageIndex(kSession);
    const std::vector<int32_t> numbers = Walk(true);
    ASSERT_EQ(size_t(count), numbers.size());
    for (int32_t n : numbers) EXPECT_LT(n, 5000);
}

TEST_F(DiskRecordManagerTest, EmptyFreesEveryPageAndLargeRecordsAreRefused) {
    Insert(*FRM, 0, 100);
    FRM->Empty(kSession);
    Commit();
    EXPECT_EQ(0, FRM->GetRecordCount());
    int32_t pageNo = -1;
    EXPECT_FALSE(FRM->GetRecordPageIndex()->FirstPage(kSession, pageNo));
    TOAKNavigationRequest request;
    request.AtBOF = 1;
    request.Direction = grmNext;
    FRM->GetRecord(kSession, request);
    EXPECT_EQ(nrEOF, request.Result);

    TOAKDiskRecordManager big(FPM.get(), 1);
    const int32_t dataSize = FPM->GetDataSize();
    EXPECT_EQ(20174, NativeErrorOf([&] { big.SetRecordSize(dataSize - 1, dataSize - 1, 1); }));
    EXPECT_EQ(0, NativeErrorOf([&] { big.SetRecordSize(dataSize - 2, dataSize - 2, 1); }));
    EXPECT_EQ(1, big.GetRecordsPerPage());
}

}  // namespace
