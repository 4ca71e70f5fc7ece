/*
 * Tests the registry classes, which keep their keys in an ini file below the folder named by
 * XDG_CONFIG_HOME. The fixture redirects that variable to a temporary folder before each test and
 * restores it afterwards, so a test starts with an empty store. TRegistry is checked for key
 * navigation, typed values, error messages and read-only access; TRegIniFile is checked for
 * section-style reads that return defaults instead of raising. Several tests write through one
 * object and read through another to show that the data goes through the shared store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

// Points the settings folder at a temporary folder for the test's duration.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Remembers whether the variable existed at all, because an unset variable and an empty
        // one must be restored differently.
        FHadOld = old != nullptr;
        // Copies the text, since the pointer from getenv may stop being valid once setenv changes
        // the variable.
        if (FHadOld) FOld = old;
        setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (FHadOld)
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    TTempFolder FDir;
    bool FHadOld = false;
    std::string FOld;
};

TEST_F(RegistryTest, KeysAndTypedValuesPersistInOneIniFile) {
    {
        // Lives in its own block, so the object that wrote the values is gone before the second
        // one reads them.
        TRegistry reg;
        EXPECT_EQ(reg.GetStoreFileName(), FDir.Path() + "/Murvale/registry.ini");
        // With false nothing is created, so the missing key is reported; the next line creates it
        // along with its parents.
        EXPECT_FALSE(reg.OpenKey("Software\\Murvale\\Kelbor", false));
        ASSERT_TRUE(reg.OpenKey("Software\\Murvale\\Kelbor", true));
        reg.WriteString("Folder", "C:\\odd\r\nname");
        reg.WriteInteger("Count", -5);
        reg.WriteBool("Shown", true);
        reg.WriteFloat("Ratio", 0.75);
        reg.WriteBinaryData("Blob", "\x01\x00\xFE", 3);
        ASSERT_TRUE(reg.OpenKey("Sub\\Deeper", true));  // relative to the open key
        EXPECT_EQ(reg.GetCurrentPath(), "Software\\Murvale\\Kelbor\\Sub\\Deeper");
    }
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("software\\MURVALE"));
    // The leading backslash makes the path start from the root key and not from the currently open
    // one.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Murvale\\Kelbor", false));
    EXPECT_EQ(reg.ReadString("Folder"), "C:\\odd\r\nname");
    EXPECT_EQ(reg.ReadInteger("Count"), -5);
    EXPECT_TRUE(reg.ReadBool("Shown"));
    EXPECT_EQ(reg.ReadFloat("Ratio"), 0.75);
    char blob[8];
    // The result is the number of bytes stored, 3, and not the size of the buffer.
    EXPECT_EQ(reg.ReadBinaryData("Blob", blob, sizeof blob), 3);
    EXPECT_EQ(std::string(blob, 3), std::string("\x01\x00\xFE", 3));
    EXPECT_EQ(reg.GetDataType("Count"), rdInteger);
    // The text has 12 bytes, counting its CR and LF, and the terminator makes 13.
    EXPECT_EQ(reg.GetDataSize("Folder"), 13);  // with the terminator
    EXPECT_EQ(reg.GetDataSize("Nope"), -1);
    // A missing string reads as empty, whereas a missing integer raises, as checked below.
    EXPECT_EQ(reg.ReadString("Nope"), "");

    try {
        reg.ReadInteger("Folder");
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Folder'");
    }
    try {
        reg.ReadInteger("Nope");
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'Nope'");
    }
    // A buffer of 2 cannot hold the 3 stored bytes, and the read raises instead of cutting the
    // data short.
    EXPECT_THROW(reg.ReadBinaryData("Blob", blob, 2), ERegistryException);
    // A value's name from the store is shown in readable characters.
    reg.WriteString(AnsiString("K\x01\xFF", 3), "text");
    try {
        reg.ReadInteger(AnsiString("K\x01\xFF", 3));
        FAIL();
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'K\\x01\\xFF'");
    }
    EXPECT_TRUE(reg.DeleteValue(AnsiString("K\x01\xFF", 3)));

    TStringList names;
    reg.GetKeyNames(names);
    // Only direct children are listed, so the deeper key below Sub does not appear.
    EXPECT_EQ(names.GetCommaText(), "Sub");
    reg.GetValueNames(names);
    // The names come in the order they were written, and the list is replaced: "Sub" from the call
    // before is gone.
    EXPECT_EQ(names.GetCommaText(), "Folder,Count,Shown,Ratio,Blob");
    EXPECT_TRUE(reg.DeleteValue("Shown"));
    EXPECT_FALSE(reg.ValueExists("Shown"));

    // Another root is another tree.
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("Software\\Murvale"));

    // Deleting takes the whole subtree, including the key that is open, which is why the current
    // path is empty afterwards.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Murvale"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Murvale\\Kelbor\\Sub"));
    EXPECT_EQ(reg.GetCurrentPath(), "");
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Murvale"));
}

TEST_F(RegistryTest, ReadOnlyAccessNeitherCreatesNorWrites) {
    TRegistry reader(KEY_READ);
    // Read access outweighs the request to create, so the key stays absent until the writer below
    // makes it.
    EXPECT_FALSE(reader.OpenKey("Software\\X", true));
    {
        TRegistry writer;
        writer.OpenKey("Software\\X", true);
        writer.WriteString("A", "1");
    }
    ASSERT_TRUE(reader.OpenKey("Software\\X", false));
    EXPECT_EQ(reader.ReadString("A"), "1");
    // Writing raises, while deleting on the next line only returns false; callers must handle both
    // forms of refusal.
    EXPECT_THROW(reader.WriteString("A", "2"), ERegistryException);
    EXPECT_FALSE(reader.DeleteValue("A"));
}

TEST_F(RegistryTest, RegIniFileReadsSectionsWithDefaults) {
    TRegIniFile ini("Software\\Murvale\\Kelbor2");
    EXPECT_EQ(ini.ReadString("Panels", "Width", "def"), "def");
    ini.WriteInteger("Panels", "Width", 120);
    // An empty section name means the base key itself, so this value does not appear as a section
    // later on.
    ini.WriteBool("", "Maximised", true);
    ini.WriteString("Panels", "Title", "a=b");
    EXPECT_EQ(ini.ReadInteger("panels", "WIDTH", 0), 120);
    // The value was stored as an integer, but the string read still returns its digits.
    EXPECT_EQ(ini.ReadString("Panels", "Width", ""), "120");
    EXPECT_TRUE(ini.ReadBool("", "Maximised", false));
    // "a=b" is no integer, so the default comes back where TRegistry would raise.
    EXPECT_EQ(ini.ReadInteger("Panels", "Title", 9), 9);
    TStringList values;
    ini.ReadSectionValues("Panels", values);
    EXPECT_EQ(values.GetValue("Title"), "a=b");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.GetCommaText(), "Panels");
    ini.DeleteKey("Panels", "Title");
    EXPECT_EQ(ini.ReadString("Panels", "Title", "gone"), "gone");
    ini.EraseSection("Panels");
    EXPECT_EQ(ini.ReadInteger("Panels", "Width", 1), 1);
    // The section calls open keys below the base only for their own duration; the base path must
    // still be current.
    EXPECT_EQ(ini.GetCurrentPath(), "Software\\Murvale\\Kelbor2");

    // An integer value damaged in the store reads as the default.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Murvale\\Kelbor2\\Panels", true));
        reg.WriteString("Height", "");
    }
    {
        TIniFile store(FDir.Path() + "/Murvale/registry.ini");
        // Replaces the value directly in the store, where the section name is the root key's name
        // followed by the path. The text is marked as an integer, but "12x" does not convert.
        store.WriteString("HKEY_CURRENT_USER\\Software\\Murvale\\Kelbor2\\Panels", "Height", "dword:12x");
    }
    TRegIniFile reread("Software\\Murvale\\Kelbor2");
    EXPECT_EQ(reread.ReadInteger("Panels", "Height", 7), 7);
    // The string read also gives up on the damaged integer and returns its default, not the raw
    // text.
    EXPECT_EQ(reread.ReadString("Panels", "Height", "d"), "d");

    TRegIniFile readOnly(HKEY_LOCAL_MACHINE, "Software\\Nothing", KEY_READ);
    // Opening with read access must not bring the missing key into being, and reads below it still
    // return defaults.
    EXPECT_FALSE(readOnly.KeyExists("\\Software\\Nothing"));
    EXPECT_EQ(readOnly.ReadString("", "x", "d"), "d");
}

}  // namespace
