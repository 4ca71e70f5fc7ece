// MEMO and BLOB columns through SQL on each kind of table: conditions that read them, and values written into them
// from other columns.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKIndexManager.h"
#include "db/storage/OAKTableData.h"
#include "platform/rtl/Strings.h"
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

// Turns the table's index into one over the column as an older engine built it, keys and all, and writes the
// table's definitions; the database is to be opened again for the definitions to be read as a file holds them.
void GiveIndexAnOlderColumn(TOAKTable& table, const char* indexName, const char* column) {
    auto* cursor = dynamic_cast<TOAKLocalCursor*>(table.GetEngineCursor());
    ASSERT_NE(cursor, nullptr);
    TOAKTableData* data = cursor->GetTableData();
    TOAKBaseIndexManager* indexes = data->GetIndexManager();
    TOAKIndexDef* def = indexes->GetIndexDefs().GetIndexDefByName(indexName);
    ASSERT_NE(def, nullptr);
    indexes->GetIndex(def->GetObjectID())->DropIndex(OAKSystemSession);
    indexes->CloseIndex(def->GetObjectID());
    def->GetColumn(0).SetName(column);
    TOAKBTreeRecordIndex* index = indexes->GetIndex(def->GetObjectID());
    index->CreateIndex(nullptr, *def);
    def->SetRootPage(index->GetIndexDef().GetRootPage());
    // A rename writes the table's definitions, the index's among them.
    const AnsiString first = data->GetFieldManager()->GetFieldDefs().GetItem(0)->GetName();
    data->RenameField(first, first + "_");
    data->RenameField(first + "_", first);
}

// A table a with an index "old" over its MEMO column note, as a file written before such indexes were refused may
// hold, on a single-user or a multi-user file (GetParam()), with texts written out of their order, one long enough
// to take pages of its own and one NULL.
class OlderMemoIndexTest : public SingleAndMultiUserSQLTest {
protected:
    void SetUp() override {
        SingleAndMultiUserSQLTest::SetUp();
        Run("Db", "CREATE TABLE a (id INTEGER, s VARCHAR(8), note MEMO)");
        Run("Db", "CREATE INDEX old ON a (s)");
        {
            auto table = Table("Db", "a");
            table->Open();
            GiveIndexAnOlderColumn(*table, "old", "note");
        }
        Database->Close();
        Database->Open();
        ASSERT_EQ(Indexes("Db", "a"), "old(note///0)");
        Run("Db", "INSERT INTO a VALUES (1, 'p', 'dog'), (2, 'q', 'ant'), (3, 'r', NULL), (4, 's', '" + LongText +
                      "'), (5, 't', 'cat'), (6, 'u', 'bee')");
    }
    std::string Rows(const std::string& sql) { return SQLTest::Rows("Db", sql); }

    const std::string LongText = "eel" + std::string(6000, 'x');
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

// A MEMO has no empty text: '' is NULL on every way into one, and in a result column of MEMO texts; a VARCHAR
// keeps ''. A text function over a MEMO gives the whole text, also where its result is stored.
TEST_P(MemoTest, EmptyAndLongTextsThroughEveryWayIn) {
    const std::string e = T("e");
    const std::string longText = std::string(5000, 'q') + "z";
    Run("Db", "CREATE TABLE " + e + " (id INTEGER, s VARCHAR(8), m MEMO, w WIDEMEMO)");
    Run("Db", "INSERT INTO " + e + " VALUES (1, '', '', ''), (2, 'x', 'y', 'v'), (3, ' ', '" + longText + "', '" +
                  longText + "')");
    EXPECT_EQ(Run("Db", "INSERT INTO " + e + " SELECT id + 10, s, s, s FROM " + e + " WHERE id = 1"), 1);
    EXPECT_EQ(Run("Db", "UPDATE " + e + " SET m = '', w = '' WHERE id = 2"), 1);
    EXPECT_EQ(Rows("SELECT id, s, m, w FROM " + e + " WHERE id <> 3 ORDER BY id"), "1||-|-,2|x|-|-,11||-|-");
    EXPECT_EQ(Rows("SELECT id, TRIM(s), TRIM(m) FROM " + e + " WHERE id < 4 ORDER BY id"), "1||-,2|x|-,3||" + longText);
    EXPECT_EQ(Rows("SELECT LENGTH(l), LENGTH(p), LENGTH(c) FROM (SELECT LOWER(m) AS l, SUBSTRING(m FROM 2) AS p, "
                   "SUBSTRING(m FROM 2 FOR 280) AS c FROM " +
                   e + " WHERE id = 3) d"),
              "5001|5000|280");
    std::string upper = longText;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Rows("SELECT u FROM (SELECT UPPER(m) AS u FROM " + e + " WHERE id = 3) d"), upper);
}

// Concatenation, COALESCE and CASE over a MEMO give a MEMO text, kept whole at any length on every kind of table
// where it is stored: a derived table's column, and a MEMO column written by INSERT ... SELECT.
TEST_P(MemoTest, ExpressionsOverMemosKeepTheWholeText) {
    const std::string l = T("l");
    const std::string text = std::string(100000, 'q') + "z";
    Run("Db", "CREATE TABLE " + l + " (id INTEGER, s VARCHAR(8), m MEMO)");
    Run("Db", "INSERT INTO " + l + " VALUES (1, 'x', '" + text + "')");
    EXPECT_EQ(Rows("SELECT LENGTH(a), SUBSTRING(a, 100001), LENGTH(b), SUBSTRING(b, 100002), LENGTH(c), LENGTH(k) "
                   "FROM (SELECT m || 'q' AS a, s || m AS b, COALESCE(m, s) AS c, CASE WHEN id = 1 THEN m ELSE s "
                   "END AS k FROM " +
                   l + ") d"),
              "100002|zq|100002|z|100001|100001");
    EXPECT_EQ(Run("Db", "INSERT INTO " + l + " (id, m) SELECT 2, m || m FROM " + l), 1);
    EXPECT_EQ(Rows("SELECT LENGTH(m), SUBSTRING(m, 200001) FROM " + l + " WHERE id = 2"), "200002|qz");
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

// An index key of a BLOB column would copy only where the value is stored: building one is refused, whether asked
// for by CREATE INDEX, by a new table's definition or by a sort of the table's rows, and the refusal changes nothing.
TEST_P(MemoTest, NoIndexIsBuiltOverABlobColumn) {
    const std::string a = T("a");
    // The error's message, empty when the statement runs.
    const auto messageOf = [this](const std::string& sql) -> std::string {
        try {
            Run("Db", sql);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    Run("Db", "CREATE TABLE " + a + " (id INTEGER, s VARCHAR(8), note MEMO, wide WIDEMEMO, pic BLOB)");
    Run("Db", "INSERT INTO " + a +
                  " VALUES (1, 'x', 'dog', 'dog', 'p'), (2, 'y', 'ant', NULL, 'q'), (3, 'z', NULL, 'ant', NULL)");
    for (const std::string columns : {"note", "s, wide", "pic", "id DESC, note NOCASE"}) {
        EXPECT_EQ(CodeOf("Db", "CREATE INDEX i ON " + a + " (" + columns + ")"), 20295) << columns;
        EXPECT_EQ(CodeOf("Db", "CREATE UNIQUE INDEX i ON " + a + " (" + columns + ")"), 20295) << columns;
    }
    EXPECT_NE(messageOf("CREATE INDEX i ON " + a + " (s, wide)").find("Cannot index BLOB field 'wide'"),
              std::string::npos);
    // CREATE TABLE reports its table's error in one of its own.
    EXPECT_NE(messageOf("CREATE TABLE " + T("b") + " (id INTEGER, note MEMO, PRIMARY KEY (note))")
                  .find("Cannot index BLOB field 'note'"),
              std::string::npos);
    // Nothing was left of them: the names are free, the table reads and takes rows as before.
    Run("Db", "CREATE INDEX i ON " + a + " (s)");
    Run("Db", "CREATE TABLE " + T("b") + " (id INTEGER, note MEMO)");
    Run("Db", "INSERT INTO " + a + " VALUES (4, 'w', 'cat', 'bee', NULL)");
    EXPECT_EQ(Rows("SELECT id, note FROM " + a + " ORDER BY note DESC"), "1|dog,4|cat,2|ant,3|-");
    if (GetParam() != TTableKind::Memory) {
        EXPECT_EQ(Indexes("Db", "a"), "i(s///0)");
        // A sort the table component asks for by field names is an index of its own.
        auto table = Table("Db", "a");
        table->Open();
        TStringList fields, directions, cases;
        fields.Add("wide");
        directions.Add("ASC");
        cases.Add("CASE");
        EXPECT_EQ(NativeErrorOf([&] { table->CreateTemporaryIndex(fields, directions, cases); }), 20295);
        EXPECT_EQ(Indexes("Db", "a"), "i(s///0)");
    }
}

// A file written before such indexes were refused may hold one over a MEMO column: its table opens, reads and
// takes changes, keeping the index's keys, and no sort of the texts is taken from that index.
TEST_F(SQLTest, AFilesIndexOverAMemoColumnStaysUsable) {
    TOAKDatabase* database = DiskDatabase("Db");
    Run("Db", "CREATE TABLE a (id INTEGER, s VARCHAR(8), note MEMO)");
    Run("Db", "CREATE INDEX old ON a (s)");
    {
        auto table = Table("Db", "a");
        table->Open();
        GiveIndexAnOlderColumn(*table, "old", "note");
    }
    database->Close();
    database->Open();
    EXPECT_EQ(Indexes("Db", "a"), "old(note///0)");
    // Texts written out of their order, one long enough to take pages of its own.
    const std::string longText = "eel" + std::string(6000, 'x');
    Run("Db", "INSERT INTO a VALUES (1, 'p', 'dog'), (2, 'q', 'ant'), (3, 'r', NULL), (4, 's', '" + longText +
                  "'), (5, 't', 'cat')");
    EXPECT_EQ(Run("Db", "UPDATE a SET note = 'bee' WHERE id = 1"), 1);
    EXPECT_EQ(Run("Db", "DELETE FROM a WHERE note = 'cat'"), 1);
    EXPECT_EQ(Rows("Db", "SELECT id FROM a ORDER BY note"), "3,2,1,4");
    EXPECT_EQ(Rows("Db", "SELECT id FROM a WHERE note = 'bee' OR note = 'ant' ORDER BY id"), "1,2");
    EXPECT_EQ(Rows("Db", "SELECT id FROM a ORDER BY note DESC"), "4,1,2,3");
    {
        // Nor does a sort the table component asks for by the field's name take that index.
        auto table = Table("Db", "a");
        table->Open();
        TStringList fields, directions, cases;
        fields.Add("note");
        directions.Add("ASC");
        cases.Add("CASE");
        EXPECT_EQ(NativeErrorOf([&] { table->CreateTemporaryIndex(fields, directions, cases); }), 20295);
    }
    Run("Db", "DROP INDEX a.old");
    EXPECT_EQ(Indexes("Db", "a"), "");
    EXPECT_EQ(Rows("Db", "SELECT COUNT(*) FROM a"), "4");
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemoTest,
                         ::testing::Values(TTableKind::SingleUser, TTableKind::MultiUser, TTableKind::Memory));

// A delete takes the record's keys out while the record still holds where its texts are stored, the keys of that
// index: by a condition, by position (the condition holds a subquery) and through a table component, for a short
// text, a long one and NULL.
TEST_P(OlderMemoIndexTest, DeletesTakeOutTheKeysOfStoredTexts) {
    EXPECT_EQ(Run("Db", "DELETE FROM a WHERE note = 'cat'"), 1);
    EXPECT_EQ(Run("Db", "DELETE FROM a WHERE id IN (SELECT id FROM a WHERE note LIKE 'eel%' OR note IS NULL)"), 2);
    {
        auto table = Table("Db", "a");
        table->Open();
        ASSERT_TRUE(table->Locate("id", Variant(1), TLocateOptions()));
        table->Delete();
    }
    EXPECT_EQ(Rows("SELECT id, note FROM a ORDER BY id"), "2|ant,6|bee");
    Database->Close();
    Database->Open();
    // The texts stored again take keys of their own; the rows go one by one to the last.
    Run("Db", "INSERT INTO a VALUES (7, 'v', 'cat'), (8, 'w', '" + LongText + "')");
    EXPECT_EQ(Run("Db", "DELETE FROM a WHERE id > 0"), 4);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM a"), "0");
}

// A restructure would build the index anew over the MEMO column: it is refused (30347, with the index's refusal
// in its message) and the table stays whole, its columns, index and rows as they were.
TEST_P(OlderMemoIndexTest, AlterTableIsRefusedAndLeavesTheTableWhole) {
    const std::string columns = Columns("Db", "a"), rows = Rows("SELECT id, s, LENGTH(note) FROM a ORDER BY id");
    for (const char* sql : {"ALTER TABLE a ADD (x INTEGER)", "ALTER TABLE a DROP s",
                            "ALTER TABLE a MODIFY (s VARCHAR(20))", "ALTER TABLE a ADD (INDEX ix (id))"}) {
        SCOPED_TRACE(sql);
        std::string message;
        try {
            Run("Db", sql);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(CodeOf("Db", sql), 30347);
        EXPECT_NE(message.find("Cannot index BLOB field 'note'"), std::string::npos) << message;
        EXPECT_EQ(Columns("Db", "a"), columns);
        EXPECT_EQ(Indexes("Db", "a"), "old(note///0)");
        EXPECT_EQ(Rows("SELECT id, s, LENGTH(note) FROM a ORDER BY id"), rows);
    }
    Database->Close();
    Database->Open();
    EXPECT_EQ(Columns("Db", "a"), columns);
    EXPECT_EQ(Rows("SELECT id, s, LENGTH(note) FROM a ORDER BY id"), rows);
    Run("Db", "INSERT INTO a VALUES (7, 'v', 'cow')");
    EXPECT_EQ(Rows("SELECT id FROM a WHERE note = 'cow'"), "7");
}

// The index orders by where the texts are stored, not by the texts: a table component is not ordered by it,
// whether asked for by the field's name or by the index's, open or opening, and stays as it was.
TEST_P(OlderMemoIndexTest, NoTableComponentIsOrderedByTheIndex) {
    auto table = Table("Db", "a");
    table->Open();
    const std::string natural = Values("Db", "a");
    EXPECT_EQ(NativeErrorOf([&] { table->SetIndexFieldNames("note"); }), 20295);
    EXPECT_EQ(NativeErrorOf([&] { table->SetIndexName("old"); }), 20295);
    EXPECT_TRUE(table->GetActive());
    EXPECT_EQ(table->GetIndexFieldNames(), "");
    EXPECT_EQ(table->GetIndexName(), "");
    std::string shown;
    for (table->First(); !table->GetEof(); table->Next())
        shown += (shown.empty() ? "" : ",") + table->FieldByName("id")->GetAsString();
    EXPECT_EQ(shown, natural);
    table->Close();
    for (const bool byFields : {true, false}) {
        if (byFields)
            table->SetIndexFieldNames("note");
        else
            table->SetIndexName("old");
        EXPECT_EQ(NativeErrorOf([&] { table->Open(); }), 20295) << byFields;
        EXPECT_FALSE(table->GetActive());
    }
    table->SetIndexName("");
    table->Open();
    EXPECT_EQ(table->GetRecordCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiUser, OlderMemoIndexTest, ::testing::Bool());
