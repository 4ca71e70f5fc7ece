/*
 * Tests how named markers in SQL text become positional ones with a list of parameters, and how
 * those parameters get values and types. Parsing fills the list in marker order; values then come
 * from another list by name, from variants, or from a dataset field. Every test builds its own
 * lists, and only the last one needs a table.
 */
#include <gtest/gtest.h>

#include "platform/data/Params.h"
#include "platform/data/tests/DataFixture.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Keeps list order and repeats, so a comparison checks the order of the markers too.
std::vector<AnsiString> Names(const TParams& params) {
    std::vector<AnsiString> names;
    for (int i = 0; i < params.GetCount(); ++i) names.push_back(params[i]->GetName());
    return names;
}

TEST(ParamsTest, ParseSqlFindsMarkersOutsideQuotes) {
    struct Case {
        const char* sql;
        const char* text;
        std::vector<AnsiString> names;
    };
    // Text in single quotes, double quotes or backticks passes unchanged, and an unclosed quote
    // runs to the end. A doubled colon becomes one plain colon, and a colon with no name after it
    // stays. A repeated name gives one parameter for each marker, because each question mark needs
    // its own value. A name in double quotes may contain blanks.
    const std::vector<Case> cases = {
        {"SELECT * FROM T WHERE A = :A AND B=:b_2", "SELECT * FROM T WHERE A = ? AND B=?", {"A", "b_2"}},
        {"WHERE Name = ':notme' AND X = :x", "WHERE Name = ':notme' AND X = ?", {"x"}},
        {"WHERE \"Col:umn\" = :v", "WHERE \"Col:umn\" = ?", {"v"}},
        {"WHERE `a:b` = 1", "WHERE `a:b` = 1", {}},
        {"WHERE T = 'it''s :here' OR U = :u", "WHERE T = 'it''s :here' OR U = ?", {"u"}},
        {"SELECT a::int, :p", "SELECT a:int, ?", {"p"}},
        {"VALUES (:a, :a)", "VALUES (?, ?)", {"a", "a"}},
        {"WHERE X = :\"my name\" AND Y=1", "WHERE X = ? AND Y=1", {"my name"}},
        {"A : B", "A : B", {}},
        {"trailing :", "trailing :", {}},
        {"unclosed 'quote :x", "unclosed 'quote :x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TParams params;
        EXPECT_EQ(params.ParseSQL(c.sql, true), c.text);
        EXPECT_EQ(Names(params), c.names);
        for (int i = 0; i < params.GetCount(); ++i) {
            EXPECT_EQ(params[i]->GetParamType(), ptInput);
            EXPECT_EQ(params[i]->GetDataType(), ftUnknown);
        }
        // With false the text is rewritten in the same way, but the list is left alone.
        TParams untouched;
        EXPECT_EQ(untouched.ParseSQL(c.sql, false), c.text);
        EXPECT_EQ(untouched.GetCount(), 0);
    }
}

TEST(ParamsTest, AssignValuesCopiesByName) {
    TParams fresh;
    fresh.ParseSQL("SELECT :Keep, :gone, :keep, :new", true);
    TParams old;
    old.CreateParam(ftInteger, "KEEP", ptInput)->SetAsInteger(7);
    old.CreateParam(ftString, "Gone", ptInput)->SetAsString("g");
    old.CreateParam(ftString, "unused", ptInput)->SetAsString("u");
    // Names match without case and one source may fill several parameters: KEEP gives 7 to both
    // Keep and keep. The target keeps its own names and order, "unused" is not added, and "new"
    // stays unbound because it has no source.
    fresh.AssignValues(old);
    ASSERT_EQ(fresh.GetCount(), 4);
    EXPECT_EQ(Names(fresh), (std::vector<AnsiString>{"Keep", "gone", "keep", "new"}));
    EXPECT_EQ(fresh[0]->GetAsInteger(), 7);
    EXPECT_EQ(fresh[0]->GetDataType(), ftInteger);
    EXPECT_TRUE(fresh[0]->GetBound());
    EXPECT_EQ(fresh[2]->GetAsInteger(), 7);
    EXPECT_EQ(fresh[1]->GetAsString(), "g");
    EXPECT_TRUE(fresh[3]->GetIsNull());
    EXPECT_FALSE(fresh[3]->GetBound());
    EXPECT_EQ(fresh.FindParam("UNUSED"), nullptr);
}

TEST(ParamsTest, ValuesTypesAndLookups) {
    TParams params;
    TParam* when = params.CreateParam(ftUnknown, "When", ptInput);
    // A parameter of unknown type takes its type from the first value it gets.
    when->SetValue(Variant::FromDate(EncodeDate(2026, 3, 1)));
    EXPECT_EQ(when->GetDataType(), ftDateTime);
    EXPECT_EQ(when->GetAsDateTime(), EncodeDate(2026, 3, 1));
    TParam* count = params.CreateParam(ftString, "Count", ptInput);
    count->SetValue(Variant("12"));
    // Changing the type converts the value already held, so the text "12" becomes the integer 12.
    count->SetDataType(ftInteger);
    EXPECT_EQ(count->GetValue().VarType(), varInteger);
    count->SetValue(Variant("twelve"));
    count->SetDataType(ftFloat);
    EXPECT_TRUE(count->GetIsNull());  // a value that does not convert is dropped
    // The array gives one element to each listed name, in order; a single value for two names is
    // refused below.
    params.SetParamValues("When;Count", Variant::ArrayOf({Variant(1.5), Variant(3)}));
    EXPECT_EQ(VarToStr(params.GetParamValues("count")), "3");
    EXPECT_THROW(params.SetParamValues("When;Count", Variant(1)), EDatabaseError);
    try {
        params.ParamByName("Missing");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parameter 'Missing' not found");
    }

    // A parameter takes a field's type and value.
    TMemDataSet table(nullptr);
    FillRows(table, 2);
    // The empty name is filled in from the field, along with the type and the value of the current
    // record.
    TParam* fromField = params.CreateParam(ftUnknown, "", ptInput);
    fromField->AssignField(table.FieldByName("Amount"));
    EXPECT_EQ(fromField->GetName(), "Amount");
    EXPECT_EQ(fromField->GetDataType(), ftFloat);
    EXPECT_DOUBLE_EQ(fromField->GetAsFloat(), 1.5);
    table.Close();
}

}  // namespace
