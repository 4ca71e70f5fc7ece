// TThread: a worker thread with terminate and wait, and Synchronize, which runs a call on the
// main thread while the worker waits.
//
// The main thread is the thread that started the program. It services synchronised calls when
// it calls CheckSynchronize (the GUI message loop does, in its loop, in ProcessMessages and while
// it waits for messages) and while it waits in TThread::WaitFor. A GUI layer installs a wake-up
// hook with SetWakeMainThread so that its waiting loop is woken when a call is queued.
//
// Lifetime: a thread is created suspended and starts with Start (or Resume). Freeing a running
// thread terminates it and waits for it; a derived class whose Execute uses its own members must
// do that in its own destructor (Terminate(); WaitFor();), because they are gone by the time the
// base destructor runs. A FreeOnTerminate thread frees itself after it ends and its OnTerminate
// has run; it must not be waited for or freed by others.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "platform/rtl/Object.h"

class TThread : public TObject {
    KELBOR_CLASS(TThread, TObject)
public:
    TThread();
    ~TThread() override;

    // Starts the thread; raises EThread "Thread already started" when it already has.
    void Start();
    void Resume() { Start(); }
    // Asks Execute to stop: sets Terminated, which Execute is expected to check.
    void Terminate() { FTerminated = true; }
    bool GetTerminated() const { return FTerminated; }
    // Waits until the thread has ended (its OnTerminate included) and answers ReturnValue. On
    // the main thread it services synchronised calls while it waits. Raises EThread for a thread
    // that was never started, for a FreeOnTerminate thread and when called by the thread itself.
    int32_t WaitFor();

    bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
    int32_t GetReturnValue() const { return FReturnValue; }
    bool GetSuspended() const { return !FStarted; }
    bool GetFinished() const { return FFinished; }
    std::thread::id GetThreadID() const { return FThreadID; }
    // The exception that ended Execute, if any.
    std::exception_ptr GetFatalException() const { return FFatalException; }
    // Runs on the main thread once Execute has ended.
    void SetOnTerminate(TNotifyEvent value) { FOnTerminate = std::move(value); }

    // Runs `method` on the main thread and waits until it has run; on the main thread itself it
    // runs at once. An exception of `method` is raised again in the caller.
    static void Synchronize(TThread* thread, const std::function<void()>& method);

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate through Synchronize; called on the thread after Execute.
    virtual void DoTerminate();
    void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
    void SetReturnValue(int32_t value) { FReturnValue = value; }

private:
    void Run();

    std::thread FThread;
    std::thread::id FThreadID;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<int32_t> FReturnValue{0};
    std::exception_ptr FFatalException;
    TNotifyEvent FOnTerminate;
};

// Runs every queued synchronised call on the main thread, first waiting up to `timeoutMs` for one
// to arrive when none is queued. Answers whether any ran. Raises EThread on another thread.
bool CheckSynchronize(int timeoutMs = 0);
// The hook called (on the queueing thread) whenever a synchronised call is queued.
void SetWakeMainThread(std::function<void()> hook);
bool IsMainThread();
std::thread::id GetMainThreadID();
