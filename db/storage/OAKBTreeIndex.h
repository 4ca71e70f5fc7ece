// Indexes on B-trees: the record index (one leaf entry of key and record ID per record, serving every
// index-ordered operation of a table) and the page-number indexes that map a page number to a 16-bit count
// (records held by a record page, bytes used in a BLOB page).
//
// Ownership: an index owns its key reference and tree object; the pages belong to the page manager, the
// records to the record source; positions and search states belong to their callers. Nothing here locks.
#pragma once

#include <cstdint>
#include <memory>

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
};

class TOAKBTreeRecordIndex {
public:
    // The record source reads records for navigation and for comparisons of truncated keys.
    TOAKBTreeRecordIndex(TOAKPageManager* pageManager, TOAKIndexRecordSource* records);

    // Columns are added to the key reference before the tree is created or opened.
    TOAKRecordKeyRef& GetKeyRef() { return FKeyRef; }
    int32_t GetIndexID() const { return FIndexID; }
    void SetIndexID(int32_t value) { FIndexID = value; }
    void SetUnique(bool value) { FUnique = value; }
    void SetPrimary(bool value) { FPrimary = value; }
    int32_t GetRootPage() const { return FTree.GetRoot(); }

    // A new empty tree; answers its root page.
    int32_t CreateIndex(uint32_t session);
    void OpenIndex(int32_t rootPage) { FTree.SetRoot(rootPage); }
    void DropIndex(uint32_t session);
    void EmptyIndex(uint32_t session);

    void GetRecord(uint32_t session, TOAKNavigationRequest& navigation, int32_t stamp, TOAKIndexPositionCache* cache);
    void GetRecordAfterLoss(uint32_t session, TOAKNavigationRequest& navigation, int32_t stamp,
                            TOAKIndexPositionCache* cache);
    bool FindRecordPosition(uint32_t session, const TOAKRecordID& id, TOAKKeyPath& position, const uint8_t* record);
    static int32_t ComparePositions(const TOAKKeyPath* a, const TOAKKeyPath* b);
    // 1-based number of the record in index order; -1 when it has no entry.
    int64_t GetRecNo(uint32_t session, const TOAKRecordID& id, const uint8_t* record);
    void SetRecNo(uint32_t session, TOAKRecordID& id, int64_t recNo);

    std::unique_ptr<TOAKIndexSearchState> CreateSearchState() { return std::make_unique<TOAKIndexSearchState>(); }
    bool SearchNext(uint32_t session, TOAKIndexSearchState* state, TOAKRecordID& id, const uint8_t* record,
                    bool fromStart, const TOAKIndexCondition* endCondition, const TOAKIndexCondition* startCondition,
                    bool forward);
    int32_t CompareKeyWithRecord(const uint8_t* recordA, const uint8_t* recordB, int32_t columnCount);
    // -1 for lower bounds (operators 3 and 5), 1 for upper bounds (2 and 4), else 0.
    static int32_t GetConditionDirection(const TOAKIndexCondition& condition);
    int64_t EstimateRangeCount(uint32_t session, const TOAKIndexCondition& a, const TOAKIndexCondition& b,
                               int64_t total);
    bool IsKeyUnique(uint32_t session, const uint8_t* record);
    bool IsKeyUniqueForUpdate(uint32_t session, const uint8_t* oldRecord, const uint8_t* record);
    void InsertKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id);
    void DeleteKey(uint32_t session, const uint8_t* record, const TOAKRecordID& id);
    // Phase one (removeOld) deletes the old key, phase two inserts the new one; nothing when the values agree.
    void UpdateKey(uint32_t session, const uint8_t* oldRecord, const uint8_t* record, const TOAKRecordID& id,
                   bool removeOld);
    int32_t GetKeysPerPage() const;
    void GetRecordIDAtPath(uint32_t session, const TOAKKeyPath& position, TOAKRecordID& id);
    void CheckIntegrity(uint32_t session) { FTree.CheckIntegrity(session); }

private:
    void CheckRoot(int32_t code) const;
    TOAKRecordID IDAt(uint32_t session, const TOAKKeyPath& path);
    // Places path by a condition's seek in the given direction.
    bool SeekCondition(uint32_t session, const TOAKIndexCondition& condition, bool forward, TOAKKeyPath& path);
    void Finish(uint32_t session, TOAKNavigationRequest& navigation, int32_t stamp, TOAKIndexPositionCache* cache,
                bool found, const TOAKKeyPath& path);
    std::vector<uint8_t> KeyOf(const uint8_t* record);

    TOAKPageManager* FPageManager;
    TOAKIndexRecordSource* FRecords;
    TOAKRecordKeyRef FKeyRef;
    TOAKBTree FTree;
    int32_t FIndexID = -1;
    bool FUnique = false;
    bool FPrimary = false;
};

// Page number -> 16-bit count.
class TOAKBTreePageIndex {
public:
    explicit TOAKBTreePageIndex(TOAKPageManager* pageManager);
    virtual ~TOAKBTreePageIndex() = default;

    // May a page's count grow by n?
    virtual bool HasRoom(int32_t count, int32_t n) const = 0;

    int32_t GetRoot() const { return FTree.GetRoot(); }
    void SetRoot(int32_t pageNo) { FTree.SetRoot(pageNo); }
    void CreateTree(uint32_t session) { FTree.CreateTree(session); }
    void DropTree(uint32_t session) { FTree.FreePages(session, false); }
    void EmptyTree(uint32_t session) { FTree.FreePages(session, true); }

    // 20106 when HasRoom refuses, 20118 without a tree.
    void AddCount(uint32_t session, int32_t pageNo, int32_t n);
    // Sets the page's count; 0 removes its entry. 20110 without a tree, 20111 for an absent page, 20112 when
    // the count is already 0.
    void SetCountOf(uint32_t session, int32_t pageNo, int32_t newCount);
    bool FindPageWithRoom(uint32_t session, int32_t n, int32_t& pageNo);
    int32_t GetCount(uint32_t session, int32_t pageNo);
    bool FirstPage(uint32_t session, int32_t& pageNo);
    bool LastPage(uint32_t session, int32_t& pageNo);
    bool NextPage(uint32_t session, int32_t pageNo, int32_t& next);
    bool PriorPage(uint32_t session, int32_t pageNo, int32_t& prior);
    void FindByRecNo(uint32_t session, int64_t recNo, int32_t& pageNo, int32_t& index);
    void GetRecNoBase(uint32_t session, int32_t pageNo, int64_t& first, int32_t index);
    void CheckRecordCount(uint32_t session, int64_t expected);
    void CheckIntegrity(uint32_t session) { FTree.CheckIntegrity(session); }

protected:
    bool Locate(uint32_t session, int32_t pageNo, TOAKKeyPath& path);
    int32_t CountAt(uint32_t session, const TOAKKeyPath& path, int32_t* pageNo = nullptr);
    void WriteCountAt(uint32_t session, const TOAKKeyPath& path, int32_t count);

    TOAKPageManager* FPageManager;
    TOAKPageKeyRef FKeyRef;
    TOAKBTree FTree;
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
