/*
 * Keeps the database data pointers in the order they were added. Each method takes the list lock
 * for its own call only, so a walk with GetCount and GetItem, or a lookup followed by Add, is
 * consistent only while the caller holds the lock across the calls.
 */
#include "db/components/OAKOpenDatabases.h"

#include <algorithm>

void TOAKOpenDatabases::Add(TOAKDatabaseData* data) {
    std::lock_guard guard(FLock);
    if (data != nullptr && std::find(FItems.begin(), FItems.end(), data) == FItems.end()) FItems.push_back(data);
}

void TOAKOpenDatabases::Remove(TOAKDatabaseData* data) {
    std::lock_guard guard(FLock);
    auto it = std::find(FItems.begin(), FItems.end(), data);
    if (it != FItems.end()) FItems.erase(it);
}

bool TOAKOpenDatabases::Contains(TOAKDatabaseData* data) {
    std::lock_guard guard(FLock);
    return std::find(FItems.begin(), FItems.end(), data) != FItems.end();
}

int32_t TOAKOpenDatabases::GetCount() {
    std::lock_guard guard(FLock);
    return static_cast<int32_t>(FItems.size());
}

TOAKDatabaseData* TOAKOpenDatabases::GetItem(int32_t index) {
    std::lock_guard guard(FLock);
    // With two entries, index -1 or 2 gives null.
    if (index < 0 || index >= static_cast<int32_t>(FItems.size())) return nullptr;
    return FItems[static_cast<size_t>(index)];
}

TOAKOpenDatabases& OpenDatabases() {
    static TOAKOpenDatabases list;
    return list;
}
