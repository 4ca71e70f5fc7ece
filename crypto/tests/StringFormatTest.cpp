/*
 * Checks the conversion of bytes to text and back in the copy, hexadecimal, Base64, UU and XX
 * formats, and the registry that finds a format by its number. ToText and ToBin wrap the two
 * library calls, and ErrorOf turns an exception into its message so that failures compare as plain
 * strings. The last test swaps the shared hexadecimal format for another and puts it back, since
 * conversions look formats up in that registry.
 */
#include <gtest/gtest.h>

#include <random>

#include "crypto/StringFormat.h"

namespace {

const int32_t kCopy = 1, kHex = 16, kHexL = 1016, kMime64 = 4196, kUU = 21845, kXX = 22616;

// The length is passed explicitly, so zero bytes inside the text do not end it.
std::string ToBin(const std::string& text, int32_t formatID) {
    return FormatToBin(text.data(), int32_t(text.size()), formatID);
}

std::string ToText(const std::string& bytes, int32_t formatID) {
    return BinToFormat(bytes.data(), int32_t(bytes.size()), formatID);
}

// Only EStringFormat is caught; any other exception leaves the helper and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStringFormat& e) {
        return e.what();
    }
    return "(no error)";
}

// "QQ" carries 12 bits, 010000 010000. The first 8 are 0x41, the letter A, and the remaining 4 are
// dropped. An odd hex digit is dropped likewise, so "123" gives only 0x12.
TEST(StringFormatTest, Decoding) {
    struct Case {
        int32_t format;
        std::string text, bytes;
    } cases[] = {
        {kMime64, "QQ", "A"},           {kMime64, "QQ==", "A"},
        {kMime64, "Q Q\r\n=\t=", "A"},  {kMime64, "YWJj", "abc"},
        {kMime64, "YWI", "ab"},         {kMime64, "====", ""},  // padding alone gives no bytes
        {kHex, "0x1f", "\x1F"},         {kHex, "$1F", "\x1F"},
        {kHex, "1F 2e", "\x1F\x2E"},    {kHex, "123", "\x12"},
        {kHex, "AB 0x1F", "\x1F"},       // the first prefix starts again
        {kHex, "0x1F x2E", "\x1F\x2E"},  // later prefixes are skipped
        {kHexL, "ab", "\xAB"},          {kUU, "#0V%T", "Cat"},
        {kXX, "1Eq3o", "Cat"},          {kCopy, "as is", "as is"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToBin(c.text, c.format), c.bytes) << c.format << " " << c.text;
}

TEST(StringFormatTest, Encoding) {
    EXPECT_EQ(ToText("abc", kMime64), "YWJj");
    EXPECT_EQ(ToText("a", kMime64), "YQ==");
    EXPECT_EQ(ToText("ab", kMime64), "YWI=");
    EXPECT_EQ(ToText("\xAB\x01", kHex), "AB01");
    EXPECT_EQ(ToText("\xAB\x01", kHexL), "ab01");
    EXPECT_EQ(ToText("Cat", kUU), "#0V%T");
    EXPECT_EQ(ToText("Cat", kXX), "1Eq3o");
    // The length character is 32 + 1, "!". The byte 0x41 splits into 010000 and 010000, each
    // written as 32 + 16, "0", and value 0 is written as a backquote.
    EXPECT_EQ(ToText("A", kUU), "!00``");  // a short group is completed with value 0

    std::string text = ToText(std::string(45, 'x'), kUU);
    // A full line holds 45 bytes: 1 length character and 60 data characters. "M" is 32 + 45.
    EXPECT_EQ(text.size(), 61u);
    EXPECT_EQ(text[0], 'M');
    text = ToText(std::string(46, 'x'), kUU);
    // Byte 46 opens a second line of 1 length character and one group of 4, so 61 + 5 is 66.
    EXPECT_EQ(text.size(), 66u);
    EXPECT_EQ(text[61], '!');
}

TEST(StringFormatTest, EveryFormatRoundTrips) {
    std::mt19937 random(6);
    for (int32_t format : {kCopy, kHex, kHexL, kMime64, kUU, kXX})
        for (size_t length = 1; length <= 200; length += 1 + length / 10) {
            std::string bytes(length, '\0');
            for (char& c : bytes) c = char(random());
            std::string text = ToText(bytes, format);
            if (format == kMime64) {
                EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
            }
            EXPECT_EQ(ToBin(text, format), bytes) << format << " " << length;
        }
}

// Lines of UU text may be separated by line breaks, as the validity check allows.
TEST(StringFormatTest, UULinesMayBeBrokenAndMustBeComplete) {
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13);
    std::string text = ToText(bytes, kUU);
    // 100 bytes make lines of 45, 45 and 10 bytes, which take 61, 61 and 17 characters, so the
    // cuts fall between lines.
    std::string broken = text.substr(0, 61) + "\r\n" + text.substr(61, 61) + "\n" + text.substr(122) + "\r\n";
    EXPECT_EQ(ToBin(broken, kUU), bytes);
    EXPECT_EQ(ToBin("(1Eq3o)\r\n", kXX), "Cat");

    TUUFormat uu;
    const std::string invalid = "Input is not an valid UU Coding Format.";
    // Announced bytes missing at the end of the text.
    EXPECT_EQ(ErrorOf([&] { uu.DecodeText(text.data(), 30); }), invalid);
    // A length character above 45.
    EXPECT_EQ(ErrorOf([&] { uu.DecodeText("N0V%T", 5); }), invalid);
    EXPECT_FALSE(uu.IsValidText(text.data(), 30, true));
    EXPECT_FALSE(uu.IsValidText("N0V%T", 5, true));
    EXPECT_TRUE(uu.IsValidText(broken.data(), int32_t(broken.size()), true));
}

TEST(StringFormatTest, ErrorsAndEmptyInput) {
    EXPECT_EQ(ErrorOf([] { ToText("x", 77); }), "String Format \"77\" not exists.");
    EXPECT_EQ(ErrorOf([] { ToBin("0xZZ", kHex); }), "Input is not an valid Hexadecimal Format.");
    EXPECT_EQ(ErrorOf([] { ToBin("ab", kHex); }), "(no error)");
    EXPECT_EQ(ErrorOf([] { ToBin("AB", kHexL); }), "(no error)");
    EXPECT_EQ(ErrorOf([] { ToBin("QQ==!", kMime64); }), "Input is not an valid MIME Base 64 Format.");
    EXPECT_EQ(ErrorOf([] { ToBin("#0V%T~", kUU); }), "Input is not an valid UU Coding Format.");

    EXPECT_EQ(BinToFormat(nullptr, 5, kHex), "");
    // Format 0 gives an empty result, while an unknown number such as 77 throws.
    EXPECT_EQ(BinToFormat("abc", 3, 0), "");
    EXPECT_EQ(BinToFormat("abc", 0, kHex), "");
    // Length -1 measures the text up to its terminating zero.
    EXPECT_EQ(BinToFormat("abc", -1, kHex), "616263");
    EXPECT_EQ(FormatToBin("616263", -1, kHex), "abc");
    EXPECT_EQ(BinToFormat("abc", 3, -1), "YWJj");  // the default format
}

// A format that refuses everything, to reach the encoding error and the registry rules.
class TRefusingFormat : public TStringFormat {
public:
    AnsiString FormatName() const override { return "Refusing"; }
    // This is the number of the hexadecimal format, so registering this class takes its place.
    int32_t FormatID() const override { return 16; }
    bool IsValidText(const char*, int32_t, bool) const override { return false; }
};

TEST(StringFormatTest, RegistryReplacesById) {
    // The pointer is kept because nothing else in the test could bring the original format back.
    const TStringFormat* hex = GetStringFormat(kHex);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(GetStringFormat(-1)->FormatID(), kMime64);
    EXPECT_EQ(GetStringFormat(12345), nullptr);

    TRefusingFormat refusing;
    RegisterStringFormat(&refusing);
    EXPECT_EQ(GetStringFormat(kHex), &refusing);
    EXPECT_EQ(ErrorOf([] { ToText("x", kHex); }), "Input can not be convert to Refusing Format.");
    // The registry hands out the address of this local object, so it must be removed before the
    // test returns.
    UnregisterStringFormat(&refusing);
    // Removing the replacement does not revive the format it displaced, hence the registration
    // that follows.
    EXPECT_EQ(GetStringFormat(kHex), nullptr);
    RegisterStringFormat(hex);
    EXPECT_EQ(ToText("\x01", kHex), "01");
}

}  // namespace
