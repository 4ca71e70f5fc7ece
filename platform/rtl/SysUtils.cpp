// Strings, integers and file names of the runtime.
#include "platform/rtl/SysUtils.h"

#include "platform/os/Collation.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Converts integers to and from text, edits, compares and quotes byte strings, and takes file
// names apart. Integer parsing runs through ParseInteger: the Try routines report failure in their
// result, and the StrTo and Def routines call those and either raise EConvertError or return the
// fallback. Public string positions are 1-based with 0 for "not found", while the code inside uses
// 0-based std::string indexes, so the shift by one is made at the edge of the routines. The
// file-name routines share NameStart and ExtensionDot to find where the name and its extension
// begin. Nothing is kept between calls.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// The cast matters where char is signed: without it bytes from 0x80 up, such as those of UTF-8
// letters, would be negative and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDelim(char c) { return c == '/' || c == '\\'; }

[[noreturn]] void InvalidInteger(const AnsiString& s) {
    throw EConvertError("'" + s + "' is not a valid integer value");
}

// Parses an optionally signed decimal or "$"/"0x" hex integer within [minValue, maxValue]
// (hex may also use the full unsigned width of the type, as bit patterns are written that way).
bool ParseInteger(const AnsiString& s, int64_t minValue, int64_t maxValue, uint64_t hexMax, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    // The sign comes before the hex prefix, so "-$10" reads as -16 while "$-10" fails at the '-'.
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Rejects empty text and a lone sign or prefix such as "-" or "$". Blanks are skipped only at
    // the front, so "12 " fails in the digit loop.
    if (i >= s.size()) return false;
    uint64_t magnitude = 0;
    // The largest magnitude allowed. Adding 1 before negating avoids overflow when minValue is
    // INT64_MIN; for INT32_MIN it gives 2147483647 + 1 = 2147483648.
    const uint64_t limit = hex ? hexMax : (negative ? uint64_t(-(minValue + 1)) + 1 : uint64_t(maxValue));
    for (; i < s.size(); ++i) {
        int digit;
        char c = s[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        const unsigned base = hex ? 16 : 10;
        // Tests before multiplying, so magnitude can't wrap. With limit 2147483647 and magnitude
        // 214748364, a next digit 7 passes (2147483640 / 10 = 214748364), but 8 fails because
        // 2147483639 / 10 is 214748363.
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // A hex pattern wider than the signed range wraps into it (FFFFFFFF is -1 as an Integer).
        int64_t value = hexMax == uint64_t(UINT32_MAX) ? int64_t(int32_t(uint32_t(magnitude))) : int64_t(magnitude);
        out = negative ? -value : value;
        return !(negative && value == minValue);
    }
    // Negates in unsigned arithmetic, where wrapping is defined, so a magnitude of 2^63 becomes
    // INT64_MIN without signed overflow.
    out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// Collects digits lowest first and then writes them out in reverse. The do loop runs at least
// once, so 0 gives "0", and 16 places hold all of a 64-bit value. Padding stops at 32 characters
// in total: 0x1F with digits 4 has n = 2 and gets two zeros, "001F".
AnsiString HexDigits(uint64_t value, int digits) {
    static const char hexChars[] = "0123456789ABCDEF";
    char buffer[16];
    int n = 0;
    do {
        buffer[n++] = hexChars[value & 15];
        value >>= 4;
    } while (value != 0);
    AnsiString result;
    if (digits > n) result.assign(std::min(digits, 32) - n, '0');
    while (n > 0) result += buffer[--n];
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Integers

AnsiString IntToStr(int64_t value) { return std::to_string(value); }
AnsiString UIntToStr(uint64_t value) { return std::to_string(value); }

// Going through uint32_t stops sign extension: -1 gives "FFFFFFFF", not sixteen F's.
AnsiString IntToHex(int32_t value, int digits) { return HexDigits(uint32_t(value), digits); }
AnsiString IntToHex(int64_t value, int digits) { return HexDigits(uint64_t(value), digits); }
AnsiString IntToHex(uint32_t value, int digits) { return HexDigits(value, digits); }
AnsiString IntToHex(uint64_t value, int digits) { return HexDigits(value, digits); }

// Parses in 64 bits and narrows only after the range check; value keeps its old content on
// failure.
bool TryStrToInt(const AnsiString& s, int32_t& value) {
    int64_t v;
    if (!ParseInteger(s, INT32_MIN, INT32_MAX, UINT32_MAX, v)) return false;
    value = int32_t(v);
    return true;
}

bool TryStrToInt64(const AnsiString& s, int64_t& value) {
    return ParseInteger(s, INT64_MIN, INT64_MAX, UINT64_MAX, value);
}

// InvalidInteger doesn't return, so v is read only after a successful parse.
int32_t StrToInt(const AnsiString& s) {
    int32_t v;
    if (!TryStrToInt(s, v)) InvalidInteger(s);
    return v;
}

int64_t StrToInt64(const AnsiString& s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) InvalidInteger(s);
    return v;
}

int32_t StrToIntDef(const AnsiString& s, int32_t defaultValue) {
    int32_t v;
    return TryStrToInt(s, v) ? v : defaultValue;
}

int64_t StrToInt64Def(const AnsiString& s, int64_t defaultValue) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : defaultValue;
}

AnsiString BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    return value ? "-1" : "0";
}

// The words must match exactly apart from case, with no blanks around them. Other text is tried as
// a number, where anything but zero is true, so both forms written by BoolToStr read back ("-1" as
// true). On failure value is left alone.
bool TryStrToBool(const AnsiString& s, bool& value) {
    if (SameText(s, "True")) {
        value = true;
        return true;
    }
    if (SameText(s, "False")) {
        value = false;
        return true;
    }
    long double f;
    if (TryStrToFloat(s, f)) {
        value = f != 0;
        return true;
    }
    return false;
}

bool StrToBool(const AnsiString& s) {
    bool v;
    if (!TryStrToBool(s, v)) throw EConvertError("'" + s + "' is not a valid boolean value");
    return v;
}

// ---------------------------------------------------------------------------------------------
// Strings

AnsiString Trim(const AnsiString& s) {
    // The second loop stops at first, so text made only of blanks yields an empty range rather
    // than crossing over.
    size_t first = 0, last = s.size();
    while (first < last && IsBlank(s[first])) ++first;
    while (last > first && IsBlank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

AnsiString TrimLeft(const AnsiString& s) {
    size_t first = 0;
    while (first < s.size() && IsBlank(s[first])) ++first;
    return s.substr(first);
}

AnsiString TrimRight(const AnsiString& s) {
    size_t last = s.size();
    while (last > 0 && IsBlank(s[last - 1])) --last;
    return s.substr(0, last);
}

AnsiString UpperCase(const AnsiString& s) {
    AnsiString r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

AnsiString LowerCase(const AnsiString& s) {
    AnsiString r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

// memcmp compares bytes as unsigned, and its result is reduced to -1 or 1. When one string is a
// prefix of the other the shorter sorts first: "ab" before "abc".
int CompareStr(const AnsiString& a, const AnsiString& b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Letters are folded to upper case, which decides where the characters between 'Z' and 'a' go: '_'
// (95) sorts after every letter, since 'a' counts as 'A' (65).
int CompareText(const AnsiString& a, const AnsiString& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = AsciiUpper(a[i]), y = AsciiUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameStr(const AnsiString& a, const AnsiString& b) { return a == b; }
// Folding never changes the length, so strings of different sizes are rejected without comparing.
bool SameText(const AnsiString& a, const AnsiString& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int Pos(const AnsiString& sub, const AnsiString& s) { return PosEx(sub, s, 1); }

int PosEx(const AnsiString& sub, const AnsiString& s, int offset) {
    // std::string::find reports an empty pattern as found, so that case is caught here to return
    // 0. An offset past the end also gives 0.
    if (sub.empty() || offset < 1 || size_t(offset) > s.size()) return 0;
    const size_t found = s.find(sub, size_t(offset) - 1);
    return found == AnsiString::npos ? 0 : int(found) + 1;
}

int Pos(char c, const AnsiString& s) {
    const size_t found = s.find(c);
    return found == AnsiString::npos ? 0 : int(found) + 1;
}

namespace {
// An index below 1 is moved to 1 without shortening count, so Copy("abc", -2, 2) gives "ab". The
// check on size comes before substr because substr throws when its start is past the end; a count
// that is too long is cut by substr itself.
template <typename S>
S CopyOf(const S& s, int index, int count) {
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > s.size()) return S();
    return s.substr(size_t(index) - 1, size_t(count));
}
}  // namespace

AnsiString Copy(const AnsiString& s, int index, int count) { return CopyOf(s, index, count); }
WideString Copy(const WideString& s, int index, int count) { return CopyOf(s, index, count); }

// Unlike Copy, an index below 1 isn't moved to the start: the string stays unchanged. Erase cuts a
// count that runs past the end.
void Delete(AnsiString& s, int index, int count) {
    if (index < 1 || size_t(index) > s.size() || count <= 0) return;
    s.erase(size_t(index) - 1, size_t(count));
}

// The index is clamped at both ends: below 1 inserts at the front, past the end appends. For "abc"
// and index 9, at is min(8, 3) = 3.
void Insert(const AnsiString& source, AnsiString& s, int index) {
    if (index < 1) index = 1;
    const size_t at = std::min(size_t(index) - 1, s.size());
    s.insert(at, source);
}

// A negative count must not reach the size_t conversion, where it would become a huge length.
AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(size_t(count), c) : AnsiString(); }

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
    const size_t found = s.find_last_of(delimiters);
    return found == AnsiString::npos ? 0 : int(found) + 1;
}

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index) {
    if (index < 1 || size_t(index) > s.size()) return false;
    return delimiters.find(s[size_t(index) - 1]) != AnsiString::npos;
}

// Letters are tested by ASCII range, so accented letters are refused whatever the locale.
bool IsValidIdent(const AnsiString& s) {
    if (s.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(s[0])) return false;
    return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags) {
    // An empty pattern would match at from without moving it on, and the replace-all loop would
    // never end.
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    // Case folding maps byte for byte, so positions in the folded text are positions in s.
    const AnsiString haystack = ignoreCase ? AnsiUpperCase(s) : s;
    // The search runs on the folded copies, but the text between matches is copied from s, so its
    // case survives.
    const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString result;
    size_t from = 0;
    while (true) {
        const size_t found = haystack.find(needle, from);
        if (found == AnsiString::npos) break;
        result.append(s, from, found - from);
        result += newPattern;
        // The search resumes after the match in the source, so inserted text isn't searched again:
        // replacing "a" by "aa" ends, and "aaa" with "aa" replaced by "b" gives "ba".
        from = found + needle.size();
        if (!flags.Contains(rfReplaceAll)) break;
    }
    // Adds the rest after the last match, or the whole text when nothing matched.
    result.append(s, from, AnsiString::npos);
    return result;
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
    AnsiString r;
    r.reserve(s.size() + 2);
    r += quote;
    for (char c : s) {
        r += c;
        if (c == quote) r += quote;
    }
    r += quote;
    return r;
}

AnsiString AnsiExtractQuotedStr(const char*& src, char quote) {
    if (src == nullptr || *src != quote) return AnsiString();
    const char* p = src + 1;
    AnsiString r;
    while (*p) {
        if (*p == quote) {
            // Looking at p[1] is within the text, as *p is a quote and the terminating zero comes
            // later at the earliest. From 'a''b'c the result is a'b and src ends at c.
            if (p[1] == quote) {
                r += quote;
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        r += *p++;
    }
    src = p;
    return r;
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return s;
    // Only a string whose closing quote ends the text is dequoted; "'a'b'" stays as it is.
    AnsiString r;
    size_t i = 1;
    for (; i < s.size(); ++i) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r += quote;
                ++i;
                continue;
            }
            break;
        }
        r += s[i];
    }
    // The loop must have stopped exactly at the last character. In "'a''" the final quote is used
    // up as half of a doubled pair, so i runs to 4 instead of 3 and the text comes back unchanged.
    return i == s.size() - 1 ? r : s;
}

// ---------------------------------------------------------------------------------------------
// File names

AnsiString NormalizePathDelimiters(const AnsiString& path) {
    AnsiString r(path);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    AnsiString r = NormalizePathDelimiters(path);
    // Testing for empty first keeps back() from being called on an empty string; an empty path
    // therefore becomes "/".
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

// Removes all trailing delimiters but keeps the last remaining character, so "a//" becomes "a" and
// "//" becomes "/".
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    AnsiString r = NormalizePathDelimiters(path);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

bool IsPathDelimiter(const AnsiString& s, int index) {
    return index >= 1 && size_t(index) <= s.size() && IsDelim(s[size_t(index) - 1]);
}

namespace {
// 0-based index just past the last delimiter (0 when the name has none).
size_t NameStart(const AnsiString& fileName) {
    const size_t found = fileName.find_last_of("/\\");
    return found == AnsiString::npos ? 0 : found + 1;
}

// 0-based index of the extension's dot within the name part, or npos.
size_t ExtensionDot(const AnsiString& fileName) {
    const size_t start = NameStart(fileName);
    const size_t dot = fileName.find_last_of('.');
    // A dot before the name belongs to a folder: in "dir.x/name" the dot is at 3 and the name
    // starts at 6, so there is no extension. A name that starts with its only dot, like
    // ".profile", is all extension.
    return (dot == AnsiString::npos || dot < start) ? AnsiString::npos : dot;
}
}  // namespace

AnsiString ExtractFilePath(const AnsiString& fileName) {
    return NormalizePathDelimiters(fileName.substr(0, NameStart(fileName)));
}

AnsiString ExtractFileDir(const AnsiString& fileName) {
    AnsiString path = ExtractFilePath(fileName);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

AnsiString ExtractFileName(const AnsiString& fileName) { return fileName.substr(NameStart(fileName)); }

AnsiString ExtractFileExt(const AnsiString& fileName) {
    const size_t dot = ExtensionDot(fileName);
    return dot == AnsiString::npos ? AnsiString() : fileName.substr(dot);
}

// The extension is appended as given, so it must bring its own dot; an empty one removes the old
// extension. A name without an extension simply gains one.
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    const size_t dot = ExtensionDot(fileName);
    const AnsiString base = NormalizePathDelimiters(dot == AnsiString::npos ? fileName : fileName.substr(0, dot));
    return base + extension;
}

AnsiString ExpandFileName(const AnsiString& fileName) {
    // An empty name names no file, not the current folder.
    if (fileName.empty()) return AnsiString();
    AnsiString path = NormalizePathDelimiters(fileName);
    if (path.empty() || path[0] != '/') {
        std::vector<char> buffer(4096);
        // getcwd returns null when it fails, for example when the folder's path doesn't fit the
        // buffer; the root then stands in for it.
        AnsiString cwd = getcwd(buffer.data(), buffer.size()) ? AnsiString(buffer.data()) : AnsiString("/");
        path = IncludeTrailingPathDelimiter(cwd) + path;
    }
    std::vector<AnsiString> parts;
    // The path is absolute from here on, so scanning starts after its leading '/'.
    size_t from = 1;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == AnsiString::npos) to = path.size();
        const AnsiString part = path.substr(from, to - from);
        // ".." removes the folder before it and is ignored at the root: "/../a" gives "/a". Empty
        // parts from doubled or trailing delimiters are dropped along with ".".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    AnsiString result;
    for (const AnsiString& part : parts) result += "/" + part;
    // A name ending in a delimiter names a folder: keep the delimiter.
    if (result.empty() || (path.back() == '/' && path.size() > 1)) result += '/';
    return result;
}
