// Whatever the camera's pose, the projected grid covers every part of the screen where the
// sea surface is in view: from below, looking up, tilted and rolled, as well as from above
// looking down or along the horizon, far from the water and close to it. A pixel whose view ray meets the sea (a ray more than
// a few degrees above the horizontal under water, below it above water) must show the
// water, not the clear colour; the corner regions, where a grid that falls short shows
// first, must show it wholly.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SkyCubeMap.h"
#include "Support/TestSupport.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
const float kClear[3] = {0.35f, 0.55f, 0.85f};
const unsigned char kClearRGB[3] = {89, 140, 217};
// Rays closer to the horizontal than this may meet the sea beyond the drawn distance or
// pass over a trough: they are not judged.
constexpr double kHorizonBand = 4.0;

struct Pose {
    double height;  // above sea level (negative: under water), world units
    double pitch;   // degrees above the horizontal
    double yaw;     // degrees from the world's forward, about its up
    double roll;    // degrees about the view direction
    double fovY;    // degrees
    double zNear;   // world units
    const char* name;
};

const Pose kPoses[] = {
    {-6, 60, 0, 0, 60, 0.5, "below-up60"},
    {-6, 89.5, 0, 0, 60, 0.5, "below-zenith"},
    {-6, 25, 30, 0, 60, 0.5, "below-up25"},
    {-6, 45, -20, 30, 60, 0.5, "below-up45-roll30"},
    {-4, 70, 60, -50, 60, 0.5, "below-up70-roll-50"},
    {-10, 15, 0, 70, 60, 0.5, "below-up15-roll70"},
    {-2, 80, 10, 120, 60, 0.5, "below-up80-roll120"},
    {-30, 40, 45, 15, 60, 0.5, "below-deep-up40-roll15"},
    {-8, 65, 90, 10, 60, 0.5, "below-up65-roll10"},
    {-12, 75, -90, 0, 60, 0.5, "below-up75"},
    {20, -10, 0, 0, 60, 0.5, "above-level"},
    {20, -89.5, 0, 0, 60, 0.5, "above-nadir"},
    {6, -40, 30, 35, 60, 0.5, "above-down40-roll35"},
    {50, -5, -30, -20, 60, 0.5, "above-down5-roll-20"},
    // The sample program's camera, scaled to these waves (h = 16 here, 10 there): a little
    // more than h above the sea, looking level through a narrow view whose near plane lies
    // h ahead. Crests nearer than the middle of the depth range must count.
    {17.6, 0, 0, 0, 30, 16, "above-sample"},
    {17.6, -12, 20, 5, 30, 16, "above-sample-down12"},
    {6, -25, 0, 0, 30, 8, "above-close-down25"},
    {9, 5, 0, -10, 45, 4, "above-close-up5-roll-10"},
};

struct Axes {
    Vector3 forward, right, up;
};

// The camera's axes for a pose in the world's local frame at its sea point.
Axes PoseAxes(const GLTestWorld& world, const Pose& pose) {
    const Vector3 up = world.Up(), north = world.Forward();
    const Vector3 east = north.Cross(up);
    const double yaw = pose.yaw * kDegrees, pitch = pose.pitch * kDegrees,
                 roll = pose.roll * kDegrees;
    const Vector3 level = north * std::cos(yaw) + east * std::sin(yaw);
    const Vector3 side = level.Cross(up);
    Axes a;
    a.forward = level * std::cos(pitch) + up * std::sin(pitch);
    const Vector3 camUp = side.Cross(a.forward);
    a.right = side * std::cos(roll) + camUp * std::sin(roll);
    a.up = camUp * std::cos(roll) - side * std::sin(roll);
    return a;
}

class GridCoverageTest : public ::testing::TestWithParam<CoordinateSystem> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, GetParam(), kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        sky = MakeSkyCubeMap(world.Up());
        env->SetEnvironmentMap(sky);
        env->SetConfigOption("default-grid-resolution", "128");
        env->SimulateSeaState(6.0, 0.0);
        Vector3 sun = world.Forward() + world.Up() * 1.5;
        sun.Normalize();
        env->SetDirectionalLight(sun, Vector3(1.0, 0.95, 0.85));
        env->SetAmbientLight(Vector3(0.25, 0.3, 0.35));
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
        ASSERT_EQ(TakeGLError(), 0u);
    }
    void TearDown() override {
        ocean.reset();
        if (sky) glDeleteTextures(1, &sky);
    }

    GLTestWorld world;
    GLuint sky = 0;
    std::unique_ptr<Ocean> ocean;
};

TEST_P(GridCoverageTest, TheWaterCoversEveryPartOfTheScreenThatLooksAtTheSea) {
    const std::string worldName = IsGeocentric(GetParam()) ? "ellipsoid" : "flat";
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(pose.name);
        const double tanY = std::tan(pose.fovY * 0.5 * kDegrees);
        const double tanX = tanY * kWidth / kHeight;
        const Axes axes = PoseAxes(world, pose);
        const Vector3 eye = world.SeaPoint() + world.Up() * pose.height;
        world.LookAt(eye, eye + axes.forward * 100.0, axes.up);
        world.Perspective(pose.fovY, pose.zNear, 20000.0);
        EXPECT_EQ(ocean->IsCameraAboveWater(), pose.height > 0);

        // Whether the pixel's ray meets the sea well away from the horizon.
        auto seesSea = [&](int x, int y) {
            const double nx = (x + 0.5) / kWidth * 2 - 1, ny = (y + 0.5) / kHeight * 2 - 1;
            Vector3 d = axes.forward + axes.right * (nx * tanX) + axes.up * (ny * tanY);
            d.Normalize();
            const double rise = d.Dot(world.Up());
            const double elevation = std::asin(rise) / kDegrees;
            if (pose.height < 0 ? elevation <= kHorizonBand : elevation >= -kHorizonBand)
                return false;
            // Water nearer than the near plane is not drawn, by any grid.
            const double depth = -pose.height / rise * d.Dot(axes.forward);
            return depth > 1.5 * pose.zNear;
        };
        // Crests and troughs pass the screen's border as the waves move: a grid that falls
        // short shows when a crest stands there (for the sample's pose at all but the first
        // of these moments).
        for (const double time : {10.0, 19.5, 20.25, 28.5}) {
            SCOPED_TRACE("time " + std::to_string(time));
            world.Clear(kClear[0], kClear[1], kClear[2], 1.0f);
            ocean->Draw(time);
            ASSERT_EQ(TakeGLError(), 0u);
            const std::vector<unsigned char> frame = world.ReadRGBA();
            if (time == 10.0) {
                std::string error;
                EXPECT_FALSE(world.SaveScreenshot(std::string("coverage-") + worldName + "-" +
                                                      pose.name,
                                                  error)
                                 .empty())
                    << error;
            }
            ImageProbe image(frame, kWidth, kHeight);

            long judged = 0, uncovered = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (!seesSea(x, y)) continue;
                    ++judged;
                    uncovered += image.ShareOf({x, y, x + 1, y + 1}, kClearRGB, 3) > 0;
                }
            ASSERT_GT(judged, 0) << "the pose sees no sea";
            EXPECT_EQ(uncovered, 0) << "of " << judged << " pixels that look at the sea";

            // The corner regions that look at the sea show no clear colour at all.
            const int cw = kWidth / 8, ch = kHeight / 8;
            const Region corners[4] = {{0, 0, cw, ch},
                                       {kWidth - cw, 0, kWidth, ch},
                                       {0, kHeight - ch, cw, kHeight},
                                       {kWidth - cw, kHeight - ch, kWidth, kHeight}};
            for (int i = 0; i < 4; ++i) {
                const Region& r = corners[i];
                if (!seesSea(r.x0, r.y0) || !seesSea(r.x1 - 1, r.y0) || !seesSea(r.x0, r.y1 - 1) ||
                    !seesSea(r.x1 - 1, r.y1 - 1))
                    continue;
                EXPECT_EQ(image.ShareOf(r, kClearRGB, 3), 0.0) << "corner " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, GridCoverageTest, ::testing::Values(FLAT_Z_UP, ELLIPSOID_Z_UP),
                         [](const ::testing::TestParamInfo<CoordinateSystem>& info) {
                             return std::string(IsGeocentric(info.param) ? "Ellipsoid" : "Flat");
                         });

} // namespace
} // namespace ZelmarTest
