#include "db/storage/OAKLockManager.h"

#include <algorithm>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKSystemFiles.h"
#include "platform/rtl/Clock.h"

namespace {

constexpr uint8_t kReadLock = 1;
constexpr uint8_t kRecordLock = 5;
constexpr uint8_t kWholeFileLock = 6;
constexpr uint32_t kCommitInterval = 100;
constexpr int32_t kCommitTries = 900;

uint32_t TableOf(TOAKTableLocksFile* locksFile) {
    if (!locksFile) throw EOAKException(10483, SOAKNilPointer);
    return static_cast<uint32_t>(locksFile->GetStartPage());
}

// The locks file's own lock, given back when the holder ends, also when an error passes.
class TFileLockHold {
public:
    explicit TFileLockHold(TOAKTableLocksFile* locksFile) : FLocksFile(locksFile) {}
    ~TFileLockHold() {
        try {
            Release();
        } catch (...) {
        }
    }
    TFileLockHold(const TFileLockHold&) = delete;
    TFileLockHold& operator=(const TFileLockHold&) = delete;
    bool Take() {
        FHeld = FLocksFile->LockFile();
        return FHeld;
    }
    // The lock stays with the session (type 6).
    void Keep() { FHeld = false; }
    void Release() {
        if (FHeld) {
            FHeld = false;
            FLocksFile->UnlockFile();
        }
    }

private:
    TOAKTableLocksFile* FLocksFile;
    bool FHeld = false;
};

// The byte of a lock that a stronger lock of the session covered until now. A record lock stores its record's id
// with its byte, as other sessions compare theirs with it.
bool TakeOwnByte(TOAKTableLocksFile* locksFile, int32_t slot, const TOAKTableLockEntry& entry) {
    if (entry.LockType != kRecordLock) return locksFile->LockTableByte(slot, entry.LockType);
    try {
        return locksFile->LockRecordSlot(slot, entry.RecordID.data());
    } catch (const EOAKException&) {
        return false;
    }
}

// While the session holds type 3 on a table, no other session is granted type 2, 3, 4 or 6 there, the locks
// under which record locks are taken, though an edit lock granted earlier may still take its record lock. So
// once a probe made under type 3 finds no other session holding type 2 or a record lock on the table, none can
// hold either until type 3 goes, and the session's record locks there need no byte. The probe needs no
// locks-file lock: while type 3 is held, the bytes it looks for can only go.
bool OthersLockNoRecords(TOAKTableLockEntry* transaction, int32_t slot, TOAKTableLocksFile* locksFile) {
    if (transaction == nullptr || !transaction->Physical) return false;
    if (!transaction->RecordsProbed) {
        transaction->RecordsFree =
            !locksFile->IsLockedByOthers(slot, 2) && !locksFile->IsLockedByOthers(slot, kRecordLock);
        transaction->RecordsProbed = true;
    }
    return transaction->RecordsFree;
}

// A read lock takes its byte first and then probes for the locks file's lock and for conflicting bytes, giving
// the byte back when it meets either. That saves taking and giving back the locks file's lock on every read and
// stays exact against whoever checks and takes under that lock: either its check sees this byte, or it held the
// lock when this byte was taken, and then the probe sees the lock or, once it went, the byte taken under it.
bool TryReadLock(TOAKTableLocksFile* locksFile, int32_t slot, bool flag) {
    if (!locksFile->LockTableByte(slot, kReadLock)) throw EOAKException(20203, "Cannot set table lock");
    bool granted = false;
    try {
        // The session holds no byte that conflicts with a read lock: a lock of such a type would cover the read
        // lock, which is then only counted.
        granted = !locksFile->IsFileLocked() && locksFile->CanLock(slot, kReadLock, flag, true);
    } catch (...) {
        locksFile->UnlockTableByte(slot, kReadLock);
        throw;
    }
    if (!granted && !locksFile->UnlockTableByte(slot, kReadLock)) throw EOAKException(20204, "Cannot unlock table");
    return granted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lock list

TOAKTableLockEntry* TOAKTableLockList::Find(uint8_t lockType, uint32_t table) {
    for (auto& entry : FEntries) {
        if (entry.LockType == lockType && entry.Table == table) return &entry;
    }
    return nullptr;
}

void TOAKTableLockList::AddLock(uint8_t lockType, uint32_t table, bool flag, bool physical,
                                TOAKTableLocksFile* locksFile, const uint8_t* recordID) {
    if (TOAKTableLockEntry* entry = Find(lockType, table)) {
        ++entry->Count;
        return;
    }
    TOAKTableLockEntry entry{lockType, table, 1, physical, flag, locksFile};
    if (recordID != nullptr) std::copy_n(recordID, entry.RecordID.size(), entry.RecordID.begin());
    FEntries.push_back(entry);
}

bool TOAKTableLockList::RemoveLock(uint8_t lockType, uint32_t table, bool force, bool& physical) {
    TOAKTableLockEntry* entry = Find(lockType, table);
    if (!entry) throw EOAKException(20202, "Cannot remove table lock. Lock not found");
    --entry->Count;
    if (entry->Count > 0 && !force) {
        physical = false;
        return false;
    }
    physical = entry->Physical;
    FEntries.erase(FEntries.begin() + (entry - FEntries.data()));
    return true;
}

bool TOAKTableLockList::Exists(uint8_t lockType, uint32_t table) const {
    return std::any_of(FEntries.begin(), FEntries.end(),
                       [&](const TOAKTableLockEntry& e) { return e.LockType == lockType && e.Table == table; });
}

bool TOAKTableLockList::Exists(uint8_t lockType, uint32_t table, bool flag) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TOAKTableLockEntry& e) {
        return e.LockType == lockType && e.Table == table && e.Flag == flag;
    });
}

bool TOAKTableLockList::IsCovered(uint8_t lockType, uint32_t table) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TOAKTableLockEntry& e) {
        return e.Table == table && e.LockType != lockType && OAKLockCovers(e.LockType, lockType);
    });
}

void TOAKTableLockList::CheckEmpty() const {
    if (!FEntries.empty()) throw EOAKException(20201, "Some table locks still exist");
}

// ---------------------------------------------------------------------------------------------------------------
// Lock manager

TOAKDatabaseTableLockManager::TOAKDatabaseTableLockManager(TOAKDiskPageManager* pageManager, int32_t maxSessions)
    : FMaxSessions(std::max(maxSessions, 1)), FPageManager(pageManager) {
    for (int32_t i = 0; i < FMaxSessions; ++i) FLists.push_back(std::make_unique<TOAKTableLockList>());
}

TOAKDatabaseTableLockManager::~TOAKDatabaseTableLockManager() = default;

TOAKTableLockList& TOAKDatabaseTableLockManager::GetLockList(int32_t slot) {
    if (slot < 0 || slot >= FMaxSessions)
        throw EOAKException(20200,
                            "Cannot set table lock. Try to repair database or to increase number of allowed "
                            "connections");
    return *FLists[static_cast<size_t>(slot)];
}

bool TOAKDatabaseTableLockManager::Exclusive() const { return FPageManager && FPageManager->GetExclusive(); }

void TOAKDatabaseTableLockManager::SleepUnlocked(TGuard& guard, uint32_t milliseconds) {
    guard.unlock();
    Sleep(milliseconds);
    guard.lock();
}

bool TOAKDatabaseTableLockManager::LockTable(int32_t slot, uint8_t lockType, bool flag, bool callerHoldsSection,
                                             uint32_t intervalMs, int32_t tries, TOAKTableLocksFile* locksFile) {
    (void)callerHoldsSection;
    TGuard guard(FLock);
    return DoLockTable(guard, slot, lockType, flag, intervalMs, tries, locksFile);
}

bool TOAKDatabaseTableLockManager::DoLockTable(TGuard& guard, int32_t slot, uint8_t lockType, bool flag,
                                               uint32_t intervalMs, int32_t tries, TOAKTableLocksFile* locksFile) {
    if (Exclusive()) return true;
    const uint32_t table = TableOf(locksFile);
    TOAKTableLockList& list = GetLockList(slot);
    if (list.Exists(lockType, table)) {
        if (lockType == 2) return false;
        list.AddLock(lockType, table, flag, false, locksFile);
        return true;
    }
    if (list.IsCovered(lockType, table)) {
        list.AddLock(lockType, table, flag, false, locksFile);
        return true;
    }
    const auto tryOnce = [&] {
        if (lockType == kReadLock) return TryReadLock(locksFile, slot, flag);
        TFileLockHold fileLock(locksFile);
        if (!fileLock.Take() || !locksFile->CanLock(slot, lockType, flag)) return false;
        if (lockType != kWholeFileLock && !locksFile->LockTableByte(slot, lockType))
            throw EOAKException(20203, "Cannot set table lock");
        // Type 6 is the file lock itself and is kept.
        if (lockType == kWholeFileLock) fileLock.Keep();
        return true;
    };
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        if (tryOnce()) {
            list.AddLock(lockType, table, flag, true, locksFile);
            return true;
        }
        SleepUnlocked(guard, intervalMs / 2 + static_cast<uint32_t>(Random(static_cast<int32_t>(intervalMs / 2))));
    }
    return false;
}

bool TOAKDatabaseTableLockManager::UnlockTable(int32_t slot, uint8_t lockType, bool force, bool onlyIfHeld,
                                               TOAKTableLocksFile* locksFile) {
    TGuard guard(FLock);
    return DoUnlockTable(guard, slot, lockType, force, onlyIfHeld, locksFile);
}

bool TOAKDatabaseTableLockManager::DoUnlockTable(TGuard& guard, int32_t slot, uint8_t lockType, bool force,
                                                 bool onlyIfHeld, TOAKTableLocksFile* locksFile) {
    if (Exclusive()) return true;
    const uint32_t table = TableOf(locksFile);
    TOAKTableLockList& list = GetLockList(slot);
    if (!list.Exists(lockType, table) && onlyIfHeld) return true;
    TOAKTableLockEntry removed;
    for (const auto& entry : list.GetEntries()) {
        if (entry.LockType == lockType && entry.Table == table) removed = entry;
    }
    bool physical = false;
    if (!list.RemoveLock(lockType, table, force, physical) || !physical) return true;
    // Locks this one covered without a byte of their own get theirs before this one's byte goes.
    const auto needsByte = [&](const TOAKTableLockEntry& entry) {
        return entry.Table == table && !entry.Physical && entry.LockType != kWholeFileLock &&
               OAKLockCovers(lockType, entry.LockType);
    };
    const bool takesBytes = std::any_of(list.GetEntries().begin(), list.GetEntries().end(), needsByte);
    // Taking those bytes goes under the locks file's lock, ordered with other processes' compatibility checks.
    // Giving a byte back alone needs no such order: nobody keeps a byte taken while another holds that lock, so
    // a check sees the byte either still held or gone for good. When the lock cannot be had, the release goes
    // ahead without it: taking the byte of a lock that a held stronger lock already implies can never make another
    // process's check wrong, while a byte left held with no entry for it would block the table until the process
    // ends.
    TFileLockHold fileLock(locksFile);
    if (lockType != kWholeFileLock && takesBytes) {
        for (int32_t attempt = 0; attempt < OAKFileLockTries && !fileLock.Take(); ++attempt)
            SleepUnlocked(guard, OAKFileLockInterval);
    }
    bool coveredOk = true;
    for (auto& entry : list.GetEntries()) {
        if (needsByte(entry)) {
            if (TakeOwnByte(locksFile, slot, entry))
                entry.Physical = true;
            else
                coveredOk = false;
        }
    }
    if (!coveredOk) {
        list.AddLock(lockType, table, removed.Flag, true, locksFile);
        return false;
    }
    bool released = false;
    if (lockType == kWholeFileLock) {
        for (int32_t attempt = 0; attempt < OAKFileLockTries && !released; ++attempt) {
            released = locksFile->UnlockFile();
            if (!released) SleepUnlocked(guard, OAKFileLockInterval);
        }
    } else {
        released = locksFile->UnlockTableByte(slot, lockType);
    }
    if (released) return true;
    // The byte is still held: the entry says so, and a later release can try again.
    list.AddLock(lockType, table, removed.Flag, true, locksFile);
    throw EOAKException(20204, "Cannot unlock table");
}

bool TOAKDatabaseTableLockManager::LockRecord(int32_t slot, TOAKTableLocksFile* locksFile, uint32_t intervalMs,
                                              int32_t tries, const uint8_t* recordID) {
    TGuard guard(FLock);
    const uint32_t table = TableOf(locksFile);
    TOAKTableLockList& list = GetLockList(slot);
    if (list.Exists(kRecordLock, table)) return false;
    if (list.Exists(kWholeFileLock, table) || list.Exists(3, table, false) ||
        OthersLockNoRecords(list.Find(3, table), slot, locksFile)) {
        list.AddLock(kRecordLock, table, true, false, locksFile, recordID);
        return true;
    }
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        TFileLockHold fileLock(locksFile);
        if (fileLock.Take()) {
            if (!locksFile->IsRecordLockedByOthers(slot, recordID)) {
                if (!locksFile->LockRecordSlot(slot, recordID)) throw EOAKException(20205, "Cannot lock record");
                list.AddLock(kRecordLock, table, true, true, locksFile, recordID);
                return true;
            }
            fileLock.Release();
        }
        SleepUnlocked(guard, intervalMs);
    }
    return false;
}

bool TOAKDatabaseTableLockManager::UnlockRecord(int32_t slot, TOAKTableLocksFile* locksFile, const uint8_t* recordID) {
    (void)recordID;
    TGuard guard(FLock);
    const uint32_t table = TableOf(locksFile);
    TOAKTableLockList& list = GetLockList(slot);
    const TOAKTableLockEntry* entry = list.Find(kRecordLock, table);
    if (entry == nullptr) return false;
    const auto lockedID = entry->RecordID;
    bool physical = false;
    if (!list.RemoveLock(kRecordLock, table, false, physical) || !physical) return true;
    // As with a table lock, the byte goes back even when the locks file's lock cannot be had.
    TFileLockHold fileLock(locksFile);
    for (int32_t attempt = 0; attempt < OAKFileLockTries && !fileLock.Take(); ++attempt)
        SleepUnlocked(guard, OAKFileLockInterval);
    if (locksFile->UnlockRecordSlot(slot)) return true;
    list.AddLock(kRecordLock, table, true, true, locksFile, lockedID.data());
    throw EOAKException(20206, "Cannot unlock record");
}

bool TOAKDatabaseTableLockManager::HoldsTableLock(int32_t slot, uint8_t lockType, TOAKTableLocksFile* locksFile) {
    TGuard guard(FLock);
    return GetLockList(slot).Exists(lockType, TableOf(locksFile));
}

bool TOAKDatabaseTableLockManager::PrepareCommit(int32_t slot) {
    TGuard guard(FLock);
    TOAKTableLockList& list = GetLockList(slot);
    if (list.GetEntries().empty()) return true;
    std::vector<TOAKTableLocksFile*> changed;
    for (const auto& entry : list.GetEntries()) {
        if (entry.LockType == 3 && !list.IsCovered(4, entry.Table)) changed.push_back(entry.LocksFile);
    }
    for (TOAKTableLocksFile* locksFile : changed) {
        if (DoLockTable(guard, slot, 4, true, kCommitInterval, kCommitTries, locksFile)) continue;
        std::vector<TOAKTableLocksFile*> raised;
        for (const auto& entry : list.GetEntries()) {
            if (entry.LockType == 4) raised.push_back(entry.LocksFile);
        }
        for (TOAKTableLocksFile* file : raised) {
            DoUnlockTable(guard, slot, 4, false, true, file);
            if (list.Exists(4, TableOf(file))) throw EOAKException(20234, "Some table locks still exist");
        }
        return false;
    }
    return true;
}

bool TOAKDatabaseTableLockManager::FinishCommit(int32_t slot) {
    TGuard guard(FLock);
    TOAKTableLockList& list = GetLockList(slot);
    std::vector<TOAKTableLocksFile*> recordTables;
    for (const auto& entry : list.GetEntries()) {
        // A session holding the whole table (type 6) needs no type 2 on it.
        if (entry.LockType == kRecordLock && !list.Exists(kWholeFileLock, entry.Table))
            recordTables.push_back(entry.LocksFile);
    }
    for (TOAKTableLocksFile* locksFile : recordTables) {
        if (list.Exists(2, TableOf(locksFile))) continue;
        if (!DoLockTable(guard, slot, 2, true, kCommitInterval, kCommitTries, locksFile)) return false;
    }
    std::vector<std::pair<uint8_t, TOAKTableLocksFile*>> held;
    for (const auto& entry : list.GetEntries()) {
        if (entry.LockType == 3 || entry.LockType == 4) held.emplace_back(entry.LockType, entry.LocksFile);
    }
    // Type 4 first: releasing it before type 3 never hands a byte to a lock that is about to go.
    std::stable_sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [lockType, locksFile] : held) {
        if (list.Exists(lockType, TableOf(locksFile))) DoUnlockTable(guard, slot, lockType, true, true, locksFile);
    }
    return true;
}
