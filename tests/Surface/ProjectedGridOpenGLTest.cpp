// The OpenGL grid's geometry as GL holds it, its resolution limits, and the ocean built
// for every OpenGL renderer on the shared GL test world.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "Environment.h"
#include "Ocean.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGridOpenGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

template <class T>
std::vector<T> ReadBuffer(GLenum target, GLuint buffer, size_t count) {
    static const auto bind = GLProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    static const auto read = GLProc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    std::vector<T> out(count);
    bind(target, buffer);
    read(target, 0, GLsizeiptr(count * sizeof(T)), out.data());
    bind(target, 0);
    return out;
}

class ProjectedGridOpenGLTest : public ::testing::Test {
protected:
    void Open(Renderer r, CoordinateSystem cs) {
        std::string error;
        ASSERT_TRUE(world.Open(r, cs, 32, 32, error)) << error;
    }
    GLTestWorld world;
};

TEST_F(ProjectedGridOpenGLTest, SmallestGridIsTheFourCornersInOneStrip) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    ProjectedGridOpenGL grid(false, {});
    ASSERT_TRUE(grid.Initialize(world.Env(), JONSWAP, 2, 512));
    EXPECT_EQ(grid.GetGridIndexCount(), 6);
    EXPECT_EQ(grid.vertexBufferSize(), 4 * 8);
    const std::vector<float> v = ReadBuffer<float>(GL_ARRAY_BUFFER, grid.GetGridVertexBuffer(), 8);
    EXPECT_EQ(v, (std::vector<float>{-1, -1, -1, 1, 1, -1, 1, 1}));
    const std::vector<unsigned> i =
        ReadBuffer<unsigned>(GL_ELEMENT_ARRAY_BUFFER, grid.GetGridIndexBuffer(), 6);
    EXPECT_EQ(i, (std::vector<unsigned>{0, 0, 2, 1, 3, 3}));
    EXPECT_NE(grid.GetPlaceholderTexture(), 0u);
    // Without "use-mesh" there is no mesh.
    EXPECT_EQ(grid.GetMeshVertexBuffer(), 0u);
    EXPECT_EQ(TakeGLError(), 0u);
}

TEST_F(ProjectedGridOpenGLTest, MeshIsUniformInsideAndSpreadsToTheMeshSize) {
    struct Case {
        CoordinateSystem cs;
        bool dropsBelowTangent;
    };
    const Case cases[] = {{FLAT_Z_UP, false}, {ELLIPSOID_Z_UP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.cs);
        Open(OPENGL_CORE_1, c.cs);
        world.Env()->SetConfigOption("use-mesh", "yes");
        const int m = 64;
        ProjectedGridOpenGL grid(false, {});
        ASSERT_TRUE(grid.Initialize(world.Env(), JONSWAP, 8, m));
        world.Env()->SetConfigOption("use-mesh", "no");
        ASSERT_NE(grid.GetMeshVertexBuffer(), 0u);
        EXPECT_EQ(grid.GetMeshIndexCount(), (m - 1) * (2 * m + 2));
        const std::vector<float> v =
            ReadBuffer<float>(GL_ARRAY_BUFFER, grid.GetMeshVertexBuffer(), size_t(m * m * 4));
        auto at = [&](int row, int col, int k) { return v[size_t((row * m + col) * 4 + k)]; };
        const double d = 4.0 * grid.GetFFTTileSizeY() / int(0.75 * m);
        // Uniform spacing in the inner block, one cell apart.
        EXPECT_NEAR(at(m / 2, m / 2 + 1, 0) - at(m / 2, m / 2, 0), d, 1e-3 * d);
        EXPECT_FLOAT_EQ(at(m / 2, m / 2, 3), 1.0f);
        // The corner reaches about the mesh size.
        const double corner = -at(0, 0, 0);
        EXPECT_GT(corner, 0.5 * grid.GetMeshSize());
        EXPECT_LT(corner, 2.0 * grid.GetMeshSize());
        if (c.dropsBelowTangent)
            EXPECT_LT(at(0, 0, 2), -1.0f);
        else
            EXPECT_EQ(at(0, 0, 2), 0.0f);
        EXPECT_EQ(TakeGLError(), 0u);
    }
}

TEST_F(ProjectedGridOpenGLTest, ResolutionsOutsideTheDrawableRangeAreRefused) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    struct Case {
        const char* grid;
        const char* mesh;
        OceanQuality quality;
        const char* message;
    };
    const Case cases[] = {
        {"0", "512", QUALITY_LOW, "Grid resolution 0 is out of range (2 to 32767)."},
        {"-5", "512", QUALITY_LOW, "Grid resolution -5 is out of range (2 to 32767)."},
        {"40000", "512", QUALITY_LOW, "Grid resolution 40000 is out of range (2 to 32767)."},
        // Scaled by the quality in 64 bits: no wrap-around into a small size.
        {"1073741824", "512", QUALITY_HIGH,
         "Grid resolution 4294967296 is out of range (2 to 32767)."},
        {"513", "20000", QUALITY_MEDIUM, "Mesh resolution 40000 is out of range (2 to 32767)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        world.Env()->SetConfigOption("default-grid-resolution", c.grid);
        world.Env()->SetConfigOption("mesh-grid-resolution", c.mesh);
        MessageCapture capture;
        Ocean* ocean = Ocean::Create(world.Env(), JONSWAP, true, false, c.quality);
        EXPECT_EQ(ocean, nullptr);
        delete ocean;
        EXPECT_TRUE(capture.Logged(c.message));
    }
    world.Env()->SetConfigOption("default-grid-resolution", "513");
    world.Env()->SetConfigOption("mesh-grid-resolution", "512");
}

TEST_F(ProjectedGridOpenGLTest, EveryOpenGLRendererBuildsAnOcean) {
    const Renderer renderers[] = {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_CORE_2, OPENGL_CORE_3,
                                  OPENGL_BINDLESS};
    const CoordinateSystem systems[] = {FLAT_Z_UP, ELLIPSOID_Y_UP};
    for (Renderer r : renderers) {
        for (CoordinateSystem cs : systems) {
            SCOPED_TRACE(testing::Message() << "renderer " << r << ", system " << cs);
            Open(r, cs);
            world.Env()->SetConfigOption("default-grid-resolution", "64");
            MessageCapture capture;
            Ocean* ocean = Ocean::Create(world.Env(), JONSWAP, true, false, QUALITY_MEDIUM);
            ASSERT_NE(ocean, nullptr);
            auto* grid = dynamic_cast<ProjectedGridOpenGL*>(ocean->GetProjectedGrid());
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->GetGridResolution(), 128);
            EXPECT_EQ(ocean->GetNumTriangles(), 2u * 128 * 128);
            EXPECT_EQ(grid->GetWakeManager(), ocean->GetWakeManager());
            delete ocean;
            world.Env()->SetConfigOption("default-grid-resolution", "513");
            EXPECT_EQ(TakeGLError(), 0u);
        }
    }
}

} // namespace
} // namespace ZelmarTest
