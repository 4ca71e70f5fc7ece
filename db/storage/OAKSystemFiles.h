// The catalogue and the multi-user bookkeeping of a disk database, kept in internal files (OAKInternalFile.h).
//
// System directory (transacted, page type 4, always starting at page 2): packed 5-byte entries
//   | 0 | u8  | file id: 1 = table list, 2 = sessions file |
//   | 1 | u32 | start page of that file                   |
//
// Table list (transacted, page type 6): packed 272-byte entries in creation order; names compare without case
//   | 0   | 256 bytes | table name, length byte then up to 255 characters        |
//   | 256 | u32       | table id                                                 |
//   | 260 | u32       | start page of the table's metadata file (page type 8)    |
//   | 264 | u32       | start page of the table's most-updated file (page type 9) |
//   | 268 | u32       | start page of the table's locks file (page type 7)       |
//
// Sessions file (direct, page type 5): N bytes, N = the maximum number of connections; byte i is session slot i
// and is locked, never written, while a session holds that slot.
//
// Table locks file (direct, page type 7), one per table, 12 x N bytes:
//   | k x N + s     | 1 byte each, k = 0..4 | locked while slot s holds table lock type k (never written) |
//   | 5 x N + s     | 1 byte each           | locked while slot s holds a record lock on the table        |
//   | 6 x N + 6 x s | 6 bytes each          | record id of the record locked by slot s                   |
// Lock type 6 has no byte: it is held by holding the lock of the whole file (its start page's first byte).
//
// Every slot byte is taken while the file lock of the sessions file or of the locks file is held, after checking
// that the byte's lock may be had; but a table lock of type 1 is taken first and then checked while that file lock
// is free, and given back if the check fails. A byte may be given back without the file lock. A process that
// ends loses its byte locks, and with them its slot and its table and record locks.
//
// Codes beyond the table of the operations (20093-20096, 20200, 20240, 20241, 30392-30405, 10483, 10489-10494):
//   20242 "Cannot lock sessions file"   the sessions file's lock could not be taken to connect a session
//   30449 "Internal file is damaged. StartPageNo=%d"   a catalogue whose size does not fit its entries, or a table
//                                                      list entry whose name is empty or blank
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/SysTypes.h"

class TOAKPageManager;
class TOAKDiskPageManager;
class TOAKInternalDBTransactedAccessFile;
class TOAKInternalDBDirectAccessFile;
class TStrings;

inline constexpr uint8_t OAKTableListFileID = 1;
inline constexpr uint8_t OAKSessionsFileID = 2;
inline constexpr int32_t OAKSystemDirectoryPage = 2;
inline constexpr int32_t OAKTableListEntrySize = 272;
inline constexpr int32_t OAKLockedRecordIDSize = 6;

class TOAKSystemDirectory {
public:
    explicit TOAKSystemDirectory(TOAKPageManager* pageManager);
    ~TOAKSystemDirectory();

    void Create();
    void Load();
    void Save();
    void AddEntry(uint8_t fileID, int32_t startPage);
    // -1 when absent.
    int32_t GetEntry(uint8_t fileID) const;

private:
    struct TEntry {
        uint8_t FileID;
        int32_t StartPage;
    };
    std::unique_ptr<TOAKInternalDBTransactedAccessFile> FFile;
    std::vector<TEntry> FEntries;
};

struct TOAKTableListEntry {
    AnsiString Name;
    uint32_t TableID = 0;
    int32_t MetadataStart = -1;
    int32_t MostUpdatedStart = -1;
    int32_t LocksStart = -1;
};

class TOAKTableListFile {
public:
    explicit TOAKTableListFile(TOAKPageManager* pageManager);
    ~TOAKTableListFile();

    int32_t Create();
    void Open(int32_t startPage);
    // Reads and writes the whole list under the session (the system session by default).
    void Load(uint32_t session = 0xFFFFFFFEu);
    void Save(uint32_t session = 0xFFFFFFFEu);
    void AddTable(uint32_t tableID, const AnsiString& name, int32_t locksStart, int32_t mostUpdatedStart,
                  int32_t metadataStart);
    void GetTableEntry(const AnsiString& name, uint32_t& tableID, int32_t& locksStart, int32_t& mostUpdatedStart,
                       int32_t& metadataStart) const;
    void DeleteTable(const AnsiString& name);
    void RenameTable(const AnsiString& oldName, const AnsiString& newName);
    bool TableExists(const AnsiString& name) const { return FindTable(name) >= 0; }
    int32_t FindTable(const AnsiString& name) const;
    // Reloads the list and fills the strings with the table names in entry order.
    void GetTableNames(TStrings& list);

    const std::vector<TOAKTableListEntry>& GetEntries() const { return FEntries; }
    int32_t GetStartPage() const;

private:
    std::unique_ptr<TOAKInternalDBTransactedAccessFile> FFile;
    bool FOpened = false;
    std::vector<TOAKTableListEntry> FEntries;
};

class TOAKActiveSessionsFile {
public:
    explicit TOAKActiveSessionsFile(TOAKDiskPageManager* pageManager);
    ~TOAKActiveSessionsFile();

    int32_t Create(int32_t maxSessions);
    void Open(int32_t startPage);
    // The slot of a new session: 0 without multi-user access, else the first free slot, locked until Disconnect.
    int32_t Connect();
    void Disconnect(int32_t slot);
    // Single-user opening: takes every slot when nobody holds one.
    bool LockAllSlots();
    void UnlockAllSlots();
    int32_t GetMaxSessions() const { return FMaxSessions; }
    int32_t GetStartPage() const;

private:
    bool TakeFileLock();
    TOAKDiskPageManager* FPageManager;
    std::unique_ptr<TOAKInternalDBDirectAccessFile> FFile;
    int32_t FMaxSessions = 0;
};

class TOAKTableLocksFile {
public:
    explicit TOAKTableLocksFile(TOAKDiskPageManager* pageManager);
    ~TOAKTableLocksFile();

    int32_t Create(int32_t maxSessions);
    void Open(int32_t startPage);
    void Delete();
    int32_t GetStartPage() const;
    int32_t GetMaxSessions() const { return FMaxSessions; }

    bool LockTableByte(int32_t slot, uint8_t lockType);
    bool UnlockTableByte(int32_t slot, uint8_t lockType);
    // Whether another slot holds the lock type (never for type 6, which has no byte).
    bool IsLockedByOthers(int32_t slot, uint8_t lockType);
    // ownBytesFree: the slot holds no byte of a type that conflicts with lockType, so each such type is probed
    // over all slots at once.
    bool CanLock(int32_t slot, uint8_t lockType, bool flag, bool ownBytesFree = false);
    bool LockRecordSlot(int32_t slot, const uint8_t* recordID);
    bool UnlockRecordSlot(int32_t slot);
    bool IsRecordLockedByOthers(int32_t slot, const uint8_t* recordID);
    bool LockFile();
    bool UnlockFile();
    bool IsFileLocked();

private:
    TOAKInternalDBDirectAccessFile& File(int32_t errorCode) const;
    void CheckSlot(int32_t slot) const;

    TOAKDiskPageManager* FPageManager;
    std::unique_ptr<TOAKInternalDBDirectAccessFile> FFile;
    int32_t FMaxSessions = 0;
};

// Whether a lock of type requested may coexist with one of type held by another session (types 0-6).
bool OAKLocksCompatible(uint8_t held, uint8_t requested);
// Whether lock type a covers type b: every type that may coexist with a may coexist with b.
bool OAKLockCovers(uint8_t a, uint8_t b);
