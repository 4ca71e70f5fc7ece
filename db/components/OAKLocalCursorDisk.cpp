// The local cursor's steps on disk tables: the lock manager's table and record locks, the session's view of the
// table state and the BLOB caches of record buffers.
#include "db/components/OAKLocalCursor.h"
#include "db/storage/OAKTableData.h"

bool TOAKLocalCursor::IsDiskTable() const
{
    return false;
}

bool TOAKLocalCursor::DiskLockTable(uint8_t, bool, int32_t, int32_t)
{
    return true;
}

bool TOAKLocalCursor::DiskUnlockTable(uint8_t, bool)
{
    return true;
}

bool TOAKLocalCursor::DiskLockRecord(const TOAKRecordID&, int32_t, int32_t)
{
    return true;
}

void TOAKLocalCursor::DiskUnlockRecord(const TOAKRecordID&) {}

void TOAKLocalCursor::DiskReloadTableState() {}

void TOAKLocalCursor::DiskFreeRecordBlobs(uint8_t*) {}

void TOAKLocalCursor::DiskReleaseRecordBlobs(uint8_t*) {}

bool TOAKLocalCursor::DiskFreeIfUnused(TOAKTableData*)
{
    return false;
}
