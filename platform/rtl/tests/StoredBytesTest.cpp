/*
 * Checks how raw bytes are rendered as readable text with hex escapes and a length limit.
 */
#include <gtest/gtest.h>

#include "platform/rtl/StoredBytes.h"

TEST(StoredBytes, ShowsAFewBytesPrintableOrInHex) {
    // The limit counts source bytes, not output characters: 4 bytes of the last case already print
    // as 13 characters before the dots.
    const struct {
        AnsiString bytes;
        size_t limit;
        const char* text;
    } cases[] = {
        {"Oak Tree", 32, "Oak Tree"},
        {"", 32, ""},
        {AnsiString("SQL\0\x01\x7F\xFF", 7), 32, "SQL\\x00\\x01\\x7F\\xFF"},
        {"a\\b\tc\r\n", 32, "a\\x5Cb\\x09c\\x0D\\x0A"},
        {"Children choose", 8, "Children..."},
        {AnsiString("\xC3\xA9t\xC3\xA9", 5), 4, "\\xC3\\xA9t\\xC3..."},
    };
    for (const auto& c : cases) EXPECT_EQ(StoredBytesText(c.bytes, c.limit), c.text) << c.text;
    EXPECT_EQ(StoredBytesText(AnsiString(100, 'x')), AnsiString(32, 'x') + "...");
}
