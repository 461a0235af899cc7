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
#include "Camera.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStateStack.h"
#include "Surface/ProjectedGridOpenGL.h"
#include "Wakes/WakeManager.h"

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
            // Each program the ocean names exists for the default camera, and is the grid's.
            const unsigned surface = ocean->GetShaderObject(Ocean::WATER_SURFACE);
            EXPECT_NE(surface, 0u);
            EXPECT_EQ(surface, grid->GetShader(nullptr, world.Camera()));
            EXPECT_NE(ocean->GetShaderObject(Ocean::WATER_PATCH), 0u);
            EXPECT_NE(ocean->GetShaderObject(Ocean::WATER_PATCH), surface);
            EXPECT_EQ(ocean->GetShaderObject(Ocean::Shaders(17)), 0u);
            delete ocean;
            world.Env()->SetConfigOption("default-grid-resolution", "513");
            EXPECT_EQ(TakeGLError(), 0u);
        }
    }
}

// A wake manager that counts how often its records are rebuilt.
struct CountingWakeManager : WakeManager {
    using WakeManager::WakeManager;
    bool ReloadShaders(const std::vector<unsigned int>&) override {
        ++reloads;
        return reloadResult;
    }
    int reloads = 0;
    bool reloadResult = true;
};

TEST_F(ProjectedGridOpenGLTest, AReloadAlwaysRebuildsTheWakeRecords) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    ProjectedGridOpenGL grid(false, {});
    ASSERT_TRUE(grid.Initialize(world.Env(), JONSWAP, 16, 512));
    CountingWakeManager wakes(world.Env(), 1.0);
    grid.SetWakeManager(&wakes);
    // The old programs are gone after any reload: the records naming them must go too.
    struct Case {
        bool reloadWakes;
        bool wakeResult;
        bool expected;
    };
    const Case cases[] = {{false, true, true}, {true, true, true}, {true, false, false},
                          {false, false, true}};
    int expectedReloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reloadWakes " << c.reloadWakes);
        wakes.reloadResult = c.wakeResult;
        EXPECT_EQ(grid.ReloadShaders({}, c.reloadWakes), c.expected);
        EXPECT_EQ(wakes.reloads, ++expectedReloads);
    }
    grid.SetWakeManager(nullptr);
}

TEST_F(ProjectedGridOpenGLTest, ProgramsThatFailToBuildDrawNothing) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    world.Env()->SetConfigOption("default-grid-resolution", "16");
    std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false, QUALITY_LOW));
    ASSERT_NE(ocean, nullptr);
    world.Env()->SetConfigOption("default-grid-resolution", "513");
    // No such shader files: the programs cannot be built.
    world.Env()->SetConfigOption("shader-filename-prefix", "missing-");
    ProjectedGrid* grid = ocean->GetProjectedGrid();
    Stream* stream = world.Env()->CreateOpenGLStream();
    ASSERT_NE(stream, nullptr);
    {
        MessageCapture capture;
        EXPECT_FALSE(grid->Draw(1.0, true, true, false, stream, world.Camera()));
        EXPECT_FALSE(capture.Get().empty()) << "the failed build is reported";
        EXPECT_EQ(ocean->GetShaderObject(Ocean::WATER_SURFACE, stream), 0u);
        EXPECT_EQ(ocean->GetShaderObject(Ocean::WATER_PATCH, stream), 0u);
        EXPECT_FALSE(grid->SetPatchShader(1.0, 12, 0, false, Matrix4(), true, false, false,
                                          stream, world.Camera()));
    }
    // Nothing was drawn, and the pass that failed before binding leaves nothing to undo.
    EXPECT_TRUE(grid->UnsetPatchShader(false, false, stream, world.Camera()));
    EXPECT_EQ(stream->numCommands(), 0);
    world.Env()->SetConfigOption("shader-filename-prefix", "");
    world.Env()->DestroyOpenGLStream(stream);
    EXPECT_EQ(TakeGLError(), 0u);
}

TEST_F(ProjectedGridOpenGLTest, UnsetPatchShaderUndoesOnlyWhatTheSetDid) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    world.Env()->SetConfigOption("default-grid-resolution", "16");
    std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false, QUALITY_LOW));
    ASSERT_NE(ocean, nullptr);
    world.Env()->SetConfigOption("default-grid-resolution", "513");
    ProjectedGrid* grid = ocean->GetProjectedGrid();

    // A decal pass without decals does nothing, and so does its unset.
    Stream* stream = world.Env()->CreateOpenGLStream();
    EXPECT_FALSE(grid->SetPatchShader(1.0, 12, 0, false, Matrix4(), true, true, false, stream,
                                      world.Camera()));
    EXPECT_TRUE(grid->UnsetPatchShader(true, false, stream, world.Camera()));
    EXPECT_EQ(stream->numCommands(), 0);
    world.Env()->DestroyOpenGLStream(stream);

    // Through the ocean: the application's state is back after every pass, the failed
    // decal pass and the patch pass, with the application's patch buffers bound.
    static const auto genVertexArrays = GLProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    static const auto bindVertexArray = GLProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    static const auto deleteVertexArrays =
        GLProc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
    static const auto useProgram = GLProc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    GLuint vao = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    useProgram(0);
    world.Bind();
    ::glViewport(1, 2, 30, 20);
    ::glEnable(GL_SCISSOR_TEST);
    const OpenGLStateSnapshot before = OpenGLStateSnapshot::Read(true, 16);
    for (bool decalPass : {true, false}) {
        SCOPED_TRACE(testing::Message() << "decal pass " << decalPass);
        ocean->SetPatchShader(1.0, 12, 0, false, nullptr, decalPass);
        ocean->UnsetPatchShader(1.0, nullptr, decalPass);
        const char* diff = OpenGLStateSnapshot::Read(true, 16).FirstDifference(before);
        EXPECT_EQ(diff, nullptr) << diff;
        // A second unset has nothing left to restore.
        ::glViewport(0, 0, 5, 5);
        ocean->UnsetPatchShader(1.0, nullptr, decalPass);
        GLint vp[4] = {};
        ::glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[2], 5);
        ::glViewport(1, 2, 30, 20);
    }
    ::glDisable(GL_SCISSOR_TEST);
    bindVertexArray(0);
    deleteVertexArrays(1, &vao);
    EXPECT_EQ(TakeGLError(), 0u);
}

TEST_F(ProjectedGridOpenGLTest, APatchPassDisablesTheAttributeItEnabled) {
    Open(OPENGL_CORE_1, FLAT_Z_UP);
    world.Env()->SetConfigOption("default-grid-resolution", "16");
    std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false, QUALITY_LOW));
    ASSERT_NE(ocean, nullptr);
    world.Env()->SetConfigOption("default-grid-resolution", "513");
    const GLuint patch = ocean->GetShaderObject(Ocean::WATER_PATCH);
    ASSERT_NE(patch, 0u);
    static const auto attribLocation = GLProc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
    static const auto genVertexArrays = GLProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    static const auto bindVertexArray = GLProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    static const auto deleteVertexArrays =
        GLProc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
    static const auto enable = GLProc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    static const auto attrib = GLProc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    const GLint location = attribLocation(patch, "vertex");
    ASSERT_GE(location, 0);
    // The application's own attribute at another index stays as the application set it.
    const GLuint other = location == 0 ? 1 : 0;
    GLuint vao = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    enable(other);
    ASSERT_TRUE(ocean->SetPatchShader(1.0, 12, 0, false, nullptr));
    GLint on = 0;
    attrib(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, GL_TRUE);
    ocean->UnsetPatchShader(1.0);
    attrib(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, GL_FALSE);
    attrib(other, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    EXPECT_EQ(on, GL_TRUE);
    bindVertexArray(0);
    deleteVertexArrays(1, &vao);
    EXPECT_EQ(TakeGLError(), 0u);
}

} // namespace
} // namespace ZelmarTest
