// The drawn sea, judged by its pictures: each renderer draws an ocean into the test
// world's framebuffer; the sky band keeps the clear colour, the water covers the band
// below the horizon and is not flat, time and wireframe change the picture, a low sun
// ahead makes a glint toward it, a camera under water sees the surface from below, a
// patch drawn with the ocean's program covers its quad, and the application's GL state
// is the same after the draw as before.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Device/OpenGLStateStack.h"
#include "Device/OpenGLStream.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Ocean.h"
#include "Support/AppQuad.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"
#include "Support/SkyCubeMap.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// The clear colour of every picture: a sky the water never takes.
const float kSky[3] = {0.35f, 0.55f, 0.85f};
const unsigned char kSkyRGB[3] = {89, 140, 217};

struct DrawCase {
    Renderer renderer;
    CoordinateSystem cs;
    const char* name;
};

const DrawCase kCases[] = {
    {OPENGL_LEGACY, FLAT_Z_UP, "legacy-flat"},
    {OPENGL_LEGACY, ELLIPSOID_Z_UP, "legacy-ellipsoid"},
    {OPENGL_CORE_1, FLAT_Y_UP, "core1-flat"},
    {OPENGL_CORE_1, ELLIPSOID_Z_UP, "core1-ellipsoid"},
    {OPENGL_BINDLESS, FLAT_Z_UP, "bindless-flat"},
    {OPENGL_BINDLESS, ELLIPSOID_Y_UP, "bindless-ellipsoid"},
};

std::string Trace(const DrawCase& c) { return c.name; }

class OceanDrawTest : public ::testing::Test {
protected:
    // Opens the world, sets a sea state and a sun, and builds the ocean.
    void Build(const DrawCase& c, const char* gridResolution = "256", bool useMesh = false) {
        ocean.reset();
        std::string error;
        ASSERT_TRUE(world.Open(c.renderer, c.cs, kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        if (sky) glDeleteTextures(1, &sky);
        sky = MakeSkyCubeMap(world.Up());
        env->SetEnvironmentMap(sky);
        env->SetConfigOption("default-grid-resolution", gridResolution);
        env->SetConfigOption("mesh-grid-resolution", "128");
        env->SetConfigOption("use-mesh", useMesh ? "yes" : "no");
        env->SimulateSeaState(5.0, 0.0);
        Sun(world.Forward() * 1.0 + world.Up() * 0.6);
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
        ASSERT_EQ(TakeGLError(), 0u);
    }

    void Sun(Vector3 toSun) {
        toSun.Normalize();
        world.Env()->SetDirectionalLight(toSun, Vector3(1.0, 0.95, 0.85));
        world.Env()->SetAmbientLight(Vector3(0.25, 0.3, 0.35));
    }

    std::vector<unsigned char> DrawFrame(double time) {
        world.Clear(kSky[0], kSky[1], kSky[2], 1.0f);
        ocean->Draw(time);
        EXPECT_EQ(TakeGLError(), 0u);
        return world.ReadRGBA();
    }

    void Save(const std::string& name) {
        std::string error;
        EXPECT_FALSE(world.SaveScreenshot(name, error).empty()) << error;
    }

    void TearDown() override {
        ocean.reset();
        if (sky) glDeleteTextures(1, &sky);
        sky = 0;
    }

    GLTestWorld world;
    GLuint sky = 0;
    std::unique_ptr<Ocean> ocean;
};

TEST_F(OceanDrawTest, SkyStaysAndWaterCoversTheViewBelowTheHorizon) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        Build(c);
        const std::vector<unsigned char> frame = DrawFrame(10.0);
        Save(std::string("sea-") + c.name);
        ImageProbe image(frame, kWidth, kHeight);
        // The horizon lies about two thirds up: the camera is 20 units above the sea,
        // looking at a point 100 ahead with a 60-degree field of view.
        EXPECT_GT(image.ShareOf(image.Rows(kHeight * 9 / 10, kHeight), kSkyRGB), 0.99);
        const Region water = image.Rows(0, kHeight / 2);
        EXPECT_LT(image.ShareOf(water, kSkyRGB, 3), 0.01);
        EXPECT_GT(image.LumaDeviation(water), 2.0) << "the water is flat";
    }
}

TEST_F(OceanDrawTest, TimeAndWireframeChangeThePicture) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        // A coarse grid, so that its lines stand apart in the wireframe.
        Build(c, "48");
        const std::vector<unsigned char> first = DrawFrame(10.0);
        const std::vector<unsigned char> later = DrawFrame(11.5);
        Save(std::string("sea-later-") + c.name);
        ocean->EnableWireframe(true);
        const std::vector<unsigned char> wire = DrawFrame(11.5);
        Save(std::string("sea-wireframe-") + c.name);
        ocean->EnableWireframe(false);
        ImageProbe image(first, kWidth, kHeight);
        EXPECT_GT(image.MeanDifference(later), 0.5) << "the sea stood still";
        EXPECT_GT(ImageProbe(later, kWidth, kHeight).MeanDifference(wire), 2.0);
        // Lines leave the clear colour between them.
        ImageProbe lines(wire, kWidth, kHeight);
        EXPECT_GT(lines.ShareOf(lines.Rows(0, kHeight / 2), kSkyRGB, 3), 0.2);
    }
}

TEST_F(OceanDrawTest, ALowSunAheadGlintsTowardItsReflection) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        Build(c);
        const Vector3 right = world.Forward().Cross(world.Up());
        struct Side {
            double sign;
            const char* name;
        };
        for (const Side side : {Side{-1.0, "left"}, Side{1.0, "right"}}) {
            SCOPED_TRACE(side.name);
            // Ten degrees above the horizon, thirty degrees off the view axis.
            const double elevation = 10 * 3.14159265358979 / 180, azimuth = side.sign * 30 * 3.14159265358979 / 180;
            Sun(world.Forward() * (std::cos(elevation) * std::cos(azimuth)) +
                right * (std::cos(elevation) * std::sin(azimuth)) + world.Up() * std::sin(elevation));
            const std::vector<unsigned char> frame = DrawFrame(10.0);
            Save(std::string("sea-glint-") + side.name + "-" + c.name);
            ImageProbe image(frame, kWidth, kHeight);
            const double x = image.BrightestCentroidX(image.Rows(0, kHeight / 2), 0.02);
            if (side.sign < 0)
                EXPECT_LT(x, 0.4 * kWidth);
            else
                EXPECT_GT(x, 0.6 * kWidth);
        }
    }
}

TEST_F(OceanDrawTest, UnderWaterTheSurfaceIsSeenFromBelow) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        Build(c);
        const std::vector<unsigned char> above = DrawFrame(10.0);
        world.LookAt(world.SeaPoint() - world.Up() * 6.0,
                     world.SeaPoint() + world.Forward() * 100.0 + world.Up() * 30.0, world.Up());
        EXPECT_FALSE(ocean->IsCameraAboveWater());
        const std::vector<unsigned char> below = DrawFrame(10.0);
        Save(std::string("sea-below-") + c.name);
        ImageProbe image(below, kWidth, kHeight);
        // Looking up, the surface covers the upper part of the view.
        const Region overhead = image.Rows(kHeight * 3 / 4, kHeight);
        EXPECT_LT(image.ShareOf(overhead, kSkyRGB, 3), 0.01);
        EXPECT_GT(image.LumaDeviation(overhead), 1.0);
        EXPECT_GT(ImageProbe(above, kWidth, kHeight).MeanDifference(below), 5.0);
    }
}

TEST_F(OceanDrawTest, APatchDrawnWithTheOceansProgramCoversItsQuad) {
    for (const DrawCase& c : kCases) {
        if (IsGeocentric(c.cs)) continue;  // a world-space float quad is for flat worlds
        SCOPED_TRACE(Trace(c));
        Build(c);
        const Vector3 right = world.Forward().Cross(world.Up());
        const Vector3 centre = world.SeaPoint() + world.Forward() * 60.0;
        AppQuad quad(centre, right, world.Forward(), 15.0);
        ocean->UpdateSimulation(10.0);
        world.Clear(kSky[0], kSky[1], kSky[2], 1.0f);
        EXPECT_TRUE(quad.Draw(*ocean, c.renderer, 10.0));
        EXPECT_EQ(TakeGLError(), 0u);
        Save(std::string("patch-") + c.name);
        const std::vector<unsigned char> frame = world.ReadRGBA();
        ImageProbe image(frame, kWidth, kHeight);
        double cx = 0, cy = 0, ex = 0, ey = 0;
        ASSERT_TRUE(world.ToPixel(centre, cx, cy));
        ASSERT_TRUE(world.ToPixel(centre + right * 15.0, ex, ey));
        // Inside the quad (around its projected centre) the water; far outside it the sky.
        const int half = std::max(2, int((ex - cx) * 0.5));
        const Region inside = {int(cx) - half, int(cy) - 2, int(cx) + half, int(cy) + 2};
        EXPECT_LT(image.ShareOf(inside, kSkyRGB, 3), 0.05);
        const Region beside = {0, int(cy) - 2, std::max(1, int(cx - 3 * (ex - cx))), int(cy) + 2};
        EXPECT_GT(image.ShareOf(beside, kSkyRGB, 3), 0.95);
        EXPECT_GT(image.ShareOf(image.Rows(kHeight * 3 / 4, kHeight), kSkyRGB), 0.99);
    }
}

TEST_F(OceanDrawTest, TheApplicationsGLStateIsTheSameAfterADraw) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        Build(c);
        GLuint textures[2] = {};
        glGenTextures(2, textures);
        GLuint buffer = 0, vao = 0;
        Zelmar::glGenBuffers(1, &buffer);
        Zelmar::glGenVertexArrays(1, &vao);
        world.Clear(kSky[0], kSky[1], kSky[2], 1.0f);
        // An application state the draw must not disturb.
        Zelmar::glBindVertexArray(vao);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glActiveTexture(GL_TEXTURE9);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_CUBE_MAP, textures[1]);
        glActiveTexture(GL_TEXTURE4);
        glViewport(0, 0, kWidth - 10, kHeight - 6);
        glEnable(GL_BLEND);
        Zelmar::glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glDepthMask(GL_FALSE);
        const OpenGLStateSnapshot before = OpenGLStateSnapshot::Read(true, 16);
        ocean->Draw(10.0);
        EXPECT_EQ(TakeGLError(), 0u);
        const char* diff = OpenGLStateSnapshot::Read(true, 16).FirstDifference(before);
        EXPECT_EQ(diff, nullptr) << diff;
        // The application's next texture bind lands where it expects.
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(unit, GLint(GL_TEXTURE4));

        glDepthMask(GL_TRUE);
        glFrontFace(GL_CCW);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glActiveTexture(GL_TEXTURE0);
        Zelmar::glBindVertexArray(0);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        Zelmar::glDeleteBuffers(1, &buffer);
        Zelmar::glDeleteVertexArrays(1, &vao);
        glDeleteTextures(2, textures);
        world.Bind();
    }
}

TEST_F(OceanDrawTest, ADeferredStreamDrawsTheSamePicture) {
    const DrawCase c = {OPENGL_CORE_1, FLAT_Z_UP, "core1-flat"};
    Build(c);
    const std::vector<unsigned char> immediate = DrawFrame(10.0);
    Stream* stream = world.Env()->CreateOpenGLStream();
    ASSERT_NE(stream, nullptr);
    world.Clear(kSky[0], kSky[1], kSky[2], 1.0f);
    ocean->DrawConcurrent(10.0, true, true, true, stream);
    ocean->PostDrawConcurrent();
    EXPECT_GT(stream->numCommands(), 0);
    world.Env()->ExecuteOpenGLStream(stream);
    EXPECT_EQ(TakeGLError(), 0u);
    const std::vector<unsigned char> deferred = world.ReadRGBA();
    EXPECT_LT(ImageProbe(immediate, kWidth, kHeight).MeanDifference(deferred), 0.5);
    world.Env()->DestroyOpenGLStream(stream);
}

TEST_F(OceanDrawTest, NearTheWaterTheMeshIsDrawn) {
    for (const DrawCase& c : kCases) {
        SCOPED_TRACE(Trace(c));
        Build(c, "256", true);
        ASSERT_TRUE(ocean->GetProjectedGrid()->SwitchToMesh(world.Camera()));
        const std::vector<unsigned char> frame = DrawFrame(10.0);
        Save(std::string("mesh-") + c.name);
        ImageProbe image(frame, kWidth, kHeight);
        EXPECT_GT(image.ShareOf(image.Rows(kHeight * 9 / 10, kHeight), kSkyRGB), 0.99);
        const Region water = image.Rows(0, kHeight / 2);
        EXPECT_LT(image.ShareOf(water, kSkyRGB, 3), 0.01);
        EXPECT_GT(image.LumaDeviation(water), 2.0) << "the water is flat";
    }
}

TEST_F(OceanDrawTest, AfterAReloadTheSameSeaIsDrawnWithNewPrograms) {
    const DrawCase c = {OPENGL_CORE_1, ELLIPSOID_Z_UP, "core1-ellipsoid"};
    Build(c);
    const std::vector<unsigned char> before = DrawFrame(10.0);
    const unsigned program = ocean->GetShaderObject(Ocean::WATER_SURFACE);
    ASSERT_NE(program, 0u);
    EXPECT_TRUE(ocean->ReloadShaders({}, true, false));
    const unsigned reloaded = ocean->GetShaderObject(Ocean::WATER_SURFACE);
    EXPECT_NE(reloaded, 0u);
    EXPECT_NE(reloaded, program);
    const std::vector<unsigned char> after = DrawFrame(10.0);
    EXPECT_LT(ImageProbe(before, kWidth, kHeight).MeanDifference(after), 0.5);
    // Nothing is reloaded without the surface.
    EXPECT_FALSE(ocean->ReloadShaders({}, false));
    EXPECT_EQ(ocean->GetShaderObject(Ocean::WATER_SURFACE), reloaded);
}

TEST_F(OceanDrawTest, RefractionColourAndColourSpaceReachThePicture) {
    const DrawCase c = {OPENGL_BINDLESS, FLAT_Z_UP, "bindless-flat"};
    Build(c);
    const std::vector<unsigned char> plain = DrawFrame(10.0);
    ImageProbe plainImage(plain, kWidth, kHeight);
    const Region near = plainImage.Rows(0, kHeight / 4);
    auto meanRed = [&](const std::vector<unsigned char>& rgba) {
        double sum = 0;
        long n = 0;
        for (int y = near.y0; y < near.y1; ++y)
            for (int x = near.x0; x < near.x1; ++x, ++n) sum += rgba[size_t((y * kWidth + x) * 4)];
        return sum / double(n);
    };

    ocean->SetRefractionColor(Vector3(0.9, 0.1, 0.05));
    const Vector3 set = ocean->GetRefractionColor();
    EXPECT_DOUBLE_EQ(set.x, 0.9);
    EXPECT_DOUBLE_EQ(set.z, 0.05);
    const std::vector<unsigned char> red = DrawFrame(10.0);
    Save("sea-refraction-red");
    // Near the camera the water shows its refraction colour.
    EXPECT_GT(meanRed(red), meanRed(plain) + 5.0);

    ocean->SetRefractionColor(Vector3(0.0, 0.2, 0.3));
    ocean->SetLinearColorSpace(true);
    EXPECT_TRUE(ocean->GetLinearColorSpace());
    const std::vector<unsigned char> linear = DrawFrame(10.0);
    Save("sea-linear");
    EXPECT_GT(plainImage.MeanDifference(linear), 2.0);
    ocean->SetLinearColorSpace(false);
}

// Appearance settings refuse what has no meaning: each refused call is reported and the
// next frame is the picture drawn before it. NaN or infinite depth offsets put every vertex
// at NaN (no water at all); NaN reaches the shader's clamps, whose result is undefined.
TEST_F(OceanDrawTest, RefusedAppearanceSettingsLeaveThePictureAsItWas) {
    const DrawCase c = {OPENGL_CORE_1, FLAT_Y_UP, "core1-flat"};
    Build(c);
    Environment* env = world.Env();
    env->SetBelowWaterFogVisibility(40);
    const struct {
        const char* refusal;
        std::function<void(float)> set;
    } setters[] = {
        {"Ocean::SetRefractionColor ignored: the colour must be finite.",
         [&](float v) { ocean->SetRefractionColor(Vector3(0.1, v, 0.2)); }},
        {"Ocean::SetPlanarReflectionBlend ignored: the blend must be a finite number.",
         [&](float v) { ocean->SetPlanarReflectionBlend(v); }},
        {"Ocean::SetReflectionScale ignored: the scale must be a finite number, 0 or more.",
         [&](float v) { ocean->SetReflectionScale(v); }},
        {"Ocean::SetDepthOffset ignored: the offset must be a finite number.",
         [&](float v) { ocean->SetDepthOffset(v); }},
        {"Ocean::SetClipDistances ignored: the clip distances must be finite numbers.",
         [&](float v) { ocean->SetClipDistances(v, 1.0); }},
        {"Ocean::SetClipDistances ignored: the clip distances must be finite numbers.",
         [&](float v) { ocean->SetClipDistances(-1.0, v); }},
        {"Environment::SetSunIntensity ignored: the intensity must be a finite number, 0 or "
         "more.",
         [&](float v) { env->SetSunIntensity(v); }},
        {"Environment::SetTransparency ignored: the transparency must be a finite number, 0 or "
         "more.",
         [&](float v) { env->SetTransparency(v); }},
        {"Environment::SetBelowWaterFogVisibility ignored: the visibility must be a finite "
         "distance, 0 or more.",
         [&](float v) { env->SetBelowWaterFogVisibility(v); }},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<unsigned char> before = DrawFrame(10.0);
    const Vector3 refraction = ocean->GetRefractionColor();
    MessageCapture capture;
    for (const auto& s : setters) {
        for (float v : {nan, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << s.refusal << " (" << v << ")");
            capture.Clear();
            s.set(v);
            EXPECT_TRUE(capture.Logged(s.refusal));
            EXPECT_TRUE(DrawFrame(10.0) == before);
        }
    }
    Save("sea-after-refused-settings");
    const Vector3 now = ocean->GetRefractionColor();
    EXPECT_TRUE(now.x == refraction.x && now.y == refraction.y && now.z == refraction.z);
    ImageProbe image(before, kWidth, kHeight);
    EXPECT_LT(image.ShareOf(image.Rows(0, kHeight / 2), kSkyRGB, 3), 0.01) << "no water drawn";
}

} // namespace
} // namespace ZelmarTest
