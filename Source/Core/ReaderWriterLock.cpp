#include "Core/ReaderWriterLock.h"

#include <thread>

namespace Zelmar {

unsigned ReaderWriterLock::ThreadSlot() {
    static std::atomic<unsigned> next{0};
    thread_local const unsigned slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return slot;
}

void ReaderWriterLock::lock_shared() {
    std::atomic<unsigned>& readers = slots[ThreadSlot()].readers;
    for (;;) {
        // Count in first, then look for the writer; the writer raises its flag first, then
        // looks for readers. With both in one total order, at least one of the two sees
        // the other.
        readers.fetch_add(1, std::memory_order_seq_cst);
        if (!writing.load(std::memory_order_seq_cst)) return;
        readers.fetch_sub(1, std::memory_order_release);
        // Wait for the writer to finish without spinning.
        std::lock_guard<std::mutex> wait(writer);
    }
}

void ReaderWriterLock::unlock_shared() {
    slots[ThreadSlot()].readers.fetch_sub(1, std::memory_order_release);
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
