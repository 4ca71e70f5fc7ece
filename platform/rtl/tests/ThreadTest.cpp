/*
 * Checks the thread class, the hand-over of calls to the main thread and the critical section. A
 * small subclass runs a given lambda as the thread body. The worker blocks in Synchronize until
 * the main thread services the call, either through CheckSynchronize or inside WaitFor, so a test
 * that starts such a worker has to do one of the two. The tests must themselves run on the main
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Thread.h"

namespace {

// Runs a body on the thread; the body gets the thread to call its protected members.
class TTestThread : public TThread {
    KELBOR_CLASS(TTestThread, TThread)
public:
    using TBody = std::function<void(TTestThread&)>;
    explicit TTestThread(TBody body) : FBody(std::move(body)) {}
    // The thread has to be finished before FBody is destroyed, as Execute runs it. A thread that
    // was never started is skipped because WaitFor raises on it, and one that frees itself is not
    // waited for.
    ~TTestThread() override {
        Terminate();
        if (!GetSuspended() && !GetFreeOnTerminate()) WaitFor();
    }
    void Sync(const std::function<void()>& f) { Synchronize(f); }
    void Return(int32_t v) { SetReturnValue(v); }

protected:
    void Execute() override { FBody(*this); }

private:
    TBody FBody;
};

TEST(Thread, SynchronizeIsServicedByCheckSynchronizeOnTheMainThread) {
    std::thread::id ranOn;
    std::atomic<int> wakes{0};
    SetWakeMainThread([&] { ++wakes; });
    TTestThread worker([&](TTestThread& t) {
        t.Sync([&] { ranOn = std::this_thread::get_id(); });
        t.Return(42);
    });
    EXPECT_TRUE(worker.GetSuspended());
    worker.Start();
    // A thread can be started once; the second call raises and leaves the running one alone.
    EXPECT_THROW(worker.Start(), EThread);
    // Waits for the call to arrive, then runs it here.
    while (!CheckSynchronize(10000)) {
    }
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(worker.WaitFor(), 42);
    // One Synchronize call wakes the main thread once.
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(worker.GetFinished());
    // The hook captures a local by reference, so it must be removed before the test returns.
    SetWakeMainThread(nullptr);
}

TEST(Thread, WaitForOnTheMainThreadServicesSynchronizeAndOnTerminate) {
    int calls = 0;
    bool terminatedOnMain = false;
    TTestThread worker([&](TTestThread& t) {
        for (int i = 0; i < 3; ++i) t.Sync([&] { ++calls; });
        // An exception in the synchronised call comes back to the worker.
        try {
            // The value 7 is set only in the handler, so getting it from WaitFor proves that the
            // exception crossed back to the worker.
            t.Sync([] { throw EConvertError("bad"); });
        } catch (const EConvertError&) {
            t.Return(7);
        }
    });
    worker.SetOnTerminate([&](TObject* sender) {
        EXPECT_EQ(sender, &worker);
        terminatedOnMain = IsMainThread();
    });
    worker.Start();
    // WaitFor must service queued calls while it waits; otherwise the worker would block in
    // Synchronize and neither thread could go on.
    EXPECT_EQ(worker.WaitFor(), 7);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(terminatedOnMain);
}

TEST(Thread, TerminateStopsALoopAndFreeOnTerminateThreadFreesItself) {
    TTestThread looping([](TTestThread& t) {
        while (!t.GetTerminated()) std::this_thread::yield();
    });
    looping.Start();
    // Terminate just raises a flag that the body polls, so it also works if it arrives before the
    // loop has begun.
    looping.Terminate();
    looping.WaitFor();
    EXPECT_TRUE(looping.GetTerminated());

    std::atomic<bool> freed{false};
    struct TSelfFreeing : TTestThread {
        // The flag lives outside the object, because it is read after the object is gone.
        TSelfFreeing(TBody body, std::atomic<bool>* flag) : TTestThread(std::move(body)), FFlag(flag) {}
        ~TSelfFreeing() override { *FFlag = true; }
        std::atomic<bool>* FFlag;
    };
    auto* self = new TSelfFreeing([](TTestThread&) {}, &freed);
    self->SetFreeOnTerminate(true);
    EXPECT_THROW(self->WaitFor(), EThread);  // not started yet
    self->Start();
    while (!freed) CheckSynchronize(10);

    TTestThread failing([](TTestThread&) { throw EConvertError("boom"); });
    failing.Start();
    // An exception that escapes the body does not come out of WaitFor; it is kept on the thread
    // object for the caller to inspect.
    failing.WaitFor();
    EXPECT_THROW(std::rethrow_exception(failing.GetFatalException()), EConvertError);
    EXPECT_THROW(TTestThread([](TTestThread&) {}).WaitFor(), EThread);
}

TEST(Thread, CheckSynchronizeRefusesOtherThreadsAndCriticalSectionIsRecursive) {
    bool refused = false;
    std::thread other([&] {
        // The exception must be caught inside the lambda, since one leaving a std::thread function
        // ends the program.
        try {
            CheckSynchronize(0);
        } catch (const EThread&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(CheckSynchronize(0));

    TCriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    bool otherGot = true;
    // Another thread has to try, as the owner would be let in again.
    std::thread contender([&] { otherGot = section.TryEnter(); });
    contender.join();
    EXPECT_FALSE(otherGot);
    // Two calls to Leave balance Enter and TryEnter; after just one the section would still be
    // held.
    section.Leave();
    section.Leave();
    std::thread after([&] {
        otherGot = section.TryEnter();
        if (otherGot) section.Leave();
    });
    after.join();
    EXPECT_TRUE(otherGot);
}

}  // namespace
