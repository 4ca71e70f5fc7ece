#include "db/storage/OAKDiskDatabaseData.h"

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKSystemFiles.h"

TOAKDiskDatabaseData::TOAKDiskDatabaseData(const AnsiString& fileName) : FFileName(fileName)
{
}

TOAKDiskDatabaseData::~TOAKDiskDatabaseData()
{
    CloseDatabase();
}

void TOAKDiskDatabaseData::CreateDatabase(const TOAKCryptoSettings& crypto, uint16_t pageSize, uint16_t extentSize,
                                          int32_t maxSessions)
{
    TOAKDiskPageManager pm;
    pm.CreateDatabase(FFileName, crypto, extentSize, pageSize);
    TOAKSystemDirectory directory(&pm);
    TOAKActiveSessionsFile sessions(&pm);
    TOAKTableListFile tables(&pm);
    directory.Create();
    directory.AddEntry(SessionsEntry, sessions.Create(maxSessions));
    directory.AddEntry(TableListEntry, tables.Create());
    directory.Save();
    pm.ApplyChanges(OAKSystemSession);
}

void TOAKDiskDatabaseData::OpenDatabase(bool multiUser, bool exclusive, bool& needsRepair)
{
    try {
        FPageManager = std::make_unique<TOAKDiskPageManager>();
        FMultiUser = multiUser;
        FReadOnly = false;
        FPageManager->OpenDatabaseFile(FFileName, FCrypto, FMultiUser, exclusive, needsRepair, FReadOnly);
        FDirectory = std::make_unique<TOAKSystemDirectory>(FPageManager.get());
        FDirectory->Load();
        FSessions = std::make_unique<TOAKActiveSessionsFile>(FPageManager.get());
        FSessions->Open(FDirectory->GetEntry(SessionsEntry));
        FMaxSessions = FSessions->GetMaxSessions();
        FTableList = std::make_unique<TOAKTableListFile>(FPageManager.get());
        FTableList->Open(FDirectory->GetEntry(TableListEntry));
        FTableList->Load();
        FTableLocks = std::make_unique<TOAKDatabaseTableLockManager>(FPageManager.get(), FMaxSessions);
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

void TOAKDiskDatabaseData::CloseDatabase()
{
    FDirectory.reset();
    FTableList.reset();
    FSessions.reset();
    FTableLocks.reset();
    if (FPageManager) {
        FPageManager->CloseDatabaseFile();
        FPageManager.reset();
    }
    FSingleUserLockHeld = false;
}

uint32_t TOAKDiskDatabaseData::ConnectSession(bool& multiUser, bool exclusive, bool& needsRepair)
{
    needsRepair = false;
    if (!FPageManager) {
        OpenDatabase(multiUser, exclusive, needsRepair);
        multiUser = FMultiUser;
    }
    if (multiUser != FMultiUser)
        throw EOAKException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    uint32_t sessionID = 0;
    if (FMultiUser) {
        sessionID = static_cast<uint32_t>(FSessions->Connect());
    } else if (!FSingleUserLockHeld) {
        FSingleUserLockHeld = FSessions->LockAllSlots();
        if (!FSingleUserLockHeld)
            FReadOnly = true;
    }
    ++FSessionCount;
    return sessionID;
}

void TOAKDiskDatabaseData::DisconnectSession(uint32_t sessionID)
{
    if (FSessionCount == 0)
        return;
    if (FMultiUser)
        FSessions->Disconnect(static_cast<int32_t>(sessionID));
    else if (FSingleUserLockHeld && FSessionCount == 1) {
        FSessions->UnlockAllSlots();
        FSingleUserLockHeld = false;
    }
    if (--FSessionCount == 0) {
        FPageManager->CancelChanges(sessionID);
        CloseDatabase();
    }
}

void TOAKDiskDatabaseData::Commit(uint32_t sessionID, bool flush)
{
    if (FMultiUser && !FTableLocks->PrepareCommit(static_cast<int32_t>(sessionID)))
        throw EOAKException(20233, "Cannot commit changes. Locks of modified tables failed");
    try {
        FPageManager->ApplyChanges(sessionID);
        if (flush)
            FlushBuffers();
    } catch (...) {
        if (FMultiUser)
            FTableLocks->FinishCommit(static_cast<int32_t>(sessionID));
        throw;
    }
    if (FMultiUser)
        FTableLocks->FinishCommit(static_cast<int32_t>(sessionID));
}

void TOAKDiskDatabaseData::Rollback(uint32_t sessionID)
{
    if (FMultiUser)
        FTableLocks->FinishCommit(static_cast<int32_t>(sessionID));
    FPageManager->CancelChanges(sessionID);
}

void TOAKDiskDatabaseData::FlushBuffers()
{
    if (FPageManager && FPageManager->GetDatabaseFile())
        FPageManager->GetDatabaseFile()->FlushFileBuffers();
}

int32_t TOAKDiskDatabaseData::GetNextObjectID()
{
    return FPageManager->GetNextObjectId();
}

TOAKTableListFile& TOAKDiskDatabaseData::TableList(int32_t errorCode) const
{
    if (!FTableList)
        throw EOAKException(errorCode, "Pointer is nil");
    return *FTableList;
}

void TOAKDiskDatabaseData::AddTableToList(uint32_t tableID, const AnsiString& name, int32_t locksStart,
                                          int32_t mostUpdatedStart, int32_t metadataStart)
{
    TOAKTableListFile& list = TableList(20129);
    list.AddTable(tableID, name, locksStart, mostUpdatedStart, metadataStart);
    list.Save();
}

bool TOAKDiskDatabaseData::FindTableInList(const AnsiString& name, uint32_t& tableID, int32_t& locksStart,
                                           int32_t& mostUpdatedStart, int32_t& metadataStart)
{
    TOAKTableListFile& list = TableList(20130);
    if (!list.TableExists(name))
        return false;
    list.GetTableEntry(name, tableID, locksStart, mostUpdatedStart, metadataStart);
    return true;
}

void TOAKDiskDatabaseData::RemoveTableFromList(const AnsiString& name)
{
    TOAKTableListFile& list = TableList(20131);
    list.DeleteTable(name);
    list.Save();
}

void TOAKDiskDatabaseData::RenameTableInList(const AnsiString& oldName, const AnsiString& newName)
{
    TOAKTableListFile& list = TableList(20131);
    list.RenameTable(oldName, newName);
    list.Save();
}

void TOAKDiskDatabaseData::GetTableList(TStrings& list)
{
    TableList(20130).GetTableNames(list);
}

void TOAKDiskDatabaseData::LockDatabaseTables()
{
    if (!FPageManager || !FPageManager->LockTables())
        throw EOAKException(20210, "Database tables are locked");
}

void TOAKDiskDatabaseData::UnlockDatabaseTables()
{
    if (!FPageManager || !FPageManager->UnlockTables())
        throw EOAKException(20211, "Cannot unlock database tables");
}
