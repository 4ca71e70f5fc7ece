// Comparison and boolean nodes: the nodes that decide whether a row qualifies.
#include "db/sql/OAKExprNode.h"

#include "db/sql/OAKExprNodeSubquery.h"

#include "db/storage/OAKException.h"
#include "platform/os/CodePage.h"

namespace {

// The node's LOGICAL result: null, false or true.
void SetLogicalNull(TOAKVariant& value) {
    // Switching the base type before SetNull keeps even a null answer typed as LOGICAL, so a
    // reader of the node's type sees the same one for null, false and true.
    if (value.GetBaseType() != bftLogical) value.Clear(bftLogical);
    value.SetNull();
}

void SetLogical(TOAKVariant& value, bool state) {
    if (value.GetBaseType() != bftLogical) value.Clear(bftLogical);
    value.SetAsBoolean(state);
}

// AsFieldNode gives nullptr for a node that is not a field, so constants and expressions answer
// false here and are never taken as a reason to narrow the other side.
bool IsSingleByteStringField(TOAKExprNode* node) {
    auto* field = AsFieldNode(node);
    return field != nullptr && (field->GetBaseType() == bftChar || field->GetBaseType() == bftString);
}

// Rewrites the constant inside its node, so the narrowing lasts for each later evaluation. Nulls
// and constants that are not wide strings are left as they are.
void NarrowWideConstant(TOAKExprNode* node) {
    auto* constant = AsConstNode(node);
    if (constant != nullptr && !constant->Value().IsNull() && constant->Value().IsWideString())
        constant->Value().CastTo(bftString);
}

}  // namespace

TOAKExprNodeComparison::TOAKExprNodeComparison(TOAKExprOperator op, bool partial, bool caseInsensitive,
                                               bool sqlNullSemantics, std::unique_ptr<TOAKExprNode> left,
                                               std::unique_ptr<TOAKExprNode> right, TOAKQuantifier quantifier)
    : TOAKExprNode(op, partial, caseInsensitive), FSQLNullSemantics(sqlNullSemantics), FQuantifier(quantifier) {
    // The order is relied on elsewhere: operand 0 is the left side and operand 1 the right. With a
    // quantifier, operand 1 must be a TOAKExprNodeSubquery, because GetValue casts it without a
    // check.
    AddOperand(std::move(left));
    AddOperand(std::move(right));
}

void TOAKExprNodeComparison::Prepare() {
    // A wide constant against a single-byte field is narrowed once rather than on every row.
    if (IsSingleByteStringField(GetOperand(0))) NarrowWideConstant(GetOperand(1));
    // Both directions are tried, so that "field = constant" and "constant = field" are treated
    // alike. The base Prepare comes afterwards and so works on the narrowed constant.
    if (IsSingleByteStringField(GetOperand(1))) NarrowWideConstant(GetOperand(0));
    TOAKExprNode::Prepare();
}

// The node's LOGICAL result from a three-state answer: 1 true, 0 false, -1 NULL.
static void SetAnswer(TOAKVariant& value, int32_t answer) {
    if (answer < 0)
        SetLogicalNull(value);
    else
        SetLogical(value, answer != 0);
}

// Tries the cases from special to general: quantified rows, unknown through a null, plain byte
// equality, then a full Compare. The answer lives in FValue, so the next evaluation of this node
// overwrites it.
TOAKVariant* TOAKExprNodeComparison::GetValue() {
    if (FQuantifier != qtNone) {
        auto* rows = static_cast<TOAKExprNodeSubquery*>(GetOperand(1));
        const int32_t answer = rows->Quantified(*GetOperand(0)->GetValue(), FOperator, FQuantifier, FCaseInsensitive);
        SetAnswer(FValue, answer);
        return &FValue;
    }
    const TOAKVariant* left = GetOperand(0)->GetValue();
    const TOAKVariant* right = GetOperand(1)->GetValue();
    // Both flags must be set for a null operand to make the answer NULL. Otherwise the null goes
    // on to the comparison below and the answer is true or false.
    if (FSQLNullSemantics && FNullIsUnknown && (left->IsNull() || right->IsNull())) {
        SetLogicalNull(FValue);
        return &FValue;
    }
    bool equal = false;
    // A shortcut for exact equality only; EqualTextBytes returns false when it gives no answer,
    // and the full Compare then decides.
    if ((FOperator == eoEqual || FOperator == eoNotEqual) && !FPartial && !FCaseInsensitive &&
        left->EqualTextBytes(*right, equal)) {
        // One test serves both operators: for eoNotEqual with differing texts, equal is false and
        // the right side is false too, so the result is true.
        SetLogical(FValue, equal == (FOperator == eoEqual));
        return &FValue;
    }
    const uint8_t code = left->Compare(*right, FSQLNullSemantics, FPartial, FCaseInsensitive);
    bool result;
    switch (FOperator) {
        case eoEqual: result = code == cmpEqual; break;
        // With SQL null semantics only a definite less or greater counts as unequal, so any other
        // code gives false. Without them, every code but cmpEqual counts as unequal.
        case eoNotEqual: result = FSQLNullSemantics ? (code == cmpLess || code == cmpGreater) : code != cmpEqual; break;
        case eoGreater: result = code == cmpGreater; break;
        case eoLess: result = code == cmpLess; break;
        case eoGreaterOrEqual: result = code == cmpEqual || code == cmpGreater; break;
        case eoLessOrEqual: result = code == cmpEqual || code == cmpLess; break;
        default: throw EOAKException(30117, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
    SetLogical(FValue, result);
    return &FValue;
}

TOAKExprNodeBoolean::TOAKExprNodeBoolean(TOAKExprOperator op, bool partial, bool caseInsensitive)
    : TOAKExprNode(op, partial, caseInsensitive) {}

TOAKVariant* TOAKExprNodeBoolean::GetValue() {
    // Starting from NULL lets the Evaluate methods return early on a null operand and leave the
    // right answer behind.
    SetLogicalNull(FValue);
    switch (FOperator) {
        case eoNot: {
            const TOAKVariant* value = GetOperand(0)->GetValue();
            if (!value->IsNull()) SetLogical(FValue, !value->GetAsBoolean());
            break;
        }
        case eoAnd:
        case eoOr: {
            // Three-valued: the deciding value ends the walk, a NULL only weakens the result.
            const bool decider = FOperator == eoOr;
            // AND starts as true and OR as false. For AND over NULL, true, false the result goes
            // true, NULL, stays NULL, then becomes false and the walk stops; without the last
            // operand it would end as NULL.
            SetLogical(FValue, !decider);
            for (auto& operand : FOperands) {
                const TOAKVariant* value = operand->GetValue();
                if (value->IsNull()) {
                    SetLogicalNull(FValue);
                } else if (value->GetAsBoolean() == decider) {
                    SetLogical(FValue, decider);
                    break;
                }
            }
            break;
        }
        case eoIn:
        // The negated forms share the evaluation of the plain ones and are turned round after the
        // switch.
        case eoNotIn: EvaluateIn(); break;
        case eoBetween:
        case eoNotBetween: EvaluateBetween(); break;
        case eoLike:
        case eoNotLike: EvaluateLike(); break;
        case eoExists: SetLogical(FValue, static_cast<TOAKExprNodeSubquery*>(GetOperand(0))->HasRows()); break;
        case eoIsNull: SetLogical(FValue, GetOperand(0)->GetValue()->IsNull()); break;
        case eoIsNotNull: SetLogical(FValue, !GetOperand(0)->GetValue()->IsNull()); break;
        default: throw EOAKException(30116, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
    const bool negated = FOperator == eoNotIn || FOperator == eoNotBetween || FOperator == eoNotLike;
    // A NULL is not negated, so NOT IN, NOT BETWEEN and NOT LIKE stay unknown wherever the plain
    // form is.
    if (negated && !FValue.IsNull()) FValue.SetAsBoolean(!FValue.GetAsBoolean());
    return &FValue;
}

void TOAKExprNodeBoolean::EvaluateIn() {
    const TOAKVariant* tested = GetOperand(0)->GetValue();
    // Only a subquery standing alone after the tested value is searched as a set of rows. In a
    // longer list it is an ordinary item and gives its single value through GetValue.
    if (auto* rows = GetOperandCount() == 2 ? dynamic_cast<TOAKExprNodeSubquery*>(GetOperand(1)) : nullptr) {
        SetAnswer(FValue, rows->Contains(*tested));
        return;
    }
    if (tested->IsNull()) return;
    // The tested value may be a field's bytes; keep a copy while the items are evaluated.
    FScratch.Assign(*tested, true);
    // From here the answer is true or false only: a NULL item does not make a miss unknown.
    SetLogical(FValue, false);
    for (int32_t i = 1; i < GetOperandCount(); ++i) {
        if (FScratch.Compare(*GetOperand(i)->GetValue(), true, false, true) == cmpEqual) {
            SetLogical(FValue, true);
            return;
        }
    }
}

// Both bounds are inclusive: 5 BETWEEN 1 AND 5 gives cmpGreater and cmpEqual, hence true. A null
// in the tested value or a bound leaves the NULL set by GetValue.
void TOAKExprNodeBoolean::EvaluateBetween() {
    const TOAKVariant* value = GetOperand(0)->GetValue();
    if (value->IsNull()) return;
    FScratch.Assign(*value, true);
    const TOAKVariant* low = GetOperand(1)->GetValue();
    if (low->IsNull()) return;
    // The low bound is compared before the high one is evaluated, so its value need not outlive
    // that evaluation.
    const uint8_t lowCode = FScratch.Compare(*low, true, false, true);
    const TOAKVariant* high = GetOperand(2)->GetValue();
    if (high->IsNull()) return;
    const uint8_t highCode = FScratch.Compare(*high, true, false, true);
    SetLogical(FValue, (lowCode == cmpEqual || lowCode == cmpGreater) && (highCode == cmpEqual || highCode == cmpLess));
}

void TOAKExprNodeBoolean::EvaluateLike() {
    const TOAKVariant* value = GetOperand(0)->GetValue();
    if (value->IsNull()) return;
    FScratch.Assign(*value, true);
    const TOAKVariant* pattern = GetOperand(1)->GetValue();
    if (pattern->IsNull()) return;
    // The value and the pattern are matched in one common type, which picks the wide or the
    // single-byte matcher for both.
    const uint8_t type = GetOperatorResultType(FScratch.GetBaseType(), pattern->GetBaseType(), false);
    if (!IsStringType(type)) throw EOAKException(30120, "Not string argument in function '%s'", {"LIKE"});
    const bool useEscape = !FEscape.empty();
    bool match;
    if (IsWideStringBaseType(type)) {
        // Without an escape a one-character string stands in, so that escape[0] can be read below;
        // useEscape tells the matcher to ignore it. Only the first character of FEscape is used.
        const WideString escape = useEscape ? Cp1252ToUtf16(FEscape) : WideString(1, u'\0');
        match = LikeMatchWide(FScratch.GetAsWideString().c_str(), pattern->GetAsWideString().c_str(), useEscape,
                              FCaseInsensitive, escape[0]);
    } else {
        match = LikeMatchAnsi(FScratch.GetAsString().c_str(), pattern->GetAsString().c_str(), useEscape,
                              FCaseInsensitive, useEscape ? FEscape[0] : '\0');
    }
    SetLogical(FValue, match);
}
