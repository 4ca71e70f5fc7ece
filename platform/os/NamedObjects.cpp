#include "platform/os/NamedObjects.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/HandleTable.h"
#include "platform/os/OSError.h"
#include "platform/os/SharedSegment.h"

#if defined(__SANITIZE_THREAD__)
#define KELBOR_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELBOR_TSAN_BUILD 1
#endif
#endif

namespace {

// Shared layouts (one struct per segment; the fields in this order):
//
// hub "/kelbor-<uid>-hub2": one per user, guards every event's state
// | field   | type            | meaning                                         |
// |---------|-----------------|-------------------------------------------------|
// | magic   | uint32          | kHubMagic                                       |
// | lock    | pthread_mutex_t | robust, process-shared; held to read or change  |
// |         |                 | any event                                       |
// | changed | uint32          | a futex word counted up (and woken) whenever an |
// |         |                 | event or mutex may have become ready            |
//
// Waiters sleep on the futex word with the lock released, not on a process-shared condition variable: a process
// killed while it waits on a condition variable leaves it waiting for that process for ever, and with it every
// later broadcast of every process of the user. A killed futex waiter leaves nothing behind.
//
// event "/kelbor-<uid>-e-<name>"
// | magic       | uint32 | kEventMagic                                         |
// | manualReset | uint32 | 1 manual-reset, 0 auto-reset                        |
// | signalled   | uint32 | 1 when signalled                                    |
// | waiters     | uint32 | threads waiting on it now (for PulseEvent)          |
// | pulses      | uint64 | counts PulseEvent; a waiter that sees it change     |
// |             |        | was released by a pulse                             |
//
// mutex "/kelbor-<uid>-m-<name>"
// | magic | uint32          | kMutexMagic                                       |
// | mutex | pthread_mutex_t | robust, recursive, process-shared: the mutex      |
//
// buffer "/kelbor-<uid>-b-<name>": the bytes of the buffer, nothing else.
constexpr uint32_t kHubMagic = 0x4B485532;
constexpr uint32_t kEventMagic = 0x4B455654;
constexpr uint32_t kMutexMagic = 0x4B4D5458;

struct HubLayout {
    uint32_t magic;
    pthread_mutex_t lock;
    uint32_t changed;
};

struct EventLayout {
    uint32_t magic;
    uint32_t manualReset;
    uint32_t signalled;
    uint32_t waiters;
    uint64_t pulses;
};

struct MutexLayout {
    uint32_t magic;
    pthread_mutex_t mutex;
};

// Multi-object waits that include a mutex re-check this often, since a dying owner sends no
// broadcast.
constexpr int64_t kMutexPollNs = 20'000'000;

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Locks a robust mutex, recovering it when its holder died inside a short critical section.
void LockRobust(pthread_mutex_t* mutex) {
    if (pthread_mutex_lock(mutex) == EOWNERDEAD) pthread_mutex_consistent(mutex);
}

class Hub {
public:
    static Hub& Get() {
        static Hub hub;
        return hub;
    }

    bool Ready() const { return FLayout != nullptr; }
    void Lock() { LockRobust(&FLayout->lock); }
    void Unlock() { pthread_mutex_unlock(&FLayout->lock); }
    // With the hub locked.
    void Broadcast() {
        __atomic_add_fetch(&FLayout->changed, 1, __ATOMIC_SEQ_CST);
        syscall(SYS_futex, &FLayout->changed, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
    }
    // Waits for a broadcast until the monotonic deadline (ns); called and returning with the hub locked. A
    // broadcast after the unlock has counted the word up, so the futex does not sleep.
    void WaitUntil(int64_t deadlineNs) {
        const uint32_t seen = __atomic_load_n(&FLayout->changed, __ATOMIC_SEQ_CST);
        Unlock();
        const timespec until = ToTimespec(deadlineNs);
        syscall(SYS_futex, &FLayout->changed, FUTEX_WAIT_BITSET, seen, &until, nullptr, FUTEX_BITSET_MATCH_ANY);
        Lock();
    }

private:
    Hub() {
        bool existed = false;
        const std::string name = "/kelbor-" + std::to_string(getuid()) + "-hub2";
        FSegment = TSharedSegment::Open(
            name, sizeof(HubLayout), true,
            [](void* base, size_t) {
                auto* hub = static_cast<HubLayout*>(base);
                InitSharedMutex(&hub->lock, false);
                hub->changed = 0;
                hub->magic = kHubMagic;
            },
            existed);
        if (FSegment && FSegment->Size() >= sizeof(HubLayout) &&
            static_cast<HubLayout*>(FSegment->Base())->magic == kHubMagic)
            FLayout = static_cast<HubLayout*>(FSegment->Base());
    }

    std::unique_ptr<TSharedSegment> FSegment;
    HubLayout* FLayout = nullptr;
};

class HubGuard {
public:
    HubGuard() { Hub::Get().Lock(); }
    ~HubGuard() { Hub::Get().Unlock(); }
    HubGuard(const HubGuard&) = delete;
    HubGuard& operator=(const HubGuard&) = delete;
};

enum class TryResult { NotReady, Taken, Abandoned };

// An object a thread can wait on. With the hub locked, Begin registers a waiter and answers
// what that wait has seen so far, TryTake consumes the object when it is ready, End
// unregisters.
class TWaitable : public THandleObject {
public:
    virtual uint64_t Begin() { return 0; }
    virtual TryResult TryTake(uint64_t& seen) = 0;
    virtual void End() {}
    virtual bool IsMutex() const { return false; }
};

class TEventObject : public TWaitable {
public:
    explicit TEventObject(std::unique_ptr<TSharedSegment> segment) : FSegment(std::move(segment)) {}

    EventLayout* State() const { return static_cast<EventLayout*>(FSegment->Base()); }

    // The pulse count at the start of the wait.
    uint64_t Begin() override {
        ++State()->waiters;
        return State()->pulses;
    }
    TryResult TryTake(uint64_t& seenPulses) override {
        EventLayout* s = State();
        if (s->pulses != seenPulses) {
            seenPulses = s->pulses;
            return TryResult::Taken;
        }
        if (!s->signalled) return TryResult::NotReady;
        if (!s->manualReset) s->signalled = 0;
        return TryResult::Taken;
    }
    void End() override { --State()->waiters; }

private:
    std::unique_ptr<TSharedSegment> FSegment;
};

class TMutexObject : public TWaitable {
public:
    explicit TMutexObject(std::unique_ptr<TSharedSegment> segment) : FSegment(std::move(segment)) {}

    pthread_mutex_t* Mutex() const { return &static_cast<MutexLayout*>(FSegment->Base())->mutex; }

    TryResult TryTake(uint64_t&) override { return Result(pthread_mutex_trylock(Mutex())); }
    bool IsMutex() const override { return true; }

    static TryResult Result(int code) {
        if (code == 0) return TryResult::Taken;
        if (code == EOWNERDEAD) return TryResult::Abandoned;
        return TryResult::NotReady;
    }

    // Waits for this mutex alone until the monotonic deadline (ns), or for ever.
    TryResult Take(int64_t deadlineNs, bool forever) {
        int code;
        if (forever) {
            code = pthread_mutex_lock(Mutex());
        } else {
#ifdef KELBOR_TSAN_BUILD
            // The thread checker does not see the timed lock below (nor a dead holder's lock passing on through
            // it), so a checked build polls the try-lock, which it sees.
            const timespec pause{0, 1'000'000};
            while ((code = pthread_mutex_trylock(Mutex())) == EBUSY && MonotonicNs() < deadlineNs)
                nanosleep(&pause, nullptr);
#else
            const timespec until = ToTimespec(deadlineNs);
            code = pthread_mutex_clocklock(Mutex(), CLOCK_MONOTONIC, &until);
#endif
        }
        return Result(code);
    }

private:
    std::unique_ptr<TSharedSegment> FSegment;
};

class TBufferObject : public THandleObject {
public:
    explicit TBufferObject(std::unique_ptr<TSharedSegment> segment) : FSegment(std::move(segment)) {}
    void* Base() const { return FSegment->Base(); }
    size_t Size() const { return FSegment->Size(); }

private:
    std::unique_ptr<TSharedSegment> FSegment;
};

// Views handed out by MapViewOfFile, each keeping its buffer alive; a buffer mapped twice
// gives the same address twice and needs two unmaps.
struct ViewTable {
    std::mutex lock;
    std::multimap<const void*, std::shared_ptr<TBufferObject>> views;
};

ViewTable& GetViews() {
    static ViewTable table;
    return table;
}

// Opens or creates a named object's segment; a private one for an empty name.
std::unique_ptr<TSharedSegment> OpenObject(const char* kind, const AnsiString& name, size_t size, bool create,
                                           const TSharedSegment::TInit& init, bool& existed) {
    existed = false;
    if (!Hub::Get().Ready()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (name.empty()) {
        if (!create) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return TSharedSegment::Private(size, init);
    }
    const std::string shmName = SharedObjectName(kind, name);
    if (shmName.empty()) return nullptr;
    return TSharedSegment::Open(shmName, size, create, init, existed);
}

bool HasMagic(const TSharedSegment& segment, size_t size, uint32_t magic) {
    return segment.Size() >= size && *static_cast<const uint32_t*>(segment.Base()) == magic;
}

THandle FinishOpen(std::shared_ptr<THandleObject> object, bool existed) {
    const THandle handle = RegisterHandle(std::move(object));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

THandle OpenEvent(const AnsiString& name, bool create, bool manualReset, bool initialState) {
    bool existed;
    auto segment = OpenObject(
        "e", name, sizeof(EventLayout), create,
        [&](void* base, size_t) {
            auto* event = static_cast<EventLayout*>(base);
            event->manualReset = manualReset ? 1 : 0;
            event->signalled = initialState ? 1 : 0;
            event->magic = kEventMagic;
        },
        existed);
    if (!segment) return 0;
    if (!HasMagic(*segment, sizeof(EventLayout), kEventMagic)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return FinishOpen(std::make_shared<TEventObject>(std::move(segment)), existed);
}

THandle OpenMutex(const AnsiString& name, bool create, bool initialOwner) {
    bool existed;
    auto segment = OpenObject(
        "m", name, sizeof(MutexLayout), create,
        [](void* base, size_t) {
            auto* mutex = static_cast<MutexLayout*>(base);
            InitSharedMutex(&mutex->mutex, true);
            mutex->magic = kMutexMagic;
        },
        existed);
    if (!segment) return 0;
    if (!HasMagic(*segment, sizeof(MutexLayout), kMutexMagic)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto object = std::make_shared<TMutexObject>(std::move(segment));
    if (create && initialOwner && !existed) object->Take(0, true);
    return FinishOpen(std::move(object), existed);
}

THandle OpenBuffer(const AnsiString& name, bool create, uint32_t size) {
    if (create && size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool existed;
    auto segment = OpenObject(
        "b", name, size, create, [](void*, size_t) {}, existed);
    if (!segment) return 0;
    return FinishOpen(std::make_shared<TBufferObject>(std::move(segment)), existed);
}

template <typename Operation>
bool WithEvent(THandle handle, Operation operation) {
    auto event = LookupHandleAs<TEventObject>(handle);
    if (!event) return false;
    HubGuard guard;
    operation(*event->State());
    Hub::Get().Broadcast();
    return true;
}

}  // namespace

THandle CreateEventA(const AnsiString& name, bool manualReset, bool initialState) {
    return OpenEvent(name, true, manualReset, initialState);
}

THandle OpenEventA(const AnsiString& name) { return OpenEvent(name, false, false, false); }

bool SetEvent(THandle event) {
    return WithEvent(event, [](EventLayout& s) { s.signalled = 1; });
}

bool ResetEvent(THandle event) {
    return WithEvent(event, [](EventLayout& s) { s.signalled = 0; });
}

bool PulseEvent(THandle event) {
    return WithEvent(event, [](EventLayout& s) {
        if (s.manualReset) {
            ++s.pulses;
            s.signalled = 0;
        } else {
            // One current waiter takes the signal; with none, nothing happens.
            s.signalled = s.waiters > 0 ? 1 : 0;
        }
    });
}

THandle CreateMutexA(const AnsiString& name, bool initialOwner) { return OpenMutex(name, true, initialOwner); }

THandle OpenMutexA(const AnsiString& name) { return OpenMutex(name, false, false); }

bool ReleaseMutex(THandle mutex) {
    auto object = LookupHandleAs<TMutexObject>(mutex);
    if (!object) return false;
#ifdef KELBOR_TSAN_BUILD
    // The thread checker reports an unlock by a thread that does not hold the mutex, even one that fails as
    // meant: such a call is refused before it reaches the unlock.
    if (object->Mutex()->__data.__owner != gettid()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
#endif
    if (pthread_mutex_unlock(object->Mutex()) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    HubGuard guard;
    Hub::Get().Broadcast();
    return true;
}

THandle CreateFileMappingA(const AnsiString& name, uint32_t size) { return OpenBuffer(name, true, size); }

THandle OpenFileMappingA(const AnsiString& name) { return OpenBuffer(name, false, 0); }

uint64_t GetMappingSize(THandle mapping) {
    auto object = LookupHandleAs<TBufferObject>(mapping);
    return object ? object->Size() : 0;
}

void* MapViewOfFile(THandle mapping) {
    auto object = LookupHandleAs<TBufferObject>(mapping);
    if (!object) return nullptr;
    void* base = object->Base();
    ViewTable& table = GetViews();
    std::lock_guard guard(table.lock);
    table.views.emplace(base, std::move(object));
    return base;
}

bool UnmapViewOfFile(const void* view) {
    std::shared_ptr<TBufferObject> released;
    ViewTable& table = GetViews();
    std::lock_guard guard(table.lock);
    auto it = table.views.find(view);
    if (it == table.views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    released = std::move(it->second);
    table.views.erase(it);
    return true;
}

uint32_t WaitForSingleObject(THandle handle, uint32_t timeoutMs) {
    // A lone mutex is waited for by the kernel directly, so an owner's death is seen at once.
    if (auto mutex = std::dynamic_pointer_cast<TMutexObject>(LookupHandle(handle))) {
        const bool forever = timeoutMs == INFINITE;
        const TryResult result = mutex->Take(MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1'000'000, forever);
        if (result == TryResult::Abandoned) {
            pthread_mutex_consistent(mutex->Mutex());
            return WAIT_ABANDONED_0;
        }
        return result == TryResult::Taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    return WaitForMultipleObjects(1, &handle, false, timeoutMs);
}

uint32_t WaitForMultipleObjects(uint32_t count, const THandle* handles, bool waitAll, uint32_t timeoutMs) {
    if (waitAll) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<TWaitable>> objects;
    bool anyMutex = false;
    for (uint32_t i = 0; i < count; ++i) {
        auto object = LookupHandleAs<TWaitable>(handles[i]);
        if (!object) return WAIT_FAILED;
        anyMutex = anyMutex || object->IsMutex();
        objects.push_back(std::move(object));
    }
    const bool forever = timeoutMs == INFINITE;
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1'000'000;

    HubGuard guard;
    std::vector<uint64_t> seen;
    for (auto& object : objects) seen.push_back(object->Begin());
    uint32_t answer = WAIT_TIMEOUT;
    while (true) {
        for (uint32_t i = 0; i < count && answer == WAIT_TIMEOUT; ++i) {
            const TryResult result = objects[i]->TryTake(seen[i]);
            if (result == TryResult::Abandoned) {
                pthread_mutex_consistent(static_cast<TMutexObject*>(objects[i].get())->Mutex());
                answer = WAIT_ABANDONED_0 + i;
            } else if (result == TryResult::Taken) {
                answer = WAIT_OBJECT_0 + i;
            }
        }
        if (answer != WAIT_TIMEOUT) break;
        const int64_t now = MonotonicNs();
        if (!forever && now >= deadline) break;
        int64_t until = forever ? now + 1'000'000'000 : deadline;
        if (anyMutex && until > now + kMutexPollNs) until = now + kMutexPollNs;
        Hub::Get().WaitUntil(until);
    }
    for (auto& object : objects) object->End();
    return answer;
}
