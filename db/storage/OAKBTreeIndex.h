// Indexes on B-trees: the record index (one leaf entry of key and record ID per record, serving every
// index-ordered operation of a table) and the page-number indexes that map a page number to a 16-bit count
// (records held by a record page, bytes used in a BLOB page).
//
// Ownership: an index owns its key reference and tree object; the pages belong to the page manager, the
// records to the record source; positions and search states belong to their callers. Nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKBTree.h"

// Directions of a navigation request; its results are the cursor's nrFound, nrBOF, nrEOF and nrNotFound.
inline constexpr uint8_t grmCurrent = 0;
inline constexpr uint8_t grmNext = 1;
inline constexpr uint8_t grmPrior = 2;

struct TOAKNavigationRequest {
    uint8_t Direction = grmCurrent;
    int32_t IndexID = -1;
    TOAKRecordID RecordID;
    // Receives the record found; holds the values of the cursor's record when the request is made.
    uint8_t* RecordBuffer = nullptr;
    uint8_t AtBOF = 0;
    uint8_t AtEOF = 0;
    // nrFound, nrBOF, nrEOF or nrNotFound.
    uint8_t Result = nrFound;
    // The only table columns the caller reads from the record buffer, when it has named them: a step along an
    // index whose key holds them all whole fills the buffer from the key (every other column null).
    const std::vector<int32_t>* ReadColumns = nullptr;
};

// A bound of an index search: "entry operator value" over the first KeyColumnCount index columns, the value
// given as a record buffer in the table's layout. Partial compares strings over the value's own length.
struct TOAKIndexCondition {
    int32_t Operator = 0;
    const uint8_t* Record = nullptr;
    int32_t KeyColumnCount = 0;
    bool Partial = false;
};

// The state of an index range scan.
struct TOAKIndexSearchState {
    uint8_t Direction = 1;
    uint8_t Started = 0;
    std::unique_ptr<TOAKKeyPath> EndPosition;
    TOAKKeyPath CurrentPosition;
    // The leaf page the search stands in (-1: none yet) and, once it takes a second entry there, the references
    // of all of the leaf's entries.
    int32_t LeafPageNo = -1;
    std::vector<uint8_t> LeafReferences;
    // Set by EstimateRangeCount: the start and end positions of the search were sought already (Placed), and
    // whether the range holds any entry (PlacedFound); the first step then starts there without seeking.
    bool Placed = false;
    bool PlacedFound = false;
};

class TOAKBaseIndexManager;
class TOAKRecordBitmap;

// The abstract index of a table: a private copy of its definition and the index manager that made it (not
// owned; nil for an index used on its own). The base only keeps the definition; its descendants store the keys.
class TOAKIndex {
public:
    explicit TOAKIndex(TOAKBaseIndexManager* indexManager) : FIndexManager(indexManager) {}
    virtual ~TOAKIndex() = default;
    TOAKIndex(const TOAKIndex&) = delete;
    TOAKIndex& operator=(const TOAKIndex&) = delete;

    // Takes a copy of the definition; descendants then create the index and index every existing record.
    virtual void CreateIndex(TOAKCursor*, const TOAKIndexDef& def) { FIndexDef.Assign(def); }
    virtual void DropIndex(uint32_t session) = 0;
    virtual void EmptyIndex(uint32_t session) = 0;
    // Takes a copy of the definition; descendants then attach to the existing index.
    virtual void OpenIndex(const TOAKIndexDef& def) { FIndexDef.Assign(def); }
    // Drops the index and creates it again from its own definition.
    virtual void RebuildIndex(TOAKCursor* cursor) = 0;
    virtual void GetRecord(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                           TOAKIndexPositionCache* cache) = 0;
    virtual void GetRecordAfterLoss(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                                    TOAKIndexPositionCache* cache) = 0;
    virtual bool FindRecordPosition(uint32_t session, const TOAKRecordID& id, TOAKKeyPath& position,
                                    const uint8_t* record) = 0;
    virtual int64_t GetRecNo(uint32_t session, const TOAKRecordID& id, const uint8_t* record) = 0;
    virtual void SetRecNo(uint32_t session, TOAKRecordID& id, int64_t recNo) = 0;
    // Clears from the bitmap every visible entry whose key (over columnCount columns) equals the previous
    // visible entry's, so that each key is visible once.
    virtual void ClearDuplicateKeys(uint32_t session, TOAKRecordBitmap* bitmap, int32_t columnCount) = 0;
    virtual int32_t CompareKeyWithRecord(const uint8_t* recordA, const uint8_t* recordB, int32_t columnCount) = 0;
    virtual int64_t EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a, const TOAKIndexCondition& b,
                                       int64_t total) = 0;
    virtual bool IsKeyUnique(uint32_t session, const uint8_t* record) = 0;
    virtual bool IsKeyUniqueForUpdate(uint32_t session, const uint8_t* oldRecord, const uint8_t* record) = 0;
    virtual void InsertKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) = 0;
    virtual void DeleteKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) = 0;
    virtual void UpdateKey(uint32_t session, const uint8_t* oldRecord, const uint8_t* record, const TOAKRecordID& id,
                           bool removeOld) = 0;
    virtual int32_t GetKeysPerPage() const = 0;

    const TOAKIndexDef& GetIndexDef() const { return FIndexDef; }
    TOAKBaseIndexManager* GetIndexManager() const { return FIndexManager; }

protected:
    TOAKIndexDef FIndexDef;
    TOAKBaseIndexManager* FIndexManager;
};

class TOAKBTreeRecordIndex : public TOAKIndex {
public:
    // The record source reads records for navigation and for comparisons of truncated keys; the index manager
    // (optional) gives CreateIndex the table's records to index.
    TOAKBTreeRecordIndex(TOAKPageManager* pageManager, TOAKIndexRecordSource* records,
                         TOAKBaseIndexManager* indexManager = nullptr);

    // Columns are added to the key reference before the tree is created or opened.
    TOAKRecordKeyRef& GetKeyRef() { return FKeyRef; }
    int32_t GetIndexID() const { return FIndexID; }
    void SetIndexID(int32_t value) { FIndexID = value; }
    void SetUnique(bool value) { FUnique = value; }
    void SetPrimary(bool value) { FPrimary = value; }
    int32_t GetRootPage() const { return FTree.GetRoot(); }

    // A new empty tree; answers its root page.
    int32_t CreateIndex(uint32_t session);
    // CreateIndex gathers the entries of count records and loads them at once (rather than inserting some).
    bool GathersAtOnce(int64_t count) const;
    // A new tree holding the key of every record of the table, read for the cursor's session (-2 without a
    // cursor); the definition copy then carries the root page. Without an index manager the tree stays empty.
    void CreateIndex(TOAKCursor* cursor, const TOAKIndexDef& def) override;
    void OpenIndex(int32_t rootPage) { FTree.SetRoot(rootPage); }
    void OpenIndex(const TOAKIndexDef& def) override;
    void RebuildIndex(TOAKCursor* cursor) override;
    void DropIndex(uint32_t session) override;
    void EmptyIndex(uint32_t session) override;

    void GetRecord(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                   TOAKIndexPositionCache* cache) override;
    void GetRecordAfterLoss(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                            TOAKIndexPositionCache* cache) override;
    bool FindRecordPosition(uint32_t session, const TOAKRecordID& id, TOAKKeyPath& position,
                            const uint8_t* record) override;
    static int32_t ComparePositions(const TOAKKeyPath* a, const TOAKKeyPath* b);
    // 1-based number of the record in index order; -1 when it has no entry.
    int64_t GetRecNo(uint32_t session, const TOAKRecordID& id, const uint8_t* record) override;
    void SetRecNo(uint32_t session, TOAKRecordID& id, int64_t recNo) override;
    // Positions in the bitmap are entry numbers in index order; 20076 "Pointer is nil" without a bitmap.
    void ClearDuplicateKeys(uint32_t session, TOAKRecordBitmap* bitmap, int32_t columnCount) override;

    std::unique_ptr<TOAKIndexSearchState> CreateSearchState() { return std::make_unique<TOAKIndexSearchState>(); }
    bool SearchNext(uint32_t session, TOAKIndexSearchState* state, TOAKRecordID& id, const uint8_t* record,
                    bool fromStart, const TOAKIndexCondition* endCondition, const TOAKIndexCondition* startCondition,
                    bool forward);
    int32_t CompareKeyWithRecord(const uint8_t* recordA, const uint8_t* recordB, int32_t columnCount) override;
    // -1 for lower bounds (operators 3 and 5), 1 for upper bounds (2 and 4), else 0.
    static int32_t GetConditionDirection(const TOAKIndexCondition& condition);
    int64_t EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a, const TOAKIndexCondition& b,
                               int64_t total) override;
    // The same, also placing placed (a state not yet started) for a forward search from the lower bound a to the
    // upper bound b, or over the one equality a when a and b are the same.
    int64_t EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a, const TOAKIndexCondition& b,
                               int64_t total, TOAKIndexSearchState* placed);
    bool IsKeyUnique(uint32_t session, const uint8_t* record) override;
    bool IsKeyUniqueForUpdate(uint32_t session, const uint8_t* oldRecord, const uint8_t* record) override;
    void InsertKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) override;
    void DeleteKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id) override;
    // Phase one (removeOld) deletes the old key, phase two inserts the new one; nothing when the values agree.
    void UpdateKey(uint32_t session, const uint8_t* oldRecord, const uint8_t* record, const TOAKRecordID& id,
                   bool removeOld) override;
    int32_t GetKeysPerPage() const override;
    void GetRecordIDAtPath(uint32_t session, const TOAKKeyPath& position, TOAKRecordID& id);
    // A next or prior step from the cached position to the neighbouring entry of the same leaf, its record filled
    // from the key, with the leaf read in place (not taken again) while no page has moved: the whole step, cache
    // updated, or false, nothing changed, where it needs the full path (another leaf, a key that lacks a column
    // read, a doubtful cache).
    bool StepOnLeaf(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation,
                    TOAKIndexPositionCache& cache);
    // Whether the keys hold every one of the columns, so that records read by them can be filled from the keys
    // (but for values cut short in a key).
    bool KeysHold(const std::vector<int32_t>& readColumns) {
        return KnowsRecordLayout() && RecordPlan(readColumns).Holds;
    }
    // Up to count such steps one after another from the record from, in the direction, as long as they stay on
    // the leaf: the i-th record filled at records + i * recordSize (recordSize 0: one record, in a buffer as large
    // as the table's records), its record ID in ids[i]. The bytes of a buffer past the record a key fills are
    // copied from model (of recordSize bytes), or left as they are without one.
    // Answers how many were taken, the cache standing on the last of them; 0, nothing changed, where StepOnLeaf
    // would not step.
    int32_t StepsOnLeaf(uint32_t session, uint8_t direction, const TOAKRecordID& from,
                        const std::vector<int32_t>& readColumns, uint64_t generation, TOAKIndexPositionCache& cache,
                        int32_t count, const uint8_t* model, uint8_t* records, size_t recordSize, TOAKRecordID* ids);
    void CheckIntegrity(uint32_t session) { FTree.CheckIntegrity(session); }

private:
    void CheckRoot(int32_t code) const;
    TOAKRecordID IDAt(uint32_t session, const TOAKKeyPath& path);
    // Places path by a condition's seek in the given direction.
    bool SeekCondition(uint32_t session, const TOAKIndexCondition& condition, bool forward, TOAKKeyPath& path);
    // The cached position of the navigation's record, when the cache holds it for this generation and the entry
    // there still is that record's. When the navigation's step stays on that leaf (and neighbour is given), path is
    // stepped already, neighbour receives the record ID found there and stepped is set.
    // The leaf is left open on the page of the kept position.
    bool CachedPosition(uint32_t session, const TOAKNavigationRequest& navigation, uint64_t generation,
                        const TOAKIndexPositionCache& cache, TOAKKeyPath& path, TOAKRecordID* neighbour, bool& stepped,
                        TOAKBTreePage& leaf);
    // leaf: the path's leaf page when the caller has it open.
    void Finish(uint32_t session, TOAKNavigationRequest& navigation, uint64_t generation, TOAKIndexPositionCache* cache,
                bool found, const TOAKKeyPath& path, const TOAKRecordID* foundID = nullptr,
                TOAKBTreePage* leaf = nullptr);
    // The record's key, in a buffer of this index that the next call overwrites.
    const uint8_t* KeyOf(const uint8_t* record);
    // Sorts the packed entries (key, record ID) into the tree's order and loads the empty tree with them; the
    // entries are used up.
    void LoadSorted(uint32_t session, std::vector<uint8_t>& entries);
    // The most entries, and bytes of entries, CreateIndex gathers before it loads them (their sort keys and
    // order take a few times as much again).
    static constexpr size_t kGatheredEntries = 1u << 20;
    static constexpr size_t kGatheredEntryBytes = 32u << 20;
    // Fills the navigation's record buffer from the key of the entry at path when the key holds every column the
    // navigation reads; false when it does not (or the page does not look like this index's leaf). open: the leaf
    // when the caller has it open.
    bool RecordFromEntry(uint32_t session, TOAKNavigationRequest& navigation, const TOAKKeyPath& path,
                         TOAKBTreePage* open);
    // Takes the record buffer's size and column count from the record source once; false when it cannot tell.
    bool KnowsRecordLayout();
    // The plan of filling records of the known layout with the columns fieldNos from keys.
    const TOAKKeyRecordPlan& RecordPlan(const std::vector<int32_t>& fieldNos);

    TOAKPageManager* FPageManager;
    TOAKIndexRecordSource* FRecords;
    TOAKRecordKeyRef FKeyRef;
    std::vector<uint8_t> FKey;
    // The record buffer's size and column count, taken when a record is first filled from a key (-1 before).
    int32_t FRecordSize = -1;
    int32_t FRecordColumnCount = -1;
    // How records are filled from keys for the columns last read, made again when they change (used, like the key
    // reference's own buffers, by one navigation at a time).
    TOAKKeyRecordPlan FRecordPlan;
    TOAKBTree FTree;
    int32_t FIndexID = -1;
    bool FUnique = false;
    bool FPrimary = false;
};

// Page number -> 16-bit count.
//
// Remembered positions: with SetKeepPosition on, the index keeps the leaf position (leaf page, entry) of the page
// number its last call ended on, and the latest such position in another leaf, and the next call about that page
// number (a walk's next step, the count update of the page being filled) or about another page number within
// such a leaf's first and last (the count update of the next page a run of deletes reaches, between steps that
// visit the table's first page) starts there instead of seeking from the root. The position serves only
// the session that left it, is forgotten by every change of the tree's shape made through this object, and is
// used only after the leaf, as the page now stands, shows the page number asked for at the entry used; a leaf
// reached through a sibling link must link back, and a step off a leaf with no sibling on that side ends the walk
// only when that leaf is the tree's edge. Any doubt falls back to the seek. The owner calls ForgetPosition
// whenever the pages may have changed other than through this object (a rollback, a commit, another process's
// change).
class TOAKBTreePageIndex {
public:
    explicit TOAKBTreePageIndex(TOAKPageManager* pageManager);
    virtual ~TOAKBTreePageIndex() = default;

    // May a page's count grow by n?
    virtual bool HasRoom(int32_t count, int32_t n) const = 0;

    int32_t GetRoot() const { return FTree.GetRoot(); }
    void SetRoot(int32_t pageNo) {
        ForgetPosition();
        FTree.SetRoot(pageNo);
    }
    void CreateTree(uint32_t session) {
        ForgetPosition();
        FTree.CreateTree(session);
    }
    void DropTree(uint32_t session) {
        ForgetPosition();
        FTree.FreePages(session, false);
    }
    void EmptyTree(uint32_t session) {
        ForgetPosition();
        FTree.FreePages(session, true);
    }
    void SetKeepPosition(bool value) {
        FKeepPosition = value;
        ForgetPosition();
    }
    void ForgetPosition() { FPositions[0].PageNo = FPositions[1].PageNo = -1; }

    // 20106 when HasRoom refuses, 20118 without a tree.
    void AddCount(uint32_t session, int32_t pageNo, int32_t n);
    // Sets the page's count; 0 removes its entry. 20110 without a tree, 20111 for an absent page, 20112 when
    // the count is already 0.
    void SetCountOf(uint32_t session, int32_t pageNo, int32_t newCount);
    bool FindPageWithRoom(uint32_t session, int32_t n, int32_t& pageNo);
    int32_t GetCount(uint32_t session, int32_t pageNo);
    bool FirstPage(uint32_t session, int32_t& pageNo);
    bool LastPage(uint32_t session, int32_t& pageNo);
    // The table's page after (before) pageNo in page order; pageNo itself may have left the table since a walk
    // stood on it (its last record deleted), and the walk goes on from its neighbour. 20104 (20105) without a tree.
    bool NextPage(uint32_t session, int32_t pageNo, int32_t& next);
    bool PriorPage(uint32_t session, int32_t pageNo, int32_t& prior);
    void FindByRecNo(uint32_t session, int64_t recNo, int32_t& pageNo, int32_t& index);
    void GetRecNoBase(uint32_t session, int32_t pageNo, int64_t& first, int32_t index);
    void CheckRecordCount(uint32_t session, int64_t expected);
    void CheckIntegrity(uint32_t session) { FTree.CheckIntegrity(session); }

protected:
    bool Locate(uint32_t session, int32_t pageNo, TOAKKeyPath& path);
    // The first page after (the last before) pageNo.
    bool SeekBeside(uint32_t session, int32_t pageNo, bool after, TOAKKeyPath& path);
    int32_t CountAt(uint32_t session, const TOAKKeyPath& path, int32_t* pageNo = nullptr);
    // Opens the leaf holding pageNo, from the remembered position or by a seek; false when pageNo has no entry.
    bool OpenEntry(uint32_t session, int32_t pageNo, TOAKBTreePage& leaf, int32_t& entry);
    // Opens a remembered leaf that holds pageNo, at the remembered entry or elsewhere, and makes its position, now
    // at pageNo's entry, the first; forgets a position that fails.
    bool OpenRemembered(uint32_t session, int32_t pageNo, TOAKBTreePage& leaf);
    // The neighbour of pageNo in page order reached from the remembered position (result), or end when pageNo is
    // the last (first) page; false when neither is known from there.
    bool StepFromRemembered(uint32_t session, int32_t pageNo, bool forward, int32_t& result, bool& end);
    // leaf: the leaf when the caller has it open, so that the next call may take it again without a lookup.
    void Remember(uint32_t session, int32_t leafPageNo, int32_t entry, int32_t pageNo,
                  const TOAKBTreePage* leaf = nullptr);
    void RememberPath(uint32_t session, const TOAKKeyPath& path, int32_t pageNo);

    TOAKPageManager* FPageManager;
    TOAKPageKeyRef FKeyRef;
    TOAKBTree FTree;

private:
    struct TPosition {
        uint32_t Session = 0;
        int32_t Leaf = -1;
        int32_t Entry = 0;
        // The page number expected at the entry; -1 when nothing is remembered.
        int32_t PageNo = -1;
        // The leaf page as it was held then and OAKPageMoves() at that time (see TOAKBTreePage::RetakePage).
        TOAKPage* Page = nullptr;
        uint64_t Moves = 0;
    };
    bool FKeepPosition = false;
    // The latest position first, then the latest in another leaf.
    TPosition FPositions[2];
};

class TOAKBTreeRecordPageIndex : public TOAKBTreePageIndex {
public:
    using TOAKBTreePageIndex::TOAKBTreePageIndex;
    bool HasRoom(int32_t count, int32_t) const override { return count < FMaxRecordsPerPage; }
    void SetMaxRecordsPerPage(int32_t value) { FMaxRecordsPerPage = value; }
    void AddRecords(uint32_t session, int32_t pageNo, int32_t n) { AddCount(session, pageNo, n); }
    // newCount -1 takes one record off.
    void RemoveRecords(uint32_t session, int32_t pageNo, int32_t newCount);

private:
    int32_t FMaxRecordsPerPage = 0;
};

class TOAKBTreeBlobPageIndex : public TOAKBTreePageIndex {
public:
    using TOAKBTreePageIndex::TOAKBTreePageIndex;
    bool HasRoom(int32_t count, int32_t n) const override { return count + n < FPageManager->GetDataSize() - 2; }
    void AddUsed(uint32_t session, int32_t pageNo, int32_t n) { AddCount(session, pageNo, n); }
    void RemoveUsed(uint32_t session, int32_t pageNo, int32_t amount);
};
