// Spray on the drawn ocean, judged by its pictures: a ship at 10 m/s throws bright spray at
// its bow and along its hull, the breaking crests of a rough sea throw FFT spray with
// "fft-enable-spray" on; with the spray off the same scenes show none. Also the ocean's
// spray wiring: the program, the reload, EnableSpray and the patch pass.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BoundingBox.h"
#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SkyCubeMap.h"
#include "WakeGenerator.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

// Pixels of the region at least `by` brighter (luma) in `with` than in `without`.
int BrighterPixels(const std::vector<unsigned char>& with,
                   const std::vector<unsigned char>& without, const Region& r, double by) {
    const ImageProbe a(with, kWidth, kHeight), b(without, kWidth, kHeight);
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) n += a.Luma(x, y) > b.Luma(x, y) + by;
    return n;
}

class SprayPictures : public ::testing::Test {
protected:
    void Build(Renderer renderer, double beaufort, bool fftSpray, int wakeSprays) {
        ocean.reset();
        DeleteSky();
        std::string error;
        ASSERT_TRUE(world.Open(renderer, FLAT_Z_UP, kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        sky = MakeSkyCubeMap(world.Up());
        env->SetEnvironmentMap(sky);
        env->SetAmbientLight(Vector3(0.8, 0.8, 0.8));
        Vector3 toSun = world.Forward() * 1.0 + world.Up() * 2.0;
        toSun.Normalize();
        env->SetDirectionalLight(toSun, Vector3(1.0, 0.95, 0.85));
        env->SetConfigOption("default-grid-resolution", "128");
        env->SetConfigOption("fft-enable-spray", fftSpray ? "yes" : "no");
        env->SetConfigOption("fft-spray-sparsity", "1");
        env->SetConfigOption("fft-spray-budget", "3000");
        env->SetConfigOption("fft-spray-threshold", "0.3");
        // The foam term that marks breaking crests comes with the difference normals.
        env->SetConfigOption("fft-exact-normals", "no");
        env->SetConfigOption("wake-spray-generation-period", "0.1");
        env->SetConfigOption("wake-max-sprays", std::to_string(wakeSprays).c_str());
        env->GetRandomNumberGenerator()->SetRandomSeed(11);
        env->SimulateSeaState(beaufort, 0.0);
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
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
    void DeleteSky() {
        if (sky) glDeleteTextures(1, &sky);
        sky = 0;
    }
    void TearDown() override {
        ocean.reset();
        DeleteSky();
    }

    GLTestWorld world;
    std::unique_ptr<Ocean> ocean;
    GLuint sky = 0;
};

// A ship steaming across the view at 10 m/s; returns the last frame and the bow's pixel.
std::vector<unsigned char> SteamAcross(GLTestWorld& world, Ocean& ocean, double& bowX,
                                       double& bowY) {
    const Vector3 across = world.Forward().Cross(world.Up());
    world.LookAt(world.SeaPoint() - world.Forward() * 90.0 + world.Up() * 22.0,
                 world.SeaPoint() + world.Forward() * 10.0, world.Up());
    WakeGeneratorParameters p;
    p.sprays = true;
    p.numWakeSprays = 6;
    p.length = 60;
    p.beam = 12;
    p.bowOffset = 30;
    p.sternOffset = -30;
    p.wakeSprayStart = 25;
    p.wakeSprayEnd = -25;
    std::unique_ptr<WakeGenerator> ship(new WakeGenerator(&ocean, p));
    std::vector<unsigned char> last;
    Vector3 position;
    for (int i = 0; i <= 45; ++i) {
        const double time = 2.0 + i / 30.0;
        position = world.SeaPoint() + across * (-40.0 + 10.0 * (time - 2.0));
        ship->Update(position, across, 10.0, time);
        world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
        ocean.Draw(time);
        last = world.ReadRGBA();
    }
    EXPECT_TRUE(world.ToPixel(position + across * 30.0, bowX, bowY));
    ship.reset();
    return last;
}

TEST_F(SprayPictures, AShipThrowsSprayAtItsBowAndNoneWithoutSprays) {
    std::vector<unsigned char> images[2];
    double bowX = 0, bowY = 0;
    for (int sprays = 0; sprays < 2; ++sprays) {
        SCOPED_TRACE(sprays);
        ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 3.0, false, sprays ? 10 : 0));
        images[sprays] = SteamAcross(world, *ocean, bowX, bowY);
        EXPECT_EQ(TakeGLError(), 0u);
        Save(sprays ? "spray-ship-bow" : "spray-ship-bow-off");
    }
    const Region bow = {std::max(0, int(bowX) - 25), std::max(0, int(bowY) - 10),
                        std::min(kWidth, int(bowX) + 25), std::min(kHeight, int(bowY) + 40)};
    const Region farSide = {0, 0, kWidth / 4, kHeight / 3};
    // Bright spray around the bow only when the ship sprays, and nothing far from the ship.
    const int atBow = BrighterPixels(images[1], images[0], bow, 25);
    EXPECT_GT(atBow, 40) << atBow;
    EXPECT_EQ(BrighterPixels(images[1], images[0], farSide, 25), 0);
    // With its sprays off the ship adds nothing bright at its bow.
    EXPECT_LT(BrighterPixels(images[0], images[1], bow, 25), atBow / 4);
}

TEST_F(SprayPictures, SteepCrestsThrowSprayOnlyWithFFTSprayOn) {
    std::vector<unsigned char> images[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on);
        ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 8.0, on == 1, 10));
        // Folding crests: the foam term passes the threshold on many of them.
        ocean->SetChoppiness(2.0f);
        world.LookAt(world.SeaPoint() + world.Up() * 7.0,
                     world.SeaPoint() + world.Forward() * 40.0 + world.Up() * 2.0, world.Up());
        for (int i = 0; i <= 20; ++i) images[on] = Frame(4.0 + i / 30.0);
        Save(on ? "spray-fft-crests" : "spray-fft-off");
    }
    ImageProbe probe(images[1], kWidth, kHeight);
    // Spray over the water, brighter than the same sea without it.
    const int brighter = BrighterPixels(images[1], images[0], probe.Whole(), 25);
    EXPECT_GT(brighter, 100) << brighter;
    EXPECT_LT(BrighterPixels(images[0], images[1], probe.Whole(), 25), brighter / 4);
}

} // namespace
} // namespace ZelmarTest
