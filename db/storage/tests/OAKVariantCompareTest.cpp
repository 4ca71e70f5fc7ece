/*
 * Checks how two values of possibly different types are brought together: first the choice of a
 * common type, then the comparison of raw buffers, then the comparison of TOAKVariant values. The
 * type chosen depends on the order of the operands and on whether they are compared or computed
 * with. Raw comparison returns cmp codes with separate ones for nulls, and the variant comparison
 * can fold those into plain less, equal and greater.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "db/storage/OAKVariant.h"
#include "testing/db/OAKTestUtil.h"

TEST(OAKOperatorResultType, AsymmetriesAndComparisons) {
    struct Case {
        uint8_t left, right;
        bool comparison;
        uint8_t expected;
    };
    // The order of the operands matters: SHORTINT with WORD gives WORD, but WORD with SHORTINT
    // gives INTEGER. The comparison flag matters too: text with a date stays text for arithmetic
    // and becomes a date for comparing. A result of 0 means that the pair has no common type,
    // which is returned and not raised, even for the type codes 0 and 25.
    const Case cases[] = {
        {bftShortInt, bftWord, false, bftWord},
        {bftWord, bftShortInt, false, bftInteger},
        {bftInteger, bftCardinal, false, bftLargeInt},
        {bftCardinal, bftInteger, false, bftLargeInt},
        {bftSmallInt, bftCardinal, false, bftCardinal},
        {bftCardinal, bftSmallInt, false, bftLargeInt},
        {bftInteger, bftCurrency, false, bftCurrency},
        {bftCurrency, bftShortInt, false, bftShortInt},
        {bftWideChar, bftString, false, bftWideChar},
        {bftString, bftWideMemo, false, bftWideString},
        {bftString, bftDate, false, bftString},
        {bftString, bftDate, true, bftDate},
        {bftDateTime, bftWideString, true, bftDateTime},
        {bftDate, bftTime, false, bftDateTime},
        {bftMemo, bftMemo, true, bftChar},
        {bftLogical, bftLogical, false, bftLogical},
        {bftBlob, bftBlob, false, 0},
        {bftBytes, bftString, false, 0},
        {bftInteger, bftVarBytes, false, 0},
        {0, bftInteger, false, 0},
        {25, bftInteger, false, 0},
        {bftDate, bftLogical, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOperatorResultType(c.left, c.right, c.comparison), c.expected)
            << int(c.left) << " " << int(c.right) << " " << c.comparison;
    EXPECT_EQ(GetAdvancedOperatorResultType(aftAutoInc, aftSmallInt, false), aftAutoInc) << "the left type wins";
    EXPECT_EQ(GetAdvancedOperatorResultType(aftSmallInt, aftGuid, false), aftGuid);
    // Neither 32-bit type can hold the full range of the other, so the pair widens to 64 bits.
    EXPECT_EQ(GetAdvancedOperatorResultType(aftInteger, aftCardinal, false), aftLargeInt);
}

TEST(OAKCompareBuffers, CodesAndTypes) {
    int32_t one = 1, two = 2;
    EXPECT_EQ(CompareBuffers(&one, &two, bftInteger, bftInteger, false, false, -1, false, 0x400), cmpLess);
    EXPECT_EQ(CompareBuffers(&two, &one, bftInteger, bftInteger, false, false, -1, false, 0x400), cmpGreater);
    EXPECT_EQ(CompareBuffers(&one, &one, bftInteger, bftInteger, false, false, -1, false, 0x400), cmpEqual);
    // The null flags after the types choose the null codes. CompareBuffersInt reduces the outcome
    // to a sign, where a null sorts before a value.
    EXPECT_EQ(CompareBuffers(nullptr, &one, bftInteger, bftInteger, true, false, -1, false, 0x400), cmpFirstNull);
    EXPECT_EQ(CompareBuffers(&one, nullptr, bftInteger, bftInteger, false, true, -1, false, 0x400), cmpSecondNull);
    EXPECT_EQ(CompareBuffers(nullptr, nullptr, bftInteger, bftInteger, true, true, -1, false, 0x400), cmpBothNull);
    EXPECT_EQ(CompareBuffersInt(nullptr, &one, bftInteger, bftInteger, true, false, -1, false, 0x400), -1);
    EXPECT_EQ(CompareBuffersInt(&two, &one, bftInteger, bftInteger, false, false, -1, false, 0x400), 1);

    // Read as a signed 32-bit number this would be -294967296 and sort below 1.
    uint32_t big = 4000000000u;
    uint32_t small = 1;
    EXPECT_EQ(CompareBuffers(&big, &small, bftCardinal, bftCardinal, false, false, -1, false, 0x400), cmpGreater);
    // The 16-bit value has to be widened with its sign; as 65535 it would come out above 1.
    int16_t minusOne = -1;
    EXPECT_EQ(CompareBuffers(&minusOne, &one, bftSmallInt, bftInteger, false, false, -1, false, 0x400), cmpLess);
    // NaN is neither less nor greater than a number, and the comparison reports that as equal.
    double nan = NAN, x = 1.0;
    EXPECT_EQ(CompareBuffers(&nan, &x, bftFloat, bftFloat, false, false, -1, false, 0x400), cmpEqual);
    // The day decides first and the milliseconds just break a tie: {5, 100} is above {4, 900}
    // although its time is smaller.
    TOAKTimeStamp a{5, 100}, b{5, 200}, c{4, 900};
    EXPECT_EQ(CompareBuffers(&a, &b, bftDateTime, bftDateTime, false, false, -1, false, 0x400), cmpLess);
    EXPECT_EQ(CompareBuffers(&a, &c, bftDateTime, bftDateTime, false, false, -1, false, 0x400), cmpGreater);
    uint16_t t = 1, f = 0;
    EXPECT_EQ(CompareBuffers(&f, &t, bftLogical, bftLogical, false, false, -1, false, 0x400), cmpLess);

    // Day 732387 is 2006-03-17, counted with 0001-01-01 as day 1.
    int32_t day = 732387;
    EXPECT_EQ(CompareBuffers("2006-03-17", &day, bftString, bftDate, false, false, -1, false, 0x400), cmpEqual)
        << "text meets a date as a date";
    EXPECT_EQ(CompareBuffers("abc", "ABC", bftString, bftString, false, false, -1, true, 0x400), cmpEqual);
    // Lower case sorts before upper case here. Plain byte order would say the opposite, since 'a'
    // is 0x61 and 'A' is 0x41.
    EXPECT_EQ(CompareBuffers("abc", "ABC", bftString, bftString, false, false, -1, false, 0x400), cmpLess);
    EXPECT_EQ(CompareBuffers(u"abd", u"abc", bftWideString, bftWideString, false, false, 2, false, 0x400), cmpEqual);
    EXPECT_EQ(CompareBuffers(u"abd", "abc", bftWideString, bftString, false, false, -1, false, 0x400), cmpGreater);

    EXPECT_EQ(NativeErrorOf([&] { CompareBuffers(&one, "x", bftInteger, bftBytes, false, false, -1, false, 0x400); }),
              30044);
    // Equal types are no guarantee of a comparison: two blobs are refused, with another code than
    // a pair that has no common type.
    EXPECT_EQ(NativeErrorOf([&] { CompareBuffers("ab", "ab", bftBlob, bftBlob, false, false, -1, false, 0x400); }),
              30047);
    // A null pointer must come with its null flag; without the flag it is an error and not a null
    // value.
    EXPECT_EQ(
        NativeErrorOf([&] { CompareBuffers(nullptr, &one, bftInteger, bftInteger, false, false, -1, false, 0x400); }),
        30140);
}

TEST(OAKCompareBuffers, VariantCompare) {
    TOAKVariant null(bftInteger), five, abc, ab, memo;
    five.SetAsInteger(5);
    // The second argument asks for the separate null codes. Without it a null counts as lower than
    // a value and equal to another null.
    EXPECT_EQ(null.Compare(five, false, false, false), cmpLess);
    EXPECT_EQ(null.Compare(five, true, false, false), cmpFirstNull);
    EXPECT_EQ(five.Compare(null, false, false, false), cmpGreater);
    EXPECT_EQ(null.Compare(null, false, false, false), cmpEqual);
    EXPECT_EQ(null.Compare(null, true, false, false), cmpBothNull);
    abc.SetAsString("abc");
    ab.SetAsString("ab");
    // With the third argument true the comparison stops after the two characters of "ab", so the
    // extra "c" does not count.
    EXPECT_EQ(abc.Compare(ab, false, true, false), cmpEqual);
    EXPECT_EQ(abc.Compare(ab, false, false, false), cmpGreater);
    const char text[] = {'a', 'b', 'c'};
    // The memo has no terminator, so its size of 3 must bound the reading.
    memo.SetData(text, 3, true, bftMemo);
    EXPECT_EQ(memo.Compare(abc, false, false, false), cmpEqual) << "a memo compares over its own size";
    EXPECT_EQ(memo.Compare(ab, false, false, false), cmpGreater);

    TOAKVariant date, stringDate;
    date.SetAsEngineDate(732387);
    stringDate.SetAsString("2006-03-17");
    EXPECT_EQ(stringDate.Compare(date, false, false, false), cmpEqual);
    // Unlike the comparison just above, Add does not turn the text into a date.
    stringDate.Add(date);
    EXPECT_EQ(stringDate.GetBaseType(), bftString) << "arithmetic of text and a date stays text";
}
