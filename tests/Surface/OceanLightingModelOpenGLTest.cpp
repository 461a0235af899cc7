// The lighting model's GL side: its five textures as loaded from the build's resources,
// the refusal to go on without one, and the seventeen parameters written into a real
// surface container's programs (read back from GL and from the parameter block).

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Core/TGALoader.h"
#include "Device/DeviceTestSupport.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Support/SurfaceContainerWorld.h"
#include "Support/TestSupport.h"
#include "Surface/OceanLightingModelOpenGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

GLint TexInt(GLuint texture, GLenum pname) {
    GLint v = 0;
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    return v;
}

GLint LevelInt(GLuint texture, GLint level, GLenum pname) {
    GLint v = 0;
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
    return v;
}

// Mean of the first channel of level 0 as GL holds it, and of the file.
double GLMean(GLuint texture, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    double sum = 0;
    for (size_t i = 0; i < px.size(); i += 4) sum += px[i];
    return sum / (double(w) * h * 255.0);
}

double FileMean(const TGALoader& tga) {
    const int c = tga.GetBitsPerPixel() / 8;
    double sum = 0;
    const size_t n = size_t(tga.GetWidth()) * tga.GetHeight();
    for (size_t i = 0; i < n; ++i) sum += tga.GetPixels()[i * c];
    return sum / (double(n) * 255.0);
}

} // namespace

TEST(OceanLightingModelOpenGL, LoadsItsFiveTexturesWithTheirWrapsAndMipmaps) {
    struct Case {
        bool hiRes;
        const char* foamFile;
    };
    for (const Case& c : {Case{false, "lightfoam.tga"}, Case{true, "lightfoam-hires.tga"}}) {
        SCOPED_TRACE(c.foamFile);
        SettingsStoreScope scope;
        scope.Set({{"hi-res-foam", c.hiRes ? "yes" : "no"}});
        SurfaceContainerWorld w;
        ASSERT_TRUE(w.Open(OPENGL_CORE_1));
        // The application left an error behind: not the model's failure.
        ::glBindTexture(GL_TEXTURE_2D, 0xFFFFFF);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        OceanLightingModelOpenGL model(w.Env());
        ASSERT_TRUE(model.Initialize(w.grid.get()));
        EXPECT_EQ(model.GetHighResolutionFoam(), c.hiRes);
        struct Expect {
            GLuint texture;
            const char* file;
            GLint wrapS, wrapT;
        };
        const Expect textures[] = {
            {model.GetLightFoamTexture(), c.foamFile, GL_REPEAT, GL_REPEAT},
            {model.GetNoiseTexture(), "perlin.tga", GL_REPEAT, GL_REPEAT},
            {model.GetWashTexture(), "wash.tga", GL_CLAMP_TO_EDGE, GL_REPEAT},
            {model.GetHullWakeTexture(), "hull-wake.tga", GL_CLAMP_TO_EDGE, GL_REPEAT},
            {model.GetBreakerTexture(), "breaker.tga", GL_REPEAT, GL_CLAMP_TO_EDGE},
        };
        for (const Expect& e : textures) {
            SCOPED_TRACE(e.file);
            ASSERT_NE(e.texture, 0u);
            TGALoader tga;
            ASSERT_TRUE(tga.Load(e.file, w.world.Loader()));
            EXPECT_EQ(LevelInt(e.texture, 0, GL_TEXTURE_WIDTH), tga.GetWidth());
            EXPECT_EQ(LevelInt(e.texture, 0, GL_TEXTURE_HEIGHT), tga.GetHeight());
            EXPECT_EQ(TexInt(e.texture, GL_TEXTURE_WRAP_S), e.wrapS);
            EXPECT_EQ(TexInt(e.texture, GL_TEXTURE_WRAP_T), e.wrapT);
            EXPECT_EQ(TexInt(e.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
            EXPECT_EQ(TexInt(e.texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            int levels = 0;
            for (int n = std::max(tga.GetWidth(), tga.GetHeight()); n > 1; n /= 2) ++levels;
            EXPECT_EQ(std::max(LevelInt(e.texture, levels, GL_TEXTURE_WIDTH),
                               LevelInt(e.texture, levels, GL_TEXTURE_HEIGHT)),
                      1);
            // Compressed storage may move single texels, not the picture.
            EXPECT_NEAR(GLMean(e.texture, tga.GetWidth(), tga.GetHeight()), FileMean(tga), 0.02);
        }
        EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
    }
}

// The first texture missing from the resources stops the loading there with its message.
TEST(OceanLightingModelOpenGL, AMissingTextureFailsWithItsMessage) {
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    TempDir dir;
    dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
    const std::string built = ZELMAR_BUILD_RESOURCES_DIR "/";
    for (const char* f : {"lightfoam.tga", "perlin.tga"}) dir.Copy((built + f).c_str(), f);
    ResourceLoader loader(dir.Path().c_str());
    Environment env;
    {
        MessageCapture quiet;
        ASSERT_EQ(env.Initialize(FLAT_Z_UP, OPENGL_CORE_1, &loader, nullptr, false), INIT_OK);
    }
    MessageCapture messages;
    OceanLightingModelOpenGL model(&env);
    EXPECT_FALSE(model.Initialize(w.grid.get()));
    EXPECT_TRUE(messages.Logged("Could not load the OpenGL propellor wash texture."));
    EXPECT_NE(model.GetNoiseTexture(), 0u);
    EXPECT_EQ(model.GetWashTexture(), 0u);
    EXPECT_EQ(model.GetHullWakeTexture(), 0u);
    EXPECT_EQ(model.GetBreakerTexture(), 0u);
}

// An ocean whose lighting model cannot load its textures is not made: drawing it would
// sample texture 0.
TEST(OceanLightingModelOpenGL, AFailingLightingModelFailsTheOceansCreation) {
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    // The build's resources without the wash texture (and without plug-ins).
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(ZELMAR_BUILD_RESOURCES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "wash.tga")
            dir.Copy(entry.path().string().c_str(), name);
    }
    ResourceLoader loader(dir.Path().c_str());
    Environment env;
    {
        MessageCapture quiet;
        ASSERT_EQ(env.Initialize(FLAT_Z_UP, OPENGL_CORE_1, &loader, nullptr, false), INIT_OK);
    }
    env.SetConfigOption("fft-force-cpu", "yes");
    env.SetConfigOption("default-grid-resolution", "16");
    MessageCapture messages;
    std::unique_ptr<Ocean> ocean(Ocean::Create(&env, JONSWAP, true, false, QUALITY_LOW));
    EXPECT_EQ(ocean, nullptr);
    EXPECT_TRUE(messages.Logged("Could not load the OpenGL propellor wash texture."));
    EXPECT_TRUE(messages.Logged("Failed to initialize the lighting model."));
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

// What one preparation leaves in the container's program, with and without uniform
// buffers and with and without an environment cube map.
TEST(OceanLightingModelOpenGL, WritesItsParametersIntoTheSurfacePrograms) {
    struct Case {
        bool ubo;
        bool envMap;
    };
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ubo " << c.ubo << " env map " << c.envMap);
        SettingsStoreScope scope;
        scope.Set({{"use-uniform-buffer-objects", c.ubo ? "yes" : "no"},
                   {"refract-color-red", "0.1"}, {"refract-color-green", "0.25"},
                   {"refract-color-blue", "0.4"}, {"refract-color-no-env-red", "0.05"},
                   {"refract-color-no-env-green", "0.15"}, {"refract-color-no-env-blue", "0.2"},
                   {"shininess-opengl", "7.5"}, {"foam-scale", "12"}, {"foam-blend", "0.3"},
                   {"wake-propeller-backwash", "yes"}});
        SurfaceContainerWorld w;
        ASSERT_TRUE(w.Open(OPENGL_CORE_1));
        Environment& env = *w.Env();
        env.SetDirectionalLight(Vector3(0, 0.6, 0.8), Vector3(0.9, 0.8, 0.7));
        env.SetAmbientLight(Vector3(0.1, 0.2, 0.3));
        GLuint cube = 0;
        if (c.envMap) {
            ::glGenTextures(1, &cube);
            ::glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
            ::glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            env.SetEnvironmentMap(cube);
        }
        OceanLightingModelOpenGL model(&env);
        ASSERT_TRUE(model.Initialize(w.grid.get()));
        EffectContainerOpenGL& container = *w.Container();
        const unsigned int program = container.GetProgram();
        ASSERT_EQ(container.GetShaderParametersUBO() != nullptr, c.ubo);
        Zelmar::glUseProgram(program);
        ASSERT_TRUE(model.PrepShaders(&container));
        ASSERT_FALSE(model.PrepShaders(nullptr));
        ASSERT_TRUE(container.Apply());

        const float withEnv[3] = {0.1f, 0.25f, 0.4f}, noEnv[3] = {0.05f, 0.15f, 0.2f};
        const float* rc = c.envMap ? withEnv : noEnv;
        struct Value {
            const char* name;
            int n;
            float v[3];
        };
        const Value values[] = {
            {"zelm_L", 3, {0.0f, 0.6f, 0.8f}},
            {"zelm_lightColor", 3, {0.9f, 0.8f, 0.7f}},
            {"zelm_ambientColor", 3, {0.1f, 0.2f, 0.3f}},
            {"zelm_refractColor", 3, {rc[0], rc[1], rc[2]}},
            {"zelm_shininess", 1, {7.5f}},
            {"zelm_foamScale", 1, {12.0f / float(env.GetWorldUnits())}},
            {"zelm_foamBlend", 1, {0.3f}},
            {"zelm_planarReflectionDisplacementScale", 1,
             {env.GetPlanarReflectionDisplacementScale()}},
        };
        for (const Value& v : values) {
            SCOPED_TRACE(v.name);
            float got[3] = {-1, -1, -1};
            if (c.ubo) {
                const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, v.name);
                ASSERT_GE(offset, 0);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, container.GetShaderParametersUBO()->Handle());
                ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof(float) * v.n, got);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
            } else {
                const int location = OpenGLUtils::GetUniformLocation(program, v.name);
                ASSERT_NE(location, -1);
                ReadBack::Get().getUniformfv(program, location, got);
            }
            for (int k = 0; k < v.n; ++k) EXPECT_NEAR(got[k], v.v[k], 1e-6f) << k;
        }
        struct Int {
            const char* name;
            int value;
        };
        const Int ints[] = {{"zelm_hasEnvMap", c.envMap ? 1 : 0}, {"zelm_hasPlanarReflectionMap", 0}};
        for (const Int& i : ints) {
            SCOPED_TRACE(i.name);
            int got = -1;
            if (c.ubo) {
                const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, i.name);
                ASSERT_GE(offset, 0);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, container.GetShaderParametersUBO()->Handle());
                ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof got, &got);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
            } else {
                ReadBack::Get().getUniformiv(program, OpenGLUtils::GetUniformLocation(program, i.name), &got);
            }
            EXPECT_EQ(got, i.value);
        }
        // Samplers: each on its unit with the right texture bound there.
        struct Sampler {
            const char* name;
            int unit;
            GLenum target;
            GLuint texture;
        };
        const Sampler samplers[] = {
            {"zelm_cubeMap", 0, GL_TEXTURE_CUBE_MAP, cube},
            {"zelm_planarReflectionMap", 6, GL_TEXTURE_2D, 0},
            {"zelm_noiseTex", 7, GL_TEXTURE_2D, model.GetNoiseTexture()},
            {"zelm_lightFoamTex", 9, GL_TEXTURE_2D, model.GetLightFoamTexture()},
            {"zelm_washTex", 4, GL_TEXTURE_2D, model.GetWashTexture()},
            {"zelm_hullWakeTexture", 12, GL_TEXTURE_2D, model.GetHullWakeTexture()},
            {"zelm_breakerTex", 1, GL_TEXTURE_2D, model.GetBreakerTexture()},
        };
        int active = 0;
        for (const Sampler& s : samplers) {
            SCOPED_TRACE(s.name);
            const int location = OpenGLUtils::GetUniformLocation(program, s.name);
            if (location == -1) continue;  // a feature these programs were built without
            ++active;
            int unit = -1;
            ReadBack::Get().getUniformiv(program, location, &unit);
            EXPECT_EQ(unit, s.unit);
            ::glActiveTexture(GL_TEXTURE0 + s.unit);
            GLint bound = -1;
            ::glGetIntegerv(s.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP
                                                            : GL_TEXTURE_BINDING_2D,
                            &bound);
            EXPECT_EQ(GLuint(bound), s.texture);
        }
        ::glActiveTexture(GL_TEXTURE0);
        EXPECT_GE(active, 4) << "the surface programs sample the lighting textures";
        Zelmar::glUseProgram(0);
        if (cube) ::glDeleteTextures(1, &cube);
        EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
    }
}

} // namespace ZelmarTest
