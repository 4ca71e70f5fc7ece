#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKMemoryPageManager.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// Pages kept in a map with a 32-byte header; counts reads and writes and remembers freed numbers.
class TStubPageManager : public TOAKPageManager {
public:
    TStubPageManager() : TOAKPageManager(256, 32) { SetCacheCapacity(4); }

    void InternalAllocatePage(TOAKPage* page) override {
        page->SetPageNo(FNext++);
        page->AllocBuffer();
    }
    void InternalFreePage(int32_t pageNo) override {
        Freed.push_back(pageNo);
        Stored.erase(pageNo);
    }
    bool InternalReadPage(TOAKPage* page) override {
        ++Reads;
        page->AllocBuffer();
        auto it = Stored.find(page->GetPageNo());
        if (it != Stored.end()) std::memcpy(page->GetBuffer(), it->second.data(), GetPageSize());
        return true;
    }
    void InternalWritePage(TOAKPage* page) override {
        Written.push_back(page->GetPageNo());
        Stored[page->GetPageNo()].assign(page->GetBuffer(), page->GetBuffer() + GetPageSize());
    }

    void ChangePageSize(uint16_t pageSize) {
        FPageSize = pageSize;
        FDataSize = pageSize - FPageHeaderSize;
    }

    // A stored page of the given type without going through a session.
    void Store(int32_t pageNo, uint16_t type) {
        TOAKPage page(this);
        page.SetPageNo(pageNo);
        page.AllocBuffer();
        page.SetPageType(type);
        InternalWritePage(&page);
        Written.clear();
        FNext = std::max(FNext, pageNo + 1);
    }

    std::map<int32_t, std::vector<uint8_t>> Stored;
    std::vector<int32_t> Freed;
    std::vector<int32_t> Written;
    int Reads = 0;

private:
    int32_t FNext = 0;
};

TEST(OAKPageManager, CacheCapacityFollowsAvailableMemory) {
    EXPECT_EQ(TOAKPageManager::CacheCapacityFor(33554432), 512);
    EXPECT_EQ(TOAKPageManager::CacheCapacityFor(1073741824), 1000);
    EXPECT_EQ(TOAKPageManager::CacheCapacityFor(0), 0);
}

TEST(OAKPageManager, NewPageHasHeaderAndCommitsIntoCache) {
    TStubPageManager manager;
    TOAKPage* page = manager.AddPage(0, ptTableRecord);
    const int32_t pageNo = page->GetPageNo();
    EXPECT_EQ(std::memcmp(page->GetBuffer(), "OAKP", 4), 0);
    EXPECT_EQ(page->GetPageType(), ptTableRecord);
    EXPECT_LT(page->GetStamp(), 0x3fffffffu);
    EXPECT_EQ(page->GetNextPage(), -1);
    EXPECT_EQ(page->GetTableID(), -1);
    page->GetData()[0] = 42;
    manager.ReleasePage(page);
    EXPECT_EQ(manager.GetSessionPageCount(0), 1);
    EXPECT_FALSE(manager.IsCached(pageNo));

    manager.ApplyChanges(0);
    EXPECT_EQ(manager.Written, std::vector<int32_t>{pageNo});
    EXPECT_EQ(manager.GetSessionPageCount(0), 0);
    EXPECT_TRUE(manager.IsCached(pageNo));
    TOAKPage* again = manager.GetPage(0, pageNo, false, ptTableRecord);
    EXPECT_EQ(again->GetData()[0], 42);
    EXPECT_EQ(manager.Reads, 0);
    manager.ReleasePage(again);
}

TEST(OAKPageManager, SessionSeesItsOwnChangedCopy) {
    TStubPageManager manager;
    manager.Store(3, ptTableIndex);
    TOAKPage* page = manager.GetPage(1, 3, true, ptTableIndex);
    EXPECT_EQ(manager.Reads, 1);
    page->GetData()[5] = 7;
    page->SetDirty(true);
    manager.ReleasePage(page);
    // The dirty page left the cache for the session's list.
    EXPECT_FALSE(manager.IsCached(3));
    EXPECT_EQ(manager.GetSessionPageCount(1), 1);

    TOAKPage* copy = manager.GetPage(1, 3, true, ptTableIndex);
    EXPECT_EQ(copy, page);
    EXPECT_EQ(copy->GetData()[5], 7);
    EXPECT_EQ(manager.Reads, 1);
    manager.ReleasePage(copy);

    manager.CancelChanges(1);
    TOAKPage* stored = manager.GetPage(1, 3, true, ptTableIndex);
    EXPECT_EQ(stored->GetData()[5], 0);
    EXPECT_EQ(manager.Reads, 2);
    manager.ReleasePage(stored);
}

// Another session read the stored copy of a page while this one had it changed: the commit puts the written page
// in its place in the cache rather than leaving the stored copy behind, unreachable.
TEST(OAKPageManager, CommitReplacesTheCopyAnotherSessionCached) {
    TStubPageManager manager;
    manager.Store(3, ptTableIndex);
    TOAKPage* page = manager.GetPage(1, 3, true, ptTableIndex);
    page->GetData()[5] = 7;
    page->SetDirty(true);
    manager.ReleasePage(page);
    TOAKPage* theirs = manager.GetPage(2, 3, true, ptTableIndex);
    EXPECT_EQ(theirs->GetData()[5], 0);
    manager.ReleasePage(theirs);

    manager.ApplyChanges(1);
    EXPECT_EQ(manager.GetCachedCount(), 1);
    TOAKPage* after = manager.GetPage(2, 3, true, ptTableIndex);
    EXPECT_EQ(after->GetData()[5], 7);
    manager.ReleasePage(after);
}

TEST(OAKPageManager, PageIsLentToOneSessionAtATime) {
    TStubPageManager manager;
    manager.Store(1, ptTableRecord);
    TOAKPage* first = manager.GetPage(1, 1, false, ptAny);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetPage(2, 1, false, ptAny); }), 20090);
    // The same session may borrow it twice.
    TOAKPage* nested = manager.GetPage(1, 1, false, ptAny);
    manager.ReleasePage(nested);
    manager.ReleasePage(first);
    TOAKPage* second = manager.GetPage(2, 1, false, ptAny);
    EXPECT_EQ(second->GetSession(), 2u);
    manager.ReleasePage(second);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetPage(OAKInvalidSession, 1, false, ptAny); }), 20186);
}

TEST(OAKPageManager, TypeMismatchNamesBothTypesAndDropsThePage) {
    TStubPageManager manager;
    manager.Store(2, ptPFS);
    try {
        manager.GetPage(0, 2, false, ptTableRecord);
        FAIL() << "no exception";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 20153);
        EXPECT_NE(std::string(e.what()).find("Expected type 10, but found 3"), std::string::npos);
    }
    EXPECT_FALSE(manager.IsCached(2));
    EXPECT_EQ(NativeErrorOf([&] { manager.GetPage(0, 2, false, ptTableRecord); }), 20153);
    TOAKPage* any = manager.GetPage(0, 2, false, ptAny);
    EXPECT_EQ(any->GetPageType(), ptPFS);
    manager.ReleasePage(any);
}

TEST(OAKPageManager, CommitErrorsLeaveUnwrittenPages) {
    TStubPageManager manager;
    TOAKPage* a = manager.AddPage(0, ptTableRecord);
    TOAKPage* b = manager.AddPage(0, ptTableRecord);
    manager.ReleasePage(a);
    EXPECT_EQ(NativeErrorOf([&] { manager.ApplyChanges(0); }), 20086);
    EXPECT_EQ(manager.Written, std::vector<int32_t>{a->GetPageNo()});
    EXPECT_EQ(manager.GetSessionPageCount(0), 1);
    // Rollback refuses a page still in use, too.
    EXPECT_EQ(NativeErrorOf([&] { manager.CancelChanges(0); }), 20088);
    manager.ReleasePage(b);
    manager.ApplyChanges(0);
    EXPECT_EQ(manager.GetSessionPageCount(0), 0);

    // A cached page still borrowed by the committing session.
    TOAKPage* held = manager.GetPage(0, a->GetPageNo(), false, ptAny);
    EXPECT_EQ(NativeErrorOf([&] { manager.ApplyChanges(0); }), 20152);
    manager.ReleasePage(held);
    EXPECT_NO_THROW(manager.CheckNoPendingPages());
}

TEST(OAKPageManager, RollbackFreesNewPagesAndKeepsCache) {
    TStubPageManager manager;
    manager.Store(0, ptTableRecord);
    manager.ReleasePage(manager.GetPage(0, 0, false, ptAny));
    TOAKPage* a = manager.AddPage(5, ptTableIndex);
    TOAKPage* b = manager.AddPage(5, ptTableIndex);
    const std::vector<int32_t> numbers{a->GetPageNo(), b->GetPageNo()};
    manager.ReleasePage(a);
    manager.ReleasePage(b);
    EXPECT_EQ(NativeErrorOf([&] { manager.CheckNoPendingPages(); }), 20097);
    manager.CancelChanges(5);
    EXPECT_EQ(manager.Freed, numbers);
    EXPECT_EQ(manager.GetCachedCount(), 1);
    EXPECT_TRUE(manager.IsCached(0));
    EXPECT_TRUE(manager.Written.empty());
}

TEST(OAKPageManager, RemovedPageIsFreedAtCommit) {
    TStubPageManager manager;
    manager.Store(4, ptTableBlob);
    manager.ReleasePage(manager.GetPage(0, 4, false, ptAny));
    manager.RemovePage(0, 4);
    EXPECT_TRUE(manager.Freed.empty());
    manager.ApplyChanges(0);
    EXPECT_EQ(manager.Freed, std::vector<int32_t>{4});
    EXPECT_FALSE(manager.IsCached(4));
}

// A commit that would free a page somebody still uses is refused before it changes anything: the page object stays
// alive and unchanged for its user, and the commit goes through once it is given back.
TEST(OAKPageManager, CommitRefusesToFreeBorrowedPage) {
    struct TCase {
        const char* Name;
        uint32_t Holder;  // the session that borrows page 4; session 0 removes it and commits
        bool Changed;     // whether the holder changed the page first (it is then in the holder's list)
        int32_t Error;
    };
    for (const TCase& c : {TCase{"own changed page", 0, true, 20152}, TCase{"own cached page", 0, false, 20152},
                           TCase{"page another session reads", 1, false, 20090}}) {
        SCOPED_TRACE(c.Name);
        TStubPageManager manager;
        manager.Store(4, ptTableRecord);
        if (c.Changed) {
            TOAKPage* page = manager.GetPage(c.Holder, 4, false, ptAny);
            page->GetData()[0] = 9;
            page->SetDirty(true);
            manager.ReleasePage(page);
        }
        TOAKPage* held = manager.GetPage(c.Holder, 4, false, ptAny);
        manager.RemovePage(0, 4);
        EXPECT_EQ(NativeErrorOf([&] { manager.ApplyChanges(0); }), c.Error);
        EXPECT_TRUE(manager.Freed.empty());
        EXPECT_EQ(held->GetPageNo(), 4);
        EXPECT_EQ(held->GetData()[0], c.Changed ? 9 : 0);
        manager.ReleasePage(held);
        manager.ApplyChanges(0);
        EXPECT_EQ(manager.Freed, std::vector<int32_t>{4});
        EXPECT_FALSE(manager.IsCached(4));
        EXPECT_EQ(manager.GetSessionPageCount(0), 0);
    }
}

// A stub whose file hands out again the numbers put in FreeNumbers, as a page freed by a rollback or by another
// process is, before new ones.
class TReusingPageManager : public TStubPageManager {
public:
    void InternalAllocatePage(TOAKPage* page) override {
        if (FreeNumbers.empty()) return TStubPageManager::InternalAllocatePage(page);
        page->SetPageNo(FreeNumbers.back());
        FreeNumbers.pop_back();
        page->AllocBuffer();
    }
    std::vector<int32_t> FreeNumbers;
};

// Another process frees a page that a session here is reading, and the number comes back to a new page of another
// session: the reader keeps its copy until it lets go, and the commit of the new page reaches it either way.
TEST(OAKPageManager, ANumberHandedOutAgainLeavesTheCopyAnotherSessionReads) {
    for (const bool heldAtCommit : {false, true}) {
        SCOPED_TRACE(heldAtCommit ? "still read at the commit" : "let go before the commit");
        TReusingPageManager manager;
        manager.Store(4, ptTableBlob);
        manager.Stored[4][40] = 7;
        TOAKPage* theirs = manager.GetPage(2, 4, true, ptAny);
        manager.FreeNumbers.push_back(4);
        TOAKPage* ours = manager.AddPage(1, ptTableRecord);
        ASSERT_EQ(ours->GetPageNo(), 4);
        EXPECT_EQ(theirs->GetPageType(), ptTableBlob);
        EXPECT_EQ(theirs->GetBuffer()[40], 7);
        ours->GetBuffer()[40] = 9;
        manager.ReleasePage(ours);
        if (!heldAtCommit) manager.ReleasePage(theirs);
        manager.ApplyChanges(1);
        if (heldAtCommit) {
            EXPECT_EQ(theirs->GetPageType(), ptTableRecord);
            EXPECT_EQ(theirs->GetBuffer()[40], 9);
            manager.ReleasePage(theirs);
        }
        TOAKPage* after = manager.GetPage(2, 4, true, ptAny);
        EXPECT_EQ(after->GetPageType(), ptTableRecord);
        EXPECT_EQ(after->GetBuffer()[40], 9);
        manager.ReleasePage(after);
    }
}

// An operation reads a page that was freed (an insert tries the page it used last, which a rollback gave back), and
// then adds a page that gets the same number: the new page is changed, kept and undone as a page it added.
TEST(OAKPageManager, AnOperationAddsAPageUnderANumberItReadBefore) {
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undone" : "ended");
        TReusingPageManager manager;
        manager.Store(4, ptTableBlob);
        manager.Stored[4][40] = 7;
        manager.FreeNumbers.push_back(4);
        manager.BeginOperation(0);
        TOAKPage* old = manager.GetPageToRead(0, 4, true, ptAny);
        ASSERT_EQ(old->GetPageType(), ptTableBlob);
        manager.ReleasePage(old);
        TOAKPage* page = manager.AddPage(0, ptTableRecord);
        ASSERT_EQ(page->GetPageNo(), 4);
        manager.BeforeChange(page, 40, 1);
        page->GetBuffer()[40] = 1;
        manager.ReleasePage(page);
        if (undo) {
            manager.UndoOperation(0);
            EXPECT_EQ(manager.GetSessionPageCount(0), 0);
            manager.ApplyChanges(0);
            EXPECT_EQ(manager.Freed, std::vector<int32_t>{4});
        } else {
            manager.EndOperation(0);
            manager.ApplyChanges(0);
            EXPECT_EQ(manager.Stored[4][40], 1);
            EXPECT_EQ(LoadLE<uint16_t>(manager.Stored[4].data(), 8), ptTableRecord);
        }
    }
}

TEST(OAKPageManager, EvictsLeastRecentlyUsedUnusedPage) {
    TStubPageManager manager;  // capacity 4
    for (int32_t n = 0; n < 6; ++n) manager.Store(n, ptTableRecord);
    for (int32_t n = 0; n < 4; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptAny));
    // Page 0 becomes the most recently used; page 1 is then the oldest.
    manager.ReleasePage(manager.GetPage(0, 0, false, ptAny));
    TOAKPage* held = manager.GetPage(0, 2, false, ptAny);
    manager.ReleasePage(manager.GetPage(0, 4, false, ptAny));
    EXPECT_EQ(manager.GetCachedCount(), 4);
    EXPECT_FALSE(manager.IsCached(1));
    EXPECT_TRUE(manager.IsCached(0));
    // A page in use is never evicted; page 3 is the oldest unused one.
    manager.ReleasePage(manager.GetPage(0, 5, false, ptAny));
    EXPECT_TRUE(manager.IsCached(2));
    EXPECT_FALSE(manager.IsCached(3));
    // Released, the held page becomes the most recently used: page 0 is now the oldest.
    manager.ReleasePage(held);
    manager.ReleasePage(manager.GetPage(0, 1, false, ptAny));
    EXPECT_TRUE(manager.IsCached(2));
    EXPECT_FALSE(manager.IsCached(0));
}

// A scan through many record pages leaves the index pages cached, and a changed page it pushes past stays unwritten
// in its session until the commit.
TEST(OAKPageManager, RecordScanDoesNotPushIndexPagesOut) {
    TStubPageManager manager;
    manager.SetCacheCapacity(24);  // six pages of it are the index pages' share, three the data pages'
    for (int32_t n = 0; n < 6; ++n) manager.Store(n, ptTableIndex);
    for (int32_t n = 10; n < 50; ++n) manager.Store(n, ptTableRecord);
    for (int32_t n = 0; n < 6; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptTableIndex));
    TOAKPage* changed = manager.GetPage(1, 10, false, ptTableRecord);
    changed->GetData()[0] = 7;
    changed->SetDirty(true);
    manager.ReleasePage(changed);

    // Every record page is fetched once per record it holds, with the upper index pages looked at in between.
    for (int32_t n = 10; n < 50; ++n)
        for (int record = 0; record < 3; ++record) {
            manager.ReleasePage(manager.GetPage(0, n, false, ptTableRecord));
            manager.ReleasePage(manager.GetPage(0, n % 2, false, ptTableIndex));
        }
    manager.Reads = 0;
    for (int32_t n = 0; n < 6; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptTableIndex));
    EXPECT_EQ(manager.Reads, 0);
    EXPECT_TRUE(manager.IsCached(49));
    EXPECT_FALSE(manager.IsCached(20));

    EXPECT_EQ(manager.Stored[10][32], 0);
    manager.ApplyChanges(1);
    EXPECT_EQ(manager.Written, std::vector<int32_t>{10});
    EXPECT_EQ(manager.Stored[10][32], 7);
}

// Index pages beyond the capacity go least recently used first; the data pages keep their share.
TEST(OAKPageManager, IndexPagesGiveWayToEachOtherAndLeaveDataShare) {
    TStubPageManager manager;
    manager.SetCacheCapacity(16);
    for (int32_t n = 0; n < 30; ++n) manager.Store(n, ptTableIndex);
    manager.Store(40, ptTableRecord);
    manager.Store(41, ptTableBlob);
    manager.ReleasePage(manager.GetPage(0, 40, false, ptAny));
    manager.ReleasePage(manager.GetPage(0, 41, false, ptAny));
    for (int32_t n = 0; n < 30; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptAny));
    EXPECT_EQ(manager.GetCachedCount(), 16);
    EXPECT_TRUE(manager.IsCached(40));
    EXPECT_TRUE(manager.IsCached(41));
    EXPECT_FALSE(manager.IsCached(15));
    EXPECT_TRUE(manager.IsCached(16));
    EXPECT_TRUE(manager.IsCached(29));
}

// The leaves of an index walked once make way for the record pages a scattered fetch comes back to: only the first
// visit of each record page reads it.
TEST(OAKPageManager, LeavesOfAnIndexWalkMakeWayForRecordPagesInUse) {
    TStubPageManager manager;
    manager.SetCacheCapacity(32);
    manager.Store(0, ptTableIndex);
    for (int32_t n = 100; n < 140; ++n) manager.Store(n, ptTableIndex);
    for (int32_t n = 200; n < 212; ++n) manager.Store(n, ptTableRecord);
    manager.ReleasePage(manager.GetPage(0, 0, false, ptTableIndex));
    for (int32_t n = 100; n < 140; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptTableIndex));
    EXPECT_EQ(manager.GetCachedCount(), 32);

    manager.Reads = 0;
    for (int round = 0; round < 3; ++round)
        for (int32_t i = 0; i < 12; ++i) manager.ReleasePage(manager.GetPage(0, 200 + i * 5 % 12, false, ptAny));
    EXPECT_EQ(manager.Reads, 12);
    // The leaves used last stay, down to the index pages' share.
    EXPECT_TRUE(manager.IsCached(139));
    EXPECT_FALSE(manager.IsCached(100));
}

// Page numbers a multiple of the table's size apart share a chain, through the table's growth and removals.
TEST(OAKPageManager, CacheFindsEveryPageThroughGrowthAndRemoval) {
    TStubPageManager manager;
    manager.SetCacheCapacity(5000);
    constexpr int32_t kPages = 4200;
    for (int32_t n = 0; n < kPages; ++n) {
        manager.Store(n, ptTableIndex);
        StoreLE<int32_t>(manager.Stored[n].data(), 32, n);
    }
    for (int32_t n = 0; n < kPages; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptAny));
    for (int32_t n : {5, 1029, 2053, 4101}) manager.DropCachedPage(n);
    EXPECT_EQ(manager.GetCachedCount(), kPages - 4);
    manager.Reads = 0;
    for (int32_t n = 0; n < kPages; ++n) {
        TOAKPage* page = manager.GetPage(0, n, false, ptAny);
        ASSERT_EQ(LoadLE<int32_t>(page->GetBuffer(), 32), n);
        manager.ReleasePage(page);
    }
    EXPECT_EQ(manager.Reads, 4);
}

// Buffers kept from pages of one size never serve pages of another.
TEST(OAKPageManager, KeptBuffersFollowThePageSize) {
    TStubPageManager manager;  // capacity 4
    for (int32_t n = 0; n < 8; ++n) manager.Store(n, ptTableRecord);
    for (int32_t n = 0; n < 8; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptAny));
    TOAKPage* grown = manager.AddPage(0, ptTableIndex);
    grown->EnlargeBuffer(1024);
    manager.ReleasePage(grown);
    manager.CancelChanges(0);
    manager.ChangePageSize(512);
    for (int i = 0; i < 3; ++i) {
        TOAKPage* page = manager.AddPage(0, ptTableIndex);
        EXPECT_EQ(OAKMemoryManager().GetBlockSize(page->GetBuffer()), 512);
        manager.ReleasePage(page);
    }
    manager.CancelChanges(0);
    manager.ChangePageSize(256);
    TOAKPage* page = manager.AddPage(0, ptTableIndex);
    EXPECT_EQ(OAKMemoryManager().GetBlockSize(page->GetBuffer()), 256);
    manager.ReleasePage(page);
    manager.CancelChanges(0);
}

// An undone operation puts back every page it used as it was at its start, however many it used and however
// often, also when an operation before it used other pages.
TEST(OAKPageManager, UndoRestoresEveryPageOfALargeOperation) {
    TStubPageManager manager;
    std::vector<int32_t> numbers;
    for (int i = 0; i < 40; ++i) {
        TOAKPage* page = manager.AddPage(0, ptTableRecord);
        page->GetData()[0] = 1;
        numbers.push_back(page->GetPageNo());
        manager.ReleasePage(page);
    }
    auto change = [&](size_t count, uint8_t value) {
        for (size_t i = 0; i < count; ++i) {
            TOAKPage* page = manager.GetPage(0, numbers[i], false, ptAny);
            page->GetData()[0] = value;
            manager.ReleasePage(page);
        }
    };
    manager.BeginOperation(0);
    change(30, 2);
    manager.EndOperation(0);
    manager.BeginOperation(0);
    change(40, 3);
    change(40, 4);
    manager.UndoOperation(0);
    for (size_t i = 0; i < numbers.size(); ++i) {
        TOAKPage* page = manager.GetPage(0, numbers[i], false, ptAny);
        EXPECT_EQ(page->GetData()[0], i < 30 ? 2 : 1) << i;
        manager.ReleasePage(page);
    }
    manager.CancelChanges(0);
}

// A page got for reading is kept only from BeforeChange on, in ranges or whole: overlapping ranges and a whole
// copy taken after them come back in the right order, for a page clean or dirty before.
TEST(OAKPageManager, UndoRestoresPagesKeptBeforeTheirChange) {
    TStubPageManager manager;
    manager.Store(0, ptTableIndex);
    TOAKPage* dirty = manager.AddPage(0, ptTableIndex);
    dirty->GetData()[0] = 1;
    const int32_t dirtyNo = dirty->GetPageNo();
    manager.ReleasePage(dirty);
    auto valueOf = [&](int32_t pageNo) {
        TOAKPage* page = manager.GetPage(0, pageNo, false, ptAny);
        const uint8_t value = page->GetData()[0];
        manager.ReleasePage(page);
        return value;
    };
    manager.BeginOperation(0);
    std::vector<uint8_t> dirtyBefore;
    for (int32_t pageNo : {0, dirtyNo}) {
        TOAKPage* page = manager.GetPageToRead(0, pageNo, false, ptAny);
        if (pageNo == dirtyNo) dirtyBefore.assign(page->GetBuffer(), page->GetBuffer() + 256);
        uint8_t* data = page->GetData();
        manager.BeforeChange(page, 32, 4);
        std::memset(data, 7, 4);
        page->SetDirty(true);
        manager.BeforeChange(page, 34, 4);
        std::memset(data + 2, 8, 4);
        // A range reaching past the page keeps what lies inside it.
        manager.BeforeChange(page, 250, 100);
        std::memset(page->GetBuffer() + 250, 9, 6);
        manager.BeforeChange(page);
        std::memset(data, 6, 224);
        manager.BeforeChange(page, 40, 2);
        data[8] = 5;
        manager.ReleasePage(page);
    }
    manager.ReleasePage(manager.GetPageToRead(0, dirtyNo, false, ptAny));
    manager.UndoOperation(0);
    EXPECT_EQ(valueOf(0), 0);
    TOAKPage* page = manager.GetPage(0, dirtyNo, false, ptAny);
    EXPECT_EQ(std::vector<uint8_t>(page->GetBuffer(), page->GetBuffer() + 256), dirtyBefore);
    manager.ReleasePage(page);

    // Ranges alone.
    manager.BeginOperation(0);
    page = manager.GetPageToRead(0, dirtyNo, false, ptAny);
    for (int32_t i = 0; i < 3; ++i) {
        manager.BeforeChange(page, 40 + i, 2);
        page->GetBuffer()[40 + i] = static_cast<uint8_t>(i + 20);
        page->GetBuffer()[41 + i] = static_cast<uint8_t>(i + 30);
    }
    manager.ReleasePage(page);
    manager.UndoOperation(0);
    page = manager.GetPage(0, dirtyNo, false, ptAny);
    EXPECT_EQ(std::vector<uint8_t>(page->GetBuffer(), page->GetBuffer() + 256), dirtyBefore);
    manager.ReleasePage(page);
    EXPECT_EQ(manager.GetSessionPageCount(0), 1);
    manager.CancelChanges(0);
}

// A shift keeps only the bytes its moved ones land on: undone, up or down, alone, among ranges, under a whole copy
// taken later, or reaching past the page (kept as a range), it gives back every byte of a page dirty before.
TEST(OAKPageManager, UndoMovesShiftedBytesBack) {
    TStubPageManager manager;
    TOAKPage* added = manager.AddPage(0, ptTableIndex);
    for (int32_t i = 0; i < 256; ++i) added->GetBuffer()[i] = static_cast<uint8_t>(i * 7 + 1);
    const int32_t pageNo = added->GetPageNo();
    const std::vector<uint8_t> before(added->GetBuffer(), added->GetBuffer() + 256);
    manager.ReleasePage(added);
    // Moves [offset, offset + length) by `by` as BeforeShift describes, writing the gap an upward move opens.
    auto shift = [&](TOAKPage* page, int32_t offset, int32_t length, int32_t by) {
        manager.BeforeShift(page, offset, length, by);
        if (offset + length + by > 256) page->EnlargeBuffer(offset + length + by);
        uint8_t* buffer = page->GetBuffer();
        std::memmove(buffer + offset + by, buffer + offset, static_cast<size_t>(length));
        if (by > 0) std::memset(buffer + offset, 0xEE, static_cast<size_t>(by));
        page->SetDirty(true);
    };
    struct TCase {
        const char* Name;
        std::vector<std::array<int32_t, 3>> Shifts;
        bool WholeAfter;
    };
    const TCase cases[] = {
        {"up by less than the moved bytes", {{40, 100, 12}}, false},
        {"up by more than the moved bytes", {{40, 10, 30}}, false},
        {"down", {{60, 100, -12}}, false},
        {"up then down over the same bytes", {{40, 100, 12}, {52, 100, -12}, {44, 50, 6}}, false},
        {"to the page's end", {{200, 44, 12}}, false},
        {"past the page", {{220, 30, 12}}, false},
        {"nothing moved", {{100, 0, 8}, {100, 0, -8}}, false},
        {"under a whole copy taken later", {{40, 100, 12}, {120, 60, -20}}, true},
        {"past the page, under a whole copy taken later", {{220, 30, 12}}, true},
    };
    for (const TCase& c : cases) {
        manager.BeginOperation(0);
        TOAKPage* page = manager.GetPageToRead(0, pageNo, false, ptAny);
        manager.BeforeChange(page, 36, 2);
        page->GetBuffer()[36] = 0xAA;
        for (const auto& [offset, length, by] : c.Shifts) {
            shift(page, offset, length, by);
            manager.BeforeChange(page, 34, 4);
            std::memset(page->GetBuffer() + 34, 0xBB, 4);
        }
        if (c.WholeAfter) {
            manager.BeforeChange(page);
            std::memset(page->GetData(), 0xCC, 100);
            shift(page, 50, 50, 10);
            // The bytes past the page, which no whole copy holds, change too.
            const auto& [offset, length, by] = c.Shifts.back();
            if (offset + length + by > 256) std::memset(page->GetBuffer() + 240, 0xDD, 22);
        }
        manager.ReleasePage(page);
        manager.UndoOperation(0);
        page = manager.GetPage(0, pageNo, false, ptAny);
        EXPECT_EQ(std::vector<uint8_t>(page->GetBuffer(), page->GetBuffer() + 256), before) << c.Name;
        manager.ReleasePage(page);
    }
    manager.CancelChanges(0);
}

#ifndef NDEBUG
// Builds with assertions stop at the end of an operation that changed bytes of a page got for reading without
// keeping them.
TEST(OAKPageManagerDeathTest, AChangeWithoutBeforeChangeIsCaught) {
    EXPECT_DEATH(
        {
            TStubPageManager manager;
            TOAKPage* page = manager.AddPage(0, ptTableIndex);
            const int32_t pageNo = page->GetPageNo();
            manager.ReleasePage(page);
            manager.BeginOperation(0);
            page = manager.GetPageToRead(0, pageNo, false, ptAny);
            manager.BeforeChange(page, 40, 2);
            page->GetBuffer()[40] = 1;
            page->GetBuffer()[42] = 1;
            manager.ReleasePage(page);
            manager.UndoOperation(0);
        },
        "changed by an operation that did not keep it");
}
#endif

// A stub whose cached pages are read again from the stored ones at every get that asks for it, as the pages of a
// multi-user file are while another process may commit them.
class TRereadingPageManager : public TStubPageManager {
protected:
    void RefreshPage(uint32_t, TOAKPage* page) override {
        std::memcpy(page->GetBuffer(), Stored[page->GetPageNo()].data(), GetPageSize());
    }
};

// An operation notes a page, another process commits a change of it, and the operation's next get reads it again:
// the operation changes the page as it now is, with every change kept.
TEST(OAKPageManager, APageReadAgainDuringAnOperationIsChangedFromItsNewBytes) {
    TRereadingPageManager manager;
    manager.Store(0, ptTableRecord);
    manager.ReleasePage(manager.GetPage(0, 0, true, ptAny));
    manager.BeginOperation(0);
    manager.ReleasePage(manager.GetPageToRead(0, 0, true, ptTableRecord));
    manager.Stored[0][60] = 9;
    TOAKPage* page = manager.GetPageToRead(0, 0, true, ptTableRecord);
    ASSERT_EQ(page->GetBuffer()[60], 9);
    manager.BeforeChange(page, 40, 4);
    page->GetBuffer()[40] = 1;
    page->SetDirty(true);
    manager.ReleasePage(page);
    manager.UndoOperation(0);
    page = manager.GetPage(0, 0, true, ptAny);
    EXPECT_EQ(page->GetBuffer()[40], 0);
    EXPECT_EQ(page->GetBuffer()[60], 9);
    manager.ReleasePage(page);
}

#ifndef NDEBUG
// A change made without BeforeChange is still caught around such a read: one made after it, and one made before
// it, which the read would otherwise replace unseen.
TEST(OAKPageManagerDeathTest, AChangeWithoutBeforeChangeIsCaughtAroundAReadAgain) {
    for (const bool before : {false, true}) {
        EXPECT_DEATH(
            {
                TRereadingPageManager manager;
                manager.Store(0, ptTableRecord);
                manager.ReleasePage(manager.GetPage(0, 0, true, ptAny));
                manager.BeginOperation(0);
                TOAKPage* page = manager.GetPageToRead(0, 0, true, ptTableRecord);
                if (before) page->GetBuffer()[50] = 1;
                manager.ReleasePage(page);
                manager.Stored[0][60] = 9;
                page = manager.GetPageToRead(0, 0, true, ptTableRecord);
                if (!before) page->GetBuffer()[50] = 1;
                manager.BeforeChange(page, 40, 4);
                manager.ReleasePage(page);
                manager.UndoOperation(0);
            },
            "changed by an operation that did not keep it")
            << (before ? "before" : "after");
    }
}
#endif

// Buffers of evicted pages are handed to new pages: nothing of the old contents may show through.
TEST(OAKPageManager, ABufferOfAnEvictedPageComesBackZeroed) {
    TStubPageManager manager;  // capacity 4
    for (int32_t n = 0; n < 5; ++n) {
        manager.Store(n, ptTableRecord);
        std::memset(manager.Stored[n].data() + 32, 0xAB, 224);
    }
    for (int32_t n = 0; n < 5; ++n) manager.ReleasePage(manager.GetPage(0, n, false, ptAny));
    ASSERT_FALSE(manager.IsCached(0));
    TOAKPage* page = manager.AddPage(0, ptTableBlob);
    EXPECT_EQ(std::vector<uint8_t>(224, 0), std::vector<uint8_t>(page->GetData(), page->GetData() + 224));
    EXPECT_EQ(-1, page->GetNextPage());
    manager.ReleasePage(page);
    manager.CancelChanges(0);
}

TEST(OAKPageManager, SortedListErrors) {
    TStubPageManager manager;
    TOAKSortedPageList list;
    EXPECT_EQ(NativeErrorOf([&] { list.Delete(1); }), 20165);
    TOAKPage page(&manager);
    page.SetPageNo(9);
    list.Add(&page);
    EXPECT_EQ(NativeErrorOf([&] { list.Delete(1); }), 20166);
    TOAKPage other(&manager);
    other.SetPageNo(1);
    EXPECT_EQ(NativeErrorOf([&] { list.Touch(&other); }), 20167);
    list.Delete(9);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(OAKPageManager, SortedListKeepsOrderThroughGrowth) {
    TStubPageManager manager;
    std::vector<std::unique_ptr<TOAKPage>> pages;
    TOAKSortedPageList list;
    std::set<int32_t> model;
    for (int32_t i = 0; i < 3000; ++i) {
        const int32_t number = (i * 7919) % 3001;
        pages.push_back(std::make_unique<TOAKPage>(&manager));
        pages.back()->SetPageNo(number);
        list.Add(pages.back().get());
        model.insert(number);
    }
    for (size_t i = 0; i < pages.size(); i += 2) {
        list.Delete(pages[i]->GetPageNo());
        model.erase(pages[i]->GetPageNo());
    }
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(model.size()));
    int32_t index = 0;
    for (int32_t number : model) {
        EXPECT_EQ(list.GetPage(index)->GetPageNo(), number);
        EXPECT_EQ(list.IndexOf(number), index);
        ++index;
    }
    EXPECT_GE(list.GetCapacity(), list.GetCount());
    // Finding follows every change of the list, also the removal of a first run.
    const auto expectFound = [&] {
        for (const auto& page : pages) {
            const bool listed = model.count(page->GetPageNo()) != 0;
            EXPECT_EQ(list.Find(page->GetPageNo()), listed ? page.get() : nullptr) << page->GetPageNo();
        }
        EXPECT_EQ(list.Find(3001), nullptr);
    };
    expectFound();
    // Pages added after the order was read take their places in it: some at the end, most among the others.
    for (size_t i = 400; i > 0; i -= 2) {
        list.Add(pages[i].get());
        model.insert(pages[i]->GetPageNo());
    }
    index = 0;
    for (int32_t number : model) EXPECT_EQ(list.GetPage(index++)->GetPageNo(), number);
    expectFound();
    list.DeleteFirst(500);
    model.erase(model.begin(), std::next(model.begin(), 500));
    expectFound();
    list.DeleteFirst(list.GetCount());
    model.clear();
    expectFound();
}

TEST(OAKPageManager, EnlargeBufferChecks) {
    TStubPageManager manager;
    TOAKPage page(&manager);
    EXPECT_EQ(NativeErrorOf([&] { page.EnlargeBuffer(512); }), 20038);
    EXPECT_EQ(NativeErrorOf([&] { page.GetData(); }), 20038);
    page.AllocBuffer();
    EXPECT_EQ(NativeErrorOf([&] { page.EnlargeBuffer(100); }), 20039);
    page.GetBuffer()[255] = 9;
    page.EnlargeBuffer(300);
    EXPECT_EQ(page.GetBuffer()[255], 9);
    EXPECT_EQ(page.GetBuffer()[299], 0);

    uint8_t external[256] = {};
    external[10] = 4;
    TOAKPage borrowed(&manager);
    borrowed.SetBuffer(external, false);
    borrowed.EnlargeBuffer(260);
    EXPECT_TRUE(borrowed.GetOwnsBuffer());
    EXPECT_NE(borrowed.GetBuffer(), external);
    EXPECT_EQ(borrowed.GetBuffer()[10], 4);
}

TEST(OAKPageManager, SessionStampsPerSession) {
    TStubPageManager manager;
    TOAKPage page(&manager);
    uint32_t table = 0, stamp = 0;
    EXPECT_FALSE(page.GetSessionStamp(OAKSystemSession, table, stamp));
    page.SetSessionStamp(OAKSystemSession, 1, 11);
    page.SetSessionStamp(3, 3, 33);
    EXPECT_TRUE(page.GetSessionStamp(OAKSystemSession, table, stamp));
    EXPECT_EQ(table, 1u);
    EXPECT_EQ(stamp, 11u);
    EXPECT_FALSE(page.GetSessionStamp(2, table, stamp));
    EXPECT_TRUE(page.GetSessionStamp(3, table, stamp));
    EXPECT_EQ(table, 3u);
    EXPECT_EQ(stamp, 33u);
    EXPECT_FALSE(page.GetSessionStamp(50, table, stamp));
}

TEST(OAKMemoryPageManager, FreedNumberComesBackWithItsBuffer) {
    TOAKMemoryPageManager manager;
    TOAKPage* a = manager.AddPage(0, ptTableIndex);
    TOAKPage* b = manager.AddPage(0, ptTableIndex);
    EXPECT_EQ(a->GetPageNo(), 0);
    EXPECT_EQ(b->GetPageNo(), 1);
    a->GetData()[0] = 77;
    manager.ReleasePage(a);
    manager.ReleasePage(b);
    manager.ApplyChanges(0);
    EXPECT_EQ(manager.GetPagesInUse(), 2);
    manager.RemovePage(0, 0);
    manager.ApplyChanges(0);
    EXPECT_EQ(manager.GetPagesInUse(), 1);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetPage(0, 0, false, ptAny); }), 10392);
    TOAKPage* again = manager.AddPage(0, ptTableIndex);
    EXPECT_EQ(again->GetPageNo(), 0);
    EXPECT_EQ(again->GetData()[0], 77);
    manager.ReleasePage(again);
    manager.ApplyChanges(0);
    // Pages past the first capacity step.
    for (int i = 0; i < 60; ++i) manager.ReleasePage(manager.AddPage(0, ptTableIndex));
    manager.ApplyChanges(0);
    EXPECT_EQ(manager.GetPagesInUse(), 62);
    EXPECT_EQ(manager.GetPageCount(), 62);
}

TEST(OAKMemoryPageManager, StreamRoundTripAndDamagedStreams) {
    TOAKMemoryPageManager source;
    for (int i = 0; i < 3; ++i) {
        TOAKPage* page = source.AddPage(0, ptTableIndex);
        page->GetData()[100] = static_cast<uint8_t>(10 + i);
        source.ReleasePage(page);
    }
    source.ApplyChanges(0);
    source.RemovePage(0, 1);
    source.ApplyChanges(0);
    TOAKMemoryStream stream;
    source.SaveToStream(stream);

    TOAKMemoryPageManager copy;
    stream.Seek(0, soFromBeginning);
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.GetPagesInUse(), 2);
    EXPECT_FALSE(copy.IsAllocated(1));
    TOAKPage* page = copy.GetPage(0, 2, false, ptAny);
    EXPECT_EQ(page->GetData()[100], 12);
    copy.ReleasePage(page);
    EXPECT_EQ(NativeErrorOf([&] {
                  stream.Seek(0, soFromBeginning);
                  copy.LoadFromStream(stream);
              }),
              20605);

    // A capacity beyond the bytes present, and a stream cut inside the pages.
    const int32_t huge = 1 << 30;
    TOAKMemoryStream damaged;
    stream.Seek(0, soFromBeginning);
    damaged.LoadFromStream(stream);
    damaged.Seek(0, soFromBeginning);
    damaged.Write(&huge, 4);
    damaged.Seek(0, soFromBeginning);
    TOAKMemoryPageManager target;
    EXPECT_EQ(NativeErrorOf([&] { target.LoadFromStream(damaged); }), 10605);
    stream.SetSize(stream.GetSize() - 10);
    stream.Seek(0, soFromBeginning);
    EXPECT_EQ(NativeErrorOf([&] { target.LoadFromStream(stream); }), 10375);
    EXPECT_EQ(target.GetPagesInUse(), 0);
}

}  // namespace
