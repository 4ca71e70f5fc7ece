// The query component: preparation, parameters (own, from a master and through the form stream), running scripts
// with ExecSQL, the provider calls, and its place among the database component's datasets.
#include <gtest/gtest.h>

#include <memory>

#include "db/components/OAKQuery.h"
#include "db/components/OAKSession.h"
#include "db/sql/OAKSQLProcessor.h"
#include "testing/db/OAKSQLFixture.h"
#include "db/storage/OAKException.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using QueryTest = SQLTest;

// Takes one query through its states: the row count is -1 until a first run sets it and then
// outlives the preparation, while the preparation itself lasts until UnPrepare or a changed text
// ends it.
TEST_F(QueryTest, PreparationAndRowsAffected) {
    auto query = Query("MEMORY", "CREATE TABLE a (x INTEGER)");
    EXPECT_EQ(query->GetRowsAffected(), -1) << "before the first run";
    query->ExecSQL();
    EXPECT_TRUE(Exists("MEMORY", "a"));
    EXPECT_TRUE(query->GetPrepared()) << "ExecSQL keeps the preparation";
    EXPECT_EQ(query->GetRowsAffected(), 0) << "the processor's sum";
    query->UnPrepare();
    EXPECT_FALSE(query->GetPrepared());
    EXPECT_EQ(query->GetRowsAffected(), 0) << "kept after unpreparing";

    query->Prepare();
    // A separate list with equal text shows that SetSQL compares the contents, not the list
    // object.
    TStringList same;
    same.SetText(query->GetSQL()->GetText());
    query->SetSQL(&same);
    EXPECT_TRUE(query->GetPrepared()) << "the same text keeps the preparation";
    TStringList other;
    other.SetText("DROP TABLE a");
    query->SetSQL(&other);
    EXPECT_FALSE(query->GetPrepared()) << "a new text unprepares";

    // Each failing call gets a query of its own, so no state carries over. The codes tell apart a
    // text refused by Prepare, an empty text and a statement that lacks its table name.
    EXPECT_EQ(NativeErrorOf([&] { Query("MEMORY", "x")->Prepare(); }), 30142);
    EXPECT_EQ(NativeErrorOf([&] { Query("MEMORY", "")->ExecSQL(); }), 20034);
    EXPECT_EQ(NativeErrorOf([&] { Query("MEMORY", "DROP TABLE")->ExecSQL(); }), 30251) << "engine errors pass";
}

// One preparation serves all three opens, so each open has to pick up both the current parameter
// value and the current rows.
TEST_F(QueryTest, PreparedQueryRunsAgainAtEachOpen) {
    Run("MEMORY", "CREATE TABLE Names (n VARCHAR(20))");
    Append("MEMORY", "Names", {{"n", "First"}});
    Append("MEMORY", "Names", {{"n", "Second"}});
    auto query = Query("MEMORY", "SELECT COUNT(*) FROM Names WHERE n <> :n");
    query->Prepare();
    // Sets the value while the query is closed, opens it and reads the single COUNT(*) field.
    // Excluding "First" leaves one of two rows, while excluding "None" leaves both.
    const auto count = [&](const char* n) {
        query->ParamByName("n")->SetAsString(n);
        query->Open();
        const int32_t rows = query->GetFields().GetField(0)->GetAsInteger();
        query->Close();
        return rows;
    };
    EXPECT_EQ(count("First"), 1);
    EXPECT_EQ(count("None"), 2) << "a new parameter value";
    Append("MEMORY", "Names", {{"n", "Third"}});
    EXPECT_EQ(count("None"), 3) << "a row added between two opens";
    EXPECT_TRUE(query->GetPrepared());
}

TEST_F(QueryTest, ParametersFromTheText) {
    auto query = Query("MEMORY", "CREATE TABLE :name (x VARCHAR(5) DEFAULT \":\")");
    ASSERT_EQ(query->GetParams()->GetCount(), 1) << "a colon between double quotes makes no parameter";
    EXPECT_EQ(query->GetParams()->GetItem(0)->GetName(), "name");
    // The quoted colon must survive the replacing of parameters in the text that is sent on.
    EXPECT_NE(query->GetText().find("\":\""), AnsiString::npos);
    query->ParamByName("name")->SetAsString("Made");
    query->ExecSQL();
    // A row appended without values takes the column's default, so reading ":" back proves that
    // the quoted colon reached the engine unchanged.
    Append("MEMORY", "Made", {});
    EXPECT_EQ(Values("MEMORY", "Made"), ":");

    // A new text keeps the values of the parameters that keep their names.
    query->GetSQL()->SetText("DROP TABLE :name");
    // The value was set under the earlier text; the parameter list is rebuilt on the change, and a
    // parameter found again by name keeps what it held.
    EXPECT_EQ(query->ParamByName("name")->GetAsString(), "Made");
    query->ExecSQL();
    EXPECT_FALSE(Exists("MEMORY", "Made"));

    query->SetParamCheck(false);
    query->GetSQL()->SetText("CREATE TABLE :other (x INTEGER)");
    // The list now disagrees with the text on purpose: it still holds "name" although the text
    // says ":other". The next text set with ParamCheck on brings the two together again.
    ASSERT_EQ(query->GetParams()->GetCount(), 1) << "without ParamCheck the parameters stay";
    EXPECT_EQ(query->GetParams()->GetItem(0)->GetName(), "name");
    query->SetParamCheck(true);
    query->GetSQL()->SetText("DROP TABLE Gone");
    EXPECT_EQ(query->GetParams()->GetCount(), 0) << "a text without a colon names no parameter";
    // The string list ends each line with a line break, including the last one.
    EXPECT_EQ(query->GetText(), "DROP TABLE Gone\r\n");
}

TEST_F(QueryTest, ParametersFromAMasterDataSource) {
    Run("MEMORY", "CREATE TABLE Names (n VARCHAR(20))");
    Append("MEMORY", "Names", {{"n", "First"}});
    Append("MEMORY", "Names", {{"n", "Second"}});
    auto master = Table("MEMORY", "Names");
    master->Open();
    TDataSource source(nullptr);
    source.SetDataSet(master.get());

    auto query = Query("MEMORY", "CREATE TABLE :n (x INTEGER)");
    query->SetDataSource(&source);
    // Nothing sets n here. The run takes it from the field of that name in the master's current
    // row, so the first run creates the table First and, after Next, the second creates Second.
    query->ExecSQL();
    master->Next();
    query->ExecSQL();
    EXPECT_TRUE(Exists("MEMORY", "First"));
    EXPECT_TRUE(Exists("MEMORY", "Second"));
    // If the value counted as bound after a run, the query would keep "First" and the second run
    // would try to create the same table again.
    EXPECT_FALSE(query->ParamByName("n")->GetBound()) << "taken from the master again at each run";

    std::vector<TField*> masterFields;
    std::vector<TField*> detailFields;
    query->GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(masterFields.size(), 1u);
    EXPECT_EQ(masterFields[0], master->FieldByName("n"));

    TDataSource back(nullptr);
    // The source back shows the query itself, so using it as the query's own master would close a
    // loop. The refusal must come from SetDataSource, before anything is opened.
    back.SetDataSet(query.get());
    try {
        query->SetDataSource(&back);
        FAIL() << "a source leading back to the query is refused";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Circular datalinks are not allowed"), std::string::npos);
    }
    query->SetDataSource(nullptr);
}

TEST_F(QueryTest, TextAndParametersTravelWithTheForm) {
    TComponent form(nullptr);
    // The form owns the query and frees it, so the test does not delete it; the copy below is
    // owned the same way.
    auto* query = new TOAKQuery(&form);
    query->SetName("Query1");
    query->SetDatabaseName("MEMORY");
    query->GetSQL()->SetText("CREATE TABLE :name (x INTEGER);\nDROP TABLE :gone");
    query->ParamByName("name")->SetAsString("Kept");
    query->ParamByName("gone")->SetAsInteger(42);
    TMemoryStream stream;
    {
        TWriter writer(stream);
        query->WriteState(writer);
    }

    TComponent copyForm(nullptr);
    auto* copy = new TOAKQuery(&copyForm);
    stream.SetPosition(0);
    {
        TReader reader(stream);
        // The loading state goes on before the properties are read and Loaded follows afterwards,
        // in the order a form's loading uses. Text and parameters arrive as separate properties,
        // and both must be in place once Loaded has run.
        copy->SetLoading(true);
        copy->ReadState(reader);
        // The reader must stop exactly where the writer did; bytes left over would be taken for
        // the next component in a real form.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    }
    copy->Loaded();
    EXPECT_EQ(copy->GetSQL()->GetText(), query->GetSQL()->GetText());
    ASSERT_EQ(copy->GetParams()->GetCount(), 2);
    EXPECT_EQ(copy->ParamByName("name")->GetAsString(), "Kept");
    // The type is checked beside the value, because a 42 stored as text could also be read as an
    // integer.
    EXPECT_EQ(copy->ParamByName("gone")->GetDataType(), ftInteger);
    EXPECT_EQ(copy->ParamByName("gone")->GetAsInteger(), 42);
    EXPECT_EQ(copy->GetText(), query->GetText());

    // Both extra properties are in the stored form.
    stream.SetPosition(0);
    // Walks the same stream a second time as pairs of name and value, skipping the values, to see
    // which properties were written.
    TReader names(stream);
    std::vector<std::string> stored;
    while (!names.EndOfList()) {
        stored.push_back(names.ReadStr());
        names.SkipValue();
    }
    EXPECT_NE(std::find(stored.begin(), stored.end(), "Data"), stored.end());
    EXPECT_NE(std::find(stored.begin(), stored.end(), "ParamData"), stored.end());
}

TEST_F(QueryTest, ProviderCalls) {
    auto query = Query("MEMORY", "SELECT a, b FROM Topic t -- the topics\nWHERE a = 1 ORDER BY a, b DESC");
    // The alias, the comment and the line break after the table name must not become part of the
    // name.
    EXPECT_EQ(query->PSGetTableName(), "Topic");
    // The caller owns the returned definition. For "a, b DESC" it lists both fields as "a;b" and
    // repeats the descending one in its own list.
    std::unique_ptr<TIndexDef> order(query->PSGetDefaultOrder());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetFields(), "a;b");
    EXPECT_EQ(order->GetDescFields(), "b");
    query->PSSetCommandText("");
    EXPECT_NE(query->GetSQL()->GetText().find("Topic"), AnsiString::npos) << "an empty text is ignored";
    query->PSSetCommandText("SELECT * FROM a, b WHERE x = :x");
    EXPECT_EQ(query->PSGetTableName(), "") << "no single table";
    // This text names two tables and has no ORDER BY, so the name is empty and no definition is
    // made.
    EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);

    TParams given;
    given.CreateParam(ftInteger, "x", ptInput)->SetAsInteger(5);
    query->PSSetParams(&given);
    // PSGetParams answers the query's own list, not the one passed in; the given value was copied
    // into the parameter x.
    EXPECT_EQ(query->PSGetParams(), query->GetParams());
    EXPECT_EQ(query->ParamByName("x")->GetAsInteger(), 5);

    // A statement run for the provider goes through a query of its own, freed after the call.
    TOAKDatabase* database = DiskDatabase("Planner");
    auto table = Table("Planner", "Topic");
    EXPECT_EQ(table->PSExecuteStatement("CREATE TABLE Made (x INTEGER)", nullptr), 0);
    EXPECT_TRUE(Exists("Planner", "Made"));
    // Goes through the database's datasets: a query found here would mean that the helper query
    // outlived its call.
    for (int i = 0; i < database->GetDataSetCount(); ++i)
        EXPECT_EQ(dynamic_cast<TOAKQuery*>(database->GetDataSet(i)), nullptr);
    TParams named;
    named.CreateParam(ftString, "t", ptInput)->SetAsString("Made");
    // The parameter stands for the table name, so the statement that runs drops Made.
    table->PSExecuteStatement("DROP TABLE :t", &named);
    EXPECT_FALSE(Exists("Planner", "Made"));
}

TEST_F(QueryTest, DatabaseClosesItsQueriesFirst) {
    TOAKDatabase* database = DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (a INTEGER)");
    auto table = Table("Planner", "t");
    table->Open();
    auto query = Query("Planner", "DROP TABLE t");
    query->Prepare();
    std::vector<std::string> order;
    // Records, at the moment the table closes, whether the query still holds its preparation; only
    // "table after query" shows the right order. The handler refers to locals destroyed before the
    // table, so the table has to be closed within the test, as the database's Close does.
    table->SetBeforeClose([&](TDataSet*) { order.push_back(query->GetPrepared() ? "table" : "table after query"); });
    database->Close();
    EXPECT_FALSE(query->GetPrepared()) << "the query let go of its processor";
    EXPECT_FALSE(table->GetActive());
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "table after query");
}

TEST_F(QueryTest, TableProviderCalls) {
    Run("MEMORY", "CREATE TABLE k (a INTEGER, b VARCHAR(10), PRIMARY KEY (a), UNIQUE INDEX ub (b), INDEX ia (a))");
    for (const char* row : {"1", "2", "3"}) Append("MEMORY", "k", {{"a", row}, {"b", (AnsiString("b") + row).c_str()}});
    auto table = Table("MEMORY", "k");
    std::unique_ptr<TIndexDef> order(table->PSGetDefaultOrder());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetFields(), "a") << "the primary index without a current one";
    table->SetIndexName("ub");
    order.reset(table->PSGetDefaultOrder());
    // With a current index its field replaces that of the primary index as the default order.
    EXPECT_EQ(order->GetFields(), "b");
    // Puts the table back on an index over a, since the key given below is matched against the
    // fields of the current index.
    table->SetIndexFieldNames("a");

    TIndexOptions unique;
    unique.Include(ixUnique);
    // The options act as a filter: one of the three indexes matches ixUnique, and an empty set
    // lets all three through.
    EXPECT_EQ(table->PSGetIndexDefs(unique)->GetCount(), 1);
    EXPECT_EQ(table->PSGetIndexDefs(TIndexOptions())->GetCount(), 3);

    TParams key;
    // The parameter has no name and is matched by position, so 2 applies to a, the first field of
    // the current index.
    key.CreateParam(ftInteger, "", ptInput)->SetAsInteger(2);
    table->PSSetParams(&key);
    // The limit belongs to this table component: another reader of k still sees all three rows,
    // while this one counts one. An empty parameter list lifts the limit again.
    EXPECT_EQ(Values("MEMORY", "k"), "1,2,3");
    EXPECT_EQ(table->GetRecordCount(), 1);
    EXPECT_EQ(table->FieldByName("b")->GetAsString(), "b2");
    TParams none;
    table->PSSetParams(&none);
    EXPECT_EQ(table->GetRecordCount(), 3);
}

namespace {

// A table that hands out cursors on itself.
class TCursorSource : public TOAKTable {
public:
    using TOAKTable::MakeCursor;
    using TOAKTable::TOAKTable;
};

// A query whose result is a cursor on a table, counting how often it is run.
class TCountingQuery : public TOAKQuery {
public:
    using TOAKQuery::TOAKQuery;
    // Not owned. It must be set before the query opens and stay alive as long as the query uses
    // its cursors.
    TCursorSource* Source = nullptr;
    int Runs = 0;

protected:
    // Called when the query needs its result cursor, so Runs counts the runs. The release passes
    // ownership of the new cursor to the caller.
    TOAKCursor* CreateHandle() override {
        ++Runs;
        return Source->MakeCursor().release();
    }
};

}  // namespace

TEST_F(QueryTest, OpenQueryFollowsItsMaster) {
    Run("MEMORY", "CREATE TABLE Names (n VARCHAR(20))");
    Append("MEMORY", "Names", {{"n", "First"}});
    Append("MEMORY", "Names", {{"n", "Second"}});
    auto master = Table("MEMORY", "Names");
    master->Open();
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    TCursorSource result(nullptr);
    result.SetDatabaseName("MEMORY");
    result.SetTableName("Names");
    // The source table is never opened itself; the flag stays set for as long as the query takes
    // cursors from it and is cleared after the query has closed.
    result.SetDBFlag(dbfTableOperation, true);

    TCountingQuery query(nullptr);
    query.Source = &result;
    query.SetDatabaseName("MEMORY");
    query.GetSQL()->SetText("SELECT * FROM Names WHERE n = :n");
    query.SetDataSource(&source);
    query.Open();
    EXPECT_EQ(query.Runs, 1);
    master->Next();
    EXPECT_EQ(query.Runs, 2) << "a scroll of the master runs the query again";
    EXPECT_TRUE(query.GetActive());
    // An open query refuses to be prepared, even though its master may run it again at any scroll.
    EXPECT_EQ(NativeErrorOf([&] { query.Prepare(); }), 30141);
    query.Close();
    master->Next();
    EXPECT_EQ(query.Runs, 2) << "a closed query waits";
    result.SetDBFlag(dbfTableOperation, false);
}

namespace {

// The rows of a query opened and closed again, shown as SQLTest::Rows shows them; an error as "error <code>".
std::string OpenRows(TOAKQuery& query) {
    std::string rows;
    try {
        query.Open();
        for (query.First(); !query.GetEof(); query.Next()) {
            std::string row;
            for (int i = 0; i < query.GetFieldCount(); ++i) {
                TField* field = query.GetFields().GetField(i);
                row += (i ? "|" : "") + (field->GetIsNull() ? std::string("-") : std::string(field->GetAsString()));
            }
            rows += (rows.empty() ? "" : ",") + row;
        }
        query.Close();
    } catch (const EOAKException& e) {
        query.Close();
        return "error " + std::to_string(e.GetNativeError());
    }
    return rows;
}

}  // namespace

TEST_F(QueryTest, APreparedQueryOverOneTableRunsAgainWithNewValues) {
    DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (a INTEGER, s VARCHAR(10))");
    Run("Planner", "CREATE INDEX ta ON t (a)");
    Run("Planner", "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (2, NULL), (3, 'three')");
    auto query = Query("Planner", "SELECT s, a FROM t WHERE a = :a OR s = :s");
    query->Prepare();
    TParam* a = query->ParamByName("a");
    TParam* s = query->ParamByName("s");
    a->SetAsInteger(1);
    s->SetAsString("three");
    // The row 1 matches by a and the row 3 by s, and each is shown once, with s before a as the
    // SELECT lists them.
    EXPECT_EQ(OpenRows(*query), "one|1,three|3");
    query->Open();
    // Kept just to be compared with the cursor of a later open: the same pointer means the
    // prepared cursor was used again instead of a new one being built.
    TOAKCursor* compiled = query->GetCursor();
    query->Close();

    a->SetAsInteger(2);
    s->SetAsString("none");
    EXPECT_EQ(OpenRows(*query), "two|2,-|2") << "new values";
    Run("Planner", "INSERT INTO t VALUES (2, 'again')");
    Run("Planner", "DELETE FROM t WHERE s = 'two'");
    EXPECT_EQ(OpenRows(*query), "-|2,again|2") << "the rows as they are now";
    query->Open();
    EXPECT_EQ(query->GetCursor(), compiled) << "the tree ran again";
    query->Close();

    // A NULL parameter compares as a value, where a number compared three-valued: the text is read again for it.
    Run("Planner", "INSERT INTO t VALUES (NULL, 'nil')");
    a->Clear();
    // With a NULL the comparison a = :a finds the row whose a is NULL, and s = 'none' finds
    // nothing.
    EXPECT_EQ(OpenRows(*query), "nil|-");
    a->SetAsInteger(3);
    s->Clear();
    // Now s is the NULL one: it finds the row (2, NULL), and a = 3 adds the last row.
    EXPECT_EQ(OpenRows(*query), "-|2,three|3");
    // So is a value of another type.
    a->SetAsString("1");
    s->SetAsString("again");
    // The text "1" still finds the integer 1, and "again" finds the row added above.
    EXPECT_EQ(OpenRows(*query), "one|1,again|2");

    // A filter judged on the stored record bytes is planned again for each run's value.
    for (const char* sql : {"SELECT a FROM t WHERE s = :s", "SELECT a FROM t WHERE a = :s"}) {
        auto one = Query("Planner", sql);
        one->Prepare();
        // Picks a value that fits the column the filter names, "one" for s or "1" for a; both lead
        // to the same row, so both texts share the expected results.
        one->ParamByName("s")->SetAsString(std::string(sql).find("s =") != std::string::npos ? "one" : "1");
        EXPECT_EQ(OpenRows(*one), "1") << sql;
        one->ParamByName("s")->SetAsString(std::string(sql).find("s =") != std::string::npos ? "three" : "3");
        EXPECT_EQ(OpenRows(*one), "3") << sql;
    }
}

TEST_F(QueryTest, AnEqualityOnAnIndexWithRepeatedKeysFindsEachRunsRowsInTableOrder) {
    DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (k VARCHAR(10), n INTEGER)");
    Run("Planner", "CREATE INDEX tk ON t (k)");
    std::string insert = "INSERT INTO t VALUES ('b', 1), ('d', 2), ('b', 3), (NULL, 4)";
    // Adds 395 rows under the keys x0 to x96. The key x3 gets the numbers that leave 3 when
    // divided by 97: 100, 197, 294 and 391; 3 itself is not among them because the loop starts at
    // 5.
    for (int i = 5; i < 400; ++i) insert += ", ('x" + std::to_string(i % 97) + "', " + std::to_string(i) + ")";
    // The last row puts a third "b" at the far end of the table, so its rows 1, 3 and 400 are not
    // neighbours. The numbers rise in the order of insertion, so the expected lists are also in
    // table order.
    Run("Planner", insert + ", ('b', 400)");
    auto query = Query("Planner", "SELECT n FROM t WHERE k = :k");
    query->Prepare();
    // A key of three rows (asked twice), keys below, between and above the stored keys, a key of four rows.
    const std::pair<const char*, const char*> cases[] = {
        {"b", "1,3,400"}, {"a", ""}, {"c", ""}, {"d", "2"}, {"z", ""}, {"b", "1,3,400"}, {"x3", "100,197,294,391"}};
    for (const auto& [key, rows] : cases) {
        query->ParamByName("k")->SetAsString(key);
        EXPECT_EQ(OpenRows(*query), rows) << key;
    }
}

TEST_F(QueryTest, APreparedLookupKeepsItsFieldsAndFollowsTheTableAndItsText) {
    DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (k VARCHAR(10), n INTEGER, s VARCHAR(10))");
    Run("Planner", "CREATE INDEX tk ON t (k)");
    std::string insert = "INSERT INTO t VALUES ('b', 1, 'one'), ('d', 2, 'two'), ('b', 3, 'three')";
    // Filler rows whose keys all begin with x, so none of them can turn up in the lookups of b, c
    // and d.
    for (int i = 4; i < 300; ++i) insert += ", ('x" + std::to_string(i % 37) + "', " + std::to_string(i) + ", 'x')";
    Run("Planner", insert);
    auto query = Query("Planner", "SELECT k, n FROM t WHERE k = :k");
    query->Prepare();
    const auto lookup = [&](const char* key) {
        query->ParamByName("k")->SetAsString(key);
        return OpenRows(*query);
    };
    EXPECT_EQ(lookup("b"), "b|1,b|3");
    query->Open();
    // Kept to compare the field objects themselves: a field taken at one open must be the same
    // object at the next, even with a run for another key in between.
    TField* kept = query->FieldByName("n");
    query->Close();
    EXPECT_EQ(lookup("d"), "d|2");
    query->Open();
    EXPECT_EQ(query->FieldByName("n"), kept) << "the fields of the last open come back";
    query->Close();

    // Indexes made and dropped under the prepared query, rows changed and deleted: each run reads them as they are.
    const struct {
        const char* Sql;
        const char* B;
        const char* C;
    } steps[] = {
        {"CREATE INDEX tn ON t (n)", "b|1,b|3", ""},        {"DROP INDEX t.tk", "b|1,b|3", ""},
        {"UPDATE t SET k = 'c' WHERE n = 1", "b|3", "c|1"}, {"CREATE INDEX tk ON t (k)", "b|3", "c|1"},
        {"DELETE FROM t WHERE n = 3", "", "c|1"},           {"INSERT INTO t VALUES ('b', 7, 'seven')", "b|7", "c|1"},
    };
    // The steps build on each other, so their order matters. The update moves row 1 from b to c,
    // the delete of row 3 leaves b empty, and the insert gives it row 7. After the DROP INDEX the
    // lookup must find the same rows without an index on k.
    for (const auto& step : steps) {
        Run("Planner", step.Sql);
        EXPECT_EQ(lookup("b"), step.B) << step.Sql;
        EXPECT_EQ(lookup("c"), step.C) << step.Sql;
    }

    // Another text shows its own columns, and so does the same text prepared again, while another query keeps the
    // table open (its definitions the same).
    auto holder = Query("Planner", "SELECT n FROM t WHERE n = :n");
    holder->Prepare();
    holder->ParamByName("n")->SetAsInteger(1);
    EXPECT_EQ(OpenRows(*holder), "1");
    query->GetSQL()->SetText("SELECT s FROM t WHERE k = :k");
    query->ParamByName("k")->SetAsString("b");
    // After the steps above just the row (b, 7, 'seven') still has the key b.
    EXPECT_EQ(OpenRows(*query), "seven");
    // OpenRows calls no Prepare, so the open that follows has to prepare the query by itself.
    query->UnPrepare();
    EXPECT_EQ(OpenRows(*query), "seven");
}

TEST_F(QueryTest, APreparedQueryReadsAgainWhatAParameterShaped) {
    Run("MEMORY", "CREATE TABLE t (s VARCHAR(10))");
    Run("MEMORY", "INSERT INTO t VALUES ('a_c'), ('abc'), ('a!xc')");
    auto like = Query("MEMORY", "SELECT s FROM t WHERE s LIKE :p ESCAPE :e");
    like->Prepare();
    // With "!" as the escape the underscore stands for itself and only "a_c" matches. With "#" the
    // "!" is an ordinary character and "_" matches any one character, so the same pattern finds
    // "a!xc".
    like->ParamByName("p")->SetAsString("a!_c");
    like->ParamByName("e")->SetAsString("!");
    EXPECT_EQ(OpenRows(*like), "a_c");
    like->ParamByName("e")->SetAsString("#");
    EXPECT_EQ(OpenRows(*like), "a!xc") << "a new escape character";
}

TEST_F(QueryTest, APreparedQueryLetsGoOfItsTableWithItsPreparation) {
    TOAKDatabase* database = DiskDatabase("Planner");
    Run("Planner", "CREATE TABLE t (a INTEGER, s VARCHAR(10))");
    Run("Planner", "INSERT INTO t VALUES (1, 'one'), (2, 'two')");
    auto query = Query("Planner", "SELECT * FROM t WHERE a = :a");
    query->Prepare();
    query->ParamByName("a")->SetAsInteger(1);
    EXPECT_EQ(OpenRows(*query), "1|one");
    // While prepared the query holds its table: the table cannot be changed under it, and the restructure's
    // refusal says so.
    EXPECT_EQ(CodeOf("Planner", "DROP TABLE t"), 20017);
    EXPECT_EQ(CodeOf("Planner", "ALTER TABLE t RENAME COLUMN s TO r"), 20242);
    std::string message;
    try {
        Run("Planner", "ALTER TABLE t ADD (b INTEGER)");
    } catch (const EOAKException& e) {
        // If the statement went through, message would stay empty and the search below would fail,
        // so the test needs no separate check that an error came.
        EXPECT_EQ(e.GetNativeError(), 30347);
        message = e.what();
    }
    EXPECT_NE(message.find("Cannot access table 't' in exclusive mode"), std::string::npos) << message;
    // The refused changes must leave the columns as they were, and the query must still run on its
    // preparation.
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,s:2:10");
    EXPECT_EQ(OpenRows(*query), "1|one");

    // Lets go of the table, so the ALTER and the DROP refused before now go through.
    query->UnPrepare();
    Run("Planner", "ALTER TABLE t ADD (b INTEGER)");
    EXPECT_EQ(Columns("Planner", "t"), "a:7:0,s:2:10,b:7:0");
    Run("Planner", "DROP TABLE t");
    Run("Planner", "CREATE TABLE t (s VARCHAR(10), a INTEGER, b INTEGER)");
    Run("Planner", "INSERT INTO t VALUES ('new', 1, 7)");
    // The new table has s first and one column more, so SELECT * must be read anew. The value 1 of
    // the parameter a has outlived the UnPrepare.
    EXPECT_EQ(OpenRows(*query), "new|1|7") << "the new table's columns";

    // A closed database takes the preparation with it; the next open prepares on the open database.
    database->Close();
    EXPECT_FALSE(query->GetPrepared());
    database->Open();
    Run("Planner", "INSERT INTO t VALUES ('more', 1, 8)");
    // The parameter still holds 1 after the database was closed and opened again, and both rows
    // have that value in a.
    EXPECT_EQ(OpenRows(*query), "new|1|7,more|1|8");
}
