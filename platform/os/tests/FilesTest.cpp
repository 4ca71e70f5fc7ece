/*
 * Checks the file calls on real files: positions and sizes, opening errors, byte-range locks,
 * share modes, gathered writes and the fault hooks. Many tests run a table of cases in order, and
 * the lock table relies on the locks left by its earlier rows. For rules that hold between
 * processes, a TChildProcess is given a short script and answers with one line a step, which also
 * tells the test that the step is done. A fault hook belongs to no single handle, so each test
 * that sets one takes it off with nullptr.
 */
#include "platform/os/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/os/OSError.h"
#include "platform/os/tests/OSChildSteps.h"
#include "testing/TempFolder.h"

namespace {

constexpr uint32_t kRW = GENERIC_READ | GENERIC_WRITE;
// Denies other openers nothing; the share-mode cases use fewer flags to deny reading, writing or
// both.
constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Closes the handle at the end of the scope.
struct Handle {
    // A test that closes the handle itself must then set this to INVALID_HANDLE_VALUE, or the
    // destructor closes it again.
    THandle value;
    explicit Handle(THandle h) : value(h) {}
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
    // Lets a Handle go straight into the file calls and the tables below. The plain value owns
    // nothing, so the Handle must outlive its use.
    operator THandle() const { return value; }
};

TEST(Files, ReadWriteSeekSizeTruncate) {
    TTempFolder dir;
    Handle file(CreateFileA(dir.File("data.bin"), kRW, 0, CREATE_NEW));
    ASSERT_NE(file.value, INVALID_HANDLE_VALUE);
    uint32_t done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done));
    EXPECT_EQ(done, 10u);
    // Starts at a value no success can give, so an output that was never filled in shows.
    int64_t position = -1, size = -1;
    ASSERT_TRUE(SetFilePointerEx(file, 3, &position, FILE_BEGIN));
    EXPECT_EQ(position, 3);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, 4, &done));
    EXPECT_EQ(std::string(buffer, done), "3456");
    // Two before the end of 10 bytes is position 8. The read asks for 16 bytes and succeeds with
    // the 2 that are left.
    ASSERT_TRUE(SetFilePointerEx(file, -2, &position, FILE_END));
    ASSERT_TRUE(ReadFile(file, buffer, 16, &done));
    EXPECT_EQ(std::string(buffer, done), "89");
    ASSERT_TRUE(ReadFile(file, buffer, 16, &done));  // at the end: success, nothing read
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(SetFilePointerEx(file, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // SetEndOfFile takes no size: it cuts or grows the file to the current position, here down to
    // 4 and below up to 100.
    ASSERT_TRUE(SetFilePointerEx(file, 4, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size, 4);
    ASSERT_TRUE(SetFilePointerEx(file, 100, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size, 100);
    EXPECT_TRUE(FlushFileBuffers(file));
}

TEST(Files, PositionedReadsAndWritesLeaveTheFilePositionAlone) {
    TTempFolder dir;
    const std::string name = dir.File("at.bin");
    Handle file(CreateFileA(name, kRW, 0, CREATE_NEW));
    ASSERT_NE(file.value, INVALID_HANDLE_VALUE);
    uint32_t done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done));
    // Position 2 is the mark: the positioned calls that follow must leave it there.
    ASSERT_TRUE(SetFilePointerEx(file, 2, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFileAt(file, "xy", 2, 12, &done));  // past the end: the gap reads as zeros
    char buffer[16] = {};
    ASSERT_TRUE(ReadFileAt(file, buffer, 16, 7, &done));
    // Bytes 7 to 13 are "789", two zeros for the gap at 10 and 11, then "xy". The length 7 is
    // given because the zeros would otherwise end the string.
    EXPECT_EQ(std::string(buffer, done), std::string("789\0\0xy", 7));
    // Offset 14 is exactly the end, which is a success with nothing read.
    ASSERT_TRUE(ReadFileAt(file, buffer, 4, 14, &done));
    EXPECT_EQ(done, 0u);
    int64_t position = -1;
    // A move of 0 from the current place only asks for the position.
    ASSERT_TRUE(SetFilePointerEx(file, 0, &position, FILE_CURRENT));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(ReadFileAt(file, buffer, 1, -1, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WriteFileAt(file, "z", 1, -1, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The fault hook is told where a positioned read starts, not where the file position stands.
    int64_t seen = -1;
    SetFileFaultHook(
        [&](TFileOperation operation, const AnsiString&, int64_t at, uint64_t count, const void*, uint32_t&) {
            // Returning the full count lets the operation through untouched; a smaller one would
            // cut it.
            if (operation == TFileOperation::Read) seen = at;
            return count;
        });
    EXPECT_TRUE(ReadFileAt(file, buffer, 2, 5, &done));
    // The hook holds a reference to a local variable, so it must be gone before the test returns.
    SetFileFaultHook(nullptr);
    EXPECT_EQ(seen, 5);
}

TEST(Files, OpenErrors) {
    TTempFolder dir;
    const std::string name = dir.File("x.bin");
    // The file does not exist during the table. Bad arguments are refused before the disk is
    // looked at: truncating with read access alone gives an invalid parameter, not a missing file.
    // A missing folder has an error of its own, apart from that of a missing file.
    struct Case {
        std::string path;
        uint32_t access, disposition, error;
    } cases[] = {
        {name, GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {dir.File("missing/x.bin"), kRW, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {dir.Path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {name, 0, OPEN_ALWAYS, ERROR_INVALID_PARAMETER},
        {name, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateFileA(c.path, c.access, kShareAll, c.disposition), INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    { Handle created(CreateFileA(name, kRW, kShareAll, CREATE_NEW)); }
    // The handle from the line above is already closed, so it is the file's existence that refuses
    // this, not a share mode.
    EXPECT_EQ(CreateFileA(name, kRW, kShareAll, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    Handle reader(CreateFileA(name, GENERIC_READ, kShareAll, OPEN_EXISTING));
    uint32_t done = 0;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The handle's value stays in the reader after this, so the second close and the read below
    // are made with a closed handle.
    EXPECT_TRUE(CloseHandle(reader.value));
    EXPECT_FALSE(CloseHandle(reader.value));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char c;
    EXPECT_FALSE(ReadFile(reader, &c, 1, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Keeps the destructor from closing it once more.
    reader.value = INVALID_HANDLE_VALUE;
}

TEST(Files, BackslashPathsAreNormalised) {
    TTempFolder dir;
    const std::string windowsStyle = dir.Path() + "\\sub\\file.txt";
    ASSERT_TRUE(ForceDirectories(dir.Path() + "\\sub"));
    // Created by the backslash path and looked for by the slash path: both must name the same
    // file.
    Handle file(CreateFileA(windowsStyle, kRW, 0, CREATE_ALWAYS));
    ASSERT_NE(file.value, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileExists(dir.File("sub/file.txt")));
}

TEST(Files, ByteRangeLocksWithinOneProcess) {
    TTempFolder dir;
    const std::string name = dir.File("locks.bin");
    // Two handles on one file in one process: a lock belongs to the handle that took it, not to
    // the process.
    Handle a(CreateFileA(name, kRW, kShareAll, OPEN_ALWAYS));
    Handle b(CreateFileA(name, GENERIC_READ, kShareAll, OPEN_EXISTING));
    ASSERT_NE(a.value, INVALID_HANDLE_VALUE);
    ASSERT_NE(b.value, INVALID_HANDLE_VALUE);
    // Each row builds on the locks left by those before. At the end b holds bytes 10 and 11 as two
    // separate locks and a holds 1000000 to 1000004. The last row is refused because its second
    // byte is kShareLockBase itself.
    struct Step {
        THandle file;
        bool lock;
        uint64_t offset, length;
        uint32_t expected;  // ERROR_SUCCESS or the error
    } steps[] = {
        {a, true, 10, 1, ERROR_SUCCESS},
        {a, true, 10, 1, ERROR_LOCK_VIOLATION},  // the same handle cannot lock a held byte again
        {b, true, 10, 1, ERROR_LOCK_VIOLATION},
        {b, true, 9, 2, ERROR_LOCK_VIOLATION},  // overlapping
        {b, true, 11, 1, ERROR_SUCCESS},        // a read handle takes exclusive locks too
        {a, false, 10, 2, ERROR_NOT_LOCKED},    // not the exact range
        {a, false, 11, 1, ERROR_NOT_LOCKED},    // another handle's range
        {a, false, 10, 1, ERROR_SUCCESS},
        {a, false, 10, 1, ERROR_NOT_LOCKED},  // twice
        {b, true, 10, 1, ERROR_SUCCESS},
        {a, true, 1000000, 5, ERROR_SUCCESS},  // past the end of the file
        {a, true, 0, 0, ERROR_INVALID_PARAMETER},
        {a, true, kShareLockBase - 1, 2, ERROR_INVALID_PARAMETER},
    };
    for (const auto& s : steps) {
        const bool ok = s.lock ? LockFile(s.file, s.offset, s.length) : UnlockFile(s.file, s.offset, s.length);
        EXPECT_EQ(ok ? ERROR_SUCCESS : GetLastError(), s.expected)
            << (s.lock ? "lock " : "unlock ") << s.offset << "+" << s.length << " by " << (s.file == a ? "a" : "b");
    }
    // A probe sees the locks of every handle, the probing one's included, and takes nothing.
    const struct {
        THandle File;
        uint64_t Offset, Length;
        bool Locked;
    } probes[] = {{a, 10, 1, true}, {b, 10, 1, true}, {a, 8, 3, true}, {a, 12, 100, false}, {b, 999990, 20, true}};
    for (const auto& p : probes) {
        // Starts as the wrong answer, so a probe that does not fill it in fails the test.
        bool locked = !p.Locked;
        EXPECT_TRUE(TestFileLock(p.File, p.Offset, p.Length, &locked));
        EXPECT_EQ(locked, p.Locked) << p.Offset << "+" << p.Length;
    }
    bool locked = false;
    EXPECT_FALSE(TestFileLock(a, 0, 0, &locked));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The earlier probe of 12+100 by this handle left no lock behind; if it had, this would be
    // refused, as a handle cannot lock a held byte again.
    EXPECT_TRUE(LockFile(a, 12, 1));
    // Locks end with their handle.
    CloseHandle(b.value);
    b.value = INVALID_HANDLE_VALUE;
    // Needs both of the bytes that b held, 10 and 11, so both of its locks must have gone with the
    // handle.
    EXPECT_TRUE(LockFile(a, 10, 2));
}

TEST(Files, ByteRangeLocksBetweenProcesses) {
    TTempFolder dir;
    const std::string name = dir.File("shared.bin");
    Handle mine(CreateFileA(name, kRW, kShareAll, OPEN_ALWAYS));
    ASSERT_TRUE(LockFile(mine, 100, 1));

    // The number after "rw" is the share mode. Byte 100 is held here, so the child's first lock is
    // refused; 101 and 5000 to 5009 are granted. The unlock of 101+2 fails because it is not the
    // exact range locked.
    TChildProcess child("open " + name + " rw 3; lock 100 1; lock 101 1; lock 5000 10; unlock 101 2");
    EXPECT_EQ(child.ReadLine(), "ok");
    EXPECT_EQ(child.ReadLine(), "err " + std::to_string(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(child.ReadLine(), "ok");
    EXPECT_EQ(child.ReadLine(), "ok");
    EXPECT_EQ(child.ReadLine(), "err " + std::to_string(ERROR_NOT_LOCKED));

    // The answers read above prove that the child's locks are in place by now; without them this
    // would be a race.
    EXPECT_FALSE(LockFile(mine, 101, 1));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(LockFile(mine, 5005, 1));
    bool locked = false;
    // 5009 is the last byte the child holds, so a range from there is locked and one from 5010 is
    // free.
    EXPECT_TRUE(TestFileLock(mine, 5009, 4, &locked));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(TestFileLock(mine, 5010, 4, &locked));
    EXPECT_FALSE(locked);
    // A killed holder's locks are gone.
    child.Kill();
    // Tried straight after the kill and without a retry, so the release must not lag behind it.
    EXPECT_TRUE(LockFile(mine, 101, 1));
    EXPECT_TRUE(LockFile(mine, 5000, 10));
}

TEST(Files, ShareModesBetweenProcesses) {
    TTempFolder dir;
    const std::string name = dir.File("share.bin");
    // Two openings go together only if each one's share mode allows the other's access, so a row
    // can be refused by the first's share mode or by the second's.
    struct Case {
        uint32_t firstAccess, firstShare;
        const char* secondAccess;
        uint32_t secondShare;
        bool allowed;
    } cases[] = {
        {GENERIC_READ, kShareAll, "rw", kShareAll, true},
        {kRW, FILE_SHARE_READ, "r", kShareAll, true},
        {kRW, FILE_SHARE_READ, "rw", kShareAll, false},  // the first denies writing
        {GENERIC_READ, FILE_SHARE_READ, "r", FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, "w", kShareAll, false},
        {kRW, kShareAll, "r", FILE_SHARE_READ, false},  // the second would deny the first's writing
        {kRW, 0, "r", kShareAll, false},                // exclusive
        {GENERIC_READ, kShareAll, "r", 0, false},
        {GENERIC_READ, FILE_SHARE_WRITE, "r", kShareAll, false},  // the first denies reading
        {GENERIC_READ, FILE_SHARE_WRITE, "w", kShareAll, true},
    };
    for (const auto& c : cases) {
        // OPEN_ALWAYS creates the file in the first round and opens the same one in later rounds.
        Handle first(CreateFileA(name, c.firstAccess, c.firstShare, OPEN_ALWAYS));
        ASSERT_NE(first.value, INVALID_HANDLE_VALUE);
        const std::string expected = c.allowed ? "ok" : "err " + std::to_string(ERROR_SHARING_VIOLATION);
        // Started while the first handle is open. The share mode goes into the script as a decimal
        // number.
        TChildProcess child("open " + name + " " + c.secondAccess + " " + std::to_string(c.secondShare));
        EXPECT_EQ(child.ReadLine(), expected)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        // The same answer inside one process.
        const uint32_t access = (std::string(c.secondAccess).find('r') != std::string::npos ? GENERIC_READ : 0) |
                                (std::string(c.secondAccess).find('w') != std::string::npos ? GENERIC_WRITE : 0);
        // The child is finished only after this, so in the allowed rows this opening must also
        // agree with the child's. It does, as each of those second share modes allows its own
        // access.
        Handle second(CreateFileA(name, access, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.value != INVALID_HANDLE_VALUE, c.allowed);
        child.Finish();
    }
}

TEST(Files, ShareModeEndsWithHandleAndDeniedOpenKeepsData) {
    TTempFolder dir;
    const std::string name = dir.File("keep.bin");
    THandle exclusive = CreateFileA(name, kRW, 0, CREATE_ALWAYS);
    uint32_t done;
    ASSERT_TRUE(WriteFile(exclusive, "payload", 7, &done));
    // CREATE_ALWAYS would empty the file, so the share modes must be checked before anything is
    // cut; the size of 7 below shows that they are.
    EXPECT_EQ(CreateFileA(name, kRW, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    int64_t size = 0;
    // Asks by name, which works while the exclusive handle is still open.
    ASSERT_TRUE(FileGetSize(name, size));
    EXPECT_EQ(size, 7);
    CloseHandle(exclusive);
    // The same exclusive opening is granted once the first handle is closed.
    Handle again(CreateFileA(name, kRW, 0, OPEN_EXISTING));
    EXPECT_NE(again.value, INVALID_HANDLE_VALUE);
}

}  // namespace

namespace {

// More slices than one system call takes, some of them empty: the file holds them joined.
TEST(Files, AGatheredWriteWritesItsSlicesJoined) {
    TTempFolder dir;
    Handle file(CreateFileA(dir.File("gather.bin"), kRW, 0, CREATE_NEW));
    ASSERT_NE(file.value, INVALID_HANDLE_VALUE);
    std::vector<std::string> parts;
    // Every seventh part is empty, the very first one included, so empty slices occur all through
    // the list.
    for (int i = 0; i < 3000; ++i) parts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
    // The slices point into the parts and copy nothing. The parts are complete before the first
    // pointer is taken, since a growing vector would move the strings.
    std::vector<TFileSlice> slices;
    std::string joined;
    for (const std::string& part : parts) {
        slices.push_back({part.data(), static_cast<uint32_t>(part.size())});
        joined += part;
    }
    uint32_t done = 0;
    // Starting at 3 in an empty file leaves bytes 0 to 2 as a gap that reads as zeros.
    ASSERT_TRUE(WriteFileGatherAt(file, slices.data(), slices.size(), 3, &done));
    EXPECT_EQ(done, joined.size());
    // Filled with '?' so that bytes the read did not reach show in the comparison.
    std::string back(joined.size() + 3, '?');
    ASSERT_TRUE(ReadFileAt(file, back.data(), static_cast<uint32_t>(back.size()), 0, &done));
    EXPECT_EQ(back, std::string(3, '\0') + joined);
    int64_t position = -1;
    // A gathered write is a positioned one: the file position is still 0.
    ASSERT_TRUE(SetFilePointerEx(file, 0, &position, FILE_CURRENT));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(WriteFileGatherAt(file, slices.data(), slices.size(), -1, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The fault hook sees a gathered write as the one write of its joined bytes.
TEST(Files, AGatheredWriteMeetsTheFaultHookAsOneWrite) {
    TTempFolder dir;
    const std::string name = dir.File("gather.bin");
    Handle file(CreateFileA(name, kRW, 0, CREATE_NEW));
    const TFileSlice slices[] = {{"ab", 2}, {"", 0}, {"cde", 3}, {"f", 1}};
    int calls = 0;
    // The slices add up to 2 + 0 + 3 + 1 = 6 bytes. Allowing 4 puts the cut inside the third
    // slice, which leaves "ab" and "cd".
    SetWriteFaultHook([&](const AnsiString&, int64_t position, uint32_t count, uint32_t&) -> uint32_t {
        ++calls;
        EXPECT_EQ(position, 1);
        EXPECT_EQ(count, 6u);
        return 4;
    });
    uint32_t done = 0;
    EXPECT_FALSE(WriteFileGatherAt(file, slices, 4, 1, &done));
    // The hook left its error argument alone, and a cut write then reports a full disk.
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    SetWriteFaultHook(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done, 4u);
    char back[8] = {};
    ASSERT_TRUE(ReadFileAt(file, back, 8, 0, &done));
    // One zero for the gap before offset 1, then the four bytes that were let through.
    EXPECT_EQ(std::string(back, done), std::string("\0abcd", 5));
}

TEST(Files, WriteFaultHookCutsWrites) {
    TTempFolder dir;
    const std::string name = dir.File("full.bin");
    THandle file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    uint32_t done = 0;
    ASSERT_TRUE(WriteFile(file, "abcd", 4, &done));
    // The hook is set after "abcd" is written, so the next write starts at 4. Of its 6 bytes 2 are
    // allowed, and the call fails but reports those 2 as done.
    SetWriteFaultHook([&](const AnsiString& path, int64_t position, uint32_t count, uint32_t&) -> uint32_t {
        EXPECT_EQ(path, name);
        EXPECT_EQ(position, 4);
        EXPECT_EQ(count, 6u);
        return 2;
    });
    EXPECT_FALSE(WriteFile(file, "efghij", 6, &done));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(done, 2u);
    // Setting a hook replaces the one before. This one names the error itself and lets nothing
    // through.
    SetWriteFaultHook([](const AnsiString&, int64_t, uint32_t, uint32_t& error) -> uint32_t {
        error = ERROR_IO_DEVICE;
        return 0;
    });
    EXPECT_FALSE(WriteFile(file, "x", 1, &done));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    SetWriteFaultHook(nullptr);
    int64_t size = 0;
    EXPECT_TRUE(GetFileSizeEx(file, &size));
    // The 4 bytes written first and the 2 let through by the first hook; the last write added
    // none.
    EXPECT_EQ(size, 6);
    CloseHandle(file);
}

}  // namespace
