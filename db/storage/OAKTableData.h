// The shared representation of one open table: one object per open table of a database, shared by every
// cursor that has the table open. It owns the field, index, constraint and record managers and implements what
// every engine does alike: making the managers from definitions, the checks before deleting or renaming,
// navigation for a cursor, ranges, filters, key searches, record numbers and counts as a cursor sees them. The
// disk, memory and temporary engines fill in record storage, BLOBs and physical record numbers.
//
// Locking: there is no lock per table; Lock/Unlock take the owning database data's lock, and every cursor-level
// operation runs under it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKConstraintManager.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKIndexManager.h"
#include "db/storage/OAKRecordBitmap.h"
#include "db/storage/OAKRecordManager.h"
#include "db/storage/OAKTypes.h"
#include "platform/rtl/SyncObjs.h"

class TOAKDatabaseData;
class TOAKExpression;
class TOAKPageManager;
class TOAKScanSearchCondition;
class TOAKScanSearchConditionArray;
struct TOAKSearchPlan;
class TOAKStream;

// The header words and stored length of one BLOB value.
struct TOAKBlobDescriptor {
    uint32_t Header[3] = {0, 0, 0};
    int64_t Length = 0;
};

class TOAKTableData {
public:
    explicit TOAKTableData(TOAKDatabaseData* databaseData);
    // Frees the managers and leaves the database data's table list.
    virtual ~TOAKTableData();
    TOAKTableData(const TOAKTableData&) = delete;
    TOAKTableData& operator=(const TOAKTableData&) = delete;

    virtual void CreateRecordManager() = 0;
    virtual void CreateFieldManager(TOAKFieldDefs& fieldDefs);
    virtual void CreateIndexManager(TOAKIndexDefs& indexDefs);
    virtual void CreateConstraintManager(TOAKConstraintDefs& constraintDefs);
    // Answers the first column's buffer offset and the record buffer size.
    virtual void InitCursor(TOAKCursor* cursor, int32_t& firstColumnOffset, int32_t& recordBufferSize);
    virtual void ApplyChanges(int32_t sessionID, bool inTransaction);
    virtual void CancelChanges(int32_t sessionID, bool inTransaction);
    virtual void CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                             TOAKIndexDefs& indexDefs) = 0;
    // 20017 while any cursor has the table open, unless keep.
    virtual void DeleteTable(TOAKCursor* cursor, bool keep);
    virtual void EmptyTable(TOAKCursor* cursor);
    // 10150 while any cursor has the table open.
    virtual void RenameTable(const AnsiString& newName, TOAKCursor* cursor);
    virtual void OpenTable(TOAKCursor* cursor);
    virtual void CloseTable(TOAKCursor* cursor);
    virtual void RenameField(const AnsiString& oldName, const AnsiString& newName);
    virtual void AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef);
    virtual void DeleteIndex(int32_t objectID, TOAKCursor* cursor);
    virtual int64_t GetInternalRecordCount(int32_t sessionID) = 0;
    // One more than the largest physical position a record id maps to; record bitmaps are sized by it.
    virtual int64_t GetRecordPositionLimit(int32_t sessionID) { return GetInternalRecordCount(sessionID); }
    virtual int64_t RecordIDToInt64(const TOAKRecordID& id) const = 0;
    virtual TOAKRecordID Int64ToRecordID(int64_t value) const = 0;
    virtual void AfterChange(TOAKCursor*) {}
    // Reads the cursor's current, next or prior record in its order; on past the end answers EOF and back
    // before the start BOF, leaving the cursor at that edge.
    virtual uint8_t GetRecord(TOAKCursor* cursor, uint8_t direction);
    virtual bool FindByExpression(TOAKCursor* cursor, TOAKExpression* expression);
    virtual bool FindKey(TOAKCursor* cursor, int32_t comparisonOperator);
    virtual void WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) = 0;
    virtual void FreeBlob(uint8_t* buffer, int32_t fieldNo);
    virtual void FreeBlobsOfRecord(uint8_t* buffer);
    // A stream on the column's value in the cursor's current record.
    TOAKStream* OpenBlob(TOAKCursor* cursor, int32_t fieldNo, uint8_t openMode);
    // openMode 0 starts an empty value; the other modes start from the column's value in record, a record buffer of
    // this table (the cursor's current record, or one a scan of the table holds). A written stream becomes the value
    // of the cursor's current record (WriteBlobStream). The caller owns the stream.
    virtual TOAKStream* OpenRecordBlob(TOAKCursor* cursor, const uint8_t* record, int32_t fieldNo,
                                       uint8_t openMode) = 0;
    // A null column gives no data and a zeroed descriptor.
    virtual void GetBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                             TOAKBlobDescriptor& descriptor) = 0;
    // A length of 0 makes the column null. The value the stored record refers to stays until the record is
    // posted, so that a cancelled edit leaves the stored record intact.
    virtual void SetBlobData(TOAKCursor* cursor, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                             const TOAKBlobDescriptor& descriptor) = 0;
    virtual void FreeBlobData(std::vector<uint8_t>& data) { data.clear(); }
    // Whether the column's BLOB value of the record the cursor stands on was read with the record, so that reading
    // it needs no lock of its own.
    virtual bool HoldsBlobValue(TOAKCursor*, int32_t /*fieldNo*/) { return false; }
    virtual bool InsertRecord(TOAKCursor* cursor) = 0;
    // stored: the record at the cursor's position as the caller has just read it under the same table lock, which
    // spares the delete a second read (the delete may overwrite it); null to have the delete read it.
    virtual bool DeleteRecord(TOAKCursor* cursor, uint8_t* stored = nullptr) = 0;
    // stored: the record at the cursor's position as stored, which the caller has seen unchanged under the table
    // data's lock held since; it spares the update a second read. Null to have the update read it.
    virtual bool UpdateRecord(TOAKCursor* cursor, const uint8_t* stored = nullptr) = 0;
    // Deletes every record at once, with what deleting them one by one leaves (autoincrement counters go on), and
    // answers how many went; false, with nothing done, where the engine leaves that to the record-by-record delete.
    virtual bool DeleteAllRecords(TOAKCursor* /*cursor*/, int64_t& /*deleted*/) { return false; }
    virtual void SetRecNo(TOAKCursor* cursor, int64_t recNo);
    virtual int64_t GetRecNo(TOAKCursor* cursor);
    virtual void InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) = 0;
    virtual int64_t InternalGetRecNo(TOAKCursor* cursor) = 0;
    virtual int64_t GetRecordCount(TOAKCursor* cursor) = 0;
    virtual int64_t GetLastAutoincValue(int32_t fieldNo);
    // The table's autoincrement counters, one per column (0 for the others), as the cursor's session finds them.
    virtual void GetAutoincCounters(TOAKCursor* cursor, std::vector<int64_t>& counters);
    // Sets each counter that still stands where `left` says back to `before`: the numbers a change that failed
    // part-way took, given back with its rows. A counter moved since (by another session) is kept.
    virtual void GiveBackAutoincCounters(TOAKCursor* cursor, const std::vector<int64_t>& before,
                                         const std::vector<int64_t>& left);
    virtual void AfterRollback(int32_t sessionID);

    void Lock();
    void Unlock();
    // 10131 without columns (unless the cursor is in design mode).
    int32_t GetRecordBufferSize(bool design = false) const;
    void DeleteAllIndexes(TOAKCursor* cursor);
    void EmptyAllIndexes(int32_t sessionID);
    // Answers the index name; 10324 when the object id has no definition.
    AnsiString FindOrCreateIndex(TOAKCursor* cursor, const TStrings& names, bool& created, const TStrings* descending,
                                 const TStrings* caseInsensitive);
    int32_t FindIndexForFields(const TStrings& names, const TStrings* descending, const TStrings* caseInsensitive,
                               int32_t sessionID);
    bool DuplicateKeyExists(TOAKBaseSession* session, int32_t indexObjectID, const uint8_t* buffer, bool isInsert,
                            const uint8_t* oldBuffer);
    // The records the cursor sees: its range and filter applied.
    virtual int64_t GetCursorRecordCount(TOAKCursor* cursor);
    bool IsRecordInRange(TOAKCursor* cursor, const uint8_t* record);
    bool RecordPassesFilter(TOAKCursor* cursor, const uint8_t* record);
    void RefreshRecordBitmap(TOAKCursor* cursor);
    // The search routine: the first record from the cursor's position (forward or backward) that passes the
    // cursor's restrictions, the expression and the extra condition; or, with fillBitmap, every such record.
    bool FindMatchingRecord(TOAKCursor* cursor, TOAKExpression* expression, bool fillBitmap, TOAKRecordBitmap* bitmap,
                            TOAKRecordID& id, bool forward, bool offRecord, TOAKScanSearchCondition* extraCondition);

    // How many times the searches have walked an index's key range: what a search costs, as a caller sees it.
    int64_t GetIndexWalkCount() const { return FIndexWalkCount; }
    // How many times the searches planned a cursor's own restrictions anew rather than reuse its plan.
    int64_t GetSearchPlanCount() const { return FSearchPlanCount; }

    TOAKDatabaseData* GetDatabaseData() const { return FDatabaseData; }
    TOAKPageManager* GetPageManager() const { return FPageManager; }
    void SetPageManager(TOAKPageManager* value) { FPageManager = value; }
    const AnsiString& GetTableName() const { return FTableName; }
    void SetTableName(const AnsiString& value) { FTableName = value; }
    TOAKBaseFieldManager* GetFieldManager() const { return FFieldManager.get(); }
    TOAKBaseIndexManager* GetIndexManager() const { return FIndexManager.get(); }
    TOAKBaseConstraintManager* GetConstraintManager() const { return FConstraintManager.get(); }
    TOAKBaseRecordManager* GetRecordManager() const { return FRecordManager.get(); }
    const std::vector<TOAKCursor*>& GetCursors() const { return FCursors; }
    bool GetInMemory() const { return FInMemory; }

protected:
    // The counters `current` takes back: `before` where it still stands at `left`; false when none changes.
    static bool TakeBackCounters(std::vector<int64_t>& current, const std::vector<int64_t>& before,
                                 const std::vector<int64_t>& left);
    // 30040 for a constraint of a kind the engine does not know, before any definition is taken.
    static void RefuseUnknownConstraints(const TOAKConstraintDefs& constraintDefs);
    // The cursor's session id; -2, the system session, without a cursor or session.
    static int32_t SessionIDOf(const TOAKCursor* cursor);
    // Applies the session's changes now unless its transaction is to apply them at its end.
    void ApplyUnlessInTransaction(TOAKCursor* cursor);
    // The same for a change of a record, which the cursor's batch also holds until its end.
    void ApplyUnlessHeld(TOAKCursor* cursor);
    // After the session's pages were committed or given up.
    void SessionChangesEnded();
    // Keeps a restricted cursor's record bitmap in step with a record just written.
    void UpdateBitmap(TOAKCursor* cursor, const TOAKRecordID& id, const uint8_t* record);

    // Holds the table lock for a scope.
    class TLockGuard {
    public:
        explicit TLockGuard(TOAKTableData* table) : FTable(table) { FTable->Lock(); }
        ~TLockGuard() { FTable->Unlock(); }
        TLockGuard(const TLockGuard&) = delete;
        TLockGuard& operator=(const TLockGuard&) = delete;

    private:
        TOAKTableData* FTable;
    };

    // One step from the cursor's position: by the cursor's index for next and prior, else by the record manager.
    void NavigateStep(TOAKCursor* cursor, TOAKNavigationRequest& navigation);
    // GetRecord for a caller that holds the table lock already.
    uint8_t GetRecordLocked(TOAKCursor* cursor, uint8_t direction);

    // Reads the stored record id into record, sized to the record buffer; the answer's Result is nrFound when
    // the record is there.
    TOAKNavigationRequest ReadStoredRecord(int32_t sessionID, const TOAKRecordID& id, std::vector<uint8_t>& record);
    // The record a delete removes, in the answer's RecordBuffer: the caller's copy when it gives one, else read
    // into record as ReadStoredRecord does.
    TOAKNavigationRequest RecordToDelete(int32_t sessionID, const TOAKRecordID& id, uint8_t* stored,
                                         std::vector<uint8_t>& record);
    // What a delete learns before the cursor's record goes: its neighbours in the cursor's index order (none are
    // looked for in the table's own order, where the cursor keeps the old id) and the state of the cursor's record
    // bitmap.
    struct TDeletePlacement {
        TOAKRecordID ID;
        TOAKNavigationRequest Next;
        TOAKNavigationRequest Prior;
        bool HasNext = false;
        bool HasPrior = false;
        TOAKRecordBitmap* Bitmap = nullptr;
        bool BitmapCurrent = false;
    };
    // found is the stored record's request (answered nrFound, its buffer holding the record).
    TDeletePlacement PrepareDelete(TOAKCursor* cursor, const TOAKNavigationRequest& found);
    // After the record is gone: drops it from the bitmap and places the cursor. Between two neighbours the cursor
    // keeps the old id, at no edge, so that its next and prior steps reach the neighbours; else it goes to the one
    // neighbour.
    void PlaceAfterDelete(TOAKCursor* cursor, const TDeletePlacement& placement);
    void RefreshRecordBitmap(TOAKCursor* cursor, TOAKRecordBitmap* bitmap);
    // Resets and sizes the bitmap for a fill when it no longer holds for the cursor; false when it still does.
    bool StartBitmapRefresh(TOAKCursor* cursor, TOAKRecordBitmap* bitmap);

    // ---- search planning (OAKTableDataSearch.cpp) ----
    // The conditions of a search: the extra key condition, the expression, the cursor's filters and range.
    void BuildCursorConditions(TOAKCursor* cursor, TOAKExpression* expression, TOAKScanSearchCondition* extraCondition,
                               TOAKScanSearchConditionArray& list);
    // Merges the key conditions index by index; contradictory when no record can meet them together.
    void OptimizeConditions(TOAKScanSearchConditionArray& list, bool& contradictory);
    // Picks the driving condition (first) and the one closing its key range (second); -1 for a full scan. When
    // the choice is one equality whose range was costed by seeking it, placed (if given) receives the search state
    // that seek left, so that the walk over that range need not seek it again.
    void ChooseScanConditions(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t& first,
                              int32_t& second, bool forward, bool offRecord,
                              std::unique_ptr<TOAKIndexSearchState>* placed = nullptr);
    // The next (prior) record of the cursor's filled bitmap in the cursor's index order; false at the end, and
    // false with the bitmap reset when the cursor's record cannot be placed in the index.
    bool StepInIndexBitmap(TOAKCursor* cursor, TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward,
                           bool offRecord);
    // The cursor's plan for its own restrictions: the one it keeps while that still holds, else a new one.
    const TOAKSearchPlan& SearchPlanFor(TOAKCursor* cursor);
    bool SearchPlanHolds(const TOAKSearchPlan& plan, TOAKCursor* cursor) const;
    // storedTest judges the stored records of a full scan in physical order (nullptr: none).
    // placed (may be nullptr) is the state ChooseScanConditions placed for the driving condition; a walk takes it.
    bool RunSearch(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first, int32_t second,
                   const TOAKStoredRecordTest* storedTest, bool fillBitmap, TOAKRecordBitmap* bitmap, TOAKRecordID& id,
                   bool forward, bool offRecord, std::unique_ptr<TOAKIndexSearchState>* placed = nullptr);
    // Points the expressions of the conditions at the record buffer of a walk and prepares them once; the walk
    // then tests each record it reads into that buffer with ConditionsPass.
    static void PrepareConditions(const TOAKScanSearchConditionArray& list, uint8_t* record);
    // Does the record pass every condition except the driving ones?
    bool ConditionsPass(const TOAKScanSearchConditionArray& list, const uint8_t* record, int32_t skipA, int32_t skipB);
    int64_t BitmapPosition(TOAKCursor* cursor, const TOAKRecordID& id, const uint8_t* record);
    // The test that judges a stored record as the conditions would judge it; false when some condition cannot
    // be judged so, or none can decide anything.
    bool BuildStoredTest(const TOAKScanSearchConditionArray& list, TOAKStoredRecordTest& test) const;
    // With a stored test (only for a cursor in physical order) the records are judged in their pages first.
    bool ScanAllRecords(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list,
                        const TOAKStoredRecordTest* storedTest, bool fillBitmap, TOAKRecordBitmap* bitmap,
                        TOAKRecordID& id, bool forward, bool offRecord);
    // The driving conditions on the cursor's own index: walks it from the cursor's position or the range start.
    bool ScanIndexRange(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first, int32_t second,
                        bool fillBitmap, TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward, bool offRecord);
    // A cursor in physical order: the passing record nearest to the cursor's in record-id order. storedTest (may be
    // nullptr) judges the stored records the walk reads, as the conditions other than the driving ones would.
    bool ScanIndexToBitmap(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first, int32_t second,
                           const TOAKStoredRecordTest* storedTest, bool fillBitmap, TOAKRecordBitmap* bitmap,
                           TOAKRecordID& id, bool forward, bool offRecord,
                           std::unique_ptr<TOAKIndexSearchState>* placed);
    // The driving conditions on another index than the cursor's: the passing record nearest to the cursor's
    // position in the cursor's index order.
    bool ScanOtherIndex(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first, int32_t second,
                        bool fillBitmap, TOAKRecordBitmap* bitmap, TOAKRecordID& id, bool forward, bool offRecord);
    // Walks the index of the driving conditions over their key range in one direction, from its start or from
    // the cursor's record, and hands every record that passes all conditions to visit, which answers whether
    // the walk ends. Where the index itself bounds the walk to the driving conditions' range, a stored test judges
    // the records in their pages: those it decides are not converted, so a visit given one reads no values.
    // A forward walk from the start over one equality takes the search state placed for it (when given).
    void WalkIndexRange(TOAKCursor* cursor, const TOAKScanSearchConditionArray& list, int32_t first, int32_t second,
                        bool walkForward, bool fromCursor,
                        const std::function<bool(const TOAKRecordID&, const uint8_t*)>& visit,
                        const TOAKStoredRecordTest* storedTest = nullptr,
                        std::unique_ptr<TOAKIndexSearchState>* placed = nullptr);

    TCriticalSection FCriticalSection;
    TOAKPageManager* FPageManager = nullptr;
    TOAKDatabaseData* FDatabaseData;
    AnsiString FTableName;
    std::unique_ptr<TOAKBaseFieldManager> FFieldManager;
    std::unique_ptr<TOAKBaseConstraintManager> FConstraintManager;
    std::unique_ptr<TOAKBaseIndexManager> FIndexManager;
    std::unique_ptr<TOAKBaseRecordManager> FRecordManager;
    std::vector<TOAKCursor*> FCursors;
    bool FInMemory = false;
    // Disk tables read every record even to fill a bitmap without conditions.
    bool FInMemoryScanNeedsRecords = false;
    int64_t FIndexWalkCount = 0;
    int64_t FSearchPlanCount = 0;
};
