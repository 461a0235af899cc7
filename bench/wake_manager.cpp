// WakeManager::Update against the number of live disturbances, and the circular-wave
// height query against the number of rings, each beside its floor:
//   Update    — the ageing pass alone (one virtual Update per disturbance), which any
//               design has to make; the rest is sorting, culling, LOD passes and copies.
//   GetHeight — one distance per ring, the least any query over all rings must compute.
// Heap allocations per Update are counted (they should be 0 once the lists have grown).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "Camera.h"
#include "Environment.h"
#include "Core/Configuration.h"
#include "Support/CountingNew.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WakeSources.h"
#include "Wakes/WaterDisturbance.h"

using namespace Zelmar;

namespace {

class BenchManager : public WakeManager {
public:
    BenchManager(int propWashLimit) : WakeManager(nullptr, 1) {
        SetLimits(25, 25, propWashLimit, 5);
    }
};

// A ship without an ocean, placed by hand.
class BenchShip : public WakeGenerator {
public:
    BenchShip() : WakeGenerator(WakeGeneratorParameters()) {}
    using WakeGenerator::SetEnvironment;
    using WakeGenerator::SetSegmentCounter;
    using WakeGenerator::SetState;
};

std::unique_ptr<Camera> MakeCamera(double halfSize) {
    auto camera = std::make_unique<Camera>(FLAT_Z_UP);
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double s = 1.0 / halfSize;
    const double projection[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    camera->SetCameraMatrix(view);
    camera->SetProjectionMatrix(projection);
    return camera;
}

// A harbour of ships, 100 disturbances each: 40 wash segments, 40 stern waves and 20
// rings, spread over a 2 km square around the camera so that some are culled.
struct Scene {
    // The ships' ocean environment: wash segments read its maximum wave height.
    Environment environment;
    std::vector<std::unique_ptr<BenchShip>> ships;
    std::unique_ptr<BenchManager> manager;
    std::unique_ptr<Camera> camera = MakeCamera(600);

    Scene(int disturbances, int propWashLimit) : manager(new BenchManager(propWashLimit)) {
        environment.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
        environment.SimulateSeaState(4, 0);
        const int count = std::max(1, disturbances / 100);
        for (int i = 0; i < count; ++i) {
            ships.emplace_back(new BenchShip());
            BenchShip& ship = *ships.back();
            ship.SetEnvironment(&environment);
            const double x0 = -1000 + 2000.0 * ((i * 37) % 101) / 101.0;
            const double y0 = -1000 + 2000.0 * ((i * 61) % 103) / 103.0;
            for (int s = 0; s < 40; ++s) {
                const Vector3 p(x0 + 10 * s, y0, 0);
                ship.SetState(p, p, 8, 10.0 * s);
                manager->AddPropWash(s, p, Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
                manager->AddKelvinWake(8, p + Vector3(0, 5, 0), 0, 1.0 / 3, &ship);
                if (s % 2 == 0) manager->AddCircularWave(6, p + Vector3(0, -5, 0), 0, 20, 0.5, &ship);
            }
            ship.SetSegmentCounter(40);
            const Vector3 bow(x0 + 400, y0, 0);
            ship.SetState(bow, bow, 8, 400);
        }
    }
};

void BM_WakeUpdate(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)));
    // Time stands still so that nothing dies and the scene stays the same size.
    scene.manager->Update(1, scene.camera.get());
    scene.manager->Update(1, scene.camera.get());
    const long before = ZelmarTest::GlobalNewCount();
    for (auto _ : state) {
        scene.manager->Update(1, scene.camera.get());
        benchmark::ClobberMemory();
    }
    state.counters["allocs/update"] =
        double(ZelmarTest::GlobalNewCount() - before) / double(state.iterations());
    state.counters["live"] = double(scene.manager->GetNumDisturbances());
}

void BM_AgeOnly(benchmark::State& state) {
    Scene scene(int(state.range(0)), int(state.range(1)));
    const std::vector<WaterDisturbance*>& all = scene.manager->GetDisturbances();
    for (auto _ : state) {
        int alive = 0;
        for (WaterDisturbance* d : all) alive += d->Update(1, 1);
        benchmark::DoNotOptimize(alive);
    }
}

void UpdateArgs(benchmark::internal::Benchmark* b) {
    // Limits: 0 (the plain manager: every visible segment triggers the LOD passes), 25
    // (the OpenGL default) and one no scene reaches (a single pass).
    for (int n : {100, 1000, 10000})
        for (int limit : {0, 25, 1000000}) b->Args({n, limit});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_AgeOnly)->Apply(UpdateArgs);
BENCHMARK(BM_WakeUpdate)->Apply(UpdateArgs);

struct Rings {
    std::unique_ptr<BenchManager> manager{new BenchManager(25)};
    std::vector<Vector3> centres;
    std::vector<Vector3> probes;

    explicit Rings(int count) {
        for (int i = 0; i < count; ++i) {
            const Vector3 c(-500 + (i * 37) % 1000, -500 + (i * 53) % 1000, 0);
            centres.push_back(c);
            manager->AddCircularWave(10, c, 0, 10 + i % 50, 0.5, nullptr);
        }
        manager->Update(2, nullptr);
        for (int i = 0; i < 64; ++i) probes.emplace_back(-500 + 16 * i, 300 - 9 * i, 0);
    }
};

void BM_GetHeight(benchmark::State& state) {
    Rings rings(int(state.range(0)));
    size_t i = 0;
    Vector3 normal;
    for (auto _ : state) {
        const float h = rings.manager->GetCircularWaveHeight(rings.probes[i++ & 63],
                                                              Matrix3::Identity, normal);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(normal);
    }
}

void BM_RingDistances(benchmark::State& state) {
    Rings rings(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const Vector3& p = rings.probes[i++ & 63];
        double sum = 0;
        for (const Vector3& c : rings.centres) sum += std::sqrt((p - c).SquaredLength());
        benchmark::DoNotOptimize(sum);
    }
}

void RingArgs(benchmark::internal::Benchmark* b) {
    for (int n : {1, 10, 100, 1000}) b->Arg(n);
    b->Unit(benchmark::kNanosecond);
}

BENCHMARK(BM_RingDistances)->Apply(RingArgs);
BENCHMARK(BM_GetHeight)->Apply(RingArgs);

// Prints the usual table, then each figure as a multiple of its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        PrintRatios("live/limit", "Update (us)", "BM_WakeUpdate", "ageing only", "BM_AgeOnly");
        PrintRatios("rings", "GetHeight (ns)", "BM_GetHeight", "distances", "BM_RingDistances");
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
