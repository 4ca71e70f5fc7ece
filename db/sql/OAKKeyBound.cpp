#include "db/sql/OAKKeyBound.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "db/storage/OAKDataTypes.h"

namespace {

bool IsIntegerType(uint8_t type) { return type >= bftShortInt && type <= bftCardinal; }

void IntegerRange(uint8_t type, long double& low, long double& high) {
    switch (type) {
        case bftShortInt: low = INT8_MIN, high = INT8_MAX; return;
        case bftSmallInt: low = INT16_MIN, high = INT16_MAX; return;
        case bftInteger: low = INT32_MIN, high = INT32_MAX; return;
        case bftByte: low = 0, high = UINT8_MAX; return;
        case bftWord: low = 0, high = UINT16_MAX; return;
        case bftCardinal: low = 0, high = UINT32_MAX; return;
        default: low = static_cast<long double>(INT64_MIN), high = static_cast<long double>(INT64_MAX); return;
    }
}

// Significand bits of a real type (a currency value is held as a double); 0 for any other type.
int Precision(uint8_t type) {
    switch (type) {
        case bftSingle: return 24;
        case bftFloat:
        case bftCurrency: return 53;
        case bftExtended: return 64;
        default: return 0;
    }
}

// The integers a comparison of the type orders: the integer types, and dates and times, which take an integer as
// their day or millisecond number. False for any other type.
bool IntegerLine(uint8_t type, long double& low, long double& high) {
    if (type == bftDate || type == bftTime) type = bftInteger;
    if (!IsIntegerType(type)) return false;
    IntegerRange(type, low, high);
    return true;
}

long double NumberOf(const TOAKVariant& value) {
    if (IsIntegerType(value.GetBaseType())) return static_cast<long double>(value.GetAsInt64());
    return value.GetAsExtended();
}

template <class T>
T ClampedReal(long double value) {
    if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::infinity();
    if (value < std::numeric_limits<T>::lowest()) return -std::numeric_limits<T>::infinity();
    return static_cast<T>(value);
}

// How far the nearest key can be trusted.
enum class TNearest {
    None,   // not found: the range cannot be made sure of
    Exact,  // a key whose conversion is w when some key's is
    // The last (first) key, for a w past every key: valid only where its conversion lies strictly below (above)
    // w, since other keys may convert to the same value.
    Last,
    First,
};

// The key of the column's type nearest to w, a value of the type the comparison converts both into; the
// conversion of keys into that type keeps their order.
TNearest NearestKey(uint8_t columnType, uint8_t compareType, const TOAKVariant& w, TOAKVariant& key) {
    long double lineLow = 0, lineHigh = 0;
    const bool integerLine = IntegerLine(compareType, lineLow, lineHigh);
    if ((IsIntegerType(columnType) || columnType == bftLogical) && (integerLine || Precision(compareType) > 0)) {
        const long double number = NumberOf(w);
        if (std::isnan(number)) return TNearest::None;
        if (columnType == bftLogical) {
            key.SetAsBoolean(number > 0);
            return TNearest::Exact;
        }
        long double low = 0, high = 0;
        IntegerRange(columnType, low, high);
        if (integerLine) {
            // A signed column compared as unsigned numbers (or a wide one as dates) wraps.
            if (low < lineLow || high > lineHigh) return TNearest::None;
        }
        // Beyond the precision of a real type neighbouring keys become one real: only a value past every key
        // is still placed.
        const long double exact = std::ldexp(1.0L, std::max(Precision(compareType), 1) - 1);
        const bool lossy = !integerLine && std::max(-low, high) >= exact && std::fabs(number) >= exact;
        if (lossy && number >= low && number <= high) return TNearest::None;
        const long double nearest = std::trunc(std::min(std::max(number, low), high));
        key.SetAsInt64(static_cast<int64_t>(nearest));
        key.CastTo(columnType);
        if (!lossy) return TNearest::Exact;
        return number > high ? TNearest::Last : TNearest::First;
    }
    if (Precision(columnType) > 0 && Precision(compareType) >= Precision(columnType)) {
        const long double number = NumberOf(w);
        if (std::isnan(number)) return TNearest::None;
        switch (columnType) {
            case bftSingle: key.SetAsSingle(ClampedReal<float>(number)); break;
            case bftExtended: key.SetAsExtended(number); break;
            case bftCurrency: key.SetAsCurrency(ClampedReal<double>(number)); break;
            default: key.SetAsDouble(ClampedReal<double>(number)); break;
        }
        return TNearest::Exact;
    }
    if (columnType == bftDate && compareType == bftDateTime) {
        key.SetAsEngineDate(w.GetAsEngineTimeStamp().Date);
        return TNearest::Exact;
    }
    return TNearest::None;
}

}  // namespace

void OAKColumnKeyBound(uint8_t columnType, int32_t columnSize, TOAKExprOperator op, const TOAKVariant& value,
                       bool valueFirst, TOAKKeyBound& bound) {
    bound.Kind = TOAKKeyBoundKind::Unbounded;
    bound.Operator = op;
    bound.Key.Clear(columnType);
    if (value.IsNull()) {
        bound.Kind = TOAKKeyBoundKind::Key;
        return;
    }
    const uint8_t valueType = value.GetBaseType();
    const uint8_t compareType = valueFirst ? GetOperatorResultType(valueType, columnType, true)
                                           : GetOperatorResultType(columnType, valueType, true);
    if (compareType == 0) return;
    try {
        // The value is converted into the column's type by the comparison too, or both are texts: the key is
        // the value so converted.
        if (compareType == columnType || (IsStringType(columnType) && IsStringType(valueType))) {
            bound.Key.Assign(value, true);
            bound.Key.CastTo(columnType);
            if (IsStringType(columnType) && bound.Key.GetStringLength() > columnSize) return;
            bound.Kind = TOAKKeyBoundKind::Key;
            return;
        }
        TOAKVariant w;
        w.Assign(value, true);
        w.CastTo(compareType);
        const TNearest nearest = NearestKey(columnType, compareType, w, bound.Key);
        if (nearest == TNearest::None) return;
        TOAKVariant converted;
        converted.Assign(bound.Key, true);
        converted.CastTo(compareType);
        const uint8_t order = converted.Compare(w, true, false, false);
        if ((nearest == TNearest::Last && order != cmpLess) || (nearest == TNearest::First && order != cmpGreater))
            return;
        if (order == cmpEqual) {
            bound.Kind = TOAKKeyBoundKind::Key;
            return;
        }
        // The nearest key lies below (or above) the value: the keys that qualify are those up to it (or from it),
        // itself included only where the comparison takes values on its side.
        const bool below = order == cmpLess;
        switch (op) {
            case eoLess:
            case eoLessOrEqual: bound.Operator = below ? eoLessOrEqual : eoLess; break;
            case eoGreater:
            case eoGreaterOrEqual: bound.Operator = below ? eoGreater : eoGreaterOrEqual; break;
            default:
                bound.Kind = TOAKKeyBoundKind::Empty;
                bound.Operator = eoEqual;
                bound.Key.Clear(columnType);
                return;
        }
        bound.Kind = TOAKKeyBoundKind::Key;
    } catch (const std::exception&) {
        // A value the conversion refuses: the comparison meets the refusal on the rows themselves.
        bound.Kind = TOAKKeyBoundKind::Unbounded;
    }
}
