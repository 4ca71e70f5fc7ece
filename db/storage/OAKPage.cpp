#include "db/storage/OAKPage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Clock.h"

namespace {

// Page buffers kept for reuse by one page manager.
constexpr size_t kSpareBuffers = 64;

// An operation uses a few pages as a rule: they are searched in turn until there are many.
constexpr size_t kShortSearch = 16;

// The last change generation handed out by any page manager.
std::atomic<uint64_t> LastChangeGeneration{0};

constexpr const char* PageTypeNames[] = {
    "Unknown Page",           "Empty Page",     "EAM Page",        "PFS Page",           "FileSystemDirectory Page",
    "ActiveSessionList Page", "TableList Page", "TableLocks Page", "TableMetaData Page", "TableMostUpdated Page",
    "TableRecord Page",       "TableBlob Page", "TableIndex Page",
};

}  // namespace

const char* PageTypeName(uint16_t pageType) {
    return pageType <= ptTableIndex ? PageTypeNames[pageType] : PageTypeNames[0];
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKPage

TOAKPage::TOAKPage(TOAKPageManager* owner) : FOwner(owner) {}

TOAKPage::~TOAKPage() {
    if (FOwnsBuffer) FreeBuffer();
}

void TOAKPage::AllocBuffer(bool zeroed) {
    if (FOwnsBuffer) FreeBuffer();
    FBuffer = FOwner->TakeBuffer(zeroed);
    FBufferSize = FOwner->GetPageSize();
    FOwnsBuffer = true;
    InitHeader();
}

void TOAKPage::FreeBuffer() {
    if (FOwnsBuffer) OAKMemoryManager().FreeBlock(FBuffer);
    FBuffer = nullptr;
    FBufferSize = 0;
}

void TOAKPage::SetBuffer(uint8_t* buffer, bool owns) {
    if (FOwnsBuffer && FBuffer != buffer) FreeBuffer();
    if (FBuffer != buffer) FBufferSize = 0;
    FBuffer = buffer;
    FOwnsBuffer = owns;
}

void TOAKPage::InitHeader() {
    if (!FBuffer || FOwner->GetPageHeaderSize() < OAKPageHeaderSize) return;
    std::memset(FBuffer, 0, OAKPageHeaderSize);
    std::memcpy(FBuffer, "OAKP", 4);
    StoreLE<int32_t>(FBuffer, 10, -1);
    StoreLE<int32_t>(FBuffer, 22, -1);
    StoreLE<int32_t>(FBuffer, 26, -1);
}

void TOAKPage::ThrowNoBuffer() { throw EOAKException(20038, "Invalid page buffer. Buffer is Nil"); }

void TOAKPage::EnlargeBuffer(int32_t newSize) {
    if (!FBuffer) ThrowNoBuffer();
    const int32_t pageSize = FOwner->GetPageSize();
    if (newSize < pageSize) throw EOAKException(20039, "Invalid page modification");
    if (!FOwnsBuffer) {
        auto* copy = static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(newSize));
        std::memcpy(copy, FBuffer, static_cast<size_t>(pageSize));
        FBuffer = copy;
        FOwnsBuffer = true;
        FBufferSize = 0;
    } else if (OAKMemoryManager().GetBlockSize(FBuffer) < newSize) {
        OAKMemoryManager().ReallocZeroed(FBuffer, newSize);
        FBufferSize = 0;
    }
}

void TOAKPage::SetStamp(uint32_t value) { StoreLE(FBuffer, 4, value); }
void TOAKPage::SetPageType(uint16_t value) { StoreLE(FBuffer, 8, value); }
void TOAKPage::SetNextPage(int32_t value) { StoreLE(FBuffer, 10, value); }
uint32_t TOAKPage::GetCRC() const { return LoadLE<uint32_t>(FBuffer, 14); }
void TOAKPage::SetCRC(uint32_t value) { StoreLE(FBuffer, 14, value); }
uint8_t TOAKPage::GetCipherID() const { return FBuffer[20]; }
void TOAKPage::SetCipherID(uint8_t value) { FBuffer[20] = value; }
int32_t TOAKPage::GetTableID() const { return LoadLE<int32_t>(FBuffer, 22); }
void TOAKPage::SetTableID(int32_t value) { StoreLE(FBuffer, 22, value); }

bool TOAKPage::GetSessionStamp(uint32_t session, uint32_t& tableID, uint32_t& stamp) const {
    // Session ids -2 and -1 take entries 0 and 1.
    const size_t index = static_cast<uint32_t>(session + 2u);
    if (index >= FSessionStamps.size() || !FSessionStamps[index].Present) return false;
    tableID = FSessionStamps[index].TableID;
    stamp = FSessionStamps[index].Stamp;
    return true;
}

void TOAKPage::SetSessionStamp(uint32_t session, uint32_t tableID, uint32_t stamp) {
    const size_t index = static_cast<uint32_t>(session + 2u);
    if (index >= FSessionStamps.size()) FSessionStamps.resize(index + 1);
    FSessionStamps[index] = {tableID, stamp, 1};
}

// ---------------------------------------------------------------------------------------------------------------
// TOAKPageController

int32_t TOAKPageController::GetPageNo() const { return FPage->GetPageNo(); }
void TOAKPageController::SetPageNo(int32_t value) { FPage->SetPageNo(value); }
int32_t TOAKPageController::GetPageSize() const { return FPage->GetOwner()->GetPageSize(); }
void TOAKPageController::SetDirty() { FPage->SetDirty(true); }
void TOAKPageController::EnlargeBuffer(int32_t newSize) { FPage->EnlargeBuffer(newSize); }

// ---------------------------------------------------------------------------------------------------------------
// TOAKSortedPageList

void TOAKSortedPageList::SetCount(int32_t value) {
    if (value == 0) {
        FKeys = {};
        FEntries = {};
        FCapacity = 0;
    } else if (value > FCapacity) {
        FGrowStep = std::min(FGrowStep * 2, FLargestStep);
        FCapacity = std::max(FCapacity + FGrowStep, value);
    } else if (value < FCapacity - FShrinkStep) {
        FShrinkStep = std::min(FShrinkStep * 2, FLargestStep);
        FCapacity = value;
    }
    FKeys.resize(static_cast<size_t>(FCapacity));
    FEntries.resize(static_cast<size_t>(FCapacity));
    FCount = value;
    FOrdered = std::min(FOrdered, value);
    if (value == 0) FHash.Clear();
}

void TOAKPageHash::Add(TOAKPage* page) {
    NoteOAKPageMove();
    if (static_cast<size_t>(FCount) >= FSlots.size()) {
        std::vector<TOAKPage*> slots(std::max(FMinSlots, FSlots.size() * 2), nullptr);
        const size_t mask = slots.size() - 1;
        ForEach([&](TOAKPage* listed) {
            TOAKPage*& head = slots[static_cast<uint32_t>(listed->FPageNo) & mask];
            listed->FHashNext = head;
            head = listed;
        });
        FSlots = std::move(slots);
    }
    TOAKPage*& head = SlotOf(page->FPageNo);
    page->FHashNext = head;
    head = page;
    ++FCount;
}

void TOAKPageHash::Remove(TOAKPage* page) {
    NoteOAKPageMove();
    if (FSlots.empty()) return;
    TOAKPage** link = &SlotOf(page->FPageNo);
    while (*link != nullptr && *link != page) link = &(*link)->FHashNext;
    if (*link == nullptr) return;
    *link = page->FHashNext;
    page->FHashNext = nullptr;
    --FCount;
}

void TOAKSortedPageList::Order() const {
    struct TItem {
        int32_t Key;
        TEntry Entry;
    };
    std::vector<TItem> items(static_cast<size_t>(FCount));
    for (size_t i = 0; i < items.size(); ++i) items[i] = {FKeys[i], FEntries[i]};
    const auto byKey = [](const TItem& a, const TItem& b) { return a.Key < b.Key; };
    const auto ordered = items.begin() + FOrdered;
    std::sort(ordered, items.end(), byKey);
    std::inplace_merge(items.begin(), ordered, items.end(), byKey);
    for (size_t i = 0; i < items.size(); ++i) {
        FKeys[i] = items[i].Key;
        FEntries[i] = items[i].Entry;
    }
    FOrdered = FCount;
}

int32_t TOAKSortedPageList::LowerBound(int32_t pageNo) const {
    if (FOrdered != FCount) Order();
    int32_t lo = 0;
    int32_t hi = FCount;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (FKeys[static_cast<size_t>(mid)] < pageNo)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void TOAKSortedPageList::Add(TOAKPage* page) {
    const int32_t pageNo = page->GetPageNo();
    const int32_t at = FCount;
    const bool inOrder = FOrdered == at && (at == 0 || FKeys[static_cast<size_t>(at - 1)] < pageNo);
    SetCount(FCount + 1);
    FKeys[static_cast<size_t>(at)] = pageNo;
    FEntries[static_cast<size_t>(at)] = {page, ++FAccessCounter};
    if (inOrder) FOrdered = FCount;
    FHash.Add(page);
}

void TOAKSortedPageList::Delete(int32_t pageNo) {
    if (FCount == 0) throw EOAKException(20165, "TSortedPageList.Delete - no elements in array!");
    const int32_t index = IndexOf(pageNo);
    if (index < 0)
        throw EOAKException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                            {pageNo, FCount});
    FHash.Remove(FEntries[static_cast<size_t>(index)].Page);
    std::copy(FKeys.begin() + index + 1, FKeys.begin() + FCount, FKeys.begin() + index);
    std::copy(FEntries.begin() + index + 1, FEntries.begin() + FCount, FEntries.begin() + index);
    SetCount(FCount - 1);
}

void TOAKSortedPageList::DeleteFirst(int32_t count) {
    count = std::min(count, FCount);
    if (count <= 0) return;
    if (FOrdered != FCount) Order();
    for (int32_t i = 0; i < count; ++i) FHash.Remove(FEntries[static_cast<size_t>(i)].Page);
    std::copy(FKeys.begin() + count, FKeys.begin() + FCount, FKeys.begin());
    std::copy(FEntries.begin() + count, FEntries.begin() + FCount, FEntries.begin());
    SetCount(FCount - count);
}

int32_t TOAKSortedPageList::IndexOf(int32_t pageNo) const {
    const int32_t position = LowerBound(pageNo);
    return position < FCount && FKeys[static_cast<size_t>(position)] == pageNo ? position : -1;
}

TOAKPage* TOAKSortedPageList::Find(int32_t pageNo) const { return FHash.Find(pageNo); }

void TOAKSortedPageList::Touch(TOAKPage* page) {
    const int32_t index = page ? IndexOf(page->GetPageNo()) : -1;
    if (index < 0 || FEntries[static_cast<size_t>(index)].Page != page) throw EOAKException(20167, "Page not found");
    FEntries[static_cast<size_t>(index)].Stamp = ++FAccessCounter;
}

void TOAKSortedPageList::Clear() { SetCount(0); }

// ---------------------------------------------------------------------------------------------------------------
// TOAKPageManager

int32_t TOAKPageManager::CacheCapacityFor(int64_t availableMemory) {
    return static_cast<int32_t>(std::min<int64_t>(1000, std::max<int64_t>(0, availableMemory / 65536)));
}

TOAKPageManager::TOAKPageManager(uint16_t pageSize, uint16_t headerSize)
    : FPageSize(pageSize),
      FPageHeaderSize(headerSize),
      FDataSize(pageSize - headerSize),
      FCacheCapacity(CacheCapacityFor(OAKMemoryManager().GetAvailableMemory())),
      FChangeGeneration(++LastChangeGeneration) {}

void TOAKPageManager::NextChangeGeneration() { FChangeGeneration = ++LastChangeGeneration; }

TOAKPageManager::~TOAKPageManager() {
    for (auto& entry : FSessions) {
        for (int32_t i = 0; i < entry.Pages->GetCount(); ++i) DestroyPage(entry.Pages->GetPage(i));
    }
    FCache.ForEach([this](TOAKPage* page) { DestroyPage(page); });
    for (uint8_t*& buffer : FSpareBuffers) OAKMemoryManager().FreeBlock(buffer);
}

void TOAKPageManager::DestroyPage(TOAKPage* page) {
    NoteOAKPageMove();
    if (page->FOwnsBuffer && page->FBuffer != nullptr && page->FBufferSize == FPageSize &&
        FSpareBuffers.size() < kSpareBuffers) {
        // The page size of a disk database is set when its file is opened.
        if (FSpareSize != FPageSize) {
            for (uint8_t*& buffer : FSpareBuffers) OAKMemoryManager().FreeBlock(buffer);
            FSpareBuffers.clear();
            FSpareSize = FPageSize;
        }
        FSpareBuffers.push_back(page->FBuffer);
        page->FBuffer = nullptr;
    }
    delete page;
}

uint8_t* TOAKPageManager::TakeBuffer(bool zeroed) {
    if (!FSpareBuffers.empty() && FSpareSize == FPageSize) {
        uint8_t* buffer = FSpareBuffers.back();
        FSpareBuffers.pop_back();
        if (zeroed) std::memset(buffer, 0, FPageSize);
        return buffer;
    }
    return static_cast<uint8_t*>(zeroed ? OAKMemoryManager().AllocZeroed(FPageSize)
                                        : OAKMemoryManager().AllocBlock(FPageSize));
}

int8_t TOAKPageManager::EvictionOrderOf(const TOAKPage* page) const {
    if (FPageHeaderSize < OAKPageHeaderSize) return kKeptOrder;
    const uint16_t type = page->GetPageType();
    return type == ptTableRecord || type == ptTableBlob ? kDataOrder : kKeptOrder;
}

void TOAKPageManager::MakeEvictable(TOAKPage* page) {
    MakeUnevictable(page);
    const int8_t which = EvictionOrderOf(page);
    TEvictionOrder& order = FOrders[which];
    page->FOlder = order.Newest;
    page->FNewer = nullptr;
    page->FUnusedSince = ++FUnusedCount;
    (order.Newest ? order.Newest->FNewer : order.Oldest) = page;
    order.Newest = page;
    ++order.Count;
    page->FOrder = which;
}

void TOAKPageManager::MakeUnevictable(TOAKPage* page) {
    if (page->FOrder < 0) return;
    TEvictionOrder& order = FOrders[page->FOrder];
    (page->FOlder ? page->FOlder->FNewer : order.Oldest) = page->FNewer;
    (page->FNewer ? page->FNewer->FOlder : order.Newest) = page->FOlder;
    page->FOlder = page->FNewer = nullptr;
    --order.Count;
    page->FOrder = -1;
}

void TOAKPageManager::AddToCache(TOAKPage* page) {
    FCache.Add(page);
    page->FHolder = nullptr;
    page->FCached = true;
}

void TOAKPageManager::RemoveFromCache(TOAKPage* page) {
    MakeUnevictable(page);
    FCache.Remove(page);
    page->FCached = false;
}

void TOAKPageManager::CheckNoPendingPages() const {
    for (const auto& entry : FSessions) {
        if (entry.Pages->GetCount() > 0) throw EOAKException(20097, "Cannot free not commited pages");
    }
}

int32_t TOAKPageManager::GetPageCount() { return FPageCount; }
bool TOAKPageManager::IsPageValid(uint32_t, TOAKPage*) { return false; }
void TOAKPageManager::PageLoaded(uint32_t, TOAKPage*) {}
void TOAKPageManager::LoadFromStream(TStream&) {}
void TOAKPageManager::SaveToStream(TStream&) {}
void TOAKPageManager::RefreshPage(uint32_t, TOAKPage*) {}

void TOAKPageManager::RereadUnreadPage(TOAKPage*, uint16_t) {}
void TOAKPageManager::CheckReadablePage(int32_t) {}

TOAKPageManager::TSessionEntry* TOAKPageManager::FindOtherSession(uint32_t session) {
    for (size_t i = 0; i < FSessions.size(); ++i) {
        if (FSessions[i].SessionID == session) {
            FLastSession = i;
            return &FSessions[i];
        }
    }
    return nullptr;
}

const TOAKPageManager::TSessionEntry* TOAKPageManager::FindSession(uint32_t session) const {
    for (const auto& entry : FSessions) {
        if (entry.SessionID == session) return &entry;
    }
    return nullptr;
}

TOAKPageManager::TSessionEntry& TOAKPageManager::AddSession(uint32_t session) {
    TSessionEntry entry;
    entry.SessionID = session;
    entry.Pages = std::make_unique<TOAKSortedPageList>();
    FSessions.push_back(std::move(entry));
    FLastSession = FSessions.size() - 1;
    return FSessions.back();
}

int32_t TOAKPageManager::GetSessionPageCount(uint32_t session) const {
    const TSessionEntry* entry = FindSession(session);
    return entry ? entry->Pages->GetCount() : 0;
}

TOAKPage* TOAKPageManager::AddPage(uint32_t session, uint16_t pageType) {
    TSessionEntry& entry = SessionEntry(session);
    auto page = std::make_unique<TOAKPage>(this);
    InternalAllocatePage(page.get());
    if (static_cast<uint32_t>(page->GetPageNo()) == 0xFFFFFFFFu) throw EOAKException(20064, "Invalid page number");
    page->FUseCount = 1;
    page->FDirty = true;
    if (FPageHeaderSize > 0) {
        page->SetPageType(pageType);
        page->SetStamp(static_cast<uint32_t>(Random(0x3fffffff)));
    }
    page->FHolder = entry.Pages.get();
    page->FSession = session;
#ifndef NDEBUG
    // The running operation may have read what was stored under the number before (a page freed since, by a
    // rollback or by another process). That copy is clean, which the check at the operation's end passes over,
    // and the number now names a page the operation added, which is not checked either (its undo drops it): the
    // note of the old bytes goes, or the first change of the new page would be measured against them.
    entry.ReadOnly.erase(page->GetPageNo());
#endif
    // A cached copy of the number handed out again holds what was stored under it before: it goes, unless another
    // session is reading it (a page another process freed since), which keeps it until the commit of the new page
    // replaces it or, while it is still lent out, gives it the new bytes.
    DropCachedPage(page->GetPageNo());
    entry.Pages->Add(page.get());
    entry.Allocated.push_back(page->GetPageNo());
    return page.release();
}

TOAKPage* TOAKPageManager::GetPageToRead(uint32_t session, int32_t pageNo, bool reread, uint16_t expectedType) {
    FReadOnlyGet = true;
    try {
        TOAKPage* page = GetPage(session, pageNo, reread, expectedType);
        FReadOnlyGet = false;
        return page;
    } catch (...) {
        FReadOnlyGet = false;
        throw;
    }
}

TOAKPage* TOAKPageManager::PeekPageToRead(uint32_t session, TOAKPage* page, uint64_t moves) const {
    if (page == nullptr || moves != OAKPageMoves() || page->FOwner != this || FMultiUser ||
        session == OAKInvalidSession || page->FBuffer == nullptr ||
        (page->GetStamp() == OAKPageStampInvalid && !page->FDirty) ||
        (page->FUseCount > 0 && page->FSession != session))
        return nullptr;
    return page;
}

TOAKPage* TOAKPageManager::RetakePageToRead(uint32_t session, TOAKPage* page, uint64_t moves) {
    if (PeekPageToRead(session, page, moves) == nullptr) return nullptr;
#ifndef NDEBUG
    TSessionEntry& entry = SessionEntry(session);
    if (entry.OperationDepth > 0) NoteReadOnlyPage(entry, page);
#endif
    page->FSession = session;
    MakeUnevictable(page);
    ++page->FUseCount;
    return page;
}

TOAKPage* TOAKPageManager::GetPage(uint32_t session, int32_t pageNo, bool reread, uint16_t expectedType) {
    // Only this get is a reading one, not the gets that reading the page may make.
    const bool readOnly = std::exchange(FReadOnlyGet, false);
    if (session == OAKInvalidSession) throw EOAKException(20186, "Invalid Session ID");
    TSessionEntry& entry = SessionEntry(session);
    TOAKPage* page = entry.Pages->Find(pageNo);
    if (!page) {
        page = FindCached(pageNo);
        if (!page) {
            CheckReadablePage(pageNo);
            auto fresh = std::make_unique<TOAKPage>(this);
            fresh->FPageNo = pageNo;
            fresh->FSession = session;
            AddToCache(fresh.get());
            page = fresh.release();
            // A page that cannot be read or has the wrong type must not stay cached as if it were sound.
            try {
                InternalReadPage(page);
                if (FPageHeaderSize >= 1 && expectedType != ptAny && page->GetPageType() != expectedType)
                    throw EOAKException(20153,
                                        "Invalid page type. Possibly data is corrupted. Expected type %d, but "
                                        "found %d",
                                        {static_cast<int>(expectedType), static_cast<int>(page->GetPageType())});
                PageLoaded(session, page);
            } catch (...) {
                RemoveFromCache(page);
                DestroyPage(page);
                throw;
            }
        } else if (reread && !IsPageValid(session, page)) {
            ReadAgain(entry, page, [&] {
                RefreshPage(session, page);
                PageLoaded(session, page);
            });
        }
    }
    if (page->FUseCount > 0 && page->FSession != session) throw EOAKException(20090, "Page is used by other session");
    if (FPageHeaderSize > 0 && !page->FDirty && page->GetStamp() == OAKPageStampInvalid)
        ReadAgain(entry, page, [&] { RereadUnreadPage(page, expectedType); });
    if (entry.OperationDepth > 0) {
        if (!readOnly) {
            SavePageForOperation(entry, page);
        } else {
#ifndef NDEBUG
            NoteReadOnlyPage(entry, page);
#endif
        }
    }
    page->FSession = session;
    MakeUnevictable(page);
    ++page->FUseCount;
    return page;
}

template <class F>
void TOAKPageManager::ReadAgain([[maybe_unused]] TSessionEntry& entry, [[maybe_unused]] TOAKPage* page, F read) {
#ifndef NDEBUG
    // What the running operation changed of the page before is checked before the read can replace it.
    const bool noted = entry.OperationDepth > 0 && entry.ReadOnly.count(page->FPageNo) != 0;
    if (noted) CheckReadOnlyPage(entry, page->FPageNo, page);
#endif
    read();
#ifndef NDEBUG
    // A clean page read again is what another process committed: the operation starts from those bytes, so they
    // are what a change without BeforeChange is told from.
    if (noted && !page->FDirty && page->FBuffer != nullptr && FindSaved(entry, page->FPageNo) == nullptr)
        entry.ReadOnly[page->FPageNo].assign(page->FBuffer, page->FBuffer + FPageSize);
#endif
}

void TOAKPageManager::ReleasePage(TOAKPage* page) {
    if (!page) return;
    --page->FUseCount;
    if (!page->FCached) return;
    if (page->FUseCount == 0) {
        if (page->FDirty) {
            TSessionEntry& entry = SessionEntry(page->FSession);
            RemoveFromCache(page);
            entry.Pages->Add(page);
            page->FHolder = entry.Pages.get();
            return;
        }
        MakeEvictable(page);
    }
    if (GetCachedCount() > FCacheCapacity) EvictFromCache();
}

void TOAKPageManager::EvictFromCache() {
    // One page at a time until the cache fits again: the least recently used of all unused pages, except that
    // neither kind is cut below its share. Data pages keep an eighth of the cache, the others (index, metadata and
    // free-space pages) a quarter: a long scan of records does not push the indexes out, while pages nobody has
    // used for long (the leaves of an index walked once) still make way for the pages in use. The two orders hold
    // exactly the unused cached pages: a page joins its order at the end when its last use is released or a commit
    // puts it into the cache, and leaves it when it is used again or leaves the cache.
    const int32_t dataShare = FCacheCapacity / 8;
    const int32_t keptShare = FCacheCapacity / 4;
    while (GetCachedCount() > FCacheCapacity) {
        const TEvictionOrder& data = FOrders[kDataOrder];
        const TEvictionOrder& kept = FOrders[kKeptOrder];
        TOAKPage* page;
        if (data.Oldest == nullptr || (data.Count <= dataShare && kept.Oldest != nullptr))
            page = kept.Oldest;
        else if (kept.Oldest == nullptr || kept.Count <= keptShare)
            page = data.Oldest;
        else
            page = data.Oldest->FUnusedSince < kept.Oldest->FUnusedSince ? data.Oldest : kept.Oldest;
        if (page == nullptr) break;
        RemoveFromCache(page);
        DestroyPage(page);
    }
}

TOAKPageManager::TSavedPage* TOAKPageManager::FindSaved(TSessionEntry& entry, int32_t pageNo) {
    return const_cast<TSavedPage*>(FindSaved(static_cast<const TSessionEntry&>(entry), pageNo));
}

const TOAKPageManager::TSavedPage* TOAKPageManager::FindSaved(const TSessionEntry& entry, int32_t pageNo) {
    if (entry.SavedCount <= kShortSearch) {
        for (size_t i = 0; i < entry.SavedCount; ++i)
            if (entry.Saved[i].PageNo == pageNo) return &entry.Saved[i];
        return nullptr;
    }
    const auto found = entry.SavedIndex.find(pageNo);
    return found == entry.SavedIndex.end() ? nullptr : &entry.Saved[found->second];
}

TOAKPageManager::TSavedPage& TOAKPageManager::AddSaved(TSessionEntry& entry, const TOAKPage* page) {
    if (entry.SavedCount == entry.Saved.size()) entry.Saved.emplace_back();
    TSavedPage& saved = entry.Saved[entry.SavedCount];
    saved.PageNo = page->FPageNo;
    saved.WasDirty = page->FDirty;
    // A page clean before needs nothing more.
    saved.Whole = !page->FDirty;
    ++entry.SavedCount;
    if (entry.SavedCount == kShortSearch + 1) {
        for (size_t i = 0; i < entry.SavedCount; ++i) entry.SavedIndex[entry.Saved[i].PageNo] = i;
    } else if (entry.SavedCount > kShortSearch + 1) {
        entry.SavedIndex[saved.PageNo] = entry.SavedCount - 1;
    }
    return saved;
}

void TOAKPageManager::BeforeChange(TOAKPage* page) {
    TSessionEntry* entry = FindSession(page->FSession);
    if (entry == nullptr || entry->OperationDepth == 0) return;
    SavePageForOperation(*entry, page);
}

void TOAKPageManager::BeforeChange(TOAKPage* page, int32_t offset, int32_t length) {
    TSessionEntry* entry = FindSession(page->FSession);
    if (entry == nullptr || entry->OperationDepth == 0) return;
    SaveRangeForOperation(*entry, page, offset, length);
}

void TOAKPageManager::SavePageForOperation(TSessionEntry& entry, TOAKPage* page) {
    if (page->FBuffer == nullptr) return;
    TSavedPage* saved = FindSaved(entry, page->FPageNo);
    if (saved != nullptr && saved->Whole) return;
#ifndef NDEBUG
    if (saved == nullptr) CheckReadOnlyPage(entry, page->FPageNo, page);
#endif
    if (saved == nullptr) saved = &AddSaved(entry, page);
    if (saved->Whole) return;
    saved->Bytes.assign(page->FBuffer, page->FBuffer + FPageSize);
    saved->Whole = true;
}

void TOAKPageManager::BeforeShift(TOAKPage* page, int32_t offset, int32_t length, int32_t by) {
    TSessionEntry* entry = FindSession(page->FSession);
    if (entry == nullptr || entry->OperationDepth == 0) return;
    // The bytes changed: the moved ones where they are and where they land, and the gap an upward move opens.
    const int32_t low = std::min(offset, offset + by);
    const int32_t high = std::max(offset + length, offset + length + by);
    // A shift reaching past the page (into an enlarged buffer) keeps its bytes within the page as they are.
    if (length < 0 || low < 0 || high > FPageSize) {
        SaveRangeForOperation(*entry, page, low, high - low);
        return;
    }
    // Kept: the |by| bytes the moved ones land on beyond their own place.
    const int32_t kept = by > 0 ? offset + length : low;
    TSavedRange* range = SaveRangeForOperation(*entry, page, kept, by > 0 ? by : -by);
    if (range == nullptr) return;
    range->MoveFrom = offset + by;
    range->MoveTo = offset;
    range->MoveLength = length;
}

TOAKPageManager::TSavedRange* TOAKPageManager::SaveRangeForOperation(TSessionEntry& entry, TOAKPage* page,
                                                                     int32_t offset, int32_t length) {
    if (page->FBuffer == nullptr) return nullptr;
    // Bytes past the page (an enlarged buffer) are not stored; a range that is not inside the page keeps it whole.
    if (offset < 0 || offset >= FPageSize || length < 0) {
        SavePageForOperation(entry, page);
        return nullptr;
    }
    length = std::min<int32_t>(length, FPageSize - offset);
    TSavedPage* saved = FindSaved(entry, page->FPageNo);
    if (saved != nullptr && saved->Whole) return nullptr;
#ifndef NDEBUG
    if (saved == nullptr) CheckReadOnlyPage(entry, page->FPageNo, page);
#endif
    if (saved == nullptr && AddSaved(entry, page).Whole) return nullptr;
    if (length == 0) return nullptr;
    const size_t at = entry.RangeBytes.size();
    entry.RangeBytes.insert(entry.RangeBytes.end(), page->FBuffer + offset, page->FBuffer + offset + length);
    return &entry.Ranges.emplace_back(TSavedRange{page->FPageNo, offset, length, at});
}

void TOAKPageManager::UndoRange(uint8_t* buffer, const TSavedRange& range, const uint8_t* rangeBytes) {
    if (range.MoveLength > 0)
        std::memmove(buffer + range.MoveTo, buffer + range.MoveFrom, static_cast<size_t>(range.MoveLength));
    std::memcpy(buffer + range.Offset, rangeBytes + range.At, static_cast<size_t>(range.Length));
}

void TOAKPageManager::ClearSavedPages(TSessionEntry& entry) {
    // The buffers of a few entries are kept; a large operation gives back what it took.
    constexpr size_t kKeptEntries = 64;
    constexpr size_t kKeptRangeBytes = 1 << 20;
    entry.SavedCount = 0;
    if (entry.Saved.size() > kKeptEntries) entry.Saved.resize(kKeptEntries);
    if (!entry.SavedIndex.empty()) entry.SavedIndex.clear();
    entry.Ranges.clear();
    entry.RangeBytes.clear();
    if (entry.RangeBytes.capacity() > kKeptRangeBytes) entry.RangeBytes.shrink_to_fit();
#ifndef NDEBUG
    entry.ReadOnly.clear();
#endif
}

#ifndef NDEBUG
void TOAKPageManager::NoteReadOnlyPage(TSessionEntry& entry, const TOAKPage* page) {
    if (page->FBuffer == nullptr || FindSaved(entry, page->FPageNo) != nullptr) return;
    // A page the operation added goes when it is undone.
    for (size_t i = entry.AllocatedMark; i < entry.Allocated.size(); ++i)
        if (entry.Allocated[i] == page->FPageNo) return;
    entry.ReadOnly.try_emplace(page->FPageNo, page->FBuffer, page->FBuffer + FPageSize);
}

void TOAKPageManager::CheckReadOnlyPage(const TSessionEntry& entry, int32_t pageNo, const TOAKPage* page) const {
    const auto noted = entry.ReadOnly.find(pageNo);
    if (noted == entry.ReadOnly.end() || page == nullptr || page->FBuffer == nullptr) return;
    const TSavedPage* saved = FindSaved(entry, pageNo);
    // A page clean before is dropped when the operation is undone.
    if (saved != nullptr && !saved->WasDirty) return;
    std::vector<uint8_t> earlier(page->FBuffer, page->FBuffer + FPageSize);
    if (saved != nullptr && saved->Whole) earlier = saved->Bytes;
    for (size_t i = entry.Ranges.size(); i-- > 0;) {
        const TSavedRange& range = entry.Ranges[i];
        if (range.PageNo == pageNo) UndoRange(earlier.data(), range, entry.RangeBytes.data());
    }
    if (earlier == noted->second) return;
    std::fprintf(stderr, "Page %d changed by an operation that did not keep it\n", static_cast<int>(pageNo));
    std::abort();
}

void TOAKPageManager::CheckReadOnlyPages(TSessionEntry& entry) {
    // A page changed without BeforeChange is dirty (a change marks it so) and listed or still lent out; a clean
    // cached page may have been read again from the storage meanwhile.
    for (const auto& [pageNo, bytes] : entry.ReadOnly) {
        const TOAKPage* page = entry.Pages->Find(pageNo);
        if (page == nullptr) {
            page = FindCached(pageNo);
            if (page != nullptr && !page->FDirty) continue;
        }
        CheckReadOnlyPage(entry, pageNo, page);
    }
}
#endif

void TOAKPageManager::BeginOperation(uint32_t session) {
    TSessionEntry& entry = SessionEntry(session);
    if (entry.OperationDepth++ > 0) return;
    // Every operation's end clears what it kept: only one left by a failure on the way out holds anything.
    if (entry.SavedCount > 0 || !entry.Ranges.empty()) ClearSavedPages(entry);
    entry.AllocatedMark = entry.Allocated.size();
    entry.ToFreeMark = entry.ToFree.size();
}

void TOAKPageManager::EndOperation(uint32_t session) {
    TSessionEntry* entry = FindSession(session);
    if (!entry || entry->OperationDepth == 0 || --entry->OperationDepth > 0) return;
#ifndef NDEBUG
    CheckReadOnlyPages(*entry);
#endif
    ClearSavedPages(*entry);
}

void TOAKPageManager::UndoOperation(uint32_t session) {
    TSessionEntry* entry = FindSession(session);
    if (!entry || entry->OperationDepth == 0 || --entry->OperationDepth > 0) return;
    NextChangeGeneration();
#ifndef NDEBUG
    CheckReadOnlyPages(*entry);
#endif
    TOAKSortedPageList& pages = *entry->Pages;
    // A commit that failed part-way may have given up the session's changes already; the marks say so.
    const size_t allocatedMark = std::min(entry->AllocatedMark, entry->Allocated.size());
    const std::vector<int32_t> added(entry->Allocated.begin() + static_cast<std::ptrdiff_t>(allocatedMark),
                                     entry->Allocated.end());
    entry->Allocated.resize(allocatedMark);
    entry->ToFree.resize(std::min(entry->ToFreeMark, entry->ToFree.size()));
    for (size_t i = 0; i < entry->SavedCount; ++i) {
        const TSavedPage& saved = entry->Saved[i];
        TOAKPage* page = pages.Find(saved.PageNo);
        if (saved.WasDirty) {
            if (page) {
                if (saved.Whole) std::memcpy(page->FBuffer, saved.Bytes.data(), FPageSize);
                page->FDirty = true;
            }
        } else if (page && page->FUseCount == 0) {
            // Clean before: the stored page is still what the session had.
            pages.Delete(saved.PageNo);
            DestroyPage(page);
        } else if (!page) {
            if (TOAKPage* cached = FindCached(saved.PageNo); cached && cached->FUseCount == 0 && cached->FDirty) {
                RemoveFromCache(cached);
                DestroyPage(cached);
            }
        }
    }
    // Ranges kept before a page was kept whole are older than the whole copy: they go back after it, the latest
    // first.
    for (size_t i = entry->Ranges.size(); i-- > 0;) {
        const TSavedRange& range = entry->Ranges[i];
        if (TOAKPage* page = pages.Find(range.PageNo)) UndoRange(page->FBuffer, range, entry->RangeBytes.data());
    }
    ClearSavedPages(*entry);
    // The pages it added stay allocated until the session's commit frees them (with the rest of the commit, so
    // a failure cannot leave the free-space map half changed) or its rollback does.
    for (int32_t pageNo : added) {
        if (TOAKPage* page = pages.Find(pageNo); page && page->FUseCount == 0) {
            pages.Delete(pageNo);
            DestroyPage(page);
        }
        entry->Allocated.push_back(pageNo);
        entry->ToFree.push_back(pageNo);
    }
}

void TOAKPageManager::RemovePage(uint32_t session, int32_t pageNo) { SessionEntry(session).ToFree.push_back(pageNo); }

void TOAKPageManager::CheckSessionReleased(uint32_t session) const {
    FCache.ForEach([session](const TOAKPage* page) {
        if (page->FSession == session && page->FUseCount > 0)
            throw EOAKException(20152, "Some session pages are not released");
    });
    // The commit destroys the copies of the pages it frees: none of them may be in use, by this session or by
    // another one reading the stored copy.
    const TSessionEntry* entry = FindSession(session);
    if (entry == nullptr) return;
    for (int32_t pageNo : entry->ToFree) {
        const TOAKPage* listed = entry->Pages->Find(pageNo);
        if (listed != nullptr && listed->FUseCount > 0)
            throw EOAKException(20152, "Some session pages are not released");
        const TOAKPage* cached = FindCached(pageNo);
        if (cached != nullptr && cached->FUseCount > 0) throw EOAKException(20090, "Page is used by other session");
    }
}

void TOAKPageManager::GetSessionChanges(uint32_t session, std::vector<int32_t>& changed, std::vector<int32_t>& removed,
                                        std::vector<int32_t>& allocated) const {
    changed.clear();
    removed.clear();
    allocated.clear();
    const TSessionEntry* entry = FindSession(session);
    if (!entry) return;
    for (int32_t i = 0; i < entry->Pages->GetCount(); ++i) changed.push_back(entry->Pages->GetPage(i)->GetPageNo());
    removed = entry->ToFree;
    allocated = entry->Allocated;
}

void TOAKPageManager::DropCachedPage(int32_t pageNo) {
    TOAKPage* page = FindCached(pageNo);
    if (page && page->FUseCount == 0) {
        RemoveFromCache(page);
        DestroyPage(page);
    }
}

void TOAKPageManager::DropCachedPages() {
    FCache.ForEach([&](TOAKPage* page) { DropCachedPage(page->GetPageNo()); });
}

void TOAKPageManager::AddDeferredWrite(TOAKDeferredWrite* write) {
    if (std::find(FDeferredWrites.begin(), FDeferredWrites.end(), write) == FDeferredWrites.end())
        FDeferredWrites.push_back(write);
}

void TOAKPageManager::RemoveDeferredWrite(TOAKDeferredWrite* write) {
    FDeferredWrites.erase(std::remove(FDeferredWrites.begin(), FDeferredWrites.end(), write), FDeferredWrites.end());
}

void TOAKPageManager::WriteDeferred(uint32_t session) {
    if (FDeferredWrites.empty()) return;
    // A write done may take itself off the list.
    const std::vector<TOAKDeferredWrite*> writes = FDeferredWrites;
    for (TOAKDeferredWrite* write : writes) write->WriteDeferred(session);
}

void TOAKPageManager::ApplyChanges(uint32_t session) {
    WriteDeferred(session);
    NextChangeGeneration();
    CheckSessionReleased(session);
    TSessionEntry* entry = FindSession(session);
    if (!entry) return;
    TOAKSortedPageList& pages = *entry->Pages;
    for (int32_t pageNo : entry->ToFree) {
        InternalFreePage(pageNo);
        if (TOAKPage* page = pages.Find(pageNo)) {
            pages.Delete(pageNo);
            DestroyPage(page);
        }
        if (TOAKPage* page = FindCached(pageNo)) {
            RemoveFromCache(page);
            DestroyPage(page);
        }
    }
    entry->ToFree.clear();
    // Pages go out in runs of adjacent numbers, each run in one write. The written pages leave the list together,
    // after the last write or before a failure goes on, so that a failure leaves exactly the unwritten pages behind
    // (and no run's leaving moves the rest of a long list). The pages allocated stay listed until the end, so that
    // a commit undone can still give them back.
    constexpr int32_t kLongestRun = 64;
    int32_t written = 0;
    const auto settleWritten = [&] {
        std::vector<TOAKPage*> done(static_cast<size_t>(written));
        for (int32_t i = 0; i < written; ++i) done[static_cast<size_t>(i)] = pages.GetPage(i);
        pages.DeleteFirst(written);
        written = 0;
        for (TOAKPage* page : done) {
            page->FDirty = false;
            // Another session may have read the stored copy into the cache meanwhile: the written page takes its
            // place, or, while that copy is lent out, gives it its bytes.
            TOAKPage* stored = FindCached(page->GetPageNo());
            if (stored != nullptr && stored->FUseCount > 0) {
                std::memcpy(stored->FBuffer, page->FBuffer, FPageSize);
                DestroyPage(page);
                continue;
            }
            if (stored != nullptr) {
                RemoveFromCache(stored);
                DestroyPage(stored);
            }
            if (GetCachedCount() < FCacheCapacity) {
                AddToCache(page);
                MakeEvictable(page);
            } else {
                DestroyPage(page);
            }
        }
    };
    try {
        while (written < pages.GetCount()) {
            TOAKPage* run[kLongestRun];
            int32_t count = 0;
            while (count < kLongestRun && written + count < pages.GetCount()) {
                TOAKPage* page = pages.GetPage(written + count);
                const bool writable = page->FDirty && page->FUseCount == 0;
                // A page that cannot be written ends the run; it is refused once the pages before it are out.
                if (count > 0 && (!writable || page->GetPageNo() != run[count - 1]->GetPageNo() + 1)) break;
                if (!page->FDirty) throw EOAKException(20085, "Invalid dirty page");
                if (page->FUseCount > 0) throw EOAKException(20086, "Cannot write used page");
                run[count++] = page;
            }
            InternalWritePages(run, count);
            written += count;
        }
    } catch (...) {
        settleWritten();
        throw;
    }
    settleWritten();
    entry->Allocated.clear();
}

void TOAKPageManager::InternalWritePages(TOAKPage* const* pages, int32_t count) {
    for (int32_t i = 0; i < count; ++i) InternalWritePage(pages[i]);
}

void TOAKPageManager::CancelChanges(uint32_t session) {
    if (!FDeferredWrites.empty()) {
        const std::vector<TOAKDeferredWrite*> writes = FDeferredWrites;
        for (TOAKDeferredWrite* write : writes) write->ForgetDeferred(session);
    }
    NextChangeGeneration();
    TSessionEntry* entry = FindSession(session);
    if (!entry) return;
    TOAKSortedPageList& pages = *entry->Pages;
    for (int32_t i = 0; i < pages.GetCount(); ++i) {
        const TOAKPage* page = pages.GetPage(i);
        if (!page->FDirty) throw EOAKException(20087, "Invalid index page");
        if (page->FUseCount > 0) throw EOAKException(20088, "Cannot remove used page");
    }
    for (int32_t i = 0; i < pages.GetCount(); ++i) DestroyPage(pages.GetPage(i));
    pages.Clear();
    const std::vector<int32_t> allocated = std::move(entry->Allocated);
    entry->Allocated.clear();
    entry->ToFree.clear();
    // A page that cannot be given back (the file refuses the write) stays marked in use; nothing refers to it.
    for (int32_t pageNo : allocated) {
        try {
            InternalFreePage(pageNo);
        } catch (const EOAKException&) {
        }
    }
}
