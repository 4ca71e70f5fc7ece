// The display backend's own wait: another thread ends it at once without touching the display, and the X errors
// that would have ended the program are recorded instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gui/SdlX11.h"
#include "platform/gui/WakePipe.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(WakePipeTest, AWakeFromAnotherThreadEndsTheWaitAtOnceAndWakesBeforeAWaitAreTakenByIt) {
    TWakePipe pipe;
    // Nothing to wait for: the timeout ends it.
    EXPECT_FALSE(pipe.Wait(-1, 20));

    // Woken from another thread while it waits.
    for (int round = 0; round < 20; ++round) {
        std::thread waker([&] {
            std::this_thread::sleep_for(milliseconds(2));
            pipe.Wake();
        });
        const auto start = steady_clock::now();
        EXPECT_TRUE(pipe.Wait(-1, 30000));
        EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10)) << "round " << round;
        waker.join();
    }

    // Many wakes before a wait are one: the next wait ends at once, the one after waits out its time.
    for (int i = 0; i < 100000; ++i) pipe.Wake();
    EXPECT_TRUE(pipe.Wait(-1, 30000));
    EXPECT_FALSE(pipe.Wait(-1, 10));
}

TEST(WakePipeTest, TheDisplaysConnectionEndsTheWaitTooWithoutAWake) {
    TWakePipe pipe;
    int ends[2];
    ASSERT_EQ(pipe2(ends, 0), 0);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    const auto start = steady_clock::now();
    EXPECT_FALSE(pipe.Wait(ends[0], 30000));
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
    close(ends[0]);
    close(ends[1]);
}

// Threads wake without end while the main thread waits again and again, as the report engine's threads do while
// the planner opens and closes its questions: every wait ends, and none hangs.
TEST(WakePipeTest, WaitsKeepEndingWhileThreadsWakeWithoutEnd) {
    TWakePipe pipe;
    std::atomic<bool> stop{false};
    std::thread wakers[2] = {std::thread([&] {
                                 while (!stop) pipe.Wake();
                             }),
                             std::thread([&] {
                                 while (!stop) pipe.Wake();
                             })};
    int woken = 0;
    const auto start = steady_clock::now();
    for (int i = 0; i < 2000; ++i) woken += pipe.Wait(-1, 30000);
    stop = true;
    for (std::thread& t : wakers) t.join();
    EXPECT_EQ(woken, 2000);
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(XErrorRecordTest, AnXErrorIsCountedAndNamedAndTheProgramGoesOn) {
    const sdlx11::TErrors before = sdlx11::RecordedErrors();
    sdlx11::RecordError(3, 25, 0x1600007);
    const sdlx11::TErrors after = sdlx11::RecordedErrors();
    EXPECT_EQ(after.Count, before.Count + 1);
    EXPECT_EQ(after.Last, "X error BadWindow (3) of request X_SendEvent (25) about resource 0x1600007");
    sdlx11::RecordError(200, 140, 0);
    EXPECT_EQ(sdlx11::RecordedErrors().Last, "X error an extension's error (200) of request 140 about resource 0x0");
}

}  // namespace
