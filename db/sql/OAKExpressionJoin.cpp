// Conditions of a query that name select-list aliases, and equi-join conditions taken out of a WHERE or ON tree.
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKFieldSource.h"
#include "db/sql/OAKSelectList.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/SysUtils.h"

namespace {

void ReplaceAliasesIn(TOAKExprNode* node, const TOAKFields& selectList) {
    if (node == nullptr) return;
    if (auto* field = AsFieldNode(node)) {
        if (!field->GetTableName().empty()) return;
        for (int32_t i = 0; i < selectList.GetCount(); ++i) {
            const TOAKSelectListItem& item = selectList.GetItem(i);
            if (item.IsExpression || item.AllFields || item.Alias.empty()) continue;
            if (!SameText(item.Alias, field->GetFieldName())) continue;
            // A column renamed to its own name needs nothing.
            if (!SameText(item.FieldName, field->GetFieldName()) || !item.TableQualifier.empty())
                field->Rename(item.TableQualifier, item.FieldName);
            return;
        }
        return;
    }
    for (int32_t i = 0; i < node->GetOperandCount(); ++i) ReplaceAliasesIn(node->GetOperand(i), selectList);
}

// How many fields of the source the reference names.
int32_t CountMatches(TOAKFieldSource* source, const TOAKExprNodeField& field) {
    std::vector<int32_t> found;
    return source->MatchFields(field.GetTableName(), field.GetFieldName(), false, found);
}

// The side (0 first source, 1 second) of the field; -1 when it is on neither; ambiguity raises the code.
int32_t SideOf(TOAKFieldSource* source1, TOAKFieldSource* source2, const TOAKExprNodeField& field, int32_t code) {
    int32_t in1 = CountMatches(source1, field);
    int32_t in2 = CountMatches(source2, field);
    // A qualified name both sides answer belongs to the side it exposes (a table joined to its aliased self).
    const AnsiString& table = field.GetTableName();
    if (in1 > 0 && in2 > 0 && !table.empty() && source1->ExposesName(table) != source2->ExposesName(table))
        (source1->ExposesName(table) ? in2 : in1) = 0;
    if (in1 + in2 > 1) throw EOAKException(code, "Ambiguous field reference to '%s'", {field.GetFieldName()});
    return in1 == 1 ? 0 : in2 == 1 ? 1 : -1;
}

TOAKSelectListItem FieldItem(const TOAKExprNodeField& field) {
    TOAKSelectListItem item;
    item.TableQualifier = field.GetTableName();
    item.FieldName = field.GetFieldName();
    return item;
}

// An "=" between a field of each source: the two fields, first-source field first.
bool IsJoinCondition(TOAKExprNode* node, TOAKFieldSource* source1, TOAKFieldSource* source2,
                     const TOAKExprNodeField*& first, const TOAKExprNodeField*& second) {
    if (node->GetOperator() != eoEqual || node->GetOperandCount() != 2) return false;
    // Keys compare exactly, so a comparison ignoring case or a partial one stays a condition.
    if (node->GetCaseInsensitive() || node->GetPartial()) return false;
    auto* left = AsFieldNode(node->GetOperand(0));
    auto* right = AsFieldNode(node->GetOperand(1));
    if (left == nullptr || right == nullptr) return false;
    const int32_t leftSide = SideOf(source1, source2, *left, 10404);
    const int32_t rightSide = SideOf(source1, source2, *right, 10405);
    if (leftSide < 0 || rightSide < 0 || leftSide == rightSide) return false;
    first = leftSide == 0 ? left : right;
    second = leftSide == 0 ? right : left;
    return true;
}

}  // namespace

void TOAKExpression::ReplaceAliases(const TOAKFields& selectList) { ReplaceAliasesIn(FRoot.get(), selectList); }

int32_t TOAKExpression::ExtractJoinConditions(TOAKFieldSource* source1, TOAKFieldSource* source2,
                                              TOAKFields& leftFields, TOAKFields& rightFields) {
    if (!FRoot || source1 == nullptr || source2 == nullptr) return 0;
    const TOAKExprNodeField* first = nullptr;
    const TOAKExprNodeField* second = nullptr;
    if (FRoot->GetOperator() != eoAnd) {
        if (!IsJoinCondition(FRoot.get(), source1, source2, first, second)) return 0;
        leftFields.Add(FieldItem(*first));
        rightFields.Add(FieldItem(*second));
        ClearRoot();
        return 1;
    }
    int32_t taken = 0;
    for (int32_t i = 0; i < FRoot->GetOperandCount();) {
        if (!IsJoinCondition(FRoot->GetOperand(i), source1, source2, first, second)) {
            ++i;
            continue;
        }
        leftFields.Add(FieldItem(*first));
        rightFields.Add(FieldItem(*second));
        FRoot->ExtractOperand(i);
        ++taken;
    }
    if (FRoot->GetOperandCount() == 0) ClearRoot();
    return taken;
}
