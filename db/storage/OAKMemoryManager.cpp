/*
 * Hands out blocks with a 16-byte header before the user bytes and a 4-byte guard after them, and
 * keeps a running total of user bytes that leaves this overhead out. AllocBlock fills in the
 * header; freeing, resizing and size queries check the signature first and then rely on the
 * recorded size. Zeroed allocation and reallocation both go through AllocBlock, so the same limit
 * check and errors apply to them.
 */
#include "db/storage/OAKMemoryManager.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "db/storage/OAKException.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Clock.h"

namespace {

// Allocation methods by gross size: the rows are scanned from the last back to the first and the first row whose
// bound covers the size wins. With these rows the last one always wins.
struct TMethodRow {
    int64_t bound;
    uint8_t method;
};
constexpr TMethodRow MethodTable[4] = {{726, 0}, {64500, 2}, {1048576, 0}, {2147483647, 2}};

uint8_t ChooseMethod(int64_t grossSize) {
    for (int i = 3; i >= 0; --i)
        if (MethodTable[i].bound >= grossSize) return MethodTable[i].method;
    // Reached for sizes above 2147483634: the caller adds 13 in 64 bits, which takes them past the
    // last bound.
    return MethodTable[3].method;
}

void* ObtainBlock(uint8_t method, size_t grossSize) {
    switch (method) {
        case 1: {
            void* p = mmap(nullptr, grossSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // mmap reports failure as MAP_FAILED rather than null; turning it into null gives
            // AllocBlock one test for both sources.
            return p == MAP_FAILED ? nullptr : p;
        }
        // aligned_alloc expects a size that is a multiple of the alignment, so 120 gross bytes are
        // requested as 128.
        default: return std::aligned_alloc(16, (grossSize + 15) & ~size_t(15));
    }
}

// munmap needs the length as well as the address, so grossSize must be the figure the block was
// obtained with; FreeBlock recomputes it from the recorded size.
void ReleaseBlock(uint8_t method, void* block, size_t grossSize) {
    switch (method) {
        case 0:
        case 2: std::free(block); break;
        case 1: munmap(block, grossSize); break;
        default: break;
    }
}

int32_t ReadSize(const uint8_t* user) {
    int32_t size;
    // The size field starts 9 bytes before a 16-byte aligned pointer, so it is misaligned for an
    // int32_t and has to be copied out bytewise.
    std::memcpy(&size, user - 9, 4);
    return size;
}

bool HasSignature(const void* p) {
    uint32_t signature;
    std::memcpy(&signature, static_cast<const uint8_t*>(p) - 4, 4);
    return signature == TOAKMemoryManager::BlockSignature;
}

size_t GrossSize(int32_t size) {
    return static_cast<size_t>(size) + TOAKMemoryManager::HeaderSize + TOAKMemoryManager::GuardSize;
}

}  // namespace

void* TOAKMemoryManager::AllocBlock(int32_t size) {
    if (size <= 0) throw EOAKException(30286, "Cannot allocate %d bytes", {size});
    int32_t limit = FLimit.load();
    if (limit != 0 && FAllocated.load() + size > limit)
        throw EOAKException(30004, "Memory limit exceeded (Limit = %d bytes)", {limit});
    size_t gross = GrossSize(size);
    uint8_t method = ChooseMethod(static_cast<int64_t>(size) + 13);
    if (method > 2) throw EOAKException(30340, "Unknown GetMem method type: %d", {method});
    auto* block = static_cast<uint8_t*>(ObtainBlock(method, gross));
    if (block == nullptr) throw EOAKException(10600, "Out of memory (%d bytes requested)", {size});
    // For 100 user bytes the gross size is 120: size at block offset 7, method at 11, signature at
    // 12, user bytes from 16 to 115, guard at 116.
    uint8_t* user = block + HeaderSize;
    std::memset(block, 0, HeaderSize - 9);
    std::memcpy(user - 9, &size, 4);
    user[-5] = method;
    std::memcpy(user - 4, &BlockSignature, 4);
    std::memcpy(user + size, &BlockGuard, 4);
    FAllocated.fetch_add(size);
    return user;
}

void* TOAKMemoryManager::AllocZeroed(int32_t size) {
    void* p = AllocBlock(size);
    std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

void TOAKMemoryManager::FreeBlock(void*& p) {
    if (p == nullptr) return;
    if (!HasSignature(p)) throw EOAKException(30001, "Invalid pointer");
    auto* user = static_cast<uint8_t*>(p);
    int32_t size = ReadSize(user);
    uint32_t guard;
    // Guard, size and method are all read before the release, because the block's memory may no
    // longer be touched afterwards.
    std::memcpy(&guard, user + size, 4);
    FAllocated.fetch_sub(size);
    uint8_t method = user[-5];
    // The signature goes first, so that a second free of the same pointer is seen as foreign where memory allows.
    std::memset(user - 4, 0, 4);
    ReleaseBlock(method, user - HeaderSize, GrossSize(size));
    p = nullptr;
    if (guard != BlockGuard) throw EOAKException(30137, "Memory overrun detected");
}

void TOAKMemoryManager::ReallocBlock(void*& p, int32_t newSize, bool zeroTail) {
    if (p == nullptr || !HasSignature(p)) throw EOAKException(30002, "Invalid pointer");
    int32_t oldSize = ReadSize(static_cast<uint8_t*>(p));
    // Old and new block count towards the limit together: with a limit of 1000, growing a 600-byte
    // block to 700 raises 30004. The old block is still untouched then, and p still refers to it.
    void* fresh = AllocBlock(newSize);
    std::memcpy(fresh, p, static_cast<size_t>(std::min(oldSize, newSize)));
    if (zeroTail && newSize > oldSize)
        std::memset(static_cast<uint8_t*>(fresh) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    void* old = p;
    p = fresh;
    FreeBlock(old);
}

int32_t TOAKMemoryManager::GetBlockSize(const void* p) const {
    if (p == nullptr) return 0;
    if (!HasSignature(p)) throw EOAKException(30005, "Invalid pointer");
    return ReadSize(static_cast<const uint8_t*>(p));
}

int32_t TOAKMemoryManager::GetAvailableMemory() {
    const uint64_t now = GetTickCount64() + 1;
    // The time is loaded before the figure and stored after it, so a thread that sees a fresh time
    // also sees a figure at least that fresh.
    const uint64_t at = FAvailableAt.load();
    int32_t available = FAvailable.load();
    if (at == 0 || now < at || now - at > kAvailableMemoryAgeMs) {
        TMemoryStatus status;
        GlobalMemoryStatusEx(status);
        // The figure is kept in 32 signed bits: more than 2 GiB counts as 2 GiB rather than wrapping negative.
        available = static_cast<int32_t>(std::min<uint64_t>(status.AvailPhys, INT32_MAX));
        FAvailable.store(available);
        FAvailableAt.store(now);
    }
    // The limit is applied after caching, so a changed limit shows at once.
    int32_t limit = FLimit.load();
    if (limit != 0) return std::min(available, limit);
    return available;
}

TOAKMemoryManager& OAKMemoryManager() {
    // The instance is never deleted, so destructors of static objects can still free blocks during
    // process exit.
    static TOAKMemoryManager* instance = new TOAKMemoryManager();
    return *instance;
}

void MoveOverlapped(const void* source, void* dest, int32_t count) {
    // A negative count would become a huge size_t. Note that source comes before dest here, the
    // reverse of memmove.
    if (count <= 0) return;
    std::memmove(dest, source, static_cast<size_t>(count));
}
