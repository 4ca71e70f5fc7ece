// The installed clock and the routines that read it.
#include "platform/rtl/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// SplitMix64: one step turns a counter into 64 well-mixed bits.
uint64_t SplitMix(uint64_t& state) {
    // The step is odd, so the counter passes through all 2^64 states before repeating, and any
    // seed works, zero included.
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Built on first use, so static initialisers in other files can already read the clock.
TSystemClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

std::atomic<TClock*>& Installed() {
    static std::atomic<TClock*> installed{&SystemClock()};
    return installed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TDateTime TSystemClock::Now() {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(sinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Local wall time as days since 30 Dec 1899: 1 Jan 1970 is day 25569.
    const int64_t localSeconds = int64_t(seconds) + local.tm_gmtoff;
    // The milliseconds lost in time_t are added back. Local noon on 2 Jan 1970 is 129600000 ms, or
    // 1.5 days, giving 25570.5.
    const double ms = double(localSeconds) * 1000.0 + double(sinceEpoch % 1000);
    return 25569.0 + ms / 86400000.0;
}

uint64_t TSystemClock::TickCount() {
    // The steady clock does not jump when the system time is changed.
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void TSystemClock::Sleep(uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t TSystemClock::NextRandom() {
    std::lock_guard<std::mutex> lock(FLock);
    return uint32_t(SplitMix(FRandomState) >> 32);
}

void TSystemClock::Randomize() {
    const uint64_t seed = uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::lock_guard<std::mutex> lock(FLock);
    // The seed is mixed into the old state instead of replacing it.
    FRandomState ^= seed;
}

// ---------------------------------------------------------------------------------------------

TFakeClock::TFakeClock(TDateTime start, uint64_t seed) : FStart(start), FRandomState(seed) {}

TDateTime TFakeClock::Now() {
    std::lock_guard<std::mutex> lock(FLock);
    // The date is derived from the ticks, so Now and TickCount advance together: 43200000 ticks
    // add half a day.
    return FStart + double(FTicks) / 86400000.0;
}

uint64_t TFakeClock::TickCount() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTicks;
}

void TFakeClock::Sleep(uint32_t milliseconds) {
    std::lock_guard<std::mutex> lock(FLock);
    FTicks += milliseconds;
    FSlept += milliseconds;
    ++FSleepCount;
}

uint32_t TFakeClock::NextRandom() {
    std::lock_guard<std::mutex> lock(FLock);
    return uint32_t(SplitMix(FRandomState) >> 32);
}

// Moves time like Sleep but leaves the sleep count and total alone.
void TFakeClock::Advance(uint64_t milliseconds) {
    std::lock_guard<std::mutex> lock(FLock);
    FTicks += milliseconds;
}

void TFakeClock::SetNow(TDateTime value) {
    std::lock_guard<std::mutex> lock(FLock);
    // Shifts the start, not the ticks, so tick differences survive a date change. After 21600000
    // ticks (6 hours), SetNow(100) stores 99.75.
    FStart = value - double(FTicks) / 86400000.0;
}

uint64_t TFakeClock::SleepCount() {
    std::lock_guard<std::mutex> lock(FLock);
    return FSleepCount;
}

uint64_t TFakeClock::SleptMilliseconds() {
    std::lock_guard<std::mutex> lock(FLock);
    return FSlept;
}

// ---------------------------------------------------------------------------------------------

TClock& Clock() { return *Installed().load(); }

// Each guard remembers the clock it replaced, so nested guards must be destroyed in reverse order.
TClockGuard::TClockGuard(TClock& clock) : FPrevious(Installed().exchange(&clock)) {}
TClockGuard::~TClockGuard() { Installed().store(FPrevious); }

void Sleep(uint32_t milliseconds) { Clock().Sleep(milliseconds); }
// Drops the high half, so the value wraps after about 49.7 days; unsigned subtraction still gives
// right differences across one wrap.
uint32_t GetTickCount() { return uint32_t(Clock().TickCount()); }
uint64_t GetTickCount64() { return Clock().TickCount(); }
TDateTime Now() { return Clock().Now(); }

int32_t Random(int32_t range) {
    if (range <= 0) return 0;
    // Scales 32 random bits to the range without a division: for range 6, 0x80000000 gives 3 and
    // the largest input gives 5. The product fits in 64 bits.
    return int32_t((uint64_t(Clock().NextRandom()) * uint64_t(range)) >> 32);
}

// The divisor is 2^32, so even the largest input stays below 1.
double Random() { return double(Clock().NextRandom()) / 4294967296.0; }
void Randomize() { Clock().Randomize(); }
