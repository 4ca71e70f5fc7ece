#include "db/sql/OAKCaseTables.h"

#include <array>

namespace {

// Case pairs of Windows-1252 outside ASCII: lower, upper.
constexpr std::array<std::array<uint8_t, 2>, 4> kAnsiExtraPairs = {{
    {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}}};

uint8_t AnsiUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
    for (const auto& pair : kAnsiExtraPairs)
        if (pair[0] == c) return pair[1];
    return c;
}

uint8_t AnsiLower(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 32);
    for (const auto& pair : kAnsiExtraPairs)
        if (pair[1] == c) return pair[0];
    return c;
}

char16_t WideUpperChar(char16_t c) {
    if (c < 0x100) {
        if (c == 0xFF) return 0x178;
        if (c == 0xB5 || c == 0xDF) return c;
        return static_cast<uint8_t>(c) == c && (c < 0x80 || c >= 0xC0) ? AnsiUpper(static_cast<uint8_t>(c)) : c;
    }
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool isLower = oddLower ? (c % 2 == 0) : (c % 2 == 1);
        return isLower ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    return c;
}

char16_t WideLowerChar(char16_t c) {
    if (c < 0x100) {
        if (c >= 0x80 && c < 0xC0) return c;
        return AnsiLower(static_cast<uint8_t>(c));
    }
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool isUpper = oddLower ? (c % 2 == 1) : (c % 2 == 0);
        return isUpper ? static_cast<char16_t>(c + 1) : c;
    }
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    return c;
}

uint32_t UpperBuffW(char16_t* buffer, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) buffer[i] = WideUpperChar(buffer[i]);
    return length;
}

uint32_t LowerBuffW(char16_t* buffer, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) buffer[i] = WideLowerChar(buffer[i]);
    return length;
}

int32_t TextLength(const char16_t* text, int32_t length) {
    if (length >= 0) return length;
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Case-folded order first; without the ignore-case flag, lower case sorts before upper.
int32_t CompareW(uint32_t, uint32_t flags, const char16_t* text1, int32_t length1,
                 const char16_t* text2, int32_t length2) {
    if (text1 == nullptr || text2 == nullptr) return 0;
    const int32_t n1 = TextLength(text1, length1);
    const int32_t n2 = TextLength(text2, length2);
    const int32_t n = n1 < n2 ? n1 : n2;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t a = WideLowerChar(text1[i]);
        const char16_t b = WideLowerChar(text2[i]);
        if (a != b) return a < b ? 1 : 3;
    }
    if (n1 != n2) return n1 < n2 ? 1 : 3;
    if ((flags & OAK_NORM_IGNORECASE) == 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (text1[i] != text2[i]) return text1[i] > text2[i] ? 1 : 3;
        }
    }
    return 2;
}

struct CaseTables {
    uint8_t upper[256];
    uint8_t lower[256];
    uint8_t rank[256];

    CaseTables() {
        for (int i = 0; i < 256; ++i) {
            upper[i] = AnsiUpper(static_cast<uint8_t>(i));
            lower[i] = AnsiLower(static_cast<uint8_t>(i));
        }
        for (int i = 0; i < 256; ++i) {
            const char16_t a = static_cast<char16_t>(i);
            int count = 0;
            for (int j = 0; j < 256; ++j) {
                const char16_t b = static_cast<char16_t>(j);
                if (CompareW(OAK_LOCALE_USER_DEFAULT, 0, &a, 1, &b, 1) == 3) ++count;
            }
            rank[i] = static_cast<uint8_t>(count);
        }
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

WideString MapCase(const WideString& text, TCharBuffWFunc func) {
    if (text.empty()) return text;
    WideString result = text;
    func(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

}  // namespace

TCompareStringWFunc CompareStringWProc = &CompareW;
TCharBuffWFunc CharUpperBuffWProc = &UpperBuffW;
TCharBuffWFunc CharLowerBuffWProc = &LowerBuffW;

const uint8_t* OAKUpperCaseTable() { return Tables().upper; }
const uint8_t* OAKLowerCaseTable() { return Tables().lower; }
const uint8_t* OAKSortRankTable() { return Tables().rank; }

WideString OAKWideUpperCase(const WideString& text) { return MapCase(text, CharUpperBuffWProc); }
WideString OAKWideLowerCase(const WideString& text) { return MapCase(text, CharLowerBuffWProc); }
