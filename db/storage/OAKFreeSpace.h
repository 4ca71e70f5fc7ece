// Free space of a disk database and the per-session table stamps that decide when cached pages are read again.
//
// Which pages are in use is kept in PFS pages (one bit per page) and EAM pages (two bits per extent of E pages).
// With D the page data size (page size - 40) and E the extent size of the file header:
//   PFS interval  = 8 x D      pages covered by one PFS page; PFS page i is page i x 8D
//   EAM interval  = 4 x D x E  pages covered by one EAM page; EAM page j is page j x 4DE, or the page after it
//                              when that number is also a PFS page
//
// PFS page (type 3): data bit k (byte k div 8, bit k mod 8, least significant first) = 1 when page
// PFS page + k is in use. A new PFS page has data byte 0 = 1 (itself).
// EAM page (type 2): extent e of EAM page j is entry n = e mod 4D: data byte n div 4, bits 2 (n mod 4) and the
// one above; 0 = every page of the extent free, 1 = some used, 3 = every one used. A new EAM page has data
// byte 0 = 1.
// Both kinds are stored unencrypted and are read and written outside the page cache.
//
// Release runs under the header lock and writes the map at once (not at a session's commit). Allocation does the
// same in multi-user mode; in single-user mode, where nobody else writes the map, it changes the map pages and the
// header in memory only, and they are written by WritePending: before a commit collects its journal, before the
// header is read from the file again, by every release, at a flush and at closing. Until then the stored map
// lacks only pages that nothing committed refers to. The file grows by 6 pages at first, then by
// max(page count div 10, E), and is cut back by whole growth steps when that many pages at its end are free. A
// growth writes the map pages it makes and flushes the file before any header counts the new pages. The pages a
// file found cut short lacks (the page manager's gap) are never handed out: a growth that reaches them goes past
// the whole gap and marks its pages in use.
//
// In a multi-user database another process may change the map and the header at any time: every change reads
// the header and the map pages it needs from the file again and drops them at its end. In single-user mode
// nobody else writes them, so the map pages read stay loaded between changes and the header values come from
// the page manager's copy; after a change that failed, the loaded pages are dropped and the header is read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TOAKDiskPageManager;
class TOAKPage;

class TOAKDatabaseFreeSpaceManager {
public:
    explicit TOAKDatabaseFreeSpaceManager(TOAKDiskPageManager* pageManager);
    ~TOAKDatabaseFreeSpaceManager();
    TOAKDatabaseFreeSpaceManager(const TOAKDatabaseFreeSpaceManager&) = delete;
    TOAKDatabaseFreeSpaceManager& operator=(const TOAKDatabaseFreeSpaceManager&) = delete;

    int32_t Allocate();
    void Free(int32_t pageNo);
    // Frees several pages in one change of the map: each map page is written once.
    void FreePages(const int32_t* pageNos, size_t count);
    bool IsSystemPage(int32_t pageNo) const;
    // The same for a file of the given map intervals, before any manager exists for it.
    static bool IsSystemPageOf(int32_t pageNo, int32_t pfsInterval, int32_t eamInterval);
    // 30434 for a PFS or EAM page.
    void CheckNotSystemPage(int32_t pageNo) const;
    // Whether the map marks the page in use (for checks and tests).
    bool IsPageUsed(int32_t pageNo);
    // While set, Free leaves free pages at the end of the file in place (a commit is being written, and the
    // journal restores pages, not the file's length); ShrinkTail cuts them off afterwards.
    void SetDeferShrink(bool value) { FDeferShrink = value; }
    void ShrinkTail();
    // Drops the loaded map pages and reads the header anew at the next change: the stored map was rolled back.
    void Forget();
    // Writes the map pages and the header that allocations changed in memory only; the map pages go first, so
    // that a stored header never counts a map page not yet written.
    void WritePending();
    bool HasPending() const;

    int32_t GetPFSInterval() const { return FPFSInterval; }
    int32_t GetEAMInterval() const { return FEAMInterval; }
    int32_t PFSPageOf(int32_t pageNo) const;
    int32_t EAMPageOfExtent(int32_t extent) const;

private:
    // Free-space pages loaded (during one change, or kept between changes in single-user mode), written back at
    // the end of each change when changed.
    struct TLoaded {
        std::unique_ptr<TOAKPage> Page;
        bool Changed = false;
        // Where a search for free space starts: below this data byte of a PFS page every page is used, below
        // this entry of an EAM page no extent has a free page. Lowered by every change that frees.
        int32_t SearchFrom = 0;
    };
    TLoaded& Load(int32_t pageNo, uint16_t pageType, int32_t errorCode);
    void CreateMapPage(int32_t pageNo, uint16_t pageType);
    // Changes one data byte of a loaded map page, noting the old value while a deferred change may be undone.
    void SetMapByte(TLoaded& map, int32_t index, uint8_t value);
    // Whether allocations leave their writes to WritePending: single-user mode on a writable file.
    bool DefersWrites() const;
    // Puts the map and header values in memory back as they were before the deferred change that failed.
    void UndoChange();
    // Takes the header lock for the running change before it touches the file.
    void HoldHeaderLock();
    void Flush();
    void Discard();
    // Whether the map pages may stay loaded between changes: only while no other process can write them.
    bool KeepsMap() const;
    // Takes the header values for a change (from the file in multi-user mode).
    void ReloadHeader();
    // Drops the loaded map pages unless the change succeeded and they may stay loaded.
    void EndChange(bool succeeded);
    class THeaderChange;
    // Cuts `count` free pages off the end of the file and forgets their map pages.
    void RemoveTail(int32_t count);
    int32_t GrowthStep() const;
    bool FindFreePage(int32_t& pageNo);
    // The first page a PFS page marks free, -1 when none is (or it lies past the page count).
    int32_t FirstFreePageOf(int32_t pfs);
    int32_t Extend();
    void SetPageState(int32_t pageNo, bool used);
    bool PFSBit(int32_t pageNo);
    void UpdateExtentState(int32_t extent);
    int32_t FindLastUsedPage();

    TOAKDiskPageManager* FPageManager;
    int32_t FExtentSize;
    int32_t FPFSInterval;
    int32_t FExtentsPerEAM;
    int32_t FEAMInterval;
    int32_t FLastUsedPage = -1;
    int32_t FPageCount = 0;
    std::map<int32_t, TLoaded> FLoaded;
    // Set by a failed change: the next one reads the header from the file whatever the mode.
    bool FReadHeader = false;
    bool FDeferShrink = false;
    // The header in memory is ahead of the stored one, and loaded map pages are changed beyond the stored ones
    // (deferred allocations).
    bool FPendingHeader = false;
    bool FPendingMap = false;
    // While a deferred allocation runs: the map bytes it changed with their old values, and the map pages it
    // created, so that a failure can put them back.
    struct TUndoByte {
        int32_t PageNo;
        int32_t Index;
        uint8_t Old;
    };
    bool FRecording = false;
    std::vector<TUndoByte> FUndoBytes;
    std::vector<int32_t> FUndoCreated;
    int32_t FUndoPageCount = 0;
    int32_t FUndoLastUsed = -1;
    // The change running now, which takes the header lock on demand when it was begun without it.
    THeaderChange* FChange = nullptr;
};

// Per session and table: the table locks held that keep every other process from committing changes of the
// table (types 1, 3 and 4), and the table's change stamp under which the session's cached pages were read.
class TOAKDTPCTableInfo {
public:
    uint32_t TableID = 0;
    // Held locks by type; only types 1, 3 and 4 are counted.
    int32_t LockCounts[5] = {};
    bool StampValid = false;
    uint32_t Stamp = 0xFFFFFFFFu;

    bool HoldsLock() const { return LockCounts[1] + LockCounts[3] + LockCounts[4] > 0; }
    // Forgets the stamp once no such lock is held.
    void CheckLocks();
};

class TOAKDTPCSessionInfo {
public:
    TOAKDTPCTableInfo& Table(uint32_t tableID);
    std::vector<TOAKDTPCTableInfo> Tables;
    std::vector<uint32_t> CurrentTables;
};

class TOAKDiskTablePagesCacheManager {
public:
    // One lock of the type taken or released by the session; types other than 1, 3 and 4 are not counted.
    void CountTableLock(uint32_t session, uint32_t tableID, uint8_t type, bool taken);
    // The end of a commit or rollback released every lock of types 3 and 4 of the session.
    void DropCommitLocks(uint32_t session);
    // Whether the session holds a lock of type 1, 3 or 4 on the table.
    bool HoldsTableLock(uint32_t session, uint32_t tableID);
    bool IsStampValid(uint32_t session, uint32_t tableID);
    // Sets the stamp only when none is valid.
    void SetStamp(uint32_t session, uint32_t tableID, uint32_t stamp);
    void EnterTable(uint32_t session, uint32_t tableID);
    void LeaveTable(uint32_t session, uint32_t tableID);
    // True when the session's current table holds a lock of type 1, 3 or 4 and has a valid stamp: that table and
    // its stamp.
    bool GetCurrentStamp(uint32_t session, uint32_t& tableID, uint32_t& stamp);
    // The same for the given table.
    bool GetHeldStamp(uint32_t session, uint32_t tableID, uint32_t& stamp);

private:
    TOAKDTPCSessionInfo& Session(uint32_t session);
    std::vector<TOAKDTPCSessionInfo> FSessions;
};
