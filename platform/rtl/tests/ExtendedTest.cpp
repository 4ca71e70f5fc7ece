/*
 * Tests conversion between double, long double and the ten-byte extended format: eight
 * little-endian significand bytes with an explicit integer bit, then two bytes for the sign and a
 * 15-bit exponent. Known encodings fix the layout, round trips check that nothing is lost, and
 * hand-built byte patterns test narrowing. Checks that need an 80-bit long double are skipped
 * where the platform's type differs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/Extended.h"

namespace {
using Bytes = std::array<uint8_t, ExtendedSize>;

Bytes Store(double v) {
    Bytes b{};
    DoubleToExtended(v, b.data());
    return b;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which == can do.
uint64_t BitsOf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}  // namespace

TEST(Extended, KnownEncodings) {
    // 1.0: exponent 0x3FFF, integer bit only.
    EXPECT_EQ(Store(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    // Exponent 0x4000 with the sign bit on top gives 0xC000, stored low byte first.
    EXPECT_EQ(Store(-2.0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
    EXPECT_EQ(Store(0.0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Store(-0.0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(Store(std::numeric_limits<double>::infinity()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}));
    // 0.1 = 0xCCCCCCCCCCCCD000 * 2^(0x3FFB - 16383 - 63) as the double's bits widen it.
    EXPECT_EQ(Store(0.1), (Bytes{0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}));
}

TEST(Extended, DoublesRoundTripExactly) {
    // Includes doubles that are denormal, such as 2.5e-310; the wider exponent range makes them
    // normal in extended form, and they must become denormal again on the way back.
    const double values[] = {1.0,
                             -1.5,
                             0.1,
                             3.141592653589793,
                             1e308,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             2.5e-310,
                             -4.9e-324,
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             46023.375};
    for (double v : values) {
        const Bytes b = Store(v);
        EXPECT_EQ(BitsOf(ExtendedToDouble(b.data())), BitsOf(v)) << v;
        Bytes viaLong{};
        LongDoubleToExtended(ExtendedToLongDouble(b.data()), viaLong.data());
        EXPECT_EQ(viaLong, b) << v;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Store(nan).data())));
    EXPECT_TRUE(std::isnan(ExtendedToLongDouble(Store(nan).data())));
    const double signalling = std::numeric_limits<double>::signaling_NaN();
    // A floating-point conversion would make this NaN quiet, so equal bits show that its payload
    // and signalling state are carried over unchanged.
    EXPECT_EQ(BitsOf(ExtendedToDouble(Store(signalling).data())), BitsOf(signalling));
}

TEST(Extended, NarrowingRoundsAndSaturates) {
    // 1 + 2^-53 exactly halfway: ties to even gives 1; a bit more rounds up.
    Bytes half{0, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    // 0x04 in the second byte is bit 10 of the significand, half of bit 11, which is the lowest
    // bit a double keeps.
    EXPECT_EQ(ExtendedToDouble(half.data()), 1.0);
    Bytes above{1, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(ExtendedToDouble(above.data()), 1.0 + std::ldexp(1.0, -52));
    // Beyond the double range: infinity; far below it: signed zero.
    Bytes huge{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
    EXPECT_EQ(ExtendedToDouble(huge.data()), std::numeric_limits<double>::infinity());
    Bytes tiny{0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x80};
    const double z = ExtendedToDouble(tiny.data());
    EXPECT_EQ(z, 0.0);
    // The equality above holds for either zero, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(z));
    // An extended denormal reads as zero in double and survives as long double.
    Bytes denormal{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ExtendedToDouble(denormal.data()), 0.0);
    const long double ld = ExtendedToLongDouble(denormal.data());
    // Only a long double with a 64-bit significand is expected to hold this value, so the rest is
    // checked only there.
    if (std::numeric_limits<long double>::digits == 64) {
        EXPECT_GT(ld, 0.0L);
        Bytes back{};
        LongDoubleToExtended(ld, back.data());
        EXPECT_EQ(back, denormal);
    }
}

TEST(Extended, LongDoubleRoundTripsKeepTheFullSignificand) {
    if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "long double is not 80-bit here";
    // 1/3 fills all 64 significand bits, so any detour through double would show up as a
    // difference.
    const long double values[] = {1.0L / 3.0L, -std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::min(),
                                  std::numeric_limits<long double>::denorm_min(), 3.14159265358979323846L};
    for (long double v : values) {
        Bytes b{};
        LongDoubleToExtended(v, b.data());
        EXPECT_EQ(ExtendedToLongDouble(b.data()), v);
        // On this machine the layout is the native one.
        EXPECT_EQ(std::memcmp(b.data(), &v, ExtendedSize), 0);
    }
}
