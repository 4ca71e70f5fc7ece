// Table and record locks of a multi-user disk database. Each session (a slot of the sessions file) keeps the list
// of locks it holds; a granted lock is a byte lock in the table's locks file (OAKSystemFiles.h), taken while the
// locks file's own lock makes "check compatibility, then take the byte" one step between processes. A read lock
// (type 1) instead takes its byte first and then checks, finding the locks file's lock free; giving a byte back
// needs that lock only when locks it covered take bytes of their own. A lock that a stronger lock of the same
// session already implies is only counted until the stronger one goes; so is a record lock while the session's
// table locks keep every other session from locking a record of the table.
//
// Lock types 0-6 and their compatibility are in OAKSystemFiles.h (OAKLocksCompatible); type 5 stands for a table
// on which the session holds a record lock, type 6 for holding the whole locks file.
//
// Waits sleep through the replaceable clock with the manager's lock released.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TOAKDiskPageManager;
class TOAKTableLocksFile;

struct TOAKTableLockEntry {
    uint8_t LockType = 0;
    // The start page of the table's locks file, which names the table.
    uint32_t Table = 0;
    int32_t Count = 0;
    // The session holds the lock's byte in the locks file.
    bool Physical = false;
    bool Flag = false;
    // The locks file the lock was taken in; it outlives the lock.
    TOAKTableLocksFile* LocksFile = nullptr;
    // Type 5: the record's id, stored in the session's record slot whenever the lock takes its byte.
    std::array<uint8_t, 6> RecordID{};
    // Type 3: a probe made while the lock was held found no other session holding type 2 or a record lock on
    // the table (RecordsFree), or found one (RecordsProbed alone).
    bool RecordsProbed = false;
    bool RecordsFree = false;
};

class TOAKTableLockList {
public:
    void AddLock(uint8_t lockType, uint32_t table, bool flag, bool physical, TOAKTableLocksFile* locksFile = nullptr,
                 const uint8_t* recordID = nullptr);
    // 20202 when absent. Answers whether the entry went entirely; physical tells whether it held its byte.
    bool RemoveLock(uint8_t lockType, uint32_t table, bool force, bool& physical);
    bool Exists(uint8_t lockType, uint32_t table) const;
    bool Exists(uint8_t lockType, uint32_t table, bool flag) const;
    // Another lock of the session on the table covers this type.
    bool IsCovered(uint8_t lockType, uint32_t table) const;
    // 20201 when entries are left.
    void CheckEmpty() const;

    std::vector<TOAKTableLockEntry>& GetEntries() { return FEntries; }
    // nullptr when absent.
    TOAKTableLockEntry* Find(uint8_t lockType, uint32_t table);

private:
    std::vector<TOAKTableLockEntry> FEntries;
};

class TOAKDatabaseTableLockManager {
public:
    TOAKDatabaseTableLockManager(TOAKDiskPageManager* pageManager, int32_t maxSessions);
    ~TOAKDatabaseTableLockManager();

    // tries attempts, each followed by a random sleep of intervalMs / 2 up to intervalMs.
    bool LockTable(int32_t slot, uint8_t lockType, bool flag, bool callerHoldsSection, uint32_t intervalMs,
                   int32_t tries, TOAKTableLocksFile* locksFile);
    bool UnlockTable(int32_t slot, uint8_t lockType, bool force, bool onlyIfHeld, TOAKTableLocksFile* locksFile);
    bool LockRecord(int32_t slot, TOAKTableLocksFile* locksFile, uint32_t intervalMs, int32_t tries,
                    const uint8_t* recordID);
    bool UnlockRecord(int32_t slot, TOAKTableLocksFile* locksFile, const uint8_t* recordID);
    bool HoldsTableLock(int32_t slot, uint8_t lockType, TOAKTableLocksFile* locksFile);
    // Around a session's commit: PrepareCommit raises every changed table (type 3) to type 4; FinishCommit takes
    // type 2 where the session holds a record lock and then drops its type 3 and 4 locks.
    bool PrepareCommit(int32_t slot);
    bool FinishCommit(int32_t slot);

    TOAKTableLockList& GetLockList(int32_t slot);
    int32_t GetMaxSessions() const { return FMaxSessions; }

private:
    using TGuard = std::unique_lock<std::mutex>;
    bool DoLockTable(TGuard& guard, int32_t slot, uint8_t lockType, bool flag, uint32_t intervalMs, int32_t tries,
                     TOAKTableLocksFile* locksFile);
    bool DoUnlockTable(TGuard& guard, int32_t slot, uint8_t lockType, bool force, bool onlyIfHeld,
                       TOAKTableLocksFile* locksFile);
    void SleepUnlocked(TGuard& guard, uint32_t milliseconds);
    bool Exclusive() const;

    std::vector<std::unique_ptr<TOAKTableLockList>> FLists;
    int32_t FMaxSessions;
    std::mutex FLock;
    TOAKDiskPageManager* FPageManager;
};
