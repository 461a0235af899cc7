// The water model's per-frame update (spectrum evolution, inverse transforms, the per-cell
// pass) against its floor: the bare FFTW transforms of the same size and count, run in the
// same process with the same planner flags: single-precision half-spectrum
// complex-to-real transforms for the default back end, full double complex ones for
// "fft-cpu-precision" = "double". Also the update on four threads against one, the heap
// allocations per frame after the first, and the bytes a model holds per cell.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <map>
#include <mutex>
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
        void* p = Allocator::alloc(bytes);
        if (p) {
            std::lock_guard<std::mutex> lock(mutex);
            sizes[p] = bytes;
            live += bytes;
        }
        return p;
    }
    void dealloc(void* p) override {
        if (p) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = sizes.find(p);
            if (it != sizes.end()) {
                live -= it->second;
                sizes.erase(it);
            }
        }
        Allocator::dealloc(p);
    }
    size_t Live() {
        std::lock_guard<std::mutex> lock(mutex);
        return live;
    }
    std::atomic<long> count{0};

private:
    std::mutex mutex;
    std::map<void*, size_t> sizes;
    size_t live = 0;
};

CountingAllocator gAllocator;

long Allocations() { return ZelmarTest::GlobalNewCount() + gAllocator.count.load(); }

// Choppiness off and exact normals off: 1 transform; choppiness on: 3; both: 5.
void ConfigureTransforms(int transforms) {
    Configuration::Set("fft-enable-choppiness", transforms >= 3 ? "yes" : "no");
    Configuration::Set("fft-exact-normals", transforms == 5 ? "yes" : "no");
}

const char* Precision(bool single) { return single ? "single" : "double"; }

void Update(benchmark::State& state, int n, int transforms, bool single, int threads) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR "/");
    Environment env;
    env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
    const std::string dim = std::to_string(n), workers = std::to_string(threads);
    Configuration::Set("fft-grid-dimension-x", dim.c_str());
    Configuration::Set("fft-grid-dimension-y", dim.c_str());
    Configuration::Set("fft-cpu-planning", "measure");
    Configuration::Set("fft-cpu-precision", Precision(single));
    Configuration::Set("fft-cpu-threads", workers.c_str());
    // The floor is FFTW on the CPU; compare like with like.
    Configuration::Set("fft-force-cpu", "yes");
    ConfigureTransforms(transforms);
    env.SimulateSeaState(6.0, 0.3);

    const size_t liveBefore = gAllocator.Live();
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
    state.counters["bytes_per_cell"] =
        double(gAllocator.Live() - liveBefore) / (double(n) * double(n));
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

// The same transforms the double-precision back end runs: double complex n × n, out of
// place, input overwritable, planned by measurement. Fresh input for every frame (outside
// the timing), so no frame transforms the previous frame's scratch.
void FloorDouble(benchmark::State& state, int n, int transforms) {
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

// The single-precision floor: half-spectrum complex-to-real n × n transforms, planned by
// measurement, each out of place into a real field of its own (the fastest plain use of
// FFTW; the back end transforms in place). Fresh input for every frame, outside the timing.
void FloorSingle(benchmark::State& state, int n, int transforms) {
    const size_t half = size_t(n) * size_t(n / 2 + 1), cells = size_t(n) * size_t(n);
    std::vector<fftwf_complex*> inputs(transforms);
    std::vector<float*> outputs(transforms);
    for (auto& in : inputs) in = fftwf_alloc_complex(half);
    for (auto& out : outputs) out = fftwf_alloc_real(cells);
    fftwf_complex* pristine = fftwf_alloc_complex(half);
    fftwf_plan plan = fftwf_plan_dft_c2r_2d(n, n, inputs[0], outputs[0], FFTW_MEASURE);
    std::mt19937 rng(7);
    std::normal_distribution<float> normal;
    for (size_t i = 0; i < half; ++i) {
        pristine[i][0] = normal(rng);
        pristine[i][1] = normal(rng);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (auto* in : inputs)
            for (size_t i = 0; i < half; ++i) {
                in[i][0] = pristine[i][0];
                in[i][1] = pristine[i][1];
            }
        state.ResumeTiming();
        for (int t = 0; t < transforms; ++t) fftwf_execute_dft_c2r(plan, inputs[t], outputs[t]);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    fftwf_destroy_plan(plan);
    for (auto* in : inputs) fftwf_free(in);
    for (auto* out : outputs) fftwf_free(out);
    fftwf_free(pristine);
}

std::string Key(const char* what, int n, int transforms) {
    return std::string(what) + "/" + std::to_string(n) + "/" + std::to_string(transforms);
}

const int kSizes[] = {128, 256, 512};
const int kTransforms[] = {1, 3, 5};

// Console output as usual, then each update beside its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
public:
    using FloorReporter::FloorReporter;

private:
    void PrintFloors() override {
        std::printf("\n%-6s %10s %9s %12s %14s %8s %10s\n", "grid", "transforms", "precision",
                    "update ms", "bare FFTW ms", "ratio", "bytes/cell");
        for (int n : kSizes)
            for (int t : kTransforms)
                for (bool single : {true, false}) {
                    const Run* u = Find(Key(single ? "Update" : "UpdateDouble", n, t));
                    const Run* f = Find(Key(single ? "FloorSingle" : "FloorDouble", n, t));
                    if (!u || !f) continue;
                    const double update = Milliseconds(*u), floor = Milliseconds(*f);
                    std::printf("%4d^2 %10d %9s %12.3f %14.3f %8.2f %10.1f\n", n, t,
                                Precision(single), update, floor, update / floor,
                                u->counters.at("bytes_per_cell").value);
                }
        std::printf("\n%-6s %10s %14s %14s %8s\n", "grid", "transforms", "1 thread ms",
                    "4 threads ms", "ratio");
        for (int n : kSizes) {
            const Run* one = Find(Key("Update", n, 5));
            const Run* four = Find(Key("Update4Threads", n, 5));
            if (!one || !four) continue;
            std::printf("%4d^2 %10d %14.3f %14.3f %8.2f\n", n, 5, Milliseconds(*one),
                        Milliseconds(*four), Milliseconds(*four) / Milliseconds(*one));
        }
        std::printf("Goals: single-precision update <= 1.25 x its floor at 128^2, 256^2 and "
                    "512^2 with 5 transforms; 4 threads <= 0.5 x one thread at 256^2 and "
                    "512^2; at most 120 bytes per cell at 512^2.\n");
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
    // Each update right after its floor, so both see the same machine load.
    for (int n : kSizes)
        for (int t : kTransforms) {
            benchmark::RegisterBenchmark(Key("FloorSingle", n, t).c_str(),
                                         [n, t](benchmark::State& s) { FloorSingle(s, n, t); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Key("Update", n, t).c_str(),
                                         [n, t](benchmark::State& s) { Update(s, n, t, true, 1); })
                ->Unit(benchmark::kMillisecond);
            if (t == 5)
                benchmark::RegisterBenchmark(Key("Update4Threads", n, t).c_str(),
                                             [n, t](benchmark::State& s) { Update(s, n, t, true, 4); })
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Key("FloorDouble", n, t).c_str(),
                                         [n, t](benchmark::State& s) { FloorDouble(s, n, t); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Key("UpdateDouble", n, t).c_str(),
                                         [n, t](benchmark::State& s) { Update(s, n, t, false, 1); })
                ->Unit(benchmark::kMillisecond);
        }
    RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    const int result = ZelmarBench::RunBenchmarks(argc, argv, reporter);
    Utils::SetDebugMsgCB(nullptr);
    Allocator::sAllocator = &Allocator::sDefaultAllocator;
    return result;
}
