/*
 * Checks a formatter that splits a date pattern into words and literals once and then uses these
 * tokens in both directions, to turn a date-time number into text and to read such text back. The
 * whole part of the number counts days and the fraction is the time of day. The maximum text
 * length and the data type are derived from the same pattern. Text that does not fit the pattern
 * raises an exception, while a number outside the calendar gives empty text.
 */
#include "db/sql/OAKDateFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/storage/OAKException.h"
#include "platform/rtl/Exceptions.h"

namespace {

// 2024-03-05 as a date-time number (days since 30 Dec 1899).
constexpr double k20240305 = 45356.0;

// Gives the time as a fraction of a day: 14:07:09 is 50829 seconds, divided by 86400.
double Hms(int h, int n, int s) { return (h * 3600.0 + n * 60.0 + s) / 86400.0; }

// Returns 0 when the action raises nothing. An exception that is not an EOAKException passes
// through to the test.
int NativeError(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

}  // namespace

TEST(OAKDateFormat, SplitsLongestWordsAndLiterals) {
    // MONTH must be taken as one word and not as MON or M with letters left over. The quoted text
    // loses its quotes and stays a literal of its own, apart from the spaces around it.
    TDateFormater f("DD.MM.YYYY 'Year' MONTH");
    std::vector<std::pair<int, std::string>> got;
    for (const auto& t : f.GetTokens()) got.emplace_back(t.TokenType, t.Text);
    const std::vector<std::pair<int, std::string>> expected = {
        {dftDD, "DD"},     {dftLiteral, "."},    {dftMM, "MM"},     {dftLiteral, "."},  {dftYYYY, "YYYY"},
        {dftLiteral, " "}, {dftLiteral, "Year"}, {dftLiteral, " "}, {dftMONTH, "MONTH"}};
    EXPECT_EQ(got, expected);
}

TEST(OAKDateFormat, FormatsAndParsesBack) {
    TDateFormater f("YYYY-MM-DD HH24:NN:SS");
    const double value = k20240305 + Hms(14, 7, 9);
    EXPECT_EQ(f.DateTimeToStr(value), "2024-03-05 14:07:09");
    EXPECT_DOUBLE_EQ(f.StrToDateTime("2024-03-05 14:07:09"), value);
}

TEST(OAKDateFormat, FormatsEveryWord) {
    const double value = k20240305 + Hms(14, 7, 9);  // a Tuesday, day 65 of a leap year
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // A doubled letter pads to two digits, so 14 hours gives 02 for HH12 and 2 for H12. DY is 31 +
    // 29 + 5 = 65, and DW is 3 for a Tuesday, which puts Sunday at 1.
    const Case cases[] = {
        {"YY Q", "24 1"},       {"MON MONTH", "Mar March"},     {"M RM", "3 III"},     {"DDD DAY", "Tue Tuesday"},
        {"D DY DW", "5 65 3"},  {"HH12 H12 HH H", "02 2 02 2"}, {"H24 N S", "14 7 9"}, {"AMPM", "PM"},
        {"'HH' HH24", "HH 14"},
    };
    for (const Case& c : cases) EXPECT_EQ(TDateFormater(c.pattern).DateTimeToStr(value), c.expected) << c.pattern;
}

TEST(OAKDateFormat, ValueOutsideTheCalendarGivesNoText) {
    // The text is wholly empty: not even the spaces between the words are written.
    EXPECT_EQ(TDateFormater("DD MONTH YYYY DAY").DateTimeToStr(-2147483648.0 - 693594.0), "");
    EXPECT_EQ(TDateFormater("DD MONTH YYYY").DateTimeToStr(1e12), "");
}

TEST(OAKDateFormat, TwelveHourClockRunsFromOneToTwelve) {
    TDateFormater f("HH12:NN AMPM");
    // Hour 0 is shown as 12 AM and hour 12 as 12 PM. Reading back has to undo both, so 12 AM adds
    // no hours and 02 PM adds twelve.
    EXPECT_EQ(f.DateTimeToStr(k20240305 + Hms(0, 15, 0)), "12:15 AM");
    EXPECT_EQ(f.DateTimeToStr(k20240305 + Hms(12, 15, 0)), "12:15 PM");
    EXPECT_EQ(f.DateTimeToStr(k20240305 + Hms(13, 0, 0)), "01:00 PM");
    EXPECT_DOUBLE_EQ(f.StrToDateTime("12:15 AM"), Hms(0, 15, 0));
    EXPECT_DOUBLE_EQ(f.StrToDateTime("12:15 PM"), Hms(12, 15, 0));
    EXPECT_DOUBLE_EQ(f.StrToDateTime("02:30 PM"), Hms(14, 30, 0));
    EXPECT_DOUBLE_EQ(f.StrToDateTime("02:30 am"), Hms(2, 30, 0));
    // A wrong half-day marker has its own native error code, unlike the other conversion errors
    // below.
    EXPECT_EQ(NativeError([&] { f.StrToDateTime("02:30 XX"); }), 30129);
}

TEST(OAKDateFormat, ParsesTwoDigitYearsAndNames) {
    TDateFormater dmy("DD/MM/YY");
    // The century turns between 29 and 30: 29 is read as 2029 and 30 as 1930.
    EXPECT_DOUBLE_EQ(dmy.StrToDateTime("05/03/29"), 47182.0);  // 2029-03-05
    EXPECT_DOUBLE_EQ(dmy.StrToDateTime("05/03/30"), 11022.0);  // 1930-03-05
    // Month names are matched without regard to case.
    EXPECT_DOUBLE_EQ(TDateFormater("D-MON-YYYY").StrToDateTime("5-mar-2024"), k20240305);
    EXPECT_DOUBLE_EQ(TDateFormater("DAY, D MONTH YYYY").StrToDateTime("Tuesday, 5 March 2024"), k20240305);
    EXPECT_DOUBLE_EQ(TDateFormater("RM/D/YYYY").StrToDateTime("III/5/2024"), k20240305);
    EXPECT_DOUBLE_EQ(TDateFormater("H:NN").StrToDateTime("9:05"), Hms(9, 5, 0));
    // Without a year, month or day the date part is day 0.
    EXPECT_DOUBLE_EQ(TDateFormater("HH24:NN").StrToDateTime("23:59"), Hms(23, 59, 0));
}

TEST(OAKDateFormat, BadTextIsAConversionError) {
    TDateFormater f("YYYY-MM-DD");
    // The digits are well formed here, so the day has to be checked against the length of the
    // month.
    EXPECT_THROW(f.StrToDateTime("2024-04-31"), EConvertError);  // no 31 April
    EXPECT_THROW(f.StrToDateTime("20x4-04-01"), EConvertError);
    EXPECT_THROW(f.StrToDateTime("2024-04"), EConvertError);  // text ends early
    EXPECT_THROW(TDateFormater("HH24").StrToDateTime("25"), EConvertError);
    EXPECT_THROW(TDateFormater("MON").StrToDateTime("Foo"), EConvertError);
}

TEST(OAKDateFormat, MaxLengthCoversTheLongestOutput) {
    struct Case {
        const char* pattern;
        int expected;
    };
    // The length is the sum over the tokens: 4 + 1 + 2 + 1 + 2 = 10 for the first pattern, and 9
    // for MONTH, as long as September.
    const Case cases[] = {{"YYYY-MM-DD", 10}, {"MONTH", 9}, {"DAY", 12}, {"RM", 4}, {"DY", 3}, {"Q 'x'", 3}};
    for (const Case& c : cases) EXPECT_EQ(TDateFormater(c.pattern).GetMaxLength(), c.expected) << c.pattern;
    // Day 365 of the year and month VIII are the longest.
    EXPECT_EQ(TDateFormater("DY").DateTimeToStr(45291.0).size(), 3u);  // 2023-12-31
    EXPECT_EQ(TDateFormater("RM").DateTimeToStr(45530.0), "VIII");
}

TEST(OAKDateFormat, DataTypeFollowsTheWords) {
    // Date words alone give 25, time words alone 26, and both together 27. A pattern with no date
    // or time word also gives 27.
    EXPECT_EQ(TDateFormater("YYYY-MM-DD").GetDataType(), 25);
    EXPECT_EQ(TDateFormater("HH24:NN AMPM").GetDataType(), 26);
    EXPECT_EQ(TDateFormater("YYYY HH24").GetDataType(), 27);
    EXPECT_EQ(TDateFormater("'text'").GetDataType(), 27);
}
