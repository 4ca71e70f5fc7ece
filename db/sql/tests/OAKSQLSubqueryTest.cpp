// Subqueries inside expressions: scalar, IN, EXISTS and quantified comparisons, correlated or not, in each command.
#include <gtest/gtest.h>

#include "db/sql/OAKExprNodeSubquery.h"
#include "db/storage/OAKException.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

class SubqueryTest : public SQLTest {
protected:
    // Runs before each test, so each one starts with the same rows. Row 4 of t has a NULL in a,
    // which no comparison below picks. The b value 'x' appears in rows 1 and 3. In u, key 1
    // appears twice and one key is NULL. Table e stays empty for the cases over no rows. Changing
    // a row here shifts expected results throughout the file.
    void SetUp() override {
        SQLTest::SetUp();
        DiskDatabase("Db");
        Run("Db",
            "CREATE TABLE t (id INTEGER, a INTEGER, b VARCHAR(10));"
            "INSERT INTO t VALUES (1, 10, 'x'), (2, 20, 'y'), (3, 30, 'x'), (4, NULL, 'z');"
            "CREATE TABLE u (k INTEGER, v INTEGER);"
            "INSERT INTO u VALUES (1, 100), (1, 101), (3, 300), (NULL, 5);"
            "CREATE TABLE e (k INTEGER)");
    }
    std::string Rows(const AnsiString& sql) { return SQLTest::Rows("Db", sql); }
    // Building the query and opening it both happen inside the lambda, so an error raised at
    // either stage is returned as its code.
    int32_t QueryCode(const AnsiString& sql) {
        return NativeErrorOf([&] { Query("Db", sql)->Open(); });
    }
};

// In rows, a comma separates records, a bar separates fields and a dash stands for NULL:
// "1|101,2|-" is two records of two fields. An empty string means no records.
struct TRowsCase {
    const char* sql;
    const char* rows;
};

// Two expectations differ from standard SQL and are the dialect being pinned down. NOT IN over
// rows that include a NULL still returns ids 2 and 4, where the standard gives none. A comparison
// with ALL over no rows is FALSE, where the standard makes it TRUE.
TEST_F(SubqueryTest, EachKindAnswersOverItsRows) {
    // Some results traced: MIN(v) above 10 is 100, minus 85 leaves 15, so a > 15 keeps ids 2 and
    // 3. For ALL over v - 90 with v > 100 the values are 11 and 210, and no a exceeds 210. In the
    // correlated AVG, group 'x' averages (10 + 30) / 2 = 20, so only id 3 with 30 is above it; 'y'
    // compares 20 with itself.
    const TRowsCase cases[] = {
        // scalar: a value, and NULL in a select list when there is no row
        {"SELECT id, (SELECT MAX(v) FROM u) FROM t WHERE id = 1", "1|300"},
        {"SELECT id, (SELECT k FROM e) FROM t WHERE id = 1", "1|-"},
        {"SELECT id FROM t WHERE a > (SELECT MIN(v) FROM u WHERE v > 10) - 85 ORDER BY id", "2,3"},
        {"SELECT id FROM t WHERE a = (SELECT v - 90 FROM u WHERE v = 100)", "1"},
        // IN and NOT IN: TRUE when the rows hold the value, else FALSE; a NULL among them changes nothing
        {"SELECT id FROM t WHERE id IN (SELECT k FROM u) ORDER BY id", "1,3"},
        {"SELECT id FROM t WHERE id NOT IN (SELECT k FROM u WHERE k IS NOT NULL) ORDER BY id", "2,4"},
        {"SELECT id FROM t WHERE id NOT IN (SELECT k FROM u) ORDER BY id", "2,4"},
        {"SELECT id FROM t WHERE a IN (SELECT v FROM u) ORDER BY id", ""},
        {"SELECT id FROM t WHERE b IN (SELECT b FROM t WHERE id = 3) ORDER BY id", "1,3"},
        // EXISTS, also with extra parentheses
        {"SELECT id FROM t WHERE EXISTS (SELECT k FROM u) AND id = 2", "2"},
        {"SELECT id FROM t WHERE NOT EXISTS ((SELECT k FROM e)) AND id = 2", "2"},
        {"SELECT id FROM t WHERE EXISTS (SELECT k FROM e)", ""},
        // quantified comparisons; over no rows both are FALSE
        {"SELECT id FROM t WHERE a > ALL (SELECT v - 90 FROM u WHERE v > 100) ORDER BY id", ""},
        {"SELECT id FROM t WHERE a >= ALL (SELECT a FROM t WHERE a IS NOT NULL) ORDER BY id", "3"},
        {"SELECT id FROM t WHERE a < ANY (SELECT a FROM t WHERE a IS NOT NULL) ORDER BY id", "1,2"},
        {"SELECT id FROM t WHERE a = SOME (SELECT v / 10 FROM u) ORDER BY id", "1,3"},
        {"SELECT id FROM t WHERE a > ALL (SELECT k FROM e)", ""},
        {"SELECT id FROM t WHERE a > ANY (SELECT k FROM e)", ""},
        // correlated: the inner query sees the outer row, by qualified and plain names
        {"SELECT id, (SELECT COUNT(*) FROM u WHERE u.k = t.id) FROM t ORDER BY id", "1|2,2|0,3|1,4|0"},
        {"SELECT id FROM t WHERE EXISTS (SELECT v FROM u WHERE k = id) ORDER BY id", "1,3"},
        {"SELECT id FROM t x WHERE a > (SELECT AVG(a) FROM t y WHERE y.b = x.b) ORDER BY id", "3"},
        {"SELECT id FROM t WHERE 101 IN (SELECT v FROM u WHERE u.k = t.id)", "1"},
        // two levels down, naming the outermost table
        {"SELECT id FROM t WHERE EXISTS (SELECT k FROM u WHERE EXISTS (SELECT k FROM e WHERE k = 0) OR "
         "v IN (SELECT t.id * 100 FROM e)) ORDER BY id",
         ""},
        {"SELECT id FROM t WHERE EXISTS (SELECT k FROM u WHERE u.k = 1 AND u.v IN "
         "(SELECT v FROM u z WHERE z.v = t.id + 99)) ORDER BY id",
         "1,2"},
        // in a join's WHERE, and as a FROM item's own condition
        {"SELECT t.id, u.v FROM t, u WHERE t.id = u.k AND u.v > (SELECT MIN(v) FROM u WHERE k = 1) ORDER BY 1",
         "1|101,3|300"},
        {"SELECT s.id FROM (SELECT id, a FROM t WHERE id IN (SELECT k FROM u)) s ORDER BY 1", "1,3"},
        // in a join's ON, naming the joined tables, for inner and outer joins
        {"SELECT t.id, u.v FROM t JOIN u ON t.id = u.k AND EXISTS (SELECT k FROM u z WHERE z.k = t.id AND z.v > u.v)",
         "1|100"},
        {"SELECT t.id, u.v FROM t JOIN u ON u.v > (SELECT MIN(z.v) FROM u z WHERE z.k = t.id) ORDER BY 1, 2",
         "1|101,1|300"},
        {"SELECT t.id, u.v FROM t JOIN u ON t.id = u.k AND u.v IN (SELECT v FROM u z WHERE z.v > t.a * 10) ORDER BY 2",
         "1|101"},
        {"SELECT t.id, u.v FROM t LEFT JOIN u ON t.id = u.k AND u.v IN (SELECT z.v FROM u z WHERE z.k = t.id AND "
         "z.v > 100) ORDER BY 1",
         "1|101,2|-,3|300,4|-"},
    };
    for (const TRowsCase& c : cases) {
        std::string rows;
        // The code is checked apart from the rows because a failed query leaves rows empty, which
        // would otherwise pass for a case that expects no records.
        EXPECT_EQ(NativeErrorOf([&] { rows = Rows(c.sql); }), 0) << c.sql;
        EXPECT_EQ(rows, c.rows) << c.sql;
    }
}

// A scalar subquery in a comparison must give exactly one row: none is 20249 and the four rows of
// u are 20247. In a select list, by contrast, no row yields NULL, as the test above shows. More
// than one column is 20246 for both IN and scalar use.
TEST_F(SubqueryTest, ShapeErrors) {
    struct TCase {
        const char* sql;
        int32_t code;
    } const cases[] = {
        {"SELECT id FROM t WHERE a = (SELECT k FROM e)", 20249},
        {"SELECT id FROM t WHERE a = (SELECT v FROM u)", 20247},
        {"SELECT id FROM t WHERE a IN (SELECT k, v FROM u)", 20246},
        {"SELECT id, (SELECT k, v FROM u) FROM t", 20246},
        {"SELECT id FROM t WHERE EXISTS (SELECT k FROM u", 30059},
        {"SELECT id FROM t WHERE EXISTS ((SELECT k FROM u) AND (a = 1))", 30492},
        {"SELECT id FROM t WHERE a > ALL 3", 30502},
        {"SELECT id FROM t WHERE a IN (SELECT FROM u)", 30164},
        {"SELECT id FROM t WHERE a IN (SELECT k FROM nowhere)", 10303},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryCode(c.sql), c.code) << c.sql;
}

TEST_F(SubqueryTest, RunsOncePerStatementUnlessCorrelated) {
    // The counter is static and keeps its value between queries, so only differences mean
    // anything. A fresh reading is taken before each query to leave out the runs of the one before
    // it.
    int64_t before = TOAKExprNodeSubquery::GetRunCount();
    EXPECT_EQ(Rows("SELECT id FROM t WHERE a IN (SELECT v / 10 FROM u) ORDER BY id"), "1,3");
    EXPECT_EQ(TOAKExprNodeSubquery::GetRunCount() - before, 1);
    before = TOAKExprNodeSubquery::GetRunCount();
    EXPECT_EQ(Rows("SELECT id, (SELECT MAX(v) FROM u) FROM t ORDER BY id"), "1|300,2|300,3|300,4|300");
    EXPECT_EQ(TOAKExprNodeSubquery::GetRunCount() - before, 1);
    before = TOAKExprNodeSubquery::GetRunCount();
    EXPECT_EQ(Rows("SELECT id FROM t WHERE EXISTS (SELECT v FROM u WHERE u.k = t.id) ORDER BY id"), "1,3");
    // The inner query depends on t.id, and the four rows of t have four different ids, so nothing
    // can be reused.
    EXPECT_EQ(TOAKExprNodeSubquery::GetRunCount() - before, 4);
    // Once for each outer value: the fourth row repeats the first's.
    before = TOAKExprNodeSubquery::GetRunCount();
    EXPECT_EQ(Rows("SELECT id, (SELECT COUNT(*) FROM t AS o WHERE o.b = t.b) FROM t ORDER BY id"), "1|2,2|1,3|2,4|1");
    // The outer b values are x, y, x and z. Three distinct values give three runs, while each of
    // the four rows still gets its own count.
    EXPECT_EQ(TOAKExprNodeSubquery::GetRunCount() - before, 3);
}

TEST_F(SubqueryTest, FilterTextRefusesSubqueries) {
    auto table = Table("Db", "t");
    table->SetFilterText("a IN (SELECT k FROM u)");
    // Setting the text stays outside the lambda, so 30500 has to come from switching the filter on
    // or from opening the table. An exception from SetFilterText itself would fail the test.
    EXPECT_EQ(NativeErrorOf([&] {
                  table->SetFiltered(true);
                  table->Open();
              }),
              30500);
}

}  // namespace
