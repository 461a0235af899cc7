#pragma once
// A few threads that share the pieces of one loop with the calling thread. Run returns
// only when every piece is done, so the caller sees all the workers' writes and nothing
// runs between calls. Made for per-frame loops: Run allocates nothing, and idle workers
// keep watching for the next loop for a moment before they go to sleep, because the loops
// of one frame follow each other within microseconds; the caller likewise watches for the
// last pieces to finish rather than sleeping on them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Zelmar {

class WorkerPool {
public:
    /// body(context, begin, end, worker): one piece [begin, end) on worker `worker`
    /// (0 is the calling thread, workers are below Threads()).
    using Body = void (*)(void* context, size_t begin, size_t end, unsigned worker);

    /// `threads` counts the calling thread: 1 starts none. Threads that cannot be started
    /// are left out (Threads() says how many there are).
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Threads() const { return unsigned(workers.size()) + 1; }

    /// Runs body over [0, count) in pieces of `grain` (at least 1) and returns when all
    /// are done. One Run at a time: not to be called from two threads at once, nor from
    /// inside a body.
    void Run(size_t count, size_t grain, Body body, void* context);

private:
    void Work(unsigned worker);
    void Share(unsigned worker);

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, finished;
    unsigned sleepers = 0;      // workers waiting on `wake`, under the mutex
    bool callerWaiting = false; // Run waiting on `finished`, under the mutex
    // The loop in progress; written by Run before it publishes a new generation.
    Body body = nullptr;
    void* context = nullptr;
    size_t count = 0, grain = 1;
    std::atomic<size_t> next{0};
    std::atomic<unsigned> generation{0};
    std::atomic<unsigned> busy{0}; // workers still on the current loop
    std::atomic<bool> stopping{false};
};

} // namespace Zelmar
