/*
 * Checks the byte tables for case and sort rank, the wide-text case functions, and the replaceable
 * function pointers for the system's case and comparison routines. The tables are indexed directly
 * by a byte, while wide text goes through the pointers. The pointers are shared by the whole
 * program, so a test that swaps one has to put it back.
 */
#include "db/sql/OAKCaseTables.h"

#include <gtest/gtest.h>

#include "platform/os/Collation.h"

TEST(OAKCaseTables, SingleByteTablesMapLettersOnly) {
    const uint8_t* upper = OAKUpperCaseTable();
    const uint8_t* lower = OAKLowerCaseTable();
    EXPECT_EQ(upper['a'], 'A');
    EXPECT_EQ(upper['A'], 'A');
    EXPECT_EQ(upper['1'], '1');
    EXPECT_EQ(lower['Z'], 'z');
    EXPECT_EQ(upper[0xE9], 0xC9);  // e acute
    EXPECT_EQ(lower[0xC9], 0xE9);
    EXPECT_EQ(upper[0xF7], 0xF7);  // division sign has no case
    EXPECT_EQ(lower[0xD7], 0xD7);  // multiplication sign has no case
}

TEST(OAKCaseTables, SortRankFollowsCollation) {
    const uint8_t* rank = OAKSortRankTable();
    // Letters rank alphabetically whatever their case; digits before letters.
    EXPECT_LT(rank['a'], rank['b']);
    EXPECT_LT(rank['A'], rank['b']);
    EXPECT_LT(rank['9'], rank['a']);
    // Lower case before upper case of the same letter.
    EXPECT_LT(rank['a'], rank['A']);
}

TEST(OAKCaseTables, WideCaseFunctions) {
    EXPECT_EQ(OAKWideUpperCase(u""), u"");
    EXPECT_EQ(OAKWideUpperCase(u"abc\u00e9\u0434"), u"ABC\u00c9\u0414");
    EXPECT_EQ(OAKWideLowerCase(u"ABC\u00c9\u0414"), u"abc\u00e9\u0434");
}

TEST(OAKCaseTables, EmptyTextNeverReachesTheSlot) {
    const TCharBuffWFunc saved = CharUpperBuffWProc;
    CharUpperBuffWProc = [](char16_t*, uint32_t) -> uint32_t { throw 1; };
    EXPECT_EQ(OAKWideUpperCase(u""), u"");
    CharUpperBuffWProc = saved;
}

TEST(OAKCaseTables, CompareStringW) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        uint32_t flags;
        int32_t expected;
    };
    // The comparison answers 1 for less, 2 for equal and 3 for greater, so equality is not 0 here.
    // A text that is a prefix of the other, ab against abc, is less.
    const Case cases[] = {
        {u"abc", u"abd", 0, 1}, {u"abc", u"abc", 0, 2}, {u"b", u"A", 0, 3}, {u"abc", u"ABC", OAK_NORM_IGNORECASE, 2},
        {u"abc", u"ABC", 0, 1}, {u"ab", u"abc", 0, 1},  {u"", u"", 0, 2},
    };
    for (const Case& c : cases) {
        // A length of -1 means that the text runs to its terminating zero.
        EXPECT_EQ(CompareStringWProc(OAK_LOCALE_USER_DEFAULT, OAK_SORT_STRINGSORT | c.flags, c.a, -1, c.b, -1),
                  c.expected)
            << std::u16string(c.a).size() << " " << std::u16string(c.b).size();
    }
    // Explicit lengths compare only the given characters.
    EXPECT_EQ(CompareStringWProc(OAK_LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), 2);
}

TEST(OAKCaseTables, SlotsHoldTheSystemRoutines) {
    EXPECT_EQ(CharUpperBuffWProc, &CharUpperBuffW);
    EXPECT_EQ(CharLowerBuffWProc, &CharLowerBuffW);
    const char16_t a[] = u"x";
    EXPECT_EQ(CompareStringWProc(OAK_LOCALE_USER_DEFAULT, 0, a, 1, a, 1),
              CompareStringW(LOCALE_USER_DEFAULT, 0, a, 1, a, 1));
}
