// The process-wide list of open databases: every database data object of the process ("MEMORY", "TEMP" and one
// per open database file), shared by the sessions that connect to it.
//
// Ownership: the list holds plain links. A database data is freed by the code that retires it (the local session
// for a disk database whose last session left, the engine's shut-down for "MEMORY" and "TEMP"); its destructor
// takes it out of the list (Remove), so no entry ever points to a freed object.
//
// The list's lock is the process-wide session lock, which is also every database data's lock (TOAKDatabaseLock).
// The lock is recursive, so an operation holding it may call another that takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKDatabaseData.h"

class TOAKOpenDatabases {
public:
    TOAKOpenDatabases() = default;
    TOAKOpenDatabases(const TOAKOpenDatabases&) = delete;
    TOAKOpenDatabases& operator=(const TOAKOpenDatabases&) = delete;

    void LockList() { FLock.lock(); }
    void UnlockList() { FLock.unlock(); }

    // Appends an entry (under the list lock); an entry already present is not added twice.
    void Add(TOAKDatabaseData* data);
    // Takes an entry out (under the list lock); an absent entry is ignored.
    void Remove(TOAKDatabaseData* data);
    bool Contains(TOAKDatabaseData* data);
    int32_t GetCount();
    // Entries in list order; the caller holds the list lock while it walks them.
    TOAKDatabaseData* GetItem(int32_t index);

private:
    TOAKDatabaseLock FLock;
    std::vector<TOAKDatabaseData*> FItems;
};

// The one list of the process.
TOAKOpenDatabases& OpenDatabases();

// Holds the open-database list's lock for a scope.
class TOAKOpenDatabasesLock {
public:
    explicit TOAKOpenDatabasesLock(TOAKOpenDatabases& list = OpenDatabases()) : FList(list) { FList.LockList(); }
    ~TOAKOpenDatabasesLock() { FList.UnlockList(); }
    TOAKOpenDatabasesLock(const TOAKOpenDatabasesLock&) = delete;
    TOAKOpenDatabasesLock& operator=(const TOAKOpenDatabasesLock&) = delete;

private:
    TOAKOpenDatabases& FList;
};
