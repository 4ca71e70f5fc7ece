// The base-table operator and condition binding: live reads through projection, filter and ORDER BY index.
#include "db/components/OAKTable.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/sql/OAKExprNode.h"
#include "db/sql/tests/OAKAOFixture.h"
#include "db/storage/OAKException.h"
#include "platform/os/FileFaults.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Clock.h"

// Opening without projection hands out the base table itself, so the result table is still named
// Kids and shows all its columns. The dash in Dan's row is how Rows prints a NULL, here his
// missing Age.
TEST_F(AOTest, StarShowsEveryColumnOfTheBaseTableWithoutProjection) {
    MakeKids(kKids);
    auto op = Base();
    Select(*op, Items(Star()));
    op->Open(true);
    // The operator counts as materialized although no copy was made: the result table checked
    // below is still the base table.
    EXPECT_TRUE(op->GetMaterialized());
    EXPECT_EQ(Columns(*op), "Name,Area,Age,Small");
    EXPECT_EQ(op->GetResultTable()->GetTableName(), "Kids");
    EXPECT_EQ(Rows(*op), "Cara|CD|5|1,Abe|MD|3|2,Bo|CD|4|3,Dan|PD|-|4,Eve|MD|6|5");
}

TEST_F(AOTest, ProjectionWithAliases) {
    MakeKids(kKids);
    auto op = Base("Kids", "K");
    // The second argument of Field is the alias, the third the table qualifier. Age is qualified
    // with K, the alias given to Base, and its empty alias leaves the column under its own name.
    Select(*op, Items(Field("Name", "Kid"), Field("Age", "", "K"), Field("Area", "AREA")));
    op->Open(true);
    // A column renamed to its own name in another case is not made unique.
    EXPECT_EQ(Columns(*op), "Kid,Age,AREA");
    // The display name follows the alias, so the first selected field answers Kid and not Name.
    EXPECT_EQ(op->GetDisplayName(op->GetSelectedFields()[0]), "Kid");
    EXPECT_EQ(Rows(*op), "Cara|5|CD,Abe|3|MD,Bo|4|CD,Dan|-|PD,Eve|6|MD");
}

TEST_F(AOTest, OpeningAndReferenceErrors) {
    MakeKids(kKids);
    // The whole construction sits inside the lambda, yet the error comes without an Open:
    // selecting a field qualified with a table other than K is refused with 30327.
    EXPECT_EQ(NativeErrorOf([&] {
                  auto op = Base("Kids", "K");
                  Select(*op, Items(Field("Name", "", "Other")));
              }),
              30327);
    // A table that does not exist is already refused when the operator is built.
    EXPECT_EQ(NativeErrorOf([&] { Base("Missing"); }), 10303);
    // A table of another database file is read through a private database; a wrong password is refused.
    TOAKDatabase* other = DiskDatabase("Other", "secret");
    {
        // The block ends the life of the table object before its database is closed below.
        std::unique_ptr<TOAKTable> table = TopicTable("Other", "Plans");
        AddRows(*table, {"Painting:CD"});
    }
    other->Close();
    const AnsiString file = FileOf("Other.OAK");
    // Giving a file path makes the operator open a database of its own for that file, which
    // GetExternalDatabase returns.
    TOAKAOTable good("Plans", "secret", false, false, "", file, "", "");
    ASSERT_NE(good.GetExternalDatabase(), nullptr);
    // A backward search from position 0 can match only at the start, so the result 0 means that
    // the name begins with ExternalDb.
    EXPECT_EQ(good.GetExternalDatabase()->GetDatabaseName().rfind("ExternalDb", 0), 0u);
    Select(good, Items(Field("Activity")));
    good.Open(true);
    EXPECT_EQ(Rows(good), "Painting");
    // A wrong password fails in the constructor with 10303, the same code as a missing table.
    EXPECT_EQ(NativeErrorOf([&] { TOAKAOTable bad("Plans", "wrong", false, false, "", file, "", ""); }), 10303);
}

// A read the system keeps refusing, from any read of a table's opening and reading on, is reported with the read
// failure's own code and the system's reason, also where it stops the opening itself.
TEST_F(AOTest, ALastingReadFaultIsReportedWithItsOwnCodeAndReason) {
    MakeKids(kKids);
    // Building, selecting, opening and reading are all in one lambda, so a fault can strike at any
    // of these steps.
    const auto read = [&] {
        auto op = Base();
        Select(*op, Items(Field("Name")));
        op->Open(true);
        return Rows(*op);
    };
    TFakeClock clock;
    TClockGuard clockGuard(clock);
    int64_t reads = 0;
    {
        // Closing and reopening before each run puts the database in the same state, so that the
        // n-th read of a later run matches the n-th read counted here. The plan is created after
        // Open, which keeps the reads of Db->Open itself out of the count.
        Db->Close();
        Db->Open();
        TFileFaultPlan plan(".OAK");
        EXPECT_EQ(read(), "Cara,Abe,Bo,Dan,Eve");
        reads = plan.Count(TFileOperation::Read);
    }
    // With a count of zero the loop below would not run once and nothing would be checked.
    ASSERT_GT(reads, 0);
    int32_t atOpening = 0;
    // Each pass lets the first n - 1 reads succeed and starts refusing at read n, so the fault
    // moves through the whole sequence from opening to the last row.
    for (int64_t n = 1; n <= reads; ++n) {
        Db->Close();
        Db->Open();
        TFileFaultPlan plan(".OAK");
        plan.FailAt(TFileOperation::Read, n, 1000000);
        try {
            read();
        } catch (const EOAKException& e) {
            const std::string message = e.GetMessage();
            EXPECT_NE(message.find("Cannot Read from file"), std::string::npos) << n << ": " << message;
            EXPECT_NE(message.find(OSErrorMessage(ERROR_IO_DEVICE)), std::string::npos) << n << ": " << message;
            // 10303 is the code of a failed opening. It wraps the read failure, so the message
            // then carries two native error marks, and the first and last position found must
            // differ.
            if (e.GetNativeError() == 10303) {
                ++atOpening;
                // The read failure's code comes before the opening's.
                EXPECT_NE(message.find(" - Native error: "), message.rfind(" - Native error: ")) << message;
            }
        }
    }
    // At least one of the faults must have struck during the opening, or the check of the two
    // codes never ran.
    EXPECT_GT(atOpening, 0);
}

TEST_F(AOTest, OrderByIndexesTheBaseTableItself) {
    MakeKids(kKids);
    auto op = Base();
    Select(*op, Items(Field("Name"), Field("Area")));
    // The second argument names the fields sorted downwards. Area runs PD, MD, CD, while Name
    // rises within each area, as in Abe before Eve and Bo before Cara.
    op->SetOrderBy("Area;Name", "Area", "");
    op->Open(true);
    // The order comes from an index on Kids itself: the result table keeps its name, has an index
    // name set, and no sort fields are left for a separate sort.
    EXPECT_EQ(op->GetResultTable()->GetTableName(), "Kids");
    EXPECT_FALSE(op->GetResultTable()->GetIndexName().empty());
    EXPECT_EQ(op->GetSortFields(), nullptr);
    EXPECT_EQ(Rows(*op), "Dan|PD,Abe|MD,Eve|MD,Bo|CD,Cara|CD");
}

TEST_F(AOTest, DistinctBaseTableSortsByOrderByThenDistinctFields) {
    // The two rows of area X go in as b, a and must come out as a, b. ORDER BY names only Area, so
    // the tie is settled by Name, the other distinct field.
    MakeKids({{"b", "X", 1, 0}, {"a", "X", 2, 0}, {"c", "A", 3, 0}});
    auto op = Base();
    Select(*op, Items(Field("Area"), Field("Name")), true);
    op->SetOrderBy("Area", "", "");
    op->Open(true);
    EXPECT_EQ(Rows(*op), "A|c,X|a,X|b");
}

TEST_F(AOTest, FilteredRowsEqualThoseOfAFullScan) {
    MakeKids(kKids);
    // Dan's Age is NULL, so he is missing from the results of Age < 5 and Age <= 5. He appears in
    // the OR case only through his area PD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Age > 3 AND Area = 'CD'", "Cara,Bo"},      {"Age < 5", "Abe,Bo"},  {"Age <= 5", "Cara,Abe,Bo"},
        {"Age >= 5 OR Area = 'PD'", "Cara,Dan,Eve"}, {"Age IS NULL", "Dan"},
    };
    for (const auto& [condition, expected] : cases) {
        // Each condition runs without a named index and with an index on Age in both directions,
        // since an index may change how rows are found but not which rows are found.
        for (const char* index : {"", "IdxAge", "IdxAgeDesc"}) {
            auto op = Base();
            Select(*op, Items(Field("Name")));
            op->GetResultTable()->SetIndexName(index);
            op->AddFilter(Condition(condition));
            op->Open(true);
            // Compared as sets: the index decides the order.
            std::string rows = Rows(*op);
            std::vector<std::string> got, want;
            for (std::string* text : {&rows}) {
                size_t start = 0;
                // When no comma is left, end becomes the text size and start moves one past it,
                // which ends the loop. Empty pieces are skipped, so an empty result gives an empty
                // list.
                while (start <= text->size()) {
                    size_t end = text->find(',', start);
                    if (end == std::string::npos) end = text->size();
                    if (end > start) got.push_back(text->substr(start, end - start));
                    start = end + 1;
                }
            }
            size_t start = 0;
            while (start <= expected.size()) {
                size_t end = expected.find(',', start);
                if (end == std::string::npos) end = expected.size();
                want.push_back(expected.substr(start, end - start));
                start = end + 1;
            }
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << condition << " index " << index;
        }
    }
}

TEST_F(AOTest, ConditionsMoveToTheDeepestOperatorThatCanEvaluateThem) {
    MakeKids(kKids);
    auto base = Base("Kids", "K");
    // Ownership of the base operator moves into expr on the next line, so a plain pointer is kept
    // to look at its filter later.
    TOAKAOTable* leaf = base.get();
    TOAKAOTableExpr expr(std::move(base));
    Select(expr, Items(Field("Name"), Expr("Age * 2", "Twice")));
    // The three parts go different ways. Area belongs to the base table, Twice exists only in the
    // operator that computes it, and Nope is known to neither.
    std::unique_ptr<TOAKExpression> where = Condition("K.Area = 'CD' AND Twice > 8 AND Nope = 1");
    where->DistributeConditions(&expr, true);
    ASSERT_NE(leaf->GetFilter(), nullptr);
    EXPECT_TRUE(leaf->GetFilter()->CanBeEvaluatedBy(leaf, nullptr, false, nullptr));
    ASSERT_NE(expr.GetFilter(), nullptr);
    // The filter that stayed above depends on Twice, which the leaf cannot compute.
    EXPECT_FALSE(expr.GetFilter()->CanBeEvaluatedBy(leaf, nullptr, false, nullptr));
    // What no operator can evaluate stays behind; binding it names table and field.
    ASSERT_NE(where->GetRoot(), nullptr);
    try {
        Condition("K.Nope = 1")->BindToOperators(&expr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30197);
        EXPECT_NE(std::string(e.what()).find("K.Nope"), std::string::npos) << e.what();
    }
    // Both moved conditions apply. Cara and Bo are in CD with Twice 10 and 8, and only 10 is above
    // 8. The part left behind in the condition does not take part.
    expr.Open(true);
    EXPECT_EQ(Rows(expr), "Cara|10");
}

TEST_F(AOTest, AFieldReadBeforeBindingRaises) {
    // The node is built from a field name only and was never bound to an operator, so reading it
    // raises 30196 instead of touching a record.
    TOAKExprNodeField node(nullptr, "", "Age");
    EXPECT_EQ(NativeErrorOf([&] { node.GetValue(); }), 30196);
}
