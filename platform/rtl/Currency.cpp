/*
 * Does checked fixed-point arithmetic on amounts held as scaled 64-bit integers. The operators
 * widen to 128 bits first, so no intermediate result can overflow; Checked then narrows it or
 * raises EOverflow. Products and quotients go through DivRound on the way.
 */
#include "platform/rtl/Currency.h"

#include <cmath>

#include "platform/rtl/Exceptions.h"

namespace {

[[noreturn]] void Overflow() { throw EOverflow("Floating point overflow"); }

// Divides rounding half away from zero; b != 0.
__int128 DivRound(__int128 a, __int128 b) {
    __int128 q = a / b;
    const __int128 r = a % b;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    const __int128 absB = b < 0 ? -b : b;
    // The direction comes from the operands because q may be 0 and carry no sign: 25 / 10 gives 3,
    // -25 / 10 gives -3 and -1 / 2 gives -1.
    if (twice >= absB) q += ((a < 0) == (b < 0)) ? 1 : -1;
    return q;
}

Currency Checked(__int128 scaled) {
    if (scaled > INT64_MAX || scaled < INT64_MIN) Overflow();
    return Currency::FromScaled(int64_t(scaled));
}

}  // namespace

Currency Currency::FromDouble(double value) {
    const double scaled = std::round(value * double(Scale));
    // 2^63 is the first value out of range; NaN fails both tests.
    if (!(scaled < 9223372036854775808.0 && scaled >= -9223372036854775808.0)) Overflow();
    return FromScaled(int64_t(scaled));
}

Currency Currency::operator+(Currency other) const { return Checked(__int128(FValue) + other.FValue); }
Currency Currency::operator-(Currency other) const { return Checked(__int128(FValue) - other.FValue); }
Currency Currency::operator-() const { return Checked(-__int128(FValue)); }

// The raw product carries the scale twice, so one is divided out: 1.5 * 2 is 15000 * 20000 / 10000
// = 30000.
Currency Currency::operator*(Currency other) const { return Checked(DivRound(__int128(FValue) * other.FValue, Scale)); }

Currency Currency::operator/(Currency other) const {
    if (other.FValue == 0) throw EZeroDivide("Floating point division by zero");
    return Checked(DivRound(__int128(FValue) * Scale, other.FValue));
}
