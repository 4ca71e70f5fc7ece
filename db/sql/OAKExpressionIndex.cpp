// Index search conditions taken from an expression: which comparisons an index can serve, and
// moving them out of (and back into) the tree evaluated per row.
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"

#include <algorithm>

#include "db/sql/OAKKeyBound.h"

#include "db/storage/OAKBase.h"
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTypes.h"
#include "platform/os/Collation.h"

namespace {

// Finds the comparisons and null tests of a condition tree that an index can serve, turns their
// values into index keys, and moves the served conditions out of the tree tested per row.
// CollectScanConditions starts one scan condition for each fitting pair of candidate and index,
// ApplyToIndexScan extends such a condition by one further key column per call, and
// RemoveConditionsUsedBy detaches the nodes that the chosen conditions list. The steps share raw
// node pointers, so the tree must not be parsed anew between them. A node listed with a null owner
// stays in the tree, because the index only narrows the rows it still has to test.
bool IsScanCandidate(const TOAKExprNode* node) {
    return dynamic_cast<const TOAKExprNodeComparison*>(node) != nullptr || node->GetOperator() == eoIsNull ||
           node->GetOperator() == eoIsNotNull;
}

// Descends through AND alone, since only there must each part hold for a row by itself. From "A =
// 1 AND (B = 2 OR C = 3)" it gathers just "A = 1": a row may fail "B = 2" and still qualify.
void CollectCandidates(TOAKExprNode* node, std::vector<TOAKExprNode*>& candidates) {
    if (node->GetOperator() == eoAnd) {
        for (int32_t i = 0; i < node->GetOperandCount(); ++i) CollectCandidates(node->GetOperand(i), candidates);
    } else if (IsScanCandidate(node)) {
        candidates.push_back(node);
    }
}

// Takes the node out of the AND tree under parent; nullptr when it is not there.
std::unique_ptr<TOAKExprNode> ExtractFromAnd(TOAKExprNode* parent, TOAKExprNode* node) {
    for (int32_t i = 0; i < parent->GetOperandCount(); ++i) {
        TOAKExprNode* operand = parent->GetOperand(i);
        // The caller becomes owner of the node. The AND it came from stays in place, even if it
        // now has a single operand or none.
        if (operand == node) return parent->ExtractOperand(i);
        // Only nested ANDs are searched; lifting a node out of an OR or NOT would change what the
        // whole condition means.
        if (operand->GetOperator() == eoAnd) {
            std::unique_ptr<TOAKExprNode> found = ExtractFromAnd(operand, node);
            if (found) return found;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// True when each field below the node is a side 0 field of this very cursor with no operator
// source. One field of another cursor or side is enough to fail the whole tree.
bool ReadsOnlyRecord(const TOAKExprNode* node, const TOAKCursor* cursor) {
    if (const auto* field = AsFieldNode(node))
        return field->GetCursor() == cursor && field->GetSide() == 0 && field->GetOperatorSource() == nullptr;
    for (int32_t i = 0; i < node->GetOperandCount(); ++i)
        if (!ReadsOnlyRecord(node->GetOperand(i), cursor)) return false;
    return true;
}

}  // namespace

// An expression without a tree reads nothing, so it passes for any cursor.
bool TOAKExpression::ReadsOnlyRecordOf(const TOAKCursor* cursor) const {
    return !FRoot || ReadsOnlyRecord(FRoot.get(), cursor);
}

// The pointers stay owned by the tree, in left-to-right order. Detaching a node moves its
// ownership into FTaken without moving the node itself, so a pointer from here still works
// afterwards.
std::vector<TOAKExprNode*> TOAKExpression::GetScanCandidates() const {
    std::vector<TOAKExprNode*> candidates;
    if (FRoot) CollectCandidates(FRoot.get(), candidates);
    return candidates;
}

// Returns false when there is no tree, the node is null, or the node is not reachable through ANDs
// from the root. A second call for the same node therefore changes nothing. If the node is the
// root itself, the expression is left without a condition.
bool TOAKExpression::DetachCondition(TOAKExprNode* node) {
    if (!FRoot || node == nullptr) return false;
    std::unique_ptr<TOAKExprNode> taken;
    if (FRoot.get() == node)
        taken = std::move(FRoot);
    else if (FRoot->GetOperator() == eoAnd)
        taken = ExtractFromAnd(FRoot.get(), node);
    if (!taken) return false;
    // The node is kept rather than destroyed, because scan conditions still hold raw pointers to
    // it in their list of taken conditions.
    FTaken.push_back(std::move(taken));
    return true;
}

// Results are ignored on purpose of the list's nature: it may name a node twice or one already
// detached, and both pass without effect.
void TOAKExpression::RemoveConditions(const std::vector<TOAKExprNode*>& nodes) {
    for (TOAKExprNode* node : nodes) DetachCondition(node);
}

namespace {

// Scan condition kinds, in the order of the index's keys.
constexpr uint8_t kindEqual = 1;
constexpr uint8_t kindBefore = 2;
constexpr uint8_t kindAfter = 3;
constexpr uint8_t kindBeforeOrEqual = 4;
constexpr uint8_t kindAfterOrEqual = 5;

// Translates a comparison of values into a position in key order, which runs backwards on a
// descending column. "A > 5" gives kindAfter (3) on an ascending column but kindBefore (2) on a
// descending one, where greater values come first.
uint8_t KindOf(TOAKExprOperator op, bool descending) {
    switch (op) {
        case eoEqual: return kindEqual;
        case eoLess: return descending ? kindAfter : kindBefore;
        case eoGreater: return descending ? kindBefore : kindAfter;
        case eoLessOrEqual: return descending ? kindAfterOrEqual : kindBeforeOrEqual;
        case eoGreaterOrEqual: return descending ? kindBeforeOrEqual : kindAfterOrEqual;
        // A null test is an equality with a null key.
        case eoIsNull: return kindEqual;
        // Null keys lie at the low end of the order, so the rows that are not null follow them on
        // an ascending column and precede them on a descending one.
        case eoIsNotNull: return descending ? kindBefore : kindAfter;
        // Zero means that the operator, such as "<>", has no scan kind.
        default: return 0;
    }
}

bool SameName(const AnsiString& a, const AnsiString& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// A field of the searched cursor (side 0) that an index may hold; UPPER or LOWER over one is served by an index
// that orders the field without regard to case.
TOAKExprNodeField* SearchedField(TOAKExprNode* node, bool* caseFolded) {
    *caseFolded = false;
    // The flag tells callers that the returned field was wrapped in UPPER or LOWER. They get the
    // inner field, not the function node, so comparing it with the operand shows whether a wrapper
    // was there.
    if ((node->GetOperator() == eoUpper || node->GetOperator() == eoLower) && node->GetOperandCount() == 1 &&
        dynamic_cast<TOAKExprNodeStringFunction*>(node) != nullptr) {
        *caseFolded = true;
        node = node->GetOperand(0);
    }
    auto* field = AsFieldNode(node);
    if (field == nullptr || field->GetSide() != 0 || field->GetCursor() == nullptr) return nullptr;
    return field;
}

// A key value must be available without reading the searched record, so it is a constant or a
// field of side 1. A computed operand such as "B + 1" is refused.
bool IsKeyValue(TOAKExprNode* node) {
    if (AsConstNode(node) != nullptr) return true;
    auto* field = AsFieldNode(node);
    return field != nullptr && field->GetSide() == 1;
}

// Characters of a text key value: a constant's own length, another column's declared length.
int32_t KeyLength(TOAKExprNode* node) {
    if (auto* field = AsFieldNode(node)) return field->GetDeclaredSize();
    const TOAKVariant* value = node->GetValue();
    // A null constant has no text to measure and counts as 0 characters, so it passes the length
    // check.
    return value->IsNull() ? 0 : value->GetStringLength();
}

// Whether the column at the position names the field and may take a value of it.
bool ColumnFits(const TOAKExprNodeField* field, int32_t position, const TOAKIndexDef* indexDef) {
    // Positions count from 0. The field has to be exactly the column at that position: with an
    // index on (A, B), a condition on B does not fit position 0.
    if (indexDef == nullptr || position >= indexDef->GetColumnCount()) return false;
    if (!SameName(field->GetFieldName(), indexDef->GetColumn(position).GetName())) return false;
    return !IsBlobBaseType(field->GetBaseType());
}

// Writes the value as the key value of the field into the condition's key record and lists
// where it came from. Without an owner the node is not taken out of its expression, which still tests it.
void AppendKeyValue(TOAKScanSearchCondition& condition, TOAKExprNodeField* field, const TOAKVariant& value,
                    TOAKExpression* owner, TOAKExprNode* node) {
    // The key is laid out like a record of the searched cursor, so the value goes into the buffer
    // under the field's own number.
    field->GetCursor()->SetFieldValue(value, field->GetFieldNo(), condition.GetValueBuffer(), true);
    condition.SetKeyColumnCount(condition.GetKeyColumnCount() + 1);
    // Owners and nodes are parallel lists with one entry per key column. The node is listed even
    // when the owner is null, so ApplyToIndexScan will not pick it again, while
    // RemoveConditionsUsedBy passes it over.
    condition.GetSourceExpressions().push_back(owner);
    condition.GetTakenConditions().push_back(node);
}

void BuildCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef, TOAKExpression* owner,
                    TOAKExprNode* node, TOAKExprNodeField* field, TOAKExprOperator op, const TOAKVariant& value,
                    bool partial, int32_t cursorCode, int32_t indexCode) {
    // The two codes let each calling node class report these failures under its own numbers.
    if (field->GetCursor() == nullptr) throw EOAKException(cursorCode, "Pointer is nil");
    if (indexDef->GetColumnCount() == 0) throw EOAKException(indexCode, "Invalid index for search");
    TOAKCursor* cursor = field->GetCursor();
    TOAKScanSearchCondition condition(false);
    // The kind comes from the first column's direction, because a new condition begins at position
    // 0.
    condition.SetOperator(KindOf(op, indexDef->GetColumn(0).GetDescending()));
    // The buffer must exist before AppendKeyValue, which writes the key into it.
    condition.AllocValueBuffer(cursor->GetRecordBufferSize());
    condition.SetIndexID(indexDef->GetObjectID());
    condition.SetRemovable(true);
    condition.SetPartial(partial);
    AppendKeyValue(condition, field, value, owner, node);
    conditions->AddCondition(condition);
}

}  // namespace

TOAKExprNodeField* TOAKExprNodeComparison::IndexedField(TOAKExprNode** valueOperand, bool* leftIsField,
                                                        bool* folded) {
    // Tries the field on the left first, then on the right. The folded flag is reset on each try,
    // so after a success it describes the side returned; the value operand and side are written
    // only on success.
    for (int32_t side = 0; side < 2; ++side) {
        TOAKExprNodeField* field = SearchedField(GetOperand(side), folded);
        TOAKExprNode* other = GetOperand(1 - side);
        if (field != nullptr && IsKeyValue(other)) {
            *valueOperand = other;
            *leftIsField = side == 0;
            return field;
        }
    }
    return nullptr;
}

// Position is the key column to fill and kindSoFar the kind of the condition built up to there, 0
// when nothing is built yet.
bool TOAKExprNodeComparison::CanUseIndex(int32_t position, uint8_t kindSoFar, TOAKIndexDef* indexDef) {
    TOAKExprNode* value = nullptr;
    bool leftIsField = true, folded = false;
    TOAKExprNodeField* field = IndexedField(&value, &leftIsField, &folded);
    if (field == nullptr || !ColumnFits(field, position, indexDef)) return false;
    const bool isString = IsStringType(field->GetBaseType());
    // The index must treat case as the comparison does: a column ignoring case serves only a
    // comparison ignoring case or an UPPER or LOWER over the field.
    if (isString && indexDef->GetColumn(position).GetCaseInsensitive() != (FCaseInsensitive || folded)) return false;
    if (FOperator == eoNotEqual || !IsComparisonOperator(FOperator)) return false;
    // UPPER or LOWER over the field keeps its own comparison (case counts): the index, which ignores case, finds the
    // rows whose field equals the value in any case, and the comparison, left in its expression, picks among them.
    // A range in that order would leave out texts that differ from the value only in case.
    if (folded && FOperator != eoEqual) return false;
    // A text longer than the column is refused as a key: 6 characters against a column declared
    // with 4 leave the condition in the tree.
    if (isString && KeyLength(value) > field->GetDeclaredSize()) return false;
    // UPPER or LOWER over a number compares texts, which its index does not order.
    if (!isString && GetOperand(leftIsField ? 0 : 1) != field) return false;
    // A later column narrows the scan only while the keys before it are equal. On (A, B), "A = 1
    // AND B = 2" uses both columns, but "A > 1 AND B = 2" uses A alone, since the rows with B = 2
    // are scattered among the values of A.
    if (position >= 1 && (FOperator != eoEqual || kindSoFar != kindEqual)) return false;
    // The bound is worked out from the actual value, as some values leave the scan nothing to be
    // limited by.
    TOAKKeyBound bound;
    KeyBound(field, value, leftIsField, bound);
    return bound.Kind != TOAKKeyBoundKind::Unbounded;
}

void TOAKExprNodeComparison::KeyBound(TOAKExprNodeField* field, TOAKExprNode* value, bool leftIsField,
                                      TOAKKeyBound& bound) {
    // "5 < A" restricts A as "A > 5" does.
    const TOAKExprOperator op = leftIsField ? FOperator : MirrorComparisonOperator(FOperator);
    // The operator and key that come back in the bound are what the scan uses, rather than the
    // operator and value of the node.
    OAKColumnKeyBound(field->GetBaseType(), field->GetDeclaredSize(), op, *value->GetValue(), !leftIsField, bound);
}

void TOAKExprNodeComparison::BuildSearchCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef,
                                                  TOAKExpression* owner) {
    TOAKExprNode* value = nullptr;
    bool leftIsField = true, folded = false;
    TOAKExprNodeField* field = IndexedField(&value, &leftIsField, &folded);
    if (field == nullptr) throw EOAKException(20055, "Pointer is nil");
    TOAKKeyBound bound;
    KeyBound(field, value, leftIsField, bound);
    // No condition is added when the value sets no limit; the comparison then simply stays in its
    // tree.
    if (bound.Kind == TOAKKeyBoundKind::Unbounded) return;
    BuildCondition(conditions, indexDef, folded ? nullptr : owner, this, field, bound.Operator, bound.Key, FPartial,
                   20054, 20057);
}

void TOAKExprNodeComparison::AddToSearchCondition(TOAKScanSearchCondition* condition, TOAKIndexDef*,
                                                  TOAKExpression* owner) {
    TOAKExprNode* value = nullptr;
    bool leftIsField = true, folded = false;
    TOAKExprNodeField* field = IndexedField(&value, &leftIsField, &folded);
    if (field == nullptr) throw EOAKException(20055, "Pointer is nil");
    TOAKKeyBound bound;
    KeyBound(field, value, leftIsField, bound);
    // Skipping silently is not possible here: ApplyToIndexScan reports a column as added once this
    // call returns.
    if (bound.Kind == TOAKKeyBoundKind::Unbounded) throw EOAKException(20057, "Invalid index for search");
    // An equality no key meets leaves the rows whose column is null, which the comparison rejects.
    AppendKeyValue(*condition, field, bound.Key, folded ? nullptr : owner, this);
}

bool TOAKExprNodeBoolean::CanUseIndex(int32_t position, uint8_t kindSoFar, TOAKIndexDef* indexDef) {
    if (FOperator != eoIsNull && FOperator != eoIsNotNull) return false;
    bool folded = false;
    TOAKExprNodeField* field = SearchedField(GetOperand(0), &folded);
    // Unlike an equality, a null test over UPPER or LOWER is not handed to an index.
    if (folded || field == nullptr || !ColumnFits(field, position, indexDef)) return false;
    // IS NULL is an equality with a null key and may extend equal keys; IS NOT NULL is a range and
    // can only open a condition.
    if (position >= 1) return FOperator == eoIsNull && kindSoFar == kindEqual;
    return true;
}

void TOAKExprNodeBoolean::BuildSearchCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef,
                                               TOAKExpression* owner) {
    bool folded = false;
    TOAKExprNodeField* field = SearchedField(GetOperand(0), &folded);
    if (field == nullptr) throw EOAKException(20254, "Pointer is nil");
    // The null key serves both tests; KindOf turns the operator into "equal to it" or "beyond it".
    TOAKVariant null;
    BuildCondition(conditions, indexDef, owner, this, field, FOperator, null, false, 20254, 20255);
}

void TOAKExprNodeBoolean::AddToSearchCondition(TOAKScanSearchCondition* condition, TOAKIndexDef*,
                                               TOAKExpression* owner) {
    bool folded = false;
    TOAKExprNodeField* field = SearchedField(GetOperand(0), &folded);
    if (field == nullptr) throw EOAKException(20254, "Pointer is nil");
    TOAKVariant null;
    AppendKeyValue(*condition, field, null, owner, this);
}

// With "A = 1 AND B = 2" and indexes on (A), (A, B) and (B), three conditions result, two of them
// listing the same node. Nothing is detached yet, since the choice among them is still open.
void TOAKExpression::CollectScanConditions(TOAKIndexDefs* indexDefs, TOAKScanSearchConditionArray* conditions,
                                           TOAKBaseSession*) {
    if (indexDefs == nullptr || conditions == nullptr) return;
    for (TOAKExprNode* node : GetScanCandidates())
        for (int32_t i = 0; i < indexDefs->Count(); ++i) {
            TOAKIndexDef* indexDef = indexDefs->GetItem(i);
            if (node->CanUseIndex(0, 0, indexDef)) node->BuildSearchCondition(conditions, indexDef, this);
        }
}

// Adds at most one column and returns whether it did, so a caller repeats it until false. On (A,
// B, C) with three equalities, a condition begun on A gains B, then C; the next call asks for
// position 3 and fails.
bool TOAKExpression::ApplyToIndexScan(TOAKScanSearchCondition* condition, TOAKIndexDef* indexDef) {
    if (condition == nullptr || indexDef == nullptr) return false;
    const auto& taken = condition->GetTakenConditions();
    for (TOAKExprNode* node : GetScanCandidates()) {
        if (std::find(taken.begin(), taken.end(), node) != taken.end()) continue;
        if (node->CanUseIndex(condition->GetKeyColumnCount(), condition->GetOperator(), indexDef)) {
            node->AddToSearchCondition(condition, indexDef, this);
            return true;
        }
    }
    return false;
}

// The two numbers are indexes into the conditions; a negative or too large one selects nothing.
void TOAKExpression::RemoveConditionsUsedBy(TOAKScanSearchConditionArray* conditions, int32_t keepA, int32_t keepB) {
    if (conditions == nullptr) return;
    std::vector<TOAKExprNode*> nodes;
    for (int32_t index : {keepA, keepB}) {
        if (index < 0 || index >= conditions->GetCount()) continue;
        TOAKScanSearchCondition* condition = conditions->GetItem(index);
        const auto& sources = condition->GetSourceExpressions();
        const auto& taken = condition->GetTakenConditions();
        // A condition may hold keys from several expressions, and each expression detaches only
        // the nodes it owns.
        for (size_t i = 0; i < sources.size() && i < taken.size(); ++i)
            if (sources[i] == this) nodes.push_back(taken[i]);
    }
    RemoveConditions(nodes);
}
