// TRegistry and TRegIniFile: the system registry's keys and typed values, kept in one INI file,
// "registry.ini" in the settings folder ($XDG_CONFIG_HOME/Murvale).
//
// Stored layout: every key is a section named by its root and path joined with "\"
// ("[HKEY_CURRENT_USER\Software\Murvale\Kelbor]"); a key exists when its section or the section
// of a key below it exists. Key names compare ignoring case. Each value is one line
// "name=type:data":
//
// | type      | data                                   | read as                    |
// |-----------|----------------------------------------|----------------------------|
// | `sz`      | the text                               | rdString                   |
// | `expand`  | the text                               | rdExpandString             |
// | `dword`   | a signed decimal 32-bit integer        | rdInteger                  |
// | `hex`     | pairs of hexadecimal digits            | rdBinary                   |
// | (no type) | a line written by hand: the whole text | rdString                   |
//
// The INI file's own escapes carry any byte in names and texts.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

KELBOR_DECLARE_EXCEPTION(ERegistryException, Exception);

class TIniFile;
class TStrings;

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
constexpr HKEY HKEY_DYN_DATA = 0x80000006;

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
    KELBOR_CLASS(TRegistry, TObject)
public:
    explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry() override;

    HKEY GetRootKey() const { return FRootKey; }
    // Closes the current key. An unknown root raises ERegistryException.
    void SetRootKey(HKEY value);
    uint32_t GetAccess() const { return FAccess; }
    void SetAccess(uint32_t value) { FAccess = value; }
    // The open key's path below the root, "" for the root itself.
    const AnsiString& GetCurrentPath() const { return FCurrentPath; }
    // The INI file that holds the registry.
    const AnsiString& GetStoreFileName() const { return FStoreFileName; }

    // Opens a key: a path starting with "\" is taken from the root, any other from the current
    // key. A missing key is created when `canCreate` is true and the access allows it (KEY_WRITE
    // or KEY_CREATE_SUB_KEY), else the call answers false and the current key stays.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Opens an existing key with KEY_READ access.
    bool OpenKeyReadOnly(const AnsiString& key);
    // Back to the root.
    void CloseKey();
    bool CreateKey(const AnsiString& key);
    // Deletes the key with every key below it; false when it did not exist.
    bool DeleteKey(const AnsiString& key);
    bool KeyExists(const AnsiString& key);
    bool HasSubKeys();
    // The names of the keys directly below the current key, and of its values.
    void GetKeyNames(TStrings& strings);
    void GetValueNames(TStrings& strings);

    bool ValueExists(const AnsiString& name);
    bool DeleteValue(const AnsiString& name);
    // rdUnknown when the value does not exist.
    TRegDataType GetDataType(const AnsiString& name);
    // Size in bytes of the data (a text's length plus its terminator); -1 when absent.
    int32_t GetDataSize(const AnsiString& name);

    // "" for a missing value; ERegistryException "Invalid data type for '%s'" for a value of
    // another type.
    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteExpandString(const AnsiString& name, const AnsiString& value);
    // ERegistryException "Failed to get data for '%s'" for a missing value and "Invalid data
    // type for '%s'" for a value of another type.
    int32_t ReadInteger(const AnsiString& name);
    // The same without raising: false (and `value` unchanged) for a missing, damaged or other value.
    bool TryReadInteger(const AnsiString& name, int32_t& value);
    void WriteInteger(const AnsiString& name, int32_t value);
    bool ReadBool(const AnsiString& name);
    void WriteBool(const AnsiString& name, bool value);
    // Floating-point numbers and dates are 8-byte binary values.
    double ReadFloat(const AnsiString& name);
    void WriteFloat(const AnsiString& name, double value);
    TDateTime ReadDateTime(const AnsiString& name) { return ReadFloat(name); }
    void WriteDateTime(const AnsiString& name, TDateTime value) { WriteFloat(name, value); }
    TDateTime ReadDate(const AnsiString& name) { return ReadFloat(name); }
    void WriteDate(const AnsiString& name, TDateTime value) { WriteFloat(name, value); }
    TDateTime ReadTime(const AnsiString& name) { return ReadFloat(name); }
    void WriteTime(const AnsiString& name, TDateTime value) { WriteFloat(name, value); }
    // Copies up to `bufferSize` bytes of a binary value and answers its size; raises
    // ERegistryException when the value is missing, not binary or bigger than the buffer.
    int32_t ReadBinaryData(const AnsiString& name, void* buffer, int32_t bufferSize);
    void WriteBinaryData(const AnsiString& name, const void* buffer, int32_t bufferSize);

    // Write failures (no write access, the file not writable) raise ERegistryException
    // "Failed to set data for '%s'".

protected:
    // The section of the current key, or of `path` below the root.
    AnsiString SectionOf(const AnsiString& path) const;
    // Joins `key` to the current path (or takes it from the root when it starts with "\").
    AnsiString ResolvePath(const AnsiString& key) const;
    bool SectionTreeExists(const AnsiString& path);
    void ChangeKey(const AnsiString& path) { FCurrentPath = path; }

private:
    bool CanWrite() const { return (FAccess & KEY_SET_VALUE) != 0; }
    bool CanCreate() const { return (FAccess & KEY_CREATE_SUB_KEY) != 0; }
    void Store(const AnsiString& name, const AnsiString& typedValue);
    // Type tag and data of a value; false when missing.
    bool Fetch(const AnsiString& name, TRegDataType& type, AnsiString& data);

    std::unique_ptr<TIniFile> FIni;
    AnsiString FStoreFileName;
    HKEY FRootKey = HKEY_CURRENT_USER;
    uint32_t FAccess;
    AnsiString FCurrentPath;
};

// The registry seen as an INI file: sections are keys below the key it was created on, and
// values are read and written as texts with defaults instead of errors.
class TRegIniFile : public TRegistry {
    KELBOR_CLASS(TRegIniFile, TRegistry)
public:
    // Opens `fileName` (a key path) below HKEY_CURRENT_USER, creating it when the access allows.
    explicit TRegIniFile(const AnsiString& fileName, uint32_t access = KEY_ALL_ACCESS);
    // The same below another root.
    TRegIniFile(HKEY rootKey, const AnsiString& fileName, uint32_t access);

    const AnsiString& GetFileName() const { return FFileName; }

    using TRegistry::DeleteKey;
    using TRegistry::ReadBool;
    using TRegistry::ReadInteger;
    using TRegistry::ReadString;
    using TRegistry::WriteBool;
    using TRegistry::WriteInteger;
    using TRegistry::WriteString;

    // `section` is a key below the opened one; "" is the opened key itself.
    AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue);
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
    // Integers are written as texts; a text or an integer value is read.
    int32_t ReadInteger(const AnsiString& section, const AnsiString& ident, int32_t defaultValue);
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int32_t value);
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue);
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    void ReadSection(const AnsiString& section, TStrings& strings);
    void ReadSections(TStrings& strings);
    void ReadSectionValues(const AnsiString& section, TStrings& strings);
    void EraseSection(const AnsiString& section);
    void DeleteKey(const AnsiString& section, const AnsiString& ident);

private:
    // Runs `action` with the section's key current (opened, created when `create`), then goes
    // back; answers false when the key could not be opened.
    template <class F>
    bool InSection(const AnsiString& section, bool create, F action);

    AnsiString FFileName;
};
