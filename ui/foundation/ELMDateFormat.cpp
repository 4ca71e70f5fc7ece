/*
 * Turns dates into edit text and back by one pattern, and finds the section in which a caret
 * position lies. GetFormatString supplies the pattern to FormatDate and to Scan, which walks
 * pattern and text side by side and lists the sections. DecodeText takes the numbers from that
 * list and StrToDate checks them as a date, while the section methods use the positions alone.
 * Nothing is cached between calls.
 */
#include "ui/foundation/ELMDateFormat.h"

#include <cctype>

#include "platform/rtl/Clock.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsPatternLetter(char c) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c == 'd' || c == 'm' || c == 'y';
}

bool StartsWithNoCase(const AnsiString& text, size_t at, const AnsiString& word) {
    if (word.empty() || at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The index of the longest name that the text starts with at `at`, or -1.
template <size_t N>
int MatchName(const AnsiString& text, size_t at, const std::array<AnsiString, N>& longNames,
              const std::array<AnsiString, N>& shortNames, size_t& length) {
    // Long names are tried first, so "March" takes all five characters; with "Mar" first, "ch"
    // would be left in the text for the next section.
    for (size_t i = 0; i < N; ++i)
        if (StartsWithNoCase(text, at, longNames[i])) {
            length = longNames[i].size();
            return static_cast<int>(i);
        }
    for (size_t i = 0; i < N; ++i)
        if (StartsWithNoCase(text, at, shortNames[i])) {
            length = shortNames[i].size();
            return static_cast<int>(i);
        }
    return -1;
}

}  // namespace

void TELMDateFormat::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMDateFormat> d(table);
    d.String("FormatStr", &TELMDateFormat::GetFormatStr, &TELMDateFormat::SetFormatStr);
    d.Enum("Format", &TELMDateFormat::GetFormat, &TELMDateFormat::SetFormat,
           {"dfShortSystem", "dfLongSystem", "dfCustom"})
        .Default(dfShortSystem);
    d.Integer("YearDelta", &TELMDateFormat::GetYearDelta, &TELMDateFormat::SetYearDelta).Default(-1);
}

void TELMDateFormat::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMDateFormat*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    // The pattern is set ahead of the format so that an OnFormatChange handler called by a switch
    // to dfCustom already reads the new pattern. YearDelta follows without an event.
    SetFormatStr(source->FFormatStr);
    SetFormat(source->FFormat);
    FYearDelta = source->FYearDelta;
}

void TELMDateFormat::SetFormatStr(const AnsiString& Value) {
    if (Value == FFormatStr) return;
    // The handler still sees the old pattern here. It is called even when a system format is in
    // force, whereas OnFormatChange below needs dfCustom.
    if (FOnBeforeChange) FOnBeforeChange(this);
    FFormatStr = Value;
    if (FFormat == dfCustom && FOnFormatChange) FOnFormatChange(this);
}

void TELMDateFormat::SetFormat(TELMDateFormats Value) {
    if (Value == FFormat) return;
    FFormat = Value;
    if (FOnFormatChange) FOnFormatChange(this);
}

AnsiString TELMDateFormat::GetFormatString() const {
    const TFormatSettings& fs = FormatSettings();
    switch (FFormat) {
        case dfShortSystem: return fs.ShortDateFormat;
        case dfLongSystem: return fs.LongDateFormat;
        case dfCustom: break;
    }
    AnsiString s = FFormatStr;
    for (char& c : s)
        if (c == '/') c = fs.DateSeparator;
    return s;
}

AnsiString TELMDateFormat::FormatDate(TDateTime Date) const {
    // Every character that is not a date letter is written as it stands.
    AnsiString pattern, literal;
    auto flush = [&] {
        if (literal.empty()) return;
        // FormatDateTime copies quoted text as it stands, so dd.mm.yyyy is passed on as
        // dd"."mm"."yyyy. Quotes in the pattern itself are dropped below, as they would end the
        // literal early.
        pattern += '"' + literal + '"';
        literal.clear();
    };
    for (char c : GetFormatString()) {
        if (IsPatternLetter(c)) {
            flush();
            pattern += c;
        } else if (c != '"' && c != '\'') {
            literal += c;
        }
    }
    flush();
    return FormatDateTime(pattern, Date);
}

int TELMDateFormat::CurrentYear() {
    Word y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Pattern dd.mm.yyyy over 5.12.2024 gives the day at 1 with length 1, the month at 3 with length 2
// and the year at 6 with length 4. The walk goes on past a missing section, so later ones are
// still listed and only the result turns false.
bool TELMDateFormat::Scan(const AnsiString& Text, std::vector<TSection>& Sections) const {
    const TFormatSettings& fs = FormatSettings();
    const AnsiString pattern = GetFormatString();
    size_t t = 0, p = 0;
    bool ok = true;
    while (p < pattern.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[p])));
        if (!IsPatternLetter(c)) {
            // A literal matches one character of the text when that is not a digit or letter.
            if (t < Text.size() && !std::isalnum(static_cast<unsigned char>(Text[t]))) ++t;
            // The pattern moves on even if the text has no separator, so dd.mm.yyyy reads 05122024
            // as well; the digit limits below then end each section.
            ++p;
            continue;
        }
        size_t run = 1;
        while (p + run < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[p + run])) == c) ++run;
        p += run;
        TSection s;
        s.Start = static_cast<int>(t) + 1;
        if (c == 'y' || run <= 2) {
            s.Kind = c == 'd' ? dskDay : c == 'm' ? dskMonth : dskYear;
            size_t maxDigits = c == 'y' ? (run <= 2 ? 2 : 4) : 2;
            size_t n = 0;
            int value = 0;
            while (t < Text.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(Text[t]))) {
                value = value * 10 + (Text[t] - '0');
                ++t;
                ++n;
            }
            s.Value = value;
            s.Valid = n > 0;
        } else {
            size_t length = 0;
            int index = c == 'm' ? MatchName(Text, t, fs.LongMonthNames, fs.ShortMonthNames, length)
                                 : MatchName(Text, t, fs.LongDayNames, fs.ShortDayNames, length);
            t += length;
            s.Valid = index >= 0;
            s.Value = index + 1;
            s.Kind = c == 'm' ? dskMonth : dskNone;  // a day name is shown, never typed
        }
        s.Length = static_cast<int>(t) + 1 - s.Start;
        if (!s.Valid) ok = false;
        // A day name has to match for the scan to succeed, but gets no place in the section list.
        if (s.Kind != dskNone) Sections.push_back(s);
    }
    return ok;
}

// Parts the pattern lacks keep the defaults, so mm/yyyy yields day 1. Ranges are not checked here:
// 45.13.2024 decodes as day 45 and month 13, and StrToDate is where it fails.
bool TELMDateFormat::DecodeText(const AnsiString& Text, int& Day, int& Month, int& Year) const {
    std::vector<TSection> sections;
    Day = 1;
    Month = 1;
    Year = 1900;
    if (!Scan(Text, sections)) return false;
    bool yearTyped = false;
    for (const TSection& s : sections) {
        if (s.Kind == dskDay) Day = s.Value;
        if (s.Kind == dskMonth) Month = s.Value;
        if (s.Kind == dskYear) {
            Year = s.Value;
            yearTyped = true;
        }
    }
    if (yearTyped && Year < 100) {
        // With a YearDelta of 30 and the clock in 2024, 25 becomes 2025 and 45 becomes 1945. A
        // year typed as 24 under yyyy goes the same way, since only the value counts.
        int window = FYearDelta == -1 ? FormatSettings().TwoDigitYearCenturyWindow : FYearDelta;
        int century = CurrentYear() / 100 * 100;
        if (Year > window) century -= 100;
        Year += century;
    }
    return true;
}

TDateTime TELMDateFormat::StrToDate(const AnsiString& Text) const {
    int day, month, year;
    TDateTime result;
    if (DecodeText(Text, day, month, year)) {
        // 31.02.2023 becomes the 28th and 31.02.2024 the 29th, while 31.04 is left for
        // TryEncodeDate to refuse. The year bounds come first because the cast to Word needs a
        // value that fits.
        if (month == 2 && day > 28 && year >= 1 && year <= 9999)
            day = std::min(day, IsLeapYear(static_cast<Word>(year)) ? 29 : 28);
        if (day >= 1 && month >= 1 && year >= 1 && year <= 9999 &&
            TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), result))
            return result;
    }
    throw EConvertError("Invalid date format!");
}

bool TELMDateFormat::GetSectionBounds(const AnsiString& Text, int N, int& Start, int& Length,
                                      TELMDateSectionKind& Kind) const {
    std::vector<TSection> sections;
    // The result is not used: a half-typed text still has sections, a missing one having length 0.
    // An N of 0, which GetSectionIndex returns for no section, ends in false with the outputs
    // untouched.
    Scan(Text, sections);
    if (N < 1 || N > static_cast<int>(sections.size())) return false;
    const TSection& s = sections[static_cast<size_t>(N - 1)];
    Start = s.Start;
    Length = s.Length;
    Kind = s.Kind;
    return true;
}

int TELMDateFormat::GetSectionCount(const AnsiString& Text) const {
    std::vector<TSection> sections;
    Scan(Text, sections);
    return static_cast<int>(sections.size());
}

int TELMDateFormat::GetSectionIndex(const AnsiString& Text, int Pos) const {
    std::vector<TSection> sections;
    Scan(Text, sections);
    // In 05.12.2024 the day holds positions 1 to 3, the last being the caret just behind its
    // digits. Where two sections touch, the shared position goes to the earlier one.
    for (size_t i = 0; i < sections.size(); ++i)
        if (Pos >= sections[i].Start && Pos <= sections[i].Start + sections[i].Length) return static_cast<int>(i) + 1;
    return 0;
}

int TELMDateFormat::GetSectionStart(const AnsiString& Text, int Pos) const {
    int start = 0, length = 0;
    TELMDateSectionKind kind;
    return GetSectionBounds(Text, GetSectionIndex(Text, Pos), start, length, kind) ? start : 0;
}

int TELMDateFormat::GetSectionLength(const AnsiString& Text, int Pos) const {
    int start = 0, length = 0;
    TELMDateSectionKind kind;
    return GetSectionBounds(Text, GetSectionIndex(Text, Pos), start, length, kind) ? length : 0;
}

TELMDateSectionKind TELMDateFormat::GetSectionKind(const AnsiString& Text, int Pos) const {
    int start = 0, length = 0;
    TELMDateSectionKind kind = dskNone;
    return GetSectionBounds(Text, GetSectionIndex(Text, Pos), start, length, kind) ? kind : dskNone;
}

int TELMDateFormat::GetNextSectionPos(const AnsiString& Text, int Pos) const {
    int start = 0, length = 0;
    TELMDateSectionKind kind;
    int index = GetSectionIndex(Text, Pos);
    if (index == 0) return Pos;
    return GetSectionBounds(Text, index + 1, start, length, kind) ? start : Pos;
}

int TELMDateFormat::GetPrevSectionPos(const AnsiString& Text, int Pos) const {
    int start = 0, length = 0;
    TELMDateSectionKind kind;
    int index = GetSectionIndex(Text, Pos);
    // From outside the sections the step back goes to the last one: with three sections the index
    // becomes 4, and 4 - 1 picks the third.
    if (index == 0) index = GetSectionCount(Text) + 1;
    return GetSectionBounds(Text, index - 1, start, length, kind) ? start : Pos;
}
