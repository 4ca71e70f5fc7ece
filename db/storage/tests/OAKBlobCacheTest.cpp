#include "db/storage/OAKBlobCache.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BlobCacheTest, ColumnsNameTheirEntriesByHandle) {
    TOAKBlobCache cache;
    uint8_t a[OAKBlobColumnSize] = {}, b[OAKBlobColumnSize] = {};
    TOAKBlobCache::SetReference(a, {1234, 7});
    EXPECT_EQ(nullptr, cache.GetEntry(a));

    TOAKBlobCacheEntry* ea = cache.NewEntry(a);
    TOAKBlobCacheEntry* eb = cache.NewEntry(b);
    EXPECT_NE(ea, eb);
    EXPECT_EQ(ea, cache.GetEntry(a));
    EXPECT_EQ(2, cache.GetCount());
    // The reference is untouched by the handle.
    EXPECT_EQ(1234u, TOAKBlobCache::GetReference(a).PageNo);
    EXPECT_EQ(7, TOAKBlobCache::GetReference(a).ID);

    const uint8_t bytes[3] = {1, 2, 3};
    ea->SetData(bytes, 3);
    ea->Modified = true;
    EXPECT_FALSE(cache.FreeEntry(a, false));
    EXPECT_EQ(ea, cache.GetEntry(a));
    EXPECT_TRUE(cache.FreeEntry(a, true));
    EXPECT_EQ(nullptr, cache.GetEntry(a));
    EXPECT_EQ(1, cache.GetCount());

    // A copy of a record buffer that still holds a freed handle names nothing until the slot is reused.
    uint8_t stale[OAKBlobColumnSize];
    std::copy(b, b + OAKBlobColumnSize, stale);
    EXPECT_TRUE(cache.FreeEntry(b, false));
    EXPECT_EQ(nullptr, cache.GetEntry(stale));
    uint8_t garbage[OAKBlobColumnSize] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(nullptr, cache.GetEntry(garbage));
    EXPECT_TRUE(cache.FreeEntry(garbage, true));
    EXPECT_EQ(0, cache.GetCount());
}

}  // namespace
