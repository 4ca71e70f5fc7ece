// A database in a database file as the sessions of one process share it: the disk page manager of the open file,
// the multi-user files inside the file (system directory, active sessions file, table list file) and the table
// lock manager. The file is opened by the first session and closed with the last one. The settings a session
// gives before connecting (password, page and extent size, maximum connections, read-only flag) are used to open
// or create the file; opening reads the page size and extent size back from it.
//
// System-directory entries: 1 = table list file, 2 = active sessions file.
//
// In multi-user mode the table list is read from the file again on every use, so that the tables another process
// created, dropped, renamed or restructured are found as it left them, and a change made here starts from its list.
//
// Tables that no cursor uses but that keep their definitions loaded for the next opening (OAKDiskTableData.h)
// stay in the table data list: at most kKeptIdleTables of them, the least recently closed freed first, and all of
// them when the file closes.
//
// An opening whose catalogue lies in pages a file cut short lacks raises EOAKFileCutShort (30715) with the count of
// missing pages, not the page error the missing page gave.
//
// Errors (EOAKException): 20129 / 20130 / 20131 "Pointer is nil" (table list operations on a closed database),
// 20210 "Database tables are locked", 20211 "Cannot unlock database tables", 20233 "Cannot commit changes. Locks
// of modified tables failed", 20235 "Cannot open database in multi-user and signle-user mode at the same time".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKDiskPageManager.h"
#include "platform/os/SysTypes.h"

class TOAKSystemDirectory;
class TOAKActiveSessionsFile;
class TOAKTableListFile;
class TOAKDatabaseTableLockManager;
class TStrings;

class TOAKDiskDatabaseData : public TOAKDatabaseData {
public:
    static constexpr uint8_t TableListEntry = 1;
    static constexpr uint8_t SessionsEntry = 2;

    explicit TOAKDiskDatabaseData(const AnsiString& fileName);
    ~TOAKDiskDatabaseData() override;

    // A session joins: the first opens the file with its multi-user and exclusive flags and receives the mode
    // the file was opened in; later sessions must ask for that mode. The session id becomes its slot in the
    // sessions file (multi-user) or 0. A single-user session that cannot lock every slot makes the database
    // read-only (the open flag).
    void ConnectSession(TOAKBaseSession* session) override;
    // The last session to leave rolls back what it left uncommitted and closes the file.
    void DisconnectSession(TOAKBaseSession* session) override;
    void GetTableList(TStrings& list) override;
    // Creates the file with its system files from the settings; the database stays closed.
    void CreateDatabase() override;
    TOAKTableData* CreateTableData(TOAKCursor* cursor) override;
    int32_t GetNextObjectID() override;
    void Commit(int32_t sessionID, bool flush) override;
    void Rollback(int32_t sessionID) override;
    void FlushBuffers() override;

    // A table data that no cursor uses and that keeps its definitions loaded: kept among the most recent ones.
    void KeepIdleTable(TOAKTableData* table);
    // Called by a table data as it goes.
    void ForgetIdleTable(TOAKTableData* table);

    void AddTableToList(uint32_t tableID, const AnsiString& name, int32_t locksStart, int32_t mostUpdatedStart,
                        int32_t metadataStart);
    // False when no table has the name.
    bool FindTableInList(const AnsiString& name, uint32_t& tableID, int32_t& locksStart, int32_t& mostUpdatedStart,
                         int32_t& metadataStart);
    void RemoveTableFromList(const AnsiString& name);
    void RenameTableInList(const AnsiString& oldName, const AnsiString& newName);
    // Reads the list again from the file: after a change of it that was not committed.
    void ReloadTableList();

    void LockDatabaseTables();
    void UnlockDatabaseTables();
    // Drops unused pages from the end of the open file.
    void TruncateDatabaseFile();
    // The one-byte setting kept in the file header; 0 while the database is closed.
    uint8_t GetSettingsByte();
    void SetSettingsByte(uint8_t value);

    TOAKDiskPageManager* GetDiskPageManager() const { return FDiskPageManager.get(); }
    TOAKDatabaseTableLockManager* GetTableLockManager() const { return FTableLocks.get(); }
    bool GetMultiUser() const { return FMultiUser; }
    // Whether opening found an interrupted commit or an old format (for the session's repair question).
    bool GetNeedsRepair() const { return FNeedsRepair; }
    const AnsiString& GetFileName() const { return FDatabaseName; }

    const TOAKCryptoSettings& GetPassword() const { return FPassword; }
    void SetPassword(const TOAKCryptoSettings& value) { FPassword = value; }
    uint16_t GetPageSize() const { return FPageSize; }
    void SetPageSize(uint16_t value) { FPageSize = value; }
    uint16_t GetExtentSize() const { return FExtentSize; }
    void SetExtentSize(uint16_t value) { FExtentSize = value; }
    // The slot count of the sessions file: a creation setting, read back from the file on opening.
    int32_t GetMaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(int32_t value) { FMaxConnections = value; }

private:
    void OpenDatabase(TOAKBaseSession* session);
    void CloseDatabase();
    // The table list, read from the file again in multi-user mode.
    TOAKTableListFile& TableList(int32_t errorCode);
    // Ends the session's commit or rollback in the lock manager, which releases its locks of types 3 and 4.
    void FinishCommitLocks(int32_t sessionID);

    std::unique_ptr<TOAKDiskPageManager> FDiskPageManager;
    bool FMultiUser = false;
    bool FNeedsRepair = false;
    std::unique_ptr<TOAKSystemDirectory> FDirectory;
    std::unique_ptr<TOAKActiveSessionsFile> FSessionsFile;
    std::unique_ptr<TOAKTableListFile> FTableList;
    TOAKCryptoSettings FPassword;
    int32_t FMaxConnections = 500;
    uint16_t FPageSize = 4096;
    uint16_t FExtentSize = 8;
    std::unique_ptr<TOAKDatabaseTableLockManager> FTableLocks;
    bool FSingleUserLockHeld = false;
    static constexpr size_t kKeptIdleTables = 8;
    // The idle tables kept loaded, least recently closed first (some may have been opened again since).
    std::vector<TOAKTableData*> FIdleTables;
};
