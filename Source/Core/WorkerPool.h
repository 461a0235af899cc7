#pragma once
// A few threads that share the pieces of one loop with the calling thread. Run returns
// only when every piece is done, so the caller sees all the workers' writes and nothing
// runs between calls. Made for per-frame loops: Run allocates nothing, and idle workers
// keep watching for the next loop for a moment before they go to sleep, because the loops
// of one frame follow each other within microseconds; the caller likewise watches for the
// last pieces to finish rather than sleeping on them. A Run waits for its pieces only,
// not for every worker: one slow to wake (tens of microseconds on a virtual machine)
// leaves its share to the others.

#include <atomic>
#include <cstddef>
#include <cstdint>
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

    /// Runs body over [0, count) in pieces of `grain` (at least 1; more when the loop
    /// would have over a million pieces; on one thread the loop is one piece) and returns
    /// when all are done. One Run at a time: not to be called from two threads at once,
    /// nor from inside a body.
    void Run(size_t count, size_t grain, Body body, void* context);

private:
    void Work(unsigned worker);
    void Share(unsigned worker);

    std::vector<std::thread> workers;
    // The loop in progress; written by Run only while no piece of a loop is out.
    Body body = nullptr;
    void* context = nullptr;
    size_t count = 0, grain = 1;
    // The loop's number, its pieces and the next piece to take, in one word: a piece is
    // taken by moving the word on, which a worker holding an old loop's word cannot do.
    std::atomic<uint64_t> ticket{0};
    // Sleepers wait on these words themselves (futexes), so one call wakes them all and
    // none takes a lock on its way out of the wait.
    std::atomic<unsigned> generation{0}; // moves with every loop; idle workers watch it
    std::atomic<unsigned> finished{0};   // pieces of the current loop done
    std::atomic<unsigned> sleepers{0};
    std::atomic<bool> callerSleeping{false};
    std::atomic<bool> stopping{false};
};

} // namespace Zelmar
