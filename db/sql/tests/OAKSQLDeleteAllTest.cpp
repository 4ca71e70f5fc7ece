// DELETE without a condition empties its table at once. What it leaves is what deleting the rows one by one left:
// the rows counted, every index key and MEMO value gone (their pages to be used again), autoincrement counters going
// on, a rollback bringing it all back, other cursors seeing an empty table; where another session has a row locked
// the rows are deleted one by one as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "db/components/OAKCursorRows.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKEngineError.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskTableData.h"
#include "platform/data/Fields.h"
#include "platform/os/FileFaults.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKSQLFixture.h"
#include "testing/db/OAKTestUtil.h"

namespace {

constexpr int32_t kTableRows = 300;

// On a single-user file, and on a multi-user one (GetParam()).
class DeleteAllTest : public SingleAndMultiUserSQLTest {
protected:
    void SetUp() override {
        SingleAndMultiUserSQLTest::SetUp();
        Run("Db", "CREATE TABLE t (id AUTOINC, name VARCHAR(40), note MEMO); CREATE INDEX tname ON t (name)");
    }
    // Adds kTableRows rows named <prefix><i>, each with a MEMO of 3000 letters that do not compress.
    void Fill(const char* prefix = "n") {
        std::string values;
        uint32_t seed = 1;
        for (int32_t i = 1; i <= kTableRows; ++i) {
            std::string memo(3000, ' ');
            for (char& c : memo) {
                seed = seed * 1103515245u + 12345u;
                c = static_cast<char>('a' + (seed >> 16) % 26);
            }
            values += std::string(i > 1 ? ", ('" : "('") + prefix + std::to_string(i) + "', '" + memo + "')";
        }
        Run("Db", ("START TRANSACTION; INSERT INTO t (name, note) VALUES " + values + "; COMMIT").c_str());
    }
    std::string Rows(const char* sql) { return SQLTest::Rows("Db", sql); }
    std::string Count() { return Rows("SELECT COUNT(*) FROM t"); }
    // A row found through the index on name: id and the length of its MEMO.
    std::string ByName(const char* name) {
        return Rows((std::string("SELECT id, LENGTH(note) FROM t WHERE name = '") + name + "'").c_str());
    }
    int64_t FileSize() { return static_cast<int64_t>(std::filesystem::file_size(FileOf("Db.OAK").c_str())); }
};

TEST_P(DeleteAllTest, EmptiesRowsKeysAndMemosAndCountingGoesOn) {
    Fill();
    // Other cursors of this process: one in the table's order on a row part-way, one in the index's order.
    auto plain = Table("Db", "t");
    plain->Open();
    plain->MoveBy(kTableRows / 2);
    auto byName = Table("Db", "t");
    byName->SetIndexName("tname");
    byName->Open();
    byName->MoveBy(10);
    // and one in the order of a temporary index of its own
    auto byID = Table("Db", "t");
    byID->Open();
    TStringList id, none;
    id.Add("id");
    none.Add("");
    byID->SetIndexName(byID->CreateTemporaryIndex(id, none, none));
    byID->MoveBy(20);

    EXPECT_EQ(Run("Db", "DELETE FROM t"), kTableRows);
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(ByName("n7"), "");
    for (TOAKTable* open : {plain.get(), byName.get(), byID.get()}) {
        open->First();
        EXPECT_TRUE(open->GetEof());
        EXPECT_EQ(open->GetRecordCount(), 0);
    }
    // The table goes on as usual: new rows take the records' places, the index holds their keys only, and the ids
    // follow the last one given.
    Fill("m");
    EXPECT_EQ(ByName("n7"), "");
    EXPECT_EQ(ByName("m7"), std::to_string(kTableRows + 7) + "|3000");
    int32_t walked = 0;
    for (byName->First(); !byName->GetEof(); byName->Next()) {
        EXPECT_EQ(byName->FieldByName("name")->GetAsString()[0], 'm');
        ++walked;
    }
    EXPECT_EQ(walked, kTableRows);
    walked = 0;
    for (byID->First(); !byID->GetEof(); byID->Next())
        EXPECT_EQ(byID->FieldByName("id")->GetAsInteger(), kTableRows + ++walked);
    EXPECT_EQ(walked, kTableRows);
    EXPECT_EQ(Run("Db", "DELETE FROM t"), kTableRows);
    EXPECT_EQ(Run("Db", "DELETE FROM t"), 0);
    plain->Close();
    byName->Close();
    byID->Close();

    // The pages of the rows, keys and MEMO values are used again: filling and emptying the table again makes the
    // file grow by no more than its usual step, far less than the MEMO values of one filling.
    Fill();
    Run("Db", "DELETE FROM t");
    const int64_t size = FileSize();
    for (int pass = 0; pass < 3; ++pass) {
        Fill();
        EXPECT_EQ(Run("Db", "DELETE FROM t"), kTableRows);
    }
    EXPECT_LT(FileSize(), size + kTableRows * 3000 / 2);
    Database->Close();
    Database->Open();
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(Run("Db", "INSERT INTO t (name) VALUES ('last')"), 1);
    EXPECT_EQ(ByName("last"), std::to_string(6 * kTableRows + 1) + "|0");
}

TEST_P(DeleteAllTest, RollbackBringsRowsKeysAndMemosBack) {
    Fill();
    Run("Db", "START TRANSACTION");
    EXPECT_EQ(Run("Db", "DELETE FROM t"), kTableRows);
    EXPECT_EQ(Count(), "0");
    Run("Db", "ROLLBACK");
    EXPECT_EQ(Count(), std::to_string(kTableRows));
    EXPECT_EQ(ByName("n7"), "7|3000");
    EXPECT_EQ(Rows("SELECT MIN(name), MAX(name) FROM t"), "n1|n99");
    EXPECT_EQ(Run("Db", "INSERT INTO t (name) VALUES ('new')"), 1);
    EXPECT_EQ(ByName("new"), std::to_string(kTableRows + 1) + "|0");
}

// The in-memory database's tables keep the row-by-row delete.
TEST_P(DeleteAllTest, AMemoryTableIsEmptiedToo) {
    Run("Db", "CREATE TABLE MEMORY mt (id AUTOINC, n INTEGER); CREATE INDEX mn ON MEMORY mt (n)");
    EXPECT_EQ(Run("Db", "INSERT INTO MEMORY mt (n) VALUES (3), (1), (2)"), 3);
    EXPECT_EQ(Run("Db", "DELETE FROM MEMORY mt"), 3);
    EXPECT_EQ(Run("Db", "INSERT INTO MEMORY mt (n) VALUES (5)"), 1);
    EXPECT_EQ(SQLTest::Rows("Db", "SELECT id, n FROM MEMORY mt WHERE n = 5"), "4|5");
}

// A read of the file failing anywhere in the DELETE leaves every row, key and MEMO; the table then empties as usual.
TEST_P(DeleteAllTest, AFailingReadLeavesEveryRow) {
    Fill();
    Database->Close();
    Database->Open();
    int64_t reads = 0;
    {
        TFileFaultPlan plan(".OAK");
        Run("Db", "START TRANSACTION; DELETE FROM t; ROLLBACK");
        reads = plan.Count(TFileOperation::Read);
    }
    ASSERT_GT(reads, 0);
    int failures = 0;
    for (int64_t n = 1; n <= reads; n += 1 + reads / 12) {
        SCOPED_TRACE(n);
        Database->Close();
        Database->Open();
        int32_t code = 0;
        {
            TFakeClock clock;
            TClockGuard guard(clock);
            TFileFaultPlan plan(".OAK");
            // A failure that lasts through every try of the read.
            plan.FailAt(TFileOperation::Read, n, OAKFileReadTries);
            code = CodeOf("Db", "DELETE FROM t");
        }
        if (code == 0) {
            EXPECT_EQ(Count(), "0");
            Fill();
            continue;
        }
        ++failures;
        EXPECT_EQ(Count(), std::to_string(kTableRows));
        EXPECT_EQ(Rows("SELECT LENGTH(note) FROM t WHERE name = 'n7'"), "3000");
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(Run("Db", "DELETE FROM t"), kTableRows);
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, DeleteAllTest, ::testing::Bool());

// ---- another process on the same multi-user file

struct TEmptyingProcess {
    TMillisecondWaitClock Clock;
    std::unique_ptr<TClockGuard> ClockGuard;
    std::unique_ptr<TComponent> Form;
    std::unique_ptr<TOAKTable> Table;
};

TEmptyingProcess& Emptying() {
    static TEmptyingProcess other;
    return other;
}

// Runs a step of the other process; an exception answers its message.
std::string EmptyingStep(const std::function<std::string()>& step) {
    try {
        return step();
    } catch (const Exception& e) {
        return e.GetMessage();
    }
}

const bool kDeleteAllSteps = [] {
    // Opens the file and table a, and reads the table through.
    RegisterOAKChildStep("delete-all-open", [](const std::vector<std::string>& args) {
        return EmptyingStep([&] {
            TEmptyingProcess& other = Emptying();
            other.ClockGuard = std::make_unique<TClockGuard>(other.Clock);
            other.Form = std::make_unique<TComponent>(nullptr);
            SharedDatabase(other.Form.get(), args.at(0))->Open();
            other.Table = std::make_unique<TOAKTable>(nullptr);
            other.Table->SetDatabaseName("Shared");
            other.Table->SetTableName("a");
            other.Table->Open();
            other.Table->Last();
            return std::string("ok");
        });
    });
    // Edits the row whose n is the argument: its record lock stays.
    RegisterOAKChildStep("delete-all-edit", [](const std::vector<std::string>& args) {
        return EmptyingStep([&] {
            Emptying().Table->Locate("n", Variant(std::stoi(args.at(0))), TLocateOptions());
            Emptying().Table->Edit();
            return std::string("ok");
        });
    });
    RegisterOAKChildStep("delete-all-cancel", [](const std::vector<std::string>&) {
        return EmptyingStep([] {
            Emptying().Table->Cancel();
            return std::string("ok");
        });
    });
    // The rows the open table walks through, and the count it gives.
    RegisterOAKChildStep("delete-all-rows", [](const std::vector<std::string>&) {
        return EmptyingStep([] {
            TOAKTable& table = *Emptying().Table;
            int32_t walked = 0;
            for (table.First(); !table.GetEof(); table.Next()) ++walked;
            return std::to_string(walked) + "/" + std::to_string(table.GetRecordCount());
        });
    });
    // An edit lock on the table alone, as an edit holds it before it locks its record.
    RegisterOAKChildStep("delete-all-lock-table", [](const std::vector<std::string>&) {
        return EmptyingStep(
            [] { return std::string(Emptying().Table->GetCursor()->LockTable(2, 1, false, 0) ? "ok" : "busy"); });
    });
    RegisterOAKChildStep("delete-all-unlock-table", [](const std::vector<std::string>&) {
        return EmptyingStep(
            [] { return std::string(Emptying().Table->GetCursor()->UnlockTable(2, false) ? "ok" : "failed"); });
    });
    // A record lock alone on the row whose n is the argument, without the table's edit lock.
    RegisterOAKChildStep("delete-all-lock-record", [](const std::vector<std::string>& args) {
        return EmptyingStep([&] {
            TOAKTable& table = *Emptying().Table;
            table.Locate("n", Variant(std::stoi(args.at(0))), TLocateOptions());
            TOAKCursor* cursor = table.GetCursor();
            auto* disk = dynamic_cast<TOAKDiskTableData*>(dynamic_cast<TOAKLocalCursor&>(*cursor).GetTableData());
            return std::string(disk->LockRecord(cursor->GetSession(), cursor->GetPosition(), 1, 0) ? "ok" : "busy");
        });
    });
    RegisterOAKChildStep("delete-all-unlock-record", [](const std::vector<std::string>&) {
        return EmptyingStep([] {
            TOAKCursor* cursor = Emptying().Table->GetCursor();
            auto* disk = dynamic_cast<TOAKDiskTableData*>(dynamic_cast<TOAKLocalCursor&>(*cursor).GetTableData());
            disk->UnlockRecord(cursor->GetSession(), cursor->GetPosition());
            return std::string("ok");
        });
    });
    RegisterOAKChildStep("delete-all-append", [](const std::vector<std::string>& args) {
        return EmptyingStep([&] {
            Emptying().Table->AppendRecord({Variant(std::stoi(args.at(0)))});
            return std::string("ok");
        });
    });
    return true;
}();

class DeleteAllProcessTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        TOAKDatabase* setup = DiskDatabase("Setup");
        Run("Setup", "CREATE TABLE a (n INTEGER, s VARCHAR(10)); CREATE INDEX an ON a (n)");
        std::string values;
        for (int32_t i = 1; i <= 50; ++i) values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 's')";
        Run("Setup", ("INSERT INTO a VALUES " + values).c_str());
        setup->Close();
        SharedDatabase(Form.get(), FileOf("Setup.OAK"))->Open();
        Child = std::make_unique<TChildProcess>();
        ASSERT_EQ(Child->Run("delete-all-open " + std::string(FileOf("Setup.OAK"))), "ok");
    }
    void TearDown() override {
        if (Child) {
            EXPECT_EQ(Child->Finish(), 0);
        }
        Child.reset();
        SQLTest::TearDown();
    }
    std::string Count() { return SQLTest::Rows("Shared", "SELECT COUNT(*) FROM a"); }
    // The engine error code the statement raises, 0 when it runs.
    static int32_t EngineErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EOAKEngineError& e) {
            return e.GetErrorCode();
        }
        return 0;
    }

    std::unique_ptr<TChildProcess> Child;
};

}  // namespace

TEST_F(DeleteAllProcessTest, ARowLockedElsewhereStopsTheDeleteThereAndTheOtherCursorSeesTheTableEmptied) {
    // The rows before the locked one go, one by one, and the DELETE fails on it.
    ASSERT_EQ(Child->Run("delete-all-edit 20"), "ok");
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        // The record lock's result code is raised as an engine error.
        EXPECT_THROW(Run("Shared", "DELETE FROM a"), Exception);
    }
    EXPECT_EQ(Count(), "31");
    EXPECT_EQ(SQLTest::Rows("Shared", "SELECT MIN(n) FROM a WHERE n >= 0"), "20");
    ASSERT_EQ(Child->Run("delete-all-cancel"), "ok");
    EXPECT_EQ(Child->Run("delete-all-rows"), "31/31");

    // Unlocked, the table empties at once; the other process's open cursor, which has read the rows, sees none.
    EXPECT_EQ(Run("Shared", "DELETE FROM a"), 31);
    EXPECT_EQ(Child->Run("delete-all-rows"), "0/0");
    EXPECT_EQ(Child->Run("delete-all-append 7"), "ok");
    EXPECT_EQ(SQLTest::Rows("Shared", "SELECT n FROM a WHERE n = 7"), "7");
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(Child->Run("delete-all-rows"), "1/1");
}

// The table is emptied at once only while no session but the DELETE's own can hold a record of it: each kind of lock
// that can keeps the row-by-row delete.
TEST_F(DeleteAllProcessTest, ARecordLockOfTheSessionsOwnKeepsTheRowByRowDelete) {
    // A table component of the same database edits a row: the DELETE, whose session holds that record's lock, stops
    // at its first row, and the edit posts.
    auto editing = Table("Shared", "a");
    editing->Open();
    ASSERT_TRUE(editing->Locate("n", Variant(20), TLocateOptions()));
    editing->Edit();
    editing->FieldByName("s")->SetAsString("e");
    EXPECT_EQ(EngineErrorOf([&] { Run("Shared", "DELETE FROM a"); }), crRecordLocked);
    EXPECT_EQ(Count(), "50");
    editing->Post();
    EXPECT_EQ(SQLTest::Rows("Shared", "SELECT s FROM a WHERE n = 20"), "e");
    EXPECT_EQ(Run("Shared", "DELETE FROM a"), 50);
}

TEST_F(DeleteAllProcessTest, AnEditLockOfAnotherSessionKeepsTheRowByRowDelete) {
    // Another session holds the table's edit lock, under which it may lock a record at any moment: inside a
    // transaction, whose lock the edit lock does not keep out, the table is not emptied at once.
    ASSERT_EQ(Child->Run("delete-all-lock-table"), "ok");
    Run("Shared", "START TRANSACTION");
    auto table = Table("Shared", "a");
    table->Open();
    int64_t deleted = -1;
    EXPECT_FALSE(TOAKCursorRows(*table).DeleteAll(deleted));
    EXPECT_EQ(Count(), "50");
    // One by one, every row goes.
    EXPECT_EQ(Run("Shared", "DELETE FROM a"), 50);
    Run("Shared", "COMMIT");
    ASSERT_EQ(Child->Run("delete-all-unlock-table"), "ok");
    EXPECT_EQ(Count(), "0");
}

TEST_F(DeleteAllProcessTest, ARecordLockOfAnotherSessionKeepsTheRowByRowDelete) {
    // Another session holds a record lock without the table's edit lock, which the table's storage allows: inside a
    // transaction the DELETE stops at that row.
    ASSERT_EQ(Child->Run("delete-all-lock-record 20"), "ok");
    Run("Shared", "START TRANSACTION");
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        EXPECT_EQ(EngineErrorOf([&] { Run("Shared", "DELETE FROM a"); }), crRecordLocked);
    }
    EXPECT_EQ(Count(), "31");
    Run("Shared", "ROLLBACK");
    ASSERT_EQ(Child->Run("delete-all-unlock-record"), "ok");
    EXPECT_EQ(Count(), "50");
    EXPECT_EQ(Run("Shared", "DELETE FROM a"), 50);
}
