#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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
        s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << out << ".part' && mv '" << out << ".part' '" << out
          << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    SetShellOpenProgram(script);
    ASSERT_TRUE(ShellOpen("http://example.invalid/a b;echo x&y=$HOME"));
    EXPECT_EQ(WaitForFile(out), "1|http://example.invalid/a b;echo x&y=$HOME\n");
    DeleteFile(out);
    ASSERT_TRUE(ShellOpen("someone@example.invalid"));
    EXPECT_EQ(WaitForFile(out), "1|mailto:someone@example.invalid\n");
    SetShellOpenProgram(dir.File("missing-opener"));
    EXPECT_FALSE(ShellOpen("http://example.invalid"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetShellOpenProgram("");
}

const bool kSystemInfoSteps = [] {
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
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const std::string program = UniqueName("kelbor2");
    EXPECT_FALSE(AskRunningCopyToFront(program));

    bool another = true;
    const THandle lock = CreateRunningCopyLock(program, another);
    ASSERT_NE(lock, 0);
    EXPECT_FALSE(another);
    const THandle front = CreateFrontRequestEvent(program);

    // Another copy, started under the upper-cased name, meets the lock and asks for the front.
    std::string upper = program;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    TChildProcess second("runningcopy " + upper + "; front " + program);
    EXPECT_EQ(second.ReadLine(), "another");
    EXPECT_EQ(second.ReadLine(), "ok");
    EXPECT_EQ(WaitForSingleObject(front, 20000), WAIT_OBJECT_0);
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
    EXPECT_TRUE(AskRunningCopyToFront(program));
    EXPECT_EQ(WaitForSingleObject(firstFront, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(secondFront, 0), WAIT_OBJECT_0);
    CloseHandle(firstFront);
    CloseHandle(secondFront);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
