// Index search conditions taken from an expression: which comparisons an index can serve, and
// moving them out of (and back into) the tree evaluated per row.
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"

namespace {

bool IsScanCandidate(const TOAKExprNode* node) {
    return dynamic_cast<const TOAKExprNodeComparison*>(node) != nullptr || node->GetOperator() == eoIsNull ||
           node->GetOperator() == eoIsNotNull;
}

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
        if (operand == node) return parent->ExtractOperand(i);
        if (operand->GetOperator() == eoAnd) {
            std::unique_ptr<TOAKExprNode> found = ExtractFromAnd(operand, node);
            if (found) return found;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<TOAKExprNode*> TOAKExpression::GetScanCandidates() const {
    std::vector<TOAKExprNode*> candidates;
    if (FRoot) CollectCandidates(FRoot.get(), candidates);
    return candidates;
}

bool TOAKExpression::DetachCondition(TOAKExprNode* node) {
    if (!FRoot || node == nullptr) return false;
    std::unique_ptr<TOAKExprNode> taken;
    if (FRoot.get() == node) taken = std::move(FRoot);
    else if (FRoot->GetOperator() == eoAnd) taken = ExtractFromAnd(FRoot.get(), node);
    if (!taken) return false;
    FTaken.push_back(std::move(taken));
    return true;
}

void TOAKExpression::RemoveConditions(const std::vector<TOAKExprNode*>& nodes) {
    for (TOAKExprNode* node : nodes) DetachCondition(node);
}

bool TOAKExprNodeComparison::CanUseIndex(int32_t, uint8_t, TOAKIndexDef*) { return false; }

void TOAKExprNodeComparison::BuildSearchCondition(TOAKScanSearchConditionArray*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExprNodeComparison::AddToSearchCondition(TOAKScanSearchCondition*, TOAKIndexDef*, TOAKExpression*) {}

bool TOAKExprNodeBoolean::CanUseIndex(int32_t, uint8_t, TOAKIndexDef*) { return false; }

void TOAKExprNodeBoolean::BuildSearchCondition(TOAKScanSearchConditionArray*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExprNodeBoolean::AddToSearchCondition(TOAKScanSearchCondition*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExpression::CollectScanConditions(TOAKIndexDefs*, TOAKScanSearchConditionArray*, TOAKBaseSession*) {}

bool TOAKExpression::ApplyToIndexScan(TOAKScanSearchCondition*, TOAKIndexDef*) { return false; }

void TOAKExpression::RemoveConditionsUsedBy(TOAKScanSearchConditionArray*, int32_t, int32_t) {}
