// The GL test world the drawing tests stand on: each renderer's context and environment,
// a camera whose view really looks where it was pointed, and a framebuffer whose pixels
// come back as they were cleared and land in a readable PNG.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <fstream>

#include "Camera.h"
#include "Environment.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

// Column-major 4x4 times (p, 1), then the perspective divide.
Vector3 Project(const double* m, const Vector3& p) {
    double r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row];
    return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

Vector3 Transform(const double* m, const Vector3& p) {
    return Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                   m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                   m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

struct WorldCase {
    Renderer renderer;
    CoordinateSystem cs;
    int width, height;
};

const WorldCase kWorlds[] = {
    {OPENGL_LEGACY, FLAT_Z_UP, 32, 16},
    {OPENGL_CORE_1, FLAT_Y_UP, 17, 9},
    {OPENGL_BINDLESS, FLAT_Z_UP, 64, 48},
    {OPENGL_CORE_1, ELLIPSOID_Z_UP, 24, 24},
    {OPENGL_BINDLESS, ELLIPSOID_Y_UP, 8, 40},
};

TEST(GLTestWorldTest, EveryRendererGetsItsContextCameraAndFramebuffer) {
    for (const WorldCase& c : kWorlds) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", system " << c.cs
                                        << ", " << c.width << "x" << c.height);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(c.renderer, c.cs, c.width, c.height, error)) << error;
        EXPECT_EQ(world.Env()->GetRenderer(), c.renderer);
        EXPECT_EQ(world.Env()->GetCoordinateSystem(), c.cs);
        EXPECT_EQ(world.Context()->GetProfile(), GLTestContext::ProfileFor(c.renderer));

        GLint bound = 0, viewport[4] = {};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(static_cast<unsigned>(bound), world.Framebuffer());
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);

        // The camera sits 20 units above the sea point, looks at the point ahead at the
        // middle of the screen, and sees the sea point itself below the middle.
        const Camera* camera = world.Camera();
        const double* eye = camera->GetCameraPosition();
        const Vector3 expectedEye = world.SeaPoint() + world.Up() * 20.0;
        const double tolerance = 1e-6 * (1 + expectedEye.Length());
        EXPECT_NEAR(eye[0], expectedEye.x, tolerance);
        EXPECT_NEAR(eye[1], expectedEye.y, tolerance);
        EXPECT_NEAR(eye[2], expectedEye.z, tolerance);
        double clip[16];
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) {
                clip[col * 4 + row] = 0;
                for (int k = 0; k < 4; ++k)
                    clip[col * 4 + row] += camera->GetProjectionMatrix()[k * 4 + row] *
                                           camera->GetCameraMatrix()[col * 4 + k];
            }
        const Vector3 ahead = Project(clip, world.SeaPoint() + world.Forward() * 100.0);
        EXPECT_NEAR(ahead.x, 0, 1e-6);
        EXPECT_NEAR(ahead.y, 0, 1e-6);
        EXPECT_GT(ahead.z, -1);
        EXPECT_LT(ahead.z, 1);
        const Vector3 below = Project(clip, world.SeaPoint());
        EXPECT_LT(below.y, -0.5);
        EXPECT_LT(Transform(camera->GetCameraMatrix(), world.SeaPoint()).z, 0)
            << "the sea point is behind the camera";
        int x, y, w, h;
        ASSERT_TRUE(camera->GetViewport(x, y, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);

        // What is cleared comes back, every pixel, whatever framebuffer is bound meanwhile.
        world.Clear(1.0f, 0.5f, 0.0f, 1.0f);
        GLint before = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
        const std::vector<unsigned char> pixels = world.ReadRGBA();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width) * c.height * 4);
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += pixels[i] != 255 || std::abs(pixels[i + 1] - 128) > 1 ||
                     pixels[i + 2] != 0 || pixels[i + 3] != 255;
        EXPECT_EQ(wrong, 0);
        GLint after = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(TakeGLError(), 0u);
    }
}

TEST(GLTestWorldTest, ScreenshotIsAPngOfTheFramebufferTopRowFirst) {
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 16, 8, error)) << error;
    world.Clear(0, 0, 1, 1);
    // The upper half red: a writer that forgets GL's bottom-up rows puts it at the bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 4, 16, 4);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const std::vector<unsigned char> pixels = world.ReadRGBA();
    EXPECT_EQ(GLTestWorld::Pixel(pixels, 16, 3, 7)[0], 255);
    EXPECT_EQ(GLTestWorld::Pixel(pixels, 16, 3, 0)[2], 255);

    const std::string path = world.SaveScreenshot("test-world", error);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(path.rfind(GLTestWorld::ScreenshotDir(), 0), 0u);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), 16u);  // IHDR width
    EXPECT_EQ(be32(20), 8u);   // IHDR height
    EXPECT_EQ(bytes[25], 6);   // RGBA

    EXPECT_TRUE(world.SaveScreenshot("no/such/folder/x", error).empty());
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

} // namespace
} // namespace ZelmarTest
