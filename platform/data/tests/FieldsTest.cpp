/*
 * Puts values into one record that has a column for each field class, then reads them back as
 * text, numbers, dates, variants and raw bytes. The fixture opens the table and appends that
 * record before each test, so a test can assign at once. Tests that care about storage post and
 * reopen the table, which makes the values come from the record store and not from the edit
 * buffer. The others look at conversions, display text, events and malformed native data. A last
 * test, outside the fixture, varies the width of a string column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/data/tests/DataFixture.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One record with a column of every field class, in insert mode.
class FieldsTest : public ::testing::Test {
public:
    // The members are public because the lambdas of the conversion test reach them through a
    // FieldsTest reference, which a derived test class could not do with protected ones.
    TMemDataSet Table{nullptr};
    void SetUp() override {
        Table.DefineField("S", ftString, 5);
        Table.DefineField("W", ftWideString, 4);
        Table.DefineField("SI", ftSmallint);
        Table.DefineField("I", ftInteger);
        Table.DefineField("WD", ftWord);
        Table.DefineField("LI", ftLargeint);
        Table.DefineField("AI", ftAutoInc);
        Table.DefineField("B", ftBoolean);
        Table.DefineField("F", ftFloat);
        Table.DefineField("C", ftCurrency);
        Table.DefineField("BCD", ftBCD);
        Table.DefineField("D", ftDate);
        Table.DefineField("T", ftTime);
        Table.DefineField("DT", ftDateTime);
        Table.DefineField("BY", ftBytes, 3);
        Table.DefineField("VB", ftVarBytes, 4);
        Table.DefineField("BL", ftBlob);
        Table.DefineField("M", ftMemo);
        Table.DefineField("G", ftGraphic);
        Table.Open();
        Table.Append();
    }
    TField* F(const char* name) { return Table.FieldByName(name); }
    // Sends the record through the store and leaves it in edit mode again. The reopened table has
    // new field objects, so a field pointer taken before this call must not be used after it.
    void Repost() {
        Table.Post();
        Table.Close();
        Table.Open();
        Table.Edit();
    }
};

TEST_F(FieldsTest, EachTypeGetsItsFieldClass) {
    const std::vector<std::pair<const char*, TClass>> expected = {
        {"S", TStringField::StaticClass()},    {"W", TWideStringField::StaticClass()},
        {"SI", TSmallintField::StaticClass()}, {"I", TIntegerField::StaticClass()},
        {"WD", TWordField::StaticClass()},     {"LI", TLargeintField::StaticClass()},
        {"AI", TAutoIncField::StaticClass()},  {"B", TBooleanField::StaticClass()},
        {"F", TFloatField::StaticClass()},     {"C", TCurrencyField::StaticClass()},
        {"BCD", TBCDField::StaticClass()},     {"D", TDateField::StaticClass()},
        {"T", TTimeField::StaticClass()},      {"DT", TDateTimeField::StaticClass()},
        {"BY", TBytesField::StaticClass()},    {"VB", TVarBytesField::StaticClass()},
        {"BL", TBlobField::StaticClass()},     {"M", TMemoField::StaticClass()},
        {"G", TGraphicField::StaticClass()}};
    // A freshly appended record holds null in every column, the auto-increment one included, and
    // null reads as empty text and as a null variant.
    for (const auto& [name, cls] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(F(name)->ClassType(), cls);
        EXPECT_TRUE(F(name)->GetIsNull());
        EXPECT_EQ(F(name)->GetAsString(), "");
        EXPECT_TRUE(VarIsNull(F(name)->GetAsVariant()));
    }
}

TEST_F(FieldsTest, ValuesSurviveAPostInTheirNativeForm) {
    const TDateTime day = EncodeDate(2026, 12, 12);
    const TDateTime lastMs = EncodeTime(23, 59, 59, 999);
    // Text longer than the column is cut without an error: five characters of "abcdefg" stay, and
    // four of the seven given to W below.
    F("S")->SetAsString("abcdefg");
    F("W")->SetAsWideString(u"\u00C4bc\u20ACxyz");
    F("SI")->SetAsInteger(-32768);
    F("I")->SetAsFloat(2.5);
    F("WD")->SetAsInteger(65535);
    F("LI")->SetAsLargeInt(int64_t(1) << 40);
    F("B")->SetAsString("t");
    F("F")->SetAsString("2.25");
    F("C")->SetAsFloat(1.5);
    F("BCD")->SetAsString("12.3456");
    // The fraction 0.75 is six in the evening; a date column drops it, so the plain day is read
    // back.
    F("D")->SetAsDateTime(day + 0.75);
    F("T")->SetAsDateTime(lastMs);
    F("DT")->SetAsDateTime(day + EncodeTime(10, 30, 15, 250));
    // The length is passed to the constructor because these bytes may include zeros, and a plain C
    // string would end at the first one.
    F("BY")->SetAsString(AnsiString("\x01\x02", 2));
    F("VB")->SetAsString(AnsiString("\x00\x09", 2));
    Repost();

    EXPECT_EQ(F("S")->GetAsString(), "abcde");
    EXPECT_EQ(F("W")->GetAsWideString(), u"\u00C4bc\u20AC");
    // The narrow form is single-byte text in which the euro sign is 0x80. The literal is split
    // because "b" and "c" are hex digits and would be taken into the escape before them.
    EXPECT_EQ(F("W")->GetAsString(),
              "\xC4"
              "bc\x80");
    EXPECT_EQ(F("SI")->GetAsInteger(), -32768);
    EXPECT_EQ(F("I")->GetAsInteger(), 2);  // ties to even
    EXPECT_EQ(F("WD")->GetAsString(), "65535");
    EXPECT_EQ(F("LI")->GetAsLargeInt(), int64_t(1) << 40);
    EXPECT_TRUE(F("B")->GetAsBoolean());
    EXPECT_EQ(F("B")->GetAsString(), "True");
    EXPECT_DOUBLE_EQ(F("F")->GetAsFloat(), 2.25);
    EXPECT_EQ(F("F")->GetAsString(), "2.25");
    // Currency is held as a whole number of ten-thousandths: 1.5 is 15000 and 12.3456 is 123456.
    EXPECT_EQ(F("C")->GetAsCurrency(), Currency::FromScaled(15000));
    EXPECT_EQ(F("BCD")->GetAsCurrency(), Currency::FromScaled(123456));
    EXPECT_EQ(F("BCD")->GetAsString(), "12.3456");
    EXPECT_EQ(F("D")->GetAsDateTime(), day);
    EXPECT_EQ(F("D")->GetAsString(), "12/12/2026");
    int32_t native = 0;
    // The native form of a time is the count of milliseconds since midnight: 23:59:59.999 gives
    // 86400000 - 1 = 86399999.
    ASSERT_TRUE(F("T")->GetData(&native));
    EXPECT_EQ(native, 86399999);
    // Going from milliseconds to a fraction of a day can round, hence the tolerance.
    EXPECT_NEAR(F("T")->GetAsDateTime(), lastMs, 1e-9);
    EXPECT_EQ(F("DT")->GetAsString(), "12/12/2026 10:30:15");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", F("DT")->GetAsDateTime()), "10:30:15.250");
    // A fixed bytes column fills up to its size of 3 with zeros, while the variable one below
    // keeps the length of 2 it was given.
    EXPECT_EQ(F("BY")->GetAsString(), AnsiString("\x01\x02\x00", 3));
    EXPECT_EQ(F("VB")->GetAsString(), AnsiString("\x00\x09", 2));
    const Variant bytes = F("VB")->GetAsVariant();
    ASSERT_TRUE(bytes.IsArray());
    // The variant array starts at 0, so two bytes give a high bound of 1.
    EXPECT_EQ(bytes.HighBound(), 1);
    EXPECT_EQ(bytes[1].AsInteger(), 9);
}

TEST_F(FieldsTest, ConversionsAndTheirRefusals) {
    struct Case {
        const char* name;
        std::function<void(FieldsTest&)> action;
        bool convertError;  // else a database error
    };
    // Text that cannot be read as the field's type raises a conversion error, as does an infinite
    // float. A number outside the field's range, or a type the field does not deal in, raises a
    // database error. Dates are read day first, so "31/02/2020" fails because February has no such
    // day.
    const std::vector<Case> cases = {
        {"smallint range", [](FieldsTest& t) { t.F("SI")->SetAsInteger(40000); }, false},
        {"word negative", [](FieldsTest& t) { t.F("WD")->SetAsInteger(-1); }, false},
        {"integer text", [](FieldsTest& t) { t.F("I")->SetAsString("12x"); }, true},
        {"float text", [](FieldsTest& t) { t.F("F")->SetAsString("two"); }, true},
        {"float infinite", [](FieldsTest& t) { t.F("F")->SetAsFloat(INFINITY); }, true},
        {"boolean text", [](FieldsTest& t) { t.F("B")->SetAsString("maybe"); }, true},
        {"date text", [](FieldsTest& t) { t.F("D")->SetAsString("31/02/2020"); }, true},
        {"string as integer",
         [](FieldsTest& t) {
             // The assignment is valid and stays in place; it is the read as an integer that has
             // to fail. The large integer case works the same way.
             t.F("S")->SetAsString("abc");
             (void)t.F("S")->GetAsInteger();
         },
         true},
        {"largeint as integer",
         [](FieldsTest& t) {
             t.F("LI")->SetAsLargeInt(int64_t(1) << 40);
             (void)t.F("LI")->GetAsInteger();
         },
         false},
        {"boolean as date", [](FieldsTest& t) { (void)t.F("B")->GetAsDateTime(); }, false},
        {"date as boolean", [](FieldsTest& t) { t.F("D")->SetAsBoolean(true); }, false},
    };
    // All cases run on the same record, so what one of them stores is still there for the next and
    // for the checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.convertError)
            EXPECT_THROW(c.action(*this), EConvertError);
        else
            EXPECT_THROW(c.action(*this), EDatabaseError);
    }
    // The values in place were kept by every refusal.
    EXPECT_TRUE(F("SI")->GetIsNull());
    EXPECT_TRUE(F("F")->GetIsNull());

    // Blanks around a number are ignored, and empty text clears the field instead of raising an
    // error.
    F("I")->SetAsString(" 42 ");
    EXPECT_EQ(F("I")->GetAsInteger(), 42);
    F("I")->SetAsString("");
    EXPECT_TRUE(F("I")->GetIsNull());
    F("S")->SetAsInteger(7);
    EXPECT_EQ(F("S")->GetAsString(), "7");
    EXPECT_EQ(F("S")->GetAsFloat(), 7.0);
    // The start of a word is enough and case does not count, so "fa" stands for "False".
    F("B")->SetAsString("fa");
    EXPECT_FALSE(F("B")->GetAsBoolean());
    auto* flag = static_cast<TBooleanField*>(F("B"));
    // The first word stands for true and the second for false; they replace the default words for
    // reading and for writing.
    flag->SetDisplayValues("Yes;No");
    flag->SetAsString("y");
    EXPECT_EQ(flag->GetAsString(), "Yes");
    F("F")->SetAsVariant(Variant(int32_t(3)));
    EXPECT_EQ(F("F")->GetAsFloat(), 3.0);
    // Day first again: this is 1 February, not 2 January.
    F("D")->SetAsVariant(Variant("01/02/2020"));
    EXPECT_EQ(F("D")->GetAsDateTime(), EncodeDate(2020, 2, 1));
    F("D")->SetAsVariant(Null());
    EXPECT_TRUE(F("D")->GetIsNull());
    EXPECT_EQ(F("SI")->GetAsVariant().VarType(), varNull);
    F("SI")->SetAsInteger(3);
    EXPECT_EQ(F("SI")->GetAsVariant().VarType(), varSmallint);
    // LI still holds the value stored by the large integer case above. A null field would answer
    // varNull whatever its type, as SI did a few lines earlier.
    EXPECT_EQ(F("LI")->GetAsVariant().VarType(), varInt64);
    EXPECT_EQ(F("C")->GetAsVariant().VarType(), varNull);
    F("C")->SetAsFloat(2);
    EXPECT_EQ(F("C")->GetAsVariant().VarType(), varCurrency);
}

TEST_F(FieldsTest, TextFollowsFormatsAndHandlers) {
    auto* number = static_cast<TIntegerField*>(F("I"));
    number->SetAsInteger(1234);
    // The format shapes only the display text. The text for editing stays plain, without the
    // thousands separator.
    number->SetDisplayFormat("#,##0");
    EXPECT_EQ(number->GetDisplayText(), "1,234");
    EXPECT_EQ(number->GetText(), "1234");
    auto* when = static_cast<TDateTimeField*>(F("DT"));
    when->SetAsDateTime(EncodeDate(2026, 1, 5));
    when->SetDisplayFormat("dd mmm yyyy");
    EXPECT_EQ(when->GetDisplayText(), "05 Jan 2026");
    // At midnight the plain text leaves out the time of day.
    EXPECT_EQ(when->GetText(), "05/01/2026");
    F("C")->SetAsFloat(1.5);
    // Only the digits are looked for, so the check does not depend on what the display text puts
    // around them.
    EXPECT_NE(F("C")->GetDisplayText().find("1.50"), AnsiString::npos);
    EXPECT_EQ(F("C")->GetText(), "1.5");
    EXPECT_EQ(F("BL")->GetDisplayText(), "");
    F("M")->SetAsString("line one");
    EXPECT_EQ(F("M")->GetText(), "line one");
    // A memo with a value shows a placeholder on display and its real content in the editing text;
    // the null blob above shows nothing.
    EXPECT_EQ(F("M")->GetDisplayText(), "(MEMO)");

    F("S")->SetOnGetText([](TField* f, AnsiString& text, bool display) {
        text = (display ? "<" : "[") + f->GetAsString() + (display ? ">" : "]");
    });
    // The handler stores through SetAsString because SetText is the call that leads here. "ab" is
    // stored as "AB", and the handler above then adds its brackets.
    F("S")->SetOnSetText([](TField* f, const AnsiString& text) { f->SetAsString(UpperCase(text)); });
    F("S")->SetText("ab");
    EXPECT_EQ(F("S")->GetDisplayText(), "<AB>");
    EXPECT_EQ(F("S")->GetText(), "[AB]");

    AnsiString seen;
    int changes = 0;
    // During validation the new value is seen only in the validating buffer, in its native form,
    // which for a string column is zero-terminated characters. Throwing here stops the assignment.
    F("S")->SetOnValidate([&](TField* f) {
        seen = static_cast<const char*>(f->GetValidatingBuffer());
        if (seen == "BAD") throw EDatabaseError("refused");
    });
    F("S")->SetOnChange([&](TField*) { ++changes; });
    F("S")->SetAsString("ok");
    EXPECT_EQ(seen, "ok");
    EXPECT_EQ(changes, 1);
    // The refused value leaves the old one in place and raises no change event, so the count stays
    // at 1.
    EXPECT_THROW(F("S")->SetAsString("BAD"), EDatabaseError);
    EXPECT_EQ(F("S")->GetAsString(), "ok");
    EXPECT_EQ(changes, 1);
}

TEST_F(FieldsTest, BlobsCarryBinaryValuesThroughStreams) {
    // The pattern repeats every 251 bytes, out of step with blocks of a power of two, so a lost or
    // swapped block would show. It contains zero bytes as well.
    AnsiString payload;
    for (int i = 0; i < 5000; ++i) payload.push_back(static_cast<char>(i % 251));
    auto* blob = static_cast<TBlobField*>(F("BL"));
    blob->SetAsString(payload);
    TMemoryStream picture;
    // Eight bytes with a zero in the middle: a copy that stopped at the zero would keep three.
    picture.Write("PNG\0data", 8);
    // The stream stands at its end after the write, yet all eight bytes arrive, so loading does
    // not begin at the current position.
    static_cast<TBlobField*>(F("G"))->LoadFromStream(picture);
    Repost();
    blob = static_cast<TBlobField*>(F("BL"));  // default fields are made anew at each open
    EXPECT_EQ(blob->GetAsString(), payload);
    EXPECT_EQ(blob->GetBlobSize(), 5000);
    TMemoryStream out;
    static_cast<TBlobField*>(F("G"))->SaveToStream(out);
    EXPECT_EQ(out.GetSize(), 8);
    EXPECT_EQ(std::memcmp(out.GetMemory(), "PNG\0data", 8), 0);
    EXPECT_EQ(F("G")->GetDisplayText(), "(GRAPHIC)");
    // Empty text makes a blob null, just as Clear does, and both stay null through the post.
    blob->SetAsString("");
    EXPECT_TRUE(blob->GetIsNull());
    F("G")->Clear();
    Repost();
    EXPECT_TRUE(F("BL")->GetIsNull());
    EXPECT_TRUE(F("G")->GetIsNull());
}

TEST_F(FieldsTest, DamagedNativeLengthsAreClipped) {
    // A stored variable-length value claiming more bytes than the field holds.
    char damaged[6] = {static_cast<char>(0xF4), 0x01, 'a', 'b', 'c', 'd'};
    // The value begins with a two-byte length, low byte first: F4 01 is 500. The field holds 4
    // bytes, so the length is cut to 4, which is also all that the buffer has after its prefix.
    F("VB")->SetData(damaged);
    EXPECT_EQ(F("VB")->GetAsString(), "abcd");
    // A string without its terminator stops at the field's size.
    char unterminated[6] = {'v', 'w', 'x', 'y', 'z', 'q'};
    // The column is 5 wide, so the sixth byte is where the terminator belongs. It holds "q", which
    // must not show up in the text.
    F("S")->SetData(unterminated);
    EXPECT_EQ(F("S")->GetAsString(), "vwxyz");
}

}  // namespace

TEST(StringFieldWidthTest, FullWidthTextsReadBackWhole) {
    // Widths about the point where a text is read through the heap rather than the stack.
    for (int width : {1, 254, 255, 256, 300, 4000}) {
        SCOPED_TRACE(width);
        TMemDataSet table(nullptr);
        table.DefineField("S", ftString, width);
        table.Open();
        std::string text;
        // Running through the alphabet makes a shifted or shortened text differ from the original.
        for (int i = 0; i < width; ++i) text += static_cast<char>('a' + i % 26);
        table.AppendRecord({Variant(text)});
        table.First();
        EXPECT_EQ(table.FieldByName("S")->GetAsString(), text);
        table.Edit();
        // The excess is cut at exactly the full width, so the same text is read back.
        table.FieldByName("S")->SetAsString(text + "overflow");
        table.Post();
        EXPECT_EQ(table.FieldByName("S")->GetAsString(), text);
    }
}
