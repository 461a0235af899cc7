#pragma once
// A reader-writer lock for data that many threads read at a high rate and one thread
// rewrites now and then (an ocean's fields: height queries against the frame update).
//
// A shared counter would make every reader write the same cache line, so readers on four
// cores would spend their time passing it around. Each thread counts itself in one of a
// few padded slots instead; the writer raises its flag and waits until every slot is
// empty. Readers arriving while the writer holds or wants the lock step back and wait for
// it, so a steady stream of readers never starves the writer.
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
    void lock();
    void unlock();
    /// Shared side (for std::shared_lock).
    void lock_shared();
    void unlock_shared();

private:
    static constexpr unsigned kSlots = 16;
    struct alignas(64) Slot {
        std::atomic<unsigned> readers{0};
    };
    static unsigned ThreadSlot();

    Slot slots[kSlots];
    alignas(64) std::atomic<bool> writing{false};
    std::mutex writer; // held by the writer; readers that stepped back queue on it
};

} // namespace Zelmar
