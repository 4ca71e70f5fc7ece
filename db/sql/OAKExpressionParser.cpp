// The expression parser: recursive descent over the SQL lexer's tokens into a node tree hung on
// a TOAKExpression. An alternative that does not match restores the lexer position and yields no
// node; a construct whose keyword or operator was read raises when its continuation is wrong.
//
// Value expressions are read in one pass with the usual precedence ("*" "/" over "+" "-" "||");
// a chain of "+" becomes a concatenation when "||" joins it or one of its operands is text (a
// text constant or a text function), else a sum whose "-" operands are negations.
//
// Error codes of this parser besides those of the dialect's constructs:
//   30500  "Subquery not allowed here at line %d, column %d"            (a filter, GROUP BY)
//   30501  "Value expression expected, but '%s' found at line %d, column %d"
//   30502  "Token '%s' expected, but '%s' found at line %d, column %d"  (IN, BETWEEN, COALESCE)
//   30503  "Unexpected token '%s' found at line %d, column %d"           (text after a filter)
//   30504  "Expression nested too deeply at line %d, column %d"         (more than kMaxDepth levels)
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExprNodeSubquery.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKLexer.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"

namespace {

// Builds node trees from tokens through a ladder of methods, from SearchCondition over the boolean
// levels and Predicate down to ValueExpression, Term, Factor and Primary, with parentheses and
// function arguments leading back up. T mirrors the lexer's current token: a method starts with T
// on its first token and leaves it on the first token it did not use. The three Parse methods at
// the end clear the old tree, run a parser on the caller's lexer, hang the new tree on the
// expression and prepare it if a cursor is set. Text after the expression is left to the caller.
constexpr const char* kBooleanExpected = "Boolean expression expected, but '%s' found at line %d, column %d";
// The format supplies the outer quotes, so callers naming two choices pass text such as ",' or
// 'IN", which reads "Token ',' or 'IN' expected".
constexpr const char* kTokenExpected = "Token '%s' expected, but '%s' found at line %d, column %d";
constexpr const char* kArgumentExpected = "Argument expected for function '%s' at line %d, column %d";
constexpr const char* kValueExpected = "Value expression expected, but '%s' found at line %d, column %d";

using Node = std::unique_ptr<TOAKExprNode>;

// Nesting of conditions and values (parentheses, function arguments) the parser follows; deeper
// texts are refused rather than allowed to exhaust the stack.
constexpr int32_t kMaxDepth = 128;

bool IsOperatorText(const AnsiString& text) {
    // Every name of a column is asked: operators are one or two characters.
    if (text.empty() || text.size() > 2) return false;
    // The lexer gives operators and plain names the same token type, so the text must tell them
    // apart. A lone "|" is listed too, which keeps it from being read as a column name.
    return text == "+" || text == "-" || text == "*" || text == "/" || text == "=" || text == "<" || text == ">" ||
           text == "<=" || text == ">=" || text == "<>" || text == "||" || text == "|";
}

TOAKExprOperator ComparisonOperator(const TToken& token) {
    // The type check keeps a quoted text '=' from passing as an operator.
    if (token.TokenType != tktString) return eoNone;
    if (token.Text == "=") return eoEqual;
    if (token.Text == "<>") return eoNotEqual;
    if (token.Text == ">") return eoGreater;
    if (token.Text == "<") return eoLess;
    if (token.Text == ">=") return eoGreaterOrEqual;
    if (token.Text == "<=") return eoLessOrEqual;
    return eoNone;
}

TOAKExprNodeConst* AsConst(TOAKExprNode* node) { return AsConstNode(node); }
TOAKExprNodeField* AsField(TOAKExprNode* node) { return AsFieldNode(node); }

// Memo values count as text besides the string types.
bool IsTextValue(const TOAKVariant& value) {
    return value.IsString() || value.GetBaseType() == bftMemo || value.GetBaseType() == bftWideMemo;
}

// Whether an operand makes a "+" chain a concatenation.
bool IsTextOperand(TOAKExprNode* node) {
    // A null constant says nothing about text. Fields do not count either, whatever their column
    // type: "A + B" becomes a sum here, "A + 'x'" a concatenation.
    if (auto* constant = AsConst(node)) return !constant->Value().IsNull() && IsTextValue(constant->Value());
    // LENGTH and POSITION take text but yield numbers.
    if (dynamic_cast<TOAKExprNodeStringFunction*>(node) != nullptr)
        return node->GetOperator() != eoLength && node->GetOperator() != eoPosition;
    if (dynamic_cast<TOAKExprNodeBlob*>(node) != nullptr) return true;
    return dynamic_cast<TOAKExprNodeDateFunction*>(node) != nullptr && node->GetOperator() == eoToString;
}

Node MakeNot(Node operand) {
    auto node = std::make_unique<TOAKExprNodeBoolean>(eoNot);
    node->AddOperand(std::move(operand));
    return node;
}

Node MakeBoolean(TOAKExprOperator op, Node operand) {
    auto node = std::make_unique<TOAKExprNodeBoolean>(op);
    node->AddOperand(std::move(operand));
    return node;
}

// The right operand is left out for operators with one operand, such as negation or ABS.
Node MakeArithmetic(TOAKExprOperator op, Node left, Node right = nullptr) {
    auto node = std::make_unique<TOAKExprNodeArithmetic>(op);
    node->AddOperand(std::move(left));
    if (right) node->AddOperand(std::move(right));
    return node;
}

}  // namespace

// Works on an expression and a lexer that the caller owns. A null node from one of its methods
// means that nothing matched and the lexer is back where the method began, so the caller may try
// another reading or raise its own error.
class TOAKExprParser {
public:
    // Takes up the lexer's current token, so parsing can begin in the middle of a statement.
    TOAKExprParser(TOAKExpression& expression, TOAKLexer& lexer) : E(expression), L(lexer) { L.GetCurrentToken(T); }

    bool AtEnd() const { return T.TokenType == tktNone; }
    const TToken& Current() const { return T; }

    // OR binds loosest and groups to the left: "a OR b OR c" becomes an OR of (a OR b) and c, each
    // node with two operands.
    Node SearchCondition() {
        const TDepthGuard guard(*this);
        Node left = BooleanTerm();
        if (!left) return nullptr;
        while (IsWord(rwOR)) {
            Next();
            Node right = BooleanTerm();
            // Once OR has been read there is no other reading to fall back to, so a missing right
            // side raises.
            if (!right) Found(30070, kBooleanExpected);
            auto node = std::make_unique<TOAKExprNodeBoolean>(eoOr);
            node->AddOperand(std::move(left));
            node->AddOperand(std::move(right));
            left = std::move(node);
        }
        return left;
    }

    // Reads the whole chain before choosing the node type, because a "||" or a text operand near
    // the end decides how the beginning is meant. "A - B + 2" becomes a sum of A, the negation of
    // B, and 2.
    Node ValueExpression() {
        const TDepthGuard guard(*this);
        Node first = Term();
        if (!first) return nullptr;
        if (!IsText("+") && !IsText("-") && !IsText("||")) return first;
        std::vector<Node> items;
        // The first item gets "+", so signs and items run in step.
        std::vector<char> signs{'+'};
        items.push_back(std::move(first));
        bool concat = false;
        bool anyMinus = false;
        while (IsText("+") || IsText("-") || IsText("||")) {
            // The first character is enough to tell the three operators apart; "||" is kept as
            // '|'.
            const char sign = T.Text[0];
            Next();
            Node term = Term();
            if (!term) Found(30501, kValueExpected);
            concat = concat || sign == '|';
            anyMinus = anyMinus || sign == '-';
            signs.push_back(sign);
            items.push_back(std::move(term));
        }
        // Text operands are looked for only in chains without "-": "'a' + B - 1" stays a sum,
        // while "'a' + B" is a concatenation.
        if (!concat && !anyMinus)
            for (const Node& item : items) concat = concat || IsTextOperand(item.get());
        Node result = concat ? Node(std::make_unique<TOAKExprNodeStringFunction>(eoConcat))
                             : Node(std::make_unique<TOAKExprNodeArithmetic>(eoPlus));
        for (size_t i = 0; i < items.size(); ++i)
            result->AddOperand(signs[i] == '-' ? MakeArithmetic(eoNegate, std::move(items[i])) : std::move(items[i]));
        return result;
    }

    // For a text that ends before an expression could begin; the position given is the one just
    // behind the last token.
    [[noreturn]] void UnexpectedEnd(int32_t code) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, "Unexpected end of SQL command found at line %d, column %d", {line, column});
    }
    // The format must take the token's text, the line and the column, in that order.
    [[noreturn]] void Found(int32_t code, const char* format) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, format, {T.Text, line, column});
    }

private:
    // Counts one level for as long as it lives. The count falls again on each way out, including
    // an exception passing through.
    class TDepthGuard {
    public:
        explicit TDepthGuard(TOAKExprParser& parser) : FParser(parser) {
            if (++FParser.FDepth > kMaxDepth) {
                // A constructor that throws gets no destructor call, so the level just added is
                // taken back by hand. The report then goes out with the count in balance.
                --FParser.FDepth;
                FParser.At(30504, "Expression nested too deeply at line %d, column %d");
            }
        }
        ~TDepthGuard() { --FParser.FDepth; }
        TDepthGuard(const TDepthGuard&) = delete;
        TDepthGuard& operator=(const TDepthGuard&) = delete;

    private:
        TOAKExprParser& FParser;
    };

    // ---- token handling ----
    int32_t Save() const { return L.GetCurrentTokenNo(); }
    // Moving the lexer alone would leave T on a later token, so both are set back together.
    void Restore(int32_t position) {
        L.RestoreTokenNo(position);
        L.GetCurrentToken(T);
    }
    void Next() { L.GetNextToken(T); }
    bool IsWord(TOAKReservedWord word) const { return IsReservedWord(T, word); }
    bool IsText(const char* text) const { return T.TokenType == tktString && T.Text == text; }
    bool IsOpen() const { return T.TokenType == tktLeftParenthesis; }
    bool IsClose() const { return T.TokenType == tktRightParenthesis; }
    bool IsComma() const { return T.TokenType == tktComma; }

    // The current token's position; at the end of the text, just after the last token.
    void Position(int32_t& line, int32_t& column) const {
        // While a token is current, its own place is reported.
        if (!AtEnd()) {
            line = T.LineNo;
            column = T.ColumnNo;
            return;
        }
        TToken last;
        const int32_t position = L.GetCurrentTokenNo();
        line = 1;
        column = 1;
        if (position > 0 && const_cast<TOAKLexer&>(L).SetCurrentTokenNo(position - 1, last)) {
            line = last.LineNo;
            column = last.ColumnNo + static_cast<int32_t>(last.Text.size());
            const_cast<TOAKLexer&>(L).RestoreTokenNo(position);
        }
    }

    [[noreturn]] void At(int32_t code, const char* format) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, format, {line, column});
    }
    // For a single wanted token; its text goes first, then the one found.
    [[noreturn]] void Expected(int32_t code, const AnsiString& expected) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, kTokenExpected, {expected, T.Text, line, column});
    }
    [[noreturn]] void ArgumentExpected(int32_t code, const AnsiString& function) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, kArgumentExpected, {function, line, column});
    }
    [[noreturn]] void FoundInFunction(int32_t code, const char* format, const AnsiString& function) {
        int32_t line, column;
        Position(line, column);
        throw EOAKException(code, format, {function, T.Text, line, column});
    }
    // Checks the current token and, if it is the wanted one, steps past it. Callers that still
    // need the token's text must copy it first.
    void Expect(bool condition, int32_t code, const AnsiString& expected) {
        if (!condition) Expected(code, expected);
        Next();
    }
    void ExpectOpen(int32_t code) { Expect(IsOpen(), code, "("); }
    void ExpectClose(int32_t code) { Expect(IsClose(), code, ")"); }

    // Any number of "(" followed by SELECT.
    bool AtSubquery() {
        // A "(" may open a condition, a value or a subquery, and only the first token after the
        // run of parentheses tells.
        const int32_t start = Save();
        while (IsOpen()) Next();
        const bool found = IsWord(rwSELECT);
        Restore(start);
        return found;
    }

public:
    // { "(" } SELECT ... { ")" }: a subquery node over the same lexer; as many ")" as "(" close it (missingClose
    // for one that is missing).
    Node Subquery(bool singleField, bool singleRow, int32_t missingClose) {
        // Without an owning command, as in a filter, there is nothing to run a subquery with.
        if (E.FCommand == nullptr) At(30500, "Subquery not allowed here at line %d, column %d");
        // Subqueries count towards the nesting limit like parentheses do.
        const TDepthGuard guard(*this);
        int32_t opened = 0;
        while (IsOpen()) {
            Next();
            ++opened;
        }
        // The node reads the SELECT from the same lexer, moving it on behind this parser's back.
        auto node = std::make_unique<TOAKExprNodeSubquery>(&L, E.FCommand, singleField, singleRow);
        // T still holds the SELECT token at this point; without reloading it, the check for ")"
        // would look at the wrong token.
        L.GetCurrentToken(T);
        // "((SELECT ...))" was opened twice and must be closed twice; further ")" belong to the
        // surrounding text.
        for (; opened > 0; --opened) {
            if (!IsClose()) At(missingClose, "Missing symbol ')' at line %d, column %d");
            Next();
        }
        return node;
    }
    // Lets the Parse methods ask before they call Subquery, which itself takes the SELECT for
    // granted.
    bool AtSubqueryStart() { return AtSubquery(); }

private:
    // ---- boolean levels ----
    Node BooleanTerm() {
        Node factor = BooleanFactor();
        if (!factor) return nullptr;
        // A single factor is returned as it is, without an AND around it.
        if (!IsWord(rwAND)) return factor;
        auto node = std::make_unique<TOAKExprNodeBoolean>(eoAnd);
        node->AddOperand(std::move(factor));
        // Unlike OR, a chain of AND is gathered in one node: "a AND b AND c" gives three operands
        // side by side.
        while (IsWord(rwAND)) {
            Next();
            Node next = BooleanFactor();
            if (!next) Found(30069, kBooleanExpected);
            node->AddOperand(std::move(next));
        }
        return node;
    }

    Node BooleanFactor() {
        if (!IsWord(rwNOT)) return BooleanTest();
        const int32_t start = Save();
        Next();
        // Calls itself, so "NOT NOT a" is read as two negations.
        Node operand = BooleanFactor();
        if (!operand) {
            // A NOT with nothing usable after it is handed back unread, and the caller's error
            // then names the NOT.
            Restore(start);
            return nullptr;
        }
        return MakeNot(std::move(operand));
    }

    Node BooleanTest() {
        Node primary = BooleanPrimary();
        // "x IS NULL" was already consumed by Predicate; an IS seen here follows a finished
        // condition and can only introduce a truth test.
        if (!primary || !IsWord(rwIS)) return primary;
        Next();
        bool negated = false;
        if (IsWord(rwNOT)) {
            negated = true;
            Next();
        }
        if (IsWord(rwTRUE)) {
            Next();
            return negated ? MakeNot(std::move(primary)) : std::move(primary);
        }
        if (IsWord(rwFALSE)) {
            Next();
            return negated ? std::move(primary) : MakeNot(std::move(primary));
        }
        if (IsWord(rwUNKNOWN)) {
            Next();
            // A condition is unknown when its result is null, so the test becomes a null test over
            // the condition itself.
            return MakeBoolean(negated ? eoIsNotNull : eoIsNull, std::move(primary));
        }
        // The IS cannot be given back, as it has no other meaning here; the call does not return.
        Expected(30067, "TRUE, FALSE or UNKNOWN");
    }

    Node BooleanPrimary() {
        // A "(" may hold a condition or the start of a value, and both have to be tried. In "(A +
        // 1) > 2" the inside is no condition, so the position goes back and Predicate reads the
        // parentheses as part of a value. In "(A = 1)" the first try succeeds.
        if (IsOpen() && !AtSubquery()) {
            const int32_t start = Save();
            Next();
            Node condition = SearchCondition();
            // Finding a condition is not enough: without ")" right after it, the attempt is
            // dropped as well.
            if (condition && IsClose()) {
                Next();
                return condition;
            }
            Restore(start);
        }
        return Predicate();
    }

    Node Predicate() {
        const int32_t start = Save();
        if (IsWord(rwEXISTS)) {
            Next();
            if (!AtSubquery()) {
                // EXISTS without a subquery is not a predicate; the position goes back and the
                // caller raises.
                Restore(start);
                return nullptr;
            }
            // EXISTS asks only for rows, so the subquery is bound neither to one column nor to one
            // row.
            return MakeBoolean(eoExists, Subquery(false, false, 30492));
        }
        Node value = ValueExpression();
        if (!value) return nullptr;
        // Remembered so that a NOT or IS read on trial can be handed back without reading the
        // value again.
        const int32_t afterValue = Save();
        const TOAKExprOperator comparison = ComparisonOperator(T);
        if (comparison != eoNone) {
            Next();
            if (IsWord(rwALL) || IsWord(rwANY) || IsWord(rwSOME)) {
                // ANY and SOME mean the same.
                const TOAKQuantifier quantifier = IsWord(rwALL) ? qtAll : qtAny;
                Next();
                if (!AtSubquery()) Expected(30502, "(");
                // The rows compared against must have one column but may be many, so the
                // single-row demand is not made here.
                Node rows = Subquery(true, false, 30071);
                return std::make_unique<TOAKExprNodeComparison>(comparison, E.FPartialCompare, E.FCaseInsensitive,
                                                                E.FSQLNullSemantics, std::move(value), std::move(rows),
                                                                quantifier);
            }
            Node right = ValueExpression();
            if (!right) Found(30501, kValueExpected);
            return BuildComparison(comparison, std::move(value), std::move(right));
        }
        bool negated = false;
        // A NOT after a value can only belong to LIKE, BETWEEN or IN; if none of them follows, it
        // is given back below.
        if (IsWord(rwNOT)) {
            negated = true;
            Next();
        }
        if (IsWord(rwLIKE)) return LikePredicate(std::move(value), negated);
        if (IsWord(rwBETWEEN)) return BetweenPredicate(std::move(value), negated);
        if (IsWord(rwIN)) return InPredicate(std::move(value), negated);
        if (!negated && IsWord(rwIS)) {
            Next();
            bool isNot = false;
            if (IsWord(rwNOT)) {
                isNot = true;
                Next();
            }
            if (IsWord(rwNULL)) {
                Next();
                return MakeBoolean(isNot ? eoIsNotNull : eoIsNull, std::move(value));
            }
            // IS [NOT] TRUE / FALSE / UNKNOWN apply to the value as a boolean primary.
            Restore(afterValue);
            return value;
        }
        Restore(afterValue);
        // A boolean literal or LOGICAL parameter stands as a condition of its own.
        if (auto* constant = AsConst(value.get()))
            if (constant->Value().GetBaseType() == bftLogical) return value;
        // A plain value is no condition. Giving it all back is what lets BooleanPrimary read "(A +
        // 1) > 2" a second time, as a value in parentheses.
        Restore(start);
        return nullptr;
    }

    Node LikePredicate(Node value, bool negated) {
        Next();
        Node pattern = ValueExpression();
        if (!pattern) Found(30501, kValueExpected);
        auto node = std::make_unique<TOAKExprNodeBoolean>(negated ? eoNotLike : eoLike, false, E.FCaseInsensitive);
        node->AddOperand(std::move(value));
        node->AddOperand(std::move(pattern));
        if (IsWord(rwESCAPE)) {
            Next();
            // The character is written in the text or comes from a parameter, whose value then
            // replaces the token's text.
            AnsiString escape = T.Text;
            if (T.TokenType == tktParameter && T.ParamValue != nullptr) escape = T.ParamValue->GetAsString();
            // An escape of no characters or of several raises, as does a text ending after ESCAPE.
            if (AtEnd() || escape.size() != 1)
                At(20294, "Invalid escape character length (should be a single character) at line %d, column %d");
            node->SetEscape(escape);
            Next();
        }
        return node;
    }

    Node BetweenPredicate(Node value, bool negated) {
        Next();
        Node low = ValueExpression();
        if (!low) Found(30501, kValueExpected);
        // The AND between the limits is used up here, before BooleanTerm can see it. In "A BETWEEN
        // 1 AND 2 AND B = 3" the first AND belongs to BETWEEN and the second joins the conditions.
        Expect(IsWord(rwAND), 30502, "AND");
        Node high = ValueExpression();
        if (!high) Found(30501, kValueExpected);
        auto node = std::make_unique<TOAKExprNodeBoolean>(negated ? eoNotBetween : eoBetween);
        node->AddOperand(std::move(value));
        node->AddOperand(std::move(low));
        node->AddOperand(std::move(high));
        return node;
    }

    Node InPredicate(Node value, bool negated) {
        Next();
        auto node = std::make_unique<TOAKExprNodeBoolean>(negated ? eoNotIn : eoIn);
        // The tested value is operand 0; the list's items, or the one subquery, come after it.
        node->AddOperand(std::move(value));
        if (IsOpen() && AtSubquery()) {
            node->AddOperand(Subquery(true, false, 30502));
            return node;
        }
        Expect(IsOpen(), 30502, "(");
        for (;;) {
            // At least one item is required: "IN ()" raises here, as does a comma with nothing
            // after it.
            Node item = ValueExpression();
            if (!item) Found(30501, kValueExpected);
            node->AddOperand(std::move(item));
            if (IsComma()) {
                Next();
                continue;
            }
            Expect(IsClose(), 30502, ")");
            return node;
        }
    }

    // Settles at parse time how a comparison will treat trailing wildcards and nulls, depending on
    // its operands. The result may be a null test instead of a comparison.
    Node BuildComparison(TOAKExprOperator op, Node left, Node right) {
        // A subquery compared as a value must give exactly one row.
        for (TOAKExprNode* operand : {left.get(), right.get()})
            if (auto* subquery = dynamic_cast<TOAKExprNodeSubquery*>(operand)) subquery->SetSingleRow(true);
        bool partial = false;
        // With partial comparison on, a text constant ending in "*" asks for a match on its
        // beginning: 'ab*' is stored as 'ab' and the comparison is marked partial. The star must
        // go, or it would be compared as an ordinary character.
        if (E.FPartialCompare) {
            for (TOAKExprNode* operand : {left.get(), right.get()}) {
                TOAKExprNodeConst* constant = AsConst(operand);
                if (constant == nullptr || constant->Value().IsNull() || !constant->Value().IsString()) continue;
                TOAKVariant& v = constant->Value();
                // Wide texts are handled apart, so the constant keeps its wide type.
                if (v.IsWideString()) {
                    WideString text = v.GetAsWideString();
                    if (text.empty() || text.back() != u'*') continue;
                    text.pop_back();
                    // A text of "*" alone leaves no characters; it is stored through SetData with
                    // its type kept, so that it remains a text.
                    if (text.empty())
                        v.SetData(u"", 2, true, v.GetBaseType());
                    else
                        v.SetAsWideString(text);
                } else {
                    AnsiString text = v.GetAsString();
                    if (text.empty() || text.back() != '*') continue;
                    text.pop_back();
                    if (text.empty())
                        v.SetData("", 1, true, v.GetBaseType());
                    else
                        v.SetAsString(text);
                }
                partial = true;
            }
        }
        // Either order is accepted, "A = 5" as well as "5 = A".
        TOAKExprNodeField* field = AsField(left.get()) ? AsField(left.get()) : AsField(right.get());
        TOAKExprNodeConst* constant = AsConst(left.get()) ? AsConst(left.get()) : AsConst(right.get());
        bool fieldAgainstConstant = field != nullptr && constant != nullptr;
        // A null constant of a text or date type, for example from a parameter, turns "=" into IS
        // NULL and "<>" into IS NOT NULL. The written word NULL carries an integer type, set in
        // Keyword, and so is not rewritten here.
        if (fieldAgainstConstant && constant->Value().IsNull() && (op == eoEqual || op == eoNotEqual)) {
            const uint8_t type = constant->Value().GetBaseType();
            if (IsStringType(type) || IsDateTimeBaseType(type)) {
                // Only the field moves on into the null test; the constant goes away with its
                // operand.
                Node fieldNode = AsField(left.get()) ? std::move(left) : std::move(right);
                return MakeBoolean(op == eoEqual ? eoIsNull : eoIsNotNull, std::move(fieldNode));
            }
        }
        // Starts true and is switched off only for a field against a null, text or date constant:
        // "A = 5" keeps it, "A = 'x'" does not. Two fields or computed operands keep it as well.
        bool nullSemantics = true;
        if (fieldAgainstConstant) {
            const TOAKVariant& v = constant->Value();
            if (v.IsNull() || v.IsString() || v.IsDateTime()) nullSemantics = false;
        }
        auto comparison = std::make_unique<TOAKExprNodeComparison>(op, partial, E.FCaseInsensitive, nullSemantics,
                                                                   std::move(left), std::move(right));
        // SQL statements read NULL three-valued; a component's filter keeps the plain false.
        comparison->SetNullIsUnknown(E.FCommand != nullptr);
        return comparison;
    }

    // ---- value levels ----
    Node Term() {
        Node left = Factor();
        if (!left) return nullptr;
        // Groups to the left, so "8 / 4 / 2" is read as (8 / 4) / 2, which gives 1 and not 4.
        while (IsText("*") || IsText("/")) {
            const TOAKExprOperator op = IsText("*") ? eoMultiply : eoDivide;
            Next();
            Node right = Factor();
            if (!right) Found(30501, kValueExpected);
            left = MakeArithmetic(op, std::move(left), std::move(right));
        }
        return left;
    }

    Node Factor() {
        // A sign applies to the primary right after it, before any "*" or "/". Only one is taken:
        // in "- -A" the second sign is no primary, so the whole is given back.
        if (IsText("+") || IsText("-")) {
            const int32_t start = Save();
            const bool negate = IsText("-");
            Next();
            Node primary = Primary();
            if (!primary) {
                Restore(start);
                return nullptr;
            }
            return negate ? MakeArithmetic(eoNegate, std::move(primary)) : std::move(primary);
        }
        return Primary();
    }

    Node Constant() { return std::make_unique<TOAKExprNodeConst>(); }

    // Chooses by the token's type alone. Types that cannot start a value return null with nothing
    // consumed.
    Node Primary() {
        switch (T.TokenType) {
            case tktInt: return IntegerLiteral();
            case tktFloat: {
                auto node = std::make_unique<TOAKExprNodeConst>();
                node->Value().SetAsDouble(std::strtod(T.Text.c_str(), nullptr));
                Next();
                return node;
            }
            case tktQuotedString: {
                auto node = std::make_unique<TOAKExprNodeConst>();
                SetText(node->Value(), T.Text);
                Next();
                return node;
            }
            case tktParameter: {
                // The node gets the parameter's value object, not a text copied from the
                // statement.
                auto node = std::make_unique<TOAKExprNodeParam>(T.ParamValue);
                Next();
                return node;
            }
            case tktLeftParenthesis: {
                // A subquery used as a value must have one column; BuildComparison adds the demand
                // for one row when it is compared.
                if (AtSubquery()) return Subquery(true, false, 30071);
                const int32_t start = Save();
                Next();
                Node inner = ValueExpression();
                if (!inner) {
                    Restore(start);
                    return nullptr;
                }
                // After a value has been read the parentheses must close, so a comparison inside
                // them, as in "(A = 1)" where a value is expected, raises here.
                ExpectClose(30071);
                return inner;
            }
            case tktString:
                // An operator here means that an operand is missing, not that a column bears this
                // name.
                if (IsOperatorText(T.Text)) return nullptr;
                return ColumnReference();
            case tktBracketedString: return ColumnReference();
            case tktReservedWord: return Keyword();
            default: return nullptr;
        }
    }

    static void SetText(TOAKVariant& value, const AnsiString& text) {
        // An empty text is a value, not NULL.
        if (text.empty())
            value.SetData("", 1, true, bftString);
        else
            value.SetAsString(text);
    }

    Node IntegerLiteral() {
        auto node = std::make_unique<TOAKExprNodeConst>();
        int64_t value = 0;
        const char* begin = T.Text.data();
        // The digits come without a sign, which Factor reads beforehand and applies as a negation.
        const auto [end, error] = std::from_chars(begin, begin + T.Text.size(), value);
        // Checks both for overflow and for digits left unread.
        if (error != std::errc() || end != begin + T.Text.size()) {
            // Too large for 64 bits: read as a floating-point number.
            node->Value().SetAsDouble(std::strtod(T.Text.c_str(), nullptr));
        } else if (value < 2147483647) {
            // Smaller numbers are stored in 32 bits, the rest in 64. The limit itself already
            // counts as large: 2147483646 becomes a 32-bit value, 2147483647 a 64-bit one.
            node->Value().SetAsInteger(static_cast<int32_t>(value));
        } else {
            node->Value().SetAsInt64(value);
        }
        Next();
        return node;
    }

    // name [ "." name ]: a field reference unless the name is a reserved word or a function call.
    Node ColumnReference() {
        // A name followed by "(" is a call of a function unknown to the parser. It is refused
        // before anything is consumed, so the caller's error names the function.
        if (L.LookNextToken(Peeked()) && Peeked().TokenType == tktLeftParenthesis) return nullptr;
        AnsiString table;
        AnsiString field = T.Text;
        Next();
        if (T.TokenType == tktDot) {
            Next();
            // After a dot only a field name can follow, so reserved words and quoted texts are
            // accepted as names: "Orders.Date" works although DATE alone starts a date literal.
            const bool isName = (T.TokenType == tktString && !IsOperatorText(T.Text)) ||
                                T.TokenType == tktBracketedString || T.TokenType == tktReservedWord ||
                                T.TokenType == tktQuotedString;
            if (!isName) Expected(30502, "field name");
            // Only the dot shows that the name read first was the table's.
            table = field;
            field = T.Text;
            Next();
        }
        return std::make_unique<TOAKExprNodeField>(E.FCursor, table, field);
    }

    // One token is reused for each look ahead, so its content lasts until the next one.
    TToken& Peeked() { return FPeek; }

    Node Keyword() {
        const TOAKReservedWord word = T.ReservedWordID;
        switch (word) {
            case rwTRUE:
            case rwFALSE: {
                auto node = std::make_unique<TOAKExprNodeConst>();
                node->Value().SetAsBoolean(word == rwTRUE);
                Next();
                return node;
            }
            case rwNULL: {
                auto node = std::make_unique<TOAKExprNodeConst>();
                // The literal is given an integer type, as nothing in the text tells another.
                // BuildComparison relies on the type to tell it from a null text or date.
                node->Value().Clear(bftInteger);
                Next();
                return node;
            }
            case rwDATE: return DateLiteral(bftDate);
            case rwTIME: return DateLiteral(bftTime);
            case rwTIMESTAMP: return DateLiteral(bftDateTime);
            case rwCOUNT:
            case rwAVG:
            case rwMAX:
            case rwMIN:
            case rwSUM: return Aggregate(word);
            case rwCOALESCE: return Coalesce();
            case rwCASE: return Case();
            case rwCAST: return Cast();
            case rwPOSITION:
            case rwPOS: return Position();
            case rwEXTRACT: return Extract();
            case rwLENGTH: {
                Next();
                ExpectOpen(30083);
                Node operand = ValueExpression();
                if (!operand) ArgumentExpected(30085, "LENGTH");
                ExpectClose(30084);
                auto node = std::make_unique<TOAKExprNodeStringFunction>(eoLength);
                node->AddOperand(std::move(operand));
                return node;
            }
            case rwLASTAUTOINC: return LastAutoInc();
            case rwROWNUM: Next(); return std::make_unique<TOAKExprNodeSystem>(eoRowNum);
            case rwABS:
            case rwACOS:
            case rwASIN:
            case rwATAN:
            case rwCEIL:
            case rwCOS:
            case rwEXP:
            case rwFLOOR:
            case rwLOG:
            case rwRAND:
            case rwROUND:
            case rwSIGN:
            case rwSIN:
            case rwSQR:
            // Computes the operator from the word's distance to ABS, so the operators from eoAbs
            // on must stand in the same order as the reserved words from rwABS on. An entry added
            // to one list alone would shift the functions after it.
            case rwSQRT: return NumericFunction(static_cast<TOAKExprOperator>(eoAbs + (word - rwABS)));
            case rwPOWER: return Power();
            case rwUPPER: return StringFunction(eoUpper);
            case rwLOWER: return StringFunction(eoLower);
            case rwTRIM: return StringFunction(eoTrim);
            case rwLTRIM: return StringFunction(eoLTrim);
            case rwRTRIM: return StringFunction(eoRTrim);
            case rwSUBSTRING: return Substring();
            case rwTOSTRING: return ToString();
            case rwSYSDATE:
            case rwNOW:
            // These words are complete without parentheses; nothing after the word is consumed.
            case rwCURRENT_TIMESTAMP: Next(); return std::make_unique<TOAKExprNodeDateFunction>(eoSysDate);
            case rwCURRENT_DATE: Next(); return std::make_unique<TOAKExprNodeDateFunction>(eoCurrentDate);
            case rwCURRENT_TIME: Next(); return std::make_unique<TOAKExprNodeDateFunction>(eoCurrentTime);
            case rwTODATE: return ToDate();
            case rwMIMETOBIN: return MimeToBin();
            // Other reserved words, such as FROM or THEN, end the value, and it is for the caller
            // to decide whether they fit.
            default: return nullptr;
        }
    }

    Node DateLiteral(uint8_t type) {
        Next();
        const char* pattern = type == bftDate ? "YYYY-MM-DD" : (type == bftTime ? "HH:MM:SS" : "YYYY-MM-DD HH:MM:SS");
        // There is no way back to a column reading once the word is used up. A column named Date
        // has to be written in brackets or after its table's name.
        if (T.TokenType != tktQuotedString) {
            if (type == bftDate)
                Found(20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d");
            if (type == bftTime)
                Found(20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
            Found(20287, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
        }
        TDateTime value = 0;
        const bool parsed = type == bftDate   ? SQLStrToDate(T.Text, value)
                            : type == bftTime ? SQLStrToTime(T.Text, value)
                                              : SQLStrToDateTime(T.Text, value);
        // A quoted text that does not parse is reported together with the pattern it should have
        // followed.
        if (!parsed) Expected(type == bftDate ? 20284 : (type == bftTime ? 20286 : 20288), pattern);
        auto node = std::make_unique<TOAKExprNodeConst>();
        if (type == bftDate)
            node->Value().SetAsDate(value);
        else if (type == bftTime)
            node->Value().SetAsTime(value);
        else
            node->Value().SetAsDateTime(value);
        Next();
        return node;
    }

    Node Aggregate(TOAKReservedWord word) {
        Next();
        ExpectOpen(30074);
        // COUNT(*) gets an operator of its own and no operand, as there is no value to look at.
        if (word == rwCOUNT && IsText("*")) {
            Next();
            ExpectClose(30073);
            return std::make_unique<TOAKExprNodeAggregated>(eoCountAll, false, nullptr);
        }
        const TOAKExprOperator op = word == rwCOUNT ? eoCount
                                    : word == rwAVG ? eoAvg
                                    : word == rwMAX ? eoMax
                                    : word == rwMIN ? eoMin
                                                    : eoSum;
        bool distinct = false;
        // DISTINCT is accepted for each of the five functions, not just for COUNT.
        if (IsWord(rwDISTINCT)) {
            distinct = true;
            Next();
        }
        Node operand = ValueExpression();
        if (!operand) ArgumentExpected(30102, OperatorToString(op));
        ExpectClose(30075);
        return std::make_unique<TOAKExprNodeAggregated>(op, distinct, std::move(operand));
    }

    // Uses the CASE node, which takes the arguments in their written order.
    Node Coalesce() {
        Next();
        ExpectOpen(20275);
        if (IsClose()) At(20276, "COALESCE arguments are missed at line %d, column %d");
        auto node = std::make_unique<TOAKExprNodeCase>();
        // Runs until ")" is met. "COALESCE(A B)" gives two arguments, while a comma directly
        // before ")" raises for want of a value.
        for (;;) {
            Node argument = ValueExpression();
            if (!argument) Found(30501, kValueExpected);
            node->AddCoalesceArgument(std::move(argument));
            if (IsClose()) {
                Next();
                return node;
            }
            // A missing comma between arguments is tolerated.
            if (IsComma())
                Next();
            else if (AtEnd())
                Expected(30502, ")");
        }
    }

    Node Case() {
        Next();
        auto node = std::make_unique<TOAKExprNodeCase>();
        // WHEN right after CASE starts the form whose branches are conditions; anything else is an
        // input value that the branches' values are matched with. The choice also decides how WHEN
        // is read and which error codes apply.
        const bool searched = IsWord(rwWHEN);
        if (!searched) {
            Node input = ValueExpression();
            if (!input)
                Found(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
            node->SetInput(std::move(input));
            // At least one branch is required; the searched form has already shown its first WHEN.
            if (!IsWord(rwWHEN)) Expected(30468, "WHEN");
        }
        while (IsWord(rwWHEN)) {
            Next();
            Node when = searched ? SearchCondition() : ValueExpression();
            if (!when) {
                if (searched)
                    Found(30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
                Found(30469, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
            }
            if (!IsWord(rwTHEN)) Expected(searched ? 30475 : 30470, "THEN");
            Next();
            Node then = ValueExpression();
            if (!then)
                Found(searched ? 30476 : 30469,
                      "When Expression for CASE function expected, but '%s' found at line %d, column %d");
            node->AddWhenThen(std::move(when), std::move(then));
        }
        // Without ELSE the node is simply never given one.
        if (IsWord(rwELSE)) {
            Next();
            Node otherwise = ValueExpression();
            if (!otherwise)
                Found(searched ? 30477 : 30471,
                      "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
            node->SetElse(std::move(otherwise));
        }
        if (!IsWord(rwEND)) Expected(searched ? 30478 : 30472, "END");
        Next();
        return node;
    }

    Node Cast() {
        Next();
        ExpectOpen(30071);
        Node operand;
        // NULL is taken up directly, as a constant without a value, and not through
        // ValueExpression.
        if (IsWord(rwNULL)) {
            operand = Constant();
            static_cast<TOAKExprNodeConst*>(operand.get())->Value().Clear(bftInteger);
            Next();
        } else {
            operand = ValueExpression();
            if (!operand) Found(30501, kValueExpected);
        }
        // Both "CAST(A AS INTEGER)" and "CAST(A, INTEGER)" are read, and the separator may also be
        // absent.
        if (IsWord(rwAS) || IsComma()) Next();
        const AnsiString typeName = AnsiUpperCase(T.Text);
        uint8_t type = 0;
        // Type 0 stands for "not found", so the search stops at the first row whose name matches.
        for (int32_t row = 0; row < SQLTypeTableCount && type == 0; ++row)
            if (typeName == SQLTypeTable[row].Name) type = SQLTypeTable[row].AdvancedType;
        // Binary types are refused along with unknown names. The message shows the type's SQL name
        // if it was recognised, otherwise the text as written.
        if (AtEnd() || !IsNonBinaryAdvancedType(type))
            throw EOAKException(30077, "Cannot convert an expression to specified type: '%s'",
                                {type != 0 ? AdvancedTypeToSQLName(type) : T.Text});
        Next();
        // The size is optional, as in VARCHAR(20); without one the node receives a null operand.
        Node size;
        if (IsOpen()) {
            Next();
            size = ValueExpression();
            if (!size) Found(30501, kValueExpected);
            ExpectClose(30465);
        }
        ExpectClose(30076);
        return std::make_unique<TOAKExprNodeCast>(std::move(operand), type, std::move(size));
    }

    // Shares its name with the method that reports a token's place and differs only in its
    // parameters. Reads both "POSITION(x IN y)" and "POS(x, y)", with the text sought as operand 0
    // and the one searched as operand 1.
    Node Position() {
        Next();
        ExpectOpen(30078);
        Node sought = ValueExpression();
        if (!sought) ArgumentExpected(30079, "POS");
        // The IN is still unread at this point, because ValueExpression stops before it; only
        // Predicate treats it as a test.
        if (!IsComma() && !IsWord(rwIN)) Expected(30080, ",' or 'IN");
        Next();
        Node searched = ValueExpression();
        if (!searched) ArgumentExpected(30081, "POS");
        ExpectClose(30082);
        auto node = std::make_unique<TOAKExprNodeStringFunction>(eoPosition);
        node->AddOperand(std::move(sought));
        node->AddOperand(std::move(searched));
        return node;
    }

    Node Extract() {
        Next();
        ExpectOpen(20277);
        // The place in this list is the number stored in the node, so HOUR is 3. The order must
        // stay as the date function node understands it.
        static const TOAKReservedWord parts[] = {rwYEAR, rwMONTH, rwDAY, rwHOUR, rwMINUTE, rwSECOND};
        int32_t part = -1;
        for (int32_t i = 0; i < 6; ++i)
            if (IsWord(parts[i])) part = i;
        // A wrong reserved word and any other wrong token are reported under different codes.
        if (part < 0)
            Expected(T.TokenType == tktReservedWord ? 20279 : 20278,
                     "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND");
        Next();
        Expect(IsWord(rwFROM), 20280, "FROM");
        Node operand = ValueExpression();
        if (!operand) ArgumentExpected(20281, "EXTRACT (... FROM ...)");
        ExpectClose(20282);
        auto node = std::make_unique<TOAKExprNodeDateFunction>(eoExtract);
        node->SetExtractPart(static_cast<uint8_t>(part));
        node->AddOperand(std::move(operand));
        return node;
    }

    Node LastAutoInc() {
        Next();
        ExpectOpen(30086);
        // The names are copied because the next step overwrites T.
        const AnsiString table = T.Text;
        Next();
        // The expression's own setting applies unless MEMORY follows the table's name.
        bool inMemory = E.FInMemory;
        if (IsWord(rwMEMORY)) {
            inMemory = true;
            Next();
        }
        Expect(IsComma(), 30334, ",");
        const AnsiString field = T.Text;
        Next();
        ExpectClose(30089);
        return std::make_unique<TOAKExprNodeSystem>(table, field, E.FDatabaseName, inMemory);
    }

    Node NumericFunction(TOAKExprOperator op) {
        // Kept for the error message, since T has moved on by the time an argument is found
        // missing.
        const AnsiString name = T.Text;
        Next();
        ExpectOpen(20261);
        Node operand = ValueExpression();
        // Each function read here needs one argument, RAND included, so "RAND()" raises.
        if (!operand) ArgumentExpected(20262, AnsiUpperCase(name));
        ExpectClose(20263);
        return MakeArithmetic(op, std::move(operand));
    }

    // Takes exactly two arguments, base first; only a comma may part them.
    Node Power() {
        Next();
        ExpectOpen(20264);
        Node base = ValueExpression();
        if (!base) ArgumentExpected(20265, "POWER");
        if (!IsComma()) At(20267, "comma (\",\") expected but not found at line %d, column %d");
        Next();
        Node exponent = ValueExpression();
        if (!exponent) ArgumentExpected(20268, "POWER");
        ExpectClose(20266);
        return MakeArithmetic(eoPower, std::move(base), std::move(exponent));
    }

    Node StringFunction(TOAKExprOperator op) {
        Next();
        ExpectOpen(30090);
        Node operand = ValueExpression();
        // The message names the function by its operator, since T has moved past the word.
        if (!operand)
            FoundInFunction(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                            OperatorToString(op));
        ExpectClose(30091);
        auto node = std::make_unique<TOAKExprNodeStringFunction>(op);
        node->AddOperand(std::move(operand));
        return node;
    }

    Node Substring() {
        Next();
        ExpectOpen(30098);
        Node text = ValueExpression();
        if (!text) ArgumentExpected(30099, OperatorToString(eoSubstring));
        // Commas and the words FROM and FOR are checked one by one, so the two styles may be
        // mixed.
        if (!IsComma() && !IsWord(rwFROM)) Expected(30100, ",' or 'from");
        Next();
        Node start = ValueExpression();
        if (!start) ArgumentExpected(30101, OperatorToString(eoSubstring));
        auto node = std::make_unique<TOAKExprNodeStringFunction>(eoSubstring);
        node->AddOperand(std::move(text));
        node->AddOperand(std::move(start));
        // The length is optional; the node has two operands without it and three with it.
        if (IsComma() || IsWord(rwFOR)) {
            Next();
            Node count = ValueExpression();
            if (!count) ArgumentExpected(30101, OperatorToString(eoSubstring));
            node->AddOperand(std::move(count));
        } else if (!IsClose()) {
            Expected(30103, ")' or ',' or 'FOR");
        }
        ExpectClose(30104);
        return node;
    }

    Node ToString() {
        Next();
        ExpectOpen(30093);
        Node value = ValueExpression();
        if (!value) ArgumentExpected(30094, OperatorToString(eoToString));
        Expect(IsComma() || IsWord(rwFROM), 30095, ",");
        // The format must be a quoted text, because it is stored in the node during parsing and is
        // not an operand worked out per row.
        if (T.TokenType != tktQuotedString)
            Found(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
        auto node = std::make_unique<TOAKExprNodeDateFunction>(eoToString);
        // Copied before the lexer steps on, which would replace the text in T.
        node->SetFormat(T.Text);
        node->AddOperand(std::move(value));
        Next();
        ExpectClose(30097);
        return node;
    }

    Node ToDate() {
        Next();
        ExpectOpen(30105);
        Node text = ValueExpression();
        if (!text) ArgumentExpected(30107, "ToDate");
        // Unlike ToString, which also takes FROM, only a comma is accepted here.
        Expect(IsComma(), 30108, ",");
        if (T.TokenType != tktQuotedString)
            Found(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
        auto node = std::make_unique<TOAKExprNodeDateFunction>(eoToDate);
        node->SetFormat(T.Text);
        node->AddOperand(std::move(text));
        Next();
        ExpectClose(30106);
        return node;
    }

    Node MimeToBin() {
        Next();
        ExpectOpen(30479);
        // Takes a quoted text alone; columns and computed values are refused.
        if (T.TokenType != tktQuotedString)
            FoundInFunction(30480, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                            "MimeToBin()");
        auto text = std::make_unique<TOAKExprNodeConst>();
        SetText(text->Value(), T.Text);
        Next();
        ExpectClose(30481);
        auto node = std::make_unique<TOAKExprNodeBlob>(eoMimeToBin);
        node->AddOperand(std::move(text));
        return node;
    }

    // Supplies the settings that shape the nodes, such as FCommand, FCursor and FPartialCompare.
    TOAKExpression& E;
    TOAKLexer& L;
    // Must match the lexer's current token; code that moves the lexer directly has to reload it.
    TToken T;
    TToken FPeek;
    // Levels now open, shared by conditions, values and subqueries and changed only by
    // TDepthGuard.
    int32_t FDepth = 0;
};

void TOAKExpression::ParseSearchCondition(TOAKLexer* lexer) {
    // The old tree goes first, so a text that fails to parse leaves no stale condition behind.
    ClearRoot();
    TOAKExprParser parser(*this, *lexer);
    if (parser.AtEnd()) parser.UnexpectedEnd(30118);
    std::unique_ptr<TOAKExprNode> root = parser.SearchCondition();
    if (!root) parser.Found(30066, kBooleanExpected);
    SetRoot(std::move(root));
    // Parentheses can leave an AND inside the root AND, as in "(A AND B) AND C".
    // ExtractJoinConditions looks only at the root's direct operands, so the root is flattened
    // before anyone uses it.
    FlattenRootAnd();
    // Preparing needs a cursor; without one, the tree is left unprepared here.
    if (FCursor != nullptr) PrepareTree();
}

void TOAKExpression::ParseSubqueryExpression(TOAKLexer* lexer) {
    ClearRoot();
    TOAKExprParser parser(*this, *lexer);
    if (parser.AtEnd()) parser.UnexpectedEnd(30497);
    // Asked first because Subquery goes straight on to the SELECT without checking for it.
    if (!parser.AtSubqueryStart()) parser.Found(30501, kValueExpected);
    // Neither one column nor one row is demanded of the subquery here.
    SetRoot(parser.Subquery(false, false, 30071));
    if (FCursor != nullptr) PrepareTree();
}

// Stops at the first token that does not continue the value, for example the comma before the next
// item of a list, and leaves it current in the lexer.
void TOAKExpression::ParseValueExpression(TOAKLexer* lexer) {
    ClearRoot();
    TOAKExprParser parser(*this, *lexer);
    if (parser.AtEnd()) parser.UnexpectedEnd(30136);
    std::unique_ptr<TOAKExprNode> root = parser.ValueExpression();
    if (!root) parser.Found(30501, kValueExpected);
    SetRoot(std::move(root));
    if (FCursor != nullptr) PrepareTree();
}
