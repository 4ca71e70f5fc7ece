// The FROM item grammar: base tables, parenthesised items, sub-selects and joins.
//
// Error code of this grammar besides those of its constructs:
//   30505  "Table reference nested too deeply at line %d, column %d"  (more than kMaxReferenceDepth levels)
#include "db/sql/OAKSQLTableReference.h"

#include "db/components/OAKQuery.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLCommand.h"
#include "db/storage/OAKException.h"

namespace {

// Parenthesised items and joins nest through recursion; deeper texts are refused rather than allowed to exhaust
// the stack.
constexpr int32_t kMaxReferenceDepth = 128;

}  // namespace

TOAKTableReference::TOAKTableReference() = default;
// Defined here because the header only forward-declares TOAKExpression and TOAKSQLCommand, and
// destroying the objects behind the unique_ptr members needs their complete types.
TOAKTableReference::~TOAKTableReference() = default;

// Lets a reference become the left child of a join while its own address stays valid: ParseJoins
// works on an object its caller owns, so the contents have to move, not the object. A data member
// added to the class must be carried over and reset here too, or the left operand would lose it.
std::unique_ptr<TOAKTableReference> TOAKTableReference::TakeContents() {
    auto moved = std::make_unique<TOAKTableReference>();
    moved->Kind = Kind;
    moved->DatabaseFileName = std::move(DatabaseFileName);
    moved->TableName = std::move(TableName);
    moved->Alias = std::move(Alias);
    moved->Password = std::move(Password);
    moved->InMemory = InMemory;
    moved->Natural = Natural;
    moved->JoinType = JoinType;
    moved->Left = std::move(Left);
    moved->Right = std::move(Right);
    moved->UsingColumns = std::move(UsingColumns);
    moved->OnCondition = std::move(OnCondition);
    moved->SubSelect = std::move(SubSelect);
    // The owning pointers are already null after their move, but plain values were only copied and
    // moved-from strings and vectors may hold anything, so these are reset by hand. Otherwise the
    // emptied reference could keep the alias or password of its former table.
    Kind = trkBaseTable;
    DatabaseFileName.clear();
    TableName.clear();
    Alias.clear();
    Password.clear();
    InMemory = false;
    Natural = false;
    JoinType = jtInner;
    UsingColumns.clear();
    return moved;
}

// Fallback for commands that do not override it, so that a SELECT in table position is refused
// there. TOAKSQLSelect overrides it with a real parser.
void TOAKSQLCommand::ParseSubSelect(TOAKTableReference&) {
    // Sub-selects are parsed by the query commands.
    throw EOAKException(30350, "Not implemented yet");
}

// Fills the caller's reference starting at FToken. It answers false, with nothing consumed, when
// the token cannot begin a table item, and the caller then raises an error with its own code;
// faults further inside throw. FReferenceDepth counts the calls in progress, so 128 nested calls
// pass and the 129th raises 30505.
bool TOAKSQLCommand::ParseTableReference(TOAKTableReference& reference) {
    if (FReferenceDepth >= kMaxReferenceDepth)
        throw EOAKException(30505, "Table reference nested too deeply at line %d, column %d",
                            {FToken.LineNo, FToken.ColumnNo});
    ++FReferenceDepth;
    // Lowers the count on every way out, including the false answer and exceptions, so that a
    // failed parse does not use up levels of a later one.
    struct TLeave {
        int32_t& Depth;
        ~TLeave() { --Depth; }
    } leave{FReferenceDepth};
    if (!IsKind(tkNamesOrParameter)) {
        if (FToken.TokenType != tktLeftParenthesis) return false;
        GetNextToken();
        // The inner item goes into the same reference, so parentheses add no node of their own:
        // ((t)) ends as the base table t.
        if (!ParseTableReference(reference))
            RaiseAtToken(30179, "Field name expected, but '%s' found at line %d, column %d");
        if (FToken.TokenType == tktRightParenthesis) GetNextToken();
        AnsiString alias;
        // An outer alias replaces the inner one only if it is present: (t a) b ends with alias b,
        // while (t a) keeps a. The alias of a parenthesised sub-select is read here as well, since
        // the SELECT branch reads none.
        if (ParseFieldPseudonym(alias)) reference.Alias = alias;
    } else if (IsWord(rwSELECT)) {
        reference.Kind = trkSubSelect;
        ParseSubSelect(reference);
        // The nested command has moved the lexer itself, so FToken is stale until it is read
        // again.
        GetCurrentToken();
    } else {
        reference.Kind = trkBaseTable;
        // The query's setting is the default for each base table. MEMORY can switch the flag on
        // for one table, but nothing in the text switches it off.
        reference.InMemory = FQuery != nullptr && FQuery->GetInMemory();
        if (IsWord(rwMEMORY)) {
            reference.InMemory = true;
            GetNextSpecifiedToken(tkNamesOrParameter, 30231,
                                  "Table name expected, but '%s' found at line %d, column %d");
        }
        reference.TableName = CurrentText();
        GetNextToken();
        if (FToken.TokenType == tktDot) {
            // In db.t the first name has been stored as the table; the dot shows that it was the
            // database, so it moves over before t is read.
            reference.DatabaseFileName = reference.TableName;
            GetNextSpecifiedToken(0, 30230, "Table name expected, but '%s' found at line %d, column %d");
            reference.TableName = CurrentText();
            GetNextToken();
        }
        ParseFieldPseudonym(reference.Alias);
        if (IsWord(rwPASSWORD)) {
            GetNextSpecifiedToken(TokenKinds({tktQuotedString}), 30178,
                                  "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
                                  "%d, column %d");
            reference.Password = CurrentText();
            GetNextToken();
        }
    }
    ParseJoins(reference);
    return true;
}

void TOAKSQLCommand::ParseJoins(TOAKTableReference& reference) {
    constexpr const char* kUnexpected = "Unexpected token '%s' found at line %d, column %d";
    while (IsWord(rwNone)) {
        bool joinWord = false;
        bool natural = false;
        TOAKJoinType type = jtInner;
        // A join word must be followed by another word; its own code tells which is cut short. A name after it
        // is reported as the missing JOIN.
        auto takeWord = [&](int32_t code) {
            joinWord = true;
            GetNextSpecifiedToken(TokenKinds({tktReservedWord, tktString}), code, kUnexpected);
        };
        if (IsWord(rwCROSS)) {
            type = jtCross;
            takeWord(30168);
        } else {
            if (IsWord(rwNATURAL)) {
                natural = true;
                takeWord(30169);
            }
            bool outerAllowed = natural;
            if (IsWord(rwINNER)) {
                type = jtInner;
                takeWord(30170);
                outerAllowed = false;
            } else if (IsWord(rwLEFT) || IsWord(rwRIGHT) || IsWord(rwFULL)) {
                type = IsWord(rwLEFT) ? jtLeft : IsWord(rwRIGHT) ? jtRight : jtFull;
                takeWord(type == jtLeft ? 30171 : type == jtRight ? 30172 : 30173);
                outerAllowed = true;
            }
            if (outerAllowed && IsWord(rwOUTER)) takeWord(30174);
        }
        // With no join word taken, a token other than JOIN simply ends the item and stays in
        // FToken for the caller.
        if (!IsWord(rwJOIN)) {
            if (joinWord) RaiseExpected(30175, "JOIN");
            return;
        }
        GetNextToken();
        auto right = std::make_unique<TOAKTableReference>();
        if (!ParseTableReference(*right))
            RaiseAtToken(30176, "Table name expected, but '%s' found at line %d, column %d");
        std::vector<AnsiString> usingColumns;
        std::unique_ptr<TOAKExpression> on;
        if (IsWord(rwON)) {
            GetNextToken();
            on = NewExpression();
            on->ParseSearchCondition(FLexer);
            GetCurrentToken();
        } else if (IsWord(rwUSING)) {
            GetNextToken();
            if (FToken.TokenType != tktLeftParenthesis) RaiseExpected(30167, "(");
            GetNextToken();
            if (AtEnd()) RaiseEnd(10408);
            ParseNameList(usingColumns);
            if (FToken.TokenType == tktRightParenthesis) GetNextToken();
        } else if (type != jtCross && !natural) {
            // Only a cross or natural join goes without its condition.
            RaiseExpected(30167, "ON");
        }
        // The right operand and the condition are complete before the reference changes, so an
        // error while reading them leaves it as it was. TakeContents has to come before the
        // assignments below, which would otherwise overwrite the contents it is to move.
        std::unique_ptr<TOAKTableReference> left = reference.TakeContents();
        reference.Kind = trkJoin;
        reference.JoinType = type;
        reference.Natural = natural;
        reference.Left = std::move(left);
        reference.Right = std::move(right);
        reference.UsingColumns = std::move(usingColumns);
        reference.OnCondition = std::move(on);
        if (!(IsWord(rwCROSS) || IsWord(rwNATURAL) || IsWord(rwINNER) || IsWord(rwLEFT) || IsWord(rwRIGHT) ||
              IsWord(rwFULL) || IsWord(rwOUTER) || IsWord(rwJOIN)))
            return;
    }
}
