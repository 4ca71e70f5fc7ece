#include "platform/rtl/Thread.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "platform/rtl/Exceptions.h"

namespace {

// Captured while the program starts, before main, on the thread that runs main.
const std::thread::id gMainThreadID = std::this_thread::get_id();

struct TSyncRequest {
    const std::function<void()>* method = nullptr;
    bool done = false;
    std::exception_ptr error;
};

// Queued synchronised calls and the one condition that wakes every waiter: a call queued, a call
// done, a thread finished.
struct TSyncState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<TSyncRequest*> queue;
    std::function<void()> wake;
};

TSyncState& Sync() {
    static TSyncState state;
    return state;
}

// Runs the queued calls; `lock` is held on entry and on return.
bool RunQueued(TSyncState& sync, std::unique_lock<std::mutex>& lock) {
    bool any = false;
    while (!sync.queue.empty()) {
        TSyncRequest* request = sync.queue.front();
        sync.queue.pop_front();
        lock.unlock();
        std::exception_ptr error;
        try {
            (*request->method)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        request->error = error;
        request->done = true;  // the requester may free `request` from here on
        any = true;
        sync.changed.notify_all();
    }
    return any;
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThreadID; }

std::thread::id GetMainThreadID() { return gMainThreadID; }

void SetWakeMainThread(std::function<void()> hook) {
    TSyncState& sync = Sync();
    std::lock_guard<std::mutex> guard(sync.lock);
    sync.wake = std::move(hook);
}

bool CheckSynchronize(int timeoutMs) {
    if (!IsMainThread()) throw EThread("CheckSynchronize called from a thread that is not the main thread");
    TSyncState& sync = Sync();
    std::unique_lock<std::mutex> lock(sync.lock);
    if (sync.queue.empty() && timeoutMs > 0)
        sync.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !sync.queue.empty(); });
    return RunQueued(sync, lock);
}

TThread::TThread() = default;

TThread::~TThread() {
    if (!FThread.joinable()) return;
    if (std::this_thread::get_id() == FThread.get_id()) {
        FThread.detach();  // a FreeOnTerminate thread freeing itself
        return;
    }
    if (!FFinished) {
        Terminate();
        FFreeOnTerminate = false;
        WaitFor();
    }
    if (FThread.joinable()) FThread.join();
}

void TThread::Start() {
    bool expected = false;
    if (!FStarted.compare_exchange_strong(expected, true)) throw EThread("Thread already started");
    // The new thread waits until FThread and FThreadID are stored: a FreeOnTerminate thread could
    // otherwise end and free the object while Start is still writing into it.
    std::promise<void> stored;
    std::shared_future<void> ready = stored.get_future().share();
    try {
        FThread = std::thread([this, ready] {
            ready.wait();
            Run();
        });
    } catch (const std::system_error& e) {
        FStarted = false;
        throw EThread(AnsiString("Thread creation error: ") + e.what());
    }
    FThreadID = FThread.get_id();
    stored.set_value();
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        if (!FFatalException) FFatalException = std::current_exception();
    }
    bool freeSelf = FFreeOnTerminate;
    TSyncState& sync = Sync();
    {
        std::lock_guard<std::mutex> guard(sync.lock);
        FFinished = true;
        sync.changed.notify_all();
    }
    // Once finished is set a waiter may free the object: touch it no more unless it is ours.
    if (freeSelf) delete this;
}

void TThread::DoTerminate() {
    if (FOnTerminate) Synchronize([this] { FOnTerminate(this); });
}

int32_t TThread::WaitFor() {
    if (!FStarted) throw EThread("Cannot wait for a thread that was never started");
    if (FFreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself on termination");
    if (std::this_thread::get_id() == FThreadID) throw EThread("A thread cannot wait for itself");
    TSyncState& sync = Sync();
    std::unique_lock<std::mutex> lock(sync.lock);
    if (IsMainThread()) {
        for (;;) {
            sync.changed.wait(lock, [&] { return FFinished || !sync.queue.empty(); });
            RunQueued(sync, lock);
            if (FFinished) break;
        }
    } else {
        sync.changed.wait(lock, [&] { return FFinished.load(); });
    }
    lock.unlock();
    if (FThread.joinable()) FThread.join();
    return FReturnValue;
}

void TThread::Synchronize(TThread*, const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    TSyncState& sync = Sync();
    TSyncRequest request;
    request.method = &method;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(sync.lock);
        sync.queue.push_back(&request);
        wake = sync.wake;
        sync.changed.notify_all();
    }
    if (wake) wake();
    std::unique_lock<std::mutex> lock(sync.lock);
    sync.changed.wait(lock, [&] { return request.done; });
    if (request.error) std::rethrow_exception(request.error);
}
