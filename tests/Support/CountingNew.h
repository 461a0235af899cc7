#pragma once
// Replaces the global operator new and delete, every form, with malloc/free versions that
// count each allocation, so that a test or benchmark can show a path allocates nothing.
// A replacement belongs to the whole program: include this in exactly one file of it (a
// second one fails to link). The count is process-wide; read it before and after the path.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ZelmarTest {

namespace CountedHeap {
inline std::atomic<long> gAllocations{0};

inline void* Allocate(std::size_t n) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}

inline void* Allocate(std::size_t n, std::align_val_t a) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(a);
    const std::size_t size = (n + align - 1) / align * align;
    return std::aligned_alloc(align, size ? size : align);
}

inline void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

// Out of line so that GCC does not pair an inlined delete with its new and flag the free.
__attribute__((noinline)) inline void Release(void* p) noexcept { std::free(p); }
} // namespace CountedHeap

/// Allocations made through the global operator new (any form) since the program started.
inline long GlobalNewCount() { return CountedHeap::gAllocations.load(std::memory_order_relaxed); }

} // namespace ZelmarTest

namespace CountedHeap = ZelmarTest::CountedHeap;

// The nothrow forms too (std::stable_sort takes its buffer with one): a form left to the
// library would pair its allocation with the free below.
void* operator new(std::size_t n) { return CountedHeap::OrThrow(CountedHeap::Allocate(n)); }
void* operator new[](std::size_t n) { return CountedHeap::OrThrow(CountedHeap::Allocate(n)); }
void* operator new(std::size_t n, std::align_val_t a) {
    return CountedHeap::OrThrow(CountedHeap::Allocate(n, a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return CountedHeap::OrThrow(CountedHeap::Allocate(n, a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return CountedHeap::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return CountedHeap::Allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedHeap::Allocate(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedHeap::Allocate(n, a);
}

void operator delete(void* p) noexcept { CountedHeap::Release(p); }
void operator delete[](void* p) noexcept { CountedHeap::Release(p); }
void operator delete(void* p, std::size_t) noexcept { CountedHeap::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedHeap::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedHeap::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedHeap::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedHeap::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedHeap::Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedHeap::Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedHeap::Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedHeap::Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedHeap::Release(p);
}
