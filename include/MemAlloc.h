#pragma once
// The common heap base class and the replaceable raw-memory allocator.

#include <cstddef>
#include "ZelmarExport.h"

namespace Zelmar {

/// Base of the library's long-lived heap classes. Create with new, destroy with delete.
class ZELMAR_API MemObject {
public:
    virtual ~MemObject() = default;
};

/// Source of every raw byte buffer the library allocates (resource contents, staging
/// copies, pixel data, FFT buffers). Point sAllocator at a subclass before creating any
/// library object and leave it in place until the last one is gone.
class ZELMAR_API Allocator {
public:
    virtual ~Allocator() = default;
    /// malloc in the base; null on failure.
    virtual void* alloc(size_t bytes);
    /// free in the base; null is ignored.
    virtual void dealloc(void* p);

    static Allocator* sAllocator;        ///< The allocator in use; &sDefaultAllocator at start.
    static Allocator sDefaultAllocator;  ///< The malloc/free allocator.
};

} // namespace Zelmar
