/*
 * Converts double and long double values to the ten-byte extended layout and back. Both directions
 * pass through a split form of sign, biased exponent and 64-bit significand, which Store writes as
 * bytes and Load reads back. The double conversions use integer arithmetic on the bits and do
 * their own rounding, while the long double ones rely on frexp and ldexp. No state is kept between
 * calls, and the caller's buffer must hold ExtendedSize bytes.
 */
#include "platform/rtl/Extended.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int ExtendedBias = 16383;
// A double leaves its leading 1 implicit but the extended form stores it, so it has to be added
// when a normal value is widened.
constexpr uint64_t IntegerBit = 0x8000000000000000ULL;

void Store(bool negative, uint16_t exponent, uint64_t significand, uint8_t* bytes) {
    // Shifting byte by byte gives little-endian order whatever the machine's own order is.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(significand >> (8 * i));
    const uint16_t word = uint16_t((negative ? 0x8000 : 0) | (exponent & 0x7FFF));
    bytes[8] = uint8_t(word);
    bytes[9] = uint8_t(word >> 8);
}

void Load(const uint8_t* bytes, bool& negative, int& exponent, uint64_t& significand) {
    significand = 0;
    for (int i = 0; i < 8; ++i) significand |= uint64_t(bytes[i]) << (8 * i);
    const uint16_t word = uint16_t(bytes[8] | (bytes[9] << 8));
    negative = (word & 0x8000) != 0;
    exponent = word & 0x7FFF;
}

// v must not be zero, for which __builtin_clzll is undefined; callers deal with zero first.
int HighestBit(uint64_t v) { return 63 - __builtin_clzll(v); }

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

void DoubleToExtended(double value, uint8_t bytes[ExtendedSize]) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((1ULL << 52) - 1);
    if (exponent == 0x7FF) {
        // Infinity, or NaN with its payload (and quiet bit) moved up to the top of the fraction.
        Store(negative, 0x7FFF, IntegerBit | (fraction << 11), bytes);
    } else if (exponent == 0) {
        if (fraction == 0) {
            Store(negative, 0, 0, bytes);
        } else {
            // A double denormal is a normal extended number: value = fraction * 2^-1074.
            const int top = HighestBit(fraction);
            // The smallest denormal has fraction 1 and top 0, giving exponent field 15309 and a
            // significand with only bit 63 set.
            Store(negative, uint16_t(top - 1074 + ExtendedBias), fraction << (63 - top), bytes);
        }
    } else {
        // For 1.0 the field 1023 becomes 16383, and the 52 fraction bits move up 11 places to sit
        // just below the integer bit.
        Store(negative, uint16_t(exponent - 1023 + ExtendedBias), IntegerBit | (fraction << 11), bytes);
    }
}

double ExtendedToDouble(const uint8_t bytes[ExtendedSize]) {
    bool negative;
    int exponent;
    uint64_t significand;
    Load(bytes, negative, exponent, significand);
    const uint64_t sign = negative ? (1ULL << 63) : 0;
    if (exponent == 0x7FFF) {
        // The shift discards the integer bit, so infinity is recognised whether or not that bit is
        // set.
        if ((significand << 1) == 0) return FromBits(sign | (0x7FFULL << 52));
        uint64_t fraction = (significand >> 11) & ((1ULL << 52) - 1);
        // A payload held only in the 11 dropped bits would leave 0, which reads as infinity, so
        // the quiet bit is set to keep it a NaN.
        if (fraction == 0) fraction = 1ULL << 51;
        return FromBits(sign | (0x7FFULL << 52) | fraction);
    }
    if (significand == 0) return FromBits(sign);
    // Unbiased exponent of the significand's top bit; denormals and unnormals are normalised here.
    int e = (exponent == 0 ? 1 : exponent) - ExtendedBias;
    const int top = HighestBit(significand);
    significand <<= (63 - top);
    e -= 63 - top;
    if (e > 1023) return FromBits(sign | (0x7FFULL << 52));
    // Bits below the 53 kept: 11 for a normal result, more for a double denormal.
    const int drop = e >= -1022 ? 11 : 11 + (-1022 - e);
    // Beyond 64 the value is under half the smallest denormal and rounds to zero. At exactly 64 it
    // may still round up to it, but a 64-bit shift is undefined, hence the separate cases below.
    if (drop > 64) return FromBits(sign);
    uint64_t kept = drop == 64 ? 0 : significand >> drop;
    const uint64_t rest = drop == 64 ? significand : significand & ((1ULL << drop) - 1);
    const uint64_t half = 1ULL << (drop - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    if (e >= -1022) {
        // Rounding up a significand of all ones carries into a 54th bit; halving it and raising
        // the exponent keeps the value, which may now be too large for a double.
        if (kept == (1ULL << 53)) {
            kept >>= 1;
            ++e;
            if (e > 1023) return FromBits(sign | (0x7FFULL << 52));
        }
        return FromBits(sign | (uint64_t(e + 1023) << 52) | (kept & ((1ULL << 52) - 1)));
    }
    // A denormal result; rounding up into 2^52 lands exactly on the smallest normal's bits.
    return FromBits(sign | kept);
}

void LongDoubleToExtended(long double value, uint8_t bytes[ExtendedSize]) {
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        Store(negative, 0x7FFF, IntegerBit | (1ULL << 62), bytes);
        return;
    }
    if (std::isinf(value)) {
        Store(negative, 0x7FFF, IntegerBit, bytes);
        return;
    }
    if (value == 0) {
        Store(negative, 0, 0, bytes);
        return;
    }
    int e;
    const long double fraction = std::frexp(std::fabs(value), &e);  // [0.5, 1)
    // Top 64 significand bits: exact where long double keeps at most 64.
    uint64_t significand = uint64_t(std::ldexp(fraction, 64));
    // frexp gives 1.0 as 0.5 * 2^1, so e is one above the exponent of the top bit, and 1.0 gets
    // 16383.
    int biased = e - 1 + ExtendedBias;
    if (biased >= 0x7FFF) {
        Store(negative, 0x7FFF, IntegerBit, bytes);
        return;
    }
    if (biased <= 0) {
        // Extended denormal: the significand shifts right and the exponent field is 0.
        const int shift = 1 - biased;
        // Shifting by 64 or more is undefined, so that case is set to zero directly.
        significand = shift >= 64 ? 0 : significand >> shift;
        biased = 0;
    }
    Store(negative, uint16_t(biased), significand, bytes);
}

long double ExtendedToLongDouble(const uint8_t bytes[ExtendedSize]) {
    bool negative;
    int exponent;
    uint64_t significand;
    Load(bytes, negative, exponent, significand);
    long double result;
    if (exponent == 0x7FFF) {
        result = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                         : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // The extra 63 is there because the significand is taken as an integer: 1.0 is 2^63 scaled
        // by 2^-63.
        const int e = (exponent == 0 ? 1 : exponent) - ExtendedBias - 63;
        result = std::ldexp(static_cast<long double>(significand), e);
    }
    return negative ? -result : result;
}
