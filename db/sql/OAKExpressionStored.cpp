// The part of a filter or Locate condition that is judged on a stored record before it is converted.
//
// A term gets a definite answer only where the comparison node's own evaluation is certain: "=" and "<>" of a
// non-null single-byte text column with a non-null constant of the same type, without the partial and case
// options, decide from the bytes up to the terminator (only identical texts are equal). Every other comparison
// of a text column with a text constant is undecided; any other node leaves the whole tree to the full
// evaluation. None of the nodes taken can raise, so judging them in any order changes no result.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKStoredRecordTest.h"

namespace {

bool AddStoredNode(TOAKExprNode* node, TOAKStoredRecordTest& test, const TOAKFieldDefs& layout, int32_t& added);

bool AddStoredComparison(TOAKExprNodeComparison& comparison, TOAKStoredRecordTest& test, const TOAKFieldDefs& layout,
                         int32_t& added) {
    const TOAKExprOperator op = comparison.GetOperator();
    if (comparison.GetQuantifier() != qtNone || comparison.GetOperandCount() != 2 ||
        (op != eoEqual && op != eoNotEqual))
        return false;
    auto* field = AsFieldNode(comparison.GetOperand(0));
    auto* constant = AsConstNode(comparison.GetOperand(1));
    if (field == nullptr) {
        field = AsFieldNode(comparison.GetOperand(1));
        constant = AsConstNode(comparison.GetOperand(0));
    }
    if (field == nullptr || constant == nullptr) return false;
    const uint8_t type = field->GetBaseType();
    const int32_t fieldNo = field->GetFieldNo();
    if ((type != bftString && type != bftChar) || field->GetOperatorSource() != nullptr ||
        field->GetCursor() == nullptr || field->GetSide() != 0 || fieldNo < 0 || fieldNo >= layout.Count())
        return false;
    // The column must lie in the stored record as the field reads it from the memory record.
    const TOAKFieldDef* def = layout.GetItem(fieldNo);
    if (def->GetBaseType() != type || def->GetValueSize() != field->GetDataSize() ||
        def->GetBufferOffset() != field->GetDataOffset() || def->GetStoredSize() != def->GetValueSize())
        return false;
    const TOAKVariant& value = constant->Value();
    if (value.IsNull() || value.GetBaseType() != type) return false;
    if (comparison.GetPartial() || comparison.GetCaseInsensitive()) {
        added = test.AddUndecided();
        return true;
    }
    const auto* bytes = reinterpret_cast<const char*>(value.GetDataPointer());
    const std::string text(bytes, strnlen(bytes, static_cast<size_t>(std::max(value.GetSize(), 0))));
    added = test.AddTextEquality(fieldNo, def->GetStoredOffset(), def->GetStoredSize(), text, op == eoNotEqual);
    return true;
}

bool AddStoredNode(TOAKExprNode* node, TOAKStoredRecordTest& test, const TOAKFieldDefs& layout, int32_t& added) {
    if (auto* comparison = dynamic_cast<TOAKExprNodeComparison*>(node))
        return AddStoredComparison(*comparison, test, layout, added);
    if (dynamic_cast<TOAKExprNodeBoolean*>(node) == nullptr) return false;
    const TOAKExprOperator op = node->GetOperator();
    if (op != eoAnd && op != eoOr && !(op == eoNot && node->GetOperandCount() == 1)) return false;
    std::vector<int32_t> operands;
    for (int32_t i = 0; i < node->GetOperandCount(); ++i) {
        int32_t operand = -1;
        if (!AddStoredNode(node->GetOperand(i), test, layout, operand)) return false;
        operands.push_back(operand);
    }
    added = op == eoNot ? test.AddNot(operands[0]) : test.AddGroup(op == eoOr, operands);
    return true;
}

}  // namespace

bool TOAKExpression::BuildStoredTest(TOAKStoredRecordTest& test, const TOAKFieldDefs& layout, int32_t& node) const {
    return FRoot != nullptr && AddStoredNode(FRoot.get(), test, layout, node);
}
