// MEMO and BLOB columns through SQL on each kind of table: conditions that read them, and values written into them
// from other columns.
#include <gtest/gtest.h>

#include <string>

#include "testing/db/OAKSQLFixture.h"

namespace {

enum class TTableKind { SingleUser, MultiUser, Memory };

class MemoTest : public SQLTest, public ::testing::WithParamInterface<TTableKind> {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        TOAKDatabase* database = DiskDatabase("Db");
        if (GetParam() == TTableKind::MultiUser) {
            database->Close();
            database->SetMultiUser(true);
            database->Open();
        }
    }
    // The table's name in a statement: in-memory tables are named with their prefix.
    std::string T(const std::string& name) const { return GetParam() == TTableKind::Memory ? "MEMORY " + name : name; }
    std::string Rows(const std::string& sql) { return SQLTest::Rows("Db", sql); }
};

}  // namespace

// A value long enough to take pages of its own is read from the record the condition judges, whether the select
// shows the column or not.
TEST_P(MemoTest, ConditionsReadTheJudgedRecordsValues) {
    const std::string longText = "f" + std::string(6000, 'x');
    Run("Db", "CREATE TABLE " + T("a") + " (id INTEGER, note MEMO, pic BLOB)");
    Run("Db", "INSERT INTO " + T("a") + " VALUES (1, '" + longText + "', 'p'), (2, NULL, NULL), (3, 'bar', NULL)," +
                  " (4, 'fig', 'q')");
    EXPECT_EQ(Rows("SELECT id FROM " + T("a") + " WHERE note LIKE 'f%' ORDER BY id"), "1,4");
    EXPECT_EQ(Rows("SELECT id, LENGTH(note) FROM " + T("a") + " WHERE note IS NOT NULL ORDER BY id"), "1|6001,3|3,4|3");
    EXPECT_EQ(Rows("SELECT id FROM " + T("a") + " WHERE pic IS NULL AND note IS NOT NULL"), "3");
    EXPECT_EQ(Run("Db", "UPDATE " + T("a") + " SET id = id + 10 WHERE note LIKE 'f%'"), 2);
    EXPECT_EQ(Run("Db", "DELETE FROM " + T("a") + " WHERE note IS NULL OR note = 'bar'"), 2);
    EXPECT_EQ(Rows("SELECT id, LENGTH(note) FROM " + T("a") + " ORDER BY id"), "11|6001,14|3");
}

// A subquery that joins the changed table on its MEMO column reads that table sorted on the column, through an
// index kept while the change runs: the change takes its rows out of that index as well, or puts them back.
TEST_P(MemoTest, ChangesWhoseSubqueryJoinsTheTableOnItsMemo) {
    const std::string a = T("a");
    const std::string join = " FROM " + a + " x JOIN " + a + " y ON x.note = y.note";
    const std::string joined = " (SELECT x.id" + join + " WHERE y.pic IS NOT NULL)";
    Run("Db", "CREATE TABLE " + a + " (id INTEGER NOT NULL, note MEMO, pic BLOB, PRIMARY KEY (id))");
    const struct {
        std::string Change;
        int32_t Rows;      // -1: refused for a duplicate key
        const char* Left;  // id|length of note (-1: NULL)|pic
    } cases[] = {
        {"DELETE FROM " + a + " WHERE EXISTS" + joined, 5, ""},
        {"DELETE FROM " + a + " WHERE id IN" + joined, 3, "2|-1|-,5|3|-"},
        {"UPDATE " + a + " SET note = 'zebra' WHERE id IN" + joined, 3, "1|5|p,2|-1|-,3|5|q,4|5|r,5|3|-"},
        {"UPDATE " + a + " SET id = id + (SELECT MAX(x.id)" + join + ") WHERE id > 2", 3,
         "1|3|p,2|-1|-,8|6000|q,9|3|r,10|3|-"},
        // The last row changed takes the first one's key: nothing is changed.
        {"UPDATE " + a + " SET note = 'zebra', id = CASE WHEN id = 4 THEN 1 ELSE id END WHERE id IN" + joined, -1,
         "1|3|p,2|-1|-,3|6000|q,4|3|r,5|3|-"},
    };
    for (const auto& c : cases) {
        Run("Db", "DELETE FROM " + a);
        Run("Db", "INSERT INTO " + a + " VALUES (1, 'ant', 'p'), (2, NULL, NULL), (3, '" + std::string(6000, 'y') +
                      "', 'q'), (4, 'cow', 'r'), (5, 'bee', NULL)");
        int32_t rows = -1;
        EXPECT_EQ(NativeErrorOf([&] { rows = Run("Db", c.Change); }), c.Rows < 0 ? 30319 : 0) << c.Change;
        EXPECT_EQ(rows, c.Rows) << c.Change;
        EXPECT_EQ(
            Rows("SELECT id, CASE WHEN note IS NULL THEN -1 ELSE LENGTH(note) END, pic FROM " + a + " ORDER BY id"),
            c.Left)
            << c.Change;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoTest,
                         ::testing::Values(TTableKind::SingleUser, TTableKind::MultiUser, TTableKind::Memory));
