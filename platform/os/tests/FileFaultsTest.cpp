/*
 * Drives scripted file faults and power-loss recording through the ordinary file calls. A
 * TFileFaultPlan counts the calls made on matching files while it lives, and refuses, cuts short
 * or crashes the chosen ones; leaving its scope puts normal behaviour back. A TPowerLossRecorder
 * numbers the changes made under a folder until Stop, and StateAt then rebuilds what the disk
 * could hold if power went after a given number of them. The tests compare such states, or the
 * file left by a crashed child process, with bytes worked out by hand.
 */
#include "platform/os/FileFaults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <iterator>
#include <string>

#include "platform/os/FileUtils.h"
#include "platform/os/OSError.h"
#include "testing/TempFolder.h"

namespace {

// Reads through a stream of its own, apart from the handles under test. A file that cannot be
// opened gives an empty string.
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
        // Calls are numbered from 1, so the second write fails and the first and third go through.
        plan.FailAt(TFileOperation::Write, 2);
        // The last argument is how many calls in a row fail: locks 1 and 2 are refused, the third
        // is granted.
        plan.FailAt(TFileOperation::Lock, 1, 2);
        EXPECT_TRUE(WriteFile(file, "ab", 2, &done));
        // A refused write reports zero bytes and leaves the file position alone, so "ef" lands
        // right behind "ab" and the file reads "abef" below.
        EXPECT_FALSE(WriteFile(file, "cd", 2, &done));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(done, 0u);
        EXPECT_TRUE(WriteFile(file, "ef", 2, &done));
        EXPECT_TRUE(WriteFile(other, "xy", 2, &done));
        // The refused write is counted with the two that succeeded; the write to b.txt is not, as
        // its name does not match.
        EXPECT_EQ(plan.Count(TFileOperation::Write), 3);

        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_TRUE(LockFile(file, 10, 1));
        EXPECT_EQ(plan.Failed(TFileOperation::Lock), 2);

        // A fault can be added while the plan is in use. No unlock has been made yet, so number 1
        // is the next one.
        plan.FailAt(TFileOperation::Unlock, 1);
        EXPECT_FALSE(UnlockFile(file, 10, 1));
        EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
        // A refused unlock leaves the lock held.
        EXPECT_FALSE(LockFile(file, 10, 1));
        EXPECT_TRUE(UnlockFile(file, 10, 1));

        // The fourth argument names the error to report in place of the operation's default one.
        plan.FailAt(TFileOperation::Flush, 1, 1, ERROR_WRITE_PROTECT);
        EXPECT_FALSE(FlushFileBuffers(file));
        EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
        EXPECT_TRUE(FlushFileBuffers(file));

        plan.FailAt(TFileOperation::Read, 1);
        // The writes left the position at 4, the end of the file; without going back the retry
        // would read nothing.
        ASSERT_TRUE(SetFilePointerEx(file, 0, nullptr, FILE_BEGIN));
        EXPECT_FALSE(ReadFile(file, buffer, 4, &done));
        EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
        // The refused read did not move the position, so the retry gets all four bytes from the
        // start.
        EXPECT_TRUE(ReadFile(file, buffer, 4, &done));
        EXPECT_EQ(std::string(buffer, done), "abef");
    }
    // The plan's end removes the hook.
    EXPECT_TRUE(WriteFile(file, "gh", 2, &done));
    CloseHandle(file);
    CloseHandle(other);
}

// A refused opening is a file the system will not open (as one whose permissions give no right to it): it fails
// with access denied and changes nothing; making a new file is a creation, not an opening.
TEST(FileFaults, ARefusedOpeningOfAnExistingFileIsAccessDenied) {
    TTempFolder dir;
    CloseHandle(CreateFileA(dir.File("a.db"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    TFileFaultPlan plan("a.db");
    plan.FailAt(TFileOperation::Open, 1, 2);
    // The two dispositions use up the two planned refusals, so the third opening below goes
    // through.
    for (const uint32_t disposition : {OPEN_EXISTING, TRUNCATE_EXISTING}) {
        EXPECT_EQ(CreateFileA(dir.File("a.db"), GENERIC_READ | GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    THandle opened = CreateFileA(dir.File("a.db"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(opened, INVALID_HANDLE_VALUE);
    CloseHandle(opened);
    // This name ends in "a.db" as well, so the count of 3 (two refused openings and one granted)
    // shows that a creation is left out for what it is, not for its name.
    CloseHandle(CreateFileA(dir.File("new.a.db"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_EQ(plan.Count(TFileOperation::Open), 3);
    EXPECT_EQ(plan.Failed(TFileOperation::Open), 2);
}

// A bad sector: every read that touches its bytes fails, however often it is tried; reads beside it succeed.
TEST(FileFaults, ABadRangeRefusesEveryReadThatTouchesIt) {
    TTempFolder dir;
    THandle file = CreateFileA(dir.File("a.db"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    uint32_t done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done));
    char buffer[10] = {};
    // Seeks before each read, so a case does not depend on where the one before it, refused or
    // not, left the position. The count must not exceed the 10 bytes of the buffer.
    const auto readAt = [&](int64_t position, uint32_t count) {
        return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ReadFile(file, buffer, count, &done);
    };
    {
        TFileFaultPlan plan(".db");
        // Start 4 and length 2 make bytes 4 and 5 bad.
        plan.FailBytes(TFileOperation::Read, 4, 2, ERROR_GEN_FAILURE);
        // The cases sit on the edges of the range: 0+4 ends at byte 3, just before it, and 6+4
        // starts just behind it, while 3+2 touches only byte 4 and 5+1 only byte 5.
        const struct {
            int64_t position;
            uint32_t count;
            bool refused;
        } reads[] = {{0, 4, false}, {6, 4, false}, {3, 2, true}, {5, 1, true}, {0, 10, true}, {4, 2, true}};
        for (int round = 0; round < 2; ++round) {
            for (const auto& r : reads) {
                EXPECT_EQ(readAt(r.position, r.count), !r.refused) << r.position << "+" << r.count;
                if (r.refused) {
                    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
                }
            }
        }
        // Four of the six reads are refused in each of the two rounds.
        EXPECT_EQ(plan.Failed(TFileOperation::Read), 8);
        // The last refused read left the position at 4, so this write goes over the bad bytes 4
        // and 5 themselves.
        EXPECT_TRUE(WriteFile(file, "ab", 2, &done)) << "writes are not refused";
    }
    EXPECT_TRUE(readAt(0, 10));
    CloseHandle(file);
}

TEST(FileFaults, ACrashPointEndsTheProcessAfterAPartOfTheWrite) {
    TTempFolder dir;
    const std::string name = dir.File("crash.db");
    // The crash point ends the whole process, so it is set in a child and the test runner lives on
    // to look at the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFileFaultPlan plan;
        // Crashes in the second write after 3 of its bytes: "first" is whole and "second" leaves
        // "sec".
        plan.CrashAtWrite(2, 3);
        THandle file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        uint32_t done = 0;
        WriteFile(file, "first", 5, &done);
        WriteFile(file, "second", 6, &done);
        // Reached only if the crash point did not act. _exit keeps the child from running
        // destructors and the rest of the tests a second time.
        _exit(0);
    }
    int status = 0;
    // The file may be read only after the child has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kFileFaultCrashExitCode);
    EXPECT_EQ(Contents(name), "firstsec");
}

// A file of 1,024 bytes 'A' before recording; recorded: sector 0 written 'B' and flushed, then sectors 1-2 written
// 'C', the file grown to 2,048 bytes, and a second file created with 'J' in it, nothing of it flushed.
struct TRecordedCut : ::testing::Test {
    // Declared before the recorder, so it is destroyed after it: members go in reverse order.
    TTempFolder Dir;
    std::unique_ptr<TPowerLossRecorder> Recorder;

    void SetUp() override {
        // Written before the recorder exists, so these bytes are the starting state and not a
        // recorded change. The unnamed stream closes at the end of the statement.
        std::ofstream(Dir.File("db"), std::ios::binary) << std::string(1024, 'A');
        Recorder = std::make_unique<TPowerLossRecorder>(Dir.Path());
        THandle db = CreateFileA(Dir.File("db"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        uint32_t done = 0;
        const std::string b(512, 'B'), c(1024, 'C');
        ASSERT_TRUE(WriteFileAt(db, b.data(), 512, 0, &done));
        ASSERT_TRUE(FlushFileBuffers(db));
        // Covers bytes 512 to 1535, so this write alone already grows the file from 1,024 to 1,536
        // bytes.
        ASSERT_TRUE(WriteFileAt(db, c.data(), 1024, 512, &done));
        ASSERT_TRUE(SetFilePointerEx(db, 2048, nullptr, FILE_BEGIN) && SetEndOfFile(db));
        CloseHandle(db);
        THandle journal = CreateFileA(Dir.File("j"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_TRUE(WriteFile(journal, "J", 1, &done));
        CloseHandle(journal);
        Recorder->Stop();
    }
};

TEST_F(TRecordedCut, KeepsWhatWasSyncedAndAnyChoiceOfWholeSectorsOfTheRest) {
    EXPECT_EQ(Recorder->Moments(), 6);  // write, flush, write, resize, create, write
    // The answer is the number of changes up to and including the last flush: the write and the
    // flush make 2. Zero means nothing was flushed yet.
    EXPECT_EQ(Recorder->LastSyncBefore(6), 2);
    EXPECT_EQ(Recorder->LastSyncBefore(1), 0);

    // With nothing unflushed kept, sector 1 is still 'A', and the second file is absent because
    // its creation was never made lasting.
    const auto none = Recorder->StateAt(Recorder->Moments(), TPowerCut::None, 1);
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(std::string(none.at("db").begin(), none.at("db").end()), std::string(512, 'B') + std::string(512, 'A'));
    const auto all = Recorder->StateAt(Recorder->Moments(), TPowerCut::All, 1);
    EXPECT_EQ(std::string(all.at("db").begin(), all.at("db").end()),
              std::string(512, 'B') + std::string(1024, 'C') + std::string(512, '\0'));
    EXPECT_EQ(std::string(all.at("j").begin(), all.at("j").end()), "J");
    // Before the flush nothing recorded is sure.
    const auto early = Recorder->StateAt(1, TPowerCut::None, 1);
    EXPECT_EQ(std::string(early.at("db").begin(), early.at("db").end()), std::string(1024, 'A'));

    // Each state is noted as one letter a sector, '0' for a sector of zeros, with "+j" when the
    // second file exists.
    std::set<std::string> seen;
    for (TPowerCut cut : {TPowerCut::Subset, TPowerCut::TornPrefix, TPowerCut::Sectors}) {
        for (uint64_t seed = 0; seed < 64; ++seed) {
            const auto state = Recorder->StateAt(Recorder->Moments(), cut, seed);
            const std::vector<uint8_t>& db = state.at("db");
            // The size tells what was kept: 1,536 needs the write to sector 2, 2,048 the size
            // change. Whole sectors also keep the iterators below inside the data.
            ASSERT_TRUE(db.size() == 1024 || db.size() == 1536 || db.size() == 2048) << db.size();
            std::string shape;
            for (size_t sector = 0; sector * 512 < db.size(); ++sector) {
                const std::set<uint8_t> bytes(db.begin() + sector * 512, db.begin() + (sector + 1) * 512);
                ASSERT_EQ(bytes.size(), 1u) << "a sector is whole or absent";
                shape += static_cast<char>(*bytes.begin() ? *bytes.begin() : '0');
            }
            EXPECT_EQ(shape[0], 'B');
            // The creation may survive without the write that followed it, which leaves an empty
            // file.
            if (state.count("j")) {
                EXPECT_TRUE(state.at("j").empty() || state.at("j")[0] == 'J');
            }
            // For example "BA00" kept the size change but neither 'C' sector, and "BAC0" lost
            // sector 1 yet kept sector 2.
            seen.insert(shape + (state.count("j") ? "+j" : ""));
        }
    }
    // Writes and the size change are kept or lost independently of each other.
    for (const char* shape : {"BA", "BC", "BCC", "BCC0", "BA00", "BAC0", "BC+j"})
        EXPECT_TRUE(seen.count(shape)) << shape;
}

TEST(FileFaults, ACreationOrRemovalLastsOnlyOnceItsFolderIsSynced) {
    TTempFolder dir;
    std::ofstream(dir.File("old"), std::ios::binary) << "old";
    TPowerLossRecorder recorder(dir.Path());
    THandle file = CreateFileA(dir.File("new"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    uint32_t done = 0;
    // Flushing the file makes its bytes lasting, but not its name in the folder.
    ASSERT_TRUE(WriteFile(file, "new", 3, &done) && FlushFileBuffers(file));
    CloseHandle(file);
    ASSERT_TRUE(DeleteFile(dir.File("old")));
    // Taken just before the folder is synced, so that one recording can be asked for the state on
    // either side of it.
    const int64_t beforeSync = recorder.Moments();
    ASSERT_TRUE(SyncFolder(dir.Path()));
    recorder.Stop();
    // Both folder changes are undone here: "new" has no name yet and the deleted "old" is back.
    const auto lost = recorder.StateAt(beforeSync, TPowerCut::None, 0);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_TRUE(lost.count("old"));
    const auto kept = recorder.StateAt(recorder.Moments(), TPowerCut::None, 0);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::string(kept.at("new").begin(), kept.at("new").end()), "new");
}

TEST(FileFaults, AStartedWriteBackIsNoFlush) {
    TTempFolder dir;
    std::ofstream(dir.File("db"), std::ios::binary) << "old";
    TPowerLossRecorder recorder(dir.Path());
    THandle file = CreateFileA(dir.File("db"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    uint32_t done = 0;
    ASSERT_TRUE(WriteFileAt(file, "new", 3, 0, &done));
    EXPECT_TRUE(StartFileWriteBack(file, 0, 3));
    // A length of zero is accepted; a negative offset and a closed handle are refused.
    EXPECT_TRUE(StartFileWriteBack(file, 0, 0));
    EXPECT_FALSE(StartFileWriteBack(file, -1, 3));
    CloseHandle(file);
    EXPECT_FALSE(StartFileWriteBack(file, 0, 3));
    recorder.Stop();
    // Only the write is recorded: a power cut may still lose it.
    EXPECT_EQ(recorder.Moments(), 1);
    EXPECT_EQ(recorder.LastSyncBefore(1), 0);
    const auto lost = recorder.StateAt(1, TPowerCut::None, 0);
    EXPECT_EQ(std::string(lost.at("db").begin(), lost.at("db").end()), "old");
    // The running system sees the new bytes at once; only the state after a power cut lacks them.
    EXPECT_EQ(Contents(dir.File("db")), "new");
}

}  // namespace
