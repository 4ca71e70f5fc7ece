// Parsing and evaluating expressions over constants: operators, functions, CAST, CASE and the
// NULL rules, without a cursor.
#include <gtest/gtest.h>

#include <functional>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKLexer.h"
#include "db/storage/OAKException.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// The value of a value expression as text ("NULL" for null), with its base type.
struct Result {
    std::string text;
    int type;
};

// The lexer has no current token until NextCommand is called, so that comes before parsing. The
// value is read while the expression is alive and copied out as text and type. A NULL still
// reports a type: the plain literal NULL gives bftInteger.
Result Eval(const std::string& text) {
    TOAKLexer lexer(text, nullptr);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_TRUE(lexer.NextCommand()) << text;
    TOAKExpression expression;
    expression.ParseValueExpression(&lexer);
    TOAKVariant* value = expression.GetValue(true);
    if (value->IsNull()) return {"NULL", value->GetBaseType()};
    if (value->GetBaseType() == bftLogical) return {value->GetAsBoolean() ? "TRUE" : "FALSE", bftLogical};
    return {value->GetAsString(), value->GetBaseType()};
}

// The value of a search condition: "TRUE", "FALSE" or "NULL".
std::string Cond(const std::string& text) {
    TOAKLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextCommand()) << text;
    TOAKExpression expression;
    expression.ParseSearchCondition(&lexer);
    TOAKVariant* value = expression.GetValue(true);
    // Tested before the boolean is read, so that an unknown result is told apart from FALSE.
    if (value->IsNull()) return "NULL";
    return value->GetAsBoolean() ? "TRUE" : "FALSE";
}

// Returns the message of the EOAKException that parsing throws, or an empty text when the parse
// succeeds. The flag picks the grammar: a search condition or a value expression.
std::string ParseError(const std::string& text, bool condition = true) {
    try {
        // The lexer is built inside the try because its constructor reports some errors itself,
        // such as the missing ')' of x IN (1, 2.
        TOAKLexer lexer(text, nullptr);
        lexer.NextCommand();
        TOAKExpression expression;
        if (condition)
            expression.ParseSearchCondition(&lexer);
        else
            expression.ParseValueExpression(&lexer);
    } catch (const EOAKException& e) {
        return e.GetMessage();
    }
    return "";
}

}  // namespace

TEST(OAKExpressionValue, ArithmeticAndStrings) {
    struct Case {
        const char* text;
        const char* value;
        int type;
    };
    // Equal operators group from the left, so 10 - 2 - 3 is 5 and not 11, and the sign in -(4) + 1
    // covers just the 4. Two integers divide without a fraction (7 / 2 is 3), while one float
    // operand gives 3.5. Plus joins texts as soon as one side is a text. The literal 2147483647 is
    // already a bftLargeInt, although it would fit in 32 bits. The empty text is a value, not
    // NULL.
    const Case cases[] = {
        {"1 + 2 * 3", "7", bftInteger},
        {"(1 + 2) * 3", "9", bftInteger},
        {"10 - 2 - 3", "5", bftInteger},
        {"-(4) + 1", "-3", bftInteger},
        {"7 / 2", "3", bftInteger},
        {"7.0 / 2", "3.5", bftFloat},
        {"2147483646", "2147483646", bftInteger},
        {"2147483647", "2147483647", bftLargeInt},
        {"'ab' + 'cd'", "abcd", bftString},
        {"'ab' || 'cd' || 1", "abcd1", bftString},
        {"'n' + 1", "n1", bftString},
        {"''", "", bftString},
        {"NULL", "NULL", bftInteger},
        {"1 + NULL", "NULL", bftInteger},
    };
    for (const Case& c : cases) {
        const Result r = Eval(c.text);
        EXPECT_EQ(r.text, c.value) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
    }
}

TEST(OAKExpressionValue, Functions) {
    struct Case {
        const char* text;
        const char* value;
    };
    // The '|' joined on after the trims makes trailing blanks visible. Positions count from 1: POS
    // gives 0 when nothing is found, and a start of 0 in SUBSTRING acts like 1, so two characters
    // from there are 'ab'. ROUND sends halves to the even neighbour, 2.5 to 2 and 3.5 to 4. NULL
    // passes through ABS and SQRT, but LENGTH makes it 0, and a simple CASE lets NULL match WHEN
    // NULL.
    const Case cases[] = {
        {"UPPER('abc')", "ABC"},
        {"LOWER('AbC')", "abc"},
        {"TRIM('  a b  ') || '|'", "a b|"},
        {"LTRIM('  a ') || '|'", "a |"},
        {"RTRIM('  a ') || '|'", "  a|"},
        {"LENGTH('abc')", "3"},
        {"LENGTH(987)", "3"},
        {"LENGTH(NULL)", "0"},
        {"POSITION('c', 'abc')", "3"},
        {"POS('x' IN 'abc')", "0"},
        {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd"},
        {"SUBSTRING('abcdef', 4)", "def"},
        {"SUBSTRING('abcdef', 0, 2)", "ab"},
        {"SUBSTRING('abc', 9)", ""},
        {"ABS(-5)", "5"},
        {"ROUND(2.5)", "2"},
        {"ROUND(3.5)", "4"},
        {"CEIL(1.2)", "2"},
        {"FLOOR(-1.2)", "-2"},
        {"SIGN(-3)", "-1"},
        {"SQR(3)", "9"},
        {"POWER(2, 10)", "1024"},
        {"SQRT(16)", "4"},
        {"ABS(NULL)", "NULL"},
        {"SQRT(NULL)", "NULL"},
        {"CAST(12 AS VARCHAR)", "12"},
        {"CAST('abcdef' AS CHAR(3))", "abc"},
        {"CAST('42' AS INTEGER) + 1", "43"},
        {"CAST(NULL AS INTEGER)", "NULL"},
        {"COALESCE(NULL, NULL, 3)", "3"},
        {"COALESCE(NULL)", "NULL"},
        {"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END", "two"},
        {"CASE 9 WHEN 1 THEN 'one' END", "NULL"},
        {"CASE NULL WHEN NULL THEN 'null' ELSE 'value' END", "null"},
        {"CASE WHEN 1 > 2 THEN 'a' WHEN 2 > 1 THEN 'b' END", "b"},
        {"TOSTRING(DATE '2024-03-05', 'DD/MM/YYYY')", "05/03/2024"},
        {"TOSTRING(TODATE('05.03.2024', 'DD.MM.YYYY'), 'YYYY-MM-DD')", "2024-03-05"},
        {"EXTRACT(MONTH FROM DATE '2024-03-05')", "3"},
        {"EXTRACT(MINUTE FROM TIME '10:42:00')", "42"},
        {"MimeToBin('SGVsbG8=')", "Hello"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.text).text, c.value) << c.text;
    EXPECT_EQ(Eval("TODATE('05.03.2024', 'DD.MM.YYYY')").type, bftDate);
    EXPECT_EQ(Eval("TODATE('10:15', 'HH24:NN')").type, bftTime);
    // The values of CURRENT_DATE and NOW depend on the clock, so just their types are checked.
    EXPECT_EQ(Eval("CURRENT_DATE").type, bftDate);
    EXPECT_EQ(Eval("NOW").type, bftDateTime);
}

TEST(OAKExpressionValue, ConditionsOverConstants) {
    struct Case {
        const char* text;
        const char* value;
    };
    // NULL IN (1) serves as the unknown operand, because 1 = NULL is plain FALSE here. Unknown AND
    // FALSE is FALSE, unknown OR TRUE is TRUE, and the other pairs stay NULL. NOT NULL > 1 is TRUE
    // since it negates a comparison that is FALSE. A NULL item in an IN list merely fails to
    // match, so 2 IN (1, NULL) is FALSE, while a NULL on the left gives NULL. IN also ignores
    // case: 'b' matches 'B'.
    const Case cases[] = {
        {"1 = 1", "TRUE"},
        {"1 <> 1", "FALSE"},
        {"2 > 1 AND 1 < 2", "TRUE"},
        {"1 = 2 OR 2 = 2", "TRUE"},
        {"NOT 1 = 1", "FALSE"},
        {"(1 + 1) > 1", "TRUE"},
        // A comparison of two values with a NULL is false; AND, OR and NOT are three-valued.
        {"1 = NULL", "FALSE"},
        {"NOT NULL > 1", "TRUE"},
        {"NULL IN (1) AND 1 = 2", "FALSE"},
        {"1 = 2 AND NULL IN (1)", "FALSE"},
        {"NULL IN (1) AND 1 = 1", "NULL"},
        {"NULL IN (1) OR 1 = 1", "TRUE"},
        {"NULL IN (1) OR 1 = 2", "NULL"},
        {"NOT NULL IN (1)", "NULL"},
        {"2 IN (1, 2, 3)", "TRUE"},
        {"2 IN (1, NULL)", "FALSE"},
        {"NULL IN (1, 2)", "NULL"},
        {"2 NOT IN (1, 3)", "TRUE"},
        {"'b' IN ('A', 'B')", "TRUE"},
        {"2 BETWEEN 1 AND 3", "TRUE"},
        {"2 BETWEEN 1 AND NULL", "NULL"},
        {"5 NOT BETWEEN 1 AND 3", "TRUE"},
        {"'abc' LIKE 'a%'", "TRUE"},
        {"'abc' LIKE 'a_c'", "TRUE"},
        {"'abc' LIKE 'ab'", "FALSE"},
        {"'a%' LIKE 'a!%' ESCAPE '!'", "TRUE"},
        {"'ab' LIKE 'a!%' ESCAPE '!'", "FALSE"},
        {"'abc' NOT LIKE 'x%'", "TRUE"},
        {"'abc' LIKE NULL", "NULL"},
        {"NULL NOT LIKE 'a'", "NULL"},
        {"NULL IS NULL", "TRUE"},
        {"1 IS NOT NULL", "TRUE"},
        {"TRUE", "TRUE"},
        {"1 = 1 IS FALSE", "FALSE"},
        {"(1 = 2) IS NOT TRUE", "TRUE"},
        {"(NULL IN (1)) IS UNKNOWN", "TRUE"},
        {"(NULL = 1) IS UNKNOWN", "FALSE"},
        {"(1 = 1) IS NOT UNKNOWN", "TRUE"},
        {"DATE '2024-03-05' < DATE '2024-03-06'", "TRUE"},
        {"'2024-03-05' = DATE '2024-03-05'", "TRUE"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cond(c.text), c.value) << "condition: " << c.text;
}

TEST(OAKExpressionValue, TreeShapes) {
    // AND binds tighter than OR, so the OR becomes the root and the AND its second operand, though
    // the text has no parentheses.
    TOAKLexer lexer("1 = 1 OR 2 = 2 AND 3 = 3", nullptr);
    lexer.NextCommand();
    TOAKExpression e;
    e.ParseSearchCondition(&lexer);
    ASSERT_EQ(e.GetRoot()->GetOperator(), eoOr);
    EXPECT_EQ(e.GetRoot()->GetOperand(0)->GetOperator(), eoEqual);
    EXPECT_EQ(e.GetRoot()->GetOperand(1)->GetOperator(), eoAnd);

    TOAKLexer minus("1 - 2 - 3", nullptr);
    minus.NextCommand();
    e.ParseValueExpression(&minus);
    // The subtractions are kept as one sum with the operands 1, -2 and -3, not as nested nodes.
    // The expression was parsed before, and the new tree has replaced the old one.
    ASSERT_EQ(e.GetRoot()->GetOperator(), eoPlus);
    ASSERT_EQ(e.GetRoot()->GetOperandCount(), 3);
    EXPECT_EQ(e.GetRoot()->GetOperand(1)->GetOperator(), eoNegate);
    EXPECT_EQ(e.GetRoot()->GetOperand(2)->GetOperator(), eoNegate);

    // Nested ANDs are flattened into the root.
    TOAKLexer nested("1 = 1 AND (2 = 2 AND 3 = 3) AND 4 = 4", nullptr);
    nested.NextCommand();
    e.ParseSearchCondition(&nested);
    ASSERT_EQ(e.GetRoot()->GetOperator(), eoAnd);
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 4);
}

// Messages are compared whole, with position and native error number. The column counts from 1 and
// points at the token that was not expected. Where the text ends too early it is the place right
// after the last token, so '2 * ' gives 4, the trailing blank not counted.
TEST(OAKExpressionValue, ParseErrors) {
    struct Case {
        const char* text;
        bool condition;
        const char* message;
    };
    // An empty message means that the text parses, as COALESCE(1 2) does without a comma. A date
    // of the right shape that does not exist, such as 2024-02-30, gets the same error as a badly
    // shaped one; minute 60 and hour 24 are refused too.
    const Case cases[] = {
        {"1 +", false, "Value expression expected, but '' found at line 1, column 4 - Native error: 30501"},
        {"1 = 1 AND", true, "Boolean expression expected, but '' found at line 1, column 10 - Native error: 30069"},
        {"1 = 1 OR x", true, "Boolean expression expected, but 'x' found at line 1, column 10 - Native error: 30070"},
        {"Area", true, "Boolean expression expected, but 'Area' found at line 1, column 1 - Native error: 30066"},
        {"1 =", true, "Value expression expected, but '' found at line 1, column 4 - Native error: 30501"},
        {"2 * ", false, "Value expression expected, but '' found at line 1, column 4 - Native error: 30501"},
        // An unclosed list is caught by the lexer's parenthesis count.
        {"x IN (1, 2", true, "Missing symbol ')' at line 1, column 6 - Native error: 30059"},
        {"x IN (1 2)", true, "Token ')' expected, but '2' found at line 1, column 9 - Native error: 30502"},
        {"x IN (1, )", true, "Value expression expected, but ')' found at line 1, column 10 - Native error: 30501"},
        {"COALESCE(1 2)", false, ""},
        {"COALESCE(1, )", false, "Value expression expected, but ')' found at line 1, column 13 - Native error: 30501"},
        {"COALESCE(1, 2 + )", false,
         "Value expression expected, but ')' found at line 1, column 17 - Native error: 30501"},
        {"COALESCE()", false, "COALESCE arguments are missed at line 1, column 10 - Native error: 20276"},
        {"x IS MAYBE", true,
         "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 6 - Native error: 30067"},
        {"EXTRACT(WEEK FROM d)", false,
         "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, column 9 - "
         "Native error: 20278"},
        {"EXTRACT(ZONE FROM d)", false,
         "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'ZONE' found at line 1, column 9 - "
         "Native error: 20279"},
        {"CAST(x AS BLOB)", false, "Cannot convert an expression to specified type: 'BLOB' - Native error: 30077"},
        {"x LIKE 'a' ESCAPE 'ab'", true,
         "Invalid escape character length (should be a single character) at line 1, column 19 - Native error: 20294"},
        {"x = (SELECT 1)", true, "Subquery not allowed here at line 1, column 5 - Native error: 30500"},
        {"EXISTS ((SELECT 1))", true, "Subquery not allowed here at line 1, column 8 - Native error: 30500"},
        {"DATE 5", false,
         "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 6 - Native error: 20283"},
        {"DATE '2024-3-5'", false,
         "Token 'YYYY-MM-DD' expected, but '2024-3-5' found at line 1, column 6 - Native error: 20284"},
        {"DATE '2024-02-30'", false,
         "Token 'YYYY-MM-DD' expected, but '2024-02-30' found at line 1, column 6 - Native error: 20284"},
        {"TIME '10:60:00'", false,
         "Token 'HH:MM:SS' expected, but '10:60:00' found at line 1, column 6 - Native error: 20286"},
        {"TIMESTAMP '2024-01-01 24:00:00'", false,
         "Token 'YYYY-MM-DD HH:MM:SS' expected, but '2024-01-01 24:00:00' found at line 1, column 11 - Native error: "
         "20288"},
        {"UPPER('a' 'b')", false, "Token ')' expected, but 'b' found at line 1, column 11 - Native error: 30091"},
        {"SUBSTRING('a' 1)", false,
         "Token ',' or 'from' expected, but '1' found at line 1, column 15 - Native error: 30100"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text, c.condition), c.message) << c.text;
}

TEST(OAKExpressionValue, AggregatesHonourDistinct) {
    // The grouping operator resets, accumulates once per row and reads; driven directly here.
    struct Case {
        const char* text;
        std::vector<const char*> rows;  // each row's value of the operand, "NULL" for null
        const char* expected;
    };
    // SUM over 1, 2, 2 is 5, but 3 with DISTINCT. COUNT(x) leaves out the NULL row while COUNT(*)
    // counts it. AVG(DISTINCT x) over 1, 1, 4 divides 5 by 2. A SUM that met no value is NULL, not
    // 0.
    const Case cases[] = {
        {"SUM(x)", {"1", "2", "2"}, "5"},
        {"SUM(DISTINCT x)", {"1", "2", "2"}, "3"},
        {"COUNT(x)", {"1", "NULL", "1"}, "2"},
        {"COUNT(DISTINCT x)", {"1", "NULL", "1"}, "1"},
        {"COUNT(*)", {"1", "NULL", "1"}, "3"},
        {"AVG(x)", {"1", "2"}, "1.5"},
        {"AVG(DISTINCT x)", {"1", "1", "4"}, "2.5"},
        {"MIN(x)", {"NULL", "5", "3"}, "3"},
        {"MAX(x)", {"2", "NULL", "7"}, "7"},
        {"SUM(x)", {"NULL", "NULL"}, "NULL"},
    };
    for (const Case& c : cases) {
        // The operand is a parameter-free constant node swapped per row.
        TOAKLexer lexer(c.text, nullptr);
        lexer.NextCommand();
        TOAKExpression e;
        e.ParseValueExpression(&lexer);
        auto* aggregate = dynamic_cast<TOAKExprNodeAggregated*>(e.GetRoot());
        ASSERT_NE(aggregate, nullptr) << c.text;
        // Needed before the first row, so that accumulation starts from nothing.
        e.ResetAggregates();
        for (const char* row : c.rows) {
            // COUNT(*) has no operand to swap, but its rows are accumulated all the same.
            if (aggregate->GetOperandCount() > 0) {
                auto value = std::make_unique<TOAKExprNodeConst>();
                if (std::string(row) == "NULL")
                    value->Value().Clear(bftInteger);
                else
                    value->Value().SetAsInteger(std::stoi(row));
                // There is no cursor to read x from, so the row's constant takes its place before
                // each accumulation; ownership of the node moves along with it.
                aggregate->SwapOperand(0, std::move(value));
            }
            e.AccumulateAggregates();
        }
        TOAKVariant* result = e.GetValue(true);
        EXPECT_EQ(result->IsNull() ? std::string("NULL") : result->GetAsString(), c.expected) << c.text;
    }
}

TEST(OAKExpressionValue, AggregateTypesAndErrors) {
    // The type is known as soon as the text is parsed; no row is accumulated for it.
    auto typeOf = [](const char* text) {
        TOAKLexer lexer(text, nullptr);
        lexer.NextCommand();
        TOAKExpression e;
        e.ParseValueExpression(&lexer);
        return static_cast<int>(e.GetDataType());
    };
    // Integers are summed into a wider type, which leaves room for totals beyond 32 bits, and
    // averaged as floats. MIN keeps the type of its operand.
    EXPECT_EQ(typeOf("SUM(1)"), aftLargeInt);
    EXPECT_EQ(typeOf("SUM(1.5)"), aftFloat);
    EXPECT_EQ(typeOf("AVG(1)"), aftFloat);
    EXPECT_EQ(typeOf("COUNT(*)"), aftInteger);
    EXPECT_EQ(typeOf("MIN('a')"), aftString);

    // A text operand passes the parser; the error comes with the first row, so just
    // AccumulateAggregates stands inside the try.
    TOAKLexer lexer("SUM('abc')", nullptr);
    lexer.NextCommand();
    TOAKExpression e;
    e.ParseValueExpression(&lexer);
    e.ResetAggregates();
    try {
        e.AccumulateAggregates();
        FAIL() << "a text summed";
    } catch (const EOAKException& error) {
        EXPECT_EQ(error.GetNativeError(), 30132);
    }
}

TEST(OAKExpressionValue, ResultColumnDescription) {
    struct Case {
        const char* text;
        int type;
        int size;
    };
    // Text sizes are room worked out from the operands, not the length of the value. An integer as
    // text takes 11, enough for -2147483648, so 'ab' || 12 has 2 + 11 = 13. COALESCE takes its
    // longest argument, 3. SUBSTRING keeps the 3 of its source although the result here is
    // shorter. In 'DD MONTH YYYY' the month name counts 9 letters, as in September: 2 + 1 + 9 + 1
    // + 4 = 17. The numeric results have size 0.
    const Case cases[] = {
        {"CAST(12 AS VARCHAR)", aftString, 11},
        {"CAST(1.5 AS VARCHAR)", aftString, 26},
        {"CAST('abc' AS CHAR(2))", aftChar, 2},
        {"'ab' || 'cde'", aftString, 5},
        {"'ab' || 12", aftString, 13},
        {"UPPER('abc')", aftString, 3},
        {"SUBSTRING('abc', 2)", aftString, 3},
        {"TOSTRING(CURRENT_DATE, 'DD MONTH YYYY')", aftString, 17},
        {"COALESCE('a', 'bcd')", aftString, 3},
        {"LENGTH('x')", aftInteger, 0},
        {"1 + 2.5", aftFloat, 0},
    };
    for (const Case& c : cases) {
        TOAKLexer lexer(c.text, nullptr);
        lexer.NextCommand();
        TOAKExpression e;
        e.ParseValueExpression(&lexer);
        EXPECT_EQ(e.GetDataType(), c.type) << c.text;
        EXPECT_EQ(e.GetDataSize(), c.size) << c.text;
    }
}

TEST(OAKExpressionValue, ConditionsMoveOutAndBack) {
    TOAKLexer lexer("1 = 1 AND (2 = 2 OR 3 = 3) AND NULL IS NULL AND 4 > 5", nullptr);
    lexer.NextCommand();
    TOAKExpression e;
    e.ParseSearchCondition(&lexer);
    // OR is never searched through; the comparisons and IS NULL are candidates in tree order.
    const std::vector<TOAKExprNode*> candidates = e.GetScanCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0]->GetOperator(), eoEqual);
    EXPECT_EQ(candidates[1]->GetOperator(), eoIsNull);
    EXPECT_EQ(candidates[2]->GetOperator(), eoGreater);
    EXPECT_FALSE(e.GetBoolResult());  // 4 > 5

    // The node is detached but not freed, so the pointer stays good and can be handed back to
    // AddCondition.
    e.RemoveConditions({candidates[2]});
    // The first comparison, the OR and the IS NULL stay; 4 > 5 was the one operand that made the
    // result false.
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 3);
    EXPECT_TRUE(e.GetBoolResult());
    e.AddCondition(candidates[2]);
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 4);
    EXPECT_FALSE(e.GetBoolResult());

    // Taking every operand leaves an empty AND; giving them back restores the condition.
    e.RemoveConditions(candidates);
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 1);  // the OR
    for (TOAKExprNode* node : candidates) e.AddCondition(node);
    EXPECT_FALSE(e.GetBoolResult());

    // A root that is itself the condition is cleared and comes back as the root.
    TOAKLexer single("2 > 1", nullptr);
    single.NextCommand();
    TOAKExpression s;
    s.ParseSearchCondition(&single);
    // Saved first, because GetRoot no longer leads to the node once it has been removed.
    TOAKExprNode* root = s.GetRoot();
    s.RemoveConditions({root});
    EXPECT_TRUE(s.IsEmpty());
    s.AddCondition(root);
    EXPECT_EQ(s.GetRoot(), root);
    EXPECT_TRUE(s.GetBoolResult());
}

TEST(OAKExpressionValue, MergeAndEmptiness) {
    auto parse = [](TOAKExpression& e, const char* text) {
        TOAKLexer lexer(text, nullptr);
        lexer.NextCommand();
        e.ParseSearchCondition(&lexer);
    };
    TOAKExpression a, b, empty;
    EXPECT_TRUE(empty.IsEmpty());
    // Evaluating an empty expression throws instead of counting as TRUE, so code that may have
    // moved out every condition has to ask IsEmpty first.
    EXPECT_EQ(NativeErrorOf([&] { empty.GetBoolResult(); }), 30110);
    parse(a, "1 = 1");
    parse(b, "2 = 2 AND 3 = 3");
    // Merging takes the conditions away from b and leaves it empty. The single comparison of a and
    // the two operands of b's AND end up in one flat AND: 1 + 2 = 3.
    a.MergeConditions(b);
    EXPECT_TRUE(b.IsEmpty());
    ASSERT_EQ(a.GetRoot()->GetOperator(), eoAnd);
    EXPECT_EQ(a.GetRoot()->GetOperandCount(), 3);
    EXPECT_TRUE(a.GetBoolResult());
}
