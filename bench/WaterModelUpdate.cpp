// The water model's per-frame update (spectrum evolution, inverse transforms, the per-cell
// pass) against its floor: the bare FFTW transforms of the same size and count, run in the
// same process with the same planner flags: single-precision half-spectrum
// complex-to-real transforms for the default back end, full double complex ones for
// "fft-cpu-precision" = "double". Also the update on four threads against one, the heap
// allocations per frame after the first, and the bytes a model holds per cell. Each
// comparison runs its two sides interleaved in one benchmark (see Interleave); the
// benchmark's own time is the update's.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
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

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// One side of a comparison: Frame() runs one frame and returns the seconds it took.
class Frames {
public:
    virtual ~Frames() = default;
    virtual double Frame() = 0;
};

// The water model updating frame after frame, with its own environment.
class UpdateFrames : public Frames {
public:
    UpdateFrames(int n, int transforms, bool single, int threads) {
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
        model.reset(new FFTWaterModel(&env, PIERSON_MOSKOWITZ, QUALITY_LOW));
        WaterModelInitializationParams params;
        if (!model->Initialize(params, nullptr) || model->GetFFT() == nullptr) return;
        camera = env.GetDefaultCamera();
        // The first frame builds the spectrum; later frames only evolve and transform it.
        if (!model->UpdateSimulation(t, camera)) return;
        bytesPerCell = double(gAllocator.Live() - liveBefore) / (double(n) * double(n));
        ok = true;
    }

    double Frame() override {
        t += 1.0 / 60.0;
        const long before = Allocations();
        const Clock::time_point start = Clock::now();
        ok = model->UpdateSimulation(t, camera) && ok;
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(model->GetDisplacementBuffer());
        allocations += Allocations() - before;
        ++frames;
        return Seconds(start, end);
    }

    bool ok = false;
    double bytesPerCell = 0;
    long allocations = 0, frames = 0;

private:
    ResourceLoader loader{ZELMAR_RESOURCES_DIR "/"};
    Environment env;
    std::unique_ptr<FFTWaterModel> model;
    const Camera* camera = nullptr;
    double t = 1.0;
};

// The same transforms the double-precision back end runs: double complex n × n, out of
// place, input overwritable, planned by measurement. Fresh input for every frame (outside
// the timing), so no frame transforms the previous frame's scratch.
class FloorDouble : public Frames {
public:
    FloorDouble(int n, int transforms) : cells(size_t(n) * size_t(n)), inputs(transforms) {
        for (auto& in : inputs) in = fftw_alloc_complex(cells);
        out = fftw_alloc_complex(cells);
        pristine = fftw_alloc_complex(cells);
        plan = fftw_plan_dft_2d(n, n, inputs[0], out, FFTW_BACKWARD,
                                FFTW_MEASURE | FFTW_DESTROY_INPUT);
        std::mt19937 rng(7);
        std::normal_distribution<double> normal;
        for (size_t i = 0; i < cells; ++i) {
            pristine[i][0] = normal(rng);
            pristine[i][1] = normal(rng);
        }
    }
    ~FloorDouble() override {
        fftw_destroy_plan(plan);
        for (auto* in : inputs) fftw_free(in);
        fftw_free(out);
        fftw_free(pristine);
    }
    double Frame() override {
        for (auto* in : inputs)
            for (size_t i = 0; i < cells; ++i) {
                in[i][0] = pristine[i][0];
                in[i][1] = pristine[i][1];
            }
        const Clock::time_point start = Clock::now();
        for (auto* in : inputs) fftw_execute_dft(plan, in, out);
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(out[0][0]);
        return Seconds(start, end);
    }

private:
    size_t cells;
    std::vector<fftw_complex*> inputs;
    fftw_complex* out = nullptr;
    fftw_complex* pristine = nullptr;
    fftw_plan plan = nullptr;
};

// The single-precision floor: half-spectrum complex-to-real n × n transforms, planned by
// measurement, each out of place into a real field of its own (the fastest plain use of
// FFTW; the back end transforms in place). Fresh input for every frame, outside the timing.
class FloorSingle : public Frames {
public:
    FloorSingle(int n, int transforms)
        : half(size_t(n) * size_t(n / 2 + 1)), inputs(transforms), outputs(transforms) {
        const size_t cells = size_t(n) * size_t(n);
        for (auto& in : inputs) in = fftwf_alloc_complex(half);
        for (auto& o : outputs) o = fftwf_alloc_real(cells);
        pristine = fftwf_alloc_complex(half);
        plan = fftwf_plan_dft_c2r_2d(n, n, inputs[0], outputs[0], FFTW_MEASURE);
        std::mt19937 rng(7);
        std::normal_distribution<float> normal;
        for (size_t i = 0; i < half; ++i) {
            pristine[i][0] = normal(rng);
            pristine[i][1] = normal(rng);
        }
    }
    ~FloorSingle() override {
        fftwf_destroy_plan(plan);
        for (auto* in : inputs) fftwf_free(in);
        for (auto* o : outputs) fftwf_free(o);
        fftwf_free(pristine);
    }
    double Frame() override {
        for (auto* in : inputs)
            for (size_t i = 0; i < half; ++i) {
                in[i][0] = pristine[i][0];
                in[i][1] = pristine[i][1];
            }
        const Clock::time_point start = Clock::now();
        for (size_t t = 0; t < inputs.size(); ++t)
            fftwf_execute_dft_c2r(plan, inputs[t], outputs[t]);
        const Clock::time_point end = Clock::now();
        benchmark::DoNotOptimize(outputs[0][0]);
        return Seconds(start, end);
    }

private:
    size_t half;
    std::vector<fftwf_complex*> inputs;
    std::vector<float*> outputs;
    fftwf_complex* pristine = nullptr;
    fftwf_plan plan = nullptr;
};

// The machine this runs on changes speed by up to 2x within seconds, so two figures
// measured one after the other say little about each other. Each ratio therefore comes
// from short blocks of the two sides' frames, alternated many times (A B, B A, A B, ...,
// so neither side always runs first): every block of one side sits next to a block of the
// other, both see the same machine, and the ratio of the two per-frame means of a round
// is one sample. We report the median of those samples (and their quartiles, to show how
// far they scatter) and the median per-frame time of each side's blocks.
constexpr int kRounds = 41;
constexpr double kBlockSeconds = 0.003;

double Median(std::vector<double> v, double q = 0.5) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

// Runs `base` and `ours` interleaved; the benchmark's own time is ours.
void Interleave(benchmark::State& state, Frames& base, Frames& ours) {
    // Warm up both, and size the blocks from the slower side.
    double slower = 0;
    for (int i = 0; i < 3; ++i) slower = std::max({slower, base.Frame(), ours.Frame()});
    const int frames = std::max(2, std::min(64, int(kBlockSeconds / std::max(slower, 1e-6))));
    std::vector<double> baseTimes, ourTimes, ratios;
    auto block = [frames](Frames& f) {
        double sum = 0;
        for (int i = 0; i < frames; ++i) sum += f.Frame();
        return sum / frames;
    };
    for (auto _ : state) {
        double b, o;
        if (ratios.size() % 2 == 0) {
            b = block(base);
            o = block(ours);
        } else {
            o = block(ours);
            b = block(base);
        }
        baseTimes.push_back(b);
        ourTimes.push_back(o);
        ratios.push_back(o / b);
        state.SetIterationTime(o);
    }
    state.counters["base_ms"] = Median(baseTimes) * 1e3;
    state.counters["ours_ms"] = Median(ourTimes) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_q1"] = Median(ratios, 0.25);
    state.counters["ratio_q3"] = Median(ratios, 0.75);
    state.counters["block_frames"] = frames;
}

void ReportUpdate(benchmark::State& state, const UpdateFrames& u) {
    state.counters["bytes_per_cell"] = u.bytesPerCell;
    state.counters["allocs_per_frame"] = u.frames ? double(u.allocations) / double(u.frames) : 0.0;
}

// The update beside its floor.
void UpdateAgainstFloor(benchmark::State& state, int n, int transforms, bool single) {
    std::unique_ptr<Frames> floor;
    if (single) floor.reset(new FloorSingle(n, transforms));
    else floor.reset(new FloorDouble(n, transforms));
    UpdateFrames update(n, transforms, single, 1);
    if (!update.ok) {
        state.SkipWithError("water model failed to initialise");
        return;
    }
    Interleave(state, *floor, update);
    if (!update.ok) state.SkipWithError("update failed");
    ReportUpdate(state, update);
}

// Four threads beside one.
void FourThreadsAgainstOne(benchmark::State& state, int n, int transforms) {
    UpdateFrames one(n, transforms, true, 1), four(n, transforms, true, 4);
    if (!one.ok || !four.ok) {
        state.SkipWithError("water model failed to initialise");
        return;
    }
    Interleave(state, one, four);
    if (!one.ok || !four.ok) state.SkipWithError("update failed");
    ReportUpdate(state, four);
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
    // The run of family/args, whatever the suffixes of its full name.
    const Run* Get(const std::string& key) const {
        for (const std::string& name : Names()) {
            const ZelmarBench::RunName n(name);
            if (n.family + "/" + n.args == key) return Find(name);
        }
        return nullptr;
    }
    static double Counter(const Run& r, const char* name) { return r.counters.at(name).value; }

    void PrintFloors() override {
        std::printf("\nEach ratio: median over %d rounds of adjacent blocks, quartiles beside it; "
                    "times: median block, per frame.\n", kRounds);
        std::printf("%-6s %10s %9s %12s %14s %8s %13s %10s\n", "grid", "transforms", "precision",
                    "update ms", "bare FFTW ms", "ratio", "quartiles", "bytes/cell");
        for (int n : kSizes)
            for (int t : kTransforms)
                for (bool single : {true, false}) {
                    const Run* u = Get(Key(single ? "Update" : "UpdateDouble", n, t));
                    if (!u) continue;
                    std::printf("%4d^2 %10d %9s %12.3f %14.3f %8.2f %6.2f-%-6.2f %10.1f\n", n, t,
                                Precision(single), Counter(*u, "ours_ms"), Counter(*u, "base_ms"),
                                Counter(*u, "ratio"), Counter(*u, "ratio_q1"),
                                Counter(*u, "ratio_q3"), Counter(*u, "bytes_per_cell"));
                }
        std::printf("\n%-6s %10s %14s %14s %8s %13s\n", "grid", "transforms", "1 thread ms",
                    "4 threads ms", "ratio", "quartiles");
        for (int n : kSizes) {
            const Run* four = Get(Key("Update4Threads", n, 5));
            if (!four) continue;
            std::printf("%4d^2 %10d %14.3f %14.3f %8.2f %6.2f-%-6.2f\n", n, 5,
                        Counter(*four, "base_ms"), Counter(*four, "ours_ms"),
                        Counter(*four, "ratio"), Counter(*four, "ratio_q1"),
                        Counter(*four, "ratio_q3"));
        }
        std::printf("Goals: single-precision update <= 1.25 x its floor at 128^2, 256^2 and "
                    "512^2 with 5 transforms; 4 threads <= 0.5 x one thread at 256^2 and "
                    "512^2; at most 120 bytes per cell at 512^2.\n");
    }
};

} // namespace

static void Quiet(const char*) {}

int main(int argc, char** argv) {
    Allocator::sAllocator = &gAllocator;
    Utils::SetDebugMsgCB(Quiet);
    for (int n : kSizes)
        for (int t : kTransforms) {
            benchmark::RegisterBenchmark(Key("Update", n, t).c_str(),
                                         [n, t](benchmark::State& s) { UpdateAgainstFloor(s, n, t, true); })
                ->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();
            if (t == 5)
                benchmark::RegisterBenchmark(Key("Update4Threads", n, t).c_str(),
                                             [n, t](benchmark::State& s) { FourThreadsAgainstOne(s, n, t); })
                    ->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();
            benchmark::RegisterBenchmark(Key("UpdateDouble", n, t).c_str(),
                                         [n, t](benchmark::State& s) { UpdateAgainstFloor(s, n, t, false); })
                ->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();
        }
    RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    const int result = ZelmarBench::RunBenchmarks(argc, argv, reporter);
    Utils::SetDebugMsgCB(nullptr);
    Allocator::sAllocator = &Allocator::sDefaultAllocator;
    return result;
}
