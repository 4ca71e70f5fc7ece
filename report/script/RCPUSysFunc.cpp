// The general routines of the external function module SYSFUNC: messages, strings, number and date
// conversion, arithmetic and the clock, each a thin call of the platform's runtime routine (formats
// in the user's locale settings).
#include <climits>
#include <cmath>
#include <numbers>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Sound.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "report/script/RCPUExternals.h"

namespace {

// A text a script asks to be made may not exceed this (a runaway count must not exhaust memory).
constexpr int kMaxMadeText = 1 << 26;

// Returns the script variable's text as a separate string, so SysDelete and SysInsert can edit it
// without touching the variable until they store the result.
AnsiString StringVar(TRCPUAddress var) { return RCPUStringOf(RCPUStringAt(var.Value)); }

// Writes a 16-bit result into a script variable. memcpy makes no demand on alignment, so the
// variable may lie at an odd address, and just two bytes are written, so its neighbours stay as
// they are.
void StoreWord(TRCPUAddress var, Word value) { std::memcpy(RCPUMemory(var.Value, 2), &value, 2); }

// Turns the silent NaN and infinity results of C++ arithmetic into exceptions by comparing the
// result r with the argument x it came from. Exp(20000) is infinite from a finite argument and
// raises EOverflow, while Exp of infinity stays infinite and a NaN argument comes back as NaN.
long double CheckedExt(long double r, long double x) {
    // An infinite x does not excuse a NaN result, so Cos or Sin of infinity raises EInvalidOp.
    if (std::isnan(r) && !std::isnan(x)) throw EInvalidOp("Invalid floating point operation");
    if (std::isinf(r) && std::isfinite(x)) throw EOverflow("Floating point overflow");
    return r;
}

// A whole number of a floating value as the integer result takes it: EInvalidOp beyond the 64-bit
// range, the low 32 bits otherwise.
int32_t ToInt(long double r) {
    // The range test is negated as a whole because NaN fails both comparisons and must be refused
    // too. The upper bound is exclusive: 2 to the 63rd does not fit, minus 2 to the 63rd does. The
    // test has to come before the cast to int64_t, which is undefined outside this range.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        throw EInvalidOp("Invalid floating point operation");
    // Going through the unsigned types keeps the low 32 bits: 4294967301 (2 to the 32nd plus 5)
    // gives 5, and 2147483648 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

void SysShowMessage(const AnsiString& msg) { ShowMessage(msg); }
AnsiString SysIntToStr(int32_t value) { return IntToStr(value); }
int32_t SysStrToInt(const AnsiString& s) { return StrToInt(s); }
int32_t SysStrToIntDef(const AnsiString& s, int32_t def) { return StrToIntDef(s, def); }
long double SysStrToFloat(const AnsiString& s) { return StrToFloat(s); }
AnsiString SysFloatToStr(long double value) { return FloatToStr(value); }
AnsiString SysCopy(const AnsiString& s, int32_t index, int32_t count) { return Copy(s, index, count); }
// The variable comes as an address because the routine changes it. The text is edited as a local
// copy and stored back as a whole, so an exception before the store leaves the variable as it was.
void SysDelete(TRCPUAddress s, int32_t index, int32_t count) {
    AnsiString text = StringVar(s);
    Delete(text, index, count);
    RCPUStoreText(s.Value, text);
}
void SysInsert(const AnsiString& source, TRCPUAddress s, int32_t index) {
    AnsiString text = StringVar(s);
    // Tested before Insert, so that a text over the limit is not built first. A result of exactly
    // 67108864 bytes is still accepted.
    if (text.size() + source.size() > size_t(kMaxMadeText)) throw EOutOfMemory("Out of memory");
    Insert(source, text, index);
    RCPUStoreText(s.Value, text);
}
int32_t SysLength(const AnsiString& s) { return static_cast<int32_t>(s.size()); }
int32_t SysPos(const AnsiString& sub, const AnsiString& s) { return Pos(sub, s); }
int32_t SysCompare(const AnsiString& a, const AnsiString& b) { return CompareText(a, b); }
int32_t SysCompareCase(const AnsiString& a, const AnsiString& b) { return CompareStr(a, b); }
AnsiString SysTrim(const AnsiString& s) { return Trim(s); }
AnsiString SysTrimLeft(const AnsiString& s) { return TrimLeft(s); }
AnsiString SysTrimRight(const AnsiString& s) { return TrimRight(s); }
AnsiString SysMakeStr(char ch, int32_t count) {
    // This tests the upper bound alone; a zero or negative count goes on to StringOfChar.
    if (count > kMaxMadeText) throw EOutOfMemory("Out of memory");
    return StringOfChar(ch, count);
}
AnsiString SysUpperCase(const AnsiString& s) { return UpperCase(s); }
AnsiString SysLowerCase(const AnsiString& s) { return LowerCase(s); }
char SysChr(uint8_t value) { return static_cast<char>(value); }
AnsiString SysCurrToStr(Currency value) { return CurrToStr(value); }
Currency SysStrToCurr(const AnsiString& s) { return StrToCurr(s); }
AnsiString SysDateTimeToStr(double value) { return DateTimeToStr(value); }
double SysStrToDateTime(const AnsiString& s) { return StrToDateTime(s); }
AnsiString SysDateToStr(double value) { return DateToStr(value); }
double SysStrToDate(const AnsiString& s) { return StrToDate(s); }
AnsiString SysTimeToStr(double value) { return TimeToStr(value); }
double SysStrToTime(const AnsiString& s) { return StrToTime(s); }
// The most negative value has no positive counterpart and stays as it is.
int32_t SysAbs(int32_t value) { return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value; }
// Neither this nor SysArcTan needs CheckedExt: the absolute value of a finite number is finite and
// an arc tangent lies within plus or minus pi/2, so no new NaN or infinity can arise.
long double SysAbsExt(long double x) { return std::fabs(x); }
long double SysArcTan(long double x) { return std::atan(x); }
long double SysCos(long double x) { return CheckedExt(std::cos(x), x); }
long double SysSin(long double x) { return CheckedExt(std::sin(x), x); }
long double SysExp(long double x) { return CheckedExt(std::exp(x), x); }
// Subtracting the part truncated toward zero keeps the sign: -2.75 gives -2.75 - (-2) = -0.75. For
// an infinite x the difference is NaN, which CheckedExt turns into EInvalidOp.
long double SysFrac(long double x) { return CheckedExt(x - std::trunc(x), x); }
// Zero and negative arguments are refused before the call, since std::log would return minus
// infinity or NaN instead of throwing. -0.0 compares equal to 0 and so raises EZeroDivide; a NaN
// fails both tests and comes back as NaN.
long double SysLn(long double x) {
    if (x == 0) throw EZeroDivide("Floating point division by zero");
    if (x < 0) throw EInvalidOp("Invalid floating point operation");
    return std::log(x);
}
int32_t SysRound(long double x) { return ToInt(std::nearbyint(x)); }
int32_t SysTrunc(long double x) { return ToInt(std::trunc(x)); }
// Testing the lowest bit also works for negative values, where a remainder would be -1: -3 & 1 is
// 1.
bool SysOdd(int32_t value) { return (value & 1) != 0; }
long double SysPi() { return std::numbers::pi_v<long double>; }
int32_t SysRandom(int32_t range) { return Random(range); }
void SysRandomize() { Randomize(); }
long double SysSqr(long double x) { return CheckedExt(x * x, x); }
// A NaN and -0.0 are not below zero, so both pass the test and come back from std::sqrt unchanged.
long double SysSqrt(long double x) {
    if (x < 0) throw EInvalidOp("Invalid floating point operation");
    return std::sqrt(x);
}
void SysBeep() { MessageBeep(0xFFFFFFFFu); }
double SysDate() { return Date(); }
int32_t SysDayOfWeek(double date) { return DayOfWeek(date); }
// Decodes into locals first, so an exception from DecodeDate leaves the three variables untouched.
// If a script passes the same variable twice, the later store wins.
void SysBreakUpDate(double date, TRCPUAddress year, TRCPUAddress month, TRCPUAddress day) {
    Word y, m, d;
    DecodeDate(date, y, m, d);
    StoreWord(year, y);
    StoreWord(month, m);
    StoreWord(day, d);
}
void SysBreakUpTime(double time, TRCPUAddress hour, TRCPUAddress min, TRCPUAddress sec, TRCPUAddress msec) {
    Word h, m, s, ms;
    DecodeTime(time, h, m, s, ms);
    StoreWord(hour, h);
    StoreWord(min, m);
    StoreWord(sec, s);
    StoreWord(msec, ms);
}
double SysCreateDate(Word year, Word month, Word day) { return EncodeDate(year, month, day); }
double SysCreateTime(Word hour, Word min, Word sec, Word msec) { return EncodeTime(hour, min, sec, msec); }
double SysNow() { return Now(); }
AnsiString SysQuotedStr(const AnsiString& s, char quote) { return AnsiQuotedStr(s, quote); }
AnsiString SysFormatFloat(const AnsiString& format, long double value) { return FormatFloat(format, value); }

}  // namespace

// Appends these routines to the table and leaves the entries already there in place. Parameters of
// type TRCPUAddress stand for variables that the routine writes to; the others arrive as values. A
// new routine needs both a wrapper above and an entry here.
void AddSysFuncExternals(std::vector<TRCPUExternal>& table) {
    table.insert(table.end(), {
                                  RCPU_EXT_FN("SYSFUNC", "SHOWMESSAGE", SysShowMessage),
                                  RCPU_EXT_FN("SYSFUNC", "INTTOSTR", SysIntToStr),
                                  RCPU_EXT_FN("SYSFUNC", "STRTOINT", SysStrToInt),
                                  RCPU_EXT_FN("SYSFUNC", "STRTOINTDEF", SysStrToIntDef),
                                  RCPU_EXT_FN("SYSFUNC", "STRTOFLOAT", SysStrToFloat),
                                  RCPU_EXT_FN("SYSFUNC", "FLOATTOSTR", SysFloatToStr),
                                  RCPU_EXT_FN("SYSFUNC", "COPY", SysCopy),
                                  RCPU_EXT_FN("SYSFUNC", "DELETE", SysDelete),
                                  RCPU_EXT_FN("SYSFUNC", "INSERT", SysInsert),
                                  RCPU_EXT_FN("SYSFUNC", "LENGTH", SysLength),
                                  RCPU_EXT_FN("SYSFUNC", "POS", SysPos),
                                  RCPU_EXT_FN("SYSFUNC", "COMPARE", SysCompare),
                                  RCPU_EXT_FN("SYSFUNC", "COMPARECASE", SysCompareCase),
                                  RCPU_EXT_FN("SYSFUNC", "TRIM", SysTrim),
                                  RCPU_EXT_FN("SYSFUNC", "TRIMLEFT", SysTrimLeft),
                                  RCPU_EXT_FN("SYSFUNC", "TRIMRIGHT", SysTrimRight),
                                  RCPU_EXT_FN("SYSFUNC", "MAKESTR", SysMakeStr),
                                  RCPU_EXT_FN("SYSFUNC", "UPPERCASE", SysUpperCase),
                                  RCPU_EXT_FN("SYSFUNC", "LOWERCASE", SysLowerCase),
                                  RCPU_EXT_FN("SYSFUNC", "CHR", SysChr),
                                  RCPU_EXT_FN("SYSFUNC", "CURRTOSTR", SysCurrToStr),
                                  RCPU_EXT_FN("SYSFUNC", "STRTOCURR", SysStrToCurr),
                                  RCPU_EXT_FN("SYSFUNC", "DATETIMETOSTR", SysDateTimeToStr),
                                  RCPU_EXT_FN("SYSFUNC", "STRTODATETIME", SysStrToDateTime),
                                  RCPU_EXT_FN("SYSFUNC", "DATETOSTR", SysDateToStr),
                                  RCPU_EXT_FN("SYSFUNC", "STRTODATE", SysStrToDate),
                                  RCPU_EXT_FN("SYSFUNC", "TIMETOSTR", SysTimeToStr),
                                  RCPU_EXT_FN("SYSFUNC", "STRTOTIME", SysStrToTime),
                                  RCPU_EXT_FN("SYSFUNC", "ABS", SysAbs),
                                  RCPU_EXT_FN("SYSFUNC", "ABSEXT", SysAbsExt),
                                  RCPU_EXT_FN("SYSFUNC", "ARCTAN", SysArcTan),
                                  RCPU_EXT_FN("SYSFUNC", "COS", SysCos),
                                  RCPU_EXT_FN("SYSFUNC", "SIN", SysSin),
                                  RCPU_EXT_FN("SYSFUNC", "EXP", SysExp),
                                  RCPU_EXT_FN("SYSFUNC", "FRAC", SysFrac),
                                  RCPU_EXT_FN("SYSFUNC", "LN", SysLn),
                                  RCPU_EXT_FN("SYSFUNC", "ROUND", SysRound),
                                  RCPU_EXT_FN("SYSFUNC", "TRUNC", SysTrunc),
                                  RCPU_EXT_FN("SYSFUNC", "ODD", SysOdd),
                                  RCPU_EXT_FN("SYSFUNC", "PI", SysPi),
                                  RCPU_EXT_FN("SYSFUNC", "RANDOM", SysRandom),
                                  RCPU_EXT_FN("SYSFUNC", "RANDOMIZE", SysRandomize),
                                  RCPU_EXT_FN("SYSFUNC", "SQR", SysSqr),
                                  RCPU_EXT_FN("SYSFUNC", "SQRT", SysSqrt),
                                  RCPU_EXT_FN("SYSFUNC", "BEEP", SysBeep),
                                  RCPU_EXT_FN("SYSFUNC", "DATE", SysDate),
                                  RCPU_EXT_FN("SYSFUNC", "DAYOFWEEK", SysDayOfWeek),
                                  RCPU_EXT_FN("SYSFUNC", "BREAKUPDATE", SysBreakUpDate),
                                  RCPU_EXT_FN("SYSFUNC", "BREAKUPTIME", SysBreakUpTime),
                                  RCPU_EXT_FN("SYSFUNC", "CREATEDATE", SysCreateDate),
                                  RCPU_EXT_FN("SYSFUNC", "CREATETIME", SysCreateTime),
                                  RCPU_EXT_FN("SYSFUNC", "NOW", SysNow),
                                  RCPU_EXT_FN("SYSFUNC", "QUOTEDSTR", SysQuotedStr),
                                  RCPU_EXT_FN("SYSFUNC", "FORMATFLOAT", SysFormatFloat),
                              });
}
