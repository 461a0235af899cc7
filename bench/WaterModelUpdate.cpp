// The water model's per-frame update (spectrum evolution, inverse transforms, the per-cell
// pass) against its floor: the bare FFTW transforms of the same size and count, run in the
// same process with the same planner flags. Also counts heap allocations per frame after
// the first.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "MemAlloc.h"
#include "ResourceLoader.h"
#include "Support/CountingNew.h"
#include "Utils.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;

// ---- Allocation counting: the global operator new (replaced by Support/CountingNew.h) and
// the library's raw allocator.

namespace {

class CountingAllocator : public Allocator {
public:
    void* alloc(size_t bytes) override {
        count.fetch_add(1, std::memory_order_relaxed);
        return Allocator::alloc(bytes);
    }
    std::atomic<long> count{0};
};

CountingAllocator gAllocator;

long Allocations() { return ZelmarTest::GlobalNewCount() + gAllocator.count.load(); }

// Choppiness off and exact normals off: 1 transform; choppiness on: 3; both: 5.
void ConfigureTransforms(int transforms) {
    Configuration::Set("fft-enable-choppiness", transforms >= 3 ? "yes" : "no");
    Configuration::Set("fft-exact-normals", transforms == 5 ? "yes" : "no");
}

void Update(benchmark::State& state, int n, int transforms) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR "/");
    Environment env;
    env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
    const std::string dim = std::to_string(n);
    Configuration::Set("fft-grid-dimension-x", dim.c_str());
    Configuration::Set("fft-grid-dimension-y", dim.c_str());
    Configuration::Set("fft-cpu-planning", "measure");
    // The floor is FFTW on the CPU; compare like with like.
    Configuration::Set("fft-force-cpu", "yes");
    ConfigureTransforms(transforms);
    env.SimulateSeaState(6.0, 0.3);

    FFTWaterModel model(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    if (!model.Initialize(params, nullptr) || model.GetFFT() == nullptr) {
        state.SkipWithError("water model failed to initialise");
        return;
    }
    const Camera* camera = env.GetDefaultCamera();
    double t = 1.0;
    // The first frame builds the spectrum; later frames only evolve and transform it.
    model.UpdateSimulation(t, camera);
    const long before = Allocations();
    for (auto _ : state) {
        t += 1.0 / 60.0;
        if (!model.UpdateSimulation(t, camera)) {
            state.SkipWithError("update failed");
            return;
        }
        benchmark::DoNotOptimize(model.GetDisplacementBuffer());
    }
    const long frames = static_cast<long>(state.iterations());
    state.counters["allocs_per_frame"] =
        frames > 0 ? double(Allocations() - before) / double(frames) : 0.0;
}

// The same transforms the CPU back end runs: double-precision complex n × n, out of place,
// input overwritable, planned by measurement. Fresh input for every frame (outside the
// timing), so no frame transforms the previous frame's scratch.
void Floor(benchmark::State& state, int n, int transforms) {
    const size_t cells = size_t(n) * size_t(n);
    std::vector<fftw_complex*> inputs(transforms);
    for (auto& in : inputs) in = fftw_alloc_complex(cells);
    fftw_complex* out = fftw_alloc_complex(cells);
    fftw_complex* pristine = fftw_alloc_complex(cells);
    fftw_plan plan = fftw_plan_dft_2d(n, n, inputs[0], out, FFTW_BACKWARD,
                                      FFTW_MEASURE | FFTW_DESTROY_INPUT);
    std::mt19937 rng(7);
    std::normal_distribution<double> normal;
    for (size_t i = 0; i < cells; ++i) {
        pristine[i][0] = normal(rng);
        pristine[i][1] = normal(rng);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (auto* in : inputs)
            for (size_t i = 0; i < cells; ++i) {
                in[i][0] = pristine[i][0];
                in[i][1] = pristine[i][1];
            }
        state.ResumeTiming();
        for (auto* in : inputs) fftw_execute_dft(plan, in, out);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftw_destroy_plan(plan);
    for (auto* in : inputs) fftw_free(in);
    fftw_free(out);
    fftw_free(pristine);
}

std::string Key(const char* what, int n, int transforms) {
    return std::string(what) + "/" + std::to_string(n) + "/" + std::to_string(transforms);
}

// Console output as usual, then the update beside its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
public:
    using FloorReporter::FloorReporter;

private:
    void PrintFloors() override {
        std::printf("\n%-6s %10s %14s %14s %8s\n", "grid", "transforms", "update ms",
                    "bare FFTW ms", "ratio");
        for (int n : {128, 256, 512})
            for (int t : {1, 3, 5}) {
                const Run* u = Find(Key("Update", n, t));
                const Run* f = Find(Key("Floor", n, t));
                if (!u || !f) continue;
                const double update = Milliseconds(*u), floor = Milliseconds(*f);
                std::printf("%4d^2 %10d %14.3f %14.3f %8.2f\n", n, t, update, floor,
                            update / floor);
            }
        std::printf("Goals: ratio <= 1.5 at 256^2 with 5 transforms; 256^2 with 3 transforms "
                    "under 1.4 ms.\n");
    }

    static double Milliseconds(const Run& r) {
        return r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
    }
};

} // namespace

static void Quiet(const char*) {}

int main(int argc, char** argv) {
    Allocator::sAllocator = &gAllocator;
    Utils::SetDebugMsgCB(Quiet);
    for (int n : {128, 256, 512})
        for (int t : {1, 3, 5}) {
            benchmark::RegisterBenchmark(Key("Floor", n, t).c_str(),
                                         [n, t](benchmark::State& s) { Floor(s, n, t); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Key("Update", n, t).c_str(),
                                         [n, t](benchmark::State& s) { Update(s, n, t); })
                ->Unit(benchmark::kMillisecond);
        }
    RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    const int result = ZelmarBench::RunBenchmarks(argc, argv, reporter);
    Utils::SetDebugMsgCB(nullptr);
    Allocator::sAllocator = &Allocator::sDefaultAllocator;
    return result;
}
