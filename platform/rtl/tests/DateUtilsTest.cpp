/*
 * Tests encoding, calendar arithmetic, formatting and parsing of TDateTime, a double that counts
 * days from 30 December 1899 with the time of day as its fraction. Most tests use fixed dates with
 * known results, often the Sample value. Encoding comes first, then time stamps and month
 * arithmetic, then text in both directions. The parsing test installs a fake clock, because dates
 * with a missing or two-digit year depend on the current year.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace {
// 14 Mar 2026 (a Saturday) 09:05:07.089
TDateTime Sample() { return EncodeDateTime(2026, 3, 14, 9, 5, 7, 89); }
}  // namespace

TEST(DateEncoding, KnownDayNumbersAndRoundTrips) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day 0 is 30 December 1899 and day 1 is the 31st, so 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);

    // Covers both ends of the year range 1 to 9999, both sides of day zero, and days next to or on
    // the end of February.
    const Word dates[][3] = {{1, 1, 1},     {1752, 9, 2},   {1899, 12, 29}, {1899, 12, 30}, {1900, 2, 28},
                             {2000, 2, 29}, {2024, 12, 31}, {2026, 3, 14},  {9999, 12, 31}};
    for (const auto& d : dates) {
        Word y, m, day;
        DecodeDate(EncodeDate(d[0], d[1], d[2]), y, m, day);
        EXPECT_EQ(y, d[0]);
        EXPECT_EQ(m, d[1]);
        EXPECT_EQ(day, d[2]);
    }
    Word h, n, s, ms;
    DecodeTime(Sample(), h, n, s, ms);
    EXPECT_EQ((std::array<Word, 4>{h, n, s, ms}), (std::array<Word, 4>{9, 5, 7, 89}));
    // A value a hair below midnight reads as the next day's midnight, never as 24:00.
    DecodeTime(0.99999999999, h, n, s, ms);
    EXPECT_EQ(h, 0);
    // The missing 1e-11 of a day is under a thousandth of a millisecond, so the value rounds up to
    // day 2, 1 January. Without the carry into the date it would read as the 31st.
    EXPECT_EQ(DayOf(1.99999999999), 1);
}

TEST(DateEncoding, BeforeDayZeroTheFractionStillCountsForwards) {
    const TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The whole part is the day, -1 for the 29th, and the size of the fraction is the time: 0.25
    // is 06:00. Adding 0.25 to -1 would give -0.75, which is a different value.
    EXPECT_DOUBLE_EQ(v, -1.25);
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v), "29/12/1899 06:00");
    // 07:00 is stored as about -1.29, which is less than -1.25 although it is later, so comparing
    // the raw doubles would give the wrong order.
    EXPECT_EQ(CompareDateTime(v, EncodeDateTime(1899, 12, 29, 7, 0, 0, 0)), -1);
}

TEST(DateEncoding, ImpossibleValuesRaiseConversionErrors) {
    // Covers a month and a day of zero, days past the month's end, years 0 and 10000 just outside
    // the range, and 1900, which is not a leap year.
    const Word badDates[][3] = {{2026, 2, 29}, {2026, 13, 1}, {2026, 0, 1},  {2026, 4, 31},
                                {0, 1, 1},     {10000, 1, 1}, {1900, 2, 29}, {2026, 1, 0}};
    for (const auto& d : badDates) EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError) << d[0] << d[1] << d[2];
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    try {
        EncodeDate(2026, 2, 30);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
    TDateTime out = 7;
    EXPECT_FALSE(TryEncodeDate(2026, 2, 29, out));
    // The Try form reports failure by its result and leaves the output as it was.
    EXPECT_EQ(out, 7);
}

TEST(DateEncoding, TimeStampsCountDaysFromYearOne) {
    const TTimeStamp ts = DateTimeToTimeStamp(Sample());
    // Day 1 is 1 January of year 1. Sample is day 46095 from 1899, and adding DateDelta, 693594,
    // gives 739689.
    EXPECT_EQ(ts.Date, 739689);
    EXPECT_EQ(ts.Time, ((9 * 60 + 5) * 60 + 7) * 1000 + 89);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(ts), Sample());
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    // The fields are time, then date. 21600000 ms is six hours, or 0.25 of a day, on the day
    // before day zero, hence -1.25.
    EXPECT_EQ(TimeStampToDateTime({21600000, DateDelta - 1}), -1.25);
    const TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(ts));
    EXPECT_EQ(back.Date, ts.Date);
    EXPECT_EQ(back.Time, ts.Time);
    // Date must be at least 1 and Time less than MSecsPerDay; these two calls each break one of
    // the limits.
    EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);
    EXPECT_THROW(TimeStampToDateTime({MSecsPerDay, 1}), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(1e30), EConvertError);
}

TEST(DateCalendar, LeapYearsWeekdaysAndMonthArithmetic) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2026, 2), 28);
    EXPECT_EQ(DaysInMonth(Sample()), 31);
    EXPECT_EQ(DayOfWeek(Sample()), 7);  // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
    // This is day -6. C++ remainders of negative numbers are negative, so the weekday has to be
    // brought back into 1 to 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // a Sunday before day zero
    // DayOfWeek counts from Sunday as 1, DayOfTheWeek from Monday as 1, so the same Saturday is 7
    // in one and 6 in the other.
    EXPECT_EQ(DayOfTheWeek(Sample()), 6);

    // A day that the target month lacks is cut back to its last day, 28 or 29 February here.
    EXPECT_EQ(IncMonth(EncodeDate(2026, 1, 31)), EncodeDate(2026, 2, 28));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2026, 1, 15), -2), EncodeDate(2025, 11, 15));
    // Month 11 plus 14 is 25, which is two years on and month 1: January 2028.
    EXPECT_EQ(IncMonth(EncodeDate(2026, 11, 30), 14), EncodeDate(2028, 1, 30));
    EXPECT_DOUBLE_EQ(IncMonth(Sample(), 1), EncodeDateTime(2026, 4, 14, 9, 5, 7, 89));
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1)), EConvertError);
    // The order of the arguments does not matter; the result is positive although the first date
    // is the later one.
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 3, 1), EncodeDate(2026, 2, 1)), 28);

    EXPECT_EQ(CompareDate(Sample(), EncodeDate(2026, 3, 14)), 0);
    EXPECT_EQ(CompareDate(Sample(), EncodeDate(2026, 3, 15)), -1);
    EXPECT_EQ(CompareTime(Sample(), EncodeTime(9, 0, 0, 0)), 1);
    // Comparison works in whole milliseconds: a tenth of one counts as equal, while two
    // milliseconds below count as different.
    EXPECT_EQ(CompareDateTime(Sample(), Sample() + 0.1 / MSecsPerDay), 0);
    EXPECT_TRUE(SameDate(Sample(), EncodeDate(2026, 3, 14)));
    EXPECT_FALSE(SameDateTime(Sample(), Sample() + 2.0 / MSecsPerDay));
}

TEST(DateText, FormatDateTimePatterns) {
    const TDateTime v = Sample();
    const TDateTime afternoon = EncodeDateTime(2026, 7, 4, 15, 30, 0, 0);
    const TDateTime midnight = EncodeDate(2026, 1, 2);
    // The table's less obvious rules: m means minutes after an hour field and months otherwise, so
    // "mm/dd hh:mm" gives "03/14 09:05". An am/pm marker anywhere in the pattern switches h to the
    // 12-hour clock, where midnight is 12. "c" leaves out a midnight time, and an empty pattern
    // acts like "c". Quoted text and unknown letters are copied as they are.
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"d/m/yy", v, "14/3/26"},
        {"dd/mm/yyyy", midnight, "02/01/2026"},
        {"ddd dddd", v, "Sat Saturday"},
        {"ddddd", v, "14/03/2026"},
        {"dddddd", v, "14 March 2026"},
        {"mmm mmmm", v, "Mar March"},
        {"h:n:s.z", v, "9:5:7.89"},
        {"hh:nn:ss.zzz", v, "09:05:07.089"},
        {"hh:mm", v, "09:05"},
        {"mm/dd hh:mm", v, "03/14 09:05"},
        {"h:nn am/pm", afternoon, "3:30 pm"},
        {"h:nn AM/PM", v, "9:05 AM"},
        {"hh a/p", afternoon, "03 p"},
        {"h ampm", midnight, "12 AM"},
        {"t", v, "09:05"},
        {"tt", v, "09:05:07"},
        {"c", v, "14/03/2026 09:05:07"},
        {"c", midnight, "02/01/2026"},
        {"", afternoon, "04/07/2026 15:30:00"},
        {"'day' d \"of\" mmmm", v, "day 14 of March"},
        {"yyyy-mm-dd", v, "2026-03-14"},
        {"YYYY MMM DD", v, "2026 Mar 14"},
        {"d.m.yyyy", v, "14.3.2026"},
        {"x q", v, "x q"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;

    TFormatSettings us = DefaultFormatSettings();
    us.ShortDateFormat = "m/d/yyyy";
    us.DateSeparator = '-';
    us.LongTimeFormat = "h:nn:ss ampm";
    // A slash in the pattern is a placeholder for DateSeparator, so "m/d/yyyy" comes out with
    // dashes.
    EXPECT_EQ(FormatDateTime("c", afternoon, us), "7-4-2026 3:30:00 PM");
    // A pattern that names itself does not recurse without end.
    us.ShortDateFormat = "ddddd";
    // "ddddd" stands for ShortDateFormat, which is now "ddddd" itself; the nested use produces no
    // text.
    EXPECT_EQ(FormatDateTime("ddddd", afternoon, us), "");
}

TEST(DateText, ValuesOutsideTheCalendarFormatWithoutFailing) {
    const TDateTime bad[] = {1e10, -1e10, std::nan(""), MinDateTime - 5};
    for (TDateTime v : bad) {
        // Numeric fields become zeros and the two names become empty, which leaves just the two
        // spaces at the end.
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy ddd mmm", v), "00/00/0000  ");
        EXPECT_EQ(YearOf(v), 0);
    }
}

TEST(DateText, ShortFormsAndDateTimeToStr) {
    EXPECT_EQ(DateToStr(Sample()), "14/03/2026");
    EXPECT_EQ(TimeToStr(Sample()), "09:05:07");
    EXPECT_EQ(DateTimeToStr(Sample()), "14/03/2026 09:05:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 3, 14)), "14/03/2026");
    // On day zero the date is left out and only the time is shown; a value of exactly 0 still
    // prints as midnight rather than as nothing.
    EXPECT_EQ(DateTimeToStr(0.75), "18:00:00");
    EXPECT_EQ(DateTimeToStr(0), "00:00:00");
}

TEST(DateText, UkTextRoundTrips) {
    const TDateTime values[] = {EncodeDate(2026, 3, 14), EncodeDate(1999, 12, 31), EncodeDate(1, 1, 1),
                                EncodeDate(9999, 12, 31), EncodeDate(2024, 2, 29)};
    for (TDateTime v : values) {
        EXPECT_EQ(StrToDate(DateToStr(v)), v) << DateToStr(v);
        EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
    }
    // Whole seconds only, because the default text has no milliseconds and the comparison is
    // exact.
    const TDateTime times[] = {EncodeTime(0, 0, 0, 0), EncodeTime(23, 59, 59, 0), EncodeTime(12, 30, 5, 0)};
    for (TDateTime t : times) EXPECT_EQ(StrToTime(TimeToStr(t)), t) << TimeToStr(t);
    const TDateTime both = EncodeDateTime(2026, 3, 14, 9, 5, 7, 0);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(both)), both);
}

TEST(DateText, ParsingRulesAndErrors) {
    // Fixes the current year at 2026: "14/3" takes that year, and two-digit years fall between
    // 1976 and 2075, so 75 gives 2075 and 76 gives 1976. "0026" has four digits and is taken
    // literally as year 26.
    TFakeClock clock(EncodeDate(2026, 6, 1));
    TClockGuard guard(clock);
    struct Case {
        const char* text;
        bool ok;
        TDateTime value;
    } dates[] = {
        {"14/03/2026", true, EncodeDate(2026, 3, 14)},
        {" 1/2/2026 ", true, EncodeDate(2026, 2, 1)},
        {"14/3", true, EncodeDate(2026, 3, 14)},
        {"14/3/26", true, EncodeDate(2026, 3, 14)},
        {"14/3/75", true, EncodeDate(2075, 3, 14)},
        {"14/3/76", true, EncodeDate(1976, 3, 14)},
        {"14/3/0026", true, EncodeDate(26, 3, 14)},
        {"29/02/2026", false, 0},
        {"32/01/2026", false, 0},
        {"14-03-2026", false, 0},
        {"14/03/2026x", false, 0},
        {"14/", false, 0},
        {"", false, 0},
        {"99999999999/1/1", false, 0},
    };
    for (const Case& c : dates) {
        // A starting value that matches no expected result, so a call that reports success without
        // storing a date is caught.
        TDateTime v = -5;
        EXPECT_EQ(TryStrToDate(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // A bare "10" is refused, but "7 pm" is accepted because the marker shows it is a time. ".5"
    // is a fraction of a second, so 500 ms, and hour 13 cannot be combined with PM.
    struct TimeCase {
        const char* text;
        bool ok;
        TDateTime value;
    } times[] = {
        {"9:05", true, EncodeTime(9, 5, 0, 0)},
        {"09:05:07", true, EncodeTime(9, 5, 7, 0)},
        {"09:05:07.5", true, EncodeTime(9, 5, 7, 500)},
        {"3:30 PM", true, EncodeTime(15, 30, 0, 0)},
        {"12:00 am", true, EncodeTime(0, 0, 0, 0)},
        {"12:15 PM", true, EncodeTime(12, 15, 0, 0)},
        {"7 pm", true, EncodeTime(19, 0, 0, 0)},
        {"13:00 PM", false, 0},
        {"24:00", false, 0},
        {"10:60", false, 0},
        {"10", false, 0},
        {"10:", false, 0},
        {"ab", false, 0},
    };
    for (const TimeCase& c : times) {
        TDateTime v = -5;
        EXPECT_EQ(TryStrToTime(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToDateTime("14/03/2026 3:30 pm"), EncodeDateTime(2026, 3, 14, 15, 30, 0, 0));
    EXPECT_EQ(StrToDateTime("15:30"), EncodeTime(15, 30, 0, 0));
    EXPECT_THROW(StrToDateTime("14/03/2026 nonsense"), EConvertError);
    try {
        StrToDate("31/02/2026");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31/02/2026' is not a valid date");
    }
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    EXPECT_EQ(StrToDateDef("junk", 3), 3);

    TFormatSettings iso = DefaultFormatSettings();
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    // The order of the fields comes from ShortDateFormat, here year, month, day. With two fields,
    // as below, they are month and day, and the clock supplies the year.
    EXPECT_EQ(StrToDate("2026-03-14", iso), EncodeDate(2026, 3, 14));
    EXPECT_EQ(StrToDate("03-14", iso), EncodeDate(2026, 3, 14));
    iso.TwoDigitYearCenturyWindow = 0;
    // With the window at 0, 99 is read as 2099; the default window would have given 1999.
    EXPECT_EQ(StrToDate("99-1-2", iso), EncodeDate(2099, 1, 2));
}
