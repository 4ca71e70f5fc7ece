// The engine's process-wide allocator: every engine buffer (pages, records, keys, stream blocks) comes from it.
// Each block is tagged with a signature before and a guard after the user bytes, so that a foreign pointer or a
// write past the end is detected when the block is freed; the manager keeps the total of bytes handed out and
// enforces an optional limit on it.
//
// Block layout in memory (the user pointer is 16-byte aligned; 20 bytes of overhead per block):
//
// | offset from the user pointer | width | content                                                  |
// |------------------------------|-------|----------------------------------------------------------|
// | -16                          | 7     | alignment padding                                         |
// | -9                           | i32   | user size in bytes                                        |
// | -5                           | u8    | allocation method: 0 heap, 1 page mapping, 2 global heap  |
// | -4                           | u32   | signature 0xACCACCAC                                      |
// | 0                            | size  | the user's bytes                                          |
// | size                         | u32   | guard 0xACCEACCE                                          |
//
// Failures raise EOAKException:
//   30286 "Cannot allocate 0 bytes" (a request of 0 or fewer bytes), 30004 "Memory limit exceeded (Limit = %d
//   bytes)", 30340 "Unknown GetMem method type: %d", 30001/30002/30005 "Invalid pointer" (free, reallocation,
//   size query of a pointer without signature), 30137 "Memory overrun detected" (guard damaged; the block is
//   released and the pointer cleared first), 10600 "Out of memory (%d bytes requested)" (the system refused).
//
// Thread safety: any thread may allocate and free; the running total is atomic.
#pragma once

#include <atomic>
#include <cstdint>

class TOAKMemoryManager {
public:
    static constexpr uint32_t BlockSignature = 0xACCACCACu;
    static constexpr uint32_t BlockGuard = 0xACCEACCEu;
    static constexpr int32_t HeaderSize = 16;
    static constexpr int32_t GuardSize = 4;

    TOAKMemoryManager() = default;
    TOAKMemoryManager(const TOAKMemoryManager&) = delete;
    TOAKMemoryManager& operator=(const TOAKMemoryManager&) = delete;

    void* AllocBlock(int32_t size);
    void* AllocZeroed(int32_t size);
    // Frees the block and sets p to nullptr; nullptr itself is left alone.
    void FreeBlock(void*& p);
    template <class T>
    void FreeBlock(T*& p) {
        void* raw = p;
        p = nullptr;
        FreeBlock(raw);
    }
    // Moves the block to one of newSize bytes, keeping min(newSize, old size) bytes; with zeroTail the added bytes
    // of a grown block are zero.
    void ReallocBlock(void*& p, int32_t newSize, bool zeroTail);
    void ReallocZeroed(void*& p, int32_t newSize) { ReallocBlock(p, newSize, true); }
    template <class T>
    void ReallocBlock(T*& p, int32_t newSize, bool zeroTail) {
        void* raw = p;
        ReallocBlock(raw, newSize, zeroTail);
        p = static_cast<T*>(raw);
    }
    template <class T>
    void ReallocZeroed(T*& p, int32_t newSize) {
        ReallocBlock(p, newSize, true);
    }
    // The user size recorded in the block; 0 for nullptr.
    int32_t GetBlockSize(const void* p) const;

    // Physical memory available now (clamped to 32 bits), or the limit when one is set and smaller. The system's
    // figure is asked for at most every kAvailableMemoryAgeMs: every page manager sizes its cache by it, and a
    // database opens several.
    int32_t GetAvailableMemory();
    static constexpr uint64_t kAvailableMemoryAgeMs = 1000;

    int32_t GetLimit() const { return FLimit.load(); }
    // 0 means no limit.
    void SetLimit(int32_t value) { FLimit.store(value); }
    int64_t GetAllocated() const { return FAllocated.load(); }

private:
    std::atomic<int32_t> FLimit{0};
    std::atomic<int64_t> FAllocated{0};
    std::atomic<int32_t> FAvailable{0};
    // When FAvailable was asked for (tick count + 1; 0 = never).
    std::atomic<uint64_t> FAvailableAt{0};
};

// The process-wide instance; it lives until the process ends.
TOAKMemoryManager& OAKMemoryManager();

// A memory move that is safe for overlapping ranges.
void MoveOverlapped(const void* source, void* dest, int32_t count);
