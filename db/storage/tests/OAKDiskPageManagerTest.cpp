#include "db/storage/OAKDiskPageManager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/rtl/Clock.h"
#include "platform/os/FileFaults.h"
#include "platform/os/OSError.h"

namespace {

std::unique_ptr<TOAKDiskPageManager> Open(const std::string& name, const AnsiString& key = "", bool multiUser = false,
                                          bool* repair = nullptr) {
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool needsRepair = false, readOnly = false;
    TOAKCryptoSettings crypto{key, 0};
    pm->OpenDatabaseFile(name, crypto, multiUser, !multiUser, needsRepair, readOnly);
    if (repair) *repair = needsRepair;
    return pm;
}

// Creates a database with one committed data page holding the text.
int32_t CreateWithPage(const std::string& name, const TOAKCryptoSettings& crypto, const char* text) {
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, crypto, 8, 4096);
    TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
    std::strcpy(reinterpret_cast<char*>(page->GetData()), text);
    const int32_t pageNo = page->GetPageNo();
    pm.ReleasePage(page);
    pm.ApplyChanges(kSession);
    return pageNo;
}

std::unique_ptr<TOAKDiskPageManager> childManager;

// Adds and commits pages in the child process; answers their numbers.
const bool kOAKDiskPageManagerSteps = [] {
    RegisterOAKChildStep("addpages", [](const std::vector<std::string>& a) {
        if (!childManager) childManager = Open(a.at(0), "", true);
        std::string numbers;
        for (int i = 0; i < std::stoi(a.at(1)); ++i) {
            TOAKPage* page = childManager->AddPage(kSession, ptTableRecord);
            numbers += std::to_string(page->GetPageNo()) + ",";
            childManager->ReleasePage(page);
        }
        childManager->ApplyChanges(kSession);
        return numbers;
    });
    return true;
}();

}  // namespace

TEST(OAKDiskPageManager, ProcessesSharingAFileNeverGetTheSamePage) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    CreateWithPage(name, {}, "x");
    auto pm = Open(name, "", true);
    TChildProcess child;
    std::set<int32_t> seen{2};
    auto take = [&](const std::string& list) {
        std::stringstream numbers(list);
        std::string number;
        while (std::getline(numbers, number, ',')) EXPECT_TRUE(seen.insert(std::stoi(number)).second) << number;
    };
    for (int round = 0; round < 3; ++round) {
        take(child.Run("addpages " + name + " 7"));
        std::string mine;
        for (int i = 0; i < 7; ++i) {
            TOAKPage* page = pm->AddPage(kSession, ptTableRecord);
            mine += std::to_string(page->GetPageNo()) + ",";
            pm->ReleasePage(page);
        }
        pm->ApplyChanges(kSession);
        take(mine);
    }
    EXPECT_EQ(seen.size(), 43u);
    EXPECT_EQ(pm->GetLastUsedPage(), *seen.rbegin());
}

TEST(OAKDiskPageManager, FirstAllocationGrowsBySixAndReturnsPageTwo) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, 4096);
    EXPECT_EQ(pm.GetDataSize(), 4056);
    TOAKDatabaseFreeSpaceManager* fs = pm.GetFreeSpaceManager();
    EXPECT_EQ(fs->GetPFSInterval(), 32448);
    EXPECT_EQ(fs->GetEAMInterval(), 129792);
    EXPECT_TRUE(fs->IsSystemPage(129792));
    EXPECT_TRUE(fs->IsSystemPage(129793));
    EXPECT_EQ(fs->EAMPageOfExtent(129792 / 8), 129793);
    EXPECT_FALSE(fs->IsSystemPage(129794));
    EXPECT_FALSE(fs->IsSystemPage(2));

    TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
    EXPECT_EQ(page->GetPageNo(), 2);
    EXPECT_EQ(pm.GetHeaderPageCount(), 6);
    EXPECT_EQ(pm.GetPageCount(), 6);
    EXPECT_EQ(ReadAll(name).size(), 380u + 6 * 4096);
    pm.ReleasePage(page);
    TOAKPage* second = pm.AddPage(kSession, ptTableRecord);
    EXPECT_EQ(second->GetPageNo(), 3);
    pm.ReleasePage(second);
    pm.ApplyChanges(kSession);
    EXPECT_TRUE(fs->IsPageUsed(0));
    EXPECT_TRUE(fs->IsPageUsed(1));
    EXPECT_TRUE(fs->IsPageUsed(3));
    EXPECT_FALSE(fs->IsPageUsed(4));
    // A session may not read or remove a free-space page.
    EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(kSession, 1, false, ptAny); }), 30434);
    EXPECT_EQ(NativeErrorOf([&] { pm.RemovePage(kSession, 0); }), 30434);
}

TEST(OAKDiskPageManager, PagesAndAllocationsSurviveReopen) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    int32_t pageNo = CreateWithPage(name, {}, "kept");
    auto pm = Open(name);
    EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(kSession, pageNo, false, ptTableIndex); }), 20153);
    TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
    EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "kept");
    pm->ReleasePage(page);
    // The next allocation does not hand out the page in use.
    TOAKPage* fresh = pm->AddPage(kSession, ptTableRecord);
    EXPECT_EQ(fresh->GetPageNo(), 3);
    pm->ReleasePage(fresh);
    pm->CancelChanges(kSession);
    EXPECT_FALSE(pm->GetFreeSpaceManager()->IsPageUsed(3));
}

TEST(OAKDiskPageManager, CommitCountsAndLeavesTheStateConsistent) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, 4096);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(pm.GetCommitCounter(), 0u);
    TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
    pm.ReleasePage(page);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(pm.GetCommitCounter(), 1u);
    EXPECT_EQ(pm.GetState(), 2);
    auto bytes = ReadAll(name);
    EXPECT_EQ(bytes[42], 2);
    EXPECT_EQ(bytes[38], 1);
}

TEST(OAKDiskPageManager, AFileLeftCommittingNeedsRepair) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    CreateWithPage(name, {}, "x");
    auto bytes = ReadAll(name);
    bytes[42] = 1;
    WriteAll(name, bytes);
    bool repair = false;
    Open(name, "", false, &repair);
    EXPECT_TRUE(repair);
}

// A commit's last header write sets the next counter and the state 2 together; cut short after the counter, it
// leaves state 1 beside the commit's journal, one counter behind. The commit is whole then and only gets its state;
// a journal of the header's own counter is rolled back, and any other counter still asks for a repair.
TEST(OAKDiskPageManager, AFinishedCommitWhoseStateWasCutOffIsTakenAsFinished) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "old");
    const std::vector<uint8_t> before = ReadAll(name);
    {
        auto pm = Open(name);
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        std::strcpy(reinterpret_cast<char*>(page->GetData()), "new");
        page->SetDirty(true);
        pm->ReleasePage(page);
        pm->ApplyChanges(kSession);
    }
    const std::vector<uint8_t> after = ReadAll(name);
    const uint32_t counter = LoadLE<uint32_t>(before.data() + 38);
    ASSERT_EQ(LoadLE<uint32_t>(after.data() + 38), counter + 1);
    TOAKJournal journal;
    journal.PageSize = 4096;
    journal.FileSize = static_cast<int64_t>(before.size());
    journal.CommitCounter = counter;
    journal.Images.push_back({OAKJournalHeaderImage, {before.begin(), before.begin() + 76}});
    const auto pageAt = before.begin() + 380 + pageNo * 4096;
    journal.Images.push_back({pageNo, {pageAt, pageAt + 4096}});
    struct Case {
        uint32_t headerCounter;
        bool repair;
        const char* text;
    } cases[] = {{counter + 1, false, "new"}, {counter, false, "old"}, {counter + 2, true, "new"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = after;
        StoreLE<uint32_t>(bytes.data() + 38, c.headerCounter);
        bytes[42] = 1;
        // The commit stamp is drawn anew by the same last write that sets the state 2: cut off, it is the old one.
        std::memcpy(bytes.data() + 53, before.data() + 53, 8);
        WriteAll(name, bytes);
        WriteJournalFile(OAKJournalFileName(name), journal);
        bool repair = !c.repair;
        auto pm = Open(name, "", false, &repair);
        EXPECT_EQ(repair, c.repair) << c.headerCounter - counter;
        EXPECT_EQ(pm->GetState(), c.repair ? 1 : 2) << c.headerCounter - counter;
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), c.text) << c.headerCounter - counter;
        pm->ReleasePage(page);
        TOAKJournal left;
        EXPECT_EQ(ReadJournalFile(OAKJournalFileName(name), left), c.repair) << c.headerCounter - counter;
    }
}

// A commit refused at its last header write whose writing back is refused after its first write: the manager that
// made it drops what it held of the file and refuses every later read and write with one error, until it is
// closed; the journal stays, and the header still shows the commit under way, so another user of the file (a
// second manager on it, as another process) writes the journal back at its next look at the header.
TEST(OAKDiskPageManager, AWritingBackRefusedPartWayStopsTheManagerAndLeavesTheJournalToOthers) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t first = CreateWithPage(name, {}, "old");
    int32_t second = 0;
    {
        auto pm = Open(name);
        TOAKPage* page = pm->AddPage(kSession, ptTableRecord);
        std::strcpy(reinterpret_cast<char*>(page->GetData()), "old");
        second = page->GetPageNo();
        pm->ReleasePage(page);
        pm->ApplyChanges(kSession);
    }
    auto failing = Open(name, "", true);
    auto other = Open(name, "", true);
    const auto text = [](TOAKDiskPageManager& pm, int32_t pageNo) {
        TOAKPage* page = pm.GetPage(kSession, pageNo, false, ptTableRecord);
        const std::string read = reinterpret_cast<const char*>(page->GetData());
        pm.ReleasePage(page);
        return read;
    };
    for (int32_t pageNo : {first, second}) {
        ASSERT_EQ(text(*other, pageNo), "old");
        TOAKPage* page = failing->GetPage(kSession, pageNo, false, ptTableRecord);
        std::strcpy(reinterpret_cast<char*>(page->GetData()), "new");
        page->SetDirty(true);
        failing->ReleasePage(page);
    }
    {
        // The second header write of the commit is refused, the write after it let through, every later one refused.
        int64_t headerWrites = 0, refusedAt = 0, writes = 0;
        SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count,
                             const void*, uint32_t&) -> uint64_t {
            if (operation != TFileOperation::Write || path != name) return count;
            ++writes;
            if (refusedAt == 0 && position == 0 && count == 76 && ++headerWrites == 2) refusedAt = writes;
            return refusedAt == 0 || writes == refusedAt + 1 ? count : 0;
        });
        EXPECT_NE(NativeErrorOf([&] { failing->ApplyChanges(kSession); }), 0);
        SetFileFaultHook({});
        ASSERT_GT(refusedAt, 0);
        ASSERT_GT(writes, refusedAt + 1);
    }
    EXPECT_EQ(NativeErrorOf([&] { text(*failing, first); }), 30717);
    EXPECT_EQ(NativeErrorOf([&] {
                  failing->ReleasePage(failing->AddPage(kSession, ptTableRecord));
                  failing->ApplyChanges(kSession);
              }),
              30717);
    TOAKJournal journal;
    EXPECT_TRUE(ReadJournalFile(OAKJournalFileName(name), journal));
    other->GetPageCount();
    EXPECT_EQ(text(*other, first), "old");
    EXPECT_EQ(text(*other, second), "old");
    failing.reset();
    other.reset();
    auto reopened = Open(name);
    EXPECT_EQ(text(*reopened, first), "old");
    EXPECT_EQ(text(*reopened, second), "old");
}

// A header that counts pages past the end of the file (a power cut kept it and lost the growth it counts) is mended
// at the opening: rolled back with the rest of an interrupted commit, or else made to count the pages the file has.
TEST(OAKDiskPageManager, AHeaderCountingPagesTheFileLacksIsMendedAtOpening) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "kept");
    const std::vector<uint8_t> committed = ReadAll(name);
    ASSERT_EQ(committed.size(), 380u + 6 * 4096);
    const auto countingTwelve = [&](uint8_t state) {
        std::vector<uint8_t> bytes = committed;
        StoreLE<int32_t>(bytes.data() + 30, 12);
        StoreLE<int32_t>(bytes.data() + 34, 11);
        bytes[42] = state;
        WriteAll(name, bytes);
    };
    countingTwelve(2);
    {
        bool repair = true;
        auto pm = Open(name, "", false, &repair);
        EXPECT_FALSE(repair);
        EXPECT_EQ(pm->GetHeaderPageCount(), 6);
        EXPECT_EQ(LoadLE<int32_t>(ReadAll(name).data() + 30), 6);
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "kept");
        pm->ReleasePage(page);
        TOAKPage* added = pm->AddPage(kSession, ptTableRecord);
        pm->ReleasePage(added);
        pm->ApplyChanges(kSession);
    }
    // The commit it belonged to had begun: its journal takes the file back, header and pages.
    TOAKJournal journal;
    journal.PageSize = 4096;
    journal.FileSize = static_cast<int64_t>(committed.size());
    journal.CommitCounter = LoadLE<uint32_t>(committed.data() + 38);
    journal.Images.push_back({OAKJournalHeaderImage, {committed.begin(), committed.begin() + 76}});
    const auto pageAt = committed.begin() + 380 + pageNo * 4096;
    journal.Images.push_back({pageNo, {pageAt, pageAt + 4096}});
    countingTwelve(1);
    std::vector<uint8_t> changed = ReadAll(name);
    changed[380 + pageNo * 4096 + 40] = 'K';
    WriteAll(name, changed);
    // A journal of another database is never written back, even at the same commit counter.
    TOAKJournal foreign = journal;
    StoreLE<uint16_t>(foreign.Images.front().Bytes.data() + 28, 16);
    WriteJournalFile(OAKJournalFileName(name), foreign);
    {
        bool repair = false;
        auto pm = Open(name, "", false, &repair);
        EXPECT_TRUE(repair);
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        EXPECT_EQ(page->GetData()[0], 'K');
        pm->ReleasePage(page);
    }
    WriteJournalFile(OAKJournalFileName(name), journal);
    bool repair = true;
    auto pm = Open(name, "", false, &repair);
    EXPECT_FALSE(repair);
    EXPECT_EQ(pm->GetHeaderPageCount(), 6);
    EXPECT_EQ(pm->GetState(), 2);
    TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
    EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "kept");
    pm->ReleasePage(page);
}

// A commit of the file was cut short after writing "new" over its page. Only a journal of this very database whose
// header image is sound and of the journal's own counter takes the file back; any other is ignored before a byte
// of it is written, and the file opens as it stands.
TEST(OAKDiskPageManager, AJournalIsWrittenBackOnlyOverTheDatabaseItWasMadeFor) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const std::string other = folder.File("b.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "old");
    // A database of the same geometry and commit counter.
    ASSERT_EQ(CreateWithPage(other, {}, "from b"), pageNo);
    const auto journalOf = [&](const std::vector<uint8_t>& bytes) {
        TOAKJournal journal;
        journal.PageSize = 4096;
        journal.FileSize = static_cast<int64_t>(bytes.size());
        journal.CommitCounter = LoadLE<uint32_t>(bytes.data() + 38);
        journal.Images.push_back({OAKJournalHeaderImage, {bytes.begin(), bytes.begin() + 76}});
        const auto pageAt = bytes.begin() + 380 + pageNo * 4096;
        journal.Images.push_back({pageNo, {pageAt, pageAt + 4096}});
        return journal;
    };
    const std::vector<uint8_t> committed = ReadAll(name);
    std::vector<uint8_t> cut = committed;
    std::memcpy(cut.data() + 380 + pageNo * 4096 + 40, "new", 4);
    const TOAKJournal own = journalOf(committed);
    const TOAKJournal foreign = journalOf(ReadAll(other));
    ASSERT_EQ(foreign.CommitCounter, own.CommitCounter);
    // Its own journal with header fields (offset, value) changed.
    const auto damaged = [&](std::initializer_list<std::pair<size_t, int32_t>> fields) {
        TOAKJournal journal = own;
        for (const auto& [offset, value] : fields)
            StoreLE<int32_t>(journal.Images.front().Bytes.data() + offset, value);
        return journal;
    };
    struct Case {
        const char* what;
        TOAKJournal journal;
        const char* text;
    } cases[] = {
        {"its own", own, "old"},
        {"another database's", foreign, "new"},
        {"a negative page count", damaged({{30, -1}}), "new"},
        {"a last used page past the count", damaged({{34, 7}}), "new"},
        {"a count short of the journal's page", damaged({{30, pageNo}, {34, pageNo - 1}}), "new"},
        {"another commit counter", damaged({{38, static_cast<int32_t>(own.CommitCounter) - 1}}), "new"},
        {"another commit stamp (a copy's that took a commit of its own)", damaged({{53, 12345}}), "new"},
    };
    for (const Case& c : cases) {
        WriteAll(name, cut);
        WriteJournalFile(OAKJournalFileName(name), c.journal);
        try {
            auto pm = Open(name);
            TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
            EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), c.text) << c.what;
            pm->ReleasePage(page);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
        // An ignored journal stays for whoever may put its own file back.
        if (std::strcmp(c.text, "new") == 0) {
            EXPECT_EQ(ReadAll(name), cut) << c.what;
            TOAKJournal left;
            EXPECT_TRUE(ReadJournalFile(OAKJournalFileName(name), left)) << c.what;
        }
    }
    // A header without a commit stamp (bytes 53..60 zero) was last written by a version that knew none and cleared
    // it: its commit's journal rolls back whether it was made by such a version too or carries the stamp before.
    TOAKJournal olderJournal = own;
    std::memset(olderJournal.Images.front().Bytes.data() + 53, 0, 8);
    const TOAKJournal* const journals[] = {&olderJournal, &own};
    for (const TOAKJournal* journal : journals) {
        std::vector<uint8_t> older = cut;
        std::memset(older.data() + 53, 0, 8);
        WriteAll(name, older);
        WriteJournalFile(OAKJournalFileName(name), *journal);
        auto pm = Open(name);
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "old");
        pm->ReleasePage(page);
    }
}

// Another process's commit added a page past those this one knows of, and the header lock that would let it count
// them is busy when an operation first reads the page: that read fails and the get reads the page again. It does so
// before the operation notes or keeps the page, so the operation's own check (debug builds) sees it unchanged by
// the operation, and the change the operation then makes is kept.
TEST(OAKDiskPageManager, APageReadAgainInsideAnOperationIsNotTakenForAChangeOfIt) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    CreateWithPage(name, {}, "first");
    auto reader = Open(name, "", true);
    auto writer = Open(name, "", true);
    int32_t pageNo = -1;
    while (pageNo < reader->GetHeaderPageCount()) {
        TOAKPage* added = writer->AddPage(kSession, ptTableRecord);
        std::strcpy(reinterpret_cast<char*>(added->GetData()), "added");
        pageNo = added->GetPageNo();
        writer->ReleasePage(added);
    }
    writer->ApplyChanges(kSession);
    EXPECT_EXIT(
        {
            TFakeClock clock;
            TClockGuard guard(clock);
            TFileFaultPlan faults("a.OAK");
            faults.FailAt(TFileOperation::Lock, 1, OAKFileLockTries);
            reader->BeginOperation(kSession);
            TOAKPage* read = reader->GetPageToRead(kSession, pageNo, true, ptAny);
            const bool seen = std::strcmp(reinterpret_cast<char*>(read->GetData()), "added") == 0;
            reader->ReleasePage(read);
            TOAKPage* changed = reader->GetPage(kSession, pageNo, true, ptTableRecord);
            std::strcpy(reinterpret_cast<char*>(changed->GetData()), "changed");
            changed->SetDirty(true);
            reader->ReleasePage(changed);
            reader->EndOperation(kSession);
            std::exit(seen && faults.Failed(TFileOperation::Lock) == OAKFileLockTries ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A multi-user get reads a cached page again whenever the session's table locks cannot vouch for it, and it does
// so before it refuses a page another session holds. A page a session holds changed is read again only when the
// file has another version of it, which the table locks keep from happening while the change is uncommitted: the
// get of another session is refused and a nested get of the same session finds the change, which the commit stores.
TEST(OAKDiskPageManager, AGetReadingAgainAPageHeldChangedKeepsTheChange) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "stored");
    const auto text = [](const TOAKPage* page) { return std::string(reinterpret_cast<char*>(page->GetData())); };
    {
        auto pm = Open(name, "", true);
        TOAKPage* page = pm->GetPage(kSession, pageNo, true, ptTableRecord);
        std::strcpy(reinterpret_cast<char*>(page->GetData()), "changed");
        page->SetDirty(true);
        EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(kSession + 1, pageNo, true, ptTableRecord); }), 20090);
        EXPECT_EQ(text(page), "changed");
        TOAKPage* nested = pm->GetPage(kSession, pageNo, true, ptTableRecord);
        EXPECT_EQ(nested, page);
        EXPECT_EQ(text(page), "changed");
        pm->ReleasePage(nested);
        pm->ReleasePage(page);
        pm->ApplyChanges(kSession);
    }
    auto pm = Open(name);
    TOAKPage* stored = pm->GetPage(kSession, pageNo, false, ptTableRecord);
    EXPECT_EQ(text(stored), "changed");
    pm->ReleasePage(stored);
}

TEST(OAKDiskPageManager, StampsWrapBelowTheReservedValues) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, 4096);
    TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
    for (uint32_t start : {0x7ffffffcu, 0x7fffffffu}) {
        page->SetStamp(start);
        pm.InternalWritePage(page);
        EXPECT_EQ(page->GetStamp(), 0u);
        EXPECT_EQ(pm.GetStoredStamp(page->GetPageNo()), 0u);
    }
    page->SetStamp(41);
    pm.InternalWritePage(page);
    EXPECT_EQ(pm.GetStoredStamp(page->GetPageNo()), 42u);
    pm.ReleasePage(page);
    pm.CancelChanges(kSession);
}

// A file that is not a database shows what it starts with as text only when that is printable text, else a few of
// its bytes in hex: no control character or stray byte reaches the message.
TEST(OAKDiskPageManager, AForeignFileShowsItsSignatureAsTextWithOtherBytesInHex) {
    TTempFolder folder;
    struct Case {
        std::vector<uint8_t> start;
        std::string shown;
    } cases[] = {
        {{'L', 'e', 'a', 'v', 'e', 's', ',', ' ', 'c', 'o', 'n', 'k', 'e', 'r', 's', ' '}, "'Leaves, conkers '"},
        {{0x0D, 0xAD, 0x17, 0x26, 0xB0, 0x3F, 0xC9, 0x58, 0x00, 0x01, 0xFF, 0x7F, 0x80, 0x1B, 0x9B, 0x0A},
         "'\\x0D\\xAD\\x17&\\xB0?\\xC9X\\x00\\x01\\xFF\\x7F\\x80\\x1B\\x9B\\x0A'"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.start;
        bytes.resize(4096, 0x41);
        const std::string name = folder.File("foreign.OAK");
        WriteAll(name, bytes);
        try {
            Open(name);
            ADD_FAILURE() << "opened";
        } catch (const EOAKException& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.GetNativeError(), 10470);
            EXPECT_NE(message.find("Found signature: " + c.shown + ", expected: 'OAKTREE-DATABASE'"), std::string::npos)
                << message;
            EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
                << message;
        }
    }
}

TEST(OAKDiskPageManager, DatabaseInsideALargerFileIsFound) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    int32_t pageNo = CreateWithPage(name, {}, "inside");
    auto db = ReadAll(name);
    // At 70001 the signature straddles two scan windows.
    for (size_t offset : {size_t(70001), size_t(9990)}) {
        std::vector<uint8_t> big(offset, 'O');
        big.insert(big.end(), db.begin(), db.end());
        big.insert(big.end(), 5000, 0xAB);
        std::string embedded = folder.File("big" + std::to_string(offset));
        WriteAll(embedded, big);
        auto pm = Open(embedded);
        EXPECT_EQ(pm->GetDatabaseStart(), int64_t(offset));
        EXPECT_EQ(pm->GetPagePosition(pageNo), int64_t(offset) + 380 + pageNo * 4096);
        TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
        EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "inside");
        pm->ReleasePage(page);
    }
}

TEST(OAKDiskPageManager, EveryPageAlgorithmEncryptsAndChecksItsPages) {
    TTempFolder folder;
    for (uint8_t id = 0; id < 8; ++id) {
        SCOPED_TRACE(int(id));
        std::string name = folder.File("e" + std::to_string(id) + ".OAK");
        int32_t pageNo = CreateWithPage(name, {"secret", id}, "plain text of a page");
        auto bytes = ReadAll(name);
        const std::string needle = "plain text of a page";
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()), bytes.end());
        {
            auto pm = Open(name, "secret");
            EXPECT_EQ(pm->GetCipherID(), id);
            TOAKPage* page = pm->GetPage(kSession, pageNo, false, ptTableRecord);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(page->GetData())), needle);
            pm->ReleasePage(page);
        }
        EXPECT_EQ(NativeErrorOf([&] { Open(name, "Secret"); }), 30445);
        EXPECT_EQ(NativeErrorOf([&] { Open(name, ""); }), 30445);
        // One altered byte in the stored data area fails the page's CRC, naming the page.
        bytes[380 + pageNo * 4096 + 100] ^= 0x20;
        WriteAll(name, bytes);
        auto pm = Open(name, "secret");
        try {
            pm->GetPage(kSession, pageNo, false, ptTableRecord);
            ADD_FAILURE() << "altered page accepted";
        } catch (const EOAKException& e) {
            EXPECT_EQ(e.GetNativeError(), 30446);
            EXPECT_NE(std::string(e.what()).find("PageNo: " + std::to_string(pageNo)), std::string::npos);
        }
        EXPECT_FALSE(pm->IsCached(pageNo));
    }
    TOAKDiskPageManager pm;
    EXPECT_EQ(NativeErrorOf([&] { pm.CreateDatabase(folder.File("bad.OAK"), {"secret", 8}, 8, 4096); }), 30710);
}

TEST(OAKDiskPageManager, ATruncatedPageIsNeverServed) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    int32_t pageNo = CreateWithPage(name, {}, "stale");
    // A file cut short counts only its whole pages when opened ...
    auto bytes = ReadAll(name);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 380 + pageNo * 4096 + 2000);
    WriteAll(folder.File("cut.OAK"), cut);
    {
        auto opened = Open(folder.File("cut.OAK"));
        EXPECT_EQ(opened->GetHeaderPageCount(), pageNo);
        EXPECT_EQ(NativeErrorOf([&] { opened->GetPage(kSession, pageNo, false, ptTableRecord); }), 20153);
    }
    // ... and one cut while open yields no part of the page.
    auto pm = Open(name);
    std::filesystem::resize_file(name, 380 + pageNo * 4096 + 2000);
    EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(kSession, pageNo, false, ptTableRecord); }), 20153);
    EXPECT_FALSE(pm->IsCached(pageNo));
    TOAKPage page(pm.get());
    page.SetPageNo(pageNo);
    EXPECT_FALSE(pm->InternalReadPage(&page));
    EXPECT_EQ(page.GetStamp(), 0x7fffffffu);
    EXPECT_EQ(page.GetData()[0], 0);
    // An untyped request gets the zeroed page marked unreadable, and the next request reads the file again.
    TOAKPage* any = pm->GetPage(kSession, pageNo, false, ptAny);
    EXPECT_EQ(any->GetStamp(), 0x7fffffffu);
    EXPECT_EQ(any->GetData()[0], 0);
    pm->ReleasePage(any);
    WriteAll(name, bytes);
    any = pm->GetPage(kSession, pageNo, false, ptAny);
    EXPECT_STREQ(reinterpret_cast<char*>(any->GetData()), "stale");
    pm->ReleasePage(any);
}

// A file cut short counts as missing only the pages past its end that the free-space map marks in use, up to the
// last used one; the map pages are stored plain, so an encrypted file is counted the same way before its key is
// checked.
TEST(OAKDiskPageManager, AFileCutShortCountsOnlyThePagesTheMapMarksUsed) {
    TTempFolder folder;
    for (const char* key : {"", "secret"}) {
        SCOPED_TRACE(*key ? "encrypted" : "plain");
        const std::string name = folder.File(*key ? "e.OAK" : "p.OAK");
        std::vector<int32_t> pages;
        {
            TOAKDiskPageManager pm;
            pm.CreateDatabase(name, {key, 0}, 8, 4096);
            for (int i = 0; i < 12; ++i) {
                TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
                pages.push_back(page->GetPageNo());
                pm.ReleasePage(page);
            }
            pm.ApplyChanges(kSession);
            // Two free pages below the last used one, past the cut below.
            pm.RemovePage(kSession, pages[6]);
            pm.RemovePage(kSession, pages[8]);
            pm.ApplyChanges(kSession);
            ASSERT_EQ(pm.GetLastUsedPage(), pages.back());
        }
        std::vector<uint8_t> bytes = ReadAll(name);
        bytes.resize(380 + size_t(pages[4]) * 4096 + 100);
        WriteAll(name, bytes);
        bool repair = false;
        auto pm = Open(name, key, false, &repair);
        EXPECT_TRUE(repair);
        // Pages 4 to 11 of those added, less the two freed.
        EXPECT_EQ(pm->GetMissingPages(), 6);
    }
}

// After a refused repair the file grows again (new pages, new tables): the growth goes past the pages the file
// lacks, never hands one of them out nor reads one as a page, and every later open still counts them until a
// rebuild, whoever grew the file. A free-space map page in the gap is made again by the growth.
TEST(OAKDiskPageManager, AFileCutShortKeepsItsMissingPagesCountedWhenItGrowsAgain) {
    TTempFolder folder;
    const struct {
        const char* name;
        bool multiUser;
        uint16_t pageSize;
        int pages;
        int cutAt;  // index of the first page cut off; the fourth behind it is free
    } cases[] = {
        {"single-user", false, 4096, 20, 10},
        {"multi-user", true, 4096, 20, 10},
        {"a map page in the gap", false, 512, 3800, 3700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool multiUser = c.multiUser;
        const std::string name = folder.File(std::string(c.name) + ".OAK");
        std::vector<int32_t> pages;
        int32_t pageCount = 0;
        {
            TOAKDiskPageManager pm;
            pm.CreateDatabase(name, {}, 8, c.pageSize);
            for (int i = 0; i < c.pages; ++i) {
                TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
                std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "page %d", page->GetPageNo());
                pages.push_back(page->GetPageNo());
                pm.ReleasePage(page);
            }
            pm.ApplyChanges(kSession);
            pm.RemovePage(kSession, pages[c.cutAt + 4]);
            pm.ApplyChanges(kSession);
            pageCount = pm.GetHeaderPageCount();
        }
        const int32_t held = pages[c.cutAt];
        const int32_t missing = c.pages - c.cutAt - 1;
        std::vector<uint8_t> bytes = ReadAll(name);
        const size_t length = bytes.size();
        bytes.resize(380 + size_t(held) * c.pageSize + 100);
        WriteAll(name, bytes);
        const auto inGap = [&](int32_t pageNo) { return pageNo >= held && pageNo < pageCount; };
        const auto readable = [](TOAKDiskPageManager& pm, int32_t pageNo) {
            TOAKPage page(&pm);
            page.SetPageNo(pageNo);
            return pm.InternalReadPage(&page);
        };
        std::vector<int32_t> added;
        {
            bool repair = false;
            auto pm = Open(name, "", multiUser, &repair);
            ASSERT_TRUE(repair);
            ASSERT_EQ(pm->GetMissingPages(), missing);
            // One commit grows the file over the gap and past its old end, in steps.
            for (int i = 0; i < 40; ++i) {
                TOAKPage* page = pm->AddPage(kSession, ptTableRecord);
                std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "new %d", page->GetPageNo());
                added.push_back(page->GetPageNo());
                pm->ReleasePage(page);
            }
            pm->ApplyChanges(kSession);
            EXPECT_GT(ReadAll(name).size(), length);
            for (int32_t pageNo : added) EXPECT_FALSE(inGap(pageNo)) << pageNo;
            EXPECT_FALSE(readable(*pm, pages[c.cutAt + 2]));
            EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(kSession, pages[c.cutAt + 2], false, ptTableRecord); }), 20153);
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            bool repair = false;
            auto pm = Open(name, "", multiUser, &repair);
            EXPECT_TRUE(repair);
            EXPECT_EQ(pm->GetMissingPages(), missing);
            EXPECT_FALSE(readable(*pm, pages[c.cutAt + 5]));
            uint8_t header[12] = {1};
            pm->ReadPageBytes(header, pages[c.cutAt + 5], 0, sizeof header);
            EXPECT_EQ(header[0], 0);
            EXPECT_TRUE(readable(*pm, added.back()));
            TOAKPage* page = pm->GetPage(kSession, added.back(), false, ptTableRecord);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(page->GetData())), "new " + std::to_string(added.back()));
            pm->ReleasePage(page);
            // A page of the gap given up stays out of use: no later allocation hands it out.
            if (round == 0) {
                pm->RemovePage(kSession, pages[c.cutAt + 2]);
                pm->ApplyChanges(kSession);
            }
            for (int i = 0; i < 12; ++i) {
                TOAKPage* more = pm->AddPage(kSession, ptTableRecord);
                EXPECT_FALSE(inGap(more->GetPageNo())) << more->GetPageNo();
                pm->ReleasePage(more);
            }
            pm->ApplyChanges(kSession);
        }
        // The stored count and gap are checked as the other header fields are.
        const std::vector<uint8_t> stored = ReadAll(name);
        ASSERT_EQ(LoadLE<int32_t>(stored.data() + 61), missing);
        for (const auto& [offset, value] : {std::pair<int, int32_t>{61, -1}, {65, -2}, {69, 1 << 30}, {65, 1 << 30}}) {
            std::vector<uint8_t> bytes = stored;
            StoreLE<int32_t>(bytes.data() + offset, value);
            WriteAll(name, bytes);
            EXPECT_EQ(NativeErrorOf([&] { Open(name, "", multiUser); }), 30711) << offset;
        }
        // Cut short again, below the gap: the pages in use lost now (three below it, the 64 added past it) add to
        // those counted before.
        std::vector<uint8_t> again = stored;
        again.resize(380 + size_t(pages[c.cutAt - 3]) * c.pageSize);
        WriteAll(name, again);
        bool repair = false;
        EXPECT_EQ(Open(name, "", multiUser, &repair)->GetMissingPages(), missing + 3 + 64);
        EXPECT_TRUE(repair);
    }
}

// Page buffers are reused without zeroing for reads: a read that fails must still leave none of the page the
// buffer held before.
TEST(OAKDiskPageManager, AFailedReadIntoAReusedBufferLeavesNoStaleBytes) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "stale");
    // Multi-user: every read goes to the file, none is served from pages read ahead.
    auto pm = Open(name, "", true);
    pm->SetCacheCapacity(0);
    TOAKPage* cached = pm->GetPage(kSession, pageNo, false, ptTableRecord);
    ASSERT_STREQ(reinterpret_cast<char*>(cached->GetData()), "stale");
    pm->ReleasePage(cached);
    EXPECT_FALSE(pm->IsCached(pageNo));
    std::filesystem::resize_file(name, 380 + pageNo * 4096 + 2000);
    TOAKPage page(pm.get());
    page.SetPageNo(pageNo);
    EXPECT_FALSE(pm->InternalReadPage(&page));
    EXPECT_EQ(page.GetStamp(), 0x7fffffffu);
    EXPECT_EQ(page.GetData()[0], 0);
}

// Pages read going forward through a single-user file come in one request; a write is never hidden by them.
TEST(OAKDiskPageManager, PagesReadAheadAreExactAndGiveWayToWrites) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    std::vector<int32_t> numbers;
    {
        TOAKDiskPageManager pm;
        pm.CreateDatabase(name, {}, 8, 4096);
        for (int i = 0; i < 8; ++i) {
            TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
            std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "page %d", page->GetPageNo());
            numbers.push_back(page->GetPageNo());
            pm.ReleasePage(page);
        }
        pm.ApplyChanges(kSession);
    }
    auto pm = Open(name);
    auto read = [&](int32_t pageNo) {
        TOAKPage page(pm.get());
        page.SetPageNo(pageNo);
        EXPECT_TRUE(pm->InternalReadPage(&page));
        return std::string(reinterpret_cast<char*>(page.GetData()));
    };
    for (int32_t pageNo : numbers) EXPECT_EQ("page " + std::to_string(pageNo), read(pageNo));
    // The pages behind the one read are in the read-ahead buffer now; a commit writes one of them.
    read(numbers[1]);
    read(numbers[2]);
    TOAKPage* page = pm->GetPage(kSession, numbers[5], false, ptTableRecord);
    std::strcpy(reinterpret_cast<char*>(page->GetData()), "changed");
    page->SetDirty(true);
    pm->ReleasePage(page);
    pm->ApplyChanges(kSession);
    EXPECT_EQ("changed", read(numbers[5]));
}

TEST(OAKDiskPageManager, ObjectIdsAndSettingsByte) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    {
        TOAKDiskPageManager pm;
        pm.CreateDatabase(name, {}, 8, 4096);
        EXPECT_EQ(pm.GetNextObjectId(), 1);
        EXPECT_EQ(pm.GetNextObjectId(), 2);
        pm.SetSettingsByte(1);
    }
    EXPECT_EQ(ReadAll(name)[44], 1);
    auto pm = Open(name);
    EXPECT_EQ(pm->GetSettingsByte(), 1);
    EXPECT_EQ(pm->GetNextObjectId(), 3);
}

TEST(OAKDiskPageManager, FreeingTheTailShrinksTheFileByWholeSteps) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, 4096);
    std::vector<int32_t> pages;
    for (int i = 0; i < 40; ++i) {
        TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
        pages.push_back(page->GetPageNo());
        pm.ReleasePage(page);
    }
    pm.ApplyChanges(kSession);
    const int32_t grown = pm.GetHeaderPageCount();
    EXPECT_GE(grown, 42);
    for (size_t i = 5; i < pages.size(); ++i) pm.RemovePage(kSession, pages[i]);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(pm.GetLastUsedPage(), pages[4]);
    EXPECT_LT(pm.GetHeaderPageCount(), grown);
    EXPECT_LT(pm.GetHeaderPageCount() - 1 - pm.GetLastUsedPage(), 8);
    EXPECT_EQ(int64_t(ReadAll(name).size()), pm.GetPagePosition(pm.GetHeaderPageCount()));
    EXPECT_EQ(NativeErrorOf([&] { pm.GetFreeSpaceManager()->Free(pages[4] + 1); }), 30427);
    // The space is reused after reopening.
    pm.CloseDatabaseFile();
    auto again = Open(name);
    TOAKPage* page = again->AddPage(kSession, ptTableRecord);
    EXPECT_EQ(page->GetPageNo(), pages[5]);
    again->ReleasePage(page);
    again->ApplyChanges(kSession);
}

TEST(OAKDiskPageManager, PagesFreedBehindTheAllocationsAreHandedOutFirst) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKDiskPageManager pm;
    // Small pages, so that the file reaches past the first PFS page's interval.
    pm.CreateDatabase(name, {}, 8, 512);
    const int32_t interval = pm.GetFreeSpaceManager()->GetPFSInterval();
    std::vector<int32_t> pages;
    const auto add = [&pm] {
        TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
        const int32_t pageNo = page->GetPageNo();
        pm.ReleasePage(page);
        return pageNo;
    };
    while (pages.empty() || pages.back() < interval + 100) pages.push_back(add());
    pm.ApplyChanges(kSession);
    // Freed in extents full until then, far behind the last allocation.
    pm.RemovePage(kSession, pages[interval / 2]);
    pm.RemovePage(kSession, pages[10]);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(add(), pages[10]);
    EXPECT_EQ(add(), pages[interval / 2]);
    EXPECT_EQ(add(), pages.back() + 1);
    pm.ApplyChanges(kSession);
}

TEST(OAKDiskPageManager, ReadOnlyFilesHandOutIncreasingObjectIds) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    CreateWithPage(name, {}, "x");
    FileSetAttr(name, FILE_ATTRIBUTE_READONLY);
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool multiUser = true, needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {}, multiUser, false, needsRepair, readOnly);
    EXPECT_TRUE(readOnly);
    const int32_t first = pm->GetNextObjectId();
    const int32_t second = pm->GetNextObjectId();
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 1 + 10000);
    EXPECT_GE(second, 1);
    EXPECT_LT(second, 1 + 10000);
}

// A disk too full to take even a byte written back in place leaves the file writable: the first write the disk
// refuses then tells the full disk, not a file that may not be written.
TEST(OAKDiskPageManager, AFullDiskOpensTheFileWritableAndItsWritesTellTheFullDisk) {
    TTempFolder folder;
    const std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {}, "kept");
    TFileFaultPlan full("a.OAK");
    full.FailAt(TFileOperation::Write, 1, 1000000, ERROR_DISK_FULL);
    full.FailAt(TFileOperation::Resize, 1, 1000000, ERROR_DISK_FULL);
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool multiUser = false, needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {}, multiUser, true, needsRepair, readOnly);
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(pm->GetReadOnly());
    TOAKPage* page = pm->GetPage(kSession, pageNo, true, ptTableRecord);
    std::strcpy(reinterpret_cast<char*>(page->GetData()), "changed");
    page->SetDirty(true);
    pm->ReleasePage(page);
    std::string told;
    try {
        pm->ApplyChanges(kSession);
    } catch (const EOAKException& e) {
        told = e.what();
    }
    EXPECT_NE(told.find("ErrorCode:112."), std::string::npos) << told;
}

TEST(OAKDiskPageManager, SharedCachesRereadPagesChangedByAnotherWriter) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    const int32_t pageNo = CreateWithPage(name, {"k", 3}, "first");
    auto writer = Open(name, "k", true);
    auto reader = Open(name, "k", true);
    TOAKPage* page = reader->GetPage(kSession, pageNo, true, ptTableRecord);
    EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "first");
    reader->ReleasePage(page);

    page = writer->GetPage(kSession, pageNo, true, ptTableRecord);
    std::strcpy(reinterpret_cast<char*>(page->GetData()), "second");
    page->SetDirty(true);
    writer->ReleasePage(page);
    writer->ApplyChanges(kSession);

    // Under a table lock with a known stamp the cached copy is trusted; without one it is checked and reread.
    TOAKDiskTablePagesCacheManager* cache = reader->GetTablePagesCache();
    cache->CountTableLock(kSession, 9, 1, true);
    cache->SetStamp(kSession, 9, 77);
    cache->EnterTable(kSession, 9);
    page = reader->GetPage(kSession, pageNo, true, ptTableRecord);
    reader->ReleasePage(page);
    page = reader->GetPage(kSession, pageNo, true, ptTableRecord);
    EXPECT_STREQ(reinterpret_cast<char*>(page->GetData()), "second");
    reader->ReleasePage(page);
    uint32_t table = 0, stamp = 0;
    EXPECT_TRUE(cache->GetCurrentStamp(kSession, table, stamp));
    EXPECT_EQ(table, 9u);
    EXPECT_EQ(stamp, 77u);
    cache->CountTableLock(kSession, 9, 1, false);
    EXPECT_FALSE(cache->GetCurrentStamp(kSession, table, stamp));
    EXPECT_FALSE(cache->IsStampValid(kSession, 9));
}

// A file cut short keeps telling its damage through a crash: a process killed at any write, size change or flush
// of the first write after its repair was refused, or of the opening that rolls back a commit cut short beside it,
// leaves a file whose next opening counts the same missing pages and asks for the repair again.
namespace {

constexpr int kKillPages = 40;
constexpr int kKillHeld = 20;

struct TShortFileKind {
    const char* Name;
    bool MultiUser;
    const char* Key;
};
const TShortFileKind kShortFileKinds[] = {
    {"single-user", false, ""}, {"multi-user", true, ""}, {"encrypted", false, "secret"}};

std::string PageText(TOAKDiskPageManager& pm, int32_t pageNo) {
    TOAKPage* page = pm.GetPage(kSession, pageNo, false, ptTableRecord);
    std::string text(reinterpret_cast<char*>(page->GetData()));
    pm.ReleasePage(page);
    return text;
}

// Runs `work` in a child process that a crash ends at the nth write, size change or flush of the database file or
// its journal, before that call does anything. True when the crash came; false when the work finished first.
bool CrashedAtCall(const std::string& name, int64_t n, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        int64_t calls = 0;
        SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t, uint64_t count, const void*,
                             uint32_t& error) -> uint64_t {
            const bool counted = operation == TFileOperation::Write || operation == TFileOperation::Resize ||
                                 operation == TFileOperation::Flush;
            if (!counted || path.compare(0, name.size(), name) != 0 || ++calls != n) return count;
            error = kFileFaultEndProcess;
            return 0;
        });
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kFileFaultCrashExitCode) << WEXITSTATUS(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == kFileFaultCrashExitCode;
}

class ShortFileKill : public ::testing::TestWithParam<TShortFileKind> {
protected:
    void SetUp() override {
        name = folder.File("cut.OAK");
        TOAKDiskPageManager pm;
        pm.CreateDatabase(name, {GetParam().Key, 0}, 8, 4096);
        for (int i = 0; i < kKillPages; ++i) {
            TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
            std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "page %d", page->GetPageNo());
            pages.push_back(page->GetPageNo());
            pm.ReleasePage(page);
        }
        pm.ApplyChanges(kSession);
    }

    void Cut() {
        std::vector<uint8_t> bytes = ReadAll(name);
        bytes.resize(380 + size_t(pages[kKillHeld]) * 4096 + 1000);
        WriteAll(name, bytes);
    }

    // Runs `change` on the file opened with its repair refused, then commits it in a child process that a crash ends
    // at the commit's first write of the file: the commit's journal, flushed before that write, stays beside it.
    void KillCommitAtItsFirstWrite(const std::function<void(TOAKDiskPageManager&)>& change) {
        const pid_t child = fork();
        if (child == 0) {
            bool journalMade = false;
            SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t, uint64_t count,
                                 const void*, uint32_t& error) -> uint64_t {
                if (operation != TFileOperation::Write) return count;
                if (path == OAKJournalFileName(name)) journalMade = true;
                if (path != name || !journalMade) return count;
                error = kFileFaultEndProcess;
                return 0;
            });
            bool repair = false;
            auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
            change(*pm);
            pm->ApplyChanges(kSession);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFileFaultCrashExitCode) << status;
        ASSERT_TRUE(FileExists(OAKJournalFileName(name)));
    }

    // The state to start each crash from: the file and its journal, when there is one.
    void Keep() {
        kept = ReadAll(name);
        keptJournal = ReadAll(OAKJournalFileName(name));
    }
    void PutBack() {
        WriteAll(name, kept);
        std::remove(OAKJournalFileName(name).c_str());
        if (!keptJournal.empty()) WriteAll(OAKJournalFileName(name), keptJournal);
    }

    // The opening that finds the file cut short, its repair refused, then a commit that grows the file past the
    // gap: killed at every call it makes in turn, each time from the kept state, after which an opening must tell
    // the same damage and read what the file held.
    void KillEveryCall(int32_t missing) {
        int64_t n = 1;
        int32_t lost = 0;
        for (; n < 400; ++n) {
            PutBack();
            const bool crashed = CrashedAtCall(name, n, [&] {
                bool repair = false;
                auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
                if (!repair) _exit(5);
                for (int i = 0; i < 30; ++i) pm->ReleasePage(pm->AddPage(kSession, ptTableRecord));
                pm->ApplyChanges(kSession);
            });
            bool repair = false;
            auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
            if (!repair || pm->GetMissingPages() != missing) ++lost;
            EXPECT_TRUE(repair) << "killed at call " << n;
            EXPECT_EQ(pm->GetMissingPages(), missing) << "killed at call " << n;
            EXPECT_EQ(PageText(*pm, pages[kKillHeld - 1]), "page " + std::to_string(pages[kKillHeld - 1])) << n;
            if (!crashed) break;
        }
        EXPECT_GT(n, 5);
        EXPECT_EQ(lost, 0) << "of " << n - 1 << " kills";
    }

    TTempFolder folder;
    std::string name;
    std::vector<int32_t> pages;
    std::vector<uint8_t> kept, keptJournal;
};

TEST_P(ShortFileKill, AKillInTheFirstGrowthAfterARefusedRepairLeavesTheDamageFound) {
    Cut();
    Keep();
    KillEveryCall(kKillPages - kKillHeld);
}

// The commit being cut short freed pages and wrote others; its journal stays beside the file, which then loses its
// tail. The rollback at the opening must not grow the file back over the pages it lost.
TEST_P(ShortFileKill, ARollbackBesideAFileCutShortLeavesItsMissingPagesCounted) {
    KillCommitAtItsFirstWrite([&](TOAKDiskPageManager& pm) {
        for (int i = 0; i < kKillPages; i += 2) {
            TOAKPage* page = pm.GetPage(kSession, pages[i], false, ptTableRecord);
            std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "changed %d", pages[i]);
            page->SetDirty(true);
            pm.ReleasePage(page);
        }
        for (int i = kKillHeld + 1; i < kKillPages; i += 2) pm.RemovePage(kSession, pages[i]);
    });
    Cut();
    Keep();
    {
        bool repair = false;
        auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
        EXPECT_TRUE(repair);
        EXPECT_EQ(pm->GetMissingPages(), kKillPages - kKillHeld);
        EXPECT_EQ(PageText(*pm, pages[0]), "page " + std::to_string(pages[0]));
    }
    // The opening wrote the commit back and counted the pages; a second one finds them again.
    {
        bool repair = false;
        auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
        EXPECT_TRUE(repair);
        EXPECT_EQ(pm->GetMissingPages(), kKillPages - kKillHeld);
    }
    KillEveryCall(kKillPages - kKillHeld);
}

// A journal older than the damage its file stores (made before the header that first counted the missing pages,
// or by a version that knew no such count) over a file grown past its gap: the header written back from it keeps
// the damage, so that not only the opening that rolled back (holding the damage in memory) but every later one,
// with nothing written between, counts the missing pages.
TEST_P(ShortFileKill, AHeaderWrittenBackFromAJournalOlderThanTheDamageKeepsIt) {
    Cut();
    KillCommitAtItsFirstWrite([&](TOAKDiskPageManager& pm) {
        for (int i = 0; i < 30; ++i) pm.ReleasePage(pm.AddPage(kSession, ptTableRecord));
        TOAKPage* page = pm.GetPage(kSession, pages[0], false, ptTableRecord);
        std::snprintf(reinterpret_cast<char*>(page->GetData()), 16, "changed");
        page->SetDirty(true);
        pm.ReleasePage(page);
    });
    TOAKJournal journal;
    ASSERT_TRUE(ReadJournalFile(OAKJournalFileName(name), journal));
    ASSERT_EQ(journal.Images.front().PageNo, OAKJournalHeaderImage);
    std::vector<uint8_t>& header = journal.Images.front().Bytes;
    ASSERT_EQ(LoadLE<int32_t>(header.data() + 61), kKillPages - kKillHeld) << "the journal made after the growth";
    std::fill(header.begin() + 61, header.begin() + 73, uint8_t(0));
    WriteJournalFile(OAKJournalFileName(name), journal);
    for (int opening = 1; opening <= 2; ++opening) {
        bool repair = false;
        auto pm = Open(name, GetParam().Key, GetParam().MultiUser, &repair);
        EXPECT_TRUE(repair) << "opening " << opening;
        EXPECT_EQ(pm->GetMissingPages(), kKillPages - kKillHeld) << "opening " << opening;
        EXPECT_EQ(PageText(*pm, pages[0]), "page " + std::to_string(pages[0])) << "opening " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShortFileKill, ::testing::ValuesIn(kShortFileKinds),
                         [](const ::testing::TestParamInfo<TShortFileKind>& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
