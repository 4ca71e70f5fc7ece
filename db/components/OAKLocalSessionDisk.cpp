// The local session's work on database files: making the disk database data of a file, creating the file and
// the file's own settings.
#include "db/components/OAKLocalSession.h"
#include "db/components/OAKOpenDatabases.h"
#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"

TOAKDatabaseData* TOAKLocalSession::CreateDiskDatabaseData() const
{
    throw EOAKException(30058, "Not implemented yet");
}

void TOAKLocalSession::CreateDatabaseFile(TOAKDatabaseData*) const
{
    throw EOAKException(30058, "Not implemented yet");
}

void TOAKLocalSession::TakeDiskSettings() {}

bool TOAKLocalSession::IsDisk(const TOAKDatabaseData*)
{
    return false;
}

void TOAKLocalSession::FreeIfUnusedDisk(TOAKDatabaseData* data)
{
    if (!IsDisk(data) || !data->FreeIfUnused())
        return;
    OpenDatabases().Remove(data);
    delete data;
}

uint8_t TOAKLocalSession::GetSettingsByte()
{
    return 0;
}

void TOAKLocalSession::SetSettingsByte(uint8_t) {}

void TOAKLocalSession::TruncateDatabaseFile() {}
