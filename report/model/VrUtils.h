// Number and text routines of the report object model: measures compared with a fixed tolerance,
// rectangles and points of doubles, and the text helpers of parameters and expressions.
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

// Two measures closer than this are equal.
constexpr double VeroTolerance = 0.0001;

bool FloatEqual(double a, double b);
bool FloatNotEqual(double a, double b);
bool FloatLess(double a, double b);
bool FloatGreater(double a, double b);
bool FloatLessOrEqual(double a, double b);
bool FloatGreaterOrEqual(double a, double b);
double FloatMin(double a, double b);
double FloatMax(double a, double b);

// A measure of the report model (a position, size or spacing) in the project's units.
using TVeroUnits = double;

struct TVeroRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TVeroPoint {
    double X = 0, Y = 0;
};

TVeroRect MakeRect(double left, double top, double right, double bottom);
TVeroPoint MakePoint(double x, double y);
// Edges count as inside (tolerant comparisons).
bool PointInRect(const TVeroPoint& point, const TVeroRect& rect);
// The overlap of a and b; false when it is empty.
bool IntersectRect(const TVeroRect& a, const TVeroRect& b, TVeroRect& r);

// Even n gives n / 2, odd n gives -(n + 1) / 2.
int32_t DecodeZigZag(uint32_t n);
// Equality ignoring case by the locale comparison when both are non-empty, else exact equality.
bool SameTextLocale(const AnsiString& a, const AnsiString& b);
// Fixed-point text with `digits` decimals, trailing zeros and a trailing "." removed.
AnsiString FloatToStrTrim(double value, int digits);
// Accepts the locale's decimal separator or "."; `defaultValue` for anything unreadable.
double StrToFloatDef(const AnsiString& text, double defaultValue);
// Digits, a leading "-" and the first decimal separator; everything else dropped.
AnsiString NumericText(const AnsiString& text);
// Cuts `text` at its first delimiter outside "<...>": `token` is the trimmed part before it, `text`
// the trimmed rest after it; returns the delimiter, or '\0' when none was found (token := the
// whole trimmed text, text := "").
char SplitAtDelimiter(AnsiString& text, const AnsiString& delimiters, AnsiString& token);
// The text without every "<...>" part.
AnsiString StripBracketed(const AnsiString& text);
// A name with characters other than letters, digits and "_" comes back as "<name>".
AnsiString BracketIfNeeded(const AnsiString& name);
// Takes a leading quoted string (doubled quotes stand for one) off `text` into `token`.
void ExtractQuoted(AnsiString& text, char quote, AnsiString& token);
