// The grouping and row-window operators.
#include "db/components/OAKTable.h"
#include "db/sql/OAKAOGroupBy.h"
#include "db/sql/OAKAOSQLTopRowCount.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/sql/tests/OAKAOFixture.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The grouping operator is given a pointer to this list, so callers keep it in a local declared
// before the operator, which then outlives it.
TOAKFields GroupList(std::initializer_list<const char*> names) {
    TOAKFields list;
    for (const char* name : names) {
        TOAKSelectListItem item;
        item.FieldName = name;
        list.Add(std::move(item));
    }
    return list;
}

}  // namespace

// CD holds Cara (5) and Bo (4), MD holds Abe (3) and Eve (6), so both total 9; MAX over the names
// gives Cara and Eve.
TEST_F(AOTest, GroupsWithAggregatesAndHaving) {
    MakeKids(kKids);
    const TOAKFields groups = GroupList({"Area"});
    TOAKAOGroupBy op(Base(), &groups);
    Select(op, Items(Field("Area"), Expr("COUNT(*)", "N"), Expr("SUM(Age)", "Total"), Expr("MAX(Name)", "Last")));
    // A filter on an aggregate works as HAVING: it is tested on finished groups and drops PD,
    // whose single row gives a count of 1. It has to be added before Open, which produces the
    // result.
    op.AddFilter(Condition("COUNT(*) > 1"));
    op.Open(true);
    EXPECT_EQ(Columns(op), "Area,N,Total,Last");
    EXPECT_EQ(Rows(op), "CD|2|9|Cara,MD|2|9|Eve");
}

TEST_F(AOTest, GroupingEdgeCases) {
    // Without group fields an empty table still gives one row.
    MakeKids({});
    {
        TOAKAOGroupBy op(Base(), nullptr);
        Select(op, Items(Expr("COUNT(*)", "N"), Expr("SUM(Age)", "S")));
        op.Open(true);
        EXPECT_EQ(Rows(op), "0|-");
    }
    {
        // With a group field there is no group to report for an empty table, so the result has no
        // rows at all, unlike the single row of the case above.
        const TOAKFields groups = GroupList({"Area"});
        TOAKAOGroupBy op(Base(), &groups);
        Select(op, Items(Field("Area"), Expr("COUNT(*)", "N")));
        op.Open(true);
        EXPECT_EQ(Rows(op), "");
    }
}

// The two rows without an area add up to 1 + 4 = 5 in one group that comes first. Text groups keep
// their case apart: cd has one row with 2, CD has two with 3 + 5 = 8.
TEST_F(AOTest, NullsFormOneGroupAndGroupsAreCaseSensitive) {
    MakeKids({{"a", nullptr, 1, 0}, {"b", "cd", 2, 0}, {"c", "CD", 3, 0}, {"d", nullptr, 4, 0}, {"e", "CD", 5, 0}});
    const TOAKFields groups = GroupList({"Area"});
    TOAKAOGroupBy op(Base(), &groups);
    Select(op, Items(Field("Area"), Expr("COUNT(*)", "N"), Expr("SUM(Age)", "S")));
    op.Open(true);
    EXPECT_EQ(Rows(op), "-|2|5,cd|1|2,CD|2|8");
}

TEST_F(AOTest, ValuesThatCompareEqualShareAGroupWhateverTheirBytes) {
    // 0 and -0 differ in their bytes and compare equal; the groups come in the order of their values, however
    // the rows are met.
    std::unique_ptr<TOAKTable> table = Table("Db", "Points");
    table->GetFieldDefs()->Add("X", ftFloat, 0, false);
    table->GetFieldDefs()->Add("N", ftInteger, 0, false);
    table->CreateTable();
    table->Open();
    // The N values are distinct powers of two, so a sum tells exactly which rows fell into a
    // group: 37 is 1 + 4 + 32, the three zeros of either sign, and 18 is 2 + 16, the two rows of
    // 2.5.
    const std::vector<std::pair<double, int>> rows = {{0.0, 1}, {2.5, 2}, {-0.0, 4}, {-1.0, 8}, {2.5, 16}, {-0.0, 32}};
    for (const auto& [x, n] : rows) {
        table->Append();
        table->FieldByName("X")->SetAsFloat(x);
        table->FieldByName("N")->SetAsInteger(n);
        table->Post();
    }
    table->Close();
    const TOAKFields groups = GroupList({"X"});
    TOAKAOGroupBy op(Base("Points"), &groups);
    // X is grouped on but not selected, so the order of the groups shows only through their counts
    // and sums.
    Select(op, Items(Expr("COUNT(*)", "C"), Expr("SUM(N)", "S")));
    op.Open(true);
    EXPECT_EQ(Rows(op), "1|8,3|37,2|18");
}

// No case opens its operator: the errors come from the constructor or from SetFieldList. In order,
// they are a plain field that is not grouped, an expression over an ungrouped column, an unknown
// group field, and a field that names the alias of an aggregate.
TEST_F(AOTest, GroupingErrors) {
    MakeKids(kKids);
    const TOAKFields groups = GroupList({"Area"});
    const std::vector<std::pair<int32_t, std::function<void()>>> cases = {
        {10342,
         [&] {
             TOAKAOGroupBy op(Base(), &groups);
             Select(op, Items(Field("Name"), Expr("COUNT(*)")));
         }},
        {20269,
         [&] {
             TOAKAOGroupBy op(Base(), &groups);
             Select(op, Items(Expr("Age + 1", "A")));
         }},
        {20245,
         [&] {
             const TOAKFields bad = GroupList({"Nope"});
             TOAKAOGroupBy op(Base(), &bad);
         }},
        {10341,
         [&] {
             TOAKAOGroupBy op(Base(), &groups);
             Select(op, Items(Expr("COUNT(*)", "Total"), Field("Total")));
         }},
    };
    for (const auto& [code, action] : cases) EXPECT_EQ(NativeErrorOf(action), code) << code;
}

// The sums outgrow their column types: group X adds Age to 4000000001, beyond 32 bits, and Small
// to 60001, beyond 16. DISTINCT drops repeats before aggregating, so X averages 30000 and 1 to
// 15000.5. In Y the NULL age is left out, which gives a sum of 14, one distinct age, and (2 + 4) /
// 2 = 3.
TEST_F(AOTest, DistinctAggregatesAndWideSumsPerGroup) {
    MakeKids({{"a", "X", 2000000000, 30000},
              {"b", "X", 2000000000, 30000},
              {"c", "X", 1, 1},
              {"d", "Y", 7, 2},
              {"e", "Y", 7, 2},
              {"f", "Y", -1, 4}});
    const TOAKFields groups = GroupList({"Area"});
    TOAKAOGroupBy op(Base(), &groups);
    Select(op, Items(Field("Area"), Expr("SUM(Age)", "S"), Expr("SUM(Small)", "SS"), Expr("COUNT(DISTINCT Age)", "C"),
                     Expr("SUM(DISTINCT Age)", "SD"), Expr("AVG(DISTINCT Small)", "AD")));
    op.Open(true);
    EXPECT_EQ(Rows(op), "X|4000000001|60001|2|2000000001|15000.5,Y|14|8|1|7|3");
}

TEST_F(AOTest, AnExpressionAliasedAsAGroupColumnIsComputedBeforeGrouping) {
    MakeKids({{"a", "cd", 1, 0}, {"b", "CD", 2, 0}, {"c", "md", 3, 0}});
    auto lower = std::make_unique<TOAKAOTableExpr>(Base());
    // A exists only as a column of this child operator, so the grouping above it sees the
    // upper-cased text: cd and CD merge into CD with 1 + 2 = 3, while they would be two groups on
    // Area itself.
    Select(*lower, Items(Expr("UPPER(Area)", "A"), Field("Age")));
    const TOAKFields groups = GroupList({"A"});
    TOAKAOGroupBy op(std::move(lower), &groups);
    Select(op, Items(Field("A"), Expr("SUM(Age)", "S")));
    op.Open(true);
    EXPECT_EQ(Rows(op), "CD|3,MD|3");
}

TEST_F(AOTest, RowWindows) {
    MakeKids(kKids);
    struct Case {
        int64_t first;
        int64_t count;
        const char* expected;
    };
    // TOP with ORDER BY takes the first rows in that order.
    for (const Case& c : {Case{1, 2, "Abe,Bo"}, Case{2, 2, "Bo,Cara"}, Case{-1, 0, ""}, Case{9, 3, ""}}) {
        auto base = Base();
        Select(*base, Items(Field("Name")));
        base->SetOrderBy("Name", "", "");
        TOAKAOSQLTopRowCount op(std::move(base));
        op.SetRowWindow(c.first, c.count);
        op.Open(true);
        EXPECT_EQ(Rows(op), c.expected) << c.first << "," << c.count;
    }
    // With DISTINCT the window counts distinct rows.
    auto distinct = std::make_unique<TOAKAOTableExpr>(Base());
    Select(*distinct, Items(Field("Area")), true);
    distinct->SetOrderBy("Area", "", "");
    TOAKAOSQLTopRowCount op(std::move(distinct));
    // The areas in order are CD, CD, MD, MD, PD. Two raw rows would yield just CD; two distinct
    // ones yield CD and MD.
    op.SetRowWindow(1, 2);
    op.Open(true);
    EXPECT_EQ(Rows(op), "CD,MD");
}

TEST_F(AOTest, TheWindowIsAppliedOnceOverAnExpressionColumn) {
    std::vector<TKid> rows;
    static const char* names[] = {"r01", "r02", "r03", "r04", "r05", "r06", "r07", "r08", "r09", "r10",
                                  "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r20"};
    for (int i = 0; i < 20; ++i) rows.push_back({names[i], "X", i + 1, 0});
    MakeKids(rows);
    auto expr = std::make_unique<TOAKAOTableExpr>(Base());
    Select(*expr, Items(Expr("Age * 1", "N")));
    TOAKAOSQLTopRowCount op(std::move(expr));
    // Rows 5 to 14 are expected. If both operators applied the window, the second would start at
    // the fifth of those ten rows and give 9 to 14.
    op.SetRowWindow(5, 10);
    op.Open(true);
    EXPECT_EQ(Rows(op), "5,6,7,8,9,10,11,12,13,14");
    // Without a row-window operator the table expression applies it itself.
    auto alone = std::make_unique<TOAKAOTableExpr>(Base());
    Select(*alone, Items(Expr("Age * 1", "N")));
    // The window asks for five rows from 18, but the table ends at 20, so three come back.
    alone->SetRowWindow(18, 5);
    alone->Open(true);
    EXPECT_EQ(Rows(*alone), "18,19,20");
}

TEST_F(AOTest, ADateShownAsRomanMonthIsMaterialised) {
    std::unique_ptr<TOAKTable> table = Table("Db", "Days");
    table->GetFieldDefs()->Add("D", ftDate, 0, false);
    table->CreateTable();
    table->Open();
    table->Append();
    table->FieldByName("D")->SetAsDateTime(EncodeDate(2026, 8, 14));
    table->Post();
    table->Close();
    TOAKAOTableExpr op(Base("Days"));
    // The month is August, so the two-letter format yields four letters. The column in the
    // materialised table has to be wide enough for the text produced, not for the format.
    Select(op, Items(Expr("TOSTRING(D, 'RM')", "M")));
    op.Open(true);
    EXPECT_EQ(Rows(op), "VIII");
}
