/*
 * Stores settings in an INI file or in the registry behind one set of read and write calls. Each
 * call wraps its operation in a generic lambda and hands it to Access, which picks the target,
 * works out its path and section and runs the lambda on the opened file or key. String values also
 * pass through EncodeString and DecodeString when Encoded is set. The last section name is kept
 * between calls, so what a blank section means depends on the calls made before.
 */
#include "ui/foundation/ELMIniCtrl.h"

#include "platform/os/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMSysInfo.h"

HKEY ELMRegRootKeyHandle(int Root) {
    // The order follows TELMRegRootKey, whose value is the index: rpCurrentUser is 1 and finds
    // HKEY_CURRENT_USER. A new root needs its place in both and a wider range check.
    static const HKEY keys[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,   HKEY_LOCAL_MACHINE,
                                HKEY_USERS,        HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
    return Root >= 0 && Root <= 5 ? keys[Root] : 0;
}

// The defaults given here repeat the field initialisers of the class, and the enum names follow
// the order of their enumerators; a change to one side has to be made on the other.
void TELMIniCtrl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMIniCtrl> d(table);
    d.String("About", &TELMIniCtrl::GetAbout, &TELMIniCtrl::SetAbout).Stored(false);
    d.Bool("Common", &TELMIniCtrl::GetCommon, &TELMIniCtrl::SetCommon).Default(true);
    d.Bool("NetUser", &TELMIniCtrl::GetNetUser, &TELMIniCtrl::SetNetUser).Default(false);
    d.String("IniFile", &TELMIniCtrl::GetIniFile, &TELMIniCtrl::SetIniFile);
    d.String("User", &TELMIniCtrl::GetUser, &TELMIniCtrl::SetUser);
    d.Enum("IniPrefix", &TELMIniCtrl::GetIniPrefix, &TELMIniCtrl::SetIniPrefix,
           {"ppWindows", "ppSystem", "ppProgram", "ppFixed"})
        .Default(ppWindows);
    d.Enum("RegRoot", &TELMIniCtrl::GetRegRoot, &TELMIniCtrl::SetRegRoot,
           {"rpClassesRoot", "rpCurrentUser", "rpLocalMachine", "rpUsers", "rpCurrentConfig", "rpDynData"})
        .Default(rpCurrentUser);
    d.String("RegPath", &TELMIniCtrl::GetRegPath, &TELMIniCtrl::SetRegPath);
    d.Enum("Target", &TELMIniCtrl::GetTarget, &TELMIniCtrl::SetTarget, {"itIniFile", "itRegistry", "itAuto"})
        .Default(itAuto);
    d.Bool("AlphaCounter", &TELMIniCtrl::GetAlphaCounter, &TELMIniCtrl::SetAlphaCounter).Default(false);
    d.Integer("MaxEntries", &TELMIniCtrl::GetMaxEntries, &TELMIniCtrl::SetMaxEntries).Default(16);
    d.Integer("EncKey", &TELMIniCtrl::GetEncKey, &TELMIniCtrl::SetEncKey).Default(39157);
    d.Bool("Encoded", &TELMIniCtrl::GetEncoded, &TELMIniCtrl::SetEncoded).Default(false);
    d.Enum("CryptMode", &TELMIniCtrl::GetCryptMode, &TELMIniCtrl::SetCryptMode, {"icmKey", "icmTextKey", "icmCustom"})
        .Default(icmKey);
    d.Method("OnEncodeString");
    d.Method("OnDecodeString");
}

TELMIniCtrl::TELMIniCtrl(TComponent* AOwner) : TELMCustomComponent(AOwner) {}

void TELMIniCtrl::SetNetUser(bool value) {
    FNetUser = value;
    if (value) FUser = GetUserName();
}

// A name without an extension gets one, so "settings" becomes "settings.INI" while "app.cfg"
// stays. A blank name is kept blank for GetIniFileName to fill in.
void TELMIniCtrl::SetIniFile(const AnsiString& value) {
    FIniFile = value;
    if (!ELMIsEmptyOrBlank(FIniFile) && ExtractFileExt(FIniFile).empty()) FIniFile += ".INI";
}

// itAuto selects the registry just as itRegistry does, in line with the initial values of both
// fields.
void TELMIniCtrl::SetTarget(TELMIniTarget value) {
    FTarget = value;
    FEffectiveTarget = value == itIniFile ? 0 : 1;
}

void TELMIniCtrl::SetAlphaCounter(bool value) {
    FAlphaCounter = value;
    if (value && FMaxEntries > 26) FMaxEntries = 26;
}

// Too large a value is ignored here, but SetAlphaCounter cuts it down, so the order of the two
// calls matters. Setting 40 and then the alpha counter gives 26; the other way round the 40 is
// dropped and the old limit stays.
void TELMIniCtrl::SetMaxEntries(uint8_t value) {
    if (FAlphaCounter && value > 26) return;
    FMaxEntries = value;
}

AnsiString TELMIniCtrl::GetUserName() {
    AnsiString s;
    ELMGetUserName(s);
    return s;
}

AnsiString TELMIniCtrl::GetIniFileName() {
    // The name derived from the program path is stored, so from then on GetIniFile returns it too.
    if (ELMIsEmptyOrBlank(FIniFile)) FIniFile = ChangeFileExt(GetProgramPath(), ".INI");
    if (FIniPrefix == ppFixed) return FIniFile;
    AnsiString folder;
    ELMGetPrefixPath(FIniPrefix, true, folder);
    // Any folder given in FIniFile is dropped unless the prefix is ppFixed. The parts are joined
    // as they are, so folder must end in a separator.
    return folder + ExtractFileName(FIniFile);
}

AnsiString TELMIniCtrl::GetRegistryKeyPath() const {
    if (ELMIsEmptyOrBlank(FRegPath))
        return ELMApplication ? ELMApplication->GetRegistryPath() : AnsiString("Software\\");
    return ELMAddBackslash(FRegPath);
}

AnsiString TELMIniCtrl::SectionName(const AnsiString& Section) {
    // The remembered name is already resolved and comes back as it is, so a user suffix is not
    // added twice. "Common" serves until a name has been remembered.
    if (ELMIsEmptyOrBlank(Section)) return FLastSection.empty() ? AnsiString("Common") : FLastSection;
    AnsiString name;
    // User suffixes exist only in INI files: with FCommon off, "Window" becomes "Window.USER1" for
    // the user USER1. FNetUser asks for the logged-on name at each call instead of using FUser. In
    // the registry "#ROOT" stands for the key itself.
    if (UsesRegistry())
        name = Section == "#ROOT" ? AnsiString() : Section;
    else if (FCommon)
        name = Section;
    else if (FNetUser)
        name = Section + "." + GetUserName();
    else
        name = Section + "." + FUser;
    FLastSection = name;
    return name;
}

// Both branches must return the same type, since the result type is deduced. Callers pass one
// generic lambda twice, once for each file class. The file object is local and is destroyed after
// the callable has run, which ends the access.
template <class FIni, class FReg>
auto TELMIniCtrl::Access(const AnsiString& Section, bool write, FIni ini, FReg reg) {
    if (UsesRegistry()) {
        // The key path ends in "\", which the registry does not take as part of a name.
        AnsiString path = GetRegistryKeyPath();
        while (!path.empty() && path.back() == '\\') path.pop_back();
        TELMRegIniFile file(ELMRegRootKeyHandle(FRegRoot), path, !write);
        return reg(file, SectionName(Section));
    }
    const AnsiString fileName = GetIniFileName();
    // Only a write creates a missing folder; a read leaves the disk as it is.
    if (write) ForceDirectories(ExtractFileDir(fileName));
    TIniFile file(fileName);
    return ini(file, SectionName(Section));
}

bool TELMIniCtrl::ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) {
    auto read = [&](auto& f, const AnsiString& s) { return f.ReadBool(s, Ident, Default); };
    return Access(Section, false, read, read);
}

int32_t TELMIniCtrl::ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default) {
    auto read = [&](auto& f, const AnsiString& s) { return f.ReadInteger(s, Ident, Default); };
    return Access(Section, false, read, read);
}

AnsiString TELMIniCtrl::ReadString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Default) {
    // The result is decoded whether it was stored or is the default, so the default has to be
    // encoded first to come out as the caller gave it.
    const AnsiString def = FEncoded ? EncodeString(Default) : Default;
    auto read = [&](auto& f, const AnsiString& s) { return f.ReadString(s, Ident, def); };
    const AnsiString value = Access(Section, false, read, read);
    return FEncoded ? DecodeString(value) : value;
}

void TELMIniCtrl::WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value) {
    auto write = [&](auto& f, const AnsiString& s) { f.WriteBool(s, Ident, Value); };
    Access(Section, true, write, write);
}

void TELMIniCtrl::WriteInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Value) {
    auto write = [&](auto& f, const AnsiString& s) { f.WriteInteger(s, Ident, Value); };
    Access(Section, true, write, write);
}

void TELMIniCtrl::WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value) {
    const AnsiString value = FEncoded ? EncodeString(Value) : Value;
    auto write = [&](auto& f, const AnsiString& s) { f.WriteString(s, Ident, value); };
    Access(Section, true, write, write);
}

// A blank Section goes through SectionName like any other call and so erases the section used
// last.
void TELMIniCtrl::EraseSection(const AnsiString& Section) {
    auto erase = [&](auto& f, const AnsiString& s) { f.EraseSection(s); };
    Access(Section, true, erase, erase);
}

AnsiString TELMIniCtrl::EncodeString(const AnsiString& S) {
    switch (FCryptMode) {
        case icmKey: return ELMKeyEncode(S, FEncKey);
        case icmTextKey: return ELMToPrintable(ELMKeyEncode(S, FEncKey));
        case icmCustom: break;
    }
    AnsiString s = S;
    if (FOnEncodeString) FOnEncodeString(this, s);
    return s;
}

AnsiString TELMIniCtrl::DecodeString(const AnsiString& S) {
    switch (FCryptMode) {
        case icmKey: return ELMKeyDecode(S, FEncKey);
        // Undoes the two encoding steps in reverse order: first the printable form, then the keyed
        // routine.
        case icmTextKey: {
            AnsiString bytes;
            if (!ELMFromPrintable(S, bytes)) return AnsiString();
            return ELMKeyDecode(bytes, FEncKey);
        }
        case icmCustom: break;
    }
    AnsiString s = S;
    if (FOnDecodeString) FOnDecodeString(this, s);
    return s;
}
