// Queries run end to end through the query component: parsing, operator trees, joins, set operations, INSERT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "testing/db/OAKSQLFixture.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/data/DataSource.h"
#include "platform/data/Params.h"

namespace {

struct TSelectCodeCase {
    const char* sql;
    int32_t code;
};

class SelectTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        DiskDatabase("Db");
    }
    // The rows of the query: fields joined with "|", NULL as "-", rows joined with ",".
    std::string Rows(const AnsiString& sql) { return SQLTest::Rows("Db", sql); }
    std::string Names(const AnsiString& sql) {
        auto query = Query("Db", sql);
        query->Open();
        std::string s;
        for (int i = 0; i < query->GetFieldCount(); ++i)
            s += (i ? "," : "") + std::string(query->GetFields().GetField(i)->GetFieldName());
        return s;
    }
    int32_t QueryCode(const AnsiString& sql) {
        return NativeErrorOf([&] { Query("Db", sql)->Open(); });
    }
    void Kids() {
        Run("Db", "CREATE TABLE t (a INTEGER, b VARCHAR(10))");
        Run("Db", "INSERT INTO t VALUES (3, 'c'), (1, 'a'), (2, 'b'), (2, 'bb'), (NULL, 'n')");
    }
};

}  // namespace

TEST_F(SelectTest, OneTableThroughOpen) {
    Kids();
    EXPECT_EQ(Rows("SELECT * FROM t ORDER BY b"), "1|a,2|b,2|bb,3|c,-|n");
    EXPECT_EQ(Rows("SELECT a FROM t WHERE a > 1 ORDER BY a DESC"), "3,2,2");
    EXPECT_EQ(Rows("SELECT DISTINCT a FROM t WHERE a IS NOT NULL ORDER BY 1"), "1,2,3");
    EXPECT_EQ(Rows("SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1"), "2|2");
    EXPECT_EQ(Rows("SELECT a + 1 AS c FROM t WHERE a = 1"), "2");
    EXPECT_EQ(Rows("SELECT a + 1 AS c, COUNT(*) AS n FROM t GROUP BY c ORDER BY c"), "-|1,2|1,3|2,4|1");
    EXPECT_EQ(Names("SELECT a, a FROM t"), "a,a_1");
    EXPECT_EQ(Rows("SELECT a, a FROM t WHERE a = 3"), "3|3");
    EXPECT_EQ(Rows("SELECT b AS x FROM t WHERE x = 'bb'"), "bb");
}

TEST_F(SelectTest, TopWindows) {
    Run("Db", "CREATE TABLE n (v INTEGER)");
    for (int i = 1; i <= 20; ++i) Run("Db", AnsiString("INSERT INTO n VALUES (") + std::to_string(i) + ")");
    EXPECT_EQ(Rows("SELECT TOP 3 v FROM n ORDER BY v"), "1,2,3");
    EXPECT_EQ(Rows("SELECT TOP 10, 5 * FROM n ORDER BY v"), "5,6,7,8,9,10,11,12,13,14");
    EXPECT_EQ(Rows("SELECT TOP 3, 5 v * 2 AS w FROM n ORDER BY v"), "10,12,14");
    auto query = Query("Db", "SELECT TOP :n v FROM n ORDER BY v");
    query->ParamByName("n")->SetAsInteger(2);
    query->Open();
    EXPECT_EQ(query->GetRecordCount(), 2);
}

TEST_F(SelectTest, ParseErrors) {
    Kids();
    const TSelectCodeCase cases[] = {
        {"SELECT a t", 30184},
        {"SELECT FROM t", 30164},
        {"SELECT TOP x FROM t", 30158},
        {"SELECT TOP 1, x a FROM t", 30159},
        {"SELECT a, FROM t", 30163},
        {"SELECT a FROM t UNION a", 30194},
        {"SELECT a INTO x FROM t UNION SELECT a FROM t", 20272},
        {"SELECT a FROM t ORDER a", 30188},
        {"SELECT a FROM t ORDER BY", 30191},
        {"SELECT a FROM t GROUP a", 30185},
        {"SELECT a FROM t GROUP BY a + 1", 10412},
        {"SELECT a FROM t x y", 20260},
        {"SELECT a FROM t ORDER BY 3", 20243},
        {"SELECT a FROM t ORDER BY zz", 30195},
        {"SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM t", 30193},
    };
    for (const TSelectCodeCase& c : cases) EXPECT_EQ(QueryCode(c.sql), c.code) << c.sql;
}

// A command cut short after WHERE or ON names the place where it ends.
TEST_F(SelectTest, CommandEndingAfterItsConditionWord) {
    Kids();
    const char* const commands[] = {
        "SELECT * FROM t WHERE",
        "UPDATE t SET a = 1 WHERE",
        "DELETE FROM t WHERE",
        "SELECT * FROM t x JOIN t y ON",
    };
    for (const char* sql : commands) {
        std::string message;
        try {
            Run("Db", sql);
        } catch (const EOAKException& e) {
            EXPECT_EQ(e.GetNativeError(), 30118) << sql;
            message = e.GetMessage();
        }
        EXPECT_EQ(message.rfind("Unexpected end of SQL command found at line 1, column ", 0), 0u)
            << sql << ": " << message;
        EXPECT_EQ(message.find("Arguments are invalid"), std::string::npos) << sql << ": " << message;
    }
}

TEST_F(SelectTest, IntoTables) {
    Kids();
    Run("Db", "SELECT * INTO MEMORY r FROM t");
    EXPECT_EQ(Values("MEMORY", "r"), "3,1,2,2,NULL");
    Run("Db", "SELECT a INTO r2 FROM t WHERE a > 1");
    EXPECT_EQ(Values("Db", "r2"), "3,2,2");
}

TEST_F(SelectTest, LiveResultOfOneTable) {
    Kids();
    auto query = Query("Db", "SELECT * FROM t");
    query->SetRequestLive(true);
    query->Open();
    EXPECT_FALSE(query->GetReadOnly());
    query->Append();
    query->FieldByName("a")->SetAsInteger(9);
    query->Post();
    query->Close();
    EXPECT_EQ(Rows("SELECT a FROM t WHERE a = 9"), "9");
    auto joined = Query("Db", "SELECT * FROM t x, t y WHERE x.a = y.a");
    joined->SetRequestLive(true);
    joined->Open();
    EXPECT_TRUE(joined->GetReadOnly());
}

// A query that cannot change its rows takes them from the index key where the key holds every selected column
// whole; texts longer than the key's prefix, NULLs, other columns and a live result still read the records.
TEST_F(SelectTest, RowsOfAnIndexKey) {
    Run("Db", "CREATE TABLE k (a INTEGER, b VARCHAR(40), c VARCHAR(5))");
    Run("Db", "CREATE INDEX kb ON k (b)");
    Run("Db",
        "INSERT INTO k VALUES (1, 'pear', 'x'), (2, NULL, 'y'), (3, 'a text much longer than the key prefix', 'z'), "
        "(4, 'Apple', 'w'), (5, 'a text much longer than the key prefiy', 'v'), (6, 'pear', 'u')");
    const std::string order =
        "-,a text much longer than the key prefix,a text much longer than the key prefiy,"
        "Apple,pear,pear";
    EXPECT_EQ(Rows("SELECT b FROM k ORDER BY b"), order);
    EXPECT_EQ(Rows("SELECT b, a FROM k ORDER BY b"),
              "-|2,a text much longer than the key prefix|3,a text much longer than the key prefiy|5,Apple|4,pear|1,"
              "pear|6");
    EXPECT_EQ(Rows("SELECT b FROM k WHERE a > 3 ORDER BY b"), "a text much longer than the key prefiy,Apple,pear");
    auto live = Query("Db", "SELECT b FROM k ORDER BY b");
    live->SetRequestLive(true);
    live->Open();
    live->Last();
    live->Edit();
    live->FieldByName("b")->SetAsString("plum");
    live->Post();
    live->Close();
    EXPECT_EQ(Rows("SELECT a, b, c FROM k WHERE a = 6"), "6|plum|u");
}

// The sort an ORDER BY without an index makes carries the columns the query shows in its keys, and rows read along
// it take them from there: a change of such a column alone, made while the sort is kept, is read at once; a text longer than
// a key's prefix and a NULL come whole.
TEST_F(SelectTest, RowsOfASortFollowChangesOfTheColumnsItCarries) {
    Run("Db", "CREATE TABLE s (a INTEGER, b VARCHAR(40), c VARCHAR(40))");
    Run("Db",
        "INSERT INTO s VALUES (1, 'pear', 'x'), (2, NULL, NULL), (3, 'apple', 'z'), "
        "(4, 'pear', 'a text much longer than the key prefix')");
    auto sorted = Query("Db", "SELECT c, a FROM s ORDER BY b");
    sorted->Prepare();
    const auto rows = [&] {
        std::string read;
        sorted->Open();
        for (sorted->First(); !sorted->GetEof(); sorted->Next())
            read += (read.empty() ? "" : ",") + std::string(sorted->FieldByName("c")->GetAsString()) + "|" +
                    std::string(sorted->FieldByName("a")->GetAsString());
        sorted->Close();
        return read;
    };
    EXPECT_EQ(rows(), "|2,z|3,x|1,a text much longer than the key prefix|4");
    Run("Db", "UPDATE s SET c = 'q' WHERE a = 1");
    Run("Db", "UPDATE s SET a = 5 WHERE a = 3");
    EXPECT_EQ(rows(), "|2,z|5,q|1,a text much longer than the key prefix|4");
    // Another query of the same order, showing other columns, while the prepared one keeps its sort.
    EXPECT_EQ(Rows("SELECT a, b FROM s ORDER BY b"), "2|-,5|apple,1|pear,4|pear");
    EXPECT_EQ(Rows("SELECT b, c FROM s ORDER BY c DESC"),
              "apple|z,pear|q,pear|a text much longer than the key prefix,-|-");
}

// Rows taken from the index key come in order through many leaves, forwards and backwards, where the steps that stay
// on a leaf and those that read the record (texts past the key's prefix) alternate, and a walk goes on from its
// row after rows are deleted and added around it.
TEST_F(SelectTest, RowsOfAnIndexKeyWalkBothWaysAcrossLeaves) {
    Run("Db", "CREATE TABLE w (id INTEGER, b VARCHAR(40))");
    Run("Db", "CREATE INDEX wb ON w (b)");
    const auto text = [](int32_t n) {
        char b[64];
        std::snprintf(b, sizeof b, n % 7 == 0 ? "%05d a tail past the prefix of the key" : "%05d", n);
        return std::string(b);
    };
    constexpr int32_t kRows = 1500;
    std::string rows;
    for (int32_t i = 0; i < kRows; ++i) {
        const int32_t n = (i * 7919) % kRows;
        rows += (rows.empty() ? "(" : ", (") + std::to_string(i) + ", '" + text(n) + "')";
    }
    Run("Db", "INSERT INTO w VALUES " + rows);
    std::vector<std::string> ordered;
    for (int32_t n = 0; n < kRows; ++n) ordered.push_back(text(n));

    auto query = Query("Db", "SELECT b FROM w ORDER BY b");
    query->Open();
    TField* b = query->FieldByName("b");
    std::vector<std::string> forward, backward;
    for (query->First(); !query->GetEof(); query->Next()) forward.push_back(b->GetAsString());
    for (query->Last(); !query->GetBof(); query->Prior()) backward.insert(backward.begin(), b->GetAsString());
    EXPECT_EQ(forward, ordered);
    EXPECT_EQ(backward, ordered);

    query->First();
    for (int32_t i = 0; i < 1000; ++i) query->Next();
    ASSERT_EQ(b->GetAsString(), text(1000));
    Run("Db", "DELETE FROM w WHERE b = '" + text(1001) + "' OR b = '" + text(999) + "'");
    Run("Db", "INSERT INTO w VALUES (-1, '" + text(1000) + "x'), (-2, '00998x')");
    std::vector<std::string> rest;
    for (query->Next(); !query->GetEof(); query->Next()) rest.push_back(b->GetAsString());
    std::vector<std::string> wanted{text(1000) + "x"};
    for (int32_t n = 1002; n < kRows; ++n) wanted.push_back(text(n));
    EXPECT_EQ(rest, wanted);
    std::vector<std::string> all;
    for (int32_t n = 0; n < kRows; ++n) {
        if (n != 999 && n != 1001) all.push_back(text(n));
        if (n == 998) all.push_back("00998x");
        if (n == 1000) all.push_back(text(1000) + "x");
    }
    std::vector<std::string> back;
    for (query->Last(); !query->GetBof(); query->Prior()) back.insert(back.begin(), b->GetAsString());
    EXPECT_EQ(back, all);
}

// Rows read ahead from an index's leaves for a walk give way to whatever happens between its steps: a turn back
// part way along them, a change of a row ahead through another statement, a jump to a bookmark, a delete.
TEST_F(SelectTest, RowsReadAheadFromIndexLeavesGiveWayBetweenSteps) {
    Run("Db", "CREATE TABLE r (id INTEGER, b VARCHAR(40))");
    Run("Db", "CREATE INDEX rb ON r (b)");
    const auto text = [](int32_t n) {
        char b[16];
        std::snprintf(b, sizeof b, "%05d", n);
        return std::string(b);
    };
    constexpr int32_t kRows = 1200;
    std::string rows;
    for (int32_t i = 0; i < kRows; ++i)
        rows += (rows.empty() ? "(" : ", (") + std::to_string(i) + ", '" + text((i * 7919) % kRows) + "')";
    Run("Db", "INSERT INTO r VALUES " + rows);

    auto query = Query("Db", "SELECT b FROM r ORDER BY b");
    query->Open();
    TField* b = query->FieldByName("b");
    const auto next = [&](int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) query->Next();
        return b->GetAsString();
    };
    query->First();
    ASSERT_EQ(next(20), text(20));
    for (int32_t i = 0; i < 3; ++i) query->Prior();
    EXPECT_EQ(b->GetAsString(), text(17));
    EXPECT_EQ(next(1), text(18));
    Run("Db", "UPDATE r SET b = '" + text(22) + "x' WHERE b = '" + text(22) + "'");
    EXPECT_EQ(next(3), text(21));
    EXPECT_EQ(next(1), text(22) + "x");
    TBookmark mark = query->GetBookmark();
    EXPECT_EQ(next(300), text(322));
    query->GotoBookmark(mark);
    query->FreeBookmark(mark);
    EXPECT_EQ(next(1), text(23));
    Run("Db", "DELETE FROM r WHERE b = '" + text(24) + "'");
    EXPECT_EQ(next(1), text(25));
    int32_t rest = 0;
    for (query->Next(); !query->GetEof(); query->Next()) ASSERT_EQ(b->GetAsString(), text(26 + rest++));
    EXPECT_EQ(rest, kRows - 26);
}

// Two walks over one index that read different columns, their steps taken in turn: each row is filled for its own
// walk's columns, from the key where it holds them and from the record where it does not.
TEST_F(SelectTest, WalksOverOneIndexReadingDifferentColumns) {
    Run("Db", "CREATE TABLE v (id INTEGER, b VARCHAR(40))");
    Run("Db", "CREATE INDEX vb ON v (b)");
    std::string rows;
    for (int32_t i = 0; i < 600; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, i % 5 == 0 ? "%04d a tail past the prefix of the key" : "%04d", (i * 37) % 600);
        rows += (rows.empty() ? "(" : ", (") + std::to_string((i * 37) % 600) + ", '" + b + "')";
    }
    Run("Db", "INSERT INTO v VALUES " + rows);
    auto keyOnly = Query("Db", "SELECT b FROM v ORDER BY b");
    auto withID = Query("Db", "SELECT b, id FROM v ORDER BY b");
    keyOnly->Open();
    withID->Open();
    int32_t n = 0;
    for (keyOnly->First(), withID->First(); !keyOnly->GetEof() && !withID->GetEof();
         keyOnly->Next(), withID->Next(), ++n) {
        const std::string b = keyOnly->FieldByName("b")->GetAsString();
        ASSERT_EQ(withID->FieldByName("b")->GetAsString(), b) << n;
        ASSERT_EQ(std::stoi(b), n);
        ASSERT_FALSE(withID->FieldByName("id")->GetIsNull()) << n;
        ASSERT_EQ(withID->FieldByName("id")->GetAsInteger(), n);
    }
    EXPECT_EQ(n, 600);
    EXPECT_TRUE(keyOnly->GetEof() && withID->GetEof());
}

// Rows taken from the key of an index on the last column of tables whose null flags fill a whole byte or spill into
// a second one: the column read keeps its values and nulls.
TEST_F(SelectTest, RowsOfAnIndexKeyOnTheLastOfManyColumns) {
    for (const int32_t columns : {8, 9, 17}) {
        SCOPED_TRACE(columns);
        const std::string table = "m" + std::to_string(columns);
        std::string create = "CREATE TABLE " + table + " (";
        for (int32_t i = 1; i < columns; ++i) create += "c" + std::to_string(i) + " INTEGER, ";
        Run("Db", create + "fruit VARCHAR(10))");
        Run("Db", "CREATE INDEX " + table + "fruit ON " + table + " (fruit)");
        std::string values;
        for (const char* fruit : {"'pear'", "NULL", "'apple'", "'fig'"}) {
            std::string row = "(";
            for (int32_t i = 1; i < columns; ++i) row += std::to_string(i) + ", ";
            values += (values.empty() ? "" : ", ") + row + fruit + ")";
        }
        Run("Db", "INSERT INTO " + table + " VALUES " + values);
        EXPECT_EQ(Rows("SELECT fruit FROM " + table + " ORDER BY fruit"), "-,apple,fig,pear");
    }
}

// An index built over the rows a table holds (sorted once) orders them as one kept while they were inserted: nulls,
// empty texts, accents and case, texts longer than the key prefix that share it, equal keys by record, each
// direction and case option, and keys led by a number.
TEST_F(SelectTest, IndexOverExistingRowsOrdersAsOneBuiltRowByRow) {
    // The rows as they come, then with every text opening alike (and no nulls), so that the keys share a prefix.
    // Texts cut to fit the key's prefix as well, so that every key holds its whole text.
    for (const auto& [prefix, cut] :
         {std::pair<std::string, size_t>{"", 40}, {"Topic ", 40}, {"", 19}, {"Topic ", 19}}) {
        SCOPED_TRACE("prefix '" + prefix + "' cut " + std::to_string(cut));
        std::string rows;
        for (int32_t i = 0; i < 1200; ++i) {
            const int32_t n = (i * 7919) % 1200;
            char b[64];
            switch (i % 8) {
                case 0: std::snprintf(b, sizeof b, "Activity %05d", n); break;
                case 1: std::snprintf(b, sizeof b, "%s", prefix.empty() ? "NULL" : "tw\xe9nty"); break;
                case 2: std::snprintf(b, sizeof b, "a long text sharing the first twenty %d", n % 40); break;
                case 3: std::snprintf(b, sizeof b, "A LONG TEXT SHARING THE FIRST TWENTY %d", n % 40); break;
                case 4: std::snprintf(b, sizeof b, "a long text sharing the first tw\xe9nty"); break;
                case 5: b[0] = 0; break;
                case 6: std::snprintf(b, sizeof b, i % 16 < 8 ? "co-op %d" : "CO-OP %d", n % 30); break;
                default: std::snprintf(b, sizeof b, "Activit\xe9 %d", n % 60); break;
            }
            const std::string value = prefix.empty() && i % 8 == 1 ? "NULL" : "'" + (prefix + b).substr(0, cut) + "'";
            rows +=
                (rows.empty() ? "(" : ", (") + std::to_string(n % 9) + ", " + std::to_string(i) + ", " + value + ")";
        }
        // In memory, and (once) on disk, where the rows are read a page at a time.
        for (const char* db : {"MEMORY", "Db"})
            for (const char* columns : {"(b)", "(b DESC)", "(b NOCASE)", "(b DESC NOCASE)", "(a DESC, b)", "(b, a)"}) {
                if (std::string(db) == "Db" && (!prefix.empty() || cut == 40)) continue;
                SCOPED_TRACE(std::string(db) + columns);
                Run(db, "CREATE TABLE x (a INTEGER, id INTEGER, b VARCHAR(40))");
                Run(db, AnsiString("CREATE INDEX ix ON x ") + columns);
                Run(db, "INSERT INTO x VALUES " + rows);
                Run(db, "CREATE TABLE y (a INTEGER, id INTEGER, b VARCHAR(40))");
                Run(db, "INSERT INTO y VALUES " + rows);
                Run(db, AnsiString("CREATE INDEX iy ON y ") + columns);
                const auto walk = [&](const char* table, const char* index) {
                    auto t = Table(db, table);
                    t->SetIndexName(index);
                    t->Open();
                    std::string ids;
                    for (t->First(); !t->GetEof(); t->Next()) ids += t->FieldByName("id")->GetAsString() + ",";
                    return ids;
                };
                const std::string rowByRow = walk("x", "ix");
                EXPECT_EQ(std::count(rowByRow.begin(), rowByRow.end(), ','), 1200);
                EXPECT_EQ(walk("y", "iy"), rowByRow);
                Run(db, "DROP TABLE x");
                Run(db, "DROP TABLE y");
            }
    }
}

namespace {

// Left and right tables with duplicate keys on both sides, NULL keys and a row without a partner on each side.
class JoinTest : public SelectTest {
protected:
    void SetUp() override {
        SelectTest::SetUp();
        Run("Db", "CREATE TABLE l (id INTEGER, lv VARCHAR(5))");
        Run("Db", "CREATE TABLE r (id INTEGER, rv VARCHAR(5), seq AUTOINC)");
        Run("Db", "INSERT INTO l VALUES (1, 'l1'), (2, 'l2a'), (2, 'l2b'), (NULL, 'ln'), (4, 'l4')");
        Run("Db", "INSERT INTO r (id, rv) VALUES (2, 'r2a'), (2, 'r2b'), (1, 'r1'), (NULL, 'rn'), (3, 'r3')");
        Run("Db", "CREATE TABLE e (id INTEGER)");
    }
};

}  // namespace

TEST_F(JoinTest, EveryKindOverDuplicateAndNullKeys) {
    const std::string inner = "l1|r1,l2a|r2a,l2a|r2b,l2b|r2a,l2b|r2b";
    const struct {
        const char* sql;
        std::string expected;
    } cases[] = {
        {"SELECT lv, rv FROM l JOIN r ON l.id = r.id ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l INNER JOIN r ON r.id = l.id ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l, r WHERE l.id = r.id ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l, r WHERE r.id = l.id ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l JOIN r USING (id) ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l NATURAL JOIN r ORDER BY lv, rv", inner},
        {"SELECT lv, rv FROM l LEFT JOIN r ON l.id = r.id ORDER BY lv, rv", inner + ",l4|-,ln|-"},
        {"SELECT lv, rv FROM l RIGHT JOIN r ON l.id = r.id ORDER BY rv, lv",
         "l1|r1,l2a|r2a,l2b|r2a,l2a|r2b,l2b|r2b,-|r3,-|rn"},
        {"SELECT lv, rv FROM l FULL JOIN r ON l.id = r.id ORDER BY lv, rv", "-|r3,-|rn," + inner + ",l4|-,ln|-"},
        {"SELECT lv, rv, seq FROM l LEFT JOIN r ON l.id = r.id WHERE lv = 'l4'", "l4|-|-"},
        {"SELECT lv, rv FROM l JOIN r ON l.id = r.id AND rv <> 'r2a' ORDER BY lv, rv", "l1|r1,l2a|r2b,l2b|r2b"},
        {"SELECT lv, rv FROM l JOIN r ON l.id < r.id ORDER BY lv, rv", "l1|r2a,l1|r2b,l1|r3,l2a|r3,l2b|r3"},
        {"SELECT lv, rv FROM l LEFT JOIN r ON l.id = r.id AND rv = 'r2b' ORDER BY lv, rv",
         "l1|-,l2a|r2b,l2b|r2b,l4|-,ln|-"},
        {"SELECT COUNT(*) FROM l, r", "25"},
        {"SELECT COUNT(*) FROM l CROSS JOIN r", "25"},
        {"SELECT COUNT(*) FROM l, e", "0"},
        {"SELECT COUNT(*) FROM l LEFT JOIN e ON l.id = e.id", "5"},
        {"SELECT COUNT(*) FROM e FULL JOIN l ON l.id = e.id", "5"},
        {"SELECT lv FROM l JOIN e ON l.id = e.id", ""},
        {"SELECT x.lv, y.lv FROM l x, l y WHERE x.id = y.id AND x.lv < y.lv", "l2a|l2b"},
        // a table joined to itself under an alias: its own name means the side without the alias
        {"SELECT l.lv, y.lv FROM l JOIN l y ON l.id = y.id AND l.lv < y.lv", "l2a|l2b"},
        {"SELECT y.lv, l.lv FROM l y, l WHERE l.lv = 'l1' AND y.lv = 'l4'", "l4|l1"},
        {"SELECT l.lv, y.lv FROM l, l y WHERE y.id > l.id AND l.lv = 'l2a'", "l2a|l4"},
        {"SELECT lv, z.rv FROM l JOIN (SELECT id, rv FROM r WHERE id > 1) z ON l.id = z.id ORDER BY lv, rv",
         "l2a|r2a,l2a|r2b,l2b|r2a,l2b|r2b"},
    };
    for (const auto& c : cases) {
        std::string rows;
        EXPECT_EQ(NativeErrorOf([&] { rows = Rows(c.sql); }), 0) << c.sql;
        EXPECT_EQ(rows, c.expected) << c.sql;
    }
    EXPECT_EQ(Names("SELECT * FROM l JOIN r ON l.id = r.id"), "id,lv,id_1,rv,seq");
}

// UPPER or LOWER over a column compares as it does over one table, whatever index the join looks at: case counts.
TEST_F(JoinTest, UpperOrLowerOverAColumnKeepsItsCaseInTheCondition) {
    Run("Db", "INSERT INTO l VALUES (2, 'L2C'), (2, 'l2C')");
    const struct {
        const char* condition;
        int32_t rows;  // of l's four rows with id 2
    } cases[] = {
        {"UPPER(lv) = 'l2c'", 0}, {"UPPER(lv) = 'L2C'", 2},  {"LOWER(lv) = 'L2C'", 0},
        {"UPPER(lv) <= 'l2c'", 2}, {"UPPER(lv) > 'l2c'", 2}, {"'l2a' = LOWER(lv)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string where = std::string(" WHERE l.id = 2 AND ") + c.condition;
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM l" + where), std::to_string(c.rows));
        // Each of them meets r's two rows with id 2.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM l JOIN r ON l.id = r.id" + where), std::to_string(2 * c.rows));
    }
}

TEST_F(JoinTest, DistinctOverAJoinKeepsEveryDistinctRow) {
    // The join still reads its key column: nothing it drops before joining may depend on the visible columns alone.
    Run("Db", "CREATE TABLE a (k INTEGER, v INTEGER)");
    Run("Db", "CREATE TABLE b (k INTEGER, w INTEGER)");
    Run("Db", "INSERT INTO a VALUES (1, 7), (2, 7)");
    Run("Db", "INSERT INTO b VALUES (1, 5), (2, 6)");
    EXPECT_EQ(Rows("SELECT DISTINCT vv, w FROM (SELECT k, v * 1 AS vv FROM a) s JOIN b ON s.k = b.k ORDER BY w"),
              "7|5,7|6");
    EXPECT_EQ(Rows("SELECT DISTINCT v FROM a JOIN b ON a.k = b.k"), "7");
    EXPECT_EQ(Rows("SELECT lv FROM l JOIN r ON l.id = r.id ORDER BY rv DESC, lv"), "l2a,l2b,l2a,l2b,l1");
}

TEST_F(JoinTest, JoinErrors) {
    const TSelectCodeCase cases[] = {
        {"SELECT * FROM l JOIN r USING (nope)", 10331},
        {"SELECT * FROM l JOIN r USING (lv)", 10332},
        {"SELECT * FROM l x, l y WHERE id = y.id", 10404},
        {"SELECT * FROM l x, l y WHERE x.id = id", 10405},
        {"SELECT * FROM l JOIN r ON l.id = r.id AND nope = 1", 20270},
    };
    for (const TSelectCodeCase& c : cases) EXPECT_EQ(QueryCode(c.sql), c.code) << c.sql;
}

TEST_F(SelectTest, SetOperations) {
    Run("Db", "CREATE TABLE u (a INTEGER, b VARCHAR(5))");
    Run("Db", "CREATE TABLE v (b VARCHAR(5), a INTEGER)");
    Run("Db", "CREATE TABLE w (a INTEGER)");
    Run("Db", "CREATE TABLE z (a INTEGER)");
    Run("Db", "INSERT INTO u VALUES (1, 'x'), (2, 'y'), (2, 'y'), (NULL, 'n')");
    Run("Db", "INSERT INTO v VALUES ('y', 2), ('q', 3)");
    Run("Db", "INSERT INTO w VALUES (2), (3)");
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT a FROM u UNION ALL SELECT a FROM w", "1,2,2,-,2,3"},
        {"SELECT a FROM u UNION SELECT a FROM w ORDER BY 1", "-,1,2,3"},
        {"SELECT a FROM u INTERSECT SELECT a FROM w", "2"},
        {"SELECT a FROM u EXCEPT SELECT a FROM w ORDER BY a", "-,1"},
        {"SELECT a FROM u MINUS SELECT a FROM z ORDER BY a", "-,1,2"},
        {"SELECT a FROM u INTERSECT SELECT a FROM z", ""},
        {"SELECT a FROM w UNION ALL SELECT a FROM u INTERSECT SELECT a FROM w", "2,3,2"},
        {"SELECT a, b FROM u UNION CORRESPONDING SELECT b, a FROM v ORDER BY a", "-|n,1|x,2|y,3|q"},
        {"SELECT a, b FROM u UNION CORRESPONDING BY (b) SELECT b, a FROM v ORDER BY b", "n,q,x,y"},
        {"SELECT a, b FROM u UNION SELECT a FROM w ORDER BY 1", "-,1,2,3"},
        {"(SELECT a FROM w) UNION (SELECT a FROM w)", "2,3"},
        {"SELECT * FROM (SELECT a FROM u UNION SELECT a FROM w) s WHERE s.a > 1 ORDER BY a", "2,3"},
    };
    for (const auto& c : cases) {
        std::string rows;
        EXPECT_EQ(NativeErrorOf([&] { rows = Rows(c.sql); }), 0) << c.sql;
        EXPECT_EQ(rows, c.expected) << c.sql;
    }
    EXPECT_EQ(QueryCode("SELECT a FROM u UNION CORRESPONDING BY (q) SELECT a FROM w"), 10339);
    EXPECT_EQ(QueryCode("SELECT a FROM u UNION CORRESPONDING SELECT b FROM v"), 10339);
}

TEST_F(SelectTest, InsertRows) {
    Run("Db", "CREATE TABLE t (a INTEGER, b VARCHAR(5), PRIMARY KEY (a))");
    EXPECT_EQ(Run("Db", "INSERT INTO t VALUES (1, 'a'), (2, 'b')"), 2);
    EXPECT_EQ(Run("Db", "INSERT INTO t (b, a) VALUES ('c', 3)"), 1);
    const TSelectCodeCase cases[] = {
        {"INSERT t VALUES (1)", 30206},
        {"INSERT INTO t (a, b) VALUES (1)", 20259},
        // Every row is checked, and before anything is written.
        {"INSERT INTO t (a, b) VALUES (7, 'x'), (8)", 20259},
        {"INSERT INTO t VALUES (7, 'x'), (8, 'y', 'z')", 20259},
        {"INSERT INTO t (a) SELECT a, b FROM t", 20259},
        {"INSERT INTO t VALUES (1, 'dup')", 0},
        {"INSERT INTO t VALUES (4, 'x' 'y')", 30212},
        {"INSERT INTO t (a) (SELECT a FROM t) x", 20260},
        {"INSERT INTO t VALUES 4", 30214},
    };
    for (const TSelectCodeCase& c : cases) {
        if (c.code != 0) {
            EXPECT_EQ(CodeOf("Db", c.sql), c.code) << c.sql;
        }
    }
    EXPECT_EQ(Values("Db", "t"), "1,2,3");
    EXPECT_EQ(CodeOf("Db", "INSERT INTO t VALUES (1, 'dup')"), 30319) << "the primary key refuses the row";
    Run("Db", "CREATE TABLE s (a INTEGER, b VARCHAR(5))");
    EXPECT_EQ(Run("Db", "INSERT INTO s SELECT * FROM t"), 3);
    EXPECT_EQ(Run("Db", "INSERT INTO s (SELECT a + 10, b FROM t WHERE a > 1)"), 2);
    EXPECT_EQ(Run("Db", "INSERT INTO s (b) SELECT b FROM t WHERE a = 1"), 1);
    EXPECT_EQ(Run("Db", "INSERT INTO s SELECT * FROM s"), 6);
    EXPECT_EQ(Values("Db", "s"), "1,2,3,12,13,NULL,1,2,3,12,13,NULL");
    Run("Db", "START TRANSACTION; INSERT INTO t VALUES (9, 'r'); ROLLBACK");
    EXPECT_EQ(Values("Db", "t"), "1,2,3");

    auto query = Query("Db", "INSERT INTO s (a) VALUES (:p)");
    EXPECT_EQ(NativeErrorOf([&] { query->ExecSQL(); }), 30356);
    try {
        Query("Db", "INSERT INTO s (a) VALUES (:p)")->ExecSQL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("FieldName='a'"), std::string::npos) << e.what();
    }
}

TEST_F(SelectTest, InsertSelectWritesTheRowsTheSelectShows) {
    // An empty text is a value, not a NULL, also in a column that refuses NULL.
    Run("Db", "CREATE TABLE s (a INTEGER, b VARCHAR(5) NOT NULL, c VARCHAR(5), d FLOAT)");
    Run("Db", "INSERT INTO s VALUES (1, '', '', 1.5), (2, 'x', NULL, NULL)");
    Run("Db", "CREATE TABLE t (a INTEGER, b VARCHAR(5), c VARCHAR(5), d FLOAT)");
    const std::string shown = Rows("SELECT * FROM s");
    ASSERT_EQ(shown, "1|||1.5,2|x|-|-");
    EXPECT_EQ(Run("Db", "INSERT INTO t SELECT * FROM s"), 2);
    EXPECT_EQ(Rows("SELECT * FROM t"), shown);
    EXPECT_EQ(Rows("SELECT a FROM t WHERE c IS NULL"), "2");
    EXPECT_EQ(Run("Db", "INSERT INTO t SELECT * FROM s ORDER BY a DESC"), 2);
    EXPECT_EQ(Rows("SELECT a FROM t WHERE c IS NULL"), "2,2");
    // Columns in another order, of other sizes and types, one left to its default; a NULL written over a default.
    Run("Db", "CREATE TABLE u (n INTEGER DEFAULT 7, d FLOAT DEFAULT 9, b VARCHAR(1), a LARGEINT, c VARCHAR(5))");
    EXPECT_EQ(Run("Db", "INSERT INTO u (c, a, b, d) SELECT b, a, b, d FROM s"), 2);
    EXPECT_EQ(Rows("SELECT * FROM u"), "7|1.5||1|,7|-|x|2|x");
    // The rows go in in the order the SELECT gives them, an index's order too, not the source table's own.
    Run("Db", "CREATE TABLE o (a INTEGER, k VARCHAR(5))");
    Run("Db", "CREATE INDEX ok ON o (k)");
    Run("Db", "INSERT INTO o VALUES (1, 'c'), (2, 'a'), (3, 'b')");
    Run("Db", "CREATE TABLE w (a INTEGER, k VARCHAR(5))");
    EXPECT_EQ(Run("Db", "INSERT INTO w SELECT * FROM o ORDER BY k"), 3);
    EXPECT_EQ(Rows("SELECT a FROM w"), "2,3,1");

    // MEMO and BLOB values, also into the table they come from, which gets the rows it held before.
    Run("Db", "CREATE TABLE m (a INTEGER, b VARCHAR(5) NOT NULL, m MEMO, o BLOB)");
    Run("Db", "INSERT INTO m VALUES (1, '', 'line one', NULL), (2, 'x', NULL, 'bytes')");
    const std::string held = Rows("SELECT * FROM m");
    ASSERT_EQ(held, "1||line one|-,2|x|-|bytes");
    EXPECT_EQ(Run("Db", "INSERT INTO m SELECT * FROM m"), 2);
    EXPECT_EQ(Rows("SELECT * FROM m"), held + "," + held);
    Run("Db", "CREATE TABLE v (a INTEGER, b VARCHAR(5), m MEMO, o BLOB)");
    EXPECT_EQ(Run("Db", "INSERT INTO v SELECT * FROM m WHERE a = 1"), 2);
    EXPECT_EQ(Rows("SELECT * FROM v"), "1||line one|-,1||line one|-");
}

TEST_F(SelectTest, ParametersOfEachTypeReachTheRows) {
    Run("Db",
        "CREATE TABLE p (i INTEGER, l LARGEINT, f FLOAT, s VARCHAR(10), d DATE, t TIME, dt TIMESTAMP, "
        "o BLOB, b BOOLEAN, m MEMO)");
    auto insert = Query("Db", "INSERT INTO p VALUES (:i, :l, :f, :s, :d, :t, :dt, :o, :b, :m)");
    insert->ParamByName("i")->SetAsInteger(-7);
    insert->ParamByName("l")->SetValue(Variant(int64_t(1) << 40));
    insert->ParamByName("f")->SetAsFloat(2.5);
    insert->ParamByName("s")->SetAsString("text");
    insert->ParamByName("d")->SetAsDate(46023.0);
    insert->ParamByName("t")->SetAsTime(0.75);
    insert->ParamByName("dt")->SetAsDateTime(46023.25);
    insert->ParamByName("o")->SetAsBlob(AnsiString("a\0b\xff", 4));
    insert->ParamByName("b")->SetAsBoolean(true);
    insert->ParamByName("m")->SetAsMemo("line one\r\nline two");
    insert->ExecSQL();
    EXPECT_EQ(insert->GetRowsAffected(), 1);

    auto p = Table("Db", "p");
    p->Open();
    EXPECT_EQ(p->FieldByName("i")->GetAsInteger(), -7);
    EXPECT_EQ(p->FieldByName("l")->GetAsLargeInt(), int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(p->FieldByName("f")->GetAsFloat(), 2.5);
    EXPECT_EQ(p->FieldByName("s")->GetAsString(), "text");
    EXPECT_DOUBLE_EQ(p->FieldByName("d")->GetAsDateTime(), 46023.0);
    EXPECT_NEAR(p->FieldByName("t")->GetAsDateTime(), 0.75, 1e-8);
    EXPECT_NEAR(p->FieldByName("dt")->GetAsDateTime(), 46023.25, 1e-8);
    EXPECT_EQ(p->FieldByName("o")->GetAsString(), AnsiString("a\0b\xff", 4));
    EXPECT_TRUE(p->FieldByName("b")->GetAsBoolean());
    EXPECT_EQ(p->FieldByName("m")->GetAsString(), "line one\r\nline two");

    // A SELECT finds the row through parameters of the same types.
    auto select = Query("Db", "SELECT m FROM p WHERE t = :t AND dt = :dt AND b = :b");
    select->ParamByName("t")->SetAsTime(0.75);
    select->ParamByName("dt")->SetAsDateTime(46023.25);
    select->ParamByName("b")->SetAsBoolean(true);
    select->Open();
    EXPECT_EQ(select->GetRecordCount(), 1);
}

TEST_F(SelectTest, ShortParameterNamesThatAreWordsOfTheLanguage) {
    Run("Db",
        "CREATE TABLE k (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER, f INTEGER, g INTEGER, "
        "h INTEGER, i INTEGER, j INTEGER, k INTEGER, l INTEGER, m INTEGER, n INTEGER)");
    const std::vector<AnsiString> names = {"d",  "t",  "ts", "dt", "b",  "m",  "o",
                                           "as", "in", "is", "or", "on", "to", "by"};
    AnsiString sql = "INSERT INTO k VALUES (";
    for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", :" : ":") + names[i];
    auto insert = Query("Db", sql + ")");
    for (size_t i = 0; i < names.size(); ++i) insert->ParamByName(names[i])->SetAsInteger(static_cast<int32_t>(i));
    insert->ExecSQL();
    EXPECT_EQ(Rows("SELECT * FROM k"), "0|1|2|3|4|5|6|7|8|9|10|11|12|13");
}

TEST_F(SelectTest, ParametersFromAMasterDataSourceReachTheRows) {
    Kids();
    Run("Db", "CREATE TABLE copy (a INTEGER, b VARCHAR(10))");
    auto master = Table("Db", "t");
    master->Open();
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    // Each run takes the master's current row: a row written, and a detail query over it.
    auto insert = Query("Db", "INSERT INTO copy VALUES (:a, :b)");
    insert->SetDataSource(&source);
    for (master->First(); !master->GetEof(); master->Next()) insert->ExecSQL();
    EXPECT_EQ(Rows("SELECT a, b FROM copy"), "3|c,1|a,2|b,2|bb,-|n");
    auto detail = Query("Db", "SELECT b FROM copy WHERE a = :a");
    detail->SetDataSource(&source);
    master->First();
    detail->Open();
    EXPECT_EQ(detail->FieldByName("b")->GetAsString(), "c");
}

TEST_F(SelectTest, DeleteRows) {
    Kids();
    EXPECT_EQ(Run("Db", "DELETE FROM t WHERE a > 1"), 3);
    EXPECT_EQ(Rows("SELECT a, b FROM t"), "1|a,-|n");
    EXPECT_EQ(Run("Db", "DELETE FROM t WHERE a = 100"), 0);
    // A script goes on after the DELETE; inside a transaction ROLLBACK brings the rows back.
    Run("Db", "START TRANSACTION; DELETE FROM t; INSERT INTO t VALUES (5, 'e'); ROLLBACK");
    EXPECT_EQ(Rows("SELECT a, b FROM t"), "1|a,-|n");
    EXPECT_EQ(Run("Db", "DELETE FROM t"), 2);
    EXPECT_EQ(Rows("SELECT a FROM t"), "");
    EXPECT_EQ(CodeOf("Db", "DELETE"), 30224);
    EXPECT_EQ(CodeOf("Db", "DELETE FROM"), 30183);
}

// Inside a transaction a DELETE empties whole record pages; the walk goes on from the page after the one that left
// the table.
TEST_F(SelectTest, DeleteEmptyingPagesInsideATransaction) {
    Run("Db", "CREATE TABLE d (n INTEGER, s VARCHAR(8))");
    Run("Db",
        "INSERT INTO d VALUES (0, 'ant'), (1, 'Bee'), (2, 'cat'), (3, NULL), (4, 'dog'), (5, 'ant'), (6, 'Elk'), "
        "(7, 'fox'), (8, NULL), (9, 'gnu'), (10, 'cat'), (11, 'hen'), (12, 'Ibis'), (13, 'jay'), (14, 'kea'), "
        "(NULL, 'owl'), (NULL, NULL)");
    Run("Db", "CREATE TABLE t (id INTEGER, k INTEGER, s VARCHAR(8), v INTEGER, r FLOAT)");
    Run("Db", "INSERT INTO t SELECT a.n * 20 + b.n, a.n, b.s, a.n * b.n - 40, b.n / 4.0 FROM d a, d b");
    for (const char* end : {"ROLLBACK", "COMMIT"}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(Run("Db", AnsiString("START TRANSACTION; DELETE FROM t WHERE k IS NULL OR s IS NULL; ") + end), 79);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), end[0] == 'R' ? "289" : "210");
    }
}

TEST_F(SelectTest, CountsPerGroupReadFromAnIndexAgreeWithTheRows) {
    // Enough rows for the counts to be taken from an index on the grouping column where one is there.
    const auto fill = [&](const char* table, const std::function<std::string(int)>& value) {
        Run("Db", "START TRANSACTION");
        for (int start = 0; start < 2400; start += 200) {
            std::string insert = std::string("INSERT INTO ") + table + " VALUES ";
            for (int i = start; i < start + 200; ++i) insert += (i > start ? ", (" : "(") + value(i) + ")";
            Run("Db", insert.c_str());
        }
        Run("Db", "COMMIT");
    };
    static const char* const keys[12] = {"cd", "cd", "cd", "cd", "cd", "CD", "CD", "CD", "md", "md", "md", "x"};
    Run("Db", "CREATE TABLE g (k VARCHAR(4), n INTEGER)");
    fill("g", [](int i) { return "'" + std::string(keys[i % 12]) + "', " + std::to_string(i); });
    Run("Db", "CREATE TABLE h (k INTEGER)");
    fill("h", [](int i) { return std::to_string((i * 7) % 600); });
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT k, COUNT(*) FROM g GROUP BY k", "cd|1000,CD|600,md|600,x|200"},
        {"SELECT k, COUNT(*) AS c FROM g GROUP BY k HAVING COUNT(*) > 300 ORDER BY c DESC, k", "cd|1000,CD|600,md|600"},
        {"SELECT k FROM g GROUP BY k", "cd,CD,md,x"},
        {"SELECT k, COUNT(*), SUM(n) FROM g WHERE n < 24 GROUP BY k", "cd|10|80,CD|6|72,md|6|90,x|2|34"},
        // Small groups: the rows are read.
        {"SELECT COUNT(*) FROM h GROUP BY k HAVING COUNT(*) <> 4", ""},
        {"SELECT k, COUNT(*) FROM h WHERE k < 3 GROUP BY k", "0|4,1|4,2|4"},
    };
    std::vector<std::string> unindexed;
    for (const auto& [sql, expected] : cases) {
        unindexed.push_back(Rows(sql));
        EXPECT_EQ(unindexed.back(), expected) << sql;
    }
    Run("Db", "CREATE INDEX gk ON g (k)");
    Run("Db", "CREATE INDEX hk ON h (k)");
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Rows(cases[i].first), unindexed[i]) << cases[i].first;
    // A NULL group leads the index: the rows are read.
    Run("Db", "INSERT INTO g VALUES (NULL, 1), (NULL, 2)");
    EXPECT_EQ(Rows("SELECT k, COUNT(*) FROM g GROUP BY k"), "-|2,cd|1000,CD|600,md|600,x|200");
}
