/*
 * Keeps an INI file in memory as sections of lines and serves typed reads and writes from that
 * copy. Lookups and changes begin with Refresh, directly or through ReadString and WriteString; it
 * parses the file again only when its time, size or inode differ from those remembered. A change
 * edits FSections and calls Save, which writes the text built by Render and remembers the new
 * stamp. Untouched lines keep their raw text, so comments and spacing survive. Pointers from
 * FindSection and FindValue point into the vectors and hold only until those are refilled or
 * resized.
 */
#include "platform/rtl/IniFiles.h"

#include <sys/stat.h>

#include <memory>

#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The place of a text decides what is special in it: "]" ends a section name, "=" ends a key, and
// a value runs to the end of its line.
enum TNameKind { nkSection, nkKey, nkValue };

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(const AnsiString& s, TNameKind kind) {
    if (s.empty()) return false;
    // Reading trims the edges and takes a leading quote as the start of an encoded text, so such
    // texts would not come back unchanged.
    if (IsSpace(s.front()) || IsSpace(s.back()) || s.front() == '"') return true;
    if (kind == nkKey && (s.front() == '[' || s.front() == ';' || s.front() == '#')) return true;
    for (char c : s) {
        if (IsControl(static_cast<unsigned char>(c))) return true;
        if (kind == nkKey && c == '=') return true;
        if (kind == nkSection && c == ']') return true;
    }
    return false;
}

// The escapes are those DecodeQuoted undoes. The key a=b is written as "a\=b", while the value a=b
// stays bare, because Parse splits an unquoted line at its first "=".
AnsiString Encode(const AnsiString& s, TNameKind kind) {
    if (!NeedsQuotes(s, kind)) return s;
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString out = "\"";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '=': out += "\\="; break;
            case ']': out += "\\]"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (IsControl(u)) {
                    // Always two digits, so a digit that follows in the text is not taken into the
                    // escape: byte 1 becomes \x01.
                    out += "\\x";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text starting at the quote at `pos`; leaves `pos` after the closing quote.
// Answers false when the closing quote is missing.
bool DecodeQuoted(const AnsiString& s, size_t& pos, AnsiString& out) {
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash at the very end has nothing to escape and stays a plain character.
        if (c != '\\' || pos + 1 >= s.size()) {
            out += c;
            continue;
        }
        char e = s[++pos];
        switch (e) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x':
                // s[pos] is the x here, so both digits must still lie within the text; \x41 gives
                // 4 * 16 + 1 = 65. A malformed escape keeps its \x and reading goes on after it.
                if (pos + 2 < s.size() && HexDigit(s[pos + 1]) >= 0 && HexDigit(s[pos + 2]) >= 0) {
                    out += static_cast<char>(HexDigit(s[pos + 1]) * 16 + HexDigit(s[pos + 2]));
                    pos += 2;
                } else {
                    out += "\\x";
                }
                break;
            default: out += e;  // \\ \" \= \] and anything unknown stand for themselves
        }
    }
    return false;
}

AnsiString TrimSpaces(const AnsiString& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A value as read: a whole quoted text is decoded, anything else taken as it is.
AnsiString DecodeValue(const AnsiString& text) {
    AnsiString value = TrimSpaces(text);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        size_t pos = 0;
        AnsiString decoded;
        // The closing quote must be the last character. In "a" and "b" decoding stops after the a,
        // so only the outer quotes are taken off. The same fallback serves "C:\dir\", whose last
        // quote reads as escaped.
        if (DecodeQuoted(value, pos, decoded) && pos == value.size()) return decoded;
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool ParseInteger(const AnsiString& text, int32_t& value) {
    AnsiString s = TrimSpaces(text);
    bool negative = false;
    size_t pos = 0;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) negative = s[pos++] == '-';
    int base = 10;
    if (pos < s.size() && s[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // A bare sign, "$" or "0x" has no digits and is refused, as is an empty text, which is how an
    // absent value leads to the default.
    if (pos >= s.size()) return false;
    uint64_t magnitude = 0;
    for (; pos < s.size(); ++pos) {
        int d = base == 16 ? HexDigit(s[pos]) : (s[pos] >= '0' && s[pos] <= '9' ? s[pos] - '0' : -1);
        if (d < 0) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked after each digit, so the next product starts from at most 32 bits and cannot
        // overflow the 64-bit magnitude.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (base == 10) {
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
        if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
        value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    } else {
        // Hexadecimal covers the whole 32 bits, as the two's complement pattern.
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        // Negated as unsigned, where wrapping is defined: -$FF gives -255.
        if (negative) value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    }
    return true;
}

}  // namespace

// The file is not read here; the first operation loads it through Refresh.
TIniFile::TIniFile(const AnsiString& fileName) : FFileName(NormalizePath(fileName)) {}

TIniFile::~TIniFile() = default;

void TIniFile::Refresh() {
    struct stat st {};
    if (::stat(FFileName.c_str(), &st) != 0) {
        // A missing file counts as empty, not as an error. The one section kept is the unnamed
        // slot that FindSection skips, and the size of -1 cannot match a real file, so one that
        // appears later is read.
        FSections.assign(1, TSection{});
        FLoaded = true;
        FStamp = FSize = -1;
        FInode = 0;
        return;
    }
    int64_t stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The inode is compared too, because a file replaced by renaming, as Save does, can have the
    // same size and a time too close to tell apart.
    if (FLoaded && stamp == FStamp && st.st_size == FSize && st.st_ino == FInode) return;
    AnsiString text;
    try {
        TFileStream stream(FFileName, fmOpenRead | fmShareDenyNone);
        int64_t size = stream.GetSize();
        if (size > INT32_MAX) size = INT32_MAX;
        text.resize(static_cast<size_t>(size));
        text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<int32_t>(size))));
    } catch (const EStreamError&) {
        // An unreadable file reads as empty; writing it will raise.
        text.clear();
    }
    Parse(text);
    FLoaded = true;
    // These come from the stat made before the read, so a change during the read shows up as a
    // newer stamp at the next Refresh.
    FStamp = stamp;
    FSize = st.st_size;
    FInode = st.st_ino;
}

void TIniFile::Parse(const AnsiString& text) {
    // Index 0 takes the lines above the first header, so back() below has a section to add to from
    // the start.
    FSections.assign(1, TSection{});
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == AnsiString::npos) end = text.size();
        AnsiString raw = text.substr(start, end - start);
        start = end + 1;
        // Every carriage return before the line's end belongs to the line ending, so a rewrite, which ends lines
        // with a bare newline, reads back the same values.
        while (!raw.empty() && raw.back() == '\r') raw.pop_back();
        AnsiString line = TrimSpaces(raw);
        if (!line.empty() && line.front() == '[') {
            TSection section;
            section.header = raw;
            size_t pos = 1;
            while (pos < line.size() && IsSpace(line[pos])) ++pos;
            if (pos < line.size() && line[pos] == '"') {
                DecodeQuoted(line, pos, section.name);
            } else {
                // With no closing bracket the rest of the line is the name: [Main reads as Main.
                size_t close = line.find(']', pos);
                section.name = TrimSpaces(line.substr(pos, close == AnsiString::npos ? AnsiString::npos : close - pos));
            }
            FSections.push_back(std::move(section));
            continue;
        }
        TLine entry;
        entry.raw = raw;
        if (!line.empty() && line.front() != ';' && line.front() != '#') {
            size_t pos = 0;
            AnsiString key;
            bool ok = true;
            // Both branches must leave pos on the "=", because the value is taken from pos + 1. A
            // quoted key may itself contain "=", so it is decoded first and the separator is
            // expected after it.
            if (line.front() == '"') {
                ok = DecodeQuoted(line, pos, key);
                while (ok && pos < line.size() && IsSpace(line[pos])) ++pos;
                ok = ok && pos < line.size() && line[pos] == '=';
            } else {
                pos = line.find('=');
                ok = pos != AnsiString::npos;
                if (ok) key = TrimSpaces(line.substr(0, pos));
            }
            if (ok) {
                entry.isValue = true;
                entry.key = key;
                entry.value = DecodeValue(line.substr(pos + 1));
            }
        }
        // Blank lines, comments and lines without a usable key are stored too, with isValue false,
        // so a rewrite does not lose them.
        FSections.back().lines.push_back(std::move(entry));
    }
}

AnsiString TIniFile::Render() const {
    AnsiString text;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TSection& section = FSections[i];
        // The unnamed first section has no header to write. A section added in memory has an empty
        // header and gets one from its name; one read from the file repeats its own.
        if (i > 0)
            text += section.header.empty() ? '[' + Encode(section.name, nkSection) + "]\n" : section.header + "\n";
        // Blank lines have an empty raw text as well, so isValue is needed to tell them from
        // changed values. A value as parsed has at least "=" in its raw text and is repeated
        // exactly.
        for (const TLine& line : section.lines)
            text += line.raw.empty() && line.isValue
                        ? Encode(line.key, nkKey) + "=" + Encode(line.value, nkValue) + "\n"
                        : line.raw + "\n";
    }
    return text;
}

void TIniFile::Save() {
    AnsiString text = Render();
    AnsiString folder = ExtractFileDir(FFileName);
    // The temporary file goes into the target's folder, because a rename replaces a file in one
    // step only within one file system.
    AnsiString temp = GetTempFileName(folder.empty() ? AnsiString(".") : folder, ".ini");
    bool ok = !temp.empty();
    if (ok) {
        try {
            TFileStream stream(temp, fmCreate);
            stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        } catch (const EStreamError&) {
            ok = false;
        }
        // The replacement keeps the permissions of the file it replaces.
        struct stat old {};
        // The mask keeps the permission bits and drops the file type that st_mode also holds. A
        // new file has nothing to copy from.
        if (ok && ::stat(FFileName.c_str(), &old) == 0) ::chmod(temp.c_str(), old.st_mode & 07777);
        ok = ok && RenameFile(temp, FFileName);
        if (!ok) DeleteFile(temp);
    }
    if (!ok) throw EIniFileException("Unable to write to " + FFileName);
    struct stat st {};
    // Remembering the file just written spares the next Refresh a parse of what FSections already
    // holds.
    if (::stat(FFileName.c_str(), &st) == 0) {
        FStamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        FSize = st.st_size;
        FInode = st.st_ino;
    }
}

// Starts at 1, so lines above the first header are not found even under an empty name. Of several
// sections with the same name the first is used.
TIniFile::TSection* TIniFile::FindSection(const AnsiString& name) {
    for (size_t i = 1; i < FSections.size(); ++i)
        if (AnsiSameText(FSections[i].name, name)) return &FSections[i];
    return nullptr;
}

// Accepts null, so the result of FindSection can be passed straight in and a missing section reads
// as a missing value. The first of repeated keys counts.
TIniFile::TLine* TIniFile::FindValue(TSection* section, const AnsiString& ident) {
    if (section == nullptr) return nullptr;
    for (TLine& line : section->lines)
        if (line.isValue && AnsiSameText(line.key, ident)) return &line;
    return nullptr;
}

bool TIniFile::SectionExists(const AnsiString& section) {
    Refresh();
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
    Refresh();
    return FindValue(FindSection(section), ident) != nullptr;
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue) {
    Refresh();
    TLine* line = FindValue(FindSection(section), ident);
    return line != nullptr ? line->value : defaultValue;
}

// Adds the section and key when missing, and saves even when the value is the same as before. An
// existing key keeps its spelling from the file.
void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    Refresh();
    TSection* target = FindSection(section);
    if (target == nullptr) {
        FSections.push_back(TSection{section, AnsiString(), {}});
        target = &FSections.back();
    }
    TLine* line = FindValue(target, ident);
    if (line == nullptr) {
        // New values go after the section's last value, before trailing blank lines and comments.
        size_t at = target->lines.size();
        while (at > 0 && !target->lines[at - 1].isValue) --at;
        // After a=1, a comment and a blank line, at stops at 1 and the new value lands right below
        // a=1. A section without values gets it at the top. The pointer comes from insert because
        // the insertion may move the lines.
        line = &*target->lines.insert(target->lines.begin() + static_cast<ptrdiff_t>(at), TLine{});
        line->isValue = true;
        line->key = ident;
    }
    // Otherwise Render would repeat the old line and the new value would not reach the file.
    line->raw.clear();
    line->value = value;
    Save();
}

int32_t TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int32_t defaultValue) {
    int32_t value;
    return ParseInteger(ReadString(section, ident, AnsiString()), value) ? value : defaultValue;
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int32_t value) {
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) {
    // The default passes through as 1 or 0, so a text that is not an integer, such as "yes", also
    // gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue) {
    double value;
    return TryStrToFloat(ReadString(section, ident, AnsiString()), value) ? value : defaultValue;
}

void TIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

namespace {
// The date and time readers share this: an EConvertError from convert becomes the default, while
// other exceptions pass through.
template <class F>
TDateTime ReadDateText(const AnsiString& text, TDateTime defaultValue, F convert) {
    if (text.empty()) return defaultValue;
    try {
        return convert(text);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}
}  // namespace

TDateTime TIniFile::ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue) {
    return ReadDateText(ReadString(section, ident, AnsiString()), defaultValue,
                        [](const AnsiString& s) { return StrToDate(s); });
}

void TIniFile::WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, DateToStr(value));
}

TDateTime TIniFile::ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue) {
    return ReadDateText(ReadString(section, ident, AnsiString()), defaultValue,
                        [](const AnsiString& s) { return StrToTime(s); });
}

void TIniFile::WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, TimeToStr(value));
}

TDateTime TIniFile::ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue) {
    return ReadDateText(ReadString(section, ident, AnsiString()), defaultValue,
                        [](const AnsiString& s) { return StrToDateTime(s); });
}

void TIniFile::WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

int32_t TIniFile::ReadBinaryStream(const AnsiString& section, const AnsiString& ident, TStream& value) {
    AnsiString text = ReadString(section, ident, AnsiString());
    if (text.size() % 2 != 0) return 0;
    AnsiString bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        // Bytes are gathered first and written at the end, so a bad digit leaves the stream
        // untouched.
        if (hi < 0 || lo < 0) return 0;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    if (bytes.size() > INT32_MAX) return 0;
    value.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return static_cast<int32_t>(bytes.size());
}

void TIniFile::WriteBinaryStream(const AnsiString& section, const AnsiString& ident, TStream& value) {
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString text;
    uint8_t buffer[4096];
    for (;;) {
        int32_t n = value.Read(buffer, sizeof buffer);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            // High digit first, as ReadBinaryStream expects: byte 26 becomes 1A.
            text += kHex[buffer[i] >> 4];
            text += kHex[buffer[i] & 15];
        }
    }
    WriteString(section, ident, text);
}

// An unknown section leaves strings empty, not as it was. Keys are added decoded and in file
// order.
void TIniFile::ReadSection(const AnsiString& section, TStrings& strings) {
    Refresh();
    strings.BeginUpdate();
    strings.Clear();
    if (TSection* s = FindSection(section))
        for (const TLine& line : s->lines)
            if (line.isValue) strings.Add(line.key);
    strings.EndUpdate();
}

void TIniFile::ReadSections(TStrings& strings) {
    Refresh();
    strings.BeginUpdate();
    strings.Clear();
    for (size_t i = 1; i < FSections.size(); ++i) strings.Add(FSections[i].name);
    strings.EndUpdate();
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings& strings) {
    Refresh();
    strings.BeginUpdate();
    strings.Clear();
    if (TSection* s = FindSection(section))
        for (const TLine& line : s->lines)
            if (line.isValue) strings.Add(line.key + "=" + line.value);
    strings.EndUpdate();
}

void TIniFile::EraseSection(const AnsiString& section) {
    Refresh();
    bool erased = false;
    // Runs backwards so that an erasure does not shift the sections still to be visited, and ends
    // at 1 to keep the unnamed one. Each section of the name goes, comments included; otherwise a
    // later duplicate would come into view.
    for (size_t i = FSections.size(); i-- > 1;) {
        if (AnsiSameText(FSections[i].name, section)) {
            FSections.erase(FSections.begin() + static_cast<ptrdiff_t>(i));
            erased = true;
        }
    }
    if (erased) Save();
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    Refresh();
    TSection* s = FindSection(section);
    if (s == nullptr) return;
    bool erased = false;
    // Repeated entries of the key go as well, since the next one would otherwise take the place of
    // the first.
    for (size_t i = s->lines.size(); i-- > 0;) {
        if (s->lines[i].isValue && AnsiSameText(s->lines[i].key, ident)) {
            s->lines.erase(s->lines.begin() + static_cast<ptrdiff_t>(i));
            erased = true;
        }
    }
    // When nothing matched, the file is neither rewritten nor created.
    if (erased) Save();
}

void TIniFile::AddSection(const AnsiString& section) {
    Refresh();
    if (FindSection(section) != nullptr) return;
    FSections.push_back(TSection{section, AnsiString(), {}});
    Save();
}
