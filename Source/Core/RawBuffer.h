#pragma once
// Owner of one raw byte buffer from Allocator::sAllocator. It remembers the allocator it
// came from, so the buffer always returns to the allocator that made it.

#include <cstddef>
#include <utility>

#include "MemAlloc.h"

namespace Zelmar {

template <class T = unsigned char>
class RawBuffer {
public:
    RawBuffer() = default;
    ~RawBuffer() { Reset(); }
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;
    RawBuffer(RawBuffer&& o) noexcept { Swap(o); }
    RawBuffer& operator=(RawBuffer&& o) noexcept {
        if (this != &o) { Reset(); Swap(o); }
        return *this;
    }

    /// Allocates room for `count` elements (contents undefined); false on failure or when
    /// the byte count would overflow.
    bool Allocate(size_t count) {
        Reset();
        if (count == 0 || count > static_cast<size_t>(-1) / sizeof(T)) return false;
        owner = Allocator::sAllocator;
        ptr = static_cast<T*>(owner->alloc(count * sizeof(T)));
        if (!ptr) { owner = nullptr; return false; }
        n = count;
        return true;
    }
    void Reset() {
        if (ptr) owner->dealloc(ptr);
        ptr = nullptr;
        owner = nullptr;
        n = 0;
    }
    /// Gives up ownership; the caller returns the pointer to the allocator.
    T* Release() {
        T* p = ptr;
        ptr = nullptr;
        owner = nullptr;
        n = 0;
        return p;
    }

    T* Get() const { return ptr; }
    size_t Count() const { return n; }
    T& operator[](size_t i) const { return ptr[i]; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    void Swap(RawBuffer& o) {
        std::swap(ptr, o.ptr);
        std::swap(owner, o.owner);
        std::swap(n, o.n);
    }

    T* ptr = nullptr;
    Allocator* owner = nullptr;
    size_t n = 0;
};

} // namespace Zelmar
