// Queries run end to end through the query component: parsing, operator trees, joins, set operations, INSERT.
#include <gtest/gtest.h>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/sql/tests/OAKSQLFixture.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"

namespace {

struct TCodeCase {
    const char* sql;
    int32_t code;
};

class SelectTest : public SQLTest {
protected:
    void SetUp() override
    {
        SQLTest::SetUp();
        DiskDatabase("Db");
    }
    // The rows of the query: fields joined with "|", NULL as "-", rows joined with ",".
    std::string Rows(const AnsiString& sql)
    {
        auto query = Query("Db", sql);
        query->Open();
        std::string s;
        for (query->First(); !query->GetEof(); query->Next()) {
            std::string row;
            for (int i = 0; i < query->GetFieldCount(); ++i) {
                TField* field = query->GetFields().GetField(i);
                row += (i ? "|" : "") + (field->GetIsNull() ? std::string("-") : std::string(field->GetAsString()));
            }
            s += (s.empty() ? "" : ",") + row;
        }
        return s;
    }
    std::string Names(const AnsiString& sql)
    {
        auto query = Query("Db", sql);
        query->Open();
        std::string s;
        for (int i = 0; i < query->GetFieldCount(); ++i)
            s += (i ? "," : "") + std::string(query->GetFields().GetField(i)->GetFieldName());
        return s;
    }
    int32_t QueryCode(const AnsiString& sql)
    {
        return NativeErrorOf([&] { Query("Db", sql)->Open(); });
    }
    void Kids()
    {
        Run("Db", "CREATE TABLE t (a INTEGER, b VARCHAR(10))");
        Run("Db", "INSERT INTO t VALUES (3, 'c'), (1, 'a'), (2, 'b'), (2, 'bb'), (NULL, 'n')");
    }
};

}  // namespace

TEST_F(SelectTest, OneTableThroughOpen)
{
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

TEST_F(SelectTest, TopWindows)
{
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

TEST_F(SelectTest, ParseErrors)
{
    Kids();
    const TCodeCase cases[] = {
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
    for (const TCodeCase& c : cases)
        EXPECT_EQ(QueryCode(c.sql), c.code) << c.sql;
}

TEST_F(SelectTest, IntoTables)
{
    Kids();
    Run("Db", "SELECT * INTO MEMORY r FROM t");
    EXPECT_EQ(Values("MEMORY", "r"), "3,1,2,2,NULL");
    Run("Db", "SELECT a INTO r2 FROM t WHERE a > 1");
    EXPECT_EQ(Values("Db", "r2"), "3,2,2");
}

TEST_F(SelectTest, LiveResultOfOneTable)
{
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
