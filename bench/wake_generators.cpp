// Ship wake generators over a long voyage: the cost of one frame of ship updates with 1, 10
// and 100 ships after 0, 1, 5 and 10 simulated minutes at 10 m/s (and 10 ships at 5 and
// 20 m/s), with the number of live disturbances they leave in the wake manager.
//
// Floor: the same ships with every wake kind switched off, i.e. the generator's fixed cost
// per update (the ocean's lock, the hull points, the dampener step). The wake manager's
// own frame (ageing, culling, sorting for one camera) over the same scene is shown beside.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"

using namespace Zelmar;

namespace {

constexpr double kFrame = 1.0 / 30;
constexpr double kWarmUpStep = 0.1;  // seconds per update while sailing to the start time

// Ships sail straight lines from the origin, fanned out evenly, past a camera at the
// origin.
struct Voyage {
    ResourceLoader loader{ZELMAR_RESOURCES_DIR};
    Environment env;
    std::unique_ptr<Ocean> ocean;
    std::vector<std::unique_ptr<WakeGenerator>> ships;
    std::vector<Vector3> headings;
    double speed;
    double time = 0;

    Voyage(int count, double shipSpeed, bool wakes) : speed(shipSpeed) {
        env.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &loader, nullptr, false);
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-force-cpu", "yes");
        Configuration::Set("fft-grid-dimension-x", "32");
        Configuration::Set("fft-grid-dimension-y", "32");
        Configuration::Set("leeward-dampening", "yes");
        double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -30, 0, 1};
        env.GetDefaultCamera()->SetCameraMatrix(view);
        ocean.reset(Ocean::Create(&env, PHILLIPS, true, false, QUALITY_LOW));

        WakeGeneratorParameters p;
        p.sprays = wakes;
        p.numWakeSprays = 4;
        p.kelvinWakes = wakes;
        p.propWash = wakes;
        p.hullWake = wakes;
        for (int i = 0; i < count; ++i) {
            const double a = 6.283185307179586 * i / count;
            headings.emplace_back(std::cos(a), 0, std::sin(a));
            ships.emplace_back(new WakeGenerator(ocean.get(), p));
        }
    }

    void SailShips(double dt) {
        time += dt;
        for (size_t i = 0; i < ships.size(); ++i)
            ships[i]->Update(headings[i] * (speed * time), headings[i], speed, time);
    }
    void UpdateWakes() {
        ocean->Lock();
        ocean->GetWakeManager()->Update(time, nullptr);
        ocean->Unlock();
    }
    void SailTo(double seconds) {
        while (time + kWarmUpStep <= seconds) {
            SailShips(kWarmUpStep);
            UpdateWakes();
        }
    }
    double Live() const { return double(ocean->GetWakeManager()->GetNumDisturbances()); }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each run starts its voyage over, so its figures belong to one moment of the voyage; a
// run is a few hundred frames (seconds of sailing), which hardly changes the scene. Every
// frame the ships update and then the wake manager ages and culls for the camera; only one
// of the two is timed.
void RunFrames(benchmark::State& state, bool wakes, bool timeShips) {
    Voyage v(int(state.range(0)), double(state.range(1)), wakes);
    v.SailTo(60.0 * double(state.range(2)) + 1.0);
    const double live = v.Live();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        v.SailShips(kFrame);
        const double ships = Seconds(start);
        start = std::chrono::steady_clock::now();
        v.UpdateWakes();
        state.SetIterationTime(timeShips ? ships : Seconds(start));
    }
    state.counters["live"] = live;
    state.counters["live/ship"] = live / double(state.range(0));
}

void BM_ShipFrame(benchmark::State& state) { RunFrames(state, true, true); }
void BM_ShipFrameBare(benchmark::State& state) { RunFrames(state, false, true); }
void BM_WakeManagerFrame(benchmark::State& state) { RunFrames(state, true, false); }

void VoyageArgs(benchmark::internal::Benchmark* b) {
    for (int ships : {1, 10, 100})
        for (int minute : {0, 1, 5, 10}) b->Args({ships, 10, minute});
    for (int speed : {5, 20}) b->Args({10, speed, 10});
    b->ArgNames({"ships", "speed", "minute"});
    b->Iterations(300);
    b->UseManualTime();
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ShipFrameBare)->Apply(VoyageArgs);
BENCHMARK(BM_ShipFrame)->Apply(VoyageArgs);
BENCHMARK(BM_WakeManagerFrame)->Apply(VoyageArgs);

// Prints the usual table, then each figure beside its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        struct Row {
            double ships = 0, bare = 0, manager = 0, live = 0, count = 1;
        };
        std::map<std::string, Row> rows;
        std::vector<std::string> order;
        for (const std::string& name : Names()) {
            const ZelmarBench::RunName n(name);
            if (n.args.empty()) continue;
            if (!rows.count(n.args)) order.push_back(n.args);
            Row& row = rows[n.args];
            const Run& r = *Find(name);
            const double us = r.GetAdjustedRealTime();
            if (n.family == "BM_ShipFrame") {
                row.ships = us;
                row.count = std::stod(n.args.substr(n.args.find(':') + 1));
                auto live = r.counters.find("live");
                if (live != r.counters.end()) row.live = live->second;
            } else if (n.family == "BM_ShipFrameBare") {
                row.bare = us;
            } else if (n.family == "BM_WakeManagerFrame") {
                row.manager = us;
            }
        }
        std::printf("\n%-30s %7s %11s %11s %11s %7s %13s\n", "frame (us)", "live", "ships",
                    "ns/ship", "bare ships", "ratio", "wake manager");
        for (const std::string& args : order) {
            const Row& r = rows[args];
            if (r.bare <= 0) continue;
            const double perShip = 1000.0 * r.ships / r.count;
            std::printf("%-30s %7.0f %11.2f %11.0f %11.2f %7.2f %13.2f\n", args.c_str(), r.live,
                        r.ships, perShip, r.bare, r.ships / r.bare, r.manager);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
