// The local session's work on database files: making the disk database data of a file, creating the file and
// the file's own settings.
#include <memory>

#include "db/components/OAKLocalSession.h"
#include "db/components/OAKOpenDatabases.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKException.h"

namespace {

TOAKDiskDatabaseData* AsDisk(TOAKDatabaseData* data) { return dynamic_cast<TOAKDiskDatabaseData*>(data); }

}  // namespace

TOAKDatabaseData* TOAKLocalSession::CreateDiskDatabaseData() const {
    auto data = std::make_unique<TOAKDiskDatabaseData>(GetDatabaseFileName());
    data->SetOpenFlag(GetReadOnly());
    data->SetMaxConnections(GetMaxConnections());
    data->SetPassword(FPassword);
    data->SetPageSize(static_cast<uint16_t>(FPageSize));
    data->SetExtentSize(static_cast<uint16_t>(FExtentSize));
    TOAKOpenDatabasesLock guard;
    OpenDatabases().Add(data.get());
    return data.release();
}

void TOAKLocalSession::CheckPasswordOfOpenFile(TOAKDatabaseData* data) const {
    // A file another session already opened is not decrypted again, so its key is compared here. A session
    // without a password joins and takes the open file's settings; one that gives a password must give the
    // right one, as when it opens the file first.
    TOAKDiskDatabaseData* disk = AsDisk(data);
    if (disk == nullptr || disk->GetDiskPageManager() == nullptr || !disk->GetDiskPageManager()->GetEncrypted()) return;
    if (!FPassword.Key.empty() && FPassword.Key != disk->GetPassword().Key)
        throw EOAKException(30445, "Cannot open database because incorrect password");
}

void TOAKLocalSession::CreateDatabaseFile(TOAKDatabaseData* data) const { data->CreateDatabase(); }

void TOAKLocalSession::TakeDiskSettings() {
    TOAKDiskDatabaseData* disk = AsDisk(FDatabaseData);
    FPassword = disk->GetPassword();
    FPageSize = disk->GetPageSize();
    FExtentSize = disk->GetExtentSize();
    SetMaxConnections(disk->GetMaxConnections());
}

bool TOAKLocalSession::IsDisk(const TOAKDatabaseData* data) {
    return dynamic_cast<const TOAKDiskDatabaseData*>(data) != nullptr;
}

void TOAKLocalSession::FreeIfUnusedDisk(TOAKDatabaseData* data) {
    if (!IsDisk(data) || !data->FreeIfUnused()) return;
    OpenDatabases().Remove(data);
    delete data;
}

uint8_t TOAKLocalSession::GetSettingsByte() {
    TOAKDiskDatabaseData* disk = AsDisk(FDatabaseData);
    return disk != nullptr ? disk->GetSettingsByte() : 0;
}

void TOAKLocalSession::SetSettingsByte(uint8_t value) {
    if (TOAKDiskDatabaseData* disk = AsDisk(FDatabaseData)) disk->SetSettingsByte(value);
}

void TOAKLocalSession::TruncateDatabaseFile() {
    if (TOAKDiskDatabaseData* disk = AsDisk(FDatabaseData)) disk->TruncateDatabaseFile();
}
