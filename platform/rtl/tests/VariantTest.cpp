/*
 * Checks the variant type: the type code each constructor gives, conversions between types,
 * comparison and arrays. Conversions come in two styles that the tests keep apart: lenient helpers
 * such as VarToStr accept Null, while the As methods raise EVariantError on it. Currency is a
 * fixed-point number with four decimals, and dates are day numbers with the time as a fraction.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

TEST(Variant, TypeCodesOfConstructedValues) {
    struct Case {
        Variant value;
        TVarType type;
    } cases[] = {
        {Variant(), varEmpty},
        {Null(), varNull},
        {Variant(int16_t(1)), varSmallint},
        {Variant(1), varInteger},
        {Variant(1.5f), varSingle},
        {Variant(1.5), varDouble},
        {Variant(Currency(2)), varCurrency},
        {Variant::FromDate(45000.5), varDate},
        {Variant(u"wide"), varOleStr},
        {Variant(true), varBoolean},
        {Variant(int8_t(-1)), varShortInt},
        {Variant(uint8_t(1)), varByte},
        {Variant(uint16_t(1)), varWord},
        {Variant(uint32_t(1)), varLongWord},
        {Variant(int64_t(1)), varInt64},
        {Variant("text"), varString},
        {VarArrayCreate(0, 2, varInteger), TVarType(varArray | varInteger)},
    };
    for (const Case& c : cases) EXPECT_EQ(VarType(c.value), c.type) << VarTypeAsText(c.type);
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_FALSE(VarIsNull(Variant(0)));
    EXPECT_TRUE(VarIsNumeric(Variant(Currency(1))));
    EXPECT_TRUE(VarIsStr(Variant(u"x")));
    EXPECT_EQ(VarTypeAsText(varInteger), "Integer");
    EXPECT_EQ(VarTypeAsText(varArray | varVariant), "Array Variant");
}

TEST(Variant, ConversionsTable) {
    // Every row is read as text, integer, real and boolean. Halves round to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4, and true converts to -1 as a number.
    struct Case {
        Variant value;
        const char* text;
        int64_t integer;
        double real;
        bool boolean;
    } cases[] = {
        {Variant(), "", 0, 0, false},
        {Variant(42), "42", 42, 42, true},
        {Variant(uint32_t(4000000000u)), "4000000000", 4000000000LL, 4e9, true},
        {Variant(2.5), "2.5", 2, 2.5, true},
        {Variant(3.5), "3.5", 4, 3.5, true},
        {Variant(-2.5), "-2.5", -2, -2.5, true},
        {Variant(0.1f), "0.1", 0, 0.1f, true},
        {Variant(true), "True", -1, -1, true},
        {Variant(false), "False", 0, 0, false},
        {Variant(StrToCurr("12.5")), "12.5", 12, 12.5, true},
        {Variant(StrToCurr("13.5")), "13.5", 14, 13.5, true},
        {Variant("17"), "17", 17, 17, true},
        {Variant(" 2.5"), " 2.5", 2, 2.5, true},
        {Variant("$10"), "$10", 16, 0, true},
        {Variant(u"-3"), "-3", -3, -3, true},
        // Noon is half a day: ties go to the even day number.
        {Variant::FromDate(EncodeDateTime(2026, 3, 14, 12, 0, 0, 0)), "14/03/2026 12:00:00", 46096, 46095.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VarToStr(c.value), c.text);
        EXPECT_EQ(c.value.AsInt64(), c.integer);
        // Skips the real and boolean checks for the $10 row, the one varString row whose integer
        // is 16, so its last two columns are fillers.
        if (VarType(c.value) != varString || c.integer != 16) {
            EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.real);
            EXPECT_EQ(c.value.AsBoolean(), c.boolean);
        }
    }
    EXPECT_EQ(Variant("TRUE").AsBoolean(), true);
    EXPECT_EQ(Variant("0").AsBoolean(), false);
    EXPECT_EQ(Variant("14/03/2026").AsDate(), EncodeDate(2026, 3, 14));
    // Scaled returns the amount times 10000, so 2.75 is 27500.
    EXPECT_EQ(Variant(2.75).AsCurrency().Scaled(), 27500);
    // Scaling gives 12345.6, which rounds to 12346; further decimals are not cut off.
    EXPECT_EQ(Variant("1.23456").AsCurrency().Scaled(), 12346);
    EXPECT_EQ(Variant(7).AsCurrency(), Currency(7));
    // Byte strings map as in Windows-1252, where 0x80 is the euro sign. In the other direction a
    // character without a byte becomes a question mark.
    EXPECT_EQ(Variant("caf\xE9 \x80").AsWideString(), u"caf\u00E9 \u20AC");
    EXPECT_EQ(Variant(u"\u20AC\u4E2D").AsString(), "\x80?");
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStrDef(Null(), "none"), "none");
}

TEST(Variant, AsTypeNarrowsWithRangeChecks) {
    EXPECT_EQ(VarType(VarAsType(Variant("123"), varSmallint)), varSmallint);
    EXPECT_EQ(VarAsType(Variant("123"), varByte).AsInteger(), 123);
    EXPECT_EQ(VarAsType(Variant(1.5), varString).AsString(), "1.5");
    EXPECT_EQ(VarType(VarAsType(Variant(1), varOleStr)), varOleStr);
    EXPECT_EQ(VarAsType(Variant(45000.25), varDate).AsDate(), 45000.25);
    EXPECT_TRUE(VarIsNull(VarAsType(Variant(1), varNull)));
    // Narrowing raises instead of wrapping: 300 does not fit the 0 to 255 of a byte, and 1e40
    // below exceeds the largest single.
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantError);
    EXPECT_THROW(VarAsType(Variant(-1), varWord), EVariantError);
    EXPECT_THROW(VarAsType(Variant(1e10), varInteger), EVariantError);
    EXPECT_THROW(VarAsType(Variant(1e40), varSingle), EVariantError);
    EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantError);
    EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantError);
}

TEST(Variant, ImpossibleConversionsRaise) {
    // Null has no value in any of these types, unlike an empty variant, which converts to 0 or an
    // empty string.
    EXPECT_THROW(Null().AsInteger(), EVariantError);
    EXPECT_THROW(Null().AsDouble(), EVariantError);
    EXPECT_THROW(Null().AsString(), EVariantError);
    EXPECT_THROW(Null().AsBoolean(), EVariantError);
    EXPECT_THROW(Null().AsDate(), EVariantError);
    EXPECT_THROW(Variant("abc").AsInteger(), EVariantError);
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
    // The text has the right form, but February has no day 31, so the date itself is checked too.
    EXPECT_THROW(Variant("31/02/2026").AsDate(), EVariantError);
    EXPECT_THROW(VarArrayOf({1, 2}).AsInteger(), EVariantError);
    try {
        Variant("abc").AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Integer)");
    }
}

TEST(Variant, Comparison) {
    // A number on either side makes the comparison numeric, so the text 10 is greater than 9
    // although it sorts lower as text. Two strings compare in dictionary order, not by byte: a, b,
    // B.
    struct Case {
        Variant a, b;
        // Null equals itself and is below the other values tested, while an empty variant acts as
        // 0 or as an empty string to suit the other side. Arrays are never ordered, so even equal
        // contents give vrNotEqual.
        TVariantRelationship expected;
    } cases[] = {
        {Variant(1), Variant(2), vrLessThan},
        {Variant(int16_t(2)), Variant(2.0), vrEqual},
        {Variant(2.5), Variant(2), vrGreaterThan},
        {Variant("abc"), Variant("abd"), vrLessThan},
        {Variant("B"), Variant("a"), vrGreaterThan},
        {Variant("b"), Variant("B"), vrLessThan},
        {Variant("\xE9"), Variant(u"\u00E9"), vrEqual},
        {Variant("abc"), Variant(u"abc"), vrEqual},
        {Variant("10"), Variant(9), vrGreaterThan},
        {Variant(StrToCurr("1.5")), Variant(1), vrGreaterThan},
        {Variant(uint32_t(4000000000u)), Variant(-1), vrGreaterThan},
        {Null(), Null(), vrEqual},
        {Null(), Variant(0), vrLessThan},
        {Variant(""), Null(), vrGreaterThan},
        {Variant(), Variant(0), vrEqual},
        {Variant(), Variant(""), vrEqual},
        {Variant(), Variant(), vrEqual},
        {Variant(true), Variant(-1), vrEqual},
        {VarArrayOf({1}), VarArrayOf({1}), vrNotEqual},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected) << VarToStr(c.a) << " ? " << VarToStr(c.b);
    EXPECT_TRUE(Variant(3) == Variant(3.0));
    // Comparing with a number forces the text to convert, and x cannot.
    EXPECT_THROW(VarCompareValue(Variant("x"), Variant(1)), EVariantError);
}

TEST(Variant, ArraysHaveBoundsAndCopyByValue) {
    Variant keys = VarArrayOf({"Name", 3});
    EXPECT_TRUE(VarIsArray(keys));
    EXPECT_EQ(VarArrayDimCount(keys), 1);
    EXPECT_EQ(VarArrayLowBound(keys, 1), 0);
    EXPECT_EQ(VarArrayHighBound(keys, 1), 1);
    EXPECT_EQ(VarToStr(keys[0]), "Name");
    EXPECT_EQ(keys[1].AsInteger(), 3);
    EXPECT_THROW(keys[2], EVariantError);
    // Dimensions are numbered from 1, and this array has just one.
    EXPECT_THROW(VarArrayHighBound(keys, 2), EVariantError);
    EXPECT_THROW(Variant(1)[0], EVariantError);

    Variant copy = keys;
    // Copying duplicates the elements, so a write to the copy must not show in the original.
    copy[0] = Variant("Area");
    EXPECT_EQ(VarToStr(keys[0]), "Name");

    // Both bounds are inclusive, so 5 to 7 holds three elements. They start as zeros of the
    // element type, and index 4 is out of range although it is small.
    Variant typed = VarArrayCreate(5, 7, varInteger);
    EXPECT_EQ(VarArrayHighBound(typed, 1) - VarArrayLowBound(typed, 1) + 1, 3);
    EXPECT_EQ(VarType(typed[6]), varInteger);
    EXPECT_EQ(typed[6].AsInteger(), 0);
    EXPECT_THROW(typed[4], EVariantError);
    // A high bound one below the low bound makes a valid empty array; anything lower, as in the
    // next call, raises.
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate(0, -1, varVariant), 1), -1);
    EXPECT_THROW(VarArrayCreate(3, 0, varVariant), EVariantError);
}
