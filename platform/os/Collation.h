// The system's fixed collation and case mapping for Windows-1252 and UTF-16 text.
//
// Stored index order depends on these functions, so they never consult the machine's locale
// and, once files exist, must never change. A byte string is compared as the code points its
// Windows-1252 bytes stand for (platform/os/CodePage.h), so CompareStringA and CompareStringW
// agree on every text both can hold.
//
// Every character has a collation element:
//
// | class      | characters                                    | primary weight                    |
// |------------|-----------------------------------------------|-----------------------------------|
// | ignorable  | controls U+0000-001F, U+007F-009F; in word    | none (compared only at level 4)   |
// |            | sort also ' (U+0027), - (U+002D), soft hyphen |                                   |
// | symbol     | the other punctuation, spaces and signs of    | 1, code point order               |
// |            | U+0020-00BF, U+00D7, U+00F7, U+02C6, U+02DC,  |                                   |
// |            | the typographic characters of 0x80-0x9F,      |                                   |
// |            | U+2000-2BFF, U+3000-303F                      |                                   |
// | digit      | 0-9; superscripts 1 2 3 as that digit         | 2, digit value                    |
// | letter     | a-z and the accented Latin letters of         | 3, base letter a=1 ... z=26       |
// |            | Latin-1, Windows-1252 and Latin Extended-A    |                                   |
// |            | and ordinals; ligatures expand: ae, oe, ij,   |                                   |
// |            | ss, th                                        |                                   |
// | other      | every other code unit; the micro sign sorts   | 4, the lower-cased code unit      |
// |            | as Greek small mu                             |                                   |
//
// Accent weights (level 2): 0 none, 1 acute, 2 grave, 3 breve, 4 circumflex, 5 caron, 6 ring,
// 7 diaeresis, 8 double acute, 9 tilde, 10 dot above, 11 stroke, 12 cedilla, 13 ogonek,
// 14 macron, 15 ligature, 16 ordinal or superscript, 17 hook, 18 other (eth, kra, dotless i,
// middle dot, long s, n with apostrophe), 19 eng. Case weights (level 3): 0 lower or caseless,
// 1 upper.
//
// Two texts compare level by level; within a level the weight sequences compare
// lexicographically and a proper prefix sorts first:
//   1. primary weights (symbols < digits < letters < other);
//   2. accent weights, unless NORM_IGNORENONSPACE;
//   3. case weights (lower before upper), unless NORM_IGNORECASE;
//   4. the ignorable characters: their code points, then their positions;
//   5. without any NORM_ flag, the code points themselves, so that only identical texts are
//      equal.
// SORT_STRINGSORT makes ', - and the soft hyphen ordinary symbols; NORM_IGNORESYMBOLS drops
// symbols (and those three) entirely.
//
// Case mapping: a-z, the Latin-1 letters U+00E0-00FE (not U+00F7) and š œ ž ÿ pair with
// their upper-case letters; ß, µ, ƒ, ª and º have no other case. UTF-16 adds Latin
// Extended-A, Latin Extended Additional, Greek, Cyrillic, Armenian, Roman numerals, circled
// and full-width letters. For every Windows-1252 letter the single-byte and wide mappings agree
// and round trip.
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

// Results of CompareStringA/W; 0 means failure (a null text).
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Comparison flags.
constexpr uint32_t NORM_IGNORECASE = 0x0001;
constexpr uint32_t NORM_IGNORENONSPACE = 0x0002;
constexpr uint32_t NORM_IGNORESYMBOLS = 0x0004;
constexpr uint32_t SORT_STRINGSORT = 0x1000;

// Accepted and ignored: the collation is the same for every locale.
constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;
constexpr uint32_t LOCALE_SYSTEM_DEFAULT = 0x0800;

// Compares two texts; a length of -1 means up to the terminating zero, any other negative
// length fails. Answers CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN, or 0 with
// ERROR_INVALID_PARAMETER.
int CompareStringA(uint32_t locale, uint32_t flags, const char* text1, int length1, const char* text2, int length2);
int CompareStringW(uint32_t locale, uint32_t flags, const char16_t* text1, int length1, const char16_t* text2,
                   int length2);

// 256 bytes: for each narrow character, its rank among the first-level weights when it carries exactly one and is a
// letter, digit or other character (no symbol, control or ligature), else 0. Two texts that agree up to two
// characters of different non-zero ranks order as those ranks under every set of flags, whatever follows them.
const uint8_t* DecidingRanksA();

// Appends the text's sort key under the flags: byte strings whose order (byte by byte, a proper prefix first) is
// the order CompareStringA gives the texts, equal exactly when it finds them equal; no sort key is a proper prefix
// of another. Nothing for a null text or a bad length.
void AppendCollationKeyA(uint32_t flags, const char* text, int length, AnsiString& key);

// Writes the first bytes of that sort key: its first level (the primary weights, one byte each, and the level's
// end mark), at most limit bytes of it; answers how many. Those bytes order every two texts whose primary weights
// differ; nothing is written where the key's first level is laid out otherwise.
int CollationKeyFirstLevelA(uint32_t flags, const char* text, int length, char* out, int limit);

// Case-map a buffer in place; answer the number of characters processed.
uint32_t CharUpperBuffA(char* buffer, uint32_t length);
uint32_t CharLowerBuffA(char* buffer, uint32_t length);
uint32_t CharUpperBuffW(char16_t* buffer, uint32_t length);
uint32_t CharLowerBuffW(char16_t* buffer, uint32_t length);

// Single characters.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
char16_t WideUpperChar(char16_t c);
char16_t WideLowerChar(char16_t c);

// Character classes. Letters are those with a letter collation element, those with a case
// partner, and the main letter blocks of other scripts; digits are 0-9 (and full-width 0-9).
bool IsCharAlphaA(char c);
bool IsCharAlphaNumericA(char c);
bool IsCharDigitA(char c);
bool IsCharUpperA(char c);
bool IsCharLowerA(char c);
bool IsCharAlphaW(char16_t c);
bool IsCharAlphaNumericW(char16_t c);
bool IsCharDigitW(char16_t c);
bool IsCharUpperW(char16_t c);
bool IsCharLowerW(char16_t c);

// The runtime's locale-aware string functions, all on the collation above (word sort).
// Comparisons answer <0, 0 or >0.
AnsiString AnsiUpperCase(const AnsiString& text);
AnsiString AnsiLowerCase(const AnsiString& text);
int AnsiCompareStr(const AnsiString& text1, const AnsiString& text2);
int AnsiCompareText(const AnsiString& text1, const AnsiString& text2);
bool AnsiSameStr(const AnsiString& text1, const AnsiString& text2);
bool AnsiSameText(const AnsiString& text1, const AnsiString& text2);
// Zero-terminated texts; the L variants compare at most maxLength characters of each (never
// reading past a terminating zero).
int AnsiStrComp(const char* text1, const char* text2);
int AnsiStrIComp(const char* text1, const char* text2);
int AnsiStrLComp(const char* text1, const char* text2, uint32_t maxLength);
int AnsiStrLIComp(const char* text1, const char* text2, uint32_t maxLength);
// In place; answer the text.
char* AnsiStrUpper(char* text);
char* AnsiStrLower(char* text);

WideString WideUpperCase(const WideString& text);
WideString WideLowerCase(const WideString& text);
int WideCompareStr(const WideString& text1, const WideString& text2);
int WideCompareText(const WideString& text1, const WideString& text2);
bool WideSameStr(const WideString& text1, const WideString& text2);
bool WideSameText(const WideString& text1, const WideString& text2);
