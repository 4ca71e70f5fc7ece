// The BLOB values of one disk table: small values share small-BLOB pages found through the table's BLOB page
// index (page number -> bytes used), large values get pages of their own (layouts in OAKBlobPages.h). A value
// goes to a small-BLOB page when its stored size + 24 is below the page data size.
//
// Record-buffer columns (10 bytes: reference and cache handle, OAKBlobCache.h) are handed in by address; their
// null bits belong to the caller.
//
// Errors (EOAKException): 20150 "Blob cache not released" (CheckCacheReleased), 20162 "Cannot read BLOB field
// value", 20171 / 20172 / 20290 and the page errors of OAKBlobPages.h.
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/OAKBlobCache.h"
#include "db/storage/OAKBlobPages.h"

class TOAKPageManager;
class TOAKBTreeBlobPageIndex;

class TOAKDiskBlobManager {
public:
    explicit TOAKDiskBlobManager(TOAKPageManager* pageManager);
    ~TOAKDiskBlobManager();
    TOAKDiskBlobManager(const TOAKDiskBlobManager&) = delete;
    TOAKDiskBlobManager& operator=(const TOAKDiskBlobManager&) = delete;

    int32_t GetIndexRoot() const;
    void SetIndexRoot(int32_t pageNo);
    void CreateBlobPageIndex();
    // After the records' BLOBs are deleted: the index emptied / freed.
    void EmptyBlobPageIndex(uint32_t session);
    void DropBlobPageIndex(uint32_t session);

    void ReadBlob(uint32_t session, TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref);
    void WriteBlob(uint32_t session, const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref);
    // The reference becomes {0xFFFFFFFF, 0xFFFF}.
    void DeleteBlob(uint32_t session, TOAKBlobReference& ref);

    // Column operations. LoadBlob fills a cache entry from the stored value when the column has none.
    void LoadBlob(uint32_t session, uint8_t* column);
    // A modified entry replaces the stored value (none when empty); the entry stays until BlobPosted.
    void SaveBlob(uint32_t session, uint8_t* column);
    // The change that stored the column's modified value completed: the entry is freed.
    void BlobPosted(uint8_t* column);
    // Deletes the column's stored value; its cache entry, if any, is no longer modified.
    void DeleteRecordBlob(uint32_t session, uint8_t* column);
    // The column's value (loaded when needed): header words and the cache entry's bytes, which stay the cache's.
    const TOAKBlobCacheEntry& GetBlobData(uint32_t session, uint8_t* column);
    // A new modified value for the column; answers whether it is empty (the column is then null).
    bool SetBlobData(uint8_t* column, const uint32_t words[3], const void* data, int32_t size);

    TOAKBlobCache& GetCache() { return FCache; }
    // 20150 when cache entries are still held.
    void CheckCacheReleased() const;

private:
    // Whether the reference is taken as a large BLOB.
    bool IsLarge(uint32_t session, const TOAKBlobReference& ref);
    void ReadSmall(uint32_t session, TOAKBlobCacheEntry& entry, const TOAKBlobReference& ref);
    void DeleteSmall(uint32_t session, const TOAKBlobReference& ref);
    void WriteSmall(uint32_t session, const TOAKBlobCacheEntry& entry, TOAKBlobReference& ref);

    TOAKPageManager* FPageManager;
    std::unique_ptr<TOAKBTreeBlobPageIndex> FIndex;
    TOAKBlobCache FCache;
};
