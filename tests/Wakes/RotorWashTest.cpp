// Rotor washes and tidal streams on a simulation-only ocean: what they lay in the wake
// system, when, and how they behave with bad input, quality changes and lifetimes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Core/Configuration.h"
#include "Core/OceanTestSupport.h"
#include "Ocean.h"
#include "RotorWash.h"
#include "TidalStreamWake.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WaterDisturbance.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const Vector3 kDown(0, 0, -1);

struct RotorWorld {
    SimWorld world{FLAT_Z_UP};
    std::unique_ptr<Ocean> ocean;
    RotorWorld() {
        world.env.SimulateSeaState(0, 0);  // calm: the rings stand out alone
        ocean.reset(Ocean::Create(&world.env, JONSWAP, true, false));
    }
    int Count(uint32_t type) const {
        int n = 0;
        for (const WaterDisturbance* d : ocean->GetWakeManager()->GetDisturbances())
            n += d->GetType() == type;
        return n;
    }
};

} // namespace

TEST(RotorWashTest, DownwashAtTheWaterFollowsTheHeightAndIsCapped) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    RotorWash wash(w.ocean.get(), 10.0, false, false);
    wash.Update(Vector3(0, 0, 10), kDown, 20.0, 1.0);
    EXPECT_NEAR(wash.GetWashCenter().z, 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(wash.GetWashVelocity(), 10.0);  // 20 · 2/e = 14.7, capped at 10
    wash.Update(Vector3(0, 0, 30), kDown, 20.0, 1.1);
    EXPECT_NEAR(wash.GetWashVelocity(), 20.0 * 2.0 * std::exp(-3.0), 1e-9);
    ASSERT_EQ(w.ocean->GetRotorWashes().size(), 1u);
}

TEST(RotorWashTest, WavesAndSprayFollowTheirOwnPeriods) {
    Configuration::Set("wash-phase-randomness", "0");
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    RotorWash wash(w.ocean.get(), 10.0, true, false);
    struct Step { double time; int waves; size_t sprays; };
    // Waves when more than 2 s passed since the last (counting from 0), sprays after 1 s.
    const Step steps[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 1}, {4, 1, 2}, {5, 1, 2}, {6, 2, 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        wash.Update(Vector3(0, 0, 10), kDown, 20.0, s.time);
        EXPECT_EQ(w.Count(WaterDisturbance::CIRCULAR_WAVE), s.waves);
        EXPECT_EQ(w.ocean->GetWakeManager()->GetSprayRequests().size(), s.sprays);
    }
    // A downwash straight down still throws its spray from a ring around the footprint.
    for (const NewSprayRequest& r : w.ocean->GetWakeManager()->GetSprayRequests()) {
        const double fromCentre = std::hypot(r.position.x, r.position.y);
        EXPECT_GE(fromCentre, 0.5 * 30.0 - 1e-6);
        EXPECT_LE(fromCentre, 30.0 + 1e-6);
        EXPECT_GT(r.direction.z, 0);  // up and away from the rotor
    }
    Configuration::Set("wash-phase-randomness", "0.5");
}

TEST(RotorWashTest, HeightQueriesSeeTheRings) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    RotorWash wash(w.ocean.get(), 10.0, false, false);
    for (double t = 2.5; t < 10; t += 0.1) {
        w.ocean->UpdateSimulation(t);
        wash.Update(Vector3(0, 0, 12), kDown, 20.0, t);
    }
    ASSERT_GT(w.Count(WaterDisturbance::CIRCULAR_WAVE), 0);
    // Along a radius, the sea with the wakes departs from the sea without them.
    double largest = 0;
    for (double r = 5; r < 60; r += 1) {
        float with = 0, without = 0;
        Vector3 n;
        ASSERT_TRUE(w.ocean->GetHeight(Vector3(r, 0, 50), kDown, with, n, false, true));
        ASSERT_TRUE(w.ocean->GetHeight(Vector3(r, 0, 50), kDown, without, n, false, false));
        largest = std::max(largest, std::fabs(double(with) - without));
    }
    EXPECT_GT(largest, 0.01);
}

// Each wash counts the rings it laid, not its neighbour's, and only while they are on the
// water: once the rotors leave, the rings die out and the counts fall to 0.
TEST(RotorWashTest, EachWashCountsItsOwnRingsWhileTheyLast) {
    Configuration::Set("wash-phase-randomness", "0");
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    RotorWash near(w.ocean.get(), 10.0, false, false), far(w.ocean.get(), 10.0, false, false);
    EXPECT_EQ(near.GetCircularWaveCount(), 0);
    // A ring once more than 2 s passed since the last (counting from 0): near hovers from
    // 0.5 to 9 s (rings at 2.5, 5 and 7.5 s), far from 6 s (rings at 6 and 8.5 s).
    for (double t = 0.5; t <= 9.0; t += 0.5) {
        w.ocean->UpdateSimulation(t);
        near.Update(Vector3(0, 0, 10), kDown, 20.0, t);
        if (t >= 6) far.Update(Vector3(200, 0, 10), kDown, 20.0, t);
    }
    EXPECT_EQ(near.GetCircularWaveCount(), 3);
    EXPECT_EQ(far.GetCircularWaveCount(), 2);
    EXPECT_EQ(w.Count(WaterDisturbance::CIRCULAR_WAVE), 5);
    for (double t = 10; t < 2000 && w.Count(WaterDisturbance::CIRCULAR_WAVE) > 0; t += 10)
        w.ocean->UpdateSimulation(t);
    EXPECT_EQ(w.Count(WaterDisturbance::CIRCULAR_WAVE), 0);
    EXPECT_EQ(near.GetCircularWaveCount(), 0);
    EXPECT_EQ(far.GetCircularWaveCount(), 0);
    Configuration::Set("wash-phase-randomness", "0.5");
}

TEST(RotorWashTest, ValuesThatDivideAreRefused) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    const double bad[] = {0, -5, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        w.world.messages.Clear();
        RotorWash wash(w.ocean.get(), v, false, false);
        EXPECT_DOUBLE_EQ(wash.GetRotorDiameter(), 10.0);
        TidalStreamWake stream(w.ocean.get(), v, 1, 0, 0, false, false);
        EXPECT_EQ(w.world.messages.Get().size(), 2u);
    }
    for (const char* key : {"wash-max-velocity", "wash-decal-speed-limit"}) {
        SCOPED_TRACE(key);
        Configuration::Set(key, "0");
        w.world.messages.Clear();
        RotorWash wash(w.ocean.get(), 10.0, false, false);
        EXPECT_TRUE(w.world.Logged(std::string("\"") + key + "\" must be positive; the default is kept."));
        wash.Update(Vector3(0, 0, 10), kDown, 20.0, 1.0);
        EXPECT_TRUE(std::isfinite(wash.GetWashVelocity()));
        Configuration::Set(key, "10");
    }
}

TEST(TidalStreamTest, AmplitudeFromDraftSpeedAndCap) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    struct Case { double maxAmplitude; double amplitude; };
    for (const Case& c : {Case{0, 0.08}, Case{0.04, 0.04}, Case{0.16, 0.08}}) {
        SCOPED_TRACE(c.maxAmplitude);
        TidalStreamWake stream(w.ocean.get(), 50, 4, c.maxAmplitude, 10, false, true);
        stream.Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0, 1.0);
        EXPECT_NEAR(stream.GetAmplitude(), c.amplitude, 1e-12);
        EXPECT_TRUE(stream.IsRegisteredWithManager());
    }
}

TEST(TidalStreamTest, CoherentNoiseIsSmoothValueNoise) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    TidalStreamWake stream(w.ocean.get(), 50, 4, 0, 0, false, false);
    // Half-way between two lattice points the noise is their mean (the smoothstep is 0.5
    // there); the lattice wraps every 256.
    for (float x : {-0.5f, 3.5f, 255.5f}) {
        SCOPED_TRACE(x);
        const float a = stream.CoherentNoise(std::floor(x)), b = stream.CoherentNoise(std::floor(x) + 1);
        EXPECT_NEAR(stream.CoherentNoise(x), 0.5f * (a + b), 1e-6f);
    }
    EXPECT_EQ(stream.CoherentNoise(-1.0f), stream.CoherentNoise(255.0f));
    EXPECT_EQ(stream.CoherentNoise(3.0f), stream.CoherentNoise(259.0f));
    for (float x = -10; x < 10; x += 0.37f) {
        EXPECT_GE(stream.CoherentNoise(x), -1.0f);
        EXPECT_LE(stream.CoherentNoise(x), 1.0f);
    }
}

TEST(TidalStreamTest, AQualityChangeKeepsOneRegistrationAndANewWave) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    auto stream = std::make_unique<TidalStreamWake>(w.ocean.get(), 50, 4, 0, 10, false, true);
    RotorWash wash(w.ocean.get(), 10.0, false, false);
    for (OceanQuality q : {QUALITY_MEDIUM, QUALITY_LOW, QUALITY_HIGH}) {
        stream->Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0, 1.0);
        wash.Update(Vector3(0, 0, 10), kDown, 20.0, 1.0);
        ASSERT_TRUE(w.ocean->SetQuality(q));
        EXPECT_FALSE(stream->IsRegisteredWithManager());
    }
    stream->Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0, 2.0);
    EXPECT_EQ(w.ocean->GetTidalStreamWakes().size(), 1u);
    EXPECT_EQ(w.ocean->GetRotorWashes().size(), 1u);
    EXPECT_EQ(w.Count(WaterDisturbance::KELVIN_WAKE), 1);
    stream.reset();
    EXPECT_TRUE(w.ocean->GetTidalStreamWakes().empty());
    EXPECT_EQ(w.Count(WaterDisturbance::KELVIN_WAKE), 0);
}

TEST(TidalStreamTest, SourcesOutliveTheirOcean) {
    RotorWorld w;
    ASSERT_NE(w.ocean, nullptr);
    TidalStreamWake stream(w.ocean.get(), 50, 4, 0, 10, true, true);
    RotorWash wash(w.ocean.get(), 10.0, true, true);
    stream.Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0, 1.0);
    wash.Update(Vector3(0, 0, 10), kDown, 20.0, 3.0);
    w.ocean.reset();
    // Inert now: no ocean to reach (checked under ASan).
    stream.Update(Vector3(0, 0, 0), Vector3(1, 0, 0), 2.0, 2.0);
    wash.Update(Vector3(0, 0, 10), kDown, 20.0, 4.0);
    EXPECT_EQ(stream.GetDecal(), nullptr);
    EXPECT_EQ(wash.GetDecal(0), nullptr);
}
