/*
 * Ties each BLOB column of a record buffer to a cache entry through the handle in the column's
 * last four bytes. A freed slot goes onto a stack and is handed out again first, so a copied
 * handle must not be used after its entry is freed.
 */
#include "db/storage/OAKBlobCache.h"
#include "platform/rtl/ByteOrder.h"

#include <cstring>

TOAKBlobCache::~TOAKBlobCache() = default;

uint32_t TOAKBlobCache::GetHandle(const uint8_t* column) {
    return LoadLE<uint32_t>(column + 6);
}

void TOAKBlobCache::SetHandle(uint8_t* column, uint32_t handle) { StoreLE(column + 6, handle); }

TOAKBlobReference TOAKBlobCache::GetReference(const uint8_t* column) { return TOAKBlobReference::Load(column); }

void TOAKBlobCache::SetReference(uint8_t* column, const TOAKBlobReference& ref) { ref.Store(column); }

TOAKBlobCacheEntry* TOAKBlobCache::GetEntry(const uint8_t* column) const {
    const uint32_t handle = GetHandle(column);
    if (handle == 0 || handle > FSlots.size()) return nullptr;
    return FSlots[handle - 1].get();
}

TOAKBlobCacheEntry* TOAKBlobCache::NewEntry(uint8_t* column) {
    // Forced, so unsaved changes in the old entry are dropped, and its slot is the one taken again
    // just below.
    FreeEntry(column, true);
    uint32_t slot;
    if (!FFreeSlots.empty()) {
        slot = FFreeSlots.back();
        FFreeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(FSlots.size());
        FSlots.emplace_back();
    }
    FSlots[slot] = std::make_unique<TOAKBlobCacheEntry>();
    ++FCount;
    SetHandle(column, slot + 1);
    return FSlots[slot].get();
}

bool TOAKBlobCache::FreeEntry(uint8_t* column, bool force) {
    TOAKBlobCacheEntry* entry = GetEntry(column);
    if (!entry) {
        SetHandle(column, 0);
        return true;
    }
    if (entry->Modified && !force) return false;
    // Read before the handle is zeroed, since the slot number exists nowhere else.
    const uint32_t slot = GetHandle(column) - 1;
    FSlots[slot].reset();
    FFreeSlots.push_back(slot);
    --FCount;
    SetHandle(column, 0);
    return true;
}
