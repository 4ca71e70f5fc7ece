/*
 * Converts text between Windows-1252 bytes, UTF-8 and UTF-16, taking every character through a
 * single code point. Each conversion decodes one character at a time and appends its encoding to
 * the result; the UTF decoders also move a position forward. Malformed UTF input comes out of them
 * as U+FFFD instead of stopping the conversion, and U+FFFD turns into '?' on its way to a byte.
 * One 32-entry table serves both directions: by index from byte to code point, by search back.
 */
#include "platform/os/CodePage.h"

namespace {

// Code points of 0x80-0x9F; the undefined bytes keep their own value.
constexpr char16_t kHighBlock[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to U+10FFFF and checks nothing itself; the decoders below keep to that.
// The euro sign 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(WideString& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The subtraction leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600 and then
        // D83D DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// Decodes one code point at pos and advances pos past it (one byte on malformed input).
char32_t NextUtf8(std::string_view text, size_t& pos) {
    // The caller must ensure pos < text.size(). Advancing before any check means every return has
    // consumed at least one byte, so the calling loops end.
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra;
    char32_t cp;
    char32_t minimum;
    // C0 and C1 could begin only overlong forms and F5 upwards only values past U+10FFFF, so they
    // are refused together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    // A separate position leaves pos just after the lead byte on failure. The bytes behind it are
    // then decoded afresh: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
    size_t p = pos;
    for (int i = 0; i < extra; ++i, ++p) {
        if (p >= text.size()) return kReplacement;
        const auto c = static_cast<uint8_t>(text[p]);
        if ((c & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum catches overlong forms: E0 80 80 has a valid shape but decodes to 0, below
    // 0x800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    pos = p;
    return cp;
}

// Decodes one code point at pos; an unpaired surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view text, size_t& pos) {
    const char16_t c = text[pos++];
    if (c < 0xD800 || c > 0xDFFF) return c;
    // The next unit is consumed only if it is a low surrogate, so a lone high one does not swallow
    // the character after it.
    if (c <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
        const char16_t low = text[pos++];
        return 0x10000 + ((static_cast<char32_t>(c - 0xD800) << 10) | (low - 0xDC00));
    }
    return kReplacement;
}

uint8_t ToCp1252OrQuestion(char32_t cp) {
    uint8_t byte;
    // The result can be dropped because byte is set to '?' when there is no match.
    UnicodeToCp1252(cp, byte);
    return byte;
}

}  // namespace

char16_t Cp1252ToUnicode(uint8_t byte) { return byte >= 0x80 && byte <= 0x9F ? kHighBlock[byte - 0x80] : byte; }

bool UnicodeToCp1252(char32_t codePoint, uint8_t& byte) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        byte = static_cast<uint8_t>(codePoint);
        return true;
    }
    // An undefined byte's code point, such as U+0081, is found here too, at its own index.
    for (int i = 0; i < 32; ++i) {
        if (kHighBlock[i] == codePoint) {
            byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    byte = '?';
    return false;
}

WideString Cp1252ToUtf16(std::string_view text) {
    WideString out;
    out.reserve(text.size());
    for (char c : text) out += Cp1252ToUnicode(static_cast<uint8_t>(c));
    return out;
}

AnsiString Utf16ToCp1252(std::u16string_view text) {
    AnsiString out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += static_cast<char>(ToCp1252OrQuestion(NextUtf16(text, pos)));
    return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

AnsiString Utf8ToCp1252(std::string_view text) {
    AnsiString out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += static_cast<char>(ToCp1252OrQuestion(NextUtf8(text, pos)));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) AppendUtf8(out, NextUtf16(text, pos));
    return out;
}

WideString Utf8ToUtf16(std::string_view text) {
    WideString out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) AppendUtf16(out, NextUtf8(text, pos));
    return out;
}

AnsiString SystemTextToCp1252(std::string_view text) {
    AnsiString out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t next = pos;
        // The test is on the length used, not on cp: C3 A9 becomes the one byte E9, while E9
        // followed by a space uses one byte and is copied unchanged.
        const char32_t cp = NextUtf8(text, next);
        // A byte that starts no well-formed sequence is a Windows-1252 character of its own.
        if (next - pos < 2) {
            out += text[pos++];
            continue;
        }
        out += static_cast<char>(ToCp1252OrQuestion(cp));
        pos = next;
    }
    return out;
}
