/*
 * Builds engine sessions from a settings record and, once they are connected, reads back what the
 * open database really has. Callers go through HandleFactory, which gives the installed factory
 * or, when none is set, the one defined here. Settings go in before connecting and may differ
 * afterwards, so ReadSettings overwrites the caller's record. Questions about repair go past the
 * session to the disk data behind it.
 */
#include "db/components/OAKSessionHandle.h"

#include "db/components/OAKLocalSession.h"
#include "db/storage/OAKDiskDatabaseData.h"

namespace {

// Gives nullptr both for a session that is not local and for a local one whose data is not on
// disk, so one test covers both.
TOAKDiskDatabaseData* DiskData(TOAKBaseSession& handle) {
    auto* local = dynamic_cast<TOAKLocalSession*>(&handle);
    return local ? dynamic_cast<TOAKDiskDatabaseData*>(local->GetDatabaseData()) : nullptr;
}

// Makes local sessions, the engine's only kind.
class TOAKLocalHandleFactory : public TOAKHandleFactory {
public:
    std::unique_ptr<TOAKBaseSession> CreateHandle(const TOAKHandleSettings& settings) override {
        auto session = std::make_unique<TOAKLocalSession>();
        session->SetDatabaseName(settings.DatabaseName);
        session->SetDatabaseFileName(settings.DatabaseFileName);
        session->GetPassword()->Key = settings.Password;
        session->GetPassword()->CipherID = settings.EncryptionID;
        session->SetPageSize(settings.PageSize);
        session->SetExtentSize(settings.ExtentSize);
        session->SetMaxConnections(settings.MaxConnections);
        session->SetReadOnly(settings.ReadOnly);
        session->SetExclusive(settings.Exclusive);
        session->SetMultiUser(settings.MultiUser);
        return session;
    }

    void ReadSettings(TOAKBaseSession& handle, TOAKHandleSettings& settings) override {
        settings.ReadOnly = handle.GetReadOnly();
        settings.MaxConnections = handle.GetMaxConnections();
        auto* local = dynamic_cast<TOAKLocalSession*>(&handle);
        // The base session has supplied the two values above; for another kind of session the
        // remaining settings keep what the caller put there.
        if (!local) return;
        settings.EncryptionID = local->GetPassword()->CipherID;
        settings.PageSize = local->GetPageSize();
        settings.ExtentSize = local->GetExtentSize();
    }

    bool NeedsRepair(TOAKBaseSession& handle, double& fileVersion, int32_t& missingPages) override {
        TOAKDiskDatabaseData* disk = DiskData(handle);
        // On false both outputs stay untouched, so they mean something only after a true result.
        if (!disk || !disk->GetNeedsRepair()) return false;
        fileVersion = disk->GetDiskPageManager()->GetVersion();
        missingPages = disk->GetDiskPageManager()->GetMissingPages();
        return true;
    }

    void TruncateDatabaseFile(TOAKBaseSession& handle) override {
        if (auto* local = dynamic_cast<TOAKLocalSession*>(&handle)) local->TruncateDatabaseFile();
    }
};

TOAKHandleFactory*& Installed() {
    static TOAKHandleFactory* installed = nullptr;
    return installed;
}

}  // namespace

TOAKHandleFactory& HandleFactory() {
    static TOAKLocalHandleFactory engine;
    TOAKHandleFactory* installed = Installed();
    return installed ? *installed : engine;
}

// Only the pointer is kept, so the factory has to live until another one, or nullptr, is set.
void SetHandleFactory(TOAKHandleFactory* factory) { Installed() = factory; }
