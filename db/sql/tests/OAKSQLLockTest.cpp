// Table locks of the SQL commands against another process on one multi-user database file, on the replaceable
// clock: a command waits its attempts out, fails with its code and leaves nothing locked. The other process is this
// test executable run again (testing/ChildProcess.h), holding tables by the steps below.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKAOJoin.h"
#include "db/sql/OAKAOTable.h"
#include "db/sql/OAKSQLInsert.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/storage/OAKBase.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKSQLFixture.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace {

struct TOtherProcess {
    std::unique_ptr<TComponent> Form;
    std::map<std::string, std::unique_ptr<TOAKTable>> Tables;
};

TOtherProcess& Other() {
    static TOtherProcess other;
    return other;
}

// The other process's table, opened on first use.
TOAKTable& OtherTable(const std::string& name) {
    std::unique_ptr<TOAKTable>& table = Other().Tables[name];
    if (!table) {
        table = std::make_unique<TOAKTable>(nullptr);
        table->SetDatabaseName("Shared");
        table->SetTableName(name);
        table->Open();
    }
    return *table;
}

const bool kOAKSQLLockSteps = [] {
    RegisterOAKChildStep("sql-open", [](const std::vector<std::string>& args) {
        Other().Form = std::make_unique<TComponent>(nullptr);
        SharedDatabase(Other().Form.get(), args.at(0))->Open();
        return std::string("ok");
    });
    // Takes the write lock on the table at once, or answers "busy".
    RegisterOAKChildStep("sql-lock", [](const std::vector<std::string>& args) {
        return std::string(OtherTable(args.at(0)).GetCursor()->LockTable(4, 1, false, 0) ? "ok" : "busy");
    });
    RegisterOAKChildStep("sql-unlock", [](const std::vector<std::string>& args) {
        return std::string(OtherTable(args.at(0)).GetCursor()->UnlockTable(4, false) ? "ok" : "failed");
    });
    // A reader's lock: others may read the table but not write it.
    RegisterOAKChildStep("sql-read-lock", [](const std::vector<std::string>& args) {
        return std::string(OtherTable(args.at(0)).GetCursor()->LockTable(1, 1, false, 0) ? "ok" : "busy");
    });
    RegisterOAKChildStep("sql-read-unlock", [](const std::vector<std::string>& args) {
        return std::string(OtherTable(args.at(0)).GetCursor()->UnlockTable(1, false) ? "ok" : "failed");
    });
    // Runs the words after the step's name as one SQL statement.
    RegisterOAKChildStep("sql-exec", [](const std::vector<std::string>& args) {
        std::string sql;
        for (const std::string& word : args) sql += (sql.empty() ? "" : " ") + word;
        TOAKQuery query(nullptr);
        query.SetDatabaseName("Shared");
        query.GetSQL()->SetText(sql);
        query.ExecSQL();
        return std::string("ok");
    });
    // As sql-exec, on a clock that never waits: a table held here answers its code at once instead of after the
    // statement's attempts.
    RegisterOAKChildStep("sql-try", [](const std::vector<std::string>& args) {
        std::string sql;
        for (const std::string& word : args) sql += (sql.empty() ? "" : " ") + word;
        TFakeClock clock;
        TClockGuard guard(clock);
        const int32_t code = NativeErrorOf([&] {
            TOAKQuery query(nullptr);
            query.SetDatabaseName("Shared");
            query.GetSQL()->SetText(sql);
            query.ExecSQL();
        });
        return code == 0 ? std::string("ok") : std::to_string(code);
    });
    return true;
}();

class SQLLockTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        TOAKDatabase* setup = DiskDatabase("Setup");
        Run("Setup", "CREATE TABLE a (n INTEGER)");
        Run("Setup", "CREATE TABLE b (n INTEGER)");
        Run("Setup", "INSERT INTO a VALUES (1), (2), (3)");
        Run("Setup", "INSERT INTO b VALUES (2), (3), (4)");
        setup->Close();
        SharedDatabase(Form.get(), FileOf("Setup.OAK"))->Open();
        Child = std::make_unique<TChildProcess>();
        ASSERT_EQ(Child->Run("sql-open " + std::string(FileOf("Setup.OAK"))), "ok");
    }
    void TearDown() override {
        if (Child) {
            EXPECT_EQ(Child->Finish(), 0);
        }
        Child.reset();
        SQLTest::TearDown();
    }
    // The code the script raises on a clock that never waits, and the time it slept.
    int32_t CodeWaiting(const AnsiString& sql, uint64_t& slept) {
        TFakeClock clock;
        TClockGuard guard(clock);
        const int32_t code = CodeOf("Shared", sql);
        slept = clock.SleptMilliseconds();
        return code;
    }

    std::unique_ptr<TChildProcess> Child;
};

// Opens the query, reads its first column down its rows (joined by commas) and closes it again.
std::string FirstColumnOfARun(TOAKQuery& query) {
    std::string read;
    query.Open();
    for (query.First(); !query.GetEof(); query.Next())
        read += (read.empty() ? "" : ",") + std::string(query.GetFields().GetField(0)->GetAsString());
    query.Close();
    return read;
}

}  // namespace

TEST_F(SQLLockTest, AQueryGivesUpOnATableHeldElsewhereAndKeepsNoLock) {
    // The query's tree reads a, then b, both opened; then b is write-locked elsewhere. Opening a table reads it
    // under the same lock, so the tree is opened first and the wait is the query's lock loop itself.
    auto table = [](const char* name) {
        return std::make_unique<TOAKAOTable>(name, "", false, false, "", "", "Shared", "");
    };
    TOAKAOJoin root(table("a"), table("b"), jtCross, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(root.OpenTables());
    ASSERT_EQ(Child->Run("sql-lock b"), "ok");
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        EXPECT_EQ(NativeErrorOf([&] { TOAKSQLCursorCommand::LockTables(root); }), 20225);
        // 900 attempts, 100 ms apart (besides the waits of each attempt's own tries).
        EXPECT_GE(clock.SleptMilliseconds(), 899u * 100u);
    }
    // a was let go: the other process can write-lock it.
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
    ASSERT_EQ(Child->Run("sql-unlock b"), "ok");
    TOAKSQLCursorCommand::LockTables(root);
    EXPECT_TRUE(root.UnlockTables());
    auto query = Query("Shared", "SELECT a.n FROM a JOIN b ON a.n = b.n");
    query->Open();
    EXPECT_EQ(query->GetRecordCount(), 2);
}

TEST_F(SQLLockTest, InsertSelectHoldsItsTargetForTheCopy) {
    uint64_t slept = 0;
    // The target read elsewhere: its write lock waits 1125 attempts 80 ms apart, then 20224, and no row is written.
    ASSERT_EQ(Child->Run("sql-read-lock b"), "ok");
    EXPECT_EQ(CodeWaiting("INSERT INTO b SELECT n + 10 FROM a", slept), 20224);
    // The lock manager spreads each pause between half and all of the 80 ms.
    EXPECT_GE(slept, 1124u * 40u);
    EXPECT_LE(slept, 1125u * 80u);
    ASSERT_EQ(Child->Run("sql-read-unlock b"), "ok");
    // Neither table stays locked by the failed command.
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-lock b"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock b"), "ok");
    EXPECT_EQ(Values("Shared", "b"), "2,3,4");
    // Free, the copy runs and lets go of the target afterwards.
    EXPECT_EQ(Run("Shared", "INSERT INTO b SELECT n + 10 FROM a"), 3);
    EXPECT_EQ(Values("Shared", "b"), "2,3,4,11,12,13");
    EXPECT_EQ(Child->Run("sql-lock b"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock b"), "ok");
}

// A multi-row INSERT failing on its last row holds its table from the first row until its AUTOINC numbers are back:
// another process's row meanwhile would take a number past them, which a later row would then be handed again.
TEST_F(SQLLockTest, AFailingInsertKeepsOtherRowsOutUntilItsNumbersAreBack) {
    Run("Shared", "CREATE TABLE au (id AUTOINC, s INTEGER); CREATE UNIQUE INDEX aus ON au (s)");
    Run("Shared", "INSERT INTO au (s) VALUES (1), (2)");
    std::vector<std::string> met;
    const TOAKInsertRowPause previous = SetInsertRowPause([&] {
        if (met.empty()) met.push_back(Child->Run("sql-try INSERT INTO au (s) VALUES (50)"));
    });
    const int32_t code = CodeOf("Shared", "INSERT INTO au (s) VALUES (10), (11), (1)");
    SetInsertRowPause(previous);
    EXPECT_EQ(code, 30320);
    // Tried after the first row, the other process's INSERT found the table held (on its clock that never waits,
    // it gives up at once instead of waiting for the statement to end).
    ASSERT_EQ(met.size(), 1u);
    EXPECT_NE(met.front(), "ok") << "another process's row went in part-way";
    if (met.front() != "ok") {
        EXPECT_EQ(Child->Run("sql-exec INSERT INTO au (s) VALUES (50)"), "ok");
    }
    Run("Shared", "INSERT INTO au (s) VALUES (60), (61)");
    EXPECT_EQ(Rows("Shared", "SELECT id, s FROM au ORDER BY id, s"), "1|1,2|2,3|50,4|60,5|61");
}

TEST_F(SQLLockTest, DeleteWaitsForItsTableAndDeletesNothingWhenItGivesUp) {
    uint64_t slept = 0;
    ASSERT_EQ(Child->Run("sql-read-lock a"), "ok");
    EXPECT_EQ(CodeWaiting("DELETE FROM a WHERE n > 1", slept), 20223);
    EXPECT_GE(slept, 1124u * 40u);
    ASSERT_EQ(Child->Run("sql-read-unlock a"), "ok");
    EXPECT_EQ(Values("Shared", "a"), "1,2,3");
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
    EXPECT_EQ(Run("Shared", "DELETE FROM a WHERE n > 1"), 2);
    EXPECT_EQ(Values("Shared", "a"), "1");
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
}

TEST_F(SQLLockTest, UpdateWaitsForItsTableAndChangesNothingWhenItGivesUp) {
    uint64_t slept = 0;
    ASSERT_EQ(Child->Run("sql-read-lock a"), "ok");
    EXPECT_EQ(CodeWaiting("UPDATE a SET n = n * 10 WHERE n > 1", slept), 20223);
    EXPECT_GE(slept, 1124u * 40u);
    ASSERT_EQ(Child->Run("sql-read-unlock a"), "ok");
    EXPECT_EQ(Values("Shared", "a"), "1,2,3");
    // Nothing stays locked: the other process writes, then the UPDATE runs.
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
    EXPECT_EQ(Run("Shared", "UPDATE a SET n = n * 10 WHERE n IN (SELECT n FROM b)"), 2);
    EXPECT_EQ(Values("Shared", "a"), "1,20,30");
    EXPECT_EQ(Child->Run("sql-lock a"), "ok");
    EXPECT_EQ(Child->Run("sql-unlock a"), "ok");
}

// A prepared query sorted without an index reads the rows as they are at each run: a change made here, and one
// committed by another process, come in their places.
TEST_F(SQLLockTest, APreparedSortSeesEveryCommittedChange) {
    auto query = Query("Shared", "SELECT n FROM a ORDER BY n DESC");
    query->Prepare();
    const auto rows = [&] { return FirstColumnOfARun(*query); };
    EXPECT_EQ(rows(), "3,2,1");
    EXPECT_EQ(rows(), "3,2,1");
    Run("Shared", "INSERT INTO a VALUES (5)");
    EXPECT_EQ(rows(), "5,3,2,1");
    ASSERT_EQ(Child->Run("sql-exec INSERT INTO a VALUES (4)"), "ok");
    EXPECT_EQ(rows(), "5,4,3,2,1");
    ASSERT_EQ(Child->Run("sql-exec UPDATE a SET n = 0 WHERE n = 3"), "ok");
    EXPECT_EQ(rows(), "5,4,2,1,0");
    ASSERT_EQ(Child->Run("sql-exec DELETE FROM a WHERE n = 2"), "ok");
    EXPECT_EQ(rows(), "5,4,1,0");
}

// A prepared sort carries the columns its query shows in its keys: a change of one of them alone, made here or
// committed by another process, is read at the next run.
TEST_F(SQLLockTest, APreparedSortReadsTheColumnsItCarriesAsChanged) {
    Run("Shared", "CREATE TABLE c (k INTEGER, v VARCHAR(8))");
    Run("Shared", "INSERT INTO c VALUES (2, 'two'), (1, 'one'), (3, 'three')");
    auto query = Query("Shared", "SELECT v FROM c ORDER BY k");
    query->Prepare();
    const auto rows = [&] { return FirstColumnOfARun(*query); };
    EXPECT_EQ(rows(), "one,two,three");
    Run("Shared", "UPDATE c SET v = 'uno' WHERE k = 1");
    EXPECT_EQ(rows(), "uno,two,three");
    ASSERT_EQ(Child->Run("sql-exec UPDATE c SET v = 'dos' WHERE k = 2"), "ok");
    EXPECT_EQ(rows(), "uno,dos,three");
}
