/*
 * Answers questions about the system, the program's version data, the locale and window metrics,
 * and adds small string helpers. Many queries take an index and map it to one field; some answers
 * come from platform calls, others are fixed values, and an unknown index gives 0 or an empty
 * string. Version and processor data are read once and kept, while memory figures are read again
 * on each call. The string helpers include two inverse pairs, one applying a running key and one
 * turning bytes into printable text.
 */
#include "ui/foundation/ELMSysInfo.h"

#include <cstring>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Version.h"

namespace {

constexpr uint32_t kPlatformNT = 2;
constexpr uint32_t kWorkstation = 1;
const char* const kUnknown = "Unknown";

}  // namespace

// The index from ELMOSNameIndex selects from this table; its fixed 3 gives "Windows NT".
const char* const ELMOSNames[7] = {"Windows 95",   "Windows 98", "Windows ME",         "Windows NT",
                                   "Windows 2000", "Windows XP", "Windows .Net Server"};

const TELMVersionFlags& ELMVersionFlags() {
    // Built on the first call and shared by later callers, so the returned reference stays valid
    // until the program exits.
    static const TELMVersionFlags flags;
    return flags;
}

int ELMOSNameIndex() { return 3; }

uint32_t ELMGetVersionField(int Index) {
    // Read on the first call and reused. Platform and workstation kind do not come from it but
    // from the constants above.
    static const TOSVersionInfo v = GetOSVersionInfo();
    switch (Index) {
        case 0: return v.MajorVersion;
        case 1: return v.MinorVersion;
        case 2: return kPlatformNT;
        case 3: return v.BuildNumber;
        case 7: return kWorkstation;
        default: return 0;
    }
}

uint32_t ELMGetMajorVersion() { return ELMGetVersionField(0); }
uint32_t ELMGetMinorVersion() { return ELMGetVersionField(1); }

void ELMGetMemoryStatus(TMemoryStatus& Status) {
    // Clears the caller's record first, so old values cannot survive in it.
    Status = TMemoryStatus{};
    GlobalMemoryStatusEx(Status);
}

uint64_t ELMGetMemoryValue(int Index) {
    // Each call takes its own snapshot, so values fetched by separate calls, such as total and
    // available, may belong to different moments.
    TMemoryStatus s;
    ELMGetMemoryStatus(s);
    switch (Index) {
        case 0: return s.MemoryLoad;
        case 1: return s.TotalPhys;
        case 2: return s.AvailPhys;
        case 3: return s.TotalPageFile;
        case 4: return s.AvailPageFile;
        case 5: return s.TotalVirtual;
        case 6: return s.AvailVirtual;
        default: return 0;
    }
}

AnsiString ELMProcessorTypeName(uint32_t ProcessorType) {
    switch (ProcessorType) {
        case 386: return "Intel 386";
        case 486: return "Intel 486";
        case 586: return "Intel Pentium";
        case 21064: return "Alpha 21064";
        case 2000:
        case 3000:
        // The three numbers share one form: 4000 gives "Mips R4000". Unlisted numbers come back as
        // plain decimal text.
        case 4000: return "Mips R" + IntToStr(ProcessorType);
        default: return IntToStr(ProcessorType);
    }
}

void ELMGetProcessorName(AnsiString& S) { S = GetProcessorInfo().Name; }

uint32_t ELMGetSystemInfo(int Index) {
    static const TProcessorInfo info = GetProcessorInfo();
    switch (Index) {
        case 0:
            if (info.Architecture == "x86_64") return 9;
            if (info.Architecture == "aarch64") return 12;
            // Accepts four-character names such as i386 and i686. Their answer 0 is also what an
            // unsupported Index gives, whereas an unrecognised architecture gives 0xFFFF.
            if (info.Architecture.size() == 4 && info.Architecture[0] == 'i' && info.Architecture.substr(2) == "86")
                return 0;
            return 0xFFFF;
        case 1:
        case 7: return info.PageSize;
        case 5: return info.Count;
        default: return 0;
    }
}

int32_t ELMGetFreeSystemResources(int) { return 100; }

void ELMGetUserName(AnsiString& S) {
    S = GetUserNameA();
    // Callers get a non-empty name even when the system supplies none.
    if (S.empty()) S = kUnknown;
}

void ELMGetComputerName(AnsiString& S) {
    S = GetComputerNameA();
    if (S.empty()) S = kUnknown;
}

int32_t ELMGetColorDepth() { return 32; }

AnsiString ELMGetVersionInfo(const AnsiString& Key) {
    const TVersionInfo& v = GetVersionInfo();
    // A missing field may be a null pointer, from which a string must not be built; it becomes an
    // empty string.
    auto text = [](const char* s) { return s ? AnsiString(s) : AnsiString(); };
    // Keys are compared without regard to case, and a key not listed here gives an empty string.
    if (CompareText(Key, "CompanyName") == 0) return text(v.CompanyName);
    if (CompareText(Key, "FileDescription") == 0) return text(v.FileDescription);
    if (CompareText(Key, "ProductName") == 0) return text(v.ProductName);
    if (CompareText(Key, "ProductVersion") == 0) return text(v.ProductVersion);
    if (CompareText(Key, "FileVersion") == 0) return text(v.FileVersion);
    if (CompareText(Key, "LegalCopyright") == 0) return text(v.LegalCopyright);
    if (CompareText(Key, "InternalName") == 0) return text(v.InternalName);
    return AnsiString();
}

AnsiString ELMGetLocaleString(int Index) {
    const TFormatSettings& f = FormatSettings();
    // Long dates in the locale's picture letters: months as "M", the rest as written.
    AnsiString longDate = f.LongDateFormat;
    // Edits the local copy, leaving the shared format settings alone: "d mmmm yyyy" becomes "d
    // MMMM yyyy".
    for (char& c : longDate)
        if (c == 'm') c = 'M';
    switch (Index) {
        case 0: return "1";
        case 1: return IntToStr(f.CurrencyDecimals);
        case 2: return IntToStr(f.CurrencyFormat);
        case 3: return "2";
        case 4: return "0";
        case 5: return "0";
        case 6: return "1";
        case 7: return "0";
        case 8: return IntToStr(f.NegCurrFormat);
        case 9: return "1";
        case 10: return "1";
        case 11: return f.TimeAMString;
        case 12: return f.TimePMString;
        case 13: return f.CurrencyString;
        case 14: return AnsiString(1, f.DateSeparator);
        case 15: return AnsiString(1, f.DecimalSeparator);
        case 16: return "3;0";
        case 17: return AnsiString(1, f.ListSeparator);
        case 18: return longDate;
        case 19: return AnsiString(1, f.DecimalSeparator);
        case 20: return "3;0";
        case 21: return AnsiString(1, f.ThousandSeparator);
        case 22: return "-";
        case 23: return AnsiString();
        default: return AnsiString();
    }
}

int32_t ELMGetCaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }
int32_t ELMGetBorderWidth() { return GetSystemMetrics(SM_CXFRAME); }
int32_t ELMGetBorderHeight() { return GetSystemMetrics(SM_CYFRAME); }

// The result is the client area placed in screen coordinates, without the frame. With the client
// origin at (100, 120) and a size of 300x200 it is (100, 120, 400, 320); if the client rectangle
// can't be read it is all zeros.
TRect ELMGetWindowBorderRect(uint32_t Window) {
    TRect client;
    if (!GetClientRect(Window, client)) return TRect{};
    TPoint origin{0, 0};
    ClientToScreen(Window, origin);
    return TRect{origin.X, origin.Y, origin.X + client.Width(), origin.Y + client.Height()};
}

bool ELMIsEmptyOrBlank(const AnsiString& S) { return Trim(S).empty(); }

// A negative N cast to size_t would become a huge length, so zero and below give an empty string.
AnsiString ELMFillString(char C, int32_t N) { return N > 0 ? AnsiString(static_cast<size_t>(N), C) : AnsiString(); }

AnsiString ELMTrim(const AnsiString& S) { return Trim(S); }

AnsiString ELMAddBackslash(const AnsiString& S) {
    // The blank test comes first because back() needs a non-empty string. Blank input still gets a
    // backslash, so an empty string becomes a lone one.
    if (!ELMIsEmptyOrBlank(S) && S.back() == '\\') return S;
    return S + "\\";
}

AnsiString ELMRemoveBackslash(const AnsiString& S) {
    // Removes a single backslash; a string that is just one becomes empty.
    if (!S.empty() && S.back() == '\\') return S.substr(0, S.size() - 1);
    return S;
}

namespace {

// XORs each byte with the high byte of a 16-bit running key, then advances the key. With key
// 0x1234, "A" (0x41) becomes 0x53 and the next key is 0xC254. The length is unchanged, and a wrong
// key is not detected.
AnsiString KeyCrypt(const AnsiString& s, uint16_t key, bool encode) {
    AnsiString out(s.size(), '\0');
    uint16_t k = key;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t in = static_cast<uint8_t>(s[i]);
        const uint8_t o = in ^ static_cast<uint8_t>(k >> 8);
        out[i] = static_cast<char>(o);
        // The key is advanced with the encoded byte in both directions; that is what lets decoding
        // follow the same key sequence.
        const uint16_t c = encode ? o : in;
        k = static_cast<uint16_t>((c + k) * 64077u + 88505u);
    }
    return out;
}

}  // namespace

AnsiString ELMKeyEncode(const AnsiString& S, uint16_t Key) { return KeyCrypt(S, Key, true); }
AnsiString ELMKeyDecode(const AnsiString& S, uint16_t Key) { return KeyCrypt(S, Key, false); }

// Packs three bytes into four characters from "0" to "o", behind the original length and a colon.
// "A" is padded with two spaces to 0x412020, whose six-bit parts 16, 18, 0 and 32 give "1:@B0P".
AnsiString ELMToPrintable(const AnsiString& S) {
    AnsiString padded = S;
    while (padded.size() % 3) padded += ' ';
    AnsiString out = IntToStr(static_cast<int64_t>(S.size())) + ":";
    for (size_t i = 0; i < padded.size(); i += 3) {
        const uint32_t v =
            uint32_t(uint8_t(padded[i])) << 16 | uint32_t(uint8_t(padded[i + 1])) << 8 | uint8_t(padded[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += static_cast<char>(48 + ((v >> shift) & 63));
    }
    return out;
}

bool ELMFromPrintable(const AnsiString& Text, AnsiString& S) {
    // S is emptied at once and set again only on success, so it must not be the same object as
    // Text.
    S.clear();
    const size_t colon = Text.find(':');
    // One to nine length digits are accepted, which keeps the number far from overflowing.
    if (colon == AnsiString::npos || colon == 0 || colon > 9) return false;
    uint64_t length = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return false;
        length = length * 10 + uint64_t(Text[i] - '0');
    }
    const size_t digits = Text.size() - colon - 1;
    // Groups must be complete, and the length may fall at most two short of their capacity, the
    // most padding the encoder adds. One group holds 3 bytes, so lengths 1 to 3 pass and 4 fails.
    if (digits % 4 != 0 || length > digits / 4 * 3 || length + 2 < digits / 4 * 3) return false;
    AnsiString out;
    out.reserve(digits / 4 * 3);
    for (size_t i = colon + 1; i < Text.size(); i += 4) {
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            const uint8_t c = static_cast<uint8_t>(Text[i + j]);
            if (c < 48 || c > 111) return false;
            v = v << 6 | uint32_t(c - 48);
        }
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v);
    }
    // Drops the padding spaces, which cannot be told from real ones without the stored length.
    out.resize(length);
    S = std::move(out);
    return true;
}
