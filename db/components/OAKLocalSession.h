// The engine's only session: one connection of this process to one database, "MEMORY", "TEMP" or a database
// file. Sessions that open the same database share its database data object through the process-wide
// open-database list (OAKOpenDatabases.h).
//
// Ownership: the session links its connected database data. "MEMORY" and "TEMP" belong to the engine's start-up
// and shut-down (OpenSpecialDatabases / FreeSpecialDatabases); a disk database data is freed by the session that
// disconnects last.
#pragma once

#include <cstdint>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKDiskPageManager.h"

class TOAKDatabaseData;

// The special databases, matched by exact name.
inline constexpr const char* SOAKMemoryDatabaseName = "MEMORY";
inline constexpr const char* SOAKTemporaryDatabaseName = "TEMP";

// Puts "MEMORY" and "TEMP" into the open-database list unless they are there (engine start-up).
void OpenSpecialDatabases();
// Takes "MEMORY" and "TEMP" out of the list and frees them with their tables (engine shut-down).
void FreeSpecialDatabases();

class TOAKLocalSession : public TOAKBaseSession {
public:
    TOAKLocalSession() = default;
    ~TOAKLocalSession() override;

    bool IsConnected() override { return FDatabaseData != nullptr; }
    void SetConnected(bool value) override;
    uint8_t GetSettingsByte() override;
    void SetSettingsByte(uint8_t value) override;
    // Creates the database file named by the session; 20092 while a session of the process has it open. The
    // session stays not connected.
    void CreateDatabase() override;
    void GetTableList(TStrings& list) override;
    bool TableExists(const AnsiString& tableName) override;
    void StartTransaction() override { SetInTransaction(true); }
    // 20229 outside a transaction; the flag is cleared only when the database data's commit returns normally.
    void Commit(bool flush) override;
    void Rollback() override;
    void FlushBuffers() override;

    // The password record: the key text and the cipher option byte; the database component fills it in.
    TOAKCryptoSettings* GetPassword() { return &FPassword; }
    void TruncateDatabaseFile();

    TOAKDatabaseData* GetDatabaseData() const { return FDatabaseData; }
    bool IsDiskDatabase() const;
    int32_t GetPageSize() const { return FPageSize; }
    void SetPageSize(int32_t value) { FPageSize = value; }
    int32_t GetExtentSize() const { return FExtentSize; }
    void SetExtentSize(int32_t value) { FExtentSize = value; }

    // Whether this session names the given database data: "MEMORY" and "TEMP" by exact session name, any other
    // by its file: the same path, or another name of the same existing file.
    bool MatchesDatabase(TOAKDatabaseData* data) const;

private:
    TOAKDatabaseData* FindDatabaseData() const;
    TOAKDatabaseData* FindOrCreateDatabaseData() const;
    // Runs lookup on a connected session's own database data, else on the list's.
    template <typename TLookup>
    auto Lookup(TLookup lookup) const;
    void Connect();
    void Disconnect();

    // Disk database files (OAKLocalSessionDisk.cpp).
    TOAKDatabaseData* CreateDiskDatabaseData() const;
    void CreateDatabaseFile(TOAKDatabaseData* data) const;
    // 30445 when the data is an encrypted file already open and the session gives another password.
    void CheckPasswordOfOpenFile(TOAKDatabaseData* data) const;
    void TakeDiskSettings();
    static bool IsDisk(const TOAKDatabaseData* data);
    // Frees a disk database data that no session uses any more; "MEMORY" and "TEMP" stay.
    static void FreeIfUnusedDisk(TOAKDatabaseData* data);

    TOAKDatabaseData* FDatabaseData = nullptr;
    TOAKCryptoSettings FPassword;
    int32_t FPageSize = 0;
    int32_t FExtentSize = 0;
};
