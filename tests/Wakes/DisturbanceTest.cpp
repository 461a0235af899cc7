// Ageing, amplitude, fade and death rules of the four disturbance kinds.

#include <gtest/gtest.h>

#include <cmath>

#include "Environment.h"
#include "WakeTestSupport.h"
#include "Wakes/WaterDisturbance.h"

using namespace Zelmar;
using ZelmarTest::SettingsScope;

namespace {

const double kTwoPi = 6.2831853;

// Amplitude of a stern wave of a ship at velocity v, before the cap, with unit world units.
double KelvinPeak(double v, double g = 9.81) {
    const double s = v / 2.8286;
    return kTwoPi * s * s / g / 7.0;
}

} // namespace

TEST(KelvinWake, AgeingTable) {
    SettingsScope settings;
    const double unchanged = 0.7;  // amplitude before Update in the "no change" rows
    struct Case {
        const char* name;
        bool isExplicit;
        bool hasShip;
        double velocity;
        double travelled;  // since the wake was laid
        double decay;
        double age;
        double fadeIn;  // "wake-fade-in-time"
        double units;
        double amplitude;
        bool alive;
    };
    const double a8 = KelvinPeak(10) / 2.0;  // d = 8, decay 1/3: 8^(-1/3) = 1/2
    const Case cases[] = {
        {"ship has not moved", false, true, 10, 0, 1.0 / 3, 5, 0.5, 1, unchanged, true},
        {"no ship", false, false, 10, 8, 1.0 / 3, 5, 0.5, 1, unchanged, true},
        {"explicit never ages", true, true, 10, 8, 1.0 / 3, 5, 0.5, 1, unchanged, true},
        {"eight units behind", false, true, 10, 8, 1.0 / 3, 5, 0.5, 1, a8, true},
        {"half way up the ramp", false, true, 10, 8, 1.0 / 3, 0.25, 0.5, 1, a8 * 0.5, true},
        {"age equal to fade-in", false, true, 10, 8, 1.0 / 3, 0.5, 0.5, 1, a8, true},
        {"no fade-in at age 0", false, true, 10, 8, 1.0 / 3, 0, 0, 1, a8, true},
        {"capped", false, true, 40, 1, 1.0 / 3, 5, 0.5, 1, 1.5, true},
        {"cap in world units", false, true, 10, 80, 1.0 / 3, 5, 0.5, 10, 0.15, true},
        {"faded below the minimum", false, true, 10, 20000, 1.0 / 3, 5, 0.5, 1,
         KelvinPeak(10) / std::cbrt(20000.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char fade[32];
        std::snprintf(fade, sizeof(fade), "%g", c.fadeIn);
        Configuration::Set("wake-fade-in-time", fade);

        ZelmarTest::TestShip ship;
        ZelmarTest::MoveShip(ship, Vector3(0, 0, 0), c.velocity, 100 + c.travelled);
        KelvinWake wake;
        wake.isExplicit = c.isExplicit;
        wake.generator = c.hasShip ? &ship : nullptr;
        wake.creationDistance = 100;
        wake.decay = c.decay;
        wake.birthTime = 10;
        wake.amplitude = unchanged;

        EXPECT_EQ(wake.Update(10 + c.age, c.units), c.alive);
        EXPECT_NEAR(wake.amplitude, c.amplitude, 1e-9);
    }
}

TEST(KelvinWake, SpeedFollowsTheShip) {
    SettingsScope settings;
    ZelmarTest::TestShip ship;
    ZelmarTest::MoveShip(ship, Vector3(), 12, 5);
    KelvinWake wake;
    wake.generator = &ship;
    wake.Update(1, 1);
    EXPECT_DOUBLE_EQ(wake.speed, 12 / 2.8286);
}

TEST(CircularWave, AgeingTable) {
    SettingsScope settings;
    struct Case {
        const char* name;
        double wavelength, speed, initialRadius, decay, age, units;
        double radius, amplitude;
        bool alive;
    };
    const Case cases[] = {
        {"radius 0 is capped, ramping in", 7, 0, 0, 0.5, 0.25, 1, 0, 1.5 * 0.5, true},
        {"cap in world units", 7, 0, 0, 0.5, 1, 4, 0, 1.5 / 4, true},
        {"falls with the radius", 7, 0, 10, 0.5, 1, 1, 10, 1 / std::sqrt(10.0), true},
        {"expands with age", 7, 2, 4, 0.5, 3, 1, 10, 1 / std::sqrt(10.0), true},
        {"dies below the minimum", 0.7, 0, 100, 1, 1, 1, 100, 0.001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CircularWave wave;
        wave.wavelength = c.wavelength;
        wave.speed = c.speed;
        wave.initialRadius = c.initialRadius;
        wave.decay = c.decay;
        wave.birthTime = 2;
        EXPECT_EQ(wave.Update(2 + c.age, c.units), c.alive);
        EXPECT_NEAR(wave.radius, c.radius, 1e-12);
        EXPECT_NEAR(wave.amplitude, c.amplitude, 1e-12);
    }
}

TEST(PropWashSegment, FadeAndDeathTable) {
    SettingsScope settings;
    const double untouched = -1;
    struct Case {
        const char* name;
        int segment;
        bool hasShip;
        double travelled;  // since the segment was laid
        double washLength, fadeTime;
        double sinceStart, sinceEnd;
        double maxWaveHeight;  // of the ship's environment
        double alphaStart, alphaEnd;
        bool alive;
    };
    const Case cases[] = {
        {"fading", 3, true, 100, 1000, 1000, 100, 10, 0, 0.85 * 0.9, 0.9 * 0.99, true},
        {"segment 0 has no start alpha", 0, true, 100, 1000, 1000, 100, 10, 0, 0, 0.9 * 0.99,
         true},
        {"dies at the wash length", 3, true, 1000, 1000, 1000, 0, 0, 0, 0, 0, false},
        {"high seas hide and kill it", 3, true, 100, 1000, 1000, 0, 0, 100, 0, 0, false},
        {"half hidden by the sea", 3, true, 100, 1000, 1000, 0, 0, 50, 0.85 * 0.5, 0.9 * 0.5,
         true},
        {"zero fade time never fades", 3, true, 100, 1000, 0, 0, 0, 0, 0.85, 0.9, true},
        {"zero wash length is dead", 3, true, 100, 0, 1000, 0, 0, 0, 0, 0, false},
        {"zero wash length, ship still", 3, true, 0, 0, 1000, 0, 0, 0, 0, 0, false},
        {"ship has not moved", 3, true, 0, 1000, 1000, 0, 0, 0, untouched, untouched, true},
        {"no ship", 3, false, 100, 1000, 1000, 0, 0, 0, 1, 1, true},
        {"both ends faded out", 3, true, 100, 1000, 10, 20, 20, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        if (c.maxWaveHeight > 0) env.AddSwell(200, static_cast<float>(c.maxWaveHeight), 0, 0);
        ZelmarTest::TestShip ship;
        ship.SetEnvironment(&env);
        ZelmarTest::MoveShip(ship, Vector3(), 5, 500 + c.travelled);

        PropWashSegment wash(c.washLength, c.fadeTime, Vector3(), 0);
        wash.generator = c.hasShip ? &ship : nullptr;
        wash.creationDistance = 500;
        wash.segmentNumber = c.segment;
        wash.delta = Vector3(30, 40, 0);  // |delta| = 50
        wash.length = 100;
        wash.beam = 20;
        const double now = 1000;
        wash.startTime = now - c.sinceStart;
        wash.endTime = now - c.sinceEnd;
        wash.alphaStart = wash.alphaEnd = untouched;

        EXPECT_EQ(wash.Update(now, 1), c.alive);
        EXPECT_NEAR(wash.alphaStart, c.alphaStart, 1e-9);
        EXPECT_NEAR(wash.alphaEnd, c.alphaEnd, 1e-9);
    }
}

TEST(PropWashSegment, WidthFromHull) {
    SettingsScope settings;
    ZelmarTest::TestShip ship;
    ZelmarTest::MoveShip(ship, Vector3(), 5, 10);
    PropWashSegment wash(1000, 1000, Vector3(), 0);
    wash.generator = &ship;
    wash.length = 100;
    wash.beam = 20;
    wash.Update(1, 1);
    EXPECT_NEAR(wash.width, 21.127807602020017, 1e-9);

    Configuration::Set("prop-wash-scale", "2");
    PropWashSegment wider(1000, 1000, Vector3(), 0);
    wider.generator = &ship;
    wider.length = 100;
    wider.beam = 20;
    wider.Update(1, 1);
    EXPECT_NEAR(wider.width, 2 * 21.127807602020017, 1e-9);
}

TEST(PropWashSegment, DriftsWithTheCurrentAfterItsFirstUpdate) {
    SettingsScope settings;
    PropWashSegment wash(1000, 1000, Vector3(1, 0, 0), 2);
    wash.position = Vector3(5, 0, 0);
    wash.Update(1, 1);
    EXPECT_EQ(wash.position, Vector3(5, 0, 0));
    wash.Update(3, 1);
    EXPECT_EQ(wash.position, Vector3(9, 0, 0));
}

TEST(LeewardDampener, StrengthFromSpeed) {
    struct Case {
        double velocity;
        float scaledMax;
        float strength;
    };
    const Case cases[] = {
        {0, 10, 1},  {-5, 10, 1}, {2.5, 10, 0.75f}, {10, 10, 0},
        {15, 10, 0}, {5, 0, 1},   {5, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        SCOPED_TRACE(c.scaledMax);
        LeewardDampener d;
        d.SetHull(Vector3(10, 0, 0), Vector3(-30, 4, 0), c.velocity, c.scaledMax);
        EXPECT_FLOAT_EQ(d.strength, c.strength);
        EXPECT_EQ(d.position, Vector3(-10, 2, 0));
        EXPECT_TRUE(d.Update(1, 1));
    }
}

TEST(WaterDisturbance, ClassWideSettingsAreReadAgainAtEachConstruction) {
    SettingsScope settings;
    Configuration::Set("wake-kelvin-wave-scale", "2");
    Configuration::Set("wake-circular-wave-max-amplitude", "3");
    Configuration::Set("prop-wave-height-fade", "50");
    Configuration::Set("wake-kelvin-wave-foam-scale", "0.25");
    {
        KelvinWake k;
        CircularWave c;
        PropWashSegment p(1, 1, Vector3(), 0);
        EXPECT_EQ(KelvinWake::wakeScale, 2);
        EXPECT_EQ(k.foamScale, 0.25f);
        EXPECT_EQ(CircularWave::maxAmplitude, 3);
        EXPECT_EQ(PropWashSegment::propWaveHeightFade, 50);
    }
    // A key removed from the settings brings the default back for the next instance.
    Configuration::Clear();
    KelvinWake k;
    CircularWave c;
    PropWashSegment p(1, 1, Vector3(), 0);
    EXPECT_EQ(KelvinWake::wakeScale, 1);
    EXPECT_EQ(k.foamScale, 1.0f);
    EXPECT_EQ(CircularWave::maxAmplitude, 1.5);
    EXPECT_EQ(PropWashSegment::propWaveHeightFade, 100);
}

TEST(WaterDisturbance, CopiesKeepKindAndValues) {
    SettingsScope settings;
    ZelmarTest::TestShip ship;
    ZelmarTest::MoveShip(ship, Vector3(), 5, 30);
    PropWashSegment wash(1000, 20, Vector3(), 0);
    wash.generator = &ship;
    wash.creationDistance = 10;
    wash.segmentNumber = 7;
    wash.delta = Vector3(1, 2, 3);

    std::unique_ptr<WaterDisturbance> copy(CopyDisturbance(wash));
    ASSERT_EQ(copy->GetType(), WaterDisturbance::PROP_WASH);
    const PropWashSegment& c = static_cast<const PropWashSegment&>(*copy);
    EXPECT_EQ(c.segmentNumber, 7);
    EXPECT_EQ(c.delta, Vector3(1, 2, 3));
    EXPECT_EQ(c.GetDistanceFromGenerator(), 20);

    LeewardDampener d;
    std::unique_ptr<WaterDisturbance> dc(CopyDisturbance(d));
    EXPECT_EQ(dc->GetType(), WaterDisturbance::LEEWARD_DAMPENER);
}
