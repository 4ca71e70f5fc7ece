// The disk table's records and BLOB values as cursors see them, and the reads that multi-user mode wraps in a
// read lock.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKDiskBlobManager.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKDiskRecordManager.h"
#include "db/storage/OAKDiskTableData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKRecordBatch.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKSystemFiles.h"
#include "db/storage/OAKTemporaryPageManager.h"

namespace {

// Holds the temporary stream a compressed BLOB stream works over, so that the pair is one owned stream.
struct TOAKTemporaryStreamHolder {
    explicit TOAKTemporaryStreamHolder(bool memoryOnly)
        : Temporary(std::make_unique<TOAKTemporaryStream>(memoryOnly)) {}
    std::unique_ptr<TOAKTemporaryStream> Temporary;
};

// The stream OpenBlob hands out: a compressed BLOB stream that owns its underlying temporary stream.
class TOAKDiskBlobStream : private TOAKTemporaryStreamHolder, public TOAKCompressedBLOBStream {
public:
    // The temporary stream is filled by the caller before the compressed stream is opened over it.
    template <typename TFill>
    TOAKDiskBlobStream(bool memoryOnly, TFill fill, bool newStream, const TOAKCompressedBLOBDescriptor& descriptor)
        : TOAKTemporaryStreamHolder(Filled(memoryOnly, fill)),
          TOAKCompressedBLOBStream(*Temporary, newStream, newStream, descriptor) {}

private:
    template <typename TFill>
    static TOAKTemporaryStreamHolder Filled(bool memoryOnly, TFill fill) {
        TOAKTemporaryStreamHolder holder(memoryOnly);
        fill(*holder.Temporary);
        holder.Temporary->Seek(0, 0);
        return holder;
    }
};

// Makes a table the session's current one for a scope: pages the session reads meanwhile are taken from the
// cache, unchecked, while a lock it holds keeps the table's stamp (OAKFreeSpace.h).
class TOAKCurrentTableScope {
public:
    TOAKCurrentTableScope(TOAKDiskTablePagesCacheManager* cache, int32_t session, int32_t table, bool active)
        : FCache(cache),
          FSession(static_cast<uint32_t>(session)),
          FTable(static_cast<uint32_t>(table)),
          FActive(active) {
        if (FActive) FCache->EnterTable(FSession, FTable);
    }
    ~TOAKCurrentTableScope() { Leave(); }
    TOAKCurrentTableScope(const TOAKCurrentTableScope&) = delete;
    TOAKCurrentTableScope& operator=(const TOAKCurrentTableScope&) = delete;
    void Leave() {
        if (FActive) FCache->LeaveTable(FSession, FTable);
        FActive = false;
    }

private:
    TOAKDiskTablePagesCacheManager* FCache;
    uint32_t FSession, FTable;
    bool FActive;
};

// A buffer its owner keeps for the next use, lent for a scope: the owner's spare, or a new one while the spare is
// lent out already.
class TBorrowedBuffer {
public:
    explicit TBorrowedBuffer(std::vector<uint8_t>& spare) : FSpare(spare) { FBuffer.swap(spare); }
    ~TBorrowedBuffer() { FBuffer.swap(FSpare); }
    TBorrowedBuffer(const TBorrowedBuffer&) = delete;
    TBorrowedBuffer& operator=(const TBorrowedBuffer&) = delete;
    std::vector<uint8_t>& Get() { return FBuffer; }

private:
    std::vector<uint8_t>& FSpare;
    std::vector<uint8_t> FBuffer;
};

}  // namespace

// ---- record ids and counts --------------------------------------------------------------------------------

int64_t TOAKDiskTableData::GetInternalRecordCount(int32_t sessionID) {
    TOAKDiskRecordManager* records = GetDiskRecordManager();
    if (records == nullptr) return 1;
    int32_t last = -1;
    if (!records->GetRecordPageIndex()->LastPage(static_cast<uint32_t>(sessionID), last)) return 1;
    return (static_cast<int64_t>(last) + 1) * records->GetRecordsPerPage();
}

int64_t TOAKDiskTableData::RecordIDToInt64(const TOAKRecordID& id) const {
    return static_cast<int64_t>(id.PageNo) * GetDiskRecordManager()->GetRecordsPerPage() + id.RecordNo;
}

TOAKRecordID TOAKDiskTableData::Int64ToRecordID(int64_t value) const {
    const int32_t perPage = GetDiskRecordManager()->GetRecordsPerPage();
    return {static_cast<int32_t>(value / perPage), static_cast<uint16_t>(value % perPage)};
}

// ---- multi-user read wrappers -----------------------------------------------------------------------------

template <typename TRead>
bool TOAKDiskTableData::UnderReadLock(TOAKCursor* cursor, bool enterTable, TRead read) {
    TOAKBaseSession* session = cursor->GetSession();
    const int32_t sessionID = SessionIDOf(cursor);
    if (!LockTable(session, 1, true, 40, 2250)) return false;
    // A failed unlock is reported after a read that went well; while an error of the read passes, it is dropped.
    struct TUnlock {
        TOAKDiskTableData* Table;
        TOAKBaseSession* Session;
        bool Held = true;
        void Release() {
            Held = false;
            Table->UnlockTable(Session, 1, true);
        }
        ~TUnlock() {
            try {
                if (Held) Table->UnlockTable(Session, 1, true);
            } catch (...) {
            }
        }
    } unlock{this, session};
    ReloadState(sessionID);
    TOAKCurrentTableScope current(FDiskDatabase->GetDiskPageManager()->GetTablePagesCache(), sessionID, FTableID,
                                  enterTable);
    struct TReadAhead {
        TOAKDiskPageManager* Pages;
        ~TReadAhead() { Pages->EndLockedReadAhead(); }
    } readAhead{DiskPageManager()};
    // Pages read ahead stay good while no other process commits the table. The stamp the session's cache holds
    // for the table since it took its locks there says so; the session's own changes move the state's counter
    // but not the stored pages, so they do not throw away what was read ahead.
    uint32_t aheadStamp = static_cast<uint32_t>(FStateStamp);
    DiskPageManager()->GetTablePagesCache()->GetHeldStamp(static_cast<uint32_t>(sessionID),
                                                          static_cast<uint32_t>(FTableID), aheadStamp);
    DiskPageManager()->BeginLockedReadAhead(static_cast<uint32_t>(sessionID), static_cast<uint32_t>(FTableID),
                                            aheadStamp);
    read();
    DiskPageManager()->EndLockedReadAhead();
    current.Leave();
    unlock.Release();
    return true;
}

uint8_t TOAKDiskTableData::GetRecord(TOAKCursor* cursor, uint8_t direction) {
    const bool step = direction != grmCurrent && FRecordManager;
    // A record read ahead is served without the table lock: the batch and the record buffer are the cursor's
    // own, and the generation that says whether the batch still holds is atomic. A change another thread makes
    // meanwhile is seen from the next read on, as if the step had come before it.
    if (TOAKRecordBatch* batch = cursor->GetRecordBatch();
        step && batch != nullptr && batch->Serves(*cursor, this, FRecordManager->GetGeneration(), direction)) {
        batch->Serve(*cursor);
        return nrFound;
    }
    TLockGuard guard(this);
    if (!MultiUser()) {
        const uint8_t result = GetRecordLocked(cursor, direction);
        // A single user's steps are read ahead only where a leaf gives several records at once.
        if (step && result == nrFound && StepsOnLeaves(cursor)) ReadAhead(cursor, direction);
        return result;
    }
    uint8_t result = nrNotFound;
    UnderReadLock(cursor, true, [&] {
        bool rebuilt = false;
        FIndexManager->RefreshTemporaryIndexes(cursor, rebuilt);
        if (rebuilt) FIndexPageManager->ApplyChanges(static_cast<uint32_t>(SessionIDOf(cursor)));
        result = GetRecordLocked(cursor, direction);
        if (step && result == nrFound) ReadAhead(cursor, direction);
    });
    return result;
}

void TOAKDiskTableData::ReadAhead(TOAKCursor* cursor, uint8_t direction) {
    TOAKRecordBatch& batch = cursor->RecordBatch();
    uint8_t* record = cursor->GetCurrentRecord();
    const std::vector<uint8_t> found(record, record + cursor->GetRecordBufferSize());
    const TOAKRecordBatch::TPlace place = TOAKRecordBatch::TPlace::Of(*cursor);
    batch.Begin(*cursor, this, direction);
    const auto add = [&] {
        const bool room = batch.Add(*cursor);
        for (const int32_t column : batch.GetBlobColumns()) {
            std::vector<uint8_t> data;
            TOAKBlobDescriptor descriptor;
            ReadBlobData(cursor, record, column, data, descriptor);
            batch.AddBlob(column, std::move(data), descriptor);
        }
        return room;
    };
    const bool leafRuns = StepsOnLeaves(cursor);
    try {
        bool room = add();
        while (room) {
            // The rest of a leaf at once where the steps stay on it, else one step the full way. A single user
            // gains nothing from steps taken early: that batch ends where its leaf runs do.
            if (leafRuns && ReadLeafAhead(cursor, direction, batch)) {
                room = batch.GetRoom() > 0;
                continue;
            }
            if (!MultiUser() || GetRecordLocked(cursor, direction) != nrFound) break;
            room = add();
        }
        batch.Finish(FRecordManager->GetGeneration());
    } catch (const std::exception&) {
        // The records read ahead are read again by the steps that need them, which meet the error then.
        batch.Clear();
    }
    std::memcpy(record, found.data(), found.size());
    place.Put(*cursor);
}

bool TOAKDiskTableData::StepsOnLeaves(const TOAKCursor* cursor) const {
    return FIndexManager && cursor->HasIndex() && !cursor->GetReadColumns().empty() && !cursor->IsRestricted() &&
           FIndexManager->KeysHold(cursor->GetCurrentIndexID(), cursor->GetReadColumns());
}

bool TOAKDiskTableData::ReadLeafAhead(TOAKCursor* cursor, uint8_t direction, TOAKRecordBatch& batch) {
    // BLOB columns are never in a key: records that carry their values are read one by one.
    if (!batch.GetBlobColumns().empty() || cursor->GetBOF() || cursor->GetEOF()) return false;
    // No more than the leaf holds beyond the cursor's position.
    const int32_t count =
        std::min(batch.GetRoom(), cursor->GetIndexPositionCache().EntriesBeyond(direction == grmNext));
    if (count <= 0) return false;
    const size_t size = static_cast<size_t>(cursor->GetRecordBufferSize());
    std::vector<TOAKRecordID> ids(static_cast<size_t>(count));
    uint8_t* records = batch.Reserve(count);
    // Past the columns a key fills, each record is as the cursor's.
    const int32_t filled = FIndexManager->StepsOnLeaf(
        SessionIDOf(cursor), cursor->GetCurrentIndexID(), direction, cursor->GetPosition(), cursor->GetReadColumns(),
        cursor->GetIndexPositionCache(), count, cursor->GetCurrentRecord(), records, size, ids.data());
    if (filled > 0) {
        // The cursor goes on from the last record read, as the steps would have left it.
        std::memcpy(cursor->GetCurrentRecord(), records + static_cast<size_t>(filled - 1) * size, size);
        cursor->SetPosition(ids[static_cast<size_t>(filled - 1)]);
    }
    batch.Keep(count, filled, ids.data());
    return filled > 0;
}

bool TOAKDiskTableData::FindByExpression(TOAKCursor* cursor, TOAKExpression* expression) {
    TLockGuard guard(this);
    if (!MultiUser()) return TOAKTableData::FindByExpression(cursor, expression);
    bool found = false;
    if (!UnderReadLock(cursor, true, [&] { found = TOAKTableData::FindByExpression(cursor, expression); }))
        throw EOAKException(20214, "Table is locked");
    return found;
}

bool TOAKDiskTableData::FindKey(TOAKCursor* cursor, int32_t comparisonOperator) {
    TLockGuard guard(this);
    if (!MultiUser()) return TOAKTableData::FindKey(cursor, comparisonOperator);
    bool found = false;
    if (!UnderReadLock(cursor, true, [&] { found = TOAKTableData::FindKey(cursor, comparisonOperator); }))
        throw EOAKException(20215, "Table is locked");
    return found;
}

void TOAKDiskTableData::SetRecNo(TOAKCursor* cursor, int64_t recNo) {
    TLockGuard guard(this);
    if (!MultiUser()) return TOAKTableData::SetRecNo(cursor, recNo);
    if (!UnderReadLock(cursor, true, [&] { TOAKTableData::SetRecNo(cursor, recNo); }))
        throw EOAKException(20216, "Table is locked");
}

int64_t TOAKDiskTableData::GetRecNo(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!MultiUser()) return TOAKTableData::GetRecNo(cursor);
    int64_t recNo = -1;
    if (!UnderReadLock(cursor, true, [&] { recNo = TOAKTableData::GetRecNo(cursor); }))
        throw EOAKException(20217, "Table is locked");
    return recNo;
}

void TOAKDiskTableData::InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) {
    TLockGuard guard(this);
    auto set = [&] {
        TOAKRecordID id;
        GetDiskRecordManager()->RecNoToRecordID(static_cast<uint32_t>(SessionIDOf(cursor)), id, recNo);
        cursor->SetPosition(id);
    };
    if (!FRecordManager) throw EOAKException(20176, "Pointer is nil");
    if (!MultiUser()) return set();
    if (!UnderReadLock(cursor, true, set)) throw EOAKException(20219, "Table is locked");
}

int64_t TOAKDiskTableData::InternalGetRecNo(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20176, "Pointer is nil");
    int64_t recNo = -1;
    auto get = [&] {
        GetDiskRecordManager()->RecordIDToRecNo(static_cast<uint32_t>(SessionIDOf(cursor)), cursor->GetPosition(),
                                                recNo);
    };
    if (!MultiUser())
        get();
    else if (!UnderReadLock(cursor, true, get))
        throw EOAKException(20220, "Table is locked");
    return recNo;
}

int64_t TOAKDiskTableData::GetRecordCount(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20176, "Pointer is nil");
    if (MultiUser() && !UnderReadLock(cursor, false, [] {})) throw EOAKException(20218, "Table is locked");
    return FRecordManager->GetRecordCount();
}

int64_t TOAKDiskTableData::GetCursorRecordCount(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!MultiUser() || !cursor->IsRestricted()) return TOAKTableData::GetCursorRecordCount(cursor);
    // Counting a range or filter reads the records: under the read lock, on the state others left.
    int64_t count = 0;
    if (!UnderReadLock(cursor, true, [&] {
            bool rebuilt = false;
            FIndexManager->RefreshTemporaryIndexes(cursor, rebuilt);
            if (rebuilt) FIndexPageManager->ApplyChanges(static_cast<uint32_t>(SessionIDOf(cursor)));
            count = TOAKTableData::GetCursorRecordCount(cursor);
        }))
        throw EOAKException(20218, "Table is locked");
    return count;
}

int64_t TOAKDiskTableData::GetLastAutoincValue(int32_t fieldNo) {
    TLockGuard guard(this);
    if (!FFieldManager) throw EOAKException(20176, "Pointer is nil");
    return FFieldManager->GetLastAutoincValue(fieldNo);
}

// ---- records ----------------------------------------------------------------------------------------------

// One post, edit or delete: its page changes (database pages and temporary index pages) are kept aside as they
// are made, and unless the change completes they are taken back, the record buffer is restored and the table's
// counters are read again, so that an error leaves the table, its indexes and BLOB values as they were. While the
// table keeps its state back the stored copy is older than the state kept: that is taken at the start and put back
// instead, and stays kept back.
class TOAKDiskTableData::TOperation {
public:
    // recordSize: the record buffer's size where the caller has it at hand, else 0.
    TOperation(TOAKDiskTableData& table, int32_t sessionID, uint8_t* record, size_t recordSize = 0)
        : FTable(table),
          FSession(static_cast<uint32_t>(sessionID)),
          FRecord(record),
          FSavedRecord(table.FOperationRecord) {
        if (FRecord != nullptr) {
            // The record manager keeps the size its layout was made for: no walk over the columns per row.
            if (recordSize == 0) recordSize = static_cast<size_t>(FTable.GetDiskRecordManager()->GetRecordBufferSize());
            FSavedRecord.Get().assign(FRecord, FRecord + recordSize);
        }
        // Another session's state kept back is written now, outside this operation's pages.
        if (FTable.FKeptState.Kept && !FTable.KeepsStateFor(sessionID)) FTable.WriteKeptState();
        FKeptAtStart = FTable.KeepsStateFor(sessionID);
        if (FKeptAtStart) FTable.FOperationState = FTable.FSavedState.Bytes;
        FTable.DiskPageManager()->BeginOperation(FSession);
        if (FTable.FIndexPageManager) FTable.FIndexPageManager->BeginOperation(FSession);
    }
    ~TOperation() {
        if (!FDone) Undo();
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    void Done() {
        FTable.DiskPageManager()->EndOperation(FSession);
        if (FTable.FIndexPageManager) FTable.FIndexPageManager->EndOperation(FSession);
        FDone = true;
    }

private:
    void Undo() {
        FTable.DiskPageManager()->UndoOperation(FSession);
        if (FTable.FIndexPageManager) FTable.FIndexPageManager->UndoOperation(FSession);
        if (FRecord != nullptr) std::memcpy(FRecord, FSavedRecord.Get().data(), FSavedRecord.Get().size());
        try {
            if (FKeptAtStart) {
                // The state kept back at the start is what a stored state would give; a writing of it during the
                // operation was undone with the operation's pages.
                FTable.FSavedState.Known = false;
                FTable.LoadStateBytes(FTable.FOperationState.data(),
                                      static_cast<uint32_t>(FTable.FOperationState.size()));
                FTable.FSavedState.Bytes.swap(FTable.FOperationState);
                FTable.FSavedState.AutoincStamp = 0;
                FTable.KeepStateBack(static_cast<int32_t>(FSession));
            } else {
                // What the operation kept back went with its pages.
                FTable.ForgetKeptState();
                FTable.ReloadState(static_cast<int32_t>(FSession));
            }
        } catch (const EOAKException&) {
            // The error that ended the operation is the one to report; the next change reads the state again.
        }
    }

    TOAKDiskTableData& FTable;
    uint32_t FSession;
    uint8_t* FRecord;
    TBorrowedBuffer FSavedRecord;
    bool FKeptAtStart = false;
    bool FDone = false;
};

bool TOAKDiskTableData::InsertRecord(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20135, "Nil pointer occured");
    uint8_t* record = cursor->GetCurrentRecord();
    if (record == nullptr) throw EOAKException(20136, "Nil pointer occured");
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKCurrentTableScope current(DiskPageManager()->GetTablePagesCache(), sessionID, FTableID, MultiUser());
    if (MultiUser()) {
        bool rebuilt = false;
        FIndexManager->RefreshTemporaryIndexes(cursor, rebuilt);
    }
    TOAKRecordID id;
    const bool blobs = HasBlobColumns();
    {
        TOperation operation(*this, sessionID, record);
        if (blobs) SaveRecordBlobs(sessionID, record);
        if (!FRecordManager->InsertRecord(sessionID, record, id)) return false;
        FIndexManager->InsertRecordKeys(sessionID, record, id);
        SaveRowState(cursor, sessionID);
        ApplyUnlessHeld(cursor);
        operation.Done();
    }
    if (blobs) RecordBlobsPosted(record);
    cursor->SetPosition(id);
    UpdateBitmap(cursor, id, record);
    cursor->SetBOF(false);
    cursor->SetEOF(false);
    return true;
}

void TOAKDiskTableData::ReloadSharedState(TOAKCursor* cursor, int32_t sessionID) {
    if (!MultiUser()) return;
    ReloadState(sessionID);
    bool rebuilt = false;
    FIndexManager->RefreshTemporaryIndexes(cursor, rebuilt);
}

bool TOAKDiskTableData::UpdateRecord(TOAKCursor* cursor, const uint8_t* stored) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20138, "Nil pointer occured");
    uint8_t* record = cursor->GetCurrentRecord();
    if (record == nullptr) throw EOAKException(20139, "Nil pointer occured");
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKCurrentTableScope current(DiskPageManager()->GetTablePagesCache(), sessionID, FTableID, MultiUser());
    ReloadSharedState(cursor, sessionID);
    const TOAKRecordID id = cursor->GetPosition();
    TBorrowedBuffer oldRecord(FUpdatedRecord);
    std::vector<uint8_t>& old = oldRecord.Get();
    // Another session of a multi-user file may have changed the record since the caller saw it.
    const bool readHere = stored == nullptr || MultiUser();
    if (readHere && ReadStoredRecord(sessionID, id, old).Result != nrFound) return false;
    const uint8_t* before = readHere ? old.data() : stored;
    const bool blobs = HasBlobColumns();
    // Saving BLOB values changes their references in the record, which an index may key on.
    const bool keys = blobs || FIndexManager->KeysDiffer(before, record);
    if (!keys && RowStateKeptInMemory(cursor, sessionID)) {
        // The record's bytes are the whole change, and nothing after they are written can fail: no undo is kept.
        if (!FRecordManager->UpdateRecord(sessionID, record, id)) return false;
        FIndexManager->CountKeyUpdates();
        SaveRowState(cursor, sessionID);
    } else {
        // A stored record read here was read into a buffer of the record's size.
        TOperation operation(*this, sessionID, record, readHere ? old.size() : 0);
        if (keys) FIndexManager->UpdateRecordKeys(sessionID, before, record, id, true);
        if (blobs) SaveRecordBlobs(sessionID, record);
        if (!FRecordManager->UpdateRecord(sessionID, record, id)) return false;
        if (keys)
            FIndexManager->UpdateRecordKeys(sessionID, before, record, id, false);
        else
            FIndexManager->CountKeyUpdates();
        SaveRowState(cursor, sessionID);
        ApplyUnlessHeld(cursor);
        operation.Done();
    }
    if (blobs) RecordBlobsPosted(record);
    UpdateBitmap(cursor, id, record);
    return true;
}

bool TOAKDiskTableData::DeleteRecord(TOAKCursor* cursor, uint8_t* stored) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20137, "Nil pointer occured");
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKCurrentTableScope current(DiskPageManager()->GetTablePagesCache(), sessionID, FTableID, MultiUser());
    ReloadSharedState(cursor, sessionID);
    const TOAKRecordID id = cursor->GetPosition();
    std::vector<uint8_t> record;
    const TOAKNavigationRequest request = RecordToDelete(sessionID, id, stored, record);
    if (request.Result != nrFound) return false;
    const TDeletePlacement placement = PrepareDelete(cursor, request);
    {
        TOperation operation(*this, sessionID, nullptr);
        // The stored record's values go, not whatever the cursor's buffer holds. Its keys go first: deleting its
        // BLOB values clears their references in the record, which an index over such a column keys on.
        FIndexManager->DeleteRecordKeys(sessionID, id, request.RecordBuffer);
        DeleteRecordBlobs(sessionID, request.RecordBuffer);
        if (!FRecordManager->DeleteRecord(sessionID, id)) return false;
        SaveRowState(cursor, sessionID);
        ApplyUnlessHeld(cursor);
        operation.Done();
    }
    PlaceAfterDelete(cursor, placement);
    return true;
}

void TOAKDiskTableData::GetAutoincCounters(TOAKCursor* cursor, std::vector<int64_t>& counters) {
    TLockGuard guard(this);
    if (!FFieldManager || !FRecordManager) throw EOAKException(20176, "Pointer is nil");
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKCurrentTableScope current(DiskPageManager()->GetTablePagesCache(), sessionID, FTableID, MultiUser());
    ReloadTableState(cursor->GetSession());
    counters = FFieldManager->GetLastAutoincValues();
}

void TOAKDiskTableData::GiveBackAutoincCounters(TOAKCursor* cursor, const std::vector<int64_t>& before,
                                                const std::vector<int64_t>& left) {
    TLockGuard guard(this);
    if (!FFieldManager || !FRecordManager) throw EOAKException(20176, "Pointer is nil");
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKCurrentTableScope current(DiskPageManager()->GetTablePagesCache(), sessionID, FTableID, MultiUser());
    ReloadTableState(cursor->GetSession());
    std::vector<int64_t> counters = FFieldManager->GetLastAutoincValues();
    if (!TakeBackCounters(counters, before, left)) return;
    TOperation operation(*this, sessionID, nullptr);
    FFieldManager->SetLastAutoincValues(counters);
    SaveRowState(cursor, sessionID);
    ApplyUnlessHeld(cursor);
    operation.Done();
}

bool TOAKDiskTableData::OthersLockNoRecords(TOAKCursor* cursor) {
    TOAKBaseSession* session = cursor->GetSession();
    if (session == nullptr || !FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) return false;
    const int32_t slot = session->GetSessionID();
    // Type 3 keeps other sessions from taking the edit locks under which record locks are taken; those held
    // already can only go meanwhile. A record lock of the session's own (another cursor's edit) refuses the
    // record-by-record delete too.
    TOAKDatabaseTableLockManager* locks = FDiskDatabase->GetTableLockManager();
    return locks->HoldsTableLock(slot, 3, FLocksFile.get()) && !locks->HoldsTableLock(slot, 5, FLocksFile.get()) &&
           !FLocksFile->IsLockedByOthers(slot, 2) && !FLocksFile->IsLockedByOthers(slot, 5);
}

bool TOAKDiskTableData::DeleteAllRecords(TOAKCursor* cursor, int64_t& deleted) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(20137, "Nil pointer occured");
    if (MultiUser() && !OthersLockNoRecords(cursor)) return false;
    const int32_t sessionID = SessionIDOf(cursor);
    ReloadSharedState(cursor, sessionID);
    const int64_t count = FRecordManager->GetRecordCount();
    DropAllRecords(cursor, false);
    deleted = count;
    return true;
}

void TOAKDiskTableData::DropAllRecords(TOAKCursor* cursor, bool restartCounters) {
    const int32_t sessionID = SessionIDOf(cursor);
    // As one record's delete: the pages change as one operation, taken back whole on a failure, so that a full disk
    // at its commit leaves the rows, their counters and BLOB values as they were, here as in the file.
    TOperation operation(*this, sessionID, nullptr);
    if (restartCounters && FFieldManager) FFieldManager->InitAutoincValues();
    DeleteAllBlobs(sessionID);
    FRecordManager->Empty(sessionID);
    EmptyAllIndexes(sessionID);
    SaveMostUpdated(sessionID);
    ApplyUnlessHeld(cursor);
    operation.Done();
}

// ---- BLOB values ------------------------------------------------------------------------------------------

uint8_t* TOAKDiskTableData::BlobColumn(uint8_t* buffer, int32_t fieldNo) const {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    if (fieldNo < 0 || fieldNo >= fields.Count() || !IsBlobBaseType(fields.GetItem(fieldNo)->GetBaseType()))
        throw EOAKException(20161, "Pointer is nil");
    return buffer + fields.GetItem(fieldNo)->GetBufferOffset();
}

bool TOAKDiskTableData::IsNull(const uint8_t* buffer, int32_t fieldNo) const {
    return (buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0;
}

void TOAKDiskTableData::SetNull(uint8_t* buffer, int32_t fieldNo, bool null) const {
    const uint8_t mask = static_cast<uint8_t>(1u << (fieldNo % 8));
    if (null)
        buffer[fieldNo / 8] |= mask;
    else
        buffer[fieldNo / 8] &= static_cast<uint8_t>(~mask);
}

bool TOAKDiskTableData::HasBlobColumns() const { return FBlobManager && FFieldManager->HasBlobFields(); }

void TOAKDiskTableData::SaveRecordBlobs(int32_t sessionID, uint8_t* buffer) {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType()))
            FBlobManager->SaveBlob(static_cast<uint32_t>(sessionID), BlobColumn(buffer, i));
}

void TOAKDiskTableData::RecordBlobsPosted(uint8_t* buffer) {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType())) FBlobManager->BlobPosted(BlobColumn(buffer, i));
}

void TOAKDiskTableData::DeleteRecordBlobs(int32_t sessionID, uint8_t* buffer) {
    if (!FBlobManager || !FFieldManager->HasBlobFields()) return;
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType()) && !IsNull(buffer, i))
            FBlobManager->DeleteRecordBlob(static_cast<uint32_t>(sessionID), BlobColumn(buffer, i));
}

void TOAKDiskTableData::FreeBlob(uint8_t* buffer, int32_t fieldNo) {
    if (FBlobManager) FBlobManager->GetCache().FreeEntry(BlobColumn(buffer, fieldNo), false);
}

void TOAKDiskTableData::ReleaseRecordBlobs(uint8_t* buffer) {
    TLockGuard guard(this);
    FreeBlobsOfRecord(buffer);
}

void TOAKDiskTableData::FreeRecordBlobs(uint8_t* buffer) {
    TLockGuard guard(this);
    if (buffer == nullptr || !FBlobManager || !FFieldManager->HasBlobFields()) return;
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType()))
            FBlobManager->GetCache().FreeEntry(BlobColumn(buffer, i), true);
}

const std::vector<uint8_t>* TOAKDiskTableData::BatchedBlob(TOAKCursor* cursor, int32_t fieldNo,
                                                           TOAKBlobDescriptor& descriptor) {
    TOAKRecordBatch* batch = cursor != nullptr && MultiUser() ? cursor->GetRecordBatch() : nullptr;
    if (batch == nullptr || !FRecordManager) return nullptr;
    return batch->FindBlob(*cursor, this, FRecordManager->GetGeneration(), fieldNo, descriptor);
}

bool TOAKDiskTableData::HoldsBlobValue(TOAKCursor* cursor, int32_t fieldNo) {
    TLockGuard guard(this);
    TOAKBlobDescriptor descriptor;
    return BatchedBlob(cursor, fieldNo, descriptor) != nullptr;
}

void TOAKDiskTableData::GetBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo,
                                    std::vector<uint8_t>& data, TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    if (cursor != nullptr && buffer == cursor->GetCurrentRecord()) {
        if (const std::vector<uint8_t>* batched = BatchedBlob(cursor, fieldNo, descriptor)) {
            data = *batched;
            return;
        }
    }
    ReadBlobData(cursor, buffer, fieldNo, data, descriptor);
}

void TOAKDiskTableData::ReadBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo,
                                     std::vector<uint8_t>& data, TOAKBlobDescriptor& descriptor) {
    descriptor = {};
    data.clear();
    if (IsNull(buffer, fieldNo)) return;
    const uint8_t* column = BlobColumn(const_cast<uint8_t*>(buffer), fieldNo);
    // An unposted value is read from the cache; a stored one straight from its pages, so the buffer stays as it is.
    const TOAKBlobCacheEntry* entry = FBlobManager->GetCache().GetEntry(column);
    TOAKBlobCacheEntry stored;
    if (entry == nullptr) {
        const TOAKBlobReference ref = TOAKBlobCache::GetReference(column);
        if (!ref.NamesPage()) throw EOAKException(20291, "Cannot read BLOB field value");
        FBlobManager->ReadBlob(static_cast<uint32_t>(SessionIDOf(cursor)), stored, ref);
        entry = &stored;
    }
    for (int i = 0; i < 3; ++i) descriptor.Header[i] = entry->Words[i];
    descriptor.Length = entry->GetSize();
    if (entry->Data != nullptr) data.assign(entry->Data, entry->Data + entry->GetSize());
}

void TOAKDiskTableData::SetBlobData(TOAKCursor*, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                                    const TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    if (descriptor.Length > INT32_MAX) throw EOAKException(20248, "Invalid blob field size");
    uint8_t* column = BlobColumn(buffer, fieldNo);
    FBlobManager->GetCache().FreeEntry(column, true);
    const int32_t size = descriptor.Length > 0 ? static_cast<int32_t>(descriptor.Length) : 0;
    const bool empty = FBlobManager->SetBlobData(column, descriptor.Header, data, size);
    SetNull(buffer, fieldNo, empty);
}

TOAKStream* TOAKDiskTableData::OpenRecordBlob(TOAKCursor* cursor, const uint8_t* record, int32_t fieldNo,
                                              uint8_t openMode) {
    TLockGuard guard(this);
    const TOAKFieldDef* field = FFieldManager->GetFieldDefs().GetItem(fieldNo);
    if (field->GetBLOBBlockSize() == 0) throw EOAKException(20149, "Stream block size = 0 is not allowed");
    TOAKCompressedBLOBDescriptor descriptor;
    descriptor.BlockSize = static_cast<uint32_t>(field->GetBLOBBlockSize());
    descriptor.CompressionAlgorithm = static_cast<TOAKCompressionAlgorithm>(field->GetBLOBCompressionAlgorithm());
    descriptor.CompressionLevel = field->GetBLOBCompressionMode();
    const bool reading = openMode != 0 && record != nullptr && !IsNull(record, fieldNo);
    if (!reading)
        return new TOAKDiskBlobStream(
            FMemoryOnlyTemporary, [](TOAKTemporaryStream&) {}, true, descriptor);
    std::vector<uint8_t> data;
    TOAKBlobDescriptor stored;
    GetBlobData(cursor, record, fieldNo, data, stored);
    const auto damaged = [&] {
        return EOAKException(20248, "Invalid blob field size of table '%s' (field %s)", {FTableName, field->GetName()});
    };
    if (stored.Length < 0) throw damaged();
    descriptor.LoadHeaderWords(stored.Header);
    descriptor.UncompressedSize = stored.Length;
    auto blob = std::make_unique<TOAKDiskBlobStream>(
        FMemoryOnlyTemporary,
        [&](TOAKTemporaryStream& stream) {
            if (!data.empty()) stream.Write(data.data(), static_cast<int32_t>(data.size()));
        },
        false, descriptor);
    // Block headers claiming more than a field can hold: no value written here is ever that large.
    if (blob->GetSize() > INT32_MAX) throw damaged();
    return blob.release();
}

void TOAKDiskTableData::WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) {
    TLockGuard guard(this);
    auto* blob = dynamic_cast<TOAKCompressedBLOBStream*>(stream);
    uint8_t* record = cursor->GetCurrentRecord();
    if (blob == nullptr || record == nullptr) throw EOAKException(20161, "Pointer is nil");
    TOAKStream& underlying = blob->GetUnderlyingStream();
    const int64_t size = underlying.GetSize();
    if (size > INT32_MAX) throw EOAKException(20248, "Invalid blob field size");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    underlying.Seek(0, 0);
    if (size > 0 && underlying.Read(bytes.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
        throw EOAKException(20162, "Cannot read BLOB field value");
    TOAKBlobDescriptor descriptor;
    blob->GetDescriptor().StoreHeaderWords(descriptor.Header);
    descriptor.Length = blob->GetSize() > 0 ? size : 0;
    SetBlobData(cursor, record, fieldNo, bytes.data(), descriptor);
}
