// Filters, Locate conditions and field searches evaluated over the rows of a test cursor shaped
// like a topic table.
#include <gtest/gtest.h>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/tests/OAKTestCursor.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Variant.h"

namespace {

// 2024-03-05 as a date-time number.
constexpr double kMarch5 = 45356.0;

// Holds seven rows with NULLs spread over different columns, so that each test can state its
// result as a list of row numbers. Area is NULL in row 5, Minutes in row 4 and Rating in row 2. A
// change to a row changes the expected lists throughout the tests.
class TopicRows : public ::testing::Test {
protected:
    TopicRows()
        : cursor({{"Activity", aftString, 40},
                  {"Area", aftString, 4},
                  {"Minutes", aftInteger, 0},
                  {"Planned", aftDate, 0},
                  {"Notes", aftMemo, 0},
                  {"Rating", aftInteger, 0}}) {
        const Variant null = Variant::Null();
        cursor.AddRow({"Sand tray", "PD", 20, Variant::FromDate(kMarch5), "Fine motor", 3});          // 0
        cursor.AddRow({"Story sack", "CL", 15, Variant::FromDate(kMarch5 + 1), null, 5});             // 1
        cursor.AddRow({"Counting bears", "M", 10, null, "Count to five", null});                      // 2
        cursor.AddRow({"Sharing circle", "PSED", 25, Variant::FromDate(kMarch5), "Turn taking", 4});  // 3
        cursor.AddRow({"Smith's mural", "EAD", null, null, null, 4});                                 // 4
        cursor.AddRow({"Seed planting", null, 30, Variant::FromDate(kMarch5 + 7), null, 2});          // 5
        cursor.AddRow({"Story stones", "CL", 20, null, "Retell", 3});                                 // 6
    }

    // The rows for which the expression is true.
    std::vector<int> Select(TOAKExpression& e) {
        std::vector<int> rows;
        // Evaluates the expression row by row. The cursor is moved first and the buffer of the
        // same row is handed over next, because the result must refer to the row in both places.
        for (int32_t i = 0; i < cursor.RowCount(); ++i) {
            cursor.MoveTo(i);
            e.SetRecordBuffer(cursor.Row(i), 0);
            if (e.GetBoolResult()) rows.push_back(i);
        }
        return rows;
    }

    // Parses against the cursor, so field names are resolved before the rows are evaluated. The
    // two options are off by default.
    std::vector<int> Filter(const char* text, bool partial = false, bool caseInsensitive = false) {
        TOAKExpression e;
        e.ParseFilter(&cursor, text, partial, caseInsensitive);
        return Select(e);
    }

    // Takes the field names as one text separated by semicolons, with a single key or an array of
    // keys in the same order.
    std::vector<int> Locate(const char* names, const Variant& keys, bool partial = false,
                            bool caseInsensitive = false) {
        TOAKExpression e;
        e.BuildLocateCondition(&cursor, names, partial, caseInsensitive, keys);
        return Select(e);
    }

    TOAKTestCursor cursor;
};

using Rows = std::vector<int>;

}  // namespace

TEST_F(TopicRows, FiltersSelectRows) {
    struct Case {
        const char* filter;
        Rows rows;
    };
    // Row 5 shows how NULL depends on the operator. NOT Area = 'CL' selects it, because a NULL
    // area simply differs from the text CL, but NOT IN leaves it out.
    const Case cases[] = {
        {"Area = 'CL'", {1, 6}},
        {"Area = 'cl'", {}},
        {"Minutes > 15", {0, 3, 5, 6}},
        {"Minutes >= 15 AND Minutes <= 20", {0, 1, 6}},
        {"Area = 'CL' OR Area = 'M'", {1, 2, 6}},
        {"NOT Area = 'CL'", {0, 2, 3, 4, 5}},
        {"Area IN ('PD', 'M')", {0, 2}},
        {"Area NOT IN ('PD', 'M')", {1, 3, 4, 6}},
        {"Minutes BETWEEN 15 AND 20", {0, 1, 6}},
        {"Activity LIKE 'S%'", {0, 1, 3, 4, 5, 6}},
        {"Activity LIKE 'Story%' AND Minutes < 20", {1}},
        {"Activity LIKE '%ing%'", {2, 3, 5}},
        {"Minutes * 2 = 40", {0, 6}},
        {"Minutes + Rating = 23", {0, 6}},
        {"UPPER(Area) = 'PSED'", {3}},
        {"LENGTH(Area) = 1", {2}},
        {"SUBSTRING(Activity FROM 1 FOR 5) = 'Story'", {1, 6}},
        {"Area || '-' || Activity = 'CL-Story sack'", {1}},
        {"CAST(Minutes AS VARCHAR) = '25'", {3}},
        {"Planned = DATE '2024-03-05'", {0, 3}},
        {"Planned > '2024-03-05'", {1, 5}},
        {"EXTRACT(DAY FROM Planned) = 6", {1}},
        {"TOSTRING(Planned, 'DD/MM') = '12/03'", {5}},
        {"COALESCE(Minutes, 0) = 0", {4}},
        {"CASE Area WHEN 'CL' THEN 1 ELSE 0 END = 1", {1, 6}},
        {"Notes = 'Retell'", {6}},
        {"Notes LIKE '%t%'", {0, 2, 3, 6}},
        {"[Area] = 'M'", {2}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.filter), c.rows) << c.filter;
}

TEST_F(TopicRows, NullRegimes) {
    struct Case {
        const char* filter;
        Rows rows;
    };
    // CL is the smallest area in the rows, so only the NULL of row 5 lies below it. Against a
    // number the rule changes: Minutes <> 20 leaves out row 4, whose Minutes is NULL. NOT Minutes
    // > 15 selects row 4 again, since the inner comparison answers false and not unknown.
    const Case cases[] = {
        // A field against a text, date or NULL constant: NULL is a value below all others.
        {"Area = 'CL'", {1, 6}},
        {"Area <> 'CL'", {0, 2, 3, 4, 5}},
        {"Area < 'CL'", {5}},
        {"Area = NULL", {5}},
        {"Area <> NULL", {0, 1, 2, 3, 4, 6}},
        {"Planned < DATE '2024-03-06'", {0, 2, 3, 4, 6}},
        {"Area IS NULL", {5}},
        {"Planned IS NOT NULL", {0, 1, 3, 5}},
        // Any other comparison is false when a side is NULL.
        {"Minutes <> 20", {1, 2, 3, 5}},
        {"Minutes < 100", {0, 1, 2, 3, 5, 6}},
        {"Minutes = Rating", {}},
        {"Rating = Rating", {0, 1, 3, 4, 5, 6}},
        {"NOT Minutes > 15", {1, 2, 4}},
        // Three-valued AND: a FALSE operand wins over a NULL one.
        {"Minutes IN (20) AND Rating = 3", {0, 6}},
        {"Minutes BETWEEN 1 AND NULL", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.filter), c.rows) << c.filter;
}

TEST_F(TopicRows, FilterOptions) {
    EXPECT_EQ(Filter("Area = 'cl'", false, true), (Rows{1, 6}));
    // With the partial option a star at the end asks for a prefix, so St* finds both Story rows.
    // Without the option, two lines below, the star is an ordinary character and nothing matches.
    EXPECT_EQ(Filter("Activity = 'St*'", true, false), (Rows{1, 6}));
    EXPECT_EQ(Filter("Activity = 'st*'", true, true), (Rows{1, 6}));
    EXPECT_EQ(Filter("Activity = 'St*'", false, false), (Rows{}));
    EXPECT_EQ(Filter("Activity LIKE 's%'", false, true), (Rows{0, 1, 3, 4, 5, 6}));
}

TEST_F(TopicRows, FilterErrors) {
    try {
        // The filter is parsed with a cursor, so an unknown name is reported as a missing field
        // with 30115, not as an unbound one.
        Filter("Colour = 'red'");
        FAIL() << "unknown field";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetMessage(), "Field 'Colour' not found - Native error: 30115");
    }
    try {
        // The missing right side of AND has its own code, 30069.
        Filter("Area = 'CD' AND");
        FAIL() << "missing operand";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30069);
    }
    EXPECT_EQ(Filter("Activity LIKE 5"), (Rows{}));  // a number pattern is read as text
    try {
        // What counts is the left side: LIKE over an integer field is refused, while a number as
        // the pattern for a text field is accepted above.
        Filter("Minutes LIKE 5");
        FAIL() << "LIKE over numbers";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30120);
    }
}

TEST_F(TopicRows, MemoIsReadAsText) {
    // The counter starts from zero here, so a value above zero afterwards shows that the filter
    // fetched the memo text through the cursor.
    cursor.FBlobReads = 0;
    EXPECT_EQ(Filter("Notes = 'Fine motor'"), (Rows{0}));
    EXPECT_GT(cursor.FBlobReads, 0);
    EXPECT_EQ(Filter("Notes IS NULL"), (Rows{1, 4, 5}));
}

TEST_F(TopicRows, LocateConditions) {
    EXPECT_EQ(Locate("Area", Variant("CL")), (Rows{1, 6}));
    EXPECT_EQ(Locate("area", Variant("cl"), false, true), (Rows{1, 6}));
    // Partial search needs no star in the key, unlike a filter text: Sm alone finds Smith's mural.
    EXPECT_EQ(Locate("Activity", Variant("Sm"), true), (Rows{4}));
    EXPECT_EQ(Locate("Activity", Variant("sto"), true, true), (Rows{1, 6}));
    // All keys must match. Rows 1 and 6 have area CL, but only row 6 has 20 minutes.
    EXPECT_EQ(Locate("Area;Minutes", Variant::ArrayOf({Variant("CL"), Variant(20)})), (Rows{6}));
    // Blanks around the field names are ignored, and the options apply to each key, so story s
    // finds both Story sack and Story stones.
    EXPECT_EQ(Locate(" Area ; Activity ", Variant::ArrayOf({Variant("cl"), Variant("story s")}), true, true),
              (Rows{1, 6}));
    // A NULL key finds the rows whose field is NULL.
    EXPECT_EQ(Locate("Area", Variant::Null()), (Rows{5}));
    EXPECT_EQ(Locate("Minutes", Variant::Null()), (Rows{4}));
    // An integer key on a DATE field is a date-time number.
    EXPECT_EQ(Locate("Planned", Variant(static_cast<int32_t>(kMarch5))), (Rows{0, 3}));
    try {
        // Two names with one key are refused with 30112 instead of searching by the first field
        // alone.
        Locate("Area;Minutes", Variant("CL"));
        FAIL() << "counts differ";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30112);
    }
}

TEST_F(TopicRows, FieldComparisons) {
    // Builds a comparison of one field with one value directly, without parsing a text. The
    // caller's key is first converted to the engine's own variant type.
    auto search = [&](const char* field, TOAKExprOperator op, const Variant& key) {
        TOAKVariant value;
        value.SetAsVariant(key);
        TOAKExpression e;
        e.BuildFieldComparison(&cursor, field, value, op);
        return Select(e);
    };
    EXPECT_EQ(search("Minutes", eoGreaterOrEqual, Variant(20)), (Rows{0, 3, 5, 6}));
    // Row 5 is selected because its NULL area counts as different from CL.
    EXPECT_EQ(search("Area", eoNotEqual, Variant("CL")), (Rows{0, 2, 3, 4, 5}));
    EXPECT_EQ(search("Minutes", eoLess, Variant(15)), (Rows{2, 4}));  // NULL sorts below every value
    // A NULL key equals a NULL field here, so row 4 is found. In a filter text, by contrast,
    // Minutes = Rating is false for it.
    EXPECT_EQ(search("Minutes", eoEqual, Variant::Null()), (Rows{4}));
}

TEST_F(TopicRows, AdoptedExpressionBindsToTheCursor) {
    TOAKExpression e;
    // Without a cursor the fields stay unresolved after parsing. BindFields has to come before the
    // first evaluation, and from then on the expression works like one parsed with the cursor.
    e.ParseFilter(nullptr, "Area = 'PD' OR Rating = 5", false, false);
    e.BindFields(&cursor);
    EXPECT_EQ(Select(e), (Rows{0, 1}));
}
