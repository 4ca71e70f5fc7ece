// Date and time text: FormatDateTime and its patterns, DateToStr and kin, and parsing.
#include <cctype>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The cast matters because toupper is undefined for negative values, which a plain char above 127
// can be.
char Up(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// The width is a minimum, so a longer number is never cut: 5 at width 2 gives "05", while 12 at
// width 1 stays "12".
AnsiString Padded(unsigned value, int width) {
    AnsiString text = std::to_string(value);
    if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), '0');
    return text;
}

// The length is tested before the character is read, so a position at or past the end of the text
// simply fails. An empty prefix matches everywhere.
bool StartsWithNoCase(const AnsiString& s, size_t at, const char* prefix) {
    for (size_t k = 0; prefix[k]; ++k)
        if (at + k >= s.size() || Up(s[at + k]) != Up(prefix[k])) return false;
    return true;
}

// Whether a 12-hour marker (am/pm, a/p, ampm) appears in the pattern from `from` on, outside quotes.
bool HasAmPm(const AnsiString& f, size_t from) {
    for (size_t i = from; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            const size_t close = f.find(c, i + 1);
            // An unclosed quote makes the rest of the pattern literal, so no marker can follow it.
            if (close == AnsiString::npos) return false;
            i = close;
        } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// Renders one value through one pattern. The constructor decodes the value once, and Append then
// walks the pattern, calling itself for the patterns held in the settings and adding everything to
// FOut. The settings are held by reference and must outlive the formatter. FOut is not cleared
// between calls, so each formatter serves a single Run.
class TDateFormatter {
public:
    TDateFormatter(TDateTime value, const TFormatSettings& s) : FSettings(s) {
        DecodeDateFully(value, FYear, FMonth, FDay, FDayOfWeek);
        DecodeTime(value, FHour, FMin, FSec, FMSec);
    }

    AnsiString Run(const AnsiString& format) {
        Append(format.empty() ? AnsiString("c") : format, 0);
        return FOut;
    }

private:
    void Append(const AnsiString& f, int depth) {
        // Nested patterns (c, ddddd, t ...) expand at most twice, so a settings pattern that
        // names itself cannot recurse forever.
        if (depth > 2) return;
        // The letter of the last token, kept so that an M after an hour can be read as minutes.
        // Separators, other symbols and quoted text leave it alone, which is what lets "hh:mm"
        // work across the colon.
        char lastLetter = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char c = f[i];
            const char u = Up(c);
            if (c == '"' || c == '\'') {
                const size_t close = f.find(c, i + 1);
                // Without a closing quote the literal runs to the end of the pattern, and i then
                // passes the size, which ends the loop.
                const size_t end = close == AnsiString::npos ? f.size() : close;
                FOut.append(f, i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            // Markers are tried before letters are grouped into runs, because "am/pm" mixes
            // letters with a slash that would otherwise become the date separator. An A that
            // starts no marker falls through and is copied as text.
            if (u == 'A') {
                if (AppendAmPm(f, i)) {
                    lastLetter = 0;
                    continue;
                }
            }
            if (u < 'A' || u > 'Z') {
                if (c == '/')
                    FOut += FSettings.DateSeparator;
                else if (c == ':')
                    FOut += FSettings.TimeSeparator;
                else
                    FOut += c;
                ++i;
                continue;
            }
            // The run length selects the form of the token, and upper and lower case count as the
            // same letter, so "Dd" is a run of two.
            size_t count = 0;
            while (i + count < f.size() && Up(f[i + count]) == u) ++count;
            i += count;
            char token = u;
            // In "h:m" the M follows an hour and prints minutes. In "d/m" it follows a D and stays
            // the month.
            if (token == 'M' && lastLetter == 'H') token = 'N';
            switch (token) {
                case 'C':
                    Append(FSettings.ShortDateFormat, depth + 1);
                    // Midnight leaves all four parts zero, so only the date is written.
                    if (FHour || FMin || FSec || FMSec) {
                        FOut += ' ';
                        Append(FSettings.LongTimeFormat, depth + 1);
                    }
                    break;
                case 'D':
                    // The count doubles as the minimum width: day 5 gives "5" for d and "05" for
                    // dd.
                    if (count <= 2)
                        FOut += Padded(FDay, int(count));
                    else if (count == 3)
                        FOut += DayName(FSettings.ShortDayNames);
                    else if (count == 4)
                        FOut += DayName(FSettings.LongDayNames);
                    else if (count == 5)
                        Append(FSettings.ShortDateFormat, depth + 1);
                    else
                        Append(FSettings.LongDateFormat, depth + 1);
                    break;
                case 'M':
                    // A month of 0, left by a date that could not be decoded, prints as a number
                    // here, while the name branch is skipped because its index would be -1.
                    if (count <= 2)
                        FOut += Padded(FMonth, int(count));
                    else if (FMonth >= 1)
                        FOut += (count == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames)[FMonth - 1];
                    break;
                // One or two letters give the year within its century, three or more the full
                // year: 2024 becomes "24" or "2024", and year 5 becomes "05" or "0005".
                case 'Y': FOut += count <= 2 ? Padded(FYear % 100, 2) : Padded(FYear, 4); break;
                case 'H': {
                    unsigned hour = FHour;
                    // The search starts after this hour token, so only a marker further on in the
                    // same pattern selects the 12-hour clock. Hour 0 then prints as 12, hour 12 as
                    // 12 and hour 13 as 1.
                    if (HasAmPm(f, i)) {
                        hour %= 12;
                        if (hour == 0) hour = 12;
                    }
                    FOut += Padded(hour, count >= 2 ? 2 : 1);
                    break;
                }
                case 'N': FOut += Padded(FMin, count >= 2 ? 2 : 1); break;
                case 'S': FOut += Padded(FSec, count >= 2 ? 2 : 1); break;
                // Only zzz pads: 7 milliseconds print as "7" for z or zz and as "007" for zzz.
                case 'Z': FOut += Padded(FMSec, count >= 3 ? 3 : 1); break;
                case 'T': Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1); break;
                // i already stands past the run, so the unknown letters are copied from i - count
                // in their original case.
                default: FOut.append(f, i - count, count); break;
            }
            // The letter as written is stored, not the token. In "h:m m" the first M prints
            // minutes and leaves M here, so the second prints the month.
            lastLetter = u;
        }
    }

    // The names start with Sunday, matching day numbers from 1. A day of 0 means the date was not
    // decoded and gives empty text instead of reading before the array.
    AnsiString DayName(const std::array<AnsiString, 7>& names) const {
        return FDayOfWeek >= 1 ? names[FDayOfWeek - 1] : AnsiString();
    }

    // The 12-hour markers; the am/pm and a/p forms keep the case they are written in.
    bool AppendAmPm(const AnsiString& f, size_t& i) {
        // Noon counts as pm and midnight as am. On a match i moves past the whole marker;
        // otherwise it is left unchanged for the caller.
        const bool pm = FHour >= 12;
        if (StartsWithNoCase(f, i, "am/pm")) {
            // The pm half starts three characters in, after "am/", so "AM/pm" at 15:00 writes
            // "pm".
            FOut.append(f, pm ? i + 3 : i, 2);
            i += 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
            FOut += f[pm ? i + 2 : i];
            i += 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
            FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
            i += 4;
        } else {
            return false;
        }
        return true;
    }

    const TFormatSettings& FSettings;
    Word FYear = 0, FMonth = 0, FDay = 0, FDayOfWeek = 0;
    Word FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
    AnsiString FOut;
};

// ---------------------------------------------------------------------------------------------
// Parsing

class TDateScanner {
public:
    // Both arguments are held by reference and must outlive the scanner. The reading methods move
    // FPos forward and may leave it moved after a failure, so a failed scan is not resumed but
    // started again with a new scanner.
    TDateScanner(const AnsiString& s, const TFormatSettings& settings) : FText(s), FSettings(settings) {}

    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    }
    // Trailing blanks are skipped first, so they do not count as leftover text.
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    size_t Position() const { return FPos; }
    void Reset(size_t pos) { FPos = pos; }

    // A run of 1-9 digits; `digits` receives how many were written.
    bool Number(unsigned& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
            // Nine digits always fit in 32 bits, the largest being 999,999,999; a tenth could
            // overflow and fails the whole number.
            if (digits == 9) return false;
            value = value * 10 + unsigned(FText[FPos] - '0');
            // Leading zeros count too. Date uses this to tell "24" from "0024", and Time to tell
            // ".5" from ".05".
            ++digits;
            ++FPos;
        }
        return digits > 0;
    }

    // Consumes the character only on a match, though blanks before it are skipped either way.
    bool Char(char c) {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    // An AM or PM marker (the settings' strings or plain "AM"/"PM"/"A"/"P"); 0 none, 1 am, 2 pm.
    int AmPm() {
        SkipBlanks();
        const AnsiString* candidates[] = {&FSettings.TimeAMString, &FSettings.TimePMString};
        static const AnsiString plain[] = {"AM", "PM", "A", "P"};
        for (int k = 0; k < 2; ++k) {
            const AnsiString& word = *candidates[k];
            // An empty settings string is passed over because it would match any text and report a
            // marker that is not there.
            if (!word.empty() && StartsWithNoCase(FText, FPos, word.c_str())) {
                FPos += word.size();
                return k + 1;
            }
        }
        // The two-letter forms come before the single letters; otherwise "AM" would match "A" and
        // leave an M that fails the end check. Even indexes are am and odd ones pm, hence k % 2 +
        // 1.
        for (int k = 0; k < 4; ++k) {
            if (StartsWithNoCase(FText, FPos, plain[k].c_str())) {
                FPos += plain[k].size();
                return k % 2 + 1;
            }
        }
        return 0;
    }

    bool Date(TDateTime& result) {
        // The order of day, month and year follows the short date pattern.
        char order[3] = {0, 0, 0};
        // Each of the letters D, M and Y is taken at its first appearance, so "yyyy-mm-dd" gives
        // Y, M, D. A pattern lacking one of them falls back to day, month, year.
        int n = 0;
        for (char c : FSettings.ShortDateFormat) {
            const char u = Up(c);
            if ((u == 'D' || u == 'M' || u == 'Y') && n < 3 && order[0] != u && order[1] != u) order[n++] = u;
        }
        if (n != 3) {
            order[0] = 'D';
            order[1] = 'M';
            order[2] = 'Y';
        }
        unsigned values[3];
        int digits[3];
        if (!Number(values[0], digits[0]) || !Char(FSettings.DateSeparator) || !Number(values[1], digits[1]))
            return false;
        int count = 2;
        // A separator with no number after it is given back, so the caller still sees it: "1/2/"
        // scans as a date but then fails the end check.
        const size_t save = FPos;
        if (Char(FSettings.DateSeparator)) {
            if (Number(values[2], digits[2]))
                count = 3;
            else
                FPos = save;
        }
        unsigned day = 0, month = 0, year = 0;
        // Four digits is the default so that a year taken from the clock is never put through the
        // century window.
        int yearDigits = 4;
        if (count == 3) {
            for (int k = 0; k < 3; ++k) {
                if (order[k] == 'D')
                    day = values[k];
                else if (order[k] == 'M')
                    month = values[k];
                else {
                    year = values[k];
                    yearDigits = digits[k];
                }
            }
        } else {
            // Day and month in their relative order; the year is this year.
            int k = 0;
            // With the order Y, M, D the text "3/5" is 5 March; with D, M, Y it is 3 May.
            for (char o : order) {
                if (o == 'Y') continue;
                (o == 'D' ? day : month) = values[k++];
            }
            year = YearOf(Now());
        }
        // The digit count decides as well as the value, so "0024" stays the year 24.
        if (yearDigits <= 2 && year <= 99) year = WindowedYear(year);
        // These limits come before the casts to Word, where a large number could wrap round into a
        // valid one. Finer checks such as 30 Feb are left to TryEncodeDate.
        if (year > 9999 || month > 12 || day > 31) return false;
        return TryEncodeDate(Word(year), Word(month), Word(day), result);
    }

    bool Time(TDateTime& result) {
        unsigned hour = 0, min = 0, sec = 0, msec = 0;
        int digits;
        if (!Number(hour, digits)) return false;
        bool separated = false;
        if (Char(FSettings.TimeSeparator)) {
            separated = true;
            if (!Number(min, digits)) return false;
            if (Char(FSettings.TimeSeparator)) {
                if (!Number(sec, digits)) return false;
                if (Char(FSettings.DecimalSeparator)) {
                    // The digits are a decimal fraction and are scaled to thousandths: ".5" is
                    // multiplied by 10 twice and gives 500, while ".05" gives 50. More than three
                    // digits are refused.
                    if (!Number(msec, digits) || digits > 3) return false;
                    while (digits++ < 3) msec *= 10;
                }
            }
        }
        const int marker = AmPm();
        // A bare number is a time only with a marker: "3 PM" is accepted and "3" is not.
        if (!separated && marker == 0) return false;
        if (marker != 0) {
            // With a marker the hour must be 1 to 12. Then 12 AM becomes 0, 12 PM stays 12 and 3
            // PM becomes 15.
            if (hour == 0 || hour > 12) return false;
            if (marker == 1 && hour == 12) hour = 0;
            if (marker == 2 && hour < 12) hour += 12;
        }
        if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
        return TryEncodeTime(Word(hour), Word(min), Word(sec), Word(msec), result);
    }

private:
    // Places a year of 0 to 99 in the hundred years that begin window years before now. With a
    // window of 50 in 2024 the base is 1974, so 80 gives 1980, while 30 first gives 1930 and moves
    // to 2030. A window of 0 keeps the current century, and 80 gives 2080.
    unsigned WindowedYear(unsigned year) const {
        const int window = FSettings.TwoDigitYearCenturyWindow;
        const int centuryBase = int(YearOf(Now())) - window;
        int result = int(year) + centuryBase / 100 * 100;
        if (window > 0 && result < centuryBase) result += 100;
        return unsigned(result);
    }

    const AnsiString& FText;
    const TFormatSettings& FSettings;
    size_t FPos = 0;
};

// Never returns, which is why its callers can go on to return a value that is set only on success.
[[noreturn]] void NotValid(const AnsiString& s, const char* what) {
    throw EConvertError("'" + s + "' is not a valid " + what);
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime value, const TFormatSettings& settings) {
    return TDateFormatter(value, settings).Run(format);
}

void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime value) {
    result = FormatDateTime(format, value);
}

AnsiString DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }
// Five d's expand to ShortDateFormat, so the settings decide the whole layout.
AnsiString DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime("ddddd", value, settings);
}

AnsiString TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }
AnsiString TimeToStr(TDateTime value, const TFormatSettings& settings) { return FormatDateTime("tt", value, settings); }

AnsiString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    // The day is tested first, so the value 0 prints as a midnight time and not as a date.
    if (DateOf(value) == 0) return TimeToStr(value, settings);
    if (TimeOf(value) == 0) return DateToStr(value, settings);
    return DateToStr(value, settings) + " " + TimeToStr(value, settings);
}

// The whole text must be used up, and value is written only on success, so a caller's variable
// survives a failure.
bool TryStrToDate(const AnsiString& s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(s, settings);
    TDateTime result;
    if (!scanner.Date(result) || !scanner.AtEnd()) return false;
    value = result;
    return true;
}

bool TryStrToTime(const AnsiString& s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(s, settings);
    TDateTime result;
    if (!scanner.Time(result) || !scanner.AtEnd()) return false;
    value = result;
    return true;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner scanner(s, settings);
    TDateTime date, time = 0;
    if (scanner.Date(date)) {
        if (!scanner.AtEnd() && (!scanner.Time(time) || !scanner.AtEnd())) return false;
        // Before the base date the fraction still counts forwards, so the time is subtracted: day
        // -1 with 06:00 gives -1.25, not -0.75.
        value = date < 0 ? date - time : date + time;
        return true;
    }
    // Text that does not start with a date is read again from the beginning as a time alone. A
    // valid date followed by a bad time has already failed above.
    return TryStrToTime(s, value, settings);
}

bool TryStrToDate(const AnsiString& s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings()); }
bool TryStrToTime(const AnsiString& s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings()); }
bool TryStrToDateTime(const AnsiString& s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings()); }

TDateTime StrToDate(const AnsiString& s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& settings) {
    TDateTime v;
    if (!TryStrToDate(s, v, settings)) NotValid(s, "date");
    return v;
}

TDateTime StrToTime(const AnsiString& s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& settings) {
    TDateTime v;
    if (!TryStrToTime(s, v, settings)) NotValid(s, "time");
    return v;
}

TDateTime StrToDateTime(const AnsiString& s) { return StrToDateTime(s, FormatSettings()); }
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& settings) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, settings)) NotValid(s, "date and time");
    return v;
}

TDateTime StrToDateDef(const AnsiString& s, TDateTime defaultValue) {
    TDateTime v;
    return TryStrToDate(s, v) ? v : defaultValue;
}

TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime defaultValue) {
    TDateTime v;
    return TryStrToDateTime(s, v) ? v : defaultValue;
}
