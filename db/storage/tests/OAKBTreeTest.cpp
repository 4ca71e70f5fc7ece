/*
 * Checks a B-tree kept in pages, and the record and page-count indexes built on it, often against
 * a simpler model such as a sorted array or a std::map. Keys are made from small hand-built
 * records and stored with a six-byte record ID, which orders entries of equal key. A tree needs
 * its key columns and CreateTree before entries go in, and its page manager and key reference must
 * outlive it. Changes belong to a session until ApplyChanges keeps them or CancelChanges drops
 * them. Refusals are checked by their native error number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "db/storage/OAKBTree.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKMemoryPageManager.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/Collation.h"
#include "testing/db/OAKTestUtil.h"

namespace {

constexpr uint32_t Session = 0;

// Records of one integer column (field 0 at offset 1) behind a one-byte null bitmap.
struct TIntRecord {
    // Zeroed, so the null bit of field 0 is clear and the value counts as present.
    uint8_t Bytes[5] = {};
    explicit TIntRecord(int32_t value) { std::memcpy(Bytes + 1, &value, 4); }
};

class TIntTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The column is given as offset in the record, field number, type, size, indexed length (0
        // for the full value), descending and case-insensitive. The null bit is found by the field
        // number, the value by the offset.
        FKeyRef.AddColumn({1, 0, bftInteger, 4, 0, false, false});
        FTree.CreateTree(Session);
    }
    std::vector<uint8_t> Key(int32_t value) {
        std::vector<uint8_t> key(static_cast<size_t>(FKeyRef.GetKeySize()));
        FKeyRef.KeyFromRecord(TIntRecord(value).Bytes, key.data());
        return key;
    }
    void Insert(int32_t value, TOAKRecordID id) {
        uint8_t ref[6];
        id.Store(ref);
        FTree.InsertEntry(Session, Key(value).data(), ref);
    }
    // Reads just the reference of the entry; the null pointer leaves the key out.
    TOAKRecordID IDAt(const TOAKKeyPath& path) {
        uint8_t ref[6];
        FTree.ReadEntry(Session, path, nullptr, ref);
        return TOAKRecordID::Load(ref);
    }

    // The tree keeps pointers to the two members before it. Members are built in this order and
    // destroyed in reverse, so neither pointer outlives its target.
    TOAKMemoryPageManager FManager;
    TOAKRecordKeyRef FKeyRef;
    TOAKBTree FTree{&FManager, &FKeyRef};
};

TEST_F(TIntTree, FindPositionTiesAndInsertionPoint) {
    // The entries land at 0 to 4 in this order, so the run of sevens covers entries 1 to 3.
    // Ascending record IDs keep equal keys in the order of insertion.
    const int32_t values[] = {5, 7, 7, 7, 9};
    for (int i = 0; i < 5; ++i) Insert(values[i], {i, 0});
    TOAKBTreePage page(&FManager, &FKeyRef);
    page.OpenPage(Session, FTree.GetRoot());
    int32_t result = 0;
    EXPECT_EQ(FTree.FindPosition(Session, page, Key(7).data(), nullptr, tieFirst, 0, true, result), 1);
    EXPECT_EQ(result, fpFound);
    EXPECT_EQ(FTree.FindPosition(Session, page, Key(7).data(), nullptr, tieLast, 0, true, result), 3);
    // Any of the three sevens would be a correct answer to tieAny; the test pins the middle entry
    // of the five, where a binary search looks first.
    EXPECT_EQ(FTree.FindPosition(Session, page, Key(7).data(), nullptr, tieAny, 0, true, result), 2);
    // An absent key gives the place where it would be inserted: 8 belongs before the 9 at entry 4,
    // and 1 before everything at entry 0.
    EXPECT_EQ(FTree.FindPosition(Session, page, Key(8).data(), nullptr, tieAny, 0, true, result), 4);
    EXPECT_EQ(result, fpNotFound);
    EXPECT_EQ(FTree.FindPosition(Session, page, Key(1).data(), nullptr, tieAny, 0, true, result), 0);
    EXPECT_EQ(result, fpNotFound);
    page.ReleasePage();

    // Seeks on the same page, as (operator, forward, expected entry or -1).
    struct {
        // Operators are 0 any, 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or equal.
        // Forward takes the first match in key order and backward the last: entries up to 8 are 0
        // to 3, so operator 4 backward gives 3, while operator 2 with 5 finds nothing below it.
        int op;
        bool forward;
        int32_t key;
        int expected;
    } cases[] = {{3, true, 7, 4},   {2, false, 7, 0},  {1, true, 7, 1},   {1, false, 7, 3}, {1, true, 8, -1},
                 {4, false, 8, 3},  {5, true, 8, 4},   {5, true, 10, -1}, {2, true, 5, -1}, {2, true, 6, 0},
                 {4, false, 4, -1}, {3, false, 9, -1}, {5, false, 9, 4},  {0, false, 0, 4}};
    for (const auto& c : cases) {
        TOAKKeyPath path;
        const bool found = FTree.Seek(Session, c.forward, path, c.op, Key(c.key).data());
        EXPECT_EQ(found ? path.Deepest().EntryNo : -1, c.expected) << c.op << " " << c.forward << " " << c.key;
    }
}

// The first and the last entry of a run of one key, wherever the search lands inside the run.
TEST(OAKBTree, TiesFindTheEdgesOfRunsOfAnyLength) {
    // Changing the number of entries before the run and the run's length moves the run across the
    // points where a binary search looks, so an edge that is found just by a lucky first hit shows
    // up.
    for (const int32_t before : {0, 1, 6}) {
        for (const int32_t run : {1, 2, 3, 8, 41}) {
            TOAKMemoryPageManager manager;
            TOAKRecordKeyRef keyRef;
            keyRef.AddColumn({1, 0, bftInteger, 4, 0, false, false});
            TOAKBTree tree{&manager, &keyRef};
            tree.CreateTree(Session);
            const auto key = [&](int32_t value) {
                std::vector<uint8_t> bytes(static_cast<size_t>(keyRef.GetKeySize()));
                keyRef.KeyFromRecord(TIntRecord(value).Bytes, bytes.data());
                return bytes;
            };
            int32_t n = 0;
            const auto insert = [&](int32_t value) {
                uint8_t ref[6];
                // The counter gives each entry its own record ID in rising order, so equal keys
                // stay in the order of insertion and the expected positions are simple sums.
                TOAKRecordID{n++, 0}.Store(ref);
                tree.InsertEntry(Session, key(value).data(), ref);
            };
            for (int32_t i = 0; i < before; ++i) insert(1);
            for (int32_t i = 0; i < run; ++i) insert(5);
            for (int32_t i = 0; i < 4; ++i) insert(9);
            TOAKBTreePage page(&manager, &keyRef);
            page.OpenPage(Session, tree.GetRoot());
            // Positions below are entry numbers within the root page, which match the sums only
            // while all entries, 51 at the most, fit in that one leaf.
            ASSERT_TRUE(page.GetLeaf());
            int32_t result = 0;
            SCOPED_TRACE(std::to_string(before) + " before, run of " + std::to_string(run));
            // With 6 before and a run of 8, the fives cover entries 6 to 13 and the four nines 14
            // to 17. The nines check the edge of a run that also ends the page.
            EXPECT_EQ(tree.FindPosition(Session, page, key(5).data(), nullptr, tieFirst, 0, true, result), before);
            EXPECT_EQ(result, fpFound);
            EXPECT_EQ(tree.FindPosition(Session, page, key(5).data(), nullptr, tieLast, 0, true, result),
                      before + run - 1);
            EXPECT_EQ(tree.FindPosition(Session, page, key(9).data(), nullptr, tieFirst, 0, true, result),
                      before + run);
            EXPECT_EQ(tree.FindPosition(Session, page, key(9).data(), nullptr, tieLast, 0, true, result),
                      before + run + 3);
        }
    }
}

TEST_F(TIntTree, EqualKeysOrderedByRecordID) {
    // Inserted in the reverse of the expected order: the page number, 9 before 10, decides ahead
    // of the second part of the ID.
    Insert(4, {10, 3});
    Insert(4, {9, 7});
    TOAKKeyPath path;
    ASSERT_TRUE(FTree.First(Session, path));
    EXPECT_EQ(IDAt(path), (TOAKRecordID{9, 7}));
    ASSERT_TRUE(FTree.Next(Session, path));
    EXPECT_EQ(IDAt(path), (TOAKRecordID{10, 3}));
    EXPECT_FALSE(FTree.Next(Session, path));
    uint8_t ref[6];
    TOAKRecordID{10, 3}.Store(ref);
    EXPECT_TRUE(FTree.FindEntry(Session, Key(4).data(), ref, path));
    EXPECT_EQ(path.Deepest().EntryNo, 1);
    TOAKRecordID{10, 4}.Store(ref);
    // The key is there, but not with this record ID. An entry is identified by both, and looking
    // for or deleting a missing one returns false instead of raising an error.
    EXPECT_FALSE(FTree.FindEntry(Session, Key(4).data(), ref, path));
    EXPECT_FALSE(FTree.DeleteEntry(Session, Key(4).data(), ref));
}

// A tree loaded from entries in order holds them in that order at every size (empty, one page, one more than a
// page, more than a page of nodes), passes the integrity check, and takes inserts and deletes afterwards.
TEST_F(TIntTree, LoadedFromSortedEntries) {
    // Asked from the tree, so the sizes below hit the page boundaries even if the page layout
    // changes.
    const int32_t leaves = FTree.PageCapacity(true), nodes = FTree.PageCapacity(false);
    for (const int32_t count : {0, 1, leaves, leaves + 1, leaves * 3 + 7, leaves * (nodes + 1) + 1}) {
        SCOPED_TRACE(count);
        // Clears what the previous size left behind, so that each Load starts from an emptied
        // tree.
        FTree.FreePages(Session, true);
        std::vector<uint8_t> entries;
        for (int32_t i = 0; i < count; ++i) {
            // Three entries in a row share a key and differ in their rising record ID, so the
            // array is sorted the way the tree orders it. Load is given entries in this order; key
            // and reference lie back to back.
            const std::vector<uint8_t> key = Key(i / 3);
            entries.insert(entries.end(), key.begin(), key.end());
            uint8_t ref[6];
            TOAKRecordID{i, 0}.Store(ref);
            entries.insert(entries.end(), ref, ref + 6);
        }
        FTree.Load(Session, entries.data(), count);
        ASSERT_NO_THROW(FTree.CheckIntegrity(Session));
        // One node over full leaves holds at most leaves * nodes entries, so a larger count needs
        // a second level of nodes, which makes three levels.
        if (count > leaves * nodes) {
            EXPECT_EQ(FTree.GetDepth(Session), 3);
        }
        // Loaded keys run from 0 to about count / 3, so this one falls near the middle, behind the
        // loaded entries of the same key. The next, -1, goes in front of everything.
        Insert(count / 6, {count, 1});
        Insert(-1, {count + 1, 0});
        uint8_t ref[6];
        TOAKRecordID{count / 2, 0}.Store(ref);
        // Record count / 2 was loaded with its own number divided by 3 as the key. At count 0
        // there is no such record; the entry just inserted shares key 0 but has another ID, so the
        // delete must return false.
        EXPECT_EQ(FTree.DeleteEntry(Session, Key(count / 2 / 3).data(), ref), count > 0);
        ASSERT_NO_THROW(FTree.CheckIntegrity(Session));
        // The model: (key, record ID) in order.
        std::vector<std::tuple<int32_t, int32_t, int32_t>> model{{count / 6, count, 1}, {-1, count + 1, 0}};
        for (int32_t i = 0; i < count; ++i)
            if (i != count / 2) model.emplace_back(i / 3, i, 0);
        std::sort(model.begin(), model.end());
        std::vector<int32_t> walked, expected;
        // The page numbers of the record IDs are all different, so comparing them alone identifies
        // the entries.
        for (const auto& entry : model) expected.push_back(std::get<1>(entry));
        TOAKKeyPath path;
        for (bool more = FTree.First(Session, path); more; more = FTree.Next(Session, path))
            walked.push_back(IDAt(path).PageNo);
        EXPECT_EQ(walked, expected);
    }
}

TEST(OAKBTree, SplitsHalveFullPagesAndRootKeepsItsNumber) {
    // Entries of 427 bytes: nine fill a 4096-byte page, the tenth overflows it.
    TOAKMemoryPageManager manager;
    TOAKRecordKeyRef keyRef;
    // An entry is one null byte, 420 bytes of text and the six-byte reference, 427 in all: nine
    // take 3843 bytes of the page, ten would need 4270.
    keyRef.AddColumn({1, 0, bftString, 420, 0, false, false});
    TOAKBTree tree(&manager, &keyRef);
    const int32_t root = tree.CreateTree(Session);
    std::vector<uint8_t> record(421), key(static_cast<size_t>(keyRef.GetKeySize()));
    auto insert = [&](int value) {
        // A single letter per value, so the order of the text is that of the numbers: 0 is "A" and
        // 14 is "O". The zero bytes behind it end the text.
        record[1] = static_cast<uint8_t>('A' + value);
        keyRef.KeyFromRecord(record.data(), key.data());
        uint8_t ref[6];
        TOAKRecordID{value, 0}.Store(ref);
        tree.InsertEntry(Session, key.data(), ref);
    };
    for (int i = 0; i < 10; ++i) insert(i);
    // The root's entries move down into two children when it splits, and its page stays the root,
    // so a root number kept elsewhere remains valid.
    EXPECT_EQ(tree.GetRoot(), root);
    TOAKBTreePage page(&manager, &keyRef);
    page.OpenPage(Session, root);
    EXPECT_FALSE(page.GetLeaf());
    EXPECT_TRUE(page.GetRoot());
    ASSERT_EQ(page.GetCount(), 2);
    const int32_t left = page.ChildAt(0);
    const int32_t right = page.ChildAt(1);
    page.OpenPage(Session, left);
    EXPECT_EQ(page.GetCount(), 5);
    // Leaves are linked in both directions. A split that set one of the two links wrong would
    // break walks in one direction only, so both are checked.
    EXPECT_EQ(page.GetNextPage(), right);
    page.OpenPage(Session, right);
    EXPECT_EQ(page.GetCount(), 5);
    EXPECT_EQ(page.GetPrevPage(), left);
    // Byte 0 of an entry is the null byte and byte 1 the first letter, here "F" for value 5, the
    // first one moved to the right.
    EXPECT_EQ(page.EntryPointer(0)[1], 'A' + 5);
    page.ReleasePage();

    // Filling the right leaf to ten splits it: entries 0-4 stay, 5-9 move to a new page after it.
    for (int i = 10; i < 15; ++i) insert(i);
    page.OpenPage(Session, right);
    EXPECT_EQ(page.GetCount(), 5);
    EXPECT_EQ(page.EntryPointer(4)[1], 'A' + 9);
    const int32_t newer = page.GetNextPage();
    page.OpenPage(Session, newer);
    EXPECT_EQ(page.GetCount(), 5);
    EXPECT_EQ(page.EntryPointer(0)[1], 'A' + 10);
    page.ReleasePage();
    tree.CheckIntegrity(Session);

    // Deleting everything collapses the tree back into its root page.
    for (int i = 0; i < 15; ++i) {
        // Deleting in key order empties the leftmost leaf again and again. The check after each
        // delete catches a bad merge at the step that made it, not at the end.
        record[1] = static_cast<uint8_t>('A' + i);
        keyRef.KeyFromRecord(record.data(), key.data());
        uint8_t ref[6];
        TOAKRecordID{i, 0}.Store(ref);
        ASSERT_TRUE(tree.DeleteEntry(Session, key.data(), ref)) << i;
        tree.CheckIntegrity(Session);
    }
    EXPECT_EQ(tree.GetRoot(), root);
    page.OpenPage(Session, root);
    EXPECT_TRUE(page.GetLeaf());
    EXPECT_EQ(page.GetCount(), 0);
    page.ReleasePage();
    // Counted after the commit, when the pages that the merges gave up are no longer in use; the
    // root remains.
    manager.ApplyChanges(Session);
    EXPECT_EQ(manager.GetPagesInUse(), 1);
}

TEST(OAKKeyPath, FractionNumbersAndLimits) {
    TOAKKeyPath path;
    path.Push(1, 1, 4);
    path.Push(2, 0, 5);
    path.Push(3, 2, 10);
    // Each level adds its entry's share of the part chosen above: 1/4, then 0/5 of a quarter, then
    // 2/10 of a twentieth, so 0.25 + 0 + 0.01 = 0.26.
    EXPECT_DOUBLE_EQ(path.GetFraction(), 0.26);
    // Packs the entry numbers into one integer and back, with 10 given to both directions. The
    // check covers entry numbers and depth, not page numbers.
    const int64_t number = path.ToNumber(10);
    TOAKKeyPath back;
    back.FromNumber(number, 10);
    ASSERT_EQ(back.GetLevelCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.Level(i).EntryNo, path.Level(i).EntryNo);

    TOAKKeyPath other;
    other.Assign(path);
    EXPECT_EQ(path.Compare(other), 0);
    // Level 0 is equal, and at level 1 the first path stands on entry 0 and the other on entry 1,
    // so the first comes before it.
    other.Level(1).EntryNo = 1;
    EXPECT_EQ(path.Compare(other), -1);
    // Both paths take the same entry at level 0 and so must reach the same page below it.
    // Differing pages cannot come from one state of a tree, and Compare refuses them.
    other.Level(1).PageNo = 9;
    EXPECT_EQ(NativeErrorOf([&] { path.Compare(other); }), 20052);
    // Page 9 is still in level 1, yet the error is 20051: unequal depths are noticed before the
    // pages are compared.
    other.Pop();
    EXPECT_EQ(NativeErrorOf([&] { path.Compare(other); }), 20051);

    TOAKKeyPath deep;
    for (int i = 0; i < OAKMaxKeyPathLevels; ++i) deep.Push(i, 0, 1);
    // The refused push leaves the path as it was, with its level count at the limit.
    EXPECT_EQ(NativeErrorOf([&] { deep.Push(99, 0, 1); }), 20600);
    EXPECT_EQ(deep.GetLevelCount(), OAKMaxKeyPathLevels);
}

// Small pages kept in a map that fail on request: the n-th page get or allocation from now raises an error.
class TFailingPageManager : public TOAKPageManager {
public:
    // With eight pages in the cache even a small tree pushes pages out, so the stored copies in
    // the map are read and written during the tests.
    TFailingPageManager() : TOAKPageManager(512, 32) { SetCacheCapacity(8); }

    void InternalAllocatePage(TOAKPage* page) override {
        // Fails before the number is taken, so a refused allocation does not use up a page number.
        FailIfDue();
        page->SetPageNo(FNext++);
        page->AllocBuffer();
    }
    void InternalFreePage(int32_t pageNo) override { FStored.erase(pageNo); }
    bool InternalReadPage(TOAKPage* page) override {
        page->AllocBuffer();
        // A page that was handed out but not written yet has no stored copy; it keeps the fresh
        // buffer and still counts as read.
        if (auto it = FStored.find(page->GetPageNo()); it != FStored.end())
            std::memcpy(page->GetBuffer(), it->second.data(), GetPageSize());
        return true;
    }
    void InternalWritePage(TOAKPage* page) override {
        FStored[page->GetPageNo()].assign(page->GetBuffer(), page->GetBuffer() + GetPageSize());
    }
    // Counted here rather than in InternalReadPage, so that gets answered from the cache can fail
    // too and each get of a change becomes a failure point.
    TOAKPage* GetPage(uint32_t session, int32_t pageNo, bool reread, uint16_t expectedType) override {
        FailIfDue();
        return TOAKPageManager::GetPage(session, pageNo, reread, expectedType);
    }

    // The pages below count (all handed out so far when -1) as the session sees them.
    std::vector<std::vector<uint8_t>> SessionView(uint32_t session, int32_t count = -1) {
        // Reads through GetPage and would use up the countdown, so FailAfter has to be -1 while a
        // view is taken.
        std::vector<std::vector<uint8_t>> view;
        for (int32_t pageNo = 0; pageNo < (count < 0 ? FNext : count); ++pageNo) {
            TOAKPage* page = GetPage(session, pageNo, false, ptAny);
            view.emplace_back(page->GetBuffer(), page->GetBuffer() + GetPageSize());
            ReleasePage(page);
        }
        return view;
    }

    // The number of gets and allocations that still succeed before one fails; -1 turns failures
    // off.
    int32_t FailAfter = -1;

private:
    void FailIfDue() {
        // Set to 2, two calls pass and the third throws. The decrement at that moment leaves -1,
        // so one request causes one failure and the undo that follows can get its pages.
        if (FailAfter >= 0 && FailAfter-- == 0) throw EOAKException(1, "Injected failure");
    }
    std::map<int32_t, std::vector<uint8_t>> FStored;
    int32_t FNext = 0;
};

// A change starts from the root page the last change held only when it is the same session's and the same root:
// another session changes its own copy of the root, and a tree moved to another root changes that one.
TEST(OAKBTree, AChangeTakesTheLastRootAgainOnlyForItsSessionAndRoot) {
    // One tree object works for several sessions and several roots in turn, which is where a root
    // page remembered from the last change could be the wrong one.
    TFailingPageManager manager;
    TOAKRecordKeyRef keyRef;
    keyRef.AddColumn({1, 0, bftInteger, 4, 0, false, false});
    TOAKBTree tree(&manager, &keyRef);
    const auto insert = [&](uint32_t session, int32_t value) {
        std::vector<uint8_t> key(static_cast<size_t>(keyRef.GetKeySize()));
        keyRef.KeyFromRecord(TIntRecord(value).Bytes, key.data());
        uint8_t ref[6];
        TOAKRecordID{value, 0}.Store(ref);
        tree.InsertEntry(session, key.data(), ref);
    };
    const auto countIn = [&](uint32_t session, int32_t root) {
        TOAKBTreePage page(&manager, &keyRef);
        page.OpenPage(session, root);
        return page.GetCount();
    };

    // Sessions 1 and 2 each change the stored root; the rollback of 1 leaves what 2 committed.
    const int32_t shared = tree.CreateTree(Session);
    // Commits the empty root, so sessions 1 and 2 both start from the same stored page.
    manager.ApplyChanges(Session);
    insert(1, 10);
    insert(1, 11);
    insert(2, 20);
    // Session 2 must have a changed page of its own. Had its insert gone into the page that
    // session 1 changed, this count would be 0 and the rollback below would take the entry 20 with
    // it.
    EXPECT_EQ(manager.GetSessionPageCount(2), 1);
    manager.CancelChanges(1);
    manager.ApplyChanges(2);
    // Entries 10 and 11 went with session 1's rollback, and 20 alone was committed.
    EXPECT_EQ(countIn(Session, shared), 1);

    // Two roots of the session's own, changed in turn through one tree.
    const int32_t first = tree.CreateTree(Session);
    const int32_t second = tree.CreateTree(Session);
    // Both roots belong to the same session here, so the session alone cannot tell them apart. An
    // insert that reused the last root after SetRoot would give counts other than 2 and 1.
    tree.SetRoot(first);
    insert(Session, 1);
    insert(Session, 2);
    tree.SetRoot(second);
    insert(Session, 3);
    EXPECT_EQ(countIn(Session, first), 2);
    EXPECT_EQ(countIn(Session, second), 1);
    manager.CancelChanges(Session);
}

// Insertions that split pages and deletions that merge them, each failing at every page it gets in turn, on a tree
// partly committed and partly changed in the open transaction: an undone change leaves every page as it was.
TEST(OAKBTree, AFailureAtAnyStepOfAChangeLeavesEveryPageAsItWas) {
    TFailingPageManager manager;
    TOAKRecordKeyRef keyRef;
    // An entry takes 42 bytes of key and 6 of reference, so a 512-byte page holds ten at the most,
    // and few keys are needed for splits and merges on several levels.
    keyRef.AddColumn({1, 0, bftString, 41, 0, false, false});
    TOAKBTree tree(&manager, &keyRef);
    tree.CreateTree(Session);
    std::vector<uint8_t> record(42), key(static_cast<size_t>(keyRef.GetKeySize()));
    auto change = [&](int value, bool insert) {
        // Padded with zeros to five digits, so the texts sort like the numbers.
        std::snprintf(reinterpret_cast<char*>(record.data() + 1), 41, "key %05d", value);
        keyRef.KeyFromRecord(record.data(), key.data());
        uint8_t ref[6];
        TOAKRecordID{value, 0}.Store(ref);
        if (insert)
            tree.InsertEntry(Session, key.data(), ref);
        else
            EXPECT_TRUE(tree.DeleteEntry(Session, key.data(), ref));
    };
    // Tries the same change again and again, failing at the first page get, then at the second and
    // so on, and returns once the change needs no more gets than are allowed. That way each step
    // of a change is hit without knowing how many it has.
    auto undoableChange = [&](int value, bool insert) {
        for (int32_t failAt = 0;; ++failAt) {
            const auto before = manager.SessionView(Session);
            // Marks the point that UndoOperation returns to. The session's earlier uncommitted
            // changes lie before it and have to survive the undo.
            manager.BeginOperation(Session);
            manager.FailAfter = failAt;
            try {
                change(value, insert);
                // Turned off before the operation is ended: the countdown is meant for the change,
                // and what is left of it must not hit EndOperation or the next snapshot.
                manager.FailAfter = -1;
                manager.EndOperation(Session);
                return;
            } catch (const EOAKException&) {
                manager.FailAfter = -1;
                manager.UndoOperation(Session);
            }
            // Pages added by the failed change stay allocated until the commit.
            const auto after = manager.SessionView(Session, static_cast<int32_t>(before.size()));
            // Whole page images are compared, so a stray byte in a header or a sibling link is
            // found even where the tree's contents still look right.
            for (size_t pageNo = 0; pageNo < before.size(); ++pageNo)
                ASSERT_TRUE(after[pageNo] == before[pageNo])
                    << (insert ? "insert " : "delete ") << value << " step " << failAt << " page " << pageNo;
        }
    };
    // The even keys are committed; the odd ones below 120 stay in the open transaction. The later
    // deletes thus meet stored pages as well as changed ones.
    for (int value = 0; value < 200; value += 2) change(value, true);
    manager.ApplyChanges(Session);
    for (int value = 1; value < 120; value += 2) undoableChange(value, true);
    tree.CheckIntegrity(Session);
    EXPECT_GE(tree.GetDepth(Session), 3);
    // Removes the 95 even keys below 190 and the 60 odd ones below 120, which leaves five, 190 to
    // 198. Deleting those must bring the tree back to a single page.
    for (int value = 0; value < 190; ++value)
        if (value % 2 == 0 || value < 120) undoableChange(value, false);
    tree.CheckIntegrity(Session);
    for (int value = 190; value < 200; value += 2) undoableChange(value, false);
    EXPECT_EQ(tree.GetDepth(Session), 1);
    manager.CancelChanges(Session);
}

TEST(OAKBTree, DamagedPageHeaderIsRefused) {
    TOAKMemoryPageManager manager;
    TOAKRecordKeyRef keyRef;
    keyRef.AddColumn({1, 0, bftInteger, 4, 0, false, false});
    TOAKBTree tree(&manager, &keyRef);
    tree.CreateTree(Session);
    {
        TOAKBTreePage page(&manager, &keyRef);
        page.OpenPage(Session, tree.GetRoot());
        // Far more entries than a page can hold. Taken at its word, the count would send Last to
        // an entry outside the page buffer, so the header has to be refused with 20028 when the
        // page is opened.
        page.SetCount(60000);
    }
    TOAKKeyPath path;
    EXPECT_EQ(NativeErrorOf([&] { tree.Last(Session, path); }), 20028);

    // A node whose child is itself.
    tree.CreateTree(Session);
    {
        TOAKBTreePage page(&manager, &keyRef);
        page.OpenPage(Session, tree.GetRoot());
        // The empty root leaf is made into a node with one entry that has no key and points back
        // to the root, a loop that a descent could follow forever.
        page.SetCount(0);
        page.SetLeaf(false);
        const int32_t self = tree.GetRoot();
        uint8_t child[4];
        std::memcpy(child, &self, 4);
        page.InsertAt(0, nullptr, child);
    }
    TIntRecord record(5);
    std::vector<uint8_t> key(static_cast<size_t>(keyRef.GetKeySize()));
    keyRef.KeyFromRecord(record.Bytes, key.data());
    uint8_t ref[6] = {};
    EXPECT_EQ(NativeErrorOf([&] { tree.InsertEntry(Session, key.data(), ref); }), 20032);
    EXPECT_EQ(NativeErrorOf([&] { tree.DeleteEntry(Session, key.data(), ref); }), 20032);
    // First records each level in the key path, so here the loop ends at the path's level limit,
    // with the code that an overfull TOAKKeyPath gives. Insert, delete and the integrity check
    // report 20032 instead.
    EXPECT_EQ(NativeErrorOf([&] { tree.First(Session, path); }), 20600);
    EXPECT_EQ(NativeErrorOf([&] { tree.CheckIntegrity(Session); }), 20032);
}

// ---------------------------------------------------------------------------------------------------------------
// Stress: random inserts and deletes with many duplicate keys applied to several trees of different key
// layouts at once, checked against a sorted model after every batch.

// Record layout: null bitmap (1 byte), integer (field 0, offset 1), STRING(12) (field 1, offset 5, 13 bytes),
// WIDESTRING(6) (field 2, offset 18, 14 bytes).
constexpr int32_t RecordSize = 32;

// Hands the trees full records by ID, which they need where an indexed prefix cannot decide
// between two entries. A record must stay here until its entries are gone from all trees.
class TModelSource : public TOAKIndexRecordSource {
public:
    int32_t GetRecordBufferSize() const override { return RecordSize; }
    bool ReadRecordForIndex(uint32_t, const TOAKRecordID& id, uint8_t* buffer) override {
        // The page number of the ID is the index into Records. Numbers out of range and deleted
        // records are answered with false instead of stale bytes.
        if (id.PageNo < 0 || static_cast<size_t>(id.PageNo) >= Records.size() ||
            Records[static_cast<size_t>(id.PageNo)].empty())
            return false;
        std::memcpy(buffer, Records[static_cast<size_t>(id.PageNo)].data(), RecordSize);
        return true;
    }
    // Indexed by record id; an empty buffer is a deleted record.
    std::vector<std::vector<uint8_t>> Records;
};

struct TIndexSetup {
    const char* Name;
    std::vector<TOAKKeyColumnInfo> Columns;
};

// The page numbers of the record ids in a record index, in key order or (backwards) its reverse.
// Inserts the key of each record with its index as the record ID.
void InsertRecordKeys(TOAKBTree& tree, TOAKRecordKeyRef& keyRef, const std::vector<std::vector<uint8_t>>& records) {
    // Leaves the current record unset, which is enough here because both callers index full values
    // and not prefixes.
    std::vector<uint8_t> key(static_cast<size_t>(keyRef.GetKeySize()));
    for (size_t i = 0; i < records.size(); ++i) {
        keyRef.KeyFromRecord(records[i].data(), key.data());
        uint8_t ref[6];
        TOAKRecordID{static_cast<int32_t>(i), 0}.Store(ref);
        tree.InsertEntry(Session, key.data(), ref);
    }
}

// Starts at one end and steps until the tree reports no further entry, so an empty tree gives an
// empty list. Keys are not read: their order is judged by the caller from the records.
std::vector<int32_t> RecordPagesInKeyOrder(TOAKBTree& tree, bool backwards = false) {
    std::vector<int32_t> walked;
    TOAKKeyPath path;
    for (bool more = backwards ? tree.Last(Session, path) : tree.First(Session, path); more;
         more = backwards ? tree.Prior(Session, path) : tree.Next(Session, path)) {
        uint8_t ref[6];
        tree.ReadEntry(Session, path, nullptr, ref);
        walked.push_back(TOAKRecordID::Load(ref).PageNo);
    }
    return walked;
}

std::vector<uint8_t> MakeRecord(std::mt19937& random) {
    static const char* words[] = {"apple",  "Apple",      "applesauce", "APPLESAUCE", "apricot", "b",     "banana",
                                  "Banana", "bananarama", "cherry",     "",           "zebra",   "applet"};
    std::vector<uint8_t> record(RecordSize, 0);
    // Forty numbers, -20 to 19, and thirteen words for thousands of records: long runs of equal
    // keys are intended, since those are ordered by record ID alone.
    const int32_t number = static_cast<int32_t>(random() % 40) - 20;
    std::memcpy(&record[1], &number, 4);
    // The null bits are set while the value bytes stay filled, so a comparison that ignores the
    // bit gives a wrong order and is noticed.
    if (random() % 10 == 0) record[0] |= 1;
    const char* word = words[random() % std::size(words)];
    // The zeroed record supplies the terminator; the longest words have 10 characters in a 13-byte
    // field.
    std::memcpy(&record[5], word, std::strlen(word));
    if (random() % 12 == 0) record[0] |= 2;
    const char* wide = words[random() % std::size(words)];
    // Six units at most, with the seventh left as the terminator. Words are cut, so "banana" and
    // "bananarama" become equal here while they differ in the string field, which makes more ties.
    for (size_t i = 0; wide[i] && i < 6; ++i) record[18 + 2 * i] = static_cast<uint8_t>(wide[i]);
    if (random() % 15 == 0) record[0] |= 4;
    return record;
}

TEST(OAKBTree, RandomChangesStayConsistentWithModel) {
    // Positions in this list are used below: setup 5 is mirrored by the record index and tree 4 is
    // measured for depth, so a setup inserted before them shifts both.
    const std::vector<TIndexSetup> setups = {
        {"int", {{1, 0, bftInteger, 4, 0, false, false}}},
        {"string", {{5, 1, bftString, 13, 0, false, false}}},
        {"string nocase desc", {{5, 1, bftString, 13, 0, true, true}}},
        {"truncated string", {{5, 1, bftString, 13, 4, false, false}}},
        {"string nocase desc, wide, int",
         {{5, 1, bftString, 13, 0, true, true},
          {18, 2, bftWideString, 14, 0, false, false},
          {1, 0, bftInteger, 4, 0, false, false}}},
        {"truncated string, int", {{5, 1, bftString, 13, 3, false, true}, {1, 0, bftInteger, 4, 0, false, false}}},
        {"int desc, wide nocase", {{1, 0, bftInteger, 4, 0, true, false}, {18, 2, bftWideString, 14, 0, false, true}}},
        {"wide truncated desc", {{18, 2, bftWideString, 14, 2, true, false}}},
    };
    TModelSource source;
    TOAKMemoryPageManager manager;
    // Held by pointer because each tree keeps the address of its key reference; a vector of plain
    // objects would move them as it grows.
    std::vector<std::unique_ptr<TOAKRecordKeyRef>> keyRefs;
    std::vector<std::unique_ptr<TOAKBTree>> trees;
    for (const auto& setup : setups) {
        keyRefs.push_back(std::make_unique<TOAKRecordKeyRef>());
        for (const auto& column : setup.Columns) keyRefs.back()->AddColumn(column);
        keyRefs.back()->SetRecordSource(&source);
        trees.push_back(std::make_unique<TOAKBTree>(&manager, keyRefs.back().get()));
        trees.back()->CreateTree(Session);
    }
    // A record index with the truncated layout: record numbers and range scans against the same model.
    constexpr size_t indexedSetup = 5;
    TOAKBTreeRecordIndex recordIndex(&manager, &source);
    for (const auto& column : setups[indexedSetup].Columns) recordIndex.GetKeyRef().AddColumn(column);
    recordIndex.CreateIndex(Session);
    manager.ApplyChanges(Session);

    // The fixed seed makes a failure repeat. One more or one fewer call to the generator changes
    // all that follows.
    std::mt19937 random(20261212);
    std::vector<int32_t> live;
    int32_t nextID = 0;
    int32_t maxDepth = 0;
    // Applies one insert or delete to one tree, building the key from the stored record both
    // times, so the record must still be there for a delete.
    auto change = [&](size_t t, int32_t id, bool insert) {
        TOAKRecordKeyRef& keyRef = *keyRefs[t];
        std::vector<uint8_t> key(static_cast<size_t>(keyRef.GetKeySize()));
        keyRef.KeyFromRecord(source.Records[static_cast<size_t>(id)].data(), key.data());
        // For truncated layouts the key is just a prefix; the full record lets the tree order it
        // against entries with the same prefix. It is set back to null afterwards because later
        // inserts may move or free the records.
        keyRef.SetCurrentRecord(source.Records[static_cast<size_t>(id)].data());
        uint8_t ref[6];
        // The second part of the ID is derived from the number, so the delete and the record index
        // build the same ID without storing it.
        TOAKRecordID{id, static_cast<uint16_t>(id & 7)}.Store(ref);
        if (insert)
            trees[t]->InsertEntry(Session, key.data(), ref);
        else
            ASSERT_TRUE(trees[t]->DeleteEntry(Session, key.data(), ref)) << setups[t].Name << " id " << id;
        keyRef.SetCurrentRecord(nullptr);
    };

    const int batches = 10;
    const int opsPerBatch = 10000;
    for (int batch = 0; batch < batches; ++batch) {
        // Grow for the first half, shrink towards the end so that merges and root collapses happen too.
        const unsigned insertPercent = batch < batches / 2 ? 65 : (batch < batches - 2 ? 45 : 20);
        // With 65 percent inserts a batch gains about 3000 records, with 45 it loses 1000 and with
        // 20 it loses 6000. Over the ten batches that is 15000 up, 3000 and 12000 down, so the
        // trees end nearly empty.
        for (int op = 0; op < opsPerBatch; ++op) {
            const bool insert = live.empty() || random() % 100 < insertPercent;
            if (insert) {
                const int32_t id = nextID++;
                source.Records.push_back(MakeRecord(random));
                live.push_back(id);
                for (size_t t = 0; t < trees.size(); ++t) change(t, id, true);
                recordIndex.InsertKey(Session, source.Records[static_cast<size_t>(id)].data(),
                                      {id, static_cast<uint16_t>(id & 7)});
            } else {
                const size_t at = random() % live.size();
                const int32_t id = live[at];
                // The last live ID fills the gap, which removes one without shifting the rest. The
                // order of the list does not matter, because it is sorted before it is compared.
                live[at] = live.back();
                live.pop_back();
                for (size_t t = 0; t < trees.size(); ++t) change(t, id, false);
                recordIndex.DeleteKey(Session, source.Records[static_cast<size_t>(id)].data(),
                                      {id, static_cast<uint16_t>(id & 7)});
                // Cleared after all trees and the index have dropped the entry, since their
                // deletes build keys from this record and may read it through the source.
                source.Records[static_cast<size_t>(id)].clear();
            }
            if (op % 100 == 99) manager.ApplyChanges(Session);
        }
        manager.ApplyChanges(Session);
        maxDepth = std::max(maxDepth, trees[4]->GetDepth(Session));

        for (size_t t = 0; t < trees.size(); ++t) {
            SCOPED_TRACE(setups[t].Name);
            TOAKRecordKeyRef& keyRef = *keyRefs[t];
            TOAKBTree& tree = *trees[t];
            ASSERT_NO_THROW(tree.CheckIntegrity(Session));
            // The walk holds exactly the live records, each pair in order: full values, then record ID.
            std::vector<std::vector<uint8_t>> data(source.Records.size());
            for (int32_t id : live) {
                data[static_cast<size_t>(id)].resize(static_cast<size_t>(keyRef.GetDataSize()));
                keyRef.DataFromRecord(source.Records[static_cast<size_t>(id)].data(),
                                      data[static_cast<size_t>(id)].data());
            }
            const std::vector<int32_t> walked = RecordPagesInKeyOrder(tree);
            std::vector<int32_t> sortedWalk = walked;
            std::sort(sortedWalk.begin(), sortedWalk.end());
            std::vector<int32_t> sortedLive = live;
            std::sort(sortedLive.begin(), sortedLive.end());
            // Comparing sorted copies proves that no entry is missing, extra or doubled; the order
            // itself is checked separately below.
            ASSERT_EQ(sortedWalk, sortedLive);
            for (size_t k = 1; k < walked.size(); ++k) {
                const int c = keyRef.CompareData(data[static_cast<size_t>(walked[k - 1])].data(),
                                                 data[static_cast<size_t>(walked[k])].data());
                // Strictly rising: neighbours with equal full values must have rising IDs. The
                // comparison uses the full data, so a truncated index has to be in full order too,
                // not just in the order of its prefixes.
                ASSERT_TRUE(c < 0 || (c == 0 && walked[k - 1] < walked[k])) << "entry " << k;
            }
            std::vector<int32_t> backwards = RecordPagesInKeyOrder(tree, true);
            std::reverse(backwards.begin(), backwards.end());
            ASSERT_EQ(backwards, walked);
            TOAKKeyPath path;

            if (t == indexedSetup) {
                const int32_t count = static_cast<int32_t>(walked.size());
                // Samples about seven places. The lower limit of 1 keeps the loop moving when
                // fewer than seven records are left.
                for (int32_t k = 0; k < count; k += std::max(1, count / 7)) {
                    const int32_t id = walked[static_cast<size_t>(k)];
                    // Record numbers start at 1, so the entry at walk position k has number k + 1;
                    // SetRecNo must lead back to the same record.
                    ASSERT_EQ(recordIndex.GetRecNo(Session, {id, static_cast<uint16_t>(id & 7)},
                                                   source.Records[static_cast<size_t>(id)].data()),
                              k + 1);
                    TOAKRecordID found;
                    recordIndex.SetRecNo(Session, found, k + 1);
                    ASSERT_EQ(found.PageNo, id);
                }
                // A closed range [low, high] between two probe records, scanned and estimated.
                std::vector<uint8_t> low = MakeRecord(random);
                std::vector<uint8_t> high = MakeRecord(random);
                std::vector<uint8_t> lowData(static_cast<size_t>(keyRef.GetDataSize()));
                std::vector<uint8_t> highData(lowData.size());
                keyRef.DataFromRecord(low.data(), lowData.data());
                keyRef.DataFromRecord(high.data(), highData.data());
                // Compared by the key's own order, including its descending columns, so low is the
                // end that comes first in the index.
                if (keyRef.CompareData(lowData.data(), highData.data()) > 0) {
                    std::swap(low, high);
                    std::swap(lowData, highData);
                }
                std::vector<int32_t> expected;
                for (int32_t id : walked) {
                    const uint8_t* d = data[static_cast<size_t>(id)].data();
                    if (keyRef.CompareData(d, lowData.data()) >= 0 && keyRef.CompareData(d, highData.data()) <= 0)
                        expected.push_back(id);
                }
                const int32_t columns = keyRef.GetIndexColumnCount();
                // Operator 5 is greater or equal and 4 less or equal, so both ends belong to the
                // range. All index columns take part.
                const TOAKIndexCondition from{5, low.data(), columns, false};
                const TOAKIndexCondition to{4, high.data(), columns, false};
                auto state = recordIndex.CreateSearchState();
                std::vector<int32_t> scanned;
                TOAKRecordID id;
                // The first call, marked true, places the state at the start condition; later
                // calls pass false and go on from there. The state must not be shared between
                // scans.
                for (bool more = recordIndex.SearchNext(Session, state.get(), id, nullptr, true, &to, &from, true);
                     more; more = recordIndex.SearchNext(Session, state.get(), id, nullptr, false, &to, &from, true))
                    scanned.push_back(id.PageNo);
                ASSERT_EQ(scanned, expected);
                // No exact value is demanded, just one between nothing and the whole index.
                const int64_t estimate = recordIndex.EstimateRangeCount(Session, to, from, count);
                ASSERT_GE(estimate, 0);
                ASSERT_LE(estimate, count);
            }

            // Seeks with probe records for each operator and direction; in the sorted walk the entries below,
            // equal to and above a probe form three runs [0, lo), [lo, hi), [hi, n).
            const int32_t n = static_cast<int32_t>(walked.size());
            for (int probe = 0; probe < 6; ++probe) {
                const std::vector<uint8_t> probeRecord = MakeRecord(random);
                std::vector<uint8_t> probeData(static_cast<size_t>(keyRef.GetDataSize()));
                keyRef.DataFromRecord(probeRecord.data(), probeData.data());
                auto bound = [&](bool upper) {
                    int32_t lo = 0, hi = n;
                    // Halves the walk until one place is left. With lower entries 0 to 3 and equal
                    // ones 4 to 6, the plain bound gives 4 and the upper one 7, because equal
                    // entries send only the upper search to the right.
                    while (lo < hi) {
                        const int32_t mid = (lo + hi) / 2;
                        const int c = keyRef.CompareData(
                            data[static_cast<size_t>(walked[static_cast<size_t>(mid)])].data(), probeData.data());
                        if (c < 0 || (upper && c == 0))
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    return lo;
                };
                const int32_t lo = bound(false);
                const int32_t hi = bound(true);
                std::vector<uint8_t> key(static_cast<size_t>(keyRef.GetKeySize()));
                keyRef.KeyFromRecord(probeRecord.data(), key.data());
                keyRef.SetCurrentRecord(probeRecord.data());
                for (int op = 0; op <= 5; ++op) {
                    for (bool forward : {true, false}) {
                        int32_t at = -1;
                        // The answers follow from the three runs. Less, for example, matches
                        // entries 0 to lo - 1: forward gives the first of them if there is one,
                        // and backward gives lo - 1, which is already -1 when the run is empty.
                        switch (op) {
                            case 0: at = n == 0 ? -1 : (forward ? 0 : n - 1); break;
                            case 1: at = lo < hi ? (forward ? lo : hi - 1) : -1; break;
                            case 2: at = forward ? (lo > 0 ? 0 : -1) : lo - 1; break;
                            case 3: at = hi < n ? (forward ? hi : n - 1) : -1; break;
                            case 4: at = forward ? (hi > 0 ? 0 : -1) : hi - 1; break;
                            case 5: at = lo < n ? (forward ? lo : n - 1) : -1; break;
                        }
                        const int32_t expected = at < 0 ? -1 : walked[static_cast<size_t>(at)];
                        int32_t got = -1;
                        if (tree.Seek(Session, forward, path, op, key.data())) {
                            uint8_t ref[6];
                            tree.ReadEntry(Session, path, nullptr, ref);
                            got = TOAKRecordID::Load(ref).PageNo;
                        }
                        // The record must be the exact one, not merely one with an equal key, so a
                        // seek that stops inside a run of duplicates fails.
                        ASSERT_EQ(got, expected) << "op " << op << " forward " << forward;
                    }
                }
                // The probe record is a local of this loop, so the pointer has to go before it
                // does.
                keyRef.SetCurrentRecord(nullptr);
            }
        }
    }
    EXPECT_GT(maxDepth, 2);
}

TEST(OAKBTree, TextKeysOrderAsTheirFullValuesWhereverTheyPart) {
    // Pairs that part in letters, digits, case, accents, symbols, ignorable characters, ligatures, at a
    // terminator, at the end of a four-character prefix, in every eight-byte word, or only behind a terminator.
    const std::vector<std::string> texts = {
        "",        "a",        "ab",          "abc",         "abd",         "abC",         "Abc",        "ABC",
        "ab\351",  "abe",      "abf",         "ab-c",        "abc-",        "a-bc",        "ab'c",       "ab c",
        "ab\001c", "ab1",      "ab2",         "ab!",         "\346b",       "aeb",         "aec",        "\337",
        "ss",      "st",       "\265x",       "abcd",        "abcde",       "Abcdz",       "abcdz",      "ABCDE",
        "abcD",    "abcd\351", "abcdefghijk", "abcdefghijl", "abcdXfghijk", "abcdxfghijk", "abcdefghiJk"};
    TModelSource source;
    for (const std::string& text : texts) {
        std::vector<uint8_t> record(RecordSize, 0);
        std::memcpy(&record[5], text.data(), text.size());
        source.Records.push_back(record);
    }
    // A null value, and values whose bytes behind their terminator differ.
    source.Records.push_back(std::vector<uint8_t>(RecordSize, 0));
    // Bit 2 marks field 1, the text, as null. Its bytes equal those of the empty text, so the two
    // differ by this bit alone.
    source.Records.back()[0] = 2;
    for (const char* leftOver : {"zz", "yy"}) {
        // Copies of "ab", whose terminator is at offset 7; the bytes written from offset 8 on are
        // leftovers, and all three records must compare as equal.
        source.Records.push_back(source.Records[2]);
        std::memcpy(&source.Records.back()[8], leftOver, 2);
    }
    const auto textOf = [&](size_t i) { return reinterpret_cast<const char*>(&source.Records[i][5]); };
    const size_t count = source.Records.size();
    for (int32_t indexedLength : {0, 4}) {
        for (bool caseInsensitive : {false, true}) {
            for (bool descending : {false, true}) {
                SCOPED_TRACE("prefix " + std::to_string(indexedLength) + (caseInsensitive ? " no case" : " case") +
                             (descending ? " descending" : " ascending"));
                TOAKRecordKeyRef keyRef;
                keyRef.AddColumn({5, 1, bftString, 13, indexedLength, descending, caseInsensitive});
                keyRef.SetRecordSource(&source);
                const uint32_t flags = SORT_STRINGSORT | (caseInsensitive ? NORM_IGNORECASE : 0);
                std::vector<uint8_t> keyA(static_cast<size_t>(keyRef.GetKeySize()));
                std::vector<uint8_t> keyB(keyA.size());
                // Runs over all ordered pairs, so each two keys are compared in both directions
                // and each key with itself.
                for (size_t x = 0; x < count; ++x) {
                    for (size_t y = 0; y < count; ++y) {
                        const uint8_t* a = source.Records[x].data();
                        const uint8_t* b = source.Records[y].data();
                        // A null on the first side gives -2 and one on the second side 2, so nulls
                        // come before all texts; two nulls or two values give 0.
                        int expected = int(b[0] & 2) - int(a[0] & 2);
                        // Subtracting CSTR_EQUAL turns the system's 1, 2, 3 into -1, 0, 1. The
                        // length -1 lets the comparison stop at the terminator, before any
                        // leftover bytes.
                        if (expected == 0 && !(a[0] & 2))
                            expected = CompareStringA(0, flags, textOf(x), -1, textOf(y), -1) - CSTR_EQUAL;
                        if (descending) expected = -expected;
                        keyRef.KeyFromRecord(a, keyA.data());
                        keyRef.KeyFromRecord(b, keyB.data());
                        uint8_t idA[6], idB[6];
                        TOAKRecordID{static_cast<int32_t>(x), 0}.Store(idA);
                        TOAKRecordID{static_cast<int32_t>(y), 0}.Store(idB);
                        // Supplies the full record for the first key; the second one's can be
                        // found through its record ID and the record source when the prefixes are
                        // equal.
                        keyRef.SetCurrentRecord(a);
                        const int resolved = keyRef.CompareKeys(keyA.data(), keyB.data(), idB, idA, Session, true);
                        // Unresolved, a truncated pair may stay undecided but is never put in the wrong order.
                        const int unresolved = keyRef.CompareKeys(keyA.data(), keyB.data(), idB, idA, Session, false);
                        keyRef.SetCurrentRecord(nullptr);
                        // The signs are compared, not the numbers. Equal texts must give 0 here
                        // even though the record IDs differ, so the tie by ID is not settled in
                        // this comparison.
                        ASSERT_EQ((resolved > 0) - (resolved < 0), (expected > 0) - (expected < 0))
                            << "\"" << textOf(x) << "\" against \"" << textOf(y) << "\"";
                        if (unresolved != 0) {
                            ASSERT_EQ((unresolved > 0) - (unresolved < 0), (expected > 0) - (expected < 0))
                                << "\"" << textOf(x) << "\" against \"" << textOf(y) << "\" unresolved";
                        } else if (indexedLength == 0) {
                            // With the whole value in the key nothing is left to look up, so a
                            // result of 0 has to mean real equality.
                            ASSERT_EQ(expected, 0);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Record index over a small table of integer records.

#include "db/storage/OAKBTreeIndex.h"

namespace {

// Serves records from a list of integers, by the page number of the ID. Tests may change the list
// directly to make a record and its index entry disagree.
class TIntSource : public TOAKIndexRecordSource {
public:
    int32_t GetRecordBufferSize() const override { return 5; }
    bool ReadRecordForIndex(uint32_t, const TOAKRecordID& id, uint8_t* buffer) override {
        if (id.PageNo < 0 || static_cast<size_t>(id.PageNo) >= Values.size()) return false;
        std::memcpy(buffer, TIntRecord(Values[static_cast<size_t>(id.PageNo)]).Bytes, 5);
        return true;
    }
    std::vector<int32_t> Values;
};

class TRecordIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        FIndex.GetKeyRef().AddColumn({1, 0, bftInteger, 4, 0, false, false});
        // The same number stands in Request; a navigation names the index it is meant for.
        FIndex.SetIndexID(7);
        FIndex.CreateIndex(Session);
    }
    // Records 0..n-1 with the given values.
    void Fill(const std::vector<int32_t>& values) {
        for (int32_t value : values) {
            // Record numbers follow on from those already there, so a second Fill adds and does
            // not overwrite. The value is in the source before its key goes into the index.
            const TOAKRecordID id{static_cast<int32_t>(FSource.Values.size()), 0};
            FSource.Values.push_back(value);
            FIndex.InsertKey(Session, TIntRecord(value).Bytes, id);
        }
        FManager.ApplyChanges(Session);
    }
    TOAKNavigationRequest Request(uint8_t direction, int32_t recordNo) {
        TOAKNavigationRequest request;
        request.Direction = direction;
        request.IndexID = 7;
        request.RecordID = {recordNo, 0};
        // A step starts from the record's key values as well as its ID, so the buffer is filled
        // with them. With -1 there is no starting record and the buffer keeps its old contents.
        if (recordNo >= 0) std::memcpy(FBuffer, TIntRecord(FSource.Values[static_cast<size_t>(recordNo)]).Bytes, 5);
        // All requests share this one buffer, and a found record is written into it, so a new
        // request has to be made before the next step.
        request.RecordBuffer = FBuffer;
        return request;
    }

    TOAKMemoryPageManager FManager;
    TIntSource FSource;
    TOAKBTreeRecordIndex FIndex{&FManager, &FSource};
    uint8_t FBuffer[5] = {};
};

TEST_F(TRecordIndexTest, NavigationResultsAndFlags) {
    // By value the order is record 1 (10), record 2 (20), record 0 (30).
    Fill({30, 10, 20});
    TOAKNavigationRequest request = Request(grmNext, -1);
    // With the flag set, a step forward starts before the first entry and needs no current record;
    // AtEOF does the same for a step back from the end.
    request.AtBOF = 1;
    FIndex.GetRecord(Session, request, 0, nullptr);
    EXPECT_EQ(request.Result, nrFound);
    EXPECT_EQ(request.RecordID.PageNo, 1);
    // Found values are returned in the request's buffer, here checked by the low byte of the
    // integer.
    EXPECT_EQ(TIntRecord(10).Bytes[1], FBuffer[1]);

    request = Request(grmPrior, -1);
    request.AtEOF = 1;
    FIndex.GetRecord(Session, request, 0, nullptr);
    EXPECT_EQ(request.RecordID.PageNo, 0);

    // Record 0 has the highest value, so the step runs off the end: the result says so and exactly
    // one of the two flags is set.
    request = Request(grmNext, 0);
    FIndex.GetRecord(Session, request, 0, nullptr);
    EXPECT_EQ(request.Result, nrEOF);
    EXPECT_EQ(request.AtEOF, 1);
    EXPECT_EQ(request.AtBOF, 0);

    request = Request(grmPrior, 1);
    FIndex.GetRecord(Session, request, 0, nullptr);
    EXPECT_EQ(request.Result, nrBOF);
    EXPECT_EQ(request.AtBOF, 1);

    request = Request(grmCurrent, 1);
    EXPECT_EQ(NativeErrorOf([&] { FIndex.GetRecord(Session, request, 0, nullptr); }), 20053);

    // A record without an entry is not found; after its loss the neighbours are found by its values.
    FSource.Values.push_back(15);
    // Record 3 with value 15 is in the source but was not put into the index, so a plain step has
    // no entry to start from.
    request = Request(grmNext, 3);
    FIndex.GetRecord(Session, request, 0, nullptr);
    EXPECT_EQ(request.Result, nrNotFound);
    request = Request(grmNext, 3);
    // Goes by the value 15 alone: the next entry above it is record 2 with 20, and the one below
    // is record 1 with 10.
    FIndex.GetRecordAfterLoss(Session, request, 0, nullptr);
    EXPECT_EQ(request.RecordID.PageNo, 2);
    request = Request(grmPrior, 3);
    FIndex.GetRecordAfterLoss(Session, request, 0, nullptr);
    EXPECT_EQ(request.RecordID.PageNo, 1);
}

TEST_F(TRecordIndexTest, CachedPositionServesTheNextStepOfTheSameGeneration) {
    Fill({1, 2, 3, 4});
    TOAKIndexPositionCache cache;
    TOAKNavigationRequest request = Request(grmNext, 0);
    // The 5 is the generation of the index as the caller counts it. The step leaves its new
    // position in the cache under that number.
    FIndex.GetRecord(Session, request, 5, &cache);
    EXPECT_EQ(request.RecordID.PageNo, 1);
    EXPECT_EQ(cache.RecordID.PageNo, 1);
    EXPECT_EQ(cache.Generation, 5u);
    // Values that match no entry: a search for record 1 fails, so only the cached position finds the step.
    const auto misleading = [&](int32_t recordNo) {
        TOAKNavigationRequest step = Request(grmNext, recordNo);
        std::memcpy(FBuffer, TIntRecord(99).Bytes, 5);
        return step;
    };
    request = misleading(1);
    FIndex.GetRecord(Session, request, 5, &cache);
    EXPECT_EQ(request.Result, nrFound);
    EXPECT_EQ(request.RecordID.PageNo, 2);
    // Another generation searches again.
    request = misleading(2);
    // A changed generation means that the tree may have changed, so the cached position is not
    // used; the search by the wrong value 99 then finds nothing, which proves it.
    FIndex.GetRecord(Session, request, 6, &cache);
    EXPECT_EQ(request.Result, nrNotFound);
    // So does a position whose entry no longer holds the record, in the same generation.
    request = Request(grmNext, 1);
    FIndex.GetRecord(Session, request, 6, &cache);
    ASSERT_EQ(request.RecordID.PageNo, 2);
    // Entry 0 belongs to record 0, not to record 2 that the cache names. The position has to be
    // checked against the record ID before it is used, even when the generation fits.
    cache.KeyPath.Deepest().EntryNo = 0;
    request = misleading(2);
    FIndex.GetRecord(Session, request, 6, &cache);
    EXPECT_EQ(request.Result, nrNotFound);
}

// A step takes the leaf the last step left again only while no page has moved: a leaf dropped from the cache in
// between is got again, not read where it was.
TEST_F(TRecordIndexTest, CachedLeafIsGotAgainOnceDropped) {
    Fill({1, 2, 3, 4});
    TOAKIndexPositionCache cache;
    TOAKNavigationRequest request = Request(grmNext, 0);
    FIndex.GetRecord(Session, request, 5, &cache);
    // A second step, after which the leaf is expected to be remembered as well as the path.
    request = Request(grmNext, 1);
    FIndex.GetRecord(Session, request, 5, &cache);
    ASSERT_EQ(request.RecordID.PageNo, 2);
    ASSERT_NE(cache.Leaf, nullptr);
    const int32_t leafNo = cache.KeyPath.Deepest().PageNo;
    // Kept while nothing moved: the same page serves the next step.
    request = Request(grmNext, 2);
    FIndex.GetRecord(Session, request, 5, &cache);
    EXPECT_EQ(request.RecordID.PageNo, 3);
    ASSERT_TRUE(FManager.IsCached(leafNo));
    // Takes the page out of the manager's cache while the position cache still holds its address.
    // The next step must get the leaf again by its number instead of following the old pointer.
    FManager.DropCachedPage(leafNo);
    ASSERT_FALSE(FManager.IsCached(leafNo));
    request = Request(grmPrior, 3);
    FIndex.GetRecord(Session, request, 5, &cache);
    EXPECT_EQ(request.Result, nrFound);
    EXPECT_EQ(request.RecordID.PageNo, 2);
}

TEST_F(TRecordIndexTest, RecordNumbers) {
    std::vector<int32_t> values;
    // 37 and 500 have no common factor, so the 2000 values hold each number from 0 to 499 four
    // times, scattered over the record numbers.
    for (int32_t i = 0; i < 2000; ++i) values.push_back((i * 37) % 500);
    Fill(values);
    std::vector<int32_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    // Stable, so equal values stay in record order, which is how the index orders them by ID.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return values[a] < values[b]; });
    for (size_t k = 0; k < order.size(); k += 97) {
        const int32_t id = order[k];
        EXPECT_EQ(FIndex.GetRecNo(Session, {id, 0}, TIntRecord(values[static_cast<size_t>(id)]).Bytes),
                  static_cast<int64_t>(k + 1));
        TOAKRecordID found;
        FIndex.SetRecNo(Session, found, static_cast<int64_t>(k + 1));
        EXPECT_EQ(found.PageNo, id);
    }
    // The value 3 exists, but no entry has this record ID, so the answer is -1 and not the number
    // of a neighbour.
    EXPECT_EQ(FIndex.GetRecNo(Session, {5000, 0}, TIntRecord(3).Bytes), -1);
    TOAKRecordID id;
    // One past the last of 2000 records. An emptied index is reported with a different code, even
    // for number 1.
    EXPECT_EQ(NativeErrorOf([&] { FIndex.SetRecNo(Session, id, 2001); }), 20075);
    FIndex.EmptyIndex(Session);
    EXPECT_EQ(NativeErrorOf([&] { FIndex.SetRecNo(Session, id, 1); }), 20074);
}

TEST_F(TRecordIndexTest, RangeScanAndEstimate) {
    std::vector<int32_t> values;
    // Each value from 0 to 99 occurs 30 times, so the range from 20 to 29 holds 300 entries.
    for (int32_t i = 0; i < 3000; ++i) values.push_back(i % 100);
    Fill(values);
    const TIntRecord low(20), high(29), equal(42);
    struct {
        TOAKIndexCondition Start;
        const TOAKIndexCondition* End;
        bool Forward;
        int32_t ExpectedCount;
        int32_t ExpectedFirst;
    } cases[] = {
        {{5, low.Bytes, 1, false}, nullptr, true, 0, 0},
        {{1, equal.Bytes, 1, false}, nullptr, true, 30, 42},
        {{1, equal.Bytes, 1, false}, nullptr, false, 30, 42},
    };
    const TOAKIndexCondition upper{4, high.Bytes, 1, false};
    // Filled in after the array, because the end condition is declared below it. The two equality
    // scans keep a null end and must stop at the end of their run by themselves, in either
    // direction.
    cases[0].End = &upper;
    cases[0].ExpectedCount = 300;
    cases[0].ExpectedFirst = 20;
    for (auto& c : cases) {
        auto state = FIndex.CreateSearchState();
        TOAKRecordID id;
        int32_t count = 0;
        int32_t first = -1;
        for (bool more = FIndex.SearchNext(Session, state.get(), id, nullptr, true, c.End, &c.Start, c.Forward); more;
             more = FIndex.SearchNext(Session, state.get(), id, nullptr, false, c.End, &c.Start, c.Forward)) {
            if (count++ == 0) first = values[static_cast<size_t>(id.PageNo)];
        }
        EXPECT_EQ(count, c.ExpectedCount);
        EXPECT_EQ(first, c.ExpectedFirst);
        // A state that has reached its end is used up: starting over with it raises 20078, and a
        // new scan needs a new state.
        EXPECT_EQ(NativeErrorOf(
                      [&] { FIndex.SearchNext(Session, state.get(), id, nullptr, true, c.End, &c.Start, c.Forward); }),
                  20078);
    }
    const TOAKIndexCondition lower{5, low.Bytes, 1, false};
    const int64_t estimate = FIndex.EstimateRangeCount(Session, upper, lower, 3000);
    // An estimate from the positions' places in the tree, not a count: leaves differ in fill.
    EXPECT_GT(estimate, 150);
    EXPECT_LT(estimate, 450);
    const TIntRecord beyond(500);
    const TOAKIndexCondition none{5, beyond.Bytes, 1, false};
    // No entry is at least 500 and at most 29. The two conditions come in the other order than in
    // the call above; their operators tell which end each one is.
    EXPECT_EQ(FIndex.EstimateRangeCount(Session, none, upper, 3000), 0);
    const TIntRecord all(1000);
    const TOAKIndexCondition everything{4, all.Bytes, 1, false};
    const TIntRecord nothing(-1);
    const TOAKIndexCondition fromStart{5, nothing.Bytes, 1, false};
    EXPECT_LE(FIndex.EstimateRangeCount(Session, fromStart, everything, 3000), 3000);
    // The range covers all 3000 entries, so the estimate may fall a little short but must not go
    // above the count given to it.
    EXPECT_GE(FIndex.EstimateRangeCount(Session, fromStart, everything, 3000), 2900);
}

TEST_F(TRecordIndexTest, AnEqualitysEstimatePlacesItsWalkOnExactlyTheEqualEntries) {
    // A key repeated over several leaves, keys met once, keys met 36 times; keys absent below, between and above.
    std::vector<int32_t> values;
    // The first 900 entries share key 7, the next 300 have one key each from 900 to 1199, and the
    // remaining 1800 are spread over 50 keys from 2000 on, 36 each.
    for (int32_t i = 0; i < 3000; ++i) values.push_back(i < 900 ? 7 : i < 1200 ? i : 2000 + i % 50);
    Fill(values);
    for (int32_t key : {7, 900, 950, 1199, 2000, 2049, -5, 8, 1500, 100000}) {
        const TIntRecord record(key);
        const TOAKIndexCondition equal{1, record.Bytes, 1, false};
        auto state = FIndex.CreateSearchState();
        // Handing over the state lets the estimate leave the position it found there, so the scan
        // below starts from it. The same condition serves as both ends of the range.
        const int64_t estimate = FIndex.EstimateRangeCount(Session, equal, equal, 3000, state.get());
        const auto expected = std::count(values.begin(), values.end(), key);
        int64_t walked = 0;
        TOAKRecordID id;
        for (bool more = FIndex.SearchNext(Session, state.get(), id, nullptr, true, nullptr, &equal, true); more;
             more = FIndex.SearchNext(Session, state.get(), id, nullptr, false, nullptr, &equal, true)) {
            EXPECT_EQ(values[static_cast<size_t>(id.PageNo)], key);
            ++walked;
        }
        EXPECT_EQ(walked, expected) << key;
        // For an absent key the estimate has to be exactly 0; for the others it is free, as long
        // as the walk meets the right entries.
        if (expected == 0) {
            EXPECT_EQ(estimate, 0) << key;
        }
    }
}

TEST_F(TRecordIndexTest, UniquenessAndKeyUpdates) {
    Fill({1, 2, 3});
    // The value 2 is already there, but an index that is not marked unique has nothing to refuse.
    EXPECT_TRUE(FIndex.IsKeyUnique(Session, TIntRecord(2).Bytes));
    FIndex.SetUnique(true);
    EXPECT_FALSE(FIndex.IsKeyUnique(Session, TIntRecord(2).Bytes));
    EXPECT_TRUE(FIndex.IsKeyUnique(Session, TIntRecord(4).Bytes));
    // Old and new values are the same, so the entry that would clash is the record's own. Changing
    // 1 to 2 meets another record's entry and is refused.
    EXPECT_TRUE(FIndex.IsKeyUniqueForUpdate(Session, TIntRecord(2).Bytes, TIntRecord(2).Bytes));
    EXPECT_FALSE(FIndex.IsKeyUniqueForUpdate(Session, TIntRecord(1).Bytes, TIntRecord(2).Bytes));

    // Equal values: neither phase touches the tree, so a missing entry goes unnoticed.
    FIndex.UpdateKey(Session, TIntRecord(9).Bytes, TIntRecord(9).Bytes, {1, 0}, true);
    EXPECT_EQ(NativeErrorOf([&] {
                  // The values differ this time, so the first phase looks for the old entry, and
                  // record 1 has none with value 9.
                  FIndex.UpdateKey(Session, TIntRecord(9).Bytes, TIntRecord(8).Bytes, {1, 0}, true);
              }),
              20250);
    // An update runs in two phases, true before the record is changed and false after it, with the
    // source switched in between so that it matches the entry each phase handles.
    FIndex.UpdateKey(Session, TIntRecord(2).Bytes, TIntRecord(7).Bytes, {1, 0}, true);
    FSource.Values[1] = 7;
    FIndex.UpdateKey(Session, TIntRecord(2).Bytes, TIntRecord(7).Bytes, {1, 0}, false);
    // The values are now 1, 3 and 7, so the changed record is the third. Its old entry is gone,
    // and deleting it raises 20027.
    EXPECT_EQ(FIndex.GetRecNo(Session, {1, 0}, TIntRecord(7).Bytes), 3);
    EXPECT_EQ(NativeErrorOf([&] { FIndex.DeleteKey(Session, TIntRecord(2).Bytes, {1, 0}); }), 20027);
    FIndex.CheckIntegrity(Session);
}

TEST(OAKPageIndex, CountsPerPage) {
    TOAKMemoryPageManager manager;
    TOAKBTreeRecordPageIndex index(&manager);
    index.SetMaxRecordsPerPage(3);
    EXPECT_EQ(NativeErrorOf([&] { index.AddRecords(Session, 5, 1); }), 20118);
    index.CreateTree(Session);
    // Enters the even page numbers from 2 to 1200 with two records each, enough to need more than
    // one leaf to be worth checking later.
    for (int32_t page = 1; page <= 600; ++page) index.AddRecords(Session, page * 2, 2);
    index.AddRecords(Session, 4, 1);
    // Page 4 already holds the maximum of three. The refused call must leave its count alone, as
    // the next line checks.
    EXPECT_EQ(NativeErrorOf([&] { index.AddRecords(Session, 4, 1); }), 20106);
    EXPECT_EQ(index.GetCount(Session, 4), 3);
    // An unknown page gives -1, which keeps it apart from a count.
    EXPECT_EQ(index.GetCount(Session, 5), -1);
    int32_t page = -1;
    ASSERT_TRUE(index.FindPageWithRoom(Session, 1, page));
    // All pages but 4 have room for one more record; the last one is expected, not the first.
    EXPECT_EQ(page, 1200);
    int32_t at = -1;
    // Counted from 0: page 2 holds records 0 and 1 and page 4 holds 2 to 4, so record 3 is at
    // place 1 of page 4.
    index.FindByRecNo(Session, 3, page, at);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(at, 1);
    int64_t first = 0;
    // Five records lie before page 6, two in page 2 and three in page 4. With the base of 1 given
    // last, its first record is number 6.
    index.GetRecNoBase(Session, 6, first, 1);
    EXPECT_EQ(first, 6);
    index.CheckRecordCount(Session, 1201);
    EXPECT_EQ(NativeErrorOf([&] { index.CheckRecordCount(Session, 7); }), 20292);
    // Each call with -1 takes one record away. When the second one brings the count to zero the
    // page leaves the index, so its count reads -1 and a third removal raises 20111.
    index.RemoveRecords(Session, 2, -1);
    index.RemoveRecords(Session, 2, -1);
    EXPECT_EQ(index.GetCount(Session, 2), -1);
    EXPECT_EQ(NativeErrorOf([&] { index.RemoveRecords(Session, 2, -1); }), 20111);
    ASSERT_TRUE(index.FirstPage(Session, page));
    EXPECT_EQ(page, 4);
    int32_t next = -1;
    ASSERT_TRUE(index.NextPage(Session, 4, next));
    EXPECT_EQ(next, 6);
    EXPECT_FALSE(index.PriorPage(Session, 4, next));
    EXPECT_EQ(NativeErrorOf([&] { index.FindByRecNo(Session, 5000, page, at); }), 20113);
    index.CheckIntegrity(Session);

    TOAKBTreeBlobPageIndex blobs(&manager);
    blobs.CreateTree(Session);
    // Here the numbers are used bytes and not records, but the rules are the same: an amount that
    // is too large is refused, and a page with nothing left drops out.
    blobs.AddUsed(Session, 9, 4000);
    EXPECT_EQ(NativeErrorOf([&] { blobs.AddUsed(Session, 9, 100); }), 20106);
    blobs.RemoveUsed(Session, 9, 1000);
    EXPECT_EQ(blobs.GetCount(Session, 9), 3000);
    blobs.RemoveUsed(Session, 9, 3000);
    EXPECT_EQ(blobs.GetCount(Session, 9), -1);
}

TEST(OAKBTree, ScatteredTextKeysWalkInCollationOrder) {
    // Records: null bitmap, then STRING(31) (field 0, offset 1, 32 bytes). Values cover nulls, empty texts, case
    // and accent variants, symbols, and a text filling the whole field without a terminator.
    constexpr int32_t width = 32;
    constexpr int32_t count = 20000;
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> record(1 + width, 0);
        char text[64];
        // 7919 shares no factor with 20000, so this visits each number below the count once in a
        // scattered order, and keys do not arrive sorted.
        const int32_t scattered = (i * 7919) % count;
        switch (i % 7) {
            case 0: std::snprintf(text, sizeof text, "Activity %07d", scattered); break;
            case 1: std::snprintf(text, sizeof text, "activity %d", scattered % 50); break;
            case 2: std::snprintf(text, sizeof text, "ACTIVITY %07d", scattered); break;
            case 3: std::snprintf(text, sizeof text, "Activit\xe9 %d-%d", scattered % 13, scattered); break;
            case 4: std::snprintf(text, sizeof text, "%s", i % 3 ? "" : "co-op"); break;
            // Prints exactly 32 digits, which fill the field and leave no room for a terminator.
            case 5: std::snprintf(text, sizeof text, "%032d", scattered); break;
            default: std::snprintf(text, sizeof text, "Activity %07d", (i * 31) % count); break;
        }
        std::memcpy(&record[1], text, std::min<size_t>(std::strlen(text), width));
        // Bytes behind a terminator are left over from a longer value and take no part in the order.
        if (i % 7 == 4) std::memcpy(&record[1 + std::strlen(text) + 1], "left over", 9);
        // Null records keep their text, so an order that looks at the bytes of a null value goes
        // wrong here.
        if (i % 97 == 0) record[0] = 1;
        records.push_back(std::move(record));
    }
    for (bool caseInsensitive : {false, true}) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(std::string(caseInsensitive ? "case-insensitive" : "case-sensitive") +
                         (descending ? " descending" : " ascending"));
            TOAKMemoryPageManager manager;
            TOAKRecordKeyRef keyRef;
            keyRef.AddColumn({1, 0, bftString, width, 0, descending, caseInsensitive});
            TOAKBTree tree(&manager, &keyRef);
            tree.CreateTree(Session);
            InsertRecordKeys(tree, keyRef, records);
            // Makes sure that the walk below crosses leaves under several nodes and not just a
            // single parent.
            EXPECT_GE(tree.GetDepth(Session), 3);
            const std::vector<int32_t> walked = RecordPagesInKeyOrder(tree);
            // The sorted copy: nulls first, texts by the collation, equal keys by record ID.
            const uint32_t flags = SORT_STRINGSORT | (caseInsensitive ? NORM_IGNORECASE : 0);
            const auto order = [&](int32_t x, int32_t y) {
                const uint8_t* a = records[static_cast<size_t>(x)].data();
                const uint8_t* b = records[static_cast<size_t>(y)].data();
                int c = 0;
                if (a[0] || b[0]) {
                    // The null record comes first because its 1 is subtracted; two nulls give 0
                    // and fall to the record ID.
                    c = int(b[0]) - int(a[0]);
                } else {
                    const auto* textA = reinterpret_cast<const char*>(a + 1);
                    const auto* textB = reinterpret_cast<const char*>(b + 1);
                    // The width limits both lengths because some texts have no terminator.
                    // Subtracting 2, the system's value for equal, gives the sign.
                    c = CompareStringA(0, flags, textA, static_cast<int>(strnlen(textA, width)), textB,
                                       static_cast<int>(strnlen(textB, width))) -
                        2;
                }
                // Turns the values and the nulls round, but not the tie below: equal keys follow
                // rising record IDs in descending columns as well.
                if (descending) c = -c;
                return c != 0 ? c < 0 : x < y;
            };
            std::vector<int32_t> expected(count);
            for (int32_t i = 0; i < count; ++i) expected[static_cast<size_t>(i)] = i;
            std::sort(expected.begin(), expected.end(), order);
            ASSERT_EQ(walked, expected);
            ASSERT_NO_THROW(tree.CheckIntegrity(Session));
        }
    }
}

// A stored value of the given type made from v, so that signs, widths and both halves of a stamp take part.
std::vector<uint8_t> TypedKeyValue(uint8_t type, int64_t v) {
    // Returns the value's bytes as they lie in memory, which is how they are put into the record.
    const auto bytesOf = [](const auto& value) {
        std::vector<uint8_t> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    switch (type) {
        case bftShortInt: return bytesOf(static_cast<int8_t>(v));
        // The factors spread v, between -200 and 200 in the caller, over more than one byte
        // without leaving the type: 200 * 97 is 19400, and 200 * 10000019 still fits a 32-bit
        // integer. The unsigned types wrap for negative v, which fills their upper half.
        case bftSmallInt: return bytesOf(static_cast<int16_t>(v * 97));
        case bftInteger:
        case bftDate: return bytesOf(static_cast<int32_t>(v * 10000019));
        case bftLargeInt: return bytesOf(v * 1000000000007);
        case bftByte: return bytesOf(static_cast<uint8_t>(v));
        case bftWord: return bytesOf(static_cast<uint16_t>(v * 97));
        case bftCardinal: return bytesOf(static_cast<uint32_t>(v * 10000019));
        case bftSingle: return bytesOf(static_cast<float>(v) * 0.37f);
        case bftFloat:
        case bftCurrency: return bytesOf(static_cast<double>(v) * 1e10);
        // Several values share a day: 7 to 13 all give day 1, so the time half has to decide among
        // them.
        case bftDateTime: return bytesOf(TOAKTimeStamp{static_cast<int32_t>(v / 7), static_cast<int32_t>(v * 1234567)});
        // Gives 0, 1, 2 and, from negative v, words near 65535; the nonzero ones all mean true and
        // must tie.
        default: return bytesOf(static_cast<uint16_t>(v % 3));
    }
}

TEST(OAKBTree, ScatteredTypedKeysWalkInValueOrder) {
    // Records: null bitmap, then the typed field 0, then INTEGER field 1 that orders ties of field 0.
    struct TCase {
        uint8_t Type;
        const char* Name;
    };
    const TCase cases[] = {{bftShortInt, "shortint"}, {bftSmallInt, "smallint"}, {bftInteger, "integer"},
                           {bftLargeInt, "largeint"}, {bftByte, "byte"},         {bftWord, "word"},
                           {bftCardinal, "cardinal"}, {bftSingle, "single"},     {bftFloat, "float"},
                           {bftCurrency, "currency"}, {bftDate, "date"},         {bftDateTime, "datetime"},
                           {bftLogical, "logical"}};
    constexpr int32_t count = 3000;
    for (const TCase& test : cases) {
        const int32_t size = static_cast<int32_t>(TypedKeyValue(test.Type, 0).size());
        std::vector<std::vector<uint8_t>> records;
        for (int32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> record(static_cast<size_t>(1 + size + 4), 0);
            // Runs through the 401 values from -200 to 200, so 3000 records meet each one about
            // seven times and the second column gets ties to settle.
            const int64_t v = (i * 7919) % 401 - 200;
            const std::vector<uint8_t> value = TypedKeyValue(test.Type, v);
            std::memcpy(&record[1], value.data(), value.size());
            const int32_t second = (i * 31) % 17 - 8;
            std::memcpy(&record[static_cast<size_t>(1 + size)], &second, 4);
            // The two null bits are set at different intervals, so records occur with either field
            // null, with both and with neither.
            if (i % 23 == 0) record[0] |= 1;
            if (i % 29 == 0) record[0] |= 2;
            records.push_back(std::move(record));
        }
        for (bool descending : {false, true}) {
            SCOPED_TRACE(std::string(test.Name) + (descending ? " descending" : " ascending"));
            TOAKMemoryPageManager manager;
            TOAKRecordKeyRef keyRef;
            keyRef.AddColumn({1, 0, test.Type, size, 0, descending, false});
            keyRef.AddColumn({1 + size, 1, bftInteger, 4, 0, false, false});
            TOAKBTree tree(&manager, &keyRef);
            tree.CreateTree(Session);
            InsertRecordKeys(tree, keyRef, records);
            EXPECT_GE(tree.GetDepth(Session), 2);
            // The sorted copy orders by the engine's general value comparison, nulls first.
            const auto order = [&](int32_t x, int32_t y) {
                const uint8_t* a = records[static_cast<size_t>(x)].data();
                const uint8_t* b = records[static_cast<size_t>(y)].data();
                // The tree's order for packed keys is held against the comparison used for values
                // elsewhere. Length -1 sets no limit, and the last arguments matter for text
                // alone.
                int32_t c = CompareBuffersInt(a + 1, b + 1, test.Type, test.Type, a[0] & 1, b[0] & 1, -1, false, 0);
                // Applies to the first column and its nulls; the second is always ascending in
                // this test.
                if (descending) c = -c;
                if (c == 0)
                    c = CompareBuffersInt(a + 1 + size, b + 1 + size, bftInteger, bftInteger, a[0] & 2, b[0] & 2, -1,
                                          false, 0);
                return c != 0 ? c < 0 : x < y;
            };
            std::vector<int32_t> expected(count);
            for (int32_t i = 0; i < count; ++i) expected[static_cast<size_t>(i)] = i;
            std::sort(expected.begin(), expected.end(), order);
            ASSERT_EQ(RecordPagesInKeyOrder(tree), expected);
        }
    }
}

// A walk stands on one page number between its steps while pages join and leave the index around it, leaves
// split and merge, and freed leaves keep their old entries (as memory pages do); every step and every count read,
// from the remembered leaf position or by a seek, gives what the index holds now.
TEST(OAKPageIndex, RememberedPositionFollowsEveryChangeOfTheTree) {
    TOAKMemoryPageManager manager;
    TOAKBTreeRecordPageIndex index(&manager);
    // Switches on the remembered leaf position that this test is about; without it the steps would
    // not go through the shortcut.
    index.SetKeepPosition(true);
    index.SetMaxRecordsPerPage(50);
    index.CreateTree(Session);
    std::map<int32_t, int32_t> model;
    // Index and model change together. The model's entry appears with its first records, as a page
    // enters the index with its first ones.
    auto add = [&](int32_t page, int32_t n) {
        index.AddRecords(Session, page, n);
        model[page] += n;
    };
    auto remove = [&](int32_t page) {
        // A count of 0 takes the whole page out, whatever it holds, unlike the -1 below that
        // removes a single record.
        index.RemoveRecords(Session, page, 0);
        model.erase(page);
    };
    for (int32_t page = 0; page < 6000; page += 2) add(page, 1);
    std::mt19937 random(1213);
    int32_t at = 0;
    bool forward = true;
    for (int32_t round = 0; round < 40000; ++round) {
        // Changes fall near the walk, where they move its leaf about.
        const int32_t near = std::max(0, at + static_cast<int32_t>(random() % 300) - 150);
        const auto present = model.lower_bound(near);
        // Eight of the twelve draws change something or turn the walk round, and the other four
        // take a step, so several changes often fall between two steps.
        switch (random() % 12) {
            case 0:
                if (!model.count(near)) add(near, 1);
                break;
            case 1:
                if (present != model.end()) remove(present->first);
                break;
            case 2:
                // A run of pages leaves: leaves underflow and merge, their pages are freed.
                for (int32_t k = 0, n = static_cast<int32_t>(random() % 200); k < n && !model.empty(); ++k) {
                    // Looked up anew each time because the previous round erased the page it stood
                    // on.
                    const auto it = model.lower_bound(near);
                    if (it == model.end()) break;
                    remove(it->first);
                }
                break;
            case 3:
                // A run of pages joins: leaves split.
                for (int32_t k = 0, n = static_cast<int32_t>(random() % 200); k < n; ++k)
                    if (!model.count(near + k)) add(near + k, 1 + static_cast<int32_t>(random() % 3));
                break;
            case 4:
                // Stays below the maximum of 50, which AddRecords would refuse to pass. The
                // removal below likewise needs more than one record, so that the page itself
                // stays.
                if (model.count(at) && model[at] < 50) add(at, 1);
                break;
            case 5:
                if (model.count(at) && model[at] > 1) {
                    index.RemoveRecords(Session, at, -1);
                    --model[at];
                }
                break;
            case 6:
                if (random() % 40 == 0) {
                    // Emptied and filled again: the page numbers come back in other leaves.
                    index.EmptyTree(Session);
                    model.clear();
                    for (int32_t page = 1; page < 5000; page += 3) add(page, 2);
                }
                manager.ApplyChanges(Session);
                break;
            case 7: forward = !forward; break;
            default: {
                int32_t found = -1;
                // The page at which the walk stands may have been removed since the last step. The
                // step must still find the nearest page above or below its number.
                const bool stepped = forward ? index.NextPage(Session, at, found) : index.PriorPage(Session, at, found);
                // The first page above for a step forward. For a step back the first page not
                // below is found, and the one before it is the answer, if there is one.
                auto expected = forward ? model.upper_bound(at) : model.lower_bound(at);
                const bool exists = forward ? expected != model.end() : expected != model.begin();
                if (!forward && exists) --expected;
                ASSERT_EQ(exists, stepped) << "round " << round << " from " << at;
                if (stepped) {
                    ASSERT_EQ(expected->first, found) << "round " << round << " from " << at;
                    at = found;
                } else if (!model.empty()) {
                    // The walk ran off its end and starts over from the other side in the same
                    // direction.
                    ASSERT_TRUE(forward ? index.FirstPage(Session, at) : index.LastPage(Session, at));
                    ASSERT_EQ(forward ? model.begin()->first : model.rbegin()->first, at);
                }
                break;
            }
        }
        const auto count = model.find(at);
        // Read after each round, also when the page is gone, so a remembered position that still
        // shows an old entry is caught at once.
        ASSERT_EQ(count == model.end() ? -1 : count->second, index.GetCount(Session, at)) << "round " << round;
        // Puts the current page back so that the walk has something to stand on in the next round.
        if (model.empty()) add(at, 1);
    }
    int64_t total = 0;
    for (const auto& entry : model) total += entry.second;
    index.CheckRecordCount(Session, total);
    index.CheckIntegrity(Session);
}

TEST(OAKBTree, DamagedTextKeysCompareWithinTheirWidth) {
    // Keys read from a damaged page may fill their text column without a terminator; each key sits in a block of
    // exactly its size, so a read past the column shows up under the address checker.
    for (bool caseInsensitive : {false, true}) {
        TOAKRecordKeyRef keyRef;
        keyRef.AddColumn({1, 0, bftString, 8, 0, false, caseInsensitive});
        const size_t size = static_cast<size_t>(keyRef.GetKeySize());
        auto a = std::make_unique<uint8_t[]>(size);
        auto b = std::make_unique<uint8_t[]>(size);
        // Fills the blocks completely, terminator place included, as damage to a page might.
        std::memset(a.get(), 'K', size);
        std::memset(b.get(), 'K', size);
        // Byte 0 is the null byte and has to be cleared, or the texts would not be compared as
        // values.
        a[0] = b[0] = 0;
        EXPECT_EQ(keyRef.CompareKeys(a.get(), b.get(), nullptr, nullptr, Session, false), 0);
        // The last byte of the column still counts: a comparison that took it for a terminator and
        // skipped it would call the keys equal.
        b[size - 1] = 'L';
        EXPECT_LT(keyRef.CompareKeys(a.get(), b.get(), nullptr, nullptr, Session, false), 0);
        EXPECT_GT(keyRef.CompareData(b.get(), a.get()), 0);
    }
}

}  // namespace
