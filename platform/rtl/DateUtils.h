// Dates and times: encoding and decoding of TDateTime (days since 30 Dec 1899, the fraction the
// time of day), calendar helpers, and conversion to and from text with the class library's patterns.
//
// A negative TDateTime counts days before 30 Dec 1899 and its fraction is still the time of day
// counted forwards: -1.25 is 29 Dec 1899 06:00.
#pragma once

#include "platform/rtl/Clock.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/os/SysTypes.h"

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int MSecsPerDay = 24 * 60 * 60 * 1000;
// Days from 1 Jan 0001 to 30 Dec 1899.
constexpr int DateDelta = 693594;
constexpr double MinDateTime = -693593.0;         // 1 Jan 0001
constexpr double MaxDateTime = 2958465.99999999;  // 31 Dec 9999 23:59:59.999

bool IsLeapYear(Word year);
// Days of a month (0 for an impossible month).
Word DaysInAMonth(Word year, Word month);
Word DaysInMonth(TDateTime value);

// Encoding raises EConvertError on impossible values (month 13, 30 Feb, 24:00, year 0 ...).
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& result);
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& result);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);
// Decoding a value outside 1 Jan 0001 .. 31 Dec 9999 yields all zeros (DecodeDate) as the original did.
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
// Also gives the day of the week 1 (Sunday) .. 7; returns whether the year is a leap year.
bool DecodeDateFully(TDateTime value, Word& year, Word& month, Word& day, Word& dayOfWeek);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec, Word& msec);

// Today at midnight and the time of day now, from the installed clock.
TDateTime Date();
TDateTime Time();
// The date part (midnight of the value's day) and the time part (its fraction).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
Word YearOf(TDateTime value);
Word MonthOf(TDateTime value);
Word DayOf(TDateTime value);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
// ISO numbering: 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime value);

// Adds months keeping the time; the day is clipped to the end of a shorter month (31 Jan + 1 = 28/29 Feb).
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);
TDateTime IncYear(TDateTime value, int numberOfYears = 1);
TDateTime IncDay(TDateTime value, int numberOfDays = 1);
// Whole days between two moments, whatever their order.
int DaysBetween(TDateTime a, TDateTime b);

// A moment as whole days and milliseconds: Date counts days with 1 Jan 0001 as day 1, Time the
// milliseconds since midnight (the dataset framework's native date and time layout).
struct TTimeStamp {
    int32_t Time;
    int32_t Date;
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// EConvertError for a day below 1 or a time outside 0 .. 86,399,999.
TDateTime TimeStampToDateTime(const TTimeStamp& value);
double TimeStampToMSecs(const TTimeStamp& value);
// EConvertError for a count that is negative or beyond 31 Dec 9999.
TTimeStamp MSecsToTimeStamp(double milliseconds);

// -1, 0 or 1: comparing only the days, only the times (to the millisecond), or both.
int CompareDate(TDateTime a, TDateTime b);
int CompareTime(TDateTime a, TDateTime b);
int CompareDateTime(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);
bool SameDateTime(TDateTime a, TDateTime b);

// Text with the class library's patterns (case-insensitive):
//   c        short date, then long time unless the time is midnight
//   d dd     day 1-31 / 01-31          ddd dddd  short / long day name
//   ddddd    short date                dddddd    long date
//   m mm     month 1-12 / 01-12 (minutes right after h/hh)   mmm mmmm  short / long month name
//   yy yyyy  two / four digit year
//   h hh     hour (12-hour with am/pm)  n nn  minute   s ss  second   z zzz  millisecond
//   t tt     short / long time         am/pm a/p ampm   12-hour clock with its marker
//   /        date separator            :  time separator   'text' "text"  literal text
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);
AnsiString FormatDateTime(const AnsiString& format, TDateTime value, const TFormatSettings& settings);
void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime value);

AnsiString DateToStr(TDateTime value);
AnsiString DateToStr(TDateTime value, const TFormatSettings& settings);
AnsiString TimeToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value, const TFormatSettings& settings);
// A value whose day is 0 as a time, a whole day as a date, else date and time.
AnsiString DateTimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Parsing follows the order of day, month and year in ShortDateFormat and DateSeparator; a missing
// year is the current year; a two-digit year falls in the TwoDigitYearCenturyWindow. Times are
// h[:n[:s[.z]]] with an optional AM/PM marker. Failures raise EConvertError.
TDateTime StrToDate(const AnsiString& s);
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& settings);
TDateTime StrToTime(const AnsiString& s);
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& settings);
TDateTime StrToDateTime(const AnsiString& s);
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& settings);
bool TryStrToDate(const AnsiString& s, TDateTime& value);
bool TryStrToDate(const AnsiString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const AnsiString& s, TDateTime& value);
bool TryStrToTime(const AnsiString& s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateDef(const AnsiString& s, TDateTime defaultValue);
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime defaultValue);
