#pragma once
// A reader-writer lock for data that many threads read at a high rate and one thread
// rewrites now and then (an ocean's fields: height queries against the frame update).
//
// A shared counter would make every reader write the same cache line, so readers on four
// cores would spend their time passing it around. Each thread counts itself in one of a
// few padded slots instead; the writer raises its flag and waits until every slot is
// empty. Readers arriving while the writer holds or wants the lock step back and wait for
// it (on its flag for up to 2 ms, then on its mutex), so a steady stream of readers never
// starves the writer.
//
// The first kOwnedSlots threads to read each own a slot (in every lock) for good: no other
// thread writes its counters, so counting out is a plain store, not a locked instruction.
// Later threads share the remaining slots and count with atomic read-modify-writes.
//
// Not recursive: a thread holding either side must not take the lock again.

#include <atomic>
#include <mutex>

namespace Zelmar {

class ReaderWriterLock {
public:
    ReaderWriterLock() = default;
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    /// Exclusive side (BasicLockable, for std::unique_lock).
    void lock() {
        lock_update();
        publish();
    }
    void unlock();
    /// The exclusive side in two steps, for an update that first works on data no reader
    /// sees: lock_update keeps other writers (and updates) out while readers go on;
    /// publish then waits for the readers and keeps them out too, as lock does. unlock
    /// ends either.
    void lock_update() { writer.lock(); }
    void publish();
    /// Shared side (for std::shared_lock).
    void lock_shared() { CountIn(ThreadSlot()); }
    void unlock_shared() { CountOut(ThreadSlot()); }

    /// The shared side for a scope, or nothing for a null lock. It keeps this thread's
    /// slot, so counting out needs no second look-up. Inline: every height query takes one.
    class SharedGuard {
    public:
        explicit SharedGuard(ReaderWriterLock* lock) : lock(lock) {
            if (!lock) return;
            slot = ThreadSlot();
            lock->CountIn(slot);
        }
        ~SharedGuard() {
            if (lock) lock->CountOut(slot);
        }
        SharedGuard(const SharedGuard&) = delete;
        SharedGuard& operator=(const SharedGuard&) = delete;

    private:
        ReaderWriterLock* lock;
        unsigned slot = 0;
    };

private:
    static constexpr unsigned kOwnedSlots = 16, kSharedSlots = 4;
    static constexpr unsigned kSlots = kOwnedSlots + kSharedSlots;
    // A thread's slot: its index, with kOwned set when the thread owns it.
    static constexpr unsigned kOwned = 0x100, kSlotIndex = kOwned - 1;
    struct alignas(64) Slot {
        std::atomic<unsigned> readers{0};
    };
    static constexpr unsigned kNoSlot = ~0u;
    // This thread's slot, chosen at its first use of any lock and kept for its lifetime.
    static unsigned ThreadSlot() {
        const unsigned slot = tSlot;
        return slot != kNoSlot ? slot : AssignSlot();
    }
    static unsigned AssignSlot();
    void CountIn(unsigned slot) {
        std::atomic<unsigned>& readers = slots[slot & kSlotIndex].readers;
        // Count in first, then look for the writer; the writer raises its flag first, then
        // looks for readers. With both in one total order, at least one of the two sees
        // the other.
        readers.fetch_add(1, std::memory_order_seq_cst);
        if (writing.load(std::memory_order_seq_cst)) WaitForWriter(readers);
    }
    void CountOut(unsigned slot) {
        std::atomic<unsigned>& readers = slots[slot & kSlotIndex].readers;
        if (slot & kOwned)
            readers.store(readers.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        else
            readers.fetch_sub(1, std::memory_order_release);
    }
    static inline thread_local unsigned tSlot = kNoSlot;
    // A reader that counted itself in while the writer holds or wants the lock: steps back,
    // waits for the writer and counts itself in again.
    void WaitForWriter(std::atomic<unsigned>& readers);

    Slot slots[kSlots];
    alignas(64) std::atomic<bool> writing{false};
    std::mutex writer; // held by the writer; readers that stepped back queue on it
};

} // namespace Zelmar
