/*
 * Moves BLOB values between a table's record columns, a cache of entries and the pages of the
 * file. A column is edited in the cache first: SetBlobData marks the entry modified, SaveBlob
 * replaces the stored value, and BlobPosted then frees the entry. The reference in the column
 * tells where the value lies, and its id chooses between the small-page and large-value routines.
 * Small values also keep the page index in step, which is how later writes find a page with room.
 */
#include "db/storage/OAKDiskBlobManager.h"

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKRecordPage.h"

TOAKDiskBlobManager::TOAKDiskBlobManager(TOAKPageManager* pageManager)
    : FPageManager(pageManager), FIndex(std::make_unique<TOAKBTreeBlobPageIndex>(pageManager)) {}

TOAKDiskBlobManager::~TOAKDiskBlobManager() = default;

int32_t TOAKDiskBlobManager::GetIndexRoot() const { return FIndex->GetRoot(); }

void TOAKDiskBlobManager::SetIndexRoot(int32_t pageNo) { FIndex->SetRoot(pageNo); }

void TOAKDiskBlobManager::CreateBlobPageIndex() { FIndex->CreateTree(OAKSystemSession); }

void TOAKDiskBlobManager::EmptyBlobPageIndex(uint32_t session) {
    // A negative root means there is no index tree, so there is nothing to empty.
    if (FIndex->GetRoot() >= 0) FIndex->EmptyTree(session);
}

void TOAKDiskBlobManager::DropBlobPageIndex(uint32_t session) {
    if (FIndex->GetRoot() >= 0) FIndex->DropTree(session);
}

void TOAKDiskBlobManager::CheckCacheReleased() const {
    if (FCache.GetCount() > 0) throw EOAKException(20150, "Blob cache not released");
}

// The id settles the kind except for OAKEitherBlobID, where the stored pages have to be examined.
// Even then the answer can prove wrong, so ReadBlob and DeleteBlob fall back to the small form for
// that id when the large one throws.
bool TOAKDiskBlobManager::IsLarge(uint32_t session, const TOAKBlobReference& ref) {
    if (ref.ID == OAKLargeBlobID) return true;
    if (ref.ID == OAKEitherBlobID) return OAKLargeBlob::IsLarge(*FPageManager, session, ref);
    return false;
}

void TOAKDiskBlobManager::ReadSmall(uint32_t session, TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref) {
    TOAKPageGuard page(*FPageManager,
                       FPageManager->GetPage(session, static_cast<int32_t>(ref.PageNo), true, ptTableBlob));
    TOAKSmallBlobPage(page.Get()).ReadBlob(entry, ref);
}

void TOAKDiskBlobManager::ReadBlob(uint32_t session, TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref) {
    if (IsLarge(session, ref)) {
        try {
            OAKLargeBlob::Read(*FPageManager, session, ref, entry);
            return;
        } catch (const Exception&) {
            // Only the ambiguous id gets a second reading, as a small BLOB.
            if (ref.ID != OAKEitherBlobID) throw;
        }
    }
    ReadSmall(session, entry, ref);
}

void TOAKDiskBlobManager::WriteSmall(uint32_t session, const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref) {
    // The space asked for includes the BLOB's header, and the same figure is added to the index
    // below.
    const int32_t need = entry.GetSize() + OAKBlobHeaderSize;
    int32_t pageNo = -1;
    TOAKPage* page = FIndex->FindPageWithRoom(session, need, pageNo)
                         ? FPageManager->GetPage(session, pageNo, true, ptTableBlob)
                         : FPageManager->AddPage(session, ptTableBlob);
    TOAKPageGuard guard(*FPageManager, page);
    TOAKSmallBlobPage view(page);
    // A page just added has no index count to look up, so AddBlob is given 0 for it.
    const int32_t indexCount = FIndex->GetRoot() >= 0 && pageNo >= 0 ? FIndex->GetCount(session, pageNo) : 0;
    view.AddBlob(entry, ref, indexCount);
    // The number is taken from the page itself because pageNo names only a page found through the
    // index.
    FIndex->AddUsed(session, page->GetPageNo(), need);
}

void TOAKDiskBlobManager::WriteBlob(uint32_t session, const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref) {
    // With a page data size of 4000, a value of 3975 bytes goes to a small page (3999 < 4000) and
    // one of 3976 gets large pages.
    if (entry.GetSize() + 24 < FPageManager->GetDataSize())
        WriteSmall(session, entry, ref);
    else
        OAKLargeBlob::Write(*FPageManager, session, entry, ref);
}

void TOAKDiskBlobManager::DeleteSmall(uint32_t session, const TOAKBlobReference& ref) {
    const int32_t pageNo = static_cast<int32_t>(ref.PageNo);
    TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, pageNo, true, ptTableBlob));
    TOAKSmallBlobPage view(page.Get());
    int32_t freed = 0;
    view.DeleteBlob(ref, freed);
    if (view.GetBlobCount() == 0) FPageManager->RemovePage(session, pageNo);
    // The index gives back the bytes that the page reported as freed, the counterpart of AddUsed
    // in WriteSmall.
    FIndex->RemoveUsed(session, pageNo, freed);
}

void TOAKDiskBlobManager::DeleteBlob(uint32_t session, TOAKBlobReference& ref) {
    bool done = false;
    if (IsLarge(session, ref)) {
        try {
            OAKLargeBlob::Delete(*FPageManager, session, ref);
            done = true;
        } catch (const Exception&) {
            if (ref.ID != OAKEitherBlobID) throw;
        }
    }
    if (!done) DeleteSmall(session, ref);
    // Reached only when a deletion succeeded; after an exception the caller's reference still
    // names the old value.
    ref = TOAKBlobReference{};
}

void TOAKDiskBlobManager::LoadBlob(uint32_t session, uint8_t* column) {
    // An entry already held wins over the stored value, so an edit not yet saved is not
    // overwritten.
    if (FCache.GetEntry(column)) return;
    const TOAKBlobReference ref = TOAKBlobCache::GetReference(column);
    if (!ref.NamesPage()) return;
    TOAKBlobCacheEntry* entry = FCache.NewEntry(column);
    try {
        ReadBlob(session, *entry, ref);
    } catch (...) {
        // A half-filled entry must not stay: the next LoadBlob would take it for the loaded value
        // and skip the read.
        FCache.FreeEntry(column, true);
        throw;
    }
}

void TOAKDiskBlobManager::SaveBlob(uint32_t session, uint8_t* column) {
    TOAKBlobCacheEntry* entry = FCache.GetEntry(column);
    if (!entry || !entry->Modified) return;
    TOAKBlobReference ref = TOAKBlobCache::GetReference(column);
    if (ref.NamesPage()) {
        DeleteBlob(session, ref);
        // The cleared reference goes into the column at once, so that if the write below throws,
        // the column does not name deleted pages. For an empty new value it is also the final
        // state.
        TOAKBlobCache::SetReference(column, ref);
    }
    if (entry->GetSize() > 0) {
        WriteBlob(session, *entry, ref);
        TOAKBlobCache::SetReference(column, ref);
    }
}

void TOAKDiskBlobManager::BlobPosted(uint8_t* column) {
    TOAKBlobCacheEntry* entry = FCache.GetEntry(column);
    // An entry that was only read stays in the cache; just the modified ones are freed here.
    if (!entry || !entry->Modified) return;
    entry->Modified = false;
    FCache.FreeEntry(column, false);
}

void TOAKDiskBlobManager::DeleteRecordBlob(uint32_t session, uint8_t* column) {
    TOAKBlobReference ref = TOAKBlobCache::GetReference(column);
    if (ref.NamesPage()) {
        DeleteBlob(session, ref);
        TOAKBlobCache::SetReference(column, ref);
    }
    // Without this a later SaveBlob would write the value of the deleted record back to the file.
    if (TOAKBlobCacheEntry* entry = FCache.GetEntry(column)) entry->Modified = false;
}

// The result refers to the cache's own entry, so it must not be used once that entry is freed. A
// column whose reference names no page and that has no entry ends in error 20162, as LoadBlob then
// loads nothing.
const TOAKBlobCacheEntry& TOAKDiskBlobManager::GetBlobData(uint32_t session, uint8_t* column) {
    LoadBlob(session, column);
    const TOAKBlobCacheEntry* entry = FCache.GetEntry(column);
    if (!entry) throw EOAKException(20162, "Cannot read BLOB field value");
    return *entry;
}

// Touches no page: the old stored value stays in the file until SaveBlob replaces it.
bool TOAKDiskBlobManager::SetBlobData(uint8_t* column, const uint32_t words[3], const void* data, int32_t size) {
    TOAKBlobCacheEntry* entry = FCache.NewEntry(column);
    for (int i = 0; i < 3; ++i) entry->Words[i] = words[i];
    entry->Modified = true;
    entry->SetData(data, size);
    return size <= 0;
}
