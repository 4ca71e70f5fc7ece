/*
 * Orders, case-maps and classifies Windows-1252 and UTF-16 text without asking the system for its
 * rules. Each character is turned into an element holding letter, accent and case weights, and a
 * comparison walks the texts once per level: letters first, then accents, case, ignorable
 * characters and finally plain codes. Sort keys write the same levels out as bytes, so comparing
 * two keys built with the same flags gives the order of the comparison. Byte text runs on static
 * tables built at first use, each from the one before: elements, then the ranks of their weights,
 * then tables per set of flags. Changing a weight or a flag rule therefore has to keep the
 * comparison, the full keys, the first-level keys and the deciding ranks in step.
 */
#include "platform/os/Collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/OSError.h"

namespace {

// ---- Case mapping -------------------------------------------------------------------------

// Blocks where every upper-case letter is its lower-case letter minus a fixed distance.
struct OffsetRange {
    char16_t firstUpper;
    char16_t lastUpper;
    int delta;  // lower = upper + delta
};

// The gaps matter: U+00D7, the multiplication sign, lies between two ranges because it has no
// lower case. U+0178 is the entry with a negative distance: 376 - 121 = 255, U+00FF.
constexpr OffsetRange kOffsetRanges[] = {
    {0x0041, 0x005A, 32}, {0x00C0, 0x00D6, 32}, {0x00D8, 0x00DE, 32}, {0x0178, 0x0178, -121}, {0x0386, 0x0386, 38},
    {0x0388, 0x038A, 37}, {0x038C, 0x038C, 64}, {0x038E, 0x038F, 63}, {0x0391, 0x03A1, 32},   {0x03A3, 0x03AB, 32},
    {0x0400, 0x040F, 80}, {0x0410, 0x042F, 32}, {0x04C0, 0x04C0, 15}, {0x0531, 0x0556, 48},   {0x2160, 0x216F, 16},
    {0x24B6, 0x24CF, 26}, {0xFF21, 0xFF3A, 32},
};

// Blocks of alternating pairs: first, first + 2, ... are upper case, the next one its lower.
struct PairRange {
    char16_t first;
    char16_t last;
};

// Parity is counted from each range's own start, so ranges may begin on an odd code: 0x0139 is
// upper case and 0x013A its lower. Blocks are split where the alternation shifts, and U+0178 is
// left to the offset table.
constexpr PairRange kPairRanges[] = {
    {0x0100, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E}, {0x0460, 0x0481},
    {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};

// Two lower-case sigmas share one capital. The offset table leads back only to U+03C3, so the
// final form needs its own test when upper-casing.
constexpr char16_t kFinalSigma = 0x03C2;
constexpr char16_t kCapitalSigma = 0x03A3;
constexpr char16_t kCapitalIWithDot = 0x0130;

// A code found in neither table is returned unchanged, which other functions use as the test for
// "has no lower case".
char16_t ComputeLower(char16_t c) {
    for (const auto& r : kOffsetRanges)
        if (c >= r.firstUpper && c <= r.lastUpper) return static_cast<char16_t>(c + r.delta);
    for (const auto& r : kPairRanges)
        if (c >= r.first && c < r.last && (c - r.first) % 2 == 0) return static_cast<char16_t>(c + 1);
    return c;
}

char16_t ComputeUpper(char16_t c) {
    if (c == kFinalSigma) return kCapitalSigma;
    for (const auto& r : kOffsetRanges) {
        // Tries each range backwards: 0xE9 - 32 = 0xC9 lies in 0xC0-0xD6 and is accepted, while
        // 0xF7 - 32 = 0xD7 falls in the gap, so the division sign stays. The difference is an int
        // so that small codes go negative instead of wrapping into a range.
        const int upper = c - r.delta;
        if (upper >= r.firstUpper && upper <= r.lastUpper) return static_cast<char16_t>(upper);
    }
    for (const auto& r : kPairRanges)
        if (c > r.first && c <= r.last && (c - r.first) % 2 == 1) return static_cast<char16_t>(c - 1);
    return c;
}

// ---- Collation elements -------------------------------------------------------------------

enum class Kind : uint8_t {
    Regular,
    Symbol,
    WordIgnorable,  // ' - and soft hyphen: ignorable in word sort, symbols in string sort
    Control,        // always ignorable
};

// The class sits in the top byte and the code, digit or letter number below it, so the class
// decides first: '9' is 0x02000009 and sorts before 'a', 0x03000001. Symbols come first and other
// scripts last.
constexpr uint32_t kSymbolClass = 0x01000000;
constexpr uint32_t kDigitClass = 0x02000000;
constexpr uint32_t kLetterClass = 0x03000000;
constexpr uint32_t kOtherClass = 0x04000000;

// The numbers are the second-level weights, so their order is the sort order of accents: plain 'e'
// before acute before grave. Renumbering them changes how texts sort.
enum Accent : uint8_t {
    kNone = 0,
    kAcute = 1,
    kGrave = 2,
    kBreve = 3,
    kCircumflex = 4,
    kCaron = 5,
    kRing = 6,
    kDiaeresis = 7,
    kDoubleAcute = 8,
    kTilde = 9,
    kDot = 10,
    kStroke = 11,
    kCedilla = 12,
    kOgonek = 13,
    kMacron = 14,
    kLigature = 15,
    kOrdinal = 16,
    kHook = 17,
    kOtherMark = 18,
    kEng = 19,
};

// A ligature has two primary weights but one accent and one case value, which count for both. The
// apostrophe, hyphen and soft hyphen keep a primary weight although count is 0, for use when a
// string sort gives them one.
struct Element {
    uint32_t primary[2] = {0, 0};
    uint8_t count = 0;  // primary weights: 0 for ignorables, 2 for ligatures
    uint8_t accent = 0;
    uint8_t upper = 0;
    Kind kind = Kind::Regular;
};

// base and second must be lower-case ASCII letters: 'a' gives 0x03000001 and 'z' 0x0300001A. The
// '#' and '*' placeholders of the base tables must not get here.
Element Letter(char base, uint8_t accent, bool upper, char second = 0) {
    Element e;
    e.primary[0] = kLetterClass | static_cast<uint32_t>(base - 'a' + 1);
    e.count = 1;
    if (second != 0) {
        e.primary[1] = kLetterClass | static_cast<uint32_t>(second - 'a' + 1);
        e.count = 2;
    }
    e.accent = accent;
    e.upper = upper ? 1 : 0;
    return e;
}

// Base letters and accents of U+00C0-00FF (lower-case half; the upper half mirrors it).
constexpr char kLatin1Base[] = "aaaaaa#ceeeeiiiidnooooo*ouuuuy##";
// Indexed by the low five bits, so U+00C9 and U+00E9 both use entry 9: base 'e', acute. The '*'
// entry belongs to the multiplication and division signs and the '#' entries to characters that
// ComputeElement handles by name.
constexpr uint8_t kLatin1Accent[32] = {
    kGrave,     kAcute, kCircumflex, kTilde,      kDiaeresis,  kRing,  kLigature,   kCedilla,
    kGrave,     kAcute, kCircumflex, kDiaeresis,  kGrave,      kAcute, kCircumflex, kDiaeresis,
    kOtherMark, kTilde, kGrave,      kAcute,      kCircumflex, kTilde, kDiaeresis,  kNone,
    kStroke,    kGrave, kAcute,      kCircumflex, kDiaeresis,  kAcute, kLigature,   kLigature};

// Base letters and accents of Latin Extended-A, U+0100-017F ('#' marks a ligature).
constexpr char kExtABase[] =
    "aaaaaaccccccccdd"
    "ddeeeeeeeeeegggg"
    "gggghhhhiiiiiiii"
    "ii##jjkkklllllll"
    "lllnnnnnnnnnoooo"
    "oo##rrrrrrssssss"
    "ssttttttuuuuuuuu"
    "uuuuwwyyyzzzzzzs";
// One entry per code point from U+0100, in step with kExtABase: U+0161 uses index 97, base 's'
// with a caron. Both cases of a letter must carry the same accent, or they would differ before the
// case level is reached.
constexpr uint8_t kExtAAccent[128] = {
    kMacron,      kMacron,      kBreve,    kBreve,    kOgonek,     kOgonek,     kAcute,      kAcute,
    kCircumflex,  kCircumflex,  kDot,      kDot,      kCaron,      kCaron,      kCaron,      kCaron,
    kStroke,      kStroke,      kMacron,   kMacron,   kBreve,      kBreve,      kDot,        kDot,
    kOgonek,      kOgonek,      kCaron,    kCaron,    kCircumflex, kCircumflex, kBreve,      kBreve,
    kDot,         kDot,         kCedilla,  kCedilla,  kCircumflex, kCircumflex, kStroke,     kStroke,
    kTilde,       kTilde,       kMacron,   kMacron,   kBreve,      kBreve,      kOgonek,     kOgonek,
    kDot,         kOtherMark,   kLigature, kLigature, kCircumflex, kCircumflex, kCedilla,    kCedilla,
    kOtherMark,   kAcute,       kAcute,    kCedilla,  kCedilla,    kCaron,      kCaron,      kOtherMark,
    kOtherMark,   kStroke,      kStroke,   kAcute,    kAcute,      kCedilla,    kCedilla,    kCaron,
    kCaron,       kOtherMark,   kEng,      kEng,      kMacron,     kMacron,     kBreve,      kBreve,
    kDoubleAcute, kDoubleAcute, kLigature, kLigature, kAcute,      kAcute,      kCedilla,    kCedilla,
    kCaron,       kCaron,       kAcute,    kAcute,    kCircumflex, kCircumflex, kCedilla,    kCedilla,
    kCaron,       kCaron,       kCedilla,  kCedilla,  kCaron,      kCaron,      kStroke,     kStroke,
    kTilde,       kTilde,       kMacron,   kMacron,   kBreve,      kBreve,      kRing,       kRing,
    kDoubleAcute, kDoubleAcute, kOgonek,   kOgonek,   kCircumflex, kCircumflex, kCircumflex, kCircumflex,
    kDiaeresis,   kAcute,       kAcute,    kDot,      kDot,        kCaron,      kCaron,      kOtherMark};

// Upper case means that lowering changes the code, so digits, signs and the sharp s are not upper
// case.
bool IsUpperCode(char16_t c) { return c == kCapitalIWithDot || ComputeLower(c) != c; }

// The order of the tests matters: single codes such as the soft hyphen or the superscript digits
// are picked out before the broad ranges further down would take them as symbols.
Element ComputeElement(char16_t c) {
    Element e;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        e.kind = Kind::Control;
        return e;
    }
    if (c == 0x27 || c == 0x2D || c == 0xAD) {
        e.kind = Kind::WordIgnorable;
        // count stays 0, so by default these add nothing to the first three levels. The weight is
        // filled in for string sort, where the cursor and the key tables set the count to 1.
        e.primary[0] = kSymbolClass | c;
        return e;
    }
    if (c >= '0' && c <= '9') {
        e.primary[0] = kDigitClass | static_cast<uint32_t>(c - '0');
        e.count = 1;
        return e;
    }
    // Superscript digits weigh the same as plain ones at the first level and differ only by
    // accent. The superscript one stands apart at 0xB9, while 0xB2 and 0xB3 give 2 and 3 by
    // subtraction.
    if (c == 0xB9 || c == 0xB2 || c == 0xB3) {
        e.primary[0] = kDigitClass | (c == 0xB9 ? 1u : c - 0xB0u);
        e.count = 1;
        e.accent = kOrdinal;
        return e;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Letter(static_cast<char>(c | 0x20), kNone, c < 'a');
    if (c == 0xAA) return Letter('a', kOrdinal, false);
    if (c == 0xBA) return Letter('o', kOrdinal, false);
    if (c == 0x0192) return Letter('f', kHook, false);
    if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
        const int index = c & 0x1F;
        // The sharp s, 0xDF, sits in the upper-case half but is a lower-case letter.
        const bool upper = c < 0xE0 && c != 0xDF;
        // Setting bit 0x20 folds the upper half onto the lower, so one case serves both forms of a
        // letter. 0xDF and 0xFF fold to the same value though they are unrelated, hence the second
        // look at c.
        switch (c | 0x20) {
            case 0xE6: return Letter('a', kLigature, upper, 'e');
            case 0xFE: return Letter('t', kLigature, upper, 'h');
            case 0xFF: return c == 0xDF ? Letter('s', kLigature, false, 's') : Letter('y', kDiaeresis, false);
            default: return Letter(kLatin1Base[index], kLatin1Accent[index], upper);
        }
    }
    if (c >= 0x100 && c <= 0x17F) {
        const int index = c - 0x100;
        const bool upper = IsUpperCode(c);
        // The two ligature pairs are '#' in kExtABase and have to be handled before the lookup.
        if (c == 0x132 || c == 0x133) return Letter('i', kLigature, upper, 'j');
        if (c == 0x152 || c == 0x153) return Letter('o', kLigature, upper, 'e');
        return Letter(kExtABase[index], kExtAAccent[index], upper);
    }
    // What is left below 0xC0 is a symbol, as are the two signs and the punctuation and symbol
    // blocks named here; they sort among themselves by code point.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || c == 0x02C6 || c == 0x02DC || (c >= 0x2000 && c <= 0x2BFF) ||
        (c >= 0x3000 && c <= 0x303F)) {
        // The micro sign gets the weight of the Greek small mu, U+03BC, so the two differ only
        // when codes are compared.
        if (c == 0xB5) {
            e.primary[0] = kOtherClass | 0x03BC;
            e.count = 1;
            return e;
        }
        e.kind = Kind::Symbol;
        e.primary[0] = kSymbolClass | c;
        e.count = 1;
        return e;
    }
    // Other scripts sort after all Latin letters by their lower-case code, so both cases share a
    // primary weight and part at the case level.
    e.primary[0] = kOtherClass | ComputeLower(c);
    e.count = 1;
    e.upper = IsUpperCode(c) ? 1 : 0;
    return e;
}

// Elements of U+0000-017F, the range every Windows-1252 text except a few symbols falls in.
struct Tables {
    // Filled first, as the byte elements below are copied from it; the few byte characters from
    // U+0180 up, such as the euro sign, are computed on their own.
    std::array<Element, 0x180> elements;
    // The element of each Windows-1252 byte.
    std::array<Element, 256> byteElements;
    std::array<uint8_t, 256> upperA;
    std::array<uint8_t, 256> lowerA;

    Tables() {
        for (int c = 0; c < 0x180; ++c) elements[c] = ComputeElement(static_cast<char16_t>(c));
        for (int b = 0; b < 256; ++b) {
            const char16_t u = Cp1252ToUnicode(static_cast<uint8_t>(b));
            byteElements[b] = u < 0x180 ? elements[u] : ComputeElement(u);
            uint8_t mapped;
            // A mapping without a Windows-1252 byte leaves the byte as it is; the result has to be
            // tested because a failed lookup stores '?'. Byte 0xFF maps to U+0178 and so to 0x9F.
            upperA[b] = UnicodeToCp1252(ComputeUpper(u), mapped) ? mapped : static_cast<uint8_t>(b);
            lowerA[b] = UnicodeToCp1252(ComputeLower(u), mapped) ? mapped : static_cast<uint8_t>(b);
        }
    }
};

// Built on the first call and constant afterwards; the language makes that first construction safe
// between threads.
const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

// Returns a copy, which LevelCursor relies on when it changes the count of its element.
Element ElementOf(char16_t c) { return c < 0x180 ? GetTables().elements[c] : ComputeElement(c); }

// This pair of overloads lets the templates below run on both text types; bytes are first turned
// into Unicode codes.
inline char16_t CodeOf(char c) { return Cp1252ToUnicode(static_cast<uint8_t>(c)); }
inline char16_t CodeOf(char16_t c) { return c; }

// Ignorable characters are passed over in the weight levels but compared later by
// CompareIgnorables. Skipped ones leave no trace, since the flag that skips them also turns off
// the final comparison of codes.
enum class Role { Weighted, Ignorable, Skipped };

// NORM_IGNORESYMBOLS is tested before SORT_STRINGSORT and wins when both are set: a hyphen is then
// skipped, not weighted.
Role RoleOf(const Element& e, uint32_t flags) {
    switch (e.kind) {
        case Kind::Control: return Role::Ignorable;
        case Kind::WordIgnorable:
            if (flags & NORM_IGNORESYMBOLS) return Role::Skipped;
            return (flags & SORT_STRINGSORT) ? Role::Weighted : Role::Ignorable;
        case Kind::Symbol: return (flags & NORM_IGNORESYMBOLS) ? Role::Skipped : Role::Weighted;
        case Kind::Regular: break;
    }
    return Role::Weighted;
}

// Walks the weights of one level of a text: primary, accent or case weight per element.
template <typename Char>
class LevelCursor {
public:
    LevelCursor(const Char* text, int length, uint32_t flags, int level)
        : FText(text), FLength(length), FFlags(flags), FLevel(level) {}

    // The next weight plus one, or 0 at the end.
    uint32_t Next() {
        // Weights are returned plus one so that the end, 0, is lower than any of them and a text
        // sorts before its own extensions.
        while (true) {
            // Hands out the second weight of a ligature before reading on, so U+00E6 yields the
            // weight of 'a' and then that of 'e'.
            if (FSub > 0 && FSub < FCurrent.count) return Weight(FSub++);
            if (FPos >= FLength) return 0;
            FCurrent = ElementOf(CodeOf(FText[FPos++]));
            Element& e = FCurrent;
            if (e.kind == Kind::WordIgnorable && (FFlags & SORT_STRINGSORT)) e.count = 1;
            if (RoleOf(e, FFlags) != Role::Weighted) {
                FSub = 0;
                continue;
            }
            FSub = 1;
            return Weight(0);
        }
    }

private:
    // Accent and case ignore sub, so a ligature repeats them for its second weight and all three
    // levels have the same number of entries.
    uint32_t Weight(int sub) const {
        switch (FLevel) {
            case 1: return FCurrent.primary[sub] + 1;
            case 2: return FCurrent.accent + 1u;
            default: return FCurrent.upper + 1u;
        }
    }

    const Char* FText;
    int FLength;
    uint32_t FFlags;
    int FLevel;
    int FPos = 0;
    // Index of the next weight of FCurrent to hand out; 0 means no weight of it is pending.
    int FSub = 0;
    Element FCurrent;
};

// Walks the ignorable characters of a text: code point and the number of weighted elements
// before it.
template <typename Char>
class IgnorableCursor {
public:
    // Needs the same flags as the level cursors, because they decide which characters are
    // ignorable and which are counted.
    IgnorableCursor(const Char* text, int length, uint32_t flags) : FText(text), FLength(length), FFlags(flags) {}

    // False at the end.
    bool Next(uint32_t& code, int& position) {
        while (FPos < FLength) {
            const char16_t c = CodeOf(FText[FPos++]);
            const Role role = RoleOf(ElementOf(c), FFlags);
            if (role == Role::Ignorable) {
                code = c;
                // Counts characters, not weights, so a ligature adds one. In "co-op" the hyphen
                // has position 2.
                position = FWeighted;
                return true;
            }
            if (role == Role::Weighted) ++FWeighted;
        }
        return false;
    }

private:
    const Char* FText;
    int FLength;
    uint32_t FFlags;
    int FPos = 0;
    int FWeighted = 0;
};

int Order(uint32_t a, uint32_t b) { return a < b ? CSTR_LESS_THAN : (a > b ? CSTR_GREATER_THAN : CSTR_EQUAL); }

template <typename Char>
int CompareLevel(const Char* s1, int n1, const Char* s2, int n2, uint32_t flags, int level) {
    LevelCursor<Char> a(s1, n1, flags, level);
    LevelCursor<Char> b(s2, n2, flags, level);
    // Both cursors return 0 past the end, so the shorter of two otherwise equal runs is less, and
    // two zeros together mean the level does not decide.
    while (true) {
        const uint32_t wa = a.Next();
        const uint32_t wb = b.Next();
        if (wa != wb) return Order(wa, wb);
        if (wa == 0) return CSTR_EQUAL;
    }
}

template <typename Char>
int CompareIgnorables(const Char* s1, int n1, const Char* s2, int n2, uint32_t flags) {
    IgnorableCursor<Char> a(s1, n1, flags);
    IgnorableCursor<Char> b(s2, n2, flags);
    // Holds the first difference in position while the codes are still being compared. "a-bc" and
    // "ab-c" have the same hyphen at positions 1 and 2, so the first is less.
    int positionOrder = CSTR_EQUAL;
    while (true) {
        uint32_t ca = 0, cb = 0;
        int pa = 0, pb = 0;
        const bool moreA = a.Next(ca, pa);
        const bool moreB = b.Next(cb, pb);
        if (!moreA || !moreB) {
            // The text with more ignorable characters is greater: "coop" sorts before "co-op".
            if (moreA != moreB) return moreA ? CSTR_GREATER_THAN : CSTR_LESS_THAN;
            return positionOrder;
        }
        if (ca != cb) return Order(ca, cb);
        // Positions decide only once every code agrees.
        if (positionOrder == CSTR_EQUAL) positionOrder = Order(static_cast<uint32_t>(pa), static_cast<uint32_t>(pb));
    }
}

template <typename Char>
int CompareCodes(const Char* s1, int n1, const Char* s2, int n2) {
    // The last tie-break, returning equal only for identical texts. Bytes are compared by their
    // Unicode codes, so 0x80, the euro sign, comes after 0xFF.
    const int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        const char16_t a = CodeOf(s1[i]);
        const char16_t b = CodeOf(s2[i]);
        if (a != b) return Order(a, b);
    }
    return Order(static_cast<uint32_t>(n1), static_cast<uint32_t>(n2));
}

template <typename Char>
int LengthOf(const Char* text, int length) {
    // A negative length means a zero-terminated text; the callers let only -1 through.
    if (length >= 0) return length;
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The number of leading characters two texts share, out of the first n; eight bytes are compared at a time.
template <typename Char>
int CommonPrefix(const Char* s1, const Char* s2, int n) {
    constexpr int step = static_cast<int>(sizeof(uint64_t) / sizeof(Char));
    int common = 0;
    // On a little-endian machine the lowest differing bit belongs to the first differing
    // character. On others the block step is left out and the loop below does all the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; common + step <= n; common += step) {
            uint64_t a, b;
            // Copying avoids any demand on the alignment of the texts.
            std::memcpy(&a, s1 + common, sizeof a);
            std::memcpy(&b, s2 + common, sizeof b);
            // With the lowest differing bit at 19, bytes give 19 / 8 = 2 more equal characters and
            // 16-bit units give 19 / 16 = 1.
            if (a != b) return common + std::countr_zero(a ^ b) / static_cast<int>(8 * sizeof(Char));
        }
    }
    while (common < n && s1[common] == s2[common]) ++common;
    return common;
}

// The primary weights the bytes of Windows-1252 texts carry, numbered in their order from 1, so that a narrow
// text's first level takes one byte a weight; all the weights of U+0000-00FF and the code page's other characters
// fit in 255 numbers.
struct NarrowRanks {
    std::array<std::array<uint8_t, 2>, 256> primary{};
    bool fits = false;

    NarrowRanks() {
        const Tables& tables = GetTables();
        std::vector<uint32_t> weights;
        // Takes both slots of every element, used or not, so the hyphen has a number ready for
        // string sort. The zero of the empty slots is a value like the others and gets number 1.
        for (const Element& e : tables.byteElements) weights.insert(weights.end(), e.primary, e.primary + 2);
        std::sort(weights.begin(), weights.end());
        weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
        // Numbers are the index plus one and must fit a byte, with 0 kept free as the end of a
        // level. If there were more weights, primary would stay zero and the key code would use
        // four-byte weights.
        fits = weights.size() <= 255;
        for (int b = 0; b < 256 && fits; ++b)
            for (int sub = 0; sub < 2; ++sub) {
                const uint32_t weight = tables.byteElements[static_cast<size_t>(b)].primary[sub];
                // Every weight is in the sorted list, so lower_bound finds its exact place.
                primary[static_cast<size_t>(b)][static_cast<size_t>(sub)] = static_cast<uint8_t>(
                    std::lower_bound(weights.begin(), weights.end(), weight) - weights.begin() + 1);
            }
    }
};

const NarrowRanks& GetNarrowRanks() {
    static const NarrowRanks ranks;
    return ranks;
}

// The ranks DecidingRanksA gives: the numbers NarrowRanks gives the first-level weights of the bytes that carry one
// weight each and are letters, digits or other characters (the controls carry none); 0 for every other byte.
const std::array<uint8_t, 256>& GetDecidingRanks() {
    static const std::array<uint8_t, 256> ranks = [] {
        const Tables& tables = GetTables();
        const NarrowRanks& narrow = GetNarrowRanks();
        std::array<uint8_t, 256> made{};
        // Symbols, hyphens and controls stay 0 because their part in the first level depends on
        // flags or is none at all. If the weights do not fit a byte, every rank stays 0 and the
        // shortcut in CompareTexts is never taken.
        for (size_t b = 0; b < made.size() && narrow.fits; ++b) {
            const Element& e = tables.byteElements[b];
            if (e.kind == Kind::Regular && e.count == 1) made[b] = narrow.primary[b][0];
        }
        return made;
    }();
    return ranks;
}

template <typename Char>
int CompareTexts(uint32_t flags, const Char* s1, int n1, const Char* s2, int n2) {
    // 0 is none of the three comparison results and signals bad arguments, with the reason in the
    // last error.
    if (s1 == nullptr || s2 == nullptr || n1 < -1 || n2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    n1 = LengthOf(s1, n1);
    n2 = LengthOf(s2, n2);
    // Characters collate one by one (no contractions), so a common prefix weighs the same at
    // every level and can be skipped.
    const int common = CommonPrefix(s1, s2, n1 < n2 ? n1 : n2);
    s1 += common;
    s2 += common;
    n1 -= common;
    n2 -= common;
    if constexpr (sizeof(Char) == 1) {
        // Two letters or digits of different primary weights where the texts part decide at once: they are the first
        // weights of the first level under every flag.
        if (n1 > 0 && n2 > 0) {
            const std::array<uint8_t, 256>& ranks = GetDecidingRanks();
            const uint8_t a = ranks[static_cast<uint8_t>(s1[0])];
            const uint8_t b = ranks[static_cast<uint8_t>(s2[0])];
            // Equal ranks, as for 'e' and its acute form, settle nothing: later letters come
            // before accents and case.
            if (a != 0 && b != 0 && a != b) return Order(a, b);
        }
    }
    // An earlier level outweighs all later ones. For "résumé" against "Resume" the letters tie and
    // the accent at the second character makes the first text greater, though its lower-case 'r'
    // alone would make it less.
    int result = CompareLevel(s1, n1, s2, n2, flags, 1);
    if (result != CSTR_EQUAL) return result;
    if (!(flags & NORM_IGNORENONSPACE)) {
        result = CompareLevel(s1, n1, s2, n2, flags, 2);
        if (result != CSTR_EQUAL) return result;
    }
    if (!(flags & NORM_IGNORECASE)) {
        result = CompareLevel(s1, n1, s2, n2, flags, 3);
        if (result != CSTR_EQUAL) return result;
    }
    // Done under every set of flags, so "co-op" and "coop" stay different even when case is
    // ignored.
    result = CompareIgnorables(s1, n1, s2, n2, flags);
    if (result != CSTR_EQUAL) return result;
    // With any of these flags, what still differs counts as equal. Without them the codes separate
    // characters of equal weight, such as the micro sign and the Greek mu.
    if (flags & (NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS)) return CSTR_EQUAL;
    return CompareCodes(s1, n1, s2, n2);
}

// What a byte gives each level of a narrow sort key under one set of flags, for texts whose primary weights fit
// NarrowRanks: its role, its primary weights' numbers (count of them), accent and case weights plus one, and its
// code plus one.
struct NarrowByte {
    Role role = Role::Skipped;
    uint8_t count = 0;
    uint8_t primary[2] = {0, 0};
    uint8_t accent = 0;
    uint8_t upper = 0;
    uint16_t code = 0;
};

using NarrowByteTable = std::array<NarrowByte, 256>;

// One table per combination of the four flags.
const NarrowByteTable& GetNarrowBytes(uint32_t flags) {
    // The index keeps the three NORM flags in its low bits and moves SORT_STRINGSORT to bit 3, so
    // NORM_IGNORECASE with SORT_STRINGSORT is table 9. The lookup at the end and
    // CollationKeyFirstLevelA must pack the flags the same way.
    static const std::array<NarrowByteTable, 16> tables = [] {
        std::array<NarrowByteTable, 16> made{};
        const Tables& elements = GetTables();
        const NarrowRanks& ranks = GetNarrowRanks();
        for (uint32_t index = 0; index < 16; ++index) {
            const uint32_t combination = (index & 7) | ((index & 8) ? SORT_STRINGSORT : 0);
            for (int b = 0; b < 256; ++b) {
                const Element& e = elements.byteElements[static_cast<size_t>(b)];
                NarrowByte& n = made[index][static_cast<size_t>(b)];
                n.role = RoleOf(e, combination);
                n.count = static_cast<uint8_t>(
                    e.kind == Kind::WordIgnorable && (combination & SORT_STRINGSORT) ? 1 : std::max<int>(1, e.count));
                n.primary[0] = ranks.primary[static_cast<size_t>(b)][0];
                n.primary[1] = ranks.primary[static_cast<size_t>(b)][1];
                // Adding one keeps 0 free to mark the end of a level in the key.
                n.accent = static_cast<uint8_t>(e.accent + 1);
                n.upper = static_cast<uint8_t>(e.upper + 1);
                n.code = static_cast<uint16_t>(Cp1252ToUnicode(static_cast<uint8_t>(b)) + 1);
            }
        }
        return made;
    }();
    return tables[(flags & 7) | ((flags & SORT_STRINGSORT) ? 8 : 0)];
}

// The most significant byte goes first, so comparing bytes compares the numbers: 0x2014 in two
// bytes is 20 14. Returns the position after the last byte written.
char* PutBigEndian(char* out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) *out++ = static_cast<char>((value >> shift) & 0xFF);
    return out;
}

// Level by level, each weight (at least 1) as a big-endian group of the level's width and a zero group ending
// the level, so that byte order follows CompareTexts level by level with a proper prefix first: primary weights
// by their number among the narrow weights (one byte), accents and case one byte, codes two bytes (a Windows-1252
// character's code plus one), positions four. The weights are those LevelCursor and IgnorableCursor walk,
// gathered in one pass over the bytes.
void AppendNarrowCollationKey(uint32_t flags, const char* text, int length, AnsiString& key) {
    const Tables& tables = GetTables();
    const NarrowRanks& ranks = GetNarrowRanks();
    const int primaryWidth = ranks.fits ? 1 : 4;
    const bool accents = !(flags & NORM_IGNORENONSPACE), cases = !(flags & NORM_IGNORECASE);
    const bool codes = !(flags & (NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS));
    const size_t n = static_cast<size_t>(length);
    // The key is added behind whatever the string already holds.
    const size_t start = key.size();
    // The first three levels take at most two weights a character; they are written in place, each level after
    // the room the one before may need, and closed up at the end.
    key.resize(start + (2 * n + 1) * static_cast<size_t>(primaryWidth + 2) + 12 * n + 12);
    // These pointers must be taken after the resize, which may move the buffer, and key must not
    // grow again while they are in use. Behind the three levels a character needs at most 8 bytes,
    // 6 as an ignorable and 2 for its code, and the end marks 8 more, which the 12 * n + 12
    // covers.
    char* first = key.data() + start;
    // With three characters and one-byte weights each level has room for 2 * 3 + 1 = 7 bytes, so
    // the levels start at offsets 0, 7 and 14.
    char* second = first + (2 * n + 1) * static_cast<size_t>(primaryWidth);
    char* third = second + 2 * n + 1;
    char* out1 = first;
    char* out2 = second;
    char* out3 = third;
    std::vector<std::pair<uint32_t, uint32_t>> ignorables;
    // Counts weighted characters as IgnorableCursor does; positions are stored plus one to differ
    // from the end mark.
    uint32_t characters = 0;
    if (ranks.fits) {
        const NarrowByteTable& bytes = GetNarrowBytes(flags);
        for (size_t i = 0; i < n; ++i) {
            const NarrowByte& b = bytes[static_cast<uint8_t>(text[i])];
            if (b.role == Role::Weighted) {
                ++characters;
                for (int sub = 0; sub < b.count; ++sub) {
                    *out1++ = static_cast<char>(b.primary[sub]);
                    *out2++ = static_cast<char>(b.accent);
                    *out3++ = static_cast<char>(b.upper);
                }
            } else if (b.role == Role::Ignorable) {
                ignorables.emplace_back(b.code, characters + 1);
            }
        }
    }
    // The same walk with four-byte primary weights, run only when the ranks do not fit a byte.
    for (size_t i = 0; i < n && !ranks.fits; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        const Element& e = tables.byteElements[byte];
        const int count = e.kind == Kind::WordIgnorable && (flags & SORT_STRINGSORT) ? 1 : std::max<int>(1, e.count);
        const Role role = RoleOf(e, flags);
        if (role == Role::Ignorable) ignorables.emplace_back(CodeOf(text[i]) + 1u, characters + 1);
        if (role != Role::Weighted) continue;
        ++characters;
        for (int sub = 0; sub < count; ++sub) {
            out1 = ranks.fits ? PutBigEndian(out1, ranks.primary[byte][static_cast<size_t>(sub)], 1)
                              : PutBigEndian(out1, e.primary[sub] + 1, 4);
            *out2++ = static_cast<char>(e.accent + 1);
            *out3++ = static_cast<char>(e.upper + 1);
        }
    }
    out1 = PutBigEndian(out1, 0, primaryWidth);
    *out2++ = 0;
    *out3++ = 0;
    // Close up the second and third levels behind the first.
    char* out = out1;
    // Each level moves towards the front together with its end mark, so a forward copy works even
    // where source and target overlap. A level the flags turn off leaves nothing behind, not even
    // its mark, so keys made with different flags cannot be compared.
    if (accents) out = std::copy(second, out2, out);
    if (cases) out = std::copy(third, out3, out);
    // The ignorable characters' codes, then their positions: positions decide only between equal codes.
    for (const auto& ignorable : ignorables) out = PutBigEndian(out, ignorable.first, 2);
    out = PutBigEndian(out, 0, 2);
    // The list of positions is as long as the list of codes, so it is reached with equal lengths
    // whenever the codes agree.
    for (const auto& ignorable : ignorables) out = PutBigEndian(out, ignorable.second, 4);
    out = PutBigEndian(out, 0, 4);
    // Follows the same condition as the end of CompareTexts. With no flags "a" becomes its rank
    // and 00, then 01 00 for the accent, 01 00 for case, two and four zero bytes for the empty
    // ignorable lists, and 00 62 00 00 for its code.
    if (codes) {
        const NarrowByteTable& bytes = GetNarrowBytes(flags);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t code = bytes[static_cast<uint8_t>(text[i])].code;
            *out++ = static_cast<char>(code >> 8);
            *out++ = static_cast<char>(code);
        }
        out = PutBigEndian(out, 0, 2);
    }
    // Cuts off the room that was reserved but not used.
    key.resize(static_cast<size_t>(out - key.data()));
}

bool IsLatinLetterCode(char16_t c) {
    // The class in the top byte tells Latin letters from the rest; ligatures, the ordinal signs
    // and U+0192 count as letters, Greek and Cyrillic do not.
    const Element e = ElementOf(c);
    return e.count > 0 && (e.primary[0] & 0xFF000000) == kLetterClass;
}

bool InLetterBlock(char16_t c) {
    struct Block {
        char16_t first, last;
    };
    // Covers letters that the case tables cannot reveal because they have no case, such as Hebrew
    // or the East Asian scripts. It tests whole ranges and does not look at single codes.
    static constexpr Block kBlocks[] = {
        {0x00B5, 0x00B5}, {0x0180, 0x02AF}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x0531, 0x0587},
        {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x1E00, 0x1EFF}, {0x3040, 0x30FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    };
    for (const auto& b : kBlocks)
        if (c >= b.first && c <= b.last) return true;
    return false;
}

// With the Windows values 1, 2 and 3 for less, equal and greater this gives -1, 0 and 1.
int Sign(int cstr) { return cstr - CSTR_EQUAL; }

// Stops at the terminator or at maxLength, whichever comes first, so a text without a terminator
// is not read beyond maxLength.
int LimitedLength(const char* text, uint32_t maxLength) {
    uint32_t n = 0;
    while (n < maxLength && text[n] != 0) ++n;
    return static_cast<int>(n);
}

}  // namespace

// The first argument has no effect: the order is the same whatever is passed there.
int CompareStringA(uint32_t, uint32_t flags, const char* text1, int length1, const char* text2, int length2) {
    return CompareTexts(flags, text1, length1, text2, length2);
}

int CompareStringW(uint32_t, uint32_t flags, const char16_t* text1, int length1, const char16_t* text2, int length2) {
    return CompareTexts(flags, text1, length1, text2, length2);
}

// Points to 256 bytes in static storage, which the caller must not free. Two different non-zero
// ranks decide the order; a zero or equal ranks call for the full comparison.
const uint8_t* DecidingRanksA() { return GetDecidingRanks().data(); }

void AppendCollationKeyA(uint32_t flags, const char* text, int length, AnsiString& key) {
    // Bad arguments leave the key as it was, with no error reported.
    if (text == nullptr || length < -1) return;
    AppendNarrowCollationKey(flags, text, LengthOf(text, length), key);
}

int CollationKeyFirstLevelA(uint32_t flags, const char* text, int length, char* out, int limit) {
    // 0 means that no first level was written. Success gives at least 1, since even an empty text
    // writes the end mark.
    if (text == nullptr || length < -1 || limit <= 0 || !GetNarrowRanks().fits) return 0;
    // Per byte under each set of flags: its first primary weight's number in the low byte and a ligature's second
    // in the high byte; 0 for a byte without primary weights.
    static const std::array<std::array<uint16_t, 256>, 16> kFirstLevels = [] {
        std::array<std::array<uint16_t, 256>, 16> made{};
        for (uint32_t index = 0; index < 16; ++index) {
            const NarrowByteTable& bytes = GetNarrowBytes((index & 7) | ((index & 8) ? SORT_STRINGSORT : 0));
            for (size_t b = 0; b < 256; ++b)
                if (bytes[b].role == Role::Weighted)
                    made[index][b] = static_cast<uint16_t>(bytes[b].primary[0] |
                                                           (bytes[b].count > 1 ? bytes[b].primary[1] << 8 : 0));
        }
        return made;
    }();
    // Packs the flags as GetNarrowBytes does; the table above was filled by unpacking the same
    // index.
    const std::array<uint16_t, 256>& weights = kFirstLevels[(flags & 7) | ((flags & SORT_STRINGSORT) ? 8 : 0)];
    const size_t n = static_cast<size_t>(LengthOf(text, length));
    int count = 0;
    size_t i = 0;
    // While two bytes more cannot reach the limit, each character writes both of its weight bytes and counts
    // those it has, without a branch on the text.
    for (const size_t roomy = std::min(n, static_cast<size_t>(limit - 1) / 2); i < roomy; ++i) {
        const uint16_t w = weights[static_cast<uint8_t>(text[i])];
        // Both bytes are written every time, but count moves by 0, 1 or 2, so the next character
        // overwrites what was not needed. With a limit of 8 this runs for at most (8 - 1) / 2 = 3
        // characters and 6 bytes.
        out[count] = static_cast<char>(w & 0xFF);
        out[count + 1] = static_cast<char>(w >> 8);
        count += (w != 0 ? 1 : 0) + (w > 0xFF ? 1 : 0);
    }
    for (; i < n; ++i) {
        const uint16_t w = weights[static_cast<uint8_t>(text[i])];
        if (w == 0) continue;
        out[count++] = static_cast<char>(w & 0xFF);
        // A level that reaches the limit is cut there without an end mark, possibly between the
        // two weights of a ligature.
        if (count == limit) return count;
        if (w < 0x100) continue;
        out[count++] = static_cast<char>(w >> 8);
        if (count == limit) return count;
    }
    // There is still room here, because both loops leave count below limit.
    out[count++] = 0;
    return count;
}

char AnsiUpperChar(char c) { return static_cast<char>(GetTables().upperA[static_cast<uint8_t>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(GetTables().lowerA[static_cast<uint8_t>(c)]); }
// ASCII is handled without scanning the range tables and gives the same result as they would.
char16_t WideUpperChar(char16_t c) { return c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : ComputeUpper(c); }
char16_t WideLowerChar(char16_t c) { return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : ComputeLower(c); }

// Works in place, byte for byte, and does not stop at a zero byte. Returns the number of bytes
// handled, or 0 for a null buffer.
uint32_t CharUpperBuffA(char* buffer, uint32_t length) {
    if (buffer == nullptr) return 0;
    const auto& upper = GetTables().upperA;
    for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(upper[static_cast<uint8_t>(buffer[i])]);
    return length;
}

uint32_t CharLowerBuffA(char* buffer, uint32_t length) {
    if (buffer == nullptr) return 0;
    const auto& lower = GetTables().lowerA;
    for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(lower[static_cast<uint8_t>(buffer[i])]);
    return length;
}

uint32_t CharUpperBuffW(char16_t* buffer, uint32_t length) {
    if (buffer == nullptr) return 0;
    // Each 16-bit unit is mapped alone, so the length stays the same: the sharp s has no single
    // capital here and is kept, and surrogates pass through unchanged.
    for (uint32_t i = 0; i < length; ++i) buffer[i] = WideUpperChar(buffer[i]);
    return length;
}

uint32_t CharLowerBuffW(char16_t* buffer, uint32_t length) {
    if (buffer == nullptr) return 0;
    for (uint32_t i = 0; i < length; ++i) buffer[i] = WideLowerChar(buffer[i]);
    return length;
}

bool IsCharUpperW(char16_t c) { return IsUpperCode(c); }
// The last test covers Latin letters that have no capital in the tables, such as the sharp s.
bool IsCharLowerW(char16_t c) { return ComputeUpper(c) != c || c == 0xB5 || (IsLatinLetterCode(c) && !IsUpperCode(c)); }
// Accepts ASCII and full-width digits. Superscript digits are not digits here, though they sort
// with them.
bool IsCharDigitW(char16_t c) { return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19); }
bool IsCharAlphaW(char16_t c) {
    // The case tests add the letters of other scripts that have a case partner, and the block test
    // adds those without one.
    return IsLatinLetterCode(c) || IsUpperCode(c) || ComputeUpper(c) != c || InLetterBlock(c);
}
bool IsCharAlphaNumericW(char16_t c) { return IsCharAlphaW(c) || IsCharDigitW(c); }

bool IsCharAlphaA(char c) { return IsCharAlphaW(CodeOf(c)); }
bool IsCharAlphaNumericA(char c) { return IsCharAlphaNumericW(CodeOf(c)); }
bool IsCharDigitA(char c) { return c >= '0' && c <= '9'; }
bool IsCharUpperA(char c) { return IsCharUpperW(CodeOf(c)); }
bool IsCharLowerA(char c) { return IsCharLowerW(CodeOf(c)); }

AnsiString AnsiUpperCase(const AnsiString& text) {
    AnsiString result = text;
    CharUpperBuffA(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

AnsiString AnsiLowerCase(const AnsiString& text) {
    AnsiString result = text;
    CharLowerBuffA(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

int AnsiCompareStr(const AnsiString& text1, const AnsiString& text2) {
    return Sign(
        CompareTexts(0, text1.data(), static_cast<int>(text1.size()), text2.data(), static_cast<int>(text2.size())));
}

int AnsiCompareText(const AnsiString& text1, const AnsiString& text2) {
    return Sign(CompareTexts(NORM_IGNORECASE, text1.data(), static_cast<int>(text1.size()), text2.data(),
                             static_cast<int>(text2.size())));
}

// Comparing bytes is enough: with no flags the full comparison, too, finds only identical texts
// equal.
bool AnsiSameStr(const AnsiString& text1, const AnsiString& text2) { return text1 == text2; }
bool AnsiSameText(const AnsiString& text1, const AnsiString& text2) {
    // Texts of one length whose bytes differ at most in the case of ASCII letters are the same text; others are
    // left to the comparison.
    if (text1.size() == text2.size()) {
        size_t i = 0;
        for (; i < text1.size(); ++i) {
            const char a = text1[i], b = text2[i];
            // The letter test is needed because '@' and '`' also differ by 0x20 but are not a case
            // pair. Accented letters that differ in case leave the loop here and go to the full
            // comparison.
            if (a != b && !((a ^ b) == 0x20 && ((a | 0x20) >= 'a' && (a | 0x20) <= 'z'))) break;
        }
        if (i == text1.size()) return true;
    }
    return AnsiCompareText(text1, text2) == 0;
}

// Both texts must be zero-terminated. A null pointer makes CompareTexts return 0, which Sign turns
// into a negative result.
int AnsiStrComp(const char* text1, const char* text2) { return Sign(CompareTexts(0, text1, -1, text2, -1)); }
int AnsiStrIComp(const char* text1, const char* text2) {
    return Sign(CompareTexts(NORM_IGNORECASE, text1, -1, text2, -1));
}

int AnsiStrLComp(const char* text1, const char* text2, uint32_t maxLength) {
    // Null pointers go straight to CompareTexts, which rejects them, because LimitedLength would
    // read through them.
    if (text1 == nullptr || text2 == nullptr) return Sign(CompareTexts(0, text1, -1, text2, -1));
    return Sign(CompareTexts(0, text1, LimitedLength(text1, maxLength), text2, LimitedLength(text2, maxLength)));
}

int AnsiStrLIComp(const char* text1, const char* text2, uint32_t maxLength) {
    if (text1 == nullptr || text2 == nullptr) return Sign(CompareTexts(NORM_IGNORECASE, text1, -1, text2, -1));
    return Sign(
        CompareTexts(NORM_IGNORECASE, text1, LimitedLength(text1, maxLength), text2, LimitedLength(text2, maxLength)));
}

char* AnsiStrUpper(char* text) {
    // Changes the caller's text in place up to its terminator; the same pointer is returned, null
    // included.
    if (text != nullptr) CharUpperBuffA(text, static_cast<uint32_t>(std::strlen(text)));
    return text;
}

char* AnsiStrLower(char* text) {
    if (text != nullptr) CharLowerBuffA(text, static_cast<uint32_t>(std::strlen(text)));
    return text;
}

WideString WideUpperCase(const WideString& text) {
    // Works on a copy, so the argument is left untouched.
    WideString result = text;
    CharUpperBuffW(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

WideString WideLowerCase(const WideString& text) {
    WideString result = text;
    CharLowerBuffW(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

int WideCompareStr(const WideString& text1, const WideString& text2) {
    return Sign(
        CompareTexts(0, text1.data(), static_cast<int>(text1.size()), text2.data(), static_cast<int>(text2.size())));
}

int WideCompareText(const WideString& text1, const WideString& text2) {
    return Sign(CompareTexts(NORM_IGNORECASE, text1.data(), static_cast<int>(text1.size()), text2.data(),
                             static_cast<int>(text2.size())));
}

// Compares the 16-bit units exactly, so the micro sign and the Greek mu are different texts.
bool WideSameStr(const WideString& text1, const WideString& text2) { return text1 == text2; }
// Only case is ignored; texts that differ in an accent or a hyphen are not the same.
bool WideSameText(const WideString& text1, const WideString& text2) { return WideCompareText(text1, text2) == 0; }
