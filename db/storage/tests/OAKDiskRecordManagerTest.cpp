#include "db/storage/OAKDiskRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKRecordPage.h"
#include "platform/os/FileFaults.h"
#include "platform/rtl/Clock.h"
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

    // Brings the table back from its saved state and index root in a new page manager, which reads the file.
    void ReopenFromFile() {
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

// A record read by its position comes from the page the reading session would get: a page an earlier read got is
// taken again only for the session that got it, and only while no page has moved since.
TEST_F(DiskRecordManagerTest, AReadByPositionReadsThePageOfItsOwnSession) {
    const std::vector<TOAKRecordID> ids = Insert(*FRM, 0, 3);
    ASSERT_EQ(ids[1].PageNo, ids[2].PageNo);
    constexpr uint32_t kOther = kSession + 1;
    const auto read = [&](uint32_t session, const TOAKRecordID& id) {
        std::vector<uint8_t> buffer(kRecordSize);
        TOAKNavigationRequest request;
        request.RecordBuffer = buffer.data();
        request.RecordID = id;
        FRM->GetRecord(static_cast<int32_t>(session), request);
        EXPECT_EQ(nrFound, request.Result);
        return NumberOf(buffer);
    };
    // The other session's change is its own until it commits.
    ASSERT_TRUE(FRM->UpdateRecord(static_cast<int32_t>(kOther), Record(50).data(), ids[1]));
    EXPECT_EQ(50, read(kOther, ids[1]));
    EXPECT_EQ(1, read(kSession, ids[1]));
    EXPECT_EQ(2, read(kSession, ids[2]));
    EXPECT_EQ(50, read(kOther, ids[1]));
    EXPECT_EQ(1, read(kSession, ids[1]));
    // Its commit hands the page to every session.
    FPM->ApplyChanges(kOther);
    EXPECT_EQ(50, read(kSession, ids[1]));
    EXPECT_EQ(2, read(kSession, ids[2]));
}

// Reads by position that go from page to page, over more pages than the reads keep, each find their own record.
TEST_F(DiskRecordManagerTest, ReadsByPositionOverManyPagesFindTheirOwnRecords) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    const std::vector<TOAKRecordID> ids = Insert(*FRM, 0, 80 * perPage);
    std::vector<uint8_t> buffer(kRecordSize);
    for (int32_t step : {1, 31, 32, 33, 64}) {
        for (int32_t n = 0; n < 80; ++n) {
            const size_t at = static_cast<size_t>((n * step) % 80 * perPage + n % perPage);
            TOAKNavigationRequest request;
            request.RecordBuffer = buffer.data();
            request.RecordID = ids[at];
            FRM->GetRecord(kSession, request);
            ASSERT_EQ(nrFound, request.Result);
            ASSERT_EQ(static_cast<int32_t>(at), NumberOf(buffer)) << "step " << step << ", read " << n;
        }
    }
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
    ReopenFromFile();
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

// A record page whose read the system refuses (a bad sector) is no page of another table: the rebuild of the index
// stops on it rather than leave its records out of the index it makes. Read again, the page is indexed.
TEST_F(DiskRecordManagerTest, ARebuildOfTheRecordPageIndexStopsOnAPageWhoseReadIsRefused) {
    const int32_t perPage = FRM->GetRecordsPerPage();
    const std::vector<TOAKRecordID> ids = Insert(*FRM, 0, 3 * perPage);
    // A page manager of its own, which reads the pages from the file.
    ReopenFromFile();
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        TFileFaultPlan faults("records.okd");
        faults.FailBytes(TFileOperation::Read, FPM->GetPagePosition(ids[perPage].PageNo) + 512, 512);
        EXPECT_THROW(FRM->RebuildRecordPageIndex(kSession), EOAKReadFailure);
        EXPECT_GT(faults.Failed(TFileOperation::Read), 0);
    }
    FPM->CancelChanges(kSession);
    FRM->RebuildRecordPageIndex(kSession);
    Commit();
    EXPECT_EQ(3 * perPage, FRM->GetRecordCount());
    EXPECT_EQ(size_t(3 * perPage), Walk(true).size());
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

// With a field manager the records go in and come out as record buffers. The page holds their stored form: where a
// BLOB column is cut on storing that is a conversion, and a read fills the rest of the column with zeros; elsewhere
// it is the buffer's first bytes.
TEST_F(DiskRecordManagerTest, RecordBuffersAreKeptInTheirStoredForm) {
    for (const bool blob : {false, true}) {
        SCOPED_TRACE(blob ? "with a BLOB column" : "without BLOB columns");
        TOAKBaseFieldManager fields(nullptr);
        const auto add = [&](const char* name, uint8_t type, int32_t size) {
            TOAKFieldDef* field = fields.GetFieldDefs().Add();
            field->SetName(name);
            field->SetFieldType(type, size);
        };
        add("ID", aftInteger, 0);
        if (blob) add("DATA", aftBlob, 0);
        add("NAME", aftString, 10);
        fields.GetFieldDefs().CalculateOffsets();
        const int32_t bufferSize = fields.GetFieldDefs().GetRecordBufferSize();
        const int32_t storedSize = fields.GetFieldDefs().GetStoredRecordSize();
        ASSERT_EQ(blob, bufferSize != storedSize);
        TOAKDiskRecordManager rm(FPM.get(), kTableID + 1, &fields);
        rm.SetRecordSize(bufferSize, storedSize, fields.GetFieldDefs().Count());
        rm.CreateRecordPageIndex();
        Commit();

        const auto check = [&](const std::vector<uint8_t>& record, const TOAKRecordID& id) {
            std::vector<uint8_t> stored(static_cast<size_t>(storedSize));
            fields.MemoryToStoredRecord(record.data(), stored.data());
            {
                TOAKPageGuard page(*FPM, FPM->GetPage(kSession, id.PageNo, true, ptTableRecord));
                const uint8_t* bytes =
                    TOAKSmallRecordPage(page.Get(), storedSize, rm.GetRecordsPerPage()).RecordBytes(id);
                ASSERT_NE(nullptr, bytes);
                EXPECT_EQ(stored, std::vector<uint8_t>(bytes, bytes + storedSize));
            }
            std::vector<uint8_t> expected(static_cast<size_t>(bufferSize));
            fields.StoredToMemoryRecord(stored.data(), expected.data());
            if (!blob) {
                EXPECT_EQ(record, expected);
            }
            std::vector<uint8_t> back(static_cast<size_t>(bufferSize), 0xEE);
            TOAKNavigationRequest request;
            request.RecordID = id;
            request.RecordBuffer = back.data();
            rm.GetRecord(kSession, request);
            ASSERT_EQ(nrFound, request.Result);
            EXPECT_EQ(expected, back);
        };
        std::vector<uint8_t> record(static_cast<size_t>(bufferSize));
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
        TOAKRecordID id;
        ASSERT_TRUE(rm.InsertRecord(kSession, record.data(), id));
        check(record, id);
        for (uint8_t& byte : record) byte = static_cast<uint8_t>(byte * 3);
        ASSERT_TRUE(rm.UpdateRecord(kSession, record.data(), id));
        check(record, id);
        Commit();
    }
}

// Small pages with two records each: the record page index has a few dozen page numbers per leaf, so a walk
// crosses leaves often and changes near it split, merge and free them.
class RecordWalkTest : public ::testing::Test {
protected:
    static constexpr int32_t kWalkRecordSize = 200;
    static constexpr uint32_t kOtherSession = 1;
    using TSeen = std::vector<std::pair<TOAKRecordID, int32_t>>;

    void SetUp() override {
        FPM = std::make_unique<TOAKDiskPageManager>();
        FPM->CreateDatabase(FFolder.File("walk.okd"), {}, 8, 512);
        FRM = std::make_unique<TOAKDiskRecordManager>(FPM.get(), kTableID);
        FRM->SetRecordSize(kWalkRecordSize, kWalkRecordSize, 1);
        ASSERT_EQ(2, FRM->GetRecordsPerPage());
        FRM->CreateRecordPageIndex();
        FPM->ApplyChanges(OAKSystemSession);
        FIDs = Add(kSession, 0, 600);
        FPM->ApplyChanges(kSession);
    }

    std::vector<TOAKRecordID> Add(uint32_t session, int32_t from, int32_t count) {
        std::vector<TOAKRecordID> ids;
        std::vector<uint8_t> record(kWalkRecordSize, 0);
        for (int32_t n = from; n < from + count; ++n) {
            std::memcpy(record.data(), &n, 4);
            TOAKRecordID id;
            EXPECT_TRUE(FRM->InsertRecord(int32_t(session), record.data(), id));
            ids.push_back(id);
        }
        return ids;
    }

    // Deletes the records of ids[first, first + count): their pages leave the index and are freed.
    void Drop(uint32_t session, size_t first, size_t count) {
        for (size_t i = first; i < first + count && i < FIDs.size(); ++i)
            EXPECT_TRUE(FRM->DeleteRecord(int32_t(session), FIDs[i]));
    }

    bool Step(TOAKNavigationRequest& request, bool forward, TSeen& seen) {
        request.Direction = forward ? grmNext : grmPrior;
        FRM->GetRecord(int32_t(kSession), request);
        if (request.Result != nrFound) return false;
        int32_t n;
        std::memcpy(&n, FBuffer.data(), 4);
        seen.emplace_back(request.RecordID, n);
        return true;
    }

    // Every record of the table in the walking direction.
    TSeen Everything(bool forward) {
        TSeen seen;
        TOAKNavigationRequest request;
        request.RecordBuffer = FBuffer.data();
        (forward ? request.AtBOF : request.AtEOF) = 1;
        while (Step(request, forward, seen)) {
        }
        return seen;
    }

    TTempFolder FFolder;
    std::unique_ptr<TOAKDiskPageManager> FPM;
    std::unique_ptr<TOAKDiskRecordManager> FRM;
    std::vector<TOAKRecordID> FIDs;
    std::vector<uint8_t> FBuffer = std::vector<uint8_t>(kWalkRecordSize);
};

// A walk goes on from its record after the table changed between two of its steps: it meets every record now
// beyond that one exactly once, in order, whatever happened to the leaf it stood on.
TEST_F(RecordWalkTest, AWalkGoesOnExactlyAfterChangesBetweenTwoSteps) {
    struct TChange {
        const char* Name;
        std::function<void(size_t at)> Apply;
    };
    // Pages after the walk's record empty and are freed (leaves merge), then new records take freed pages and
    // more (leaves split); the record beside the walk's on its page goes too, so that the index was last used
    // about that very page.
    auto reshape = [&](uint32_t session, size_t at) {
        Drop(session, at + 2, 120);
        Add(session, 10000, 150);
        Drop(session, at ^ 1, 1);
    };
    const std::vector<TChange> changes = {
        {"reshaped and committed",
         [&](size_t at) {
             reshape(kSession, at);
             FPM->ApplyChanges(kSession);
         }},
        {"reshaped, not committed", [&](size_t at) { reshape(kSession, at); }},
        {"reshaped and rolled back",
         [&](size_t at) {
             uint8_t state[8];
             int32_t offset = 0;
             FRM->SaveState(state, offset);
             reshape(kSession, at);
             FPM->CancelChanges(kSession);
             offset = 0;
             FRM->LoadState(state, offset);
         }},
        {"reshaped by another session, not committed", [&](size_t at) { reshape(kOtherSession, at); }},
        {"reshaped by another session and committed",
         [&](size_t at) {
             reshape(kOtherSession, at);
             FPM->ApplyChanges(kOtherSession);
         }},
    };
    for (const TChange& change : changes) {
        for (const bool forward : {true, false}) {
            for (const size_t steps : {size_t(1), size_t(70), size_t(151), size_t(300)}) {
                SCOPED_TRACE(std::string(change.Name) + (forward ? " forward " : " backward ") + std::to_string(steps));
                TearDown();
                SetUp();
                TSeen before;
                TOAKNavigationRequest request;
                request.RecordBuffer = FBuffer.data();
                (forward ? request.AtBOF : request.AtEOF) = 1;
                while (before.size() < steps) ASSERT_TRUE(Step(request, forward, before));
                const TOAKRecordID at = request.RecordID;
                const size_t index = size_t(std::find(FIDs.begin(), FIDs.end(), at) - FIDs.begin());
                ASSERT_LT(index, FIDs.size());
                change.Apply(index);

                TSeen after;
                while (Step(request, forward, after)) {
                }
                // What a walk of the table as this session now sees it meets beyond the record.
                TSeen expected;
                for (const auto& seen : Everything(forward))
                    if (forward ? FRM->CompareRecordIDs(seen.first, at) > 0 : FRM->CompareRecordIDs(seen.first, at) < 0)
                        expected.push_back(seen);
                ASSERT_EQ(expected.size(), after.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ(expected[i].second, after[i].second) << "at " << i;
                    ASSERT_EQ(0, FRM->CompareRecordIDs(expected[i].first, after[i].first)) << "at " << i;
                }
            }
        }
    }
}

}  // namespace
