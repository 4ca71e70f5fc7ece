// The settings store over INI files and the registry, with encoded strings.
#include <fstream>
#include <sstream>

#include "platform/os/FileUtils.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "ui/foundation/ELMSysInfo.h"
#include "testing/ui/ELMTestSupport.h"

namespace {

// Writes settings through a store and reads them back, both through the store and directly from
// the registry or the INI file, so that the stored text itself is checked. The fixture gives each
// test a fresh store. Within a test the store keeps its state, so the target, section, user and
// encoding set by one call shape those after it. The last two tests also call the encoder and
// decoder directly, without a stored entry between them.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class ELMIniCtrlTest : public ELMTest {
protected:
    ELMIniCtrlTest() : Store(nullptr) {}
    TELMIniCtrl Store;
};

TEST_F(ELMIniCtrlTest, DefaultTargetIsTheRegistryUnderTheApplicationsPath) {
    EXPECT_TRUE(Store.UsesRegistry());
    EXPECT_EQ(Store.ReadString("Panel", "Width", "none yet"), "none yet");
    EXPECT_FALSE(FileExists(GetSettingsFolder() + "/registry.ini"));  // reading creates nothing
    Store.WriteString("Panel", "Width", "120");
    Store.WriteInteger("Panel", "Height", 80);
    Store.WriteBool("", "Open", true);  // blank: the last section
    // #ROOT stands for the application's own key, so Version lands beside the Panel key and not
    // inside it.
    Store.WriteString("#ROOT", "Version", "2.5");
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kelbor\\Panel"));
    EXPECT_EQ(reg.ReadString("Width"), "120");
    EXPECT_EQ(reg.ReadString("Height"), "80");
    EXPECT_EQ(reg.ReadString("Open"), "1");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kelbor"));
    EXPECT_EQ(reg.ReadString("Version"), "2.5");

    EXPECT_EQ(Store.ReadString("Panel", "Width", ""), "120");
    EXPECT_EQ(Store.ReadInteger("Panel", "Height", 0), 80);
    EXPECT_TRUE(Store.ReadBool("Panel", "Open", false));
    EXPECT_EQ(Store.ReadInteger("Panel", "Missing", -5), -5);
    Store.EraseSection("Panel");
    EXPECT_EQ(Store.ReadString("Panel", "Width", "gone"), "gone");

    Store.SetRegPath("Software\\Other");
    Store.WriteInteger("S", "X", 1);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Other\\S"));
}

TEST_F(ELMIniCtrlTest, IniTargetRoundTripsInTheSettingsFolder) {
    Store.SetTarget(itIniFile);
    Store.SetIniFile("kelbor");
    // A name without an extension gets .INI; fixed.ini further down already has one and keeps it.
    EXPECT_EQ(Store.GetIniFile(), "kelbor.INI");
    const AnsiString file = Store.GetIniFileName();
    EXPECT_EQ(file, GetSettingsFolder() + "/kelbor.INI");
    Store.WriteString("Panel", "Caption", "Topics");
    Store.WriteInteger("Panel", "Count", 3);
    EXPECT_EQ(Store.ReadString("Panel", "Caption", ""), "Topics");
    EXPECT_EQ(Store.ReadInteger("Panel", "Count", 0), 3);
    EXPECT_NE(ReadFile(file).find("[Panel]"), std::string::npos);

    // With ppFixed the full path is used as given and not placed under the settings folder.
    Store.SetIniPrefix(ppFixed);
    Store.SetIniFile(FDir.File("fixed.ini"));
    Store.WriteBool("A", "B", true);
    EXPECT_NE(ReadFile(FDir.File("fixed.ini")).find("B=1"), std::string::npos);
}

TEST_F(ELMIniCtrlTest, SectionNames) {
    Store.SetTarget(itIniFile);
    // The order of these calls matters. SectionName remembers the last name it was given, and a
    // blank one falls back to that, or to Common when there has been none. The user suffix appears
    // once Common is off; the registry target leaves it out.
    EXPECT_EQ(Store.SectionName(""), "Common");
    EXPECT_EQ(Store.SectionName("Panel"), "Panel");
    EXPECT_EQ(Store.SectionName(" "), "Panel");
    Store.SetCommon(false);
    Store.SetUser("ann");
    EXPECT_EQ(Store.SectionName("Panel"), "Panel.ann");
    Store.SetNetUser(true);
    AnsiString user;
    ELMGetUserName(user);
    EXPECT_EQ(Store.GetUser(), user);
    EXPECT_EQ(Store.SectionName("Panel"), "Panel." + user);
    EXPECT_EQ(Store.SectionName("#ROOT"), "#ROOT." + user);
    Store.SetTarget(itRegistry);
    EXPECT_EQ(Store.SectionName("#ROOT"), "");
    EXPECT_EQ(Store.SectionName("Panel"), "Panel");
}

TEST_F(ELMIniCtrlTest, MaxEntriesAndAlphaCounter) {
    Store.SetMaxEntries(30);
    EXPECT_EQ(Store.GetMaxEntries(), 30);
    Store.SetAlphaCounter(true);
    EXPECT_EQ(Store.GetMaxEntries(), 26);
    Store.SetMaxEntries(20);
    // Turning the counter on lowered 30 to 26, but a later 30 is refused outright and not cut to
    // 26, so 20 stays.
    Store.SetMaxEntries(30);
    EXPECT_EQ(Store.GetMaxEntries(), 20);
}

TEST_F(ELMIniCtrlTest, EncodedValuesHoldingAnyByteReadBackInEveryTarget) {
    // The length 14 is needed because of the zero byte, where a plain C string would end after one
    // character. The line ends, '=', ';' and brackets are characters with a meaning in an INI
    // file.
    const AnsiString value("a\0b\r\nc=d;[e]\xff\"", 14);
    for (TELMIniTarget target : {itIniFile, itRegistry}) {
        for (TELMIniCryptMode mode : {icmKey, icmTextKey}) {
            SCOPED_TRACE(int(target) * 10 + int(mode));
            Store.SetTarget(target);
            Store.SetEncoded(true);
            Store.SetCryptMode(mode);
            Store.WriteString("Secret", "Value", value);
            EXPECT_EQ(Store.ReadString("Secret", "Value", ""), value);
            EXPECT_EQ(Store.ReadString("Secret", "Absent", "fallback"), "fallback");
            // With encoding off the raw entry is read, which must differ from the value. The next
            // round turns encoding on again.
            Store.SetEncoded(false);
            EXPECT_NE(Store.ReadString("Secret", "Value", ""), value);
        }
    }
}

TEST_F(ELMIniCtrlTest, CryptModes) {
    EXPECT_EQ(Store.EncodeString(""), "");
    const AnsiString three = "k\x01z";
    Store.SetCryptMode(icmTextKey);
    const AnsiString printable = Store.EncodeString(three);
    ASSERT_EQ(printable.size(), 6u);
    EXPECT_EQ(printable.substr(0, 2), "3:");
    // Three bytes become four characters of 6 bits each, offset by 48, so the codes run from 48 to
    // 48 + 63 = 111.
    for (char c : printable.substr(2)) {
        EXPECT_GE(uint8_t(c), 48);
        EXPECT_LE(uint8_t(c), 111);
    }
    EXPECT_EQ(Store.DecodeString(printable), three);
    // The keyed routine alone keeps the length, and another key does not decode.
    EXPECT_EQ(ELMKeyEncode("hello", 39157).size(), 5u);
    EXPECT_EQ(ELMKeyDecode(ELMKeyEncode("hello", 39157), 39157), "hello");
    EXPECT_NE(ELMKeyDecode(ELMKeyEncode("hello", 39157), 1), "hello");

    Store.SetCryptMode(icmCustom);
    EXPECT_EQ(Store.EncodeString("plain"), "plain");
    Store.SetOnEncodeString([](TObject*, AnsiString& s) { s = "<" + s + ">"; });
    Store.SetOnDecodeString([](TObject*, AnsiString& s) { s = s.substr(1, s.size() - 2); });
    EXPECT_EQ(Store.EncodeString("x"), "<x>");
    EXPECT_EQ(Store.DecodeString("<x>"), "x");
}

TEST_F(ELMIniCtrlTest, MalformedPrintableTextReadsEmpty) {
    Store.SetCryptMode(icmTextKey);
    // Well-formed text for 3 bytes is "3:" and four characters from 48 to 111. The cases break the
    // length (missing, negative, huge or not matching the characters) or the characters themselves
    // (too few, too many, code 127).
    for (const char* bad : {"", "abc", ":", "3:", "3:0", "3:00000", "x:0000", "9:0000", "3:000\x7f", "-1:0000",
                            "99999999999:0000", "1:00000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Store.DecodeString(bad), "");
    }
    Store.SetTarget(itIniFile);
    // Written while encoding is still off, so the broken text is stored as it stands. Reading it
    // then gives an empty string and not the default "d", because the entry exists.
    Store.WriteString("S", "Broken", "5:zzzz");
    Store.SetEncoded(true);
    EXPECT_EQ(Store.ReadString("S", "Broken", "d"), "");
}
