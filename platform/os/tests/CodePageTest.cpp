#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryWindows1252ByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const WideString wide = Cp1252ToUtf16(all);
    EXPECT_EQ(wide[0x80], u'\u20AC');
    EXPECT_EQ(wide[0x8A], u'\u0160');
    EXPECT_EQ(wide[0x81], u'\u0081');  // undefined bytes keep their value
    EXPECT_EQ(wide[0x9F], u'\u0178');
    EXPECT_EQ(Utf16ToCp1252(wide), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide)), wide);
}

TEST(CodePage, ConversionsAndBadInput) {
    EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf16ToCp1252(u"\u0416 \u00E9"), "? \xE9");  // no byte for Cyrillic
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    struct Case {
        const char* utf8;
        const char16_t* expected;
    } malformed[] = {
        {"a\x80"
         "b",
         u"a\uFFFDb"},                                      // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD"},                      // truncated
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const auto& c : malformed) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");  // unpaired surrogate
}

// A path the system gave (UTF-8) inside a message of the program (Windows-1252) reads as one text.
TEST(CodePage, SystemTextTakesUtf8NamesIntoWindows1252Text) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Folder \"/home/Cr\xC3\xA8" "che Zo\xC3\xAB \xE2\x80\x93 Caf\xC3\xA9\" is full \x96 \xA3" "5",
         "Folder \"/home/Cr\xE8" "che Zo\xEB \x96 Caf\xE9\" is full \x96 \xA3" "5"},
        {"\xD0\x96 \xF0\x9F\x98\x80", "? ?"},                   // no byte in the code page
        {"caf\xE9 \x80 \xC3", "caf\xE9 \x80 \xC3"},               // Windows-1252 alone, a lead byte at the end
        {"\xC0\xAF \xED\xA0\x80", "\xC0\xAF \xED\xA0\x80"},  // overlong, surrogate: bytes of their own
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemTextToCp1252(c.text), c.expected) << c.text;
}

}  // namespace
