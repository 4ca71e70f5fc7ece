/*
 * Builds the single-byte case and sort-rank tables once, on first request, and routes wide-text
 * casing through replaceable function pointers. The table getters share one static instance, so
 * the pointers they hand out stay valid until the program shuts down.
 */
#include "db/sql/OAKCaseTables.h"

#include "platform/os/Collation.h"

namespace {

int32_t CompareW(uint32_t locale, uint32_t flags, const char16_t* text1, int32_t length1, const char16_t* text2,
                 int32_t length2) {
    return CompareStringW(locale, flags, text1, length1, text2, length2);
}

struct CaseTables {
    uint8_t upper[256];
    uint8_t lower[256];
    uint8_t rank[256];

    CaseTables() {
        char upperChars[256];
        char lowerChars[256];
        // Byte 0 is part of the buffer, so the casing calls below get an explicit length.
        for (int i = 0; i < 256; ++i) upperChars[i] = lowerChars[i] = static_cast<char>(i);
        CharUpperBuffA(upperChars, 256);
        CharLowerBuffA(lowerChars, 256);
        for (int i = 0; i < 256; ++i) {
            upper[i] = static_cast<uint8_t>(upperChars[i]);
            lower[i] = static_cast<uint8_t>(lowerChars[i]);
        }
        for (int i = 0; i < 256; ++i) {
            const char a = static_cast<char>(i);
            int count = 0;
            for (int j = 0; j < 256; ++j) {
                const char b = static_cast<char>(j);
                // Counts the bytes that sort before byte i. Bytes that compare equal share a rank,
                // and since no byte is greater than itself the count stays within 255.
                if (CompareStringA(LOCALE_USER_DEFAULT, 0, &a, 1, &b, 1) == CSTR_GREATER_THAN) ++count;
            }
            rank[i] = static_cast<uint8_t>(count);
        }
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

// Works on a copy and in place, so the result keeps the length of the text.
WideString MapCase(const WideString& text, TCharBuffWFunc func) {
    if (text.empty()) return text;
    WideString result = text;
    func(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

}  // namespace

// No Unicode layer library exists on this platform: every slot holds the system's routine.
TCompareStringWFunc CompareStringWProc = &CompareW;
TCharBuffWFunc CharUpperBuffWProc = &CharUpperBuffW;
TCharBuffWFunc CharLowerBuffWProc = &CharLowerBuffW;

const uint8_t* OAKUpperCaseTable() { return Tables().upper; }
const uint8_t* OAKLowerCaseTable() { return Tables().lower; }
const uint8_t* OAKSortRankTable() { return Tables().rank; }

WideString OAKWideUpperCase(const WideString& text) { return MapCase(text, CharUpperBuffWProc); }
WideString OAKWideLowerCase(const WideString& text) { return MapCase(text, CharLowerBuffWProc); }
