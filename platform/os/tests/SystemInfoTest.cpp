/*
 * Checks the system facts, the opening of links by an outside program, and the locks that let
 * copies of a program find each other. The lock tests steer the code through environment
 * variables, which are set before a lock or event is made and before a child is started, so that
 * the child inherits them. Children perform the "runningcopy" and "front" steps registered here
 * and play the later copy, while this process holds the lock and the front event. Two tests save
 * the variables and put them back at the end, since all tests of a run share one environment.
 */
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/os/RunningCopy.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/OSError.h"
#include "platform/os/tests/OSChildSteps.h"
#include "testing/TempFolder.h"

namespace {

TEST(SystemInfo, MemoryFiguresAreConsistentAndClamped) {
    TMemoryStatus status;
    ASSERT_TRUE(GlobalMemoryStatusEx(status));
    EXPECT_GT(status.TotalPhys, 0u);
    EXPECT_LE(status.AvailPhys, status.TotalPhys);
    EXPECT_GE(status.TotalPageFile, status.TotalPhys);
    EXPECT_LE(status.MemoryLoad, 100u);
    EXPECT_LE(status.AvailVirtual, status.TotalVirtual);
    TMemoryStatus32 narrow;
    GlobalMemoryStatus(narrow);
    // Too large values must stick at the top instead of losing their high bits: 6 GiB is
    // 0x180000000 and has to read 0xFFFFFFFF, not 0x80000000. Totals are compared because the
    // available figures can change between the two calls.
    const auto clamp = [](uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
    EXPECT_EQ(narrow.TotalPhys, clamp(status.TotalPhys));
    EXPECT_EQ(narrow.TotalVirtual, clamp(status.TotalVirtual));
}

TEST(SystemInfo, NamesAndFacts) {
    EXPECT_FALSE(GetUserNameA().empty());
    EXPECT_FALSE(GetComputerNameA().empty());
    const TOSVersionInfo os = GetOSVersionInfo();
    EXPECT_EQ(os.SystemName, "Linux");
    EXPECT_GT(os.MajorVersion, 2u);
    EXPECT_FALSE(os.Distribution.empty());
    const TProcessorInfo cpu = GetProcessorInfo();
    EXPECT_GE(cpu.Count, 1u);
    EXPECT_FALSE(cpu.Architecture.empty());
    EXPECT_FALSE(cpu.Name.empty());
}

std::string WaitForFile(const std::string& path) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find('\n') != std::string::npos) return text.str();
        std::this_thread::yield();
    }
    return "<none>";
}

TEST(SystemInfo, ShellOpenPassesTheTargetAsOneArgument) {
    TTempFolder dir;
    const std::string script = dir.File("opener.sh"), out = dir.File("args.txt");
    {
        std::ofstream s(script);
        // The script writes its argument count and first argument to a ".part" file and renames
        // it, so the polling reader does not meet a half-written answer.
        s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << out << ".part' && mv '" << out << ".part' '" << out
          << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    SetShellOpenProgram(script);
    // The space, semicolon, ampersand and $HOME must arrive unchanged in one argument, which they
    // would not if a shell read the text.
    ASSERT_TRUE(ShellOpen("http://example.invalid/a b;echo x&y=$HOME"));
    EXPECT_EQ(WaitForFile(out), "1|http://example.invalid/a b;echo x&y=$HOME\n");
    // Without this the next WaitForFile would return the first answer again.
    DeleteFile(out);
    // A bare mail address has no scheme and is passed on with "mailto:" in front.
    ASSERT_TRUE(ShellOpen("someone@example.invalid"));
    EXPECT_EQ(WaitForFile(out), "1|mailto:someone@example.invalid\n");
    SetShellOpenProgram(dir.File("missing-opener"));
    EXPECT_FALSE(ShellOpen("http://example.invalid"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetShellOpenProgram("");
}

const bool kSystemInfoSteps = [] {
    // The handle is left open, so the child keeps its lock while its later steps run. A lock of 0
    // reports the error instead of "first" or "another".
    RegisterChildStep("runningcopy", [](const std::vector<std::string>& a) {
        bool another = false;
        const THandle lock = CreateRunningCopyLock(a.at(0), another);
        return lock == 0 ? ChildResult(false) : std::string(another ? "another" : "first");
    });
    RegisterChildStep("front",
                      [](const std::vector<std::string>& a) { return ChildResult(AskRunningCopyToFront(a.at(0))); });
    return true;
}();

TEST(RunningCopy, SecondCopyIsToldAndCanBringTheFirstToFront) {
    TTempFolder dir;
    // A fresh folder keeps copies outside this test out of the picture.
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const std::string program = UniqueName("kelbor2");
    // No front event exists yet, so there is nobody to ask.
    EXPECT_FALSE(AskRunningCopyToFront(program));

    // Starts with the opposite value, so the check below shows that the call wrote it.
    bool another = true;
    const THandle lock = CreateRunningCopyLock(program, another);
    ASSERT_NE(lock, 0);
    EXPECT_FALSE(another);
    const THandle front = CreateFrontRequestEvent(program);

    // Another copy, started under the upper-cased name, meets the lock and asks for the front.
    std::string upper = program;
    // The cast is needed because toupper is undefined for negative char values. The changed name
    // tests that the lock ignores case.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    TChildProcess second("runningcopy " + upper + "; front " + program);
    EXPECT_EQ(second.ReadLine(), "another");
    EXPECT_EQ(second.ReadLine(), "ok");
    EXPECT_EQ(WaitForSingleObject(front, 20000), WAIT_OBJECT_0);
    // The second copy must be gone, and both handles closed, before the third can be told it is
    // the first.
    second.Finish();

    CloseHandle(lock);
    CloseHandle(front);
    TChildProcess third("runningcopy " + program);
    EXPECT_EQ(third.ReadLine(), "first");
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(RunningCopy, CopiesUnderOtherRuntimeFoldersDoNotTakeEachOthersRequests) {
    TTempFolder first, second;
    const std::string program = UniqueName("kelbor2");
    setenv("XDG_RUNTIME_DIR", first.Path().c_str(), 1);
    const THandle firstFront = CreateFrontRequestEvent(program);
    setenv("XDG_RUNTIME_DIR", second.Path().c_str(), 1);
    const THandle secondFront = CreateFrontRequestEvent(program);
    // The request goes by the folder set at the moment of the call, here the second, so the first
    // event stays unset.
    EXPECT_TRUE(AskRunningCopyToFront(program));
    EXPECT_EQ(WaitForSingleObject(firstFront, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(secondFront, 0), WAIT_OBJECT_0);
    CloseHandle(firstFront);
    CloseHandle(secondFront);
    unsetenv("XDG_RUNTIME_DIR");
}

// One copy per desktop session and data folder: the display's screen number and another path to the same folder do
// not part copies; another display or another folder does, for the lock and for the request to come to the front.
TEST(RunningCopy, CopiesMeetOnlyOnTheSameDisplayAndDataFolder) {
    const char* const names[] = {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "KELBOR_DATA"};
    // An empty optional records that a variable was unset, which differs from set to empty text;
    // the last loop unsets it again.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt);
    TTempFolder runtime, data, other, links;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("DISPLAY", ":7", 1);
    // Removed so that the desktop running the tests has no say and DISPLAY decides.
    unsetenv("WAYLAND_DISPLAY");
    setenv("KELBOR_DATA", data.Path().c_str(), 1);
    ASSERT_EQ(symlink(data.Path().c_str(), links.File("data").c_str()), 0);
    const std::string program = UniqueName("kelbor2");
    bool another = true;
    const THandle lock = CreateRunningCopyLock(program, another);
    ASSERT_NE(lock, 0);
    EXPECT_FALSE(another);
    const THandle front = CreateFrontRequestEvent(program);

    // ":7.0" and "unix:7.1" name the same local display 7 as the holder's ":7", and the slash and
    // the symbolic link lead to the same folder. "otherhost:7" has the same number but another
    // host, so it stays apart.
    const struct {
        const char* display;
        std::string folder;
        bool meets;
    } cases[] = {
        {":7", data.Path(), true},  {":7.0", data.Path() + "/", true},   {"unix:7.1", links.File("data"), true},
        {":8", data.Path(), false}, {"otherhost:7", data.Path(), false}, {":7", other.Path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " " + c.folder);
        setenv("DISPLAY", c.display, 1);
        setenv("KELBOR_DATA", c.folder.c_str(), 1);
        TChildProcess second("runningcopy " + program + "; front " + program);
        EXPECT_EQ(second.ReadLine(), c.meets ? "another" : "first");
        // Without a meeting the "front" step answers an error, so one comparison serves both
        // outcomes. Reading this line first also means the request is finished before the event is
        // looked at.
        EXPECT_EQ(second.ReadLine() == "ok", c.meets);
        // A met request is consumed by this wait, so the later cases that expect a timeout start
        // with the event unset.
        EXPECT_EQ(WaitForSingleObject(front, c.meets ? 20000 : 0), c.meets ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
    CloseHandle(lock);
    CloseHandle(front);
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
}

// One copy per data folder whatever the display: a later copy is told which desktop session holds the folder; another
// folder is free, and so is the folder once its holder lets go.
TEST(RunningCopy, TheDataFolderLockIsOnePerFolderAndNamesItsHolder) {
    const char* const names[] = {"XDG_RUNTIME_DIR", "DISPLAY", "KELBOR_DATA"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(getenv(name) ? std::optional<std::string>(getenv(name)) : std::nullopt);
    TTempFolder runtime, data, other, links;
    ASSERT_EQ(symlink(data.Path().c_str(), links.File("data").c_str()), 0);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("DISPLAY", ":7.0", 1);
    setenv("KELBOR_DATA", data.Path().c_str(), 1);
    bool inUse = true;
    // Filled with a word so that the empty text expected below must come from the call.
    AnsiString holder = "none";
    const THandle lock = CreateDataFolderLock(inUse, holder);
    ASSERT_NE(lock, 0);
    EXPECT_FALSE(inUse);
    EXPECT_EQ(holder, "");

    const struct {
        const char* display;
        std::string folder;
        bool inUse;
    } cases[] = {
        {":8", data.Path(), true},
        {":8", links.File("data"), true},
        {":7", other.Path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " " + c.folder);
        setenv("DISPLAY", c.display, 1);
        setenv("KELBOR_DATA", c.folder.c_str(), 1);
        // The call gives a handle even when the folder is taken, so inUse and not the handle tells
        // the outcome. The lock counts within one process too, and no child is needed.
        const THandle second = CreateDataFolderLock(inUse, holder);
        EXPECT_NE(second, 0);
        EXPECT_EQ(inUse, c.inUse);
        // The holder is named by its session without the screen number: it took the lock under
        // ":7.0" and shows as "x11::7". For the free folder the earlier name has to be cleared.
        EXPECT_EQ(holder, c.inUse ? "x11::7" : "");
        // Closing a later copy's handle does not free the holder's lock; the second case still
        // finds the folder in use.
        CloseHandle(second);
    }
    CloseHandle(lock);
    setenv("KELBOR_DATA", data.Path().c_str(), 1);
    // With the holder's handle closed the same folder is free again.
    const THandle after = CreateDataFolderLock(inUse, holder);
    EXPECT_FALSE(inUse);
    CloseHandle(after);
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
}

}  // namespace
