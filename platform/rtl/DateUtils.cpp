// TDateTime arithmetic, calendar helpers and date/time text.
#include "platform/rtl/DateUtils.h"

#include <cmath>

#include "platform/rtl/Exceptions.h"

namespace {

constexpr int64_t MsPerDay = MSecsPerDay;

// Days from 1 Jan 1970 for a proleptic Gregorian date (valid for any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year, and are
    // grouped into eras of 400 years or 146097 days. For 1 Jan 1970 the year becomes 1969, era 4,
    // year of era 369 and day of year 306; that makes 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // The adjustment makes the division round down for negative years, so the year of the era
    // stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 gives era 4, day of era
// 135080, year of era 369 and day of year 306, hence mp 10, which is January, and the year goes up
// by one to 1970.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Day 0 of a TDateTime, as a count from 1970: -25569. Adding it turns a TDateTime day into a civil
// day, subtracting it does the reverse.
const int64_t DayZero = DaysFromCivil(1899, 12, 30);

// A moment split into its day (the signed whole part) and the milliseconds of its time of day,
// rounded to the millisecond with 24:00 carried into the next day.
struct TMoment {
    int64_t Day = 0;
    int64_t Ms = 0;
    bool Valid = false;
    // One count that grows steadily with time. The raw doubles do not: on day -1, 18:00 is -1.75
    // and so less than 06:00, which is -1.25.
    int64_t Linear() const { return Day * MsPerDay + Ms; }
};

// The fraction counts forwards even for negative values, so -1.25 is day -1 at 06:00. A value that
// is not finite or is more than a day outside the range comes back as day 0, midnight, with Valid
// false; callers that need to tell must test it.
TMoment Split(TDateTime value) {
    TMoment m;
    if (!std::isfinite(value) || value < MinDateTime - 1 || value > MaxDateTime + 1) return m;
    const double whole = std::trunc(value);
    m.Day = int64_t(whole);
    m.Ms = std::llround(std::fabs(value - whole) * double(MsPerDay));
    if (m.Ms >= MsPerDay) {
        m.Ms -= MsPerDay;
        ++m.Day;
    }
    m.Valid = true;
    return m;
}

// A day number and a time fraction as a TDateTime; before day 0 the time counts forwards too.
TDateTime Compose(double day, double time) { return day < 0 ? day - time : day + time; }

bool DateInRange(int64_t day) { return day >= int64_t(MinDateTime) && day <= int64_t(MaxDateTime); }

}  // namespace

bool IsLeapYear(Word year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
    static const Word days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returns 0 for a bad month, which also keeps the table index in range.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

Word DaysInMonth(TDateTime value) { return DaysInAMonth(YearOf(value), MonthOf(value)); }

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& result) {
    // On failure `result` is left unset.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
    result = double(DaysFromCivil(year, month, day) - DayZero);
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& result) {
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
    // The milliseconds are summed as integers and divided once, so 06:00 gives exactly 0.25.
    result = double(((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(MsPerDay);
    return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, min, sec, msec, result)) throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
    // Compose is needed for dates before day 0: 29 Dec 1899 at 06:00 is -1 - 0.25 = -1.25.
    return Compose(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

bool DecodeDateFully(TDateTime value, Word& year, Word& month, Word& day, Word& dayOfWeek) {
    const TMoment m = Split(value);
    // Split lets values up to a day outside the range through, so the day is checked again here.
    // The zero year is the sign of failure, since the false returned also means an ordinary year
    // that is not a leap year.
    if (!m.Valid || !DateInRange(m.Day)) {
        year = month = day = dayOfWeek = 0;
        return false;
    }
    int y;
    unsigned mo, d;
    CivilFromDays(m.Day + DayZero, y, mo, d);
    year = Word(y);
    month = Word(mo);
    day = Word(d);
    dayOfWeek = Word((m.Day + DateDelta) % 7 + 1);
    return IsLeapYear(year);
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
    Word dow;
    DecodeDateFully(value, year, month, day, dow);
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
    const TMoment m = Split(value);
    // An invalid value decodes as midnight.
    int64_t ms = m.Valid ? m.Ms : 0;
    msec = Word(ms % 1000);
    ms /= 1000;
    sec = Word(ms % 60);
    ms /= 60;
    min = Word(ms % 60);
    hour = Word(ms / 60);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec, Word& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

// Both halves come from the same rounding, so a time that rounds up to 24:00 gives the next day
// here and 0 in TimeOf.
TDateTime DateOf(TDateTime value) { return double(Split(value).Day); }
TDateTime TimeOf(TDateTime value) { return double(Split(value).Ms) / double(MsPerDay); }

Word YearOf(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

Word MonthOf(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

Word DayOf(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int DayOfWeek(TDateTime value) {
    const TMoment m = Split(value);
    const int64_t days = m.Day + DateDelta;
    // The remainder of a negative count is negative, so 7 is added and the remainder taken again:
    // -1 gives 6, then day 7. Sunday is 1.
    return int(((days % 7) + 7) % 7) + 1;
}

int DayOfTheWeek(TDateTime value) {
    // Renumbers the week to run from Monday as 1 to Sunday as 7.
    const int sundayFirst = DayOfWeek(value);
    return sundayFirst == 1 ? 7 : sundayFirst - 1;
}

TDateTime IncMonth(TDateTime value, int numberOfMonths) {
    const TMoment moment = Split(value);
    Word y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0) throw EConvertError("Invalid argument to date encode");
    // Counts months from year 0 with January as 0, in 64 bits so that the sum cannot overflow. 31
    // Jan 2023 plus one month is 2023 * 12 + 0 + 1 = 24277, which splits into year 2023 and month
    // 2.
    int64_t months = int64_t(y) * 12 + (m - 1) + numberOfMonths;
    // 12 is January of year 1 and 120000 January of year 10000, so the division below sees no
    // negative count.
    if (months < 12 || months >= 10000 * 12) throw EConvertError("Invalid argument to date encode");
    const Word newYear = Word(months / 12);
    const Word newMonth = Word(months % 12 + 1);
    // The day is cut to the length of the new month: 31 January becomes 28 or 29 February.
    const Word newDay = std::min(d, DaysInAMonth(newYear, newMonth));
    return Compose(EncodeDate(newYear, newMonth, newDay), double(moment.Ms) / double(MsPerDay));
}

// 29 Feb 2024 plus one year gives 28 Feb 2025, by the same cut.
TDateTime IncYear(TDateTime value, int numberOfYears) { return IncMonth(value, numberOfYears * 12); }

TDateTime IncDay(TDateTime value, int numberOfDays) {
    // The day moves apart from the time so that the time of day survives crossing day 0: -1.25
    // plus two days is 1.25, where plain addition would give 0.75.
    const TMoment m = Split(value);
    return Compose(double(m.Day + numberOfDays), double(m.Ms) / double(MsPerDay));
}

int DaysBetween(TDateTime a, TDateTime b) {
    // Counts full 24-hour spans in either direction, not midnights passed: 23:00 to 22:00 the next
    // day is 0.
    const int64_t span = Split(a).Linear() - Split(b).Linear();
    return int((span < 0 ? -span : span) / MsPerDay);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    const TMoment m = Split(value);
    if (!m.Valid) throw EConvertError("Invalid argument to date encode");
    return TTimeStamp{int32_t(m.Ms), int32_t(m.Day + DateDelta)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& value) {
    if (value.Date < 1 || value.Time < 0 || value.Time >= MSecsPerDay)
        throw EConvertError("'" + std::to_string(value.Date) + "." + std::to_string(value.Time) +
                            "' is not a valid timestamp");
    return Compose(double(int64_t(value.Date) - DateDelta), double(value.Time) / double(MsPerDay));
}

double TimeStampToMSecs(const TTimeStamp& value) { return double(value.Date) * MsPerDay + value.Time; }

TTimeStamp MSecsToTimeStamp(double milliseconds) {
    const double days = std::floor(milliseconds / double(MsPerDay));
    // Written as a negated test so that NaN is refused too.
    if (!(days >= 0 && days <= double(DateDelta) + MaxDateTime + 1))
        throw EConvertError("Invalid argument to date encode");
    // What is left after the whole days is the time, its fraction of a millisecond dropped:
    // 216,000,000 gives date 2 and time 43,200,000.
    const double ms = milliseconds - days * double(MsPerDay);
    return TTimeStamp{int32_t(ms), int32_t(days)};
}

namespace {
// Reduces a 64-bit difference to its sign, because casting it to int could lose the high bits.
int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

int CompareDate(TDateTime a, TDateTime b) { return Sign(Split(a).Day - Split(b).Day); }
int CompareTime(TDateTime a, TDateTime b) { return Sign(Split(a).Ms - Split(b).Ms); }
// Compares after rounding to the millisecond, so values that differ by less can be equal, and
// dates before day 0 still sort by time.
int CompareDateTime(TDateTime a, TDateTime b) { return Sign(Split(a).Linear() - Split(b).Linear()); }
bool SameDate(TDateTime a, TDateTime b) { return CompareDate(a, b) == 0; }
bool SameDateTime(TDateTime a, TDateTime b) { return CompareDateTime(a, b) == 0; }
