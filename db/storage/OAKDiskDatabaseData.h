// A database in a database file as the sessions of one process share it: the disk page manager of the open file,
// the multi-user files inside the file (system directory, active sessions file, table list file) and the table
// lock manager. The file is opened by the first session and closed with the last one.
//
// System-directory entries: 1 = table list file, 2 = active sessions file.
//
// Errors (EOAKException): 20129 / 20130 / 20131 "Pointer is nil" (table list operations on a closed database),
// 20210 "Database tables are locked", 20211 "Cannot unlock database tables", 20233 "Cannot commit changes. Locks
// of modified tables failed", 20235 "Cannot open database in multi-user and signle-user mode at the same time".
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/OAKDiskPageManager.h"
#include "platform/rtl/SysTypes.h"

class TOAKSystemDirectory;
class TOAKActiveSessionsFile;
class TOAKTableListFile;
class TOAKDatabaseTableLockManager;
class TStrings;

class TOAKDiskDatabaseData {
public:
    static constexpr uint8_t TableListEntry = 1;
    static constexpr uint8_t SessionsEntry = 2;

    explicit TOAKDiskDatabaseData(const AnsiString& fileName);
    ~TOAKDiskDatabaseData();
    TOAKDiskDatabaseData(const TOAKDiskDatabaseData&) = delete;
    TOAKDiskDatabaseData& operator=(const TOAKDiskDatabaseData&) = delete;

    // Creates the file with its system files; the database stays closed.
    void CreateDatabase(const TOAKCryptoSettings& crypto, uint16_t pageSize, uint16_t extentSize,
                        int32_t maxSessions);

    // A session joins: the first opens the file, and its multi-user flag becomes the one the file was opened
    // with; later sessions must ask for that mode. Answers the session's page-manager session id (its slot in the
    // sessions file when multi-user, else 0). A single-user session that cannot lock every slot makes the
    // database read-only.
    uint32_t ConnectSession(bool& multiUser, bool exclusive, bool& needsRepair);
    // The last session to leave closes the file.
    void DisconnectSession(uint32_t sessionID);
    int32_t GetSessionCount() const { return FSessionCount; }

    void Commit(uint32_t sessionID, bool flush);
    void Rollback(uint32_t sessionID);
    void FlushBuffers();
    int32_t GetNextObjectID();

    void AddTableToList(uint32_t tableID, const AnsiString& name, int32_t locksStart, int32_t mostUpdatedStart,
                        int32_t metadataStart);
    // False when no table has the name.
    bool FindTableInList(const AnsiString& name, uint32_t& tableID, int32_t& locksStart, int32_t& mostUpdatedStart,
                         int32_t& metadataStart);
    void RemoveTableFromList(const AnsiString& name);
    void RenameTableInList(const AnsiString& oldName, const AnsiString& newName);
    void GetTableList(TStrings& list);

    void LockDatabaseTables();
    void UnlockDatabaseTables();

    TOAKDiskPageManager* GetPageManager() const { return FPageManager.get(); }
    TOAKDatabaseTableLockManager* GetTableLockManager() const { return FTableLocks.get(); }
    bool GetMultiUser() const { return FMultiUser; }
    bool GetReadOnly() const { return FReadOnly; }
    int32_t GetMaxSessions() const { return FMaxSessions; }
    const AnsiString& GetFileName() const { return FFileName; }
    void SetCrypto(const TOAKCryptoSettings& crypto) { FCrypto = crypto; }

private:
    void OpenDatabase(bool multiUser, bool exclusive, bool& needsRepair);
    void CloseDatabase();
    TOAKTableListFile& TableList(int32_t errorCode) const;

    AnsiString FFileName;
    std::unique_ptr<TOAKDiskPageManager> FPageManager;
    bool FReadOnly = false;
    bool FMultiUser = false;
    std::unique_ptr<TOAKSystemDirectory> FDirectory;
    std::unique_ptr<TOAKActiveSessionsFile> FSessions;
    std::unique_ptr<TOAKTableListFile> FTableList;
    TOAKCryptoSettings FCrypto;
    int32_t FMaxSessions = 0;
    std::unique_ptr<TOAKDatabaseTableLockManager> FTableLocks;
    bool FSingleUserLockHeld = false;
    int32_t FSessionCount = 0;
};
