// A small disk database for the storage tests: system directory, sessions file, table list and one locks file per
// table, created the way a database is created and opened the way it is opened.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKSystemFiles.h"

class TOAKTestDatabase {
public:
    static void Create(const std::string& name, int32_t maxSessions, const std::vector<std::string>& tables,
                       const TOAKCryptoSettings& crypto = {});

    // Opens shared between processes unless exclusive.
    explicit TOAKTestDatabase(const std::string& name, bool exclusive = false, const AnsiString& key = "");
    ~TOAKTestDatabase();

    TOAKTableLocksFile& Locks(const std::string& table);

    std::unique_ptr<TOAKDiskPageManager> PageManager;
    std::unique_ptr<TOAKSystemDirectory> Directory;
    std::unique_ptr<TOAKActiveSessionsFile> Sessions;
    std::unique_ptr<TOAKTableListFile> Tables;
    std::unique_ptr<TOAKDatabaseTableLockManager> LockManager;

private:
    std::map<std::string, std::unique_ptr<TOAKTableLocksFile>> FLocks;
};
