// Floating point and currency text: FloatToStr, FloatToStrF, FormatFloat, StrToFloat and the
// currency counterparts, all built on decimal digit strings.
#include "platform/rtl/SysUtilsFloat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using rtl_detail::TDecimal;

namespace rtl_detail {

// Turns floating point and Currency values into text and back by way of TDecimal, a sign and a
// digit string read as 0.DIGITS times ten to the Exponent. DecimalOf builds it, RoundDigits
// shortens it, and FormatDecimal or FormatPicture lays it out; ParseDecimalText makes one from
// text for the TryStrTo routines. Trailing zeros are stripped and zero has no digits, so code
// tests for an empty string to recognise zero and reads places through DigitAt, which supplies the
// missing zeros. Rounding has to come before layout, because a carry can change the Exponent.
TDecimal DecimalOf(long double value, int precision) {
    TDecimal d;
    if (std::isnan(value)) {
        d.Kind = TDecimal::NaN;
        return d;
    }
    // The sign is taken before the infinity test so that -INF keeps it; zero drops it again below,
    // so negative zero prints as "0".
    d.Negative = std::signbit(value);
    if (std::isinf(value)) {
        d.Kind = TDecimal::Infinite;
        return d;
    }
    if (value == 0) {
        d.Negative = false;
        return d;
    }
    precision = std::clamp(precision, 1, 18);
    char buffer[64];
    // The precision of %Le counts digits after the point, hence the -1. The library does the
    // rounding here, and the sign is left out because Negative already holds it.
    std::snprintf(buffer, sizeof buffer, "%.*Le", precision - 1, std::fabs(value));
    // buffer is "d.ddddde[+-]xx"
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.Digits += *p;
    const int exp10 = (*p == 'e') ? std::atoi(p + 1) : 0;
    // The C form has one digit before the point, TDecimal none, so the exponent grows by one:
    // 123.45 prints as 1.2345e+02 and becomes digits "12345" with Exponent 3.
    d.Exponent = exp10 + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) d.Negative = false;
    return d;
}

// Works on the scaled integer, so no binary rounding enters. 12.5 is scaled to 125000: six digits
// minus the four decimals gives Exponent 2, and stripping zeros leaves "125".
TDecimal DecimalOf(Currency value) {
    TDecimal d;
    const int64_t scaled = value.Scaled();
    if (scaled == 0) return d;
    d.Negative = scaled < 0;
    // Negating as unsigned also covers INT64_MIN, which has no positive int64_t counterpart.
    const uint64_t magnitude = d.Negative ? 0 - uint64_t(scaled) : uint64_t(scaled);
    d.Digits = std::to_string(magnitude);
    d.Exponent = int(d.Digits.size()) - 4;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    return d;
}

// Keeps the first `keep` digits and rounds half away from zero. Callers that want a number of
// decimals pass Exponent plus decimals, which can be zero or negative for small values.
void RoundDigits(TDecimal& d, int keep) {
    if (d.Kind != TDecimal::Finite || int(d.Digits.size()) <= keep) return;
    // The rounding place is more than one position ahead of the first digit, so the value is below
    // a tenth of the unit and becomes zero.
    if (keep < 0) {
        d.Digits.clear();
    } else {
        // The first dropped digit must be read before the resize removes it.
        const bool up = d.Digits[size_t(keep)] >= '5';
        d.Digits.resize(size_t(keep));
        if (up) {
            // Carries through the nines. 9.96 kept to two digits turns "99" into "00", then a
            // leading '1' is inserted and the Exponent rises to 2, giving 10. With keep 0 the loop
            // has nothing to do: 0.6 to no decimals becomes "1" with Exponent 1.
            int i = keep - 1;
            while (i >= 0 && d.Digits[size_t(i)] == '9') d.Digits[size_t(i--)] = '0';
            if (i >= 0) {
                ++d.Digits[size_t(i)];
            } else {
                d.Digits.insert(d.Digits.begin(), '1');
                ++d.Exponent;
            }
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    // A value rounded away to nothing loses its sign and Exponent, so -0.001 with two decimals
    // prints "0.00" without a minus.
    if (d.Digits.empty()) {
        d.Negative = false;
        d.Exponent = 0;
    }
}

namespace {

// Places outside the stored digits are zeros: past the end they are stripped trailing zeros, and a
// negative index is a zero between the point and the first digit.
char DigitAt(const TDecimal& d, int index) {
    return (index >= 0 && index < int(d.Digits.size())) ? d.Digits[size_t(index)] : '0';
}

// Pads the digits, not the sign: -7 with at least two digits gives "-07".
AnsiString ExponentText(int exponent, bool alwaysSign, int minDigits) {
    AnsiString digits = std::to_string(std::abs(exponent));
    if (int(digits.size()) < minDigits) digits.insert(0, size_t(minDigits) - digits.size(), '0');
    if (exponent < 0) return "-" + digits;
    return alwaysSign ? "+" + digits : digits;
}

// Integer part of d with optional thousands separators ("0" when it has none).
AnsiString IntegerPart(const TDecimal& d, char thousands) {
    AnsiString digits;
    // For values below 1 the Exponent is zero or less and the loop doesn't run, which is why "0"
    // is supplied afterwards.
    for (int i = 0; i < d.Exponent; ++i) digits += DigitAt(d, i);
    if (digits.empty()) digits = '0';
    if (thousands == '\0') return digits;
    AnsiString grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three, except at
        // the front: "1234567" gets one before index 1 (6 left) and index 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += thousands;
        grouped += digits[i];
    }
    return grouped;
}

// With a negative Exponent the first places fall before the digits: 0.05 is "5" with Exponent -1,
// so places -1 and 0 give "05".
AnsiString FractionPart(const TDecimal& d, int decimals) {
    AnsiString fraction;
    for (int i = 0; i < decimals; ++i) fraction += DigitAt(d, d.Exponent + i);
    return fraction;
}

// Expects d already rounded, and prints just the digits it holds, without padding.
AnsiString GeneralText(const TDecimal& d, int precision, int digits, char decimalSeparator) {
    if (d.Digits.empty()) return "0";
    AnsiString r = d.Negative ? "-" : "";
    const int n = int(d.Digits.size());
    // Plain notation reaches down to Exponent -3: 0.0001 still prints in full, while 0.00001 has
    // Exponent -4 and becomes "1E-5". The Exponent is reduced by one there because one digit
    // stands before the separator.
    if (d.Exponent > precision || d.Exponent < -3) {
        r += d.Digits[0];
        if (n > 1) r += decimalSeparator + d.Digits.substr(1);
        return r + "E" + ExponentText(d.Exponent - 1, false, digits);
    }
    if (d.Exponent <= 0) return r + "0" + decimalSeparator + AnsiString(size_t(-d.Exponent), '0') + d.Digits;
    r += IntegerPart(d, '\0');
    if (n > d.Exponent) r += decimalSeparator + d.Digits.substr(size_t(d.Exponent));
    return r;
}

// Places the currency string around an amount text without sign, as the format codes say.
AnsiString CurrencyText(const AnsiString& amount, bool negative, const TFormatSettings& s) {
    const AnsiString& c = s.CurrencyString;
    // An amount that rounded to zero arrives here as not negative, because RoundDigits cleared its
    // sign.
    if (!negative) {
        switch (s.CurrencyFormat) {
            case 1: return amount + c;
            case 2: return c + " " + amount;
            case 3: return amount + " " + c;
            default: return c + amount;
        }
    }
    // Code 1 and any code not listed take the default, a minus before the currency string.
    switch (s.NegCurrFormat) {
        case 0: return "(" + c + amount + ")";
        case 2: return c + "-" + amount;
        case 3: return c + amount + "-";
        case 4: return "(" + amount + c + ")";
        case 5: return "-" + amount + c;
        case 6: return amount + "-" + c;
        case 7: return amount + c + "-";
        case 8: return "-" + amount + " " + c;
        case 9: return "-" + c + " " + amount;
        case 10: return amount + " " + c + "-";
        case 11: return c + " " + amount + "-";
        case 12: return c + " -" + amount;
        case 13: return amount + "- " + c;
        case 14: return "(" + c + " " + amount + ")";
        case 15: return "(" + amount + " " + c + ")";
        default: return "-" + c + amount;
    }
}

}  // namespace

// Takes d by value because rounding changes it in place. NaN and infinity return before any digit
// is read.
AnsiString FormatDecimal(TDecimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
    if (d.Kind == TDecimal::NaN) return "NAN";
    if (d.Kind == TDecimal::Infinite) return d.Negative ? "-INF" : "INF";
    // The upper limit is 19 rather than 18 so that every digit of a Currency, a scaled 64-bit
    // integer, can be shown.
    precision = std::clamp(precision, 1, 19);
    const char dp = settings.DecimalSeparator;
    switch (format) {
        case ffExponent: {
            RoundDigits(d, precision);
            AnsiString r = d.Negative ? "-" : "";
            r += DigitAt(d, 0);
            if (precision > 1) {
                r += dp;
                for (int i = 1; i < precision; ++i) r += DigitAt(d, i);
            }
            // Zero has no digits, so its exponent is set to 0 outright instead of being derived
            // from Exponent.
            const int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
            return r + "E" + ExponentText(exponent, true, std::clamp(digits, 0, 4));
        }
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            // More integer digits than the precision allows can't be shown honestly in fixed form,
            // so such values fall back to scientific text, without separators or currency string.
            if (d.Exponent > precision) return GeneralText(d, precision, 0, dp);
            digits = std::clamp(digits, 0, 18);
            // Decimals are counted from the point and RoundDigits from the first digit, hence the
            // sum: 123.456 with two decimals keeps 3 + 2 digits, "12346", and prints as 123.46.
            RoundDigits(d, d.Exponent + digits);
            AnsiString amount = IntegerPart(d, format == ffFixed ? '\0' : settings.ThousandSeparator);
            // With no decimals the separator is left out as well.
            if (digits > 0) amount += dp + FractionPart(d, digits);
            if (format == ffCurrency) return CurrencyText(amount, d.Negative, settings);
            return d.Negative ? "-" + amount : amount;
        }
        case ffGeneral:
        default: RoundDigits(d, precision); return GeneralText(d, precision, std::clamp(digits, 0, 4), dp);
    }
}

}  // namespace rtl_detail

using rtl_detail::DecimalOf;
using rtl_detail::DigitAt;
using rtl_detail::ExponentText;
using rtl_detail::FormatDecimal;
using rtl_detail::RoundDigits;

// ---------------------------------------------------------------------------------------------

AnsiString FloatToStr(long double value) { return FloatToStr(value, FormatSettings()); }
// Fifteen digits hide the binary noise of a double: the sum of 0.1 and 0.2 prints as "0.3".
AnsiString FloatToStr(long double value, const TFormatSettings& settings) {
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

// The value is cut to `precision` significant digits first, and the fixed formats then fill up
// with zeros: 12345.678 with precision 6 and two decimals gives "12345.70".
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings) {
    precision = std::clamp(precision, 1, 18);
    return FormatDecimal(DecimalOf(value, precision), format, precision, digits, settings);
}

AnsiString CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }
// With precision 19 a Currency never turns to scientific text: its Exponent is at most 15, and at
// least -3 for the smallest amount, 0.0001.
AnsiString CurrToStr(Currency value, const TFormatSettings& settings) {
    return FormatDecimal(DecimalOf(value), ffGeneral, 19, 0, settings);
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits) {
    return CurrToStrF(value, format, digits, FormatSettings());
}
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings) {
    return FormatDecimal(DecimalOf(value), format, 19, digits, settings);
}

// ---------------------------------------------------------------------------------------------
// Picture formats

namespace {

// One section of a picture format, analysed.
struct TPicture {
    AnsiString Text;
    int IntPlaceholders = 0;  // '0' and '#' before the decimal point
    // In "#,##0" the first '0' is the fourth of four placeholders, so this is 1; in "0##" it is 3,
    // because every place after the first '0' is filled too.
    int IntZeros = 0;         // placeholders from the first '0' up to the decimal point
    int MinDecimals = 0;      // up to the last '0' after the decimal point
    int MaxDecimals = 0;      // every placeholder after the decimal point
    // Set by a comma anywhere before the decimal point; where it stands doesn't affect the
    // grouping.
    bool Thousands = false;
    bool Scientific = false;
    // Count of '0' after "E+" or "E-", the least number of exponent digits shown.
    int ExponentDigits = 0;
    bool HasDigits = false;
};

// Returns one to three sections, so the first can be read without a check. A ';' inside quotes
// doesn't split, and the quotes stay in the text for the later steps to interpret. A third
// separator ends the scan, dropping whatever follows.
std::vector<AnsiString> SplitSections(const AnsiString& format) {
    std::vector<AnsiString> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            if (sections.size() == 3) break;
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Counts the placeholders ahead of output, since rounding and the place of each digit depend on
// the whole section. It must skip quotes and exponents the same way ApplyPicture does, or the
// counts won't match what is printed.
TPicture Analyse(const AnsiString& text) {
    TPicture p;
    p.Text = text;
    bool afterPoint = false;
    int firstZero = -1;
    int decimalIndex = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            // Jumps to the closing quote, or to the end when there is none, so placeholders in
            // literal text aren't counted.
            i = close == AnsiString::npos ? text.size() : close;
        } else if (c == '0' || c == '#') {
            p.HasDigits = true;
            if (afterPoint) {
                ++decimalIndex;
                ++p.MaxDecimals;
                // Records the position, not a count of zeros: ".0#0#" has at least 3 decimals and
                // at most 4.
                if (c == '0') p.MinDecimals = decimalIndex;
            } else {
                if (c == '0' && firstZero < 0) firstZero = p.IntPlaceholders;
                ++p.IntPlaceholders;
            }
        } else if (c == '.' && !afterPoint && !p.Scientific) {
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            p.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-') &&
                   !p.Scientific) {
            p.Scientific = true;
            i += 2;
            while (i < text.size() && text[i] == '0') {
                ++p.ExponentDigits;
                ++i;
            }
            // The zeros loop stops one past the exponent; stepping back lets the for loop's own
            // increment land on that character.
            --i;
        }
    }
    p.IntZeros = firstZero < 0 ? 0 : p.IntPlaceholders - firstZero;
    return p;
}

// Formats `d` (its sign ignored) through one analysed section; `zero` is set when nothing but
// zeros remain after rounding.
AnsiString ApplyPicture(const TPicture& p, TDecimal d, const TFormatSettings& s, bool& zero) {
    AnsiString intDigits, fracDigits, exponentText;
    if (p.Scientific) {
        // Scientific text needs a digit in front even when the picture has no integer placeholder.
        const int intCount = std::max(p.IntPlaceholders, 1);
        RoundDigits(d, intCount + p.MaxDecimals);
        // Taken after rounding, as a carry moves it: 9.999 through "0.00E+0" rounds to "1" with
        // Exponent 2, so the exponent is 1 and the text "1.00E+1".
        const int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
        for (int i = 0; i < intCount; ++i) intDigits += DigitAt(d, i);
        for (int i = 0; i < p.MaxDecimals; ++i) fracDigits += DigitAt(d, intCount + i);
        // Leading zeros of the integer digits drop down to the '0' placeholders.
        size_t lead = 0;
        while (lead + std::max(p.IntZeros, 1) < intDigits.size() && intDigits[lead] == '0') ++lead;
        intDigits.erase(0, lead);
        exponentText = ExponentText(exponent, false, std::max(p.ExponentDigits, 1));
    } else {
        RoundDigits(d, d.Exponent + p.MaxDecimals);
        for (int i = 0; i < d.Exponent; ++i) intDigits += DigitAt(d, i);
        for (int i = 0; i < p.MaxDecimals; ++i) fracDigits += DigitAt(d, d.Exponent + i);
        // Fills up to the '0' placeholders. 0.5 has no integer digits, so "0.##" shows "0.5" while
        // "#.##" shows ".5".
        if (int(intDigits.size()) < p.IntZeros) intDigits.insert(0, size_t(p.IntZeros) - intDigits.size(), '0');
    }
    zero = d.Digits.empty();
    while (int(fracDigits.size()) > p.MinDecimals && fracDigits.back() == '0') fracDigits.pop_back();

    const int len = int(intDigits.size());
    AnsiString out;
    bool afterPoint = false, exponentDone = false, firstDigit = true;
    // Negative when there are more placeholders than digits, so the leading '#' show nothing: 5
    // through "#,##0" starts at -3. Positive when digits are left over: 1234567 starts at 3, and
    // digits 0 to 2 go out before the first placeholder's own.
    int intIndex = len - p.IntPlaceholders;  // digit shown at the next integer placeholder
    int fracIndex = 0;
    auto emitIntDigit = [&](int index) {
        out += intDigits[size_t(index)];
        const int fromRight = len - 1 - index;
        // Grouping follows the number of digits still to the right, so surplus digits are grouped
        // too. A zero character as separator turns it off.
        if (p.Thousands && fromRight > 0 && fromRight % 3 == 0 && s.ThousandSeparator) out += s.ThousandSeparator;
    };
    const AnsiString& t = p.Text;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"' || c == '\'') {
            const size_t close = t.find(c, i + 1);
            const size_t end = close == AnsiString::npos ? t.size() : close;
            // Literal text goes out without its quotes; an unclosed quote runs to the end of the
            // section.
            out.append(t, i + 1, end - i - 1);
            i = end;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            if (firstDigit) {
                for (int k = 0; k < intIndex; ++k) emitIntDigit(k);
                firstDigit = false;
            }
            if (intIndex >= 0) emitIntDigit(intIndex);
            ++intIndex;
        } else if ((c == '0' || c == '#') && afterPoint) {
            // Trailing zeros beyond MinDecimals were already removed, so leftover '#' places print
            // nothing.
            if (fracIndex < int(fracDigits.size())) out += fracDigits[size_t(fracIndex)];
            ++fracIndex;
        } else if (c == '.' && !afterPoint && !exponentDone) {
            // Without an integer placeholder the whole integer part is written here, before the
            // separator: 12.5 through ".00" gives "12.50".
            if (firstDigit) {
                for (int k = 0; k < len; ++k) emitIntDigit(k);
                firstDigit = false;
                intIndex = len;
            }
            afterPoint = true;
            // No decimals left means no separator: 5 through "0.##" is "5".
            if (!fracDigits.empty()) out += s.DecimalSeparator;
        } else if (c == ',') {
            // Grouping is placed with the digits; the comma itself is not shown.
        } else if ((c == 'E' || c == 'e') && p.Scientific && !exponentDone && i + 1 < t.size() &&
                   (t[i + 1] == '+' || t[i + 1] == '-')) {
            exponentDone = true;
            // Any placeholder after the exponent is treated as a decimal past the last digit and
            // prints nothing.
            afterPoint = true;
            fracIndex = int(fracDigits.size());
            out += c;
            // ExponentText supplies the minus itself; a plus is shown only when the picture asks
            // for it with "E+".
            if (t[i + 1] == '+' && exponentText[0] != '-') out += '+';
            out += exponentText;
            i += 2;
            while (i < t.size() && t[i] == '0') ++i;
            --i;
        } else {
            out += c;
        }
    }
    return out;
}

// Chooses a section by sign and formats through it. NaN, infinity and an empty format have no
// picture to follow and get general text instead.
AnsiString FormatPicture(const AnsiString& format, const TDecimal& value, const TFormatSettings& s,
                         int generalPrecision) {
    if (value.Kind != TDecimal::Finite || format.empty())
        return FormatDecimal(value, ffGeneral, generalPrecision, 0, s);
    const std::vector<AnsiString> sections = SplitSections(format);
    const bool isZero = value.Digits.empty();
    size_t index = 0;
    // Empty sections don't count: a zero or negative value then uses the first one.
    if (isZero && sections.size() >= 3 && !sections[2].empty())
        index = 2;
    else if (value.Negative && sections.size() >= 2 && !sections[1].empty())
        index = 1;
    TPicture picture = Analyse(sections[index]);
    bool roundedToZero = false;
    AnsiString text = ApplyPicture(picture, value, s, roundedToZero);
    // A value can turn into zero only through the picture's own rounding. 0.001 with
    // "0.00;(0.00);nil" starts in the first section, rounds to nothing and is formatted again as
    // "nil".
    if (roundedToZero && index != 2 && sections.size() >= 3 && !sections[2].empty()) {
        picture = Analyse(sections[2]);
        return ApplyPicture(picture, value, s, roundedToZero);
    }
    // ApplyPicture ignores the sign. The negative section carries its own marks, such as
    // parentheses, so the minus is added only for the first one, ahead of any literal: "$0.00"
    // gives "-$5.00".
    if (value.Negative && index == 0 && !roundedToZero) text.insert(0, 1, '-');
    return text;
}

}  // namespace

AnsiString FormatFloat(const AnsiString& format, long double value) {
    return FormatFloat(format, value, FormatSettings());
}
// The value is already limited to 15 significant digits here, so a picture with more places shows
// zeros in them.
AnsiString FormatFloat(const AnsiString& format, long double value, const TFormatSettings& settings) {
    return FormatPicture(format, DecimalOf(value, 15), settings, 15);
}

AnsiString FormatCurr(const AnsiString& format, Currency value) { return FormatCurr(format, value, FormatSettings()); }
AnsiString FormatCurr(const AnsiString& format, Currency value, const TFormatSettings& settings) {
    return FormatPicture(format, DecimalOf(value), settings, 19);
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Splits "  -123.45E-6 " into sign, digits and decimal exponent; false on anything else.
bool ParseDecimalText(const AnsiString& s, char decimalSeparator, TDecimal& d) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == ' ') ++i;
    // Negative is written only when a sign is present, so the caller must pass a fresh TDecimal.
    if (i < n && (s[i] == '+' || s[i] == '-')) d.Negative = s[i++] == '-';
    AnsiString digits;
    int pointAt = -1;
    bool any = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            // One digit on either side of the separator is enough: ".5" and "5." are accepted, a
            // lone separator isn't.
            any = true;
        } else if (c == decimalSeparator && pointAt < 0) {
            // The point is kept as the number of digits before it. A second separator ends the
            // loop and makes the final check fail.
            pointAt = int(digits.size());
        } else {
            break;
        }
    }
    if (!any) return false;
    long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
        bool expDigits = false;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
            expDigits = true;
            // Stops growing at six digits so that a long exponent can't overflow, while the loop
            // still consumes the remaining digits.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (!expDigits) return false;
        if (negExp) exponent = -exponent;
    }
    while (i < n && s[i] == ' ') ++i;
    // Only blanks may follow the number; any other character left over rejects the whole text.
    if (i != n) return false;
    const int intDigits = pointAt < 0 ? int(digits.size()) : pointAt;
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    d.Digits = digits.substr(lead);
    // Leading zeros are dropped and taken off the Exponent. "0.05" has digits "005" with the point
    // at 1 and two leading zeros, giving "5" with Exponent 1 - 2 = -1.
    d.Exponent = intDigits - int(lead) + int(exponent);
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) {
        d.Negative = false;
        d.Exponent = 0;
    }
    return true;
}

}  // namespace

bool TryStrToFloat(const AnsiString& s, long double& value, const TFormatSettings& settings) {
    TDecimal d;
    if (!ParseDecimalText(s, settings.DecimalSeparator, d)) return false;
    // Zero has no digits to rebuild a text from, so it is answered directly.
    if (d.Digits.empty()) {
        value = 0;
        return true;
    }
    // Rebuild a C-locale text so strtold does the correctly rounded conversion.
    const AnsiString text = (d.Negative ? "-0." : "0.") + d.Digits + "e" + std::to_string(d.Exponent);
    char* end = nullptr;
    const long double v = std::strtold(text.c_str(), &end);
    // strtold reports overflow as infinity, which is refused here, leaving value unchanged.
    if (std::isinf(v)) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const AnsiString& s, long double& value) { return TryStrToFloat(s, value, FormatSettings()); }

bool TryStrToFloat(const AnsiString& s, double& value, const TFormatSettings& settings) {
    long double v;
    if (!TryStrToFloat(s, v, settings)) return false;
    const double narrowed = double(v);
    // A number can fit long double and still overflow double, as "1E400" does where long double is
    // wider, so the range is tested again after narrowing.
    if (std::isinf(narrowed)) return false;
    value = narrowed;
    return true;
}

bool TryStrToFloat(const AnsiString& s, double& value) { return TryStrToFloat(s, value, FormatSettings()); }

long double StrToFloat(const AnsiString& s) { return StrToFloat(s, FormatSettings()); }
long double StrToFloat(const AnsiString& s, const TFormatSettings& settings) {
    long double v;
    if (!TryStrToFloat(s, v, settings)) throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

long double StrToFloatDef(const AnsiString& s, long double defaultValue) {
    long double v;
    return TryStrToFloat(s, v) ? v : defaultValue;
}

bool TryStrToCurr(const AnsiString& s, Currency& value, const TFormatSettings& settings) {
    TDecimal d;
    if (!ParseDecimalText(s, settings.DecimalSeparator, d)) return false;
    // Four decimals: the scaled value is the digits up to exponent + 4.
    RoundDigits(d, d.Exponent + 4);
    // Text below half of the last decimal, such as "0.00004", is accepted as zero.
    if (d.Digits.empty()) {
        value = Currency();
        return true;
    }
    // Read after rounding, which may have raised the Exponent. "1.23456" is rounded to "12346"
    // with Exponent 1, so five digits make the scaled value 12346, that is 1.2346.
    const int scaledDigits = d.Exponent + 4;
    // INT64_MAX has 19 digits, so anything longer is out of range; the test also keeps a huge
    // exponent from driving the loop below.
    if (scaledDigits > 19) return false;
    uint64_t magnitude = 0;
    for (int i = 0; i < scaledDigits; ++i) {
        // DigitAt adds the zeros that stripping removed: "5" has one digit but five places, giving
        // 50000.
        const uint64_t digit = uint64_t(DigitAt(d, i) - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // The negative side reaches one step further, so "-922337203685477.5808" is accepted and
    // becomes INT64_MIN through the unsigned negation below.
    const uint64_t limit = d.Negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (magnitude > limit) return false;
    value = Currency::FromScaled(d.Negative ? int64_t(0 - magnitude) : int64_t(magnitude));
    return true;
}

bool TryStrToCurr(const AnsiString& s, Currency& value) { return TryStrToCurr(s, value, FormatSettings()); }

Currency StrToCurr(const AnsiString& s) { return StrToCurr(s, FormatSettings()); }
Currency StrToCurr(const AnsiString& s, const TFormatSettings& settings) {
    Currency v;
    if (!TryStrToCurr(s, v, settings)) throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

Currency StrToCurrDef(const AnsiString& s, Currency defaultValue) {
    Currency v;
    return TryStrToCurr(s, v) ? v : defaultValue;
}
