/*
 * Compares measures with a shared tolerance, builds and intersects rectangles, and cuts, cleans
 * and converts short texts. The ordering tests build on FloatLess and FloatGreater, and the
 * rectangle tests build on those, so a change to the tolerance reaches them all. Nothing is kept
 * between calls. StrToFloatDef and NumericText read the current decimal separator on each call.
 */
#include "report/model/VrUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/os/Collation.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

bool FloatEqual(double a, double b) { return std::fabs(a - b) <= VeroTolerance; }
bool FloatNotEqual(double a, double b) { return !FloatEqual(a, b); }
bool FloatLess(double a, double b) { return b - a >= VeroTolerance; }
bool FloatGreater(double a, double b) { return a - b >= VeroTolerance; }
bool FloatLessOrEqual(double a, double b) { return !FloatGreater(a, b); }
bool FloatGreaterOrEqual(double a, double b) { return !FloatLess(a, b); }
// FloatMin and FloatMax compare exactly, without the tolerance, so the result is the true extreme
// even for nearly equal measures.
double FloatMin(double a, double b) { return b > a ? a : b; }
double FloatMax(double a, double b) { return b < a ? a : b; }

TVeroRect MakeRect(double left, double top, double right, double bottom) { return TVeroRect{left, top, right, bottom}; }
TVeroPoint MakePoint(double x, double y) { return TVeroPoint{x, y}; }

// A point 0.00005 to the left of the rectangle still counts as inside, because the difference is
// under the tolerance.
bool PointInRect(const TVeroPoint& p, const TVeroRect& r) {
    return FloatLessOrEqual(r.Left, p.X) && FloatGreaterOrEqual(r.Right, p.X) && FloatLessOrEqual(r.Top, p.Y) &&
           FloatGreaterOrEqual(r.Bottom, p.Y);
}

// r is filled in even when the result is false, and its right edge may then lie left of its left
// edge. Rectangles that only touch return true: 0 to 1 and 1 to 2 give a strip from 1 to 1.
bool IntersectRect(const TVeroRect& a, const TVeroRect& b, TVeroRect& r) {
    r = TVeroRect{FloatMax(a.Left, b.Left), FloatMax(a.Top, b.Top), FloatMin(a.Right, b.Right),
                  FloatMin(a.Bottom, b.Bottom)};
    return FloatGreaterOrEqual(r.Right, r.Left) && FloatGreaterOrEqual(r.Bottom, r.Top);
}

int32_t DecodeZigZag(uint32_t n) {
    if ((n & 1) == 0) return static_cast<int32_t>(n / 2);
    // Subtracting 1 after the negation keeps the largest input in range: 0xFFFFFFFF gives
    // -2147483647 - 1, the lowest int32_t. A small case: 3 gives -1 - 1 = -2.
    return -static_cast<int32_t>((n - 1) / 2) - 1;
}

bool SameTextLocale(const AnsiString& a, const AnsiString& b) {
    if (!a.empty() && !b.empty()) return AnsiCompareText(a, b) == 0;
    return a == b;
}

AnsiString FloatToStrTrim(double value, int digits) {
    AnsiString s = FloatToStrF(value, ffFixed, 15, digits);
    // Zeros are removed only after a point, so "100" stays whole while "2.00" becomes "2".
    if (s.find('.') != AnsiString::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

double StrToFloatDef(const AnsiString& text, double defaultValue) {
    AnsiString s = text;
    const char sep = FormatSettings().DecimalSeparator;
    if (sep != '.') {
        const size_t at = s.find(sep);
        if (at != AnsiString::npos) s[at] = '.';
    }
    // Parsing uses a fixed point, so with a comma as separator both "1,5" and "1.5" give 1.5.
    TFormatSettings settings = DefaultFormatSettings();
    settings.DecimalSeparator = '.';
    double value = 0;
    if (!TryStrToFloat(s, value, settings)) return defaultValue;
    return value;
}

AnsiString NumericText(const AnsiString& text) {
    const char sep = FormatSettings().DecimalSeparator;
    AnsiString result;
    bool sepSeen = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // A minus counts only while nothing has been kept: "$-12" gives "-12", but "1-2" gives
            // "12".
            result += c;
        } else if (c == '-' && result.empty()) {
            result += c;
        } else if (c == sep && !sepSeen) {
            result += c;
            sepSeen = true;
        }
    }
    return result;
}

// With ";" as delimiter, "<a;b>; c" gives the token "<a;b>" and leaves "c". A "<" that is never
// closed hides the delimiters after it.
char SplitAtDelimiter(AnsiString& text, const AnsiString& delimiters, AnsiString& token) {
    bool inBracket = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inBracket) {
            if (c == '>') inBracket = false;
            continue;
        }
        if (c == '<') {
            inBracket = true;
            continue;
        }
        if (delimiters.find(c) != AnsiString::npos) {
            // The token is cut first, because the next statement overwrites the text that i refers
            // to.
            token = Trim(text.substr(0, i));
            text = Trim(text.substr(i + 1));
            return c;
        }
    }
    token = Trim(text);
    text.clear();
    return '\0';
}

// An unclosed "<" drops the rest of the text; a ">" outside brackets is kept.
AnsiString StripBracketed(const AnsiString& text) {
    AnsiString result;
    bool inBracket = false;
    for (char c : text) {
        if (inBracket) {
            if (c == '>') inBracket = false;
        } else if (c == '<') {
            inBracket = true;
        } else {
            result += c;
        }
    }
    return result;
}

AnsiString BracketIfNeeded(const AnsiString& name) {
    if (!name.empty() && name[0] == '<') return name;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) return "<" + name + ">";
    }
    return name;
}

// With no leading quote, text is untouched and token is empty. 'It''s' x gives the token It's and
// leaves x; an unclosed quote takes everything to the end.
void ExtractQuoted(AnsiString& text, char quote, AnsiString& token) {
    token.clear();
    if (text.empty() || text[0] != quote) return;
    size_t i = 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                token += quote;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        token += text[i++];
    }
    text = Trim(text.substr(std::min(i, text.size())));
}
