// Index search conditions taken from an expression: which comparisons an index can serve, and
// moving them out of (and back into) the tree evaluated per row.
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"

bool TOAKExprNodeComparison::CanUseIndex(int32_t, uint8_t, TOAKIndexDef*) { return false; }

void TOAKExprNodeComparison::BuildSearchCondition(TOAKScanSearchConditionArray*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExprNodeComparison::AddToSearchCondition(TOAKScanSearchCondition*, TOAKIndexDef*, TOAKExpression*) {}

bool TOAKExprNodeBoolean::CanUseIndex(int32_t, uint8_t, TOAKIndexDef*) { return false; }

void TOAKExprNodeBoolean::BuildSearchCondition(TOAKScanSearchConditionArray*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExprNodeBoolean::AddToSearchCondition(TOAKScanSearchCondition*, TOAKIndexDef*, TOAKExpression*) {}

void TOAKExpression::CollectScanConditions(TOAKIndexDefs*, TOAKScanSearchConditionArray*, TOAKBaseSession*) {}

bool TOAKExpression::ApplyToIndexScan(TOAKScanSearchCondition*, TOAKIndexDef*) { return false; }

void TOAKExpression::RemoveConditionsUsedBy(TOAKScanSearchConditionArray*, int32_t, int32_t) {}
