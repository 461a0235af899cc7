// The sample's sky box on a real compatibility context: it shows the set's sky in every
// direction, only where nothing nearer was drawn, and says so when a set is unusable.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CubeFaces.h"
#include "MatrixUtils.h"
#include "SkyBox.h"
#include "Support/GLTestContext.h"

namespace {

using SampleTest::CubeSet;
using SampleTest::Direction;

const int kSize = 64;

std::string SetDir(int set) { return std::string(ZELMAR_SKYBOX_DIR) + "/0" + std::to_string(set) + "/"; }

class SkyBoxGL : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context = ZelmarTest::GLTestContext::Shared(ZelmarTest::GLTestContext::Profile::Compatibility, error);
        ASSERT_NE(context, nullptr) << error;
        ASSERT_EQ(glewInit(), GLEW_OK);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSize, kSize);
    }
    void TearDown() override {
        if (!context) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }

    // The sky box's matrix for a camera looking along `forward`: projection times rotation.
    static void ViewProj(Direction f, Direction up, double* mvp) {
        auto norm = [](Direction d) {
            const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            return Direction{d.x / l, d.y / l, d.z / l};
        };
        auto cross = [](Direction a, Direction b) {
            return Direction{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        f = norm(f);
        const Direction r = norm(cross(f, up)), u = cross(r, f);
        double view[16] = {r.x, u.x, -f.x, 0, r.y, u.y, -f.y, 0, r.z, u.z, -f.z, 0, 0, 0, 0, 1};
        double proj[16];
        BuildPerspProjMat(proj, 30, 1.0, 10, 100000);
        Multiply(mvp, view, proj);
    }

    std::vector<unsigned char> Read() const {
        std::vector<unsigned char> rgba(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    ZelmarTest::GLTestContext* context = nullptr;
    GLuint fbo = 0, colour = 0, depth = 0;
};

TEST_F(SkyBoxGL, ShowsTheSetInEveryDirection) {
    SkyBox sky;
    ASSERT_TRUE(sky.Create());
    ASSERT_TRUE(sky.SetCubeMap(SetDir(4).c_str()));
    CubeSet cube;
    ASSERT_EQ(cube.Load(SetDir(4)), "");

    const struct { const char* name; Direction forward, up; } views[] = {
        {"ahead, toward the low sun", {0, 0.1, -1}, {0, 1, 0}},
        {"right", {1, 0.3, 0}, {0, 1, 0}},
        {"behind", {0.2, 0.5, 1}, {0, 1, 0}},
        {"left", {-1, 0.05, 0.3}, {0, 1, 0}},
        {"up", {0.01, 1, 0.02}, {0, 0, -1}},
        {"down", {0.02, -1, 0.01}, {0, 0, -1}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        glClearColor(1, 0, 1, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        double mvp[16];
        ViewProj(v.forward, v.up, mvp);
        sky.Draw(mvp);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const std::vector<unsigned char> rgba = Read();
        // Every pixel is sky (inside faces not culled), none the clear colour.
        int magenta = 0;
        for (int i = 0; i < kSize * kSize; ++i)
            if (rgba[i * 4] == 255 && rgba[i * 4 + 1] == 0 && rgba[i * 4 + 2] == 255) ++magenta;
        EXPECT_EQ(magenta, 0);
        // The centre shows the texel the direction selects.
        const unsigned char* centre = &rgba[((kSize / 2) * kSize + kSize / 2) * 4];
        const unsigned char* want = cube.At(v.forward);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], want[k], 12) << "channel " << k;
    }
}

TEST_F(SkyBoxGL, OnlyWhereNothingNearerWasDrawn) {
    SkyBox sky;
    ASSERT_TRUE(sky.Create());
    ASSERT_TRUE(sky.SetCubeMap(SetDir(1).c_str()));
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A red quad over the left half, half way into the depth range.
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(0, -1, 0);
    glVertex3f(0, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    double mvp[16];
    ViewProj({0, 0.2, -1}, {0, 1, 0}, mvp);
    sky.Draw(mvp);
    const std::vector<unsigned char> rgba = Read();
    for (int y = 0; y < kSize; y += 7)
        for (int x = 0; x < kSize; x += 7) {
            const unsigned char* p = &rgba[(y * kSize + x) * 4];
            const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
            EXPECT_EQ(red, x < kSize / 2) << x << "," << y;
        }
}

std::string WriteFace(const std::string& dir, const char* name, int w, int h) {
    std::vector<unsigned char> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<unsigned char>(w);
    bytes[14] = static_cast<unsigned char>(h);
    bytes[16] = 24;
    bytes.resize(18 + static_cast<size_t>(w) * h * 3, 128);
    const std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

TEST_F(SkyBoxGL, ReportsMissingAndMismatchedFaces) {
    SkyBox sky;
    ASSERT_TRUE(sky.Create());
    const std::string base = ::testing::TempDir() + "skybox-faces-";
    struct Case { const char* name; int sizes[6][2]; bool missingLast; const char* message; };
    const Case cases[] = {
        {"good", {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}}, false, nullptr},
        {"missing", {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}}, true, "Could not load "},
        {"not-square", {{8, 8}, {8, 8}, {8, 4}, {8, 8}, {8, 8}, {8, 8}}, false, "must be square"},
        {"unequal", {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {16, 16}, {8, 8}}, false, "must be square"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = base + c.name + "/";
        ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        for (int f = 0; f < 6; ++f) {
            const std::string path = dir + SkyBox::kFaceFiles[f];
            std::remove(path.c_str());
            if (c.missingLast && f == 5) continue;
            WriteFace(dir, SkyBox::kFaceFiles[f], c.sizes[f][0], c.sizes[f][1]);
        }
        ::testing::internal::CaptureStdout();
        const bool ok = sky.SetCubeMap(dir.c_str());
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.message == nullptr) << out;
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        if (c.missingLast) {
            EXPECT_NE(out.find(dir + SkyBox::kFaceFiles[5]), std::string::npos) << out;
        }
        EXPECT_NE(sky.GetCubeMap(), 0u);
    }
}

} // namespace
