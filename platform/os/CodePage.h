// Conversion between Windows-1252 bytes, UTF-8 and UTF-16.
//
// Windows-1252 maps 0x00-0x7F and 0xA0-0xFF to the same code points; 0x80-0x9F carry the
// typographic characters (euro sign, quotes, dashes, S/Z/OE with caron, ...). The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081, U+008D, U+008F,
// U+0090 and U+009D and back, so every byte string survives a round trip through Unicode.
// A code point with no Windows-1252 byte becomes '?'. Malformed UTF-8 (bad lead or continuation
// bytes, overlong forms, surrogates, values past U+10FFFF) and unpaired UTF-16 surrogates decode
// as U+FFFD.
#pragma once

#include <string_view>

#include "platform/os/SysTypes.h"

// The code point of one Windows-1252 byte.
char16_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point; false (and '?') when the code page has none.
bool UnicodeToCp1252(char32_t codePoint, uint8_t& byte);

WideString Cp1252ToUtf16(std::string_view text);
AnsiString Utf16ToCp1252(std::u16string_view text);
std::string Cp1252ToUtf8(std::string_view text);
AnsiString Utf8ToCp1252(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
WideString Utf8ToUtf16(std::string_view text);

// Text on its way to the user that may hold names the system gave (file and folder paths, which are UTF-8) inside
// Windows-1252 text: each well-formed UTF-8 sequence of two to four bytes becomes its Windows-1252 byte ('?' when
// the code page has none), every other byte stays as it is. Readable Windows-1252 text never holds such a sequence
// (a capital letter with an accent followed by a typographic sign or a sign of 0xA0-0xBF), so nothing of it changes.
AnsiString SystemTextToCp1252(std::string_view text);
