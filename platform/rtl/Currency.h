// Currency: a fixed-point amount held as a 64-bit integer scaled by 10,000 (four decimals).
#pragma once

#include <compare>
#include <cstdint>

#include "platform/os/SysTypes.h"

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // From a whole number of units.
    explicit constexpr Currency(int32_t units) : FValue(int64_t(units) * Scale) {}
    // From a floating value, rounded half away from zero to four decimals; EOverflow when out of range.
    static Currency FromDouble(double value);
    // From the raw scaled integer (units * 10,000).
    static constexpr Currency FromScaled(int64_t scaled) {
        Currency c;
        c.FValue = scaled;
        return c;
    }

    constexpr int64_t Scaled() const { return FValue; }
    double ToDouble() const { return double(FValue) / double(Scale); }
    // Whole units, the fraction dropped towards zero.
    constexpr int64_t Trunc() const { return FValue / Scale; }

    // Arithmetic raises EOverflow when the result leaves the 64-bit range and EZeroDivide on
    // division by zero; products and quotients round half away from zero to four decimals.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator*(Currency other) const;
    Currency operator/(Currency other) const;
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    Currency& operator*=(Currency other) { return *this = *this * other; }
    Currency& operator/=(Currency other) { return *this = *this / other; }

    friend constexpr bool operator==(Currency a, Currency b) { return a.FValue == b.FValue; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.FValue <=> b.FValue; }

private:
    int64_t FValue = 0;
};
