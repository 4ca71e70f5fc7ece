// TELMIniCtrl: named Boolean, integer and string values in sections of an INI file or below a
// registry key, optionally per user, with strings optionally encoded. Every call opens the
// target, does one read or write and closes it: nothing is cached.
//
// Encoded strings (CryptMode): icmKey the keyed byte routine with EncKey (ELMSysInfo.h);
// icmTextKey the keyed routine, then the printable form; icmCustom the OnEncodeString /
// OnDecodeString events (unchanged without them). Text that does not decode reads as empty.
#pragma once

#include <functional>

#include "platform/rtl/Registry.h"
#include "ui/foundation/ELMCustomComponent.h"
#include "ui/foundation/ELMProcs.h"

enum TELMIniTarget { itIniFile, itRegistry, itAuto };
enum TELMIniCryptMode { icmKey, icmTextKey, icmCustom };
enum TELMRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };

// The predefined key of a root; 0 for values out of range.
HKEY ELMRegRootKeyHandle(int Root);

using TELMIniCryptEvent = std::function<void(TObject* Sender, AnsiString& S)>;

// A registry key seen as an INI file: read-only opens an existing key for reading, otherwise
// the key is opened with full access and created when missing.
class TELMRegIniFile : public TRegIniFile {
    KELBOR_CLASS(TELMRegIniFile, TRegIniFile)
public:
    TELMRegIniFile(HKEY RootKey, const AnsiString& KeyPath, bool ReadOnly)
        : TRegIniFile(RootKey, KeyPath, ReadOnly ? KEY_READ : KEY_ALL_ACCESS) {}
};

class TELMIniCtrl : public TELMCustomComponent {
    KELBOR_CLASS(TELMIniCtrl, TELMCustomComponent)
public:
    explicit TELMIniCtrl(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    bool ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default);
    int32_t ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default);
    AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Default);
    void WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value);
    void WriteInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Value);
    void WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value);
    void EraseSection(const AnsiString& Section);

    virtual AnsiString EncodeString(const AnsiString& S);
    virtual AnsiString DecodeString(const AnsiString& S);
    // The logged-on user's name.
    virtual AnsiString GetUserName();

    // The INI file a call would use now, and the registry key path.
    AnsiString GetIniFileName();
    AnsiString GetRegistryKeyPath() const;
    // The section name a call with Section would use (and remember).
    AnsiString SectionName(const AnsiString& Section);
    bool UsesRegistry() const { return FEffectiveTarget == 1; }

    bool GetCommon() const { return FCommon; }
    void SetCommon(bool value) { FCommon = value; }
    bool GetNetUser() const { return FNetUser; }
    void SetNetUser(bool value);
    const AnsiString& GetIniFile() const { return FIniFile; }
    void SetIniFile(const AnsiString& value);
    const AnsiString& GetUser() const { return FUser; }
    void SetUser(const AnsiString& value) { FUser = value; }
    TELMPathPrefix GetIniPrefix() const { return FIniPrefix; }
    void SetIniPrefix(TELMPathPrefix value) { FIniPrefix = value; }
    TELMRegRootKey GetRegRoot() const { return FRegRoot; }
    void SetRegRoot(TELMRegRootKey value) { FRegRoot = value; }
    const AnsiString& GetRegPath() const { return FRegPath; }
    void SetRegPath(const AnsiString& value) { FRegPath = value; }
    TELMIniTarget GetTarget() const { return FTarget; }
    void SetTarget(TELMIniTarget value);
    bool GetAlphaCounter() const { return FAlphaCounter; }
    void SetAlphaCounter(bool value);
    uint8_t GetMaxEntries() const { return FMaxEntries; }
    void SetMaxEntries(uint8_t value);
    uint16_t GetEncKey() const { return FEncKey; }
    void SetEncKey(uint16_t value) { FEncKey = value; }
    bool GetEncoded() const { return FEncoded; }
    void SetEncoded(bool value) { FEncoded = value; }
    TELMIniCryptMode GetCryptMode() const { return FCryptMode; }
    void SetCryptMode(TELMIniCryptMode value) { FCryptMode = value; }
    void SetOnEncodeString(TELMIniCryptEvent value) { FOnEncodeString = std::move(value); }
    void SetOnDecodeString(TELMIniCryptEvent value) { FOnDecodeString = std::move(value); }

private:
    // Runs `ini` on the INI file or `reg` on the registry key, with the section name resolved.
    template <class FIni, class FReg>
    auto Access(const AnsiString& Section, bool write, FIni ini, FReg reg);

    bool FCommon = true;
    bool FNetUser = false;
    AnsiString FIniFile;
    AnsiString FUser;
    TELMPathPrefix FIniPrefix = ppWindows;
    TELMRegRootKey FRegRoot = rpCurrentUser;
    AnsiString FRegPath;
    TELMIniTarget FTarget = itAuto;
    bool FAlphaCounter = false;
    uint8_t FMaxEntries = 16;
    uint16_t FEncKey = 39157;
    bool FEncoded = false;
    TELMIniCryptMode FCryptMode = icmKey;
    TELMIniCryptEvent FOnEncodeString, FOnDecodeString;
    int FEffectiveTarget = 1;  // 0 INI file, 1 registry
    AnsiString FLastSection;
};
