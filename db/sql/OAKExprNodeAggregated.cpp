// Aggregate nodes: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows of one group.
#include "db/sql/OAKExprNode.h"

#include "db/sql/OAKFieldSource.h"
#include "db/storage/OAKException.h"

TOAKExprNodeAggregated::TOAKExprNodeAggregated(TOAKExprOperator op, bool distinct,
                                               std::unique_ptr<TOAKExprNode> operand)
    : TOAKExprNode(op), FDistinct(distinct) {
    if (operand) AddOperand(std::move(operand));
}

bool TOAKExprNodeAggregated::TValueLess::operator()(const std::unique_ptr<TOAKVariant>& a,
                                                    const std::unique_ptr<TOAKVariant>& b) const {
    return a->Compare(*b, false, false, false) == cmpLess;
}

bool TOAKExprNodeAggregated::SeenBefore(const TOAKVariant& value) {
    auto copy = std::make_unique<TOAKVariant>();
    copy->Assign(value, true);
    return !FSeen.insert(std::move(copy)).second;
}

bool TOAKExprNodeAggregated::CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                              const TOAKFields* fields) {
    if (first == nullptr || !first->GetIsGroupBy() || second != nullptr) return false;
    return TOAKExprNode::CanBeEvaluatedBy(first, second, caseInsensitive, fields);
}

void TOAKExprNodeAggregated::ResetAggregates() {
    FCount = 0;
    FValue.Clear(0);
    if (FOperator == eoAvg) FSum.Clear(0);
    FSeen.clear();
}

void TOAKExprNodeAggregated::AccumulateAggregates() {
    if (FOperator == eoCountAll) {
        ++FCount;
        return;
    }
    if (FOperator < eoSum || FOperator > eoCount)
        throw EOAKException(30134, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    const TOAKVariant* value = GetOperand(0)->GetValue();
    // NULLs never count; with DISTINCT, neither does a value met before in the group.
    if (!value->IsNull() && FDistinct && SeenBefore(*value)) return;
    switch (FOperator) {
        case eoSum:
            if (value->IsNull()) return;
            if (!value->IsNumeric())
                throw EOAKException(30132, "Not numeric argument in numeric operator '%s'", {"SUM"});
            if (FValue.IsNull()) {
                FValue.Assign(*value, true);
                // Integers are summed in 64 bits, the type the result column is described with.
                if (FValue.GetBaseType() >= bftShortInt && FValue.GetBaseType() <= bftCardinal)
                    FValue.CastTo(bftLargeInt);
            } else {
                FValue.Add(*value);
            }
            return;
        case eoAvg:
            if (value->IsNull()) return;
            if (!value->IsNumeric())
                throw EOAKException(30133, "Not numeric argument in numeric operator '%s'", {"AVG"});
            if (FSum.IsNull()) {
                FSum.Assign(*value, true);
                FSum.CastTo(bftFloat);
            } else {
                FSum.Add(*value);
            }
            ++FCount;
            return;
        case eoMin:
        case eoMax: {
            if (FValue.IsNull()) {
                FValue.Assign(*value, true);
                return;
            }
            if (value->IsNull()) return;
            const uint8_t code = value->Compare(FValue, true, false, true);
            if (code == (FOperator == eoMin ? cmpLess : cmpGreater)) FValue.Assign(*value, true);
            return;
        }
        default:  // COUNT
            if (!value->IsNull()) ++FCount;
            return;
    }
}

TOAKVariant* TOAKExprNodeAggregated::GetValue() {
    switch (FOperator) {
        case eoAvg: {
            TOAKVariant count;
            count.SetAsDouble(static_cast<double>(FCount));
            FValue.Assign(FSum, true);
            if (!FValue.IsNull()) FValue.Divide(count);
            return &FValue;
        }
        case eoCount:
        case eoCountAll:
            if (FValue.GetBaseType() != bftInteger) FValue.Clear(bftInteger);
            FValue.SetAsInteger(FCount);
            return &FValue;
        default: return &FValue;
    }
}

uint8_t TOAKExprNodeAggregated::GetDataType() {
    switch (FOperator) {
        case eoSum: {
            const uint8_t type = GetOperand(0)->GetDataType();
            const bool floating = type == aftSingle || type == aftFloat || type == aftExtended || type == aftCurrency;
            return floating ? type : static_cast<uint8_t>(aftLargeInt);
        }
        case eoAvg: return aftFloat;
        case eoMin:
        case eoMax: return GetOperand(0)->GetDataType();
        case eoCount:
        case eoCountAll: return aftInteger;
        default: throw EOAKException(30134, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

int32_t TOAKExprNodeAggregated::GetDataSize() {
    if (FOperator == eoMin || FOperator == eoMax) return GetOperand(0)->GetDataSize();
    return TOAKExprNode::GetDataSize();
}
