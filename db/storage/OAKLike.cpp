// LIKE matching on single-byte and wide text.
#include <cstring>
#include <unordered_set>

#include "db/sql/OAKCaseTables.h"
#include "db/storage/OAKDataTypes.h"
#include "platform/os/Collation.h"

namespace {

// Counts characters up to the zero terminator, which is left out; the text must not be null.
template <class Char>
size_t Length(const Char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Equality follows the user locale's collation rather than the byte value, one char at a time.
bool SameChar(char a, char b, bool caseInsensitive) {
    uint32_t flags = SORT_STRINGSORT | (caseInsensitive ? NORM_IGNORECASE : 0);
    return CompareStringA(LOCALE_USER_DEFAULT, flags, &a, 1, &b, 1) == CSTR_EQUAL;
}

// Compares single UTF-16 units; the result 2 is the value of CSTR_EQUAL.
bool SameChar(char16_t a, char16_t b, bool caseInsensitive) {
    uint32_t flags = OAK_SORT_STRINGSORT | (caseInsensitive ? OAK_NORM_IGNORECASE : 0);
    return CompareStringWProc(OAK_LOCALE_USER_DEFAULT, flags, &a, 1, &b, 1) == 2;
}

// The scan of the pattern against the text. Only a '%' recurses (once per start position), so the depth is
// bounded by the pattern's '%' count; the (text, pattern) states already known to fail are remembered so that
// patterns with many '%' stay polynomial.
template <class Char>
class TLikeMatcher {
public:
    TLikeMatcher(const Char* text, const Char* pattern, bool useEscape, bool caseInsensitive, Char escapeChar)
        : FText(text),
          FPattern(pattern),
          FTextLength(Length(text)),
          FPatternLength(Length(pattern)),
          FUseEscape(useEscape),
          FCaseInsensitive(caseInsensitive),
          FEscape(escapeChar) {}

    // True only when all the text from t matches all the pattern from p; p never exceeds the
    // pattern length, so the subtraction below cannot wrap.
    bool Match(size_t t, size_t p) {
        for (;;) {
            // Must precede the end test: "abc" against "abc%" arrives here with the text used up
            // and one '%' left.
            if (FPatternLength - p == 1 && FPattern[p] == '%') return true;
            bool textEnd = t >= FTextLength;
            bool patternEnd = p >= FPatternLength;
            if (textEnd || patternEnd) return textEnd && patternEnd;
            Char pc = FPattern[p];
            if (pc == '%') return MatchPercent(t, p + 1);
            if (pc == '_') {
                ++t;
                ++p;
                continue;
            }
            // The character after the escape is compared literally, so with escape '!' the pattern
            // "50!%" matches only "50%". An escape ending the pattern matches nothing.
            if (FUseEscape && pc == FEscape) {
                ++p;
                if (p >= FPatternLength) return false;
                pc = FPattern[p];
            }
            if (!SameChar(FText[t], pc, FCaseInsensitive)) return false;
            ++t;
            ++p;
        }
    }

private:
    // Here p is just past the '%'. For "xaab" and "%ab", starts 0 and 1 fail and start 2 matches.
    bool MatchPercent(size_t t, size_t p) {
        // Text index in the high half, pattern index in the low half: t=2, p=3 gives 0x200000003.
        uint64_t key = (static_cast<uint64_t>(t) << 32) | p;
        if (FFailed.count(key) != 0) return false;
        for (size_t i = t; i < FTextLength; ++i)
            if (Match(i, p)) return true;
        // Only failures need remembering, as a success ends the whole search.
        FFailed.insert(key);
        return false;
    }

    // Borrowed, so both strings must outlive the matcher.
    const Char* FText;
    const Char* FPattern;
    size_t FTextLength;
    size_t FPatternLength;
    bool FUseEscape;
    bool FCaseInsensitive;
    Char FEscape;
    std::unordered_set<uint64_t> FFailed;
};

}  // namespace

bool LikeMatchAnsi(const char* text, const char* pattern, bool useEscape, bool caseInsensitive, char escapeChar) {
    TLikeMatcher<char> matcher(text, pattern, useEscape, caseInsensitive, escapeChar);
    return matcher.Match(0, 0);
}

bool LikeMatchWide(const char16_t* text, const char16_t* pattern, bool useEscape, bool caseInsensitive,
                   char16_t escapeChar) {
    TLikeMatcher<char16_t> matcher(text, pattern, useEscape, caseInsensitive, escapeChar);
    return matcher.Match(0, 0);
}
