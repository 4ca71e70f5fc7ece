// The table-expression operator and field access: expression columns, materialisation into "TEMP", DISTINCT,
// names and the errors of field access and ORDER BY.
#include "db/components/OAKTable.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/sql/tests/OAKAOFixture.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Strings.h"

namespace {

// Reaches the operator's own state where a test needs a field hidden or the result table gone.
class TProbe : public TOAKAOTableExpr {
public:
    using TOAKAOTableExpr::TOAKAOTableExpr;
    // The number indexes the operator's whole field list, not the select list, and is not
    // range-checked. The child's columns come first there: for Kids, Name is 0, Area 1, Age 2 and
    // Small 3.
    void Hide(int32_t fieldNo) { FFields[static_cast<size_t>(fieldNo)].Hidden = true; }
    // Both links are cleared, so that reading the field finds neither an operator nor a table to
    // take a value from.
    void Unlink(int32_t fieldNo) {
        FFields[static_cast<size_t>(fieldNo)].SourceOperator = nullptr;
        FFields[static_cast<size_t>(fieldNo)].SourceTable = nullptr;
    }
    void DropResultTable() { FResultTable.reset(); }
};

}  // namespace

TEST_F(AOTest, ExpressionColumnsAreNamedByAliasOrExprAndShownAsWritten) {
    MakeKids(kKids);
    TOAKAOTableExpr op(Base());
    Select(op, Items(Field("nAmE"), Expr("Age + 1", "Older"), Expr("UPPER(Area)")));
    op.SetOrderBy("nAmE", "", "");
    op.Open(true);
    const std::string columns = Columns(op);
    // The first eleven characters cover the two known names with their commas. The third column
    // has no alias, so just the Expr prefix of its generated name is checked.
    EXPECT_EQ(columns.substr(0, 11), "nAmE,Older,") << columns;
    EXPECT_EQ(columns.substr(11, 4), "Expr") << columns;
    // Dan has no age, and NULL + 1 stays NULL, hence the dash.
    EXPECT_EQ(Rows(op), "Abe|4|MD,Bo|5|CD,Cara|6|CD,Dan|-|PD,Eve|7|MD");
    const AnsiString table = op.GetResultTable()->GetTableName();
    EXPECT_EQ(table.rfind("TEMPORARY_TABLE_", 0), 0u);
    EXPECT_EQ(op.GetResultTable()->GetDatabaseName(), "TEMP");
}

TEST_F(AOTest, OrderByAColumnThatIsNotSelectedStillOrdersTheResult) {
    MakeKids(kKids);
    auto base = Base();
    // The second argument lists the descending fields. The order is set on the child because Name
    // is not in the select list above; materialising keeps the order in which the child delivers
    // its rows: Eve 60, Dan NULL, Cara 50, Bo 40, Abe 30.
    base->SetOrderBy("Name", "Name", "");
    TOAKAOTableExpr op(std::move(base));
    Select(op, Items(Expr("Age * 10", "Tens")));
    op.Open(true);
    EXPECT_EQ(Columns(op), "Tens");
    EXPECT_EQ(Rows(op), "60,-,50,40,30");
}

TEST_F(AOTest, ADestroyedTreeLeavesNoTableIndexOrLock) {
    MakeKids(kKids);
    AnsiString tableName;
    {
        TOAKAOTableExpr op(Base());
        Select(op, Items(Field("Name"), Expr("Age + 1", "Older")), true);
        op.SetOrderBy("Older", "Older", "");
        op.Open(true);
        // The name is copied while the operator lives, since the result table goes with it at the
        // end of the block.
        tableName = op.GetResultTable()->GetTableName();
        EXPECT_TRUE(TempTableExists(tableName));
        EXPECT_FALSE(op.GetResultTable()->GetIndexName().empty());
    }
    EXPECT_FALSE(TempTableExists(tableName));
    // Nothing holds the base table: it can be emptied and deleted.
    std::unique_ptr<TOAKTable> kids = Table("Db", "Kids");
    // An exclusive open fails while another cursor has the table open, so it shows that the
    // destroyed tree let go of Kids. Index names are read to find a sort index left behind on the
    // base table.
    kids->SetExclusive(true);
    kids->Open();
    std::vector<AnsiString> indexes;
    kids->GetIndexNames(indexes);
    kids->Close();
    for (const AnsiString& name : indexes) EXPECT_EQ(name.find("TEMPORARY"), AnsiString::npos) << name;
    EXPECT_NO_THROW(kids->DeleteTable());
}

TEST_F(AOTest, DistinctStoresEachRowOnceAndNullsOncePerCombination) {
    MakeKids({{"a", "X", 1, 0},
              {"a", "X", 2, 0},
              {"b", "X", 3, 0},
              {"a", "X", 4, 0},
              {nullptr, "X", 5, 0},
              {nullptr, "Y", 6, 0},
              {nullptr, "X", 7, 0},
              {"a", nullptr, 8, 0},
              {"a", nullptr, 9, 0}});
    TOAKAOTableExpr op(Base());
    Select(op, Items(Field("Name"), Field("Area")), true);
    op.Open(true);
    // Nine rows shrink to five: a with X occurs three times, NULL with X and a with NULL twice
    // each. NULLs count as equal here, but NULL with X and NULL with Y stay apart. Rows keep the
    // order in which they were first met.
    EXPECT_EQ(op.GetRecordCount(), 5);
    EXPECT_EQ(Rows(op), "a|X,b|X,-|X,-|Y,a|-");
}

// One operator serves all the checks and is damaged step by step, so their order matters: a field
// hidden, unlinked or dropped too early would change the error that a later check meets.
TEST_F(AOTest, FieldAccessErrors) {
    MakeKids(kKids);
    TProbe op(Base());
    Select(op, Items(Field("Name"), Field("Age")));
    const std::vector<std::pair<int32_t, std::function<void()>>> cases = {
        {10305, [&] { Select(op, Items(Field("Nope"))); }},
        {10306, [&] { op.GetFieldName(99, false); }},
        {10307,
         [&] {
             TOAKVariant v;
             op.GetFieldValue(v, -1, true);
         }},
        {10376, [&] { op.GetFieldType(99); }},
        {10377, [&] { op.GetFieldSize(99); }},
        {10378, [&] { op.GetFieldPrecision(-1); }},
        {10310,
         [&] {
             TOAKVariant v;
             op.GetFieldValue(v, 1, false);
         }},
        {20243, [&] { op.GetOrderByFieldName(-1); }},
        {20243, [&] { op.GetOrderByFieldName(op.GetSelectedFields().GetCount()); }},
    };
    // Area is hidden before the cases run, because the 10310 case reads field 1 and expects it
    // hidden. The lambdas hold references, so they see the operator as it is when they are called.
    op.Hide(1);
    for (const auto& [code, action] : cases) EXPECT_EQ(NativeErrorOf(action), code) << code;
    // This position counts in the select list, where 1 is Age, unlike the field numbers above. It
    // also shows that the failed Select in the first case left the earlier list in place.
    EXPECT_EQ(op.GetOrderByFieldName(1), "Age");
    // A selected field that is hidden cannot be materialised.
    op.Hide(2);
    EXPECT_EQ(NativeErrorOf([&] { op.Open(true); }), 10312);
    op.Unlink(3);
    EXPECT_EQ(NativeErrorOf([&] {
                  TOAKVariant v;
                  op.GetFieldValue(v, 3, true);
              }),
              10309);
    op.DropResultTable();
    EXPECT_EQ(NativeErrorOf([&] { op.ApplyOrderBy(true); }), 10308);
}

TEST_F(AOTest, AnAmbiguousNameTakesTheFirstMatch) {
    MakeKids(kKids);
    TOAKAOTableExpr op(Base());
    Select(op, Items(Expr("Age", "Name"), Field("Name")));
    // The leaf's column is found through the child first.
    EXPECT_EQ(op.GetSelectedFields().GetCount(), 2);
    // Two columns answer to Name: the leaf's own and the alias given to Age. The selected entry is
    // a number in the field list, and a source operator equal to the left child shows that the
    // leaf's column was taken.
    EXPECT_EQ(op.GetField(op.GetSelectedFields()[1]).SourceOperator, op.GetLeft());
}

TEST_F(AOTest, MakeUniqueFieldNamesAppendsRetryNumbers) {
    std::unique_ptr<TOAKTable> table = Table("Db", "Ids");
    table->GetFieldDefs()->Add("ID", ftInteger, 0, false);
    table->GetFieldDefs()->Add("ID_1", ftInteger, 0, false);
    table->CreateTable();
    TOAKAOTableExpr op(Base("Ids"));
    Select(op, Items(Expr("ID + 1", "id"), Expr("ID + 2", "ID")));
    op.MakeUniqueFieldNames();
    std::string names;
    for (int32_t i = 0; i < op.GetFieldCount(); ++i) names += (i ? "," : "") + op.GetField(i).Name;
    // The child's ID and ID_1 keep their names. Names clash regardless of case and retry digits
    // pile up: id tries id_1, which is taken, then id_12. The last ID finds ID_1 and ID_12 taken
    // and ends as ID_123.
    EXPECT_EQ(names, "ID,ID_1,id_12,ID_123");
}

TEST_F(AOTest, SortOrdersConvertBetweenListsAndTexts) {
    struct Case {
        const char* fields;
        const char* descending;
        const char* caseInsensitive;
        const char* directions;
        const char* cases;
        const char* back;
    };
    const Case cases[] = {
        {"A;B;C", "b;X", "C", "ASC,DESC,ASC", "CASE,CASE,NO_CASE", "A;B;C|B|C"},
        {"A", "", "", "ASC", "CASE", "A||"},
        {"", "A", "A", "", "", "||"},
    };
    for (const Case& c : cases) {
        TStringList fieldList, directionList, caseList;
        // The lists come out as case, direction, field, while SortOrderToIndexFields takes them as
        // field, direction, case. All three have the same type, so a swapped pair would still
        // compile.
        ParseSortOrder(c.fields, c.descending, c.caseInsensitive, caseList, directionList, fieldList);
        EXPECT_EQ(directionList.GetCommaText(), c.directions) << c.fields;
        EXPECT_EQ(caseList.GetCommaText(), c.cases) << c.fields;
        AnsiString f, d, ci;
        SortOrderToIndexFields(fieldList, directionList, caseList, f, d, ci);
        EXPECT_EQ(f + "|" + d + "|" + ci, c.back) << c.fields;
    }
    // Only the exact words count.
    TStringList fieldList, directionList, caseList;
    fieldList.Add("A");
    // Lower-case words are not recognised, so A falls back to ascending and case-sensitive and
    // appears in neither of the other lists.
    directionList.Add("desc");
    caseList.Add("no_case");
    AnsiString f, d, ci;
    SortOrderToIndexFields(fieldList, directionList, caseList, f, d, ci);
    EXPECT_EQ(f + "|" + d + "|" + ci, "A||");
}

TEST_F(AOTest, TextOrdersByTheFixedCollationCaseSensitively) {
    MakeKids({{"b", "", 1, 0}, {"B", "", 2, 0}, {"a", "", 3, 0}, {"A", "", 4, 0}, {"\xE1", "", 5, 0}});
    TOAKAOTableExpr op(Base());
    Select(op, Items(Field("Name"), Expr("Age + 0", "N")));
    op.SetOrderBy("Name", "", "");
    op.Open(true);
    // N tells which source row a text came from. By plain byte values A and B would lead and the
    // byte E1 would come last; the collation puts each small letter before its capital and E1
    // between A and b. A hex escape swallows any hex digits after it, so the bar behind E1 also
    // keeps the literal intact.
    EXPECT_EQ(Rows(op), "a|3,A|4,\xE1|5,b|1,B|2");
}

TEST_F(AOTest, AutoincColumnsBecomePlainInTheResultOnBothRoads) {
    std::unique_ptr<TOAKTable> table = Table("Db", "Counters");
    const uint8_t autoincTypes[] = {aftAutoInc,         aftAutoIncShortInt, aftAutoIncSmallInt, aftAutoIncInteger,
                                    aftAutoIncLargeInt, aftAutoIncByte,     aftAutoIncWord,     aftAutoIncCardinal};
    for (uint8_t type : autoincTypes) {
        TOAKAdvFieldDef* def = table->GetAdvFieldDefs().AddFieldDef();
        // The type number makes the eight column names unique and lets the projected run below
        // build the same names again.
        def->Name = "C" + std::to_string(type);
        def->AdvancedType = type;
    }
    table->CreateTable();
    table->Open();
    table->Append();
    table->Post();
    table->Close();
    // The columns reach the result either through a list of named fields or through a star, and
    // both have to give the same plain types.
    for (bool projected : {false, true}) {
        TOAKAOTableExpr op(Base("Counters"));
        if (projected) {
            std::vector<TOAKSelectListItem> items;
            for (uint8_t type : autoincTypes) items.push_back(Field("C" + std::to_string(type)));
            Select(op, std::move(items));
        } else {
            Select(op, Items(Star()));
        }
        op.Open(true);
        TOAKAdvFieldDefs& columns = op.GetResultTable()->GetAdvFieldDefs();
        ASSERT_EQ(columns.Count(), 8);
        for (int32_t i = 0; i < columns.Count(); ++i)
            EXPECT_FALSE(IsAutoincAdvancedType(columns.GetItem(i)->AdvancedType))
                << columns.GetItem(i)->Name << " projected " << projected;
        // A NULL written into a result column stays NULL.
        TOAKTable& result = *op.GetResultTable();
        // No field is set before Post. An autoincrement column would fill in a number here, so
        // NULL in every field confirms that the types checked above also behave as plain ones.
        result.Append();
        result.Post();
        result.Last();
        for (int i = 0; i < result.GetFieldCount(); ++i)
            EXPECT_TRUE(result.GetFields().GetField(i)->GetIsNull()) << i << " projected " << projected;
    }
}
