// God rays without drawing: the lattice and the per-frame placement.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Configuration.h"
#include "Effects/EffectsTestSupport.h"
#include "Effects/GodRays.h"
#include "Effects/GodRaysOpenGL.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

// Records what the base hands to the GL side.
class RecordingGodRays : public GodRays {
public:
    using GodRays::GodRays;
    unsigned int GetShader(void*, const Camera*) override { return 0; }
    bool ReloadShaders() override { return true; }
    void Initialize(void*, const Camera*) override {}
    using GodRays::Initialize;
    GodRayDrawParams mesh, drawn;
    int draws = 0;

protected:
    bool SetupMesh(const GodRayDrawParams& p) override {
        mesh = p;
        return true;
    }
    bool DrawMesh(const GodRayDrawParams& p, void*, const Camera*) override {
        drawn = p;
        ++draws;
        return true;
    }
};

} // namespace

TEST(GodRayLattice, SizesFollowTheMeshDimension) {
    struct Case { int n; size_t vertices; size_t indices; };
    for (const Case& c : {Case{1, 2, 0}, Case{2, 8, 30}, Case{50, 5000, 43806}}) {
        SCOPED_TRACE(c.n);
        std::vector<float> v;
        std::vector<uint32_t> i;
        GodRaysOpenGL::BuildLattice(c.n, 15.0f, v, i);
        EXPECT_EQ(v.size(), c.vertices * 4);
        EXPECT_EQ(i.size(), c.indices);
        for (uint32_t index : i) EXPECT_LT(index, c.vertices);
        // Layer 1 lies at the effect depth right below layer 0.
        const size_t layer = c.vertices / 2;
        for (size_t k = 0; k < layer; ++k) {
            EXPECT_EQ(v[4 * k + 3], 0.0f);
            EXPECT_EQ(v[4 * (layer + k) + 3], 15.0f);
            EXPECT_EQ(v[4 * k], v[4 * (layer + k)]);
            EXPECT_EQ(v[4 * k + 2], v[4 * (layer + k) + 2]);
        }
    }
    std::vector<float> v;
    std::vector<uint32_t> i;
    GodRaysOpenGL::BuildLattice(2, 1.0f, v, i);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(std::fabs(v[4 * k]), 0.5f);
        EXPECT_EQ(std::fabs(v[4 * k + 2]), 0.5f);
    }
    GodRaysOpenGL::BuildLattice(50, 1.0f, v, i);
    EXPECT_EQ(v[0], -24.5f);
    EXPECT_EQ(v[4 * 2499], 24.5f);
}

TEST(GodRayParams, EffectDepthInWorldUnitsAndALatticeOfAtLeastOne) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    Environment env;
    env.SetWorldUnits(2.0);
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    RecordingGodRays rays(&env);
    ASSERT_TRUE(rays.Initialize());
    EXPECT_FLOAT_EQ(rays.mesh.effectDepth, 15.0f);
    EXPECT_EQ(rays.GetMeshDimension(), 50);

    for (const char* n : {"0", "-3"}) {
        SCOPED_TRACE(n);
        Configuration::Set("god-rays-mesh-dimension", n);
        MessageCapture messages;
        RecordingGodRays small(&env);
        ASSERT_TRUE(small.Initialize());
        EXPECT_EQ(small.mesh.meshDimension, 1);
        EXPECT_FALSE(messages.Get().empty());
    }
    Configuration::Set("god-rays-mesh-dimension", "50");
}

TEST(GodRayPlacement, SpacingOriginAndFadeUnderASunOverhead) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    world.env.SetDirectionalLight(Vector3(0, 0, 1), Vector3(1, 1, 1));
    ProjectedGrid grid(false);
    ASSERT_TRUE(grid.Initialize(&world.env, JONSWAP, 64, 64));
    grid.SetGodRaysFade(0.25f);
    // Ten units below the surface, P[0][0] = 1.
    auto camera = MakeDownCamera(Vector3(3, 4, -10));

    RecordingGodRays rays(&world.env);
    ASSERT_TRUE(rays.Initialize());
    ASSERT_TRUE(rays.Draw(&grid, nullptr, camera.get()));
    const GodRayDrawParams& p = rays.drawn;
    EXPECT_NEAR(p.spacing, 20.0 / 50 * 0.8, 1e-6);
    // The sun straight overhead refracts straight down: the origin is the surface point
    // right above the camera.
    EXPECT_NEAR(p.origin.x, 3, 1e-9);
    EXPECT_NEAR(p.origin.y, 4, 1e-9);
    EXPECT_NEAR(p.origin.z, world.env.GetSeaLevel(), 1e-9);
    EXPECT_FLOAT_EQ(p.fade, 0.75f);
    EXPECT_NEAR(p.viewDirection.z, -1, 1e-12);

    // The spacing belongs to the lattice that was built, not to a later setting.
    Configuration::Set("god-rays-mesh-dimension", "10");
    ASSERT_TRUE(rays.Draw(&grid, nullptr, camera.get()));
    EXPECT_NEAR(rays.drawn.spacing, 20.0 / 50 * 0.8, 1e-6);
    Configuration::Set("god-rays-mesh-dimension", "50");

    // Above the sea the upward ray misses: nothing is drawn.
    auto above = MakeDownCamera(Vector3(0, 0, 30));
    const int draws = rays.draws;
    EXPECT_FALSE(rays.Draw(&grid, nullptr, above.get()));
    EXPECT_EQ(rays.draws, draws);
}
