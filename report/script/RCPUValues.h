// Loads and stores of the runner's value types at script addresses, and the arithmetic checks that
// turn floating-point faults into the platform's exceptions. Internal to the runner.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "report/script/RCPURunner.h"
#include "report/script/RCPUSpace.h"

// Words starts uninitialised while Count starts at 0, so an entry has no value until one is
// written to it.
struct TRCPURunner::TNativeArgs {
    uint32_t Words[kRCPUMaxNativeArgs];
    uint32_t Count = 0;
};

// Copies the bytes instead of casting the pointer, so a script address needs no alignment for T. T
// must be trivially copyable.
template <class T>
inline T RCPULoad(uint32_t address) {
    T v;
    std::memcpy(&v, RCPUMemory(address, sizeof(T)), sizeof(T));
    return v;
}

template <class T>
inline void RCPUStore(uint32_t address, T v) {
    std::memcpy(RCPUMemory(address, sizeof(T)), &v, sizeof(T));
}

inline long double RCPULoadExt(uint32_t address) { return ExtendedToLongDouble(RCPUMemory(address, ExtendedSize)); }

inline void RCPUStoreExt(uint32_t address, long double v) {
    LongDoubleToExtended(v, RCPUMemory(address, ExtendedSize));
}

// An extended result of an operation on a and b: a NaN made from numbers is an invalid operation, an
// infinity made from finite numbers an overflow.
inline long double RCPUCheckExt(long double r, long double a, long double b) {
    // Only the operands decide: infinity minus infinity raises here, while a NaN that was already
    // in a or b passes through quietly.
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw EInvalidOp("Invalid floating point operation");
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw EOverflow("Floating point overflow");
    return r;
}

inline long double RCPUDivideExt(long double a, long double b) {
    // A zero divisor is settled before dividing, because 5 / 0 would give an infinity that
    // RCPUCheckExt reports as overflow. 0 / 0 is invalid, 5 / 0 a zero divide, and a NaN operand
    // falls through and yields NaN.
    if (b == 0 && !std::isnan(a) && !std::isnan(b)) {
        if (a == 0) throw EInvalidOp("Invalid floating point operation");
        throw EZeroDivide("Floating point division by zero");
    }
    return RCPUCheckExt(a / b, a, b);
}

// Rounds to the nearest whole number, ties to even; EInvalidOp beyond the 64-bit range.
inline int64_t RCPURoundToInt64(long double v) {
    // nearbyint follows the current rounding mode, so ties to even hold under the default one: 2.5
    // gives 2 and 3.5 gives 4.
    const long double r = std::nearbyint(v);
    // The test is negated so that a NaN, for which each comparison is false, is refused too. The
    // upper bound is exclusive because 2^63 itself does not fit.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

inline void RCPUStoreCurrency(uint32_t address, int64_t scaled) { RCPUStore<int64_t>(address, scaled); }

inline void RCPUStoreSingle(uint32_t address, long double v) {
    const auto f = static_cast<float>(v);
    // A finite value such as 1e39 becomes infinite as a float and raises before the store, leaving
    // the target untouched. Infinities and NaNs that were there already are stored as they are.
    if (std::isinf(f) && std::isfinite(v)) throw EOverflow("Floating point overflow");
    RCPUStore<float>(address, f);
}

inline void RCPUStoreDouble(uint32_t address, long double v) {
    const auto d = static_cast<double>(v);
    if (std::isinf(d) && std::isfinite(v)) throw EOverflow("Floating point overflow");
    RCPUStore<double>(address, d);
}

// ---- the runner's hot paths, inline for the interpreter loop ----

inline void TRCPURunner::Reserve(int64_t n) {
    // The stack grows towards 0. The sum is made in 64 bits so that a large n cannot wrap round to
    // a valid position.
    const int64_t position = int64_t(FStackPosition) - n;
    if (position < 0) {
        FStackPosition = -1;
        Overflow();
    }
    FStackPosition = static_cast<int32_t>(position);
}

inline void TRCPURunner::Release(int64_t n) {
    const int64_t position = int64_t(FStackPosition) + n;
    // A position equal to FStackSize is the empty stack and is allowed. The second test catches a
    // negative n.
    if (position > FStackSize || position < 0) Underflow();
    FStackPosition = static_cast<int32_t>(position);
}

inline void TRCPURunner::PushWord(uint32_t value) {
    Reserve(4);
    std::memcpy(FStackMem + FStackPosition, &value, 4);
}

inline uint32_t TRCPURunner::PopWord() {
    // Four whole bytes must lie above the position: with a 64-byte stack the last position that
    // can be popped is 60.
    if (FStackPosition < 0 || FStackPosition > FStackSize - 4) Underflow();
    uint32_t value;
    std::memcpy(&value, FStackMem + FStackPosition, 4);
    FStackPosition += 4;
    return value;
}

inline uint8_t TRCPURunner::NextByte() {
    // The unsigned comparison also refuses a negative position, which turns into a very large
    // number.
    if (uint32_t(FInstructionPosition) >= uint32_t(FCodeSize)) CodeEnd();
    return FCodeBase[FInstructionPosition++];
}

inline uint32_t TRCPURunner::NextCompact() {
    const uint32_t b = NextByte();
    // Values up to 127 take a single byte; a larger first byte is handed on as the start of a
    // longer form.
    return b < 0x80 ? b : NextCompactLong(b);
}

inline uint32_t TRCPURunner::NextCodeWord() {
    // Widened to 64 bits so that adding 4 cannot wrap past the check.
    if (uint64_t(uint32_t(FInstructionPosition)) + 4 > uint32_t(FCodeSize)) CodeEnd();
    const uint32_t v = LoadLE<uint32_t>(FCodeBase + FInstructionPosition);
    FInstructionPosition += 4;
    return v;
}

inline uint32_t TRCPURunner::NextAddress() {
    const uint8_t m = NextByte();
    // The low six bits hold the offset and the top two choose its base. An offset of 63 is an
    // escape: the real one follows as a compact number.
    uint32_t k = m & 63;
    if (k == 63) k = NextCompact();
    switch (m >> 6) {
        case 0: {
            // Signed offsets alternate round zero: 0, 1, 2, 3 stand for 0, -1, 1, -2, so 24 means
            // frame + 12. The 64-bit addition keeps k + 1 from wrapping at the largest k.
            const int64_t z = (k & 1) == 0 ? int64_t(k / 2) : -int64_t((uint64_t(k) + 1) / 2);
            return StackAddress(int64_t(FFramePosition) + z);
        }
        case 1: {
            const int64_t z = (k & 1) == 0 ? int64_t(k / 2) : -int64_t((uint64_t(k) + 1) / 2);
            return StackAddress(int64_t(FStackPosition) + z);
        }
        case 2:
            if (k > uint32_t(FDataSize)) rcpu_detail::InvalidAddress(FDataAddress + (k & kRCPUOffsetMask));
            return FDataAddress + k;
        default: return LinkedAddress(k);
    }
}
