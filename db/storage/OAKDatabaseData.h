// One open database in memory ("MEMORY", "TEMP" or a database file), shared by every session of the process
// that connects to it. It keeps the connected sessions and owns the table data of its open tables and the
// database lock, a recursive lock that serialises all work on the database inside the process (the process-wide
// session lock, see TOAKDatabaseLock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SyncObjs.h"
#include "platform/os/SysTypes.h"

class TOAKBaseSession;
class TOAKCursor;
class TOAKPageManager;
class TOAKTableData;
class TStrings;

// The process-wide lock of the sessions (recursive). Inline: every change of a row takes it several times.
inline TCriticalSection& OAKSessionLock() {
    // Never destroyed: sessions still open at exit disconnect through it.
    static TCriticalSection* const lock = new TCriticalSection;
    return *lock;
}

// The lock of a database and of the open-database list: the session lock itself. One lock for all of them leaves
// no order to keep, so work done while a database is locked (a subquery that opens and connects its tables while
// a row is read) never waits for a thread that holds the session lock and waits for this database.
class TOAKDatabaseLock {
public:
    void lock() { OAKSessionLock().Enter(); }
    void unlock() { OAKSessionLock().Leave(); }
};

class TOAKDatabaseData {
public:
    TOAKDatabaseData();
    // Frees every table data.
    virtual ~TOAKDatabaseData();
    TOAKDatabaseData(const TOAKDatabaseData&) = delete;
    TOAKDatabaseData& operator=(const TOAKDatabaseData&) = delete;

    virtual void ConnectSession(TOAKBaseSession* session);
    virtual void DisconnectSession(TOAKBaseSession* session);
    // Answers whether the object may be freed now (no session is connected); the caller that owns it frees it.
    virtual bool FreeIfUnused();
    virtual void GetTableList(TStrings& list);
    virtual void CreateDatabase() {}
    // Makes the engine's table data for the cursor's table and adds it to the table list.
    virtual TOAKTableData* CreateTableData(TOAKCursor* cursor) = 0;
    virtual TOAKTableData* FindTableData(TOAKCursor* cursor);
    virtual TOAKTableData* GetTableData(TOAKCursor* cursor);
    virtual int32_t GetNextObjectID() = 0;
    virtual void Commit(int32_t sessionID, bool flush);
    virtual void Rollback(int32_t sessionID);
    virtual void FlushBuffers() {}

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    bool TableExists(const AnsiString& name);
    // A session's changes were committed or given up: what every session sees of the open tables may differ,
    // so each table's record manager takes a new generation.
    void SessionChangesEnded();

    // Takes ownership of a table data made by CreateTableData.
    void AddTableData(std::unique_ptr<TOAKTableData> tableData);
    // Called by the table data's destructor: forgets it without freeing it.
    void RemoveTableData(TOAKTableData* tableData);
    int32_t GetTableDataCount() const { return static_cast<int32_t>(FTables.size()); }
    TOAKTableData* GetTableDataAt(int32_t i) const { return FTables.at(static_cast<size_t>(i)); }
    const std::vector<TOAKBaseSession*>& GetSessions() const { return FSessions; }
    const AnsiString& GetDatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const AnsiString& value) { FDatabaseName = value; }
    TOAKPageManager* GetPageManager() const { return FPageManager; }
    bool GetOpenFlag() const { return FOpenFlag; }
    void SetOpenFlag(bool value) { FOpenFlag = value; }

protected:
    TOAKDatabaseLock FLock;
    std::vector<TOAKBaseSession*> FSessions;
    // Owned: freed by the destructor (each table data removes itself from this list as it goes).
    std::vector<TOAKTableData*> FTables;
    AnsiString FDatabaseName;
    TOAKPageManager* FPageManager = nullptr;
    bool FOpenFlag = false;
    int32_t FSetting1 = 20;
    int32_t FSetting2 = 50;
    bool FSettingFlag = false;
};
