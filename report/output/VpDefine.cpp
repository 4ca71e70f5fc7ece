/*
 * Supplies small shared services to the report engine: unit factors, the message hook, record
 * copying, named kernel objects, text helpers, colour shading and the choice of a character set.
 * Most functions stand alone; the shared state is the message hook, guarded by a mutex, and the
 * locale override, which has no lock. Message texts are copied out through the hook, and a default
 * charset is resolved from the override or the environment. The kernel-object routines come in
 * pairs, so a handle opened here is given back to the matching close routine.
 */
#include "report/output/VpDefine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/Collation.h"
#include "platform/os/NamedObjects.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

const char* const SNotPrinting = "Invalid method call.  VeroPrinter is not printing.";
const char* const SAlreadyPrinting = "Invalid method call.  VeroPrinter already printing.";

double UnitsFactorOf(TPrintUnits units) {
    switch (units) {
        case unInch: return 1.0;
        case unMM: return 25.4;
        case unCM: return 2.54;
        case unPoint: return 72.0;
        default: return 0.0;
    }
}

// Exact comparison works for factors that came from UnitsFactorOf, since both use the same
// literals. A computed value that is off by a rounding error becomes unUser.
TPrintUnits UnitsOfFactor(double factor) {
    if (factor == 1.0) return unInch;
    if (factor == 25.4) return unMM;
    if (factor == 2.54) return unCM;
    if (factor == 72.0) return unPoint;
    return unUser;
}

void RaiseReportError(const AnsiString& msg) { throw EVeroPrinter(msg); }

namespace {
// The lock, the hook and the override live in function-local statics, so they exist on first use,
// even when called during another unit's static initialisation.
std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}
TMessageTextHook& Hook() {
    static TMessageTextHook hook;
    return hook;
}
uint32_t& LocaleOverride() {
    static uint32_t value = 0;
    return value;
}
}  // namespace

void SetMessageTextHook(TMessageTextHook hook) {
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}

AnsiString MessageText(const AnsiString& text) {
    TMessageTextHook hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        // The hook is copied under the lock and called after its release. It may therefore call
        // MessageText or SetMessageTextHook itself without a deadlock.
        hook = Hook();
    }
    return hook ? hook(text) : text;
}

TVpComponent::TVpComponent(TComponent* AOwner) : TComponent(AOwner) {}

void TVpComponent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVpComponent> d(table);
    d.String("Version", &TVpComponent::GetVersion, &TVpComponent::SetVersion).Stored(false);
}

// Copies field by field, so a field added to TTab has to be added here as well; the same holds for
// TSaveFont below.
void TTab::Assign(const TTab& source) {
    Pos = source.Pos;
    Justify = source.Justify;
    Width = source.Width;
    Margin = source.Margin;
    Left = source.Left;
    Right = source.Right;
    Top = source.Top;
    Bottom = source.Bottom;
    Shade = source.Shade;
}

void TSaveFont::Assign(const TSaveFont& source) {
    // Goes through SetName so that the 60-character limit holds for the copy too.
    SetName(source.Name);
    Color = source.Color;
    Pitch = source.Pitch;
    Size = source.Size;
    Height = source.Height;
    Width = source.Width;
    Ascent = source.Ascent;
    Descent = source.Descent;
    InternalLeading = source.InternalLeading;
    Bold = source.Bold;
    Underline = source.Underline;
    Italic = source.Italic;
    Strikeout = source.Strikeout;
    Subscript = source.Subscript;
    Superscript = source.Superscript;
    Rotation = source.Rotation;
    Align = source.Align;
    Reserved16 = source.Reserved16;
    Reserved32 = source.Reserved32;
    Charset = source.Charset;
}

namespace {
// The manual flag takes effect only when the event is created; an event that already exists keeps
// the reset mode it was made with.
THandle OpenEvent(const AnsiString& name, bool manual) {
    if (name.empty()) return 0;
    if (THandle h = OpenEventA(name)) return h;
    return CreateEventA(name, manual, false);
}
}  // namespace

THandle OpenNamedEvent(const AnsiString& name) { return OpenEvent(name, false); }
THandle OpenNamedManualEvent(const AnsiString& name) { return OpenEvent(name, true); }

THandle OpenNamedMutex(const AnsiString& name) {
    if (name.empty()) return 0;
    if (THandle h = OpenMutexA(name)) return h;
    // The mutex is created without being owned, so the caller still has to wait for it before use.
    return CreateMutexA(name, false);
}

// The size counts only on creation. An existing mapping is returned with the size it was given
// then, which may differ from the one asked for.
THandle OpenSharedBuffer(const AnsiString& name, uint32_t size) {
    if (THandle h = OpenFileMappingA(name)) return h;
    return CreateFileMappingA(name, size);
}

void* MapSharedBuffer(THandle mapping) { return mapping ? MapViewOfFile(mapping) : nullptr; }

// Either argument may be null, so a half-finished setup can be closed too. The view is unmapped
// before its mapping handle is closed.
void CloseSharedBuffer(THandle mapping, void* view) {
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
}

void CloseNamedEvent(THandle handle) {
    if (handle) CloseHandle(handle);
}

void CloseNamedMutex(THandle handle) {
    if (handle) CloseHandle(handle);
}

int CompareTextNoCase(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b); }

int TextPos(const AnsiString& sub, const AnsiString& s) { return Pos(sub, s); }

AnsiString UpperCaseText(const AnsiString& s) { return AnsiUpperCase(s); }

void StreamWriteText(TStream& stream, const AnsiString& s) {
    if (!s.empty()) stream.WriteBuffer(s.data(), static_cast<int32_t>(s.size()));
}

TColor ShadeColor(TColor color, uint8_t percent) {
    // The share of white to mix in. For percent 30 it is 70, so a channel of 0 becomes 70 * 255 /
    // 100 = 178 and one of 255 stays. Capping at 100 keeps the share from going negative.
    const int p = 100 - (percent > 100 ? 100 : percent);
    // System colours are resolved to real RGB values first, as their raw constants have no usable
    // channels.
    const TColorRef rgb = ColorToRGB(color);
    auto mix = [p](int c) { return c + p * (255 - c) / 100; };
    return static_cast<TColor>(
        RGB(uint8_t(mix(GetRValue(rgb))), uint8_t(mix(GetGValue(rgb))), uint8_t(mix(GetBValue(rgb)))));
}

void SetLocaleIdOverride(uint32_t localeId) { LocaleOverride() = localeId; }

namespace {
// The locale identifier of the user's language setting, for the languages the charset table knows.
uint32_t UserLocaleId() {
    if (LocaleOverride() != 0) return LocaleOverride();
    // The first variable that is set and not empty wins, in the order POSIX gives them.
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    AnsiString lang;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v && *v) {
            lang = v;
            break;
        }
    }
    struct Entry {
        const char* prefix;
        uint32_t id;
    };
    // Prefixes are tried in order, so "zh_TW" and "zh_HK" must stand before "zh", which would
    // match them as well. "zh_TW.UTF-8" gives 1028 and "zh_CN.UTF-8" gives 2052.
    static const Entry table[] = {
        {"zh_TW", 1028}, {"zh_HK", 1028}, {"zh", 2052}, {"ar", 1025}, {"cs", 1029}, {"hu", 1038}, {"pl", 1045},
        {"ro", 1048},    {"hr", 1050},    {"sk", 1051}, {"sl", 1060}, {"el", 1032}, {"he", 1037}, {"ja", 1041},
        {"ko", 1042},    {"ru", 1049},    {"th", 1054}, {"tr", 1055}, {"vi", 1066},
    };
    for (const Entry& e : table) {
        if (lang.compare(0, std::strlen(e.prefix), e.prefix) == 0) return e.id;
    }
    return 2057;  // English (United Kingdom)
}
}  // namespace

uint8_t LocaleCharset(int32_t charset) {
    // Only the default charset 1 depends on the locale. With LANG set to "pl_PL.UTF-8" the
    // identifier is 1045 and the answer 238; locales without a case below keep 1.
    if (charset != 1) return static_cast<uint8_t>(charset);
    switch (UserLocaleId()) {
        case 1025: return 178;
        case 1028: return 136;
        case 1029:
        case 1038:
        case 1045:
        case 1048:
        case 1050:
        case 1051:
        case 1060: return 238;
        case 1032: return 161;
        case 1037: return 177;
        case 1041: return 128;
        case 1042: return 129;
        case 1049: return 204;
        case 1054: return 222;
        case 1055: return 162;
        case 1066: return 163;
        case 2052: return 134;
        default: break;
    }
    // The system's single-byte code page is always Windows-1252 here.
    return 1;
}
