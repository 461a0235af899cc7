#include "Core/WorkerPool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <system_error>

namespace Zelmar {

namespace {
// How long an idle worker watches for the next loop before it sleeps.
constexpr std::chrono::microseconds kWatch(200);

// The ticket: loop number (24 bits) | pieces (20 bits) | next piece (20 bits).
constexpr unsigned kPieceBits = 20;
constexpr uint64_t kPieceMask = (uint64_t(1) << kPieceBits) - 1;

static_assert(sizeof(std::atomic<unsigned>) == sizeof(int) &&
                  std::atomic<unsigned>::is_always_lock_free,
              "the pool sleeps on its words as futexes");

// Sleeps while `word` still holds `expected` (at once back if it no longer does, and now
// and then for no reason: callers look again).
void WaitWhile(std::atomic<unsigned>& word, unsigned expected) {
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}

// Wakes up to `many` of the threads sleeping on `word`.
void Wake(std::atomic<unsigned>& word, int many) {
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAKE_PRIVATE, many, nullptr,
            nullptr, 0);
}
} // namespace

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned w = 1; w < threads; ++w) {
        try {
            workers.emplace_back([this, w] { Work(w); });
        } catch (const std::system_error&) {
            break; // run with the threads there are
        }
    }
}

WorkerPool::~WorkerPool() {
    stopping.store(true, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_seq_cst);
    Wake(generation, INT_MAX);
    for (std::thread& t : workers) t.join();
}

void WorkerPool::Share(unsigned worker) {
    uint64_t t = ticket.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t piece = t & kPieceMask, pieces = (t >> kPieceBits) & kPieceMask;
        if (piece >= pieces) return;
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acquire,
                                          std::memory_order_acquire))
            continue;
        // The loop cannot change while this piece is out.
        const size_t begin = size_t(piece) * grain;
        const size_t end = count - begin < grain ? count : begin + grain;
        body(context, begin, end, worker);
        if (finished.fetch_add(1, std::memory_order_seq_cst) + 1 == pieces &&
            callerSleeping.load(std::memory_order_seq_cst))
            Wake(finished, 1);
        t = ticket.load(std::memory_order_acquire);
    }
}

void WorkerPool::Run(size_t n, size_t pieceSize, Body f, void* ctx) {
    if (n == 0) return;
    if (workers.empty()) {
        f(ctx, 0, n, 0);
        return;
    }
    size_t g = pieceSize ? pieceSize : 1;
    if ((n - 1) / g + 1 > kPieceMask) g = (n - 1) / kPieceMask + 1;
    const uint64_t pieces = (n - 1) / g + 1;
    body = f;
    context = ctx;
    count = n;
    grain = g;
    finished.store(0, std::memory_order_relaxed);
    // The new word publishes the fields above to whoever takes a piece of it.
    const uint64_t loop = ((ticket.load(std::memory_order_relaxed) >> (2 * kPieceBits)) + 1) &
                          ((uint64_t(1) << (64 - 2 * kPieceBits)) - 1);
    ticket.store((loop << (2 * kPieceBits)) | (pieces << kPieceBits), std::memory_order_release);
    // A worker counts itself a sleeper before it looks at the generation a last time, and
    // the generation moves before the sleepers are counted here (both in the one total
    // order), so no sleeper is missed. (Waking one that then wakes the next measured no
    // faster: each wake costs its waker as much.)
    generation.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) != 0) Wake(generation, INT_MAX);
    Share(0);
    // The pieces are all taken; the ones still out finish within a piece, so watch for
    // them a moment before sleeping (a loaded machine may have parked a worker).
    const auto done = [&] { return finished.load(std::memory_order_acquire) == pieces; };
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    while (!done()) {
        const unsigned seen = finished.load(std::memory_order_relaxed);
        callerSleeping.store(true, std::memory_order_seq_cst);
        if (finished.load(std::memory_order_seq_cst) == seen) WaitWhile(finished, seen);
        callerSleeping.store(false, std::memory_order_relaxed);
    }
}

void WorkerPool::Work(unsigned worker) {
    unsigned seen = 0;
    for (;;) {
        // Watch for a new loop for a moment, then sleep until one comes.
        const auto until = std::chrono::steady_clock::now() + kWatch;
        while (generation.load(std::memory_order_acquire) == seen &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        while (generation.load(std::memory_order_acquire) == seen) {
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (generation.load(std::memory_order_seq_cst) == seen) WaitWhile(generation, seen);
            sleepers.fetch_sub(1, std::memory_order_relaxed);
        }
        seen = generation.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_relaxed)) return;
        Share(worker);
    }
}

} // namespace Zelmar
