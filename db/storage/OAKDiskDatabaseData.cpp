/*
 * Shares one open database file among the sessions of a process. The first ConnectSession builds
 * the page manager, then the system directory, the sessions file, the table list and the lock
 * manager on top of it; the last DisconnectSession takes them down in CloseDatabase. Commits and
 * rollbacks go through the base class, with the table locks handled around them in multi-user
 * mode. The public operations hold FLock while they work, and some call one another, so FLock must
 * allow the same thread to take it again.
 */
#include "db/storage/OAKDiskDatabaseData.h"

#include <algorithm>
#include <mutex>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskTableData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKSystemFiles.h"

TOAKDiskDatabaseData::TOAKDiskDatabaseData(const AnsiString& fileName) { FDatabaseName = fileName; }

// The loop ends because a table data's destructor takes it out of FTables. Tables with cursors go
// here too, whereas CloseDatabase leaves those alone.
TOAKDiskDatabaseData::~TOAKDiskDatabaseData() {
    // The table data refer to the page manager: they go before the file closes.
    while (!FTables.empty()) delete FTables.front();
    CloseDatabase();
}

void TOAKDiskDatabaseData::CreateDatabase() {
    std::lock_guard guard(FLock);
    // A page manager of its own is used, so the members that mark an open database stay empty and
    // the first ConnectSession still opens the file.
    TOAKDiskPageManager pm;
    pm.CreateDatabase(FDatabaseName, FPassword, FExtentSize, FPageSize);
    TOAKSystemDirectory directory(&pm);
    TOAKActiveSessionsFile sessions(&pm);
    TOAKTableListFile tables(&pm);
    directory.Create();
    directory.AddEntry(SessionsEntry, sessions.Create(FMaxConnections));
    directory.AddEntry(TableListEntry, tables.Create());
    // The directory is saved after both entries are in it, and the changes are applied before the
    // file closes. OpenDatabase finds the two system files only through these entries.
    directory.Save();
    pm.ApplyChanges(OAKSystemSession);
    pm.CloseDatabaseFile();
}

void TOAKDiskDatabaseData::OpenDatabase(TOAKBaseSession* session) {
    try {
        FDiskPageManager = std::make_unique<TOAKDiskPageManager>();
        FPageManager = FDiskPageManager.get();
        FMultiUser = session->GetMultiUser();
        FNeedsRepair = false;
        FDiskPageManager->OpenDatabaseFile(FDatabaseName, FPassword, FMultiUser, session->GetExclusive(), FNeedsRepair,
                                           FOpenFlag);
        FPageSize = FDiskPageManager->GetPageSize();
        FExtentSize = FDiskPageManager->GetExtentSize();
        try {
            FDirectory = std::make_unique<TOAKSystemDirectory>(FDiskPageManager.get());
            // The directory has to be loaded first, since it gives the start of the sessions file
            // and of the table list.
            FDirectory->Load();
            FSessionsFile = std::make_unique<TOAKActiveSessionsFile>(FDiskPageManager.get());
            FSessionsFile->Open(FDirectory->GetEntry(SessionsEntry));
            // The slot count of the file replaces the setting before the lock manager is built
            // with it below.
            FMaxConnections = FSessionsFile->GetMaxSessions();
            FTableList = std::make_unique<TOAKTableListFile>(FDiskPageManager.get());
            FTableList->Open(FDirectory->GetEntry(TableListEntry));
            FTableList->Load();
        } catch (const EOAKReadFailure&) {
            // Passed on as it is, so that a failed read is not reported as a file cut short.
            throw;
        } catch (const EOAKException&) {
            // The catalogue lies in pages a file cut short lacks: that is the damage to tell.
            if (FDiskPageManager->GetMissingReads() == 0) throw;
            throw EOAKFileCutShort(FDatabaseName, FDiskPageManager->GetMissingPages());
        }
        FTableLocks = std::make_unique<TOAKDatabaseTableLockManager>(FDiskPageManager.get(), FMaxConnections);
    } catch (...) {
        // Clears what was built so far. ConnectSession takes a non-null FDiskPageManager for an
        // open database, so a failed opening must not leave one behind.
        CloseDatabase();
        throw;
    }
}

// Also serves an opening that failed halfway, so each member may still be null. The objects built
// on the page manager are released before it.
void TOAKDiskDatabaseData::CloseDatabase() {
    // Tables kept loaded without cursors read through the page manager that goes now.
    FIdleTables.clear();
    // Runs backwards because each delete shortens FTables; the index is tested again in case a
    // delete removed more than one table.
    for (size_t i = FTables.size(); i-- > 0;)
        if (i < FTables.size() && FTables[i]->GetCursors().empty()) delete FTables[i];
    FDirectory.reset();
    FTableList.reset();
    FSessionsFile.reset();
    FTableLocks.reset();
    FPageManager = nullptr;
    if (FDiskPageManager) {
        FDiskPageManager->CloseDatabaseFile();
        FDiskPageManager.reset();
    }
    FSingleUserLockHeld = false;
}

void TOAKDiskDatabaseData::ConnectSession(TOAKBaseSession* session) {
    std::lock_guard guard(FLock);
    if (!FDiskPageManager) {
        OpenDatabase(session);
        // The opener takes over the mode the file was really opened in, so the check below can
        // refuse only later sessions.
        session->SetMultiUser(FMultiUser);
    }
    if (session->GetMultiUser() != FMultiUser)
        throw EOAKException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    int32_t sessionID = 0;
    if (FMultiUser) {
        // The slot number becomes the session id; in single-user mode the id stays 0.
        sessionID = FSessionsFile->Connect();
    } else if (!FSingleUserLockHeld) {
        // The slots are locked once for the whole process. Later single-user sessions find the
        // lock held and skip this, but after a failure each new one tries again.
        FSingleUserLockHeld = FSessionsFile->LockAllSlots();
        if (!FSingleUserLockHeld) FOpenFlag = true;
    }
    session->SetSessionID(sessionID);
    FSessions.push_back(session);
}

void TOAKDiskDatabaseData::DisconnectSession(TOAKBaseSession* session) {
    std::lock_guard guard(FLock);
    auto it = std::find(FSessions.begin(), FSessions.end(), session);
    // A session that never joined, or has already left, is ignored.
    if (it == FSessions.end()) return;
    const int32_t sessionID = session->GetSessionID();
    // A multi-user session gives back its own slot, while the single-user lock covers all sessions
    // and is released only when the last one leaves.
    if (FMultiUser)
        FSessionsFile->Disconnect(sessionID);
    else if (FSingleUserLockHeld && FSessions.size() == 1) {
        FSessionsFile->UnlockAllSlots();
        FSingleUserLockHeld = false;
    }
    FSessions.erase(it);
    if (!FSessions.empty()) return;
    // Work the last session left uncommitted is dropped before the file closes.
    if (session->GetInTransaction()) {
        Rollback(sessionID);
        session->SetInTransaction(false);
    }
    // Done even when no transaction was open, so changes made outside one are dropped as well.
    FDiskPageManager->CancelChanges(static_cast<uint32_t>(sessionID));
    CloseDatabase();
}

void TOAKDiskDatabaseData::Commit(int32_t sessionID, bool flush) {
    std::lock_guard guard(FLock);
    // The locks must be won before anything is committed; if they are refused, the base class
    // commit is not started.
    if (FMultiUser && !FTableLocks->PrepareCommit(sessionID))
        throw EOAKException(20233, "Cannot commit changes. Locks of modified tables failed");
    try {
        TOAKDatabaseData::Commit(sessionID, flush);
        if (flush) FlushBuffers();
    } catch (...) {
        FinishCommitLocks(sessionID);
        throw;
    }
    // The locks end only after the commit and the requested flush are done. The failure path above
    // ends them too, so an exception does not leave them held.
    FinishCommitLocks(sessionID);
}

void TOAKDiskDatabaseData::Rollback(int32_t sessionID) {
    // DisconnectSession calls this with FLock already held.
    std::lock_guard guard(FLock);
    FinishCommitLocks(sessionID);
    TOAKDatabaseData::Rollback(sessionID);
}

void TOAKDiskDatabaseData::FinishCommitLocks(int32_t sessionID) {
    // Single-user mode takes no commit locks, so there is nothing to end.
    if (!FMultiUser) return;
    // Whether or not every lock went, the session's cached pages are checked against the file again from now
    // on: no stamp may outlive the locks that kept other processes from committing.
    auto forgetStamps = [&] {
        if (FDiskPageManager) FDiskPageManager->GetTablePagesCache()->DropCommitLocks(static_cast<uint32_t>(sessionID));
    };
    try {
        FTableLocks->FinishCommit(sessionID);
    } catch (...) {
        forgetStamps();
        throw;
    }
    forgetStamps();
}

void TOAKDiskDatabaseData::FlushBuffers() {
    std::lock_guard guard(FLock);
    if (FDiskPageManager && FDiskPageManager->GetDatabaseFile()) FDiskPageManager->FlushDatabaseFile();
}

TOAKTableData* TOAKDiskDatabaseData::CreateTableData(TOAKCursor* cursor) {
    std::lock_guard guard(FLock);
    auto table = std::make_unique<TOAKDiskTableData>(this);
    table->SetTableName(cursor->GetTableName());
    // Taken before the move, which leaves the unique pointer empty.
    TOAKTableData* result = table.get();
    AddTableData(std::move(table));
    return result;
}

void TOAKDiskDatabaseData::KeepIdleTable(TOAKTableData* table) {
    std::lock_guard guard(FLock);
    // Removing the table first keeps it in the list once and moves it to the newest end when it is
    // closed again.
    ForgetIdleTable(table);
    FIdleTables.push_back(table);
    // When a ninth table is kept, the first of the list goes. If it has been opened again since,
    // it only leaves the list and is not deleted.
    while (FIdleTables.size() > kKeptIdleTables) {
        TOAKTableData* oldest = FIdleTables.front();
        FIdleTables.erase(FIdleTables.begin());
        if (oldest->GetCursors().empty()) delete oldest;  // its destructor takes it out of the table list
    }
}

// Keeps the list free of pointers to deleted tables. A table that is not listed is no error.
void TOAKDiskDatabaseData::ForgetIdleTable(TOAKTableData* table) {
    std::lock_guard guard(FLock);
    const auto at = std::find(FIdleTables.begin(), FIdleTables.end(), table);
    if (at != FIdleTables.end()) FIdleTables.erase(at);
}

int32_t TOAKDiskDatabaseData::GetNextObjectID() {
    std::lock_guard guard(FLock);
    // An id cannot be made up without the file, so a closed database raises an error here, unlike
    // truncation and the settings byte, which then do nothing or give 0.
    if (!FDiskPageManager) throw EOAKException(20130, "Pointer is nil");
    return FDiskPageManager->GetNextObjectId();
}

void TOAKDiskDatabaseData::TruncateDatabaseFile() {
    std::lock_guard guard(FLock);
    if (FDiskPageManager) FDiskPageManager->TruncateUnusedPages();
}

uint8_t TOAKDiskDatabaseData::GetSettingsByte() {
    std::lock_guard guard(FLock);
    return FDiskPageManager ? FDiskPageManager->GetSettingsByte() : 0;
}

void TOAKDiskDatabaseData::SetSettingsByte(uint8_t value) {
    std::lock_guard guard(FLock);
    if (FDiskPageManager) FDiskPageManager->SetSettingsByte(value);
}

// The caller must hold FLock and passes the code to raise when the database is closed. The
// reference is good only until CloseDatabase. In multi-user mode the reload discards list changes
// that were not saved.
TOAKTableListFile& TOAKDiskDatabaseData::TableList(int32_t errorCode) {
    if (!FTableList) throw EOAKException(errorCode, "Pointer is nil");
    // Another process may have created, dropped, renamed or restructured tables since the list was last read.
    if (FMultiUser) FTableList->Load();
    return *FTableList;
}

void TOAKDiskDatabaseData::AddTableToList(uint32_t tableID, const AnsiString& name, int32_t locksStart,
                                          int32_t mostUpdatedStart, int32_t metadataStart) {
    std::lock_guard guard(FLock);
    TOAKTableListFile& list = TableList(20129);
    list.AddTable(tableID, name, locksStart, mostUpdatedStart, metadataStart);
    // Each change of the list is saved before FLock is released; otherwise the next use in
    // multi-user mode would read the old list over it.
    list.Save();
}

bool TOAKDiskDatabaseData::FindTableInList(const AnsiString& name, uint32_t& tableID, int32_t& locksStart,
                                           int32_t& mostUpdatedStart, int32_t& metadataStart) {
    std::lock_guard guard(FLock);
    TOAKTableListFile& list = TableList(20130);
    // For an unknown name the output arguments are left as they were.
    if (!list.TableExists(name)) return false;
    list.GetTableEntry(name, tableID, locksStart, mostUpdatedStart, metadataStart);
    return true;
}

void TOAKDiskDatabaseData::RemoveTableFromList(const AnsiString& name) {
    std::lock_guard guard(FLock);
    TOAKTableListFile& list = TableList(20131);
    list.DeleteTable(name);
    list.Save();
}

void TOAKDiskDatabaseData::ReloadTableList() {
    std::lock_guard guard(FLock);
    // Does nothing on a closed database, where the other list operations raise an error.
    if (FTableList) FTableList->Load();
}

void TOAKDiskDatabaseData::RenameTableInList(const AnsiString& oldName, const AnsiString& newName) {
    std::lock_guard guard(FLock);
    TOAKTableListFile& list = TableList(20131);
    list.RenameTable(oldName, newName);
    list.Save();
}

void TOAKDiskDatabaseData::GetTableList(TStrings& list) {
    std::lock_guard guard(FLock);
    TableList(20130).GetTableNames(list);
}

void TOAKDiskDatabaseData::LockDatabaseTables() {
    std::lock_guard guard(FLock);
    // A closed database gives the same error as a lock that was refused.
    if (!FDiskPageManager || !FDiskPageManager->LockTables()) throw EOAKException(20210, "Database tables are locked");
}

void TOAKDiskDatabaseData::UnlockDatabaseTables() {
    std::lock_guard guard(FLock);
    if (!FDiskPageManager || !FDiskPageManager->UnlockTables())
        throw EOAKException(20211, "Cannot unlock database tables");
}
