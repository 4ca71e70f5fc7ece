#include "db/storage/OAKException.h"

#include <cstdio>
#include <vector>

namespace {

// Formats one integer or floating-point specifier with printf, which shares the class library's syntax for them.
AnsiString PrintfOne(const std::string& spec, const TOAKFmtArg& arg, char conversion)
{
    char buffer[512];
    int written = 0;
    switch (conversion) {
    case 'd':
        written = std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(arg.GetInt()));
        break;
    case 'u':
        written = std::snprintf(buffer, sizeof buffer, (spec + "llu").c_str(),
                                static_cast<unsigned long long>(arg.GetUInt()));
        break;
    case 'x':
        written = std::snprintf(buffer, sizeof buffer, (spec + "llX").c_str(),
                                static_cast<unsigned long long>(arg.GetUInt()));
        break;
    default:
        written = std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), arg.GetFloat());
        break;
    }
    if (written < 0)
        return AnsiString();
    return AnsiString(buffer, static_cast<size_t>(std::min<int>(written, sizeof buffer - 1)));
}

} // namespace

bool OAKFormat(const AnsiString& format, std::initializer_list<TOAKFmtArg> args, AnsiString& result)
{
    std::vector<const TOAKFmtArg*> list;
    for (const TOAKFmtArg& arg : args)
        list.push_back(&arg);
    size_t next = 0;
    AnsiString out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[-][width][.precision]conversion
        std::string spec = "%";
        size_t j = i + 1;
        bool leftAlign = false;
        if (j < format.size() && format[j] == '-') {
            leftAlign = true;
            spec += '-';
            ++j;
        }
        size_t width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 1000) {
            width = width * 10 + static_cast<size_t>(format[j] - '0');
            spec += format[j++];
        }
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            spec += format[j++];
            precision = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && precision < 1000) {
                precision = precision * 10 + (format[j] - '0');
                spec += format[j++];
            }
        }
        if (j >= format.size() || width > 400 || precision > 400 || next >= list.size())
            return false;
        char conversion = static_cast<char>(format[j] | 0x20);
        const TOAKFmtArg& arg = *list[next++];
        switch (conversion) {
        case 'd':
        case 'u':
        case 'x':
            if (arg.GetKind() == TOAKFmtArg::TKind::Text || arg.GetKind() == TOAKFmtArg::TKind::Float)
                return false;
            out += PrintfOne(spec, arg, conversion);
            break;
        case 'f':
        case 'g':
        case 'e':
            if (arg.GetKind() != TOAKFmtArg::TKind::Float)
                return false;
            out += PrintfOne(spec, arg, conversion);
            break;
        case 's': {
            if (arg.GetKind() != TOAKFmtArg::TKind::Text)
                return false;
            AnsiString text = arg.GetText();
            if (precision >= 0 && text.size() > static_cast<size_t>(precision))
                text.resize(static_cast<size_t>(precision));
            if (text.size() < width) {
                AnsiString pad(width - text.size(), ' ');
                text = leftAlign ? text + pad : pad + text;
            }
            out += text;
            break;
        }
        default:
            return false;
        }
        i = j;
    }
    result = std::move(out);
    return true;
}

EOAKException::EOAKException(int32_t nativeError, const AnsiString& text) : FNativeError(nativeError)
{
    char code[32];
    std::snprintf(code, sizeof code, "%.5d", nativeError);
    SetMessage(text + " - Native error: " + code);
}

EOAKException::EOAKException(int32_t nativeError, const AnsiString& format, std::initializer_list<TOAKFmtArg> args)
    : FNativeError(nativeError)
{
    AnsiString text;
    if (!OAKFormat(format, args, text))
        text = format + " Arguments are invalid!";
    char code[32];
    std::snprintf(code, sizeof code, "%5d", nativeError);
    SetMessage(text + " - Native error: " + code);
}
