/*
 * Tests TIniFile against real files in a temporary folder, looking both at what the reading
 * methods return and at the bytes left on disk. The first tests check that names and values of
 * arbitrary bytes survive and that typed reads fall back to the given default when the text does
 * not convert. The others start from files written by other means and check comments, spacing, odd
 * line ends, erasing, and two instances open on one path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
    // Binary mode keeps line-end bytes as they are on disk, which the exact text comparisons
    // depend on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(IniFile, ValuesKeysAndSectionsWithOddBytesRoundTrip) {
    TTempFolder dir;
    std::string path = dir.File("odd.ini");
    std::string allBytes;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
    // Each value would be damaged by plain "key=value" storage: outer spaces would be trimmed,
    // quotes stripped, or line ends would split the entry. The one with a zero byte needs its
    // length of 10 spelled out.
    const std::vector<std::string> values = {"",
                                             "plain",
                                             "  padded  ",
                                             "\"quoted\"",
                                             "a=b",
                                             "line1\r\nline2\n",
                                             "tab\there",
                                             "back\\slash\\",
                                             "\"",
                                             "[x]",
                                             ";not a comment",
                                             std::string("nul\0inside", 10),
                                             allBytes};
    const std::vector<std::string> keys = {"Key",   " spaced ", "a=b",       "[bracket", ";semi",
                                           "#hash", "\"q",      "new\nline", "",         "k\\x41"};
    const std::vector<std::string> sections = {"Main", "a]b", " pad ", "Software\\Murvale\\Kelbor", "line\nbreak"};
    {
        TIniFile ini(path);
        for (size_t i = 0; i < values.size(); ++i) ini.WriteString("Values", "v" + std::to_string(i), values[i]);
        for (const std::string& key : keys) ini.WriteString("Keys", key, key + "!");
        for (const std::string& section : sections) ini.WriteString(section, "x", section);
    }
    TIniFile ini(path);  // a fresh instance reads only what reached the disk
    for (size_t i = 0; i < values.size(); ++i) {
        // Reports the index on failure, since several of the values cannot be printed usefully.
        SCOPED_TRACE(i);
        EXPECT_EQ(ini.ReadString("Values", "v" + std::to_string(i), "missing"), values[i]);
    }
    for (const std::string& key : keys) EXPECT_EQ(ini.ReadString("Keys", key, "missing"), key + "!") << key;
    for (const std::string& section : sections) EXPECT_EQ(ini.ReadString(section, "x", "missing"), section);
    TStringList names;
    // The section was written as "Keys", so this also checks that section names match regardless
    // of case.
    ini.ReadSection("keys", names);
    EXPECT_EQ(names.GetCount(), static_cast<int>(keys.size()));
    EXPECT_EQ(names.Get(1), " spaced ");
    // The file stays line-oriented: one line per value and per section header.
    std::string text = ReadAll(path);
    size_t lines = std::count(text.begin(), text.end(), '\n');
    // Comes to 35: headers for Values and Keys, 13 values, 10 keys, and a header and a value for
    // each of the 5 sections. An unescaped line feed in any name or value would raise the count.
    EXPECT_EQ(lines, 3 + values.size() + keys.size() + 2 * sections.size() - 1);
}

TEST(IniFile, TypedValuesAndDefaults) {
    TTempFolder dir;
    TIniFile ini(dir.File("typed.ini"));
    EXPECT_EQ(ini.ReadInteger("S", "absent", -3), -3);
    // The lowest 32-bit value is built by subtraction because 2147483648 does not fit an int as a
    // literal.
    ini.WriteInteger("S", "int", -2147483647 - 1);
    EXPECT_EQ(ini.ReadInteger("S", "int", 0), -2147483647 - 1);
    // "$FFFFFFFF" is taken as a 32-bit pattern and gives -1. The entries expecting 7 are those
    // that do not convert, so the default passed below comes back.
    const std::pair<const char*, int32_t> integers[] = {
        {"$FF", 255}, {"0x10", 16}, {" 42 ", 42}, {"$FFFFFFFF", -1}, {"12abc", 7}, {"99999999999", 7}, {"", 7}};
    for (const auto& [text, expected] : integers) {
        ini.WriteString("S", "n", text);
        EXPECT_EQ(ini.ReadInteger("S", "n", 7), expected) << text;
    }
    ini.WriteBool("S", "flag", true);
    EXPECT_EQ(ini.ReadString("S", "flag", ""), "1");
    EXPECT_TRUE(ini.ReadBool("S", "flag", false));
    ini.WriteString("S", "flag", "junk");
    // The default is true here so that falling back to it differs from reading junk as false.
    EXPECT_TRUE(ini.ReadBool("S", "flag", true));
    ini.WriteFloat("S", "f", 0.1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 0), 0.1);
    ini.WriteDate("S", "d", 45000);
    EXPECT_EQ(ini.ReadDate("S", "d", 0), 45000);
    ini.WriteString("S", "d", "not a date");
    EXPECT_EQ(ini.ReadDate("S", "d", 1), 1);
    ini.WriteDateTime("S", "dt", 45000.5);
    // The tolerance is a fraction of a day, about 0.09 seconds, as the value passes through date
    // and time text.
    EXPECT_NEAR(ini.ReadDateTime("S", "dt", 0), 45000.5, 1e-6);

    TMemoryStream out;
    out.WriteBuffer("\x00\xFF\x10", 3);
    out.SetPosition(0);
    ini.WriteBinaryStream("S", "bin", out);
    EXPECT_EQ(ini.ReadString("S", "bin", ""), "00FF10");
    TMemoryStream in;
    EXPECT_EQ(ini.ReadBinaryStream("S", "bin", in), 3);
    EXPECT_EQ(in.GetSize(), 3);
    // G is not a hex digit, so the read must report 0 bytes.
    ini.WriteString("S", "bin", "0G");
    EXPECT_EQ(ini.ReadBinaryStream("S", "bin", in), 0);
}

TEST(IniFile, ForeignFileCommentsEraseAndSharing) {
    TTempFolder dir;
    std::string path = dir.File("foreign.ini");
    {
        std::ofstream out(path, std::ios::binary);
        // Mixes CR LF line ends, spaces round the equals sign, a quoted value, a line without an
        // equals sign and both comment marks.
        out << "; top comment\r\n[General]\r\nName = Kelbor \r\nQuoted=\"  two  \"\r\nno equals here\r\n"
               "\r\n[Other]\r\nA=1\r\n# tail\r\n";
    }
    TIniFile ini(path);
    // The spaces round an unquoted value are dropped, while the quotes in the next check keep
    // theirs.
    EXPECT_EQ(ini.ReadString("general", "NAME", ""), "Kelbor");
    EXPECT_EQ(ini.ReadString("General", "Quoted", ""), "  two  ");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.ValueExists("General", "no equals here"));

    TIniFile second(path);
    // The first instance has already read the file by now, so it must not go on answering from an
    // outdated copy.
    second.WriteString("Other", "B", "2");
    EXPECT_EQ(ini.ReadString("Other", "B", ""), "2");  // seen through the other instance

    ini.DeleteKey("General", "Quoted");
    ini.EraseSection("Other");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.GetCommaText(), "General");
    // Lines that were not touched keep their text, including the spaces round the equals sign in
    // the Name line, but their ends become a bare line feed. The "# tail" comment stood inside
    // Other and went with it.
    EXPECT_EQ(ReadAll(path), "; top comment\n[General]\nName = Kelbor \nno equals here\n\n");
    TStringList values;
    ini.ReadSectionValues("General", values);
    EXPECT_EQ(values.GetCommaText(), "Name=Kelbor");

    // The parent folder does not exist. Reading treats that as an empty file, while writing has to
    // report it.
    TIniFile nowhere(dir.File("missing/folder/x.ini"));
    EXPECT_EQ(nowhere.ReadString("A", "B", "d"), "d");
    EXPECT_THROW(nowhere.WriteString("A", "B", "C"), EIniFileException);
}

TEST(IniFile, CarriageReturnsBeforeALineEndSurviveRewrites) {
    TTempFolder dir;
    std::string path = dir.File("cr.ini");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // any TIniFile opens it.
    std::ofstream(path, std::ios::binary) << "[A]\r\r\nK=v\r\r\r\n[B]\nL=w\r\r";
    // A new key in each pass forces a rewrite, and the next pass reads its result. A carriage
    // return that crept into a value would show up there.
    for (int i = 0; i < 3; ++i) {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("A", "K", "missing"), "v");
        EXPECT_EQ(ini.ReadString("B", "L", "missing"), "w");
        ini.WriteString("B", "N" + std::to_string(i), "x");
    }
}

}  // namespace
