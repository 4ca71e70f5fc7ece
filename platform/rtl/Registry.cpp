/*
 * Keeps registry keys and typed values as sections and lines of an INI file. A key path is
 * resolved against FCurrentPath, turned into a section name by SectionOf and looked up through
 * FIni; values are written by Store as tagged text and read back by Fetch, which the typed readers
 * then check and convert. The root, the access mask and the current path are state shared by these
 * calls, so opening a key decides where later reads and writes go. TRegIniFile reuses this by
 * switching the current path for one action and then putting it back.
 */
#include "platform/rtl/Registry.h"

#include <cstring>
#include <vector>

#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The null result marks an unknown root. SetRootKey refuses such a root, which lets SectionOf
// build a string from the name without a check.
const char* RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return "HKEY_USERS";
        case HKEY_PERFORMANCE_DATA: return "HKEY_PERFORMANCE_DATA";
        case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
        case HKEY_DYN_DATA: return "HKEY_DYN_DATA";
        default: return nullptr;
    }
}

// Splits a key path at "\" and drops empty parts, so "a\\b\" and "a\b" name the same key.
std::vector<AnsiString> SplitPath(const AnsiString& path) {
    std::vector<AnsiString> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == AnsiString::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        // Steps past the separator, or past the end when none is left, which ends the loop: for
        // "a\b" start runs 0, 2, 4, and 4 exceeds the size 3.
        start = end + 1;
    }
    return parts;
}

// An empty list gives "", which stands for the root itself.
AnsiString JoinPath(const std::vector<AnsiString>& parts) {
    AnsiString path;
    for (const AnsiString& part : parts) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

// Whether `section` lies at or below `prefix` (ignoring case); `rest` receives what follows.
bool UnderSection(const AnsiString& section, const AnsiString& prefix, AnsiString& rest) {
    if (section.size() < prefix.size() || !AnsiSameText(section.substr(0, prefix.size()), prefix)) return false;
    if (section.size() == prefix.size()) {
        rest.clear();
        return true;
    }
    // The prefix has to end at a separator, or "Soft" would count as an ancestor of "Software".
    if (section[prefix.size()] != '\\') return false;
    rest = section.substr(prefix.size() + 1);
    return true;
}

[[noreturn]] void ReadError(const AnsiString& name) {
    throw ERegistryException("Invalid data type for '" + StoredBytesText(name) + "'");
}

[[noreturn]] void GetDataError(const AnsiString& name) {
    throw ERegistryException("Failed to get data for '" + StoredBytesText(name) + "'");
}

[[noreturn]] void SetDataError(const AnsiString& name) {
    throw ERegistryException("Failed to set data for '" + StoredBytesText(name) + "'");
}

// Writes the high half of a byte first, so 0x1F becomes "1F". The size must not be negative, as it
// is converted to an unsigned length for the reservation.
AnsiString ToHex(const void* buffer, int32_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(buffer);
    AnsiString text;
    text.reserve(static_cast<size_t>(size) * 2);
    for (int32_t i = 0; i < size; ++i) {
        text += kHex[p[i] >> 4];
        text += kHex[p[i] & 15];
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Fails on an odd length or a character that is no hexadecimal digit, and `bytes` may then hold
// the part decoded so far. "1F" gives 1 * 16 + 15 = 31; an empty text succeeds with no bytes.
bool FromHex(const AnsiString& text, AnsiString& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

TRegistry::TRegistry(uint32_t access) : FStoreFileName(GetSettingsFolder() + "/registry.ini"), FAccess(access) {
    // Created in the body because FIni is declared before FStoreFileName: in the initializer list
    // it would be built before the name was set.
    FIni = std::make_unique<TIniFile>(FStoreFileName);
}

// Defined here, where TIniFile is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY value) {
    // Checked before anything changes, so a refused root leaves the old root and the open key in
    // place.
    if (RootName(value) == nullptr) throw ERegistryException("Invalid registry root key");
    FRootKey = value;
    CloseKey();
}

AnsiString TRegistry::SectionOf(const AnsiString& path) const {
    AnsiString section = RootName(FRootKey);
    if (!path.empty()) section += "\\" + path;
    return section;
}

// With "A\B" open, "C" gives "A\B\C", "\C" gives "C" and "" gives "A\B". Since both sides pass
// through SplitPath, the result has no leading, trailing or doubled separators, which the prefix
// comparison in UnderSection depends on.
AnsiString TRegistry::ResolvePath(const AnsiString& key) const {
    std::vector<AnsiString> parts;
    if (key.empty() || key[0] != '\\') parts = SplitPath(FCurrentPath);
    for (AnsiString& part : SplitPath(key)) parts.push_back(std::move(part));
    return JoinPath(parts);
}

// Scans the section names because a key may have no section of its own: "[HKEY_CURRENT_USER\A\B]"
// alone makes both "A" and "A\B" exist.
bool TRegistry::SectionTreeExists(const AnsiString& path) {
    if (path.empty()) return true;  // a root always exists
    TStringList sections;
    FIni->ReadSections(sections);
    AnsiString prefix = SectionOf(path), rest;
    for (int i = 0; i < sections.GetCount(); ++i)
        if (UnderSection(sections.Get(i), prefix, rest)) return true;
    return false;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    AnsiString path = ResolvePath(key);
    if (!SectionTreeExists(path)) {
        if (!canCreate || !CanCreate()) return false;
        try {
            ForceDirectories(ExtractFileDir(FStoreFileName));
            // One section is enough for a deep path, since the keys above it exist through it.
            FIni->AddSection(SectionOf(path));
        } catch (const EIniFileException&) {
            return false;
        }
    }
    // Reached only when the key exists or was just added, so a failed open leaves the previous key
    // current.
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    AnsiString path = ResolvePath(key);
    if (!SectionTreeExists(path)) return false;
    // KEY_READ has neither write bit (0x20019 & 0x0002 and 0x20019 & 0x0004 are both 0), so Store
    // raises and DeleteKey answers false from here on. The mask belongs to the object, not to the
    // key: CloseKey does not bring the old one back.
    FAccess = KEY_READ;
    FCurrentPath = path;
    return true;
}

void TRegistry::CloseKey() { FCurrentPath.clear(); }

// Borrows OpenKey to do the work and then restores the path, so the current key does not move. A
// key that already exists counts as success; failure is reported by the exception, not by the
// result.
bool TRegistry::CreateKey(const AnsiString& key) {
    AnsiString saved = FCurrentPath;
    bool ok = OpenKey(key, true);
    FCurrentPath = saved;
    if (!ok) throw ERegistryException("Failed to create key " + key);
    return true;
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    AnsiString path = ResolvePath(key);
    // An empty path is the root, which would match every section under it, so it is refused.
    if (path.empty() || !CanWrite()) return false;
    TStringList sections;
    // The names are copied into a list first, so erasing sections does not disturb the loop over
    // them.
    FIni->ReadSections(sections);
    AnsiString prefix = SectionOf(path), rest;
    bool found = false;
    for (int i = 0; i < sections.GetCount(); ++i) {
        if (UnderSection(sections.Get(i), prefix, rest)) {
            try {
                FIni->EraseSection(sections.Get(i));
            } catch (const EIniFileException&) {
                return false;
            }
            found = true;
        }
    }
    // A key that was open is gone: go back to its nearest remaining ancestor, the root.
    AnsiString currentRest;
    // Also true when the open key lies deeper than the deleted one, as with "A\B" open while "A"
    // is deleted.
    if (found && UnderSection(SectionOf(FCurrentPath), prefix, currentRest)) FCurrentPath.clear();
    return found;
}

bool TRegistry::KeyExists(const AnsiString& key) { return SectionTreeExists(ResolvePath(key)); }

bool TRegistry::HasSubKeys() {
    TStringList names;
    GetKeyNames(names);
    return names.GetCount() > 0;
}

void TRegistry::GetKeyNames(TStrings& strings) {
    TStringList sections;
    FIni->ReadSections(sections);
    AnsiString prefix = SectionOf(FCurrentPath), rest;
    TStringList names;
    names.SetSorted(true);  // case-insensitive, duplicates ignored
    strings.BeginUpdate();
    strings.Clear();
    for (int i = 0; i < sections.GetCount(); ++i) {
        // An empty rest is the current key's own section, not a child.
        if (!UnderSection(sections.Get(i), prefix, rest) || rest.empty()) continue;
        // Keeps the first part only: "A\B\C" gives "A", and without a separator find returns npos
        // and the whole rest is taken.
        AnsiString child = rest.substr(0, rest.find('\\'));
        int index;
        // Sections "A\B" and "A\C" both give "A", so `names` filters repeats while `strings` is
        // filled in the order the sections are listed.
        if (!names.Find(child, index)) {
            names.Add(child);
            strings.Add(child);
        }
    }
    strings.EndUpdate();
}

void TRegistry::GetValueNames(TStrings& strings) { FIni->ReadSection(SectionOf(FCurrentPath), strings); }

bool TRegistry::Fetch(const AnsiString& name, TRegDataType& type, AnsiString& data) {
    AnsiString section = SectionOf(FCurrentPath);
    // Asked separately because the "" default of ReadString could not tell a missing value from an
    // empty one.
    if (!FIni->ValueExists(section, name)) return false;
    AnsiString text = FIni->ReadString(section, name, AnsiString());
    struct TTag {
        const char* prefix;
        TRegDataType type;
    };
    static const TTag kTags[] = {
        {"sz:", rdString}, {"expand:", rdExpandString}, {"dword:", rdInteger}, {"hex:", rdBinary}};
    for (const TTag& tag : kTags) {
        size_t n = std::strlen(tag.prefix);
        // Only the first tag is removed: "dword:-5" gives rdInteger and "-5", while "sz:hex:1F"
        // gives the text "hex:1F".
        if (text.compare(0, n, tag.prefix) == 0) {
            type = tag.type;
            data = text.substr(n);
            return true;
        }
    }
    type = rdString;
    data = text;
    return true;
}

// Every typed writer ends here, so the access check and the translation of INI file errors into
// ERegistryException are in one place.
void TRegistry::Store(const AnsiString& name, const AnsiString& typedValue) {
    if (!CanWrite()) SetDataError(name);
    try {
        ForceDirectories(ExtractFileDir(FStoreFileName));
        FIni->WriteString(SectionOf(FCurrentPath), name, typedValue);
    } catch (const EIniFileException&) {
        SetDataError(name);
    }
}

bool TRegistry::ValueExists(const AnsiString& name) { return FIni->ValueExists(SectionOf(FCurrentPath), name); }

bool TRegistry::DeleteValue(const AnsiString& name) {
    if (!CanWrite() || !ValueExists(name)) return false;
    try {
        FIni->DeleteKey(SectionOf(FCurrentPath), name);
    } catch (const EIniFileException&) {
        return false;
    }
    return true;
}

// Goes by the tag alone: a "dword:" line with unreadable digits still answers rdInteger.
TRegDataType TRegistry::GetDataType(const AnsiString& name) {
    TRegDataType type;
    AnsiString data;
    return Fetch(name, type, data) ? type : rdUnknown;
}

// Worked out from the tag and the text length without decoding: "hex:1F2A" gives 4 / 2 = 2, and
// the text "abc" gives 3 + 1 = 4.
int32_t TRegistry::GetDataSize(const AnsiString& name) {
    TRegDataType type;
    AnsiString data;
    if (!Fetch(name, type, data)) return -1;
    switch (type) {
        case rdInteger: return 4;
        case rdBinary: return static_cast<int32_t>(data.size() / 2);
        default: return static_cast<int32_t>(data.size()) + 1;
    }
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
    TRegDataType type;
    AnsiString data;
    if (!Fetch(name, type, data)) return AnsiString();
    if (type != rdString && type != rdExpandString) ReadError(name);
    return data;
}

// The tag is needed even for plain text: without it, a text starting with "dword:" would come back
// from Fetch as an integer.
void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) { Store(name, "sz:" + value); }

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) { Store(name, "expand:" + value); }

int32_t TRegistry::ReadInteger(const AnsiString& name) {
    TRegDataType type;
    AnsiString data;
    if (!Fetch(name, type, data)) GetDataError(name);
    int32_t value;
    // A value tagged as an integer whose text does not parse is reported like one of another type.
    if (type != rdInteger || !TryStrToInt(data, value)) ReadError(name);
    return value;
}

bool TRegistry::TryReadInteger(const AnsiString& name, int32_t& value) {
    TRegDataType type;
    AnsiString data;
    // Parsed into a local so that the caller's value survives a failure; TRegIniFile::ReadInteger
    // keeps its default that way.
    int32_t read;
    if (!Fetch(name, type, data) || type != rdInteger || !TryStrToInt(data, read)) return false;
    value = read;
    return true;
}

void TRegistry::WriteInteger(const AnsiString& name, int32_t value) { Store(name, "dword:" + IntToStr(value)); }

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const AnsiString& name) {
    double value;
    // A longer value already raises inside ReadBinaryData, so this test catches the shorter ones,
    // which would leave part of `value` unset.
    if (ReadBinaryData(name, &value, sizeof value) != sizeof value) ReadError(name);
    return value;
}

// Stores the bytes as they lie in memory, so the digits follow the machine's byte order: on a
// little-endian one 1.0 is "000000000000F03F".
void TRegistry::WriteFloat(const AnsiString& name, double value) { WriteBinaryData(name, &value, sizeof value); }

int32_t TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int32_t bufferSize) {
    TRegDataType type;
    AnsiString data, bytes;
    if (!Fetch(name, type, data)) GetDataError(name);
    if (type != rdBinary || !FromHex(data, bytes)) ReadError(name);
    // Compared as signed 64-bit numbers, so a negative bufferSize refuses even an empty value
    // instead of turning into a huge unsigned limit. Nothing has been copied yet when this raises.
    if (static_cast<int64_t>(bytes.size()) > bufferSize) GetDataError(name);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<int32_t>(bytes.size());
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int32_t bufferSize) {
    if (bufferSize < 0) SetDataError(name);
    Store(name, "hex:" + ToHex(buffer, bufferSize));
}

TRegIniFile::TRegIniFile(const AnsiString& fileName, uint32_t access)
    : TRegIniFile(HKEY_CURRENT_USER, fileName, access) {}

TRegIniFile::TRegIniFile(HKEY rootKey, const AnsiString& fileName, uint32_t access)
    : TRegistry(access), FFileName(fileName) {
    // Has to come before OpenKey, because setting the root closes the current key.
    SetRootKey(rootKey);
    OpenKey(fileName, true);
}

template <class F>
bool TRegIniFile::InSection(const AnsiString& section, bool create, F action) {
    // A copy, because GetCurrentPath returns a reference to the very field that OpenKey changes.
    AnsiString saved = GetCurrentPath();
    // An empty section skips the opening and runs the action on the current key. When OpenKey
    // fails the path has not moved, so there is nothing to restore.
    if (!section.empty() && !OpenKey(section, create)) return false;
    try {
        action();
    } catch (...) {
        // ChangeKey sets the path without looking the key up, so going back works even if the
        // action removed that key.
        ChangeKey(saved);
        throw;
    }
    ChangeKey(saved);
    return true;
}

// The default stands when the key cannot be opened or the value is missing, binary or a damaged
// integer.
AnsiString TRegIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue) {
    AnsiString result = defaultValue;
    InSection(section, false, [&] {
        TRegDataType type = GetDataType(ident);
        if (type == rdString || type == rdExpandString) {
            result = TRegistry::ReadString(ident);
        } else if (type == rdInteger) {
            int32_t value;
            if (TryReadInteger(ident, value)) result = IntToStr(value);
        }
    });
    return result;
}

void TRegIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    // Covers a section that could not be opened or created; a failing write raises from Store on
    // its own.
    if (!InSection(section, true, [&] { TRegistry::WriteString(ident, value); })) SetDataError(ident);
}

// Text that is no number falls back to the default, as does a damaged integer, since
// TryReadInteger then leaves `result` alone.
int32_t TRegIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int32_t defaultValue) {
    int32_t result = defaultValue;
    InSection(section, false, [&] {
        TRegDataType type = GetDataType(ident);
        if (type == rdInteger)
            TryReadInteger(ident, result);
        else if (type == rdString || type == rdExpandString)
            result = StrToIntDef(TRegistry::ReadString(ident), defaultValue);
    });
    return result;
}

// The value gets the "sz:" tag, so the ReadInteger overload with a default reads it back, while
// the one inherited from TRegistry raises for it.
void TRegIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int32_t value) {
    WriteString(section, ident, IntToStr(value));
}

// Nonzero numbers are true. A text such as "true" is no integer and gives the default.
bool TRegIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TRegIniFile::ReadSection(const AnsiString& section, TStrings& strings) {
    // Done first, so a section that cannot be opened yields an empty list.
    strings.Clear();
    InSection(section, false, [&] { GetValueNames(strings); });
}

void TRegIniFile::ReadSections(TStrings& strings) { GetKeyNames(strings); }

void TRegIniFile::ReadSectionValues(const AnsiString& section, TStrings& strings) {
    strings.BeginUpdate();
    strings.Clear();
    TStringList names;
    InSection(section, false, [&] { GetValueNames(names); });
    // ReadString enters the section again for each name, so this runs after InSection has restored
    // the path. Binary values appear as "name=" with no text.
    for (int i = 0; i < names.GetCount(); ++i)
        strings.Add(names.Get(i) + "=" + ReadString(section, names.Get(i), AnsiString()));
    strings.EndUpdate();
}

void TRegIniFile::EraseSection(const AnsiString& section) { TRegistry::DeleteKey(section); }

// Removes one value; the overload inherited from TRegistry is the one that removes a key.
void TRegIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    InSection(section, false, [&] { DeleteValue(ident); });
}
