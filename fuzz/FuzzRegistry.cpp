// The registry store (platform/rtl/Registry.h) read as the planner reads it: the input is the store's file; every
// key under each root and every value is read in every form, through the registry and through its INI view. A value
// of another type or damaged data is refused with ERegistryException whose message stays readable; what reads
// agrees with the value's stated type and size.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/FuzzContract.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Strings.h"

namespace {

const std::string& StoreFile() {
    static const std::string file = [] {
        const std::string folder = FuzzWorkFolder("registry");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ForceDirectories(GetSettingsFolder());
        return GetSettingsFolder() + "/registry.ini";
    }();
    return file;
}

void ReadValue(TRegistry& registry, const AnsiString& name) {
    const TRegDataType type = registry.GetDataType(name);
    const int32_t size = registry.GetDataSize(name);
    FuzzCheck(type != rdUnknown && size >= 0, "registry: value", "a listed value has no type or size");
    FuzzStepReadable<ERegistryException>("registry: string", [&] {
        const AnsiString text = registry.ReadString(name);
        FuzzCheck(int32_t(text.size()) + 1 == size, "registry: string", "the text does not have its stated size");
    });
    FuzzStepReadable<ERegistryException>("registry: integer", [&] { registry.ReadInteger(name); });
    FuzzStepReadable<ERegistryException>("registry: float", [&] { registry.ReadFloat(name); });
    FuzzStepReadable<ERegistryException>("registry: binary", [&] {
        char buffer[64];
        const int32_t got = registry.ReadBinaryData(name, buffer, sizeof buffer);
        FuzzCheck(got == size, "registry: binary", "the bytes read differ from the stated size");
    });
}

// The key's values, then the keys below it (a few levels, a few keys each).
void ReadKey(TRegistry& registry, const AnsiString& path, int depth) {
    if (!registry.OpenKey(path, false)) return;
    TStringList values, keys;
    registry.GetValueNames(values);
    for (int i = 0; i < values.GetCount() && i < 32; ++i) ReadValue(registry, values.Get(i));
    registry.GetKeyNames(keys);
    FuzzCheck(registry.HasSubKeys() == (keys.GetCount() > 0), "registry: keys", "sub-keys counted twice differ");
    if (depth >= 4) return;
    for (int i = 0; i < keys.GetCount() && i < 8; ++i) ReadKey(registry, path + "\\" + keys.Get(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* out = std::fopen(StoreFile().c_str(), "wb");
    if (out == nullptr) FuzzFinding("registry", "setup", "cannot write the store file");
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    FuzzStep<>("registry: read", [&] {
        TRegistry registry(KEY_READ);
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            registry.SetRootKey(root);
            ReadKey(registry, "\\", 0);
        }
        TRegIniFile ini("Software\\Murvale\\Kelbor2", KEY_READ);
        TStringList sections;
        ini.ReadSections(sections);
        for (int i = 0; i < sections.GetCount() && i < 8; ++i) {
            TStringList lines, names;
            ini.ReadSectionValues(sections.Get(i), lines);
            ini.ReadSection(sections.Get(i), names);
            for (int k = 0; k < names.GetCount() && k < 16; ++k) {
                ini.ReadInteger(sections.Get(i), names.Get(k), 0);
                ini.ReadBool(sections.Get(i), names.Get(k), false);
            }
        }
    });
    unlink(StoreFile().c_str());
    return 0;
}
