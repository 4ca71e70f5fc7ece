/*
 * Checks the conversion of raw values between engine types through CastBuffer. The helpers build a
 * source and an expected value as a type with its stored bytes, Cast runs the conversion and
 * copies the result out, and the tests compare bytes. A table covers conversions that work,
 * another covers those that must fail with a given code, and further tests cover the locale
 * settings and memos, which carry no terminator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKVariant.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A typed value as bytes, for the cast matrix.
struct TTyped {
    uint8_t type;
    // The stored form, including the terminator for text built by Text and WideText.
    std::vector<uint8_t> bytes;
};

template <class T>
TTyped Typed(uint8_t type, T value) {
    // Copies the value in the machine's own layout, so a comparison of bytes is also a comparison
    // of width.
    TTyped t{type, std::vector<uint8_t>(sizeof(T))};
    std::memcpy(t.bytes.data(), &value, sizeof(T));
    return t;
}

TTyped Text(const char* text, uint8_t type = bftString) {
    // The extra element takes in the terminator, which counts as part of a text's stored size.
    // This is why casting "ab" to a blob yields three bytes.
    return {type, std::vector<uint8_t>(text, text + std::strlen(text) + 1)};
}

TTyped WideText(const char16_t* text, uint8_t type = bftWideString) {
    size_t n = std::char_traits<char16_t>::length(text) + 1;
    // n counts 16-bit characters with the terminator, hence the doubling for bytes.
    TTyped t{type, std::vector<uint8_t>(n * 2)};
    std::memcpy(t.bytes.data(), text, n * 2);
    return t;
}

TTyped Stamp(int32_t day, int32_t ms) { return Typed(bftDateTime, TOAKTimeStamp{day, ms}); }

TTyped Cast(const TTyped& source, uint8_t destType) {
    int32_t size = 0;
    // The block returned belongs to the caller. Its bytes are copied before FreeBlock releases it.
    // If CastBuffer raises an error there is no block to free, and the error passes on to
    // NativeErrorOf.
    void* block =
        CastBuffer(source.bytes.data(), static_cast<int32_t>(source.bytes.size()), source.type, destType, size);
    TTyped result{destType, std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size)};
    OAKMemoryManager().FreeBlock(block);
    return result;
}

std::string Describe(const TTyped& t) {
    std::string out = std::to_string(t.type) + ":";
    for (uint8_t b : t.bytes) out += " " + std::to_string(b);
    return out;
}

}  // namespace

// Integer targets keep the low bits: "70000" as SMALLINT is 70000 - 65536 = 4464, and day 732387
// is 11491 after taking off 11 times 65536. Fractions are cut towards zero, so -2.9 gives -2. A
// LOGICAL made from another type is 0 or 0xFFFF, and "yes" counts as false, but a stored LOGICAL
// of 7 reads as 1. The split literal "\x80" "1" keeps the digit out of the hex escape.
TEST(OAKCastBuffer, Matrix) {
    struct Case {
        TTyped source;
        TTyped expected;
    };
    // A number becomes a day and a part of the day: 693594.75 is day 693594 and 0.75 * 86400000 =
    // 64800000 ms. For a time, whole days are dropped, so 100000000.5 leaves 13600000. OAKNoDate
    // adds no days, so half a day without a date is 0.5. Four milliseconds are lost in CURRENCY,
    // which keeps four decimals. A missing date and a time of 0 both turn into empty text and into
    // false.
    const Case cases[] = {
        {Text("12.5"), Typed(bftFloat, 12.5)},
        {Text("12.5"), Typed(bftSingle, 12.5f)},
        {Text("2006-03-17"), Typed(bftDate, int32_t(732387))},
        {Text("2006-03-17"), Stamp(732387, 0)},
        {Text("2006-03-17 06:00:00"), Stamp(732387, 21600000)},
        {Text("12:00:00"), Typed(bftTime, int32_t(43200000))},
        {Text("yes"), Typed(bftLogical, uint16_t(0))},
        {Text("tRuE"), Typed(bftLogical, uint16_t(0xFFFF))},
        {Text("1"), Typed(bftLogical, uint16_t(0xFFFF))},
        {Text("-2"), Typed(bftByte, uint8_t(254))},
        {Text("70000"), Typed(bftSmallInt, int16_t(4464))},
        {Text("5000000000"), Typed(bftLargeInt, int64_t(5000000000))},
        {Text("ab"), {bftBlob, {'a', 'b', 0}}},
        {WideText(u"ab"), {bftBlob, {'a', 0, 'b', 0, 0, 0}}},
        {Text("\xE9t\xE9"), WideText(u"\u00e9t\u00e9")},
        {WideText(u"\u20ac1"), Text("\x80"
                                    "1")},
        {Text("3.5"), Typed(bftCurrency, 3.5)},
        {Typed(bftInteger, int32_t(-1)), Typed(bftWord, uint16_t(65535))},
        {Typed(bftInteger, int32_t(-1)), Typed(bftCardinal, uint32_t(4294967295u))},
        {Typed(bftWord, uint16_t(65535)), Typed(bftSmallInt, int16_t(-1))},
        {Typed(bftCardinal, uint32_t(4294967295u)), Text("4294967295")},
        {Typed(bftCardinal, uint32_t(4294967295u)), Typed(bftFloat, 4294967295.0)},
        {Typed(bftLargeInt, int64_t(-5000000000)), Text("-5000000000")},
        {Typed(bftInteger, int32_t(7)), Stamp(7, 0)},
        {Typed(bftInteger, int32_t(0)), Typed(bftLogical, uint16_t(0))},
        {Typed(bftShortInt, int8_t(-3)), Typed(bftLogical, uint16_t(0xFFFF))},
        {Typed(bftFloat, 693594.75), Stamp(693594, 64800000)},
        {Typed(bftFloat, -2.9), Typed(bftInteger, int32_t(-2))},
        {Typed(bftFloat, 100000000.5), Typed(bftTime, int32_t(13600000))},
        {Typed(bftFloat, 0.0), Typed(bftLogical, uint16_t(0))},
        {Typed(bftSingle, 2.5f), Typed(bftFloat, 2.5)},
        {Typed(bftFloat, 2.5), Typed(bftCurrency, 2.5)},
        {Stamp(693594, 64800000), Typed(bftFloat, 693594.75)},
        {Stamp(693594, 64800000), Typed(bftDate, int32_t(693594))},
        {Stamp(693594, 64800000), Typed(bftTime, int32_t(64800000))},
        {Stamp(693594, 4), Typed(bftCurrency, 693594.0)},
        {Stamp(OAKNoDate, 43200000), Typed(bftFloat, 0.5)},
        {Stamp(OAKNoDate, 0), Text("")},
        {Stamp(OAKNoDate, 0), Typed(bftLogical, uint16_t(0))},
        {Typed(bftTime, int32_t(0)), Text("")},
        {Typed(bftTime, int32_t(0)), Typed(bftLogical, uint16_t(0))},
        {Typed(bftTime, int32_t(5)), Stamp(OAKNoDate, 5)},
        {Typed(bftTime, int32_t(5)), Typed(bftDate, int32_t(5))},
        {Typed(bftDate, int32_t(OAKNoDate)), Text("")},
        {Typed(bftDate, int32_t(OAKNoDate)), Typed(bftLogical, uint16_t(0))},
        {Typed(bftDate, int32_t(86400001)), Typed(bftTime, int32_t(1))},
        {Typed(bftDate, int32_t(732387)), Stamp(732387, 0)},
        {Typed(bftDate, int32_t(732387)), Typed(bftSmallInt, int16_t(11491))},
        {Typed(bftLogical, uint16_t(1)), Text("True")},
        {Typed(bftLogical, uint16_t(0)), WideText(u"False")},
        {Typed(bftLogical, uint16_t(7)), Typed(bftInteger, int32_t(1))},
        {Typed(bftLogical, uint16_t(7)), Typed(bftFloat, 1.0)},
        {Typed(bftCurrency, -2.75), Typed(bftInteger, int32_t(-2))},
        {Typed(bftCurrency, 0.0), Typed(bftLogical, uint16_t(0))},
        {Typed(bftCurrency, 1.25), Text("1.25")},
        {Text("abc"), Text("abc")},
        {Text("abc", bftChar), Text("abc")},
        {WideText(u"abc", bftWideChar), Text("abc")},
    };
    for (const Case& c : cases) {
        TTyped result = Cast(c.source, c.expected.type);
        // Comparing bytes also checks the result's size and its terminator, which a comparison of
        // values would let pass.
        EXPECT_EQ(result.bytes, c.expected.bytes)
            << Describe(c.source) << " -> " << Describe(c.expected) << " gave " << Describe(result);
    }
}

TEST(OAKCastBuffer, DatesAndFloatsFollowTheLocaleFormats) {
    // The format settings are shared by the process, so they are saved here and put back at the
    // end. The checks use EXPECT, which carries on after a failed check and so still reaches the
    // restore.
    TFormatSettings saved = FormatSettings();
    EXPECT_EQ(Cast(Typed(bftDate, int32_t(732387)), bftString).bytes, Text("17/03/2006").bytes);
    EXPECT_EQ(Cast(Text("17/03/2006"), bftDate).bytes, Typed(bftDate, int32_t(732387)).bytes);
    EXPECT_EQ(Cast(Typed(bftFloat, 12.5), bftString).bytes, Text("12.5").bytes);
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ShortDateFormat = "mm/dd/yyyy";
    EXPECT_EQ(Cast(Text("12.5"), bftFloat).bytes, Typed(bftFloat, 12.5).bytes) << "parsing always takes '.'";
    // Writing follows the locale's separator even though reading does not, so with ',' the text
    // written here differs from the form that was just parsed.
    EXPECT_EQ(Cast(Typed(bftFloat, 12.5), bftString).bytes, Text("12,5").bytes);
    // Narrow text in year-month-day order is understood whatever ShortDateFormat says.
    EXPECT_EQ(Cast(Text("2006-03-17"), bftDate).bytes, Typed(bftDate, int32_t(732387)).bytes);
    EXPECT_EQ(NativeErrorOf([] { Cast(WideText(u"2006-03-17"), bftDate); }), 30051)
        << "wide text goes through the locale parse only";
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',') << "the shared settings are left alone";
    FormatSettings() = saved;
}

TEST(OAKCastBuffer, Failures) {
    struct Case {
        TTyped source;
        uint8_t dest;
        int32_t code;
    };
    // Two codes are told apart: 30052 means that there is no conversion between the two types, and
    // 30051 that there is one but this value cannot take it, such as month 13 or 1e300 for a
    // SINGLE. An integer that is too large wraps, but a float outside the integer range is an
    // error. A time without a date has no text form, while no date with time 0 gives empty text.
    const Case cases[] = {
        {{bftBlob, {1, 2}}, bftString, 30052},
        {Text("x"), bftMemo, 30052},
        {Text("x"), bftWideMemo, 30052},
        {Typed(bftInteger, int32_t(1)), bftBytes, 30052},
        {Typed(bftInteger, int32_t(1)), bftBlob, 30052},
        {Typed(bftDate, int32_t(1)), bftBlob, 30052},
        {Typed(bftLogical, uint16_t(1)), bftDate, 30052},
        {Typed(bftLogical, uint16_t(1)), bftCurrency, 30052},
        {Typed(bftCurrency, 1.0), bftDateTime, 30052},
        {Typed(bftInteger, int32_t(1)), 0, 30052},
        {Typed(bftInteger, int32_t(1)), 25, 30052},
        {Text("abc"), bftInteger, 30051},
        {Text("2006-13-01"), bftDate, 30051},
        {Text("1e300"), bftSingle, 30051},
        {Typed(bftFloat, 1e30), bftInteger, 30051},
        {Typed(bftFloat, double(NAN)), bftLargeInt, 30051},
        {Stamp(OAKNoDate, 5), bftString, 30051},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeErrorOf([&] { Cast(c.source, c.dest); }), c.code)
            << Describe(c.source) << " -> " << int(c.dest);
    int32_t size;
    EXPECT_EQ(NativeErrorOf([&] { CastBuffer(nullptr, -1, bftInteger, bftString, size); }), 30140);
}

TEST(OAKCastBuffer, MemoSourcesUseTheirSize) {
    const char memo[] = {'1', '2', '3'};
    int32_t size = 0;
    // The size passed is 2 although three digits are there, so the result must be 12. Reading on
    // to a terminator would run past the array.
    void* block = CastBuffer(memo, 2, bftMemo, bftInteger, size);
    int32_t value;
    std::memcpy(&value, block, 4);
    EXPECT_EQ(value, 12);
    OAKMemoryManager().FreeBlock(block);

    TOAKVariant v;
    v.SetData(memo, 3, true, bftMemo);
    v.CastTo(bftString);
    // The string form gains a terminator, so three bytes of memo become a size of 4.
    EXPECT_EQ(v.GetSize(), 4);
    EXPECT_EQ(v.GetAsString(), "123");
}
