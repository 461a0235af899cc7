#include "Core/ReaderWriterLock.h"

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Zelmar {

namespace {

// How long a reader waits on the writer's flag before it sleeps on the writer's mutex.
constexpr std::chrono::microseconds kSpinLimit{2000};

// A short pause in a wait on another core's store. The yield hands the core over when
// another thread waits for it (with more threads than cores, the writer itself): it
// returns at once otherwise, and the reader stays where its caches are.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 16; ++i) _mm_pause();
#endif
    std::this_thread::yield();
}

} // namespace

unsigned ReaderWriterLock::AssignSlot() {
    // 64 bits: the count of threads never wraps round to an owned slot again.
    static std::atomic<unsigned long long> next{0};
    const unsigned long long n = next.fetch_add(1, std::memory_order_relaxed);
    tSlot = n < kOwnedSlots ? unsigned(n) | kOwned
                            : kOwnedSlots + unsigned((n - kOwnedSlots) % kSharedSlots);
    return tSlot;
}

void ReaderWriterLock::WaitForWriter(std::atomic<unsigned>& readers) {
    do {
        readers.fetch_sub(1, std::memory_order_release);
        // A frame's update holds the lock for well under a frame: wait on the flag first.
        // A reader that sleeps instead wakes on whichever core is free, its caches cold
        // (measured: a 0.33 ms hold each frame cost a query thread 9 % sleeping, 3 %
        // spinning). Writers that take longer are waited for on their mutex.
        const auto giveUp = std::chrono::steady_clock::now() + kSpinLimit;
        while (writing.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < giveUp)
            Pause();
        if (writing.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> wait(writer);
        }
        readers.fetch_add(1, std::memory_order_seq_cst);
    } while (writing.load(std::memory_order_seq_cst));
}

void ReaderWriterLock::publish() {
    writing.store(true, std::memory_order_seq_cst);
    for (Slot& s : slots) {
        // Readers hold the lock for a query: a short wait.
        while (s.readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    }
}

void ReaderWriterLock::unlock() {
    writing.store(false, std::memory_order_release);
    writer.unlock();
}

} // namespace Zelmar
