// Rotor washes and tidal streams on the drawn sea, judged by their pictures: rings (and
// decals) under a hovering rotor, none of its decals with decals off, and a stream's wake
// behind a fixed object in a current.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "Ocean.h"
#include "RotorWash.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SkyCubeMap.h"
#include "TidalStreamWake.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

class WashDrawTest : public ::testing::Test {
protected:
    void Build(Renderer renderer, CoordinateSystem cs) {
        ocean.reset();
        if (sky) glDeleteTextures(1, &sky);
        std::string error;
        ASSERT_TRUE(world.Open(renderer, cs, kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        sky = MakeSkyCubeMap(world.Up());
        env->SetEnvironmentMap(sky);
        env->SetConfigOption("default-grid-resolution", "256");
        env->SimulateSeaState(1.0, 0.0);  // nearly calm: the wash stands out
        Vector3 toSun = world.Forward() * 0.5 + world.Up();
        toSun.Normalize();
        env->SetDirectionalLight(toSun, Vector3(1.0, 0.95, 0.85));
        env->SetAmbientLight(Vector3(0.6, 0.6, 0.6));
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
        // Looking down on the sea point from 80 up and 60 back.
        world.LookAt(world.SeaPoint() + world.Up() * 80.0 - world.Forward() * 60.0,
                     world.SeaPoint(), world.Forward());
    }

    std::vector<unsigned char> Frame(double time) {
        world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
        ocean->Draw(time);
        EXPECT_EQ(TakeGLError(), 0u);
        return world.ReadRGBA();
    }

    void Save(const std::string& name) {
        std::string error;
        EXPECT_FALSE(world.SaveScreenshot(name, error).empty()) << error;
    }

    // The footprint's square on screen, `half` world units about the sea point.
    Region Around(const Vector3& p, double half) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const Vector3 right = world.Forward().Cross(world.Up());
        EXPECT_TRUE(world.ToPixel(p - right * half - world.Forward() * half, x0, y0));
        EXPECT_TRUE(world.ToPixel(p + right * half + world.Forward() * half, x1, y1));
        auto clampX = [](double v) { return std::max(0, std::min(kWidth, int(v))); };
        auto clampY = [](double v) { return std::max(0, std::min(kHeight, int(v))); };
        return {clampX(std::min(x0, x1)), clampY(std::min(y0, y1)), clampX(std::max(x0, x1)),
                clampY(std::max(y0, y1))};
    }

    // Mean absolute difference of two frames inside a region.
    static double Difference(const std::vector<unsigned char>& a,
                             const std::vector<unsigned char>& b, const Region& r) {
        const ImageProbe pa(a, kWidth, kHeight), pb(b, kWidth, kHeight);
        double sum = 0;
        long n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum += std::abs(pa.At(x, y)[c] - pb.At(x, y)[c]);
        return n ? sum / (3.0 * n) : 0.0;
    }

    void TearDown() override {
        ocean.reset();
        if (sky) glDeleteTextures(1, &sky);
        sky = 0;
    }

    GLTestWorld world;
    std::unique_ptr<Ocean> ocean;
    GLuint sky = 0;
};

} // namespace

TEST_F(WashDrawTest, AHoveringRotorRingsTheWaterAndLaysDecalsOnlyWhenAsked) {
    struct Case { Renderer renderer; CoordinateSystem cs; const char* name; };
    const Case cases[] = {{OPENGL_CORE_1, FLAT_Z_UP, "core1-flat"},
                          {OPENGL_BINDLESS, ELLIPSOID_Z_UP, "bindless-ellipsoid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.renderer, c.cs);
        const Vector3 hub = world.SeaPoint() + world.Up() * 15.0;
        const double end = 9.0;
        const std::vector<unsigned char> plain = Frame(end);

        for (bool decals : {false, true}) {
            SCOPED_TRACE(decals ? "decals" : "no decals");
            RotorWash wash(ocean.get(), 12.0, true, decals);
            for (double t = 0.5; t <= end; t += 0.1) {
                ocean->UpdateSimulation(t);
                wash.Update(hub, -world.Up(), 25.0, t);
            }
            const std::vector<unsigned char> washed = Frame(end);
            Save(std::string("rotor-") + (decals ? "decals-" : "rings-") + c.name);
            const Region footprint = Around(world.SeaPoint(), 30.0);
            const Region far = Around(world.SeaPoint() + world.Forward() * 400.0, 10.0);
            // The rings change the water around the footprint, not far away. They are long
            // and low (the wash's speed sets their wavelength): the change is gentle.
            const double near = Difference(plain, washed, footprint);
            EXPECT_GT(near, decals ? 3.0 : 0.5);
            EXPECT_GT(near, 4 * Difference(plain, washed, far));
            int laid = 0;
            for (int k = 0; k < 3; ++k) laid += wash.GetDecal(k) != nullptr;
            EXPECT_EQ(laid, decals ? 3 : 0);
        }
    }
}

TEST_F(WashDrawTest, ATidalStreamLeavesAWakeDownstream) {
    Build(OPENGL_CORE_1, FLAT_Z_UP);
    const std::vector<unsigned char> plain = Frame(6.0);
    const Vector3 current = world.Forward().Cross(world.Up());  // flowing to the right
    TidalStreamWake stream(ocean.get(), 60.0, 9.0, 0.0, 0.0, true, true);
    for (double t = 0.5; t <= 6.0; t += 0.5) {
        ocean->UpdateSimulation(t);
        stream.Update(world.SeaPoint(), current, 3.0, t);
    }
    ASSERT_NE(stream.GetDecal(), nullptr);
    const std::vector<unsigned char> wake = Frame(6.0);
    Save("tidal-stream-core1-flat");
    const Region downstream = Around(world.SeaPoint() + current * 30.0, 15.0);
    const Region upstream = Around(world.SeaPoint() - current * 45.0, 10.0);
    EXPECT_GT(Difference(plain, wake, downstream), 2.0);
    EXPECT_LT(Difference(plain, wake, upstream), Difference(plain, wake, downstream) / 3);
}

} // namespace ZelmarTest
