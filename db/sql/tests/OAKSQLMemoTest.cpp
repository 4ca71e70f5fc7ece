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

INSTANTIATE_TEST_SUITE_P(Kinds, MemoTest,
                         ::testing::Values(TTableKind::SingleUser, TTableKind::MultiUser, TTableKind::Memory));
