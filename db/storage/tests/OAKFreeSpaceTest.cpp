#include "db/storage/OAKFreeSpace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "platform/os/FileFaults.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Clock.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTestUtil.h"

namespace {

std::unique_ptr<TOAKDiskPageManager> FSOpen(const std::string& name, bool exclusive, bool multiUser = false,
                                            bool* repair = nullptr) {
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {}, multiUser, exclusive, needsRepair, readOnly);
    if (repair) *repair = needsRepair;
    return pm;
}

std::vector<int32_t> FSAddPages(TOAKDiskPageManager& pm, int count, char fill) {
    std::vector<int32_t> numbers;
    for (int i = 0; i < count; ++i) {
        TOAKPage* page = pm.AddPage(kSession, ptTableRecord);
        std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
        numbers.push_back(page->GetPageNo());
        pm.ReleasePage(page);
    }
    return numbers;
}

// Small pages, so that a few thousand pages reach past the first PFS page's interval.
constexpr uint16_t kFSPageSize = 512;
constexpr int32_t kFSPFSInterval = 8 * (kFSPageSize - 40);

// The stored free-space map read straight from the file: checks that every map page the header counts is
// stored and, with checkExtents, that every extent state agrees with the page bits (a crash between the writes
// of a PFS page and its EAM page may leave them apart); answers the pages marked in use.
std::set<int32_t> FSStoredUsedPages(const std::string& name, bool checkExtents = true) {
    const std::vector<uint8_t> file = ReadAll(name);
    const int32_t pageSize = LoadLE<uint16_t>(file.data(), 26);
    const int32_t extent = LoadLE<uint16_t>(file.data(), 28);
    const int32_t count = LoadLE<int32_t>(file.data(), 30);
    EXPECT_GE(int64_t(file.size()), 380 + int64_t(count) * pageSize);
    const int32_t dataSize = pageSize - 40;
    const int32_t pfsInterval = 8 * dataSize, eamInterval = 4 * dataSize * extent;
    auto data = [&](int32_t pageNo) { return file.data() + 380 + int64_t(pageNo) * pageSize + 40; };
    auto stored = [&](int32_t pageNo) { return std::memcmp(data(pageNo) - 40, "OAKP", 4) == 0; };
    std::set<int32_t> used;
    for (int32_t pfs = 0; pfs < count; pfs += pfsInterval) {
        EXPECT_TRUE(stored(pfs)) << "PFS page " << pfs;
        if (!stored(pfs)) return used;
        for (int32_t k = 0; k < pfsInterval && pfs + k < count; ++k)
            if (data(pfs)[k / 8] >> (k % 8) & 1) used.insert(pfs + k);
    }
    for (int32_t e = 0; int64_t(e) * extent < count; ++e) {
        const int32_t j = e / (4 * dataSize);
        int32_t eam = j * eamInterval;
        if (eam % pfsInterval == 0) ++eam;
        if (eam >= count) continue;
        EXPECT_TRUE(stored(eam)) << "EAM page " << eam;
        if (!stored(eam)) return used;
        if (!checkExtents) continue;
        const int32_t n = e % (4 * dataSize);
        const int state = data(eam)[n / 4] >> (2 * (n % 4)) & 3;
        int inUse = 0;
        for (int32_t p = e * extent; p < (e + 1) * extent; ++p) inUse += used.count(p) ? 1 : 0;
        EXPECT_EQ(state, inUse == 0 ? 0 : inUse == extent ? 3 : 1) << "extent " << e;
    }
    return used;
}

// Creates the file with its pages all in use and as many of them as the next growth of the file reaches past
// the first PFS page's interval; answers the pages.
std::vector<int32_t> FSCreateFullBeforeInterval(const std::string& name) {
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, kFSPageSize);
    std::vector<int32_t> pages;
    for (;;) {
        pages.push_back(FSAddPages(pm, 1, 'a').front());
        const int32_t count = pm.GetHeaderPageCount();
        if (pm.GetLastUsedPage() == count - 1 && count + std::max(count / 10, 8) - 1 >= kFSPFSInterval) break;
    }
    pm.ApplyChanges(kSession);
    return pages;
}

// Creates the file with pages in use past the first PFS page's interval; answers them.
std::vector<int32_t> FSCreateAcrossInterval(const std::string& name) {
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, {}, 8, kFSPageSize);
    std::vector<int32_t> pages = FSAddPages(pm, kFSPFSInterval + 50, 'a');
    pm.ApplyChanges(kSession);
    return pages;
}

bool FSAllUsed(const std::set<int32_t>& used, const std::vector<int32_t>& pages) {
    for (int32_t pageNo : pages)
        if (!used.count(pageNo)) return false;
    return true;
}

}  // namespace

// A process that ends after a commit and further allocations it never committed leaves a map that marks every
// committed page in use, whether the file was open exclusively or shared; new allocations pass them by.
TEST(OAKFreeSpace, AllocationsLeftUncommittedByAnEndedProcessLeaveTheMapWhole) {
    for (const bool exclusive : {true, false}) {
        TTempFolder folder;
        const std::string name = folder.File("f.OAK");
        {
            TOAKDiskPageManager pm;
            pm.CreateDatabase(name, {}, 8, kFSPageSize);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto pm = FSOpen(name, exclusive);
            FSAddPages(*pm, kFSPFSInterval + 50, 'a');
            pm->ApplyChanges(kSession);
            FSAddPages(*pm, 300, 'b');
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The child's committed pages are 2.. in order, past the map pages.
        std::vector<int32_t> committed;
        for (int32_t p = 2; int32_t(committed.size()) < kFSPFSInterval + 50; ++p)
            if (p != kFSPFSInterval) committed.push_back(p);
        EXPECT_TRUE(FSAllUsed(FSStoredUsedPages(name), committed)) << exclusive;

        bool repair = true;
        auto pm = FSOpen(name, exclusive, false, &repair);
        EXPECT_FALSE(repair);
        const std::vector<int32_t> added = FSAddPages(*pm, 300, 'c');
        for (int32_t pageNo : added) EXPECT_FALSE(std::count(committed.begin(), committed.end(), pageNo)) << pageNo;
        pm->ApplyChanges(kSession);
        pm.reset();
        const std::set<int32_t> used = FSStoredUsedPages(name);
        EXPECT_TRUE(FSAllUsed(used, committed) && FSAllUsed(used, added)) << exclusive;
    }
}

// A process ending at any write of a commit that allocated pages past a PFS interval leaves a file that opens
// without repair and a map that is whole and marks the pages of the commit when it went through.
TEST(OAKFreeSpace, ACommitOfNewPagesCutAtAnyWriteLeavesTheMapWhole) {
    TTempFolder folder;
    const std::string name = folder.File("g.OAK");
    // The commit's first allocation grows the file past the interval, adding a PFS page.
    int32_t firstAdded = FSCreateFullBeforeInterval(name).back() + 1;
    if (firstAdded == kFSPFSInterval) ++firstAdded;
    bool finished = false;
    // The first writes store the map and the header the allocations held in memory; a crash point past the
    // commit's last write lets it finish.
    for (const int n : {1, 2, 3, 4, 5, 6, 100000}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto pm = FSOpen(name, true);
            FSAddPages(*pm, 120, 'b');
            TFileFaultPlan plan;
            plan.CrashAtWrite(n, static_cast<uint32_t>(n * 37 % 300));
            pm->ApplyChanges(kSession);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        finished = WEXITSTATUS(status) == 0;
        bool repair = true;
        auto pm = FSOpen(name, true, false, &repair);
        EXPECT_FALSE(repair) << n;
        const std::set<int32_t> used = FSStoredUsedPages(name, false);
        // A commit cut short may leave its pages marked in use (nothing refers to them), never the reverse.
        if (finished) {
            EXPECT_TRUE(used.count(firstAdded)) << n;
        }
        // Allocating and committing works on whatever the crash left.
        FSAddPages(*pm, 3, 'c');
        pm->CancelChanges(kSession);
    }
    EXPECT_TRUE(finished);
}

// A header never reaches the file ahead of a growth it counts: every header write comes after a flush of the
// growths before it. A single-user commit flushes the many growths of its pages once, not once each.
TEST(OAKFreeSpace, AHeaderIsWrittenOnlyAfterTheGrowthsItCountsAreFlushed) {
    for (const bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        TTempFolder folder;
        const std::string name = folder.File("m.OAK");
        {
            TOAKDiskPageManager pm;
            pm.CreateDatabase(name, {}, 8, kFSPageSize);
        }
        auto pm = FSOpen(name, !multiUser, multiUser);
        int64_t size = static_cast<int64_t>(std::filesystem::file_size(name));
        int32_t growths = 0, flushes = 0, headers = 0, early = 0;
        bool unflushed = false;
        SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count,
                             const void*, uint32_t&) -> uint64_t {
            if (path != name) return count;
            if (operation == TFileOperation::Resize && position > size) {
                ++growths;
                unflushed = true;
            }
            if (operation == TFileOperation::Resize) size = position;
            if (operation == TFileOperation::Flush) {
                ++flushes;
                unflushed = false;
            }
            if (operation == TFileOperation::Write && position < OAKFileHeaderSize) {
                ++headers;
                if (unflushed) ++early;
            }
            return count;
        });
        FSAddPages(*pm, 2000, 'b');
        pm->ApplyChanges(kSession);
        SetFileFaultHook({});
        EXPECT_GT(growths, 10);
        EXPECT_GT(headers, 0);
        EXPECT_EQ(early, 0);
        if (!multiUser) {
            EXPECT_LT(flushes, 5);
        }
    }
}

// A map read failing while allocations are held in memory loses none of them: the commit stores them.
TEST(OAKFreeSpace, AFailedMapReadKeepsTheAllocationsHeldInMemory) {
    TTempFolder folder;
    const std::string name = folder.File("h.OAK");
    const std::vector<int32_t> pages = FSCreateAcrossInterval(name);
    {
        auto freeing = FSOpen(name, true);
        freeing->RemovePage(kSession, pages[20]);
        freeing->ApplyChanges(kSession);
    }
    auto pm = FSOpen(name, true);
    // The freed page comes back without the second PFS page being read.
    EXPECT_EQ(FSAddPages(*pm, 1, 'b').front(), pages[20]);
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        TFileFaultPlan plan;
        plan.FailAt(TFileOperation::Read, 1, 1000);
        EXPECT_EQ(NativeErrorOf([&] { pm->GetFreeSpaceManager()->IsPageUsed(kFSPFSInterval + 10); }), 20197);
    }
    pm->ApplyChanges(kSession);
    pm.reset();
    EXPECT_TRUE(FSStoredUsedPages(name).count(pages[20]));
}

// In multi-user mode the map is read anew for every allocation; runs of full extents are passed over a word of
// 32 extents at a time, and a page freed in the only extent of its PFS page with room is still the one handed
// out, not one of the free pages behind the next PFS page.
TEST(OAKFreeSpace, MultiUserAllocationFindsTheFirstFreePageBehindFullExtents) {
    TTempFolder folder;
    const std::string name = folder.File("m.OAK");
    FSCreateAcrossInterval(name);
    auto pm = FSOpen(name, false, true);
    for (const int32_t extent : {31, 32, 63, 64, 95}) {
        const int32_t pageNo = extent * 8 + 3;
        pm->RemovePage(kSession, pageNo);
        pm->ApplyChanges(kSession);
        EXPECT_EQ(FSAddPages(*pm, 1, 'b').front(), pageNo) << extent;
        pm->ApplyChanges(kSession);
    }
}
