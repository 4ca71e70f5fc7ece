/*
 * Holds the defaults that expression nodes inherit, the constant and parameter nodes, and helpers
 * for operator codes and types. Preparing, binding, resetting and accumulating walk the tree depth
 * first: each default passes the call to the operands in order, and a node without operands ends
 * the walk. Questions about the tree go the same way and stop at the first operand that settles
 * them, while type and size are built from the operands' own answers. The walks dereference every
 * operand slot, so none may be left null.
 */
#include "db/sql/OAKExprNode.h"

#include "db/storage/OAKException.h"

TOAKExprNode::TOAKExprNode(TOAKExprOperator op, bool partial, bool caseInsensitive)
    : FOperator(op), FCaseInsensitive(caseInsensitive), FPartial(partial) {}

TOAKExprNode::~TOAKExprNode() = default;

void TOAKExprNode::AddOperand(std::unique_ptr<TOAKExprNode> node) { FOperands.push_back(std::move(node)); }

// Closes the gap after taking the node, so later operands move down by one: after extracting 0
// from three, the old operand 1 answers to index 0.
std::unique_ptr<TOAKExprNode> TOAKExprNode::ExtractOperand(int32_t index) {
    std::unique_ptr<TOAKExprNode> node = std::move(FOperands[static_cast<size_t>(index)]);
    FOperands.erase(FOperands.begin() + index);
    return node;
}

std::unique_ptr<TOAKExprNode> TOAKExprNode::SwapOperand(int32_t index, std::unique_ptr<TOAKExprNode> node) {
    std::swap(FOperands[static_cast<size_t>(index)], node);
    return node;
}

void TOAKExprNode::CastOperandTo(int32_t index, uint8_t type) {
    if (GetOperand(index)->GetDataType() == type) return;
    // The slot is null between the two swaps, because the cast must own the operand before it can
    // take its place.
    std::unique_ptr<TOAKExprNode> operand = SwapOperand(index, nullptr);
    SwapOperand(index, std::make_unique<TOAKExprNodeCast>(std::move(operand), type, nullptr));
}

void TOAKExprNode::Prepare() {
    for (auto& operand : FOperands) operand->Prepare();
}

bool TOAKExprNode::IsAggregated() const {
    for (const auto& operand : FOperands)
        if (operand->IsAggregated()) return true;
    return false;
}

void TOAKExprNode::ResetAggregates() {
    for (auto& operand : FOperands) operand->ResetAggregates();
}

void TOAKExprNode::AccumulateAggregates() {
    for (auto& operand : FOperands) operand->AccumulateAggregates();
}

void TOAKExprNode::BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) {
    for (auto& operand : FOperands) operand->BindToCursors(cursor, otherCursor);
}

void TOAKExprNode::SetCursorNames(const std::vector<AnsiString>& names) {
    for (auto& operand : FOperands) operand->SetCursorNames(names);
}

void TOAKExprNode::BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor) {
    for (auto& operand : FOperands) operand->BindToOperators(first, second, otherCursor);
}

bool TOAKExprNode::CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                    const TOAKFields* fields) {
    for (auto& operand : FOperands)
        if (!operand->CanBeEvaluatedBy(first, second, caseInsensitive, fields)) return false;
    // A node without operands refers to no field here and so passes.
    return true;
}

void TOAKExprNode::SetRecordBuffer(void* buffer, int32_t side) {
    for (auto& operand : FOperands) operand->SetRecordBuffer(buffer, side);
}

// Folds the types from left to right, so a third operand is combined with the result of the first
// two. Without operands the type stays 0, which raises.
uint8_t TOAKExprNode::GetDataType() {
    uint8_t type = 0;
    for (size_t i = 0; i < FOperands.size(); ++i) {
        const uint8_t operandType = FOperands[i]->GetDataType();
        type = i == 0 ? operandType
                      : KeepingMemoText(GetAdvancedOperatorResultType(type, operandType, false), type, operandType);
    }
    if (type == 0) throw EOAKException(30283, "Cannot determine expression type");
    return type;
}

int32_t TOAKExprNode::GetDataSize() {
    // The operator is tested first, so GetDataType, which can raise, runs just for + and ||. Text
    // operands of sizes 10 and 5 then give 15.
    if ((FOperator != eoPlus && FOperator != eoConcat) || !IsStringOrGuidAdvancedType(GetDataType())) return 0;
    int32_t size = 0;
    for (auto& operand : FOperands) size += operand->GetDataSize();
    return size;
}

bool TOAKExprNode::UsesOnlyFields(const AnsiString& names) const {
    for (const auto& operand : FOperands)
        if (!operand->UsesOnlyFields(names)) return false;
    return true;
}

bool TOAKExprNode::CanUseIndex(int32_t, uint8_t, TOAKIndexDef*) { return false; }

void TOAKExprNode::BuildSearchCondition(TOAKScanSearchConditionArray*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExprNode::AddToSearchCondition(TOAKScanSearchCondition*, TOAKIndexDef*, TOAKExpression*) {}

// One MEMO operand is enough, and one wide part makes the result wide: aftMemo with a wide
// combined text gives aftWideMemo.
uint8_t KeepingMemoText(uint8_t combined, uint8_t left, uint8_t right) {
    if (!IsStringType(combined) || (!IsMemoAdvancedType(left) && !IsMemoAdvancedType(right))) return combined;
    const bool wide = IsWideStringAdvancedType(combined) || left == aftWideMemo || right == aftWideMemo;
    return wide ? aftWideMemo : aftMemo;
}

// For exchanging the operands: 5 < x holds exactly when x > 5.
TOAKExprOperator MirrorComparisonOperator(TOAKExprOperator op) {
    switch (op) {
        case eoEqual: return eoEqual;
        case eoNotEqual: return eoNotEqual;
        case eoGreater: return eoLess;
        case eoLess: return eoGreater;
        case eoGreaterOrEqual: return eoLessOrEqual;
        case eoLessOrEqual: return eoGreaterOrEqual;
        default: return eoNone;
    }
}

TOAKExprOperator NegateComparisonOperator(TOAKExprOperator op) {
    switch (op) {
        case eoEqual: return eoNotEqual;
        case eoNotEqual: return eoEqual;
        case eoGreater: return eoLessOrEqual;
        case eoLess: return eoGreaterOrEqual;
        case eoGreaterOrEqual: return eoLess;
        case eoLessOrEqual: return eoGreater;
        default: return eoNone;
    }
}

TOAKExprNodeConst::TOAKExprNodeConst() : TOAKExprNode(eoNone) {}

uint8_t TOAKExprNodeConst::GetDataType() { return BaseTypeToAdvancedType(FValue.GetBaseType()); }

TOAKExprNodeParam::TOAKExprNodeParam(const TOAKVariant* source) : FSource(source) { Rebind(); }

// A NULL is cleared with a base type because GetDataType reads the type from FValue even then. The
// source is read through its pointer on each call, so it must still exist when the statement runs
// again.
void TOAKExprNodeParam::Rebind() {
    if (FSource == nullptr) return;
    if (FSource->IsNull())
        FValue.Clear(FSource->GetBaseType() != 0 ? FSource->GetBaseType() : static_cast<uint8_t>(bftInteger));
    else
        FValue.Assign(*FSource, true);
}

int32_t TOAKExprNodeConst::GetDataSize() {
    if (FValue.IsNull() || !FValue.IsString()) return 0;
    // Leaves out the terminator, two bytes when wide and one when narrow: a narrow size of 6 gives
    // 5.
    return FValue.GetSize() - (FValue.IsWideString() ? 2 : 1);
}
