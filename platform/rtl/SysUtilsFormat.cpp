// Format: the class library's printf-like formatting over an argument record list.
#include <algorithm>

#include "platform/rtl/SysUtilsFloat.h"

namespace {

// Expands a format string in one left-to-right pass: Run copies literal text and hands each
// specifier to Specifier, which reads index, width and precision, lets Convert produce the text
// and then pads it. Values and "*" operands are drawn from the argument list through the same
// cursor, FNext, so the order in which the parts are read decides which argument each one gets.
// Malformed specifiers, mismatched types and missing arguments end the pass with EConvertError,
// and no partial text is returned. One object serves one Run, since the cursor is not reset.
class TFormatter {
public:
    TFormatter(const AnsiString& format, const TVarRec* args, size_t count, const TFormatSettings& settings)
        : FFormat(format), FArgs(args), FCount(count), FSettings(settings) {}

    AnsiString Run() {
        AnsiString out;
        size_t i = 0;
        const size_t n = FFormat.size();
        while (i < n) {
            const size_t percent = FFormat.find('%', i);
            if (percent == AnsiString::npos) {
                out.append(FFormat, i, AnsiString::npos);
                break;
            }
            // Specifier moves i past everything it consumed, so the next search starts on fresh
            // text. A percent sign at the very end also goes there and is rejected as incomplete.
            out.append(FFormat, i, percent - i);
            i = percent + 1;
            if (i < n && FFormat[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            out += Specifier(i);
        }
        return out;
    }

private:
    // Being noreturn lets Float and Convert end in a default case that calls this without a return
    // value after the switch.
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + FFormat + "' invalid or incompatible with argument");
    }

    const TVarRec& NextArg() {
        // The bound is tested here rather than where an index is parsed, so an index such as
        // "%9:d" with two arguments fails at this point.
        if (FNext >= FCount) throw EConvertError("No argument for format '" + FFormat + "'");
        return FArgs[FNext++];
    }

    // Lies outside the range Number can return, which is limited to a million either way, so it
    // cannot be mistaken for a parsed value.
    static constexpr int None = INT_MIN;

    // A number or "*" at i; None when neither is there.
    int Number(size_t& i) {
        if (i < FFormat.size() && FFormat[i] == '*') {
            ++i;
            const TVarRec& arg = NextArg();
            if (arg.VType != vtInteger && arg.VType != vtInt64) Invalid();
            // The limit also makes it safe for Specifier to negate a negative width.
            return int(std::clamp<int64_t>(arg.VInteger, -1000000, 1000000));
        }
        if (i >= FFormat.size() || FFormat[i] < '0' || FFormat[i] > '9') return None;
        int value = 0;
        while (i < FFormat.size() && FFormat[i] >= '0' && FFormat[i] <= '9') {
            // Capping after each digit keeps the next multiplication within int, however long the
            // digit run is.
            value = std::min(value * 10 + (FFormat[i] - '0'), 1000000);
            ++i;
        }
        return value;
    }

    AnsiString Specifier(size_t& i) {
        const size_t n = FFormat.size();
        bool leftJustify = false;
        int width = -1;
        int precision = -1;
        // An index: digits or "*" followed by ':'.
        {
            size_t j = i;
            // Looking for an index may consume an argument through "*". Without a following ':'
            // the cursor goes back and the same characters are read again as the width: "%5d"
            // reads 5 here, finds no colon and reads 5 once more below.
            const size_t save = FNext;
            const int number = Number(j);
            if (number >= 0 && j < n && FFormat[j] == ':') {
                // The index moves the cursor for good: after "%1:s" a plain "%s" takes argument 2,
                // counting from 0.
                FNext = size_t(number);
                i = j + 1;
            } else {
                FNext = save;
            }
        }
        if (i < n && FFormat[i] == '-') {
            leftJustify = true;
            ++i;
        }
        width = Number(i);
        // None has to be excluded first, because negating INT_MIN overflows. A "*" argument of -8
        // means left-justified in 8 columns.
        if (width != None && width < 0) {
            leftJustify = true;
            width = -width;
        }
        if (i < n && FFormat[i] == '.') {
            ++i;
            precision = Number(i);
            // A bare '.' or a negative "*" counts as no precision, so Convert applies its default.
            if (precision == None || precision < 0) precision = -1;
        }
        if (i >= n) Invalid();
        // Setting this bit lowercases ASCII letters, so 'D' and 'd' select the same conversion.
        const char type = char(FFormat[i] | 0x20);
        ++i;
        // The value is fetched only now, after any "*" operands: "%*.*f" takes width, precision,
        // then value, so 8, 2 and 3.14159 give "3.14" behind four spaces.
        AnsiString text = Convert(type, precision);
        // Width is a minimum; longer text is never cut.
        if (width > 0 && int(text.size()) < width) {
            const AnsiString pad(size_t(width) - text.size(), ' ');
            text = leftJustify ? text + pad : pad + text;
        }
        return text;
    }

    static AnsiString Decimal(const TVarRec& arg) {
        if (arg.VUnsigned) return UIntToStr(uint64_t(arg.VInteger));
        return IntToStr(arg.VInteger);
    }

    // The argument as decimal digits for the float specifiers.
    rtl_detail::TDecimal Float(const TVarRec& arg, int digits) {
        switch (arg.VType) {
            case vtExtended: return rtl_detail::DecimalOf(arg.VExtended, digits);
            case vtCurrency: return rtl_detail::DecimalOf(arg.VCurrency);
            case vtInteger:
            case vtInt64:
                return rtl_detail::DecimalOf(
                    arg.VUnsigned ? (long double)uint64_t(arg.VInteger) : (long double)arg.VInteger, 18);
            default: Invalid();
        }
    }

    AnsiString Convert(char type, int precision) {
        switch (type) {
            case 'd':
            case 'u': {
                const TVarRec& arg = NextArg();
                if (arg.VType != vtInteger && arg.VType != vtInt64) Invalid();
                AnsiString text;
                bool negative = false;
                // For -1 this gives 4294967295 from vtInteger and 18446744073709551615 from
                // vtInt64.
                if (type == 'u' && !arg.VUnsigned && arg.VInteger < 0) {
                    // A negative value read as unsigned of its own width.
                    text =
                        arg.VType == vtInteger ? UIntToStr(uint32_t(arg.VInteger)) : UIntToStr(uint64_t(arg.VInteger));
                } else {
                    text = Decimal(arg);
                    negative = text[0] == '-';
                    // The sign comes off so that zeros go between it and the digits: "%.5d" with
                    // -42 becomes "42", "00042", then "-00042".
                    if (negative) text.erase(0, 1);
                }
                if (precision > int(text.size())) text.insert(0, size_t(precision) - text.size(), '0');
                return negative ? "-" + text : text;
            }
            case 'x': {
                const TVarRec& arg = NextArg();
                if (arg.VType != vtInteger && arg.VType != vtInt64) Invalid();
                const AnsiString text = arg.VType == vtInteger && !arg.VUnsigned ? IntToHex(int32_t(arg.VInteger), 0)
                                                                                 : IntToHex(uint64_t(arg.VInteger), 0);
                return precision > int(text.size()) ? AnsiString(size_t(precision) - text.size(), '0') + text : text;
            }
            case 'e': {
                // DecimalOf accepts 1 to 18 digits, so "%.0e" is raised to one digit.
                const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
                return rtl_detail::FormatDecimal(Float(NextArg(), digits), ffExponent, digits, 3, FSettings);
            }
            case 'f':
            case 'n':
            case 'm': {
                const int decimals =
                    precision >= 0 ? std::min(precision, 18) : (type == 'm' ? FSettings.CurrencyDecimals : 2);
                const TFloatFormat format = type == 'f' ? ffFixed : (type == 'n' ? ffNumber : ffCurrency);
                // A vtExtended value is first rounded to 15 significant digits, which reduces 0.1
                // to the single digit 1 and hides its binary error. The 18 is the limit of digits
                // left of the point before FormatDecimal turns to general format.
                return rtl_detail::FormatDecimal(Float(NextArg(), 15), format, 18, decimals, FSettings);
            }
            case 'g': {
                const int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
                return rtl_detail::FormatDecimal(Float(NextArg(), digits), ffGeneral, digits, 0, FSettings);
            }
            case 's': {
                const TVarRec& arg = NextArg();
                AnsiString text;
                switch (arg.VType) {
                    case vtAnsiString:
                    case vtPChar: text = arg.VString; break;
                    case vtChar: text = AnsiString(1, char(arg.VInteger)); break;
                    case vtWideChar: text = AnsiString(1, arg.VInteger < 256 ? char(arg.VInteger) : '?'); break;
                    // A character stored as a surrogate pair yields two question marks, one per
                    // unit.
                    case vtWideString:
                        // Wide text is shown with characters outside one byte as '?'.
                        for (char16_t c : arg.VWideString) text += c < 256 ? char(c) : '?';
                        break;
                    default: Invalid();
                }
                // Here precision is a maximum length: "%.3s" with "abcdef" gives "abc".
                if (precision >= 0 && size_t(precision) < text.size()) text.resize(size_t(precision));
                return text;
            }
            case 'c': {
                const TVarRec& arg = NextArg();
                switch (arg.VType) {
                    case vtChar:
                    case vtWideChar:
                    case vtInteger: return AnsiString(1, char(arg.VInteger));
                    case vtAnsiString:
                    // An empty string yields empty text, not an error.
                    case vtPChar: return arg.VString.substr(0, 1);
                    default: Invalid();
                }
            }
            case 'p': {
                const TVarRec& arg = NextArg();
                if (arg.VType != vtPointer) Invalid();
                // Two hex digits per byte pad the address to a fixed width, 16 digits for 8-byte
                // pointers.
                return IntToHex(uint64_t(reinterpret_cast<uintptr_t>(arg.VPointer)), int(sizeof(void*) * 2));
            }
            default: Invalid();
        }
    }

    // The format, arguments and settings are borrowed, so they must outlive the formatter; the
    // Format overloads ensure this by using a temporary within one expression.
    const AnsiString& FFormat;
    const TVarRec* FArgs;
    size_t FCount;
    const TFormatSettings& FSettings;
    size_t FNext = 0;
};

}  // namespace

AnsiString Format(const AnsiString& format, std::initializer_list<TVarRec> args) {
    return TFormatter(format, args.begin(), args.size(), FormatSettings()).Run();
}

AnsiString Format(const AnsiString& format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
    return TFormatter(format, args.begin(), args.size(), settings).Run();
}

AnsiString Format(const AnsiString& format, const std::vector<TVarRec>& args) {
    // An empty vector is fine even if data() is null, because the zero count makes NextArg throw
    // before it reads.
    return TFormatter(format, args.data(), args.size(), FormatSettings()).Run();
}

AnsiString Format(const AnsiString& format, const std::vector<TVarRec>& args, const TFormatSettings& settings) {
    return TFormatter(format, args.data(), args.size(), settings).Run();
}
