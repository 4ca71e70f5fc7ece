// Filter texts: parsing options, the comparison rules that depend on the operands, and the NULL
// regimes of comparisons.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKLexer.h"
#include "db/sql/OAKSQLParams.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Variant.h"

namespace {

// Makes a constant operand. A null pointer gives a NULL of string type, which is not the same as
// an empty text.
std::unique_ptr<TOAKExprNodeConst> Const(const char* text) {
    auto node = std::make_unique<TOAKExprNodeConst>();
    if (text == nullptr)
        node->Value().Clear(bftString);
    else
        node->Value().SetAsString(text);
    return node;
}

// Builds the comparison node directly, so each flag can be set without going through the parser's
// rules. The result is tested for NULL before it is read as a boolean, which keeps unknown apart
// from false.
std::string Compare(TOAKExprOperator op, const char* left, const char* right, bool sqlNulls, bool partial = false,
                    bool caseInsensitive = false) {
    TOAKExprNodeComparison node(op, partial, caseInsensitive, sqlNulls, Const(left), Const(right));
    const TOAKVariant* value = node.GetValue();
    return value->IsNull() ? "NULL" : (value->GetAsBoolean() ? "TRUE" : "FALSE");
}

// Returns the native error of parsing, or 0 when the text parses. No cursor is given, so field
// names are not looked up and only the form of the text matters.
int FilterError(const char* text) {
    try {
        TOAKExpression e;
        e.ParseFilter(nullptr, text, false, false);
    } catch (const EOAKException& error) {
        return error.GetNativeError();
    }
    return 0;
}

}  // namespace

TEST(OAKExpressionFilter, NullRegimes) {
    struct Case {
        TOAKExprOperator op;
        const char* left;
        const char* right;
        bool sqlNulls;
        const char* expected;
    };
    // The same operands give opposite answers under the two regimes. NULL = NULL is true when NULL
    // is a value and false under the SQL rule, and so is NULL <> 'x'. The last case shows that the
    // SQL rule leaves comparisons without a NULL alone.
    const Case cases[] = {
        // NULL as a value below all others that equals NULL (field against a text constant, Locate).
        {eoEqual, nullptr, nullptr, false, "TRUE"},
        {eoNotEqual, nullptr, "x", false, "TRUE"},
        {eoLess, nullptr, "x", false, "TRUE"},
        {eoGreater, "x", nullptr, false, "TRUE"},
        {eoEqual, nullptr, "x", false, "FALSE"},
        // Every comparison with a NULL is false.
        {eoEqual, nullptr, nullptr, true, "FALSE"},
        {eoNotEqual, nullptr, "x", true, "FALSE"},
        {eoLessOrEqual, nullptr, "x", true, "FALSE"},
        {eoGreaterOrEqual, "x", nullptr, true, "FALSE"},
        {eoEqual, "x", "x", true, "TRUE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.op, c.left, c.right, c.sqlNulls), c.expected)
            << OperatorToString(c.op) << " " << (c.left ? c.left : "NULL") << " " << (c.right ? c.right : "NULL")
            << " sql=" << c.sqlNulls;
}

// An SQL statement reads a comparison with NULL as unknown, so that NOT keeps it unknown; a filter text keeps the
// false answer, so NOT over it is true.
TEST(OAKExpressionFilter, NullUnderNot) {
    // Only the unknown flag changes between the two passes; the SQL rule is on in both. Each
    // operator compares NULL with x, so without NOT the answer would be false or unknown.
    for (const bool unknown : {false, true}) {
        for (const TOAKExprOperator op : {eoEqual, eoNotEqual, eoLess, eoGreaterOrEqual}) {
            auto comparison =
                std::make_unique<TOAKExprNodeComparison>(op, false, false, true, Const(nullptr), Const("x"));
            // The flag must be set before the node is moved into the negation, which owns it from
            // then on.
            comparison->SetNullIsUnknown(unknown);
            TOAKExprNodeBoolean negation(eoNot);
            negation.AddOperand(std::move(comparison));
            const TOAKVariant* value = negation.GetValue();
            // With the flag set the comparison gives NULL and NOT keeps it NULL. Without it the
            // comparison gives FALSE, and NOT turns that into TRUE.
            EXPECT_EQ(value->IsNull() ? "NULL" : (value->GetAsBoolean() ? "TRUE" : "FALSE"), unknown ? "NULL" : "TRUE")
                << OperatorToString(op) << " unknown=" << unknown;
        }
    }
    TOAKExpression filter;
    filter.ParseFilter(nullptr, "NOT (A = 1)", false, false);
    // The parentheses leave no node of their own: the comparison is the direct operand of NOT. A
    // parsed filter text uses the SQL rule but keeps the false answer.
    auto* comparison = dynamic_cast<TOAKExprNodeComparison*>(filter.GetRoot()->GetOperand(0));
    ASSERT_NE(comparison, nullptr);
    EXPECT_TRUE(comparison->GetSQLNullSemantics());
    EXPECT_FALSE(comparison->GetNullIsUnknown());
}

TEST(OAKExpressionFilter, PartialAndCaseOptions) {
    // In a partial comparison the right side is the prefix, so Smith matches Sm. The node itself
    // needs no star; removing it from the constant is the parser's work.
    EXPECT_EQ(Compare(eoEqual, "Smith", "Sm", false, true), "TRUE");
    EXPECT_EQ(Compare(eoEqual, "Smith", "Sm", false, false), "FALSE");
    EXPECT_EQ(Compare(eoEqual, "SMITH", "smith", false, false, true), "TRUE");
    EXPECT_EQ(Compare(eoEqual, "SMITH", "smith", false, false, false), "FALSE");
}

// Equality of texts is told from their bytes where the collation allows it; it must agree with the order.
TEST(OAKExpressionFilter, TextEqualityAgreesWithTheOrder) {
    // The pairs hold differences a collation may treat in a special way: case, an accent, a
    // hyphen, an apostrophe, a trailing blank, and two different bytes above the ASCII range.
    const std::pair<const char*, const char*> pairs[] = {
        {"Literacy", "Literacy"},
        {"Literacy", "literacy"},
        {"caf\xE9", "cafe"},
        {"co-op", "coop"},
        {"it's", "its"},
        {"a ", "a"},
        {"", ""},
        {"\x81", "\x8D"},
    };
    for (const auto& [left, right] : pairs) {
        for (const bool caseInsensitive : {false, true}) {
            // Two texts are equal in the order when each is at most the other. The expected answer
            // is taken from that and not written down, so the test does not depend on how the
            // collation ranks a pair. If cafe sorted below the accented form, one of the two would
            // be false and equality had to be false too.
            const bool ordered = Compare(eoLessOrEqual, left, right, false, false, caseInsensitive) == "TRUE" &&
                                 Compare(eoGreaterOrEqual, left, right, false, false, caseInsensitive) == "TRUE";
            const std::string equal = ordered ? "TRUE" : "FALSE";
            EXPECT_EQ(Compare(eoEqual, left, right, false, false, caseInsensitive), equal)
                << left << " = " << right << " ci=" << caseInsensitive;
            // No operand is NULL here, so the different NULL rule passed for not-equal has no
            // effect on the answer.
            EXPECT_EQ(Compare(eoNotEqual, left, right, true, false, caseInsensitive), ordered ? "FALSE" : "TRUE")
                << left << " <> " << right << " ci=" << caseInsensitive;
        }
    }
    // A stored text ends at its terminator: the bytes behind it in its field do not count.
    const char field[16] = "Literacy\0Maths";
    auto stored = Const("");
    // The whole field of 16 bytes is handed over. Literacy fills the first 8, a zero follows, and
    // Maths lies behind it; the comparison must stop at the zero.
    stored->Value().SetData(field, sizeof field, false, bftString);
    TOAKExprNodeComparison node(eoEqual, false, false, false, std::move(stored), Const("Literacy"));
    EXPECT_TRUE(node.GetValue()->GetAsBoolean());
}

TEST(OAKExpressionFilter, ComparisonRulesFollowTheOperands) {
    struct Case {
        const char* filter;
        bool partialOption;
        TOAKExprOperator rootOp;
        bool partial;
        bool sqlNulls;
        const char* constant;
    };
    // With the partial option the parser cuts the star off Sm* and marks the comparison partial;
    // without it the star stays in the constant. Text, date and NULL constants treat NULL as a
    // value, while a number or a second field brings the SQL rule. A null pointer in the last
    // column means that the constant is not checked.
    const Case cases[] = {
        {"Name = 'Sm*'", true, eoEqual, true, false, "Sm"},
        {"Name = 'Sm*'", false, eoEqual, false, false, "Sm*"},
        {"Name <> 'x'", false, eoNotEqual, false, false, "x"},
        {"A = 5", false, eoEqual, false, true, "5"},
        {"A = NULL", false, eoEqual, false, false, nullptr},
        {"A = B", false, eoEqual, false, true, nullptr},
        {"A = DATE '2024-01-02'", false, eoEqual, false, false, nullptr},
    };
    for (const Case& c : cases) {
        TOAKExpression e;
        e.ParseFilter(nullptr, c.filter, c.partialOption, true);
        auto* root = dynamic_cast<TOAKExprNodeComparison*>(e.GetRoot());
        ASSERT_NE(root, nullptr) << c.filter;
        EXPECT_EQ(root->GetOperator(), c.rootOp) << c.filter;
        EXPECT_EQ(root->GetPartial(), c.partial) << c.filter;
        EXPECT_EQ(root->GetSQLNullSemantics(), c.sqlNulls) << c.filter;
        // Each filter is parsed with the case option on, and the option must reach the comparison
        // even where no text is involved.
        EXPECT_TRUE(root->GetCaseInsensitive()) << c.filter;
        if (c.constant != nullptr) {
            // The static cast relies on the constant being the right operand, which holds for the
            // cases that state an expected constant.
            EXPECT_EQ(static_cast<TOAKExprNodeConst*>(root->GetOperand(1))->Value().GetAsString(), c.constant)
                << c.filter;
        }
    }
}

TEST(OAKExpressionFilter, TextNullParameterBecomesIsNull) {
    // Two parameters are declared, both NULL, one of string type and one of integer type, so that
    // only the type tells them apart.
    TOAKSQLParams params;
    params.AddParam()->SetName("text");
    params.Items(0)->Clear(bftString);
    params.AddParam()->SetName("number");
    params.Items(1)->Clear(bftInteger);
    struct Case {
        const char* text;
        TOAKExprOperator rootOp;
    };
    // Equality with a NULL text parameter turns into IS NULL and inequality into IS NOT NULL,
    // whichever side the parameter stands on. Other operators, and NULL parameters of integer
    // type, keep their comparison.
    const Case cases[] = {
        {"Name = :text", eoIsNull},
        {":text <> Name", eoIsNotNull},
        {"Name > :text", eoGreater},
        {"Name = :number", eoEqual},
    };
    for (const Case& c : cases) {
        TOAKLexer lexer(c.text, &params);
        // The lexer is moved to the command before the expression reads the condition from it.
        lexer.NextCommand();
        TOAKExpression e;
        e.ParseSearchCondition(&lexer);
        EXPECT_EQ(e.GetRoot()->GetOperator(), c.rootOp) << c.text;
    }
}

TEST(OAKExpressionFilter, Errors) {
    // An empty text and one holding only a comment contain no condition, and both give the same
    // error.
    EXPECT_EQ(FilterError(""), 30119);
    EXPECT_EQ(FilterError("  -- only a comment"), 30119);
    // The condition is complete before the second Area, so what is left over is the error. A
    // second condition after a semicolon is refused in the same way.
    EXPECT_EQ(FilterError("Area = 'CD' Area"), 30503);
    EXPECT_EQ(FilterError("Area = 'CD'; Area = 'PD'"), 30503);
    // A field alone is not a condition, even though the text ends cleanly.
    EXPECT_EQ(FilterError("Area"), 30066);
    EXPECT_EQ(FilterError("Area = "), 30501);
    EXPECT_EQ(FilterError("(Area = 'CD'"), 30059);
    // Deep nesting is refused, not followed until the stack runs out.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')') + " = 1";
    EXPECT_EQ(FilterError(deep.c_str()), 30504);
    // Forty levels must still parse, so the depth limit lies somewhere between 40 and 5000 and
    // does not hit ordinary filters.
    const std::string fine = std::string(40, '(') + "1" + std::string(40, ')') + " = 1";
    EXPECT_EQ(FilterError(fine.c_str()), 0);
}

TEST(OAKExpressionFilter, LocateConditionShape) {
    TOAKExpression e;
    // The text has blanks around the names, and the expected names are trimmed and in upper case.
    // The keys keep their own case even though the comparison ignores it.
    e.BuildLocateCondition(nullptr, " Name ; Area", true, true, Variant::ArrayOf({Variant("Sm"), Variant("CD")}));
    // Two fields give one AND node with a comparison for each, in the order of the names.
    ASSERT_EQ(e.GetRoot()->GetOperator(), eoAnd);
    ASSERT_EQ(e.GetRoot()->GetOperandCount(), 2);
    const char* names[] = {"NAME", "AREA"};
    const char* keys[] = {"Sm", "CD"};
    for (int i = 0; i < 2; ++i) {
        auto* comparison = dynamic_cast<TOAKExprNodeComparison*>(e.GetRoot()->GetOperand(i));
        ASSERT_NE(comparison, nullptr);
        EXPECT_EQ(comparison->GetOperator(), eoEqual);
        EXPECT_TRUE(comparison->GetPartial());
        EXPECT_TRUE(comparison->GetCaseInsensitive());
        // NULL counts as a value in a Locate condition, so a NULL key can find rows with a NULL
        // field.
        EXPECT_FALSE(comparison->GetSQLNullSemantics());
        EXPECT_EQ(static_cast<TOAKExprNodeField*>(comparison->GetOperand(0))->GetFieldName(), names[i]);
        EXPECT_EQ(static_cast<TOAKExprNodeConst*>(comparison->GetOperand(1))->Value().GetAsString(), keys[i]);
    }
    EXPECT_FALSE(e.GetSQLNullSemantics());

    // The same expression object is built again, which replaces the earlier condition. With a
    // single field the root is the comparison itself, without an AND around it.
    e.BuildLocateCondition(nullptr, "Name", false, false, Variant("Smith"));
    EXPECT_EQ(e.GetRoot()->GetOperator(), eoEqual);

    try {
        // The message names both counts, 2 fields and 1 key.
        e.BuildLocateCondition(nullptr, "Name;Area", false, false, Variant("Smith"));
        FAIL() << "counts differ";
    } catch (const EOAKException& error) {
        EXPECT_EQ(error.GetMessage(),
                  "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112");
    }
}

TEST(OAKExpressionFilter, FieldComparisonCopiesTheValue) {
    TOAKVariant value;
    value.SetAsInteger(5);
    TOAKExpression e;
    e.BuildFieldComparison(nullptr, "Qty", value, eoGreaterOrEqual);
    // The caller's value is changed after the condition was built. The constant must still read 5,
    // which shows that the node holds its own copy.
    value.SetAsInteger(6);
    auto* comparison = dynamic_cast<TOAKExprNodeComparison*>(e.GetRoot());
    ASSERT_NE(comparison, nullptr);
    EXPECT_EQ(comparison->GetOperator(), eoGreaterOrEqual);
    // Like a Locate condition, a field comparison treats NULL as a value, even with a number as
    // the constant.
    EXPECT_FALSE(comparison->GetSQLNullSemantics());
    EXPECT_EQ(static_cast<TOAKExprNodeConst*>(comparison->GetOperand(1))->Value().GetAsInteger(), 5);
}

TEST(OAKExpressionFilter, UnboundFieldIsReportedNotRead) {
    TOAKExpression e;
    e.ParseFilter(nullptr, "Area = 'CD'", false, false);
    // A record is supplied, so the only thing lacking is the binding of Area to a field. The error
    // must come from that and not from an absent buffer.
    uint8_t record[16] = {};
    e.SetRecordBuffer(record, 0);
    try {
        e.GetBoolResult();
        FAIL() << "an unbound field was read";
    } catch (const EOAKException& error) {
        EXPECT_EQ(error.GetNativeError(), 30196);
    }
}
