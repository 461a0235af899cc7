// The OpenCL plug-in's per-frame update against the CPU back end's, at 128², 256² and 512²
// with the delivered settings, in the same run; where the plug-in's frame goes (uploads,
// evolution kernel, clFFT, field kernel, read-back, as the device profiles them); the cost
// of the first set-up of a size, which bakes the clFFT plan, against a later one; and the
// ocean's height-query rate on the plug-in's results against the CPU back end's.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Utils.h"
#include "Waves/FFT.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;

namespace {

const char* const kOpenCLName = "OpenCL clAMDFFT";
std::string gResources;  // a folder with the settings file and the plug-in

// Seconds per frame of each plug-in stage, by grid size, from the last OpenCL run.
struct Stages {
    double upload = 0, evolve = 0, transform = 0, fields = 0, readBack = 0;
};
std::map<int, Stages> gStages;
std::map<int, double> gFirstSetup, gLaterSetup;  // seconds

typedef void (*TakeStageTimesFunc)(double*, unsigned long*);

TakeStageTimesFunc StageTimes() {
    void* plugin = dlopen(ZELMAR_OPENCL_PLUGIN, RTLD_LAZY | RTLD_NOLOAD);
    return plugin ? reinterpret_cast<TakeStageTimesFunc>(dlsym(plugin, "ZelmarOpenCLTakeStageTimes"))
                  : nullptr;
}

struct World {
    explicit World(int n) : loader(gResources.c_str()) {
        env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
        const std::string dim = std::to_string(n);
        Configuration::Set("fft-grid-dimension-x", dim.c_str());
        Configuration::Set("fft-grid-dimension-y", dim.c_str());
        env.SimulateSeaState(6, 0.7);
    }
    std::unique_ptr<FFTWaterModel> Model(bool cpu) {
        Configuration::Set("fft-force-cpu", cpu ? "yes" : "no");
        auto model = std::make_unique<FFTWaterModel>(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
        WaterModelInitializationParams params;
        if (!model->Initialize(params, nullptr)) return nullptr;
        return model;
    }
    ResourceLoader loader;
    Environment env;
};

void Update(benchmark::State& state, bool cpu, bool recordStages) {
    const int n = int(state.range(0));
    World world(n);
    const auto start = std::chrono::steady_clock::now();
    auto model = world.Model(cpu);
    const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!model || (!cpu && std::string(model->GetFFTName()) != kOpenCLName)) {
        state.SkipWithError("back end not available");
        return;
    }
    if (!cpu) (gFirstSetup.count(n) ? gLaterSetup[n] : gFirstSetup[n]) = setup;
    double t = 0;
    model->UpdateSimulation(t, nullptr);  // warm-up: first uploads
    TakeStageTimesFunc take = cpu ? nullptr : StageTimes();
    double seconds[5] = {};
    unsigned long transforms = 0;
    if (take) take(seconds, &transforms);
    for (auto _ : state) {
        t += 1.0 / 60.0;
        if (!model->UpdateSimulation(t, nullptr)) state.SkipWithError("update failed");
    }
    if (take) {
        take(seconds, &transforms);
        if (recordStages && transforms > 0) {
            const double per = 1.0 / double(transforms);
            gStages[n] = Stages{seconds[0] * per, seconds[1] * per, seconds[2] * per,
                                seconds[3] * per, seconds[4] * per};
        }
    }
}

void BM_UpdateCPU(benchmark::State& state) { Update(state, true, false); }
void BM_UpdateOpenCL(benchmark::State& state) { Update(state, false, true); }
// A second set-up of each size in the same process, which finds the plan baked.
void BM_UpdateOpenCLAgain(benchmark::State& state) { Update(state, false, false); }
BENCHMARK(BM_UpdateCPU)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOpenCL)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOpenCLAgain)->Arg(128)->Arg(256)->Arg(512)->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Ocean height queries (inverted choppy displacement, normals) at random points.
void Queries(benchmark::State& state, bool cpu) {
    World world(256);
    Configuration::Set("fft-force-cpu", cpu ? "yes" : "no");
    std::unique_ptr<Ocean> ocean(Ocean::Create(&world.env, PIERSON_MOSKOWITZ, true, false));
    if (!ocean || (!cpu && std::string(ocean->GetFFTName()) != kOpenCLName)) {
        state.SkipWithError("back end not available");
        return;
    }
    ocean->UpdateSimulation(3.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    const Vector3 down(0, 0, -1);
    float h = 0;
    Vector3 normal;
    for (auto _ : state) {
        const Vector3 p(coordinate(random), coordinate(random), 50);
        ocean->GetHeight(p, down, h, normal, false, false);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_QueryCPU(benchmark::State& state) { Queries(state, true); }
void BM_QueryOpenCL(benchmark::State& state) { Queries(state, false); }
BENCHMARK(BM_QueryCPU)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_QueryOpenCL)->Unit(benchmark::kNanosecond);

class Reporter : public ZelmarBench::FloorReporter {
public:
    using FloorReporter::FloorReporter;

private:
    void PrintFloors() override {
        std::printf("\nPer-frame update, delivered settings (five fields), Beaufort 6; floor: the "
                    "CPU back end in this run");
        PrintRatios("grid", "OpenCL ms", "BM_UpdateOpenCL", "CPU ms", "BM_UpdateCPU");
        std::printf("\nWhere the plug-in's frame goes (device profile, ms per frame)\n");
        std::printf("%-6s %8s %8s %10s %8s %10s %10s %8s\n", "grid", "upload", "evolve",
                    "transform", "fields", "read-back", "elsewhere", "frame");
        for (const auto& s : gStages) {
            const Run* run = Find("BM_UpdateOpenCL/" + std::to_string(s.first));
            if (!run) continue;
            const double frame = run->GetAdjustedRealTime();  // ms
            const Stages& t = s.second;
            const double device = (t.upload + t.evolve + t.transform + t.fields + t.readBack) * 1e3;
            std::printf("%-6d %8.3f %8.3f %10.3f %8.3f %10.3f %10.3f %8.3f\n", s.first,
                        t.upload * 1e3, t.evolve * 1e3, t.transform * 1e3, t.fields * 1e3,
                        t.readBack * 1e3, frame - device, frame);
        }
        std::printf("\nSet-up of the plug-in back end (s): the first of a size bakes its clFFT "
                    "plan; a later one finds it\n%-6s %10s %10s %8s\n", "grid", "first", "later",
                    "ratio");
        for (const auto& f : gFirstSetup) {
            const auto later = gLaterSetup.find(f.first);
            if (later == gLaterSetup.end()) continue;
            std::printf("%-6d %10.4f %10.4f %8.1f\n", f.first, f.second, later->second,
                        f.second / later->second);
        }
        const Run* cpu = Find("BM_QueryCPU");
        const Run* gpu = Find("BM_QueryOpenCL");
        if (cpu && gpu) {
            std::printf("\nOcean height queries at 256², one thread (M/s); floor: the CPU back end\n"
                        "%10s %10s %8s\n%10.2f %10.2f %8.2f\n", "OpenCL", "CPU", "ratio",
                        1e3 / gpu->GetAdjustedRealTime(), 1e3 / cpu->GetAdjustedRealTime(),
                        cpu->GetAdjustedRealTime() / gpu->GetAdjustedRealTime());
        }
    }
};

// The settings file and a link to the built plug-in in a folder of the run's own.
bool MakeResources() {
    char pattern[] = "/tmp/zelmar-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::filesystem::path dir(pattern);
    std::error_code ec;
    std::filesystem::create_directories(dir / "linux/x64", ec);
    std::filesystem::copy_file(ZELMAR_RESOURCES_DIR "/Zelmar.config", dir / "Zelmar.config", ec);
    if (!ec)
        std::filesystem::create_symlink(ZELMAR_OPENCL_PLUGIN, dir / "linux/x64/libZelmarOpenCL.so", ec);
    gResources = (dir / "").string();
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    if (!MakeResources()) {
        std::fprintf(stderr, "cannot make a resources folder\n");
        return 1;
    }
    // The back-end chain reports every plug-in it looks for; keep the table readable.
    Utils::SetDebugMsgCB([](const char*) {});
    Reporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    const int result = ZelmarBench::RunBenchmarks(argc, argv, reporter);
    std::error_code ec;
    std::filesystem::remove_all(gResources, ec);
    return result;
}
