#include "db/components/OAKLocalSession.h"

#include <sys/stat.h>

#include <memory>

#include "db/components/OAKOpenDatabases.h"
#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryEngine.h"
#include "db/storage/OAKTemporaryDatabaseData.h"
#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"

namespace {

struct TSpecialDatabases {
    std::unique_ptr<TOAKDatabaseData> Memory;
    std::unique_ptr<TOAKDatabaseData> Temporary;
};

TSpecialDatabases& SpecialDatabases() {
    static TSpecialDatabases databases;
    return databases;
}

bool IsSpecialName(const AnsiString& name) {
    return name == SOAKMemoryDatabaseName || name == SOAKTemporaryDatabaseName;
}

// Two names of one database file: the same path, or (both existing) the same file. File names that differ only
// in letter case name one file only where the file system ignores case, so case alone never decides.
bool SameFile(const AnsiString& a, const AnsiString& b) {
    const AnsiString first = NormalizePath(a), second = NormalizePath(b);
    if (first == second) return true;
    struct stat firstInfo, secondInfo;
    return !first.empty() && !second.empty() && stat(first.c_str(), &firstInfo) == 0 &&
           stat(second.c_str(), &secondInfo) == 0 && firstInfo.st_dev == secondInfo.st_dev &&
           firstInfo.st_ino == secondInfo.st_ino;
}

}  // namespace

void OpenSpecialDatabases() {
    TOAKOpenDatabasesLock guard;
    TSpecialDatabases& databases = SpecialDatabases();
    if (!databases.Memory) {
        databases.Memory = std::make_unique<TOAKMemoryDatabaseData>();
        OpenDatabases().Add(databases.Memory.get());
    }
    if (!databases.Temporary) {
        databases.Temporary = std::make_unique<TOAKTemporaryDatabaseData>();
        OpenDatabases().Add(databases.Temporary.get());
    }
}

void FreeSpecialDatabases() {
    TOAKOpenDatabasesLock guard;
    TSpecialDatabases& databases = SpecialDatabases();
    for (std::unique_ptr<TOAKDatabaseData>* data : {&databases.Memory, &databases.Temporary}) {
        OpenDatabases().Remove(data->get());
        data->reset();
    }
}

TOAKLocalSession::~TOAKLocalSession() {
    // A freed session must not stay in its database data's session list.
    try {
        SetConnected(false);
    } catch (...) {
    }
}

bool TOAKLocalSession::MatchesDatabase(TOAKDatabaseData* data) const {
    const AnsiString& name = GetDatabaseName();
    if (IsSpecialName(name)) return AnsiUpperCase(data->GetDatabaseName()) == name;
    const AnsiString& dataName = data->GetDatabaseName();
    if (dataName == SOAKMemoryDatabaseName || dataName == SOAKTemporaryDatabaseName) return false;
    return SameFile(dataName, GetDatabaseFileName());
}

TOAKDatabaseData* TOAKLocalSession::FindDatabaseData() const {
    TOAKOpenDatabases& list = OpenDatabases();
    TOAKOpenDatabasesLock guard(list);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        TOAKDatabaseData* data = list.GetItem(i);
        if (MatchesDatabase(data)) return data;
    }
    return nullptr;
}

TOAKDatabaseData* TOAKLocalSession::FindOrCreateDatabaseData() const {
    TOAKOpenDatabasesLock guard;
    if (TOAKDatabaseData* data = FindDatabaseData()) return data;
    // "MEMORY" and "TEMP" are never database files: a lookup before the engine's start-up makes them.
    if (IsSpecialName(GetDatabaseName())) {
        OpenSpecialDatabases();
        if (TOAKDatabaseData* data = FindDatabaseData()) return data;
    }
    return CreateDiskDatabaseData();
}

// Runs a lookup on the session's database data; a disk database data made for the lookup of a session that is not
// connected goes again afterwards, so lookups never leave unused entries in the list.
template <typename TLookup>
auto TOAKLocalSession::Lookup(TLookup lookup) const {
    if (FDatabaseData != nullptr) return lookup(FDatabaseData);
    TOAKOpenDatabasesLock guard;
    TOAKDatabaseData* data = FindOrCreateDatabaseData();
    struct TRelease {
        TOAKDatabaseData* Data;
        ~TRelease() { FreeIfUnusedDisk(Data); }
    } release{data};
    return lookup(data);
}

void TOAKLocalSession::SetConnected(bool value) {
    if (IsConnected() == value) return;
    TOAKOpenDatabasesLock guard;
    if (value)
        Connect();
    else
        Disconnect();
}

void TOAKLocalSession::Connect() {
    TOAKDatabaseData* data = FindOrCreateDatabaseData();
    CheckPasswordOfOpenFile(data);
    try {
        data->ConnectSession(this);
    } catch (...) {
        // A disk database data left without sessions would keep the settings (the password) of the failed
        // attempt for every later connect, so it goes; the session stays not connected.
        FreeIfUnusedDisk(data);
        throw;
    }
    FDatabaseData = data;
    SetReadOnly(FDatabaseData->GetOpenFlag());
    if (IsDisk(FDatabaseData)) TakeDiskSettings();
}

void TOAKLocalSession::Disconnect() {
    TOAKDatabaseData* data = FDatabaseData;
    FDatabaseData = nullptr;
    SetInTransaction(false);
    data->DisconnectSession(this);
    FreeIfUnusedDisk(data);
}

bool TOAKLocalSession::IsDiskDatabase() const { return FDatabaseData != nullptr && IsDisk(FDatabaseData); }

void TOAKLocalSession::CreateDatabase() {
    TOAKOpenDatabasesLock guard;
    if (FindDatabaseData() != nullptr) throw EOAKException(20092, "Cannot create database. Database is already open");
    std::unique_ptr<TOAKDatabaseData> data(CreateDiskDatabaseData());
    // The database data served only to write the file: out of the list and freed whether or not that raised.
    struct TRemoveFromList {
        TOAKDatabaseData* Data;
        ~TRemoveFromList() { OpenDatabases().Remove(Data); }
    } removeFromList{data.get()};
    CreateDatabaseFile(data.get());
}

void TOAKLocalSession::GetTableList(TStrings& list) {
    Lookup([&](TOAKDatabaseData* data) { data->GetTableList(list); });
}

bool TOAKLocalSession::TableExists(const AnsiString& tableName) {
    return Lookup([&](TOAKDatabaseData* data) { return data->TableExists(tableName); });
}

void TOAKLocalSession::Commit(bool flush) {
    if (!GetInTransaction() || FDatabaseData == nullptr)
        throw EOAKException(20229, "Database is not in transaction. Cannot perform operation");
    FDatabaseData->Commit(GetSessionID(), flush);
    SetInTransaction(false);
}

void TOAKLocalSession::Rollback() {
    if (!GetInTransaction() || FDatabaseData == nullptr)
        throw EOAKException(20229, "Database is not in transaction. Cannot perform operation");
    FDatabaseData->Rollback(GetSessionID());
    SetInTransaction(false);
}

void TOAKLocalSession::FlushBuffers() {
    if (FDatabaseData != nullptr) FDatabaseData->FlushBuffers();
}
