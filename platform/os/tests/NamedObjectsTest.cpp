/*
 * Tests named events, mutexes and shared buffers, both between threads and against real second
 * processes. A lambda run at static initialisation registers extra child steps, which keep their
 * object in childObject and childView so that a later step of the same script can act on it. A
 * test makes a unique name, creates or opens the object here, gives a TChildProcess a script that
 * uses the same name, and reads back one line per step. Reading the answer to a creating step
 * before going on is what proves that the child holds the object. Children are killed on purpose
 * to show what a dead holder or waiter leaves behind.
 */
#include "platform/os/NamedObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/OSError.h"
#include "platform/os/tests/OSChildSteps.h"

namespace {

// Lives in the child process and carries over between steps: "set" and "wait" act on whatever the
// last creating step stored here, so a script has to create before it waits.
THandle childObject = 0;
// Start of the mapped buffer; "read" and "write" need a "buffer" step that answered ok before
// them.
char* childView = nullptr;

// The constant exists for its initialiser, which fills the step table before a child looks up the
// names in its script.
const bool kNamedObjectsSteps = [] {
    // The words count by position: "event x manual set" gives a manual-reset event that starts
    // set, while "event x set" gives an unset auto-reset one, because "set" then stands where
    // "manual" is looked for.
    RegisterChildStep("event", [](const std::vector<std::string>& a) {
        childObject = CreateEventA(a.at(0), a.size() > 1 && a[1] == "manual", a.size() > 2 && a[2] == "set");
        return ChildResult(childObject != 0);
    });
    RegisterChildStep("set", [](const std::vector<std::string>&) { return ChildResult(SetEvent(childObject)); });
    // Answers the wait's number instead of "ok", so the parent compares the line with
    // std::to_string of the expected result.
    RegisterChildStep("wait", [](const std::vector<std::string>& a) {
        return std::to_string(WaitForSingleObject(childObject, std::stoul(a.at(0))));
    });
    // Opens event a[0], sets it and waits on event a[1] for ever.
    RegisterChildStep("set-and-wait", [](const std::vector<std::string>& a) {
        // This opens without creating, so the parent must have made the event before it sends the
        // step.
        THandle started = OpenEventA(a.at(0));
        // Starts unset and no step or test sets it, so the wait below ends with the killing of the
        // child.
        THandle never = CreateEventA(a.at(1), true, false);
        SetEvent(started);
        return std::to_string(WaitForSingleObject(never, INFINITE));
    });
    // The second word is required; a word other than "own" creates the mutex unowned.
    RegisterChildStep("mutex", [](const std::vector<std::string>& a) {
        childObject = CreateMutexA(a.at(0), a.at(1) == "own");
        return ChildResult(childObject != 0);
    });
    RegisterChildStep("buffer", [](const std::vector<std::string>& a) {
        childObject = OpenFileMappingA(a.at(0));
        childView = childObject != 0 ? static_cast<char*>(MapViewOfFile(childObject)) : nullptr;
        return ChildResult(childView != nullptr);
    });
    // Takes exactly the asked number of bytes and looks for no terminator.
    RegisterChildStep("read",
                      [](const std::vector<std::string>& a) { return std::string(childView, std::stoul(a.at(0))); });
    RegisterChildStep("write", [](const std::vector<std::string>& a) {
        std::memcpy(childView, a.at(0).data(), a[0].size());
        return std::string("ok");
    });
    return true;
}();

// Closes its handle at the end of the scope. Zero means no handle, so a test that closes the
// handle itself must set value to 0 to prevent a second close.
struct TNamedHandle {
    THandle value;
    explicit TNamedHandle(THandle h) : value(h) {}
    ~TNamedHandle() {
        if (value != 0) CloseHandle(value);
    }
    operator THandle() const { return value; }
};

TEST(NamedObjects, EventSignalledByAnotherProcessWakesWaiter) {
    const std::string name = UniqueName("wake");
    TNamedHandle event(CreateEventA(name, false, false));
    ASSERT_NE(event.value, 0);
    // A success code here means the name was new; meeting an existing object would leave
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The child's "event" step asks to create the same name and so gets the parent's event, which
    // its "set" then signals.
    TChildProcess signaller("event " + name + "; set");
    EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(signaller.ReadLine(), "ok");
    EXPECT_EQ(signaller.ReadLine(), "ok");
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // auto-reset: consumed

    TChildProcess waiter("event " + name + "; wait 20000");
    // The line proves that the child has the event, not that it is waiting yet. Setting early does
    // no harm, since an auto-reset event stays set until a wait consumes it.
    ASSERT_EQ(waiter.ReadLine(), "ok");
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(waiter.ReadLine(), std::to_string(WAIT_OBJECT_0));
}

// Processes killed in the middle of their waits leave the waits and wakes of every other process working.
TEST(NamedObjects, WaitersKilledWhileTheyWaitLeaveTheOthersWorking) {
    const std::string started = UniqueName("started"), never = UniqueName("never");
    // Has to exist before the child starts its step, which only opens it.
    TNamedHandle startedEvent(CreateEventA(started, false, false));
    for (int round = 0; round < 3; ++round) {
        TChildProcess waiter;
        waiter.Send("set-and-wait " + started + " " + never);
        // The child sets this event right before its endless wait. This wait consumes the signal,
        // so the 50 ms wait that follows must time out.
        ASSERT_EQ(WaitForSingleObject(startedEvent, 20000), WAIT_OBJECT_0);
        // A short wait of this process's own lets the child settle into its wait before it is killed.
        EXPECT_EQ(WaitForSingleObject(startedEvent, 50), WAIT_TIMEOUT);
        waiter.Kill();
    }
    // A new event under another name: the killed waiters must not disturb objects they had nothing
    // to do with.
    TNamedHandle event(CreateEventA(UniqueName("after"), false, false));
    for (int round = 0; round < 3; ++round) {
        // Starts as a failure, so an answer that was not stored cannot pass for success.
        std::atomic<uint32_t> answer{WAIT_FAILED};
        std::thread waiting([&] { answer = WaitForSingleObject(event, 20000); });
        // May run before or after the thread begins to wait; the auto-reset event keeps the
        // signal, so both orders end in WAIT_OBJECT_0.
        EXPECT_TRUE(SetEvent(event));
        waiting.join();
        EXPECT_EQ(answer, WAIT_OBJECT_0) << round;
        // A good round has consumed the signal already; the reset keeps a failed round from
        // passing its signal on to the next one.
        ResetEvent(event);
    }
}

TEST(NamedObjects, WaitTimesOutOnTime) {
    TNamedHandle event(CreateEventA(UniqueName("timeout"), true, false));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower limit is exact because a wait must not end early; the upper one is wide so that a
    // busy machine does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(60));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
}

TEST(NamedObjects, MutexOfKilledProcessIsAbandoned) {
    const std::string name = UniqueName("mutex");
    TChildProcess owner("mutex " + name + " own");
    ASSERT_EQ(owner.ReadLine(), "ok");
    // Asking for ownership of a mutex that already exists does not grant it, which is why both
    // waits below time out while the child lives.
    TNamedHandle mutex(CreateMutexA(name, true));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    // The same handle twice sends the check through the wait for several objects as well.
    THandle both[] = {mutex.value, mutex.value};
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 30), WAIT_TIMEOUT);

    owner.Kill();
    // An abandoned result still hands over ownership. With the recursive wait after it this thread
    // holds the mutex twice, so two releases succeed and the third is refused.
    EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive for the owning thread
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

// True once a thread of `pid` sleeps in a futex wait; false when none does within ten seconds.
bool BlockedInFutex(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        // With an error code, a task folder that cannot be opened gives an empty loop and another
        // try instead of an exception.
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::string wchan;
            // The kernel names here the function a sleeping task is blocked in, for example
            // futex_wait_queue; a failed read leaves the text empty and does not match.
            std::ifstream(task.path() / "wchan") >> wchan;
            if (wchan.find("futex") != std::string::npos) return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST(NamedObjects, WaiterKilledWhileBlockedStopsNoOtherProcess) {
    const std::string name = UniqueName("killed-waiter");
    TChildProcess waiter("event " + name);
    ASSERT_EQ(waiter.ReadLine(), "ok");
    waiter.Send("wait 600000");
    // Looks for the sleep itself instead of pausing for a fixed time, so the kill lands while the
    // child is blocked.
    ASSERT_TRUE(BlockedInFutex(waiter.Pid()));
    waiter.Kill();

    // Later waits and signals still work, round after round; each signal comes from another process, so a stuck
    // hub shows as a timeout here instead of stopping this test.
    for (int round = 0; round < 2; ++round) {
        TChildProcess next("event " + name);
        ASSERT_EQ(next.ReadLine(), "ok");
        next.Send("wait 20000");
        ASSERT_TRUE(BlockedInFutex(next.Pid()));
        TChildProcess signaller("event " + name + "; set");
        // The first line answers the "event" step and the second the "set", which is the one that
        // would hang.
        EXPECT_EQ(signaller.ReadLine(), "ok");
        ASSERT_EQ(signaller.ReadLine(), "ok") << "round " << round;
        EXPECT_EQ(next.ReadLine(), std::to_string(WAIT_OBJECT_0));
    }
}

TEST(NamedObjects, MutexIsOwnedByThread) {
    TNamedHandle mutex(CreateMutexA(UniqueName("thread"), true));
    uint32_t otherResult = 0;
    bool otherRelease = true;
    // Ownership belongs to the thread, not the process: this second thread gets a timeout and may
    // not release. The join makes its plain result variables readable here.
    std::thread other([&] {
        otherResult = WaitForSingleObject(mutex, 30);
        otherRelease = ReleaseMutex(mutex);
    });
    other.join();
    EXPECT_EQ(otherResult, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread taker([&] { otherResult = WaitForSingleObject(mutex, 20000); });
    taker.join();
    // The taking thread ended while owning it: abandoned.
    EXPECT_EQ(otherResult, WAIT_OBJECT_0);
    // The process is still alive, so the end of the owning thread alone is enough to abandon the
    // mutex.
    EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(NamedObjects, WaitForAnyAnswersWhichFired) {
    TNamedHandle a(CreateEventA(UniqueName("any"), false, false));
    // The base repeats, but UniqueName counts up with each call, so the three names differ.
    TNamedHandle b(CreateEventA(UniqueName("any"), true, false));
    TNamedHandle m(CreateMutexA(UniqueName("any"), false));
    THandle handles[] = {a.value, b.value, m.value};
    // The count of 2 leaves the mutex at index 2 out until the call that passes 3.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), WAIT_TIMEOUT);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 1000), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), WAIT_OBJECT_0 + 1);  // manual: stays set
    SetEvent(a);
    // Both events are set, so the answer is index 0 and that wait consumes the auto-reset event; b
    // stays set and has to be reset by hand before the timeout check.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), WAIT_OBJECT_0);  // the lowest index first
    ResetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), WAIT_TIMEOUT);
    // The free mutex satisfies the wait at index 2 and now belongs to this thread, hence the
    // release.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_TRUE(ReleaseMutex(m));

    std::thread setter([&] { SetEvent(a); });
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 20000), WAIT_OBJECT_0);
    setter.join();

    // Waiting for all handles together is refused at once, whatever their state.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // One unknown handle fails the whole call, even behind a valid one.
    THandle bad[] = {a.value, 999999};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, false, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedObjects, PulseReleasesCurrentWaitersAndLeavesEventReset) {
    TNamedHandle event(CreateEventA(UniqueName("pulse"), true, false));
    EXPECT_TRUE(PulseEvent(event));  // nobody waits: no effect
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    std::atomic<int> released{0};
    std::thread waiters[2];
    for (auto& w : waiters)
        w = std::thread([&] {
            if (WaitForSingleObject(event, 20000) == WAIT_OBJECT_0) ++released;
        });
    // Pulse until both waiters were waiting at a pulse.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A pulse is not kept for threads that arrive later, so a single one could miss a thread that
    // has just started. The loop's limit and the threads' own timeouts let the joins return.
    while (released < 2 && std::chrono::steady_clock::now() < limit) {
        PulseEvent(event);
        std::this_thread::yield();
    }
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(NamedObjects, SharedBufferBetweenProcesses) {
    const std::string name = UniqueName("buffer");
    EXPECT_EQ(OpenFileMappingA(name), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    TNamedHandle mapping(CreateFileMappingA(name, 65536));
    ASSERT_NE(mapping.value, 0);
    auto* view = static_cast<char*>(MapViewOfFile(mapping));
    ASSERT_NE(view, nullptr);
    // Touches the last of the 65536 bytes: the whole size is mapped and a new buffer starts
    // zeroed.
    EXPECT_EQ(view[65535], 0);
    std::memcpy(view, "hello", 5);

    TChildProcess child("buffer " + name + "; read 5; write HELLO");
    EXPECT_EQ(child.ReadLine(), "ok");
    EXPECT_EQ(child.ReadLine(), "hello");
    EXPECT_EQ(child.ReadLine(), "ok");
    child.Finish();
    EXPECT_EQ(std::string(view, 5), "HELLO");

    // An existing buffer keeps its own size.
    TNamedHandle again(CreateFileMappingA(name, 16));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetMappingSize(again), 65536u);
    // The view outlives the handles.
    CloseHandle(mapping.value);
    // Without this the destructor would close the handle a second time.
    mapping.value = 0;
    CloseHandle(again.value);
    again.value = 0;
    EXPECT_EQ(std::string(view, 5), "HELLO");
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    // Handles and view are gone, and the name has gone with them.
    EXPECT_EQ(OpenFileMappingA(name), 0);
}

TEST(NamedObjects, ObjectsEndWithTheirLastHolder) {
    const std::string name = UniqueName("life");
    // Manual and set, so that the wait below does not use up the signal and the later unset event
    // is clearly a new one.
    TChildProcess holder("event " + name + " manual set");
    ASSERT_EQ(holder.ReadLine(), "ok");
    {
        // The inner scope closes this process's handle, which leaves the child as the last holder
        // when it is killed.
        TNamedHandle opened(OpenEventA(name));
        ASSERT_NE(opened.value, 0);
        EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    }
    holder.Kill();
    EXPECT_EQ(OpenEventA(name), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    TNamedHandle fresh(CreateEventA(name, true, false));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

TEST(NamedObjects, EmptyNameGivesPrivateObjects) {
    TNamedHandle a(CreateEventA("", true, false));
    TNamedHandle b(CreateEventA("", true, false));
    ASSERT_NE(a.value, 0);
    ASSERT_NE(b.value, 0);
    SetEvent(a);
    // Setting one unnamed event leaves the other unset, so an empty name does not join the two.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OpenEventA(""), 0);
    // Kinds have separate names; odd characters are escaped.
    const std::string name = UniqueName("odd/name\\with spaces");
    TNamedHandle event(CreateEventA(name, false, false));
    TNamedHandle mutex(CreateMutexA(name, false));
    EXPECT_NE(event.value, 0);
    EXPECT_NE(mutex.value, 0);
    // Refers to the mutex, the last object created: the event of the same name did not count as
    // existing.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

}  // namespace
