/*
 * Keeps a database's catalogue and its multi-user lock bookkeeping in internal files reached
 * through a page manager. The system directory and the table list work on vectors in memory: Load
 * replaces the vector with what the file holds, edits change the vector alone, and Save writes it
 * back whole, so an edit needs a later Save to last. Session slots and table locks keep no such
 * copy; the lock on a byte is the state, and its offset is computed from FMaxSessions, which
 * Create or Open must set first. Table lock conflicts are decided by one matrix, which CanLock
 * checks against the bytes that are locked.
 */
#include "db/storage/OAKSystemFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKInternalFile.h"
#include "db/storage/OAKPage.h"
#include "platform/os/Collation.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int32_t kDirectoryEntrySize = 5;
// Types run from 0 to 6, one matrix row and column each. Row 3, for example, admits requests of
// types 0, 1 and 5, and row 6 admits none.
constexpr uint8_t kLockTypes = 7;

// Rows: type held by another session; columns: type requested.
constexpr bool kCompatible[kLockTypes][kLockTypes] = {
    {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};

[[noreturn]] void Damaged(int32_t startPage) {
    throw EOAKException(30449, "Internal file is damaged. StartPageNo=%d", {startPage});
}

// Reads a whole transacted file into memory.
std::vector<uint8_t> ReadWhole(TOAKInternalDBTransactedAccessFile& file, uint32_t session, int32_t entrySize) {
    std::vector<uint8_t> bytes;
    file.ReadAll(session, true, std::numeric_limits<uint32_t>::max(), bytes);
    // A remainder means an entry is cut short, and decoding it would read past the buffer. With
    // 5-byte entries 12 bytes leave 2 over and are refused, while an empty file passes and gives
    // no entries.
    if (bytes.size() % static_cast<size_t>(entrySize) != 0) Damaged(file.GetStartPage());
    return bytes;
}

}  // namespace

// A type beyond the matrix counts as incompatible instead of being used as an index.
bool OAKLocksCompatible(uint8_t held, uint8_t requested) {
    return held < kLockTypes && requested < kLockTypes && kCompatible[held][requested];
}

// Compares two matrix rows. Type 3 admits 0, 1 and 5, which row 1 admits too, so 3 covers 1; type
// 4 admits 2, which row 3 refuses, so 4 does not cover 3. Type 6 admits nothing and so covers
// every type.
bool OAKLockCovers(uint8_t a, uint8_t b) {
    for (uint8_t t = 0; t < kLockTypes; ++t) {
        if (OAKLocksCompatible(a, t) && !OAKLocksCompatible(b, t)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// System directory

TOAKSystemDirectory::TOAKSystemDirectory(TOAKPageManager* pageManager)
    : FFile(std::make_unique<TOAKInternalDBTransactedAccessFile>(pageManager, ptFileSystemDirectory)) {}

TOAKSystemDirectory::~TOAKSystemDirectory() = default;

void TOAKSystemDirectory::Create() {
    FFile->Create(OAKSystemSession);
    // Load goes straight to this fixed page, so a directory that landed on another page could not
    // be found again.
    if (FFile->GetStartPage() != OAKSystemDirectoryPage)
        throw EOAKException(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                            {FFile->GetStartPage(), OAKSystemDirectoryPage});
    FEntries.clear();
}

void TOAKSystemDirectory::Load() {
    FFile->Open(OAKSystemDirectoryPage);
    // The bytes are read and checked before the old entries are cleared, so a damaged file leaves
    // those in place.
    std::vector<uint8_t> bytes = ReadWhole(*FFile, OAKSystemSession, kDirectoryEntrySize);
    FEntries.clear();
    // The page number follows the id byte without padding: entry 1 has its id at byte 5 and its
    // page at bytes 6 to 9.
    for (size_t i = 0; i < bytes.size(); i += kDirectoryEntrySize)
        FEntries.push_back({bytes[i], LoadLE<int32_t>(bytes.data(), static_cast<int>(i) + 1)});
}

void TOAKSystemDirectory::Save() {
    std::vector<uint8_t> bytes(FEntries.size() * kDirectoryEntrySize);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        bytes[i * kDirectoryEntrySize] = FEntries[i].FileID;
        StoreLE<int32_t>(bytes.data(), static_cast<int>(i * kDirectoryEntrySize) + 1, FEntries[i].StartPage);
    }
    FFile->WriteFile(OAKSystemSession, bytes.data(), 0, 0, static_cast<int32_t>(bytes.size()));
}

// Add a file id once: GetEntry returns the first match, so a later entry with the same id would
// not be found.
void TOAKSystemDirectory::AddEntry(uint8_t fileID, int32_t startPage) { FEntries.push_back({fileID, startPage}); }

int32_t TOAKSystemDirectory::GetEntry(uint8_t fileID) const {
    for (const TEntry& entry : FEntries) {
        if (entry.FileID == fileID) return entry.StartPage;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Table list

TOAKTableListFile::TOAKTableListFile(TOAKPageManager* pageManager)
    : FFile(std::make_unique<TOAKInternalDBTransactedAccessFile>(pageManager, ptTableList)) {}

TOAKTableListFile::~TOAKTableListFile() = default;

int32_t TOAKTableListFile::GetStartPage() const { return FFile->GetStartPage(); }

int32_t TOAKTableListFile::Create() {
    FFile->Create(OAKSystemSession);
    // A created list counts as open, so calling Open on the same object afterwards throws.
    FOpened = true;
    FEntries.clear();
    return FFile->GetStartPage();
}

void TOAKTableListFile::Open(int32_t startPage) {
    if (FOpened) throw EOAKException(30393, "Table list file already opened.");
    // Catches the -1 that the system directory returns for an absent id before it is used as a
    // page number.
    if (startPage < 0) Damaged(startPage);
    FFile->Open(startPage);
    FOpened = true;
}

void TOAKTableListFile::Load(uint32_t session) {
    std::vector<uint8_t> bytes = ReadWhole(*FFile, session, OAKTableListEntrySize);
    FEntries.clear();
    for (size_t i = 0; i < bytes.size(); i += OAKTableListEntrySize) {
        const uint8_t* p = bytes.data() + i;
        TOAKTableListEntry entry;
        // The length byte cannot exceed 255, so the name stays inside its 256-byte field whatever
        // the file holds.
        entry.Name.assign(reinterpret_cast<const char*>(p + 1), p[0]);
        // A name of blanks and control characters only is one no table can be created or opened with.
        if (Trim(entry.Name).empty()) Damaged(FFile->GetStartPage());
        entry.TableID = LoadLE<uint32_t>(p, 256);
        entry.MetadataStart = LoadLE<int32_t>(p, 260);
        entry.MostUpdatedStart = LoadLE<int32_t>(p, 264);
        entry.LocksStart = LoadLE<int32_t>(p, 268);
        FEntries.push_back(std::move(entry));
    }
}

void TOAKTableListFile::Save(uint32_t session) {
    // The zero fill settles the bytes behind a short name: "ab" uses bytes 0 to 2 of its entry,
    // and 3 to 255 stay zero.
    std::vector<uint8_t> bytes(FEntries.size() * OAKTableListEntrySize, 0);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        uint8_t* p = bytes.data() + i * OAKTableListEntrySize;
        const TOAKTableListEntry& entry = FEntries[i];
        const size_t length = std::min<size_t>(entry.Name.size(), 255);
        p[0] = static_cast<uint8_t>(length);
        std::memcpy(p + 1, entry.Name.data(), length);
        StoreLE<uint32_t>(p, 256, entry.TableID);
        StoreLE<int32_t>(p, 260, entry.MetadataStart);
        StoreLE<int32_t>(p, 264, entry.MostUpdatedStart);
        StoreLE<int32_t>(p, 268, entry.LocksStart);
    }
    FFile->WriteFile(session, bytes.data(), 0, 0, static_cast<int32_t>(bytes.size()));
}

// The index holds only until the entries are next loaded, added to or erased from.
int32_t TOAKTableListFile::FindTable(const AnsiString& name) const {
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (AnsiSameText(FEntries[i].Name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

// The three start pages come in the reverse of their order in the entry and share one type, so
// swapped arguments would compile unnoticed.
void TOAKTableListFile::AddTable(uint32_t tableID, const AnsiString& name, int32_t locksStart, int32_t mostUpdatedStart,
                                 int32_t metadataStart) {
    if (TableExists(name)) throw EOAKException(30395, "Cannot create table. Table '%s' already exists", {name});
    TOAKTableListEntry entry;
    entry.Name = name.substr(0, 255);
    entry.TableID = tableID;
    entry.LocksStart = locksStart;
    entry.MostUpdatedStart = mostUpdatedStart;
    entry.MetadataStart = metadataStart;
    FEntries.push_back(std::move(entry));
}

void TOAKTableListFile::GetTableEntry(const AnsiString& name, uint32_t& tableID, int32_t& locksStart,
                                      int32_t& mostUpdatedStart, int32_t& metadataStart) const {
    const int32_t index = FindTable(name);
    if (index < 0) throw EOAKException(30396, "Table '%s' not exists.", {name});
    const TOAKTableListEntry& entry = FEntries[static_cast<size_t>(index)];
    tableID = entry.TableID;
    locksStart = entry.LocksStart;
    mostUpdatedStart = entry.MostUpdatedStart;
    metadataStart = entry.MetadataStart;
}

// Drops the list entry alone. Its start pages are lost with it, so a caller that must also delete
// the table's own files has to fetch them first.
void TOAKTableListFile::DeleteTable(const AnsiString& name) {
    const int32_t index = FindTable(name);
    if (index < 0) throw EOAKException(30405, "Table '%s' not exists.", {name});
    FEntries.erase(FEntries.begin() + index);
}

void TOAKTableListFile::RenameTable(const AnsiString& oldName, const AnsiString& newName) {
    const int32_t index = FindTable(oldName);
    if (index < 0) throw EOAKException(30397, "Table '%s' not exists.", {oldName});
    FEntries[static_cast<size_t>(index)].Name = newName.substr(0, 255);
}

// The reload comes first, so edits in memory that were not saved are dropped.
void TOAKTableListFile::GetTableNames(TStrings& list) {
    Load();
    list.Clear();
    for (const TOAKTableListEntry& entry : FEntries) list.Add(entry.Name);
}

// ---------------------------------------------------------------------------------------------------------------
// Sessions file

TOAKActiveSessionsFile::TOAKActiveSessionsFile(TOAKDiskPageManager* pageManager)
    : FPageManager(pageManager),
      FFile(std::make_unique<TOAKInternalDBDirectAccessFile>(pageManager, ptActiveSessionList)) {}

TOAKActiveSessionsFile::~TOAKActiveSessionsFile() = default;

int32_t TOAKActiveSessionsFile::GetStartPage() const { return FFile->GetStartPage(); }

int32_t TOAKActiveSessionsFile::Create(int32_t maxSessions) {
    // A request for zero or fewer connections still gets one slot.
    FMaxSessions = std::max(maxSessions, 1);
    return FFile->Create(FMaxSessions);
}

void TOAKActiveSessionsFile::Open(int32_t startPage) {
    FFile->Open(startPage);
    const int32_t stored = FFile->GetSize();
    if (stored < 1) Damaged(startPage);
    // The smaller value wins so that each slot has a byte in the file: a stored size of 100 with a
    // file size of 60 gives 60 slots.
    FMaxSessions = std::min(stored, FFile->GetFileSize());
}

// Sessions hold this lock just long enough to take or give back slots, so a refusal is worth
// retrying.
bool TOAKActiveSessionsFile::TakeFileLock() {
    return RetryLock(OAKFileLockTries, OAKFileLockInterval, [this] { return FFile->LockFile(); });
}

int32_t TOAKActiveSessionsFile::Connect() {
    // Disconnect makes the same test, so the mode must not change while a session is connected.
    if (!FPageManager->GetMultiUser()) return 0;
    if (!TakeFileLock()) throw EOAKException(20242, "Cannot lock sessions file");
    int32_t slot = -1;
    // Locking is itself the test for a free slot: with slots 0 and 1 held elsewhere, the attempt
    // on byte 2 succeeds and ends the loop.
    for (int32_t i = 0; i < FMaxSessions && slot < 0; ++i) {
        if (FFile->LockByte(i)) slot = i;
    }
    // Given back before an error is raised, so that a full database does not keep other sessions
    // from connecting or leaving.
    const bool released = FFile->UnlockFile();
    if (slot < 0)
        throw EOAKException(20094,
                            "Cannot connect session. Maximum connections quantity exceeded or database is "
                            "open in single-user mode");
    if (!released) {
        // The caller gets an exception and no slot number, so nobody could give this slot back
        // later.
        FFile->UnlockByte(slot);
        throw EOAKException(20093, "Cannot unlock sessions file");
    }
    return slot;
}

void TOAKActiveSessionsFile::Disconnect(int32_t slot) {
    if (!FPageManager->GetMultiUser()) return;
    const bool locked = TakeFileLock();
    const bool unlocked = FFile->UnlockByte(slot);
    // The slot is given back even when the file lock could not be had; there is then no file lock
    // to release, which counts as success.
    const bool released = !locked || FFile->UnlockFile();
    if (!unlocked) throw EOAKException(20095, "Cannot disconnect session");
    if (!released) throw EOAKException(20096, "Cannot unlock sessions file");
}

// The slot bytes are taken and given back as one region: they stand for the same slots as byte locks would, and
// keep every connection out alike, with one lock request instead of one per slot.
bool TOAKActiveSessionsFile::LockAllSlots() {
    if (!TakeFileLock()) return false;
    // Holding the file lock over both steps keeps Connect from taking a slot between the probe and
    // the lock.
    const bool result = !FFile->IsRegionLocked(0, FMaxSessions) && FFile->LockRegion(0, FMaxSessions);
    if (!FFile->UnlockFile()) throw EOAKException(20240, "Cannot unlock sessions file");
    return result;
}

void TOAKActiveSessionsFile::UnlockAllSlots() {
    const bool locked = TakeFileLock();
    // Must be the same region that LockAllSlots took, so FMaxSessions may not change in between.
    FFile->UnlockRegion(0, FMaxSessions);
    if (locked && !FFile->UnlockFile()) throw EOAKException(20241, "Cannot unlock sessions file");
}

// ---------------------------------------------------------------------------------------------------------------
// Table locks file

TOAKTableLocksFile::TOAKTableLocksFile(TOAKDiskPageManager* pageManager) : FPageManager(pageManager) {}

TOAKTableLocksFile::~TOAKTableLocksFile() = default;

// FFile is null until Create or Open and again after Delete; the code passed in ends up in the
// exception.
TOAKInternalDBDirectAccessFile& TOAKTableLocksFile::File(int32_t errorCode) const {
    if (!FFile) throw EOAKException(errorCode, SOAKNilPointer);
    return *FFile;
}

// A slot out of range would fall on another type's bytes: with 10 slots, slot 10 of type 0 is byte
// 10, which belongs to slot 0 of type 1.
void TOAKTableLocksFile::CheckSlot(int32_t slot) const {
    if (slot < 0 || slot >= FMaxSessions)
        throw EOAKException(20200,
                            "Cannot set table lock. Try to repair database or to increase number of allowed "
                            "connections");
}

int32_t TOAKTableLocksFile::Create(int32_t maxSessions) {
    FMaxSessions = std::max(maxSessions, 1);
    FFile = std::make_unique<TOAKInternalDBDirectAccessFile>(FPageManager, ptTableLocks);
    // Six lock bytes and a six-byte record id for each slot: 10 slots take 120 bytes, with the ids
    // from byte 60 on.
    return FFile->Create(12 * FMaxSessions);
}

void TOAKTableLocksFile::Open(int32_t startPage) {
    // Opened through a local pointer, so a failure leaves the present file and slot count as they
    // were.
    auto file = std::make_unique<TOAKInternalDBDirectAccessFile>(FPageManager, ptTableLocks);
    file->Open(startPage);
    // The stored size, not the capacity of a one-page chain, tells the number of slots.
    const int32_t stored = file->GetSize();
    if (stored < 12 || stored > file->GetFileSize()) Damaged(startPage);
    FMaxSessions = stored / 12;
    FFile = std::move(file);
}

void TOAKTableLocksFile::Delete() {
    File(10494).Delete();
    FFile.reset();
}

int32_t TOAKTableLocksFile::GetStartPage() const { return File(10483).GetStartPage(); }

bool TOAKTableLocksFile::LockTableByte(int32_t slot, uint8_t lockType) {
    TOAKInternalDBDirectAccessFile& file = File(10489);
    CheckSlot(slot);
    // Type 6 has no byte; its computed offset would fall among the record ids.
    if (lockType >= 6) return false;
    // With 10 slots, type 3 for slot 4 is byte 34.
    return file.LockByte(lockType * FMaxSessions + slot);
}

bool TOAKTableLocksFile::UnlockTableByte(int32_t slot, uint8_t lockType) {
    TOAKInternalDBDirectAccessFile& file = File(10490);
    CheckSlot(slot);
    if (lockType >= 6) return false;
    return file.UnlockByte(lockType * FMaxSessions + slot);
}

bool TOAKTableLocksFile::IsLockedByOthers(int32_t slot, uint8_t lockType) {
    TOAKInternalDBDirectAccessFile& file = File(10491);
    CheckSlot(slot);
    if (lockType >= 6) return false;
    const int32_t base = lockType * FMaxSessions;
    // Probes on both sides of the caller's own byte. With 10 slots, type 2 and slot 4 that is
    // bytes 20 to 23 and 25 to 29; the first and last slots have one side only.
    return (slot > 0 && file.IsRegionLocked(base, slot)) ||
           (slot + 1 < FMaxSessions && file.IsRegionLocked(base + slot + 1, FMaxSessions - slot - 1));
}

bool TOAKTableLocksFile::CanLock(int32_t slot, uint8_t lockType, bool flag, bool ownBytesFree) {
    TOAKInternalDBDirectAccessFile& file = File(10494);
    CheckSlot(slot);
    for (uint8_t t = 0; t < kLockTypes; ++t) {
        // The flag lets a request for type 3 pass a held type 2, which the matrix alone would
        // refuse.
        if (OAKLocksCompatible(t, lockType) || (flag && lockType == 3 && t == 2)) continue;
        const bool held =
            ownBytesFree ? t < 6 && file.IsRegionLocked(t * FMaxSessions, FMaxSessions) : IsLockedByOthers(slot, t);
        if (held) return false;
    }
    return true;
}

bool TOAKTableLocksFile::LockRecordSlot(int32_t slot, const uint8_t* recordID) {
    TOAKInternalDBDirectAccessFile& file = File(10492);
    CheckSlot(slot);
    const int32_t recordByte = 5 * FMaxSessions + slot;
    // The lock comes before the id is written, as it makes the id field this slot's own. With 10
    // slots, slot 4 locks byte 54 and writes bytes 84 to 89. A slot has room for one record id at
    // a time.
    if (!file.LockByte(recordByte)) return false;
    // A record lock whose id could not be stored is given back at once.
    try {
        file.DirectWriteBuffer(recordID, OAKLockedRecordIDSize, 6 * FMaxSessions + OAKLockedRecordIDSize * slot);
    } catch (...) {
        file.UnlockByte(recordByte);
        throw;
    }
    return true;
}

bool TOAKTableLocksFile::UnlockRecordSlot(int32_t slot) {
    TOAKInternalDBDirectAccessFile& file = File(10493);
    CheckSlot(slot);
    // The id stays in the file but no longer counts, as ids are read only behind a locked byte.
    return file.UnlockByte(5 * FMaxSessions + slot);
}

bool TOAKTableLocksFile::IsRecordLockedByOthers(int32_t slot, const uint8_t* recordID) {
    TOAKInternalDBDirectAccessFile& file = File(10494);
    CheckSlot(slot);
    const int32_t base = 5 * FMaxSessions;
    // Each run of the other slots is probed whole first: usually no other session holds a record lock, and one
    // probe tells so where a probe per slot would take as many system calls as there are slots.
    auto heldInRun = [&](int32_t first, int32_t count) {
        if (count <= 0 || !file.IsRegionLocked(base + first, count)) return false;
        // The region probe does not tell which slot is locked or for which record, so the slots
        // are now taken one by one and their ids compared.
        for (int32_t s = first; s < first + count; ++s) {
            if (!file.IsByteLocked(base + s)) continue;
            uint8_t held[OAKLockedRecordIDSize];
            file.DirectReadBuffer(held, OAKLockedRecordIDSize, 6 * FMaxSessions + OAKLockedRecordIDSize * s);
            if (std::memcmp(held, recordID, OAKLockedRecordIDSize) == 0) return true;
        }
        return false;
    };
    return heldInRun(0, slot) || heldInRun(slot + 1, FMaxSessions - slot - 1);
}

bool TOAKTableLocksFile::LockFile() { return File(10494).LockFile(); }

bool TOAKTableLocksFile::UnlockFile() { return File(10494).UnlockFile(); }

bool TOAKTableLocksFile::IsFileLocked() { return File(10494).IsFileLocked(); }
