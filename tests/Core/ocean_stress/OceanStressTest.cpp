// Height queries from four threads while the main thread advances the sea and its wakes
// and sails two ships through it, and a render thread draws.
// scripts/test.d/tsan.sh runs this program under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "Core/OceanTestSupport.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"

namespace {

using namespace Zelmar;
using namespace ZelmarTest;

struct QueryStats {
    std::atomic<long> heights{0}, intersections{0}, failures{0};
};

void QueryLoop(Ocean& ocean, std::atomic<bool>& stop, int seed, QueryStats& out) {
    unsigned s = unsigned(seed) * 2654435761u + 1;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);
    };
    while (!stop.load(std::memory_order_acquire)) {
        const Vector3 p(next() * 600 - 300, 40, next() * 600 - 300);
        float h = 0;
        Vector3 n, hit;
        const bool wakes = (s & 1) != 0;
        if (ocean.GetHeight(p, Vector3(0, -1, 0), h, n, true, wakes, true, true, &hit) &&
            std::isfinite(h) && std::fabs(n.Length() - 1.0) < 1e-6) {
            ++out.heights;
        } else {
            ++out.failures;
        }
        if (ocean.GetIntersection(p, Vector3(0.2, -1, 0.1), hit) && std::fabs(hit.y) < 1e-6)
            ++out.intersections;
        else
            ++out.failures;
    }
}

TEST(OceanStress, QueriesWhileTheSeaAdvances) {
    SimWorld w(FLAT_Y_UP, SIMULATION_ONLY, 32);
    w.env.SimulateSeaState(6, 0.3);
    std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false, QUALITY_LOW));
    ASSERT_TRUE(ocean);
    ocean->UpdateSimulation(0.0);

    WakeGeneratorParameters shipParameters;
    shipParameters.sprays = true;
    shipParameters.numWakeSprays = 2;
    WakeGenerator ferry(ocean.get(), shipParameters), tug(ocean.get(), shipParameters);

    std::atomic<bool> stop{false};
    QueryStats stats[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(QueryLoop, std::ref(*ocean), std::ref(stop), i, std::ref(stats[i]));

    // A render thread draws whatever frame the main thread last simulated.
    std::atomic<double> frameTime{0.0};
    std::atomic<long> draws{0};
    std::thread render([&] {
        while (!stop.load(std::memory_order_acquire)) {
            ocean->Draw(frameTime.load());
            ++draws;
            std::this_thread::yield();
        }
    });

    // At least 60 frames, and long enough that every thread queried across many of them
    // and the render thread drew (on a busy machine it may not have started by frame 60).
    auto fewQueries = [&stats, &draws] {
        if (draws.load() == 0) return true;
        for (const QueryStats& s : stats)
            if (s.heights.load() < 3000) return true;
        return false;
    };
    double t = 0;
    for (int frame = 0; frame < 60 || (fewQueries() && frame < 100000); ++frame) {
        t += 1.0 / 30;
        if (frame % 10 == 0) {
            // The wake manager is only touched under the ocean's lock.
            ocean->Lock();
            ocean->GetWakeManager()->AddCircularWave(4.0, Vector3(frame * 3.0, 0, -20), t, 1.0,
                                                     0.0, nullptr);
            ocean->Unlock();
        }
        // The ships change the wake manager's lists (under the ocean's lock) while the
        // queries walk them; the ferry also drops its wakes, rings included, now and then.
        ferry.Update(Vector3(-250 + 150 * t, 0, 30), Vector3(1, 0, 0), 150, t);
        tug.Update(Vector3(40, 0, -250 + 100 * t), Vector3(0, 0, 1), 100, t);
        if (frame % 7 == 3) {
            ocean->Lock();
            ocean->GetWakeManager()->AddCircularWave(5.0, ferry.GetPosition(), t, 2.0, 0.0,
                                                     &ferry);
            ocean->Unlock();
        }
        if (frame % 15 == 14) ferry.ClearWakes();
        ocean->UpdateSimulation(t);
        frameTime = t;
        ocean->Draw(t);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& th : threads) th.join();
    render.join();
    EXPECT_GT(draws, 0);

    EXPECT_GE(tug.GetSegmentCounter(), 4);
    EXPECT_GE(ferry.GetSegmentCounter(), 4);
    for (const QueryStats& s : stats) {
        EXPECT_GT(s.heights, 0);
        EXPECT_GT(s.intersections, 0);
        EXPECT_EQ(s.failures, 0);
    }
}

// More reading threads than the lock has slots of their own (sixteen): the later ones share
// slots, counting with atomic updates beside the owners' plain stores. A count lost between
// them would let the update run under a query (ThreadSanitizer reports it) or leave it waiting
// for a reader that is gone (the test hangs).
TEST(OceanStress, MoreQueryThreadsThanOwnedSlots) {
    SimWorld w(FLAT_Y_UP, SIMULATION_ONLY, 32);
    w.env.SimulateSeaState(6, 0.3);
    std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false, QUALITY_LOW));
    ASSERT_TRUE(ocean);
    ocean->UpdateSimulation(0.0);

    const int kThreads = 24;
    std::atomic<bool> stop{false};
    std::vector<QueryStats> stats(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(QueryLoop, std::ref(*ocean), std::ref(stop), 100 + i,
                             std::ref(stats[size_t(i)]));
    auto idle = [&stats] {
        for (const QueryStats& s : stats)
            if (s.heights.load() < 200) return true;
        return false;
    };
    double t = 0;
    for (int frame = 0; frame < 40 || (idle() && frame < 100000); ++frame) {
        ocean->UpdateSimulation(t += 1.0 / 30);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& th : threads) th.join();
    for (const QueryStats& s : stats) {
        EXPECT_GE(s.heights, 200);
        EXPECT_EQ(s.failures, 0);
    }
}

} // namespace
