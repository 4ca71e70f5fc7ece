// Value and function nodes: arithmetic and numeric functions, string functions, date functions,
// CAST, CASE and COALESCE, MimeToBin and the system functions.
#include <cmath>

#include "crypto/StringFormat.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKCaseTables.h"
#include "db/sql/OAKDateFormat.h"
#include "db/sql/OAKExprNode.h"
#include "db/storage/OAKException.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Makes the value a null of the type, keeping its block when the type already matches.
void ResetTo(TOAKVariant& value, uint8_t type) {
    // Clear runs only on a change of type, so repeated evaluations with the same result type skip
    // it.
    if (value.GetBaseType() != type) value.Clear(type);
    value.SetNull();
}

int32_t CheckedInt32(double value) {
    // The test is written as a negated range so that NaN, for which both comparisons are false,
    // raises the error too. The check comes before the cast because converting an out-of-range
    // double to an integer is undefined in C++.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) throw EIntOverflow("Integer overflow");
    return static_cast<int32_t>(value);
}

// The default size of a text whose length nothing limits.
constexpr int32_t kDefaultStringSize = 4096;

}  // namespace

// ---- Arithmetic -------------------------------------------------------------------------------

TOAKVariant* TOAKExprNodeArithmetic::GetValue() {
    // The operators handled in this switch work on TOAKVariant values directly and return from
    // here. The mathematical functions further down go through double instead.
    switch (FOperator) {
        case eoPlus:
        case eoMultiply:
        case eoDivide: {
            FValue.Assign(*GetOperand(0)->GetValue(), true);
            // Operands are folded from left to right into FValue, so a division of 100, 5 and 2
            // gives 100 / 5 = 20 and then 20 / 2 = 10.
            for (int32_t i = 1; i < GetOperandCount(); ++i) {
                const TOAKVariant& other = *GetOperand(i)->GetValue();
                if (FOperator == eoPlus)
                    FValue.Add(other);
                else if (FOperator == eoMultiply)
                    FValue.Multiply(other);
                else
                    FValue.Divide(other);
            }
            return &FValue;
        }
        case eoNegate:
            FValue.Assign(*GetOperand(0)->GetValue(), true);
            FValue.Negate();
            return &FValue;
        case eoAbs:
            FValue.Assign(*GetOperand(0)->GetValue(), true);
            // NULL is tested before the value is read as a number. Only a negative value is
            // changed, so -3 becomes 3 while 3 and 0 pass through.
            if (!FValue.IsNull() && FValue.GetAsDouble() < 0) FValue.Negate();
            return &FValue;
        case eoSqr: {
            FValue.Assign(*GetOperand(0)->GetValue(), true);
            FValue.Multiply(*GetOperand(0)->GetValue());
            return &FValue;
        }
        default: break;
    }
    const bool integerResult = FOperator == eoCeil || FOperator == eoFloor || FOperator == eoRand ||
                               FOperator == eoRound || FOperator == eoSign;
    // A new function must be listed here as well as in the switch below and in GetDataType;
    // otherwise it raises the unknown operator error before its operand is evaluated.
    const bool known = integerResult || FOperator == eoACos || FOperator == eoASin || FOperator == eoATan ||
                       FOperator == eoCos || FOperator == eoExp || FOperator == eoLog || FOperator == eoSin ||
                       FOperator == eoSqrt || FOperator == eoPower;
    if (!known) throw EOAKException(30121, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    // The result starts as a typed NULL, so the early returns below already hand back the right
    // answer.
    ResetTo(FValue, integerResult ? bftInteger : bftFloat);
    // A NULL operand gives a NULL result.
    const TOAKVariant* operand = GetOperand(0)->GetValue();
    if (operand->IsNull()) return &FValue;
    const double x = operand->GetAsDouble();
    switch (FOperator) {
        case eoACos: FValue.SetAsDouble(std::acos(x)); break;
        case eoASin: FValue.SetAsDouble(std::asin(x)); break;
        case eoATan: FValue.SetAsDouble(std::atan(x)); break;
        case eoCos: FValue.SetAsDouble(std::cos(x)); break;
        case eoExp: FValue.SetAsDouble(std::exp(x)); break;
        case eoLog: FValue.SetAsDouble(std::log(x)); break;
        case eoSin: FValue.SetAsDouble(std::sin(x)); break;
        case eoSqrt: FValue.SetAsDouble(std::sqrt(x)); break;
        case eoPower: {
            const TOAKVariant* exponent = GetOperand(1)->GetValue();
            // A NULL exponent makes the result NULL just as a NULL base does.
            if (exponent->IsNull()) return &FValue;
            FValue.SetAsDouble(std::pow(x, exponent->GetAsDouble()));
            break;
        }
        // Rounding happens before the range check, so 2147483646.5 becomes 2147483647 and still
        // fits, while 2147483647.5 becomes 2147483648 and raises the overflow error. For -2.5 the
        // result is -2, where floor gives -3.
        case eoCeil: FValue.SetAsInteger(CheckedInt32(std::ceil(x))); break;
        case eoFloor: FValue.SetAsInteger(CheckedInt32(std::floor(x))); break;
        // Under the default floating-point rounding mode a half goes to the even neighbour: 2.5
        // gives 2 and 3.5 gives 4.
        case eoRound: FValue.SetAsInteger(CheckedInt32(std::nearbyint(x))); break;
        case eoSign: FValue.SetAsInteger(x > 0 ? 1 : (x < 0 ? -1 : 0)); break;
        // The operand is cut toward zero before it is passed on, so 6.9 calls Random with 6.
        case eoRand: FValue.SetAsInteger(Random(CheckedInt32(std::trunc(x)))); break;
        default: break;
    }
    return &FValue;
}

// Has to agree with the kind of value GetValue produces: the five functions that go through
// CheckedInt32 or the sign test are integers, and the others computed through double are floats.
// Absolute value and square keep the operand's type because they work on its variant.
uint8_t TOAKExprNodeArithmetic::GetDataType() {
    switch (FOperator) {
        case eoPlus:
        case eoNegate:
        case eoMultiply:
        case eoDivide: return TOAKExprNode::GetDataType();
        case eoAbs:
        case eoSqr: return GetOperand(0)->GetDataType();
        case eoCeil:
        case eoFloor:
        case eoRand:
        case eoRound:
        case eoSign: return aftInteger;
        case eoACos:
        case eoASin:
        case eoATan:
        case eoCos:
        case eoExp:
        case eoLog:
        case eoSin:
        case eoSqrt:
        case eoPower: return aftFloat;
        default: throw EOAKException(30121, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

// ---- String functions -------------------------------------------------------------------------

namespace {

// Counts every code up to and including the space, 32, so tabs and line breaks are trimmed along
// with blanks.
bool IsSpaceOrControl(char16_t c) { return c <= 32; }

// Moves two bounds inward and cuts once at the end: for " ab " begin stops at 1 and end at 3,
// giving "ab". A text of blanks only lets begin reach end, so the second loop does nothing and the
// result is empty. Characters go through their unsigned type so that narrow codes from 128 up keep
// their value and are not trimmed.
template <class S>
S TrimText(const S& text, bool left, bool right) {
    size_t begin = 0;
    size_t end = text.size();
    if (left)
        while (begin < end && IsSpaceOrControl(static_cast<char16_t>(
                                  static_cast<std::make_unsigned_t<typename S::value_type>>(text[begin]))))
            ++begin;
    if (right)
        while (end > begin && IsSpaceOrControl(static_cast<char16_t>(
                                  static_cast<std::make_unsigned_t<typename S::value_type>>(text[end - 1]))))
            --end;
    return text.substr(begin, end - begin);
}

// The characters from a 1-based start (below 1 counts as 1) for count characters (-1: to the end).
template <class S>
S SubText(const S& text, int64_t start, int64_t count) {
    // Raising the start does not shorten the count: start -2 with count 3 on "abcdef" gives "abc",
    // the same as start 1.
    if (start < 1) start = 1;
    if (count < -1) count = 0;
    const size_t from = static_cast<size_t>(start - 1);
    // A start beyond the text gives an empty text before substr is asked for a position outside
    // it. Within the text, start 2 and count 3 on "abcdef" take from index 1 and give "bcd".
    if (from >= text.size()) return S();
    return count == -1 ? text.substr(from) : text.substr(from, static_cast<size_t>(count));
}

}  // namespace

// The first operand is evaluated up front because every operator here needs it. Concatenation,
// length and position return from the first switch; the functions that turn one text into another
// share the code after it.
TOAKVariant* TOAKExprNodeStringFunction::GetValue() {
    const TOAKVariant* first = GetOperand(0)->GetValue();
    switch (FOperator) {
        case eoConcat: {
            FValue.Assign(*first, true);
            // The running value must be text before the others are added, since the same Add also
            // serves arithmetic plus. A wide memo becomes a wide string to keep its characters.
            if (!FValue.IsString()) FValue.CastTo(FValue.GetBaseType() == bftWideMemo ? bftWideString : bftString);
            for (int32_t i = 1; i < GetOperandCount(); ++i) FValue.Add(*GetOperand(i)->GetValue());
            return &FValue;
        }
        case eoLength: {
            // NULL has length 0 here, unlike the other functions of this group, which answer NULL.
            // Wide text is counted in 16-bit units, so a character stored as a surrogate pair
            // counts as 2.
            int32_t length = 0;
            if (!first->IsNull())
                length = first->IsWideString() || first->GetBaseType() == bftWideMemo
                             ? static_cast<int32_t>(first->GetAsWideString().size())
                             : static_cast<int32_t>(first->GetAsString().size());
            ResetTo(FValue, bftInteger);
            FValue.SetAsInteger(length);
            return &FValue;
        }
        // The first operand is the text sought and the second the text searched. Looking for "b"
        // in "abc" finds index 1 and returns 2; 0 is left free to mean not found.
        case eoPosition: {
            const TOAKVariant* searched = GetOperand(1)->GetValue();
            ResetTo(FValue, bftInteger);
            if (first->IsNull() || searched->IsNull()) return &FValue;
            size_t found;
            // If either operand is a wide string, both are read as wide, so that like is compared
            // with like.
            if (first->IsWideString() || searched->IsWideString())
                found = searched->GetAsWideString().find(first->GetAsWideString());
            else
                found = searched->GetAsString().find(first->GetAsString());
            FValue.SetAsInteger(found == AnsiString::npos ? 0 : static_cast<int32_t>(found) + 1);
            return &FValue;
        }
        default: break;
    }
    // The test relies on the order of the operator enumeration. An operator added between eoUpper
    // and eoSubstring would pass it and be treated as a substring by the default branches below.
    if (FOperator < eoUpper || FOperator > eoSubstring || FOperator == eoLength || FOperator == eoPosition)
        throw EOAKException(30131, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    // The first operand alone decides whether the work and the result are wide or narrow.
    const bool wide = first->IsWideString() || first->GetBaseType() == bftWideMemo;
    ResetTo(FValue, wide ? bftWideString : bftString);
    if (first->IsNull()) return &FValue;
    int64_t start = 1;
    int64_t count = -1;
    if (FOperator == eoSubstring) {
        const TOAKVariant* startValue = GetOperand(1)->GetValue();
        // A NULL start or count makes the whole result NULL, which FValue already is at this
        // point.
        if (startValue->IsNull()) return &FValue;
        start = startValue->GetAsInt64();
        if (GetOperandCount() > 2) {
            const TOAKVariant* countValue = GetOperand(2)->GetValue();
            if (countValue->IsNull()) return &FValue;
            count = countValue->GetAsInt64();
            // SubText reads -1 as "to the end", so a negative count from the expression must
            // become 0 first; otherwise a count of -1 would return the rest of the text.
            if (count < 0) count = 0;
        }
    }
    if (wide) {
        WideString text = first->GetAsWideString();
        switch (FOperator) {
            case eoUpper: text = OAKWideUpperCase(text); break;
            case eoLower: text = OAKWideLowerCase(text); break;
            case eoTrim: text = TrimText(text, true, true); break;
            case eoLTrim: text = TrimText(text, true, false); break;
            case eoRTrim: text = TrimText(text, false, true); break;
            default: text = SubText(text, start, count); break;
        }
        // An empty text is a value, not NULL.
        if (text.empty())
            FValue.SetData(u"", 2, true, bftWideString);
        else
            FValue.SetAsWideString(text);
    } else {
        AnsiString text = first->GetAsString();
        switch (FOperator) {
            case eoUpper: text = AnsiUpperCase(text); break;
            case eoLower: text = AnsiLowerCase(text); break;
            case eoTrim: text = TrimText(text, true, true); break;
            case eoLTrim: text = TrimText(text, true, false); break;
            case eoRTrim: text = TrimText(text, false, true); break;
            default: text = SubText(text, start, count); break;
        }
        // Size 1 covers just the terminator, which lets an empty result stay distinct from NULL,
        // as in the wide branch.
        if (text.empty())
            FValue.SetData("", 1, true, bftString);
        else
            FValue.SetAsString(text);
    }
    return &FValue;
}

// Lets the type follow the first operand for the functions that return text, with the wide and
// narrow kinds kept apart.
uint8_t TOAKExprNodeStringFunction::GetDataType() {
    switch (FOperator) {
        case eoConcat: return TOAKExprNode::GetDataType();
        case eoLength:
        case eoPosition: return aftInteger;
        case eoUpper:
        case eoLower:
        case eoTrim:
        case eoLTrim:
        case eoRTrim:
        case eoSubstring: {
            const uint8_t type = GetOperand(0)->GetDataType();
            if (IsStringOrGuidAdvancedType(type)) return type;
            // A MEMO's text has no length a stored text could hold: the result stays a MEMO, so that it is kept
            // whole, and an empty one is NULL where it is stored, as for every MEMO text.
            if (type == aftWideMemo) return aftWideMemo;
            // A formatted memo gives a plain memo.
            if (type == aftMemo || type == aftFormattedMemo) return aftMemo;
            // Every other operand is turned into text.
            return aftString;
        }
        default: throw EOAKException(30131, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

// Not a pure query: for concatenation it also casts the operands to the result type, so their
// sizes are measured in the type that is finally joined.
int32_t TOAKExprNodeStringFunction::GetDataSize() {
    switch (FOperator) {
        case eoConcat: {
            // A MEMO result joins its operands' texts as they are, with no cast.
            const uint8_t type = GetDataType();
            int32_t size = 0;
            for (int32_t i = 0; i < GetOperandCount(); ++i) {
                if (!IsMemoAdvancedType(type)) CastOperandTo(i, type);
                // The joined text can be as long as all parts together, so sizes 10 and 20 give
                // 30.
                size += GetOperand(i)->GetDataSize();
            }
            return size;
        }
        case eoLength:
        case eoPosition: return 0;
        case eoSubstring: {
            const int32_t size = GetOperand(0)->GetDataSize();
            // The operand's own size is an upper limit for any part of it, so it is used when
            // known. Size 0 on a text result means no limit is known, as for a substring of a
            // LENGTH result: there a count of 5 gives size 5, and without a usable count the
            // default applies.
            if (size != 0 || !IsStringOrGuidAdvancedType(GetDataType())) return size;
            if (GetOperandCount() > 2) {
                const TOAKVariant* count = GetOperand(2)->GetValue();
                if (!count->IsNull()) return count->GetAsInteger();
            }
            return kDefaultStringSize;
        }
        default: return GetOperand(0)->GetDataSize();
    }
}

// ---- Date functions ---------------------------------------------------------------------------

TOAKExprNodeDateFunction::TOAKExprNodeDateFunction(TOAKExprOperator op) : TOAKExprNode(op) {}

// Defined here, where the included headers make the formatter's type complete, as destroying it
// through its smart pointer requires.
TOAKExprNodeDateFunction::~TOAKExprNodeDateFunction() = default;

// Must be called before a conversion to or from text is evaluated, typed or sized, because those
// paths use FFormater directly. A second call replaces the earlier pattern.
void TOAKExprNodeDateFunction::SetFormat(const AnsiString& pattern) {
    FFormater = std::make_unique<TDateFormater>(pattern);
}

TOAKVariant* TOAKExprNodeDateFunction::GetValue() {
    switch (FOperator) {
        // The clock is read at each evaluation, so two evaluations of one node can differ.
        case eoSysDate:
            ResetTo(FValue, bftDateTime);
            FValue.SetAsDateTime(Now());
            return &FValue;
        case eoCurrentDate:
            ResetTo(FValue, bftDate);
            FValue.SetAsDate(Date());
            return &FValue;
        case eoCurrentTime:
            ResetTo(FValue, bftTime);
            FValue.SetAsTime(Time());
            return &FValue;
        case eoToDate: {
            const TOAKVariant* text = GetOperand(0)->GetValue();
            if (text->IsNull()) {
                // With no value to look at, the type of the NULL comes from the pattern.
                ResetTo(FValue, AdvancedTypeToBaseType(GetDataType()));
                return &FValue;
            }
            const TDateTime value = FFormater->StrToDateTime(text->GetAsString());
            // The whole part of a TDateTime counts days and the fraction is the time of day. So
            // 45000.0 becomes a date, 0.25 a time (06:00) and 45000.25 a date with time. The
            // choice follows the value: a text whose time is midnight also ends up as a date.
            const double whole = std::trunc(value);
            if (value == whole) {
                ResetTo(FValue, bftDate);
                FValue.SetAsDate(value);
            } else if (whole == 0) {
                ResetTo(FValue, bftTime);
                FValue.SetAsTime(value);
            } else {
                ResetTo(FValue, bftDateTime);
                FValue.SetAsDateTime(value);
            }
            return &FValue;
        }
        case eoToString: {
            const TOAKVariant* value = GetOperand(0)->GetValue();
            // An empty formatted text is stored as a value further down, so NULL comes only from a
            // NULL operand.
            ResetTo(FValue, bftString);
            if (value->IsNull()) return &FValue;
            const AnsiString text = FFormater->DateTimeToStr(value->GetAsDateTime());
            if (text.empty())
                FValue.SetData("", 1, true, bftString);
            else
                FValue.SetAsString(text);
            return &FValue;
        }
        case eoExtract: {
            const TOAKVariant* value = GetOperand(0)->GetValue();
            ResetTo(FValue, bftWord);
            if (value->IsNull()) return &FValue;
            Word year, month, day, hour, minute, second, msec;
            // Parts 0 to 2 are year, month and day; 3 is the hour, 4 the minute, and anything else
            // yields the second. Only the half that is needed, date or time, is read from the
            // operand.
            if (FExtractPart <= 2) {
                DecodeDate(value->GetAsDate(), year, month, day);
                FValue.SetAsWord(FExtractPart == 0 ? year : (FExtractPart == 1 ? month : day));
            } else {
                DecodeTime(value->GetAsTime(), hour, minute, second, msec);
                FValue.SetAsWord(FExtractPart == 3 ? hour : (FExtractPart == 4 ? minute : second));
            }
            return &FValue;
        }
        default: throw EOAKException(30130, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

uint8_t TOAKExprNodeDateFunction::GetDataType() {
    switch (FOperator) {
        case eoSysDate: return aftDateTime;
        case eoCurrentDate: return aftDate;
        case eoCurrentTime: return aftTime;
        // The pattern decides the type before any value is seen.
        case eoToDate: return FFormater->GetDataType();
        case eoToString: return aftString;
        case eoExtract: return aftWord;
        default: throw EOAKException(30287, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

// Only the conversion to text has a size, the longest text its pattern can give; the other
// operators report 0.
int32_t TOAKExprNodeDateFunction::GetDataSize() { return FOperator == eoToString ? FFormater->GetMaxLength() : 0; }

// ---- CAST -------------------------------------------------------------------------------------

TOAKExprNodeCast::TOAKExprNodeCast(std::unique_ptr<TOAKExprNode> operand, uint8_t targetType,
                                   std::unique_ptr<TOAKExprNode> sizeExpression)
    : TOAKExprNode(eoNone), FTargetType(targetType) {
    // The value to cast has to be added first, since GetValue and GetDataSize expect it as operand
    // 0.
    AddOperand(std::move(operand));
    if (sizeExpression) {
        // The pointer is taken before the move, which would leave sizeExpression empty. The
        // operand list becomes the owner, and FSizeExpression only refers to the node.
        FSizeExpression = sizeExpression.get();
        AddOperand(std::move(sizeExpression));
    }
}

// A missing size and a NULL one both fall back to the default. A negative size is returned as it
// is; GetValue turns it into 0.
int32_t TOAKExprNodeCast::SizeValue() {
    if (FSizeExpression == nullptr) return kDefaultStringSize;
    const TOAKVariant* size = FSizeExpression->GetValue();
    return size->IsNull() ? kDefaultStringSize : size->GetAsInteger();
}

// Converts first and shortens afterwards, so the size limits the finished text and not the source
// value: 123456 cast to a text of size 3 becomes "123". Targets that are not text, and NULL, skip
// the cut.
TOAKVariant* TOAKExprNodeCast::GetValue() {
    FValue.Assign(*GetOperand(0)->GetValue(), true);
    FValue.CastTo(AdvancedTypeToBaseType(FTargetType));
    if (!IsStringOrGuidAdvancedType(FTargetType) || FValue.IsNull()) return &FValue;
    const int32_t size = SizeValue() < 0 ? 0 : SizeValue();
    if (FValue.IsWideString()) {
        const WideString text = FValue.GetAsWideString();
        // Lengths are compared in the text's own units, 16-bit ones here and bytes in the narrow
        // branch. A shorter text is not padded.
        if (static_cast<int32_t>(text.size()) > size) {
            const WideString cut = text.substr(0, static_cast<size_t>(size));
            // A size of 0 cuts everything away, and the empty text is then set explicitly with the
            // base type kept.
            if (cut.empty())
                FValue.SetData(u"", 2, true, FValue.GetBaseType());
            else
                FValue.SetAsWideString(cut);
        }
    } else {
        const AnsiString text = FValue.GetAsString();
        if (static_cast<int32_t>(text.size()) > size) {
            const AnsiString cut = text.substr(0, static_cast<size_t>(size));
            if (cut.empty())
                FValue.SetData("", 1, true, FValue.GetBaseType());
            else
                FValue.SetAsString(cut);
        }
    }
    return &FValue;
}

// An explicit size decides at once, whatever the target. Without one, a text target gets room for
// the longest text its source type can produce, and other targets report 0.
int32_t TOAKExprNodeCast::GetDataSize() {
    if (FSizeExpression != nullptr) return SizeValue();
    if (!IsStringOrGuidAdvancedType(FTargetType)) return 0;
    const uint8_t type = GetOperand(0)->GetDataType();
    switch (type) {
        case aftChar:
        case aftString:
        case aftWideChar:
        case aftWideString:
        case aftBytes:
        case aftVarBytes:
        case aftBlob:
        case aftGraphic: return GetOperand(0)->GetDataSize();
        case aftShortInt:
        case aftAutoIncShortInt: return 4;
        // The longest case is -32768, five digits and the sign.
        case aftSmallInt:
        case aftAutoIncSmallInt: return 6;
        // The longest 32-bit value in text form is -2147483648, ten digits and the sign, which
        // makes 11.
        case aftInteger:
        case aftAutoInc:
        case aftAutoIncInteger: return 11;
        // The same count for 64 bits: -9223372036854775808 has 19 digits and the sign.
        case aftLargeInt:
        case aftAutoIncLargeInt: return 20;
        case aftByte:
        case aftAutoIncByte: return 3;
        case aftWord:
        case aftAutoIncWord:
        case aftLogical: return 5;
        case aftCardinal:
        case aftAutoIncCardinal: return 10;
        case aftSingle:
        case aftFloat:
        case aftExtended:
        case aftDate:
        case aftTime:
        case aftDateTime:
        case aftTimeStamp: return 26;
        case aftCurrency: return 21;
        case aftMemo:
        case aftFormattedMemo:
        case aftWideMemo: return kDefaultStringSize;
        case aftGuid: return 38;
        // A source type not listed raises an error, so a new type needs its text length added
        // above.
        default: throw EOAKException(30466, "Unsupported data type '%s'", {AdvancedTypeToSQLName(type)});
    }
}

// ---- CASE and COALESCE ------------------------------------------------------------------------

TOAKExprNodeCase::TOAKExprNodeCase() : TOAKExprNode(eoNone) {}

// Arguments are tried in the order they are added, and one call is enough to switch the node from
// CASE to COALESCE.
void TOAKExprNodeCase::AddCoalesceArgument(std::unique_ptr<TOAKExprNode> node) {
    FIsCoalesce = true;
    // The operand count before the add is the index the new operand will get, so it has to be read
    // first. The other methods that add operands to this node rely on the same order.
    FCoalesce.push_back(GetOperandCount());
    AddOperand(std::move(node));
}

// With an input, each WHEN is compared with it; without one, each WHEN is a condition of its own.
void TOAKExprNodeCase::SetInput(std::unique_ptr<TOAKExprNode> node) {
    FInput = GetOperandCount();
    AddOperand(std::move(node));
}

// FWhen and FThen grow together, so the same position in both lists belongs to one branch.
void TOAKExprNodeCase::AddWhenThen(std::unique_ptr<TOAKExprNode> when, std::unique_ptr<TOAKExprNode> then) {
    FWhen.push_back(GetOperandCount());
    AddOperand(std::move(when));
    FThen.push_back(GetOperandCount());
    AddOperand(std::move(then));
}

void TOAKExprNodeCase::SetElse(std::unique_ptr<TOAKExprNode> node) {
    FElse = GetOperandCount();
    AddOperand(std::move(node));
}

// Evaluates no more than it needs. With input 2 and branches for 1 and 2, the first comparison
// fails, the second selects its THEN, and neither the first THEN nor the ELSE is evaluated.
TOAKVariant* TOAKExprNodeCase::GetValue() {
    FValue.Clear(0);
    const TOAKVariant* chosen = nullptr;
    if (FIsCoalesce) {
        // Stops at the first argument that is not NULL; if all are NULL, chosen stays empty and so
        // does the result.
        for (int32_t index : FCoalesce) {
            const TOAKVariant* value = GetOperand(index)->GetValue();
            if (!value->IsNull()) {
                chosen = value;
                break;
            }
        }
    } else {
        // The input is evaluated once and its result reused for every WHEN.
        const TOAKVariant* input = FInput >= 0 ? GetOperand(FInput)->GetValue() : nullptr;
        for (size_t i = 0; i < FWhen.size() && chosen == nullptr; ++i) {
            const TOAKVariant* when = GetOperand(FWhen[i])->GetValue();
            // In a CASE without input, a NULL condition counts as not met and is tested before it
            // is read as a boolean.
            const bool match = input != nullptr ? input->Compare(*when, false, false, true) == cmpEqual
                                                : (!when->IsNull() && when->GetAsBoolean());
            if (match) chosen = GetOperand(FThen[i])->GetValue();
        }
        if (chosen == nullptr && FElse >= 0) chosen = GetOperand(FElse)->GetValue();
    }
    // With no matching branch and no ELSE, FValue stays as cleared at the start, which is NULL.
    if (chosen != nullptr) FValue.Assign(*chosen, false);
    return &FValue;
}

// Folds the types of all possible results, ELSE included, into one common type, because the type
// must be known before any branch is chosen.
uint8_t TOAKExprNodeCase::GetDataType() {
    std::vector<int32_t> results = FIsCoalesce ? FCoalesce : FThen;
    if (!FIsCoalesce && FElse >= 0) results.push_back(FElse);
    uint8_t type = 0;
    bool typeFromNull = false;
    for (size_t i = 0; i < results.size(); ++i) {
        TOAKExprNode* result = GetOperand(results[i]);
        const uint8_t resultType = result->GetDataType();
        // A NULL constant is typed INTEGER only for want of a type: where that type does not combine with the
        // others (a MEMO or BLOB beside it), the others decide and the NULL is cast to their type.
        const bool isNull = result->AsConst() != nullptr && result->GetValue()->IsNull();
        // For a NULL constant followed by a MEMO, type starts as INTEGER and typeFromNull is true;
        // the pair does not combine, so the MEMO type is taken over. In the reverse order the NULL
        // is the newcomer and the MEMO type simply stays.
        uint8_t combined =
            i == 0 ? resultType
                   : KeepingMemoText(GetAdvancedOperatorResultType(type, resultType, false), type, resultType);
        if (combined == 0 && i > 0) {
            if (isNull)
                combined = type;
            else if (typeFromNull)
                combined = resultType;
        }
        // Stays true only while every result so far was a NULL constant. Once a real type has
        // joined, a later mismatch is an error and no longer replaces the type.
        typeFromNull = combined != 0 && (i == 0 ? isNull : typeFromNull && isNull);
        type = combined;
        if (type == 0) break;
    }
    // Reached both when two real types do not combine and when there are no results at all.
    if (type == 0) throw EOAKException(30283, "Cannot determine expression type");
    return type;
}

// Takes the largest size, not the sum, since just one result is returned: sizes 10 and 25 give 25.
// Like the sizing of a concatenation, it also casts operands, and each is measured after its cast.
int32_t TOAKExprNodeCase::GetDataSize() {
    const uint8_t type = GetDataType();
    std::vector<int32_t> results = FIsCoalesce ? FCoalesce : FThen;
    if (!FIsCoalesce && FElse >= 0) results.push_back(FElse);
    int32_t size = 0;
    for (int32_t index : results) {
        // A MEMO result takes a text as it is, with no cast.
        if (!IsMemoAdvancedType(type) || !IsStringType(GetOperand(index)->GetDataType())) CastOperandTo(index, type);
        size = std::max(size, GetOperand(index)->GetDataSize());
    }
    return size;
}

// ---- MimeToBin --------------------------------------------------------------------------------

TOAKVariant* TOAKExprNodeBlob::GetValue() {
    // The operand is Base64 text, and the decoded bytes are returned as a narrow string value.
    const TOAKVariant* text = GetOperand(0)->GetValue();
    ResetTo(FValue, bftString);
    if (text->IsNull()) return &FValue;
    const AnsiString encoded = text->GetAsString();
    AnsiString bytes = TMIME64Format().DecodeText(encoded.data(), static_cast<int32_t>(encoded.size()));
    // The stored size counts a terminator, as with the empty texts above: "QUJD" decodes to 3
    // bytes and is stored with size 4. Passing the size explicitly keeps zero bytes inside the
    // data from ending it early.
    bytes.push_back('\0');
    FValue.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftString);
    return &FValue;
}

// ---- System functions -------------------------------------------------------------------------

TOAKExprNodeSystem::TOAKExprNodeSystem(TOAKExprOperator op) : TOAKExprNode(op) {}

// Opens the table right away and keeps it open for GetValue to query. The column's type is looked
// up here once, so an unknown field fails at construction and not at the first row.
TOAKExprNodeSystem::TOAKExprNodeSystem(const AnsiString& tableName, const AnsiString& fieldName,
                                       const AnsiString& databaseName, bool inMemory)
    : TOAKExprNode(eoLastAutoInc),
      FTableName(tableName),
      FFieldName(fieldName),
      FDatabaseName(databaseName) {
    FTable = std::make_unique<TOAKTable>(nullptr);
    // Database and table name must both be set before Open. For an in-memory table the given
    // database name is not used.
    FTable->SetDatabaseName(inMemory ? AnsiString("MEMORY") : databaseName);
    FTable->SetTableName(tableName);
    FTable->Open();
    const TOAKFieldDef* field = FTable->GetOAKFieldDefs().GetFieldDefByName(fieldName);
    if (field == nullptr) throw EOAKException(30337, "Field '%s' not found", {fieldName});
    FResultType = field->GetAdvancedType();
}

TOAKExprNodeSystem::~TOAKExprNodeSystem() = default;

TOAKVariant* TOAKExprNodeSystem::GetValue() {
    switch (FOperator) {
        case eoRowNum:
            ResetTo(FValue, bftInteger);
            // Evaluating the node advances the counter, so it numbers evaluations: it must be
            // evaluated once per row for the numbers to follow the rows.
            FValue.SetAsInteger(++FRowCounter);
            return &FValue;
        case eoLastAutoInc:
            // The last value is fetched anew each time as a 64-bit number, then cast to the
            // column's own type so that it agrees with GetDataType.
            ResetTo(FValue, bftLargeInt);
            FValue.SetAsInt64(FTable->GetLastAutoincValue(FFieldName));
            FValue.CastTo(AdvancedTypeToBaseType(FResultType));
            return &FValue;
        default: throw EOAKException(30338, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}

// Answers without touching the row counter, so asking for the type does not use up a number.
uint8_t TOAKExprNodeSystem::GetDataType() {
    switch (FOperator) {
        case eoRowNum: return aftInteger;
        case eoLastAutoInc: return FResultType;
        default: throw EOAKException(30338, "Unknown operator: '%s'", {OperatorToString(FOperator)});
    }
}
