/*
 * Checks TOAKVariant, a value with an engine type and a data block that it either owns or shares
 * with someone else. The tests cover value sizes, null and ownership rules, typed reading and
 * writing, arithmetic, the form stored in a stream, and the exchange with the runtime's Variant. A
 * type once set stays through later setters, which convert to it, so tests that reuse a value call
 * Clear to give it another type or none.
 */
#include "db/storage/OAKVariant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Variant.h"

TEST(OAKVariant, ValueSizes) {
    // Each entry is type, length and expected size. Text adds a terminator, so 5 characters take 6
    // bytes, or (5 + 1) * 2 = 12 when wide. BYTES and VARBYTES take the length as it is, and for a
    // fixed-size type such as SHORTINT the length of 9 has no effect.
    const std::tuple<uint8_t, int32_t, int32_t> cases[] = {
        {bftChar, 5, 6},     {bftWideChar, 5, 12}, {bftString, 0, 1},   {bftWideString, 3, 8}, {bftShortInt, 9, 1},
        {bftSmallInt, 0, 2}, {bftInteger, 0, 4},   {bftLargeInt, 0, 8}, {bftByte, 0, 1},       {bftWord, 0, 2},
        {bftCardinal, 0, 4}, {bftSingle, 0, 4},    {bftFloat, 0, 8},    {bftExtended, 0, 10},  {bftDate, 0, 4},
        {bftTime, 0, 4},     {bftDateTime, 0, 8},  {bftBlob, 0, 10},    {bftMemo, 0, 10},      {bftWideMemo, 0, 10},
        {bftLogical, 0, 2},  {bftCurrency, 0, 8},  {bftBytes, 16, 16},  {bftVarBytes, 7, 7}};
    for (auto [type, length, size] : cases) EXPECT_EQ(GetDataTypeValueSize(type, length), size) << int(type);
    EXPECT_EQ(NativeErrorOf([] { GetDataTypeValueSize(0, 0); }), 30050);
    EXPECT_EQ(NativeErrorOf([] { GetDataTypeValueSize(25, 0); }), 30050);
    EXPECT_EQ(NativeErrorOf([] { GetDataTypeValueSize(bftString, -1); }), 10604);
    // One more character for the terminator and the doubling no longer fit 32 bits, so the size is
    // refused instead of wrapping.
    EXPECT_EQ(NativeErrorOf([] { GetDataTypeValueSize(bftWideString, INT32_MAX); }), 10604);
}

TEST(OAKVariant, NullAndOwnership) {
    TOAKVariant value(bftInteger);
    EXPECT_TRUE(value.IsNull());
    value.SetAsString("");
    EXPECT_TRUE(value.IsNull()) << "an empty string leaves the value null";
    EXPECT_EQ(value.GetAsString(), "");
    // A null reads as empty text but cannot be read as an integer.
    EXPECT_EQ(NativeErrorOf([&] { value.GetAsInteger(); }), 30016);
    value.SetAsString("12");
    EXPECT_EQ(value.GetBaseType(), bftInteger) << "the type is sticky";
    EXPECT_EQ(value.GetAsInteger(), 12);
    value.SetNull();
    EXPECT_TRUE(value.IsNull());
    value.SetAsInteger(7);
    EXPECT_EQ(value.GetAsInteger(), 7);

    TOAKVariant untyped;
    untyped.SetAsInteger(5);
    EXPECT_EQ(untyped.GetBaseType(), bftInteger);

    TOAKVariant shared;
    // With false the target points at the source's block, so the source must live on unchanged for
    // as long as the target is used. With true it gets a block of its own.
    shared.Assign(untyped, false);
    EXPECT_FALSE(shared.GetOwned());
    EXPECT_EQ(shared.GetDataPointer(), untyped.GetDataPointer());
    TOAKVariant copy;
    copy.Assign(untyped, true);
    EXPECT_TRUE(copy.GetOwned());
    EXPECT_NE(copy.GetDataPointer(), untyped.GetDataPointer());
    EXPECT_EQ(copy.GetAsInteger(), 5);

    // A copy into a block of its size takes the value's type and bytes, and stays apart from the source.
    copy.Clear(bftSingle);
    // A SINGLE takes four bytes like an INTEGER, so the Assign below can reuse the block. It also
    // replaces the type, which a setter would have kept.
    copy.SetAsSingle(1.5f);
    ASSERT_EQ(copy.GetSize(), 4);
    const uint8_t* block = copy.GetDataPointer();
    copy.Assign(untyped, true);
    EXPECT_EQ(copy.GetDataPointer(), block);
    EXPECT_EQ(copy.GetBaseType(), bftInteger);
    EXPECT_EQ(copy.GetAsInteger(), 5);
    untyped.SetAsInteger(6);
    EXPECT_EQ(copy.GetAsInteger(), 5);

    int32_t external = 99;
    TOAKVariant view;
    view.SetData(&external, 4, false, bftInteger);
    EXPECT_EQ(view.GetAsInteger(), 99);
    // The view does not own the data, so clearing it must let go of the pointer without freeing or
    // changing the variable.
    view.Clear(0);
    EXPECT_EQ(external, 99);
}

TEST(OAKVariant, StringSizesAndGetData) {
    TOAKVariant text;
    text.SetAsString("abc");
    // The size counts the terminator and the string length does not; for wide text the size is in
    // bytes, (3 + 1) * 2 = 8.
    EXPECT_EQ(text.GetSize(), 4);
    EXPECT_EQ(text.GetStringLength(), 3);
    TOAKVariant wide;
    wide.SetAsWideString(u"abc");
    EXPECT_EQ(wide.GetSize(), 8);
    EXPECT_EQ(wide.GetStringLength(), 3);
    EXPECT_EQ(wide.GetAsWideString(), u"abc");

    char buffer[16];
    TOAKVariant empty;
    empty.SetData("", 1, true, bftString);
    // An empty narrow string counts as no value here, but an empty wide string does not. Callers
    // that rely on the result have to allow for the difference.
    EXPECT_FALSE(empty.GetData(buffer, -1));
    TOAKVariant emptyWide;
    emptyWide.SetData(u"", 2, true, bftWideString);
    EXPECT_TRUE(emptyWide.GetData(buffer, -1));
    // Three bytes would hold the letters but not the terminator, so the buffer is refused as too
    // small.
    EXPECT_EQ(NativeErrorOf([&] { text.GetData(buffer, 3); }), 20056);
    EXPECT_TRUE(text.GetData(buffer, 4));
    EXPECT_STREQ(buffer, "abc");
}

TEST(OAKVariant, TypedAccessorsRoundTrip) {
    TOAKVariant v;
    v.SetAsDate(38793.0);
    // Engine days run 693594 ahead of date-time numbers: 38793 is stored as 732387.
    EXPECT_EQ(v.GetAsEngineDate(), 38793 + 693594);
    EXPECT_EQ(v.GetAsDate(), 38793.0);
    v.Clear(0);
    v.SetAsDateTime(38793.25);
    // A quarter of a day is 86400000 / 4 = 21600000 ms.
    EXPECT_EQ(v.GetAsEngineTimeStamp().Time, 21600000);
    EXPECT_DOUBLE_EQ(v.GetAsDateTime(), 38793.25);
    v.Clear(0);
    v.SetAsExtended(1.5L);
    EXPECT_EQ(v.GetSize(), 10);
    EXPECT_EQ(v.GetAsExtended(), 1.5L);
    EXPECT_EQ(v.GetAsDouble(), 1.5);
    v.Clear(0);
    v.SetAsBoolean(true);
    // True is stored as 0xFFFF but reads as the number 1, so stored bytes and converted value must
    // not be mixed up.
    EXPECT_EQ(v.GetAsWord(), 1);
    EXPECT_EQ(v.GetAsString(), "True");
    uint16_t stored;
    std::memcpy(&stored, v.GetDataPointer(), 2);
    EXPECT_EQ(stored, 0xFFFF);
    // Clearing to CARDINAL fixes the type, so -1 is stored with its bits unchanged and reads as
    // 4294967295.
    v.Clear(bftCardinal);
    v.SetAsInteger(-1);
    EXPECT_EQ(v.GetAsCardinal(), 4294967295u);
    EXPECT_EQ(v.GetAsString(), "4294967295");
}

TEST(OAKVariant, ExtendedBytes) {
    // Includes values far outside the range of a double, which a detour through double would turn
    // into 0 or infinity. Negative zero equals zero, so its sign is checked separately.
    for (long double value : {0.0L, -0.0L, 1.0L, -2.5L, 1e-4940L, 1e4000L, 3.14159265358979323846L}) {
        uint8_t bytes[10];
        ExtendedToBytes(value, bytes);
        EXPECT_EQ(ExtendedFromBytes(bytes), value);
        EXPECT_EQ(std::signbit(ExtendedFromBytes(bytes)), std::signbit(value));
    }
    // Little-endian layout: eight bytes of mantissa with its top bit stored explicitly, then sign
    // and exponent. The exponent 0x3FFF is the bias, so this is 1.0 times 2 to the power 0.
    uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(ExtendedFromBytes(one), 1.0L);
    uint8_t bytes[10];
    ExtendedToBytes(INFINITY, bytes);
    EXPECT_TRUE(std::isinf(ExtendedFromBytes(bytes)));
    ExtendedToBytes(NAN, bytes);
    EXPECT_TRUE(std::isnan(ExtendedFromBytes(bytes)));
}

TEST(OAKVariant, Arithmetic) {
    TOAKVariant a, b;
    a.SetAsInteger(2147483647);
    b.SetAsInteger(1);
    a.Add(b);
    EXPECT_EQ(a.GetAsInteger(), -2147483648);
    // Adding wraps to the lowest INTEGER, but negating that value has no valid result and raises
    // an error, unlike SMALLINT below.
    EXPECT_THROW(a.Negate(), EIntOverflow);

    TOAKVariant small(bftSmallInt);
    small.SetAsSmallInt(-32768);
    small.Negate();
    EXPECT_EQ(small.GetAsSmallInt(), -32768) << "SMALLINT wraps";
    TOAKVariant byte(bftByte);
    byte.SetAsByte(5);
    byte.Negate();
    // Modulo 256, the negative of 5 is 251.
    EXPECT_EQ(byte.GetAsByte(), 251);

    // Values of one integer type; a value that shares another's bytes (a record's) leaves them as they were.
    const auto integers = [](int64_t x, int64_t y, char op, bool large) {
        // Runs one operation on two values of the same type; a sign other than '+' or '*' means
        // division. The result is int64_t for both widths, so one lambda serves the two.
        TOAKVariant left, right;
        if (large) {
            left.SetAsInt64(x);
            right.SetAsInt64(y);
        } else {
            left.SetAsInteger(static_cast<int32_t>(x));
            right.SetAsInteger(static_cast<int32_t>(y));
        }
        op == '+' ? left.Add(right) : op == '*' ? left.Multiply(right) : left.Divide(right);
        return large ? left.GetAsInt64() : left.GetAsInteger();
    };
    EXPECT_EQ(integers(7, 6, '*', false), 42);
    // Division cuts towards zero, so -3.5 becomes -3 and not -4.
    EXPECT_EQ(integers(-7, 2, '/', false), -3);
    EXPECT_EQ(integers(5000000000000, 1, '+', true), 5000000000001);
    EXPECT_EQ(integers(INT64_MAX, 1, '+', true), INT64_MIN);
    // The true quotient is one above INT64_MAX. Unlike the addition, this does not wrap but is
    // reported as a division error.
    EXPECT_EQ(NativeErrorOf([&] { integers(INT64_MIN, -1, '/', true); }), 30128);
    int32_t stored = 10;
    TOAKVariant view;
    view.SetData(&stored, 4, false, bftInteger);
    // The sum goes into a block of the view's own, so the shared variable keeps its 10.
    view.Add(b);
    EXPECT_EQ(view.GetAsInteger(), 11);
    EXPECT_EQ(stored, 10);

    TOAKVariant d1, d2;
    d1.SetAsEngineTimeStamp({10, 50000000});
    d2.SetAsEngineTimeStamp({1, 40000000});
    // The times add up to 90000000 ms, which is 86400000 and 3600000 more. The full day is carried
    // over: 10 + 1 + 1 = 12.
    d1.Add(d2);
    EXPECT_EQ(d1.GetAsEngineTimeStamp().Date, 12);
    EXPECT_EQ(d1.GetAsEngineTimeStamp().Time, 3600000);

    TOAKVariant one, zero;
    one.SetAsInteger(1);
    zero.SetAsInteger(0);
    try {
        one.Divide(zero);
        FAIL() << "division by zero not reported";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30128);
        // A search from the end limited to position 0 tests for a prefix, which leaves the rest of
        // the message open.
        EXPECT_EQ(e.GetMessage().rfind("Division error: ", 0), 0u);
    }
    TOAKVariant stamp, noTime;
    stamp.SetAsEngineTimeStamp({10, 5});
    // The day part is 2, yet the time part of 0 is enough to make this a division by zero.
    noTime.SetAsEngineTimeStamp({2, 0});
    EXPECT_EQ(NativeErrorOf([&] { stamp.Divide(noTime); }), 30128);
    TOAKVariant f1, f0;
    f1.SetAsDouble(1.0);
    f0.SetAsDouble(0.0);
    EXPECT_EQ(NativeErrorOf([&] { f1.Divide(f0); }), 30128);

    TOAKVariant t, f;
    t.SetAsBoolean(true);
    f.SetAsBoolean(false);
    f.Multiply(t);
    EXPECT_TRUE(f.GetAsBoolean()) << "LOGICAL operations are an OR";
    f.SetAsBoolean(false);
    f.Negate();
    EXPECT_TRUE(f.GetAsBoolean());

    TOAKVariant s, n;
    s.SetAsString("ab");
    n.SetAsInteger(12);
    // Adding to a string appends the other value as text. The other operations have no meaning for
    // text, and each operation reports an unsupported type with a code of its own.
    s.Add(n);
    EXPECT_EQ(s.GetAsString(), "ab12");
    EXPECT_EQ(NativeErrorOf([&] { s.Multiply(n); }), 30126);
    TOAKVariant blob;
    blob.SetData("xy", 2, true, bftBlob);
    EXPECT_EQ(NativeErrorOf([&] { blob.Add(n); }), 30124);
    EXPECT_EQ(NativeErrorOf([&] { blob.Divide(n); }), 30127);
    TOAKVariant time(bftTime);
    time.SetAsEngineTime(5);
    EXPECT_EQ(NativeErrorOf([&] { time.Negate(); }), 30123);

    TOAKVariant w(bftWord), si(bftShortInt);
    w.SetAsWord(3);
    si.SetAsShortInt(-1);
    // The left value takes on the result type, so -1 + 3 leaves a WORD of 2 in what was a
    // SHORTINT.
    si.Add(w);
    EXPECT_EQ(si.GetBaseType(), bftWord) << "SHORTINT with WORD gives WORD";
    EXPECT_EQ(si.GetAsWord(), 2);
}

TEST(OAKVariant, NullsInArithmetic) {
    TOAKVariant null(bftInteger), five, text, nullText(bftString);
    five.SetAsInteger(5);
    text.SetAsString("x");
    TOAKVariant v;
    v.SetAsInteger(1);
    // A null operand makes a numeric result null, whichever side it is on. Strings are the
    // exception in the lines that follow.
    v.Add(null);
    EXPECT_TRUE(v.IsNull());
    text.Add(null);
    EXPECT_EQ(text.GetAsString(), "x") << "a string keeps its value";
    nullText.Add(five);
    EXPECT_EQ(nullText.GetAsInteger(), 5);
    EXPECT_EQ(nullText.GetBaseType(), bftInteger) << "a null string becomes a copy of the other";
    null.Add(five);
    EXPECT_TRUE(null.IsNull());
    five.Multiply(null);
    EXPECT_TRUE(five.IsNull());
}

TEST(OAKVariant, StoredForm) {
    TOAKMemoryStream stream;
    TOAKVariant null(bftInteger);
    null.SaveToStream(stream);
    // A null is stored as its type and a flag of 0xFF, with no size or data after it.
    EXPECT_EQ(stream.GetSize(), 2);
    EXPECT_EQ(stream.GetMemory()[0], bftInteger);
    EXPECT_EQ(stream.GetMemory()[1], 0xFF);
    TOAKVariant text;
    text.SetAsString("hello");
    text.SaveToStream(stream);
    // The text adds type and flag (2), a four-byte size and six bytes of "hello" with its
    // terminator.
    EXPECT_EQ(stream.GetSize(), 2 + 6 + 6);

    stream.SetPosition(0);
    TOAKVariant loaded;
    // Gives the target a value first, to show that loading a null replaces it.
    loaded.SetAsInteger(3);
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(loaded.IsNull());
    EXPECT_EQ(loaded.GetBaseType(), bftInteger);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.GetAsString(), "hello");
    // Nothing is left to read, so the type byte itself is missing. The table below has other codes
    // for a missing flag and a cut-off size.
    EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(stream); }), 10183);

    struct Damaged {
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    // Each entry starts with a type byte and a null flag. FF FF FF FF reads as a size of -1, and
    // 100 claims far more than the one byte that follows; the size has to be checked before any
    // data is read. The last two entries end before the flag and halfway through the size.
    const Damaged damaged[] = {
        {{30, 255}, 10603},                       // unknown type
        {{3, 7}, 10603},                          // null flag neither 0 nor 255
        {{3, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 10603},  // negative size
        {{3, 0, 100, 0, 0, 0, 'a'}, 10603},       // size beyond the stream
        {{3}, 10184},
        {{3, 0, 1, 0}, 10185},
    };
    for (const Damaged& d : damaged) {
        TOAKMemoryStream bad;
        bad.Write(d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
        bad.SetPosition(0);
        EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(bad); }), d.code);
    }
}

TEST(OAKVariant, VariantExchange) {
    struct Case {
        Variant in;
        uint8_t type;
    };
    // Every value goes into an untyped TOAKVariant, so the type is taken from the Variant and not
    // converted to an earlier one.
    const Case cases[] = {
        {Variant(int16_t(-3)), bftSmallInt},
        {Variant(int32_t(70000)), bftInteger},
        {Variant(2.5f), bftSingle},
        {Variant(2.5), bftFloat},
        {Variant(Currency::FromScaled(12345)), bftCurrency},
        {Variant::FromDate(38793.25), bftDateTime},
        {Variant(u"wide"), bftWideString},
        {Variant(true), bftLogical},
        {Variant(int8_t(-8)), bftShortInt},
        {Variant(uint8_t(200)), bftByte},
        {Variant(uint16_t(60000)), bftWord},
        {Variant(uint32_t(4000000000u)), bftCardinal},
        {Variant(5000000000LL), bftLargeInt},
        {Variant("text"), bftString},
    };
    for (const Case& c : cases) {
        TOAKVariant value;
        value.SetAsVariant(c.in);
        EXPECT_EQ(value.GetBaseType(), c.type) << c.in.VarType();
        Variant out = value.GetAsVariant();
        // Compares values and not Variant types, since the way back may use another type for the
        // same value.
        EXPECT_EQ(VarCompareValue(out, c.in), vrEqual) << c.in.VarType() << " " << VarToStr(out);
    }
    TOAKVariant value;
    value.SetAsInteger(1);
    // A null Variant clears the value set just before, and it comes back out as a null Variant.
    // Arrays on the way in and memos on the way out have no counterpart and raise errors.
    value.SetAsVariant(Variant::Null());
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(VarIsNull(value.GetAsVariant()));
    EXPECT_EQ(NativeErrorOf([&] { value.SetAsVariant(Variant::ArrayOf({Variant(1)})); }), 30113);
    TOAKVariant memo;
    memo.SetData("ab", 2, true, bftMemo);
    EXPECT_EQ(NativeErrorOf([&] { memo.GetAsVariant(); }), 30114);
    TOAKVariant date;
    date.SetAsDate(38793.0);
    EXPECT_EQ(date.GetAsVariant().VarType(), varDouble) << "a DATE travels as its date-time number";
}
