#include "Core/WorkerPool.h"

#include <chrono>
#include <system_error>

namespace Zelmar {

namespace {
// How long an idle worker watches for the next loop before it sleeps.
constexpr std::chrono::microseconds kWatch(200);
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
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true, std::memory_order_release);
        generation.fetch_add(1, std::memory_order_release);
        wake.notify_all();
    }
    for (std::thread& t : workers) t.join();
}

void WorkerPool::Share(unsigned worker) {
    for (;;) {
        const size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
        if (begin >= count) return;
        const size_t end = count - begin < grain ? count : begin + grain;
        body(context, begin, end, worker);
    }
}

void WorkerPool::Run(size_t n, size_t pieceSize, Body f, void* ctx) {
    if (n == 0) return;
    if (workers.empty()) {
        f(ctx, 0, n, 0);
        return;
    }
    // The loop's fields are published by the release of the new generation; watching
    // workers pick it up without the mutex, sleeping ones are woken under it.
    body = f;
    context = ctx;
    count = n;
    grain = pieceSize ? pieceSize : 1;
    next.store(0, std::memory_order_relaxed);
    busy.store(unsigned(workers.size()), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex);
        generation.fetch_add(1, std::memory_order_release);
        if (sleepers) wake.notify_all();
    }
    Share(0);
    // The pieces are all taken; the workers still on theirs finish within a piece, so
    // watch for them a moment before sleeping (a loaded machine may have parked one).
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (busy.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    if (busy.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex);
        callerWaiting = true;
        finished.wait(lock, [this] { return busy.load(std::memory_order_acquire) == 0; });
        callerWaiting = false;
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
        if (generation.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex);
            ++sleepers;
            wake.wait(lock, [&] { return generation.load(std::memory_order_acquire) != seen; });
            --sleepers;
        }
        seen = generation.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) return;
        Share(worker);
        if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            if (callerWaiting) finished.notify_one();
        }
    }
}

} // namespace Zelmar
