#include <gtest/gtest.h>

#include "Core/Configuration.h"
#include "Core/ResourceFileNames.h"
#include "Environment.h"
#include "EnvironmentTestSupport.h"

using namespace Zelmar;

namespace {

class ResourceFileNamesTest : public EnvTest::StoreIsolation {
protected:
    // Conventions only: Initialize stores them before it needs a loader.
    static void Make(Environment& env, CoordinateSystem cs, Renderer r) {
        EnvTest::MessageCapture quiet;
        env.Initialize(cs, r, nullptr, nullptr, false);
    }
};

} // namespace

TEST_F(ResourceFileNamesTest, WaterShaderNames) {
    struct Case {
        CoordinateSystem cs;
        Renderer renderer;
        bool systemSpecific, fragment, patch;
        const char* name;
    };
    const Case cases[] = {
        // What the surface programs ask for in a flat world.
        {FLAT_Z_UP, OPENGL_CORE_1, true, false, false, "projgrid-flat-fft.glsl"},
        {FLAT_Z_UP, OPENGL_CORE_1, true, true, false, "ocean-frag-flat-fft.glsl"},
        {FLAT_Z_UP, OPENGL_CORE_1, true, false, true, "projgrid-flat-fft-patch.glsl"},
        {FLAT_Z_UP, OPENGL_CORE_1, true, true, true, "ocean-frag-flat-fft.glsl"},
        {FLAT_Y_UP, OPENGL_LEGACY, false, true, false, "ocean-frag-fft.glsl"},
        {FLAT_Y_UP, OPENGL_LEGACY, false, true, true, "ocean-frag-fft.glsl"},
        // The vertex shader always names its world.
        {FLAT_Y_UP, OPENGL_BINDLESS, false, false, false, "projgrid-flat-fft.glsl"},
        {FLAT_Y_UP, OPENGL_BINDLESS, false, false, true, "projgrid-flat-fft-patch.glsl"},
        {ELLIPSOID_Z_UP, OPENGL_CORE_3, true, false, false, "projgrid-ellipsoid-fft.glsl"},
        {ELLIPSOID_Y_UP, OPENGL_CORE_2, true, true, false, "ocean-frag-ellipsoid-fft.glsl"},
        {SPHERE_Z_UP, OPENGL_BINDLESS, true, false, true, "projgrid-ellipsoid-fft-patch.glsl"},
        {SPHERE_Y_UP, OPENGL_LEGACY, false, true, false, "ocean-frag-fft.glsl"},
        // Non-OpenGL renderers: one effect file per world.
        {FLAT_Z_UP, DIRECTX_1, true, false, false, "flat-fft.fx"},
        {FLAT_Z_UP, DIRECTX_2, false, true, true, "flat-fft-patch.fx"},
        {ELLIPSOID_Z_UP, DIRECTX_3, true, true, false, "ellipsoid-fft.fx"},
        {SPHERE_Y_UP, SIMULATION_ONLY, false, false, true, "ellipsoid-fft-patch.fx"},
    };
    for (const Case& c : cases) {
        Environment env;
        Make(env, c.cs, c.renderer);
        EXPECT_EQ(Utils::GetWaterShaderFileName(&env, c.systemSpecific, c.fragment, c.patch),
                  c.name)
            << "system " << c.cs << ", renderer " << c.renderer << ", specific "
            << c.systemSpecific << ", fragment " << c.fragment << ", patch " << c.patch;
    }

    Configuration::Set("shader-filename-prefix", "hq-");
    Environment env;
    Make(env, SPHERE_Z_UP, OPENGL_CORE_1);
    EXPECT_EQ(Utils::GetWaterShaderFileName(&env, true, true, false),
              "hq-ocean-frag-ellipsoid-fft.glsl");
    Environment dx;
    Make(dx, FLAT_Z_UP, DIRECTX_1);
    EXPECT_EQ(Utils::GetWaterShaderFileName(&dx, true, false, true), "hq-flat-fft-patch.fx");
}

TEST_F(ResourceFileNamesTest, FamilyNamesTakePrefixAndExtension) {
    Environment gl, dx;
    Make(gl, FLAT_Z_UP, OPENGL_BINDLESS);
    Make(dx, FLAT_Z_UP, DIRECTX_1);
    EXPECT_EQ(Utils::GetParticleShaderFileName(&gl, false), "particle.glsl");
    EXPECT_EQ(Utils::GetParticleShaderFileName(&gl, true), "particle-frag.glsl");
    EXPECT_EQ(Utils::GetGodRayShaderFileName(&gl, true), "godrays-frag.glsl");
    EXPECT_EQ(Utils::GetGodRayShaderFileName(&dx, false), "godrays.fx");
    EXPECT_EQ(Utils::GetDecalShaderFileName(&gl, false), "decal.glsl");

    Configuration::Set("shader-filename-prefix", "hq-");
    EXPECT_EQ(Utils::GetDecalShaderFileName(&gl, true), "hq-decal-frag.glsl");
    EXPECT_EQ(Utils::GetDecalShaderFileName(&dx, true), "hq-decal-frag.fx");
    EXPECT_EQ(Utils::GetParticleShaderFileName(&dx, true), "hq-particle-frag.fx");
}

TEST_F(ResourceFileNamesTest, UserShaderNamesAndPlugInParts) {
    EXPECT_EQ(Utils::GetUserShaderFileName(), "user-functions.glsl");
    EXPECT_EQ(Utils::GetUserVertShaderFileName(), "user-vert-functions.glsl");
    Configuration::Set("shader-filename-prefix", "hq-");  // not applied to user files
    Configuration::Set("user-shader-functions-filename", "mine.glsl");
    Configuration::Set("user-vert-shader-functions-filename", "mine-vert.glsl");
    EXPECT_EQ(Utils::GetUserShaderFileName(), "mine.glsl");
    EXPECT_EQ(Utils::GetUserVertShaderFileName(), "mine-vert.glsl");
    EXPECT_EQ(Utils::GetDLLSuffix(), "");
    int device = 0;
    EXPECT_EQ(Utils::GetDX9Macros(&device), nullptr);
}
