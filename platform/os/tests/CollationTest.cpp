/*
 * Pins down the text collation: comparison in 8-bit and 16-bit form, sort keys, ranks, case
 * conversion and character classes. Two helpers send the same Windows-1252 text through the narrow
 * and the wide comparison, and a table in strictly ascending order supplies the expected result
 * for two of the tests. Several tests run exhaustively over byte pairs and flag sets, checking one
 * function against another instead of against written-out results. Others list single cases whose
 * outcome is fixed by hand. Each test stands by itself, and the one that changes the process
 * locale sets it back to "C" at its end.
 */
#include "platform/os/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"

namespace {

// Passes explicit lengths, so a zero byte inside a text takes part in the comparison instead of
// ending it. The result is one of the CSTR codes, not a signed difference.
int CompareA(const std::string& a, const std::string& b, uint32_t flags = 0) {
    return CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size()));
}

// Takes the same Windows-1252 bytes as CompareA and widens them first, so one table of texts can
// drive both comparisons.
int CompareW(const std::string& a, const std::string& b, uint32_t flags = 0) {
    const WideString wa = Cp1252ToUtf16(a), wb = Cp1252ToUtf16(b);
    return CompareStringW(LOCALE_USER_DEFAULT, flags, wa.data(), static_cast<int>(wa.size()), wb.data(),
                          static_cast<int>(wb.size()));
}

// Windows-1252 texts in the order the collation must keep.
const std::vector<std::string> kOrdered = {
    "",     " ",    "!",    "$",    "+",    "0",     "1",      "\xB9",         "10",      "2",     "9",    "a",  "A",
    "\xE1", "\xC1", "\xE0", "\xE2", "\xE5", "\xE4",  "\xC4",   "\xE3",         "\xAA",    "ab",    "ae",   "Ae", "\xE6",
    "\xC6", "b",    "\xE7", "co",   "coop", "co-op", "cote",   "cot\xE9",      "c\xF4te", "d",     "\xF0", "e",  "f",
    "\x83", "n",    "\xF1", "o",    "\xF8", "\x9C",  "resume", "r\xE9sum\xE9", "s",       "\x9A",  "\x8A", "ss", "\xDF",
    "t",    "th",   "\xFE", "\xDE", "y",    "\xFF",  "\x9F",   "\x9E",         "\x8E",    "Zebra", "\xB5",
};

TEST(Collation, OrdersFixedTableTheSameWhateverTheLocale) {
    for (const char* locale : {"C", "C.UTF-8", "en_US.UTF-8", "tr_TR.UTF-8"}) {
        // setlocale leaves the locale as it was when the named one is not installed, so on such a
        // machine the round repeats under the previous locale and still has to pass.
        std::setlocale(LC_ALL, locale);
        for (size_t i = 0; i < kOrdered.size(); ++i) {
            for (size_t j = 0; j < kOrdered.size(); ++j) {
                // The position in the table is the whole expectation: an earlier entry must be
                // less, a later one greater, and only an entry against itself equal. Both orders
                // of each pair are tried, so two entries that compared equal would fail. A new
                // entry must therefore go exactly where it sorts.
                const int expected = i < j ? CSTR_LESS_THAN : (i == j ? CSTR_EQUAL : CSTR_GREATER_THAN);
                ASSERT_EQ(CompareA(kOrdered[i], kOrdered[j]), expected) << i << " vs " << j << " in " << locale;
                ASSERT_EQ(CompareW(kOrdered[i], kOrdered[j]), expected) << i << " vs " << j << " in " << locale;
            }
        }
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(Collation, NarrowTextsCollateAsTheirWideForms) {
    // Every pair of single bytes, and every pair of two-character texts over letters, digits, accents, ligatures,
    // symbols, word-ignorables and controls, under each flag: the 8-bit comparison agrees with the 16-bit one.
    std::vector<std::string> texts;
    for (int b = 0; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)));
    // Sixteen characters make 256 pairs, as many as there are single bytes, so each flag set costs
    // two rounds of 65536 comparisons.
    const std::string alphabet = "aAbZ19 -'!\xE9\xC9\xE6\xDF\x01\xB9";
    std::vector<std::string> pairs;
    for (char x : alphabet)
        for (char y : alphabet) pairs.push_back(std::string{x, y});
    for (const uint32_t flags :
         {0u, uint32_t{NORM_IGNORECASE}, uint32_t{SORT_STRINGSORT}, uint32_t{NORM_IGNORESYMBOLS | NORM_IGNORENONSPACE}})
        for (const std::vector<std::string>* set : {&texts, &pairs})
            for (const std::string& a : *set)
                for (const std::string& b : *set)
                    ASSERT_EQ(CompareA("Topic " + a, "Topic " + b, flags), CompareW("Topic " + a, "Topic " + b, flags))
                        << static_cast<int>(static_cast<uint8_t>(a[0])) << " vs "
                        << static_cast<int>(static_cast<uint8_t>(b[0])) << " flags " << flags;
}

TEST(Collation, ASharedPrefixOfAnyLengthLeavesTheOrderOfTheRest) {
    const std::string words = "Activity of the week 0123456789";
    // The prefix grows from 0 to 31 characters, so the table's texts begin at each of these
    // offsets in turn. An implementation that skips a common start in blocks has to find the same
    // first difference wherever it falls.
    for (size_t length = 0; length <= words.size(); ++length) {
        const std::string prefix = words.substr(0, length);
        for (size_t i = 0; i < kOrdered.size(); ++i) {
            for (size_t j = 0; j < kOrdered.size(); ++j) {
                const int expected = i < j ? CSTR_LESS_THAN : (i == j ? CSTR_EQUAL : CSTR_GREATER_THAN);
                ASSERT_EQ(CompareA(prefix + kOrdered[i], prefix + kOrdered[j]), expected)
                    << length << ": " << i << " vs " << j;
                ASSERT_EQ(CompareW(prefix + kOrdered[i], prefix + kOrdered[j]), expected)
                    << length << ": " << i << " vs " << j;
            }
        }
    }
}

// A sort key orders two texts as CompareStringA does, under every flag: single bytes, pairs and triples over an
// alphabet with letters of both cases, accents, ligatures, digits, symbols, word-ignorables and controls.
TEST(Collation, SortKeysOrderAsTheComparison) {
    std::vector<std::string> texts;
    for (int b = 1; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)));
    const std::string alphabet = "aAbZ19 -'!\xE9\xC9\xE6\xDF\x01\xB9";
    for (char x : alphabet)
        for (char y : alphabet) {
            texts.push_back(std::string{x, y});
            // With 255 single bytes, 256 pairs, 768 triples and the empty text, the set holds 1280
            // texts, and each flag set compares all 1638400 ordered pairs.
            for (char z : {'a', '-', '\x02'}) texts.push_back(std::string{x, y, z});
        }
    texts.push_back("");
    // string::compare promises only the sign of its result, so it is mapped to the CSTR codes. It
    // compares bytes as unsigned, which is the order a key has to be built for.
    const auto sign = [](int c) { return c < 0 ? CSTR_LESS_THAN : (c > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL); };
    for (const uint32_t flags : {0u, uint32_t{NORM_IGNORECASE}, uint32_t{SORT_STRINGSORT},
                                 uint32_t{SORT_STRINGSORT | NORM_IGNORECASE}, uint32_t{NORM_IGNORENONSPACE},
                                 uint32_t{NORM_IGNORESYMBOLS | NORM_IGNORENONSPACE}}) {
        std::vector<std::string> keys;
        for (const std::string& text : texts) {
            // The key function appends to what the string already holds, so each text starts with
            // a fresh one.
            keys.emplace_back();
            AppendCollationKeyA(flags, text.data(), static_cast<int>(text.size()), keys.back());
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = 0; j < texts.size(); ++j)
                ASSERT_EQ(sign(keys[i].compare(keys[j])), CompareA(texts[i], texts[j], flags))
                    << i << " vs " << j << " flags " << flags;
    }
    // A null text and a length below -1 must both leave the output untouched.
    std::string none;
    AppendCollationKeyA(0, nullptr, 0, none);
    AppendCollationKeyA(0, "a", -2, none);
    EXPECT_EQ(none, "");
}

// Where two characters' ranks decide the order of texts parting at them, they decide it under every flag and
// whatever follows; pairs that differ only in case or accent, symbols, controls and ligatures have no say.
TEST(Collation, DecidingRanksOrderTextsWhateverFollows) {
    // The table is indexed by byte value. Rank 0 marks a character that cannot settle the order by
    // itself, and equal ranks mean that the decision has to come from elsewhere.
    const uint8_t* ranks = DecidingRanksA();
    const std::vector<std::string> tails = {"", "a", "A", "\xE9", "-", "\x01", "zz", " 9"};
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            // Only pairs with two different non-zero ranks make a promise, so the others are
            // skipped.
            if (ranks[x] == 0 || ranks[y] == 0 || ranks[x] == ranks[y]) continue;
            const int decided = ranks[x] < ranks[y] ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
            const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
            // The tails try to overturn the decision: since '9' ranks below 'a', "co-op 9zz" must
            // still come before "co-op a". The shared start contains a hyphen and a space, so
            // characters of rank 0 ahead of the deciding one are covered as well.
            for (const uint32_t flags : {0u, uint32_t{NORM_IGNORECASE | NORM_IGNORENONSPACE},
                                         uint32_t{SORT_STRINGSORT | NORM_IGNORECASE}, uint32_t{NORM_IGNORESYMBOLS}})
                for (const std::string& tailA : tails)
                    for (const std::string& tailB : {tails[0], tails[1], tails[6]})
                        ASSERT_EQ(CompareA("co-op " + a + tailA, "co-op " + b + tailB, flags), decided)
                            << x << " vs " << y << " flags " << flags;
        }
    }
    // char may be signed; without the cast a byte such as 0xE9 would index before the start of the
    // table.
    const auto rank = [&](char c) { return ranks[static_cast<uint8_t>(c)]; };
    EXPECT_EQ(rank('a'), rank('A'));
    EXPECT_EQ(rank('e'), rank('\xE9'));
    for (char c : {'-', '\'', '!', ' ', '\x01', '\0', '\xE6', '\xDF'}) EXPECT_EQ(rank(c), 0) << int(c);
    EXPECT_LT(rank('9'), rank('a'));
    EXPECT_LT(rank('a'), rank('b'));
}

// The first level written alone is the sort key's own first bytes, cut at every limit, under every flag: texts
// with ligatures, accents, ignorables and every single byte.
TEST(Collation, FirstLevelIsTheSortKeysLeadingBytes) {
    // The last text spells its final letter as \x65 because a hex escape takes in every hex digit
    // that follows, and a plain "e" would be read as part of \xDF.
    std::vector<std::string> texts{"", "Topic 12", "\xC6sop \xE9t\xE9", "co-op", "a\x02b", "Stra\xDF\x65"};
    for (int b = 1; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "x");
    for (const uint32_t flags :
         {0u, uint32_t{NORM_IGNORECASE}, uint32_t{SORT_STRINGSORT}, uint32_t{SORT_STRINGSORT | NORM_IGNORECASE},
          uint32_t{NORM_IGNORENONSPACE}, uint32_t{NORM_IGNORESYMBOLS | NORM_IGNORENONSPACE}})
        for (const std::string& text : texts) {
            std::string key;
            AppendCollationKeyA(flags, text.data(), static_cast<int>(text.size()), key);
            // The first level ends with the first zero byte of the key, and that byte counts as
            // part of it.
            const size_t levelEnd = key.find('\0') + 1;
            // The limit runs one past the level's length. For a level of 4 bytes, limit 2 must
            // give the first two, while 4 and 5 must both give all four, so spare room adds
            // nothing.
            for (int limit = 0; limit <= static_cast<int>(levelEnd) + 1; ++limit) {
                // The buffer has exactly as many bytes as the limit allows, and the returned count
                // says how many of them to compare.
                std::string level(static_cast<size_t>(limit), '?');
                const int n =
                    CollationKeyFirstLevelA(flags, text.data(), static_cast<int>(text.size()), level.data(), limit);
                ASSERT_EQ(level.substr(0, static_cast<size_t>(n)),
                          key.substr(0, std::min(levelEnd, static_cast<size_t>(limit))))
                    << "flags " << flags << " text " << text << " limit " << limit;
            }
        }
}

// The order of every single byte is stored in indexes: it must never change.
TEST(Collation, SingleByteOrderIsFixed) {
    std::vector<std::string> chars;
    // Control characters and the five bytes that Windows-1252 leaves undefined are left out, so
    // 224 - 6 = 218 characters are sorted.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            chars.push_back(std::string(1, static_cast<char>(b)));
    // std::sort is not stable, so the outcome is fixed only because no two different characters
    // compare equal. The string sort flag makes hyphen and apostrophe count as ordinary symbols,
    // which places them among the punctuation.
    std::sort(chars.begin(), chars.end(), [](const std::string& a, const std::string& b) {
        return CompareA(a, b, SORT_STRINGSORT) == CSTR_LESS_THAN;
    });
    std::string order;
    for (const auto& c : chars) order += c;
    // The sorted bytes are converted to UTF-8 to match the literal, which keeps the expected order
    // readable: symbols first, then digits with their superscripts, then letters, each lower case
    // form directly before its capital.
    EXPECT_EQ(Cp1252ToUtf8(order),
              " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ ¡¢£¤¥¦§¨©«¬­®¯°±´¶·¸»¼½¾¿×÷ˆ˜–—‘’‚“”„†‡•…‰‹›€™"
              "01¹2²3³456789"
              "aAáÁàÀâÂåÅäÄãÃªæÆbBcCçÇdDðÐeEéÉèÈêÊëËfFƒgGhHiIíÍìÌîÎïÏjJkKlLmMnNñÑ"
              "oOóÓòÒôÔöÖõÕøØºœŒpPqQrRsSšŠßtTþÞuUúÚùÙûÛüÜvVwWxXyYýÝÿŸzZžŽµ");
}

TEST(Collation, OnlyIdenticalTextsAreEqualWithoutFlags) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string sa(1, static_cast<char>(a)), sb(1, static_cast<char>(b));
            // The differing byte is followed by a common letter, so characters that carry little
            // weight, such as controls and hyphens, still have to tell the texts apart with
            // something after them.
            const int forward = CompareA(sa + "x", sb + "x");
            ASSERT_EQ(forward == CSTR_EQUAL, a == b) << a << " " << b;
            // Swapping the arguments must mirror the result: less and greater are 1 and 3, equal
            // is 2 both ways, so the sum is 4 each time. A failure code of 0 would break it too.
            ASSERT_EQ(forward + CompareA(sb + "x", sa + "x"), 4) << a << " " << b;
        }
    }
}

// The hyphen shows what the flags do. By default it yields to the letters and only breaks the tie,
// so "co-op" follows "coop"; under string sort it is a symbol ahead of letters, so it comes first;
// with symbols ignored the two are equal. Ignoring accents does not ignore case, which is why the
// capital R still makes a difference. Literals are split after \xDF because the next letter is a
// hex digit.
TEST(Collation, Flags) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t flags;
        int expected;
    } cases[] = {
        {"abc", "ABC", NORM_IGNORECASE, CSTR_EQUAL},
        {"\xC4rger", "\xE4RGER", NORM_IGNORECASE, CSTR_EQUAL},
        {"stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         NORM_IGNORECASE, CSTR_EQUAL},
        {"a", "\xE1", NORM_IGNORECASE, CSTR_LESS_THAN},
        {"r\xE9sum\xE9", "resume", NORM_IGNORENONSPACE, CSTR_EQUAL},
        {"R\xE9sum\xE9", "resume", NORM_IGNORENONSPACE, CSTR_GREATER_THAN},
        {"co-op", "coop", 0, CSTR_GREATER_THAN},
        {"co-op", "CO-OP", NORM_IGNORECASE, CSTR_EQUAL},
        {"co-op", "coop", NORM_IGNORECASE, CSTR_GREATER_THAN},
        {"co-op", "coop", SORT_STRINGSORT, CSTR_LESS_THAN},
        {"co-op", "coop", NORM_IGNORESYMBOLS, CSTR_EQUAL},
        {"a.b!", "ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
        {"a\x01", "a", 0, CSTR_GREATER_THAN},
        {"apple", "Zebra", 0, CSTR_LESS_THAN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareA(c.a, c.b, c.flags), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(CompareW(c.a, c.b, c.flags), c.expected) << c.a << " / " << c.b;
    }
}

TEST(Collation, LengthsAndBadArguments) {
    // A given length ends the text before the characters that differ, and -1 means that the text
    // runs to its terminator.
    EXPECT_EQ(CompareStringA(0, 0, "abcX", 3, "abcY", 3), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(0, 0, "abc", -1, "abd", -1), CSTR_LESS_THAN);
    // With an explicit length the zero byte does not end the text, so the first one is longer and
    // sorts later.
    EXPECT_EQ(CompareStringA(0, 0, "ab\0c", 4, "ab", -1), CSTR_GREATER_THAN);
    EXPECT_EQ(CompareStringW(0, 0, u"abcX", 3, u"abc", -1), CSTR_EQUAL);
    // A null text or a length below -1 gives 0, which is none of the three comparison results, so
    // callers can tell failure from equality.
    EXPECT_EQ(CompareStringA(0, 0, nullptr, 0, "a", 1), 0);
    EXPECT_EQ(CompareStringA(0, 0, "a", -2, "a", 1), 0);
    // These functions answer with a negative, zero or positive number instead of the CSTR codes.
    EXPECT_EQ(AnsiStrLComp("abcdef", "abcxyz", 3), 0);
    EXPECT_LT(AnsiStrLComp("ab", "abc", 10), 0);  // stops at the terminator, not at maxLength
    EXPECT_EQ(AnsiStrLIComp("ABCdef", "abcxyz", 3), 0);
}

TEST(Collation, CaseRoundTripsForEveryWindows1252Letter) {
    int pairs = 0;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char upper = AnsiUpperChar(c), lower = AnsiLowerChar(c);
        // A capital must have a different lower case form that leads back to it, so no two
        // capitals can share one.
        if (IsCharUpperA(c)) {
            ++pairs;
            EXPECT_NE(lower, c) << b;
            EXPECT_EQ(AnsiUpperChar(lower), c) << b;
            EXPECT_TRUE(IsCharLowerA(lower)) << b;
        }
        if (upper != c) {
            EXPECT_EQ(AnsiLowerChar(upper), c) << b;
        }
        // Letters without a capital, such as the sharp s, have to count as lower case, so every
        // letter falls in one of the two classes.
        if (IsCharAlphaA(c) && !IsCharUpperA(c)) {
            EXPECT_TRUE(IsCharLowerA(c)) << b;
        }
        // Converting case and then widening must give the same character as widening first. For
        // 0xFF both ways lead to U+0178, although the narrow result is the byte 0x9F.
        EXPECT_EQ(WideUpperChar(Cp1252ToUnicode(static_cast<uint8_t>(b))), Cp1252ToUnicode(static_cast<uint8_t>(upper)))
            << b;
        EXPECT_EQ(WideLowerChar(Cp1252ToUnicode(static_cast<uint8_t>(b))), Cp1252ToUnicode(static_cast<uint8_t>(lower)))
            << b;
    }
    EXPECT_EQ(pairs, 26 + 30 + 4);  // A-Z, U+00C0-00DE but the multiplication sign, S/OE/Z caron, Y diaeresis
    // Unicode has capitals for the micro sign and the hooked f, but Windows-1252 has no byte for
    // them, so both must stay as they are.
    for (char caseless : {'\xDF', '\xB5', '\x83', '\xAA', '\xBA', '1', '#'}) {
        EXPECT_EQ(AnsiUpperChar(caseless), caseless);
        EXPECT_EQ(AnsiLowerChar(caseless), caseless);
    }
    EXPECT_EQ(AnsiUpperCase("stra\xDF"
                            "e \xFF\x9Cuvre"),
              "STRA\xDF"
              "E \x9F\x8CUVRE");
    EXPECT_EQ(AnsiLowerCase("\xC9T\xC9"), "\xE9t\xE9");
}

TEST(Collation, CharacterClasses) {
    EXPECT_TRUE(IsCharAlphaA('\xE9'));
    EXPECT_TRUE(IsCharAlphaA('\x8A'));
    // The multiplication sign sits in the middle of the accented capitals, so a plain range test
    // would take it for a letter.
    EXPECT_FALSE(IsCharAlphaA('\xD7'));
    EXPECT_FALSE(IsCharAlphaA('5'));
    EXPECT_TRUE(IsCharAlphaNumericA('5'));
    EXPECT_TRUE(IsCharDigitA('0'));
    // A superscript two sorts beside the digit 2 but is not a digit.
    EXPECT_FALSE(IsCharDigitA('\xB2'));
    EXPECT_TRUE(IsCharAlphaW(u'\u0416'));  // Cyrillic
    EXPECT_TRUE(IsCharAlphaW(u'\u4E2D'));  // CJK
    EXPECT_FALSE(IsCharAlphaW(u'\u2014'));
}

TEST(Collation, WideCaseBeyondWindows1252) {
    // Final sigma and ordinary sigma share one capital, so case does not round-trip here: U+03C2
    // goes up to U+03A3, which comes back down as U+03C3.
    EXPECT_EQ(WideUpperCase(u"\u017E\u0142\u03B1\u03C2\u0436\uFF41"), u"\u017D\u0141\u0391\u03A3\u0416\uFF21");
    EXPECT_EQ(WideLowerCase(u"\u017D\u0141\u0391\u03A3\u0416\uFF21\u0178"),
              u"\u017E\u0142\u03B1\u03C3\u0436\uFF41\u00FF");
    EXPECT_EQ(WideUpperCase(u""), u"");
    EXPECT_EQ(WideCompareText(u"\u0416\u0430", u"\u0436\u0410"), 0);
    // Texts that differ only in case are still ordered, lower case first, as in the narrow
    // comparison.
    EXPECT_LT(WideCompareStr(u"\u0436", u"\u0416"), 0);
    EXPECT_LT(WideCompareStr(u"\u0141", u"M"), 0);  // L with stroke sorts with L
}

TEST(Collation, RuntimeStringFunctions) {
    // Letters outrank case: by byte value "Banana" would come first, since 'B' is 0x42 and 'a' is
    // 0x61.
    EXPECT_LT(AnsiCompareStr("apple", "Banana"), 0);
    EXPECT_LT(AnsiCompareStr("abc", "ABC"), 0);
    EXPECT_EQ(AnsiCompareText("abc", "ABC"), 0);
    EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));
    // Bytes 0x20 apart are one letter in two cases only where they are letters.
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } sameText[] = {{"Activity", "ACTIVITY", true}, {"a@", "A`", false}, {"x[", "X{", false},
                    {"Seq", "seq", true},          {"Seq", "Seq ", false}, {"Area", "Arae", false}};
    for (const auto& c : sameText) EXPECT_EQ(AnsiSameText(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_FALSE(AnsiSameStr("a", "A"));
    EXPECT_GT(AnsiStrComp("b", "a"), 0);
    EXPECT_EQ(AnsiStrIComp("Hello", "hELLO"), 0);
    char text[] = "\xE9t\xE9";
    EXPECT_STREQ(AnsiStrUpper(text), "\xC9T\xC9");
    // The sharp s has to match itself and is not expanded to "SS" when case is ignored.
    EXPECT_TRUE(WideSameText(u"Stra\u00DFe", u"STRA\u00DFE"));
}

}  // namespace
