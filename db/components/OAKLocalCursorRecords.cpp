// The local cursor's record editing: edit, post, cancel and delete with their result codes, and the table and
// record locks of multi-user database files. Locks are held by guards (OAKLocalCursorLocks.h), so they end on
// every path; only the locks an edit keeps for its post or cancel outlive the call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalCursorLocks.h"
#include "db/components/OAKLocalSession.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKTemporaryTableData.h"
#include "platform/rtl/Clock.h"

namespace {

// The state byte of a record the cursor has just inserted.
constexpr uint8_t rsInserted = 3;

}  // namespace

bool TOAKLocalCursor::IsMultiUser() const { return FSession != nullptr && FSession->GetMultiUser() && IsDiskTable(); }

bool TOAKLocalCursor::IsTemporaryTable() const {
    // The exact test for a disk table is cheap and spares the hierarchy search on every change of one.
    return !IsDiskTable() && dynamic_cast<TOAKTemporaryTableData*>(FTableData) != nullptr;
}

bool TOAKLocalCursor::InTransaction() const { return FSession != nullptr && FSession->GetInTransaction(); }

int32_t TOAKLocalCursor::SessionID() const { return FSession != nullptr ? FSession->GetSessionID() : -1; }

void TOAKLocalCursor::StoreCurrentRecordID() { FPosition.Store(FCurrentRecord + FColumnDataEnd); }

bool TOAKLocalCursor::LockTableByPasses(TTableDataLock& tableDataLock, uint8_t type, int32_t passes, uint32_t sleepMs) {
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (DiskLockTable(type, true, 0, 1)) return true;
        if (pass + 1 < passes) {
            // Other threads of the process may work on the database while this one waits.
            tableDataLock.Leave();
            Sleep(sleepMs);
            tableDataLock.Enter();
        }
    }
    return false;
}

void TOAKLocalCursor::EditRecord() {
    if (FTableData == nullptr) throw EOAKException(10260, SOAKNilPointer);
    FLastResult = crOK;
    if (IsTemporaryTable()) {
        FLastResult = crUpdateTemporary;
        return;
    }
    // Only a multi-user file's edit takes locks and reads the record back: one of a single process's table is free.
    if (!IsMultiUser()) return;
    TTableDataLock tableDataLock(*this);
    if (FCurrentRecord == nullptr) throw EOAKException(10273, SOAKNilPointer);
    const bool inTransaction = InTransaction();
    const uint8_t type = inTransaction ? ltTransaction : ltEdit;
    if (!DiskLockTable(type, true, 100, 900)) {
        FLastResult = crTableLocked;
        return;
    }
    TTableLockHold tableLock(*this, type, inTransaction);
    const TOAKRecordID id = FPosition;
    if (!DiskLockRecord(id, 15, 100)) {
        FLastResult = crRecordLocked;
        return;
    }
    TRecordLockHold recordLock(*this, id);

    std::vector<uint8_t>& copy = FReadBack;
    copy.assign(FCurrentRecord, FCurrentRecord + FRecordBufferSize);
    if (FTableData->GetRecord(this, grmCurrent) != nrFound)
        FLastResult = crUpdateDeleted;
    else if (!FTableData->GetFieldManager()->CompareRecordBuffers(FCurrentRecord, copy.data()))
        FLastResult = crUpdateModified;
    if (FLastResult != crOK) {
        std::memcpy(FCurrentRecord, copy.data(), copy.size());
        return;
    }
    tableLock.Keep();
    recordLock.Keep();
    FEditTableLock = type;
}

bool TOAKLocalCursor::EditOwnsEditLock() {
    if (FEditTableLock == ltEdit) return true;
    // A commit or rollback ending the transaction the edit was made in leaves the edit's record an edit lock of
    // its own in place of the transaction's lock; the session takes type 2 for nothing else while it holds the
    // record lock.
    return FEditTableLock == ltTransaction && DiskHoldsTableLock(ltEdit);
}

void TOAKLocalCursor::PostSteps(bool inserting, bool reread, bool held) {
    if (inserting) {
        if (IsDiskTable()) DiskReloadTableState();
        FTableData->GetFieldManager()->ApplyAutoincValues(FSession, FCurrentRecord);
    }
    if (TOAKBaseConstraintManager* constraints = FTableData->GetConstraintManager())
        constraints->CheckConstraints(FSession, FCurrentRecord, true, FPosition, inserting, FOldRecord);
    CloseBlobs(true);
    if (inserting) {
        if (!FTableData->InsertRecord(this)) {
            FLastResult = crAddFailed;
            return;
        }
        StoreCurrentRecordID();
        FCurrentRecord[FColumnDataEnd + 6] = rsInserted;
        return;
    }
    StoreCurrentRecordID();
    if (!reread) {
        // Another process may have changed the stored record: a multi-user file's update reads it.
        const uint8_t* stored = held && !IsMultiUser() ? FOldRecord : nullptr;
        if (!FTableData->UpdateRecord(this, stored)) FLastResult = crUpdateFailed;
        return;
    }
    std::vector<uint8_t>& copy = FReadBack;
    copy.assign(FCurrentRecord, FCurrentRecord + FRecordBufferSize);
    if (FTableData->GetRecord(this, grmCurrent) != nrFound)
        FLastResult = crUpdateDeleted;
    else if (FOldRecord != nullptr && !FTableData->GetFieldManager()->CompareRecordBuffers(FCurrentRecord, FOldRecord))
        FLastResult = crUpdateModified;
    std::memcpy(FCurrentRecord, copy.data(), copy.size());
    if (FLastResult == crOK && !FTableData->UpdateRecord(this)) FLastResult = crUpdateFailed;
}

void TOAKLocalCursor::PostRecord(bool inserting) { PostWithLocks(inserting, true); }

void TOAKLocalCursor::PostEditedRecord(uint8_t* former) {
    const TOldRecordScope old(*this, former);
    PostWithLocks(false, false);
}

void TOAKLocalCursor::PostHeldEditedRecord(uint8_t* former) {
    const TOldRecordScope old(*this, former);
    PostWithLocks(false, false, true);
}

void TOAKLocalCursor::PostWithLocks(bool inserting, bool reread, bool held) {
    TTableDataLock tableDataLock(*this);
    FLastResult = crOK;
    if (FCurrentRecord == nullptr) throw EOAKException(10274, SOAKNilPointer);
    if (!IsMultiUser()) {
        PostSteps(inserting, reread, held);
        return;
    }
    const bool inTransaction = InTransaction();
    const uint8_t type = inTransaction ? ltTransaction : ltWrite;
    if (!LockTableByPasses(tableDataLock, type, 2250, 40)) {
        FLastResult = crTableLocked;
        return;
    }
    // Outside a transaction the write lock ends with the post, whether or not it raised; in a transaction the
    // commit releases it.
    TTableLockHold writeLock(*this, type, false);
    if (inTransaction) writeLock.Keep();
    const TOAKRecordID edited = FPosition;
    PostSteps(inserting, reread, held);
    // A post that raised (a constraint) leaves the edit with its locks, to be posted again or cancelled.
    if (!inserting) {
        // Released in this order when the block ends: the record lock, then the edit's table lock.
        TTableLockHold editLock(*this, ltEdit, inTransaction);
        if (!EditOwnsEditLock()) editLock.Keep();
        FEditTableLock = 0;
        TRecordLockHold recordLock(*this, edited);
    }
}

void TOAKLocalCursor::CancelRecord(bool inserting) {
    TTableDataLock tableDataLock(*this);
    FLastResult = crOK;
    // The edit's locks end with the cancel even when closing the streams raises.
    std::unique_ptr<TRecordLockHold> recordLock;
    std::unique_ptr<TTableLockHold> tableLock;
    if (IsMultiUser() && !inserting) {
        tableLock = std::make_unique<TTableLockHold>(*this, ltEdit, false);
        if (!EditOwnsEditLock()) tableLock->Keep();
        FEditTableLock = 0;
        recordLock = std::make_unique<TRecordLockHold>(*this, FPosition);
    }
    CloseBlobs(true);
    if (FCurrentRecord == nullptr) return;
    if (IsDiskTable()) DiskFreeRecordBlobs(FCurrentRecord);
    if (inserting) FTableData->FreeBlobsOfRecord(FCurrentRecord);
}

void TOAKLocalCursor::DeleteSteps(bool readOnce, bool held) {
    if (IsTemporaryTable()) {
        FLastResult = crDeleteTemporary;
        return;
    }
    StoreCurrentRecordID();
    if (readOnce) {
        // The buffer takes the stored record and the delete takes it from there; the cursor is placed by the
        // caller, so the record's neighbours are not looked for.
        if (!held && FTableData->GetRecord(this, grmCurrent) != nrFound) {
            FLastResult = crDeleteDeleted;
            return;
        }
        FPlaceAfterDelete = false;
        bool deleted = false;
        try {
            deleted = FTableData->DeleteRecord(this, IsMultiUser() ? nullptr : FCurrentRecord);
        } catch (...) {
            FPlaceAfterDelete = true;
            throw;
        }
        FPlaceAfterDelete = true;
        if (!deleted) FLastResult = crDeleteFailed;
        return;
    }
    std::vector<uint8_t>& copy = FReadBack;
    copy.assign(FCurrentRecord, FCurrentRecord + FRecordBufferSize);
    if (FTableData->GetRecord(this, grmCurrent) != nrFound)
        FLastResult = crDeleteDeleted;
    else if (!FTableData->GetFieldManager()->CompareRecordBuffers(FCurrentRecord, copy.data()))
        FLastResult = crDeleteModified;
    // The cursor's buffer gets its own values back and the copy holds the record just read. On a single-user
    // file nothing can change it before the delete, which takes it from there instead of reading it again.
    std::swap_ranges(copy.begin(), copy.end(), FCurrentRecord);
    uint8_t* stored = IsMultiUser() ? nullptr : copy.data();
    if (FLastResult == crOK && !FTableData->DeleteRecord(this, stored)) FLastResult = crDeleteFailed;
}

void TOAKLocalCursor::DeleteRecord() { DeleteWithLocks(false); }

void TOAKLocalCursor::DeleteRecordAt(const TOAKRecordID& id) {
    FPosition = id;
    FBOF = false;
    FEOF = false;
    DeleteWithLocks(true);
}

bool TOAKLocalCursor::DeleteAllRecords(int64_t& deleted) {
    TTableDataLock tableDataLock(*this);
    FLastResult = crOK;
    // A restricted cursor sees only some of the records.
    if (!IsDiskTable() || IsRestricted()) return false;
    if (!IsMultiUser()) return FTableData->DeleteAllRecords(this, deleted);
    // The table lock a record's delete takes; where it is refused the record-by-record delete reports that.
    const uint8_t type = InTransaction() ? ltTransaction : ltWrite;
    if (!LockTableByPasses(tableDataLock, type, 900, 100)) return false;
    TTableLockHold writeLock(*this, type, false);
    if (InTransaction()) writeLock.Keep();
    return FTableData->DeleteAllRecords(this, deleted);
}

void TOAKLocalCursor::DeleteHeldRecordAt(const TOAKRecordID& id) {
    FPosition = id;
    FBOF = false;
    FEOF = false;
    DeleteWithLocks(true, true);
}

void TOAKLocalCursor::DeleteWithLocks(bool readOnce, bool held) {
    TTableDataLock tableDataLock(*this);
    FLastResult = crOK;
    if (FCurrentRecord == nullptr) throw EOAKException(10281, SOAKNilPointer);
    if (!IsMultiUser()) {
        DeleteSteps(readOnce, held);
        return;
    }
    const bool inTransaction = InTransaction();
    const uint8_t type = inTransaction ? ltTransaction : ltWrite;
    if (!LockTableByPasses(tableDataLock, type, 900, 100)) {
        FLastResult = crTableLocked;
        return;
    }
    TTableLockHold writeLock(*this, type, false);
    if (inTransaction) writeLock.Keep();
    const TOAKRecordID id = FPosition;
    if (!DiskLockRecord(id, 15, 100)) {
        FLastResult = crRecordLocked;
        return;
    }
    TRecordLockHold recordLock(*this, id);
    DeleteSteps(readOnce);
}
