/*
 * Replaces the global allocation operators of the executable so that heap use can be counted. The
 * new forms here go through one helper that counts and calls malloc, and the delete forms just
 * free, so the totals never go down.
 */
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so allocations made by constructors of other globals are counted too.
std::atomic<std::int64_t> g_allocations{0};
std::atomic<std::int64_t> g_bytes{0};

void* allocate(std::size_t size) noexcept {
    // Relaxed order is enough: the counters guard no other data. A request is counted even if
    // malloc then fails.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure to operator new.
    return std::malloc(size ? size : 1);
}
}  // namespace

namespace lurk::testing {
std::int64_t heapAllocations() { return g_allocations.load(std::memory_order_relaxed); }
std::int64_t heapBytesAllocated() { return g_bytes.load(std::memory_order_relaxed); }
}  // namespace lurk::testing

// Replacement allocation functions pair malloc with free by design; g++'s mismatch warning does
// not know that about replacements.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
