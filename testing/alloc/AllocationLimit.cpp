/*
 * Routes the replaced operator new forms through one function that checks the request against an
 * atomic limit and then calls malloc; the delete forms hand the memory to free. The limit applies
 * to each request by itself, not to a running total: with a limit of 100, two requests of 100
 * bytes pass and one of 101 aborts.
 */
#include "testing/alloc/AllocationLimit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> Limit{0};

void* Allocate(std::size_t size, bool nothrow) {
    const std::size_t limit = Limit.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit) {
        std::fprintf(stderr, "allocation of %zu bytes exceeds the limit of %zu bytes\n", size, limit);
        std::abort();
    }
    // A zero-size new must still give a non-null pointer, which malloc(0) does not promise.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr && !nothrow) throw std::bad_alloc();
    return p;
}

}  // namespace

void SetAllocationLimit(std::size_t bytes) { Limit.store(bytes); }
std::size_t GetAllocationLimit() { return Limit.load(); }

void* operator new(std::size_t size) { return Allocate(size, false); }
void* operator new[](std::size_t size) { return Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
