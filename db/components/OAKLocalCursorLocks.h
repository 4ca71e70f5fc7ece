// Scope guards of the local cursor (private to its units): the database lock, the table-data lock (which the
// post and delete loops leave while they sleep), and the lock manager's table and record locks, released when
// the guard ends unless the operation keeps them.
#pragma once

#include "db/components/OAKLocalCursor.h"
#include "db/storage/OAKDatabaseData.h"

#include <cstdint>

// Table lock types of the lock manager the cursor takes (their compatibility: OAKSystemFiles.h).
constexpr uint8_t ltRead = 1;         // a consistent read, as of a BLOB
constexpr uint8_t ltEdit = 2;         // rows being edited
constexpr uint8_t ltTransaction = 3;  // changes inside a transaction
constexpr uint8_t ltWrite = 4;        // changes outside a transaction

class TOAKLocalCursor::TDatabaseLock {
public:
    explicit TDatabaseLock(TOAKDatabaseData* data) : FData(data) { FData->Lock(); }
    ~TDatabaseLock() { FData->Unlock(); }
    TDatabaseLock(const TDatabaseLock&) = delete;
    TDatabaseLock& operator=(const TDatabaseLock&) = delete;

private:
    TOAKDatabaseData* FData;
};

class TOAKLocalCursor::TTableDataLock {
public:
    explicit TTableDataLock(TOAKLocalCursor& cursor) : FCursor(cursor) { Enter(); }
    ~TTableDataLock() {
        if (FHeld) FCursor.UnlockTableData();
    }
    TTableDataLock(const TTableDataLock&) = delete;
    TTableDataLock& operator=(const TTableDataLock&) = delete;
    void Leave() {
        if (FHeld) {
            FHeld = false;
            FCursor.UnlockTableData();
        }
    }
    void Enter() {
        if (!FHeld) {
            FCursor.LockTableData();
            FHeld = true;
        }
    }

private:
    TOAKLocalCursor& FCursor;
    bool FHeld = false;
};

class TOAKLocalCursor::TTableLockHold {
public:
    TTableLockHold(TOAKLocalCursor& cursor, uint8_t type, bool unlockFlag)
        : FCursor(&cursor), FType(type), FUnlockFlag(unlockFlag) {}
    ~TTableLockHold() {
        // An unlock that fails while another error passes must not end the process.
        try {
            if (FCursor != nullptr) FCursor->DiskUnlockTable(FType, FUnlockFlag);
        } catch (...) {
        }
    }
    TTableLockHold(const TTableLockHold&) = delete;
    TTableLockHold& operator=(const TTableLockHold&) = delete;
    void Keep() { FCursor = nullptr; }

private:
    TOAKLocalCursor* FCursor;
    uint8_t FType;
    bool FUnlockFlag;
};

class TOAKLocalCursor::TRecordLockHold {
public:
    TRecordLockHold(TOAKLocalCursor& cursor, const TOAKRecordID& id) : FCursor(&cursor), FID(id) {}
    ~TRecordLockHold() {
        try {
            if (FCursor != nullptr) FCursor->DiskUnlockRecord(FID);
        } catch (...) {
        }
    }
    TRecordLockHold(const TRecordLockHold&) = delete;
    TRecordLockHold& operator=(const TRecordLockHold&) = delete;
    void Keep() { FCursor = nullptr; }

private:
    TOAKLocalCursor* FCursor;
    TOAKRecordID FID;
};
