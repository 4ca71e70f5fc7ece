// The SQL processor's dispatch, and the table, index and transaction commands run through a query component.
#include <gtest/gtest.h>

#include <set>

#include "db/components/OAKAdvancedDefs.h"
#include "db/components/OAKSession.h"
#include "db/sql/OAKSQLProcessor.h"
#include "testing/db/OAKSQLFixture.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"

namespace {

// Runs SQL statements against in-memory and on-disk databases and checks either the native error
// code they raise or what they leave behind. Bad statements sit in arrays of statement and
// expected code, and one loop runs each through `CodeOf`. Good ones go through `Run`, after which
// the table, its columns, indexes and rows are read back as short strings and compared. Several
// tests first build a table and then aim statements at it, so the order of the lines within a test
// matters.
struct TCodeCase {
    const char* sql;
    int32_t code;
};

}  // namespace

// Each word is wrong at a different depth, and the code tells how far the statement got. `CREATE`
// with nothing after it gives 30148, `CREATE VIEW v` with a second word that is not accepted gives
// 30147, and `CREATE TABLE` without a name gives 30249. Empty text is a case apart: it gives
// 20034, while text holding only separators and comments gives 30145. No statement here succeeds,
// so no table `t` is left to disturb a later case.
TEST_F(SQLTest, DispatchByLeadingWords) {
    const TCodeCase cases[] = {
        {"", 20034},
        {" ; ; ", 30145},
        {" -- a note\n /* and another */ ; ;", 30145},
        {"CREATE", 30148},
        {"CREATE VIEW v", 30147},
        {"DROP", 30150},
        {"DROP VIEW v", 30149},
        {"ALTER", 30152},
        {"ALTER INDEX i", 30151},
        {"RENAME", 30353},
        {"GRANT ALL", 30153},
        {"FOO", 30154},
        {"'quoted'", 30154},
        {"START", 30459},
        {"START WORK", 30460},
        {"COMMIT NOW", 20260},
        {"CREATE TABLE", 30249},
        {"DROP TABLE", 30251},
        {"TRUNCATE", 30490},
        {"ALTER TABLE", 30261},
        {"RENAME TABLE", 30354},
        {"CREATE TABLE t (a INTEGER) x", 30246},
        {"CREATE TABLE IF EXISTS t (a INTEGER)", 30486},
        {"CREATE TABLE IF NOT t (a INTEGER)", 30487},
        {"DROP TABLE IF t", 30485},
        {"ALTER TABLE t CHECK", 30252},
        {"ALTER TABLE t 'x'", 30253},
        {"ALTER TABLE t RENAME COLUMN a b", 30352},
        {"RENAME TABLE t u", 30355},
        {"CREATE TABLE t a INTEGER", 30226},
        {"CREATE TABLE t (1 INTEGER)", 30227},
        {"CREATE TABLE t (a 'INTEGER')", 30228},
        {"CREATE TABLE 5 (a INTEGER)", 30230},
        {"CREATE TABLE MEMORY 5 (a INTEGER)", 30231},
        {"CREATE TABLE t PASSWORD x (a INTEGER)", 30238},
    };
    for (const TCodeCase& c : cases) EXPECT_EQ(CodeOf("MEMORY", c.sql), c.code) << c.sql;
}

TEST_F(SQLTest, ScriptParsesWholeBeforeRunningAndStopsAtAFailure) {
    // The first two commands are valid and only the third names an unknown type. Parsing and
    // running one command at a time would leave `a` and `b` behind.
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE a (x INTEGER); CREATE TABLE b (x INTEGER); CREATE TABLE c (x FOO)"),
              30232);
    EXPECT_FALSE(Exists("MEMORY", "a")) << "a parse error in the third command runs none";
    EXPECT_FALSE(Exists("MEMORY", "b"));

    // All three commands parse this time, so the failure comes while running. The check above
    // found no `a`, which means the first command creates it and 30247 belongs to the second.
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE a (x INTEGER); CREATE TABLE a (x INTEGER); CREATE TABLE c (x INTEGER)"),
              30247);
    EXPECT_TRUE(Exists("MEMORY", "a")) << "the first command's effect stays";
    EXPECT_FALSE(Exists("MEMORY", "c")) << "nothing runs after the failure";

    // The script is only set here, not run, so the count is read before any command could add to
    // it.
    TOAKLocalSQLProcessor processor(nullptr);
    processor.SetSQLText("CREATE TABLE p (x INTEGER); DROP TABLE p");
    EXPECT_EQ(processor.GetRowsAffected(), 0);
}

// Creates one table for each distinct type name and compares the column read back with the row of
// the type table. For `INTEGER` the statement is `CREATE TABLE T_INTEGER (c INTEGER)` and the
// column reads `c:7:0`: name, advanced type, length.
TEST_F(SQLTest, EveryTypeNameOfTheTypeTable) {
    std::set<std::string> seen;
    for (const TOAKSQLTypeRow& row : SQLTypeTable) {
        // A name may stand in several rows, and only its first row is checked. Going on with a
        // repeated name would also create the same `T_` table twice, which is an error.
        if (!seen.insert(row.Name).second) continue;
        // String, GUID and bytes types are declared with a length and must give it back; the
        // others are declared bare and must report 0.
        const bool sized = IsStringOrGuidAdvancedType(row.AdvancedType) || IsBytesAdvancedType(row.AdvancedType);
        const AnsiString type = AnsiString(row.Name) + (sized ? "(38)" : "");
        const AnsiString table = AnsiString("T_") + row.Name;
        Run("MEMORY", "CREATE TABLE " + table + " (c " + type + ")");
        const std::string expected = "c:" + std::to_string(row.AdvancedType) + ":" + (sized ? "38" : "0");
        EXPECT_EQ(Columns("MEMORY", table), expected) << row.Name;
        // Every column type is also a field of the opened table.
        auto opened = Table("MEMORY", table);
        opened->Open();
        EXPECT_NE(opened->FindField("c"), nullptr) << row.Name;
    }
    // Pins the number of distinct names, so a name added to or lost from the type table shows here
    // even though the loop would still pass.
    EXPECT_EQ(seen.size(), 56u);
    for (const char* refused : {"INT", "REAL", "TEXT"})
        EXPECT_EQ(CodeOf("MEMORY", AnsiString("CREATE TABLE r (c ") + refused + ")"), 30232) << refused;
    // A missing parenthesis gives 30233 whether a number follows (`VARCHAR 20`) or the column list
    // ends (`BYTES`). A length that is not a number and a length that is not closed have codes of
    // their own.
    const TCodeCase sizes[] = {
        {"CREATE TABLE r (c VARCHAR 20)", 30233},
        {"CREATE TABLE r (c VARCHAR(x))", 30235},
        {"CREATE TABLE r (c VARCHAR(20 30))", 30236},
        {"CREATE TABLE r (c BYTES)", 30233},
    };
    for (const TCodeCase& c : sizes) EXPECT_EQ(CodeOf("MEMORY", c.sql), c.code) << c.sql;
}

TEST_F(SQLTest, CreatedTableReadsBackAfterReopening) {
    TOAKDatabase* database = DiskDatabase("Planner");
    Run("Planner",
        "CREATE TABLE Topic (id AUTOINC, Activity VARCHAR(40) NOT NULL DEFAULT 'x', Area CHAR(4), "
        "Note MEMO, PRIMARY KEY (id), INDEX (Area, Activity DESC NOCASE))");
    // Reopening makes the definitions come from the file instead of from the objects that created
    // them.
    database->Close();
    database->Open();
    EXPECT_EQ(Columns("Planner", "Topic"), "id:12:0,Activity:2:40,Area:1:4,Note:33:0");
    // An index reads as name(columns/descending columns/case-insensitive columns/kind), with kind
    // 1 for a primary key, 2 for unique and 0 for a plain index. An index declared without a name
    // gets one made from its columns, here `i$Area$Activity`.
    EXPECT_EQ(Indexes("Planner", "Topic"), "C_PK$id(id///1),i$Area$Activity(Area;Activity/Activity/Activity/0)");
    // Only `Area` is given. `Activity` is NOT NULL, so the post succeeds only if the default is
    // filled in before that rule is checked.
    Append("Planner", "Topic", {{"Area", "CD"}});
    EXPECT_EQ(Values("Planner", "Topic", "Activity"), "x") << "the default fills the posted row";
}

TEST_F(SQLTest, IndexElementsOverSeveralColumnsAndTheirNames) {
    // A key over two columns names both columns, separated as every field list of the table component is.
    Run("MEMORY",
        "CREATE TABLE k (a INTEGER, b VARCHAR(10), c INTEGER UNIQUE, PRIMARY KEY (a, b), "
        "UNIQUE INDEX ux (b DESC NOCASE), INDEX (a, c))");
    // The column's own UNIQUE comes first, ahead of the elements that follow in the statement.
    // Unnamed ones are named from their kind and columns (`C_Unique$c`, `C_PK$a$b`, `i$a$c`),
    // while `ux` keeps the name it was given.
    EXPECT_EQ(Indexes("MEMORY", "k"), "C_Unique$c(c///2),C_PK$a$b(a;b///1),ux(b/b/b/2),i$a$c(a;c///0)");
    Append("MEMORY", "k", {{"a", "1"}, {"b", "x"}, {"c", "1"}});
    // Shares `a` = 1 with the row before and differs in `b`, so it is accepted only if the primary
    // key compares both columns.
    Append("MEMORY", "k", {{"a", "1"}, {"b", "y"}, {"c", "2"}});
    // `c` = 3 is new, so the unique index on `c` cannot be what refuses this row.
    EXPECT_EQ(NativeErrorOf([&] {
                  Append("MEMORY", "k", {{"a", "1"}, {"b", "x"}, {"c", "3"}});
              }),
              30319)
        << "the two-column key holds";

    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE e (a INTEGER, UNIQUE KEY (a))"), 30268);
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE e (a INTEGER, UNIQUE 'x' (a))"), 30267);
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE e (a INTEGER, INDEX 5 (a))"), 30269);
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE e (a INTEGER, INDEX ix (5))"), 30333);
    // The statement is well formed, as `b` is a valid name, so it fails only when the key is
    // built. The check below makes sure the table is not left behind without its key.
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE e (a INTEGER, PRIMARY KEY (b))"), 30248) << "creation errors wrapped";
    EXPECT_FALSE(Exists("MEMORY", "e"));
}

TEST_F(SQLTest, ColumnOptionsActOnPostedRows) {
    Run("MEMORY",
        "CREATE TABLE o (a INTEGER NOT NULL, b INTEGER DEFAULT -1, c FLOAT DEFAULT -2.5 "
        "MINVALUE -5 MAXVALUE +10, d VARCHAR(5) NULL DEFAULT NULL)");
    // Leaves out every column but `a`, so the three values read next come from the defaults.
    Append("MEMORY", "o", {{"a", "1"}});
    EXPECT_EQ(Values("MEMORY", "o", "b"), "-1") << "a signed default keeps its sign";
    EXPECT_EQ(Values("MEMORY", "o", "c"), "-2.5");
    EXPECT_EQ(Values("MEMORY", "o", "d"), "NULL");
    EXPECT_THROW(Append("MEMORY", "o", {{"b", "2"}}), EDatabaseError) << "NOT NULL";
    // -5 is MINVALUE itself and is accepted: the lower bound is inclusive.
    Append("MEMORY", "o", {{"a", "2"}, {"c", "-5"}});
    EXPECT_EQ(NativeErrorOf([&] { Append("MEMORY", "o", {{"a", "3"}, {"c", "-6"}}); }), 30029) << "below MINVALUE";
    EXPECT_EQ(NativeErrorOf([&] { Append("MEMORY", "o", {{"a", "3"}, {"c", "11"}}); }), 30030) << "above MAXVALUE";
    // None of the three refused rows left anything behind, including the one without a value for
    // `a`.
    EXPECT_EQ(Values("MEMORY", "o", "a"), "1,2");

    const TCodeCase errors[] = {
        {"CREATE TABLE e (a INTEGER DEFAULT 1 DEFAULT 2)", 30299},
        {"CREATE TABLE e (a INTEGER NOT 'x')", 30237},
        {"CREATE TABLE e (a INTEGER NOT DEFAULT)", 2011},
        {"CREATE TABLE e (a INTEGER DEFAULT)", 30300},
        {"CREATE TABLE e (a INTEGER MINVALUE, b INTEGER)", 30300},
        {"CREATE TABLE e (a INTEGER FOO 5)", 30229},
        {"CREATE TABLE e (IF a INTEGER)", 30488},
        {"CREATE TABLE e (IF NOT a INTEGER)", 30489},
    };
    for (const TCodeCase& c : errors) EXPECT_EQ(CodeOf("MEMORY", c.sql), c.code) << c.sql;
}

TEST_F(SQLTest, AutoincOptionsAndCounterTypes) {
    // The counter's type may stand first inside the parentheses, as in `a`, `b` and `c`, or be
    // part of the type name, as in `d`. Options may be separated by commas or by spaces alone; `c`
    // uses spaces.
    Run("MEMORY",
        "CREATE TABLE n (a AUTOINC(INTEGER, INCREMENT 2, NOMAXVALUE), b AUTOINC(WORD), "
        "c AUTOINC(LARGEINT INITIALVALUE -10 MINVALUE -100 MAXVALUE 100 CYCLED), "
        "d AUTOINCINTEGER(INCREMENT -1, STARTVALUE 50), "
        "x BLOB BLOBBLOCKSIZE 2048 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 9)");
    auto table = Table("MEMORY", "n");
    table->Open();
    const TOAKAdvFieldDefs& defs = table->GetAdvFieldDefs();
    EXPECT_EQ(defs.GetItem(0)->AdvancedType, aftAutoInc);
    EXPECT_EQ(defs.GetItem(0)->AutoincIncrement, 2);
    // NOMAXVALUE is stored as the largest 64-bit value, even though this counter is an INTEGER.
    EXPECT_EQ(defs.GetItem(0)->AutoincMaxValue, INT64_MAX);
    EXPECT_EQ(defs.GetItem(1)->AdvancedType, aftAutoIncWord);
    EXPECT_EQ(defs.GetItem(2)->AdvancedType, aftAutoIncLargeInt);
    EXPECT_EQ(defs.GetItem(2)->AutoincInitialValue, -10);
    EXPECT_EQ(defs.GetItem(2)->AutoincMinValue, -100);
    EXPECT_EQ(defs.GetItem(2)->AutoincMaxValue, 100);
    EXPECT_TRUE(defs.GetItem(2)->AutoincCycled);
    EXPECT_EQ(defs.GetItem(3)->AutoincIncrement, -1) << "signed AUTOINC options keep their sign";
    // STARTVALUE fills the same property as INITIALVALUE does for column `c`.
    EXPECT_EQ(defs.GetItem(3)->AutoincInitialValue, 50);
    EXPECT_EQ(defs.GetItem(4)->BLOBBlockSize, 2048);
    EXPECT_EQ(defs.GetItem(4)->BLOBCompressionAlgorithm, 1);
    EXPECT_EQ(defs.GetItem(4)->BLOBCompressionMode, 9);

    // The twenty-digit increment does not fit in 64 bits and gets the code of a word that is not a
    // number. A type after `AUTOINCINTEGER`, which already names one, has its own code, while
    // `FLOAT` and `BANANA` share one.
    const TCodeCase errors[] = {
        {"CREATE TABLE e (a AUTOINC(INCREMENT x))", 30292},
        {"CREATE TABLE e (a AUTOINC(INCREMENT - x))", 30292},
        {"CREATE TABLE e (a AUTOINC(INCREMENT 99999999999999999999))", 30292},
        {"CREATE TABLE e (a AUTOINCINTEGER(WORD))", 30294},
        {"CREATE TABLE e (a AUTOINC(FLOAT))", 30295},
        {"CREATE TABLE e (a AUTOINC(BANANA))", 30295},
    };
    for (const TCodeCase& c : errors) EXPECT_EQ(CodeOf("MEMORY", c.sql), c.code) << c.sql;
}

TEST_F(SQLTest, CreateIfNotExistsDropAndTruncate) {
    Run("MEMORY", "CREATE TABLE t (a INTEGER)");
    EXPECT_EQ(CodeOf("MEMORY", "CREATE TABLE t (b INTEGER)"), 30247);
    // Declares a different column on purpose: had the table been replaced, the next line would
    // read `b`.
    Run("MEMORY", "CREATE TABLE IF NOT EXISTS t (b INTEGER)");
    EXPECT_EQ(Columns("MEMORY", "t"), "a:7:0") << "an existing table is left alone";
    Append("MEMORY", "t", {{"a", "1"}});
    Append("MEMORY", "t", {{"a", "2"}});
    Run("MEMORY", "TRUNCATE t");
    EXPECT_EQ(Values("MEMORY", "t"), "");
    Append("MEMORY", "t", {{"a", "3"}});
    Run("MEMORY", "TRUNCATE TABLE t");
    EXPECT_EQ(Values("MEMORY", "t"), "");
    EXPECT_EQ(CodeOf("MEMORY", "TRUNCATE TABLE missing"), 30491);
    Run("MEMORY", "DROP TABLE t");
    EXPECT_FALSE(Exists("MEMORY", "t"));
    // `t` is already gone, so both forms of DROP TABLE must accept a missing table, unlike
    // TRUNCATE above, which raises 30491.
    Run("MEMORY", "DROP TABLE t; DROP TABLE IF EXISTS t");
}

TEST_F(SQLTest, AlterAndRenameKeepTheRows) {
    DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    Append("Planner", "t", {{"a", "1"}, {"b", "one"}});
    Append("Planner", "t", {{"a", "2"}, {"b", "two"}});

    Run("Planner", "ALTER TABLE t ADD (c INTEGER DEFAULT 7, INDEX ic (c))");
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,b:2:10,c:7:0");
    EXPECT_EQ(Values("Planner", "t", "b"), "one,two");
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t ADD (c INTEGER)"), 30351);
    Run("Planner", "ALTER TABLE t ADD (IF NOT EXISTS c INTEGER)");

    Run("Planner", "ALTER TABLE t MODIFY (b VARCHAR(20))");
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,b:2:20,c:7:0");
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t MODIFY (z INTEGER)"), 30259);

    // A restructure that cannot build the new table (an index would lose its column) leaves the old one as it was.
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t DROP c"), 30347);
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,b:2:20,c:7:0");
    EXPECT_EQ(Values("Planner", "t", "b"), "one,two");
    // The index has to go first. With `ic` still on `c`, the same ALTER has just failed with
    // 30347.
    Run("Planner", "DROP INDEX t.ic; ALTER TABLE t DROP c");
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,b:2:20");
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t DROP z"), 30349);
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t DROP a,"), 10407);
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t DROP a, 5"), 10406);

    Run("Planner", "ALTER TABLE t RENAME COLUMN a TO id, b TO name");
    EXPECT_EQ(Columns("Planner", "t"), "id:7:0,name:2:20");
    Run("Planner", "ALTER TABLE t RENAME TO u");
    Run("Planner", "RENAME TABLE u TO v");
    EXPECT_FALSE(Exists("Planner", "t"));
    EXPECT_EQ(Values("Planner", "v", "name"), "one,two");
    EXPECT_EQ(Values("Planner", "v", "id"), "1,2");
}

TEST_F(SQLTest, CreateAndDropIndex) {
    Run("MEMORY", "CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    Run("MEMORY", "CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE)");
    // ASC and CASE spell out the defaults, so `iy` reads back as a plain index with both lists
    // empty.
    Run("MEMORY", "CREATE INDEX iy ON MEMORY t (b ASC CASE)");
    EXPECT_EQ(Indexes("MEMORY", "t"), "ix(a;b/a/b/2),iy(b///0)");
    Run("MEMORY", "DROP INDEX t.ix");
    EXPECT_EQ(Indexes("MEMORY", "t"), "iy(b///0)");

    // 30267, 30268 and 30269 are also what the index elements inside CREATE TABLE raise. `ix` was
    // dropped above, so no case can fail merely because the name is taken.
    const TCodeCase errors[] = {
        {"CREATE INDEX ix t (a)", 30270},
        {"CREATE INDEX ix 'x' t (a)", 30270},
        {"CREATE INDEX ix AT t (a)", 30271},
        {"CREATE INDEX ix ON t a", 30273},
        {"CREATE INDEX 5 ON t (a)", 30269},
        {"CREATE UNIQUE 'x'", 30267},
        {"CREATE UNIQUE TABLE", 30268},
        {"CREATE INDEX ix ON t (5)", 30274},
        {"CREATE INDEX ix ON t (a, PASSWORD x)", 30275},
        {"CREATE INDEX ix ON t (PASSWORD 'x' a)", 30276},
        {"CREATE INDEX ix ON t (a 5)", 30276},
        {"DROP INDEX ix", 30498},
        {"DROP INDEX t.nosuch", 20021},
    };
    for (const TCodeCase& c : errors) EXPECT_EQ(CodeOf("MEMORY", c.sql), c.code) << c.sql;
}

TEST_F(SQLTest, TableOfAnotherFileWithPassword) {
    TOAKDatabase* other = DiskDatabase("Other", "secret");
    other->Close();
    const AnsiString file = FileOf("Other.OAK");
    TOAKSession* session = DefaultSession();
    std::vector<AnsiString> opened;
    // Records the databases that open while the commands run, leaving out `Planner`, which is
    // opened under this handler too.
    session->SetOnDBNotify([&](TOAKDatabaseEvent event, TOAKDatabase* database) {
        if (event == dbOpen && database->GetDatabaseName() != "Planner") opened.push_back(database->GetDatabaseName());
    });
    DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE '" + file + "'.t PASSWORD 'secret' (a INTEGER, b INTEGER)");
    Run("Planner", "CREATE INDEX ib ON '" + file + "'.t PASSWORD 'secret' (b)");
    // The password may also stand inside the column list; the statements around this one give it
    // after the table's name.
    Run("Planner", "CREATE INDEX ia ON '" + file + "'.t (a, PASSWORD 'secret')");
    Run("Planner", "DROP INDEX '" + file + "'.t.ia PASSWORD 'secret'");
    // The handler holds a reference to the local `opened`, so it must not outlive this test.
    // Removing it here also keeps the INSERT and SELECT below out of the list, whose last entry
    // must come from an index command.
    session->SetOnDBNotify(nullptr);
    Run("Planner", "INSERT INTO '" + file + "'.t PASSWORD 'secret' VALUES (1, 10), (2, 20)");
    // The rows are read through the table's cursor alone, which goes before the private database does.
    EXPECT_EQ(Rows("Planner", "SELECT a FROM '" + file + "'.t PASSWORD 'secret' WHERE b = 20"), "2");
    EXPECT_FALSE(Exists("Planner", "t")) << "the table went to the other file";
    // The table command names its temporary database "ExternalDb...", the index commands "TEMP_DB...".
    ASSERT_GE(opened.size(), 4u);
    EXPECT_EQ(opened.front().substr(0, 10), "ExternalDb");
    EXPECT_EQ(opened.back().substr(0, 7), "TEMP_DB");
    for (int i = 0; i < session->GetDatabaseCount(); ++i)
        EXPECT_EQ(session->GetDatabase(i)->GetDatabaseName().find("TEMP"), AnsiString::npos) << "gone afterwards";

    Run("MEMORY", "CREATE TABLE m (a INTEGER)");
    Run("Planner", "CREATE INDEX im ON MEMORY m (a); DROP TABLE MEMORY gone");
    EXPECT_EQ(Indexes("MEMORY", "m"), "im(a///0)") << "MEMORY names the in-memory database from any query";

    other->Open();
    // `ia` was created and dropped through the file's path, so only `ib` remains when the file is
    // opened by its own component.
    EXPECT_EQ(Indexes("Other", "t"), "ib(b///0)");
    EXPECT_EQ(CodeOf("Planner", "DROP TABLE '" + file + "'.t PASSWORD 'wrong'"), 30445);
    EXPECT_TRUE(Exists("Other", "t")) << "a wrong password changes nothing";
}

TEST_F(SQLTest, TransactionsReachTheDatabaseComponent) {
    TOAKDatabase* database = DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (a INTEGER)");
    Run("Planner", "START TRANSACTION");
    EXPECT_TRUE(database->GetInTransaction());
    Append("Planner", "t", {{"a", "1"}});
    // The refused second start leaves the first transaction open, with its row still pending for
    // the ROLLBACK below.
    EXPECT_THROW(Run("Planner", "START TRANSACTION"), EDatabaseError) << "the component's own error passes";
    // Structure changes are refused inside a transaction with the engine's code and change nothing.
    EXPECT_EQ(CodeOf("Planner", "DROP TABLE t"), 20183);
    EXPECT_EQ(CodeOf("Planner", "RENAME TABLE t TO u"), 20181);
    EXPECT_TRUE(Exists("Planner", "t"));
    Run("Planner", "ROLLBACK");
    EXPECT_FALSE(database->GetInTransaction());
    // The row posted after START TRANSACTION is gone, so SQL and the table component work in the
    // same transaction.
    EXPECT_EQ(Values("Planner", "t"), "");

    Run("Planner", "START TRANSACTION");
    Append("Planner", "t", {{"a", "2"}});
    Run("Planner", "COMMIT FLUSH");
    EXPECT_EQ(Values("Planner", "t"), "2");
    Run("Planner", "START TRANSACTION; COMMIT");
    EXPECT_FALSE(database->GetInTransaction());
}
