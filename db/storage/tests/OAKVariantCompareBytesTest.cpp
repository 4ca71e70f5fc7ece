/*
 * Checks CompareBuffers on raw bytes and on wide text that does not start at an even address. Byte
 * values are given with explicit sizes or an explicit length, and wide text ends at its terminator
 * or at the given length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKVariant.h"

TEST(CompareBuffers, BytesCompareAsUnsignedBytes) {
    const uint8_t a[] = {1, 0x80, 3}, b[] = {1, 0x7F, 9}, c[] = {1, 0x80};
    struct Case {
        const uint8_t* first;
        int32_t firstSize;
        const uint8_t* second;
        int32_t secondSize;
        int32_t length;
        uint8_t expected;
    };
    // A length of -1 leaves the extent to the two sizes. In the last case the sizes are -1 and the
    // length is 2, so a and c are equal over 1 and 0x80.
    const Case cases[] = {
        {a, 3, b, 3, -1, cmpGreater},  // 0x80 above 0x7F: no signed bytes
        {b, 3, a, 3, -1, cmpLess},    {a, 3, a, 3, -1, cmpEqual}, {c, 2, a, 3, -1, cmpLess},  // a prefix sorts first
        {a, -1, c, -1, 2, cmpEqual},                                                          // over a given length
    };
    for (const Case& k : cases)
        for (uint8_t type : {uint8_t(bftBytes), uint8_t(bftVarBytes)})
            EXPECT_EQ(CompareBuffers(k.first, k.second, type, type, false, false, k.length, false, 0x400, k.firstSize,
                                     k.secondSize),
                      k.expected);
}

TEST(CompareBuffers, WideTextsAtOddOffsets) {
    // Wide values inside a record start at any byte.
    uint8_t record[32] = {};
    // Each array takes 8 bytes with its terminator, so the copies at offsets 1 and 13 do not
    // overlap and both start at odd addresses. They differ in the third character, which a length
    // of 2 leaves out.
    const char16_t one[] = u"abc", two[] = u"abd";
    std::memcpy(record + 1, one, sizeof(one));
    std::memcpy(record + 13, two, sizeof(two));
    EXPECT_EQ(CompareBuffers(record + 1, record + 13, bftWideString, bftWideString, false, false, -1, false, 0x400),
              cmpLess);
    EXPECT_EQ(CompareBuffers(record + 1, record + 13, bftWideString, bftWideString, false, false, 2, false, 0x400),
              cmpEqual);
}
