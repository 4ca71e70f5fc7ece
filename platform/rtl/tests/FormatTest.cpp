/*
 * Pins down the exact text produced and accepted by the number formatting routines. Most tests are
 * tables of input and expected output run through one loop: Format specifiers, FloatToStrF styles,
 * FormatFloat pictures and StrToFloat parsing. The expectations use the process-wide settings,
 * with a point for decimals, a comma for thousands and a pound sign, except where a test passes
 * its own TFormatSettings. The last test covers Currency, a 64-bit integer count of
 * ten-thousandths, including its rounding and its overflow limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"

TEST(Format, TableOfSpecifiers) {
    // Exists only to supply a real address for %p. The address differs between runs, so the test
    // checks its printed width and not its digits.
    int marker = 0;
    const void* pointer = &marker;
    (void)pointer;
    // An index moves the argument position: in "%1:s %0:s %s" the first two take b and a, and the
    // plain %s goes on from there and takes b again. A star takes its number from the arguments,
    // so "%.*f" with 1 and 2.25 gives 2.3. The pound sign is the single byte \xA3, split from the
    // digits after it because they would be read as part of the escape.
    struct Case {
        const char* format;
        std::vector<TVarRec> args;
        const char* expected;
    } cases[] = {
        {"%d items", {42}, "42 items"},
        {"%d", {-7}, "-7"},
        {"%5d|%-5d|", {12, 34}, "   12|34   |"},
        {"%.4d", {-12}, "-0012"},
        {"%d", {int64_t(1) << 40}, "1099511627776"},
        {"%u", {-1}, "4294967295"},
        {"%u", {3000000000u}, "3000000000"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%s and %s", {"cats", AnsiString("dogs")}, "cats and dogs"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%-6s|%6s", {"ab", "cd"}, "ab    |    cd"},
        {"%s", {'x'}, "x"},
        {"%s", {WideString(u"w\u20ACx")}, "w?x"},
        {"%c%c", {'o', 107}, "ok"},
        {"%f", {3.14159}, "3.14"},
        {"%.3f", {2.0005}, "2.001"},
        {"%.0f", {2.5}, "3"},
        {"%f", {-0.001}, "0.00"},
        {"%.1f", {7}, "7.0"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%g", {0.5}, "0.5"},
        {"%g", {1e20}, "1E20"},
        {"%g", {123456.0}, "123456"},
        {"%.3g", {3.14159}, "3.14"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {999.5}, "1,000"},
        {"%m",
         {1234.5},
         "\xA3"
         "1,234.50"},
        {"%m",
         {-5.0},
         "-\xA3"
         "5.00"},
        {"%m",
         {Currency::FromScaled(123456789)},
         "\xA3"
         "12,345.68"},
        {"%d%%", {50}, "50%"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2.3"},
        {"no specifiers", {}, "no specifiers"},
        {"%d %s %f", {1, "two", 3.5}, "1 two 3.50"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
    // Two hex digits for each byte of a pointer, which makes 16 characters on a 64-bit platform.
    EXPECT_EQ(Format("%p", {pointer}).size(), sizeof(void*) * 2);
}

TEST(Format, BadFormatsRaiseConversionErrors) {
    // Runs in parallel with args, so an entry added to one list needs its partner at the same
    // place in the other. Some pairs fail on the argument's type, others on a missing argument
    // ("%s %s" with one, "%3:s" with one) or on an unfinished or unknown specifier.
    const char* formats[] = {"%d", "%s %s", "%f", "%", "%5", "%q", "%x", "%3:s", "%*d"};
    const std::vector<TVarRec> args[] = {{"text"}, {"one"}, {"text"}, {1}, {1}, {1}, {1.5}, {"a"}, {"a", 1}};
    for (size_t i = 0; i < std::size(formats); ++i)
        EXPECT_THROW(Format(formats[i], args[i]), EConvertError) << formats[i];
    // The message is compared as well, which EXPECT_THROW cannot do; FAIL is reached only if
    // nothing was thrown.
    try {
        Format("%d", {"x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
}

TEST(Format, ExplicitSettingsLeaveProcessSettingsAlone) {
    // A copy of the defaults, so the changes below affect only calls that are handed this object.
    TFormatSettings german = DefaultFormatSettings();
    german.DecimalSeparator = ',';
    german.ThousandSeparator = '.';
    german.CurrencyString = "EUR";
    // Format 3 puts the symbol after the amount with a space, and negative format 8 does the same
    // with a leading minus.
    german.CurrencyFormat = 3;
    german.NegCurrFormat = 8;
    EXPECT_EQ(Format("%.2f|%n|%m|%m", {1.5, 1234.5, 2.0, -2.0}, german), "1,50|1.234,50|2,00 EUR|-2,00 EUR");
    // Repeats a format used above but without the settings; a comma here would mean they had
    // leaked into the process-wide ones.
    EXPECT_EQ(Format("%.2f", {1.5}), "1.50");
    EXPECT_EQ(StrToFloat("2,5", german), 2.5L);
    EXPECT_THROW(StrToFloat("2,5"), EConvertError);
}

TEST(FloatText, FloatToStrAndFloatToStrF) {
    // For ffExponent, digits is the least number of exponent digits: 1.5 with 4 and 2 gives
    // "1.500E+00". For the fixed styles it counts decimals, and precision limits the significant
    // digits, so 123456789 at precision 4 turns into "1.235E8". The double 1.005 lies slightly
    // below its decimal value yet must give "1.01", so rounding cannot act on the raw binary
    // value. A result that rounds to zero loses its minus sign.
    struct Case {
        long double value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    } cases[] = {
        {0.0, ffGeneral, 15, 0, "0"},
        {0.1, ffGeneral, 15, 0, "0.1"},
        {-2.5, ffGeneral, 15, 0, "-2.5"},
        {1.0 / 3.0, ffGeneral, 15, 0, "0.333333333333333"},
        {1e15, ffGeneral, 15, 0, "1E15"},
        {123456789012345.0, ffGeneral, 15, 0, "123456789012345"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {0.00001, ffGeneral, 15, 0, "1E-5"},
        {1.5e-10, ffGeneral, 15, 0, "1.5E-10"},
        {0.999999999999999999, ffGeneral, 15, 0, "1"},
        {1.005, ffFixed, 15, 2, "1.01"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.125, ffFixed, 15, 2, "-0.13"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {99.995, ffFixed, 15, 2, "100.00"},
        {1234567.0, ffNumber, 15, 0, "1,234,567"},
        {-1234.5678, ffNumber, 15, 2, "-1,234.57"},
        {123.0, ffNumber, 15, 1, "123.0"},
        {1.5, ffExponent, 4, 2, "1.500E+00"},
        {0.0, ffExponent, 3, 1, "0.00E+0"},
        {-12345.0, ffExponent, 2, 0, "-1.2E+4"},
        {9.99, ffExponent, 2, 2, "1.0E+01"},
        {12.5, ffCurrency, 15, 2,
         "\xA3"
         "12.50"},
        {-1234.5, ffCurrency, 15, 2,
         "-\xA3"
         "1,234.50"},
        {123456789.0, ffFixed, 4, 2, "1.235E8"},
        {std::numeric_limits<double>::quiet_NaN(), ffGeneral, 15, 0, "NAN"},
        {std::numeric_limits<double>::infinity(), ffFixed, 15, 2, "INF"},
        {-std::numeric_limits<double>::infinity(), ffGeneral, 15, 0, "-INF"},
    };
    // The expected text labels a failure, since the value alone would not tell which style was
    // being tested.
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected) << c.expected;
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_EQ(FloatToStr(-1e100), "-1E100");
}

TEST(FloatText, FormatFloatPictures) {
    // Sections split by semicolons serve positive, negative and zero values. The zero section is
    // chosen after rounding, so 0.001 under "0.00" prints "zero", and an empty negative section
    // falls back to the first one with a minus. With "##0.0E+0" three digits may stand before the
    // point: 12345 is 123.45E2 and prints as "123.5E+2".
    struct Case {
        const char* format;
        long double value;
        const char* expected;
    } cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"0.00", 0.005, "0.01"},
        {"#.##", 0.5, ".5"},
        {"#.##", 2.0, "2"},
        {"0.##", 2.1, "2.1"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -1234.0, "-1,234"},
        {"000", 7.0, "007"},
        {"#", 0.0, ""},
        {"0", 12345.0, "12345"},
        {"0.0", -0.04, "0.0"},
        {"0.00;(0.00)", -5.5, "(5.50)"},
        {"0.00;(0.00);'zero'", 0.0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00;;'nil'", -1.0, "-1.00"},
        {"0.000E+00", 12345.0, "1.235E+04"},
        {"0.0E-0", 0.000123, "1.2E-4"},
        {"0.0E+00", 0.0, "0.0E+00"},
        {"##0.0E+0", 12345.0, "123.5E+2"},
        {"'Total: '0.00", 5.0, "Total: 5.00"},
        {"\"(\"0\")\"", 3.0, "(3)"},
        {"000-000", 123456.0, "123-456"},
        {"\xA3#,##0.00", 1000.0,
         "\xA3"
         "1,000.00"},
        {"", 2.5, "2.5"},
        {"0.00", std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format;
}

TEST(FloatText, StrToFloatParsesAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5},  {"  -0.125 ", true, -0.125}, {"1e3", true, 1000},   {"1.5E-2", true, 0.015},
        {"+7", true, 7},     {".5", true, 0.5},           {"5.", true, 5},       {"0.1", true, 0.1},
        {"", false, 0},      {"abc", false, 0},           {"1,5", false, 0},     {"1e", false, 0},
        {"1.2.3", false, 0}, {"--1", false, 0},           {"1e99999", false, 0}, {"INF", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // A marker that no case expects, so a parser that reports success without storing a result
        // is caught by the comparison below.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        // The value column means nothing for rejected text, so it is compared only on success.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToFloatDef("x", 1.5L), 1.5L);
    try {
        StrToFloat("1.2x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1.2x' is not a valid floating point value");
    }
}

TEST(CurrencyText, RoundTripsAndArithmetic) {
    // The two longest texts are the ends of the range: the limits of a signed 64-bit integer
    // divided by 10000.
    const char* texts[] = {
        "0",       "1",  "-1", "0.0001", "-0.5", "12345.6789", "922337203685477.5807", "-922337203685477.5808",
        "1000000", "3.1"};
    for (const char* t : texts) EXPECT_EQ(CurrToStr(StrToCurr(t)), t);
    // 1.23456 is 12345.6 ten-thousandths and rounds to 12346. The next line is an exact half,
    // -12345.5, and moves away from zero to -12346.
    EXPECT_EQ(StrToCurr("1.23456").Scaled(), 12346);
    EXPECT_EQ(StrToCurr("-1.23455").Scaled(), -12346);
    EXPECT_EQ(StrToCurr(" 2e2 ").Scaled(), 2000000);
    // One ten-thousandth above the maximum. The same digits with a minus sign are accepted above,
    // because the negative side of the integer range reaches one further.
    EXPECT_THROW(StrToCurr("922337203685477.5808"), EConvertError);
    EXPECT_THROW(StrToCurr("12abc"), EConvertError);
    EXPECT_EQ(CurrToStrF(StrToCurr("1234.5"), ffCurrency, 2),
              "\xA3"
              "1,234.50");
    // All 19 digits must survive, which a conversion through double could not manage.
    EXPECT_EQ(FormatCurr("#,##0.0000", StrToCurr("922337203685477.5807")), "922,337,203,685,477.5807");

    const Currency a = StrToCurr("10.5"), b = StrToCurr("3");
    EXPECT_EQ(CurrToStr(a + b), "13.5");
    EXPECT_EQ(CurrToStr(a - b), "7.5");
    EXPECT_EQ(CurrToStr(a * b), "31.5");
    EXPECT_EQ(CurrToStr(a / b), "3.5");
    EXPECT_EQ(CurrToStr(StrToCurr("1") / StrToCurr("3")), "0.3333");
    EXPECT_EQ(CurrToStr(StrToCurr("2") / StrToCurr("3")), "0.6667");
    EXPECT_EQ(CurrToStr(StrToCurr("-2") / StrToCurr("3")), "-0.6667");
    // The exact product is 0.00005, half of the smallest unit, and it rounds up to 0.0001 instead
    // of vanishing.
    EXPECT_EQ(CurrToStr(StrToCurr("0.0005") * StrToCurr("0.1")), "0.0001");
    EXPECT_EQ(Currency::FromDouble(2.71828).Scaled(), 27183);
    EXPECT_EQ(Currency(5).Scaled(), 50000);
    EXPECT_LT(b, a);
    EXPECT_THROW(a / Currency(), EZeroDivide);
    // The product would be 2.7e15, while the largest amount is about 9.2e14.
    EXPECT_THROW(StrToCurr("900000000000000") * b, EOverflow);
    // The lowest scaled value has no positive counterpart in 64 bits, so negating it must raise
    // instead of wrapping.
    EXPECT_THROW(-Currency::FromScaled(INT64_MIN), EOverflow);
    EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
    // NaN compares false with every limit, so a plain test for being above or below the range
    // would let it through.
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EOverflow);
}
