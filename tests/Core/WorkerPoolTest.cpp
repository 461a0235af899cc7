// The back end's thread pool: every piece of a loop runs once, on a thread the pool
// names, and Run returns only when all are done, whether the workers were watching or
// asleep, and however late a worker comes to a loop that has moved on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Core/WorkerPool.h"

namespace Zelmar {
namespace {

using namespace std::chrono_literals;

// What the pieces of one loop did: how often each index was run, and by which worker.
struct Visits {
    explicit Visits(size_t count, size_t grain) : times(count), grain(grain) {}
    std::vector<std::atomic<unsigned>> times;
    size_t grain;
    std::atomic<unsigned> badWorker{0}, badPiece{0};
    unsigned threads = 1;

    static void Body(void* self, size_t begin, size_t end, unsigned worker) {
        Visits& v = *static_cast<Visits*>(self);
        if (worker >= v.threads) v.badWorker.fetch_add(1);
        if (begin >= end || end > v.times.size() || end - begin > v.grain || begin % v.grain != 0)
            v.badPiece.fetch_add(1);
        for (size_t i = begin; i < end && i < v.times.size(); ++i) v.times[i].fetch_add(1);
    }

    // Indices not run exactly once.
    size_t Wrong() const {
        size_t wrong = 0;
        for (const auto& t : times) wrong += t.load() != 1;
        return wrong;
    }
};

TEST(WorkerPool, EveryIndexRunsOnceOnAThreadOfThePool) {
    struct Case {
        unsigned threads;
        size_t count, grain, expectedGrain;
    };
    const Case cases[] = {
        {1, 10, 3, 10},     // the calling thread alone: the loop as one piece
        {2, 1, 1, 1},       // fewer pieces than threads
        {4, 1000, 1, 1},    // many small pieces
        {4, 1001, 64, 64},  // a short last piece
        {4, 5, 100, 100},   // one piece larger than the loop
        {4, 7, 0, 1},       // grain 0 means 1
        {8, 300, 7, 7},     // more threads than the machine may have cores
        // Over a million pieces: the pieces grow so that there are at most that many.
        {3, 3000000, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " items, grain "
                                        << c.grain);
        WorkerPool pool(c.threads);
        ASSERT_GE(pool.Threads(), 1u);
        ASSERT_LE(pool.Threads(), c.threads);
        Visits v(c.count, c.expectedGrain);
        v.threads = pool.Threads();
        pool.Run(c.count, c.grain, &Visits::Body, &v);
        EXPECT_EQ(v.Wrong(), 0u);
        EXPECT_EQ(v.badWorker.load(), 0u);
        EXPECT_EQ(v.badPiece.load(), 0u);
    }
}

TEST(WorkerPool, AnEmptyLoopRunsNothing) {
    WorkerPool pool(4);
    Visits v(0, 1);
    v.threads = pool.Threads();
    pool.Run(0, 1, &Visits::Body, &v);
    EXPECT_EQ(v.badPiece.load(), 0u);
}

// Loops far enough apart that the workers have gone to sleep, and one piece slow enough
// that the caller goes to sleep waiting for it: the pool wakes both, and what the pieces
// wrote (plainly, no atomics) is there when Run returns.
TEST(WorkerPool, WakesSleepingWorkersAndWaitsForASlowPiece) {
    WorkerPool pool(4);
    struct Loop {
        std::vector<int> written;
        static void Body(void* self, size_t begin, size_t end, unsigned) {
            Loop& l = *static_cast<Loop*>(self);
            if (begin == 0) std::this_thread::sleep_for(3ms);
            for (size_t i = begin; i < end; ++i) l.written[i] = int(i) + 1;
        }
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(5ms);
        Loop loop;
        loop.written.assign(64, 0);
        pool.Run(loop.written.size(), 4, &Loop::Body, &loop);
        size_t wrong = 0;
        for (size_t i = 0; i < loop.written.size(); ++i) wrong += loop.written[i] != int(i) + 1;
        EXPECT_EQ(wrong, 0u);
    }
}

// Many short loops back to back, each on a context of its own that dies with it: a worker
// that is late for one loop must not run a piece of it once the next has begun (it would
// count into the wrong loop's visits, or into one that is gone).
TEST(WorkerPool, LoopsBackToBackKeepTheirPiecesApart) {
    WorkerPool pool(4);
    size_t wrong = 0, badPieces = 0;
    for (int round = 0; round < 20000; ++round) {
        const size_t count = 1 + size_t(round % 13);
        Visits v(count, 1);
        v.threads = pool.Threads();
        pool.Run(count, 1, &Visits::Body, &v);
        wrong += v.Wrong();
        badPieces += v.badPiece.load() + v.badWorker.load();
        // Now and then a pause long enough for the workers to sleep.
        if (round % 2000 == 0) std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(badPieces, 0u);
}

} // namespace
} // namespace Zelmar
