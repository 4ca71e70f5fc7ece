/*
 * Checks the helpers for temporary files, folder listings, renaming and deleting, attributes,
 * times and well-known folders against a real folder made for each test that needs one. Touch
 * fills that folder with small files, and refusals are checked together with the code left in
 * GetLastError. Some tests set environment variables, which belong to the whole process, so the
 * order of setting and unsetting them decides which folder a lookup finds.
 */
#include "platform/os/FileUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>

#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "testing/TempFolder.h"

namespace {

// Replaces the content of an existing file. The unnamed stream closes at the end of the statement,
// so the bytes are in the file on return.
void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

// A temporary file has no name in the temporary folder from its opening on; a named one stays until removed.
TEST(FileUtils, TemporaryFilesLeaveNoNameAndNamedOnesStay) {
    TTempDir dir;
    EXPECT_EQ(GetTempPath(), dir.Path() + "/");
    const THandle file = CreateTempFile("OAK");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    uint32_t done = 0;
    EXPECT_TRUE(WriteFile(file, "data", 4, &done));
    char back[4] = {};
    // Reads from offset 0 without a seek, though the write left the position at 4.
    EXPECT_TRUE(ReadFileAt(file, back, 4, 0, &done));
    EXPECT_EQ(std::string(back, 4), "data");
    // The handle is still open and readable here, yet the folder lists no name.
    EXPECT_EQ(dir.Names(), std::vector<std::string>());
    EXPECT_TRUE(CloseHandle(file));

    // The call creates the file as well as naming it, so the second call finds the first name
    // taken. A missing folder gives an empty name.
    const AnsiString a = GetTempFileName(dir.Path(), "VR"), b = GetTempFileName(dir.Path(), "VR");
    EXPECT_NE(a, b);
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(FileExists(b));
    EXPECT_EQ(GetTempFileName(dir.File("missing"), "VR"), "");

    // The variable is looked up again for each new temporary file, so the change takes effect at
    // once.
    setenv("TMPDIR", dir.File("missing").c_str(), 1);
    EXPECT_EQ(CreateTempFile("OAK"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileUtils, ListFolderWithMasks) {
    TTempFolder dir;
    for (const char* name : {"b.OAK", "a.oak", "notes.txt", "README", ".hidden"}) Touch(dir.File(name));
    ASSERT_TRUE(CreateDir(dir.File("Loaded")));
    // Masks ignore case, and "*.*" also takes names without a dot. Names are expected in byte
    // order, which puts the dot first, then capitals, then small letters: "README" before "a.oak".
    struct Case {
        const char* mask;
        bool folders;
        std::vector<std::string> expected;
    } cases[] = {
        {"*.oak", false, {"a.oak", "b.OAK"}},
        {"*.*", false, {".hidden", "README", "a.oak", "b.OAK", "notes.txt"}},
        {"?.oak", false, {"a.oak", "b.OAK"}},
        {"n*s.t?t", false, {"notes.txt"}},
        {"*", true, {".hidden", "Loaded", "README", "a.oak", "b.OAK", "notes.txt"}},
        {"*.doc", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& entry : ListFolder(dir.Path(), c.mask, c.folders)) names.push_back(entry.Name);
        EXPECT_EQ(names, c.expected) << c.mask;
    }
    const auto entries = ListFolder(dir.Path(), "Loaded", true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].Attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A missing folder gives an empty list, just as a mask without matches does; GetLastError
    // holds the reason.
    EXPECT_TRUE(ListFolder(dir.File("missing")).empty());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileUtils, DeleteRenameAndFolders) {
    TTempFolder dir;
    Touch(dir.File("old"), "new content");
    Touch(dir.File("target"), "old content");
    EXPECT_TRUE(RenameFile(dir.File("old"), dir.File("target")));  // replaces the target
    EXPECT_FALSE(FileExists(dir.File("old")));
    int64_t size = 0;
    EXPECT_TRUE(FileGetSize(dir.File("target"), size));
    EXPECT_EQ(size, 11);
    EXPECT_TRUE(DeleteFile(dir.File("target")));
    EXPECT_FALSE(DeleteFile(dir.File("target")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(ForceDirectories(dir.File("a/b/c")));
    // Folders that already exist are no failure, and a trailing slash is accepted.
    EXPECT_TRUE(ForceDirectories(dir.File("a/b/c/")));
    EXPECT_TRUE(DirectoryExists(dir.File("a\\b")));
    EXPECT_FALSE(FileExists(dir.File("a/b")));
    Touch(dir.File("a/b/c/f"));
    // Only an empty folder can be removed, and "f" is still inside.
    EXPECT_FALSE(RemoveDir(dir.File("a/b/c")));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST(FileUtils, AttributesAndModificationTime) {
    TTempFolder dir;
    const std::string name = dir.File("f.txt");
    Touch(name);
    EXPECT_EQ(FileGetAttr(name), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FileSetAttr(name, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FileGetAttr(name), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(FileSetAttr(name, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FileGetAttr(name), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FileGetAttr(dir.File("missing")), INVALID_FILE_ATTRIBUTES);
    // Hidden comes from the leading dot of the name; nothing was set on the file.
    Touch(dir.File(".dot"));
    EXPECT_EQ(FileGetAttr(dir.File(".dot")), FILE_ATTRIBUTE_HIDDEN);

    TDateTime modified = 0;
    ASSERT_TRUE(FileGetModified(name, modified));
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // TDateTime counts days in local time, so the offset from UTC is added before dividing by the
    // seconds of a day; 25569 moves the count from the Unix epoch to the start of TDateTime.
    const double expected = (now + local.tm_gmtoff) / 86400.0 + 25569.0;
    // One minute of slack, as a fraction of a day, for the time between Touch and the clock
    // reading.
    EXPECT_NEAR(modified, expected, 60.0 / 86400.0);
}

TEST(FileUtils, WellKnownFolders) {
    // This variable comes before the others. Its backslash becomes a slash and the one at the end
    // is dropped.
    setenv("KELBOR_DATA", "/srv/kelbor\\data/", 1);
    EXPECT_EQ(GetDataFolder(), "/srv/kelbor/data");
    // Each variable must be unset before the next choice in the order can show.
    unsetenv("KELBOR_DATA");
    setenv("XDG_DATA_HOME", "/home/u/share", 1);
    EXPECT_EQ(GetDataFolder(), "/home/u/share/Murvale/Kelbor2_5/Data");
    unsetenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer from getenv.
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(GetDataFolder(), "/home/u/.local/share/Murvale/Kelbor2_5/Data");
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(GetProgramName(), "platform_os_tests");
    EXPECT_EQ(GetProgramFolder() + "/" + GetProgramName(), GetProgramPath());
}

}  // namespace
