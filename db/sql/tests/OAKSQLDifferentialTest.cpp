// Differential check: the same scripts run through the query component on a disk database and through SQLite;
// each query's rows (sorted, NULL as "NULL") must agree. Only behaviour both dialects share is compared: integer
// and text columns, no NULL compared with a constant, no case-insensitive IN or BETWEEN.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/db/OAKSQLFixture.h"
#include "platform/data/Fields.h"

namespace {

const char* const kSetup[] = {
    "CREATE TABLE p (id INTEGER, grp VARCHAR(4), v INTEGER)",
    "CREATE TABLE q (id INTEGER, w INTEGER)",
};

const char* const kQueries[] = {
    "SELECT id, grp, v FROM p",
    "SELECT id FROM p WHERE v > 50 AND grp = 'b'",
    "SELECT grp, COUNT(*), SUM(v), MIN(v), MAX(v) FROM p GROUP BY grp",
    "SELECT grp, COUNT(v) FROM p GROUP BY grp HAVING COUNT(*) > 30",
    "SELECT DISTINCT grp FROM p",
    "SELECT p.id, q.w FROM p JOIN q ON p.id = q.id",
    "SELECT p.id, q.w FROM p, q WHERE p.id = q.id AND q.w > 10",
    "SELECT p.id, q.w FROM p LEFT JOIN q ON p.id = q.id",
    "SELECT p.id, q.w FROM p LEFT JOIN q ON p.v = q.w",
    "SELECT COUNT(*) FROM p CROSS JOIN q",
    "SELECT id FROM p UNION SELECT id FROM q",
    "SELECT id FROM p UNION ALL SELECT id FROM q",
    "SELECT v FROM p INTERSECT SELECT w FROM q",
    "SELECT v FROM p EXCEPT SELECT w FROM q",
    "SELECT x.id, y.id FROM p x JOIN p y ON x.v = y.v AND x.id < y.id",
    "SELECT id, w FROM q",
};

std::string Text(const unsigned char* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : "NULL"; }

class DifferentialTest : public SQLTest {
protected:
    void SetUp() override
    {
        SQLTest::SetUp();
        DiskDatabase("Diff");
        ASSERT_EQ(sqlite3_open(":memory:", &Lite), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(Lite);
        SQLTest::TearDown();
    }
    void Both(const std::string& sql)
    {
        Run("Diff", sql);
        ASSERT_EQ(sqlite3_exec(Lite, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    std::vector<std::string> Ours(const std::string& sql)
    {
        auto query = Query("Diff", sql);
        query->Open();
        std::vector<std::string> rows;
        for (query->First(); !query->GetEof(); query->Next()) {
            std::string row;
            for (int i = 0; i < query->GetFieldCount(); ++i) {
                TField* field = query->GetFields().GetField(i);
                row += (i ? "|" : "") + (field->GetIsNull() ? std::string("NULL") : std::string(field->GetAsString()));
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<std::string> Theirs(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Lite, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::vector<std::string> rows;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row += (i ? "|" : "") + Text(sqlite3_column_text(statement, i));
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    sqlite3* Lite = nullptr;
};

}  // namespace

TEST_F(DifferentialTest, QueriesAgreeWithTheReferenceEngine)
{
    for (const char* sql : kSetup)
        Both(sql);
    // Some hundreds of rows with NULLs and repeated keys, made the same way in both.
    for (int i = 0; i < 240; ++i) {
        const std::string v = i % 17 == 0 ? "NULL" : std::to_string((i * 37) % 101);
        const std::string grp = i % 23 == 0 ? "NULL" : "'" + std::string(1, static_cast<char>('a' + i % 4)) + "'";
        Both("INSERT INTO p VALUES (" + std::to_string(i % 150) + ", " + grp + ", " + v + ")");
        if (i % 3 == 0)
            Both("INSERT INTO q VALUES (" + (i % 31 == 0 ? std::string("NULL") : std::to_string(i / 2)) + ", " +
                 std::to_string(i % 60) + ")");
    }
    Both("INSERT INTO q SELECT id + 1000, v FROM p WHERE grp = 'c'");
    EXPECT_EQ(Ours("SELECT id FROM p").size(), 240u);
    EXPECT_GT(Ours("SELECT p.id FROM p JOIN q ON p.id = q.id").size(), 50u);
    for (const char* sql : kQueries)
        EXPECT_EQ(Ours(sql), Theirs(sql)) << sql;
}
