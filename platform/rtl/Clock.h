// The process-wide clock, sleeper and random source. Everything that reads the time, waits or
// draws random numbers goes through the installed TClock, so tests can install a TFakeClock and
// run retry loops of thousands of sleeps at once.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/os/SysTypes.h"

class TClock {
public:
    virtual ~TClock() = default;
    // Local date and time.
    virtual TDateTime Now() = 0;
    // Milliseconds on a monotonic clock; only differences are meaningful.
    virtual uint64_t TickCount() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // The random source: 32 random bits, and a reseed from something unpredictable.
    virtual uint32_t NextRandom() = 0;
    virtual void Randomize() = 0;
};

// The real clock: system time, steady clock, thread sleeps, and a seedable generator.
class TSystemClock : public TClock {
public:
    TDateTime Now() override;
    uint64_t TickCount() override;
    void Sleep(uint32_t milliseconds) override;
    uint32_t NextRandom() override;
    void Randomize() override;

private:
    std::mutex FLock;
    uint64_t FRandomState = 0x853C49E6748FEA9BULL;
};

// A clock for tests: time stands still until advanced, and Sleep advances it at once. Random
// numbers come from a fixed seed, so runs repeat. Safe to use from several threads.
class TFakeClock : public TClock {
public:
    // Starts at 1 Jan 2026 09:00 with tick count 0 unless told otherwise.
    explicit TFakeClock(TDateTime start = 46023.375, uint64_t seed = 1);

    TDateTime Now() override;
    uint64_t TickCount() override;
    void Sleep(uint32_t milliseconds) override;
    uint32_t NextRandom() override;
    void Randomize() override {}

    void Advance(uint64_t milliseconds);
    void SetNow(TDateTime value);
    // Number of Sleep calls and the total time they asked for.
    uint64_t SleepCount();
    uint64_t SleptMilliseconds();

private:
    std::mutex FLock;
    TDateTime FStart;
    uint64_t FTicks = 0;
    uint64_t FSleepCount = 0;
    uint64_t FSlept = 0;
    uint64_t FRandomState;
};

// The installed clock (a TSystemClock unless a guard has installed another).
TClock& Clock();

// Installs a clock for the guard's lifetime and puts the previous one back on destruction.
// The clock must outlive the guard.
class TClockGuard {
public:
    explicit TClockGuard(TClock& clock);
    ~TClockGuard();
    TClockGuard(const TClockGuard&) = delete;
    TClockGuard& operator=(const TClockGuard&) = delete;

private:
    TClock* FPrevious;
};

// The runtime's routines over the installed clock.
void Sleep(uint32_t milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32 like the original's counter.
uint32_t GetTickCount();
uint64_t GetTickCount64();
TDateTime Now();
// A random integer 0 <= r < range (0 when range <= 0).
int32_t Random(int32_t range);
// A random double 0 <= r < 1.
double Random();
void Randomize();
