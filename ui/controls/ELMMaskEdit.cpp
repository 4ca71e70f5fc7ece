/*
 * Implements an edit whose text is held to one input type: integers or floats in a radix,
 * currency, date, time, a character template or free text. A typed key has to pass CharAccepted,
 * goes on to the base edit, and Reformat then rewrites fixed, thousands and currency text while
 * the caret stays behind the same digit. AcceptReplacement judges a whole insertion by the text it
 * would leave. Values are not stored but converted from the text, with the suffix stripped first.
 * Losing the focus runs ExitChecks, which normalises or clamps the value, or posts a message that
 * brings the focus back.
 */
#include "ui/controls/ELMMaskEdit.h"

#include <cctype>
#include <cmath>

#include "platform/os/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMDateFormat.h"

namespace {

// The WParam carries the 1-based position to select, or 0 to return the focus without selecting.
constexpr UINT ELM_REFOCUS = WM_USER + 0x2E1;  // posted by a refused exit: focus back, then select

// Letters of either case count from 10, so 'F' and 'f' both give 15. The result is not held
// against a radix here; IsRadixDigit does that. Other characters give -1, which the parsers raise
// to 0.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// Valid for 0 to 35; letters come out in upper case, so 11 gives 'B'.
char DigitChar(int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10); }

// Counts within the first upTo characters, stopping at the end of a shorter text. Reformat pairs
// it with CaretAfterDigits, because digits survive a rewrite while separators come and go.
int CountDigits(const AnsiString& s, size_t upTo) {
    int n = 0;
    for (size_t i = 0; i < upTo && i < s.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

// The position after the n-th digit of a text (1-based caret), or after the text's leading part.
int32_t CaretAfterDigits(const AnsiString& s, int n) {
    // With n = 4 in "1,234.00" the loop stops at i = 5 and the caret becomes 6, in front of the
    // point. A text with fewer than n digits puts the caret behind its end.
    size_t i = 0;
    while (i < s.size() && n > 0) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) --n;
        ++i;
    }
    // No digit was before the caret, so it goes behind a leading symbol but stays in front of a
    // minus or the first digit: "$1.00" gives 2.
    if (n == 0 && i == 0)
        while (i < s.size() && !std::isdigit(static_cast<unsigned char>(s[i])) && s[i] != '-') ++i;
    return static_cast<int32_t>(i) + 1;
}

// The order is that of the CurrencyFormat setting, 0 to 3. \xA4 marks the place of the symbol and
// "1,1" that of the number. Where a 1 follows the sign the literal is split in two, because a hex
// escape would otherwise swallow the digit.
const char* const PositiveLayouts[4] = {
    "\xA4"
    "1,1",
    "1,1\xA4", "\xA4 1,1", "1,1 \xA4"};
// The order is that of the NegCurrFormat setting, 0 to 15; entry 5, for example, is a minus, the
// number, then the symbol. Reordering the entries would show negative amounts in the wrong form.
const char* const NegativeLayouts[16] = {
    "(\xA4"
    "1,1)",
    "-\xA4"
    "1,1",
    "\xA4-1,1",
    "\xA4"
    "1,1-",
    "(1,1\xA4)",
    "-1,1\xA4",
    "1,1-\xA4",
    "1,1\xA4-",
    "-1,1 \xA4",
    "-\xA4 1,1",
    "1,1 \xA4-",
    "\xA4 1,1-",
    "\xA4 -1,1",
    "1,1- \xA4",
    "(\xA4 1,1)",
    "(1,1 \xA4)"};

}  // namespace

// ---- TELMCurrencySettings ------------------------------------------------------------------------

TELMCurrencySettings::TELMCurrencySettings() { LoadSystem(); }

// The fields are copied directly and Change runs once at the end, so a listener that reformats
// does not see a half-copied mixture. A source of another class is left to the base Assign.
void TELMCurrencySettings::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMCurrencySettings*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    FMode = source->FMode;
    FPositive = source->FPositive;
    FNegative = source->FNegative;
    FSymbol = source->FSymbol;
    FGrouping = source->FGrouping;
    FDigits = source->FDigits;
    FThousandSeparator = source->FThousandSeparator;
    FDecimalSeparator = source->FDecimalSeparator;
    Change();
}

// Entering cmSystem overwrites the present layouts and separators; leaving it keeps them as the
// starting values for own settings.
void TELMCurrencySettings::SetSystemDefaults(TELMCurrencyMode Value) {
    if (FMode == Value) return;
    FMode = Value;
    if (FMode == cmSystem) LoadSystem();
    Change();
}

// Index 0 is the positive layout, 1 the negative one, and other values mean the symbol; SetString
// uses the same mapping.
const AnsiString& TELMCurrencySettings::GetString(int Index) const {
    return Index == 0 ? FPositive : Index == 1 ? FNegative : FSymbol;
}

// FMode stays as it is, so in cmSystem a string set here lasts until the next LoadSystem.
void TELMCurrencySettings::SetString(int Index, const AnsiString& Value) {
    (Index == 0 ? FPositive : Index == 1 ? FNegative : FSymbol) = Value;
    Change();
}

// Does not call Change. A caller whose text depends on the settings has to announce or rewrite it
// itself, as SetSystemDefaults and Loaded do.
void TELMCurrencySettings::LoadSystem() {
    const TFormatSettings& fs = FormatSettings();
    // The masks keep the index inside the tables of 4 and 16 entries, whatever the setting holds.
    FPositive = PositiveLayouts[fs.CurrencyFormat & 3];
    FNegative = NegativeLayouts[fs.NegCurrFormat & 15];
    FSymbol = fs.CurrencyString;
    FGrouping = 3;
    FDigits = fs.CurrencyDecimals;
    FThousandSeparator = fs.ThousandSeparator;
    FDecimalSeparator = fs.DecimalSeparator;
}

// Scaled is the amount in ten-thousandths, so 15000 means 1.5. The number is built without a sign;
// the choice of layout alone shows that it is negative.
AnsiString TELMCurrencySettings::ValueToText(int64_t Scaled) const {
    const bool negative = Scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
    // counterpart does not fit the signed type.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Scaled) : static_cast<uint64_t>(Scaled);
    const int digits = std::clamp(FDigits, 0, 4);
    // Example for 12345678 with two digits: unit is 100, adding 50 and dividing gives 123457, and
    // with scale 100 this splits into 1234 and 57, shown as "1,234.57" with comma grouping.
    uint64_t unit = 1;
    for (int i = digits; i < 4; ++i) unit *= 10;
    magnitude = (magnitude + unit / 2) / unit;  // in units of the last shown digit
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    AnsiString whole = std::to_string(magnitude / scale);
    // Working from the right keeps the positions still to come valid: "1234567" gets its
    // separators at 4 and then at 1. A grouping of 0 or a null separator leaves the digits
    // together.
    if (FGrouping > 0 && FThousandSeparator)
        for (int i = static_cast<int>(whole.size()) - FGrouping; i > 0; i -= FGrouping)
            whole.insert(static_cast<size_t>(i), 1, FThousandSeparator);
    AnsiString number = whole;
    if (digits > 0) {
        // The remainder loses its leading zeros as a number, so they are put back: 5 with two
        // digits becomes "05".
        AnsiString fraction = std::to_string(magnitude % scale);
        number += FDecimalSeparator + AnsiString(static_cast<size_t>(digits) - fraction.size(), '0') + fraction;
    }
    AnsiString layout = negative ? FNegative : FPositive;
    AnsiString result;
    // Characters of the layout other than the two placeholders, such as brackets, minus and
    // blanks, are copied as they stand.
    for (size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == '\xA4') {
            result += FSymbol;
        } else if (layout.compare(i, 3, "1,1") == 0) {
            result += number;
            i += 2;
        } else {
            result += layout[i];
        }
    }
    return result;
}

// Reverses ValueToText leniently: characters that are neither digit, sign, bracket nor decimal
// separator are skipped, so grouping needs no special handling. "(1,234.565)" gives -12345650 when
// the point is the decimal separator. A text without digits gives 0.
int64_t TELMCurrencySettings::TextToValue(const AnsiString& Text) const {
    // The symbol goes first, since a point, minus or digit inside it would be taken for part of
    // the number.
    AnsiString s = Text;
    if (!FSymbol.empty())
        for (size_t at; (at = s.find(FSymbol)) != AnsiString::npos;) s.erase(at, FSymbol.size());
    bool negative = false;
    AnsiString whole, fraction;
    bool inFraction = false;
    for (char c : s) {
        if (c == '-' || c == '(') negative = true;
        if (c == FDecimalSeparator) inFraction = true;
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        (inFraction ? fraction : whole) += c;
    }
    // Fourteen digits times 10000 still fit int64_t; a longer whole part could overflow.
    if (whole.size() > 14) throw EConvertError("'" + Text + "' is not a valid currency value");
    int64_t value = whole.empty() ? 0 : std::stoll(whole) * 10000;
    // Padded or cut to five digits: four are kept and the fifth rounds. "23456" yields 2345 plus
    // 1, and "5" becomes "50000", yielding 5000.
    fraction.resize(5, '0');
    value += std::stoll(fraction.substr(0, 4)) + (fraction[4] >= '5' ? 1 : 0);
    return negative ? -value : value;
}

// ---- TELMCustomMaskEdit: conversions ----------------------------------------------------------------

int64_t TELMCustomMaskEdit::RadixToInt(const AnsiString& Text, uint8_t Radix) {
    if (Radix == 10) return StrToInt64(Text);
    using u128 = unsigned __int128;
    // 128-bit arithmetic lets an overflow be compared with the limit after it happened instead of
    // wrapping around unseen.
    const u128 limit = static_cast<u128>(1) << 64;
    u128 sum = 0, place = 1;
    bool placeTooBig = false, negative = false;
    // Read from the last digit, with place holding its weight: "-1F" in radix 16 adds 15, then 16,
    // then meets the minus and gives -31. The minus ends the scan.
    for (size_t i = Text.size(); i-- > 0;) {
        const char c = Text[i];
        if (c == '-') {
            negative = true;
            break;
        }
        const int d = std::max(0, DigitValue(c));
        // Zeros are let through even where the place is too big, so a long run of leading zeros
        // does not raise an error.
        if (d != 0) {
            if (placeTooBig) throw EConvertError("'" + Text + "' is not a valid integer value");
            sum += place * static_cast<u128>(d);
            if (sum >= limit) throw EConvertError("'" + Text + "' is not a valid integer value");
        }
        // place stops growing once it reaches 2^64; otherwise a long text would overflow even the
        // 128-bit type.
        if (!placeTooBig) {
            place *= Radix;
            placeTooBig = place >= limit;
        }
    }
    // The negative side reaches one further, to -2^63, as int64_t does.
    const u128 max = negative ? (static_cast<u128>(1) << 63) : (static_cast<u128>(1) << 63) - 1;
    if (sum > max) throw EConvertError("'" + Text + "' is not a valid integer value");
    const auto magnitude = static_cast<uint64_t>(sum);
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// The loop body runs at least once, so 0 gives "0" and not an empty text. The digits come out last
// first and are therefore put in front.
AnsiString TELMCustomMaskEdit::IntToRadix(int64_t Value, uint8_t Radix) {
    const bool negative = Value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
    AnsiString digits;
    do {
        digits.insert(digits.begin(), DigitChar(static_cast<int>(magnitude % Radix)));
        magnitude /= Radix;
    } while (magnitude);
    return negative ? "-" + digits : digits;
}

double TELMCustomMaskEdit::RadixToFloat(const AnsiString& Text, uint8_t Radix, char DecimalSeparator) {
    const size_t sep = Text.find(DecimalSeparator);
    AnsiString whole = Text.substr(0, sep);
    const AnsiString fraction = sep == AnsiString::npos ? AnsiString() : Text.substr(sep + 1);
    // A whole part of just a minus, as in "-.5", has no digits to convert, so it is read as -0.
    if (whole == "-") whole = "-0";
    const int64_t integer = whole.empty() ? 0 : RadixToInt(whole, Radix);
    double f = 0;
    // Works from the last digit inwards, dividing at each step: "11" in radix 2 gives 0.5, then (1
    // + 0.5) / 2 = 0.75.
    for (size_t i = fraction.size(); i-- > 0;) f = (std::max(0, DigitValue(fraction[i])) + f) / Radix;
    // The fraction has to move the value away from zero, so it is subtracted from a negative whole
    // part: "-1.5" is -1 - 0.5.
    double value = integer < 0 ? static_cast<double>(integer) - f : static_cast<double>(integer) + f;
    // An integer 0 has lost its minus, so "-0.5" takes the sign from the text instead.
    if (integer == 0 && !Text.empty() && Text[0] == '-') value = -value;
    return value;
}

// Digits after the last wanted decimal are cut, not rounded: 0.75 in radix 2 with one decimal
// gives "0.1". The whole part passes through int64_t and has to fit it.
AnsiString TELMCustomMaskEdit::FloatToRadix(double Value, uint8_t Radix, int32_t Decimals, char DecimalSeparator) {
    const bool negative = Value < 0;
    double magnitude = std::fabs(Value);
    double whole = std::floor(magnitude);
    double fraction = magnitude - whole;
    AnsiString text = IntToRadix(static_cast<int64_t>(whole), Radix);
    if (Decimals > 0) {
        text += DecimalSeparator;
        for (int32_t i = 0; i < Decimals; ++i) {
            fraction *= Radix;
            // Multiplying can round the product up to Radix itself, which is no digit; min holds
            // it at the highest one.
            const int d = std::min(static_cast<int>(Radix) - 1, static_cast<int>(std::floor(fraction)));
            text += DigitChar(d);
            fraction -= d;
        }
    }
    return negative ? "-" + text : text;
}

// ---- TELMCustomMaskEdit ---------------------------------------------------------------------------

TELMCustomMaskEdit::TELMCustomMaskEdit(TComponent* AOwner)
    : TELMCustomEdit(AOwner),
      FThousandSeparator(FormatSettings().ThousandSeparator),
      FDecimalSeparator(FormatSettings().DecimalSeparator),
      FDateFormat(std::make_unique<TELMDateFormat>()),
      FCurrency(std::make_unique<TELMCurrencySettings>()) {
    // A new date pattern rewrites the date: read with the old pattern, written with the new one.
    FDateFormat->SetOnBeforeChange([this](TObject*) {
        // -1 stands for no date. It remains when the type is not itDate, the text is empty or the
        // text does not convert, and the format change then leaves the text alone.
        FPendingDate = -1;
        if (FInputType != itDate || ValueText().empty()) return;
        try {
            FPendingDate = FDateFormat->StrToDate(ValueText());
        } catch (const EConvertError&) {
        }
    });
    FDateFormat->SetOnFormatChange([this](TObject*) {
        // The pattern is already the new one here, so the date has to come from FPendingDate; the
        // old text could no longer be relied on to convert.
        if (FInputType == itDate && FPendingDate >= 0) SetText(FDateFormat->FormatDate(FPendingDate) + FSuffix);
        FPendingDate = -1;
    });
    FCurrency->SetOnChange([this](TObject* s) { CurrencyChanged(s); });
}

TELMCustomMaskEdit::~TELMCustomMaskEdit() {
    // The handlers hold this edit's pointer, so they are detached before the two objects are
    // released.
    FDateFormat->SetOnFormatChange(nullptr);
    FDateFormat->SetOnBeforeChange(nullptr);
    FCurrency->SetOnChange(nullptr);
    FDateFormat.reset();
    FCurrency.reset();
}

void TELMCustomMaskEdit::CurrencyChanged(TObject*) {
    if (FInputType == itCurrency) Reformat();
}

// LoadSystem replaces the separators and layouts that the text was written with. The amount is
// therefore read before the call and written after it; reversing the order could misread the point
// or the grouping.
void TELMCustomMaskEdit::Loaded() {
    TELMCustomEdit::Loaded();
    // A template edit starts from the blank form, replacing whatever text it had after loading.
    if (FInputType == itTemplate) SetText(EmptyTemplateText());
    if (FCurrency->GetSystemDefaults() == cmSystem) {
        int64_t value = 0;
        const bool rewrite = FInputType == itCurrency && !ValueText().empty();
        if (rewrite) value = FCurrency->TextToValue(ValueText());
        FCurrency->LoadSystem();
        if (rewrite) SetText(FCurrency->ValueToText(value) + FSuffix);
    }
}

// "DateTime" stores the value as a float besides the text, so it can be written anew with the
// settings in force when it is read. FInputType picks the conversion, so it has to be set before
// the value arrives.
void TELMCustomMaskEdit::DefineProperties(TFiler& Filer) {
    TELMCustomEdit::DefineProperties(Filer);
    Filer.DefineProperty(
        "DateTime",
        [this](TReader& reader) {
            const auto value = static_cast<double>(reader.ReadFloat());
            switch (FInputType) {
                case itFloat:
                case itFixed:
                case itThousands: SetText(FloatToStr(value)); break;
                // Amounts are stored in whole units but handled in ten-thousandths; llround keeps
                // a value such as 1.1 from losing its last step to binary rounding.
                case itCurrency: SetText(FCurrency->ValueToText(std::llround(value * 10000))); break;
                case itDate: SetText(FDateFormat->DateToEditText(value)); break;
                case itTime: SetText(TimeToStr(value)); break;
                default: break;
            }
        },
        [this](TWriter& writer) {
            long double value = 0;
            const AnsiString text = ValueText();
            try {
                switch (FInputType) {
                    case itFloat:
                    case itFixed:
                    case itThousands: {
                        AnsiString plain;
                        for (char c : text)
                            if (c != FormatSettings().ThousandSeparator) plain += c;
                        value = plain.empty() ? 0 : StrToFloat(plain);
                        break;
                    }
                    case itCurrency: value = static_cast<long double>(FCurrency->TextToValue(text)) / 10000; break;
                    case itDate: value = text.empty() ? 0 : FDateFormat->StrToDate(text); break;
                    case itTime: value = text.empty() ? 0 : StrToTime(text); break;
                    default: break;
                }
            } catch (const EConvertError&) {
                value = 0;  // a text that is no value stores as 0
            }
            writer.WriteFloat(value);
        },
        true);
}

// The suffix is removed only when the text really ends with it: "12 kg" with the suffix " kg"
// gives "12", while a text without it comes back whole.
AnsiString TELMCustomMaskEdit::ValueText() const {
    if (!FSuffix.empty() && FText.size() >= FSuffix.size() &&
        FText.compare(FText.size() - FSuffix.size(), FSuffix.size(), FSuffix) == 0)
        return FText.substr(0, FText.size() - FSuffix.size());
    return FText;
}

// An empty text counts as 0, here and in the getters that follow. Asking for a type the edit does
// not hold raises EELMWrongDataType, unlike a bad text, which raises EConvertError.
int64_t TELMCustomMaskEdit::GetIntValue() const {
    if (FInputType != itSignedInt && FInputType != itUnsignedInt) throw EELMWrongDataType("No integer entered");
    const AnsiString text = ValueText();
    return text.empty() ? 0 : RadixToInt(text, FRadix);
}

double TELMCustomMaskEdit::GetFloatValue() const {
    if (FInputType != itFloat && FInputType != itFixed && FInputType != itThousands)
        throw EELMWrongDataType("No float entered");
    AnsiString text;
    for (char c : ValueText())
        if (c != FThousandSeparator || FRadix > 10) text += c;
    return text.empty() ? 0 : RadixToFloat(text, FRadix, FDecimalSeparator);
}

TDateTime TELMCustomMaskEdit::GetDateValue() const {
    if (FInputType != itDate) throw EELMWrongDataType("No date entered");
    const AnsiString text = ValueText();
    return text.empty() ? 0 : FDateFormat->StrToDate(text);
}

TDateTime TELMCustomMaskEdit::GetTimeValue() const {
    if (FInputType != itTime) throw EELMWrongDataType("No time entered");
    const AnsiString text = ValueText();
    return text.empty() ? 0 : StrToTime(text);
}

// ---- Templates --------------------------------------------------------------------------------------

std::vector<TELMCustomMaskEdit::TTemplatePos> TELMCustomMaskEdit::ParseTemplate() const {
    // One entry per visible position, so index i belongs to the text's character i. The marks '!'
    // and '\' take no position: "!0\-a" gives a required digit, the literal '-' and a lower case
    // letter.
    std::vector<TTemplatePos> result;
    bool required = false;
    for (size_t i = 0; i < FTemplate.size(); ++i) {
        const char c = FTemplate[i];
        if (c == '!') {
            required = true;
            continue;
        }
        TTemplatePos p;
        // A backslash at the very end has nothing to escape and becomes an ordinary mask
        // character, which PositionAccepts refuses.
        if (c == '\\' && i + 1 < FTemplate.size()) {
            p.Literal = true;
            p.Mask = FTemplate[++i];
        } else {
            p.Mask = c;
            p.Required = required;
        }
        // The mark holds for one position. Before a literal it is used up without effect.
        required = false;
        result.push_back(p);
    }
    return result;
}

// Has one character per template position, literals in place and FBlank elsewhere. Its size
// therefore serves KeyPress as the template's length.
AnsiString TELMCustomMaskEdit::EmptyTemplateText() const {
    AnsiString text;
    for (const TTemplatePos& p : ParseTemplate()) text += p.Literal ? p.Mask : FBlank;
    return text;
}

// Pos is 1-based and is passed on to the OnCharCheck handler. The blank is not generally accepted
// here, so callers test for FBlank themselves.
bool TELMCustomMaskEdit::PositionAccepts(const TTemplatePos& P, int32_t Pos, char Ch) const {
    if (P.Literal) return Ch == P.Mask;
    const bool digit = Ch >= '0' && Ch <= '9', sign = Ch == '+' || Ch == '-';
    switch (P.Mask) {
        case '0': return digit;
        case '9': return digit && Ch != '0';
        case '8': return digit || Ch == ' ';
        case '1': return Ch == '0' || Ch == '1';
        case '#': return digit || sign;
        case '*': return (digit && Ch != '0') || sign;
        case 'v': return sign;
        case 'A': return IsCharAlphaA(Ch) && IsCharUpperA(Ch);
        case 'a': return IsCharAlphaA(Ch) && IsCharLowerA(Ch);
        case 'b': return IsCharAlphaA(Ch);
        case 'c': return IsCharAlphaNumericA(Ch);
        // The handler wants a non-const sender, hence the cast. Without a handler an 'r' position
        // accepts nothing.
        case 'r': return FOnCharCheck && FOnCharCheck(const_cast<TELMCustomMaskEdit*>(this), Pos, Ch);
        // Other characters are no mask codes and match nothing, so a fixed character in a template
        // has to be escaped with a backslash.
        default: return false;
    }
}

// A shorter text fits as far as it goes, and blanks fit everywhere; whether required positions are
// filled is left to FirstMissingRequired.
bool TELMCustomMaskEdit::TemplateFits(const AnsiString& Text) const {
    const std::vector<TTemplatePos> positions = ParseTemplate();
    if (Text.size() > positions.size()) return false;
    for (size_t i = 0; i < Text.size(); ++i)
        if (Text[i] != FBlank && !PositionAccepts(positions[i], static_cast<int32_t>(i) + 1, Text[i])) return false;
    return true;
}

// Returns a 1-based position, or 0 when nothing is missing; ExitChecks hands it on as the position
// to select.
int32_t TELMCustomMaskEdit::FirstMissingRequired(const AnsiString& Text) const {
    const std::vector<TTemplatePos> positions = ParseTemplate();
    for (size_t i = 0; i < positions.size(); ++i) {
        if (!positions[i].Required) continue;
        const bool present =
            i < Text.size() && Text[i] != FBlank && PositionAccepts(positions[i], static_cast<int32_t>(i) + 1, Text[i]);
        if (!present) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// ---- Filtering --------------------------------------------------------------------------------------

bool TELMCustomMaskEdit::IsRadixDigit(char Ch) const {
    const int d = DigitValue(Ch);
    return d >= 0 && d < FRadix;
}

bool TELMCustomMaskEdit::AcceptReplacement(const AnsiString& Text, int32_t Start, int32_t Length,
                                           const AnsiString& Insert) {
    // The base edit's refusal stands. A pure deletion passes without a look at the type, so the
    // user can take a number apart on the way to another.
    if (!TELMCustomEdit::AcceptReplacement(Text, Start, Length, Insert)) return false;
    if (Insert.empty()) return true;
    AnsiString result = Text;
    result.replace(static_cast<size_t>(Start - 1), static_cast<size_t>(Length), Insert);
    // Only the value part is judged: "12 kg" with the suffix " kg" is checked as "12", since the
    // letters would fail as digits.
    if (!FSuffix.empty() && result.size() >= FSuffix.size() &&
        result.compare(result.size() - FSuffix.size(), FSuffix.size(), FSuffix) == 0)
        result.resize(result.size() - FSuffix.size());
    // A minus counts only as the first character. After the decimal separator neither a second one
    // nor a thousand separator passes, so "1,234.5" is accepted for itThousands and "1.2,3" is
    // not.
    auto number = [&](bool sign, bool fraction, bool thousands) {
        size_t i = 0;
        if (sign && !result.empty() && result[0] == '-') i = 1;
        bool separatorSeen = false;
        for (; i < result.size(); ++i) {
            const char c = result[i];
            if (IsRadixDigit(c)) continue;
            if (fraction && c == FDecimalSeparator && !separatorSeen) {
                separatorSeen = true;
                continue;
            }
            if (thousands && c == FThousandSeparator && !separatorSeen) continue;
            return false;
        }
        return true;
    };
    switch (FInputType) {
        case itSignedInt: return number(true, false, false);
        case itUnsignedInt: return number(false, false, false);
        case itFloat: return number(true, true, false);
        case itFixed: return number(true, true, false);
        case itThousands: return number(true, true, true);
        case itTemplate: return TemplateFits(result);
        default: return true;
    }
}

// Judges a key by the caret and selection before it is inserted. It may move the caret, and for a
// repeated decimal separator does so while refusing the key.
bool TELMCustomMaskEdit::CharAccepted(char& Ch) {
    const int32_t caret = GetCaretPos();
    const bool replacingFront = GetSelLength() > 0 && GetSelStart() == 1;
    // A selection from the front replaces an existing minus, so the caret test is not needed then.
    auto minusAllowed = [&] { return replacingFront || (caret == 1 && ValueText().find('-') == AnsiString::npos); };
    auto separatorJump = [&](char separator) {
        // A second decimal separator moves the caret behind the one there is.
        const size_t at = FText.find(separator);
        if (at == AnsiString::npos) return true;
        const auto pos = static_cast<int32_t>(at) + 1;
        // A separator inside the selection is about to be replaced, so the typed one may take its
        // place. Otherwise, typing '.' at the front of "12.50" puts the caret at 4.
        if (GetSelLength() > 0 && pos >= GetSelStart() && pos < GetSelStart() + GetSelLength()) return true;
        SetCaretPos(pos + 1);
        return false;
    };
    switch (FInputType) {
        case itSignedInt: return IsRadixDigit(Ch) || (Ch == '-' && minusAllowed());
        case itUnsignedInt: return IsRadixDigit(Ch);
        case itFloat:
        case itFixed:
        case itThousands:
            if (Ch == FDecimalSeparator) return separatorJump(FDecimalSeparator);
            return IsRadixDigit(Ch) || (Ch == '-' && minusAllowed());
        case itCurrency:
            if (Ch == FCurrency->GetDecimalSeparator()) return separatorJump(FCurrency->GetDecimalSeparator());
            return Ch >= '0' && Ch <= '9';
        case itDate: return (Ch >= '0' && Ch <= '9') || Ch == FormatSettings().DateSeparator;
        case itTime: return (Ch >= '0' && Ch <= '9') || Ch == FormatSettings().TimeSeparator;
        case itTemplate: {
            const std::vector<TTemplatePos> positions = ParseTemplate();
            // Literals are skipped first, so a character typed in front of a fixed '-' is tested
            // against, and entered at, the position behind it.
            int32_t pos = GetSelLength() > 0 ? GetSelStart() : caret;
            while (pos <= static_cast<int32_t>(positions.size()) && positions[static_cast<size_t>(pos - 1)].Literal)
                ++pos;
            if (pos > static_cast<int32_t>(positions.size())) return false;
            if (Ch != FBlank && !PositionAccepts(positions[static_cast<size_t>(pos - 1)], pos, Ch)) return false;
            if (pos != caret) SetCaretPos(pos);
            return true;
        }
        case itText: return true;
    }
    return false;
}

void TELMCustomMaskEdit::KeyPress(char& Key) {
    // Enter commits by going through a focus loss and return on the spot, then the key is cleared
    // so that nothing else handles it.
    if (Key == '\r' && FEnterCommits) {
        Perform(WM_KILLFOCUS);
        Perform(WM_SETFOCUS);
        Key = 0;
        return;
    }
    if (static_cast<uint8_t>(Key) < 32 || !GetEditable()) {
        TELMCustomEdit::KeyPress(Key);
        return;
    }
    if (FInputType == itTemplate) {
        // With a full template, the caret behind its last position and nothing selected, there is
        // no position left for the character.
        const int32_t length = static_cast<int32_t>(EmptyTemplateText().size());
        if (length <= GetTextLength() && GetCaretPos() > length && GetSelLength() == 0) {
            Key = 0;
            return;
        }
    }
    if (!CharAccepted(Key)) {
        Key = 0;
        return;
    }
    // Clears insert mode so the character overwrites a blank; inserting would push the later
    // positions, literals included, out of place.
    if (FInputType == itTemplate) ELMEditKeyState() &= static_cast<uint8_t>(~ekInsert);
    TELMCustomEdit::KeyPress(Key);
    if (FInputType == itTemplate) {
        // Having filled a position, the caret steps over the literals that follow and waits at the
        // next one to fill.
        const std::vector<TTemplatePos> positions = ParseTemplate();
        int32_t pos = GetCaretPos();
        while (pos <= static_cast<int32_t>(positions.size()) && pos <= GetTextLength() &&
               positions[static_cast<size_t>(pos - 1)].Literal)
            ++pos;
        if (pos != GetCaretPos()) SetCaretPos(pos);
    }
    Reformat();
}

void TELMCustomMaskEdit::Reformat() {
    if (FInputType != itFixed && FInputType != itThousands && FInputType != itCurrency) return;
    AnsiString text = ValueText();
    if (GetMaxLength() > 0 && static_cast<int32_t>(text.size()) > GetMaxLength())
        text.resize(static_cast<size_t>(GetMaxLength()));
    // A lone minus is the beginning of a negative number; formatting it now would get in the way
    // of typing.
    if (text.empty() || text == "-") return;
    // Taken before the text changes. Typing the 4 of "1234" leaves four digits before the caret,
    // and in "1,234.00" it goes behind the fourth again.
    const int digitsBefore = CountDigits(FText, static_cast<size_t>(GetCaretPos() - 1));
    AnsiString formatted;
    try {
        if (FInputType == itCurrency) {
            formatted = FCurrency->ValueToText(FCurrency->TextToValue(text));
        } else {
            const size_t sep = text.find(FDecimalSeparator);
            // With two decimals, a 9 typed behind the point of "1.23" gives "1.923"; dropping the
            // last character leaves "1.92", so the new digit pushes the old one out instead of
            // causing rounding.
            if (sep != AnsiString::npos && static_cast<int32_t>(text.size() - sep - 1) > FDecimals) text.pop_back();
            AnsiString plain;
            for (char c : text)
                if (c != FThousandSeparator) plain += c;
            const double value = RadixToFloat(plain, 10, FDecimalSeparator);
            formatted = FloatToStrF(value, FInputType == itFixed ? ffFixed : ffNumber, 15, FDecimals);
            // A value of zero may be formatted without its sign, which would eat the minus while
            // "-0.5" is still being typed.
            if (text[0] == '-' && (formatted.empty() || formatted[0] != '-')) formatted = "-" + formatted;
        }
    } catch (const EConvertError&) {
        return;
    }
    // An unchanged text ends here, without a change notification or a caret move.
    if (formatted == ValueText()) return;
    StoreText(formatted + FSuffix);
    TextChanged(1);
    FTyping = true;
    SetCaretPos(CaretAfterDigits(FText, digitsBefore));
    FTyping = false;
    Select(GetCaretPos(), 0);
}

void TELMCustomMaskEdit::WndProc(TMessage& Message) {
    if (Message.Msg != ELM_REFOCUS) {
        TELMCustomEdit::WndProc(Message);
        return;
    }
    // The message was posted, so the control may have become unable to take the focus by the time
    // it arrives.
    if (IsDestroying() || !CanFocus()) return;
    SetFocus();
    if (const auto pos = static_cast<int32_t>(Message.WParam); pos > 0) {
        FTyping = true;
        SetCaretPos(pos);
        FTyping = false;
        Select(pos, 1);
    }
}

// ---- Keys and mouse ---------------------------------------------------------------------------------

void TELMCustomMaskEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    const bool date = FInputType == itDate;
    switch (Key) {
        case VK_BACK:
        case VK_DELETE: {
            // Removing single characters would break up the date's sections, so both keys are
            // swallowed.
            if (date) {
                Key = 0;
                return;
            }
            // The part of a selection that reaches into the suffix is cut off: in "12 kg" with the
            // suffix " kg", selecting everything shrinks to the first two characters.
            const auto valueEnd = static_cast<int32_t>(ValueText().size()) + 1;
            if (GetSelLength() > 0 && GetSelStart() + GetSelLength() > valueEnd)
                Select(GetSelStart(), std::max(0, valueEnd - GetSelStart()));
            if (FInputType != itTemplate || FText.empty() || GetReadOnly()) break;
            int32_t start = GetSelStart(), length = GetSelLength();
            const int32_t caret = GetCaretPos();
            if (length == 0) {
                if (Key == VK_BACK && caret == 1) {
                    Key = 0;
                    return;
                }
                // Without a selection, Backspace works on the position before the caret and Delete
                // on the one at it; behind the end of the text the length is 0 and nothing
                // happens.
                start = Key == VK_BACK ? caret - 1 : caret;
                length = start <= GetTextLength() ? 1 : 0;
            }
            // Deleting in a template means restoring the blank form over the same stretch. With
            // "__-__", clearing positions 2 to 4 writes "_-_", so the length and the literal
            // survive.
            const AnsiString blank = EmptyTemplateText();
            if (length > 0 && start <= static_cast<int32_t>(blank.size())) {
                const uint8_t keys = ELMEditKeyState();
                // Typing in a template clears ekInsert; this replacement runs with it set, and the
                // saved state is put back afterwards.
                ELMEditKeyState() = static_cast<uint8_t>(keys | ekInsert);
                Select(start, length);
                ReplaceSel(blank.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
                ELMEditKeyState() = keys;
                FTyping = true;
                SetCaretPos(Key == VK_BACK ? start : caret);
                FTyping = false;
                Select(GetCaretPos(), 0);
            }
            Key = 0;
            return;
        }
        case VK_LEFT:
        case VK_RIGHT:
            if (!date) break;
            {
                // In a date the arrows move by section and select the section reached, so the next
                // digit typed replaces it.
                const AnsiString text = ValueText();
                const int32_t pos = Key == VK_LEFT ? FDateFormat->GetPrevSectionPos(text, GetCaretPos())
                                                   : FDateFormat->GetNextSectionPos(text, GetCaretPos());
                FTyping = true;
                SetCaretPos(pos);
                FTyping = false;
                SelectDateSection();
            }
            Key = 0;
            return;
        case VK_UP:
        case VK_DOWN:
            if (date && !GetReadOnly()) StepDate(Key == VK_UP ? 1 : -1);
            // Up and Down are swallowed for the other input types too, not just for dates.
            Key = 0;
            return;
        case VK_HOME:
        case VK_END:
            if (date) {
                Key = 0;
                return;
            }
            break;
        default: break;
    }
    TELMCustomEdit::KeyDown(Key, Shift);
}

bool TELMCustomMaskEdit::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    const bool handled = TELMCustomEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
    if (FInputType != itDate || GetReadOnly() || WheelDelta == 0) return handled;
    // One message makes one step, however large the wheel delta is.
    StepDate(WheelDelta > 0 ? 1 : -1);
    return true;
}

void TELMCustomMaskEdit::SelectDateSection() {
    const AnsiString text = ValueText();
    const int32_t start = FDateFormat->GetSectionStart(text, GetCaretPos());
    // A start of 0 means there is no section at the caret, and the selection stays as it was.
    if (start == 0) return;
    FTyping = true;
    SetCaretPos(start);
    FTyping = false;
    Select(start, FDateFormat->GetSectionLength(text, start));
}

void TELMCustomMaskEdit::AfterMousePlace() {
    if (FInputType == itDate) SelectDateSection();
}

bool TELMCustomMaskEdit::StepDate(int32_t Step) {
    const AnsiString text = ValueText();
    const int32_t caret = GetCaretPos();
    const TELMDateSectionKind kind = FDateFormat->GetSectionKind(text, caret);
    int day, month, year;
    if (kind == dskNone || !FDateFormat->DecodeText(text, day, month, year)) return false;
    TDateTime date = 0;
    bool ok = false;
    // A day step is date arithmetic and carries over: one day after 31 January is 1 February.
    // Month and year steps below change just their own part.
    if (kind == dskDay) {
        try {
            date = FDateFormat->StrToDate(text) + Step;
            ok = true;
        } catch (const EConvertError&) {
        }
    } else {
        // Months wrap within the year: from 12, one up gives (11 + 1 + 12) % 12 + 1 = 1, and from
        // 1, one down gives 12. The added 12 keeps the remainder from going negative.
        if (kind == dskMonth) month = (month - 1 + Step % 12 + 12) % 12 + 1;
        if (kind == dskYear) year += Step;
        // The year is tested before it is narrowed to Word. A day the new month lacks, such as 31
        // February, makes the encoding fail, and the text stays unchanged.
        ok = year >= 1 && year <= 9999 &&
             TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date);
    }
    if (ok) {
        SetText(FDateFormat->FormatDate(date) + FSuffix);
        SetModified(true);
    } else {
        DoValidationError();
    }
    // Done after success and failure alike, so the same section stays selected for the next step.
    FTyping = true;
    SetCaretPos(caret);
    FTyping = false;
    SelectDateSection();
    return ok;
}

// ---- Entering and leaving ---------------------------------------------------------------------------

void TELMCustomMaskEdit::DoValidationError() {
    if (FOnValidationError) FOnValidationError(this);
}

void TELMCustomMaskEdit::DoEnterFocus(bool ByMouse) {
    TELMCustomEdit::DoEnterFocus(ByMouse);
    // Brings the date into the current pattern for editing. A text that is no date is left for the
    // user to correct.
    if (FInputType == itDate && !ValueText().empty()) {
        try {
            SetText(FDateFormat->FormatDate(FDateFormat->StrToDate(ValueText())) + FSuffix);
        } catch (const EConvertError&) {
        }
    }
}

void TELMCustomMaskEdit::DoExitFocus() {
    TELMCustomEdit::DoExitFocus();
    ExitChecks();
}

bool TELMCustomMaskEdit::ExitChecks() {
    // A handler called from the checks may itself shift the focus and get here again; the nested
    // call reports success and leaves the decision to the outer one.
    if (FInExitChecks) return true;
    FInExitChecks = true;
    bool ok = true;
    const AnsiString text = ValueText();
    int32_t refocusAt = 0;
    try {
        if (FInputType == itDate && !text.empty()) {
            const AnsiString formatted = FDateFormat->FormatDate(FDateFormat->StrToDate(text)) + FSuffix;
            if (formatted != FText) SetText(formatted);
        } else if (FInputType == itTime && !text.empty()) {
            // The result is dropped; the call serves to raise EConvertError for a text that is no
            // time.
            StrToTime(text);
        } else if (FInputType == itTemplate) {
            // A missing required position refuses the exit without calling OnValidationError, but
            // unlike a failed conversion it names the place to select.
            refocusAt = FirstMissingRequired(text);
            ok = refocusAt == 0;
        } else {
            CheckRange();
        }
    } catch (const EConvertError&) {
        ok = false;
        DoValidationError();
    }
    // Posted, not done directly, because the focus is still on its way to another window; the
    // message is handled once that change is over.
    if (!ok && !IsDestroying() && HandleAllocated())
        PostMessage(GetHandle(), ELM_REFOCUS, static_cast<WPARAM>(refocusAt));
    FInExitChecks = false;
    return ok;
}

void TELMCustomMaskEdit::CheckRange() {
    if (!FRangeCheck) return;
    // A minus without digits is no number, so the value is emptied and the suffix kept.
    if (ValueText() == "-") {
        SetText(FSuffix);
        return;
    }
    double value = 0;
    if (!TypedValue(value)) return;
    // OnRange is called before the text changes and receives the value as typed; the nearer bound
    // is written afterwards. With FMax at 100, an entry of 250 is reported as 250 and becomes 100.
    double clamped = value;
    if (value > FMax) {
        if (FOnRange) FOnRange(this, value, FMin, FMax);
        clamped = FMax;
    } else if (value < FMin) {
        if (FOnRange) FOnRange(this, value, FMin, FMax);
        clamped = FMin;
    } else {
        return;
    }
    WriteValue(clamped);
}

// Returns false, with Value untouched, for templates, free text and text that does not convert, so
// CheckRange passes over these quietly. The cases match the getters' own type tests, which
// therefore do not raise here.
bool TELMCustomMaskEdit::TypedValue(double& Value) const {
    try {
        switch (FInputType) {
            case itSignedInt:
            case itUnsignedInt: Value = static_cast<double>(GetIntValue()); return true;
            case itFloat:
            case itFixed:
            case itThousands: Value = GetFloatValue(); return true;
            case itCurrency: Value = static_cast<double>(FCurrency->TextToValue(ValueText())) / 10000; return true;
            case itDate: Value = GetDateValue(); return true;
            case itTime: Value = GetTimeValue(); return true;
            default: return false;
        }
    } catch (const EConvertError&) {
        return false;
    }
}

// Counterpart of TypedValue, adding the suffix that ValueText strips. Integers lose their
// fraction, so 7.9 gives "7", and the unsigned type also drops the sign. Templates and free text
// have no numeric form and stay as they are.
void TELMCustomMaskEdit::WriteValue(double Value) {
    AnsiString text;
    switch (FInputType) {
        case itSignedInt: text = IntToRadix(static_cast<int64_t>(Value), FRadix); break;
        case itUnsignedInt: text = IntToRadix(static_cast<int64_t>(std::fabs(Value)), FRadix); break;
        case itFloat:
        case itFixed:
        case itThousands: text = FloatToRadix(Value, FRadix, FDecimals, FDecimalSeparator); break;
        case itCurrency: text = FCurrency->ValueToText(std::llround(Value * 10000)); break;
        case itDate: text = FDateFormat->FormatDate(Value); break;
        case itTime: text = TimeToStr(Value); break;
        default: return;
    }
    SetText(text + FSuffix);
}
