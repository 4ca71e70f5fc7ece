// The local cursor's steps on disk tables: the lock manager's table and record locks, the session's view of the
// table state and the BLOB caches of record buffers.
#include "db/components/OAKLocalCursor.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKDiskTableData.h"

#include <typeinfo>

namespace {

// The disk table data has no subclasses, so an exact type test stands in for a hierarchy search on every step.
TOAKDiskTableData* AsDisk(TOAKTableData* table) {
    return table != nullptr && typeid(*table) == typeid(TOAKDiskTableData) ? static_cast<TOAKDiskTableData*>(table)
                                                                           : nullptr;
}

}  // namespace

bool TOAKLocalCursor::IsDiskTable() const { return AsDisk(FTableData) != nullptr; }

bool TOAKLocalCursor::DiskLockTable(uint8_t type, bool flag, int32_t delayMs, int32_t attempts) {
    TOAKDiskTableData* disk = AsDisk(FTableData);
    return disk == nullptr || disk->LockTable(FSession, type, flag, delayMs, attempts);
}

bool TOAKLocalCursor::DiskUnlockTable(uint8_t type, bool flag) {
    TOAKDiskTableData* disk = AsDisk(FTableData);
    return disk == nullptr || disk->UnlockTable(FSession, type, flag);
}

bool TOAKLocalCursor::DiskLockRecord(const TOAKRecordID& id, int32_t attempts, int32_t delayMs) {
    TOAKDiskTableData* disk = AsDisk(FTableData);
    return disk == nullptr || disk->LockRecord(FSession, id, attempts, delayMs);
}

void TOAKLocalCursor::DiskUnlockRecord(const TOAKRecordID& id) {
    if (TOAKDiskTableData* disk = AsDisk(FTableData)) disk->UnlockRecord(FSession, id);
}

bool TOAKLocalCursor::DiskHoldsTableLock(uint8_t type) {
    TOAKDiskTableData* disk = AsDisk(FTableData);
    return disk != nullptr && disk->HoldsTableLock(FSession, type);
}

void TOAKLocalCursor::DiskReloadTableState() {
    if (TOAKDiskTableData* disk = AsDisk(FTableData)) disk->ReloadTableState(FSession);
}

void TOAKLocalCursor::DiskFreeRecordBlobs(uint8_t* buffer) {
    if (TOAKDiskTableData* disk = AsDisk(FTableData)) disk->FreeRecordBlobs(buffer);
}

bool TOAKLocalCursor::DiskFreeIfUnused(TOAKTableData* tableData) {
    TOAKDiskTableData* disk = AsDisk(tableData);
    if (disk == nullptr || !disk->GetCursors().empty()) return false;
    if (disk->GetKeptLoaded()) {
        // Kept for the next opening; the database data frees the oldest of such tables.
        disk->GetDiskDatabaseData()->KeepIdleTable(disk);
        return false;
    }
    delete disk;  // its destructor takes it out of the database data's table list
    return true;
}

void TOAKLocalCursor::DiskReleaseRecordBlobs(uint8_t* buffer) {
    if (TOAKDiskTableData* disk = AsDisk(FTableData)) disk->ReleaseRecordBlobs(buffer);
}
