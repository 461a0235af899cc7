// The leak check of the sanitizer suite must survive a loaded module's thread-local block
// that sits 16 bytes past a page boundary: the address sanitizer's runtime mistakes such a
// block for one with an old C library's header in front and scans garbage bounds unless
// the suite's options turn that guess off. GL drivers load such modules, and where their
// blocks land depends on everything allocated before, so the test places one there itself.

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<char* (*)()>(dlsym(module, "TouchThreadLocal"));
    if (!touch) {
        std::fprintf(stderr, "no TouchThreadLocal in %s\n", argv[1]);
        return 2;
    }
    // Blocks of the thread-local's size class until the next one starts a page: the
    // allocator hands out 32-byte chunks in address order, user memory 16 bytes in.
    std::vector<void*> held;
    held.reserve(1 << 16);
    while (held.size() < held.capacity()) {
        void* p = std::malloc(16);
        held.push_back(p);
        if (reinterpret_cast<std::uintptr_t>(p) % 4096 == 4096 - 32 + 16) break;
    }
    const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(touch());
    if (block % 4096 != 16) {
        std::fprintf(stderr, "the thread-local block landed at %#lx, not 16 bytes past a page\n",
                     static_cast<unsigned long>(block));
        return 1;
    }
    __lsan_do_leak_check();
    for (void* p : held) std::free(p);
    std::printf("leak check done with a thread-local block at %#lx\n",
                static_cast<unsigned long>(block));
    dlclose(module);
    return 0;
}
