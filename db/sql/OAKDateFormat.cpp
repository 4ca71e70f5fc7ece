/*
 * Splits a date pattern into tokens once, in the constructor, and then walks that token list to
 * print a date, to read one from text, to estimate the text's length and to pick a data type.
 * Printing decodes the value first and takes month and day names from the format settings. Reading
 * moves a cursor through the text token by token, collects the date and time parts and encodes
 * them at the end.
 */
#include "db/sql/OAKDateFormat.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "db/sql/OAKCaseTables.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The index of a word is cast to TDateFormatTokenType, so this order must match the enumeration.
// GetDataType also depends on it: the date words come first, up to D, and the time words follow.
constexpr const char* kWords[] = {"YYYY", "YY",  "YEAR", "Q",  "MONTH", "MON", "MM",   "M",    "RM",
                                  "DDD",  "DD",  "DAY",  "DY", "DW",    "D",   "HH12", "HH24", "HH",
                                  "H12",  "H24", "H",    "NN", "N",     "SS",  "S",    "AMPM"};
constexpr int32_t kWordCount = 26;
// The length of MONTH. A longer word added to the list would never match unless this grows with
// it.
constexpr int32_t kLongestWord = 5;

constexpr const char* kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

AnsiString Upper(const AnsiString& text) {
    const uint8_t* upper = OAKUpperCaseTable();
    AnsiString result = text;
    for (char& c : result) c = static_cast<char>(upper[static_cast<uint8_t>(c)]);
    return result;
}

struct TDecoded {
    Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    Word dayOfWeek = 1;  // 1 Sunday .. 7 Saturday
    int32_t dayOfYear = 1;
    bool valid = false;  // within 1 Jan 0001 .. 31 Dec 9999
};

TDecoded Decode(TDateTime value) {
    TDecoded d;
    Word msec;
    // Its answer tells a leap year; a value outside the calendar decodes as zeros.
    DecodeDateFully(value, d.year, d.month, d.day, d.dayOfWeek);
    // Month 0 marks a value that could not be decoded; the remaining fields then keep their
    // defaults and must not be used.
    d.valid = d.month >= 1 && d.month <= 12;
    if (!d.valid) return d;
    DecodeTime(value, d.hour, d.minute, d.second, msec);
    // Truncation drops the time of day toward zero, which also suits dates stored as negative
    // numbers: -1.25 belongs to day -1, not -2. For 1 February the difference is 31, so the answer
    // is 32.
    d.dayOfYear = static_cast<int32_t>(std::trunc(value) - EncodeDate(d.year, 1, 1)) + 1;
    return d;
}

// The digits are a minimum, filled with leading zeros: 7 with two digits gives "07", while 12 with
// one digit still gives "12".
AnsiString Number(int32_t value, int32_t digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.*d", digits, value);
    return buffer;
}

// Midnight and noon both show as 12: 0 gives 12, 12 gives 12 and 13 gives 1.
int32_t Hour12(int32_t hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// Reads text laid out by a pattern, one token at a time (positions 0-based here).
class TDateReader {
public:
    // Only a reference to the text is kept, so the text must outlive the reader. FPos never passes
    // the end of the text, which the substr calls below rely on.
    explicit TDateReader(const AnsiString& text) : FText(text) {}

    // Exactly count characters read as a decimal number.
    int32_t Fixed(int32_t count) {
        // Near the end of the text the piece may be shorter than asked: four characters wanted
        // from "12" read as 12. An empty piece or one holding anything but digits raises
        // EConvertError.
        const AnsiString piece = Take(count);
        return ToInt(piece);
    }

    // One digit, or two when the character after the first is a digit too.
    int32_t OneOrTwo() {
        // Only the second character is examined here; a first one that is no digit fails in Fixed.
        // "9:05" reads 9 and "10:05" reads 10.
        const bool two = FPos + 1 < Size() && IsDigit(FText[FPos + 1]);
        return Fixed(two ? 2 : 1);
    }

    // Up to count digits (at least one).
    int32_t UpTo(int32_t count) {
        int32_t n = 0;
        while (n < count && FPos + n < Size() && IsDigit(FText[FPos + n])) ++n;
        // With no digit at the cursor, one character is still taken so that the conversion raises
        // the error.
        return Fixed(n > 0 ? n : 1);
    }

    AnsiString Take(int32_t count) {
        const int32_t n = FPos + count <= Size() ? count : Size() - FPos;
        const AnsiString piece = n > 0 ? FText.substr(static_cast<size_t>(FPos), static_cast<size_t>(n)) : AnsiString();
        FPos += n > 0 ? n : 0;
        return piece;
    }

    // The 1-based index of the longest name the text continues with, or 0.
    template <size_t N>
    int32_t Name(const std::array<AnsiString, N>& names) {
        // Case is ignored, and the longest match wins so that a name which begins another does not
        // cut it short. On 0 the cursor has not moved, so the caller can try a second list of
        // names.
        int32_t best = 0;
        size_t bestLength = 0;
        const AnsiString rest = Upper(FText.substr(static_cast<size_t>(FPos)));
        for (size_t i = 0; i < N; ++i) {
            const AnsiString name = Upper(names[i]);
            if (!name.empty() && name.size() > bestLength && rest.compare(0, name.size(), name) == 0) {
                best = static_cast<int32_t>(i) + 1;
                bestLength = name.size();
            }
        }
        FPos += static_cast<int32_t>(bestLength);
        return best;
    }

    int32_t Roman() {
        // Going down from 12 tries XII before XI and X, and VIII before VII, VI and V.
        for (int32_t month = 12; month >= 1; --month) {
            const AnsiString numeral = kRoman[month - 1];
            if (Upper(FText.substr(static_cast<size_t>(FPos), numeral.size())) == numeral) {
                // The numeral must cover the text's whole numeral, so "II" is not taken for "I".
                const size_t end = static_cast<size_t>(FPos) + numeral.size();
                const char next = end < FText.size()
                                      ? static_cast<char>(OAKUpperCaseTable()[static_cast<uint8_t>(FText[end])])
                                      : '\0';
                // A numeral that runs on is refused: in "XIV", XI is followed by V and X by I, so
                // no month fits and the error below is raised.
                if (next == 'I' || next == 'V' || next == 'X') continue;
                FPos += static_cast<int32_t>(numeral.size());
                return month;
            }
        }
        throw EConvertError("'" + FText.substr(static_cast<size_t>(FPos)) + "' is not a valid month number");
    }

    void Skip(int32_t count) { Take(count); }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    int32_t Size() const { return static_cast<int32_t>(FText.size()); }

    // Signs and spaces are refused as well as letters, so a number read from text is never
    // negative. The flag stays false for an empty piece, which therefore fails too.
    static int32_t ToInt(const AnsiString& piece) {
        int32_t value = 0;
        bool any = false;
        for (char c : piece) {
            if (!IsDigit(c)) {
                any = false;
                break;
            }
            value = value * 10 + (c - '0');
            any = true;
        }
        if (!any) throw EConvertError("'" + piece + "' is not a valid integer value");
        return value;
    }

    const AnsiString& FText;
    int32_t FPos = 0;
};

}  // namespace

// At each position the longest word is tried first, so MONTH is found before MON and M. Characters
// that start no word gather into one literal: "DD.MM.YYYY" becomes DD, ".", MM, "." and YYYY.
// Plain text containing a word's letters has to be quoted, since an unquoted "on" would give the
// literal "o" and the minute word N.
TDateFormater::TDateFormater(const AnsiString& pattern) {
    AnsiString pending;
    auto flush = [&]() {
        if (!pending.empty()) FTokens.push_back({dftLiteral, pending});
        pending.clear();
    };
    const int32_t size = static_cast<int32_t>(pattern.size());
    int32_t pos = 0;
    while (pos < size) {
        const char c = pattern[static_cast<size_t>(pos)];
        if (c == '\'' || c == '"') {
            // Stores the literal gathered so far, which the quoted text would otherwise overwrite.
            flush();
            const size_t close = pattern.find(c, static_cast<size_t>(pos) + 1);
            // A quote left open runs to the end of the pattern. The other kind of quote may stand
            // inside, and an empty pair adds no token.
            const size_t end = close == AnsiString::npos ? pattern.size() : close;
            pending = pattern.substr(static_cast<size_t>(pos) + 1, end - static_cast<size_t>(pos) - 1);
            flush();
            pos = static_cast<int32_t>(end) + 1;
            continue;
        }
        bool matched = false;
        const int32_t longest = size - pos < kLongestWord ? size - pos : kLongestWord;
        for (int32_t length = longest; length >= 1 && !matched; --length) {
            const AnsiString piece = pattern.substr(static_cast<size_t>(pos), static_cast<size_t>(length));
            const AnsiString upper = Upper(piece);
            for (int32_t word = 0; word < kWordCount; ++word) {
                if (upper == kWords[word]) {
                    flush();
                    // The piece keeps the pattern's own spelling; StrToDateTime uses it in
                    // messages and as the length to skip for an unknown day name.
                    FTokens.push_back({static_cast<TDateFormatTokenType>(word), piece});
                    pos += length;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) {
            pending += c;
            ++pos;
        }
    }
    flush();
}

AnsiString TDateFormater::DateTimeToStr(TDateTime value) const {
    const TDecoded d = Decode(value);
    // A value outside the calendar (the engine's "no date") gives no text.
    if (!d.valid) return AnsiString();
    const TFormatSettings& settings = FormatSettings();
    AnsiString result;
    for (const TDateFormatToken& token : FTokens) {
        switch (token.TokenType) {
            case dftYYYY:
            case dftYEAR: result += Number(d.year, 4); break;
            case dftYY: result += Number(d.year % 100, 2); break;
            // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
            case dftQ: result += Number((d.month - 1) / 3 + 1, 1); break;
            case dftMONTH: result += settings.LongMonthNames[d.month - 1]; break;
            case dftMON: result += settings.ShortMonthNames[d.month - 1]; break;
            case dftMM: result += Number(d.month, 2); break;
            case dftM: result += Number(d.month, 1); break;
            case dftRM: result += kRoman[d.month - 1]; break;
            // DDD is the short day name here, while DY below is the day number within the year.
            case dftDDD: result += settings.ShortDayNames[d.dayOfWeek - 1]; break;
            case dftDD: result += Number(d.day, 2); break;
            case dftD: result += Number(d.day, 1); break;
            case dftDAY: result += settings.LongDayNames[d.dayOfWeek - 1]; break;
            case dftDY: result += Number(d.dayOfYear, 1); break;
            case dftDW: result += Number(d.dayOfWeek, 1); break;
            case dftHH12:
            case dftHH: result += Number(Hour12(d.hour), 2); break;
            case dftH12:
            case dftH: result += Number(Hour12(d.hour), 1); break;
            case dftHH24: result += Number(d.hour, 2); break;
            case dftH24: result += Number(d.hour, 1); break;
            case dftNN: result += Number(d.minute, 2); break;
            case dftN: result += Number(d.minute, 1); break;
            case dftSS: result += Number(d.second, 2); break;
            case dftS: result += Number(d.second, 1); break;
            case dftAMPM: result += d.hour >= 12 ? "PM" : "AM"; break;
            case dftLiteral: result += token.Text; break;
            default: throw Exception("Unknown DateFormatType");
        }
    }
    return result;
}

// Each token consumes its share of the text, and a later token for the same part overwrites the
// earlier value. Parts the pattern does not name stay 0.
TDateTime TDateFormater::StrToDateTime(const AnsiString& text) const {
    const TFormatSettings& settings = FormatSettings();
    TDateReader reader(text);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    for (const TDateFormatToken& token : FTokens) {
        switch (token.TokenType) {
            case dftYYYY:
            case dftYEAR: year = reader.Fixed(4); break;
            case dftYY: {
                const int32_t yy = reader.Fixed(2);
                // Two-digit years split at 30: 29 becomes 2029 and 30 becomes 1930.
                year = yy < 30 ? 2000 + yy : 1900 + yy;
                break;
            }
            // A quarter stands for its first month: 3 gives (3 - 1) * 3 + 1 = 7.
            case dftQ: month = (reader.Fixed(1) - 1) * 3 + 1; break;
            case dftMONTH:
                month = reader.Name(settings.LongMonthNames);
                // The failed search left the cursor in place, so the short names are tried at the
                // same spot.
                if (month == 0) month = reader.Name(settings.ShortMonthNames);
                if (month == 0)
                    throw EConvertError("'" + text + "' holds no month name where '" + token.Text + "' expects one");
                break;
            case dftMON:
                month = reader.Name(settings.ShortMonthNames);
                if (month == 0)
                    throw EConvertError("'" + text + "' holds no month name where '" + token.Text + "' expects one");
                break;
            case dftMM: month = reader.Fixed(2); break;
            case dftRM: month = reader.Roman(); break;
            case dftDDD:
                // The weekday only moves the cursor and is not checked against the date. An
                // unknown name is passed over by the length of the pattern word.
                if (reader.Name(settings.ShortDayNames) == 0) reader.Skip(static_cast<int32_t>(token.Text.size()));
                break;
            case dftDAY:
                if (reader.Name(settings.LongDayNames) == 0) reader.Skip(static_cast<int32_t>(token.Text.size()));
                break;
            // The day of the year and the weekday number below are read to move on, but they do
            // not affect the result.
            case dftDY: reader.UpTo(3); break;
            case dftDW: reader.Fixed(1); break;
            case dftDD: day = reader.Fixed(2); break;
            case dftM: month = reader.OneOrTwo(); break;
            case dftD: day = reader.OneOrTwo(); break;
            case dftHH12:
            case dftHH:
            case dftH12:
            case dftH:
            case dftH24: hour = reader.OneOrTwo(); break;
            case dftHH24: hour = reader.Fixed(2); break;
            case dftNN: minute = reader.Fixed(2); break;
            case dftN: minute = reader.OneOrTwo(); break;
            case dftSS: second = reader.Fixed(2); break;
            case dftS: second = reader.OneOrTwo(); break;
            case dftAMPM: {
                // Adjusts the hour read so far, so the hour must come earlier in the pattern. 12
                // AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
                const AnsiString word = Upper(reader.Take(2));
                if (word == "PM")
                    hour = hour % 12 + 12;
                else if (word == "AM")
                    hour = hour % 12;
                else
                    throw EOAKException(30129, "AM/PM word expected, but '%s' found", {word});
                break;
            }
            // Literal text is skipped by length without being compared, so "01/02" also reads
            // under "DD.MM".
            case dftLiteral: reader.Skip(static_cast<int32_t>(token.Text.size())); break;
            default: throw Exception("Unknown DateFormatType");
        }
    }
    // The limits are tested before the parts are narrowed to Word. The day is held only to 31
    // here; the length of the month is left to EncodeDate.
    if (year < 0 || year > 9999 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59)
        throw EConvertError("Invalid argument to date encode");
    // If the year, month or day is missing or zero, the date part is 0 and the result carries the
    // time alone.
    const TDateTime date = (year == 0 || month == 0 || day == 0)
                               ? 0.0
                               : EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
    const TDateTime time = EncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second), 0);
    // In a negative date the time of day counts away from zero: day -1 at 06:00 is -1.25, so
    // adding 0.25 would give a different day and time.
    return date < 0 ? date - time : date + time;
}

// Adds a fixed width for each token whatever the value: "DD.MM.YYYY" gives 2 + 1 + 2 + 1 + 4 = 10.
int32_t TDateFormater::GetMaxLength() const {
    int32_t length = 0;
    for (const TDateFormatToken& token : FTokens) {
        switch (token.TokenType) {
            case dftYYYY:
            case dftYEAR: length += 4; break;
            case dftQ: length += 1; break;
            case dftMONTH: length += 9; break;
            case dftMON:
            case dftDDD:
            case dftDY: length += 3; break;
            case dftDAY: length += 12; break;
            case dftRM: length += 4; break;
            case dftLiteral: length += static_cast<int32_t>(token.Text.size()); break;
            // Words without leading zeros, such as M and H, also count as two because their values
            // can reach two digits.
            default: length += 2; break;
        }
    }
    return length;
}

// Sorts the tokens by their place in the enumeration, so a new word must be added within its own
// group. "DD.MM" gives 25 and "HH:NN" gives 26; a pattern with both kinds, or with literals alone,
// gives 27.
uint8_t TDateFormater::GetDataType() const {
    bool hasDate = false;
    bool hasTime = false;
    for (const TDateFormatToken& token : FTokens) {
        if (token.TokenType <= dftD)
            hasDate = true;
        else if (token.TokenType <= dftAMPM)
            hasTime = true;
    }
    if (hasDate && !hasTime) return 25;
    if (hasTime && !hasDate) return 26;
    return 27;
}
