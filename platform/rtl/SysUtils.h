// The runtime's string, number and file-name routines, Format and its argument record. Including
// this header also brings the date routines, FormatSettings, Currency, TSet and the clock.
//
// Positions in strings are 1-based here (Pos, PosEx, Copy, Delete, Insert), as in the class
// library; std::string indexing stays 0-based.
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Set.h"
#include "platform/os/SysTypes.h"

// ---------------------------------------------------------------------------------------------
// Format arguments: one entry of the original's "array of const", with its type codes.

enum TVarRecType : uint8_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtPointer = 5,
    vtPChar = 6,
    vtWideChar = 9,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtWideString = 15,
    vtInt64 = 16,
};

// Holds its value by copy, so an argument list may outlive the expressions that built it.
struct TVarRec {
    TVarRecType VType = vtInteger;
    int64_t VInteger = 0;    // vtInteger, vtInt64, vtBoolean, vtChar, vtWideChar
    bool VUnsigned = false;  // VInteger holds an unsigned value (as bits)
    long double VExtended = 0;
    Currency VCurrency;
    AnsiString VString;  // vtAnsiString, vtPChar
    WideString VWideString;
    const void* VPointer = nullptr;

    TVarRec(int v) : VType(vtInteger), VInteger(v) {}
    TVarRec(short v) : VType(vtInteger), VInteger(v) {}
    TVarRec(signed char v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned char v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned short v) : VType(vtInteger), VInteger(v) {}
    TVarRec(unsigned v) : VType(vtInteger), VInteger(v), VUnsigned(true) {}
    TVarRec(long v) : VType(vtInt64), VInteger(v) {}
    TVarRec(long long v) : VType(vtInt64), VInteger(v) {}
    TVarRec(unsigned long v) : VType(vtInt64), VInteger(int64_t(v)), VUnsigned(true) {}
    TVarRec(unsigned long long v) : VType(vtInt64), VInteger(int64_t(v)), VUnsigned(true) {}
    TVarRec(bool v) : VType(vtBoolean), VInteger(v) {}
    TVarRec(char v) : VType(vtChar), VInteger(static_cast<unsigned char>(v)) {}
    TVarRec(char16_t v) : VType(vtWideChar), VInteger(v) {}
    TVarRec(float v) : VType(vtExtended), VExtended(v) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(long double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(Currency v) : VType(vtCurrency), VCurrency(v) {}
    TVarRec(const char* v) : VType(vtPChar), VString(v ? v : "") {}
    TVarRec(const AnsiString& v) : VType(vtAnsiString), VString(v) {}
    TVarRec(const WideString& v) : VType(vtWideString), VWideString(v) {}
    TVarRec(const void* v) : VType(vtPointer), VPointer(v) {}
};

// Format specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and
// precision may be "*" (taken from the next argument) and type is one of
//   d u x   integers (precision = minimum digits, zero-padded; x upper-case hex)
//   e f g n m   floats (integers and Currency too): scientific, fixed, general, with
//               thousands separators, money
//   s       text (precision = maximum characters)    c  one character
//   p       pointer as hex                            %% a percent sign
// A missing or mismatched argument raises EConvertError.
AnsiString Format(const AnsiString& format, std::initializer_list<TVarRec> args);
AnsiString Format(const AnsiString& format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);
AnsiString Format(const AnsiString& format, const std::vector<TVarRec>& args);
AnsiString Format(const AnsiString& format, const std::vector<TVarRec>& args, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------------------
// Integers.

AnsiString IntToStr(int64_t value);
AnsiString UIntToStr(uint64_t value);
// Upper-case hex of the value's own width (a negative Integer gives 8 digits), at least `digits`.
AnsiString IntToHex(int32_t value, int digits);
AnsiString IntToHex(int64_t value, int digits);
AnsiString IntToHex(uint32_t value, int digits);
AnsiString IntToHex(uint64_t value, int digits);
// Decimal with an optional sign, or hex after "$", "0x" or "0X"; leading blanks are allowed.
// Out-of-range or malformed text raises EConvertError ("'x' is not a valid integer value").
int32_t StrToInt(const AnsiString& s);
int64_t StrToInt64(const AnsiString& s);
int32_t StrToIntDef(const AnsiString& s, int32_t defaultValue);
int64_t StrToInt64Def(const AnsiString& s, int64_t defaultValue);
bool TryStrToInt(const AnsiString& s, int32_t& value);
bool TryStrToInt64(const AnsiString& s, int64_t& value);

AnsiString BoolToStr(bool value, bool useBoolStrs = false);  // "-1"/"0", or "True"/"False"
bool StrToBool(const AnsiString& s);
bool TryStrToBool(const AnsiString& s, bool& value);

// ---------------------------------------------------------------------------------------------
// Floating point and currency.

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Shortest text with 15 significant digits ("0.5", "1E20"); "NAN", "INF", "-INF" for non-numbers.
AnsiString FloatToStr(long double value);
AnsiString FloatToStr(long double value, const TFormatSettings& settings);
// precision = significant digits (1-18); digits = decimals (fixed, number, currency) or the
// minimum exponent digits (general, exponent).
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits);
AnsiString FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings);
// Picture formats: sections "positive;negative;zero" of 0 # . , E+ E- e+ e- and quoted literals.
AnsiString FormatFloat(const AnsiString& format, long double value);
AnsiString FormatFloat(const AnsiString& format, long double value, const TFormatSettings& settings);
// Accepts the settings' decimal separator, an optional sign and exponent, surrounding blanks.
long double StrToFloat(const AnsiString& s);
long double StrToFloat(const AnsiString& s, const TFormatSettings& settings);
long double StrToFloatDef(const AnsiString& s, long double defaultValue);
bool TryStrToFloat(const AnsiString& s, long double& value);
bool TryStrToFloat(const AnsiString& s, long double& value, const TFormatSettings& settings);
bool TryStrToFloat(const AnsiString& s, double& value);
bool TryStrToFloat(const AnsiString& s, double& value, const TFormatSettings& settings);

AnsiString CurrToStr(Currency value);
AnsiString CurrToStr(Currency value, const TFormatSettings& settings);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);
AnsiString FormatCurr(const AnsiString& format, Currency value);
AnsiString FormatCurr(const AnsiString& format, Currency value, const TFormatSettings& settings);
// Exact decimal parsing (no detour through binary floating point); more than four decimals round
// half away from zero.
Currency StrToCurr(const AnsiString& s);
Currency StrToCurr(const AnsiString& s, const TFormatSettings& settings);
Currency StrToCurrDef(const AnsiString& s, Currency defaultValue);
bool TryStrToCurr(const AnsiString& s, Currency& value);
bool TryStrToCurr(const AnsiString& s, Currency& value, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------------------
// Strings (bytes; case rules are ASCII only: the locale-aware ones live in platform/os/Collation.h).

// Remove characters up to and including the space (blanks and control characters).
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
// Ordinal comparisons: < 0, 0 or > 0; CompareText folds ASCII letters first.
int CompareStr(const AnsiString& a, const AnsiString& b);
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameStr(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);

// 1-based position of the first `sub` in `s` (from `offset` for PosEx), 0 when absent or empty.
int Pos(const AnsiString& sub, const AnsiString& s);
int PosEx(const AnsiString& sub, const AnsiString& s, int offset = 1);
int Pos(char c, const AnsiString& s);
// Up to `count` characters from 1-based `index`; out-of-range parts are clipped.
AnsiString Copy(const AnsiString& s, int index, int count = INT_MAX);
WideString Copy(const WideString& s, int index, int count = INT_MAX);
void Delete(AnsiString& s, int index, int count);
void Insert(const AnsiString& source, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);
// 1-based position of the last character of `s` that is one of `delimiters`, 0 when none.
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s);
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index);
// A letter or underscore, then letters, digits and underscores.
bool IsValidIdent(const AnsiString& s);

// rfIgnoreCase folds case with the fixed collation's case mapping (accented letters too).
enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag, 2>;
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags);

// 'it''s' style quoting and its inverse.
AnsiString QuotedStr(const AnsiString& s);
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// Reads a quoted string starting at `src` (which must point at the quote), doubling undone, and
// moves `src` past it; an unterminated string ends at the end of the text. Returns "" and leaves
// `src` when it does not start with the quote.
AnsiString AnsiExtractQuotedStr(const char*& src, char quote);
// The text without its quotes when it is quoted, else the text unchanged.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// ---------------------------------------------------------------------------------------------
// File names. Paths use '/'; any '\' in a path given to these routines counts as a delimiter and
// comes back as '/'.

constexpr char PathDelim = '/';
AnsiString NormalizePathDelimiters(const AnsiString& path);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
bool IsPathDelimiter(const AnsiString& s, int index);
// The folder part with its trailing '/' ("" when there is none).
AnsiString ExtractFilePath(const AnsiString& fileName);
// The folder part without the trailing '/' (kept for the root "/").
AnsiString ExtractFileDir(const AnsiString& fileName);
AnsiString ExtractFileName(const AnsiString& fileName);
// The extension with its dot (".OAK"), "" when the name has none.
AnsiString ExtractFileExt(const AnsiString& fileName);
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
// An absolute path against the current folder, with "." and ".." resolved; links are not followed.
// An empty name stays empty.
AnsiString ExpandFileName(const AnsiString& fileName);
