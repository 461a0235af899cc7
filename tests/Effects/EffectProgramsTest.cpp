// The decal and god-ray programs on real contexts: every renderer and world builds them,
// their parameters match the library's names both ways, and a broken file fails cleanly.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <set>
#include <string>

#include "Camera.h"
#include "Effects/DecalManagerOpenGL.h"
#include "Effects/DecalsFXContainerOpenGL.h"
#include "Effects/GodRaysOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const char* const kGodRayNames[] = {"mvProj",  "spacing",   "origin",          "extinction",
                                    "viewer",  "sunDir",    "basis",           "invBasis",
                                    "displacementMap",      "slopeFoamMap",    "textureSize",
                                    "visibility", "viewDir", "sunColor",       "fade"};
const char* const kDecalNames[] = {
    "zelm_inverseView",  "zelm_decalTexture", "zelm_decalMatrix", "zelm_depthTexture",
    "zelm_mvProj",       "zelm_inverseViewport", "zelm_projMatrix", "zelm_viewport",
    "zelm_inverseProjection", "zelm_depthRange", "zelm_depthOffset", "zelm_alpha",
    "zelm_lightColor",   "zelm_colorUVOffset", "zelm_up",          "zelm_fogDensity",
    "zelm_fogColor"};

std::set<std::string> ActiveUniforms(unsigned int program) {
    auto getProgramiv = GLProc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto getActiveUniform = GLProc<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform");
    std::set<std::string> names;
    GLint count = 0;
    getProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        names.insert(std::string(name, static_cast<size_t>(length)));
    }
    return names;
}

template <size_t N>
void ExpectInterface(unsigned int program, const char* const (&names)[N]) {
    const std::set<std::string> active = ActiveUniforms(program);
    const std::set<std::string> library(std::begin(names), std::end(names));
    for (const std::string& name : library) EXPECT_TRUE(active.count(name)) << name << " is not active";
    for (const std::string& name : active) EXPECT_TRUE(library.count(name)) << name << " is never set";
}

// Serves one file with other text; everything else from the repository.
class PatchedLoader : public ResourceLoader {
public:
    PatchedLoader(const char* file, const char* text)
        : ResourceLoader(ZELMAR_RESOURCES_DIR), file(file), text(text) {}
    bool LoadResource(const char* name, char*& data, unsigned int& size, bool terminate) override {
        if (std::strcmp(name, file) != 0)
            return ResourceLoader::LoadResource(name, data, size, terminate);
        size = static_cast<unsigned int>(std::strlen(text) + 1);
        data = static_cast<char*>(Allocator::sAllocator->alloc(size));
        std::memcpy(data, text, size);
        return true;
    }

private:
    const char* file;
    const char* text;
};

struct Row {
    Renderer renderer;
    CoordinateSystem cs;
};
const Row kRows[] = {{OPENGL_LEGACY, FLAT_Z_UP},   {OPENGL_LEGACY, ELLIPSOID_Z_UP},
                     {OPENGL_CORE_1, FLAT_Z_UP},   {OPENGL_CORE_1, ELLIPSOID_Z_UP},
                     {OPENGL_BINDLESS, FLAT_Z_UP}, {OPENGL_BINDLESS, ELLIPSOID_Z_UP}};

} // namespace

TEST(EffectPrograms, GodRaysBuildAndMatchTheLibrarysNamesOnEveryRenderer) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "renderer " << row.renderer << " cs " << row.cs);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(row.renderer, row.cs, 16, 16, error)) << error;
        GodRaysOpenGL rays(world.Env());
        ASSERT_TRUE(rays.Initialize());
        EXPECT_EQ(rays.GetIndexCount(), 43806);
        const unsigned int program = rays.GetShader(nullptr, world.Camera());
        ASSERT_NE(program, 0u);
        ExpectInterface(program, kGodRayNames);
    }
}

TEST(EffectPrograms, DecalsBuildAndMatchTheLibrarysNamesOnEveryRenderer) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "renderer " << row.renderer << " cs " << row.cs);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(row.renderer, row.cs, 16, 16, error)) << error;
        DecalManagerOpenGL manager(world.Env(), {});
        ASSERT_TRUE(manager.LoadShaders(nullptr));
        const unsigned int program = manager.GetShader(nullptr, world.Camera());
        ASSERT_NE(program, 0u);
        ExpectInterface(program, kDecalNames);
    }
}

TEST(EffectPrograms, ABrokenFileFailsWithItsNameAndNothingIsKept) {
    struct Case { const char* file; const char* message; bool decal; };
    const Case cases[] = {
        {"godrays-frag.glsl", "One or more GodRays' shaders failed to load/compile", false},
        {"decal-frag.glsl", "One or more DecalManager shaders failed to load/compile", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 16, 16, error)) << error;
        PatchedLoader loader(c.file, "void main() { this is not GLSL }\n");
        world.Env()->SetResourceLoader(&loader);
        MessageCapture messages;
        if (c.decal) {
            DecalManagerOpenGL manager(world.Env(), {});
            EXPECT_FALSE(manager.LoadShaders(nullptr));
            EXPECT_EQ(manager.GetShader(nullptr, world.Camera()), 0u);
        } else {
            GodRaysOpenGL rays(world.Env());
            ASSERT_TRUE(rays.Initialize());
            EXPECT_EQ(rays.GetShader(nullptr, world.Camera()), 0u);
        }
        EXPECT_TRUE(messages.Logged(std::string("GLSL error detected in: ") + c.file));
        EXPECT_TRUE(messages.Logged(c.message));
        world.Env()->SetResourceLoader(world.Loader());
    }
}
