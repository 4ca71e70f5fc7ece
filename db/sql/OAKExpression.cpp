/*
 * Owns a tree of expression nodes and carries it from building through binding to evaluation per
 * row. A tree comes from parsed text, from key values or from a ready node; binding ties its field
 * references to cursors or operators and then prepares it, after which values are read for the
 * current record. Most operations work on FRoot and accept an expression without one, while
 * conditions lent to an index scan wait in FTaken. An AND at the root is treated as a list of
 * separate conditions, which is what lets them be merged, handed to other operators and given back
 * one at a time.
 */
#include "db/sql/OAKExpression.h"

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExprNodeSubquery.h"
#include "db/sql/OAKFieldSource.h"
#include "db/sql/OAKLexer.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

TOAKExpression::TOAKExpression() = default;

TOAKExpression::TOAKExpression(std::unique_ptr<TOAKExprNode> root) : FRoot(std::move(root)) {}

TOAKExpression::~TOAKExpression() = default;

void TOAKExpression::ClearRoot() { FRoot.reset(); }

void TOAKExpression::SetRoot(std::unique_ptr<TOAKExprNode> root) { FRoot = std::move(root); }

void TOAKExpression::PrepareTree() {
    if (FRoot) FRoot->Prepare();
}

// Walks with an explicit stack instead of recursion, so a deep tree does not use up the call
// stack. Siblings come out last first: for a AND b the order is AND, b, a. Taken conditions are
// included because they still belong to this expression and need their parameters rebound as well.
// A node's operands are read after its visit, so the visitor must not destroy the node it is
// given.
void TOAKExpression::VisitNodes(const std::function<void(TOAKExprNode&)>& visit) const {
    std::vector<TOAKExprNode*> pending;
    if (FRoot) pending.push_back(FRoot.get());
    for (const auto& taken : FTaken) pending.push_back(taken.get());
    while (!pending.empty()) {
        TOAKExprNode* node = pending.back();
        pending.pop_back();
        visit(*node);
        for (int32_t i = 0; i < node->GetOperandCount(); ++i) pending.push_back(node->GetOperand(i));
    }
}

std::vector<const TOAKVariant*> TOAKExpression::GetParameterSources() const {
    std::vector<const TOAKVariant*> sources;
    VisitNodes([&](TOAKExprNode& node) {
        // The walk's order is kept and nothing is merged, so a source shared by two parameter
        // nodes is listed twice.
        if (auto* param = dynamic_cast<TOAKExprNodeParam*>(&node)) sources.push_back(param->GetSource());
    });
    return sources;
}

void TOAKExpression::RebindParameters() {
    VisitNodes([](TOAKExprNode& node) {
        if (auto* param = dynamic_cast<TOAKExprNodeParam*>(&node)) param->Rebind();
    });
}

// Only ANDs directly below the root, or brought up by this loop, are dissolved; an AND under an OR
// keeps its place because moving it would change the meaning. Operand order may change: (a AND b)
// AND c starts as [AND, c] and ends as [c, a, b].
void TOAKExpression::FlattenRootAnd() {
    if (!FRoot || FRoot->GetOperator() != eoAnd) return;
    // Operands of nested ANDs move to the end of the root's list until none is left.
    for (int32_t i = 0; i < FRoot->GetOperandCount();) {
        if (FRoot->GetOperand(i)->GetOperator() != eoAnd) {
            ++i;
            continue;
        }
        // The index stays where it is, since the next operand has moved into this position. The
        // operands appended below are reached later because the loop reads the count anew each
        // time, which also covers deeper nesting.
        std::unique_ptr<TOAKExprNode> nested = FRoot->ExtractOperand(i);
        while (nested->GetOperandCount() > 0) FRoot->AddOperand(nested->ExtractOperand(0));
    }
}

void TOAKExpression::ParseFilter(TOAKCursor* cursor, const AnsiString& text, bool partialCompare,
                                 bool caseInsensitive) {
    ClearRoot();
    // The cursor has to be set before parsing, as field references bind to it while the condition
    // is read.
    FCursor = cursor;
    FPartialCompare = partialCompare;
    FCaseInsensitive = caseInsensitive;
    TOAKLexer lexer(text, nullptr);
    if (!lexer.NextCommand()) throw EOAKException(30119, "Blank SQL command");
    ParseSearchCondition(&lexer);
    // A filter is one condition: anything after it is a mistake, not something to ignore.
    TToken rest;
    // The first test finds a token left in the same command, the second a further command. In the
    // second case the token is fetched again below, so that the message names the first token of
    // that command.
    if (lexer.GetCurrentToken(rest) || lexer.NextCommand()) {
        lexer.GetCurrentToken(rest);
        // The condition parsed so far is dropped, so a rejected filter leaves no root behind; the
        // cursor and the options keep their new values.
        ClearRoot();
        throw EOAKException(30503, "Unexpected token '%s' found at line %d, column %d",
                            {rest.Text, rest.LineNo, rest.ColumnNo});
    }
}

// The other expression ends without a root, but its cursor, options and taken conditions stay with
// it. Merging b AND c into a gives a single AND over [a, b, c], because the flattening at the end
// dissolves the nested AND. DistributeConditions depends on that shape: it splits only the root's
// direct operands.
void TOAKExpression::MergeConditions(TOAKExpression& other) {
    if (!other.FRoot) return;
    if (!FRoot) {
        FRoot = std::move(other.FRoot);
        return;
    }
    if (FRoot->GetOperator() != eoAnd) {
        auto conjunction = std::make_unique<TOAKExprNodeBoolean>(eoAnd);
        conjunction->AddOperand(std::move(FRoot));
        FRoot = std::move(conjunction);
    }
    FRoot->AddOperand(std::move(other.FRoot));
    FlattenRootAnd();
}

bool TOAKExpression::EvaluateRow() { return !FRoot || FRoot->EvaluateRow(); }

TOAKVariant* TOAKExpression::GetRowValue(int32_t index) { return FRoot ? FRoot->GetRowValue(index) : nullptr; }

void TOAKExpression::ReplaceFields(const std::function<std::unique_ptr<TOAKExprNode>(TOAKExprNodeField&)>& replace) {
    if (!FRoot) return;
    // A root has no parent in which to swap an operand, so a lone field reference is replaced
    // through FRoot itself.
    if (auto* field = AsFieldNode(FRoot.get())) {
        if (std::unique_ptr<TOAKExprNode> node = replace(*field)) FRoot = std::move(node);
        return;
    }
    std::vector<TOAKExprNode*> pending{FRoot.get()};
    while (!pending.empty()) {
        TOAKExprNode* node = pending.back();
        pending.pop_back();
        for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
            TOAKExprNode* operand = node->GetOperand(i);
            auto* field = AsFieldNode(operand);
            if (field == nullptr) {
                pending.push_back(operand);
                continue;
            }
            // The replacement is not put on the stack, so field references inside it are not
            // offered in turn; a function that wraps a field in a larger node therefore does not
            // loop forever. A null result keeps the field.
            if (std::unique_ptr<TOAKExprNode> replacement = replace(*field))
                node->SwapOperand(i, std::move(replacement));
        }
    }
}

bool TOAKExpression::HasSubquery() const {
    // Without a root this puts a null pointer on the stack, which the null check in the loop
    // skips. Conditions in FTaken are not searched.
    std::vector<const TOAKExprNode*> pending{FRoot.get()};
    while (!pending.empty()) {
        const TOAKExprNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (dynamic_cast<const TOAKExprNodeSubquery*>(node) != nullptr) return true;
        for (int32_t i = 0; i < node->GetOperandCount(); ++i) pending.push_back(node->GetOperand(i));
    }
    return false;
}

void TOAKExpression::BindFields(TOAKCursor* cursor1, TOAKCursor* cursor2) {
    // Stored even when there is no root, so that a condition parsed afterwards binds to this
    // cursor. The second cursor is passed to the nodes but not remembered here.
    FCursor = cursor1;
    if (!FRoot) return;
    FRoot->BindToCursors(cursor1, cursor2);
    FRoot->Prepare();
}

void TOAKExpression::SetCursorNames(const std::vector<AnsiString>& names) {
    if (FRoot) FRoot->SetCursorNames(names);
}

// Binding comes before Prepare, so the tree is prepared against the operators it will read from.
// FCursor is left alone.
void TOAKExpression::BindToOperators(TOAKFieldSource* operator1, TOAKFieldSource* operator2, TOAKCursor* otherCursor) {
    if (!FRoot) return;
    FRoot->BindToOperators(operator1, operator2, otherCursor);
    FRoot->Prepare();
}

bool TOAKExpression::CanBeEvaluatedBy(TOAKFieldSource* operator1, TOAKFieldSource* operator2, bool caseInsensitive,
                                      const TOAKFields* fields) const {
    return !FRoot || FRoot->CanBeEvaluatedBy(operator1, operator2, caseInsensitive, fields);
}

namespace {

// Whether a qualifier of the condition is the name another source goes by and the target does not: a table
// joined to itself under an alias answers its table name too, but that name belongs to the unaliased side.
bool NamesAnotherSource(const TOAKExprNode& condition, const TOAKFieldSource& target,
                        const std::vector<TOAKFieldSource*>& others) {
    if (others.empty()) return false;
    std::vector<const TOAKExprNode*> pending{&condition};
    while (!pending.empty()) {
        const TOAKExprNode* node = pending.back();
        pending.pop_back();
        if (const auto* field = AsFieldNode(node)) {
            const AnsiString& qualifier = field->GetTableName();
            // Unqualified names, and qualifiers the target goes by itself, raise no conflict. For
            // a table t joined to itself as b, a condition on t.x offered to b is refused: b does
            // not expose t, but its sibling does.
            if (!qualifier.empty() && !target.ExposesName(qualifier))
                for (const TOAKFieldSource* other : others)
                    if (other->ExposesName(qualifier)) return true;
        }
        for (int32_t i = 0; i < node->GetOperandCount(); ++i) pending.push_back(node->GetOperand(i));
    }
    return false;
}

}  // namespace

void TOAKExpression::DistributeConditions(TOAKFieldSource* target, bool descend) {
    DistributeConditions(target, descend, {});
}

void TOAKExpression::DistributeConditions(TOAKFieldSource* target, bool descend,
                                          const std::vector<TOAKFieldSource*>& others) {
    if (target == nullptr) return;
    if (descend) {
        const std::vector<TOAKFieldSource*> inputs = target->GetConditionInputs();
        // Each input gets as rivals its siblings plus those collected further up. If the target
        // has inputs A and B, and A has inputs C and D, then C is checked against B and D.
        for (TOAKFieldSource* input : inputs) {
            std::vector<TOAKFieldSource*> beside = others;
            for (TOAKFieldSource* sibling : inputs)
                if (sibling != input) beside.push_back(sibling);
            DistributeConditions(input, true, beside);
        }
    }
    // Tested only after the descent, because the inputs may have taken the whole tree by then.
    if (!FRoot) return;
    auto takes = [&](TOAKExprNode& condition) {
        return condition.CanBeEvaluatedBy(target, nullptr, FCaseInsensitive, nullptr) &&
               !NamesAnotherSource(condition, *target, others);
    };
    std::unique_ptr<TOAKExprNode> collected;
    if (FRoot->GetOperator() == eoAnd) {
        // The index advances only past operands that stay; extracting one brings the next into the
        // same position.
        for (int32_t i = 0; i < FRoot->GetOperandCount();) {
            if (!takes(*FRoot->GetOperand(i))) {
                ++i;
                continue;
            }
            std::unique_ptr<TOAKExprNode> operand = FRoot->ExtractOperand(i);
            if (!collected) {
                collected = std::move(operand);
            } else {
                // A single taken condition is handed over as it is, and the wrapping AND is made
                // only when a second one arrives. If the first is already a boolean AND, the later
                // ones are added straight to it.
                if (collected->GetOperator() != eoAnd ||
                    dynamic_cast<TOAKExprNodeBoolean*>(collected.get()) == nullptr) {
                    auto conjunction = std::make_unique<TOAKExprNodeBoolean>(eoAnd);
                    conjunction->AddOperand(std::move(collected));
                    collected = std::move(conjunction);
                }
                collected->AddOperand(std::move(operand));
            }
        }
        // An AND that has lost all its operands is removed, so the expression counts as having no
        // condition left. With one operand left, the AND stays as the root.
        if (FRoot->GetOperandCount() == 0) ClearRoot();
    } else if (takes(*FRoot)) {
        // A root that is not an AND cannot be split: it moves as a whole or stays. An OR over two
        // tables thus waits for an operator that can evaluate both sides.
        collected = std::move(FRoot);
    }
    if (collected) target->TakeCondition(std::make_unique<TOAKExpression>(std::move(collected)));
}

void TOAKExpression::SetRecordBuffer(void* buffer, int32_t side) {
    if (!FRoot) return;
    FRoot->SetRecordBuffer(buffer, side);
    FRoot->Prepare();
}

// Meant to be called for each record, so it leaves out Prepare; the tree must have been prepared
// before the walk starts.
void TOAKExpression::PointAtRecord(void* buffer, int32_t side) {
    if (FRoot) FRoot->SetRecordBuffer(buffer, side);
}

TOAKVariant* TOAKExpression::GetValue(bool keepNull) {
    if (!FRoot) return nullptr;
    TOAKVariant* value = FRoot->GetValue();
    // The variant returned by the root is rewritten in place, not copied, so the NULL is gone for
    // whoever else holds that pointer. Pass keepNull when NULL and FALSE must be told apart.
    if (!keepNull && value->IsNull()) {
        value->Clear(bftLogical);
        value->SetAsBoolean(false);
    }
    return value;
}

bool TOAKExpression::GetBoolResult() {
    TOAKVariant* value = GetValue(false);
    // NULL results have already become FALSE in GetValue, so a null pointer here means that there
    // is no root. Callers for whom no condition means a match have to check that first.
    if (value == nullptr) throw EOAKException(30110, "Value is Null");
    return value->GetAsBoolean();
}

bool TOAKExpression::IsEmpty() const {
    if (!FRoot) return true;
    const TOAKExprOperator op = FRoot->GetOperator();
    // The range test relies on the declaration order of the enumeration: an operator inserted
    // between eoNot and eoIsNotNull would count as boolean here too.
    return (op >= eoNot && op <= eoIsNotNull) && FRoot->GetOperandCount() == 0;
}

bool TOAKExpression::IsAggregated() const { return FRoot && FRoot->IsAggregated(); }

void TOAKExpression::ResetAggregates() {
    if (FRoot) FRoot->ResetAggregates();
}

void TOAKExpression::AccumulateAggregates() {
    if (FRoot) FRoot->AccumulateAggregates();
}

void TOAKExpression::CollectAggregates(std::vector<TOAKExprNodeAggregated*>& into) const {
    std::vector<TOAKExprNode*> pending;
    if (FRoot) pending.push_back(FRoot.get());
    while (!pending.empty()) {
        TOAKExprNode* node = pending.back();
        pending.pop_back();
        // An aggregate's operand is evaluated per row, never accumulated itself.
        if (auto* aggregate = dynamic_cast<TOAKExprNodeAggregated*>(node)) {
            into.push_back(aggregate);
            continue;
        }
        // Pushed from last to first so that they are popped from left to right: SUM(x) + COUNT(y)
        // appends the SUM node before the COUNT node.
        for (int32_t i = node->GetOperandCount() - 1; i >= 0; --i) pending.push_back(node->GetOperand(i));
    }
}

uint8_t TOAKExpression::GetDataType() const { return FRoot ? FRoot->GetDataType() : 0; }

int32_t TOAKExpression::GetDataSize() const { return FRoot ? FRoot->GetDataSize() : 0; }

int32_t TOAKExpression::GetDataPrecision() const { return FRoot ? FRoot->GetDataPrecision() : 0; }

bool TOAKExpression::UsesOnlyFields(const AnsiString& names) const { return !FRoot || FRoot->UsesOnlyFields(names); }

bool TOAKExpression::IsFieldReference() const { return AsFieldNode(FRoot.get()) != nullptr; }

void TOAKExpression::GetFieldName(AnsiString& tableName, AnsiString& fieldName) const {
    const auto* field = AsFieldNode(FRoot.get());
    // Raised before either output is assigned, so the caller's strings keep their contents.
    if (field == nullptr) throw EOAKException(30198, "Node is not field");
    tableName = field->GetTableName();
    fieldName = field->GetFieldName();
}

// Takes ownership in both cases: a node found in FTaken is moved out of it, and any other pointer
// is adopted. A node still owned elsewhere must not be passed, as it would be deleted twice. The
// condition goes to the end of the root's AND, not back to its former place, and no flattening
// follows.
void TOAKExpression::AddCondition(TOAKExprNode* node) {
    if (node == nullptr) return;
    std::unique_ptr<TOAKExprNode> owned;
    for (auto it = FTaken.begin(); it != FTaken.end(); ++it) {
        if (it->get() == node) {
            owned = std::move(*it);
            FTaken.erase(it);
            break;
        }
    }
    if (!owned) owned.reset(node);
    if (!FRoot) {
        FRoot = std::move(owned);
        return;
    }
    if (FRoot->GetOperator() != eoAnd) {
        auto conjunction = std::make_unique<TOAKExprNodeBoolean>(eoAnd);
        conjunction->AddOperand(std::move(FRoot));
        FRoot = std::move(conjunction);
    }
    FRoot->AddOperand(std::move(owned));
}

namespace {

// Variants that already hold a date are not in the list, so BuildLocateCondition stores them
// unchanged.
bool IsNumberVariant(TVarType type) {
    return type == varSmallint || type == varInteger || type == varSingle || type == varDouble || type == varCurrency ||
           type == varShortInt || type == varByte || type == varWord || type == varLongWord || type == varInt64;
}

// The field's names, ";"-separated, trimmed and upper-cased; an empty text gives none.
std::vector<AnsiString> SplitKeyFieldNames(const AnsiString& text) {
    std::vector<AnsiString> names;
    if (Trim(text).empty()) return names;
    size_t start = 0;
    for (;;) {
        // Each separator starts another name, even an empty one: "id; Name" gives ID and NAME,
        // while "id;" gives ID and an empty name, which counts as two against the key values.
        const size_t end = text.find(';', start);
        names.push_back(
            AnsiUpperCase(Trim(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start))));
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
    return names;
}

}  // namespace

void TOAKExpression::BuildLocateCondition(TOAKCursor* cursor, const AnsiString& fieldNames, bool partialKey,
                                          bool caseInsensitive, const Variant& keyValues) {
    ClearRoot();
    FCursor = cursor;
    FSQLNullSemantics = false;
    const std::vector<AnsiString> names = SplitKeyFieldNames(fieldNames);
    const bool isArray = keyValues.IsArray();
    // Both bounds are inclusive, so bounds 0 and 2 mean three values. A variant that is not an
    // array counts as one value.
    const int32_t valueCount = isArray ? keyValues.HighBound() - keyValues.LowBound() + 1 : 1;
    if (static_cast<int32_t>(names.size()) != valueCount)
        throw EOAKException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                            {static_cast<int32_t>(names.size()), valueCount});
    std::unique_ptr<TOAKExprNode> root;
    // An array gets an AND even for a single element. An empty array with blank field names leaves
    // that AND without operands, which IsEmpty reports as empty.
    if (isArray) root = std::make_unique<TOAKExprNodeBoolean>(eoAnd);
    for (int32_t i = 0; i < valueCount; ++i) {
        const Variant& key = isArray ? keyValues[keyValues.LowBound() + i] : keyValues;
        auto field = std::make_unique<TOAKExprNodeField>(cursor, AnsiString(), names[static_cast<size_t>(i)]);
        auto constant = std::make_unique<TOAKExprNodeConst>();
        // Without a cursor there is no column to ask for its type, and 0 keeps the date conversion
        // below from applying.
        const uint8_t fieldType = cursor != nullptr ? field->GetDataType() : 0;
        // A number given for a date or time column is a date-time number.
        if ((fieldType == aftDate || fieldType == aftTime || fieldType == aftDateTime || fieldType == aftTimeStamp) &&
            IsNumberVariant(key.VarType()))
            constant->Value().SetAsDateTime(key.AsDouble());
        else
            constant->Value().SetAsVariant(key);
        auto comparison = std::make_unique<TOAKExprNodeComparison>(eoEqual, partialKey, caseInsensitive, false,
                                                                   std::move(field), std::move(constant));
        if (isArray)
            root->AddOperand(std::move(comparison));
        else
            root = std::move(comparison);
    }
    // Assigned only once the tree is complete: an exception raised while it is being built leaves
    // the expression without a root, and the partial tree is freed.
    FRoot = std::move(root);
    if (cursor != nullptr) PrepareTree();
}

// The field name is used as given, without the trimming and upper-casing that BuildLocateCondition
// applies. The comparison is made with the partial and case-insensitive options off.
void TOAKExpression::BuildFieldComparison(TOAKCursor* cursor, const AnsiString& fieldName, const TOAKVariant& value,
                                          TOAKExprOperator op) {
    ClearRoot();
    FCursor = cursor;
    FSQLNullSemantics = false;
    auto field = std::make_unique<TOAKExprNodeField>(cursor, AnsiString(), fieldName);
    auto constant = std::make_unique<TOAKExprNodeConst>();
    constant->Value().Assign(value, true);
    FRoot = std::make_unique<TOAKExprNodeComparison>(op, false, false, false, std::move(field), std::move(constant));
    // Without a cursor the tree stays unprepared until a later call such as BindFields binds and
    // prepares it.
    if (cursor != nullptr) PrepareTree();
}
