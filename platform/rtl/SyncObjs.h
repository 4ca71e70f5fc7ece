// TCriticalSection: a recursive lock (the thread that holds it may enter again and must leave as
// often). It also meets the standard BasicLockable requirements, so
// `std::lock_guard<TCriticalSection> guard(section);` holds it for a scope.
#pragma once

#include <mutex>

#include "platform/rtl/Object.h"

class TCriticalSection : public TObject {
    KELBOR_CLASS(TCriticalSection, TObject)
public:
    TCriticalSection() = default;

    void Acquire() { FMutex.lock(); }
    void Release() { FMutex.unlock(); }
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    // Enters when free (or held by this thread); false at once otherwise.
    bool TryEnter() { return FMutex.try_lock(); }

    void lock() { FMutex.lock(); }
    void unlock() { FMutex.unlock(); }
    bool try_lock() { return FMutex.try_lock(); }

private:
    std::recursive_mutex FMutex;
};
