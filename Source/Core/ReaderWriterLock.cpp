#include "Core/ReaderWriterLock.h"

#include <thread>

namespace Zelmar {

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
        // Wait for the writer to finish without spinning.
        { std::lock_guard<std::mutex> wait(writer); }
        readers.fetch_add(1, std::memory_order_seq_cst);
    } while (writing.load(std::memory_order_seq_cst));
}

void ReaderWriterLock::lock() {
    writer.lock();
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
