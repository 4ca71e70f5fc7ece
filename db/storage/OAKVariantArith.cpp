// Arithmetic of TOAKVariant in place: Negate, Add, Multiply, Divide.
#include <cmath>
#include <cstring>
#include <limits>

#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"

namespace {

[[noreturn]] void RaiseIntOverflow() { throw EIntOverflow("Integer overflow"); }
[[noreturn]] void RaiseDivByZero() { throw EDivByZero("Division by zero"); }

// Wrapping integer arithmetic (unsigned, so overflow is defined).
template <class T>
T Wrap(T a, T b, char op) {
    using U = std::make_unsigned_t<T>;
    // Working in the unsigned type makes a signed sum or product come out modulo the type's width:
    // for int32_t, 2147483647 + 1 gives -2147483648 and nothing is raised.
    switch (op) {
        case '+': return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
        case '*': return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
        // Every operator other than '+' and '*' lands here, so callers must pass '/' for a
        // quotient. It truncates toward zero: -7 / 2 gives -3.
        default:
            if (b == 0) RaiseDivByZero();
            if constexpr (std::is_signed_v<T>) {
                // The lowest value has no positive counterpart in T (int8_t: -128 / -1 would be
                // 128), so unlike '+' and '*' this case raises instead of wrapping.
                if (a == std::numeric_limits<T>::min() && b == -1) RaiseIntOverflow();
            }
            return static_cast<T>(a / b);
    }
}

template <class T>
T FloatOp(T a, T b, char op) {
    // Only division is checked; a sum or product that overflows is returned as infinity.
    switch (op) {
        case '+': return a + b;
        case '*': return a * b;
        default:
            // 0 / 0 and NaN / 0 have no meaningful quotient and raise EInvalidOp; any other
            // dividend over zero, such as 5 / 0, raises EZeroDivide.
            if (b == 0) {
                if (a == 0 || std::isnan(a)) throw EInvalidOp("Invalid floating point operation");
                throw EZeroDivide("Floating point division by zero");
            }
            T result = a / b;
            // A finite dividend can still overflow, as in 1e300 / 1e-300 for double. An infinite
            // dividend is let through with its infinite result.
            if (std::isinf(result) && std::isfinite(a)) throw EOverflow("Floating point overflow");
            return result;
    }
}

int32_t OperatorCode(char op) { return op == '+' ? 30124 : op == '*' ? 30126 : 30127; }

}  // namespace

void TOAKVariant::Negate() {
    if (IsNull()) return;
    switch (FBaseType) {
        case bftShortInt: SetAsShortInt(static_cast<int8_t>(-GetAsShortInt())); break;
        case bftSmallInt: SetAsSmallInt(static_cast<int16_t>(-GetAsSmallInt())); break;
        case bftInteger: {
            int32_t v = GetAsInteger();
            // -INT32_MIN does not fit in int32_t and the negation below would be undefined
            // behaviour, so it is stopped first.
            if (v == INT32_MIN) RaiseIntOverflow();
            SetAsInteger(-v);
            break;
        }
        case bftLargeInt: {
            int64_t v = GetAsInt64();
            if (v == INT64_MIN) RaiseIntOverflow();
            SetAsInt64(-v);
            break;
        }
        case bftByte: SetAsShortInt(static_cast<int8_t>(-static_cast<int>(GetAsByte()))); break;
        case bftWord: SetAsSmallInt(static_cast<int16_t>(-static_cast<int>(GetAsWord()))); break;
        // Subtracting in unsigned avoids signed overflow: for 5, 0u - 5 is 4294967291, which the
        // cast reads as -5.
        case bftCardinal: SetAsInteger(static_cast<int32_t>(0u - GetAsCardinal())); break;
        case bftSingle: SetAsSingle(-GetAsSingle()); break;
        case bftFloat: SetAsDouble(-GetAsDouble()); break;
        case bftExtended: SetAsExtended(-GetAsExtended()); break;
        case bftCurrency: SetAsCurrency(-GetAsCurrency()); break;
        case bftDate: {
            int32_t v = GetAsEngineDate();
            if (v == INT32_MIN) RaiseIntOverflow();
            SetAsEngineDate(-v);
            break;
        }
        // For a logical, negation means NOT.
        case bftLogical: SetAsBoolean(!GetAsBoolean()); break;
        default:
            throw EOAKException(30123, "Cannot invert value with not numeric type '%s'",
                                {BaseTypeToSQLName(FBaseType)});
    }
}

void TOAKVariant::Add(const TOAKVariant& other) {
    // Null counts as empty text for a string but as unknown for other types: 'abc' + null keeps
    // 'abc', while 7 + null becomes null of the same type.
    if (other.IsNull()) {
        if (!IsString()) Clear(FBaseType);
        return;
    }
    if (IsNull()) {
        // The mirror case: a null string takes over the other operand, copied so that it does not
        // depend on the other value's memory. A null of another type stays null.
        if (IsString()) Assign(other, true);
        return;
    }
    Arithmetic(other, '+');
}

void TOAKVariant::Multiply(const TOAKVariant& other) {
    // Here a null operand makes the result null for strings too, and no type check is reached.
    if (other.IsNull()) {
        Clear(FBaseType);
        return;
    }
    if (IsNull()) return;
    Arithmetic(other, '*');
}

void TOAKVariant::Divide(const TOAKVariant& other) {
    if (other.IsNull()) {
        Clear(FBaseType);
        return;
    }
    if (IsNull()) return;
    // Engine errors, such as 30127 for operands that cannot be divided, pass through unchanged;
    // other standard exceptions are rewrapped as 30128 with their text as the parameter.
    try {
        Arithmetic(other, '/');
    } catch (const EOAKException&) {
        throw;
    } catch (const std::exception& e) {
        throw EOAKException(30128, "Division error: %s", {AnsiString(e.what())});
    }
}

template <class T, uint8_t Type>
bool TOAKVariant::SameTypeArithmetic(const TOAKVariant& other, char op) {
    // An operation of two values of a type that keeps it, on a block of the value's own: the type's bytes are
    // worked on in place, with no conversion and no new block.
    static const bool keepsType = GetOperatorResultType(Type, Type, false) == Type;
    // A block that is not owned belongs to the caller and must not be overwritten, and the size
    // checks keep both copies below within their blocks. Returning false leaves the value
    // untouched for the general path.
    if (!keepsType || FBaseType != Type || other.FBaseType != Type || FNotOwned || IsNull() || other.IsNull() ||
        FSize != sizeof(T) || other.FSize != sizeof(T))
        return false;
    T a;
    T b;
    std::memcpy(&a, FData, sizeof a);
    std::memcpy(&b, other.FData, sizeof b);
    // The result is complete before anything is written back, so a division that raises leaves the
    // value as it was, and other may be this same object.
    const T result = Wrap<T>(a, b, op);
    std::memcpy(FData, &result, sizeof result);
    return true;
}

void TOAKVariant::Arithmetic(const TOAKVariant& other, char op) {
    // At most one of the two attempts can apply, since each needs both operands to be of its own
    // type.
    if (SameTypeArithmetic<int32_t, bftInteger>(other, op) || SameTypeArithmetic<int64_t, bftLargeInt>(other, op))
        return;
    uint8_t t = GetOperatorResultType(FBaseType, other.FBaseType, false);
    bool textType = IsStringType(t);
    // The range covers ids 5 to 17; LOGICAL (21) and CURRENCY (22) lie beyond the BLOB types and
    // are admitted by name. Result type 0, for incompatible operands, fails here. Text supports
    // only '+', as concatenation.
    bool known = textType || (t >= bftShortInt && t <= bftDateTime) || t == bftLogical || t == bftCurrency;
    if (!known || (textType && op != '+'))
        throw EOAKException(OperatorCode(op), "Not numeric argument in numeric operator '%s'", {AnsiString(1, op)});
    // Only this value is converted, and only after the check, so a rejected operation leaves it
    // unchanged. The other operand is const and is read through getters of type t.
    CastTo(t);
    switch (t) {
        case bftChar:
        case bftString: SetAsValue(&static_cast<const AnsiString&>(GetAsString() + other.GetAsString()), t); break;
        case bftWideChar:
        case bftWideString:
            SetAsValue(&static_cast<const WideString&>(GetAsWideString() + other.GetAsWideString()), t);
            break;
        case bftShortInt: SetAsShortInt(Wrap<int8_t>(GetAsShortInt(), other.GetAsShortInt(), op)); break;
        case bftSmallInt: SetAsSmallInt(Wrap<int16_t>(GetAsSmallInt(), other.GetAsSmallInt(), op)); break;
        case bftByte: SetAsByte(Wrap<uint8_t>(GetAsByte(), other.GetAsByte(), op)); break;
        case bftWord: SetAsWord(Wrap<uint16_t>(GetAsWord(), other.GetAsWord(), op)); break;
        case bftInteger: SetAsInteger(Wrap<int32_t>(GetAsInteger(), other.GetAsInteger(), op)); break;
        case bftCardinal: SetAsCardinal(Wrap<uint32_t>(GetAsCardinal(), other.GetAsCardinal(), op)); break;
        case bftLargeInt: SetAsInt64(Wrap<int64_t>(GetAsInt64(), other.GetAsInt64(), op)); break;
        case bftSingle: SetAsSingle(FloatOp<float>(GetAsSingle(), other.GetAsSingle(), op)); break;
        case bftFloat: SetAsDouble(FloatOp<double>(GetAsDouble(), other.GetAsDouble(), op)); break;
        case bftExtended: SetAsExtended(FloatOp<long double>(GetAsExtended(), other.GetAsExtended(), op)); break;
        case bftCurrency: SetAsCurrency(FloatOp<double>(GetAsCurrency(), other.GetAsCurrency(), op)); break;
        case bftDate: SetAsEngineDate(Wrap<int32_t>(GetAsEngineDate(), other.GetAsEngineDate(), op)); break;
        case bftTime: SetAsEngineTime(Wrap<int32_t>(GetAsEngineTime(), other.GetAsEngineTime(), op)); break;
        case bftDateTime: {
            TOAKTimeStamp a = GetAsEngineTimeStamp();
            TOAKTimeStamp b = other.GetAsEngineTimeStamp();
            // Days and milliseconds are computed separately. The day count is held in 64 bits so
            // that adding the carry cannot overflow.
            int64_t days = Wrap<int32_t>(a.Date, b.Date, op);
            int32_t ms = Wrap<int32_t>(a.Time, b.Time, op);
            // Whole days move from the time into the date: 18:00 + 12:00 is 108000000 ms, which
            // becomes one more day and 21600000 ms, or 06:00.
            if (ms >= OAKMSecsPerDay) {
                days += ms / OAKMSecsPerDay;
                ms %= OAKMSecsPerDay;
            }
            SetAsEngineTimeStamp({static_cast<int32_t>(static_cast<uint32_t>(days)), ms});
            break;
        }
        case bftLogical: SetAsBoolean(GetAsBoolean() || other.GetAsBoolean()); break;
        default: break;
    }
}
