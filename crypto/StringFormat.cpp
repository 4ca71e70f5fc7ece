/*
 * Converts bytes to printable text and back through format objects looked up by numeric id.
 * BinToFormat and FormatToBin settle the length, find the format, let it check the input and then
 * hand over to its EncodeText or DecodeText. The lookup goes through one process-wide list behind
 * a mutex, which is seeded with the built-in formats on first use and can be changed by
 * registering others. Related formats share code through the virtual CharTable: lowercase hex
 * reuses the hex routines, XX reuses those of UU, and base64 borrows the hex validity check.
 */
#include "crypto/StringFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Must equal the FormatID of TMIME64Format, or id -1 would find nothing.
constexpr int32_t kDefaultFormatID = 4196;
// A multiple of 3, so a full line is 15 whole groups or 60 characters, and below 64, so the count
// fits in one alphabet character.
constexpr int32_t kMaxLineBytes = 45;

// Position matters: EncodeText indexes the first 16 characters by nibble value, and the rest are
// merely accepted when decoding.
const char kHexTable[] = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
const char kHexLTable[] = "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
const char kMime64Table[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r";
// Zero is written as the backquote at index 0. The space sits at index 64, past the alphabet, so
// it is skipped in input and does not count as a zero.
const char kUUTable[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r";
const char kXXTable[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r";

// strchr also matches the terminator of the table, so a zero byte has to be ruled out first.
bool InTable(const char* table, char c) { return c != '\0' && std::strchr(table, c) != nullptr; }

// Value of C in the first 64 characters of Table, or -1.
int AlphabetValue(const char* table, char c) {
    if (c == '\0') return -1;
    // The limit of 64 keeps the tolerated characters behind the alphabet from getting a value.
    const char* found = static_cast<const char*>(std::memchr(table, c, 64));
    return found ? int(found - table) : -1;
}

// The results must match the positions in kMime64Table. The padding sign gives -1, which
// DecodeText relies on to count it.
int Mime64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The pattern must hold a single %s. Its full length plus that of the argument and a terminator is
// enough for the result.
[[noreturn]] void RaiseFormat(const char* pattern, const AnsiString& argument) {
    std::vector<char> text(std::strlen(pattern) + argument.size() + 1);
    std::snprintf(text.data(), text.size(), pattern, argument.c_str());
    throw EStringFormat(AnsiString(text.data()));
}

// Holds plain pointers and does not own them, so a registered format must outlive its
// registration.
struct TFormatRegistry {
    std::mutex Lock;
    std::vector<const TStringFormat*> Formats;
};

// Takes no lock itself: RegisterStringFormat holds it, and the seeding runs inside a static
// initialiser.
void AddFormat(TFormatRegistry& registry, const TStringFormat* format) {
    if (!format || format->FormatID() == -1) return;
    for (const TStringFormat*& entry : registry.Formats)
        if (entry->FormatID() == format->FormatID()) {
            // Overwrites the slot in place, which keeps one entry per id.
            entry = format;
            return;
        }
    registry.Formats.push_back(format);
}

// Created on first use with the six built-in formats in id order.
TFormatRegistry& Registry() {
    static TFormatRegistry registry;
    // Static initialisation runs the lambda once while concurrent callers wait. It calls AddFormat
    // directly because RegisterStringFormat would enter Registry again during that initialisation.
    static const bool seeded = [] {
        static const TStringFormat copy;
        static const THEXFormat hex;
        static const THEXLFormat hexL;
        static const TMIME64Format mime64;
        static const TUUFormat uu;
        static const TXXFormat xx;
        for (const TStringFormat* format :
             std::initializer_list<const TStringFormat*>{&copy, &hex, &hexL, &mime64, &uu, &xx})
            AddFormat(registry, format);
        return true;
    }();
    (void)seeded;
    return registry;
}

// The lock is already released when the reference is returned, so a format must stay alive until
// conversions using it have ended.
const TStringFormat& FindFormat(int32_t formatID) {
    const TStringFormat* format = GetStringFormat(formatID);
    if (!format) {
        char text[64];
        std::snprintf(text, sizeof text, "String Format \"%d\" not exists.", int(formatID));
        throw EStringFormat(AnsiString(text));
    }
    return *format;
}

}  // namespace

// --- copy format -----------------------------------------------------------------------------

AnsiString TStringFormat::DecodeText(const char* text, int32_t length) const {
    return text && length > 0 ? AnsiString(text, size_t(length)) : AnsiString();
}

AnsiString TStringFormat::EncodeText(const char* bytes, int32_t length) const {
    return bytes && length > 0 ? AnsiString(bytes, size_t(length)) : AnsiString();
}

bool TStringFormat::IsValidText(const char*, int32_t, bool) const { return true; }

// --- HEX and HEXL ----------------------------------------------------------------------------

const char* THEXFormat::CharTable() const { return kHexTable; }
const char* THEXLFormat::CharTable() const { return kHexLTable; }

// Checks characters only, not their number or order. TMIME64Format inherits it and is tested
// against its own table through CharTable.
bool THEXFormat::IsValidText(const char* text, int32_t length, bool forDecoding) const {
    if (!forDecoding) return true;
    const char* table = CharTable();
    for (int32_t i = 0; i < length; ++i)
        if (!InTable(table, text[i])) return false;
    return true;
}

AnsiString THEXFormat::EncodeText(const char* bytes, int32_t length) const {
    AnsiString out;
    if (!bytes || length <= 0) return out;
    const char* digits = CharTable();
    out.reserve(size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        uint8_t b = uint8_t(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Pairs digits, high nibble first, in either case. Separators may stand inside a pair, and a last
// digit without a partner yields no byte.
AnsiString THEXFormat::DecodeText(const char* text, int32_t length) const {
    AnsiString out;
    if (!text || length <= 0) return out;
    bool prefixSeen = false;
    int nibbles = 0;
    uint8_t high = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == 'X' || c == 'x' || c == '$') {
            // The first prefix starts the number afresh: what came before it is discarded.
            if (!prefixSeen) {
                // In "0x4F" the leading 0 would otherwise pair with the 4. Clearing the output and
                // the nibble count makes the result the single byte 4F.
                prefixSeen = true;
                out.clear();
                nibbles = 0;
            }
            continue;
        }
        if (v < 0) continue;
        if (nibbles++ % 2 == 0)
            high = uint8_t(v);
        else
            out += char(high << 4 | v);
    }
    return out;
}

// --- MIME base64 -----------------------------------------------------------------------------

const char* TMIME64Format::CharTable() const { return kMime64Table; }

AnsiString TMIME64Format::EncodeText(const char* bytes, int32_t length) const {
    AnsiString out;
    if (!bytes || length <= 0) return out;
    out.reserve(size_t((length + 2) / 3) * 4);
    for (int32_t i = 0; i < length; i += 3) {
        int32_t n = std::min<int32_t>(3, length - i);
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (n > 1) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) group |= uint8_t(bytes[i + 2]);
        // n bytes fill n + 1 characters and padding takes the rest: the single byte 4D gives
        // indexes 19 and 16, so the text is "TQ==".
        for (int c = 0; c < 4; ++c) out += c <= n ? kMime64Table[(group >> (18 - 6 * c)) & 63] : '=';
    }
    return out;
}

AnsiString TMIME64Format::DecodeText(const char* text, int32_t length) const {
    AnsiString out;
    if (!text || length <= 0) return out;
    AnsiString kept;
    kept.reserve(size_t(length));
    // Filtering comes before grouping, so that line breaks and spaces cannot shift the groups of
    // four. Missing padding is then added: "TQ" becomes "TQ==".
    for (int32_t i = 0; i < length; ++i)
        if (Mime64Value(text[i]) >= 0 || text[i] == '=') kept += text[i];
    while (kept.size() % 4 != 0) kept += '=';
    out.reserve(kept.size() / 4 * 3);
    for (size_t g = 0; g < kept.size(); g += 4) {
        uint32_t group = 0;
        int pads = 0;
        for (int c = 0; c < 4; ++c) {
            // Padding still shifts in six zero bits, which keeps the real bytes at the top of the
            // group. "TQ==" has two pads, so one byte, 4D, comes out.
            int v = Mime64Value(kept[g + c]);
            if (v < 0) {
                v = 0;
                ++pads;
            }
            group = group << 6 | uint32_t(v);
        }
        // Each "=" removes one byte; a group of padding alone gives nothing.
        int n = std::max(0, 3 - pads);
        for (int b = 0; b < n; ++b) out += char(group >> (16 - 8 * b));
    }
    return out;
}

// --- UU and XX -------------------------------------------------------------------------------

const char* TUUFormat::CharTable() const { return kUUTable; }
const char* TXXFormat::CharTable() const { return kXXTable; }

// Writes a count character and then whole groups of four per line, with no line break between
// lines. In UU the single byte 41 becomes "!00``": count 1, two data characters and two zeros as
// filler.
AnsiString TUUFormat::EncodeText(const char* bytes, int32_t length) const {
    AnsiString out;
    if (!bytes || length <= 0) return out;
    const char* table = CharTable();
    for (int32_t line = 0; line < length; line += kMaxLineBytes) {
        int32_t count = std::min(kMaxLineBytes, length - line);
        out += table[count];
        for (int32_t i = 0; i < count; i += 3) {
            uint32_t group = uint32_t(uint8_t(bytes[line + i])) << 16;
            if (i + 1 < count) group |= uint32_t(uint8_t(bytes[line + i + 1])) << 8;
            if (i + 2 < count) group |= uint8_t(bytes[line + i + 2]);
            for (int c = 0; c < 4; ++c) out += table[(group >> (18 - 6 * c)) & 63];
        }
    }
    return out;
}

AnsiString TUUFormat::DecodeText(const char* text, int32_t length) const {
    AnsiString out;
    if (!text || length <= 0) return out;
    const char* table = CharTable();
    int32_t i = 0;
    while (i < length) {
        // Tolerated characters between lines (line breaks, spaces) are skipped, as the validity
        // check allows them.
        if (AlphabetValue(table, text[i]) < 0 && InTable(table, text[i])) {
            ++i;
            continue;
        }
        int count = AlphabetValue(table, text[i++]);
        // IsValidText catches this as well, but DecodeText can be called without it.
        if (count < 0 || count > kMaxLineBytes) RaiseFormat("Input is not an valid %s Format.", FormatName());
        // Characters that carry data, 8 bits per byte over 6 and rounded up: 1 byte needs 2, 45
        // bytes need 60. Filler at the end of a group may therefore be absent.
        int32_t needed = (count * 4 + 2) / 3;
        int32_t read = 0;
        for (int remaining = count; remaining > 0;) {
            uint32_t group = 0;
            for (int c = 0; c < 4; ++c) {
                int v = -1;
                // Skips characters without a value. If the input ends first, v stays -1 and the
                // group is completed with zero bits that do not count as read.
                while (i < length && (v = AlphabetValue(table, text[i++])) < 0) {
                }
                if (v < 0)
                    v = 0;
                else
                    ++read;
                group = group << 6 | uint32_t(v);
            }
            // Stopping at the announced count drops the filler bytes of the last group.
            for (int b = 0; b < 3 && remaining > 0; ++b, --remaining) out += char(group >> (16 - 8 * b));
        }
        // A line cut short before its announced bytes is damaged input, not a shorter result.
        if (read < needed) RaiseFormat("Input is not an valid %s Format.", FormatName());
    }
    return out;
}

// Walks the text as DecodeText would, with announced as the number of data characters the current
// line still owes.
bool TUUFormat::IsValidText(const char* text, int32_t length, bool forDecoding) const {
    if (!forDecoding) return true;
    const char* table = CharTable();
    int32_t announced = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (!InTable(table, c)) return false;
        int v = AlphabetValue(table, c);
        if (v < 0) continue;
        if (announced > 0) {
            --announced;
            continue;
        }
        if (v > kMaxLineBytes) return false;
        // Filler is not included. In "!00``" the count asks for 2 characters, and the two
        // backquotes then pass as lines of length zero.
        announced = (v * 4 + 2) / 3;
    }
    return announced == 0;
}

// --- registry and conversions ----------------------------------------------------------------

void RegisterStringFormat(const TStringFormat* format) {
    TFormatRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    AddFormat(registry, format);
}

// Removes by pointer, not by id, so a format that has since been replaced leaves its successor in
// place. A built-in that was replaced earlier does not come back.
void UnregisterStringFormat(const TStringFormat* format) {
    TFormatRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    std::erase(registry.Formats, format);
}

const TStringFormat* GetStringFormat(int32_t formatID) {
    if (formatID == -1) formatID = kDefaultFormatID;
    TFormatRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    for (const TStringFormat* format : registry.Formats)
        if (format->FormatID() == formatID) return format;
    return nullptr;
}

AnsiString BinToFormat(const char* bytes, int32_t length, int32_t formatID) {
    if (!bytes || formatID == 0) return AnsiString();
    // Data that may contain zero bytes needs an explicit length, since strlen stops at the first
    // one.
    if (length < 0) length = int32_t(std::strlen(bytes));
    if (length == 0) return AnsiString();
    // Looked up after the empty cases, so empty input with an unknown id returns an empty string
    // and does not raise.
    const TStringFormat& format = FindFormat(formatID);
    if (!format.IsValidText(bytes, length, false))
        RaiseFormat("Input can not be convert to %s Format.", format.FormatName());
    return format.EncodeText(bytes, length);
}

AnsiString FormatToBin(const char* text, int32_t length, int32_t formatID) {
    if (!text || formatID == 0) return AnsiString();
    if (length < 0) length = int32_t(std::strlen(text));
    if (length == 0) return AnsiString();
    const TStringFormat& format = FindFormat(formatID);
    // The hex and base64 decoders silently skip characters they do not know, so this check is what
    // turns foreign characters into an exception.
    if (!format.IsValidText(text, length, true)) RaiseFormat("Input is not an valid %s Format.", format.FormatName());
    return format.DecodeText(text, length);
}
