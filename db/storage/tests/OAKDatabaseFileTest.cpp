/*
 * Checks the file object that the storage code reads, writes and locks through: positioned reads
 * and writes, retries after refused reads, opening rules, and byte locks. Reads and writes take a
 * caller's error code, which becomes the native error when they fail. Retry tests swap in a fake
 * clock so that pauses are counted instead of waited for. Locking is tried between two objects in
 * one process, with a subclass that injects lock errors, and against a child process driven by the
 * steps registered below.
 */
#include "db/storage/OAKDatabaseFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/OAKException.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Clock.h"

namespace {

// Keeps the file open between steps, and with it the locks taken on it. The fopen step must run
// first, because the two lock steps use the pointer unchecked.
std::unique_ptr<TOAKDatabaseFile> childFile;

// The value itself is not used; its initialiser registers the steps during static initialisation,
// before a test body runs.
const bool kOAKDatabaseFileSteps = [] {
    RegisterOAKChildStep("fopen", [](const std::vector<std::string>& a) {
        childFile = std::make_unique<TOAKDatabaseFile>();
        childFile->OpenFile(a.at(0), OAKAccessReadWrite, OAKShareReadWrite);
        return std::string("ok");
    });
    RegisterOAKChildStep("flock", [](const std::vector<std::string>& a) {
        return std::string(childFile->LockByte(1, std::stoll(a.at(0))) ? "true" : "false");
    });
    RegisterOAKChildStep("fislocked", [](const std::vector<std::string>& a) {
        return std::string(childFile->IsByteLocked(std::stoll(a.at(0))) ? "true" : "false");
    });
    return true;
}();

// A file system whose lock calls fail with a chosen error.
class TFailingLockFile : public TOAKDatabaseFile {
public:
    // Zero passes the call on to the real lock; another value is set as the last system error of a
    // failed lock.
    uint32_t FailWith = 0;

protected:
    bool OSLockFile(uint64_t offset, uint64_t length) override {
        if (FailWith == 0) return TOAKDatabaseFile::OSLockFile(offset, length);
        SetLastError(FailWith);
        return false;
    }
};

}  // namespace

TEST(OAKDatabaseFile, WritesReadsAndResizes) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    file.CreateFile(folder.File("a.OAK"));
    const char text[] = "0123456789";
    // Arguments are the data, the error code, the position and the count. Writing 10 bytes at 100
    // into an empty file extends it to 110.
    file.WriteBuffer(text, 1, 100, 10);
    EXPECT_EQ(file.GetSize(), 110);
    char back[10] = {};
    file.ReadBuffer(back, 1, 103, 7);
    EXPECT_EQ(std::string(back, 7), "3456789");
    file.SetSize(50);
    EXPECT_EQ(file.GetSize(), 50);
    file.CloseFile();
    EXPECT_FALSE(file.GetOpened());
}

TEST(OAKDatabaseFile, ShortReadsFailAndNameTheCallersCode) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    file.CreateFile(folder.File("a.OAK"));
    std::vector<uint8_t> data(100, 7);
    file.WriteBuffer(data.data(), 1, 0, 100);
    std::vector<uint8_t> back(64, 0xEE);
    // A read that reaches past the end is a failed read, and no stale byte counts as data.
    EXPECT_FALSE(file.TryReadBuffer(back.data(), 12345, 80, 64));
    // The file holds 100 bytes, so 20 are left from position 80. The same request makes
    // TryReadBuffer return false and ReadBuffer raise the caller's code.
    EXPECT_EQ(file.ReadAvailable(back.data(), 12345, 80, 64), 20);
    EXPECT_EQ(file.ReadAvailable(back.data(), 12345, 500, 64), 0);
    EXPECT_EQ(NativeErrorOf([&] { file.ReadBuffer(back.data(), 12345, 80, 64); }), 12345);
    EXPECT_EQ(NativeErrorOf([&] { file.ReadBuffer(back.data(), 12345, -1, 1); }), 12345);
}

// A file that ends early is told as such, with its name, not with the last system error (which there was none of).
TEST(OAKDatabaseFile, AShortReadSaysTheFileEndsEarlyOrIsEmpty) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    file.CreateFile(folder.File("a.OAK"));
    std::vector<uint8_t> back(64);
    // Returns the error text, or "no error" when nothing was raised, so a missing exception fails
    // the text checks below with a readable message.
    auto messageOf = [&](int64_t position) {
        try {
            file.ReadBuffer(back.data(), 10464, position, 64);
        } catch (const EOAKException& e) {
            EXPECT_EQ(e.GetNativeError(), 10464);
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string empty = messageOf(0);
    EXPECT_NE(empty.find("the file is empty"), std::string::npos) << empty;
    std::vector<uint8_t> data(100, 7);
    file.WriteBuffer(data.data(), 1, 0, 100);
    const std::string shortRead = messageOf(80);
    EXPECT_NE(shortRead.find("the file is only 100 bytes long"), std::string::npos) << shortRead;
    for (const std::string& message : {empty, shortRead}) {
        EXPECT_NE(message.find(folder.File("a.OAK")), std::string::npos) << message;
        EXPECT_EQ(message.find("ErrorCode"), std::string::npos) << message;
        EXPECT_EQ(message.find("successfully"), std::string::npos) << message;
    }
}

// A read the system refuses is tried again, the pauses taken through the clock: refused fewer times than the
// tries allow, every way of reading gets the bytes; refused every time, each raises the caller's code with the
// system's reason.
TEST(OAKDatabaseFile, ARefusedReadIsTriedAgainAndOnlyALastingRefusalRaises) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    file.CreateFile(folder.File("a.OAK"));
    std::vector<uint8_t> data(100, 7);
    file.WriteBuffer(data.data(), 1, 0, 100);
    TFakeClock clock;
    TClockGuard guard(clock);
    std::vector<uint8_t> back(64);
    const std::function<void()> reads[] = {
        [&] { EXPECT_TRUE(file.TryReadBuffer(back.data(), 555, 10, 64)); },
        [&] { EXPECT_EQ(file.ReadAvailable(back.data(), 555, 60, 64), 40); },
        [&] { file.ReadBuffer(back.data(), 555, 10, 64); },
    };
    for (const auto& read : reads) {
        // One refusal fewer than the limit must still succeed on the last try; as many refusals as
        // tries must raise.
        for (const int32_t refusals : {OAKFileReadTries - 1, OAKFileReadTries}) {
            TFileFaultPlan plan("a.OAK");
            plan.FailAt(TFileOperation::Read, 1, refusals);
            const uint64_t sleeps = clock.SleepCount();
            try {
                read();
                EXPECT_LT(refusals, OAKFileReadTries) << "a lasting refusal went unseen";
                EXPECT_EQ(back[0], 7);
            } catch (const EOAKException& e) {
                EXPECT_EQ(refusals, OAKFileReadTries) << e.GetMessage();
                EXPECT_EQ(e.GetNativeError(), 555);
                EXPECT_NE(e.GetMessage().find(OSErrorMessage(ERROR_IO_DEVICE)), std::string::npos) << e.GetMessage();
            }
            // The count is the same in both cases, since a pause falls only between tries. With a
            // limit of 3, two refusals mean two pauses and then a good read, and three refusals
            // mean two pauses and then the error.
            EXPECT_EQ(clock.SleepCount() - sleeps, static_cast<uint64_t>(OAKFileReadTries - 1)) << refusals;
            // Clearing the buffer keeps a 7 left by an earlier read from passing the check in the
            // next round.
            std::fill(back.begin(), back.end(), 0);
        }
    }
}

TEST(OAKDatabaseFile, StateChecks) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    char b = 0;
    try {
        file.ReadBuffer(&b, 1, 0, 1);
        FAIL();
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30376);
        EXPECT_NE(std::string(e.what()).find("ReadBuffer"), std::string::npos);
    }
    EXPECT_EQ(NativeErrorOf([&] { file.CreateFile("  "); }), 30374);
    EXPECT_EQ(NativeErrorOf([&] { file.OpenFile(folder.File("missing"), 0, 0); }), 30364);
    // The file x does not exist, yet the codes are those for a bad access mode and a bad share
    // mode, not 30364 for a missing file: the modes are checked first.
    EXPECT_EQ(NativeErrorOf([&] { file.OpenFile(folder.File("x"), 2, 0); }), 30366);
    EXPECT_EQ(NativeErrorOf([&] { file.OpenFile(folder.File("x"), 0, 3); }), 30367);
    file.CreateFile(folder.File("a.OAK"));
    EXPECT_EQ(NativeErrorOf([&] { file.OpenFile(folder.File("a.OAK"), 0, 0); }), 30377);
    // Getting 777 and not the 30376 of a closed file shows that the refused second open above left
    // the file open.
    EXPECT_EQ(NativeErrorOf([&] { file.WriteBuffer(&b, 777, -5, 1); }), 777);
}

TEST(OAKDatabaseFile, CreateReplacesAReadOnlyFile) {
    TTempFolder folder;
    std::string name = folder.File("ro.OAK");
    {
        TOAKDatabaseFile file;
        file.CreateFile(name);
        file.WriteBuffer("abc", 1, 0, 3);
    }
    // The block above ends first, so the earlier object is gone before the file is marked and
    // replaced.
    FileSetAttr(name, FILE_ATTRIBUTE_READONLY);
    TOAKDatabaseFile file;
    file.CreateFile(name);
    EXPECT_EQ(file.GetSize(), 0);
    file.WriteBuffer("z", 1, 0, 1);
}

TEST(OAKDatabaseFile, ReferenceCountedOpening) {
    TTempFolder folder;
    TOAKDatabaseFile file;
    file.CreateFile(folder.File("a.OAK"));
    file.CloseFile();
    // AcquireOpen takes no arguments, so it works from the name and modes the object already
    // holds; the share mode has to be set before it.
    file.SetShareMode(OAKShareReadWrite);
    file.AcquireOpen();
    file.AcquireOpen();
    file.ReleaseOpen();
    EXPECT_TRUE(file.GetOpened());
    file.ReleaseOpen();
    EXPECT_FALSE(file.GetOpened());
    // One release more than there were acquires is harmless and leaves the file closed.
    file.ReleaseOpen();
    EXPECT_FALSE(file.GetOpened());
}

TEST(OAKDatabaseFile, RetryLockCountsSleepsOnTheReplaceableClock) {
    TFakeClock clock;
    TClockGuard guard(clock);
    int calls = 0;
    // The fourth call succeeds, so there are three pauses of 20 ms, 60 ms in all.
    EXPECT_TRUE(RetryLock(4500, 20, [&] { return ++calls == 4; }));
    EXPECT_EQ(clock.SleepCount(), 3u);
    EXPECT_EQ(clock.SleptMilliseconds(), 60u);
    calls = 0;
    EXPECT_FALSE(RetryLock(4500, 20, [&] {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 4500);
    // A pause follows each failed try, the last one included, so 4500 tries give 4500 pauses. In
    // real time that would be 90 seconds.
    EXPECT_EQ(clock.SleepCount(), 3u + 4500u);
    calls = 0;
    // With no tries allowed the answer is false and the callback is not called, even though it
    // would succeed.
    EXPECT_FALSE(RetryLock(0, 20, [&] {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

TEST(OAKDatabaseFile, LocksAreExclusiveAndUnlocksMustMatch) {
    TTempFolder folder;
    TOAKDatabaseFile a, b;
    a.CreateFile(folder.File("a.OAK"));
    a.CloseFile();
    // Reopened with full sharing so that the second object can open the same file beside it.
    a.OpenFile(folder.File("a.OAK"), OAKAccessReadWrite, OAKShareReadWrite);
    b.OpenFile(folder.File("a.OAK"), OAKAccessReadWrite, OAKShareReadWrite);
    EXPECT_TRUE(a.LockByte(1, 360));
    // Locks do not nest: even the object that holds the byte cannot lock it again.
    EXPECT_FALSE(a.LockByte(1, 360));
    EXPECT_FALSE(b.LockByte(1, 360));
    EXPECT_TRUE(b.IsByteLocked(360));
    // The count comes first, then the start: bytes 355 to 364 include 360, while 361 to 370 do
    // not.
    EXPECT_TRUE(b.IsRegionLocked(10, 355));
    EXPECT_FALSE(b.IsRegionLocked(10, 361));
    EXPECT_FALSE(b.UnlockByte(1, 360));
    EXPECT_TRUE(a.UnlockByte(1, 360));
    EXPECT_FALSE(a.UnlockByte(1, 360));
    EXPECT_FALSE(b.IsByteLocked(360));
    // The probe left nothing behind.
    EXPECT_TRUE(b.LockByte(1, 360));
    EXPECT_FALSE(a.GetLocksUnsupported());
}

TEST(OAKDatabaseFile, LockVerdictIsSticky) {
    TTempFolder folder;
    TFailingLockFile file;
    file.CreateFile(folder.File("a.OAK"));
    file.FailWith = ERROR_LOCK_VIOLATION;
    EXPECT_FALSE(file.LockByte(1, 10));
    EXPECT_FALSE(file.GetLocksUnsupported());
    // A lock violation is an ordinary failure, but error 65 counts as locks being unsupported, and
    // LockByte then reports success. The verdict stays: the later violation on byte 11 also
    // returns true, although nothing was locked.
    file.FailWith = 65;
    EXPECT_TRUE(file.LockByte(1, 10));
    file.FailWith = ERROR_LOCK_VIOLATION;
    EXPECT_TRUE(file.LockByte(1, 11));
    EXPECT_TRUE(file.GetLocksUnsupported());
    EXPECT_TRUE(IsLockUnsupportedError(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(IsLockUnsupportedError(ERROR_NOT_LOCKED));
}

TEST(OAKDatabaseFile, LocksSeenFromAnotherProcess) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDatabaseFile file;
    file.CreateFile(name);
    file.CloseFile();
    file.OpenFile(name, OAKAccessReadWrite, OAKShareReadWrite);
    TChildProcess child;
    ASSERT_EQ(child.Run("fopen " + name), "ok");
    ASSERT_EQ(child.Run("flock 376"), "true");
    EXPECT_TRUE(file.IsByteLocked(376));
    EXPECT_FALSE(file.LockByte(1, 376));
    EXPECT_FALSE(file.IsByteLocked(377));
    // Now the other direction: the child must see the byte locked here, with 378 as an unlocked
    // byte for comparison.
    EXPECT_TRUE(file.LockByte(1, 377));
    EXPECT_EQ(child.Run("fislocked 377"), "true");
    EXPECT_EQ(child.Run("fislocked 378"), "false");
    // Locks end with their process.
    child.Finish();
    EXPECT_FALSE(file.IsByteLocked(376));
}
