#include <gtest/gtest.h>

#include "db/components/OAKOpenDatabases.h"

namespace {

// The list only links its entries, so any distinct addresses serve as stand-ins.
TOAKDatabaseData* Fake(int& slot) { return reinterpret_cast<TOAKDatabaseData*>(&slot); }

TEST(OAKOpenDatabases, AddsOnceRemovesAndIgnoresAbsentEntries) {
    TOAKOpenDatabases list;
    int a = 0, b = 0;
    list.Add(Fake(a));
    list.Add(Fake(b));
    list.Add(Fake(a));
    list.Add(nullptr);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0), Fake(a));
    EXPECT_EQ(list.GetItem(2), nullptr);
    list.Remove(Fake(a));
    list.Remove(Fake(a));
    EXPECT_FALSE(list.Contains(Fake(a)));
    EXPECT_EQ(list.GetItem(0), Fake(b));
}

TEST(OAKOpenDatabases, LockIsRecursiveAndHeldAcrossOperations) {
    TOAKOpenDatabases list;
    int a = 0;
    TOAKOpenDatabasesLock outer(list);
    list.Add(Fake(a));  // takes the lock again on the same thread
    EXPECT_TRUE(list.Contains(Fake(a)));
}

}  // namespace
