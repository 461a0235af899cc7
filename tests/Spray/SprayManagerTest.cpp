// Where the FFT spray starts: on the tiles around the camera, thinned by the sparsity (0
// keeps everything instead of dividing by zero), stopped by the budget, kept inside a box,
// none from a camera far above the sea or with spray off; out-of-range ring sizes refused.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BoundingBox.h"
#include "Core/Configuration.h"
#include "Core/OceanTestSupport.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Spray/SprayManager.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

class PositionsOnly : public SprayManager {
public:
    using SprayManager::SprayManager;
    bool Draw(double, float, const TBoundingBox*, void*, const Camera*) const override {
        return false;
    }
    unsigned int GetShader(void*, const Camera*) const override { return 0; }
};

struct SprayWorld {
    explicit SprayWorld(const Vector3& eye) : world(FLAT_Z_UP) {
        Configuration::Set("fft-enable-spray", "yes");
        Configuration::Set("fft-exact-normals", "no");
        Configuration::Set("fft-spray-threshold", "0");
        Configuration::Set("fft-grid-size-x", "256");
        Configuration::Set("fft-grid-size-y", "256");
        world.env.SimulateSeaState(8.0, 0.0);
        ocean.reset(Ocean::Create(&world.env, JONSWAP, true, false, QUALITY_LOW));
        if (!ocean) return;
        ocean->SetChoppiness(2.0f);
        PlaceCamera(world.env.GetDefaultCamera(), eye);
        ocean->UpdateSimulation(3.0);
    }
    // Positions of one emission with these settings, from the same random sequence.
    std::vector<Vector3> Emit(const char* sparsity, const char* budget,
                              const TBoundingBox* box = nullptr, bool* ok = nullptr) {
        Configuration::Set("fft-spray-sparsity", sparsity);
        Configuration::Set("fft-spray-budget", budget);
        PositionsOnly manager(&world.env);
        EXPECT_TRUE(manager.Initialize(ocean->GetProjectedGrid()));
        world.env.GetRandomNumberGenerator()->SetRandomSeed(5);
        std::vector<Vector3> out, sprays;
        const bool result = manager.ComputeSprayPositions(out, sprays, 0, Vector3(0, -1, 0), box,
                                                          world.env.GetDefaultCamera());
        if (ok) *ok = result;
        candidates = sprays.size();
        return out;
    }
    SimWorld world;
    std::unique_ptr<Ocean> ocean;
    size_t candidates = 0;
};

TEST(SprayPositions, SparsityBudgetAndBoxThinTheCandidates) {
    SprayWorld s(Vector3(1500, 0, 20));
    ASSERT_TRUE(s.ocean);
    const std::vector<Vector3> all = s.Emit("1", "100000000");
    ASSERT_GT(s.candidates, 20u);
    ASSERT_GT(all.size(), 20u);
    // Sparsity 0 (and negative) keeps every candidate, as 1 does.
    EXPECT_EQ(s.Emit("0", "100000000").size(), all.size());
    EXPECT_EQ(s.Emit("-3", "100000000").size(), all.size());
    const size_t quarter = s.Emit("4", "100000000").size();
    EXPECT_GT(quarter, all.size() / 8);
    EXPECT_LT(quarter, all.size() / 2);
    // The budget is tested after each spray point's tiles: at most 9 more.
    const size_t budgeted = s.Emit("1", "10").size();
    EXPECT_GT(budgeted, 10u);
    EXPECT_LE(budgeted, 19u);
    // All on the 3 x 3 tiles around the camera, near the sea surface.
    for (const Vector3& p : all) {
        ASSERT_GE(p.x, 1024 - 256 - 40);
        ASSERT_LE(p.x, 1024 + 2 * 256 + 40);
        ASSERT_LT(std::fabs(p.z), 20.0);
    }
    // A box keeps only what lies inside it, bounds included.
    const Vector3& first = all.front();
    const TBoundingBox box(first - Vector3(60, 60, 60), first + Vector3(60, 60, 60));
    const std::vector<Vector3> boxed = s.Emit("1", "100000000", &box);
    EXPECT_GE(boxed.size(), 1u);
    EXPECT_LT(boxed.size(), all.size());
    for (const Vector3& p : boxed) ASSERT_TRUE(box.Contains(p));
    const TBoundingBox point(first, first);
    EXPECT_GE(s.Emit("1", "100000000", &point).size(), 1u);
}

TEST(SprayPositions, NothingFromFarAboveOrWithSprayOff) {
    {
        Configuration::Set("fft-spray-cull-distance", "100");
        SprayWorld s(Vector3(0, 0, 5000));
        ASSERT_TRUE(s.ocean);
        bool ok = false;
        EXPECT_TRUE(s.Emit("1", "1000", nullptr, &ok).empty());
        EXPECT_TRUE(ok);
        Configuration::Set("fft-spray-cull-distance", "1000");
    }
    SprayWorld s(Vector3(0, 0, 20));
    ASSERT_TRUE(s.ocean);
    Configuration::Set("fft-enable-spray", "no");
    bool ok = true;
    EXPECT_TRUE(s.Emit("1", "1000", nullptr, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(SprayPositions, RingSizesOutOfRangeAreRefused) {
    SimWorld world(FLAT_Z_UP);
    struct Row { const char* value; int expected; bool reported; };
    const Row rows[] = {{"20000", 20000, false}, {"0", 10000, true}, {"-5", 10000, true},
                        {"2147483647", 10000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        Configuration::Set("fft-max-sprays", r.value);
        MessageCapture messages;
        PositionsOnly manager(&world.env);
        EXPECT_EQ(manager.GetMaxSprays(), r.expected);
        EXPECT_EQ(!messages.Get().empty(), r.reported);
    }
    Configuration::Set("fft-max-sprays", "10000");
}

} // namespace
} // namespace ZelmarTest
