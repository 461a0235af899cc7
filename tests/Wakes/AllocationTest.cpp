// A steady scene updates without touching the heap once the lists have grown.

#include <gtest/gtest.h>

#include "Support/CountingNew.h"
#include "WakeTestSupport.h"
#include "Wakes/WaterDisturbance.h"
#include "Waves/CamSpecificWaves.h"

using namespace Zelmar;

TEST(WakeManagerAllocation, SteadyUpdatesAllocateNothing) {
    ZelmarTest::SettingsScope settings;
    Configuration::Set("leeward-dampening", "yes");
    ZelmarTest::TestShip ships[3];
    ZelmarTest::LimitedWakeManager m(nullptr, 1, 6);
    auto near = ZelmarTest::MakeBoxCamera(500);
    auto wide = ZelmarTest::MakeBoxCamera(5000);
    for (int i = 0; i < 3; ++i) {
        ZelmarTest::TestShip& ship = ships[i];
        m.AddExplicitWave(&ship, 50);
        m.AddLeewardDampener(&ship);
        for (int s = 0; s < 30; ++s) {
            const Vector3 p(10.0 * s, 100.0 * i, 0);
            ZelmarTest::MoveShip(ship, p, 8, 10.0 * s);
            m.AddPropWash(s, p, Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
            m.AddKelvinWake(8, p, 0, 1.0 / 3, &ship);
            m.AddCircularWave(6, p, 0, 20, 0.5, &ship);
        }
        ship.SetSegmentCounter(30);
        ZelmarTest::MoveShip(ship, Vector3(300, 100.0 * i, 0), 8, 300);
    }
    const size_t live = m.GetNumDisturbances();

    // Warm-up: lists, scratch and the spray queue reach their sizes.
    double t = 1;
    for (int frame = 0; frame < 3; ++frame, t += 0.01) {
        for (int i = 0; i < 4; ++i) m.AddSpray(WAKE_SPRAY, 5, Vector3(), t, -1, 1);
        m.Update(t, near.get());
        m.Update(t, wide.get());
    }

    const long before = ZelmarTest::GlobalNewCount();
    for (int frame = 0; frame < 50; ++frame, t += 0.01) {
        for (int i = 0; i < 4; ++i) m.AddSpray(WAKE_SPRAY, 5, Vector3(), t, -1, 1);
        // Each ship stretches its newest segment, as its own update does every frame.
        for (int i = 0; i < 3; ++i)
            m.UpdatePropWash(29, Vector3(300, 100.0 * i, 0), Vector3(-10, 0, 0), t, &ships[i]);
        m.Update(t, near.get());
        m.Update(t, wide.get());
        Vector3 normal;
        m.GetCircularWaveHeight(Vector3(50, 0, 0), Matrix3::Identity, normal);
    }
    EXPECT_EQ(ZelmarTest::GlobalNewCount() - before, 0);
    // The scene really was steady and visible.
    EXPECT_EQ(m.GetNumDisturbances(), live);
    EXPECT_GT(m.GetVisibleWavesFor(wide.get())->size(), 100u);
}
