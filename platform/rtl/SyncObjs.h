// TCriticalSection: a recursive lock (the thread that holds it may enter again and must leave as
// often). It also meets the standard BasicLockable requirements, so
// `std::lock_guard<TCriticalSection> guard(section);` holds it for a scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/rtl/Object.h"

class TCriticalSection : public TObject {
    KELBOR_CLASS(TCriticalSection, TObject)
public:
    TCriticalSection() = default;

    void Acquire() { Enter(); }
    void Release() { Leave(); }
    // Entering again from the thread that holds it only counts, without a call into the system's lock.
    void Enter() {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return;
        }
        FMutex.lock();
        FOwner.store(self, std::memory_order_relaxed);
        FDepth = 1;
    }
    void Leave() {
        if (--FDepth > 0) return;
        FOwner.store(std::thread::id(), std::memory_order_relaxed);
        FMutex.unlock();
    }
    // Enters when free (or held by this thread); false at once otherwise.
    bool TryEnter() {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return true;
        }
        if (!FMutex.try_lock()) return false;
        FOwner.store(self, std::memory_order_relaxed);
        FDepth = 1;
        return true;
    }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    // The owner is read without the lock only to ask "is it me": only this thread stores its own id there.
    std::mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;
};
