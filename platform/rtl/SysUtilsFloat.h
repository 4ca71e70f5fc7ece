// Internal to the runtime: decimal digit strings shared by the float, currency and Format code.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace rtl_detail {

// value = 0.Digits * 10^Exponent; Digits has no leading zeros and is empty for zero.
struct TDecimal {
    bool Negative = false;
    enum { Finite, NaN, Infinite } Kind = Finite;
    AnsiString Digits;
    int Exponent = 0;
};

// The value to `precision` (1-18) significant digits, correctly rounded, trailing zeros dropped.
TDecimal DecimalOf(long double value, int precision);
// The exact digits of a currency amount.
TDecimal DecimalOf(Currency value);
// Rounds half away from zero to `keep` significant digits (none left means zero or one unit up).
void RoundDigits(TDecimal& d, int keep);
// Formats digits as FloatToStrF does; a fixed format switches to general when more than
// `precision` digits stand left of the decimal point.
AnsiString FormatDecimal(TDecimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);

}  // namespace rtl_detail
