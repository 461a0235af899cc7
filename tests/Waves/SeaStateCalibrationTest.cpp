// The delivered settings must make the simulated sea as high as the sea state it stands for:
// the significant wave height Hs = 4σ of the height field against the usual empirical laws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Utils.h"
#include "WindFetch.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;

namespace {

const double kG = 9.81;

struct SeaState {
    WaterModelTypes type;
    double beaufort;
    double fetch;  // metres; 0 for none
};

// Fully developed sea (Pierson-Moskowitz), and the fetch-limited JONSWAP growth law, for
// the wind speed v (m/s) that the environment gives the sea state.
double ExpectedHs(const SeaState& s, double v) {
    if (s.type == JONSWAP) return 0.0016 * v * std::sqrt(s.fetch / kG);
    return 0.21 * v * v / kG;
}

// The wind speed of a Beaufort number, as the environment simulates it.
double WindSpeed(double beaufort) {
    Environment env;
    env.SimulateSeaState(beaufort, 0.0);
    double speed, direction, fetch;
    env.GetWind(Vector3(), speed, direction, fetch);
    return speed;
}

double ExpectedHs(const SeaState& s) { return ExpectedHs(s, WindSpeed(s.beaufort)); }

void Quiet(const char*) {}

// A simulation-only environment with the delivered settings; only the back-end choice is
// made cheap (the CPU FFT without probing plug-ins, estimated plans), which leaves the
// numbers alone. inCodeDefaults empties the settings store instead, so the model sees none
// of the file.
class Sea {
public:
    explicit Sea(bool inCodeDefaults = false) : loader(ZELMAR_RESOURCES_DIR "/") {
        Utils::SetDebugMsgCB(Quiet);
        env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
        if (inCodeDefaults) Configuration::Clear();
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-force-cpu", "yes");
    }
    ~Sea() { Utils::SetDebugMsgCB(nullptr); }

    // Hs = 4σ over every cell of the height field, averaged over a few times.
    double MeasureHs(const SeaState& s) {
        env.SimulateSeaState(s.beaufort, 0.0);
        if (s.fetch > 0) {
            double speed, direction, fetch;
            env.GetWind(Vector3(), speed, direction, fetch);
            WindFetch wind;
            wind.SetWind(speed, direction);
            wind.SetFetchLength(s.fetch);
            env.ClearWindFetches();
            env.AddWindFetch(wind);
        }
        FFTWaterModel model(&env, s.type, QUALITY_LOW);
        WaterModelInitializationParams params;
        if (!model.Initialize(params, nullptr)) return -1;
        const size_t cells = model.GetDimensionX() * model.GetDimensionY();
        const double times[] = {1.0, 4.7, 9.3, 16.1};
        double hs = 0;
        for (double t : times) {
            if (!model.UpdateSimulation(t, env.GetDefaultCamera())) return -1;
            const float* d = model.GetDisplacementBuffer();
            double sum = 0, sum2 = 0;
            for (size_t i = 0; i < cells; ++i) {
                const double h = d[3 * i + 2];
                sum += h;
                sum2 += h * h;
            }
            const double mean = sum / cells;
            hs += 4.0 * std::sqrt(std::max(0.0, sum2 / cells - mean * mean));
        }
        return hs / (sizeof(times) / sizeof(times[0]));
    }

    ResourceLoader loader;
    Environment env;
};

std::vector<SeaState> JonswapStates() {
    std::vector<SeaState> states;
    for (double b : {5.0, 6.0, 7.0, 8.0}) {
        const double v = WindSpeed(b);
        for (double km : {50.0, 100.0, 150.0, 200.0, 300.0, 400.0, 500.0, 700.0}) {
            // Up to the fully developed fetch.
            if (kG * km * 1000 / (v * v) < 2e4) states.push_back({JONSWAP, b, km * 1000});
        }
    }
    return states;
}

const char* Name(WaterModelTypes t) {
    return t == PHILLIPS ? "Phillips" : t == PIERSON_MOSKOWITZ ? "Pierson-Moskowitz" : "JONSWAP";
}

void ExpectWithin(Sea& sea, const SeaState& s, double expected, double tolerance) {
    const double hs = sea.MeasureHs(s);
    ASSERT_GT(hs, 0) << "update failed";
    EXPECT_NEAR(hs / expected, 1.0, tolerance)
        << Name(s.type) << " Beaufort " << s.beaufort << " fetch " << s.fetch / 1000
        << " km: Hs " << hs << " m, expected " << expected << " m";
}

} // namespace

TEST(SeaStateCalibration, PiersonMoskowitzMatchesFullyDevelopedSea) {
    Sea sea;
    for (double b : {4.0, 5.0, 6.0, 7.0, 8.0, 9.0}) {
        const SeaState s{PIERSON_MOSKOWITZ, b, 0};
        // At 4 and 9 the 128² tile barely resolves the peak (too short, too long).
        ExpectWithin(sea, s, ExpectedHs(s), b >= 5 && b <= 8 ? 0.10 : 0.25);
    }
}

TEST(SeaStateCalibration, JonswapFollowsFetchLimitedGrowth) {
    Sea sea;
    for (const SeaState& s : JonswapStates()) ExpectWithin(sea, s, ExpectedHs(s), 0.15);
}

TEST(SeaStateCalibration, PhillipsMatchesPiersonMoskowitzHeight) {
    Sea sea;
    for (double b : {5.0, 6.0, 7.0, 8.0}) {
        const SeaState s{PHILLIPS, b, 0};
        ExpectWithin(sea, s, ExpectedHs({PIERSON_MOSKOWITZ, b, 0}), 0.25);
    }
}

// The table for the calibration notes: expected, with the in-code constants, and with the
// delivered settings. Run with --gtest_also_run_disabled_tests.
TEST(SeaStateCalibration, DISABLED_PrintTable) {
    std::vector<SeaState> states;
    for (double b : {4.0, 5.0, 6.0, 7.0, 8.0, 9.0}) states.push_back({PIERSON_MOSKOWITZ, b, 0});
    for (const SeaState& s : JonswapStates()) states.push_back(s);
    for (double b : {5.0, 6.0, 7.0, 8.0}) states.push_back({PHILLIPS, b, 0});
    std::printf("%-18s %4s %8s %10s %12s %12s\n", "spectrum", "Bft", "fetch km", "expected",
                "in-code", "delivered");
    for (const SeaState& s : states) {
        const double expected =
            ExpectedHs(s.type == PHILLIPS ? SeaState{PIERSON_MOSKOWITZ, s.beaufort, 0} : s);
        double defaults, delivered;
        {
            Sea sea(true);
            defaults = sea.MeasureHs(s);
        }
        {
            Sea sea;
            delivered = sea.MeasureHs(s);
        }
        std::printf("%-18s %4.0f %8.0f %10.3f %12.3f %12.3f (%+.1f %%)\n", Name(s.type),
                    s.beaufort, s.fetch / 1000, expected, defaults, delivered,
                    100 * (delivered / expected - 1));
    }
}
