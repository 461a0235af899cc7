// The wake manager: registry, ageing, culling, level of detail, sorted camera lists,
// removal of generators, the spray queue and the circular-wave height.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "Environment.h"
#include "Surface/ProjectedGrid.h"
#include "WakeTestSupport.h"
#include "Wakes/WaterDisturbance.h"
#include "Waves/CamSpecificWaves.h"

using namespace Zelmar;
using ZelmarTest::LimitedWakeManager;
using ZelmarTest::MakeBoxCamera;
using ZelmarTest::MoveShip;

namespace {

class WakeManagerTest : public ::testing::Test {
protected:
    ZelmarTest::SettingsScope settings;
    Environment env;
    std::unique_ptr<Camera> camera = MakeBoxCamera(2000);

    std::vector<const WaterDisturbance*> Visible(WakeManager& m, const Camera* c = nullptr) {
        const CamSpecificWaves* list = m.GetVisibleWavesFor(c ? c : camera.get());
        return std::vector<const WaterDisturbance*>(list->begin(), list->end());
    }

    static std::vector<int> SegmentNumbers(const std::vector<const WaterDisturbance*>& v) {
        std::vector<int> n;
        for (const WaterDisturbance* d : v) {
            if (d->GetType() == WaterDisturbance::PROP_WASH) {
                n.push_back(static_cast<const PropWashSegment*>(d)->segmentNumber);
            }
        }
        std::sort(n.begin(), n.end());
        return n;
    }

    // A ship at x = 10 · count sailing +x that laid `count` segments, segment s at x = 10 s
    // after travelling 10 s.
    static void LayTrail(WakeManager& m, ZelmarTest::TestShip& ship, int count, double y = 0) {
        for (int s = 0; s < count; ++s) {
            MoveShip(ship, Vector3(10.0 * s, y, 0), 5, 10.0 * s);
            m.AddPropWash(s, Vector3(10.0 * s, y, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
        }
        ship.SetSegmentCounter(count);
        MoveShip(ship, Vector3(10.0 * count, y, 0), 5, 10.0 * count);
    }
};

} // namespace

TEST_F(WakeManagerTest, DeadDisturbancesGoInTheSameUpdate) {
    ZelmarTest::TestShip ship;
    WakeManager m(&env, 1);
    MoveShip(ship, Vector3(), 10, 0);
    m.AddKelvinWake(10, Vector3(100, 0, 0), 0, 1.0 / 3, &ship);
    m.AddCircularWave(10, Vector3(200, 0, 0), 0, 5, 0.5, nullptr);
    ASSERT_EQ(m.GetNumDisturbances(), 2u);

    // Far enough behind the ship for its stern wave to fade below the minimum.
    MoveShip(ship, Vector3(20000, 0, 0), 10, 20000);
    m.Update(1, camera.get());
    EXPECT_EQ(m.GetNumDisturbances(), 1u);
    const auto visible = Visible(m);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->GetType(), WaterDisturbance::CIRCULAR_WAVE);
}

TEST_F(WakeManagerTest, DistanceCulling) {
    Configuration::Set("leeward-dampening", "yes");
    int dummyDevice = 0;
    struct Case {
        const char* name;
        uint32_t kind;
        double distance;
        float zoom;
        bool drawing;  // a renderer other than SIMULATION_ONLY
        bool visible;
    };
    const Case cases[] = {
        {"kelvin inside", WaterDisturbance::KELVIN_WAKE, 999, 1, false, true},
        {"kelvin outside", WaterDisturbance::KELVIN_WAKE, 1001, 1, false, false},
        {"kelvin zoomed", WaterDisturbance::KELVIN_WAKE, 1999, 2, false, true},
        {"kelvin beyond zoom", WaterDisturbance::KELVIN_WAKE, 2001, 2, false, false},
        {"circular, no renderer", WaterDisturbance::CIRCULAR_WAVE, 1500, 1, false, true},
        {"circular outside", WaterDisturbance::CIRCULAR_WAVE, 1500, 1, true, false},
        {"circular inside", WaterDisturbance::CIRCULAR_WAVE, 999, 1, true, true},
        {"dampener inside", WaterDisturbance::LEEWARD_DAMPENER, 999, 1, false, true},
        {"dampener outside", WaterDisturbance::LEEWARD_DAMPENER, 1001, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment e;
        if (c.drawing) e.Initialize(FLAT_Z_UP, DIRECTX_1, nullptr, &dummyDevice, false);
        ASSERT_EQ(e.GetRenderer() == SIMULATION_ONLY, !c.drawing);
        e.SetZoomFactor(c.zoom);
        ZelmarTest::TestShip ship;
        WakeManager m(&e, 1);
        const Vector3 where(c.distance, 0, 0);
        MoveShip(ship, where, 0, 0);
        switch (c.kind) {
            case WaterDisturbance::KELVIN_WAKE:
                m.AddKelvinWake(10, where, 0, 1.0 / 3, &ship);
                break;
            case WaterDisturbance::CIRCULAR_WAVE:
                m.AddCircularWave(10, where, 0, 5, 0.5, nullptr);
                break;
            default:
                m.AddLeewardDampener(&ship);
                m.UpdateLeewardDampener(&ship, where, where, 1);
                break;
        }
        m.Update(1, camera.get());
        EXPECT_EQ(Visible(m).size(), c.visible ? 1u : 0u);
    }
}

TEST_F(WakeManagerTest, LevelOfDetailEscalation) {
    struct Case {
        const char* name;
        int limit;
        std::vector<int> kept;
    };
    // 20 segments. Level 1 keeps as many as level 0, so the escalation starts at 2; each
    // level k keeps the multiples of k, the first segment and the two newest.
    const Case cases[] = {
        {"under the limit", 25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"down to the limit", 5, {0, 6, 12, 18, 19}},
        {"limit 0 stops when a level gains nothing", 0, {0, 7, 14, 18, 19}},
        {"one level is enough", 11, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelmarTest::TestShip ship;
        LimitedWakeManager m(&env, 1, c.limit);
        LayTrail(m, ship, 20);
        m.Update(1, camera.get());
        EXPECT_EQ(SegmentNumbers(Visible(m)), c.kept);
    }
}

TEST_F(WakeManagerTest, ThinnedSegmentsBridgeTheGaps) {
    ZelmarTest::TestShip ship;
    LimitedWakeManager m(&env, 1, 5);
    LayTrail(m, ship, 20);
    m.Update(1, camera.get());
    // Kept: 0, 6, 12, 18, 19. Each copy but the first reaches back to the previous kept
    // segment, and takes the creation distance of the segment after that one.
    struct Expect {
        int segment;
        double deltaX;
        double creationDistance;
    };
    const Expect expected[] = {{0, -10, 0}, {6, -60, 10}, {12, -60, 70}, {18, -60, 130},
                               {19, -10, 190}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.segment);
        const PropWashSegment* found = nullptr;
        for (const WaterDisturbance* d : Visible(m)) {
            const auto* w = static_cast<const PropWashSegment*>(d);
            if (d->GetType() == WaterDisturbance::PROP_WASH && w->segmentNumber == e.segment) found = w;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->delta, Vector3(e.deltaX, 0, 0));
        EXPECT_EQ(found->creationDistance, e.creationDistance);
    }
    // The master segments are untouched by the thinning.
    for (const WaterDisturbance* d : m.GetDisturbances()) {
        EXPECT_EQ(static_cast<const PropWashSegment*>(d)->delta, Vector3(-10, 0, 0));
    }
}

TEST_F(WakeManagerTest, LevelOfDetailIsPerGeneratorAndSegmentsAreFrustumCulled) {
    ZelmarTest::TestShip a, b;
    LimitedWakeManager m(&env, 1, 8);
    LayTrail(m, a, 20, 0);
    LayTrail(m, b, 20, 5000);  // outside the camera's box
    m.Update(1, camera.get());
    std::vector<const WaterDisturbance*> fromA, fromB;
    for (const WaterDisturbance* d : Visible(m)) (d->generator == &a ? fromA : fromB).push_back(d);
    // b's trail is outside the view, except its first segment, whose culling sphere
    // reaches back to the last segment kept before it (of a, or the origin) and so
    // crosses the view. Levels: 21 → 12 (level 2) → 9 (level 3) → 8 (level 4).
    EXPECT_EQ(SegmentNumbers(fromA), (std::vector<int>{0, 4, 8, 12, 16, 18, 19}));
    EXPECT_EQ(SegmentNumbers(fromB), (std::vector<int>{0}));
}

TEST_F(WakeManagerTest, ShipsLayingInTurnAreThinnedLikeOne) {
    // Two ships lay their segments in turn, as they do frame by frame; the master list is
    // grouped by ship before the level-of-detail walk, so each trail thins on its own.
    ZelmarTest::TestShip a, b;
    LimitedWakeManager m(&env, 1, 10);
    for (int s = 0; s < 20; ++s) {
        for (ZelmarTest::TestShip* g : {&a, &b}) {
            const double y = g == &a ? 0 : 100;
            MoveShip(*g, Vector3(10.0 * s, y, 0), 5, 10.0 * s);
            m.AddPropWash(s, Vector3(10.0 * s, y, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, g);
            m.AddKelvinWake(5, Vector3(10.0 * s, y, 0), 0, 0.3, g);
        }
    }
    for (ZelmarTest::TestShip* g : {&a, &b}) {
        g->SetSegmentCounter(20);
        MoveShip(*g, Vector3(200, g == &a ? 0 : 100, 0), 5, 200);
    }
    m.Update(1, camera.get());
    std::vector<const WaterDisturbance*> fromA, fromB;
    for (const WaterDisturbance* d : Visible(m)) (d->generator == &a ? fromA : fromB).push_back(d);
    // 40 → 22 (level 2) → 16 (level 3) → 14 (level 4) → 12 (level 5) → 10 (level 6).
    const std::vector<int> kept = {0, 6, 12, 18, 19};
    EXPECT_EQ(SegmentNumbers(fromA), kept);
    EXPECT_EQ(SegmentNumbers(fromB), kept);
    // Each thinned copy reaches back along its own ship's trail.
    for (const auto* trail : {&fromA, &fromB}) {
        for (const WaterDisturbance* d : *trail) {
            if (d->GetType() == WaterDisturbance::PROP_WASH) {
                EXPECT_EQ(static_cast<const PropWashSegment*>(d)->delta.y, 0);
            }
        }
    }
}

TEST_F(WakeManagerTest, CameraListOrder) {
    ZelmarTest::TestShip near, far;
    WakeManager m(&env, 1);
    MoveShip(near, Vector3(100, 0, 0), 0, 0);
    MoveShip(far, Vector3(300, 0, 0), 0, 0);
    m.AddKelvinWake(10, Vector3(400, 0, 0), 0, 0.3, &far);    // B2
    m.AddKelvinWake(10, Vector3(150, 0, 0), 0, 0.3, &near);   // A2
    m.AddCircularWave(10, Vector3(200, 0, 0), 0, 1, 0.5, nullptr);  // C1
    m.AddKelvinWake(10, Vector3(10, 0, 0), 0, 0.3, &far);     // B1
    m.AddCircularWave(10, Vector3(20, 0, 0), 0, 1, 0.5, nullptr);   // C2
    m.AddKelvinWake(10, Vector3(50, 0, 0), 0, 0.3, &near);    // A1
    m.Update(1, camera.get());

    // Grouped by owner, nearest owner first (a wave without one stands for itself), and
    // nearest first inside a group.
    std::vector<std::pair<const WakeGenerator*, double>> got;
    for (const WaterDisturbance* d : Visible(m)) got.emplace_back(d->generator, d->position.x);
    const std::vector<std::pair<const WakeGenerator*, double>> want = {
        {nullptr, 20}, {&near, 50}, {&near, 150}, {nullptr, 200}, {&far, 10}, {&far, 400}};
    EXPECT_EQ(got, want);
}

TEST_F(WakeManagerTest, TiesInsideAGroup) {
    ZelmarTest::TestShip ship;
    WakeManager m(&env, 1);
    MoveShip(ship, Vector3(500, 0, 0), 5, 100);
    // Two circular waves at the same distance: the larger amplitude first.
    m.AddCircularWave(2, Vector3(100, 0, 0), 0, 10, 0.5, &ship);
    m.AddCircularWave(4, Vector3(0, 100, 0), 0, 10, 0.5, &ship);
    // Two segments at the same distance: the lower number first.
    m.AddPropWash(5, Vector3(0, -300, 0), Vector3(), 100, 20, 0, 1000, &ship);
    m.AddPropWash(3, Vector3(300, 0, 0), Vector3(), 100, 20, 0, 1000, &ship);
    ship.SetSegmentCounter(6);
    MoveShip(ship, Vector3(500, 0, 0), 5, 200);
    m.Update(1, camera.get());

    std::vector<const WaterDisturbance*> circles, segments;
    for (const WaterDisturbance* d : Visible(m)) {
        (d->GetType() == WaterDisturbance::CIRCULAR_WAVE ? circles : segments).push_back(d);
    }
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_GT(static_cast<const CircularWave*>(circles[0])->amplitude,
              static_cast<const CircularWave*>(circles[1])->amplitude);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(static_cast<const PropWashSegment*>(segments[0])->segmentNumber, 3);
    EXPECT_EQ(static_cast<const PropWashSegment*>(segments[1])->segmentNumber, 5);
}

TEST_F(WakeManagerTest, RemovedGeneratorLeavesNoCopiesWhilePaused) {
    Configuration::Set("leeward-dampening", "yes");
    ZelmarTest::TestShip survivor;
    WakeManager m(&env, 1);
    auto other = MakeBoxCamera(3000);
    auto doomed = std::make_unique<ZelmarTest::TestShip>();
    for (ZelmarTest::TestShip* g : {doomed.get(), &survivor}) {
        MoveShip(*g, Vector3(), 5, 0);
        m.AddExplicitWave(g, 50);
        m.AddLeewardDampener(g);
        m.AddKelvinWake(5, Vector3(10, 0, 0), 0, 0.3, g);
        m.AddCircularWave(5, Vector3(20, 0, 0), 0, 1, 0.5, g);
        m.AddPropWash(0, Vector3(30, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, g);
        g->SetSegmentCounter(1);
        MoveShip(*g, Vector3(), 5, 10);
    }
    m.Update(1, camera.get());
    m.Update(1, other.get());
    ASSERT_EQ(Visible(m).size(), 10u);

    // The simulation is paused: no Update follows the removal, yet the draw path walks the
    // lists and follows their generator pointers.
    m.RemoveWakeGenerator(doomed.get());
    doomed.reset();
    for (const Camera* c : {static_cast<const Camera*>(camera.get()), static_cast<const Camera*>(other.get())}) {
        const auto visible = Visible(m, c);
        EXPECT_EQ(visible.size(), 5u);
        for (const WaterDisturbance* d : visible) {
            EXPECT_EQ(d->generator, &survivor);
            EXPECT_GE(d->GetDistanceFromGenerator(), 0);
        }
    }
    EXPECT_EQ(m.GetNumDisturbances(), 5u);
}

TEST_F(WakeManagerTest, RemovalWithoutDroppingTheDampenerMapping) {
    Configuration::Set("leeward-dampening", "yes");
    ZelmarTest::TestShip ship;
    WakeManager m(&env, 1);
    m.AddLeewardDampener(&ship);
    m.RemoveWakeGenerator(&ship);
    EXPECT_EQ(m.GetNumDisturbances(), 0u);
    // The dampener was deleted; updating it must not touch it (sanitizer build).
    m.UpdateLeewardDampener(&ship, Vector3(1, 0, 0), Vector3(), 1);
    m.AddLeewardDampener(&ship);
    m.UpdateLeewardDampener(&ship, Vector3(2, 0, 0), Vector3(), 0);
    ASSERT_EQ(m.GetNumDisturbances(), 1u);
    EXPECT_EQ(m.GetDisturbances()[0]->position, Vector3(1, 0, 0));
}

TEST_F(WakeManagerTest, TidalStreamRemoval) {
    TidalStreamWake stream(nullptr, 100, 1, 0, 0, false, true);
    WakeManager m(&env, 1);
    m.AddExplicitWave(&stream, 100);
    m.UpdateExplicitWave(&stream, Vector3(10, 0, 0), Vector3(0, 1, 0), 0.5, 100);
    m.AddCircularWave(5, Vector3(20, 0, 0), 0, 1, 0.5, nullptr);
    m.Update(1, camera.get());
    ASSERT_EQ(Visible(m).size(), 2u);

    m.RemoveWakeGenerator(&stream);
    const auto visible = Visible(m);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->GetType(), WaterDisturbance::CIRCULAR_WAVE);
    EXPECT_EQ(m.GetNumDisturbances(), 1u);
}

TEST_F(WakeManagerTest, ExplicitWaves) {
    ZelmarTest::TestShip ship;
    TidalStreamWake stream(nullptr, 100, 1, 0, 0, false, true);
    WakeManager m(&env, 1);
    m.AddExplicitWave(&ship, 50);
    m.AddExplicitWave(&ship, 50);  // a second call replaces the first wave
    m.AddExplicitWave(&stream, 10);
    ASSERT_EQ(m.GetNumDisturbances(), 2u);

    m.UpdateExplicitWave(&ship, Vector3(100, 0, 0), Vector3(1, 0, 0), 0.8, 30, 7);
    m.UpdateExplicitWave(&stream, Vector3(0, 50, 0), Vector3(0, -1, 0), 0.2, 10);
    const auto* shipWave = static_cast<const KelvinWake*>(m.GetDisturbances()[0]);
    const auto* tidalWave = static_cast<const KelvinWake*>(m.GetDisturbances()[1]);
    EXPECT_TRUE(shipWave->isExplicit);
    EXPECT_EQ(shipWave->position, Vector3(70, 0, 0));
    EXPECT_EQ(shipWave->origin, Vector3(100, 0, 0));
    EXPECT_EQ(shipWave->amplitude, 0.8);
    EXPECT_EQ(shipWave->speed, 7);
    EXPECT_EQ(tidalWave->position, Vector3(0, 60, 0));
    EXPECT_EQ(tidalWave->foamScale, 0.1f);
    EXPECT_EQ(tidalWave->speed, 0);

    // Explicit wakes never age.
    m.Update(1000, camera.get());
    EXPECT_EQ(m.GetNumDisturbances(), 2u);
    EXPECT_EQ(shipWave->amplitude, 0.8);
}

TEST_F(WakeManagerTest, UpdatePropWashChangesTheMatchingSegmentOnly) {
    ZelmarTest::TestShip a, b;
    WakeManager m(&env, 1);
    m.AddPropWash(1, Vector3(1, 0, 0), Vector3(), 100, 20, 0, 1000, &a);
    m.AddPropWash(1, Vector3(2, 0, 0), Vector3(), 100, 20, 0, 1000, &b);
    m.UpdatePropWash(1, Vector3(9, 0, 0), Vector3(0, 3, 0), 4, &b);
    m.UpdatePropWash(2, Vector3(7, 0, 0), Vector3(), 5, &a);  // no such segment
    const auto* wa = static_cast<const PropWashSegment*>(m.GetDisturbances()[0]);
    const auto* wb = static_cast<const PropWashSegment*>(m.GetDisturbances()[1]);
    EXPECT_EQ(wa->position, Vector3(1, 0, 0));
    EXPECT_EQ(wb->position, Vector3(9, 0, 0));
    EXPECT_EQ(wb->delta, Vector3(0, 3, 0));
    EXPECT_EQ(wb->endTime, 4);
    EXPECT_EQ(wb->startTime, 0);
}

// However a segment leaves the master list, a later update of its number must touch
// nothing (a stale lookup would write through a freed pointer, or into whatever was laid at
// its address), and a segment laid again under that number is the one updated.
TEST_F(WakeManagerTest, UpdatePropWashAfterTheSegmentIsGone) {
    using ZelmarTest::TestShip;
    struct Case {
        const char* name;
        std::function<void(WakeManager&, TestShip&)> remove;
    };
    const Case cases[] = {
        {"aged out",
         [this](WakeManager& m, TestShip& ship) {
             // More than a wash length (1000) past the segment.
             MoveShip(ship, Vector3(1500, 0, 0), 5, 1500);
             m.Update(1, camera.get());
         }},
        {"generator removed", [](WakeManager& m, TestShip& ship) { m.RemoveWakeGenerator(&ship); }},
    };
    const auto find = [](const WakeManager& m, const TestShip& g, int number) {
        const PropWashSegment* found = nullptr;
        for (const WaterDisturbance* d : m.GetDisturbances()) {
            const auto* w = static_cast<const PropWashSegment*>(d);
            if (w->generator == &g && w->segmentNumber == number) found = w;
        }
        return found;
    };
    const Vector3 moved(9, 9, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestShip ship, bystander;
        WakeManager m(&env, 1);
        MoveShip(ship, Vector3(), 5, 0);
        MoveShip(bystander, Vector3(), 5, 0);
        m.AddPropWash(3, Vector3(1, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
        m.AddPropWash(3, Vector3(2, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &bystander);
        c.remove(m, ship);
        ASSERT_EQ(m.GetNumDisturbances(), 1u);
        ASSERT_EQ(find(m, ship, 3), nullptr);

        // Outside the sanitizer this one usually takes the freed segment's address.
        m.AddPropWash(4, Vector3(5, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
        m.UpdatePropWash(3, moved, Vector3(0, 3, 0), 2, &ship);
        for (const WaterDisturbance* d : m.GetDisturbances()) {
            const auto* w = static_cast<const PropWashSegment*>(d);
            EXPECT_EQ(w->endTime, 0) << "segment " << w->segmentNumber;
            EXPECT_FALSE(w->position == moved) << "segment " << w->segmentNumber;
        }

        m.AddPropWash(3, Vector3(6, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
        m.UpdatePropWash(3, moved, Vector3(0, 3, 0), 2, &ship);
        const PropWashSegment* again = find(m, ship, 3);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->position, moved);
        EXPECT_EQ(again->endTime, 2);
        EXPECT_EQ(find(m, ship, 4)->endTime, 0);
        EXPECT_EQ(find(m, bystander, 3)->position, Vector3(2, 0, 0));
    }
}

// A number laid more than once: the first in list order is extended, and after it has aged
// out the next of the rest in list order, not the newest.
TEST_F(WakeManagerTest, RepeatedSegmentNumbersAreTakenInListOrder) {
    ZelmarTest::TestShip ship;
    WakeManager m(&env, 1);
    const double laidAt[] = {0, 600, 700};
    for (int i = 0; i < 3; ++i) {
        MoveShip(ship, Vector3(laidAt[i], 0, 0), 5, laidAt[i]);
        m.AddPropWash(3, Vector3(i, 0, 0), Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
    }
    m.UpdatePropWash(3, Vector3(7, 0, 0), Vector3(), 1, &ship);
    ASSERT_EQ(m.GetNumDisturbances(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto* w = static_cast<const PropWashSegment*>(m.GetDisturbances()[i]);
        EXPECT_EQ(w->endTime, i == 0 ? 1 : 0) << i;
    }

    // The first is now a wash length behind the ship; the other two live on.
    MoveShip(ship, Vector3(1200, 0, 0), 5, 1200);
    m.Update(2, camera.get());
    ASSERT_EQ(m.GetNumDisturbances(), 2u);
    m.UpdatePropWash(3, Vector3(8, 0, 0), Vector3(), 3, &ship);
    const auto* second = static_cast<const PropWashSegment*>(m.GetDisturbances()[0]);
    const auto* third = static_cast<const PropWashSegment*>(m.GetDisturbances()[1]);
    EXPECT_EQ(second->creationDistance, 600);
    EXPECT_EQ(second->position, Vector3(8, 0, 0));
    EXPECT_EQ(second->endTime, 3);
    EXPECT_EQ(third->position, Vector3(2, 0, 0));
    EXPECT_EQ(third->endTime, 0);
}

TEST_F(WakeManagerTest, DestructionClearsRegistrationMarks) {
    Configuration::Set("leeward-dampening", "yes");
    ZelmarTest::TestShip withWave, withDampener;
    TidalStreamWake stream(nullptr, 100, 1, 0, 0, false, true);
    withWave.SetRegisteredWithWakeManager(true);
    withDampener.SetRegisteredWithWakeManager(true);
    stream.SetRegisteredWithManager(true);
    {
        WakeManager m(&env, 1);
        m.AddExplicitWave(&withWave, 1);
        m.AddLeewardDampener(&withDampener);
        m.AddExplicitWave(&stream, 1);
        m.Update(1, camera.get());
    }
    EXPECT_FALSE(withWave.IsRegisteredWithWakeManager());
    EXPECT_FALSE(withDampener.IsRegisteredWithWakeManager());
    EXPECT_FALSE(stream.IsRegisteredWithManager());
}

TEST_F(WakeManagerTest, LeewardStrengthIsPerManager) {
    Configuration::Set("leeward-dampening", "yes");
    ZelmarTest::TestShip ship;
    WakeManager metres(&env, 1), tens(&env, 10);
    EXPECT_FLOAT_EQ(metres.GetScaledMaxLeewardDampeningVelocity(), 10);
    EXPECT_FLOAT_EQ(tens.GetScaledMaxLeewardDampeningVelocity(), 1);
    for (WakeManager* m : {&metres, &tens}) m->AddLeewardDampener(&ship);
    // Before any Update: a ship at rest is fully dampened, never NaN.
    metres.UpdateLeewardDampener(&ship, Vector3(), Vector3(), 0);
    EXPECT_EQ(static_cast<const LeewardDampener*>(metres.GetDisturbances()[0])->strength, 1.0f);
    metres.UpdateLeewardDampener(&ship, Vector3(), Vector3(), 0.5);
    tens.UpdateLeewardDampener(&ship, Vector3(), Vector3(), 0.5);
    EXPECT_FLOAT_EQ(static_cast<const LeewardDampener*>(metres.GetDisturbances()[0])->strength, 0.95f);
    EXPECT_FLOAT_EQ(static_cast<const LeewardDampener*>(tens.GetDisturbances()[0])->strength, 0.5f);

    Configuration::Set("max-leeward-dampening-velocity", "0");
    WakeManager still(&env, 1);
    still.AddLeewardDampener(&ship);
    still.UpdateLeewardDampener(&ship, Vector3(), Vector3(), 3);
    EXPECT_EQ(static_cast<const LeewardDampener*>(still.GetDisturbances()[0])->strength, 1.0f);
}

TEST_F(WakeManagerTest, LeewardDampeningOff) {
    ZelmarTest::TestShip ship;
    WakeManager m(&env, 1);
    m.AddLeewardDampener(&ship);
    m.UpdateLeewardDampener(&ship, Vector3(), Vector3(), 1);
    EXPECT_EQ(m.GetNumDisturbances(), 0u);
}

TEST_F(WakeManagerTest, SprayRequests) {
    WakeManager m(&env, 2);  // metre settings are halved
    m.AddSpray(BOW_SPRAY, 10, Vector3(1, 2, 3), 4, -1, 3);
    m.AddSpray(WAKE_SPRAY, 10, Vector3(), 4, 0.5, 1);
    m.AddDirectionalSpray(WAKE_SPRAY, 10, Vector3(), Vector3(0, 0, 1), 4, -1, -1, -1);
    m.AddDirectionalSpray(BOW_SPRAY, 10, Vector3(), Vector3(0, 0, 1), 4, 7, 0.25f, 0.5);
    m.AddSpray(static_cast<ESprayType>(5), 10, Vector3(), 4, -1, 1);  // unknown family
    const auto& q = m.GetSprayRequests();
    ASSERT_EQ(q.size(), 4u);

    EXPECT_FALSE(q[0].directional);
    EXPECT_EQ(q[0].direction, Vector3());
    EXPECT_DOUBLE_EQ(q[0].velocity, 7);
    EXPECT_DOUBLE_EQ(q[0].positionVariation, 1);  // family's 2 m in world units
    EXPECT_DOUBLE_EQ(q[0].particleSize, 2.5);
    EXPECT_FLOAT_EQ(q[0].transparency, 0.5f);
    EXPECT_EQ(q[0].scale, 3);
    EXPECT_EQ(q[0].sprayType, BOW_SPRAY);
    EXPECT_DOUBLE_EQ(q[1].positionVariation, 0.5);

    EXPECT_TRUE(q[2].directional);
    EXPECT_DOUBLE_EQ(q[2].particleSize, 2.5);
    EXPECT_FLOAT_EQ(q[2].transparency, 0.5f);
    EXPECT_DOUBLE_EQ(q[2].positionVariation, 1);
    EXPECT_EQ(q[2].scale, 1);
    EXPECT_DOUBLE_EQ(q[3].particleSize, 7);
    EXPECT_FLOAT_EQ(q[3].transparency, 0.25f);

    m.SetSpraySize(WAKE_SPRAY, 9);
    EXPECT_EQ(m.GetSpraySize(WAKE_SPRAY), 9);
    m.SetSprayMaxLifetime(static_cast<ESprayType>(-1), 9);
    EXPECT_EQ(m.GetSprayMaxLifetime(static_cast<ESprayType>(-1)), 0);
    EXPECT_EQ(m.GetSprayMaxLifetime(BOW_SPRAY), 0.4);
}

TEST_F(WakeManagerTest, SprayQueueStaysBoundedWithoutDraws) {
    WakeManager m(&env, 1);
    auto second = MakeBoxCamera(100);
    for (int frame = 1; frame <= 1000; ++frame) {
        const double t = frame * 0.02;
        for (int i = 0; i < 3; ++i) m.AddSpray(WAKE_SPRAY, 5, Vector3(), t, -1, 1);
        m.Update(t, camera.get());
        // The frame's own requests are still there for its draws, every camera's.
        ASSERT_EQ(m.GetSprayRequests().size(), 3u);
        m.Update(t, second.get());
        ASSERT_EQ(m.GetSprayRequests().size(), 3u);
        for (const NewSprayRequest& r : m.GetSprayRequests()) ASSERT_EQ(r.startTime, t);
    }
    m.Update(100, camera.get());
    EXPECT_TRUE(m.GetSprayRequests().empty());
}

TEST_F(WakeManagerTest, NullCameraUsesTheDefaultCamera) {
    WakeManager m(&env, 1);
    m.AddCircularWave(5, Vector3(20, 0, 0), 0, 1, 0.5, nullptr);
    m.Update(1, nullptr);  // no default camera: ageing only
    EXPECT_EQ(m.GetNumDisturbances(), 1u);

    Environment withCamera;
    withCamera.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    ASSERT_NE(withCamera.GetDefaultCamera(), nullptr);
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double projection[16] = {0.001, 0, 0, 0, 0, 0.001, 0, 0, 0, 0, 0.001, 0, 0, 0, 0, 1};
    withCamera.SetCameraMatrix(view);
    withCamera.SetProjectionMatrix(projection);
    WakeManager d(&withCamera, 1);
    d.AddCircularWave(5, Vector3(20, 0, 0), 0, 1, 0.5, nullptr);
    d.Update(1, nullptr);
    EXPECT_EQ(d.GetVisibleWavesFor(nullptr)->size(), 1u);
    EXPECT_EQ(d.GetVisibleWavesFor(withCamera.GetDefaultCamera())->size(), 1u);
}

TEST_F(WakeManagerTest, DestroyedCameraDropsItsList) {
    WakeManager m(&env, 1);
    m.AddCircularWave(5, Vector3(20, 0, 0), 0, 1, 0.5, nullptr);
    auto temporary = MakeBoxCamera(100);
    m.Update(1, temporary.get());
    ASSERT_EQ(Visible(m, temporary.get()).size(), 1u);
    temporary.reset();
    m.Update(2, camera.get());
    EXPECT_EQ(Visible(m).size(), 1u);
}

// ---- Circular-wave height --------------------------------------------------------------

TEST_F(WakeManagerTest, HeightWithoutGridLeavesTheNormal) {
    WakeManager m(&env, 1);
    m.AddCircularWave(10, Vector3(), 0, 5, 0.5, nullptr);
    m.Update(1, camera.get());
    Vector3 normal(7, 8, 9);
    EXPECT_EQ(m.GetHeight(Vector3(5, 0, 0), nullptr, normal, camera.get()), 0);
    EXPECT_EQ(normal, Vector3(7, 8, 9));
}

TEST_F(WakeManagerTest, HeightAcrossARing) {
    WakeManager m(&env, 1);
    m.AddCircularWave(10, Vector3(), 0, 100, 0.5, nullptr);
    m.Update(1, camera.get());
    const auto* wave = static_cast<const CircularWave*>(m.GetDisturbances()[0]);
    const double lambda = wave->wavelength, radius = wave->radius, a = wave->amplitude;
    ASSERT_GT(lambda, 0);
    ASSERT_GT(a, 0);

    struct Case {
        const char* name;
        double offset;  // from the ring, in wavelengths
        double height;  // in amplitudes
        bool tiltsOutward;
    };
    const Case cases[] = {
        {"on the crest", 0, 1, false},
        {"quarter outside", 0.25, 0, true},
        {"quarter inside", -0.25, 0, false},
        {"just inside the edge", 0.499, 1, false},
        {"past the edge", 0.5001, 0, false},
        {"far away", 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 normal;
        const Vector3 p(radius + c.offset * lambda, 0, 0);
        const float h = m.GetCircularWaveHeight(p, Matrix3::Identity, normal);
        EXPECT_NEAR(h, c.height * a, 2e-3 * a);
        EXPECT_NEAR(normal.Length(), 1, 1e-12);
        if (c.tiltsOutward) {
            EXPECT_GT(normal.x, 0.01);
        }
        if (c.offset == 0 || std::fabs(c.offset) >= 0.5) {
            EXPECT_NEAR(normal.x, 0, 1e-3);
        }
    }

    // A second ring adds its own crest.
    m.AddCircularWave(10, Vector3(2 * radius, 0, 0), 0, 100, 0.5, nullptr);
    m.Update(1, camera.get());
    Vector3 normal;
    EXPECT_NEAR(m.GetCircularWaveHeight(Vector3(radius, 0, 0), Matrix3::Identity, normal), 2 * a,
                2e-3 * a);
}

TEST_F(WakeManagerTest, HeightNormalIsCarriedByTheInverseBasis) {
    WakeManager m(&env, 1);
    // The world-y-up inverse basis: basis-frame up (0, 0, 1) becomes world (0, 1, 0).
    const Matrix3 yUpInverse(1, 0, 0, 0, 0, -1, 0, 1, 0);
    Vector3 normal;
    EXPECT_EQ(m.GetCircularWaveHeight(Vector3(3, 0, 4), yUpInverse, normal), 0);
    EXPECT_NEAR(normal.x, 0, 1e-15);
    EXPECT_NEAR(normal.y, 1, 1e-15);
    EXPECT_NEAR(normal.z, 0, 1e-15);
}

TEST_F(WakeManagerTest, HeightThroughTheGrid) {
    struct Case {
        CoordinateSystem cs;
        Vector3 up;
    };
    const Case cases[] = {{FLAT_Z_UP, Vector3(0, 0, 1)}, {FLAT_Y_UP, Vector3(0, 1, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        Environment e;
        e.Initialize(c.cs, SIMULATION_ONLY, nullptr, nullptr, false);
        ProjectedGrid grid(false);
        ASSERT_TRUE(grid.Initialize(&e, PHILLIPS, 16, 16));
        auto eye = MakeBoxCamera(2000, Vector3(), c.cs);
        WakeManager m(&e, 1);
        ASSERT_TRUE(m.Initialize(&grid, Matrix3()));

        // No ring near: nothing added, the normal is the world's up.
        Vector3 normal;
        EXPECT_EQ(m.GetHeight(Vector3(5, 0, 0), &grid, normal, eye.get()), 0);
        EXPECT_NEAR((normal - c.up).Length(), 0, 1e-12);

        m.AddCircularWave(10, Vector3(), 0, 100, 0.5, nullptr);
        m.Update(1, eye.get());
        const auto* wave = static_cast<const CircularWave*>(m.GetDisturbances()[0]);
        EXPECT_NEAR(m.GetHeight(Vector3(wave->radius, 0, 0), &grid, normal, eye.get()),
                    wave->amplitude, 1e-6);
        // A quarter wavelength outside the crest (east of the ring's centre in both worlds)
        // the surface leans outwards, and the normal stays on the up side.
        m.GetHeight(Vector3(wave->radius + 0.25 * wave->wavelength, 0, 0), &grid, normal, eye.get());
        EXPECT_GT(normal.x, 0.1);
        EXPECT_GT(normal.Dot(c.up), 0.5);
        EXPECT_NEAR(normal.Length(), 1, 1e-12);
    }
}
