#include "db/storage/OAKRollbackJournal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFreeSpace.h"
#include "testing/TempFolder.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "testing/db/OAKTestUtil.h"

namespace {

TOAKJournal SampleJournal() {
    TOAKJournal journal;
    journal.PageSize = 512;
    journal.DatabaseStart = 0;
    journal.FileSize = 380 + 4 * 512;
    journal.CommitCounter = 9;
    TOAKJournalImage header;
    header.Bytes.assign(76, 0x11);
    journal.Images.push_back(header);
    for (int32_t pageNo : {0, 3}) {
        TOAKJournalImage page;
        page.PageNo = pageNo;
        page.Bytes.assign(512, static_cast<uint8_t>(pageNo + 1));
        journal.Images.push_back(page);
    }
    return journal;
}

TEST(OAKRollbackJournal, DecodesWhatItEncodes) {
    const TOAKJournal journal = SampleJournal();
    const std::vector<uint8_t> bytes = EncodeJournal(journal);
    TOAKJournal decoded;
    ASSERT_TRUE(DecodeJournal(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.CommitCounter, 9u);
    EXPECT_EQ(decoded.FileSize, journal.FileSize);
    ASSERT_EQ(decoded.Images.size(), 3u);
    EXPECT_EQ(decoded.Images[0].PageNo, OAKJournalHeaderImage);
    EXPECT_EQ(decoded.Images[2].PageNo, 3);
    EXPECT_EQ(decoded.Images[2].Bytes, journal.Images[2].Bytes);
}

// Every cut and every changed byte makes the journal invalid: a torn journal is never written back.
TEST(OAKRollbackJournal, TornOrChangedJournalsAreNotValid) {
    const std::vector<uint8_t> bytes = EncodeJournal(SampleJournal());
    TOAKJournal decoded;
    for (size_t size = 0; size < bytes.size(); ++size) EXPECT_FALSE(DecodeJournal(bytes.data(), size, decoded)) << size;
    // Bytes left behind by a longer journal do not count.
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 700, 0x33);
    EXPECT_TRUE(DecodeJournal(longer.data(), longer.size(), decoded));
    for (size_t at = 0; at < bytes.size(); at += 7) {
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= 0x40;
        EXPECT_FALSE(DecodeJournal(changed.data(), changed.size(), decoded)) << at;
    }
    // Zeroed images do not pass for written ones.
    std::vector<uint8_t> zeroed = bytes;
    std::memset(zeroed.data() + OAKJournalHeaderSize, 0, zeroed.size() - OAKJournalHeaderSize);
    EXPECT_FALSE(DecodeJournal(zeroed.data(), zeroed.size(), decoded));
}

// The file holds exactly the encoded bytes, also when they are written out in several pieces, and only the
// journal's own length counts where a longer one stood before.
TEST(OAKRollbackJournal, TheWrittenFileHoldsTheEncodedJournal) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK.journal");
    TOAKJournal large = SampleJournal();
    large.PageSize = 4096;
    for (int32_t n = 0; n < 300; ++n) {
        TOAKJournalImage page;
        page.PageNo = n;
        page.Bytes.assign(4096, static_cast<uint8_t>(n * 7));
        large.Images.push_back(page);
    }
    WriteJournalFile(name, large);
    const std::vector<uint8_t> encoded = EncodeJournal(large);
    EXPECT_EQ(ReadAll(name), encoded);
    // Runs of adjacent pages added at once, between images added one by one, make the same bytes.
    TOAKJournal adjacent = large;
    adjacent.Images.erase(adjacent.Images.begin() + 1, adjacent.Images.begin() + 3);
    {
        std::vector<uint8_t> staging, run;
        TOAKJournalWriter writer(name, adjacent, staging);
        writer.Add(OAKJournalHeaderImage, adjacent.Images[0].Bytes.data(), adjacent.Images[0].Bytes.size());
        for (size_t at = 1; at < adjacent.Images.size();) {
            const size_t count = std::min<size_t>(at % 3 == 0 ? 1 : 70, adjacent.Images.size() - at);
            if (count == 1) {
                writer.Add(adjacent.Images[at].PageNo, adjacent.Images[at].Bytes.data(), 4096);
            } else {
                run.clear();
                for (size_t i = at; i < at + count; ++i)
                    run.insert(run.end(), adjacent.Images[i].Bytes.begin(), adjacent.Images[i].Bytes.end());
                writer.AddPages(adjacent.Images[at].PageNo, static_cast<int32_t>(count), run.data(), 4096);
            }
            at += count;
        }
        writer.Finish();
    }
    const std::vector<uint8_t> adjacentBytes = EncodeJournal(adjacent), written = ReadAll(name);
    ASSERT_GE(written.size(), adjacentBytes.size());
    EXPECT_TRUE(std::equal(adjacentBytes.begin(), adjacentBytes.end(), written.begin()));
    TOAKJournal small = SampleJournal(), read;
    WriteJournalFile(name, small);
    ASSERT_TRUE(ReadJournalFile(name, read));
    EXPECT_EQ(read.Images.size(), small.Images.size());
    const std::vector<uint8_t> smallBytes = EncodeJournal(small);
    EXPECT_TRUE(std::equal(smallBytes.begin(), smallBytes.end(), ReadAll(name).begin()));
}

// Whether a valid journal is there decides whether a commit is rolled back: its creation and its removal reach
// the disk with the call, so that a power cut right after either finds the folder as the call left it.
TEST(OAKRollbackJournal, ACreatedOrRemovedJournalStaysSoAfterAPowerCut) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK.journal");
    TPowerLossRecorder recorder(folder.Path());
    WriteJournalFile(name, SampleJournal());
    const int64_t written = recorder.Moments();
    ASSERT_TRUE(RemoveJournalFile(name));
    recorder.Stop();
    const TPowerLossRecorder::TFiles afterWrite = recorder.StateAt(written, TPowerCut::None, 0);
    ASSERT_EQ(afterWrite.count("a.OAK.journal"), 1u);
    TOAKJournal read;
    const std::vector<uint8_t>& bytes = afterWrite.at("a.OAK.journal");
    EXPECT_TRUE(DecodeJournal(bytes.data(), bytes.size(), read));
    EXPECT_EQ(recorder.StateAt(recorder.Moments(), TPowerCut::None, 0).count("a.OAK.journal"), 0u);
}

// Journals with consistent checksums but impossible fields are refused too.
TEST(OAKRollbackJournal, FieldsThatDoNotFitTheDatabaseAreRefused) {
    auto refused = [](TOAKJournal journal) {
        const std::vector<uint8_t> bytes = EncodeJournal(journal);
        TOAKJournal decoded;
        return !DecodeJournal(bytes.data(), bytes.size(), decoded);
    };
    TOAKJournal journal = SampleJournal();
    journal.Images[2].PageNo = 4;  // past the file's end
    EXPECT_TRUE(refused(journal));
    journal = SampleJournal();
    journal.Images[1].Bytes.resize(100);
    EXPECT_TRUE(refused(journal));
    journal = SampleJournal();
    journal.Images[0].Bytes.resize(512);
    EXPECT_TRUE(refused(journal));
    journal = SampleJournal();
    journal.Images[1].PageNo = -2;
    EXPECT_TRUE(refused(journal));
    journal = SampleJournal();
    journal.PageSize = 100;
    EXPECT_TRUE(refused(journal));
    journal = SampleJournal();
    journal.FileSize = -1;
    EXPECT_TRUE(refused(journal));
}

TEST(OAKRollbackJournal, RandomBytesNeverPass) {
    std::mt19937 random(5);
    TOAKJournal decoded;
    std::vector<uint8_t> bytes = EncodeJournal(SampleJournal());
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> noise = bytes;
        const size_t flips = 1 + random() % 8;
        for (size_t i = 0; i < flips; ++i) noise[random() % noise.size()] = static_cast<uint8_t>(random());
        noise.resize(random() % (noise.size() + 1));
        if (noise == std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(noise.size())) &&
            noise.size() == bytes.size())
            continue;
        EXPECT_FALSE(DecodeJournal(noise.data(), noise.size(), decoded));
    }
}

// Pages 1..kPages of a small database, each filled with one byte.
constexpr int kPages = 6;

std::unique_ptr<TOAKDiskPageManager> OpenFile(const std::string& name, bool multiUser, bool* repair = nullptr) {
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {multiUser ? "" : "key", 2}, multiUser, !multiUser, needsRepair, readOnly);
    if (repair) *repair = needsRepair;
    return pm;
}

std::vector<int32_t> CreatePages(const std::string& name, bool encrypted, int count = kPages) {
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {encrypted ? "key" : "", 2}, 8, 1024);
    std::vector<int32_t> numbers;
    for (int i = 0; i < count; ++i) {
        TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
        std::memset(page->GetData(), 'A', static_cast<size_t>(page->GetDataSize()));
        numbers.push_back(page->GetPageNo());
        pm.ReleasePage(page);
    }
    pm.ApplyChanges(kSession);
    return numbers;
}

// Rewrites every page with the fill, removes the last page and adds a new one, in one commit.
void ChangeAll(TOAKDiskPageManager& pm, const std::vector<int32_t>& numbers, char fill) {
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        TOAKPage* page = pm.GetPage(kSession, numbers[i], false, ptTableRecord);
        std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
        page->SetDirty(true);
        pm.ReleasePage(page);
    }
    pm.RemovePage(kSession, numbers.back());
    TOAKPage* added = pm.AddPage(kSession, ptTableRecord);
    std::memset(added->GetData(), fill, static_cast<size_t>(added->GetDataSize()));
    pm.ReleasePage(added);
    pm.ApplyChanges(kSession);
}

// The fill every given page holds, or 0 when they differ or one is not whole.
char CommonFill(TOAKDiskPageManager& pm, const std::vector<int32_t>& numbers) {
    char fill = 0;
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        TOAKPage* page = pm.GetPage(kSession, numbers[i], false, ptTableRecord);
        const uint8_t* data = page->GetData();
        const char first = static_cast<char>(data[0]);
        bool whole = true;
        for (int32_t b = 0; b < page->GetDataSize(); ++b) whole = whole && data[b] == data[0];
        pm.ReleasePage(page);
        if (!whole || (fill != 0 && first != fill)) return 0;
        fill = first;
    }
    return fill;
}

class JournalledCommit : public ::testing::TestWithParam<bool> {};

// A commit that fails at any one write leaves the file as the commit before left it, in memory and on disk.
TEST_P(JournalledCommit, ACommitFailingAtAnyWriteIsAbsent) {
    const bool encrypted = GetParam();
    TTempFolder folder;
    const std::string name = folder.File("j.OAK");
    const std::vector<int32_t> numbers = CreatePages(name, encrypted);
    bool done = false;
    for (int n = 1; n < 100 && !done; ++n) {
        auto pm = OpenFile(name, !encrypted);
        {
            TFileFaultPlan plan;
            plan.FailAt(n % 2 ? TFileOperation::Write : TFileOperation::Flush, (n + 1) / 2);
            try {
                ChangeAll(*pm, numbers, 'B');
                done = true;
            } catch (const EOAKException&) {
                // A failure before the commit (allocating the new page) leaves the changes to be given up.
                pm->CancelChanges(kSession);
            }
        }
        EXPECT_EQ(CommonFill(*pm, numbers), done ? 'B' : 'A') << n;
        TOAKJournal left;
        EXPECT_FALSE(ReadJournalFile(OAKJournalFileName(name), left));
        pm.reset();
        bool repair = true;
        pm = OpenFile(name, !encrypted, &repair);
        EXPECT_FALSE(repair);
        EXPECT_EQ(CommonFill(*pm, numbers), done ? 'B' : 'A') << n;
        EXPECT_TRUE(pm->GetFreeSpaceManager()->IsPageUsed(numbers.back()) != done);
        // The page the commit frees is marked freed once it has finished, and not before: the journal does not
        // hold it.
        if (done) {
            EXPECT_EQ(pm->GetStoredStamp(numbers.back()), OAKPageStampInvalid);
        } else {
            EXPECT_NE(pm->GetStoredStamp(numbers.back()), OAKPageStampInvalid) << n;
            EXPECT_EQ(CommonFill(*pm, {numbers.back(), numbers.back()}), 'A') << n;
        }
    }
    EXPECT_TRUE(done);
}

// A process that dies at any write of a commit leaves a file the next opening rolls back to the commit before.
TEST_P(JournalledCommit, AProcessDyingAtAnyWriteOfACommitLeavesNoHalfCommit) {
    const bool encrypted = GetParam();
    TTempFolder folder;
    const std::string name = folder.File("k.OAK");
    const std::vector<int32_t> numbers = CreatePages(name, encrypted);
    char last = 'A';
    bool finished = false;
    for (int n = 1; n < 100 && !finished; ++n) {
        const char next = static_cast<char>('B' + n % 20);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto pm = OpenFile(name, !encrypted);
            TFileFaultPlan plan;
            plan.CrashAtWrite(n, static_cast<uint32_t>(n * 37 % 700));
            ChangeAll(*pm, numbers, next);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        finished = WEXITSTATUS(status) == 0;
        if (!finished) {
            ASSERT_EQ(WEXITSTATUS(status), kFileFaultCrashExitCode);
        }
        bool repair = true;
        auto pm = OpenFile(name, !encrypted, &repair);
        EXPECT_FALSE(repair) << n;
        EXPECT_EQ(pm->GetState(), 2);
        const char fill = CommonFill(*pm, numbers);
        if (finished) {
            EXPECT_EQ(fill, next) << n;
        } else {
            EXPECT_TRUE(fill == last || fill == next) << n << " " << int(fill);
        }
        if (fill == next) last = next;
    }
    EXPECT_TRUE(finished);
}

// A power cut can lose the header's state 1, which is not flushed before the pages are overwritten: the header
// then says 2 over half-written pages. Played here by putting the header as it was before the commit (the
// journal's image of it) back over a file left at every crash point of a commit; the opening still rolls back.
TEST_P(JournalledCommit, APowerCutThatLosesTheHeaderStateStillRollsBack) {
    const bool encrypted = GetParam();
    TTempFolder folder;
    const std::string name = folder.File("p.OAK");
    const std::vector<int32_t> numbers = CreatePages(name, encrypted);
    int lostStates = 0;
    char last = 'A';
    bool finished = false;
    for (int n = 1; n < 100 && !finished; ++n) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto pm = OpenFile(name, !encrypted);
            TFileFaultPlan plan;
            plan.CrashAtWrite(n, static_cast<uint32_t>(n * 37 % 700));
            ChangeAll(*pm, numbers, 'P');
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        finished = WEXITSTATUS(status) == 0;
        TOAKJournal journal;
        std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(42);
        const bool lost = !finished && file.get() == 1 && ReadJournalFile(OAKJournalFileName(name), journal);
        if (lost) {
            ASSERT_EQ(journal.Images.front().PageNo, OAKJournalHeaderImage);
            const std::vector<uint8_t>& before = journal.Images.front().Bytes;
            ASSERT_EQ(before[42], 2);
            file.seekp(0);
            file.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
            ++lostStates;
        }
        file.close();
        bool repair = true;
        auto pm = OpenFile(name, !encrypted, &repair);
        EXPECT_FALSE(repair) << n;
        EXPECT_EQ(pm->GetState(), 2);
        // A crash after the commit's last header write leaves the commit whole.
        const char fill = CommonFill(*pm, numbers);
        if (lost) {
            EXPECT_EQ(fill, last) << n;
        } else {
            EXPECT_TRUE(fill == last || fill == 'P') << n << " " << int(fill);
        }
        last = fill;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(last, 'P');
    EXPECT_GT(lostStates, 2);
}

// A torn journal of a commit that had begun writing is not written back: the file still asks for repair.
TEST(JournalledCommitTorn, ATornJournalLeavesTheRepairQuestion) {
    TTempFolder folder;
    const std::string name = folder.File("t.OAK");
    const std::string journalName = OAKJournalFileName(name);
    const std::vector<int32_t> numbers = CreatePages(name, false);
    // The first crash point that leaves the file in the middle of writing a commit, with its journal.
    bool midCommit = false;
    for (int n = 1; n < 60 && !midCommit; ++n) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto pm = OpenFile(name, true);
            TFileFaultPlan plan;
            plan.CrashAtWrite(n, 10);
            ChangeAll(*pm, numbers, 'Z');
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), kFileFaultCrashExitCode);
        std::ifstream in(name, std::ios::binary);
        in.seekg(42);
        TOAKJournal valid;
        midCommit = in.get() == 1 && ReadJournalFile(journalName, valid);
    }
    ASSERT_TRUE(midCommit);
    std::fstream journal(journalName, std::ios::in | std::ios::out | std::ios::binary);
    journal.seekg(200);
    const char byte = static_cast<char>(journal.get());
    journal.seekp(200);
    journal.put(static_cast<char>(byte ^ 0x5a));
    journal.close();
    bool repair = false;
    OpenFile(name, true, &repair);
    EXPECT_TRUE(repair);
}

// A commit of long runs of adjacent pages, whose journal images and pages go out in few large writes, cut by a
// power cut after any of its writes and flushes opens with the commit whole or absent.
TEST_P(JournalledCommit, APowerCutInACommitOfLongRunsLeavesItWholeOrAbsent) {
    const bool encrypted = GetParam();
    TTempFolder folder, states;
    const std::string name = folder.File("r.OAK");
    const std::vector<int32_t> numbers = CreatePages(name, encrypted, 150);
    TPowerLossRecorder recorder(folder.Path());
    {
        auto pm = OpenFile(name, !encrypted);
        ChangeAll(*pm, numbers, 'B');
    }
    recorder.Stop();
    const int64_t moments = recorder.Moments();
    for (int64_t moment = 0; moment <= moments; ++moment) {
        for (TPowerCut cut : {TPowerCut::None, TPowerCut::TornPrefix, TPowerCut::Sectors}) {
            const std::string what = std::to_string(moment) + " of " + std::to_string(moments) + ", cut " +
                                     std::to_string(static_cast<int>(cut));
            const std::string target =
                states.File(std::to_string(moment) + "-" + std::to_string(static_cast<int>(cut)));
            TPowerLossRecorder::WriteState(recorder.StateAt(moment, cut, static_cast<uint64_t>(moment) * 5 + 1),
                                           target);
            bool repair = true;
            auto pm = OpenFile(target + "/r.OAK", !encrypted, &repair);
            EXPECT_FALSE(repair) << what;
            const char fill = CommonFill(*pm, numbers);
            EXPECT_TRUE(fill == 'A' || fill == 'B') << what << ": " << int(fill);
            if (moment == moments && cut == TPowerCut::None) {
                EXPECT_EQ(fill, 'B');
            }
        }
    }
}

// Fills each given page with its own letter: page i of the list with 'a' + i % 26.
void FillEachOwn(TOAKDiskPageManager& pm, const std::vector<int32_t>& numbers, const std::vector<size_t>& which) {
    for (size_t i : which) {
        TOAKPage* page = pm.GetPage(kSession, numbers[i], false, ptTableRecord);
        std::memset(page->GetData(), 'a' + static_cast<int>(i % 26), static_cast<size_t>(page->GetDataSize()));
        page->SetDirty(true);
        pm.ReleasePage(page);
    }
}

// Pages near each other and far apart changed in one commit: the journal keeps each changed page with its own
// bytes, and no page between them, and a commit cut after the journal rolls every page back to its own bytes.
TEST_P(JournalledCommit, TheJournalKeepsEachScatteredPageWithItsOwnBytes) {
    const bool encrypted = GetParam();
    TTempFolder folder;
    const std::string name = folder.File("s.OAK");
    const std::vector<int32_t> numbers = CreatePages(name, encrypted, 300);
    std::vector<size_t> all(numbers.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    {
        auto pm = OpenFile(name, !encrypted);
        FillEachOwn(*pm, numbers, all);
        pm->ApplyChanges(kSession);
    }
    // Gaps of 0 to 12 pages, then one of 40, then adjacent pages over more than one read's span.
    std::vector<size_t> changed;
    for (size_t i = 0, gap = 0; i < 120; i += gap + 1, gap = (gap + 1) % 13) changed.push_back(i);
    for (size_t i = 160; i < 300; ++i) changed.push_back(i);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto pm = OpenFile(name, !encrypted);
        for (size_t i : changed) {
            TOAKPage* page = pm->GetPage(kSession, numbers[i], false, ptTableRecord);
            std::memset(page->GetData(), 'Z', static_cast<size_t>(page->GetDataSize()));
            page->SetDirty(true);
            pm->ReleasePage(page);
        }
        // The database file's first write comes once the journal is whole.
        TFileFaultPlan plan("s.OAK");
        plan.CrashAtWrite(1);
        pm->ApplyChanges(kSession);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kFileFaultCrashExitCode);
    TOAKJournal journal;
    ASSERT_TRUE(ReadJournalFile(OAKJournalFileName(name), journal));
    std::vector<int32_t> kept;
    for (const TOAKJournalImage& image : journal.Images)
        if (image.PageNo >= 0) kept.push_back(image.PageNo);
    std::vector<int32_t> expected;
    for (size_t i : changed) expected.push_back(numbers[i]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    bool repair = true;
    auto pm = OpenFile(name, !encrypted, &repair);
    EXPECT_FALSE(repair);
    for (size_t i : all) EXPECT_EQ(CommonFill(*pm, {numbers[i], numbers[i]}), 'a' + static_cast<int>(i % 26)) << i;
}

// The pages of a plain file that hold a fill written over them whole.
int PagesFilledWith(const std::vector<uint8_t>& file, char fill) {
    const std::string run(512, fill);
    const std::string text(file.begin(), file.end());
    int count = 0;
    for (size_t at = text.find(run); at != std::string::npos; at = text.find(run, at + 1024)) ++count;
    return count;
}

// A plain file of kPages pages of 'A' whose commit rewriting them with 'B' a process dying at one of its writes cut
// after some, not all, of its pages were written: the file and its journal as the cut left them.
struct TCutCommit {
    std::vector<int32_t> Numbers;
    std::vector<uint8_t> File, Journal;

    explicit TCutCommit(const std::string& name) {
        Numbers = CreatePages(name, false);
        const std::vector<uint8_t> before = ReadAll(name);
        for (int n = 1; n < 60 && Journal.empty(); ++n) {
            WriteAll(name, before);
            RemoveJournalFile(OAKJournalFileName(name));
            const pid_t child = fork();
            if (child == 0) {
                auto pm = OpenFile(name, true);
                TFileFaultPlan plan;
                plan.CrashAtWrite(n, 2500);
                ChangeAll(*pm, Numbers, 'B');
                _exit(0);
            }
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                WEXITSTATUS(status) != kFileFaultCrashExitCode)
                continue;
            File = ReadAll(name);
            const int written = PagesFilledWith(File, 'B');
            TOAKJournal journal;
            if (written > 0 && written < kPages - 1 && ReadJournalFile(OAKJournalFileName(name), journal))
                Journal = ReadAll(OAKJournalFileName(name));
        }
    }
    void Restore(const std::string& name) const {
        WriteAll(name, File);
        WriteAll(OAKJournalFileName(name), Journal);
    }
};

// A read of the journal the system refuses a few times and then allows is tried again, and the cut commit is rolled
// back as though nothing had failed: a passing refusal is not taken for a journal that is not there.
TEST(JournalRead, ARefusalThatPassesStillRollsBackTheCutCommit) {
    TTempFolder folder;
    const std::string name = folder.File("c.OAK");
    const TCutCommit cut(name);
    ASSERT_FALSE(cut.Journal.empty()) << "no crash point cut the commit halfway";
    // The journal is read in two: its header, then its images.
    for (const int64_t read : {1, 2}) {
        cut.Restore(name);
        bool repair = true;
        std::unique_ptr<TOAKDiskPageManager> pm;
        {
            TFileFaultPlan plan(".journal");
            plan.FailAt(TFileOperation::Read, read, OAKFileReadTries - 1);
            try {
                pm = OpenFile(name, true, &repair);
            } catch (const EOAKException& e) {
                FAIL() << "journal read " << read << " refused " << OAKFileReadTries - 1
                       << " times: " << e.GetMessage();
            }
            EXPECT_EQ(plan.Failed(TFileOperation::Read), OAKFileReadTries - 1) << read;
        }
        EXPECT_FALSE(repair) << read;
        EXPECT_EQ(CommonFill(*pm, cut.Numbers), 'A') << read;
    }
}

// A journal the system keeps refusing to read refuses the opening with 30714 and changes nothing: the file is not
// opened holding the half-written commit, which a later opening that can read the journal rolls back.
TEST(JournalRead, AJournalThatCannotBeReadRefusesTheOpening) {
    TTempFolder folder;
    const std::string name = folder.File("c.OAK");
    const TCutCommit cut(name);
    ASSERT_FALSE(cut.Journal.empty()) << "no crash point cut the commit halfway";
    for (const int64_t read : {1, 2}) {
        cut.Restore(name);
        {
            TFileFaultPlan plan(".journal");
            plan.FailAt(TFileOperation::Read, read, 1000000);
            EXPECT_EQ(NativeErrorOf([&] { OpenFile(name, true); }), 30714) << read;
        }
        EXPECT_EQ(ReadAll(name), cut.File) << read;
        EXPECT_EQ(ReadAll(OAKJournalFileName(name)), cut.Journal) << read;
        bool repair = true;
        auto pm = OpenFile(name, true, &repair);
        EXPECT_FALSE(repair) << read;
        EXPECT_EQ(CommonFill(*pm, cut.Numbers), 'A') << read;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JournalledCommit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Encrypted" : "Plain");
                         });

}  // namespace
