// Pages and the abstract page manager: every table structure of the engine (records, BLOBs, indexes, internal
// files) lives in fixed-size pages handed out by a page manager. The manager keeps a cache of clean pages shared
// by all sessions, gives each session its own list of the pages it changed or created, writes a session's pages
// at commit (ApplyChanges) and drops them at rollback (CancelChanges). The storage itself comes from the
// back-ends through the Internal* operations.
//
// Page header (at the start of a page whose manager has a header size of at least 32; little-endian):
//
// | offset | width | field                                                                                  |
// |--------|-------|----------------------------------------------------------------------------------------|
// | 0      | 4     | signature "OAKP"                                                                       |
// | 4      | u32   | change stamp: Random(0x3fffffff) at creation; 0x7fffffff = unreadable or freed page     |
// | 8      | u16   | page type (TOAKPageType)                                                               |
// | 10     | i32   | next page of the chain the page belongs to; -1 = none                                 |
// | 14     | u32   | CRC32 of the plain data area of an encrypted page                                      |
// | 18     | 2     | zero                                                                                   |
// | 20     | u8    | cipher id of the page's encryption                                                     |
// | 21     | 1     | zero                                                                                   |
// | 22     | i32   | id of the table that owns the page; -1 = none                                          |
// | 26     | i32   | -1                                                                                     |
// | 30     | u16   | 0                                                                                      |
//
// The data area follows the header: data = buffer + header size, data size = page size - header size.
//
// Ownership: the page manager creates and destroys every TOAKPage; a page lives in exactly one list at a time
// (a session's list while new or changed and uncommitted, the cache while clean). The cache is a hash table by
// page number whose chains run through the pages themselves; beside it, its unused pages are linked from the least
// to the most recently used in two eviction orders: one of the data pages (records and BLOBs), which scans and
// record visits go through once, and one of the pages that are met again and again (indexes, table metadata). Data
// pages are evicted first as long as they hold more than an eighth of the cache, so that a scan cannot push the
// indexes out. Callers borrow pages through
// AddPage/GetPage and give each back exactly once with ReleasePage. The manager takes no lock of its own: its
// users hold their database data's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/rtl/ByteOrder.h"

class TStream;
class TOAKPageManager;
class TOAKSortedPageList;

// A user of a page manager that keeps a change of a session's pages in memory for a while: the session's commit has
// it written first, its rollback has it given up.
class TOAKDeferredWrite {
public:
    virtual void WriteDeferred(uint32_t session) = 0;
    virtual void ForgetDeferred(uint32_t session) = 0;

protected:
    ~TOAKDeferredWrite() = default;
};

enum TOAKPageType : uint16_t {
    ptUnknownPage = 0,
    ptEmpty = 1,
    ptEAM = 2,
    ptPFS = 3,
    ptFileSystemDirectory = 4,
    ptActiveSessionList = 5,
    ptTableList = 6,
    ptTableLocks = 7,
    ptTableMetaData = 8,
    ptTableMostUpdated = 9,
    ptTableRecord = 10,
    ptTableBlob = 11,
    ptTableIndex = 12,
};
// The expected type that accepts any page.
inline constexpr uint16_t ptAny = 255;
// The stamp of a page that could not be read or was freed.
inline constexpr uint32_t OAKPageStampInvalid = 0x7fffffffu;
inline constexpr int32_t OAKPageHeaderSize = 32;

// Moves on whenever a page object joins or leaves a page table (a page manager's cache or a session's page list)
// or is destroyed. While it stays, a page object got earlier is still alive and is what a get of its page number
// would find again (see TOAKPageManager::RetakePageToRead).
inline std::atomic<uint64_t> GOAKPageMoves{0};
inline void NoteOAKPageMove() { GOAKPageMoves.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t OAKPageMoves() { return GOAKPageMoves.load(std::memory_order_relaxed); }
// Session ids of the page manager: the invalid one and the one of work done without a cursor.
inline constexpr uint32_t OAKInvalidSession = 0xFFFFFFFFu;
inline constexpr uint32_t OAKSystemSession = 0xFFFFFFFEu;

// The engine's name of a page type ("TableIndex Page"); "Unknown Page" for an unknown number.
const char* PageTypeName(uint16_t pageType);

class TOAKPage {
public:
    explicit TOAKPage(TOAKPageManager* owner);
    ~TOAKPage();
    TOAKPage(const TOAKPage&) = delete;
    TOAKPage& operator=(const TOAKPage&) = delete;

    // A page-size buffer from the engine memory manager with the header defaults, zeroed unless the caller is
    // about to fill all of it (a page read).
    void AllocBuffer(bool zeroed = true);
    void FreeBuffer();
    void InitHeader();
    // Grows the buffer to newSize bytes (at least the page size), taking ownership of a copy when the buffer
    // belongs to the storage. 20038 when there is no buffer, 20039 when newSize is below the page size.
    void EnlargeBuffer(int32_t newSize);
    // Uses a buffer that the storage keeps (owns = false) or hands over one (owns = true); frees an owned one.
    void SetBuffer(uint8_t* buffer, bool owns);

    TOAKPageManager* GetOwner() const { return FOwner; }
    int32_t GetPageNo() const { return FPageNo; }
    void SetPageNo(int32_t value) { FPageNo = value; }
    uint8_t* GetBuffer() const { return FBuffer; }
    bool GetOwnsBuffer() const { return FOwnsBuffer; }
    // The bytes after the header; 20038 when there is no buffer.
    uint8_t* GetData() const;
    int32_t GetDataSize() const;
    bool GetDirty() const { return FDirty; }
    void SetDirty(bool value) { FDirty = value; }
    int32_t GetUseCount() const { return FUseCount; }
    uint32_t GetSession() const { return FSession; }
    bool GetEncrypt() const { return FEncrypt; }
    void SetEncrypt(bool value) { FEncrypt = value; }

    // Header fields; meaningful only when the manager's header size is at least 32.
    uint32_t GetStamp() const { return LoadLE<uint32_t>(FBuffer + 4); }
    void SetStamp(uint32_t value);
    uint16_t GetPageType() const { return LoadLE<uint16_t>(FBuffer + 8); }
    void SetPageType(uint16_t value);
    int32_t GetNextPage() const { return LoadLE<int32_t>(FBuffer + 10); }
    void SetNextPage(int32_t value);
    uint32_t GetCRC() const;
    void SetCRC(uint32_t value);
    uint8_t GetCipherID() const;
    void SetCipherID(uint8_t value);
    int32_t GetTableID() const;
    void SetTableID(int32_t value);

    // The table and its table-cache stamp under which a session last saw the page; absent entries answer false.
    // The table belongs with the stamp: a page number freed and handed to another table may meet a stamp of equal
    // value there.
    bool GetSessionStamp(uint32_t session, uint32_t& tableID, uint32_t& stamp) const;
    void SetSessionStamp(uint32_t session, uint32_t tableID, uint32_t stamp);

private:
    friend class TOAKPageManager;
    friend class TOAKPageHash;
    [[noreturn]] static void ThrowNoBuffer();
    struct TSessionStamp {
        uint32_t TableID = 0;
        uint32_t Stamp = 0;
        uint8_t Present = 0;
    };

    // Pointers first, then the smaller fields, so that a page takes no more room than its fields need.
    TOAKPageManager* FOwner;
    uint8_t* FBuffer = nullptr;
    // The session list that holds the page; nil while the cache holds it.
    TOAKSortedPageList* FHolder = nullptr;
    // The next page of the chain of its slot in the one TOAKPageHash that holds it.
    TOAKPage* FHashNext = nullptr;
    // Neighbours in one of the manager's eviction orders (FOrder, -1 for none) while the page is cached and unused.
    TOAKPage* FOlder = nullptr;
    TOAKPage* FNewer = nullptr;
    std::vector<TSessionStamp> FSessionStamps;
    // When the page last joined an eviction order, in the manager's count of such joins.
    uint64_t FUnusedSince = 0;
    int32_t FPageNo = -1;
    int32_t FUseCount = 0;
    uint32_t FSession = 0;
    // Bytes of an owned buffer from the manager's page-size buffers; 0 when the buffer came from elsewhere or grew.
    int32_t FBufferSize = 0;
    bool FOwnsBuffer = true;
    bool FDirty = false;
    bool FCached = false;
    bool FEncrypt = true;
    int8_t FOrder = -1;
};
// Pages are created and destroyed by the thousand: a larger object measurably slowed the allocation of every page
// buffer beside it.
static_assert(sizeof(TOAKPage) <= 104, "TOAKPage grew");

// Gives the users of one page (the B-tree pages) its number, sizes and data.
class TOAKPageController {
public:
    TOAKPageController() = default;
    virtual ~TOAKPageController() = default;

    TOAKPage* GetPage() const { return FPage; }
    void SetPage(TOAKPage* page) { FPage = page; }
    int32_t GetPageNo() const;
    void SetPageNo(int32_t value);
    int32_t GetPageSize() const;
    uint8_t* GetData() const { return FPage->GetData(); }
    int32_t GetDataSize() const { return FPage->GetDataSize(); }
    void SetDirty();
    void EnlargeBuffer(int32_t newSize);

protected:
    TOAKPage* FPage = nullptr;
};

// Pages by page number, without owning them: a power of two of slots, at least one per page, with chains running
// through the pages themselves, so a page is in one such table at a time. Page numbers are dense, so their low
// bits spread them evenly.
class TOAKPageHash {
public:
    explicit TOAKPageHash(size_t minSlots) : FMinSlots(minSlots) {}

    int32_t GetCount() const { return FCount; }
    TOAKPage* Find(int32_t pageNo) const {
        if (FSlots.empty()) return nullptr;
        TOAKPage* page = FSlots[static_cast<uint32_t>(pageNo) & (FSlots.size() - 1)];
        while (page != nullptr && page->FPageNo != pageNo) page = page->FHashNext;
        return page;
    }
    void Add(TOAKPage* page);
    // Takes the page out when it is in the table.
    void Remove(TOAKPage* page);
    void Clear() {
        NoteOAKPageMove();
        FSlots = {};
        FCount = 0;
    }
    // Calls f for every page; f may destroy the page it is given.
    template <class F>
    void ForEach(F f) const {
        for (TOAKPage* slot : FSlots) {
            for (TOAKPage* page = slot; page != nullptr;) {
                TOAKPage* next = page->FHashNext;
                f(page);
                page = next;
            }
        }
    }

private:
    TOAKPage*& SlotOf(int32_t pageNo) { return FSlots[static_cast<uint32_t>(pageNo) & (FSlots.size() - 1)]; }

    size_t FMinSlots;
    std::vector<TOAKPage*> FSlots;
    int32_t FCount = 0;
};

// Pages ordered by page number with an access stamp per entry; the list of a session's changed pages. The list
// does not own its pages; beside the order, a page hash finds a page without a search (a page is never cached
// while listed).
class TOAKSortedPageList {
public:
    TOAKSortedPageList() = default;
    TOAKSortedPageList(const TOAKSortedPageList&) = delete;
    TOAKSortedPageList& operator=(const TOAKSortedPageList&) = delete;

    int32_t GetCount() const { return FCount; }
    // The entry at an index of the order by page number.
    TOAKPage* GetPage(int32_t index) const {
        if (FOrdered != FCount) Order();
        return FEntries[static_cast<size_t>(index)].Page;
    }
    uint64_t GetStamp(int32_t index) const {
        if (FOrdered != FCount) Order();
        return FEntries[static_cast<size_t>(index)].Stamp;
    }
    int32_t GetCapacity() const { return FCapacity; }

    void Add(TOAKPage* page);
    // 20165 on an empty list, 20166 when the page number is absent.
    void Delete(int32_t pageNo);
    // Removes the first count entries (at most all of them) in one step.
    void DeleteFirst(int32_t count);
    TOAKPage* Find(int32_t pageNo) const;
    int32_t IndexOf(int32_t pageNo) const;
    // A new access stamp; 20167 when the page is absent.
    void Touch(TOAKPage* page);
    void Clear();

private:
    struct TEntry {
        TOAKPage* Page = nullptr;
        uint64_t Stamp = 0;
    };
    // The first index whose key is not below pageNo.
    int32_t LowerBound(int32_t pageNo) const;
    void SetCount(int32_t value);
    // Puts the entries added out of order in their places.
    void Order() const;

    // Entries are added at the end, where they wait for their place in the order by page number until the order
    // is asked for (a transaction adds many pages and asks for the order at its end): the first FOrdered entries
    // are in order, the rest in the order they were added. Finding a page does not need the order.
    mutable std::vector<int32_t> FKeys;
    int32_t FCount = 0;
    mutable int32_t FOrdered = 0;
    int32_t FGrowStep = 1000;
    int32_t FShrinkStep = 1000;
    int32_t FLargestStep = 10000;
    int32_t FCapacity = 0;
    uint64_t FAccessCounter = 0;
    mutable std::vector<TEntry> FEntries;
    TOAKPageHash FHash{64};
};

class TOAKPageManager {
public:
    TOAKPageManager(uint16_t pageSize, uint16_t headerSize);
    virtual ~TOAKPageManager();
    TOAKPageManager(const TOAKPageManager&) = delete;
    TOAKPageManager& operator=(const TOAKPageManager&) = delete;

    // min(1000, available / 65536): one cached page per 64 KiB of available memory.
    static int32_t CacheCapacityFor(int64_t availableMemory);

    virtual int32_t GetPageCount();
    virtual bool IsPageValid(uint32_t session, TOAKPage* page);
    virtual void PageLoaded(uint32_t session, TOAKPage* page);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    // Assigns a new page number to the page and gives it a buffer.
    virtual void InternalAllocatePage(TOAKPage* page) = 0;
    virtual void InternalFreePage(int32_t pageNo) = 0;
    virtual bool InternalReadPage(TOAKPage* page) = 0;
    virtual void InternalWritePage(TOAKPage* page) = 0;
    // Writes pages whose numbers follow one another, in that order; by default one by one.
    virtual void InternalWritePages(TOAKPage* const* pages, int32_t count);
    // The page number is freed when the session's changes are applied.
    virtual void RemovePage(uint32_t session, int32_t pageNo);
    virtual TOAKPage* GetPage(uint32_t session, int32_t pageNo, bool reread, uint16_t expectedType);
    // GetPage for a caller that only reads the page unless it calls BeforeChange first: a running operation keeps
    // no copy of the page until then.
    TOAKPage* GetPageToRead(uint32_t session, int32_t pageNo, bool reread, uint16_t expectedType);
    // GetPageToRead of a page this manager handed out before, without looking it up again: the page when
    // OAKPageMoves() is still `moves` (read while the page was held) and a get would hand it out as it is (one
    // user of the file, a sound page no other session holds); else nullptr, and the caller gets the page.
    TOAKPage* RetakePageToRead(uint32_t session, TOAKPage* page, uint64_t moves);
    // The page RetakePageToRead would take, without holding it: only for a read that ends before the caller gets
    // or lets go of any page.
    TOAKPage* PeekPageToRead(uint32_t session, TOAKPage* page, uint64_t moves) const;
    // Keeps the page as it is for the running operation of the session using it, unless kept already; to be
    // called before every change of a page got with GetPageToRead: once for the whole page, or for each range of
    // bytes (offsets from the start of the buffer) before it changes.
    void BeforeChange(TOAKPage* page);
    void BeforeChange(TOAKPage* page, int32_t offset, int32_t length);
    // BeforeChange for a change that moves the bytes [offset, offset + length) by `by` within the page, and when
    // `by` > 0 then writes the gap it opened, [offset, offset + by): the bytes the moved ones land on beyond their
    // own are kept (|by| of them), and an undo moves the rest back.
    void BeforeShift(TOAKPage* page, int32_t offset, int32_t length, int32_t by);
    // Commit: has the deferred writes written, frees the pages the session removed and writes its changed pages.
    virtual void ApplyChanges(uint32_t session);
    // Deferred writes, asked at every commit and rollback of any session until removed. The manager does not own
    // them; one added twice is listed once.
    void AddDeferredWrite(TOAKDeferredWrite* write);
    void RemoveDeferredWrite(TOAKDeferredWrite* write);

    TOAKPage* AddPage(uint32_t session, uint16_t pageType);
    void ReleasePage(TOAKPage* page);
    // Rollback: has the deferred writes given up, drops the session's changed pages and frees the pages it allocated.
    void CancelChanges(uint32_t session);
    // 20097 when a session still holds uncommitted pages. The destructor destroys them without asking.
    void CheckNoPendingPages() const;

    uint16_t GetPageSize() const { return FPageSize; }
    uint16_t GetPageHeaderSize() const { return FPageHeaderSize; }
    int32_t GetDataSize() const { return FDataSize; }
    int32_t GetCacheCapacity() const { return FCacheCapacity; }
    void SetCacheCapacity(int32_t value) { FCacheCapacity = value; }
    int32_t GetCachedCount() const { return FCache.GetCount(); }
    bool IsCached(int32_t pageNo) const { return FindCached(pageNo) != nullptr; }
    // Pages the session has changed or created and not yet committed.
    int32_t GetSessionPageCount(uint32_t session) const;
    bool GetMultiUser() const { return FMultiUser; }

    // One operation of a session (a post, an edit, a delete) that changes all its pages or none: between
    // BeginOperation and EndOperation every page the session gets with GetPage, or changes after GetPageToRead, is
    // kept as it was, and UndoOperation puts them back, drops the pages it added and forgets the pages it removed.
    // Operations nest; only the outermost acts. Builds with assertions check at the end of an operation that no
    // page got with GetPageToRead changed without BeforeChange.
    void BeginOperation(uint32_t session);
    void EndOperation(uint32_t session);
    void UndoOperation(uint32_t session);

    // Forgets the cached copy of the page unless somebody is using it (after the stored page changed under it).
    void DropCachedPage(int32_t pageNo);
    // DropCachedPage for every cached page.
    void DropCachedPages();

    // A number that changes whenever a session's pages may have gone back or on to another version: at every
    // commit, rollback and undone operation. No two managers ever share a value.
    uint64_t GetChangeGeneration() const { return FChangeGeneration; }

protected:
    // Raises the error of a page number that no page of the cache or of a session can have, before the page is read
    // from the storage; by default every number may be read.
    virtual void CheckReadablePage(int32_t pageNo);
    // Re-reads a cached page that another process may have changed; only a multi-user disk database does so.
    virtual void RefreshPage(uint32_t session, TOAKPage* page);
    // Reads again a page a get is about to hand out whose last read failed, before the running operation notes or
    // keeps it; only a disk database does so. Raises 20153 when it now reads with another type than expected.
    // Asked only for a clean page with the invalid stamp, where pages have a header.
    virtual void RereadUnreadPage(TOAKPage* page, uint16_t expectedType);
    // 20152 when the session still uses one of its cached pages or a page it removed, 20090 when another session
    // uses a page it removed.
    void CheckSessionReleased(uint32_t session) const;
    // Has every deferred write of the session written; the first commit step.
    void WriteDeferred(uint32_t session);
    // The session's uncommitted changes: the pages it changed or created, removed, and allocated.
    void GetSessionChanges(uint32_t session, std::vector<int32_t>& changed, std::vector<int32_t>& removed,
                           std::vector<int32_t>& allocated) const;

    uint16_t FPageSize;
    uint16_t FPageHeaderSize;
    int32_t FDataSize;
    int32_t FPageCount = 0;
    bool FMultiUser = false;

private:
    friend class TOAKPage;
    // A page as the session had it before its running operation first changed it: a page clean before needs no
    // bytes (the stored page is what the session had), a dirty one its whole bytes or, until they are taken, the
    // ranges kept before each change.
    struct TSavedPage {
        int32_t PageNo = -1;
        bool WasDirty = false;
        bool Whole = false;
        std::vector<uint8_t> Bytes;
    };
    // Bytes [Offset, Offset + Length) of a page before a change; they sit at At in the entry's RangeBytes. The undo
    // of a shift (see BeforeShift) first moves MoveLength bytes from MoveFrom back to MoveTo.
    struct TSavedRange {
        int32_t PageNo = -1;
        int32_t Offset = 0;
        int32_t Length = 0;
        size_t At = 0;
        int32_t MoveFrom = 0;
        int32_t MoveTo = 0;
        int32_t MoveLength = 0;
    };
    struct TSessionEntry {
        uint32_t SessionID = 0;
        std::unique_ptr<TOAKSortedPageList> Pages;
        std::vector<int32_t> Allocated;
        std::vector<int32_t> ToFree;
        // The running operation: its nesting depth, the pages it used, and how long the lists were at its start.
        int32_t OperationDepth = 0;
        // Saved[0, SavedCount) belong to the running operation; the entries beyond keep their byte buffers for the
        // next one. SavedIndex finds them once an operation has used more pages than a short search suits.
        std::vector<TSavedPage> Saved;
        size_t SavedCount = 0;
        std::unordered_map<int32_t, size_t> SavedIndex;
        // Ranges in the order they were kept; undone last to first, after the whole pages.
        std::vector<TSavedRange> Ranges;
        std::vector<uint8_t> RangeBytes;
        size_t AllocatedMark = 0;
        size_t ToFreeMark = 0;
#ifndef NDEBUG
        // The bytes of the pages the running operation got with GetPageToRead and has not kept.
        std::unordered_map<int32_t, std::vector<uint8_t>> ReadOnly;
#endif
    };
    static TSavedPage* FindSaved(TSessionEntry& entry, int32_t pageNo);
    static const TSavedPage* FindSaved(const TSessionEntry& entry, int32_t pageNo);
    // A new entry for the page as it is now; nothing is kept of it yet.
    static TSavedPage& AddSaved(TSessionEntry& entry, const TOAKPage* page);
    void SavePageForOperation(TSessionEntry& entry, TOAKPage* page);
    // Keeps [offset, offset + length) unless the page is kept whole; the range kept, or nil.
    TSavedRange* SaveRangeForOperation(TSessionEntry& entry, TOAKPage* page, int32_t offset, int32_t length);
    // Puts the page bytes one kept range describes back as they were before its change.
    static void UndoRange(uint8_t* buffer, const TSavedRange& range, const uint8_t* rangeBytes);
#ifndef NDEBUG
    void NoteReadOnlyPage(TSessionEntry& entry, const TOAKPage* page);
    // Aborts when a page noted by NoteReadOnlyPage, with what was kept of it put back, differs from its noted bytes.
    void CheckReadOnlyPage(const TSessionEntry& entry, int32_t pageNo, const TOAKPage* page) const;
    void CheckReadOnlyPages(TSessionEntry& entry);
#endif
    // Has read() read the page again from the storage (a page another process changed, or one whose last read
    // failed) for a get of the session.
    template <class F>
    void ReadAgain(TSessionEntry& entry, TOAKPage* page, F read);
    // Forgets the running operation's saved pages.
    static void ClearSavedPages(TSessionEntry& entry);
    // One session asks many times in a row: the entry found last is tried first, inline.
    TSessionEntry* FindSession(uint32_t session) {
        if (FLastSession < FSessions.size() && FSessions[FLastSession].SessionID == session)
            return &FSessions[FLastSession];
        return FindOtherSession(session);
    }
    const TSessionEntry* FindSession(uint32_t session) const;
    TSessionEntry& SessionEntry(uint32_t session) {
        if (TSessionEntry* entry = FindSession(session)) return *entry;
        return AddSession(session);
    }
    TSessionEntry* FindOtherSession(uint32_t session);
    TSessionEntry& AddSession(uint32_t session);
    void EvictFromCache();
    // Frees the page; a page-size buffer of its own is kept for the next page read or created.
    void DestroyPage(TOAKPage* page);
    // A page-size buffer of the engine memory manager, a kept one when there is one; zeroed only when asked.
    uint8_t* TakeBuffer(bool zeroed);
    // The eviction orders: cached pages whose use count is 0, the least recently used first.
    struct TEvictionOrder {
        TOAKPage* Oldest = nullptr;
        TOAKPage* Newest = nullptr;
        int32_t Count = 0;
    };
    enum : int8_t { kKeptOrder = 0, kDataOrder = 1 };
    int8_t EvictionOrderOf(const TOAKPage* page) const;
    void MakeEvictable(TOAKPage* page);
    void MakeUnevictable(TOAKPage* page);
    void AddToCache(TOAKPage* page);
    void RemoveFromCache(TOAKPage* page);
    TOAKPage* FindCached(int32_t pageNo) const { return FCache.Find(pageNo); }

    int32_t FCacheCapacity;
    // The cached pages.
    TOAKPageHash FCache{1024};
    std::vector<TSessionEntry> FSessions;
    std::vector<TOAKDeferredWrite*> FDeferredWrites;
    // The entry found last.
    size_t FLastSession = 0;
    TEvictionOrder FOrders[2];
    // Pages that joined an eviction order so far; orders the two orders' pages by their last use.
    uint64_t FUnusedCount = 0;
    // Buffers of FSpareSize bytes; they are given up when the page size changes.
    std::vector<uint8_t*> FSpareBuffers;
    int32_t FSpareSize = 0;
    // Set by GetPageToRead for the GetPage it calls.
    bool FReadOnlyGet = false;
    uint64_t FChangeGeneration;
    void NextChangeGeneration();
};

// Asked for at every entry of every page searched. A page without its buffer fails with 20038 rather than answer a
// pointer near null that its caller would read through.
inline uint8_t* TOAKPage::GetData() const {
    if (!FBuffer) ThrowNoBuffer();
    return FBuffer + FOwner->GetPageHeaderSize();
}
inline int32_t TOAKPage::GetDataSize() const { return FOwner->GetDataSize(); }
