// An application that never draws the ocean's sprays (it only simulates, or only draws its
// own patches) must not let the wake manager's spray queue grow frame after frame, yet
// each frame's requests must survive that frame's update for the draws that follow it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Core/OceanTestSupport.h"
#include "Ocean.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"

namespace {

using namespace Zelmar;

TEST(SprayQueue, BoundedWhenTheApplicationNeverDrawsSprays) {
    struct Case {
        const char* name;
        std::function<void(Ocean&, double)> frame;  // the application's per-frame call
    };
    const Case cases[] = {
        {"simulation only", [](Ocean& o, double t) { o.UpdateSimulation(t); }},
        {"own patches only",
         [](Ocean& o, double t) {
             o.SetPatchShader(t, 12, 0, false, nullptr);
             o.UnsetPatchShader(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelmarTest::SimWorld world;
        ASSERT_EQ(world.initResult, INIT_OK);
        Configuration::Set("wake-spray-generation-period", "0.05");
        std::unique_ptr<Ocean> ocean(
            Ocean::Create(&world.env, PHILLIPS, true, false, QUALITY_LOW));
        ASSERT_TRUE(ocean);
        WakeGeneratorParameters p;
        p.sprays = true;
        p.numWakeSprays = 4;
        std::unique_ptr<WakeGenerator> ship(new WakeGenerator(ocean.get(), p));
        const WakeManager& manager = *ocean->GetWakeManager();

        size_t emitted = 0, largest = 0, frameLargest = 0;
        for (int frame = 1; frame <= 600; ++frame) {
            const double t = frame / 60.0;
            const size_t before = manager.GetSprayRequests().size();
            ship->Update(Vector3(8 * t, 0, 0), Vector3(1, 0, 0), 8, t);
            const size_t fresh = manager.GetSprayRequests().size() - before;
            emitted += fresh;
            frameLargest = std::max(frameLargest, fresh);
            c.frame(*ocean, t);
            // What is left is exactly this frame's requests, for this frame's draws.
            ASSERT_EQ(manager.GetSprayRequests().size(), fresh) << "frame " << frame;
            for (const NewSprayRequest& r : manager.GetSprayRequests()) ASSERT_EQ(r.startTime, t);
            largest = std::max(largest, manager.GetSprayRequests().size());
        }
        // The ship really sprayed, many times over, and the queue never held more than
        // one frame's worth.
        EXPECT_GT(emitted, 20 * frameLargest);
        EXPECT_EQ(largest, frameLargest);
        ship.reset();
    }
}

} // namespace
