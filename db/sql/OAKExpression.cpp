#include "db/sql/OAKExpression.h"

#include "db/sql/OAKExprNode.h"
#include "platform/rtl/Exceptions.h"

namespace {

[[noreturn]] void NotReady(const char* what) {
    throw Exception(AnsiString("Expression operation not available yet: ") + what);
}

}  // namespace

TOAKExpression::TOAKExpression() = default;

TOAKExpression::TOAKExpression(TOAKExprNode* root) : FRoot(root) {}

TOAKExpression::~TOAKExpression() { ClearRoot(); }

void TOAKExpression::ClearRoot() {
    delete FRoot;
    FRoot = nullptr;
}

void TOAKExpression::ParseFilter(TOAKCursor*, const AnsiString&, bool, bool) { NotReady("ParseFilter"); }

void TOAKExpression::BuildLocateCondition(TOAKCursor*, const AnsiString&, bool, bool, const Variant&) {
    NotReady("BuildLocateCondition");
}

void TOAKExpression::BuildFieldComparison(TOAKCursor*, const AnsiString&, const TOAKVariant&,
                                          TOAKExprOperator) {
    NotReady("BuildFieldComparison");
}

void TOAKExpression::BindFields(TOAKCursor*, TOAKCursor*) { NotReady("BindFields"); }

void TOAKExpression::SetRecordBuffer(void*, int32_t) { NotReady("SetRecordBuffer"); }

bool TOAKExpression::GetBoolResult() { NotReady("GetBoolResult"); }

bool TOAKExpression::IsEmpty() const { return FRoot == nullptr; }

void TOAKExpression::CollectScanConditions(TOAKIndexDefs*, TOAKScanSearchConditionArray*,
                                           TOAKBaseSession*) {}

bool TOAKExpression::ApplyToIndexScan(TOAKScanSearchCondition*, TOAKIndexDef*) { return false; }

void TOAKExpression::RemoveConditionsUsedBy(TOAKScanSearchConditionArray*, int32_t, int32_t) {}

void TOAKExpression::AddCondition(TOAKExprNode*) { NotReady("AddCondition"); }
