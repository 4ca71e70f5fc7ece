// One table of a database file, shared by every cursor of the process that has it open. Records live in record
// pages (OAKDiskRecordManager.h), BLOB values in BLOB pages (OAKDiskBlobManager.h), indexes in B-trees on the
// database's pages; temporary indexes of cursors live on a temporary page manager of the table. The table keeps
// its definitions and counters in three internal files: a locks file (multi-user table and record locks), a
// metadata file and a most-updated file. In multi-user mode every read runs under a read lock (type 1) and the
// table state is reread when another process changed it.
//
// Metadata file (one stream, written whole):
//
// | item | content                                                      |
// |------|--------------------------------------------------------------|
// | 1    | the field manager's column definitions                       |
// | 2    | the index manager's index definitions (temporary ones left out) |
// | 3    | the constraint manager's constraint definitions              |
// | 4    | i32 root page of the record page index                       |
// | 5    | i32 root page of the BLOB page index (-1 without BLOB columns)  |
//
// Most-updated file (rewritten after every change of records): the field manager's autoincrement counters, then
// the record manager's 8-byte state (u32 change counter, i32 record count). It holds at most
// (columns x 8 + 8) x 4 bytes. In single-user mode, while a cursor's batch holds its rows' changes, the file is
// written once for the batch instead: before the session's commit (the page manager asks for it) or before anything
// reads the stored copy; a rollback gives the state kept back up.
//
// Record ids as integers: page number x records per page + slot.
//
// When its last cursor closes, the table keeps its managers and files loaded (unless a cursor made a temporary
// index or a check on opening is pending); the database data frees the tables kept so beyond its few most recent
// (OAKDiskDatabaseData.h). The next opening takes them only while the table list still names the same table and
// files and the metadata file holds the very bytes they were read from, so that a change of the structure by this
// process (which rewrites the metadata) or by another one is read afresh; the state is reread as on any opening.
// A rollback drops what a table without cursors keeps.
//
// Lock types taken here: 0 while a cursor has the table open, 6 while a cursor has it open exclusively, 1 for the
// duration of one read; cursors take 3 and 4 around their changes. While a session holds 1, 3 or 4 no other
// process can commit a change of the table, so the state and pages it read since taking the lock stay current
// (OAKFreeSpace.h, the table pages cache): they are read from the file again only once no such lock is held.
//
// Errors (EOAKException): 20128 no columns; 20135-20139 "Nil pointer occured"; 20149 "Stream block size = 0 is
// not allowed"; 20164 "Invalid table header data"; 20176 "Pointer is nil"; 20208 / 20242 exclusive access
// refused (another process / another cursor of this process); 20209 "Cannot open table '%s'. Table is locked";
// 20214-20220 "Table is locked" (reads in multi-user mode); 20248 "Invalid blob field size"; 30040 "Not
// implemented yet" (constraint kinds); 10512 record page index of a table with large records cannot be repaired;
// 20132 "Table '%s' not found".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/storage/OAKPage.h"
#include "db/storage/OAKTableData.h"

class TOAKDiskDatabaseData;
class TOAKDiskPageManager;
class TOAKDiskRecordManager;
class TOAKDiskBlobManager;
class TOAKTableLocksFile;
class TOAKInternalDBTransactedAccessFile;
class TOAKTemporaryPageManager;

class TOAKDiskTableData final : public TOAKTableData {
public:
    explicit TOAKDiskTableData(TOAKDiskDatabaseData* databaseData);
    ~TOAKDiskTableData() override;

    void CreateRecordManager() override;
    void CreateIndexManager(TOAKIndexDefs& indexDefs) override;
    void CreateConstraintManager(TOAKConstraintDefs& constraintDefs) override;
    void ApplyChanges(int32_t sessionID, bool inTransaction) override;
    void CancelChanges(int32_t sessionID, bool inTransaction) override;
    void CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                     TOAKIndexDefs& indexDefs) override;
    // Whole or not at all: a deletion that fails leaves the table listed and its pages as they were.
    void DeleteTable(TOAKCursor* cursor, bool keep) override;
    void EmptyTable(TOAKCursor* cursor) override;
    void RenameTable(const AnsiString& newName, TOAKCursor* cursor) override;
    void OpenTable(TOAKCursor* cursor) override;
    void CloseTable(TOAKCursor* cursor) override;
    void RenameField(const AnsiString& oldName, const AnsiString& newName) override;
    void AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) override;
    void DeleteIndex(int32_t objectID, TOAKCursor* cursor) override;
    int64_t GetInternalRecordCount(int32_t sessionID) override;
    int64_t RecordIDToInt64(const TOAKRecordID& id) const override;
    TOAKRecordID Int64ToRecordID(int64_t value) const override;
    uint8_t GetRecord(TOAKCursor* cursor, uint8_t direction) override;
    bool FindByExpression(TOAKCursor* cursor, TOAKExpression* expression) override;
    bool FindKey(TOAKCursor* cursor, int32_t comparisonOperator) override;
    // Takes a written BLOB stream (one OpenBlob made) as the column's new, modified value.
    void WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) override;
    // Frees the column's cache entry unless it holds an unposted value.
    void FreeBlob(uint8_t* buffer, int32_t fieldNo) override;
    // openMode 0 starts an empty value; otherwise the stream reads the column's value. The caller owns the stream.
    TOAKStream* OpenRecordBlob(TOAKCursor* cursor, const uint8_t* record, int32_t fieldNo, uint8_t openMode) override;
    void GetBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                     TOAKBlobDescriptor& descriptor) override;
    void SetBlobData(TOAKCursor* cursor, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                     const TOAKBlobDescriptor& descriptor) override;
    bool HoldsBlobValue(TOAKCursor* cursor, int32_t fieldNo) override;
    bool InsertRecord(TOAKCursor* cursor) override;
    bool DeleteRecord(TOAKCursor* cursor, uint8_t* stored = nullptr) override;
    bool UpdateRecord(TOAKCursor* cursor, const uint8_t* stored = nullptr) override;
    // Multi-user: only while the session holds type 3 (or 4 and 3 for a command's hold) and no other session holds
    // an edit or record lock on the table; else false, and each record is deleted under its own record lock.
    bool DeleteAllRecords(TOAKCursor* cursor, int64_t& deleted) override;
    void SetRecNo(TOAKCursor* cursor, int64_t recNo) override;
    int64_t GetRecNo(TOAKCursor* cursor) override;
    void InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) override;
    int64_t InternalGetRecNo(TOAKCursor* cursor) override;
    int64_t GetRecordCount(TOAKCursor* cursor) override;
    int64_t GetCursorRecordCount(TOAKCursor* cursor) override;
    int64_t GetLastAutoincValue(int32_t fieldNo) override;
    // Read from the state the session finds stored; the giving back writes it as one change of the table.
    void GetAutoincCounters(TOAKCursor* cursor, std::vector<int64_t>& counters) override;
    void GiveBackAutoincCounters(TOAKCursor* cursor, const std::vector<int64_t>& before,
                                 const std::vector<int64_t>& left) override;
    void AfterRollback(int32_t sessionID) override;

    // Table and record locks of the lock manager; true at once when the database is not multi-user.
    bool LockTable(TOAKBaseSession* session, uint8_t type, bool flag, int32_t delayMs, int32_t attempts);
    bool UnlockTable(TOAKBaseSession* session, uint8_t type, bool flag);
    bool LockRecord(TOAKBaseSession* session, const TOAKRecordID& id, int32_t attempts, int32_t delayMs);
    void UnlockRecord(TOAKBaseSession* session, const TOAKRecordID& id);
    // Whether the session holds the lock type on the table; false when the database is not multi-user.
    bool HoldsTableLock(TOAKBaseSession* session, uint8_t type);
    // Rereads the counters and record state from the most-updated file when another process changed them.
    void ReloadTableState(TOAKBaseSession* session);
    // Drops every BLOB value of the record buffer, unposted ones included (a cancelled edit).
    void FreeRecordBlobs(uint8_t* buffer);
    // Frees the record buffer's BLOB cache entries that hold no unposted value.
    void ReleaseRecordBlobs(uint8_t* buffer);
    // Builds the record page index anew from the record pages of this table found in the file.
    void RepairRecordPageIndex(int32_t sessionID);

    // Whether the table, without cursors, keeps its managers for the next opening.
    bool GetKeptLoaded() const { return FCursors.empty() && FFieldManager != nullptr; }
    // Makes the first opening check the record page index against the record count and repair it.
    void SetCheckOnOpen(bool value) { FCheckOnOpen = value; }
    int32_t GetTableID() const { return FTableID; }
    bool GetOpenExclusively() const { return FOpenExclusively; }
    TOAKDiskRecordManager* GetDiskRecordManager() const;
    TOAKDiskBlobManager* GetBlobManager() const { return FBlobManager.get(); }
    TOAKDiskDatabaseData* GetDiskDatabaseData() const { return FDiskDatabase; }

private:
    TOAKDiskPageManager* DiskPageManager() const;
    bool MultiUser() const;
    void CreateBlobManager();
    void CreateTableFiles();
    void OpenTableFiles(int32_t metadataStart, int32_t mostUpdatedStart, int32_t locksStart);
    void DeleteTableFiles();
    void FreeTableFiles();
    void FreeManagers();
    // Raises 20164 naming the table for any damage found in the header, unnamed fields and impossible BLOB
    // block sizes included.
    void LoadTableMetadata(int32_t sessionID);
    void ReadTableMetadata(int32_t sessionID);
    void SaveTableMetadata(int32_t sessionID);
    void SaveMostUpdated(int32_t sessionID);
    // After a row's change: SaveMostUpdated, or, in single-user mode while the cursor's batch holds the changes, the
    // state's bytes made the saved ones and kept back for the session (FKeptState).
    void SaveRowState(TOAKCursor* cursor, int32_t sessionID);
    // Whether SaveRowState will only rebuild the state in memory, kept back for the session, with nothing to write
    // and nothing to allocate: a change it ends cannot fail after its page changes.
    bool RowStateKeptInMemory(TOAKCursor* cursor, int32_t sessionID) const;
    // Keeps the saved bytes back for the session, unwritten.
    void KeepStateBack(int32_t sessionID);
    // Writes the saved bytes kept back, if any, for the session they were kept for.
    void WriteKeptState();
    void ForgetKeptState();
    bool KeepsStateFor(int32_t sessionID) const { return FKeptState.Kept && FKeptState.Session == sessionID; }
    // Takes the state in memory from its stored form; raises 20164 for bytes that do not make one.
    void LoadStateBytes(const uint8_t* bytes, uint32_t size);
    // The stored form of the state in memory (autoincrement values, change stamp, record count).
    void StateBytes(std::vector<uint8_t>& buffer);
    // Whether the saved bytes were made under the autoincrement values in memory: StateBytes would then differ from
    // them in the record manager's part alone (an update or a delete changes no autoincrement value).
    bool SavedAutoincCurrent() const;
    // Brings the saved bytes up to the state in memory: their record manager's part in place where they are
    // SavedAutoincCurrent, else made anew.
    void RenewSavedBytes();
    // True while, in single-user mode, the session's stored state is the one in memory: the session wrote it last
    // with SaveMostUpdated or read it last with ReloadState, no commit, rollback or undone operation came since,
    // and the state in memory still gives the bytes written or read.
    bool StateIsAsSaved(int32_t sessionID);
    void ReloadState(int32_t sessionID);
    // In multi-user mode, before a change: the stored state and the cursor's temporary indexes as others left them.
    void ReloadSharedState(TOAKCursor* cursor, int32_t sessionID);
    int32_t GetStoredRecordSize() const;
    // ReloadState and the check of the record page index; a failed check repairs the index and commits the repair,
    // unless the cursor's session holds uncommitted changes, which the commit would take with it: then the check's
    // error is raised.
    void CheckTableState(TOAKCursor* cursor);
    // The first cursor's opening: the managers and the stored state.
    void LoadTable(TOAKCursor* cursor);
    // Whether what the table holds loaded may stay for the next opening once the last cursor closes.
    bool CanKeepLoaded() const;
    // Whether the table list and the metadata file still give what the kept managers were read from.
    bool StoredAsLoaded(TOAKCursor* cursor, int32_t sessionID);
    // The first cursor's opening on kept managers: true when they still hold, the state reread; otherwise they are
    // freed for a full load.
    bool ReuseKeptLoad(TOAKCursor* cursor);
    // Gives up the table lock the cursor took on opening, while the locks file is still there.
    void ReleaseOpeningLock(TOAKCursor* cursor);
    // Opens and closes the table with the cursor made exclusive: refused while anyone else has it open.
    void OpenClosedExclusively(TOAKCursor* cursor);
    void DeleteAllBlobs(int32_t sessionID);
    // Deletes every record of the open table, its keys and BLOB values as one operation, committed unless held;
    // restartCounters also sets the AUTOINC counters back to their start, as emptying the table does.
    void DropAllRecords(TOAKCursor* cursor, bool restartCounters);
    // Whether no other session holds a record lock on the table nor can take one while the session's type 3 lasts.
    bool OthersLockNoRecords(TOAKCursor* cursor);
    uint8_t* BlobColumn(uint8_t* buffer, int32_t fieldNo) const;
    bool IsNull(const uint8_t* buffer, int32_t fieldNo) const;
    void SetNull(uint8_t* buffer, int32_t fieldNo, bool null) const;
    // The table has BLOB columns and their manager; a change asks once and takes the BLOB steps only then.
    bool HasBlobColumns() const;
    // Writes the record's modified BLOB values; their cache entries stay until RecordBlobsPosted, after the change
    // that stores them completed. Only for a table with BLOB columns.
    void SaveRecordBlobs(int32_t sessionID, uint8_t* buffer);
    void RecordBlobsPosted(uint8_t* buffer);
    class TOperation;
    void DeleteRecordBlobs(int32_t sessionID, uint8_t* buffer);
    // Under the read lock (in single-user mode the table's lock), after a step of the cursor found a record: the
    // records of the steps after it, into the cursor's record batch (OAKRecordBatch.h). The cursor is left as the
    // step left it.
    void ReadAhead(TOAKCursor* cursor, uint8_t direction);
    // Whether the cursor's steps are taken on its index's leaves, records filled from the keys: then a batch is
    // read ahead in single-user mode too, from the leaf in one go.
    bool StepsOnLeaves(const TOAKCursor* cursor) const;
    // For such a cursor, as many records of the steps after the cursor's as the batch has room for, from the leaf
    // its index position stands on, into the batch; the cursor is left on the last of them. False when no step
    // could be taken there.
    bool ReadLeafAhead(TOAKCursor* cursor, uint8_t direction, TOAKRecordBatch& batch);
    // The column's BLOB value read with the record the cursor stands on, as its record batch holds it; nullptr when
    // it holds none.
    const std::vector<uint8_t>* BatchedBlob(TOAKCursor* cursor, int32_t fieldNo, TOAKBlobDescriptor& descriptor);
    // The column's BLOB value for the record buffer, from the cache or the BLOB pages.
    void ReadBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                      TOAKBlobDescriptor& descriptor);
    // Runs a read in multi-user mode under the read lock with the state reloaded; false when the lock failed.
    template <typename TRead>
    bool UnderReadLock(TOAKCursor* cursor, bool enterTable, TRead read);
    // Runs work with the database's table list locked and the table busy; the lock goes whatever happens.
    void UnderTablesLock(const std::function<void()>& work);

    TOAKDiskDatabaseData* FDiskDatabase;
    int32_t FTableID = -1;
    bool FMemoryOnlyTemporary = false;
    std::unique_ptr<TOAKTableLocksFile> FLocksFile;
    std::unique_ptr<TOAKInternalDBTransactedAccessFile> FMetadataFile;
    std::unique_ptr<TOAKInternalDBTransactedAccessFile> FMostUpdatedFile;
    std::unique_ptr<TOAKDiskBlobManager> FBlobManager;
    std::unique_ptr<TOAKTemporaryPageManager> FIndexPageManager;
    bool FOpenExclusively = false;
    bool FBusy = false;
    bool FCheckOnOpen = false;
    int32_t FStateStamp = -1;
    // What StateIsAsSaved compares: the bytes SaveMostUpdated wrote or ReloadState read last in single-user mode,
    // with the session, the page manager's change generation and the state file's first page of that write or
    // reading.
    struct TSavedState {
        bool Known = false;
        int32_t Session = 0;
        uint64_t Generation = 0;
        int32_t File = -1;
        std::vector<uint8_t> Bytes;
        // The field manager's autoincrement stamp Bytes were made under by StateBytes (0: not known).
        uint64_t AutoincStamp = 0;
    } FSavedState;
    std::vector<uint8_t> FStateScratch;
    // While kept, FSavedState's bytes are not yet in the session's stored copy: written at the session's commit or
    // before a reading of the stored copy, given up at its rollback. Listed with the page manager In while kept.
    struct TKeptState final : TOAKDeferredWrite {
        explicit TKeptState(TOAKDiskTableData& table) : Table(table) {}
        void WriteDeferred(uint32_t session) override;
        void ForgetDeferred(uint32_t session) override;
        TOAKDiskTableData& Table;
        bool Kept = false;
        int32_t Session = 0;
        TOAKPageManager* In = nullptr;
    } FKeptState{*this};
    // The state kept back at the start of the running row operation: the stored copy an undone operation would
    // reread is older.
    std::vector<uint8_t> FOperationState;
    // The buffers a row operation keeps the record as it was in and an edit reads the stored record into, lent to
    // each in turn.
    std::vector<uint8_t> FOperationRecord;
    std::vector<uint8_t> FUpdatedRecord;
    // The metadata bytes the managers were read from; empty once the managers changed or went.
    std::vector<uint8_t> FLoadedMetadata;
    // The cursors that hold the table lock of their opening (type 0, or 6 when exclusive).
    std::vector<TOAKCursor*> FLockedCursors;
};
