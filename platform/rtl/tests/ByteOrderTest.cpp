/*
 * Checks that the load and store helpers use a fixed byte order at any alignment. A shared
 * template stores each value in both orders and compares the raw bytes before loading it back, so
 * matching mistakes in store and load cannot cancel out. The second test holds the fixed-width
 * names and the base-plus-offset forms to the same layouts.
 */
#include "platform/rtl/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stores a value at every offset of a buffer, checks the bytes around it are untouched and the bytes
// themselves are in the stated order, and loads it back.
template <class T>
void RoundTrip(T value, const std::vector<uint8_t>& little) {
    ASSERT_EQ(little.size(), sizeof(T));
    for (size_t offset = 0; offset < 8; ++offset) {
        // The furthest store covers bytes 7 to 14, so the guard byte after it still lies inside
        // the buffer.
        uint8_t buffer[24];
        std::memset(buffer, 0xA5, sizeof buffer);
        StoreLE(buffer + offset, value);
        EXPECT_EQ(std::vector<uint8_t>(buffer + offset, buffer + offset + sizeof(T)), little) << "offset " << offset;
        EXPECT_EQ(buffer[offset + sizeof(T)], 0xA5);
        if (offset > 0) {
            EXPECT_EQ(buffer[offset - 1], 0xA5);
        }
        EXPECT_EQ(LoadLE<T>(buffer + offset), value) << "offset " << offset;

        // Overwrites the same bytes, which must now be the little-endian list reversed.
        StoreBE(buffer + offset, value);
        EXPECT_EQ(std::vector<uint8_t>(buffer + offset, buffer + offset + sizeof(T)),
                  std::vector<uint8_t>(little.rbegin(), little.rend()));
        EXPECT_EQ(LoadBE<T>(buffer + offset), value);
    }
}

}  // namespace

TEST(ByteOrder, EachWidthRoundTripsAtOddOffsetsInItsStatedOrder) {
    RoundTrip<uint8_t>(0xC3, {0xC3});
    RoundTrip<int16_t>(-2, {0xFE, 0xFF});
    RoundTrip<uint16_t>(0x1234, {0x34, 0x12});
    // In two's complement this is 0xF8A432EB, listed from its lowest byte.
    RoundTrip<int32_t>(-123456789, {0xEB, 0x32, 0xA4, 0xF8});
    RoundTrip<uint32_t>(0x89ABCDEF, {0xEF, 0xCD, 0xAB, 0x89});
    RoundTrip<int64_t>(-2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    RoundTrip<uint64_t>(0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1});
    RoundTrip<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
    // The IEEE 754 pattern is 0xC004000000000000, so only the last two bytes are nonzero.
    RoundTrip<double>(-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});
}

TEST(ByteOrder, NamedWidthsMatchTheTemplates) {
    // Nine bytes let a 64-bit store at offset 1 end exactly at buffer[8].
    uint8_t buffer[9] = {};
    StoreLE16(buffer + 1, 0xBEEF);
    EXPECT_EQ(buffer[1], 0xEF);
    EXPECT_EQ(LoadLE16(buffer + 1), 0xBEEF);
    StoreLE32(buffer + 1, 0xDEADBEEF);
    EXPECT_EQ(LoadLE32(buffer + 1), 0xDEADBEEFu);
    StoreBE32(buffer + 1, 0xDEADBEEF);
    EXPECT_EQ(buffer[1], 0xDE);
    EXPECT_EQ(LoadBE32(buffer + 1), 0xDEADBEEFu);
    StoreLE64(buffer + 1, 0x1122334455667788ull);
    EXPECT_EQ(buffer[8], 0x11);
    EXPECT_EQ(LoadLE64(buffer + 1), 0x1122334455667788ull);
    // At an offset from a base, as layout tables give positions.
    StoreLE<int32_t>(buffer, 3, -2);
    EXPECT_EQ(buffer[3], 0xFE);
    EXPECT_EQ(buffer[6], 0xFF);
    EXPECT_EQ(LoadLE<int32_t>(buffer, 3), -2);
}
