/*
 * Builds a small database file for tests and opens it again with the managers that work on it.
 * Create writes the sessions file, the table list and one lock file per table, then records where
 * the first two start in the system directory. The constructor follows that path backwards:
 * directory first, then the files it points to. Lock files are opened only when a test asks for a
 * table.
 */
#include "db/storage/tests/OAKTestDatabase.h"

void TOAKTestDatabase::Create(const std::string& name, int32_t maxSessions, const std::vector<std::string>& tables,
                              const TOAKCryptoSettings& crypto) {
    TOAKDiskPageManager pm;
    pm.CreateDatabase(name, crypto, 8, 4096);
    TOAKSystemDirectory directory(&pm);
    directory.Create();
    TOAKActiveSessionsFile sessions(&pm);
    const int32_t sessionsStart = sessions.Create(maxSessions);
    TOAKTableListFile list(&pm);
    const int32_t listStart = list.Create();
    uint32_t id = 1;
    for (const std::string& table : tables) {
        TOAKTableLocksFile locks(&pm);
        // Ids run from 1 in the order of the names. The two -1 values fill the fields that Locks
        // reads back as mostUpdated and metadata.
        list.AddTable(id++, table, locks.Create(maxSessions), -1, -1);
    }
    list.Save();
    directory.AddEntry(OAKSessionsFileID, sessionsStart);
    directory.AddEntry(OAKTableListFileID, listStart);
    directory.Save();
    // Comes after both Save calls, so the list and the directory are among the changes committed.
    pm.ApplyChanges(OAKSystemSession);
}

TOAKTestDatabase::TOAKTestDatabase(const std::string& name, bool exclusive, const AnsiString& key)
    : PageManager(std::make_unique<TOAKDiskPageManager>()) {
    bool multiUser = !exclusive, needsRepair = false, readOnly = false;
    PageManager->OpenDatabaseFile(name, {key, 0}, multiUser, exclusive, needsRepair, readOnly);
    Directory = std::make_unique<TOAKSystemDirectory>(PageManager.get());
    // Must precede the GetEntry calls below, which look up start pages under the same file ids
    // that Create used.
    Directory->Load();
    Sessions = std::make_unique<TOAKActiveSessionsFile>(PageManager.get());
    Sessions->Open(Directory->GetEntry(OAKSessionsFileID));
    Tables = std::make_unique<TOAKTableListFile>(PageManager.get());
    Tables->Open(Directory->GetEntry(OAKTableListFileID));
    Tables->Load();
    // Takes its session count from the opened sessions file, so it matches the maxSessions given
    // to Create.
    LockManager = std::make_unique<TOAKDatabaseTableLockManager>(PageManager.get(), Sessions->GetMaxSessions());
}

TOAKTestDatabase::~TOAKTestDatabase() = default;

TOAKTableLocksFile& TOAKTestDatabase::Locks(const std::string& table) {
    // The first request for a table inserts an empty slot, which is filled below; later requests
    // return the same object. The map owns it through a pointer, so the returned reference stays
    // good when other tables are added.
    auto& locks = FLocks[table];
    if (!locks) {
        uint32_t id = 0;
        int32_t locksStart = -1, mostUpdated = -1, metadata = -1;
        Tables->GetTableEntry(table, id, locksStart, mostUpdated, metadata);
        locks = std::make_unique<TOAKTableLocksFile>(PageManager.get());
        locks->Open(locksStart);
    }
    return *locks;
}
