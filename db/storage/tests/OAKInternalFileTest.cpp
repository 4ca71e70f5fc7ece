/*
 * Checks files stored as chains of database pages, in two kinds. The transacted kind is rewritten
 * from its start through a session, and its tests follow a write through chain growth, shrinking,
 * compression and operations that are undone or kept. The direct kind gets its size at creation
 * and is read and written at offsets, with byte locks that a second process looks at. That process
 * is driven by the steps registered here, which share childPm and childDirect, so "direct" has to
 * run before the other two. Many sizes are built around d, the data bytes of one page, because a
 * header shares the first page with the data.
 */
#include "db/storage/OAKInternalFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKFreeSpace.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// Opens an existing database with multiUser set, as the test and its child process need to have
// the same file open together. The caller owns the manager and has to keep it alive longer than
// the files built on its raw pointer.
std::unique_ptr<TOAKDiskPageManager> OpenShared(const std::string& name, const AnsiString& key) {
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool multiUser = true, needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {key, 0}, multiUser, false, needsRepair, readOnly);
    return pm;
}

// Since 7 and 251 share no factor, a value comes back only after 251 positions: index 35 gives
// 245, index 36 gives 252 % 251 = 1. Data read from a shifted position therefore differs from the
// original unless the shift is a multiple of 251.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    return bytes;
}

// Counts pages by following the next-page numbers, where -1 ends the chain; a start of -1 gives 0.
// The type has to be the one the file was built with, because it goes along with each page
// request.
int32_t ChainLength(TOAKPageManager& pm, int32_t start, uint16_t type) {
    int32_t length = 0;
    for (int32_t pageNo = start; pageNo != -1; ++length) {
        TOAKPage* page = pm.GetPage(kSession, pageNo, false, type);
        // The next number is read while the page is still held; after ReleasePage the pointer is
        // no longer used.
        pageNo = page->GetNextPage();
        pm.ReleasePage(page);
    }
    return length;
}

// Declared ahead of childDirect, which works on this manager's pointer: destruction runs in
// reverse order, so the file goes before its manager.
std::unique_ptr<TOAKDiskPageManager> childPm;
std::unique_ptr<TOAKInternalDBDirectAccessFile> childDirect;

// The lambda runs when the constant is initialized, so the steps get registered without a call
// from any test; the returned true only gives the constant a value.
const bool kOAKInternalFileSteps = [] {
    RegisterOAKChildStep("direct", [](const std::vector<std::string>& a) {
        childPm = OpenShared(a.at(0), "key");
        childDirect = std::make_unique<TOAKInternalDBDirectAccessFile>(childPm.get(), ptTableLocks);
        childDirect->Open(std::stoi(a.at(1)));
        return std::string("ok");
    });
    // The child takes no byte locks in its steps, so a "true" here comes from a lock of the test's
    // process.
    RegisterOAKChildStep("directlocked", [](const std::vector<std::string>& a) {
        return std::string(childDirect->IsByteLocked(std::stoi(a.at(0))) ? "true" : "false");
    });
    RegisterOAKChildStep("directregion", [](const std::vector<std::string>& a) {
        return std::string(childDirect->IsRegionLocked(std::stoi(a.at(0)), std::stoi(a.at(1))) ? "true" : "false");
    });
    return true;
}();

}  // namespace

// The cases pin down a header of 10 bytes in front of the data: d - 10 bytes fill one page
// exactly, d - 9 need a second one, and 3 * d come to 3 * d + 10 bytes, hence four pages. An empty
// file still keeps its first page.
TEST(OAKInternalFile, TransactedPagesFollowTheSize) {
    TTempFolder folder;
    TOAKDiskPageManager pm;
    pm.CreateDatabase(folder.File("a.OAK"), {}, 8, 4096);
    const int32_t d = pm.GetDataSize();
    TOAKInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
    file.Create(kSession);
    struct TCase {
        int32_t Size;
        int32_t Pages;
    };
    // The same file is rewritten without a commit in between, so it grows from 1 to 2 to 4 pages
    // and falls back to 1, while each read has to see the session's own pending write.
    for (TCase c : {TCase{d - 10, 1}, TCase{d - 9, 2}, TCase{3 * d, 4}, TCase{0, 1}}) {
        std::vector<uint8_t> data = Pattern(static_cast<size_t>(c.Size));
        file.WriteFile(kSession, data.data(), 0, caNONE, c.Size);
        EXPECT_EQ(ChainLength(pm, file.GetStartPage(), ptTableMetaData), c.Pages) << c.Size;
        std::vector<uint8_t> back(data.size());
        file.ReadFile(kSession, back.data(), false, c.Size);
        EXPECT_EQ(back, data);
    }
    pm.ApplyChanges(kSession);
}

TEST(OAKInternalFile, ShrinkingCutsTheChainAndFreesThePagesBehindIt) {
    TTempFolder folder;
    TOAKDiskPageManager pm;
    pm.CreateDatabase(folder.File("a.OAK"), {}, 8, 4096);
    const int32_t d = pm.GetDataSize();
    TOAKInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
    file.Create(kSession);
    // With the header this is 2 * d + 110 bytes, so it takes three pages.
    std::vector<uint8_t> big = Pattern(static_cast<size_t>(2 * d + 100));
    file.WriteFile(kSession, big.data(), 0, caNONE, static_cast<int32_t>(big.size()));
    pm.ApplyChanges(kSession);
    // The page numbers are kept from before the shrink, as the two cut off can't be reached
    // through the chain afterwards.
    std::vector<int32_t> chain;
    for (int32_t pageNo = file.GetStartPage(); pageNo != -1;) {
        chain.push_back(pageNo);
        TOAKPage* page = pm.GetPage(kSession, pageNo, false, ptTableMetaData);
        pageNo = page->GetNextPage();
        pm.ReleasePage(page);
    }
    ASSERT_EQ(chain.size(), 3u);
    // 50 bytes and the header fit on the first page, so the chain has to end at chain[0] and the
    // other two pages have to become free once the change is applied.
    file.WriteFile(kSession, big.data(), 0, caNONE, 50);
    pm.ApplyChanges(kSession);
    TOAKPage* first = pm.GetPage(kSession, chain[0], false, ptTableMetaData);
    EXPECT_EQ(first->GetNextPage(), -1);
    pm.ReleasePage(first);
    EXPECT_FALSE(pm.GetFreeSpaceManager()->IsPageUsed(chain[1]));
    EXPECT_FALSE(pm.GetFreeSpaceManager()->IsPageUsed(chain[2]));
}

TEST(OAKInternalFile, CompressedFilesSurviveReopen) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    std::vector<uint8_t> data(50000);
    // The counter is a uint8_t and wraps after 255, so the 50000 bytes are the run 0 to 255 over
    // and over. That makes them compress well, which the check that stored is below 50000 relies
    // on.
    std::iota(data.begin(), data.end(), 0);
    int32_t start = -1;
    {
        // The inner scope destroys this manager before the database is opened again, so what is
        // read later comes from the file. Only the start page number is carried over, which is
        // what Open needs.
        TOAKDiskPageManager pm;
        pm.CreateDatabase(name, {"key", 5}, 8, 4096);
        TOAKInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
        file.Create(OAKSystemSession);
        file.WriteFile(OAKSystemSession, data.data(), 6, caZLIB, static_cast<int32_t>(data.size()));
        pm.ApplyChanges(OAKSystemSession);
        start = file.GetStartPage();
    }
    auto pm = std::make_unique<TOAKDiskPageManager>();
    bool multiUser = false, needsRepair = false, readOnly = false;
    pm->OpenDatabaseFile(name, {"key", 0}, multiUser, true, needsRepair, readOnly);
    TOAKInternalDBTransactedAccessFile file(pm.get(), ptTableMetaData);
    file.Open(start);
    int32_t stored = 0;
    uint8_t algorithm = 0;
    uint32_t size = 0;
    file.GetSize(kSession, false, stored, algorithm, size);
    EXPECT_EQ(algorithm, caZLIB);
    EXPECT_EQ(size, data.size());
    EXPECT_LT(stored, 50000);
    std::vector<uint8_t> back(data.size());
    file.ReadFile(kSession, back.data(), false, static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, data);
    // Asking for one byte more than the 50000 stored is an error, not a short read.
    EXPECT_EQ(NativeErrorOf([&] { file.ReadFile(kSession, back.data(), false, 50001); }), 30387);
    // Neither Create nor Open was called on this one, so reading fails. The reverse also holds:
    // Create on a file that is already open is refused.
    TOAKInternalDBTransactedAccessFile closed(pm.get(), ptTableMetaData);
    EXPECT_EQ(NativeErrorOf([&] { closed.ReadFile(kSession, back.data(), false, 1); }), 30389);
    EXPECT_EQ(NativeErrorOf([&] { file.Create(kSession); }), 30383);
}

TEST(OAKInternalFile, DirectFilesWriteInPlaceWithinTheirSize) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    int32_t start = -1;
    int32_t d = 0;
    {
        TOAKDiskPageManager pm;
        pm.CreateDatabase(name, {"key", 0}, 8, 4096);
        d = pm.GetDataSize();
        TOAKInternalDBDirectAccessFile file(&pm, ptTableLocks);
        // Create takes no session here; its pages are applied under OAKSystemSession before the
        // manager goes, so that the reopened database has them.
        start = file.Create(d + 100);
        pm.ApplyChanges(OAKSystemSession);
    }
    auto pm = OpenShared(name, "key");
    TOAKInternalDBDirectAccessFile file(pm.get(), ptTableLocks);
    file.Open(start);
    EXPECT_EQ(file.GetSize(), d + 100);
    int32_t pageNo = 0, offset = 0;
    // The offset shows that this kind has 50 bytes in front of its data: d - 10 + 50 = d + 40,
    // which is byte 40 of the second page.
    file.Seek(d - 10, pageNo, offset);
    EXPECT_NE(pageNo, start);
    EXPECT_EQ(offset, 40);
    const uint8_t last = 0x5A;
    // The size is d + 100, so d + 99 is the last byte that can be written. A write one further is
    // refused and doesn't extend the file.
    file.DirectWriteBuffer(&last, 1, d + 99);
    EXPECT_EQ(NativeErrorOf([&] { file.DirectWriteBuffer(&last, 1, d + 100); }), 20158);
    EXPECT_EQ(NativeErrorOf([&] { file.Seek(d + 101, pageNo, offset); }), 20159);
    // Data that spans the two pages reads back as written.
    std::vector<uint8_t> data = Pattern(200), back(200);
    // With the 50 bytes in front, the data starts at d - 100 on the first page: 100 bytes go there
    // and the other 100 to the second page.
    file.DirectWriteBuffer(data.data(), 200, d - 150);
    file.DirectReadBuffer(back.data(), 200, d - 150);
    EXPECT_EQ(back, data);
    // The page type is part of opening: the pages were created as ptTableLocks, so Open with
    // another type fails. The object then stays closed, which is why LockByte raises an error too.
    TOAKInternalDBDirectAccessFile wrongType(pm.get(), ptActiveSessionList);
    EXPECT_EQ(NativeErrorOf([&] { wrongType.Open(start); }), 20155);
    EXPECT_EQ(NativeErrorOf([&] { wrongType.LockByte(0); }), 20156);

    TChildProcess child;
    ASSERT_EQ(child.Run("direct " + name + " " + std::to_string(start)), "ok");
    // Locks are asked about from the child because the point is what another process sees. Byte 1
    // stays free, so the lock covers just the one byte.
    ASSERT_TRUE(file.LockByte(0));
    EXPECT_EQ(child.Run("directlocked 0"), "true");
    EXPECT_EQ(child.Run("directlocked 1"), "false");
    ASSERT_TRUE(file.LockByte(d + 50));
    // This region runs from d - 100 to d + 99 and holds the locked byte d + 50. The next one
    // starts at 1, right behind locked byte 0, and has to come back free.
    EXPECT_EQ(child.Run("directregion " + std::to_string(d - 100) + " 200"), "true");
    EXPECT_EQ(child.Run("directregion 1 200"), "false");
    EXPECT_TRUE(file.UnlockByte(0));
    EXPECT_EQ(child.Run("directlocked 0"), "false");
}

TEST(OAKInternalFile, RewriteInsideAnOperationIsUndoneAndAlwaysMarksThePages) {
    TTempFolder folder;
    TOAKDiskPageManager pm;
    pm.CreateDatabase(folder.File("a.OAK"), {}, 8, 4096);
    const int32_t d = pm.GetDataSize();
    const int32_t size = 2 * d;  // three pages: the header and the data cross both page ends
    TOAKInternalDBTransactedAccessFile file(&pm, ptTableMetaData);
    file.Create(kSession);
    const std::vector<uint8_t> base = Pattern(static_cast<size_t>(size));
    file.WriteFile(kSession, base.data(), 0, caNONE, size);
    pm.ApplyChanges(kSession);
    struct TCase {
        const char* Name;
        bool DirtyBefore;              // an earlier uncommitted write left the pages changed
        // Positions count data bytes, so 10 is added to find the page: d - 10 is the first byte of
        // the second page, d - 9 the one after it, 2 * d - 11 the last byte of that page, and size
        // - 1 lies on the third.
        std::vector<int32_t> Changed;  // positions that get another byte
        int32_t NewSize;
    };
    const std::vector<TCase> cases = {
        {"clean, same bytes", false, {}, size},
        {"clean, a few bytes", false, {0, 5, size - 1}, size},
        {"dirty, same bytes", true, {}, size},
        {"dirty, bytes on every page", true, {1, d - 10, d - 9, 2 * d - 11, size - 1}, size},
        {"dirty, shorter", true, {3}, d},
    };
    for (const TCase& c : cases) {
        // The state an undo has to bring back: the committed bytes, or for the dirty cases the
        // pending write with byte 7 altered. Undoing an operation must not go back past that
        // earlier write.
        std::vector<uint8_t> before = base;
        if (c.DirtyBefore) {
            before[7] ^= 0x55;
            file.WriteFile(kSession, before.data(), 0, caNONE, size);
        }
        const int32_t pagesBefore = pm.GetSessionPageCount(kSession);
        std::vector<uint8_t> changed(before.begin(), before.begin() + c.NewSize);
        for (int32_t at : c.Changed) changed[static_cast<size_t>(at)] ^= 0xFF;
        // Undo comes first: it has to restore the starting state, from which the second pass then
        // writes the same bytes and keeps them.
        for (bool undo : {true, false}) {
            pm.BeginOperation(kSession);
            file.WriteFile(kSession, changed.data(), 0, caNONE, c.NewSize);
            // Every page written goes to the commit, changed or not, so that its stamp moves as before.
            EXPECT_GE(pm.GetSessionPageCount(kSession), (c.NewSize + OAKInternalFileHeaderSize + d - 1) / d) << c.Name;
            if (undo)
                pm.UndoOperation(kSession);
            else
                pm.EndOperation(kSession);
            const std::vector<uint8_t>& expected = undo ? before : changed;
            std::vector<uint8_t> back(expected.size());
            file.ReadFile(kSession, back.data(), false, static_cast<int32_t>(back.size()));
            EXPECT_EQ(back, expected) << c.Name << (undo ? " undone" : " kept");
            EXPECT_EQ(file.GetDataSize(kSession, false), expected.size()) << c.Name;
            if (undo) {
                // Pages that joined the session only through the undone operation have to leave it
                // again, while those of the earlier write stay.
                EXPECT_EQ(pm.GetSessionPageCount(kSession), pagesBefore) << c.Name;
            }
        }
        // Drops the kept operation and any earlier pending write, so the next case starts from the
        // committed base again.
        pm.CancelChanges(kSession);
    }
}

// A file of one page (as a table's state is) rewritten within it: header and data change together, and an undone
// operation gives both back.
TEST(OAKInternalFile, OnePageRewriteKeepsHeaderAndDataTogether) {
    TTempFolder folder;
    TOAKDiskPageManager pm;
    pm.CreateDatabase(folder.File("a.OAK"), {}, 8, 4096);
    TOAKInternalDBTransactedAccessFile file(&pm, ptTableMostUpdated);
    file.Create(kSession);
    const std::vector<uint8_t> base = Pattern(84);
    file.WriteFile(kSession, base.data(), 0, caNONE, static_cast<int32_t>(base.size()));
    pm.ApplyChanges(kSession);
    // At 84 bytes only the data differs from base; the other sizes change the length in the header
    // as well. All of them fit on one page, so the chain must stay at one page throughout.
    for (const size_t newSize : {size_t{84}, size_t{92}, size_t{12}, size_t{0}}) {
        std::vector<uint8_t> changed = Pattern(newSize);
        // Without this the new bytes would just be a shorter or longer run of the same pattern,
        // and at 84 equal to base. An empty vector has no back(), hence the guard.
        if (newSize > 0) changed.back() ^= 0xFF;
        for (bool undo : {true, false}) {
            pm.BeginOperation(kSession);
            file.WriteFile(kSession, changed.data(), 0, caNONE, static_cast<int32_t>(newSize));
            if (undo)
                pm.UndoOperation(kSession);
            else
                pm.EndOperation(kSession);
            const std::vector<uint8_t>& expected = undo ? base : changed;
            // The size is asserted before reading, since a request for more bytes than are stored
            // raises an error that would hide the real mismatch.
            ASSERT_EQ(file.GetDataSize(kSession, false), expected.size()) << newSize << (undo ? " undone" : " kept");
            std::vector<uint8_t> back(expected.size());
            file.ReadFile(kSession, back.data(), false, static_cast<int32_t>(back.size()));
            EXPECT_EQ(back, expected) << newSize << (undo ? " undone" : " kept");
        }
        pm.CancelChanges(kSession);
        EXPECT_EQ(ChainLength(pm, file.GetStartPage(), ptTableMostUpdated), 1);
    }
}
