// Ship wake generators on a simulation-only ocean: what a moving ship lays in the wake
// manager, when, and how generators and oceans outlive one another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Core/OceanTestSupport.h"
#include "Ocean.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WaterDisturbance.h"

namespace {

using namespace Zelmar;
using ZelmarTest::PlaceCamera;
using ZelmarTest::SimWorld;

constexpr double kPi = 3.14159265358979323846;
const Vector3 kEast(1, 0, 0);

Vector3 Heading(double degrees) {
    const double a = degrees * kPi / 180.0;
    return Vector3(std::cos(a), 0, std::sin(a));
}

void ExpectNear(const Vector3& got, const Vector3& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A flat y-up world at 1 m per world unit, so ships sail in the x-z plane. Settings may be
// changed in a test before Sea() first creates the ocean.
class ShipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every generator of an earlier test must have left the process-wide count.
        ASSERT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 0);
        world = std::make_unique<SimWorld>();
        ASSERT_EQ(world->initResult, INIT_OK);
    }
    void TearDown() override {
        ships.clear();
        ocean.reset();
        world.reset();
    }

    Ocean& Sea() {
        if (!ocean) ocean.reset(Ocean::Create(&world->env, PHILLIPS, true, false, QUALITY_LOW));
        EXPECT_TRUE(ocean);
        return *ocean;
    }
    WakeManager& Manager() { return *Sea().GetWakeManager(); }

    WakeGenerator& Ship(const WakeGeneratorParameters& p = WakeGeneratorParameters()) {
        ships.emplace_back(new WakeGenerator(&Sea(), p));
        return *ships.back();
    }

    template <class T>
    std::vector<const T*> Of(WaterDisturbance::Type type, const WakeGenerator& g) {
        std::vector<const T*> out;
        for (const WaterDisturbance* d : Manager().GetDisturbances())
            if (d->GetType() == type && d->generator == &g) out.push_back(static_cast<const T*>(d));
        return out;
    }
    // Stern waves only: the hull's own explicit wake is left out.
    std::vector<const KelvinWake*> SternWaves(const WakeGenerator& g) {
        std::vector<const KelvinWake*> out;
        for (const KelvinWake* k : Of<KelvinWake>(WaterDisturbance::KELVIN_WAKE, g))
            if (!k->isExplicit) out.push_back(k);
        return out;
    }
    const KelvinWake* HullWake(const WakeGenerator& g) {
        for (const KelvinWake* k : Of<KelvinWake>(WaterDisturbance::KELVIN_WAKE, g))
            if (k->isExplicit) return k;
        return nullptr;
    }
    std::vector<const PropWashSegment*> Segments(const WakeGenerator& g) {
        auto out = Of<PropWashSegment>(WaterDisturbance::PROP_WASH, g);
        std::sort(out.begin(), out.end(), [](const PropWashSegment* a, const PropWashSegment* b) {
            return a->segmentNumber < b->segmentNumber;
        });
        return out;
    }
    size_t Owned(const WakeGenerator& g) {
        size_t n = 0;
        for (const WaterDisturbance* d : Manager().GetDisturbances()) n += d->generator == &g;
        return n;
    }

    std::unique_ptr<SimWorld> world;
    std::unique_ptr<Ocean> ocean;
    std::vector<std::unique_ptr<WakeGenerator>> ships;
};

TEST_F(ShipTest, NullOceanIsReportedAndTheGeneratorStaysInert) {
    WakeGeneratorParameters p;
    p.length = 7;
    WakeGenerator ship(nullptr, p);
    EXPECT_TRUE(world->Logged("Null Ocean object passed into WakeGenerator!"));
    EXPECT_EQ(ship.GetParameters().length, 100);
    ship.Update(Vector3(500, 0, 0), kEast, 10, 1);
    ship.ClearWakes();
    EXPECT_EQ(ship.GetPosition(), Vector3());
    EXPECT_FALSE(ship.IsRegisteredWithOcean());
    EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 0);
}

TEST_F(ShipTest, ParametersTakeTheirDefaultsFromTheSettings) {
    struct Case {
        const char* key;
        std::function<double(const WakeGeneratorParameters&)> field;
    };
    const Case cases[] = {
        {"prop-wash-default-width-multiplier", [](auto& p) { return p.propWashWidthMultiplier; }},
        {"prop-wash-default-fade-time", [](auto& p) { return p.propWashFadeTime; }},
        {"bow-wake-size-multiplier", [](auto& p) { return p.bowWakeSizeMultiplier; }},
        {"stern-wake-size-multiplier", [](auto& p) { return p.sternWakeSizeMultiplier; }},
        {"hull-wake-width-scale", [](auto& p) { return double(p.hullWakeWidthScale); }},
        {"hull-wake-length-scale", [](auto& p) { return double(p.hullWakeLengthScale); }},
        {"ship-speed-max-foam", [](auto& p) { return double(p.shipSpeedMaxFoam); }},
        {"ship-speed-min-foam", [](auto& p) { return double(p.shipSpeedMinFoam); }},
    };
    for (const Case& c : cases) Configuration::Set(c.key, "3.25");
    const WakeGeneratorParameters p;
    for (const Case& c : cases) EXPECT_EQ(c.field(p), 3.25) << c.key;

    ASSERT_EQ(p.bowSprayEmitters.size(), 1u);
    const SBowSprayEmitter& e = p.bowSprayEmitters[0];
    EXPECT_EQ(e.count, 50);
    EXPECT_EQ(e.rightOffset + e.forwardOffset + e.upOffset, 0.0f);
    EXPECT_EQ(e.velocityScale, 1.0);
    EXPECT_EQ(e.scale, 1.0);
}

TEST_F(ShipTest, FirstUpdateLaysAtOnceOnlyFarFromTheOrigin) {
    struct Case {
        Vector3 start;
        bool lays;
    };
    const Case cases[] = {{Vector3(5000, 0, 0), true}, {Vector3(1, 0, 0), false}};
    for (const Case& c : cases) {
        WakeGenerator& ship = Ship();
        ship.Update(c.start, kEast, 10, 0);
        EXPECT_TRUE(ship.IsRegisteredWithOcean());
        EXPECT_TRUE(ship.IsRegisteredWithWakeManager());
        EXPECT_NE(HullWake(ship), nullptr);
        EXPECT_EQ(ship.GetDistanceTravelled(), 0);

        const auto waves = SternWaves(ship);
        const auto segments = Segments(ship);
        ASSERT_EQ(waves.size(), c.lays ? 1u : 0u);
        ASSERT_EQ(segments.size(), c.lays ? 1u : 0u);
        if (!c.lays) continue;
        ExpectNear(waves[0]->position, c.start + Vector3(-50, 0, 0));
        EXPECT_EQ(segments[0]->segmentNumber, 0);
        ExpectNear(segments[0]->position, c.start);
        // The first segment reaches one generation distance (half the hull) back.
        ExpectNear(segments[0]->delta, Vector3(-50, 0, 0));
        EXPECT_EQ(segments[0]->beam, 20 * 1.5);
    }
    EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 2);
}

TEST_F(ShipTest, StoppedShipMovesOnlyItsDampener) {
    Configuration::Set("leeward-dampening", "yes");
    WakeGeneratorParameters p;
    p.sprays = true;
    WakeGenerator& ship = Ship(p);
    ship.Update(Vector3(1000, 0, 0), kEast, 10, 0);
    const Vector3 hullWakeAt = HullWake(ship)->position;
    const size_t before = Manager().GetNumDisturbances();

    // Pushed 200 m sideways at speed 0, well past the wash and Kelvin distances.
    ship.Update(Vector3(1000, 0, 200), kEast, 0, 5);

    const auto dampeners = Of<LeewardDampener>(WaterDisturbance::LEEWARD_DAMPENER, ship);
    ASSERT_EQ(dampeners.size(), 1u);
    ExpectNear(dampeners[0]->bowPosition, Vector3(1050, 0, 200));
    ExpectNear(dampeners[0]->sternPosition, Vector3(950, 0, 200));
    EXPECT_EQ(dampeners[0]->strength, 1.0f);
    EXPECT_EQ(Manager().GetNumDisturbances(), before);
    EXPECT_EQ(HullWake(ship)->position, hullWakeAt);
    EXPECT_TRUE(Manager().GetSprayRequests().empty());
    EXPECT_EQ(ship.GetVelocity(), 0);
}

TEST_F(ShipTest, DampenerReachesFromTheBowToTheFartherHullEnd) {
    Configuration::Set("leeward-dampening", "yes");
    struct Case {
        double propellerOffset;
        Vector3 stern;
    };
    const Case cases[] = {{0, Vector3(-50, 0, 0)}, {-80, Vector3(-80, 0, 0)}, {-50, Vector3(-50, 0, 0)}};
    for (const Case& c : cases) {
        WakeGeneratorParameters p;
        p.propellerOffset = c.propellerOffset;
        WakeGenerator& ship = Ship(p);
        ship.Update(Vector3(0, 0, 0), kEast, 5, 0);
        const auto dampeners = Of<LeewardDampener>(WaterDisturbance::LEEWARD_DAMPENER, ship);
        ASSERT_EQ(dampeners.size(), 1u);
        ExpectNear(dampeners[0]->bowPosition, Vector3(50, 0, 0));
        ExpectNear(dampeners[0]->sternPosition, c.stern);
        ExpectNear(dampeners[0]->position, (Vector3(50, 0, 0) + c.stern) * 0.5);
    }
}

TEST_F(ShipTest, CameraGateFreezesFarShipsOnlyInACrowd) {
    struct Case {
        const char* distance;
        const char* threshold;
        bool farShipMoves;
    };
    const Case cases[] = {{"0", "0", true}, {"1000", "0", false}, {"1000", "5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance + std::string("/") + c.threshold);
        Configuration::Set("max-wake-generator-distance", c.distance);
        Configuration::Set("wake-generator-distance-threshold", c.threshold);
        PlaceCamera(world->env.GetDefaultCamera(), Vector3(0, 20, 0));
        WakeGenerator& near = Ship();
        WakeGenerator& far = Ship();
        near.Update(Vector3(100, 0, 0), kEast, 10, 0);
        far.Update(Vector3(5000, 0, 0), kEast, 10, 0);
        EXPECT_EQ(near.GetPosition(), Vector3(100, 0, 0));
        EXPECT_EQ(far.IsRegisteredWithOcean(), c.farShipMoves);
        EXPECT_EQ(far.GetPosition() == Vector3(5000, 0, 0), c.farShipMoves);
        EXPECT_EQ(Owned(far) > 0, c.farShipMoves);

        if (!c.farShipMoves) {
            // A camera coming within the distance wakes it.
            PlaceCamera(world->env.GetDefaultCamera(), Vector3(5900, 20, 0));
            far.Update(Vector3(5000, 0, 0), kEast, 10, 1);
            EXPECT_TRUE(far.IsRegisteredWithOcean());
            EXPECT_GT(Owned(far), 0u);
        }
        ships.clear();
    }
}

TEST_F(ShipTest, SternWavesAreOneWavelengthApart) {
    struct Case {
        double speed;
        double multiplier;
    };
    const Case cases[] = {{5, 1}, {10, 1}, {10, 2.5}};
    for (const Case& c : cases) {
        WakeGeneratorParameters p;
        p.sternWakeSizeMultiplier = c.multiplier;
        WakeGenerator& ship = Ship(p);
        const double dt = 0.1, step = c.speed * dt;
        for (int i = 0; i < 1200; ++i)
            ship.Update(Vector3(1000 + i * step, 0, 0), kEast, c.speed, i * dt);

        const double wavelength = 2 * kPi * c.speed * c.speed / 9.81 * c.multiplier;
        const auto waves = SternWaves(ship);
        ASSERT_GE(waves.size(), 5u);
        for (size_t i = 1; i < waves.size(); ++i) {
            const double gap = (waves[i]->position - waves[i - 1]->position).Length();
            EXPECT_GT(gap, wavelength);
            EXPECT_LE(gap, wavelength + step + 1e-9);
        }
        ships.clear();
    }
}

TEST_F(ShipTest, SprayComesOncePerPeriodEvenWithoutACameraNear) {
    WakeGeneratorParameters p;
    p.sprays = true;
    p.numWakeSprays = 4;
    WakeGenerator& ship = Ship(p);
    Camera* camera = world->env.GetDefaultCamera();
    const Vector3 at(100, 0, 0);
    const size_t perEmission = 50 + 4;

    struct Step {
        double time;
        bool cameraNear;
        size_t requests;
    };
    const Step steps[] = {
        {0.5, true, 0},                 // within the first period
        {1.01, true, perEmission},      //
        {1.5, true, perEmission},       //
        {2.2, true, 2 * perEmission},   //
        {3.3, false, 2 * perEmission},  // period restarts although nothing is emitted
        {3.9, true, 2 * perEmission},   //
        {4.4, true, 3 * perEmission},
    };
    for (const Step& s : steps) {
        PlaceCamera(camera, s.cameraNear ? Vector3(0, 20, 0) : Vector3(50000, 20, 0));
        ship.Update(at, kEast, 8, s.time);
        EXPECT_EQ(Manager().GetSprayRequests().size(), s.requests) << "t=" << s.time;
    }

    const double bowScale = Manager().GetSprayParameters(BOW_SPRAY).velocityScale;
    const double wakeScale = Manager().GetSprayParameters(WAKE_SPRAY).velocityScale;
    size_t bow = 0, wake = 0;
    for (const NewSprayRequest& r : Manager().GetSprayRequests()) {
        if (r.sprayType == BOW_SPRAY) {
            ++bow;
            // Bow offset less the spray position variation, ahead of the ship.
            ExpectNear(r.position, Vector3(148, 0, 0));
            EXPECT_DOUBLE_EQ(r.velocity, 8 * bowScale);
        } else {
            ++wake;
            // Beside the hull, half a beam to its right or left, between the spray ends.
            EXPECT_NEAR(std::fabs(r.position.z), 10.0, 1e-9);
            EXPECT_GE(r.position.x, 100 - 50 - 1e-9);
            EXPECT_LE(r.position.x, 100 + 40 + 1e-9);
            EXPECT_EQ(r.position.y, 0);
            EXPECT_DOUBLE_EQ(r.velocity, 8 * 0.5 * wakeScale);
        }
    }
    EXPECT_EQ(bow, 150u);
    EXPECT_EQ(wake, 12u);
}

TEST_F(ShipTest, SuppressedWashIsHeldThenStretched) {
    WakeGenerator& ship = Ship();
    ship.Update(Vector3(1000, 0, 0), kEast, 10, 0);
    ASSERT_EQ(Segments(ship).size(), 1u);

    for (int i = 1; i <= 20; ++i)
        ship.Update(Vector3(1000 + 10 * i, 0, 0), kEast, 10, i, true);
    auto segments = Segments(ship);
    ASSERT_EQ(segments.size(), 1u);
    ExpectNear(segments[0]->position, Vector3(1000, 0, 0));
    EXPECT_EQ(segments[0]->endTime, 0);

    ship.Update(Vector3(1210, 0, 0), kEast, 10, 21);
    segments = Segments(ship);
    ASSERT_EQ(segments.size(), 2u);
    ExpectNear(segments[0]->position, Vector3(1210, 0, 0));
    ExpectNear(segments[0]->delta, Vector3(-210, 0, 0));
    EXPECT_EQ(segments[0]->endTime, 21);
    // The next segment reaches back to where the held one began.
    ExpectNear(segments[1]->position, Vector3(1210, 0, 0));
    ExpectNear(segments[1]->delta, Vector3(-210, 0, 0));
}

TEST_F(ShipTest, SegmentNumbersRunOnAcrossClearWakes) {
    WakeGenerator& ship = Ship();
    auto sail = [&](int from, int to) {
        for (int i = from; i < to; ++i) ship.Update(Vector3(1000 + 20 * i, 0, 0), kEast, 10, i);
    };
    auto numbers = [&]() {
        std::vector<int> n;
        for (const PropWashSegment* s : Segments(ship)) n.push_back(s->segmentNumber);
        return n;
    };
    sail(0, 30);
    const int laid = ship.GetSegmentCounter();
    ASSERT_GT(laid, 5);
    std::vector<int> want(laid);
    for (int i = 0; i < laid; ++i) want[i] = i;
    EXPECT_EQ(numbers(), want);

    ship.ClearWakes();
    EXPECT_EQ(Owned(ship), 0u);
    EXPECT_FALSE(ship.IsRegisteredWithWakeManager());
    EXPECT_TRUE(ship.IsRegisteredWithOcean());

    sail(30, 40);
    EXPECT_NE(HullWake(ship), nullptr);
    const std::vector<int> after = numbers();
    ASSERT_FALSE(after.empty());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], laid + int(i));
    EXPECT_EQ(ship.GetSegmentCounter(), laid + int(after.size()));
}

TEST_F(ShipTest, StraightCoursesKeepLayingSegments) {
    // Collinear unit vectors can give a dot product just above 1.
    const double headings[] = {0, 30, 45, 60, 90, 137, 200, 301.7};
    for (double degrees : headings) {
        const Vector3 h = Heading(degrees);
        WakeGenerator& ship = Ship();
        const Vector3 start = h * 1000 + Vector3(3.3, 0, -7.1);
        for (int i = 0; i <= 150; ++i) ship.Update(start + h * (7.0 * i), h, 10, i * 0.7);
        // One segment at the start; the second as soon as it passes the 10 m minimum (the
        // first segment gives no previous direction), then one per 56 m (8 steps over 50).
        EXPECT_EQ(ship.GetSegmentCounter(), 2 + (150 - 2) / 8) << degrees << " degrees";
        ships.clear();
    }
}

TEST_F(ShipTest, TurningShortensTheNextSegment) {
    struct Case {
        double turn;  // degrees
        bool laid;
    };
    // Curve factor 2: a quarter turn of the doubled angle (45 degrees) or more lets any
    // segment above the 10 m minimum through, however sharp the turn.
    const Case cases[] = {{0, false}, {20, false}, {45, true}, {90, true}, {150, true}};
    for (const Case& c : cases) {
        WakeGenerator& ship = Ship();
        ship.Update(Vector3(1000, 0, 0), kEast, 10, 0);
        ship.Update(Vector3(1060, 0, 0), kEast, 10, 1);
        ASSERT_EQ(ship.GetSegmentCounter(), 2);
        const Vector3 h = Heading(c.turn);
        ship.Update(Vector3(1060, 0, 0) + h * 12, h, 10, 2);
        EXPECT_EQ(ship.GetSegmentCounter(), c.laid ? 3 : 2) << c.turn << " degrees";
        ships.clear();
    }
}

TEST_F(ShipTest, HullWakeFollowsTheHull) {
    struct Case {
        const char* what;
        double constructionLength;
        double minLength;
        double maxAmplitude;
        double offset;
        double amplitude;
    };
    const double hullSpeed = 5 * 10 * 0.2777777777777778;  // 100 m hull
    const double amplitude = std::sqrt(5.0) * 100 * 0.01;  // 5 m draft at 10 m/s
    const Case cases[] = {
        {"grows with speed", 100, 0, -1, 10 / hullSpeed * 100, amplitude},
        {"minimum length", 100, 80, -1, 80, amplitude},
        {"capped amplitude", 100, 0, 1.5, 10 / hullSpeed * 100, 1.5},
        // No hull speed: the wake keeps its minimum length instead of running off.
        {"no hull at construction", 0, 0, -1, 0, amplitude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WakeGeneratorParameters p;
        p.length = c.constructionLength;
        WakeGenerator& ship = Ship(p);
        p.length = 100;
        p.hullWakeMinLength = c.minLength;
        p.hullWakeMaxAmplitude = c.maxAmplitude;
        ship.SetParameters(p);
        const Vector3 h = Heading(30);
        const Vector3 at(400, 0, 300);
        ship.Update(at, h * 3, 10, 0);  // an unnormalised heading
        const KelvinWake* hull = HullWake(ship);
        ASSERT_NE(hull, nullptr);
        ExpectNear(hull->origin, at + h * 50);
        ExpectNear(hull->position, at + h * (50 - c.offset), 1e-6);
        EXPECT_NEAR(hull->amplitude, c.amplitude, 1e-12);
        EXPECT_EQ(hull->speed, 10);
        ships.clear();
    }
}

TEST_F(ShipTest, OceanDeletedFirstLeavesAnInertGenerator) {
    struct Case {
        const char* what;
        bool updatedBefore;
    };
    const Case cases[] = {{"registered", true}, {"never updated", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ship = std::make_unique<WakeGenerator>(&Sea(), WakeGeneratorParameters());
        if (c.updatedBefore) ship->Update(Vector3(1000, 0, 0), kEast, 10, 0);
        EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), c.updatedBefore ? 1 : 0);

        ocean.reset();
        EXPECT_EQ(ship->GetOcean(), nullptr);
        EXPECT_FALSE(ship->IsRegisteredWithOcean());
        EXPECT_FALSE(ship->IsRegisteredWithWakeManager());
        EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 0);

        // Under AddressSanitizer any use of the deleted ocean fails here.
        const Vector3 before = ship->GetPosition();
        ship->Update(Vector3(2000, 0, 0), kEast, 10, 1);
        ship->ClearWakes();
        EXPECT_EQ(ship->GetPosition(), before);
        ship.reset();
    }
}

TEST_F(ShipTest, GeneratorDeletedFirstTakesItsDisturbancesAlong) {
    Configuration::Set("leeward-dampening", "yes");
    auto doomed = std::make_unique<WakeGenerator>(&Sea(), WakeGeneratorParameters());
    WakeGenerator& survivor = Ship();
    for (int i = 0; i < 10; ++i) {
        doomed->Update(Vector3(1000 + 20 * i, 0, 0), kEast, 10, i);
        survivor.Update(Vector3(1000 + 20 * i, 0, 500), kEast, 10, i);
    }
    ASSERT_GT(Owned(*doomed), 3u);
    const size_t kept = Owned(survivor);
    EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 2);

    const WakeGenerator* gone = doomed.get();
    doomed.reset();
    for (const WaterDisturbance* d : Manager().GetDisturbances()) EXPECT_NE(d->generator, gone);
    EXPECT_EQ(Owned(survivor), kept);
    EXPECT_EQ(WakeGenerator::GetNumRegisteredGenerators(), 1);

    // The ocean must not reach the deleted generator when it goes.
    Sea().UpdateSimulation(20);
    ocean.reset();
    EXPECT_EQ(survivor.GetOcean(), nullptr);
}

TEST_F(ShipTest, HeightQueriesSeeTheShipsRingsUntilItsWakesAreCleared) {
    WakeGenerator& ship = Ship();
    Ocean& sea = Sea();
    ship.Update(Vector3(1000, 0, 0), kEast, 10, 0);
    sea.Lock();
    Manager().AddCircularWave(6, Vector3(0, 0, 0), 0, 20, 0.0, &ship);
    sea.Unlock();
    sea.UpdateSimulation(1.0);

    const CircularWave* ring =
        Of<CircularWave>(WaterDisturbance::CIRCULAR_WAVE, ship).at(0);
    const Vector3 onRing(ring->radius, 40, 0);
    const Vector3 down(0, -1, 0);
    auto height = [&](bool wakes) {
        float h = 0;
        Vector3 n;
        EXPECT_TRUE(sea.GetHeight(onRing, down, h, n, false, wakes));
        return h;
    };
    EXPECT_NEAR(height(true) - height(false), ring->amplitude, 1e-4);
    ASSERT_GT(ring->amplitude, 1e-3);

    ship.ClearWakes();
    EXPECT_EQ(height(true), height(false));
}

} // namespace
