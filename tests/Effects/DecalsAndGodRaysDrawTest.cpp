// Decals on the drawn water and god rays under it, judged by their pictures: a decal shows
// where it is placed and follows moves, turns, scales, its alpha and its removal; under
// water the rays brighten the view towards the sun and fade with SetGodRaysFade.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "Support/AppQuad.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SkyCubeMap.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;
const double kPi = 3.14159265358979323846;

struct Case {
    Renderer renderer;
    CoordinateSystem cs;
    const char* name;
};
const Case kCases[] = {
    {OPENGL_LEGACY, FLAT_Z_UP, "legacy-flat"},
    {OPENGL_CORE_1, FLAT_Z_UP, "core1-flat"},
    {OPENGL_BINDLESS, ELLIPSOID_Z_UP, "bindless-ellipsoid"},
};

// A pure red square with an opaque middle and a clear rim, so its outline is the decal's.
GLuint MakeRedTexture() {
    const int n = 32;
    std::vector<unsigned char> texels(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            unsigned char* t = &texels[(y * n + x) * 4];
            const bool rim = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            t[0] = 255, t[1] = 0, t[2] = 0, t[3] = rim ? 0 : 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// How red the picture is around a point: the share of pixels whose red leads green and
// blue by far (the sea never does), in a square of `half` pixels about (px, py).
double RedShare(const ImageProbe& image, double px, double py, int half) {
    long red = 0, all = 0;
    for (int y = int(py) - half; y <= int(py) + half; ++y)
        for (int x = int(px) - half; x <= int(px) + half; ++x) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
            const unsigned char* p = image.At(x, y);
            red += p[0] > p[1] + 60 && p[0] > p[2] + 60;
            ++all;
        }
    return all ? double(red) / double(all) : 0.0;
}

double RedTotal(const ImageProbe& image) {
    return RedShare(image, kWidth / 2, kHeight / 2, kWidth);
}

class EffectsDrawTest : public ::testing::Test {
protected:
    // Textures belong to the context that made them: each case's world makes its own.
    void Build(const Case& c, double beaufort = 3.0) {
        ocean.reset();
        DeleteTextures();
        std::string error;
        ASSERT_TRUE(world.Open(c.renderer, c.cs, kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        sky = MakeSkyCubeMap(world.Up());
        red = MakeRedTexture();
        env->SetEnvironmentMap(sky);
        // Decals take the ambient light.
        env->SetAmbientLight(Vector3(0.9, 0.9, 0.9));
        env->SetConfigOption("default-grid-resolution", "128");
        env->SimulateSeaState(beaufort, 0.0);
        Vector3 toSun = world.Forward() * 1.0 + world.Up() * 2.0;
        toSun.Normalize();
        env->SetDirectionalLight(toSun, Vector3(1.0, 0.95, 0.85));
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
    }

    std::vector<unsigned char> Frame(double time = 5.0) {
        world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
        ocean->Draw(time);
        EXPECT_EQ(TakeGLError(), 0u);
        return world.ReadRGBA();
    }

    void Save(const std::string& name) {
        std::string error;
        EXPECT_FALSE(world.SaveScreenshot(name, error).empty()) << error;
    }

    void DeleteTextures() {
        if (sky) glDeleteTextures(1, &sky);
        if (red) glDeleteTextures(1, &red);
        sky = red = 0;
    }

    void TearDown() override {
        ocean.reset();
        DeleteTextures();
    }

    GLTestWorld world;
    std::unique_ptr<Ocean> ocean;
    GLuint sky = 0, red = 0;
};

} // namespace

TEST_F(EffectsDrawTest, ADecalLiesWhereItIsPlacedAndFollowsEveryChange) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Build(c);
        const Vector3 at = world.SeaPoint();
        // Looking down on the spot from 60 units up and 40 back.
        world.LookAt(at + world.Up() * 60.0 - world.Forward() * 40.0, at, world.Forward());

        const std::vector<unsigned char> frame1 = Frame();
        const ImageProbe plain(frame1, kWidth, kHeight);
        EXPECT_LT(RedTotal(plain), 0.001);

        void* decal = ocean->AddDecal(int(red), 20.0f, at);
        ASSERT_NE(decal, nullptr);
        double cx = 0, cy = 0;
        ASSERT_TRUE(world.ToPixel(at, cx, cy));
        const std::vector<unsigned char> placedFrame = Frame();
        Save(std::string("decal-placed-") + c.name);
        const ImageProbe placed(placedFrame, kWidth, kHeight);
        EXPECT_GT(RedShare(placed, cx, cy, 4), 0.8) << "no decal at its centre";
        const double area = RedTotal(placed);

        // Moved 30 units to the right: red there, none left at the old place.
        const Vector3 right = world.Forward().Cross(world.Up());
        ocean->MoveDecal(decal, at + right * 30.0);
        double mx = 0, my = 0;
        ASSERT_TRUE(world.ToPixel(at + right * 30.0, mx, my));
        const std::vector<unsigned char> frame2 = Frame();
        const ImageProbe moved(frame2, kWidth, kHeight);
        EXPECT_GT(RedShare(moved, mx, my, 4), 0.8);
        EXPECT_LT(RedShare(moved, cx, cy, 4), 0.05);
        ocean->MoveDecal(decal, at);

        // Twice as wide covers about twice the water.
        ocean->ScaleDecal(decal, 2.0f, 1.0f);
        const std::vector<unsigned char> scaledFrame = Frame();
        Save(std::string("decal-scaled-") + c.name);
        const ImageProbe before(scaledFrame, kWidth, kHeight);
        const double scaled = RedTotal(before);
        EXPECT_GT(scaled, area * 1.6);
        EXPECT_LT(scaled, area * 2.4);

        // A quarter turn of the stretched decal: the red band runs the other way. Sample
        // two points 15 units out along each axis.
        double ax = 0, ay = 0, bx = 0, by = 0;
        ASSERT_TRUE(world.ToPixel(at + right * 15.0, ax, ay));
        ASSERT_TRUE(world.ToPixel(at + world.Forward() * 15.0, bx, by));
        EXPECT_GT(RedShare(before, ax, ay, 1), 0.5);
        EXPECT_LT(RedShare(before, bx, by, 1), 0.5);
        ocean->RotateDecal(decal, kPi / 2);
        const std::vector<unsigned char> turnedFrame = Frame();
        Save(std::string("decal-rotated-") + c.name);
        const ImageProbe turned(turnedFrame, kWidth, kHeight);
        EXPECT_LT(RedShare(turned, ax, ay, 1), 0.5);
        EXPECT_GT(RedShare(turned, bx, by, 1), 0.5);
        ocean->RotateDecal(decal, 0);
        ocean->ScaleDecal(decal, 1.0f, 1.0f);

        // Half alpha: the red is paler; alpha 0: gone.
        ocean->SetDecalAlpha(decal, 0.5f);
        const std::vector<unsigned char> frame3 = Frame();
        const ImageProbe faded(frame3, kWidth, kHeight);
        const unsigned char* full = placed.At(int(cx), int(cy));
        const unsigned char* half = faded.At(int(cx), int(cy));
        EXPECT_LT(full[1] + 20, half[1]) << "half alpha should let the water through";
        ocean->SetDecalAlpha(decal, 0.0f);
        const std::vector<unsigned char> frame4 = Frame();
        EXPECT_LT(RedTotal(ImageProbe(frame4, kWidth, kHeight)), 0.001);
        ocean->SetDecalAlpha(decal, 1.0f);

        // Removed: the picture is the plain one again.
        ocean->RemoveDecal(decal);
        const std::vector<unsigned char> after = Frame();
        EXPECT_LT(RedTotal(ImageProbe(after, kWidth, kHeight)), 0.001);
        EXPECT_LT(plain.MeanDifference(after), 0.5);
    }
}

TEST_F(EffectsDrawTest, ADecalOnAnApplicationsPatchShowsOnThePatchOnly) {
    // The application's own square of water, drawn with the ocean's patch program and
    // then again in the decal pass; the ocean's own surface is not drawn, so whatever the
    // decal covers comes from the patch. A decal across the patch's right edge shows on
    // the patch and stops at its edge.
    const Case flat[] = {{OPENGL_LEGACY, FLAT_Z_UP, "legacy-flat"},
                         {OPENGL_CORE_1, FLAT_Z_UP, "core1-flat"},
                         {OPENGL_BINDLESS, FLAT_Z_UP, "bindless-flat"}};
    for (const Case& c : flat) {
        SCOPED_TRACE(c.name);
        Build(c);
        const Vector3 at = world.SeaPoint();
        const Vector3 right = world.Forward().Cross(world.Up());
        world.LookAt(at + world.Up() * 60.0 - world.Forward() * 40.0, at, world.Forward());
        const double half = 20.0;
        AppQuad quad(at, right, world.Forward(), half);
        ocean->UpdateSimulation(5.0);
        auto patchFrame = [&](bool decalPass) {
            world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
            EXPECT_TRUE(quad.Draw(*ocean, c.renderer, 5.0));
            const bool decalsDrawn = decalPass && quad.Draw(*ocean, c.renderer, 5.0, true);
            EXPECT_EQ(TakeGLError(), 0u);
            return std::make_pair(world.ReadRGBA(), decalsDrawn);
        };

        // No decal: the decal pass has nothing to draw.
        const auto plain = patchFrame(true);
        EXPECT_FALSE(plain.second);
        const ImageProbe plainImage(plain.first, kWidth, kHeight);
        EXPECT_LT(RedTotal(plainImage), 0.001);
        double cx = 0, cy = 0;
        ASSERT_TRUE(world.ToPixel(at, cx, cy));
        const unsigned char* water = plainImage.At(int(cx), int(cy));
        EXPECT_FALSE(water[0] == 89 && water[1] == 140 && water[2] == 217) << "no patch drawn";

        void* decal = ocean->AddDecal(int(red), 16.0f, at + right * half);
        ASSERT_NE(decal, nullptr);
        const auto marked = patchFrame(true);
        Save(std::string("decal-patch-") + c.name);
        EXPECT_TRUE(marked.second) << "the decal pass found no decal on the patch";
        const ImageProbe image(marked.first, kWidth, kHeight);
        double ix = 0, iy = 0, ox = 0, oy = 0;
        ASSERT_TRUE(world.ToPixel(at + right * (half - 4.0), ix, iy));
        ASSERT_TRUE(world.ToPixel(at + right * (half + 4.0), ox, oy));
        EXPECT_GT(RedShare(image, ix, iy, 2), 0.8) << "no decal on the patch";
        EXPECT_LT(RedShare(image, ox, oy, 2), 0.05) << "the decal spills off the patch";
        // Off the patch the picture is the plain one.
        const unsigned char* beside = image.At(int(ox), int(oy));
        EXPECT_EQ(beside[2], plainImage.At(int(ox), int(oy))[2]);

        // The colour pass alone draws no decal.
        const auto colourOnly = patchFrame(false);
        EXPECT_LT(RedTotal(ImageProbe(colourOnly.first, kWidth, kHeight)), 0.001);
        EXPECT_LT(plainImage.MeanDifference(colourOnly.first), 0.5);
        ocean->RemoveDecal(decal);
    }
}

TEST_F(EffectsDrawTest, DecalsSurviveAQualityChangeAndGoWithTheOcean) {
    Build(kCases[1]);
    const Vector3 at = world.SeaPoint();
    world.LookAt(at + world.Up() * 60.0 - world.Forward() * 40.0, at, world.Forward());
    void* decal = ocean->AddDecal(int(red), 20.0f, at);
    ASSERT_NE(decal, nullptr);
    ASSERT_TRUE(ocean->SetQuality(QUALITY_MEDIUM));
    double cx = 0, cy = 0;
    ASSERT_TRUE(world.ToPixel(at, cx, cy));
    const std::vector<unsigned char> frame5 = Frame();
    EXPECT_GT(RedShare(ImageProbe(frame5, kWidth, kHeight), cx, cy, 4), 0.8);
    // A handle the ocean never gave out is ignored; the ocean deletes what is left (ASan).
    int notADecal = 0;
    ocean->MoveDecal(&notADecal, at);
    ocean->RemoveDecal(&notADecal);
    EXPECT_EQ(ocean->AddDecal(int(red), 0.0f, at), nullptr);
}

TEST_F(EffectsDrawTest, UnderWaterGodRaysBrightenTheViewAndFade) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Build(c, 6.0);
        // Eight units down, looking up towards the sun.
        world.LookAt(world.SeaPoint() - world.Up() * 8.0,
                     world.SeaPoint() + world.Forward() * 40.0 + world.Up() * 20.0, world.Up());
        ASSERT_FALSE(ocean->IsCameraAboveWater());
        EXPECT_NE(ocean->GetShaderObject(Ocean::GOD_RAYS), 0u);

        const std::vector<unsigned char> without = Frame();
        Save(std::string("godrays-off-") + c.name);
        ocean->EnableGodRays(true);
        const std::vector<unsigned char> with = Frame();
        Save(std::string("godrays-") + c.name);
        const ImageProbe a(without, kWidth, kHeight), b(with, kWidth, kHeight);
        EXPECT_GT(b.MeanLuma(b.Whole()), a.MeanLuma(a.Whole()) + 2.0);

        // Faded out entirely they add nothing.
        ocean->SetGodRaysFade(1.0f);
        const std::vector<unsigned char> frame6 = Frame();
        EXPECT_LT(ImageProbe(frame6, kWidth, kHeight).MeanDifference(without), 0.2);
        ocean->SetGodRaysFade(0.5f);
        const std::vector<unsigned char> frame7 = Frame();
        const double halfway = ImageProbe(frame7, kWidth, kHeight).MeanLuma(a.Whole());
        EXPECT_GT(halfway, a.MeanLuma(a.Whole()) + 0.5);
        EXPECT_LT(halfway, b.MeanLuma(b.Whole()));
    }
}

} // namespace ZelmarTest

namespace ZelmarTest {

// The environment may go first: the ocean's decals and god rays then let go of it and are
// deleted with the ocean without touching what went with it (checked under ASan).
TEST_F(EffectsDrawTest, TheEnvironmentMayGoBeforeTheOceansDecalsAndGodRays) {
    Build(kCases[1]);
    ASSERT_NE(ocean->AddDecal(int(red), 20.0f, world.SeaPoint()), nullptr);
    ocean->EnableGodRays(true);
    world.LookAt(world.SeaPoint() - world.Up() * 8.0,
                 world.SeaPoint() + world.Forward() * 40.0 + world.Up() * 20.0, world.Up());
    Frame();
    world.Close();
    ocean->Draw(6.0);  // draws nothing, touches nothing
    ocean.reset();
}

} // namespace ZelmarTest
