// A post, an edit with BLOB values, a delete and the emptying of the table that fail part-way change nothing: the file fault layer refuses
// the nth read, write or lock of the operation (and of its commit), for every n until the operation gets through,
// and after each failure the rows, their BLOB values and the index agree with what was there before, in this
// process and in a fresh opening of the file. On a multi-user file the failed operation also gives back every
// table and record lock it took, so another session can then have the table to itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKLockManager.h"
#include "testing/TempFolder.h"
#include "platform/os/FileFaults.h"
#include "platform/rtl/Clock.h"

namespace {

struct TStored {
    std::string Area;
    std::string Notes;
    std::vector<uint8_t> Picture;
    bool operator==(const TStored& other) const {
        return Area == other.Area && Notes == other.Notes && Picture == other.Picture;
    }
};
using TTable = std::map<std::string, TStored>;

void PrintTo(const TStored& row, std::ostream* out) {
    *out << row.Area << "/" << row.Notes.size() << "/" << row.Picture.size();
}

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 7));
    return bytes;
}

void SetBlob(TTopicCursor& cursor, int32_t column, const std::vector<uint8_t>& bytes) {
    TOAKBlobDescriptor descriptor;
    descriptor.Length = static_cast<int64_t>(bytes.size());
    cursor->GetTableData()->SetBlobData(&*cursor, cursor->GetCurrentRecord(), column, bytes.data(), descriptor);
}

std::vector<uint8_t> ReadBlob(TTopicCursor& cursor, int32_t column) {
    TOAKBlobDescriptor descriptor;
    std::vector<uint8_t> data;
    cursor->GetTableData()->GetBlobData(&*cursor, cursor->GetCurrentRecord(), column, data, descriptor);
    return data;
}

// The table as a scan in record order finds it; the index must hold the same rows.
TTable Read(TOAKLocalSession& session) {
    TTopicCursor topics(session, "Topic");
    topics.Open();
    TTable table;
    for (bool more = topics.First(); more; more = topics.Next()) {
        const std::vector<uint8_t> notes = ReadBlob(topics, tcNotes);
        table[topics.Text(tcActivity)] = {topics.Text(tcArea), std::string(notes.begin(), notes.end()),
                                          ReadBlob(topics, tcPicture)};
    }
    EXPECT_EQ(topics->GetRecordCount(), static_cast<int64_t>(table.size()));
    topics.UseIndex("Area");
    std::map<std::string, std::string> indexed;
    std::string last;
    for (bool more = topics.First(); more; more = topics.Next()) {
        EXPECT_LE(last, topics.Text(tcArea));
        last = topics.Text(tcArea);
        indexed[topics.Text(tcActivity)] = last;
    }
    EXPECT_EQ(indexed.size(), table.size());
    for (const auto& [name, row] : table) EXPECT_EQ(indexed[name], row.Area) << name;
    return table;
}

enum TChange { kPost, kEdit, kDelete, kEmpty };

struct TCase {
    TChange Change;
    TFileOperation Fault;
    bool MultiUser;
};

class OperationFault : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        clockGuard = std::make_unique<TClockGuard>(clock);
        fileName = folder.File("faults.oak");
        auto creator = NewSession("Topics", fileName);
        creator->CreateDatabase();
        session = Open();
        CreateTopicTable(*session, "Topic", true);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Row" + std::to_string(i);
            topics->InitRecord(topics->GetCurrentRecord(), true);
            topics.SetText(tcActivity, name);
            topics.SetText(tcArea, i % 2 ? "CD" : "PSED");
            const std::string notes = "notes of " + name;
            SetBlob(topics, tcNotes, std::vector<uint8_t>(notes.begin(), notes.end()));
            SetBlob(topics, tcPicture, Bytes(3000 + 1500 * i, static_cast<uint8_t>(i)));
            topics->PostRecord(true);
            ASSERT_EQ(topics->GetLastResult(), crOK);
        }
    }

    std::unique_ptr<TOAKLocalSession> Open() {
        auto opened = NewSession("Topics", fileName);
        opened->SetMultiUser(GetParam().MultiUser);
        opened->SetConnected(true);
        return opened;
    }

    // Runs the change; true when the engine reports it done.
    bool Change(TTopicCursor& topics, int32_t attempt) {
        const std::string name = "New" + std::to_string(attempt);
        // As the dataset does, only an edit that started is cancelled.
        bool editing = false;
        try {
            switch (GetParam().Change) {
                case kPost:
                    topics->InitRecord(topics->GetCurrentRecord(), true);
                    topics.SetText(tcActivity, name);
                    topics.SetText(tcArea, "MD");
                    SetBlob(topics, tcNotes, Bytes(40, 1));
                    SetBlob(topics, tcPicture, Bytes(20000, 2));
                    topics->PostRecord(true);
                    if (topics->GetLastResult() == crOK) return true;
                    topics->CancelRecord(true);
                    return false;
                case kEdit:
                    if (!topics.Find("Row5") || topics.Edit() != crOK) return false;
                    editing = true;
                    topics.SetText(tcArea, "KUW");
                    SetBlob(topics, tcNotes, Bytes(100, 3));
                    SetBlob(topics, tcPicture, Bytes(30000, 4));
                    if (topics.Post() == crOK) return true;
                    topics.Cancel();
                    return false;
                case kDelete: return topics.Find("Row7") && topics.Delete() == crOK;
                case kEmpty:
                    topics.Close();
                    topics->EmptyTable();
                    return true;
            }
        } catch (const EOAKException& e) {
            lastError = e.GetMessage();
            if (GetParam().Change == kPost)
                topics->CancelRecord(true);
            else if (editing)
                topics.Cancel();
        }
        return false;
    }

    // Once the change's cursor is closed the session holds no lock, and no byte of the table's locks file stays
    // taken: a second session gets the table exclusively.
    void ExpectNoLockLeft(int32_t n) {
        if (!GetParam().MultiUser) return;
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        ASSERT_TRUE(data != nullptr && data->GetTableLockManager() != nullptr);
        EXPECT_TRUE(data->GetTableLockManager()->GetLockList(session->GetSessionID()).GetEntries().empty())
            << "locks left after the failure at n = " << n;
        auto other = Open();
        TTopicCursor whole(*other, "Topic");
        whole->SetExclusive(true);
        try {
            whole.Open();
        } catch (const EOAKException& e) {
            ADD_FAILURE() << "the table stays locked after the failure at n = " << n << ": " << e.GetMessage();
        }
    }

    TFakeClock clock;
    std::unique_ptr<TClockGuard> clockGuard;
    std::string lastError;
    TTempFolder folder;
    std::string fileName;
    std::unique_ptr<TOAKLocalSession> session;
};

TEST_P(OperationFault, AChangeThatFailsPartWayChangesNothing) {
    const TTable before = Read(*session);
    int32_t failures = 0;
    bool done = false;
    for (int32_t n = 1; n < 400 && !done; ++n) {
        {
            TTopicCursor topics(*session, "Topic");
            topics.Open();
            TFileFaultPlan plan(".oak");
            // A refused lock or read stays refused through all the tries of one lock or read.
            const TFileOperation fault = GetParam().Fault;
            plan.FailAt(fault, n,
                        fault == TFileOperation::Lock   ? OAKFileLockTries
                        : fault == TFileOperation::Read ? OAKFileReadTries
                                                        : 1);
            done = Change(topics, n);
            if (!done) {
                ASSERT_GT(plan.Failed(fault), 0)
                    << "the change failed without a fault at n = " << n << ": " << lastError;
            }
        }
        if (done) break;
        ++failures;
        ExpectNoLockLeft(n);
        ASSERT_EQ(Read(*session), before) << "after the failure at n = " << n;
        // What reached the file, as the next process to open it finds it.
        session.reset();
        session = Open();
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        ASSERT_TRUE(data != nullptr && !data->GetNeedsRepair());
        ASSERT_EQ(Read(*session), before) << "stored after the failure at n = " << n;
    }
    ASSERT_TRUE(done);
    EXPECT_GT(failures, 0);
    const TTable after = Read(*session);
    EXPECT_NE(after, before);
    session.reset();
    session = Open();
    EXPECT_EQ(Read(*session), after);
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    for (TChange change : {kPost, kEdit, kDelete, kEmpty})
        for (TFileOperation fault : {TFileOperation::Write, TFileOperation::Read, TFileOperation::Lock})
            for (bool multiUser : {false, true}) cases.push_back({change, fault, multiUser});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    static const char* const changes[] = {"Post", "Edit", "Delete", "Empty"};
    static const char* const faults[] = {"Read", "Write", "Flush", "Lock", "Unlock"};
    return std::string(changes[info.param.Change]) + faults[int(info.param.Fault)] +
           (info.param.MultiUser ? "MultiUser" : "SingleUser");
}

INSTANTIATE_TEST_SUITE_P(Changes, OperationFault, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
