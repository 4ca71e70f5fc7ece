// Aggregate nodes: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows of one group.
#include "db/sql/OAKExprNode.h"

#include "db/sql/OAKFieldSource.h"
#include "db/storage/OAKException.h"

TOAKExprNodeAggregated::TOAKExprNodeAggregated(TOAKExprOperator op, bool distinct,
                                               std::unique_ptr<TOAKExprNode> operand)
    : TOAKExprNode(op), FDistinct(distinct) {
    // Adding a null operand would leave an empty slot that the inherited walks dereference.
    if (operand) AddOperand(std::move(operand));
}

// The set takes two values as duplicates when neither compares less than the other.
bool TOAKAggregateState::TValueLess::operator()(const std::unique_ptr<TOAKVariant>& a,
                                                const std::unique_ptr<TOAKVariant>& b) const {
    return a->Compare(*b, false, false, false) == cmpLess;
}

// Stores a copy, since the operand rewrites its value object at the next evaluation. The insertion
// fails when an equal value is already there: 5, 7, 5 answers false, false, true.
bool TOAKExprNodeAggregated::SeenBefore(const TOAKVariant& value) {
    auto copy = std::make_unique<TOAKVariant>();
    copy->Assign(value, true);
    return !FState->Seen.insert(std::move(copy)).second;
}

// Needs a grouping as the first source and no second one; the inherited check then covers the
// fields inside the operand.
bool TOAKExprNodeAggregated::CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                              const TOAKFields* fields) {
    if (first == nullptr || !first->GetIsGroupBy() || second != nullptr) return false;
    return TOAKExprNode::CanBeEvaluatedBy(first, second, caseInsensitive, fields);
}

// Clears the state chosen by UseState, so that choice has to come first. The null Value or Sum
// left here is how AccumulateAggregates recognises the first value of a group.
void TOAKExprNodeAggregated::ResetAggregates() {
    TOAKAggregateState& state = *FState;
    state.Count = 0;
    state.Value.Clear(0);
    if (FOperator == eoAvg) state.Sum.Clear(0);
    state.Seen.clear();
}

void TOAKExprNodeAggregated::AccumulateAggregates() {
    TOAKAggregateState& state = *FState;
    // Handled before the operand is fetched, because COUNT(*) has none.
    if (FOperator == eoCountAll) {
        ++state.Count;
        return;
    }
    // Relies on the enum keeping the operators handled below between eoSum and eoCount.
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
            // Starting from the first value rather than from 0 leaves the sum of a group without
            // values NULL.
            if (state.Value.IsNull()) {
                state.Value.Assign(*value, true);
                // Integers are summed in 64 bits, the type the result column is described with.
                if (state.Value.GetBaseType() >= bftShortInt && state.Value.GetBaseType() <= bftCardinal)
                    state.Value.CastTo(bftLargeInt);
            } else {
                state.Value.Add(*value);
            }
            return;
        case eoAvg:
            if (value->IsNull()) return;
            if (!value->IsNumeric())
                throw EOAKException(30133, "Not numeric argument in numeric operator '%s'", {"AVG"});
            if (state.Sum.IsNull()) {
                state.Sum.Assign(*value, true);
                // The sum becomes floating before anything is added to it, so integers 1 and 2
                // average to 1.5.
                state.Sum.CastTo(bftFloat);
            } else {
                state.Sum.Add(*value);
            }
            // Counts just the values that went into the sum: 10, NULL, 20 gives 30 / 2 = 15.
            ++state.Count;
            return;
        case eoMin:
        case eoMax: {
            // A NULL taken here leaves Value null, so the next row is taken in its place until a
            // real value arrives.
            if (state.Value.IsNull()) {
                state.Value.Assign(*value, true);
                return;
            }
            if (value->IsNull()) return;
            const uint8_t code = value->Compare(state.Value, true, false, true);
            // An equal value does not replace the one held, so the earliest of equals stays.
            if (code == (FOperator == eoMin ? cmpLess : cmpGreater)) state.Value.Assign(*value, true);
            return;
        }
        default:  // COUNT
            if (!value->IsNull()) ++state.Count;
            return;
    }
}

// Leaves the group's state as it is, so it can be called in the middle of a group and accumulation
// can go on afterwards.
TOAKVariant* TOAKExprNodeAggregated::GetValue() {
    switch (FOperator) {
        case eoAvg: {
            TOAKVariant count;
            count.SetAsDouble(static_cast<double>(FState->Count));
            FValue.Assign(FState->Sum, true);
            // Sum and Count are filled together, so a sum that is not NULL has a count of at least
            // 1 and the division never meets zero.
            if (!FValue.IsNull()) FValue.Divide(count);
            return &FValue;
        }
        case eoCount:
        case eoCountAll:
            // Gives the value the type GetDataType reports; a group without rows yields 0, not
            // NULL.
            if (FValue.GetBaseType() != bftInteger) FValue.Clear(bftInteger);
            FValue.SetAsInteger(FState->Count);
            return &FValue;
        default:
            // The node's value is its own: a caller may change it, the group's state stays.
            FValue.Assign(FState->Value, true);
            return &FValue;
    }
}

uint8_t TOAKExprNodeAggregated::GetDataType() {
    switch (FOperator) {
        // Has to agree with the sum built in AccumulateAggregates, where integers are widened to
        // bftLargeInt: an INTEGER operand is reported as aftLargeInt, an aftCurrency one keeps its
        // type.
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
    // The result is one of the operand's own values, so the operand's size fits it. For the other
    // aggregates the inherited method returns 0, as their operator is neither + nor ||.
    if (FOperator == eoMin || FOperator == eoMax) return GetOperand(0)->GetDataSize();
    return TOAKExprNode::GetDataSize();
}
