#include "platform/os/FileFaults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/OSError.h"
#include "testing/TempFolder.h"

namespace {

std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileFaults, FailsTheChosenOperationsOfMatchingFilesOnly) {
    TTempFolder dir;
    THandle file = CreateFileA(dir.File("a.db"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    THandle other = CreateFileA(dir.File("b.txt"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    uint32_t done = 0;
    char buffer[4] = {};
    {
        TFileFaultPlan plan(".db");
        plan.FailAt(TFileOperation::Write, 2);
        plan.FailAt(TFileOperation::Lock, 1, 2);
        EXPECT_TRUE(WriteFile(file, "ab", 2, &done));
        EXPECT_FALSE(WriteFile(file, "cd", 2, &done));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(done, 0u);
        EXPECT_TRUE(WriteFile(file, "ef", 2, &done));
        EXPECT_TRUE(WriteFile(other, "xy", 2, &done));
        EXPECT_EQ(plan.Count(TFileOperation::Write), 3);

        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_TRUE(LockFile(file, 10, 1));
        EXPECT_EQ(plan.Failed(TFileOperation::Lock), 2);

        plan.FailAt(TFileOperation::Unlock, 1);
        EXPECT_FALSE(UnlockFile(file, 10, 1));
        EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
        // A refused unlock leaves the lock held.
        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_TRUE(UnlockFile(file, 10, 1));

        plan.FailAt(TFileOperation::Flush, 1, 1, ERROR_WRITE_PROTECT);
        EXPECT_FALSE(FlushFileBuffers(file));
        EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
        EXPECT_TRUE(FlushFileBuffers(file));

        plan.FailAt(TFileOperation::Read, 1);
        ASSERT_TRUE(SetFilePointerEx(file, 0, nullptr, FILE_BEGIN));
        EXPECT_FALSE(ReadFile(file, buffer, 4, &done));
        EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
        EXPECT_TRUE(ReadFile(file, buffer, 4, &done));
        EXPECT_EQ(std::string(buffer, done), "abef");
    }
    // The plan's end removes the hook.
    EXPECT_TRUE(WriteFile(file, "gh", 2, &done));
    CloseHandle(file);
    CloseHandle(other);
}

TEST(FileFaults, ACrashPointEndsTheProcessAfterAPartOfTheWrite) {
    TTempFolder dir;
    const std::string name = dir.File("crash.db");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFileFaultPlan plan;
        plan.CrashAtWrite(2, 3);
        THandle file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        uint32_t done = 0;
        WriteFile(file, "first", 5, &done);
        WriteFile(file, "second", 6, &done);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kFileFaultCrashExitCode);
    EXPECT_EQ(Contents(name), "firstsec");
}

}  // namespace
