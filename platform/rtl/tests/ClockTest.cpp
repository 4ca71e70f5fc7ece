/*
 * Tests the replaceable clock behind the time, sleep and random functions. A guard installs a fake
 * clock for its scope, and sleeping then moves fake time forward instead of waiting. Each fake is
 * declared before its guard, so the guard is destroyed first and the previous clock is back before
 * the fake goes away. Other tests check the real clock, seeded random numbers and sleeps from
 * several threads.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {
// A retry loop shaped like the storage engine's: up to 4,500 attempts 20 ms apart.
bool RetryUntil(const std::function<bool()>& attempt) {
    for (int i = 0; i < 4500; ++i) {
        if (attempt()) return true;
        Sleep(20);
    }
    return false;
}
}  // namespace

TEST(Clock, FakeClockRunsALongRetryLoopAtOnce) {
    TFakeClock clock;
    TClockGuard guard(clock);
    const uint64_t start = GetTickCount64();
    const TDateTime startTime = Now();
    // The condition never holds, so all 4500 sleeps of 20 ms run, which makes 90,000 ms or 90 s of
    // fake time.
    EXPECT_FALSE(RetryUntil([] { return false; }));
    EXPECT_EQ(clock.SleepCount(), 4500u);
    EXPECT_EQ(clock.SleptMilliseconds(), 90000u);
    EXPECT_EQ(GetTickCount64() - start, 90000u);
    EXPECT_EQ(CompareDateTime(Now(), startTime + 90.0 / SecsPerDay), 0);

    // The loop ends as soon as the awaited condition holds, here after 1.5 s of fake time.
    const uint64_t begin = GetTickCount64();
    // The attempt comes before each sleep, so the 76th one, after 75 sleeps, sees exactly 1500 ms.
    EXPECT_TRUE(RetryUntil([&] { return GetTickCount64() - begin >= 1500; }));
    EXPECT_EQ(GetTickCount64() - begin, 1500u);
}

TEST(Clock, GuardRestoresThePreviousClockAndNests) {
    TClock* const original = &Clock();
    {
        TFakeClock outer(EncodeDate(2026, 1, 1));
        TClockGuard outerGuard(outer);
        EXPECT_EQ(Date(), EncodeDate(2026, 1, 1));
        {
            TFakeClock inner(EncodeDateTime(2030, 5, 6, 7, 8, 9, 0));
            TClockGuard innerGuard(inner);
            EXPECT_EQ(DateTimeToStr(Now()), "06/05/2030 07:08:09");
            EXPECT_DOUBLE_EQ(Time(), EncodeTime(7, 8, 9, 0));
        }
        // Compares addresses, so it proves that the outer fake itself is back and not merely a
        // clock showing the same time.
        EXPECT_EQ(&Clock(), &outer);
        outer.SetNow(EncodeDateTime(2026, 2, 3, 4, 5, 6, 0));
        EXPECT_EQ(DateTimeToStr(Now()), "03/02/2026 04:05:06");
        outer.Advance(1000);
        EXPECT_EQ(TimeToStr(Now()), "04:05:07");
    }
    EXPECT_EQ(&Clock(), original);
}

TEST(Clock, RealClockIsNearTheSystemTime) {
    // Sanity of the real clock's wall time: it lies between two C library readings.
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    const std::time_t after = std::time(nullptr);
    std::tm lb{}, la{};
    localtime_r(&before, &lb);
    localtime_r(&after, &la);
    // The C library readings are whole seconds, so the bounds use 0 ms and 999 ms to take in the
    // fraction that Now may carry. tm_year counts from 1900 and tm_mon from 0.
    const TDateTime low = EncodeDateTime(Word(lb.tm_year + 1900), Word(lb.tm_mon + 1), Word(lb.tm_mday),
                                         Word(lb.tm_hour), Word(lb.tm_min), Word(lb.tm_sec), 0);
    const TDateTime high = EncodeDateTime(Word(la.tm_year + 1900), Word(la.tm_mon + 1), Word(la.tm_mday),
                                          Word(la.tm_hour), Word(la.tm_min), Word(la.tm_sec), 999);
    EXPECT_LE(low, now);
    EXPECT_GE(high, now);
    const uint64_t t0 = GetTickCount64();
    // Equality is allowed because both readings can fall in the same millisecond.
    EXPECT_GE(GetTickCount64(), t0);
}

TEST(Clock, RandomStaysInRangeAndRepeatsUnderAFakeSeed) {
    std::vector<int32_t> first, second;
    for (int run = 0; run < 2; ++run) {
        // A new fake with the same seed in each run restarts the sequence, so the two lists must
        // match.
        TFakeClock clock(0, 42);
        TClockGuard guard(clock);
        auto& out = run == 0 ? first : second;
        for (int i = 0; i < 200; ++i) out.push_back(Random(10));
    }
    EXPECT_EQ(first, second);
    std::vector<int> seen(10);
    for (int32_t r : first) {
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen[size_t(r)]++;
    }
    // The fixed seed makes this repeatable; with a varying seed, a digit could be absent from 200
    // draws by chance.
    for (int count : seen) EXPECT_GT(count, 0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Random(1), 0);
        EXPECT_EQ(Random(0), 0);
        const double d = Random();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    Randomize();
}

TEST(Clock, FakeClockIsSafeAcrossThreads) {
    TFakeClock clock;
    TClockGuard guard(clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) Sleep(1);
        });
    for (auto& t : threads) t.join();
    // Four threads each sleep 1000 times for 1 ms, so a lost update would leave the total below
    // 4000.
    EXPECT_EQ(GetTickCount64(), 4000u);
}
