// The ocean's per-frame cost and its height-query rate, each beside its floor:
//  - Ocean::UpdateSimulation at quality 0, 1 and 2 against the bare FFTW executions the
//    frame needs (five single-precision half-spectrum transforms of the FFT grid, measured
//    plans);
//  - Ocean::GetHeight on one thread against the water model's own sampling of the same
//    points, and on one and on four threads while another thread advances the sea.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;

namespace {

const Vector3 kDown(0, -1, 0);

// A Beaufort 6 sea in a flat y-up world, camera 20 m above the origin.
struct World {
    explicit World(OceanQuality quality) : loader(ZELMAR_RESOURCES_DIR) {
        env.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &loader, nullptr, false);
        Configuration::Set("enable-debug-messages", "no");
        Configuration::Set("fft-force-cpu", "yes");
        const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -20, 0, 1};
        const double proj[16] = {1.3, 0, 0, 0, 0, 1.7, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
        env.SetProjectionMatrix(proj);
        env.SetCameraMatrix(view);
        env.SimulateSeaState(6, 0.3);
        ocean.reset(Ocean::Create(&env, PHILLIPS, true, false, quality));
        if (ocean) ocean->UpdateSimulation(0.0);
        unsigned s = 12345;
        for (Vector3& p : points) {
            s = s * 1664525u + 1013904223u;
            const double x = double(s >> 8) / double(1u << 24) * 1000 - 500;
            s = s * 1664525u + 1013904223u;
            const double z = double(s >> 8) / double(1u << 24) * 1000 - 500;
            p = Vector3(x, 50, z);
        }
    }
    ResourceLoader loader;
    Environment env;
    std::unique_ptr<Ocean> ocean;
    Vector3 points[4096];
};

int FFTSizeFor(int quality) { return quality == 2 ? 256 : 128; }

void BM_UpdateSimulation(benchmark::State& state) {
    World w(OceanQuality(state.range(0)));
    if (!w.ocean) {
        state.SkipWithError("no ocean");
        return;
    }
    double t = 0;
    for (auto _ : state) {
        w.ocean->UpdateSimulation(t += 1.0 / 60);
        benchmark::ClobberMemory();
    }
    state.SetLabel(w.ocean->GetFFTName());
}

// The floor: the five inverse transforms (height, two slopes, two displacements) of one
// frame, as bare executions of a measured single-precision complex-to-real plan of the FFT
// grid's size.
void BM_BareFFTW(benchmark::State& state) {
    const int n = FFTSizeFor(int(state.range(0)));
    const size_t half = size_t(n) * size_t(n / 2 + 1);
    fftwf_complex* in = fftwf_alloc_complex(half);
    float* out = fftwf_alloc_real(size_t(n) * n);
    fftwf_plan plan = fftwf_plan_dft_c2r_2d(n, n, in, out, FFTW_MEASURE);
    for (auto _ : state) {
        for (int t = 0; t < 5; ++t) {
            state.PauseTiming();
            for (size_t i = 0; i < half; ++i) {
                in[i][0] = float(i % 7) - 3;
                in[i][1] = float(i % 5) - 2;
            }
            state.ResumeTiming();
            fftwf_execute(plan);
        }
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void QualityArgs(benchmark::internal::Benchmark* b) {
    for (int q : {0, 1, 2}) b->Arg(q);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BareFFTW)->Apply(QualityArgs);
BENCHMARK(BM_UpdateSimulation)->Apply(QualityArgs);

// ---- Height queries ----------------------------------------------------------------------

World& QueryWorld() {
    static World w(QUALITY_LOW);
    return w;
}

// Ocean::GetHeight, locked, with or without the wake term (no wakes are present).
void BM_GetHeight(benchmark::State& state) {
    World& w = QueryWorld();
    const bool wakes = state.range(0) != 0;
    size_t i = 0;
    float h = 0;
    Vector3 n;
    for (auto _ : state) {
        w.ocean->GetHeight(w.points[i++ & 4095], kDown, h, n, true, wakes);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The floor: the water model's own sampling at the same points.
void BM_ModelGetHeight(benchmark::State& state) {
    World& w = QueryWorld();
    const ProjectedGrid* grid = w.ocean->GetProjectedGrid();
    const WaterModel* model = grid->GetWaterModel();
    const Camera* camera = w.env.GetDefaultCamera();
    size_t i = 0;
    Vector3 n;
    for (auto _ : state) {
        Vector3 p = w.points[i++ & 4095];
        p.y = 0;
        benchmark::DoNotOptimize(model->GetHeight(p, grid, n, true, camera));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Query threads that live as long as the program, as an application's workers would: fresh
// threads per measurement would time their start-up and their first, cold queries. Each
// Run has the first `threads` of them query for the same span of wall time and counts what
// they answered together. (A fixed number of queries per thread would time the slowest
// thread alone: on a shared machine one core often runs slower than the others.) A run may
// instead have them sample the water model directly, as BM_ModelGetHeight does: the floor,
// on the same threads and in the same minutes as the queries beside it.
class QueryCrew {
public:
    static constexpr int kMaxThreads = 4;
    enum class Work { Queries, ModelSampling };

    explicit QueryCrew(World& w) : world(w) {
        for (int k = 0; k < kMaxThreads; ++k) workers.emplace_back([this, k] { Serve(k); });
    }
    ~QueryCrew() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
    }

    struct Answered {
        long queries;
        double seconds; // from the first worker's start to the last one's end
    };
    Answered Run(int threads, std::chrono::microseconds span, Work what = Work::Queries) {
        std::unique_lock<std::mutex> hold(mutex);
        active = threads;
        pending = threads;
        work = what;
        answered = 0;
        first = Clock::time_point::max();
        last = Clock::time_point::min();
        deadline = Clock::now() + span;
        ++generation;
        wake.notify_all();
        done.wait(hold, [this] { return pending == 0; });
        return {answered, std::chrono::duration<double>(last - first).count()};
    }

private:
    using Clock = std::chrono::steady_clock;

    void Serve(int k) {
        unsigned long seen = 0;
        const ProjectedGrid* grid = world.ocean->GetProjectedGrid();
        const WaterModel* model = grid->GetWaterModel();
        const Camera* camera = world.env.GetDefaultCamera();
        for (;;) {
            Clock::time_point until;
            Work what;
            {
                std::unique_lock<std::mutex> hold(mutex);
                wake.wait(hold, [&] { return quit || (generation != seen && k < active); });
                if (quit) return;
                seen = generation;
                until = deadline;
                what = work;
            }
            const Clock::time_point start = Clock::now();
            Clock::time_point end = start;
            float h = 0;
            Vector3 n;
            long count = 0;
            // The clock is read every 256 queries (about 25 us).
            while (end < until) {
                if (what == Work::Queries) {
                    for (int i = 0; i < 256; ++i, ++count) {
                        world.ocean->GetHeight(world.points[size_t(count + k * 977) & 4095],
                                               kDown, h, n, true, false);
                        benchmark::DoNotOptimize(h);
                    }
                } else {
                    for (int i = 0; i < 256; ++i, ++count) {
                        Vector3 p = world.points[size_t(count + k * 977) & 4095];
                        p.y = 0;
                        benchmark::DoNotOptimize(model->GetHeight(p, grid, n, true, camera));
                    }
                }
                end = Clock::now();
            }
            std::lock_guard<std::mutex> hold(mutex);
            first = std::min(first, start);
            last = std::max(last, end);
            answered += count;
            if (--pending == 0) done.notify_one();
        }
    }

    World& world;
    std::mutex mutex;
    std::condition_variable wake, done;
    unsigned long generation = 0;
    int active = 0, pending = 0;
    Work work = Work::Queries;
    long answered = 0;
    bool quit = false;
    Clock::time_point deadline, first, last;
    std::vector<std::thread> workers;
};

// Advances the sea at 60 frames per second of wall time, as a render thread would, on its
// own thread, until destroyed. Paused, it runs no frame: the water model's own sampling
// reads the fields without the ocean's lock. Frames stay on their 60 Hz grid of wall time
// (those due while paused are skipped), so a resume does not put a frame at the start of
// the next run.
class Updater {
public:
    explicit Updater(Ocean& ocean) : thread([this, &ocean] { Loop(ocean); }) {}
    ~Updater() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
    // Returns once no frame runs (frames run holding the mutex).
    void Pause() {
        std::lock_guard<std::mutex> hold(mutex);
        paused = true;
    }
    void Resume() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            paused = false;
        }
        wake.notify_all();
    }

private:
    void Loop(Ocean& ocean) {
        using Clock = std::chrono::steady_clock;
        const std::chrono::microseconds frame(16667);
        double t = 100;
        Clock::time_point next = Clock::now();
        std::unique_lock<std::mutex> hold(mutex);
        while (!quit) {
            if (paused) {
                wake.wait(hold, [this] { return quit || !paused; });
                const Clock::time_point now = Clock::now();
                while (next < now) next += frame;
                continue;
            }
            ocean.UpdateSimulation(t += 1.0 / 60);
            next += frame;
            wake.wait_until(hold, next, [this] { return quit || paused; });
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool paused = false, quit = false;
    std::thread thread; // last: starts once the members above exist
};

// `threads` query threads (the argument) while another advances the sea at 60 frames per
// second of wall time for the whole measurement: each timed run spans several frames, at no
// particular phase of them. With one thread each timed run follows an untimed run of the
// floor (the water model's own sampling, frames paused) on the same thread: the counters
// "floor" (its rate) and "floor_x_min"/"floor_x_max" (each run's time per query over its
// floor's) set the rate beside the floor of the same minutes, whatever state the machine
// is in.
void BM_GetHeightThreadsUpdating(benchmark::State& state) {
    World& w = QueryWorld();
    static QueryCrew crew(w);
    const int threads = int(state.range(0));
    const bool besideFloor = threads == 1;
    Updater updater(*w.ocean);
    // Each thread's first, cold queries are not timed.
    crew.Run(threads, std::chrono::milliseconds(10));
    long total = 0, floorTotal = 0;
    double floorSeconds = 0, lowest = HUGE_VAL, highest = 0;
    for (auto _ : state) {
        double floorRate = 0;
        if (besideFloor) {
            updater.Pause();
            const QueryCrew::Answered f =
                crew.Run(1, std::chrono::milliseconds(50), QueryCrew::Work::ModelSampling);
            updater.Resume();
            floorTotal += f.queries;
            floorSeconds += f.seconds;
            floorRate = double(f.queries) / f.seconds;
        }
        // 0.1 s: six frames.
        const QueryCrew::Answered a = crew.Run(threads, std::chrono::milliseconds(100));
        state.SetIterationTime(a.seconds);
        total += a.queries;
        if (floorRate > 0) {
            const double x = floorRate / (double(a.queries) / a.seconds);
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
        }
    }
    state.SetItemsProcessed(total);
    if (besideFloor && floorSeconds > 0) {
        state.counters["floor"] = double(floorTotal) / floorSeconds;
        state.counters["floor_x_min"] = lowest;
        state.counters["floor_x_max"] = highest;
    }
}

// Rates per second of wall time, like the threaded runs beside them (CPU time would leave
// out whatever kept the thread from running).
BENCHMARK(BM_ModelGetHeight)->UseRealTime();
BENCHMARK(BM_GetHeight)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_GetHeightThreadsUpdating)->Arg(1)->Arg(4)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each figure beside its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        PrintRatios("quality", "update (us)", "BM_UpdateSimulation", "bare FFTW (us)",
                    "BM_BareFFTW");
        const double floor = Rate("BM_ModelGetHeight/real_time");
        if (floor <= 0) return;
        std::printf("\n%-40s %14s %8s\n", "height queries", "M queries/s", "floor/x");
        std::printf("%-40s %14.2f %8s\n", "water model sampling (floor)", floor / 1e6, "1.00");
        const struct {
            const char* key;
            const char* label;
        } rows[] = {{"BM_GetHeight/0/real_time", "Ocean::GetHeight, 1 thread"},
                    {"BM_GetHeight/1/real_time", "Ocean::GetHeight with wake term, 1 thread"},
                    {"BM_GetHeightThreadsUpdating/1/iterations:5/manual_time",
                     "Ocean::GetHeight, 1 thread + updates"},
                    {"BM_GetHeightThreadsUpdating/4/iterations:5/manual_time",
                     "Ocean::GetHeight, 4 threads + updates"}};
        for (const auto& row : rows) {
            const double rate = Rate(row.key);
            if (rate > 0)
                std::printf("%-40s %14.2f %8.2f\n", row.label, rate / 1e6, floor / rate);
        }
        const double one = Rate("BM_GetHeightThreadsUpdating/1/iterations:5/manual_time");
        const Run* beside = Find("BM_GetHeightThreadsUpdating/1/iterations:5/manual_time");
        if (beside && beside->counters.count("floor")) {
            const double sameFloor = beside->counters.at("floor");
            std::printf("1 thread + updates beside the floor on the same thread, same runs: "
                        "floor %.2f M/s, queries %.2f M/s, floor/x %.2f (per run %.2f-%.2f)\n",
                        sameFloor / 1e6, one / 1e6, sameFloor / one,
                        double(beside->counters.at("floor_x_min")),
                        double(beside->counters.at("floor_x_max")));
        }
        const double four = Rate("BM_GetHeightThreadsUpdating/4/iterations:5/manual_time");
        if (one > 0 && four > 0)
            std::printf("4 threads answer %.2f x what 1 thread answers, while frames update\n",
                        four / one);
        std::printf("Goals: update <= 1.25 x the bare transforms; >= 10 M queries/s on one "
                    "thread; 4 threads >= 3.5 x one thread.\n");
    }

    // Items per second of the named run; 0 when it did not run.
    double Rate(const char* name) const {
        const Run* run = Find(name);
        if (!run) return 0;
        const auto it = run->counters.find("items_per_second");
        return it == run->counters.end() ? 0 : double(it->second);
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
