/*
 * Checks the integer, string and file name helpers, mostly through tables of inputs with their
 * exact results. String positions are one-based, and the edge rows fix whether a bad argument is
 * clipped, ignored or refused. The file name tests expect both slash styles as input and forward
 * slashes as output. Strings are treated as single-byte text, so accented letters appear as hex
 * escapes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"

TEST(SysUtilsIntegers, ParseAndPrint) {
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum, never a cut. The argument's type sets the full width: -1 gives
    // 8 digits as a 32-bit value and 16 as a 64-bit one.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(uint8_t(10), 0), "A");

    // Leading blanks are accepted but trailing ones are not. Hex may use all 32 bits, so $FFFFFFFF
    // wraps to -1, while the decimal 2147483648 is out of range.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"  12", true, 12},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$FF", true, 255},
        {"0x1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"$100000000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"$", false, 0},
        {"+7", true, 7},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        // The output is compared only after success; what a failed parse leaves in it is not fixed
        // here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    try {
        StrToInt("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

TEST(SysUtilsStrings, OneBasedPositions) {
    EXPECT_EQ(Pos("lo", "hello lo"), 4);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("x", "abc"), 0);
    // The result counts from the start of the whole string, not from the offset. An offset of 0 or
    // one past the end finds nothing.
    EXPECT_EQ(PosEx("lo", "hello lo", 5), 7);
    EXPECT_EQ(PosEx("lo", "hello lo", 9), 0);
    EXPECT_EQ(PosEx("lo", "hello lo", 0), 0);
    EXPECT_EQ(Copy("hello", 2, 3), "ell");
    // A start below 1 is moved up to 1 without shortening the count, so two characters come back.
    EXPECT_EQ(Copy("hello", 0, 2), "he");
    EXPECT_EQ(Copy("hello", 4), "lo");
    EXPECT_EQ(Copy("hello", 6, 1), "");
    EXPECT_EQ(Copy("hello", 2, -1), "");
    AnsiString s = "hello";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "hlo");
    // A count that runs past the end is clipped, while a start past the end, as in the next call,
    // changes nothing.
    Delete(s, 3, 100);
    EXPECT_EQ(s, "hl");
    Delete(s, 5, 1);
    EXPECT_EQ(s, "hl");
    Insert("XY", s, 2);
    EXPECT_EQ(s, "hXYl");
    // An insert position past the end appends.
    Insert("!", s, 99);
    EXPECT_EQ(s, "hXYl!");
    // Any one of the listed characters matches. The last is the second dot, the sixth character.
    EXPECT_EQ(LastDelimiter("./", "a/b.c.d"), 6);
}

TEST(SysUtilsStrings, TrimCaseAndCompare) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
    // ASCII only: the pound sign and accented letters are left alone.
    EXPECT_EQ(UpperCase("abc\xE9\xA3z"), "ABC\xE9\xA3Z");
    EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
    EXPECT_LT(CompareText("apple", "BANANA"), 0);
    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    EXPECT_LT(CompareText("abc", "abcd"), 0);
    // Compares by byte value, where a (97) comes after B (66); CompareText above ignores case and
    // orders the same letters the other way.
    EXPECT_GT(CompareStr("a", "B"), 0);
    EXPECT_LT(CompareStr("abc", "abd"), 0);
    // A string that is a prefix of the other sorts first, even when the next byte is above 127.
    EXPECT_LT(CompareStr("ab", "ab\xE9"), 0);
    EXPECT_TRUE(SameText("Topic", "TOPIC"));
    EXPECT_FALSE(SameText("Topic", "Topics"));
}

TEST(SysUtilsStrings, ReplaceAndQuote) {
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", {}), "a+b-c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", {rfReplaceAll}), "a+b+c");
    EXPECT_EQ(StringReplace("Abab", "AB", "x", {rfReplaceAll, rfIgnoreCase}), "xx");
    // Replaced text is not scanned again: the first two letters become a, the third is copied, and
    // the result is aa.
    EXPECT_EQ(StringReplace("aaa", "aa", "a", {rfReplaceAll}), "aa");
    // Ignoring case here also pairs the accented \xE9 with \xC9, unlike UpperCase and LowerCase,
    // which leave such bytes alone.
    EXPECT_EQ(StringReplace("Caf\xE9 CAF\xC9", "caf\xE9", "tea", {rfReplaceAll, rfIgnoreCase}), "tea tea");
    // An empty pattern matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(StringReplace("abc", "", "x", {rfReplaceAll}), "abc");

    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
    // Text that is not one well-formed quoted string comes back as it was. The last row fails
    // because its inner quote is not doubled.
    struct Case {
        const char* in;
        const char* out;
    } dequote[] = {
        {"'it''s'", "it's"}, {"'abc'", "abc"}, {"abc", "abc"}, {"''", ""}, {"'", "'"}, {"'a'b'", "'a'b'"},
    };
    for (const Case& c : dequote) EXPECT_EQ(AnsiDequotedStr(c.in, '\''), c.out) << c.in;

    const char* text = "'a''b' rest";
    const char* p = text;
    // The pointer is advanced past the closing quote, so a caller can go on parsing from there.
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "a'b");
    EXPECT_STREQ(p, " rest");
    const char* unterminated = "'abc";
    p = unterminated;
    // Without a closing quote the rest of the text is taken, and the pointer stops on the
    // terminator and not beyond it.
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "abc");
    EXPECT_EQ(*p, '\0');
}

TEST(SysUtilsFileNames, SplitAndChange) {
    // A dot counts as an extension only after the last slash, so /a.b/file has none. The folder
    // drops its trailing slash except at the root, where the slash is the whole name.
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    } cases[] = {
        {"/data/Loaded/topic.txt", "/data/Loaded/", "/data/Loaded", "topic.txt", ".txt"},
        {"data\\db\\data.OAK", "data/db/", "data/db", "data.OAK", ".OAK"},
        {"report", "", "", "report", ""},
        {"/a.b/file", "/a.b/", "/a.b", "file", ""},
        {"/file.tar.gz", "/", "/", "file.tar.gz", ".gz"},
        {"/home/.profile", "/home/", "/home", ".profile", ".profile"},
        {"dir/", "dir/", "dir", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("/x/Kelbor2.exe", ".INI"), "/x/Kelbor2.INI");
    EXPECT_EQ(ChangeFileExt("a.b/name", ".log"), "a.b/name.log");
    EXPECT_EQ(ChangeFileExt("c:\\x\\y.vro", ""), "c:/x/y");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("a\\b"), "a/b/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp//"), "/tmp");
    // The root keeps its slash, since removing it would leave an empty path.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(SysUtilsFileNames, ExpandResolvesDotsAgainstCurrentFolder) {
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    // Going up from the root stays at the root.
    EXPECT_EQ(ExpandFileName("/../x"), "/x");
    EXPECT_EQ(ExpandFileName("\\a\\b\\"), "/a/b/");
    EXPECT_EQ(ExpandFileName("/"), "/");
    EXPECT_EQ(ExpandFileName(""), "");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative name is resolved against the current folder, read here at run time so that the
    // test works from wherever it is started.
    EXPECT_EQ(ExpandFileName("sub/file.txt"), IncludeTrailingPathDelimiter(cwd) + "sub/file.txt");
}
