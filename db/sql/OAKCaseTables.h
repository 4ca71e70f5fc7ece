// Start-up case tables for single-byte text and the wide-string case and comparison routines
// of the SQL engine. The tables and routines follow the system's fixed collation and case
// mapping, so results never depend on the machine's locale.
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

// Comparison of two UTF-16 texts with the system's comparison signature: (locale, flags,
// first text, its length or -1 for zero-terminated, second text, its length or -1).
// Answers 1 less, 2 equal, 3 greater, 0 on failure.
using TCompareStringWFunc = int32_t (*)(uint32_t locale, uint32_t flags, const char16_t* text1, int32_t length1,
                                        const char16_t* text2, int32_t length2);
// Case mapping of a UTF-16 buffer in place; answers the number of characters mapped.
using TCharBuffWFunc = uint32_t (*)(char16_t* buffer, uint32_t length);

// Comparison flags understood by CompareStringWProc.
constexpr uint32_t OAK_NORM_IGNORECASE = 0x0001;
constexpr uint32_t OAK_SORT_STRINGSORT = 0x1000;
// The user's default locale; the fixed collation ignores it.
constexpr uint32_t OAK_LOCALE_USER_DEFAULT = 0x0400;

// The engine's wide-string comparison routine (also used by value comparison and LIKE).
extern TCompareStringWFunc CompareStringWProc;
// The wide upper- and lower-casing routines behind OAKWideUpperCase and OAKWideLowerCase.
extern TCharBuffWFunc CharUpperBuffWProc;
extern TCharBuffWFunc CharLowerBuffWProc;

// 256-entry tables, built on first use: entry i is byte i upper-cased, lower-cased, and the
// number of bytes that sort before byte i under the case-sensitive single-byte collation.
const uint8_t* OAKUpperCaseTable();
const uint8_t* OAKLowerCaseTable();
const uint8_t* OAKSortRankTable();

// A copy of the text upper- or lower-cased through the routines above.
WideString OAKWideUpperCase(const WideString& text);
WideString OAKWideLowerCase(const WideString& text);
