// INI files: every section and value read in every form; then a value with every awkward byte is written and
// reads back as written, and the values read before keep their texts. Nothing raises.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzContract.h"
#include "platform/os/Collation.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

const char* const kSection = "Fuzz \"section\"]";

const std::string& WorkFile() {
    static const std::string file = FuzzWorkFolder("ini") + "/fuzz.ini";
    return file;
}

// Each section's "key=value" items, sections in file order; the section the target writes is left out.
std::vector<std::string> ReadAll(TIniFile& ini) {
    std::vector<std::string> all;
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.GetCount() && i < 64; ++i) {
        const AnsiString section = sections.Get(i);
        if (AnsiSameText(section, kSection)) continue;
        TStringList keys, values;
        ini.ReadSection(section, keys);
        ini.ReadSectionValues(section, values);
        all.push_back("[" + section + "]");
        for (int k = 0; k < values.GetCount(); ++k) all.push_back(values.Get(k));
        for (int k = 0; k < keys.GetCount() && k < 16; ++k) {
            const AnsiString key = keys.Get(k);
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0);
            ini.ReadDateTime(section, key, 0);
            TMemoryStream bytes;
            ini.ReadBinaryStream(section, key, bytes);
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* out = std::fopen(WorkFile().c_str(), "wb");
    if (out == nullptr) FuzzFinding("ini", "setup", "cannot write the work file");
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    FuzzStep<>("ini: read and write", [&] {
        TIniFile ini(WorkFile());
        const std::vector<std::string> before = ReadAll(ini);
        const AnsiString value = std::string(" \"odd\" = [value] ;\t\r\n\x01\xff ", 23);
        ini.WriteString(kSection, "=key[", value);
        TIniFile again(WorkFile());
        FuzzCheck(again.ReadString(kSection, "=key[", "") == value, "ini: write",
                  "the written value reads back differently");
        FuzzCheck(ReadAll(again) == before, "ini: write", "a value of another section changed");
    });
    unlink(WorkFile().c_str());
    return 0;
}
