#include <gtest/gtest.h>

#include <cmath>

#include "Core/Configuration.h"
#include "Environment.h"
#include "EnvironmentTestSupport.h"
#include "ResourceLoader.h"
#include "WindFetch.h"

using namespace Zelmar;
using EnvTest::MessageCapture;

namespace {

const double kPi = 3.14159265358979323846;

const char* const kWindFetchDirectionMsg =
    "You passed in a direction greater than += 2*PI. While this is technically OK, are you "
    "sure you're passing in radians and not degrees?";
const char* const kSeaStateDirectionMsg =
    "You passed in a wind direction greater than 2PI to Environment::SimulateSeaState. "
    "Technically this is OK, but are you sure you're using radians instead of degrees here?";
const char* const kSwellDirectionMsg =
    "You passed in a wind direction greater than 2PI to Environment::AddSwell. Technically "
    "this is OK, but are you sure you're using radians instead of degrees here?";
const char* const kSwellPhaseMsg =
    "You passed in a phase offset greater than 2PI to Environment::AddSwell. Technically "
    "this is OK, but are you sure you're using radians instead of degrees here?";
const char* const kSwellHeightMsg =
    "You passed in a negative wave height to Environment::AddSwell. Discarding.";
const char* const kSwellWavelengthMsg = "Swell ignored; negative wavelength passed in.";
const char* const kDouglasDirectionMsg =
    "You passed in a wind direction greater than 2PI to Environment::SetDouglasSeaScale. "
    "Technically this is OK, but are you sure you're using radians instead of degrees here?";
const char* const kSeaStateRangeMsg = "Invalid sea state; valid values are 0-9.";
const char* const kSwellStateRangeMsg = "Invalid swell state; valid values are 0-9.";

double BeaufortSpeed(double b) { return 0.836 * std::pow(b, 1.5); }

// An environment with a default camera at the origin of a flat world.
class SeaStateTest : public EnvTest::StoreIsolation {
protected:
    void SetUp() override {
        StoreIsolation::SetUp();
        MessageCapture quiet;  // no loader: only the camera and conventions are needed
        env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    }
    void AddWind(double speed, double direction) {
        WindFetch f;
        f.SetWind(speed, direction);
        env.AddWindFetch(f);
    }
    Environment env;
};

} // namespace

TEST_F(SeaStateTest, WindFetchSetWindReportsDegreesButKeepsThem) {
    const struct { double direction; bool reported; } cases[] = {
        {0, false}, {6.0, false}, {-6.2831853, false}, {6.2831854, true}, {-7, true}, {90, true}};
    for (const auto& c : cases) {
        MessageCapture messages;
        WindFetch f;
        f.SetWind(12, c.direction);
        EXPECT_EQ(f.speed, 12);
        EXPECT_EQ(f.direction, c.direction);
        EXPECT_EQ(messages.Get().size(), c.reported ? 1u : 0u) << c.direction;
        if (c.reported) { EXPECT_EQ(messages.Get()[0], kWindFetchDirectionMsg); }
    }
}

TEST_F(SeaStateTest, LeftHandedMirrorIsPiMinusDirection) {
    const double directions[] = {0, 1, kPi / 2, 2.5, kPi, -1, -0.3, 4.0};
    for (double d : directions) {
        SCOPED_TRACE(d);
        // π − d, brought into [−π/2, 3π/2).
        double expected = kPi - d;
        while (expected >= 1.5 * kPi) expected -= 2 * kPi;
        while (expected < -0.5 * kPi) expected += 2 * kPi;
        WindFetch f;
        f.direction = d;
        f.AdjustForLeftHanded();
        EXPECT_NEAR(f.direction, expected, 1e-7);
        EXPECT_NEAR(Environment::adjustDirectionForLeftHanded(static_cast<float>(d)), expected,
                    1e-5);
    }
}

TEST_F(SeaStateTest, LocalisedFetch) {
    WindFetch f;
    f.SetWind(7, 0.5);
    f.SetLocalization(Vector3(0, 0, 0), Vector3(100, 100, 100));
    EXPECT_FALSE(f.global);

    double s = -1, d = -1, len = -1;
    f.GetWindAtLocation(Vector3(50, 0, 0), s, d, len);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(d, 0.5);
    EXPECT_DOUBLE_EQ(len, 50);  // no fetch length: the distance from the centre
    f.GetWindAtLocation(Vector3(100, 0, 0), s, d, len);  // the surface is outside
    EXPECT_EQ(s, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(len, 0);
    f.GetWindAtLocation(Vector3(60, 60, 60), s, d, len);
    EXPECT_EQ(s, 0);

    f.SetFetchLength(2500);
    f.GetWindAtLocation(Vector3(0, 30, -40), s, d, len);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(len, 2500);

    f.ClearLocalization();
    f.ClearFetchLength();
    f.GetWindAtLocation(Vector3(1e6, 0, 0), s, d, len);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(len, 0);

    // Through the environment: the same fetch centred away from the origin.
    WindFetch local;
    local.SetWind(5, 1);
    local.SetLocalization(Vector3(1000, 0, 0), Vector3(100, 100, 100));
    env.AddWindFetch(local);
    double speed, direction, fetch;
    env.GetWind(Vector3(1050, 0, 0), speed, direction, fetch);
    EXPECT_NEAR(speed, 5, 1e-12);
    EXPECT_NEAR(direction, 1, 1e-7);
    EXPECT_NEAR(fetch, 50, 1e-12);
    env.GetWind(Vector3(0, 0, 0), speed, direction, fetch);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(fetch, 0);
}

TEST_F(SeaStateTest, GetWindSumsTheFetches) {
    double speed = 9, direction = 9, fetch = 9;
    env.GetWind(Vector3(), speed, direction, fetch);  // no fetches at all
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(fetch, 0);

    struct Case {
        const char* name;
        double s1, d1, s2, d2;
        double speed, direction;
    };
    const Case cases[] = {
        {"perpendicular", 5, 0, 5, kPi / 2, std::sqrt(50.0), kPi / 4},
        {"single, east of north", 4, 3, 0, 0, 4, 3},
        // Directions come back in [-pi/2, 3pi/2).
        {"single, below -pi/2", 4, -2, 0, 0, 4, 2 * kPi - 2},
        {"single, above pi", 4, 4, 0, 0, 4, 4},
        {"single, above 3pi/2", 4, 5, 0, 0, 4, 5 - 2 * kPi},
        {"single, just above -pi/2", 4, -1.5, 0, 0, 4, -1.5},
        {"same direction adds up", 3, 1, 2, 1, 5, 1},
        {"calm fetch adds nothing", 3, -1, 0, 2, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.ClearWindFetches();
        AddWind(c.s1, c.d1);
        AddWind(c.s2, c.d2);
        env.GetWind(Vector3(), speed, direction, fetch);
        EXPECT_NEAR(speed, c.speed, 1e-9);
        EXPECT_NEAR(direction, c.direction, 1e-7);
    }

    // Opposite winds cancel; the sum is a rounding residue, so only the speed is defined.
    env.ClearWindFetches();
    AddWind(5, 0);
    AddWind(5, kPi);
    env.GetWind(Vector3(), speed, direction, fetch);
    EXPECT_LT(speed, 1e-9);
}

TEST_F(SeaStateTest, GetWindFetchLengthIsTheLongestOfAll) {
    WindFetch near;
    near.SetWind(3, 0);
    near.SetFetchLength(400);
    WindFetch calm;  // no wind, but its fetch length still counts
    calm.SetFetchLength(900);
    WindFetch far;   // does not reach the query point
    far.SetWind(3, 0);
    far.SetFetchLength(5000);
    far.SetLocalization(Vector3(1e5, 0, 0), Vector3(10, 10, 10));
    env.AddWindFetch(near);
    env.AddWindFetch(calm);
    env.AddWindFetch(far);
    double speed, direction, fetch;
    env.GetWind(Vector3(), speed, direction, fetch);
    EXPECT_NEAR(speed, 3, 1e-12);
    EXPECT_EQ(fetch, 900);
}

TEST_F(SeaStateTest, AddWindFetchStoresAMirroredCopy) {
    WindFetch f;
    f.SetWind(6, 1);
    env.AddWindFetch(f, true);
    env.AddWindFetch(f, false);
    EXPECT_EQ(f.direction, 1);
    ASSERT_EQ(env.GetWindFetches().size(), 2u);
    EXPECT_NEAR(env.GetWindFetches()[0].direction, kPi - 1, 1e-7);
    EXPECT_EQ(env.GetWindFetches()[1].direction, 1);
    env.ClearWindFetches();
    EXPECT_TRUE(env.GetWindFetches().empty());
}

TEST_F(SeaStateTest, SimulateSeaState) {
    struct Case {
        double beaufort, direction, worldUnits;
        bool leftHanded;
        double speed, storedDirection;
        bool reported;
    };
    const Case cases[] = {
        {0, 0, 1, false, 0.1, 0, false},
        {0, 0, 2, false, 0.05, 0, false},
        {10, 0, 1, false, BeaufortSpeed(10), 0, false},
        {10, 0.5, 0.5, false, 2 * BeaufortSpeed(10), 0.5, false},
        {4, 1, 1, true, BeaufortSpeed(4), kPi - 1, false},
        {0.1, 0, 1, false, 0.1, 0, false},  // 0.836 · 0.1^1.5 is below the floor
        {3, 7, 1, false, BeaufortSpeed(3), 7, true},
        {3, -6.3, 1, false, BeaufortSpeed(3), -6.3, true},
    };
    EXPECT_NEAR(BeaufortSpeed(10), 26.4366, 1e-4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beaufort << " / " << c.direction);
        Environment e;
        e.SetWorldUnits(c.worldUnits);
        WindFetch old;
        old.SetWind(1, 1);
        e.AddWindFetch(old);
        MessageCapture messages;
        e.SimulateSeaState(c.beaufort, c.direction, c.leftHanded);
        ASSERT_EQ(e.GetWindFetches().size(), 1u);
        const WindFetch& f = e.GetWindFetches()[0];
        EXPECT_TRUE(f.global);
        EXPECT_NEAR(f.speed, c.speed, 1e-9);
        EXPECT_NEAR(f.direction, c.storedDirection, 1e-7);
        // Reported once, by the sea state alone.
        EXPECT_EQ(messages.Get().size(), c.reported ? 1u : 0u);
        if (c.reported) { EXPECT_EQ(messages.Get()[0], kSeaStateDirectionMsg); }
    }
}

TEST_F(SeaStateTest, AddSwellChecksItsInput) {
    struct Case {
        const char* name;
        float wavelength, height, direction, phase;
        bool added;
        std::vector<const char*> messages;
    };
    const Case cases[] = {
        {"plain", 100, 1, 0.5f, 0.25f, true, {}},
        {"zero height", 100, 0, 0, 0, true, {}},
        {"negative height", 100, -1, 0, 0, false, {kSwellHeightMsg}},
        {"negative wavelength", -100, 1, 0, 0, false, {kSwellWavelengthMsg}},
        {"direction in degrees", 100, 1, 90, 0, true, {kSwellDirectionMsg}},
        {"phase in degrees", 100, 1, 0, -180, true, {kSwellPhaseMsg}},
        {"everything wrong", -1, -1, 90, 90, false,
         {kSwellDirectionMsg, kSwellPhaseMsg, kSwellHeightMsg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.ClearSwells();
        env.SetConfusedSeas(true);
        MessageCapture messages;
        env.AddSwell(c.wavelength, c.height, c.direction, c.phase, false);
        ASSERT_EQ(messages.Get().size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(messages.Get()[i], c.messages[i]);
        }
        if (!c.added) {
            EXPECT_TRUE(env.GetSwells().empty());
            EXPECT_TRUE(env.GetConfusedSeas());  // a rejected swell changes nothing
            continue;
        }
        ASSERT_EQ(env.GetSwells().size(), 1u);
        const SwellDescription& s = env.GetSwells()[0];
        EXPECT_EQ(s.wavelength, c.wavelength);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.direction, c.direction);
        EXPECT_EQ(s.phase, c.phase);
        EXPECT_FALSE(env.GetConfusedSeas());
    }
}

TEST_F(SeaStateTest, SwellsAccumulateMirrorAndClear) {
    env.AddSwell(100, 1, 1, 0, true);
    env.AddSwell(50, 2, 1, 0.5f, false);
    ASSERT_EQ(env.GetSwells().size(), 2u);
    EXPECT_NEAR(env.GetSwells()[0].direction, kPi - 1, 1e-5);
    EXPECT_EQ(env.GetSwells()[1].direction, 1);
    EXPECT_EQ(env.GetSwells()[1].phase, 0.5f);
    env.SetConfusedSeas(true);
    env.ClearSwells();
    EXPECT_TRUE(env.GetSwells().empty());
    EXPECT_FALSE(env.GetConfusedSeas());
}

TEST_F(SeaStateTest, DouglasSwellTable) {
    struct Case {
        int swellState;
        float wavelength, height;
    };
    // Reference values: wavelengths 50, 100, 200; heights 1, 3, 4.5.
    const Case cases[] = {{1, 50, 1},   {2, 200, 1},   {3, 50, 3},    {4, 100, 3},
                          {5, 200, 3},  {6, 50, 4.5f}, {7, 100, 4.5f}, {8, 200, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swellState);
        MessageCapture messages;
        env.SetDouglasSeaScale(3, 0, c.swellState, 1, false);
        EXPECT_TRUE(messages.Get().empty());
        ASSERT_EQ(env.GetWindFetches().size(), 1u);
        EXPECT_NEAR(env.GetWindFetches()[0].speed, BeaufortSpeed(3), 1e-9);
        ASSERT_EQ(env.GetSwells().size(), 1u);
        const SwellDescription& s = env.GetSwells()[0];
        EXPECT_FLOAT_EQ(s.wavelength, c.wavelength);
        EXPECT_FLOAT_EQ(s.height, c.height);
        EXPECT_FLOAT_EQ(s.direction, 1);
        EXPECT_FLOAT_EQ(s.phase, 0);
        EXPECT_FALSE(env.GetConfusedSeas());
    }
}

TEST_F(SeaStateTest, DouglasSeaScaleStates) {
    // Calm swell state: wind only.
    env.AddSwell(10, 1, 0, 0);
    env.SetDouglasSeaScale(5, 0.5f, 0, 0, false);
    ASSERT_EQ(env.GetWindFetches().size(), 1u);
    EXPECT_NEAR(env.GetWindFetches()[0].speed, BeaufortSpeed(5), 1e-9);
    EXPECT_TRUE(env.GetSwells().empty());
    EXPECT_FALSE(env.GetConfusedSeas());

    // Swell state 9: confused seas and no swell.
    env.SetDouglasSeaScale(4, 0, 9, 0, false);
    ASSERT_EQ(env.GetWindFetches().size(), 1u);
    EXPECT_NEAR(env.GetWindFetches()[0].speed, BeaufortSpeed(4), 1e-9);
    EXPECT_TRUE(env.GetSwells().empty());
    EXPECT_TRUE(env.GetConfusedSeas());

    // Left-handed: the wind is mirrored, the swell keeps its direction.
    env.SetDouglasSeaScale(3, 0, 4, 1, true);
    EXPECT_NEAR(env.GetWindFetches()[0].direction, kPi, 1e-7);
    ASSERT_EQ(env.GetSwells().size(), 1u);
    EXPECT_FLOAT_EQ(env.GetSwells()[0].direction, 1);
    EXPECT_FALSE(env.GetConfusedSeas());

    // A reference height of 0 adds no swell.
    env.SetDouglasLowWaveHeight(0);
    env.SetDouglasSeaScale(2, 0, 1, 0, false);
    EXPECT_TRUE(env.GetSwells().empty());

    // Out-of-range directions are reported, by the sea scale and again by the wind and
    // swell it sets, and used.
    MessageCapture messages;
    env.SetDouglasSeaScale(2, 7, 4, -8, false);
    ASSERT_EQ(messages.Get().size(), 3u);
    EXPECT_EQ(messages.Get()[0], kDouglasDirectionMsg);
    EXPECT_EQ(messages.Get()[1], kSeaStateDirectionMsg);
    EXPECT_EQ(messages.Get()[2], kSwellDirectionMsg);
    EXPECT_EQ(env.GetWindFetches()[0].direction, 7.0f);
    EXPECT_FLOAT_EQ(env.GetSwells()[0].direction, -8);
}

TEST_F(SeaStateTest, DouglasSeaScaleRejectsInvalidStatesWithoutChange) {
    const struct { int sea, swell; const char* message; } cases[] = {
        {10, 4, kSeaStateRangeMsg},
        {-1, 4, kSeaStateRangeMsg},
        {4, 10, kSwellStateRangeMsg},
        {4, -3, kSwellStateRangeMsg},
        {12, 12, kSeaStateRangeMsg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sea << " / " << c.swell);
        env.ClearWindFetches();
        env.ClearSwells();
        AddWind(2, 0.25);
        env.AddSwell(80, 1.5f, 0.1f, 0);
        env.SetConfusedSeas(true);
        MessageCapture messages;
        env.SetDouglasSeaScale(c.sea, 0, c.swell, 0, false);
        ASSERT_EQ(messages.Get().size(), 1u);
        EXPECT_EQ(messages.Get()[0], c.message);
        ASSERT_EQ(env.GetWindFetches().size(), 1u);
        EXPECT_EQ(env.GetWindFetches()[0].speed, 2);
        ASSERT_EQ(env.GetSwells().size(), 1u);
        EXPECT_EQ(env.GetSwells()[0].wavelength, 80);
        EXPECT_TRUE(env.GetConfusedSeas());
    }
}

TEST_F(SeaStateTest, DouglasUsesReferenceValuesInWorldUnits) {
    Environment e;
    e.SetWorldUnits(4);
    EnvTest::TempResources res("douglas-long-wavelength = 400\ndouglas-high-wave-height = 8\n");
    ResourceLoader loader(res.Path());
    ASSERT_EQ(e.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    e.SetDouglasSeaScale(3, 0, 8, 0, false);
    ASSERT_EQ(e.GetSwells().size(), 1u);
    EXPECT_FLOAT_EQ(e.GetSwells()[0].wavelength, 100);
    EXPECT_FLOAT_EQ(e.GetSwells()[0].height, 2);
    e.SetDouglasSeaScale(3, 0, 4, 0, false);  // keys not in the file: defaults in metres
    EXPECT_FLOAT_EQ(e.GetSwells()[0].wavelength, 25);
    EXPECT_FLOAT_EQ(e.GetSwells()[0].height, 0.75f);
}

TEST_F(SeaStateTest, MaximumWaveHeightFromWindBands) {
    const struct { double speed; float height; } cases[] = {
        {0, 0},      {0.19, 0},  {0.2, 0.1f},  {1.49, 0.1f}, {1.5, 0.3f}, {3.3, 1.0f},
        {5.39, 1.0f}, {6, 1.5f},  {7.9, 2.5f},  {10.7, 4.0f}, {13.8, 5.5f}, {17.1, 7.5f},
        {20.69, 7.5f}, {20.7, 10}, {60, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        env.ClearWindFetches();
        AddWind(c.speed, 0);  // along y, so the summed speed is exact
        EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), c.height);
    }
    // The larger of wind and swell.
    env.ClearWindFetches();
    AddWind(6, 0);
    env.AddSwell(100, 2, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 2.0f);
    env.AddSwell(100, 1.2f, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 2.0f);
    env.ClearSwells();
    env.AddSwell(100, 1.2f, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 1.5f);
}

// The bands are metres per second and metres: in a world of 2 m units a wind of 3 units/s
// (6 m/s) raises 1.5 m, that is 0.75 units.
TEST_F(SeaStateTest, MaximumWaveHeightInWorldUnits) {
    env.SetWorldUnits(2);
    AddWind(3, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 0.75f);
    env.AddSwell(100, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 0.75f);
    env.AddSwell(100, 0.9f, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 0.9f);
}

TEST_F(SeaStateTest, MaximumWaveHeightUsesTheWindAtTheDefaultCamera) {
    WindFetch gale;
    gale.SetWind(25, 0);
    gale.SetLocalization(Vector3(1000, 0, 0), Vector3(100, 100, 100));
    env.AddWindFetch(gale);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 0);  // the camera is at the origin

    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1000, 0, 0, 1};
    env.SetCameraMatrix(view);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 10);
}

TEST_F(SeaStateTest, MaximumWaveHeightWithoutCameraIsTheLargestSwell) {
    AddWind(25, 0);
    env.DestroyCamera(env.GetDefaultCamera());
    ASSERT_EQ(env.GetDefaultCamera(), nullptr);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 0);
    env.AddSwell(100, 1, 0, 0);
    env.AddSwell(300, 3.5f, 0, 0);
    env.AddSwell(50, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(env.GetMaximumWaveHeight(), 3.5f);

    Environment neverInitialized;  // has no camera at all
    EXPECT_FLOAT_EQ(neverInitialized.GetMaximumWaveHeight(), 0);
}

TEST_F(SeaStateTest, BreakingWavesDerivedValues) {
    BreakingWavesParameters p;
    EXPECT_FLOAT_EQ(p.wavelength, 2000);
    EXPECT_FLOAT_EQ(p.amplitude, 3);
    EXPECT_FLOAT_EQ(p.surgeDepth, 8);
    EXPECT_FALSE(p.autoDirection);
    // Deep water: c = sqrt(g λ / 2π), ω = c · 2π / λ.
    EXPECT_NEAR(p.phaseSpeed, std::sqrt(9.81 * 2000 / (2 * kPi)), 1e-3);
    EXPECT_NEAR(p.phaseConstant, std::sqrt(9.81 * 2 * kPi / 2000), 1e-5);
    EXPECT_NEAR(p.kexp, std::exp(0.01 / 6000), 1e-6);

    const struct { float wavelength, amplitude; } degenerate[] = {{0, 3}, {-5, 3}, {100, 0},
                                                                   {100, -2}};
    for (const auto& d : degenerate) {
        BreakingWavesParameters q;
        q.wavelength = d.wavelength;
        q.amplitude = d.amplitude;
        q.ComputeDerivedValues();
        EXPECT_EQ(q.phaseConstant, 0);
        EXPECT_EQ(q.kexp, 1);
        EXPECT_EQ(q.phaseSpeed, 0);
    }

    // The gravity comes from the settings.
    Configuration::Set("wave-gravity-force", "1.0");
    p.wavelength = 100;
    p.ComputeDerivedValues();
    EXPECT_NEAR(p.phaseSpeed, std::sqrt(100 / (2 * kPi)), 1e-4);

    // The environment recomputes what it is given.
    BreakingWavesParameters stale;
    stale.wavelength = 400;
    env.SetBreakingWavesParameters(stale);
    EXPECT_NEAR(env.GetBreakingWavesParameters().phaseSpeed, std::sqrt(400 / (2 * kPi)), 1e-4);
}
