// The BLOB values that a disk table's record buffers are working on. In a record buffer a BLOB column takes 10
// bytes: the 6-byte BLOB reference (OAKBlobPages.h), then a u32 handle of its cache entry in this table (0 =
// none). Handles are slot numbers + 1 into a table owned by the cache; a handle whose slot is empty names no
// entry. The cache owns its entries and their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKBlobPages.h"

inline constexpr int32_t OAKBlobColumnSize = 10;

class TOAKBlobCache {
public:
    TOAKBlobCache() = default;
    ~TOAKBlobCache();
    TOAKBlobCache(const TOAKBlobCache&) = delete;
    TOAKBlobCache& operator=(const TOAKBlobCache&) = delete;

    // column: the 10 bytes of a BLOB column in a record buffer.
    static TOAKBlobReference GetReference(const uint8_t* column);
    static void SetReference(uint8_t* column, const TOAKBlobReference& ref);
    // The column's entry, or nil when its handle names none.
    TOAKBlobCacheEntry* GetEntry(const uint8_t* column) const;
    // A zeroed entry whose handle goes into the column; an entry the column named before is freed first.
    TOAKBlobCacheEntry* NewEntry(uint8_t* column);
    // Frees the column's entry and zeroes its handle; a modified entry stays unless forced. Answers whether the
    // column has no entry afterwards.
    bool FreeEntry(uint8_t* column, bool force);

    int32_t GetCount() const { return FCount; }

private:
    static uint32_t GetHandle(const uint8_t* column);
    static void SetHandle(uint8_t* column, uint32_t handle);

    std::vector<std::unique_ptr<TOAKBlobCacheEntry>> FSlots;
    std::vector<uint32_t> FFreeSlots;
    int32_t FCount = 0;
};
