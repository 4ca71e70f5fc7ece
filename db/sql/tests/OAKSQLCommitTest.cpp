// A data-changing statement over many rows outside a transaction commits once: its flushes are those of a one-row
// change. A failure part-way leaves what a commit per row left: INSERT ... SELECT and UPDATE undo their own rows,
// DELETE keeps the rows it deleted before the failure; a commit that fails is absent whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "db/components/OAKDatabase.h"
#include "db/storage/OAKDatabaseFile.h"
#include "platform/os/FileFaults.h"
#include "platform/rtl/Clock.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

constexpr int32_t kRows = 1000;

// On a single-user file, and on a multi-user one (GetParam()), where each row also takes its table's locks.
class StatementCommitTest : public SingleAndMultiUserSQLTest {
protected:
    void SetUp() override {
        SingleAndMultiUserSQLTest::SetUp();
        Run("Db",
            "CREATE TABLE src (id INTEGER, a INTEGER, b VARCHAR(10));"
            "CREATE TABLE t (id INTEGER, a INTEGER, b VARCHAR(10), c VARCHAR(200));"
            "CREATE INDEX tid ON t (id)");
        // t's rows carry a long text in c, so that they take many pages.
        std::string values, longValues;
        for (int32_t i = 1; i <= kRows; ++i) {
            const std::string row =
                std::to_string(i) + ", " + std::to_string(i * 10) + ", 'r" + std::to_string(i % 7) + "'";
            values += (i > 1 ? ", (" : "(") + row + ")";
            longValues += (i > 1 ? ", (" : "(") + row + ", '" + std::string(150, char('a' + i % 26)) + "')";
        }
        Run("Db", ("START TRANSACTION; INSERT INTO src VALUES " + values + "; INSERT INTO t VALUES " + longValues +
                   "; COMMIT")
                      .c_str());
    }
    int32_t Count(const char* table) {
        return std::stoi(SQLTest::Rows("Db", AnsiString("SELECT COUNT(*) FROM ") + table));
    }
    // The sum of t's column a: tells an UPDATE's rows apart from the rows before it.
    std::string SumA() { return SQLTest::Rows("Db", "SELECT SUM(a) FROM t"); }
    // The flushes of files and folders the script makes, less those that make a change of the file's size last,
    // whatever the rows: on a multi-user file one each time the file grows by a tenth or is cut (the header counting
    // a growth is written at once); on a single-user file one for all of the statement's, its growths flushed
    // together before the header that counts them.
    int64_t FlushesOf(const char* sql) {
        TFileFaultPlan plan;
        Run("Db", sql);
        const int64_t resizes = plan.Count(TFileOperation::Resize);
        EXPECT_LT(resizes, 20);
        const int64_t sizing = GetParam() ? resizes : std::min<int64_t>(resizes, 1);
        return plan.Count(TFileOperation::Flush) + plan.Count(TFileOperation::SyncFolder) - sizing;
    }
    // Closes the database and opens the file again: what a failure left is what the file holds.
    void Reopen() {
        Database->Close();
        Database->Open();
    }
};

TEST_P(StatementCommitTest, ManyRowsFlushAsOneRowDoes) {
    const int64_t oneRow = FlushesOf("INSERT INTO t VALUES (0, 0, 'one', 'one')");
    ASSERT_GT(oneRow, 0);
    struct TCase {
        const char* sql;
        int32_t rowsOfT;  // after it
    };
    const TCase cases[] = {
        {"INSERT INTO t SELECT id + 2000, a, b, b FROM src", 2 * kRows + 1},
        {"UPDATE t SET a = a + 1, b = 'u'", 2 * kRows + 1},
        // by position: the condition holds a subquery
        {"DELETE FROM t WHERE id IN (SELECT id + 2000 FROM src)", kRows + 1},
        // through the result, and the whole table at once
        {"DELETE FROM t WHERE id > 500", kRows / 2 + 1},
        {"DELETE FROM t", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(FlushesOf(c.sql), oneRow);
        EXPECT_EQ(Count("t"), c.rowsOfT);
    }
}

TEST_P(StatementCommitTest, AFailingInsertSelectOrUpdateLeavesTheTableAsItWas) {
    Run("Db", "CREATE UNIQUE INDEX ua ON t (a)");
    const std::string before = SumA();
    // The 600th row copied repeats a value of the unique index; the 600th row updated divides by zero (the rows
    // before it take values of their own, far apart: a * 1000 less at most 10000).
    EXPECT_EQ(CodeOf("Db", "INSERT INTO t SELECT id + 2000, CASE WHEN id = 600 THEN 10 ELSE -id END, b, b FROM src"),
              30320);
    EXPECT_EQ(CodeOf("Db", "UPDATE t SET a = a * 1000 + 100000 / (a - 6000)"), 30128);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Count("t"), kRows);
        EXPECT_EQ(SumA(), before);
        Reopen();
    }
    // The table takes further changes as usual.
    EXPECT_EQ(Run("Db", "UPDATE t SET a = a + 1 WHERE id <= 10"), 10);
    EXPECT_EQ(Count("t"), kRows);
}

// A row changed through a table component outside a transaction is its own commit. When that commit fails (a full
// disk) the change is absent, to the session and in the file, and the next commit does not store it.
TEST_P(StatementCommitTest, AnEditWhoseCommitFailsIsAbsentAndTheNextCommitDoesNotStoreIt) {
    const std::string before = SumA();
    auto open = Table("Db", "t");
    open->Open();
    open->First();
    const int32_t id = open->FieldByName("id")->GetAsInteger();
    // Column a is in no index: the record's bytes are the whole change.
    open->Edit();
    open->FieldByName("a")->SetAsInteger(-1);
    {
        TFileFaultPlan plan(".OAK");
        plan.FailAt(TFileOperation::Write, 1, 1000000);
        EXPECT_ANY_THROW(open->Post());
    }
    open->Cancel();
    open->Close();
    EXPECT_EQ(SumA(), before);
    EXPECT_EQ(Run("Db", "INSERT INTO t VALUES (5000, 0, 'x', 'x')"), 1);
    Reopen();
    EXPECT_EQ(SumA(), before);
    EXPECT_EQ(SQLTest::Rows("Db", ("SELECT a FROM t WHERE id = " + std::to_string(id)).c_str()),
              std::to_string(id * 10));
}

// A DELETE whose reading fails part-way keeps the rows it deleted before the failure, committed. The nth read of
// the file freshly opened fails, from the last read of the whole DELETE back, until a failure comes part-way. (The
// condition has the rows deleted one by one; without one the table is emptied in one step.) Each try starts from
// the file as it was: a DELETE that gets past its failed read deletes every row.
TEST_P(StatementCommitTest, ADeleteFailingPartWayKeepsTheRowsDeletedBefore) {
    const std::string file = FileOf("Db.OAK").c_str();
    Database->Close();
    std::filesystem::copy_file(file, file + ".kept");
    const auto fromTheStart = [&] {
        Database->Close();
        std::filesystem::copy_file(file + ".kept", file, std::filesystem::copy_options::overwrite_existing);
        Database->Open();
    };
    Database->Open();
    int64_t reads = 0;
    {
        TFileFaultPlan plan(".OAK");
        Run("Db", "DELETE FROM t WHERE id > 0");
        reads = plan.Count(TFileOperation::Read);
    }
    ASSERT_EQ(Count("t"), 0);
    int32_t left = kRows;
    for (int64_t n = reads; n > 0 && left == kRows; --n) {
        fromTheStart();
        TFakeClock clock;
        TClockGuard guard(clock);
        TFileFaultPlan plan(".OAK");
        // A failure that lasts through every try of the read.
        plan.FailAt(TFileOperation::Read, n, OAKFileReadTries);
        const int32_t code = CodeOf("Db", "DELETE FROM t WHERE id > 0");
        if (code == 0) continue;
        plan.Reset();
        left = Count("t");
    }
    EXPECT_GT(left, 0);
    EXPECT_LT(left, kRows);
    Reopen();
    EXPECT_EQ(Count("t"), left);
    EXPECT_EQ(Run("Db", "DELETE FROM t"), left);
}

// The one commit failing (a full disk) is absent whole: the table is as before the statement, in the file and to
// a table component kept open on it meanwhile, which goes on adding rows where they belong.
TEST_P(StatementCommitTest, AFailingCommitLeavesNoRowOfTheStatement) {
    const std::string before = SumA();
    auto open = Table("Db", "t");
    open->Open();
    const char* const statements[] = {"INSERT INTO t SELECT id + 2000, a, b, b FROM src", "UPDATE t SET a = a + 1",
                                      "DELETE FROM t"};
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        {
            TFileFaultPlan plan(".OAK");
            plan.FailAt(TFileOperation::Write, 1, 1000000);
            // The write of a page or of the file's header, whichever the statement makes first.
            const int32_t code = CodeOf("Db", sql);
            EXPECT_TRUE(code == 10469 || code == 10462) << code;
        }
        EXPECT_EQ(open->GetRecordCount(), kRows);
        EXPECT_EQ(Count("t"), kRows);
        EXPECT_EQ(SumA(), before);
    }
    open->Append();
    open->FieldByName("id")->SetAsInteger(5000);
    open->FieldByName("a")->SetAsInteger(1);
    open->Post();
    EXPECT_EQ(open->GetRecordCount(), kRows + 1);
    open->Close();
    Reopen();
    EXPECT_EQ(Count("t"), kRows + 1);
    EXPECT_EQ(SQLTest::Rows("Db", "SELECT a FROM t WHERE id = 5000"), "1");
    EXPECT_EQ(Run("Db", "INSERT INTO t SELECT id + 2000, a, b, b FROM src"), kRows);
    EXPECT_EQ(Count("t"), 2 * kRows + 1);
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, StatementCommitTest, ::testing::Bool());

// An INSERT that fails part-way gives back its rows with the autoincrement numbers they took, the failing row's
// among them: the next row takes the number the first given back had. On a single-user file, a multi-user one and
// in memory (GetParam() 0, 1, 2); by VALUES, by SELECT, past an explicit value, and inside a transaction.
class FailedInsertTest : public SQLTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        Database = DiskDatabase("Db");
        if (GetParam() == 1) {
            Database->Close();
            Database->SetMultiUser(true);
            Database->Open();
        }
    }
    // The table's name in a statement: in-memory tables are named with their prefix.
    std::string T() const { return GetParam() == 2 ? "MEMORY au" : "au"; }

    TOAKDatabase* Database = nullptr;
};

TEST_P(FailedInsertTest, GivesBackTheAutoincNumbersOfItsRows) {
    const std::string au = T();
    Run("Db", "CREATE TABLE " + au + " (id AUTOINC, s INTEGER); CREATE UNIQUE INDEX us ON " + au + " (s)");
    Run("Db", "INSERT INTO " + au + " (s) VALUES (1), (2), (3), (4)");
    // Each fails on its last row, which repeats s = 1.
    const std::string failing[] = {
        "INSERT INTO " + au + " (s) VALUES (5), (6), (1)",
        "INSERT INTO " + au + " (s) SELECT s + 10 FROM " + au + " UNION ALL SELECT 1 FROM " + au + " WHERE s = 1",
        "INSERT INTO " + au + " (id, s) VALUES (50, 30), (NULL, 1)",
        "START TRANSACTION; INSERT INTO " + au + " (s) VALUES (20), (21), (1)",
    };
    int32_t next = 5;
    for (const std::string& sql : failing) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(CodeOf("Db", sql), 30320);
        Run("Db", "INSERT INTO " + au + " (s) VALUES (" + std::to_string(100 + next) + ")");
        EXPECT_EQ(Rows("Db", "SELECT id FROM " + au + " WHERE s = " + std::to_string(100 + next)),
                  std::to_string(next));
        ++next;
    }
    Run("Db", "COMMIT");
    EXPECT_EQ(Rows("Db", "SELECT COUNT(*), MAX(id) FROM " + au), "8|8");
    if (GetParam() == 2) return;
    // The counter given back is the one the file keeps.
    Database->Close();
    Database->Open();
    Run("Db", "INSERT INTO au (s) VALUES (200)");
    EXPECT_EQ(Rows("Db", "SELECT id FROM au WHERE s = 200"), "9");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedInsertTest, ::testing::Values(0, 1, 2));

}  // namespace
