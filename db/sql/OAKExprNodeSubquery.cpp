/*
 * Runs a SELECT nested in an expression and gives its rows to the surrounding nodes as a value, a
 * row, an existence test, a membership test or a quantified comparison. Each evaluation goes
 * through Run, which analyses the SELECT once, looks for a kept result with the same need and
 * outer values, then tries the kept query, and parses the text again only when neither serves.
 * While the SELECT is built or run, TScope answers its outer names from the node's current binding
 * and lists them in FOuterNames, whose values are the key to the kept results. A correlated
 * subquery therefore needs the enclosing row bound before it is evaluated.
 */
#include "db/sql/OAKExprNodeSubquery.h"

#include <algorithm>
#include <atomic>

#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKFieldSource.h"
#include "db/sql/OAKLexer.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"

namespace {

// Atomic because it is shared by all nodes of the process, whichever thread runs them.
std::atomic<int64_t> GRunCount{0};

// Subqueries inside subqueries are read through recursion; deeper texts are refused before the stack runs out.
thread_local int32_t GNesting = 0;
// The limit is inclusive: 32 nested readings pass and the 33rd throws.
constexpr int32_t kMaxNesting = 32;

class TNestingGuard {
public:
    explicit TNestingGuard(const TToken& at) {
        if (++GNesting > kMaxNesting) {
            // A constructor that throws gets no destructor call, so the count must be taken back
            // here or the thread would lose one level for good.
            --GNesting;
            throw EOAKException(30504, "Expression nested too deeply at line %d, column %d", {at.LineNo, at.ColumnNo});
        }
    }
    ~TNestingGuard() { --GNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
};

// Puts the lexer at a command's token and back where it was.
class TLexerAt {
public:
    TLexerAt(TOAKLexer& lexer, int32_t commandNo, int32_t tokenNo)
        : FLexer(lexer),
          FCommandNo(lexer.GetCurrentCommandNo()),
          FTokenNo(lexer.GetCurrentTokenNo()),
          FTargetCommandNo(commandNo) {
        // Order matters: the target command must be current before its own token position is
        // saved, and that position must be saved before tokenNo replaces it.
        lexer.SetCurrentCommandNo(commandNo);
        FTargetTokenNo = lexer.GetCurrentTokenNo();
        lexer.RestoreTokenNo(tokenNo);
    }
    ~TLexerAt() {
        // Undone in reverse: first the target command gets its token back, then the caller's
        // command and token become current. Being a destructor, this also happens when parsing
        // throws.
        FLexer.SetCurrentCommandNo(FTargetCommandNo);
        FLexer.RestoreTokenNo(FTargetTokenNo);
        FLexer.SetCurrentCommandNo(FCommandNo);
        FLexer.RestoreTokenNo(FTokenNo);
    }
    TLexerAt(const TLexerAt&) = delete;
    TLexerAt& operator=(const TLexerAt&) = delete;

private:
    TOAKLexer& FLexer;
    int32_t FCommandNo;
    int32_t FTokenNo;
    int32_t FTargetCommandNo;
    int32_t FTargetTokenNo = 0;
};

// Turns a Compare code into the operator's truth. Inequality needs a definite less or greater, so
// a code that is none of the three orderings holds for no operator.
bool Holds(TOAKExprOperator op, uint8_t code) {
    switch (op) {
        case eoEqual: return code == cmpEqual;
        case eoNotEqual: return code == cmpLess || code == cmpGreater;
        case eoGreater: return code == cmpGreater;
        case eoLess: return code == cmpLess;
        case eoGreaterOrEqual: return code == cmpEqual || code == cmpGreater;
        case eoLessOrEqual: return code == cmpEqual || code == cmpLess;
        default: throw EOAKException(30117, "Unknown operator: '%s'", {OperatorToString(op)});
    }
}

// The order of a kept column. Contains searches with the same Compare flags; if the two differed,
// its binary search could miss values that are present.
bool ValueLess(const std::unique_ptr<TOAKVariant>& a, const std::unique_ptr<TOAKVariant>& b) {
    return a->Compare(*b, false, false, false) == cmpLess;
}

}  // namespace

// Resolves outer names: the node's own binding (the enclosing row), else, while the enclosing query is being
// built, its FROM operators (a NULL of the column's type stands for the value), else the scope that encloses the
// enclosing query. A name found marks the subquery as correlated.
class TOAKExprNodeSubquery::TScope : public TOAKOuterScope {
public:
    explicit TScope(TOAKExprNodeSubquery& node) : N(node) {}

    bool Resolve(const AnsiString& tableName, const AnsiString& fieldName, TOAKVariant* value, int32_t* size) override {
        bool found = ResolveHere(tableName, fieldName, value, size);
        if (!found) {
            TOAKOuterScope* parent = N.ParentScope();
            found = parent != nullptr && parent->Resolve(tableName, fieldName, value, size);
        }
        if (!found) return false;
        // Reached for names answered by a parent scope as well: their values also change the rows
        // of this subquery, so they must be part of the key.
        N.FCorrelated = true;
        const auto name = std::make_pair(tableName, fieldName);
        // Each name is listed once and keeps its position, because FindResult compares outer
        // values by index.
        if (std::find(N.FOuterNames.begin(), N.FOuterNames.end(), name) == N.FOuterNames.end())
            N.FOuterNames.push_back(name);
        return true;
    }

private:
    // Answers from whichever binding is in force: operators, then cursors, then the operators of
    // an enclosing query still being built. The first one present decides alone; a miss there goes
    // to the parent scope, not to the next binding.
    bool ResolveHere(const AnsiString& tableName, const AnsiString& fieldName, TOAKVariant* value, int32_t* size) {
        TOAKExprNodeField probe(nullptr, tableName, fieldName);
        if (N.FFirst != nullptr || N.FSecond != nullptr) {
            if (!probe.CanBeEvaluatedBy(N.FFirst, N.FSecond, false, nullptr)) return false;
            if (value != nullptr) {
                probe.BindToOperators(N.FFirst, N.FSecond, N.FOtherCursor);
                if (size != nullptr) *size = probe.GetDataSize();
                // During analysis at binding time the operators are not open and have no row to
                // read, so only the column's type is given.
                if (N.FBindingOnly)
                    value->Clear(AdvancedTypeToBaseType(probe.GetDataType()));
                else
                    AssignTyped(probe, *value);
            }
            return true;
        }
        // A cursor knows its columns by name only: a name found to belong to a farther query is not its.
        const auto name = std::make_pair(tableName, fieldName);
        if (N.FCursor != nullptr && N.FFarNames.count(name) != 0 && N.FNearNames.count(name) == 0) return false;
        if (N.FCursor != nullptr) {
            probe.SetCursorNames(N.FCursorNames);
            try {
                // A failed bind is how a cursor says it lacks the column; it is turned into a
                // plain miss so that Resolve can ask the parent scope.
                probe.BindToCursors(N.FCursor, N.FOtherCursor);
            } catch (const EOAKException&) {
                return false;
            }
            if (size != nullptr) *size = probe.GetDataSize();
            if (value != nullptr) {
                // Slot 0 holds the record of FCursor and slot 1 that of FOtherCursor, the same
                // numbering SetRecordBuffer uses.
                void* buffer = N.FBuffers[probe.GetCursor() == N.FCursor ? 0 : 1];
                if (buffer != nullptr) probe.SetRecordBuffer(buffer, probe.GetSide());
                AssignTyped(probe, *value);
            }
            return true;
        }
        TOAKFieldSource* source = N.FCommand != nullptr ? N.FCommand->GetBuildSource() : nullptr;
        if (source == nullptr) return false;
        std::vector<int32_t> found;
        // Anything but exactly one match is a miss, so an ambiguous name is not settled by picking
        // one of the columns.
        if (source->MatchFields(tableName, fieldName, false, found) != 1) return false;
        // The enclosing query reads the column for every row it runs the subquery for.
        source->KeepField(found[0]);
        if (size != nullptr) *size = source->GetFieldSize(found[0]);
        if (value != nullptr) value->Clear(AdvancedTypeToBaseType(source->GetFieldType(found[0])));
        return true;
    }

    // The outer row's value; a NULL keeps the column's type, so that a result column made from it has one.
    static void AssignTyped(TOAKExprNodeField& probe, TOAKVariant& value) {
        // The type is put back after the copy, since a null value may not carry the type of its
        // column.
        value.Assign(*probe.GetValue(), true);
        if (value.IsNull()) value.Clear(AdvancedTypeToBaseType(probe.GetDataType()));
    }

    TOAKExprNodeSubquery& N;
};

TOAKExprNodeOuterValue::TOAKExprNodeOuterValue(const AnsiString& tableName, const AnsiString& fieldName)
    : FTableName(tableName), FFieldName(fieldName) {}

// Writes straight into the constant's value and column size, so the filter that holds this node
// sees the new row without being rebuilt.
bool TOAKExprNodeOuterValue::Rebind(TOAKOuterScope& scope) {
    return scope.Resolve(FTableName, FFieldName, &FValue, &FColumnSize);
}

TOAKExprNodeSubquery::TOAKExprNodeSubquery(TOAKLexer* lexer, TOAKSQLCommand* command, bool singleField, bool singleRow)
    : TOAKExprNode(eoNone),
      FLexer(lexer),
      FCommand(command),
      FCommandNo(lexer->GetCurrentCommandNo()),
      FTokenNo(lexer->GetCurrentTokenNo()),
      FSingleField(singleField),
      FSingleRow(singleRow),
      FScope(std::make_unique<TScope>(*this)) {
    TToken at;
    lexer->GetCurrentToken(at);
    // The guard lives while Make reads the text, so a subquery met inside it is counted one level
    // deeper.
    const TNestingGuard guard(at);
    // Read once to check the text and to move the lexer past it.
    TOAKSQLCommand::Make<TOAKSQLUnion>(lexer, command != nullptr ? command->GetQuery() : nullptr);
}

// Defined here because the header only declares TScope and TOAKSQLUnion, and destroying a
// unique_ptr needs the complete type.
TOAKExprNodeSubquery::~TOAKExprNodeSubquery() = default;

int64_t TOAKExprNodeSubquery::GetRunCount() { return GRunCount.load(); }

TOAKOuterScope* TOAKExprNodeSubquery::ParentScope() const {
    return FCommand != nullptr ? FCommand->GetOuterScope() : nullptr;
}

std::unique_ptr<TOAKSQLUnion> TOAKExprNodeSubquery::ParseSelect() {
    const TLexerAt at(*FLexer, FCommandNo, FTokenNo);
    TToken start;
    FLexer->GetCurrentToken(start);
    const TNestingGuard guard(start);
    auto select = TOAKSQLCommand::Make<TOAKSQLUnion>(FLexer, FCommand != nullptr ? FCommand->GetQuery() : nullptr);
    // The scope is attached after parsing but before any operators are built, which is when outer
    // names are looked up.
    select->SetOuterScope(FScope.get());
    return select;
}

// Building the operators makes them resolve their names, and that fills FOuterNames through the
// scope. FAnalysed is set last, so an analysis that throws is tried again at the next call.
void TOAKExprNodeSubquery::Analyse() {
    if (FAnalysed) return;
    std::unique_ptr<TOAKSQLUnion> select = ParseSelect();
    std::unique_ptr<TOAKAO> root =
        select->BuildOperatorTree(FCommand != nullptr ? FCommand->GetQuery() : nullptr, false, false);
    std::vector<int32_t> columns;
    const TOAKIntegerArray& selected = root->GetSelectedFields();
    for (int32_t i = 0; i < selected.GetCount(); ++i) columns.push_back(selected[i]);
    // Without an explicit selection the visible fields are the result; hidden ones are left out so
    // that they do not count against the one-column rule.
    if (columns.empty())
        for (int32_t fieldNo = 0; fieldNo < root->GetFieldCount(); ++fieldNo)
            if (!root->GetField(fieldNo).Hidden) columns.push_back(fieldNo);
    FFieldCount = static_cast<int32_t>(columns.size());
    if (FSingleField && FFieldCount != 1)
        throw EOAKException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d",
                            {FFieldCount});
    if (!columns.empty()) {
        FDataType = root->GetFieldType(columns[0]);
        FDataSize = root->GetFieldSize(columns[0]);
    }
    FAnalysed = true;
}

std::vector<std::unique_ptr<TOAKVariant>> TOAKExprNodeSubquery::OuterValues() {
    std::vector<std::unique_ptr<TOAKVariant>> values;
    for (const auto& [tableName, fieldName] : FOuterNames) {
        auto value = std::make_unique<TOAKVariant>();
        // Every name here is already in FOuterNames, so Resolve adds none and the loop's iterators
        // stay valid.
        FScope->Resolve(tableName, fieldName, value.get(), nullptr);
        values.push_back(std::move(value));
    }
    return values;
}

const TOAKExprNodeSubquery::TResult* TOAKExprNodeSubquery::FindResult(
    TNeed need, const std::vector<std::unique_ptr<TOAKVariant>>& outerValues) const {
    const auto same = [](const TOAKVariant& a, const TOAKVariant& b) {
        // As a key, two nulls are the same value, unlike in SQL comparison; otherwise rows with a
        // null outer column would never find their kept result.
        if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
        return a.GetBaseType() == b.GetBaseType() && a.Compare(b, false, false, false) == cmpEqual;
    };
    // Searched from the latest result back, as neighbouring rows often repeat the same outer
    // values.
    for (auto kept = FResults.rbegin(); kept != FResults.rend(); ++kept) {
        const TResult& result = **kept;
        // A result read for another need holds other parts, and one stored with fewer outer names
        // has an incomplete key; neither may be reused.
        if (result.Need != need || result.OuterValues.size() != outerValues.size()) continue;
        bool match = true;
        for (size_t i = 0; i < outerValues.size() && match; ++i) match = same(*outerValues[i], *result.OuterValues[i]);
        if (match) return &result;
    }
    return nullptr;
}

// Leaves FResult pointing at a result that fits the need. The rows are copied into a TResult, so
// they outlive the query that produced them.
void TOAKExprNodeSubquery::Run(TNeed need) {
    Analyse();
    std::vector<std::unique_ptr<TOAKVariant>> outerValues;
    if (FCorrelated) outerValues = OuterValues();
    if (const TResult* kept = FindResult(need, outerValues)) {
        FResult = kept;
        return;
    }
    // Cleared before the run, so that a run that throws leaves no pointer to the result of an
    // earlier row.
    FResult = nullptr;
    // Counted only after the search for a kept result failed, and before the run, so reused
    // results do not count while failed runs do.
    ++GRunCount;
    std::unique_ptr<TOAKSQLUnion> select;
    TOAKAO* root = RunKeptAgain();
    if (root == nullptr) {
        select = ParseSelect();
        root = select->OpenAsSubquery(false);
    }
    TOAKTable* table = root->GetResultTable();
    if (table == nullptr)
        throw EOAKException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d", {0});
    const int32_t fieldCount = table->GetFieldCount();
    if (FSingleField && fieldCount != 1)
        throw EOAKException(20246, "Subquery must have only one result field, but subquery's FieldCount=%d",
                            {fieldCount});
    auto result = std::make_unique<TResult>();
    table->First();
    result->HasRows = !table->GetEof();
    // Applies to each need, so a subquery that requires one row throws on an empty result even
    // when only existence is asked.
    if (FSingleRow && !result->HasRows)
        throw EOAKException(20249, "Subquery must have one row, but it contains 0 rows");
    switch (need) {
        case ndExists: break;
        case ndFirstRow:
        case ndOneRow:
            for (int32_t i = 0; i < fieldCount; ++i) {
                auto value = std::make_unique<TOAKVariant>();
                // Without a row the values are still added unfilled, so Row has one entry per
                // field either way.
                if (result->HasRows) table->GetFieldValue(i, *value, false);
                result->Row.push_back(std::move(value));
            }
            if (result->HasRows && (FSingleRow || need == ndOneRow)) {
                // One step past the first row is enough to tell one row from several; the rest are
                // not read.
                table->Next();
                if (!table->GetEof()) throw EOAKException(20247, "Subquery must have only one row");
            }
            break;
        case ndColumn:
            // Nulls are kept as a flag, out of the sorted list. A column of NULLs alone thus
            // leaves Column empty while HasRows stays true, which Contains and Quantified depend
            // on.
            for (; !table->GetEof(); table->Next()) {
                auto value = std::make_unique<TOAKVariant>();
                table->GetFieldValue(0, *value, false);
                if (value->IsNull())
                    result->ColumnHasNull = true;
                else
                    result->Column.push_back(std::move(value));
            }
            std::sort(result->Column.begin(), result->Column.end(), ValueLess);
            break;
    }
    result->Need = need;
    // The run may have met outer names the values above did not know of.
    if (FCorrelated) result->OuterValues = OuterValues();
    const size_t keep = dynamic_cast<TOAKSQLCursorCommand*>(FCommand) != nullptr ? kKeptResults : 1;
    // Makes room for the new result by dropping the oldest: with 64 kept and a limit of 64, one
    // goes and 63 stay; with a limit of 1 all go.
    if (FResults.size() >= keep) FResults.erase(FResults.begin(), FResults.end() - static_cast<ptrdiff_t>(keep - 1));
    FResults.push_back(std::move(result));
    FResult = FResults.back().get();
    // select is empty when the kept query was used, and RunKeptAgain has then already put it back
    // in FKept.
    if (select && select->CanRunTreeAgain()) FKept = std::move(select);
}

TOAKAO* TOAKExprNodeSubquery::RunKeptAgain() {
    if (!FKept) return nullptr;
    // Moved out first, so that a failed rebind or an exception drops the query instead of leaving
    // it half updated; it returns to FKept only after it has run.
    std::unique_ptr<TOAKSQLUnion> kept = std::move(FKept);
    TOAKExpression* filter = kept->GetRootOperator()->GetFilter();
    bool bound = true;
    if (filter != nullptr)
        filter->VisitNodes([&](TOAKExprNode& node) {
            // Rebind stands before "&& bound" so that it is called for every outer value, even
            // after one has failed.
            if (auto* outer = dynamic_cast<TOAKExprNodeOuterValue*>(&node)) bound = outer->Rebind(*FScope) && bound;
        });
    if (!bound) return nullptr;
    bool readOnly = true;
    kept->ExecuteAgain(false, readOnly);
    FKept = std::move(kept);
    return FKept->GetRootOperator();
}

TOAKVariant* TOAKExprNodeSubquery::GetValue() {
    Run(FSingleRow ? ndOneRow : ndFirstRow);
    // A missing row and a null value look alike to the caller: a cleared value of the column's
    // type, or integer when the type is not known.
    if (FResult->Row.empty() || FResult->Row[0]->IsNull())
        FValue.Clear(FDataType != 0 ? AdvancedTypeToBaseType(FDataType) : static_cast<uint8_t>(bftInteger));
    else
        FValue.Assign(*FResult->Row[0], true);
    return &FValue;
}

bool TOAKExprNodeSubquery::EvaluateRow() {
    Run(ndOneRow);
    return true;
}

TOAKVariant* TOAKExprNodeSubquery::GetRowValue(int32_t index) {
    if (FResult == nullptr || index < 0 || index >= static_cast<int32_t>(FResult->Row.size())) return nullptr;
    // Points into the kept result, so the pointer holds only until a later run drops that result.
    // Before a run, or after one that read no row values, the answer is nullptr.
    return FResult->Row[static_cast<size_t>(index)].get();
}

int32_t TOAKExprNodeSubquery::GetRowValueCount() const {
    return FResult != nullptr ? static_cast<int32_t>(FResult->Row.size()) : 0;
}

bool TOAKExprNodeSubquery::HasRows() {
    Run(ndExists);
    return FResult->HasRows;
}

int32_t TOAKExprNodeSubquery::Contains(const TOAKVariant& value) {
    Run(ndColumn);
    const std::vector<std::unique_ptr<TOAKVariant>>& column = FResult->Column;
    // Tested against HasRows and not against Column, since rows holding only NULLs must still make
    // a null value unknown.
    if (value.IsNull()) return FResult->HasRows ? -1 : 0;
    const auto at = std::lower_bound(column.begin(), column.end(), value,
                                     [](const std::unique_ptr<TOAKVariant>& item, const TOAKVariant& sought) {
                                         return item->Compare(sought, false, false, false) == cmpLess;
                                     });
    // lower_bound stops at the first item not less than the value, which need not equal it: in 1,
    // 3, 5 a search for 4 stops at 5 and gives 0.
    return at != column.end() && (*at)->Compare(value, false, false, false) == cmpEqual ? 1 : 0;
}

int32_t TOAKExprNodeSubquery::Quantified(const TOAKVariant& value, TOAKExprOperator op, TOAKQuantifier quantifier,
                                         bool caseInsensitive) {
    Run(ndColumn);
    if (!FResult->HasRows) return 0;
    if (value.IsNull()) return -1;
    const bool all = quantifier == qtAll;
    // ALL stops at the first failure and ANY at the first success, so a NULL row matters only when
    // no item decides. Over 1 and NULL, 5 > ALL gives -1 but 0 > ALL gives 0.
    for (const auto& item : FResult->Column) {
        const bool holds = Holds(op, value.Compare(*item, true, false, caseInsensitive));
        if (all && !holds) return 0;
        if (!all && holds) return 1;
    }
    if (FResult->ColumnHasNull) return -1;
    return all ? 1 : 0;
}

void TOAKExprNodeSubquery::BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) {
    FCursor = cursor;
    FOtherCursor = otherCursor;
    // A node has one kind of binding at a time. The operators must be cleared because ResolveHere
    // would prefer them, and the buffers because they belong to the earlier binding.
    FFirst = FSecond = nullptr;
    FBuffers[0] = FBuffers[1] = nullptr;
}

void TOAKExprNodeSubquery::BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor) {
    FFirst = first;
    FSecond = second;
    FCursor = nullptr;
    FOtherCursor = otherCursor;
    FBuffers[0] = FBuffers[1] = nullptr;
    if (FAnalysed || (first == nullptr && second == nullptr)) return;
    // Found now, while the operators are not yet opened, the enclosing columns the subquery reads are kept in
    // the results of the operators below, which drop the columns nobody reads when they are filled. A binding
    // the subquery cannot be analysed against is tried only for a place to run: its analysis waits for the run.
    FBindingOnly = true;
    try {
        Analyse();
    } catch (const EOAKException&) {
        // A failed attempt may have listed names resolved against this binding; they are dropped
        // so that the later analysis collects its own.
        FOuterNames.clear();
    }
    FBindingOnly = false;
}

void TOAKExprNodeSubquery::SetRecordBuffer(void* buffer, int32_t side) {
    if (side == 0 || side == 1) FBuffers[side] = buffer;
}

bool TOAKExprNodeSubquery::CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                            const TOAKFields* fields) {
    // The outer names are known only after analysis. Each is then tried against the offered
    // operators, the enclosing query's own tables and the farther scopes, in that order, and the
    // first name that cannot be supplied yet refuses the place.
    Analyse();
    for (const auto& [tableName, fieldName] : FOuterNames) {
        TOAKExprNodeField probe(nullptr, tableName, fieldName);
        const auto name = std::make_pair(tableName, fieldName);
        if (probe.CanBeEvaluatedBy(first, second, caseInsensitive, fields)) {
            FNearNames.insert(name);
            continue;
        }
        // A name the enclosing query's own tables hold is theirs, not a farther query's: the subquery waits for them.
        TOAKFieldSource* own = FCommand != nullptr ? FCommand->GetBuildSource() : nullptr;
        std::vector<int32_t> found;
        if (own != nullptr && own->MatchFields(tableName, fieldName, caseInsensitive, found) == 1) return false;
        // A name of a farther enclosing query is that query's business.
        TOAKOuterScope* parent = ParentScope();
        // Passing no value and no size asks only whether the name exists. If the parent is another
        // subquery's TScope, a hit also marks that subquery as correlated.
        if (parent != nullptr && parent->Resolve(tableName, fieldName, nullptr, nullptr)) {
            FFarNames.insert(name);
            continue;
        }
        return false;
    }
    return true;
}

uint8_t TOAKExprNodeSubquery::GetDataType() {
    Analyse();
    // The type stays 0 when the analysed SELECT has no columns, so there is nothing to report.
    if (FDataType == 0) throw EOAKException(30283, "Cannot determine expression type");
    return FDataType;
}

int32_t TOAKExprNodeSubquery::GetDataSize() {
    Analyse();
    return FDataSize;
}
