// Settings lookup through the typed getters, against the floor of a bare ordered-map
// lookup of the same keys (no entry parsing, no views).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "Core/Configuration.h"
#include "ResourceLoader.h"

using namespace Zelmar;

namespace {

const char* const kKeys[] = {"fft-grid-size-x", "enable-debug-messages", "max-wake-waves-opengl",
                             "wake-spray-velocity-variation", "god-rays-adjustment-factor",
                             "no-such-setting-anywhere", "thread-safe", "default-visibility-above"};

bool LoadDelivered() {
    static bool loaded = [] {
        ResourceLoader loader(ZELMAR_RESOURCES_DIR);
        return Configuration::Load("Zelmar.config", &loader);
    }();
    return loaded;
}

void BM_ConfigurationGetDouble(benchmark::State& state) {
    if (!LoadDelivered()) {
        state.SkipWithError("Zelmar.config not found");
        return;
    }
    for (auto _ : state) {
        for (const char* key : kKeys) {
            double v = 0;
            benchmark::DoNotOptimize(Configuration::GetDoubleValue(key, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kKeys)));
}
BENCHMARK(BM_ConfigurationGetDouble);

void BM_FloorStdMapFind(benchmark::State& state) {
    if (!LoadDelivered()) {
        state.SkipWithError("Zelmar.config not found");
        return;
    }
    // Same number of keys as the store, looked up with the same key strings.
    std::map<std::string, double, std::less<>> floor;
    for (size_t i = 0; i < Configuration::Size(); ++i) floor["key-" + std::to_string(i)] = 1.0;
    for (const char* key : kKeys) floor[key] = 1.0;
    for (auto _ : state) {
        for (const char* key : kKeys) {
            auto it = floor.find(std::string_view(key));
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kKeys)));
}
BENCHMARK(BM_FloorStdMapFind);

// Prints the ratio of each run to the floor next to the usual table.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        const Run* floor = Find("BM_FloorStdMapFind");
        const Run* ours = Find("BM_ConfigurationGetDouble");
        if (floor && ours && floor->GetAdjustedRealTime() > 0)
            std::printf("settings lookup / bare map lookup: %.2fx\n",
                        ours->GetAdjustedRealTime() / floor->GetAdjustedRealTime());
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
