/*
 * Maps handle numbers to shared objects under one mutex; lookups hand out extra references, so an
 * object outlives its closed handle while a caller still holds one.
 */
#include "platform/os/HandleTable.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<THandle, std::shared_ptr<THandleObject>> objects;
    // Only counts up from 1, so 0 stays free as the named-object functions' failure answer.
    THandle next = 1;
};

Table& GetTable() {
    static Table table;
    return table;
}

}  // namespace

THandle RegisterHandle(std::shared_ptr<THandleObject> object) {
    Table& table = GetTable();
    std::lock_guard guard(table.lock);
    const THandle handle = table.next++;
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<THandleObject> LookupHandle(THandle handle) {
    Table& table = GetTable();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(handle);
    if (it == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Copied while the lock is held, so a concurrent CloseHandle cannot destroy the object first.
    return it->second;
}

bool CloseHandle(THandle handle) {
    std::shared_ptr<THandleObject> object;
    {
        Table& table = GetTable();
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(handle);
        if (it == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        object = std::move(it->second);
        table.objects.erase(it);
    }
    // Runs with the lock released, as does the destructor if this was the last reference, so
    // either may call back into the table without deadlocking.
    object->OnClose();
    return true;
}
