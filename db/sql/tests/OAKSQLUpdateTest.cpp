// UPDATE in list and row form, DELETE on both of its ways, and subqueries inside the data-changing commands; UPDATE of
// tables with a primary key or a unique index, beside SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/components/OAKDatabase.h"
#include "db/storage/OAKException.h"
#include "platform/data/Params.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

class UpdateTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        Database = DiskDatabase("Db");
        Run("Db",
            "CREATE TABLE t (id INTEGER, a INTEGER, b VARCHAR(10));"
            "INSERT INTO t VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, 'x'), (4, NULL, 'z');"
            "CREATE TABLE u (k INTEGER, v INTEGER);"
            "INSERT INTO u VALUES (1, 100), (1, 101), (3, 300)");
    }
    std::string Rows(const AnsiString& sql) { return SQLTest::Rows("Db", sql); }
    // t as id|a|b rows in id order.
    std::string T() { return Rows("SELECT id, a, b FROM t ORDER BY id"); }

    TOAKDatabase* Database = nullptr;
};

struct TChangeCase {
    const char* sql;
    int32_t affected;
    const char* rows;  // of T(); none for a statement that must fail
    int32_t code = 0;  // the error of one that must fail
};

TEST_F(UpdateTest, ChangesTheMatchingRowsOnce) {
    const TChangeCase cases[] = {
        {"UPDATE t SET a = a + 1 WHERE b = 'x'", 2, "1|11|x,2|20|y,3|31|x,4|-|z"},
        {"UPDATE t SET a = 1, b = 'w'", 4, "1|1|w,2|1|w,3|1|w,4|1|w"},
        {"UPDATE t SET a = 0 WHERE id > 9", 0, "1|10|x,2|20|y,3|30|x,4|-|z"},
        // values come from the row as it was: a swap
        {"UPDATE t SET a = id, id = a WHERE id = 2", 1, "1|10|x,3|30|x,4|-|z,20|2|y"},
        // qualified columns and an alias
        {"UPDATE t AS r SET r.a = r.id * 2 WHERE r.b = 'y'", 1, "1|10|x,2|4|y,3|30|x,4|-|z"},
        {"UPDATE MEMORY t SET a = 1", -1, nullptr, 10303},
        // the column the WHERE tests changes: each row still changes once
        {"UPDATE t SET a = a + 15 WHERE a > 5", 3, "1|25|x,2|35|y,3|45|x,4|-|z"},
        // subqueries in SET and WHERE, correlated or not
        {"UPDATE t SET a = (SELECT MAX(v) FROM u WHERE u.k = t.id)", 4, "1|101|x,2|-|y,3|300|x,4|-|z"},
        {"UPDATE t SET b = 'in' WHERE id IN (SELECT k FROM u)", 2, "1|10|in,2|20|y,3|30|in,4|-|z"},
        {"UPDATE t SET b = 'e' WHERE NOT EXISTS (SELECT v FROM u WHERE u.k = t.id)", 2, "1|10|x,2|20|e,3|30|x,4|-|e"},
        {"UPDATE t SET a = a + (SELECT COUNT(*) FROM t) WHERE a < (SELECT AVG(a) FROM t)", 1,
         "1|14|x,2|20|y,3|30|x,4|-|z"},
        // the row form
        {"UPDATE t SET (a, b) = (SELECT v, 'r' FROM u WHERE u.k = t.id AND v < 300) WHERE id = 3", 1,
         "1|10|x,2|20|y,3|-|-,4|-|z"},
        {"UPDATE t SET (t.a, b) = (SELECT MIN(v), 'm' FROM u WHERE u.k = t.id) WHERE id < 3", 2,
         "1|100|m,2|-|m,3|30|x,4|-|z"},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Run("Db", "DELETE FROM t; INSERT INTO t VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, 'x'), (4, NULL, 'z')");
        int32_t affected = -1;
        const int32_t code = NativeErrorOf([&] { affected = Run("Db", c.sql); });
        if (c.rows == nullptr) {
            EXPECT_EQ(code, c.code);
            continue;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(affected, c.affected);
        EXPECT_EQ(T(), c.rows);
    }
}

TEST_F(UpdateTest, AnIndexOrderedByTheChangedColumnChangesEachRowOnce) {
    Run("Db", "CREATE INDEX ia ON t (a)");
    EXPECT_EQ(Run("Db", "UPDATE t SET a = a + 100 WHERE a >= 10"), 3);
    EXPECT_EQ(T(), "1|110|x,2|120|y,3|130|x,4|-|z");
    // The index lost the rows' former keys: read by it, each row shows once, and no row under a former key.
    EXPECT_EQ(Rows("SELECT id FROM t WHERE a >= 10 ORDER BY a"), "1,2,3");
    EXPECT_EQ(Rows("SELECT id FROM t WHERE a = 10"), "");
}

TEST_F(UpdateTest, ParseErrors) {
    struct TCase {
        const char* sql;
        int32_t code;
    } const cases[] = {
        {"UPDATE", 30217},
        {"UPDATE ,", 30217},
        {"UPDATE MEMORY", 30218},
        {"UPDATE t PASSWORD x SET a = 1", 30219},
        {"UPDATE t a = 1", 30220},
        {"UPDATE t", 30220},
        {"UPDATE t SET a 1", 30221},
        {"UPDATE t SET 1 = 2", 30222},
        {"UPDATE t SET a = 1,", 30223},
        {"UPDATE t SET", 30223},
        {"UPDATE t SET (a, b = (SELECT k, v FROM u))", 30494},
        {"UPDATE t SET (a, b) (SELECT k, v FROM u)", 30495},
        {"UPDATE t SET (a, b) = (1, 2)", 30501},
        {"UPDATE t SET a = 1 WHERE", 30118},
        {"UPDATE t SET a = 1 b = 2", 20260},
        {"UPDATE t SET nothing = 1", 30349},
        {"UPDATE t SET (a, b) = (SELECT k FROM u WHERE v = 300)", 20259},
        {"UPDATE t SET (a, b) = (SELECT k, v FROM u)", 20247},
        {"DELETE", 30224},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOf("Db", c.sql), c.code) << c.sql;
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
}

TEST_F(UpdateTest, AFailingRowCancelsTheWholeChange) {
    Run("Db", "CREATE UNIQUE INDEX ua ON t (a)");
    EXPECT_EQ(CodeOf("Db", "UPDATE t SET a = 5 WHERE id < 4"), 30320);
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
    // A later row failing on a value: the rows before it are back as they were.
    EXPECT_EQ(CodeOf("Db", "UPDATE t SET a = 100 / (a - 30)"), 30128);
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
    // Text and null former values come back too.
    EXPECT_EQ(CodeOf("Db", "UPDATE t SET b = 'changed', id = NULL, a = 100 / (a - 30)"), 30128);
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
}

TEST_F(UpdateTest, AFailingInsertAddsNoRow) {
    Run("Db", "CREATE UNIQUE INDEX ui ON t (id)");
    EXPECT_EQ(CodeOf("Db", "INSERT INTO t VALUES (7, 1, 'a'), (8, 2, 'b'), (1, 3, 'c')"), 30320);
    EXPECT_EQ(CodeOf("Db", "INSERT INTO t SELECT k + 6, v, 'u' FROM u"), 30320);
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
}

TEST_F(UpdateTest, MemoValuesGoWithTheirOwnRows) {
    Run("Db",
        "CREATE TABLE m (id INTEGER, n MEMO, c VARCHAR(10));"
        "INSERT INTO m VALUES (1, 'one', NULL), (2, 'two', NULL), (3, NULL, 'three')");
    // c shows each row's memo as the row's own value computed from it.
    const auto Memos = [this] {
        Run("Db", "UPDATE m SET c = n WHERE id <> 3 AND id <> 13");
        return Rows("SELECT id, c FROM m ORDER BY id");
    };
    EXPECT_EQ(Memos(), "1|one,2|two,3|three");
    // The last row fails: the memos of the rows before it come back.
    EXPECT_EQ(CodeOf("Db", "UPDATE m SET n = NULL, id = 10 / (id - 3)"), 30128);
    Run("Db", "UPDATE m SET c = 'none'");
    EXPECT_EQ(Memos(), "1|one,2|two,3|none");
    EXPECT_EQ(Run("Db", "INSERT INTO m SELECT id + 10, n, 'none' FROM m"), 3);
    EXPECT_EQ(Run("Db", "DELETE FROM m WHERE id < 10"), 3);
    EXPECT_EQ(Memos(), "11|one,12|two,13|none");
    // A memo written from text holds the text's characters, without the terminator a string value carries.
    Run("Db", "UPDATE m SET n = n || '!' WHERE id = 11; UPDATE m SET n = 'new' WHERE id = 12");
    EXPECT_EQ(Rows("SELECT id, n, LENGTH(n) FROM m WHERE id < 13 ORDER BY id"), "11|one!|4,12|new|3");
}

TEST_F(UpdateTest, ScriptRunsEveryCommandAfterAnUpdate) {
    auto query = Query("Db",
                       "UPDATE t SET a = 1 WHERE b = 'y'; INSERT INTO t VALUES (5, 50, 'v'); "
                       "SELECT id, a FROM t WHERE a < 2 OR id = 5 ORDER BY id");
    query->Open();
    std::string rows;
    for (query->First(); !query->GetEof(); query->Next())
        rows += (rows.empty() ? "" : ",") + std::string(query->GetFields().GetField(0)->GetAsString());
    EXPECT_EQ(rows, "2,5");
    EXPECT_EQ(query->GetRowsAffected(), 2);
}

TEST_F(UpdateTest, ParametersOfASubqueryInSetStayReadable) {
    auto query = Query("Db", "UPDATE t SET a = (SELECT MAX(v) FROM u WHERE k = :k) + :d WHERE id = :id OR b = :b");
    query->ParamByName("k")->SetAsInteger(1);
    query->ParamByName("d")->SetAsInteger(5);
    query->ParamByName("id")->SetAsInteger(2);
    query->ParamByName("b")->SetAsString("z");
    query->ExecSQL();
    EXPECT_EQ(query->GetRowsAffected(), 2);
    EXPECT_EQ(T(), "1|10|x,2|106|y,3|30|x,4|106|z");
}

TEST_F(UpdateTest, RollbackUndoesUpdateAndDelete) {
    Run("Db", "START TRANSACTION; UPDATE t SET a = 0; DELETE FROM t WHERE id > 2");
    EXPECT_EQ(T(), "1|0|x,2|0|y");
    Run("Db", "ROLLBACK");
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
}

TEST_F(UpdateTest, DeleteThroughTheResultAndByPosition) {
    const TChangeCase cases[] = {
        {"DELETE FROM t WHERE a > 10", 2, "1|10|x,4|-|z"},
        {"DELETE FROM t", 4, ""},
        // a condition with a subquery: the rows are found first and deleted by position
        {"DELETE FROM t WHERE id IN (SELECT k FROM u)", 2, "2|20|y,4|-|z"},
        {"DELETE FROM t WHERE a < (SELECT AVG(a) FROM t)", 1, "2|20|y,3|30|x,4|-|z"},
        {"DELETE FROM t WHERE EXISTS (SELECT id FROM t z WHERE z.b = t.b AND z.id <> t.id)", 2, "2|20|y,4|-|z"},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Run("Db", "DELETE FROM t; INSERT INTO t VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, 'x'), (4, NULL, 'z')");
        int32_t affected = -1;
        EXPECT_EQ(NativeErrorOf([&] { affected = Run("Db", c.sql); }), 0);
        EXPECT_EQ(affected, c.affected);
        EXPECT_EQ(T(), c.rows);
    }
}

// Over a join the rows deleted are those of the first table that take part in a result row, each once.
TEST_F(UpdateTest, DeleteOverAJoinRemovesTheFirstTablesRows) {
    Run("Db", "INSERT INTO u VALUES (5, 500); CREATE TABLE p (n INTEGER); INSERT INTO p VALUES (3)");
    const TChangeCase cases[] = {
        // row 1 joins two rows of u and goes once
        {"DELETE FROM t JOIN u ON t.id = u.k", 2, "2|20|y,4|-|z"},
        {"DELETE FROM t, u WHERE t.id = u.k AND u.v > 200", 1, "1|10|x,2|20|y,4|-|z"},
        {"DELETE FROM (t JOIN u ON t.id = u.k) WHERE u.v = 100", 1, "2|20|y,3|30|x,4|-|z"},
        // outer joins: the rows without partner, and a made-up row of t that deletes nothing
        {"DELETE FROM t LEFT JOIN u ON t.id = u.k WHERE u.k IS NULL", 2, "1|10|x,3|30|x"},
        {"DELETE FROM t RIGHT JOIN u ON t.id = u.k", 2, "2|20|y,4|-|z"},
        // the table joined to itself, and a first table two joins down
        {"DELETE FROM t JOIN t z ON z.b = t.b WHERE z.id = 3", 2, "2|20|y,4|-|z"},
        {"DELETE FROM t JOIN t z ON z.b = t.b AND z.id > t.id", 1, "2|20|y,3|30|x,4|-|z"},
        {"DELETE FROM t, u, p WHERE t.id = u.k AND p.n = t.id", 1, "1|10|x,2|20|y,4|-|z"},
        // subqueries in WHERE and ON, correlated with the first table
        {"DELETE FROM t JOIN u ON t.id = u.k WHERE u.v < (SELECT MAX(v) FROM u z WHERE z.k = t.id)", 1,
         "2|20|y,3|30|x,4|-|z"},
        {"DELETE FROM t JOIN u ON t.id = u.k AND EXISTS (SELECT k FROM u z WHERE z.k = t.id AND z.v > u.v)", 1,
         "2|20|y,3|30|x,4|-|z"},
        {"DELETE FROM t JOIN u ON t.id = u.k WHERE u.v > 1000", 0, "1|10|x,2|20|y,3|30|x,4|-|z"},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Run("Db", "DELETE FROM t; INSERT INTO t VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, 'x'), (4, NULL, 'z')");
        int32_t affected = -1;
        EXPECT_EQ(NativeErrorOf([&] { affected = Run("Db", c.sql); }), 0);
        EXPECT_EQ(affected, c.affected);
        EXPECT_EQ(T(), c.rows);
    }
    EXPECT_EQ(Rows("SELECT k, v FROM u ORDER BY v"), "1|100,1|101,3|300,5|500") << "the other tables stay";
    // A first table of the in-memory database.
    Run("Db", "CREATE TABLE MEMORY mt (id INTEGER); INSERT INTO MEMORY mt VALUES (1), (2), (3)");
    EXPECT_EQ(Run("Db", "DELETE FROM MEMORY mt JOIN u ON mt.id = u.k"), 2);
    EXPECT_EQ(Rows("SELECT id FROM MEMORY mt"), "2");
    // Rows of a sub-select have no table to be deleted from.
    for (const char* sql :
         {"DELETE FROM (SELECT id FROM t) s", "DELETE FROM (SELECT id FROM t) s JOIN u ON s.id = u.k"})
        EXPECT_EQ(CodeOf("Db", sql), 30176) << sql;
    // Inside a transaction ROLLBACK brings the rows back.
    Run("Db", "START TRANSACTION; DELETE FROM t JOIN u ON t.id = u.k");
    EXPECT_EQ(T(), "2|20|y,4|-|z");
    Run("Db", "ROLLBACK");
    EXPECT_EQ(T(), "1|10|x,2|20|y,3|30|x,4|-|z");
}

TEST_F(UpdateTest, InsertTakesSubqueries) {
    EXPECT_EQ(Run("Db", "INSERT INTO t VALUES (5, (SELECT MAX(v) FROM u), 'm'), (6, (SELECT COUNT(*) FROM t), 'c')"),
              2);
    EXPECT_EQ(Run("Db", "INSERT INTO t SELECT k + 10, v, 'u' FROM u WHERE v > (SELECT MIN(v) FROM u)"), 2);
    EXPECT_EQ(Rows("SELECT id, a FROM t WHERE id > 4 ORDER BY id"), "5|300,6|4,11|101,13|300");
}

// UPDATE of a table whose rows have a primary key or a unique index, on a single-user and a multi-user file, alone
// and inside a transaction, beside SQLite: a row whose key stays, or moves to a free value, changes; a row moved onto
// another row's key fails the statement with the constraint's code and leaves every row as it was. Both engines
// walk the rows in the order they were added (ascending keys), so those whose outcome depends on the walk agree.
class UpdateKeysTest : public SingleAndMultiUserSQLTest {
protected:
    void SetUp() override {
        SingleAndMultiUserSQLTest::SetUp();
        ASSERT_EQ(sqlite3_open(":memory:", &Lite), SQLITE_OK);
        for (const char* sql : {"CREATE TABLE p (k INTEGER PRIMARY KEY, q INTEGER)",
                                "CREATE TABLE s (k INTEGER, q INTEGER)", "CREATE UNIQUE INDEX su ON s (k)"}) {
            Run("Db", sql);
            ASSERT_TRUE(LiteRun(sql));
        }
    }
    void TearDown() override {
        sqlite3_close(Lite);
        SingleAndMultiUserSQLTest::TearDown();
    }
    bool LiteRun(const std::string& sql) { return sqlite3_exec(Lite, sql.c_str(), nullptr, nullptr, nullptr) == 0; }
    // The rows as SQLTest::Rows gives them.
    std::string LiteRows(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Lite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return "(refused)";
        std::string rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row += (i ? "|" : "") + (text == nullptr ? std::string("-") : reinterpret_cast<const char*>(text));
            }
            rows += (rows.empty() ? "" : ",") + row;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    sqlite3* Lite = nullptr;
};

// The statement with its table put in place of $t.
std::string OnTable(std::string sql, const std::string& table) {
    for (size_t at; (at = sql.find("$t")) != std::string::npos;) sql.replace(at, 2, table);
    return sql;
}

TEST_P(UpdateKeysTest, KeysStayMoveOrCollideAsInSQLite) {
    struct TCase {
        const char* sql;
        bool collides;
    } const cases[] = {
        // the key stays: one row, all rows, a key set to its own value
        {"UPDATE $t SET q = q + 5 WHERE k = 2", false},
        {"UPDATE $t SET q = q + 5", false},
        {"UPDATE $t SET q = 0, k = 1 WHERE k = 1", false},
        // moved to a free value, or onto another row's key
        {"UPDATE $t SET k = 7 WHERE k = 2", false},
        {"UPDATE $t SET k = 3 WHERE k = 2", true},
        // the first row changes (its key stays), the second collides with the third: the first is put back
        {"UPDATE $t SET q = 0, k = k * 2 - 1", true},
        // every key moves at once, in the table's order and in the index's (WHERE on the key)
        {"UPDATE $t SET k = k + 10", false},
        {"UPDATE $t SET k = 5000 - k", false},
        {"UPDATE $t SET k = 5000 - k WHERE k > 0", false},
        {"UPDATE $t SET k = k - 1", false},
        {"UPDATE $t SET k = k - 1 WHERE k > 0", false},
        {"UPDATE $t SET k = k + 1", true},
        {"UPDATE $t SET k = k + 1 WHERE k > 0", true},
        // some keys move, others stay; the rows moved before a collision move back
        {"UPDATE $t SET q = q + 1, k = CASE WHEN k = 2 THEN 2 ELSE k + 10 END", false},
        {"UPDATE $t SET k = CASE WHEN k = 3 THEN 4 ELSE k + 10 END", true},
        // the other statements that post rows one by one: INSERT ... SELECT, and DELETE by position (its keys go,
        // so that they can be taken again)
        {"INSERT INTO $t SELECT k + 10, q FROM $t", false},
        {"INSERT INTO $t SELECT k + 2, q FROM $t", true},
        {"DELETE FROM $t WHERE k IN (SELECT k FROM $t WHERE q > 20); INSERT INTO $t VALUES (3, 33)", false},
    };
    for (const bool inTransaction : {false, true}) {
        for (const char* table : {"p", "s"}) {
            const int32_t duplicate = table[0] == 'p' ? 30319 : 30320;
            for (const TCase& c : cases) {
                const std::string sql = OnTable(c.sql, table);
                SCOPED_TRACE(sql + (inTransaction ? " in a transaction" : ""));
                const std::string fill =
                    OnTable("DELETE FROM $t; INSERT INTO $t VALUES (1, 10), (2, 20), (3, 30), (4, 40)", table);
                Run("Db", fill);
                ASSERT_TRUE(LiteRun(fill));
                if (inTransaction) {
                    Run("Db", "START TRANSACTION");
                    LiteRun("BEGIN");
                }
                EXPECT_EQ(CodeOf("Db", sql), c.collides ? duplicate : 0);
                EXPECT_EQ(LiteRun(sql), !c.collides);
                if (inTransaction) {
                    Run("Db", "COMMIT");
                    LiteRun("COMMIT");
                }
                const std::string rows = OnTable("SELECT k, q FROM $t ORDER BY k", table);
                EXPECT_EQ(SQLTest::Rows("Db", rows), LiteRows(rows));
                // Read through the key's index: each row once, under its key.
                const std::string byKey = OnTable("SELECT k, q FROM $t WHERE k > -1000 ORDER BY k", table);
                EXPECT_EQ(SQLTest::Rows("Db", byKey), LiteRows(rows));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, UpdateKeysTest, ::testing::Bool());

}  // namespace
