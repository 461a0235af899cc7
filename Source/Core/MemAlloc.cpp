#include "MemAlloc.h"

#include <cstdlib>

namespace Zelmar {

Allocator Allocator::sDefaultAllocator;
Allocator* Allocator::sAllocator = &Allocator::sDefaultAllocator;

void* Allocator::alloc(size_t bytes) { return std::malloc(bytes); }

void Allocator::dealloc(void* p) { std::free(p); }

} // namespace Zelmar
