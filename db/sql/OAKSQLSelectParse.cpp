// Parsing of SELECT blocks and query expressions.
#include "db/components/OAKQuery.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Recursive-descent parsing that turns a token stream into a tree of set operations whose leaves
// are SELECT blocks. TOAKSQLUnion handles precedence, with UNION and EXCEPT binding looser than
// INTERSECT, and INTERSECT looser than a parenthesised expression or a single SELECT; each SELECT
// then reads its clauses in a fixed order. The parsers share one lexer position and keep the token
// under it in FToken, which they leave on the first token they did not consume. Expressions and
// nested commands move the lexer without updating FToken, so GetCurrentToken must follow them.
constexpr const char* kTableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
// Reserved words are left out so that in SELECT a FROM t the word FROM is not taken for an alias
// of a.
constexpr TTokenKinds kAliasKinds = TokenKinds({tktString, tktQuotedString, tktBracketedString});
// Parenthesised query expressions nest through recursion.
constexpr int32_t kMaxQueryDepth = 128;

}  // namespace

TOAKSQLSelect::~TOAKSQLSelect() = default;

// Clauses are tested once each in this order, so one that is out of place is not consumed: with
// HAVING before WHERE, the WHERE is still in FToken on return. Dealing with such leftover tokens
// falls to the caller.
void TOAKSQLSelect::Parse() {
    GetCurrentToken();
    if (AtEnd()) throw EOAKException(30155, "Blank SQL command");
    if (!IsWord(rwSELECT)) RaiseAtToken(30156, "SQL token expected, but '%s' found at line %d, column %d");
    GetNextToken();
    // ALL is the default and is merely skipped; only DISTINCT sets the flag.
    if (IsWord(rwALL) || IsWord(rwDISTINCT)) {
        FDistinct = IsWord(rwDISTINCT);
        GetNextToken();
    }
    if (IsWord(rwTOP)) ParseTop();
    ParseSelectList();
    if (IsWord(rwINTO)) ParseInto();
    ParseFrom();
    if (IsWord(rwWHERE)) {
        GetNextToken();
        FWhere = ParseCondition();
    }
    if (IsWord(rwGROUP)) ParseGroupBy();
    if (IsWord(rwHAVING)) {
        GetNextToken();
        FHaving = ParseCondition();
    }
    if (IsWord(rwORDER)) ParseOrderBy(FOrderBy);
}

// TOP 10, 21 gives FTopCount 10 and FTopFirst 21; without the comma FTopFirst keeps its former
// value. A parameter needs a non-null value already at parse time, because its number is read
// here.
void TOAKSQLSelect::ParseTop() {
    auto readInteger = [this](int32_t code) {
        GetNextToken();
        if (FToken.TokenType == tktInt) return StrToInt(FToken.Text);
        if (FToken.TokenType == tktParameter && FToken.ParamValue != nullptr && !FToken.ParamValue->IsNull())
            return static_cast<int32_t>(FToken.ParamValue->GetAsInteger());
        RaiseAtToken(code, "Integer expected, but '%s' found at line %d, column %d");
    };
    FTopCount = readInteger(30158);
    GetNextToken();
    if (FToken.TokenType == tktComma) {
        FTopFirst = readInteger(30159);
        GetNextToken();
    }
}

// The checks before an item give an empty list and a missing item their own codes: SELECT FROM t
// raises 30164, while SELECT a, FROM t raises 30163.
void TOAKSQLSelect::ParseSelectList() {
    if (AtEnd() || IsWord(rwFROM) || IsWord(rwINTO) || FToken.TokenType == tktComma)
        RaiseAtToken(30164, "Field list expected, but '%s' found at line %d, column %d");
    for (;;) {
        ParseSelectItem();
        if (FToken.TokenType != tktComma) break;
        GetNextToken();
        if (AtEnd() || IsWord(rwFROM) || IsWord(rwINTO) || FToken.TokenType == tktComma)
            RaiseAtToken(30163, "Field name expected, but '%s' found at line %d, column %d");
    }
}

// An item is *, qualifier.* or a value expression with an optional alias. A star gets no
// Expression, so readers of the list must test AllFields before they use it.
void TOAKSQLSelect::ParseSelectItem() {
    TOAKSelectListItem item;
    bool star = false;
    if (FToken.TokenType == tktString && FToken.Text == "*") {
        star = true;
        GetNextToken();
    } else if (IsKind(kAliasKinds | TokenKinds({tktReservedWord}))) {
        // qualifier.* is read here; the expression parser knows no "*" field.
        TToken dot;
        // Marks the possible qualifier so that the lexer can return to it. For t.a the dot is
        // consumed, a is seen instead of a star, and the lexer goes back to t so that the
        // expression parser gets the whole name.
        const int32_t at = FLexer->GetCurrentTokenNo();
        if (FLexer->LookNextToken(dot) && dot.TokenType == tktDot) {
            const AnsiString qualifier = CurrentText();
            FLexer->GetNextToken(dot);
            TToken after;
            if (FLexer->LookNextToken(after) && after.TokenType == tktString && after.Text == "*") {
                item.TableQualifier = qualifier;
                star = true;
                FLexer->GetNextToken(after);
                GetNextToken();
            } else {
                FLexer->SetCurrentTokenNo(at);
                GetCurrentToken();
            }
        }
    }
    if (star) {
        item.AllFields = true;
        item.FieldName = '*';
    } else {
        auto expression = NewExpression();
        expression->ParseValueExpression(FLexer);
        GetCurrentToken();
        if (expression->GetRoot() == nullptr)
            RaiseAtToken(30160, "Expression expected, but '%s' found at line %d, column %d");
        // After AS an alias is compulsory; without AS one is taken only if the next token has an
        // alias kind.
        if (IsWord(rwAS)) {
            GetNextSpecifiedToken(kAliasKinds, 30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
            item.Alias = CurrentText();
            GetNextToken();
        } else if (IsKind(kAliasKinds)) {
            item.Alias = CurrentText();
            GetNextToken();
        }
        // Only a plain field reference is split into qualifier and name. Expressions stay out of
        // the duplicate test, so SELECT a + 1, a + 1 gets neither a duplicate mark nor a generated
        // alias.
        item.IsExpression = !expression->IsFieldReference();
        if (!item.IsExpression) expression->GetFieldName(item.TableQualifier, item.FieldName);
        item.Expression = std::move(expression);
    }
    bool duplicate = false;
    if (!item.IsExpression && !item.AllFields) {
        for (int32_t i = 0; i < FSelectList.GetCount() && !duplicate; ++i) {
            const TOAKSelectListItem& earlier = FSelectList.GetItem(i);
            // Copies already turned into expressions are passed over, so a third a matches the
            // first one, not the second. Qualifiers are compared as written: a and t.a do not
            // count as duplicates.
            duplicate = !earlier.IsExpression && !earlier.AllFields && SameText(earlier.FieldName, item.FieldName) &&
                        SameText(earlier.TableQualifier, item.TableQualifier);
        }
        if (duplicate) {
            // A second copy of a column is computed as an expression under a name of its own.
            item.IsExpression = true;
            if (item.Alias.empty()) {
                // In SELECT a, a, a the second item becomes a_1; for the third, a_1 is taken by
                // that alias, so it becomes a_2. Names are compared only with earlier items of the
                // same qualifier.
                for (int32_t n = 1;; ++n) {
                    const AnsiString candidate = item.FieldName + "_" + IntToStr(n);
                    bool taken = false;
                    for (int32_t i = 0; i < FSelectList.GetCount() && !taken; ++i) {
                        const TOAKSelectListItem& earlier = FSelectList.GetItem(i);
                        taken = SameText(earlier.TableQualifier, item.TableQualifier) &&
                                (SameText(earlier.FieldName, candidate) || SameText(earlier.Alias, candidate));
                    }
                    if (!taken) {
                        item.Alias = candidate;
                        break;
                    }
                }
            }
        }
    }
    // A plain column keeps its expression: in a subquery it may name a column of the enclosing row.
    FSelectList.Add(std::move(item));
    // Pushed once for each item added to FSelectList, so that the same index means the same column
    // in both.
    FDuplicate.push_back(duplicate);
}

// IMMEDIATE is recognised only after MEMORY. Each of these words must be followed by another name,
// so the table name is always what remains in FToken.
void TOAKSQLSelect::ParseInto() {
    GetNextSpecifiedToken(tkNamesOrParameter, 30165, kTableNameExpected);
    if (IsWord(rwMEMORY)) {
        FFlag = true;
        GetNextSpecifiedToken(tkNamesOrParameter, 30165, kTableNameExpected);
        if (IsWord(rwIMMEDIATE)) {
            FImmediate = true;
            GetNextSpecifiedToken(tkNamesOrParameter, 30165, kTableNameExpected);
        }
    }
    FIntoTableName = CurrentText();
    GetNextToken();
    // A dot shows that the name just stored was the database: INTO db.t first puts db in
    // FIntoTableName, then moves it over and reads t.
    if (FToken.TokenType == tktDot) {
        FIntoDatabaseName = FIntoTableName;
        GetNextSpecifiedToken(TokenKinds({tktString, tktQuotedString, tktBracketedString, tktParameter}), 30166,
                              kTableNameExpected);
        FIntoTableName = CurrentText();
        GetNextToken();
    }
}

// The codes tell a first item from a later one and a wrong token from the end of the text: a comma
// right after FROM raises 30180, FROM a,, raises 30181, and text ending after FROM a, raises
// 30182.
void TOAKSQLSelect::ParseFrom() {
    if (!IsWord(rwFROM)) RaiseExpected(30184, "FROM");
    GetNextToken();
    if (!IsKind(tkNamesOrParameter) && FToken.TokenType != tktLeftParenthesis)
        RaiseAtToken(AtEnd() ? 30183 : 30180, kTableNameExpected);
    auto first = std::make_unique<TOAKTableReference>();
    if (!ParseTableReference(*first)) RaiseAtToken(30183, kTableNameExpected);
    FFrom.push_back(std::move(first));
    while (FToken.TokenType == tktComma) {
        GetNextToken();
        if (AtEnd()) RaiseAtToken(30182, kTableNameExpected);
        if (!IsKind(tkNamesOrParameter) && FToken.TokenType != tktLeftParenthesis)
            RaiseAtToken(30181, kTableNameExpected);
        auto next = std::make_unique<TOAKTableReference>();
        if (!ParseTableReference(*next)) RaiseAtToken(30182, kTableNameExpected);
        FFrom.push_back(std::move(next));
    }
}

// ParseTableReference calls this with FToken on SELECT and refreshes FToken afterwards. Using
// TOAKSQLUnion rather than TOAKSQLSelect lets the sub-select be a whole set expression.
void TOAKSQLSelect::ParseSubSelect(TOAKTableReference& reference) {
    reference.SubSelect = TOAKSQLCommand::Make<TOAKSQLUnion>(FLexer, FQuery);
}

// Shared by WHERE and HAVING. ReplaceAliases needs the finished select list, so this must run
// after ParseSelectList; a block with FSubSelect set skips the replacement.
std::unique_ptr<TOAKExpression> TOAKSQLSelect::ParseCondition() {
    auto expression = NewExpression();
    expression->ParseSearchCondition(FLexer);
    if (!FSubSelect) expression->ReplaceAliases(FSelectList);
    GetCurrentToken();
    return expression;
}

// Each item is parsed as a full value expression and then refused unless it is a plain field.
// GROUP BY a + 1 is thus reported as an expression, at the position of its first token, instead of
// as a stray plus sign.
void TOAKSQLSelect::ParseGroupBy() {
    constexpr const char* kExpression = "Field name expected, but expression '%s...' found at line %d, column %d";
    GetNextToken();
    if (!IsWord(rwBY)) RaiseExpected(30185, "BY");
    GetNextToken();
    for (bool first = true;; first = false) {
        TToken start = FToken;
        TOAKExpression expression;
        expression.ParseValueExpression(FLexer);
        if (!expression.IsFieldReference()) {
            const int32_t code = first ? 10412 : 10411;
            throw EOAKException(code, kExpression, {start.Text, start.LineNo, start.ColumnNo});
        }
        TOAKSelectListItem item;
        expression.GetFieldName(item.TableQualifier, item.FieldName);
        FGroupBy.Add(std::move(item));
        GetCurrentToken();
        if (FToken.TokenType != tktComma) break;
        GetNextToken();
        if (!IsKind(tkNames)) RaiseAtToken(10410, kUnexpectedToken);
    }
}

// Serves both a single SELECT and a whole union, so items are appended to the caller's vector. An
// integer is kept as text: ORDER BY 2 DESC gives ColumnName "2" with Descending set, and ORDER BY
// t.a gives table t and column a.
void TOAKSQLCursorCommand::ParseOrderBy(std::vector<TOAKOrderByItem>& items) {
    constexpr TTokenKinds kItemKinds = tkNames | TokenKinds({tktInt});
    constexpr const char* kSortExpected = "Sort item expected, but '%s' found at line %d, column %d";
    GetNextToken();
    if (!IsWord(rwBY)) RaiseExpected(30188, "BY");
    GetNextToken();
    if (AtEnd()) RaiseAtToken(30191, kSortExpected);
    if (!IsKind(kItemKinds)) RaiseAtToken(30187, "Field name expected, but '%s' found at line %d, column %d");
    for (;;) {
        TOAKOrderByItem item;
        item.ColumnName = CurrentText();
        GetNextToken();
        if (FToken.TokenType == tktDot) {
            item.TableName = item.ColumnName;
            GetNextSpecifiedToken(tkNames, 30186, kUnexpectedToken);
            item.ColumnName = CurrentText();
            GetNextToken();
        }
        if (IsWord(rwASC) || IsWord(rwDESC)) {
            item.Descending = IsWord(rwDESC);
            GetNextToken();
        }
        items.push_back(std::move(item));
        if (FToken.TokenType != tktComma) break;
        GetNextToken();
        if (AtEnd()) RaiseAtToken(30190, kSortExpected);
        if (!IsKind(kItemKinds)) RaiseAtToken(30189, kUnexpectedToken);
    }
}

TOAKQueryExprNode::TOAKQueryExprNode(std::unique_ptr<TOAKSQLSelect> select) : Select(std::move(select)) {}
TOAKQueryExprNode::~TOAKQueryExprNode() = default;

// Turns this node into the new operation in place and moves its former contents to a new left
// child, so the caller's pointer stays the root. A EXCEPT B EXCEPT C grows from A to (A EXCEPT B)
// and then to that node with C on its right. Select is empty afterwards, since only a leaf holds
// one.
void TOAKQueryExprNode::AddOperation(TOperation operation, std::unique_ptr<TOAKQueryExprNode> right,
                                     std::vector<AnsiString> columns, bool corresponding, bool all) {
    auto left = std::make_unique<TOAKQueryExprNode>(std::move(Select));
    left->Operation = Operation;
    left->Left = std::move(Left);
    left->Right = std::move(Right);
    left->All = All;
    left->Corresponding = Corresponding;
    left->Columns = std::move(Columns);
    Operation = operation;
    Left = std::move(left);
    Right = std::move(right);
    All = all;
    Corresponding = corresponding;
    Columns = std::move(columns);
}

TOAKSQLUnion::~TOAKSQLUnion() = default;

void TOAKSQLUnion::Parse() {
    GetCurrentToken();
    if (AtEnd()) throw EOAKException(30155, "Blank SQL command");
    FRootNode = ParseExpression(0);
    if (FRootNode->Operation != TOAKQueryExprNode::qoLeaf) {
        // The last SELECT has already consumed an ORDER BY at the end of the text, although it
        // sorts the combined result. Following Right from the root reaches that block, and its
        // items move up to the union.
        TOAKQueryExprNode* last = FRootNode.get();
        while (last->Right) last = last->Right.get();
        if (last->Select) FOrderBy = last->Select->TakeOrderBy();
    }
    // ORDER BY is still unread here when a parenthesis closed the last operand, as in (SELECT a
    // FROM t) ORDER BY a.
    if (IsWord(rwORDER)) ParseOrderBy(FOrderBy);
    // A lone SELECT may have an INTO target, which the union takes over; the walk below refuses
    // one in an operand of a set operation.
    if (FRootNode->Operation == TOAKQueryExprNode::qoLeaf) {
        TakeIntoFrom(*FRootNode->Select);
        return;
    }
    // An explicit stack replaces recursion because a chain of operations makes the left side as
    // deep as the chain is long.
    std::vector<TOAKQueryExprNode*> pending{FRootNode.get()};
    while (!pending.empty()) {
        TOAKQueryExprNode* node = pending.back();
        pending.pop_back();
        if (node->Select && node->Select->HasInto())
            throw EOAKException(20272,
                                "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM "
                                "(select ... union select ...) instead");
        for (TOAKQueryExprNode* child : {node->Left.get(), node->Right.get()})
            if (child != nullptr) pending.push_back(child);
    }
}

// The loosest level: its operands are terms, so A UNION B INTERSECT C becomes A UNION (B INTERSECT
// C). MINUS is treated as EXCEPT.
std::unique_ptr<TOAKQueryExprNode> TOAKSQLUnion::ParseExpression(int32_t depth) {
    auto node = ParseTerm(depth);
    while (IsWord(rwUNION) || IsWord(rwEXCEPT) || IsWord(rwMINUS)) {
        const auto operation = IsWord(rwUNION) ? TOAKQueryExprNode::qoUnion : TOAKQueryExprNode::qoExcept;
        GetNextToken();
        bool all = false, corresponding = false;
        std::vector<AnsiString> columns;
        ParseSetOptions(all, corresponding, columns);
        node->AddOperation(operation, ParseTerm(depth), std::move(columns), corresponding, all);
    }
    return node;
}

// INTERSECT chains group from the left and stop at a UNION, EXCEPT or MINUS, which stays in FToken
// for ParseExpression.
std::unique_ptr<TOAKQueryExprNode> TOAKSQLUnion::ParseTerm(int32_t depth) {
    auto node = ParsePrimary(depth);
    while (IsWord(rwINTERSECT)) {
        GetNextToken();
        bool all = false, corresponding = false;
        std::vector<AnsiString> columns;
        ParseSetOptions(all, corresponding, columns);
        node->AddOperation(TOAKQueryExprNode::qoIntersect, ParsePrimary(depth), std::move(columns), corresponding, all);
    }
    return node;
}

// Only a parenthesis raises the depth, so 127 nested ones pass and the 128th raises 30505. A
// sub-select in FROM has its own TOAKSQLUnion, whose count starts again at 0.
std::unique_ptr<TOAKQueryExprNode> TOAKSQLUnion::ParsePrimary(int32_t depth) {
    if (depth >= kMaxQueryDepth)
        throw EOAKException(30505, "Table reference nested too deeply at line %d, column %d",
                            {FToken.LineNo, FToken.ColumnNo});
    if (FToken.TokenType == tktLeftParenthesis) {
        GetNextToken();
        auto node = ParseExpression(depth + 1);
        if (FToken.TokenType != tktRightParenthesis) RaiseExpected(20256, ")");
        GetNextToken();
        return node;
    }
    if (!IsWord(rwSELECT)) RaiseExpected(30194, "SELECT");
    auto select = TOAKSQLCommand::Make<TOAKSQLSelect>(FLexer, FQuery);
    GetCurrentToken();
    return std::make_unique<TOAKQueryExprNode>(std::move(select));
}

// Options that are absent leave their arguments untouched, so the caller must pass them
// initialised. CORRESPONDING without BY leaves columns empty.
void TOAKSQLUnion::ParseSetOptions(bool& all, bool& corresponding, std::vector<AnsiString>& columns) {
    if (IsWord(rwALL)) {
        all = true;
        GetNextToken();
    }
    if (!IsWord(rwCORRESPONDING)) return;
    corresponding = true;
    GetNextToken();
    if (!IsWord(rwBY)) return;
    GetNextToken();
    if (FToken.TokenType != tktLeftParenthesis) RaiseExpected(30193, "(");
    GetNextToken();
    if (AtEnd()) RaiseEnd(10408);
    ParseNameList(columns);
    if (FToken.TokenType == tktRightParenthesis) GetNextToken();
}
