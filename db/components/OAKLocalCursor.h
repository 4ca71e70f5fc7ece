// The engine's only cursor: carries out each cursor operation on the table data of its table, taking the
// database data's lock around table-level changes and, for database files opened by several processes, table
// and record locks through the lock manager. Record operations leave their result codes (OAKBase.h) in the
// cursor; table-level operations raise EOAKException. Every lock an operation takes is released on every path,
// raises included; only the locks an edit keeps for its post or cancel outlive the call.
//
// "Nil pointer occured" codes of this unit besides the specified ones: 10262 no connected session, 10263 InitRecord,
// 10265 CopyField, 10273 EditRecord, 10274 PostRecord, 10281 DeleteRecord (no record buffer), 10282 ReadTableDefs,
// 10283 opening on a table data, 10284 AddIndex, 10285 DeleteIndex, 10289 DeleteAllIndexes, 10291
// GetIndexNameForFields, 10292 IndexExistsForFields (no table data); 10264 "Invalid field number" in CopyField.
//
// Ownership: the table data and the database data are links (the database data owns its table data); the cursor
// owns its record bitmap, its filter expression and its open BLOB streams (TOAKLocalBLOBStream) until they are
// closed. The record buffers are the caller's (SetCurrentRecord, SetOldRecord).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKRecordBitmap.h"

class TOAKTableData;
class TOAKDatabaseData;
class TOAKLocalBLOBStream;

class TOAKLocalCursor : public TOAKCursor, public TOAKRecordBitmapOwner {
public:
    TOAKLocalCursor();
    ~TOAKLocalCursor() override;

    void CreateTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs, TOAKConstraintDefs* constraintDefs) override;
    void DeleteTable() override;
    void EmptyTable() override;
    void RenameTable(const AnsiString& newName) override;
    void ReadTableDefs() override;
    uint64_t GetTableLayoutStamp() const override;
    // Opens the cursor's table (10028 when a memory or temporary table is missing and the design flag is clear;
    // with the flag, creates it from the definitions).
    void OpenTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs, TOAKConstraintDefs* constraintDefs) override;
    // Opens the cursor on a table data made elsewhere (the SQL engine's result tables).
    void OpenTable(TOAKTableData* tableData);
    void CloseTable() override;
    void LockTableData() override;
    void UnlockTableData() override;
    bool LockTable(uint8_t lockType, int32_t attempts, bool flag, int32_t delayMs) override;
    bool UnlockTable(uint8_t lockType, bool flag) override;
    void RenameField(const AnsiString& oldName, const AnsiString& newName) override;
    TOAKIndexDefs* GetIndexDefs() override;
    void AddIndex(TOAKIndexDef* indexDef) override;
    void DeleteIndex(const AnsiString& indexName) override;
    void DeleteAllIndexes() override;
    void GetIndexNameForFields(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive,
                               AnsiString& indexName, bool& created) override;
    bool IndexExistsForFields(const TStrings& names, const TStrings& descending,
                              const TStrings& caseInsensitive) override;
    void CopyField(const uint8_t* sourceRecord, int32_t sourceField, uint8_t* targetRecord,
                   int32_t targetField) override;
    void InitRecord(uint8_t* buffer, bool applyDefaults) override;
    void FreeRecordBuffer(uint8_t*& buffer) override;
    int64_t GetRecordCount() override;
    uint8_t GetRecord(uint8_t mode) override;
    void SetRecNo(int64_t recNo) override;
    int64_t GetRecNo() override;
    void First() override;
    void Last() override;
    void InsertRecord() override {}
    void EditRecord() override;
    void CancelRecord(bool inserting) override;
    void PostRecord(bool inserting) override;
    void PostEditedRecord(uint8_t* former) override;
    void DeleteRecord() override;
    void DeleteRecordAt(const TOAKRecordID& id) override;
    bool DeleteAllRecords(int64_t& deleted) override;
    void SetIndex(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive) override;
    void SetFilter(const AnsiString& text, bool caseInsensitive, bool partialCompare) override;
    void CancelFilter() override;
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, bool caseInsensitive, bool partialKey) override;
    bool FindKey(uint8_t comparisonOperator) override;
    bool LocateByField(const AnsiString& fieldName, TOAKExprOperator comparisonOperator,
                       const TOAKVariant& value) override;
    TOAKStream* OpenBlob(bool inserting, bool editing, bool browsing, uint8_t openMode, int32_t fieldNo) override;
    void ReadRecordBlob(const uint8_t* record, int32_t recordColumn, AnsiString& bytes) override;
    void CloseBlob(int32_t fieldNo) override;
    void CloseBlobs(bool onlyWritable) override;
    int64_t GetLastAutoincValue(int32_t fieldNo) override;
    void GetAutoincCounters(std::vector<int64_t>& counters) override;
    void GiveBackAutoincCounters(const std::vector<int64_t>& before, const std::vector<int64_t>& left) override;
    void BeginBatchUpdate() override;
    void ApplyBatchUpdate() override;
    bool CheckConstraints(bool flag) override;

    void ResetRecordBitmap() override;
    TOAKRecordBitmap* GetRecordBitmap() override { return FRecordBitmap.get(); }

    TOAKTableData* GetTableData() const { return FTableData; }
    // Reads every record the cursor's steps from its first record would find into the buffer, in their order,
    // handing each one's id to visit, a page at a time where the table can: for a cursor of one process with no
    // filter, range or index (false, nothing read, for any other).
    bool ReadAllRecords(uint8_t* buffer, const std::function<void(const TOAKRecordID&)>& visit);
    // As DeleteRecordAt, for a current record buffer that holds the record at id as stored (the caller has seen,
    // under the table data's lock held since, that nothing changed it): a table of one process deletes it from
    // there without reading it again.
    void DeleteHeldRecordAt(const TOAKRecordID& id);
    // As PostEditedRecord, for a former record that is the record as stored (the caller has seen, under the table
    // data's lock held since, that nothing changed it): a table of one process takes the old keys from there
    // without reading the stored record again.
    void PostHeldEditedRecord(uint8_t* former);

private:
    class TDatabaseLock;
    class TTableDataLock;
    class TTableLockHold;
    class TRecordLockHold;

    // The session's database data; 10262 when the session is missing or not connected.
    TOAKDatabaseData* SessionDatabaseData();
    void FinishOpen();
    // Frees a table data that no cursor needs: memory and temporary ones once their table is gone, disk ones
    // when no cursor uses them.
    void RetireTableData(TOAKDatabaseData* data, TOAKTableData* tableData, bool tableGone);
    // Makes the table on the table data from the definitions given; a missing set counts as empty.
    void MakeTable(TOAKTableData* table, TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs,
                   TOAKConstraintDefs* constraintDefs);
    // Deleting, emptying or renaming the cursor's table, under the database lock with the cursor closed:
    // notFoundCode when no table has the cursor's name, check once it has, missingCode when its table data
    // cannot be had; the table data is retired afterwards.
    void ChangeWholeTable(int32_t notFoundCode, int32_t missingCode, bool tableGone,
                          const std::function<void(TOAKDatabaseData*)>& check,
                          const std::function<void(TOAKTableData*)>& change);
    void RefreshIndexDefs();
    void UpdateIndexDefsCopy() override;
    void RefreshConstraintDefs();
    void MapVisibleNames(const TStrings& names, TStrings& mapped) const;
    bool IsTemporaryTable() const;
    bool IsMultiUser() const;
    bool InTransaction() const;
    int32_t SessionID() const;
    void StoreCurrentRecordID();
    bool LockTableByPasses(TTableDataLock& tableDataLock, uint8_t type, int32_t passes, uint32_t sleepMs);
    // reread: an update reads the stored record again and compares it with the old record first; held: without
    // reread, the old record is the record as stored (PostHeldEditedRecord).
    void PostSteps(bool inserting, bool reread, bool held = false);
    // The post under the table, record and edit locks of a multi-user file.
    void PostWithLocks(bool inserting, bool reread, bool held = false);
    // Whether the post or cancel of the current edit releases an edit lock (type 2) the edit holds.
    bool EditOwnsEditLock();
    // readOnce: the stored record is read into the buffer and deleted (DeleteRecordAt), else compared with the
    // buffer first; held: with readOnce, the buffer holds it already.
    void DeleteSteps(bool readOnce, bool held = false);
    // The delete under the table and record locks of a multi-user file.
    void DeleteWithLocks(bool readOnce, bool held = false);
    // Gives up the changes of the session the batch held, for a disk table.
    void DropBatchChanges();
    TOAKStream* OpenBlobStream(uint8_t openMode, int32_t fieldNo);
    void FinishBlobStream(TOAKLocalBLOBStream& stream);

    // Disk tables (OAKLocalCursorDisk.cpp); for other tables no lock is needed and each step counts as granted.
    bool IsDiskTable() const;
    bool DiskLockTable(uint8_t type, bool flag, int32_t delayMs, int32_t attempts);
    bool DiskUnlockTable(uint8_t type, bool flag);
    bool DiskLockRecord(const TOAKRecordID& id, int32_t attempts, int32_t delayMs);
    void DiskUnlockRecord(const TOAKRecordID& id);
    bool DiskHoldsTableLock(uint8_t type);
    void DiskReloadTableState();
    // Drops every BLOB value the buffer holds, unposted ones included (a cancelled edit).
    void DiskFreeRecordBlobs(uint8_t* buffer);
    // Frees the buffer's BLOB cache entries that hold no unposted value.
    void DiskReleaseRecordBlobs(uint8_t* buffer);
    // Frees a disk table data when no cursor uses it; true when freed.
    bool DiskFreeIfUnused(TOAKTableData* tableData);

    TOAKTableData* FTableData = nullptr;
    TOAKDatabaseData* FDatabaseData = nullptr;
    std::unique_ptr<TOAKRecordBitmap> FRecordBitmap;
    // FIndexDefs is not yet the copy of the open table's index definitions.
    bool FIndexDefsStale = false;
    // The table lock the current edit took (0: none). The post or cancel releases an edit lock; a transaction's
    // lock stays until the commit.
    uint8_t FEditTableLock = 0;
    // Holds the cursor's own values while an edit, post or delete reads the stored record back into its buffer to
    // compare; kept between rows so that each needs no buffer of its own.
    std::vector<uint8_t> FReadBack;
};
