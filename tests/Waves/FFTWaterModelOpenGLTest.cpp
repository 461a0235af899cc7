// The FFT sea's GL side on a real context: the two textures, what one program preparation
// uploads and writes (read back from GL), the end-to-end back end's texture hand-over, and
// the height-map read-back that CPU depth queries use.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"
#include "Device/DeviceTestSupport.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestWorld.h"
#include "Support/SurfaceContainerWorld.h"
#include "Support/TestSupport.h"
#include "Waves/FFTWaterModelOpenGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

const char* kVertex = R"(#version 330 core
void main() { gl_Position = vec4(0.0); }
)";

// Every uniform the model writes, used so that none is optimised away.
const char* kFragment = R"(#version 330 core
#ifdef WITH_UBO
layout(std140) uniform zelm_ShaderParameters_UBO {
    vec2 zelm_textureSize;
    float zelm_noiseAmplitude;
    float zelm_invNoiseDistance;
    float zelm_invDampingDistance;
    float zelm_textureLODBias;
    float zelm_time;
};
#else
uniform vec2 zelm_textureSize;
uniform float zelm_noiseAmplitude;
uniform float zelm_invNoiseDistance;
uniform float zelm_invDampingDistance;
uniform float zelm_textureLODBias;
uniform float zelm_time;
#endif
uniform sampler2D zelm_displacementMap;
uniform sampler2D zelm_slopeFoamMap;
out vec4 colour;
void main() {
    colour = texture(zelm_displacementMap, vec2(0.5)) + texture(zelm_slopeFoamMap, vec2(0.5)) +
             vec4(zelm_textureSize, zelm_noiseAmplitude + zelm_invNoiseDistance,
                  zelm_invDampingDistance + zelm_textureLODBias + zelm_time);
}
)";

std::string FragmentSource(bool ubo) {
    std::string s = kFragment;
    if (ubo) s.insert(s.find('\n') + 1, "#define WITH_UBO\n");
    return s;
}

GLint TexLevelInt(GLuint texture, GLint level, GLenum pname) {
    GLint v = 0;
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
    return v;
}

std::vector<float> TexImage(GLuint texture, GLint level, GLenum format, size_t floats) {
    std::vector<float> out(floats, -1.0f);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glGetTexImage(GL_TEXTURE_2D, level, format, GL_FLOAT, out.data());
    return out;
}

} // namespace

class FFTWaterModelOpenGLTest : public ::testing::Test {
protected:
    // The world's environment keeps the settings store alive, so keys set after it opened
    // reach the environment of the test (created here) and the models.
    void Open(Renderer renderer, bool ubos, bool pbo = false) {
        Close();
        std::string error;
        ASSERT_TRUE(world.Open(renderer, FLAT_Z_UP, 16, 16, error)) << error;
        Configuration::Set("use-uniform-buffer-objects", ubos ? "yes" : "no");
        Configuration::Set("height-map-copy-use-pbo", pbo ? "yes" : "no");
        Configuration::Set("fft-cpu-planning", "estimate");
        loader = std::make_unique<ResourceLoader>(ZELMAR_RESOURCES_DIR);
        env = std::make_unique<Environment>();
        MessageCapture quiet;
        ASSERT_EQ(env->Initialize(FLAT_Z_UP, renderer, loader.get(), nullptr, false), INIT_OK);
        ASSERT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
    }
    void Close() {
        env.reset();
        loader.reset();
        world.Close();
    }
    void TearDown() override { Close(); }

    std::unique_ptr<FFTWaterModelOpenGL> MakeModel() {
        MessageCapture quiet;
        auto m = std::make_unique<FFTWaterModelOpenGL>(env.get(), PIERSON_MOSKOWITZ, QUALITY_LOW);
        WaterModelInitializationParams params;
        params.skipGPUBackEnds = true;
        EXPECT_TRUE(m->Initialize(params, nullptr));
        return m;
    }

    GLTestWorld world;
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<Environment> env;
};

// Plain uniform form and uniform-buffer form, on a core and the legacy renderer.
TEST_F(FFTWaterModelOpenGLTest, TexturesUploadAndUniformsOfOnePreparation) {
    struct Case {
        Renderer renderer;
        bool ubos;
    };
    const Case cases[] = {{OPENGL_CORE_1, true}, {OPENGL_CORE_1, false}, {OPENGL_LEGACY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << " ubos " << c.ubos);
        Open(c.renderer, c.ubos);
        // The application left an error behind: not the model's failure.
        ::glBindTexture(GL_TEXTURE_2D, 0xFFFFFF);
        std::unique_ptr<FFTWaterModelOpenGL> model = MakeModel();
        ASSERT_TRUE(model);
        const size_t nx = model->GetDimensionX(), ny = model->GetDimensionY();
        const GLuint disp = model->GetDisplacementTexture(), slope = model->GetSlopeFoamTexture();
        int outSlope = 0, outDisp = 0;
        model->GetTextures(outSlope, outDisp);
        EXPECT_EQ(GLuint(outSlope), slope);
        EXPECT_EQ(GLuint(outDisp), disp);
        ASSERT_NE(disp, 0u);
        ASSERT_NE(slope, 0u);
        for (GLuint t : {disp, slope}) {
            EXPECT_EQ(TexLevelInt(t, 0, GL_TEXTURE_WIDTH), GLint(nx));
            EXPECT_EQ(TexLevelInt(t, 0, GL_TEXTURE_HEIGHT), GLint(ny));
            EXPECT_EQ(TexLevelInt(t, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA32F);
        }
        // A full mipmap chain on the slope-foam texture only.
        int levels = 0;
        for (size_t n = std::max(nx, ny); n > 1; n /= 2) ++levels;
        EXPECT_EQ(TexLevelInt(slope, levels, GL_TEXTURE_WIDTH), 1);

        std::string log;
        const GLuint program = BuildProgram(kVertex, FragmentSource(c.ubos).c_str(), log);
        ASSERT_NE(program, 0u) << log;
        const BindlessCapsGL* caps = env.get()->GetBindlessCaps();
        ASSERT_EQ(caps->useUBOs, c.ubos);
        std::unique_ptr<UBOGL> block;
        ProgramTargetGL target;
        target.program = program;
        target.stream = env.get()->GetOpenGLDevice()->GetImmediateContext();
        if (c.ubos) {
            const std::string name = ZelmarUBODefs::ShaderParametersUBOName();
            block = std::make_unique<UBOGL>(name, int(OpenGLUtils::GetUBOSize(program, name)),
                                            GL_DYNAMIC_DRAW, true, false,
                                            env.get()->GetOpenGLDevice());
            target.parameters = block.get();
        }

        ASSERT_TRUE(model->UpdateSimulation(3.25, nullptr));
        // The application's unpack state must neither shape the upload nor be lost.
        GLuint unpack = OpenGLUtils::CreateBuffer(GL_PIXEL_UNPACK_BUFFER, 64, GL_STREAM_DRAW,
                                                        nullptr);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
        Zelmar::glUseProgram(program);
        const unsigned long before = model->GetUploadCount();
        int key = 0;
        ASSERT_TRUE(model->PrepareProgram(3.25, &key, target, target, false));
        ASSERT_TRUE(model->PrepareProgram(3.25, &key, target, target, true));
        EXPECT_EQ(model->GetUploadCount(), before + 1) << "the patch program reuses the upload";
        GLint v = 0;
        ::glGetIntegerv(GL_UNPACK_ROW_LENGTH, &v);
        EXPECT_EQ(v, 7);
        ::glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
        EXPECT_EQ(v, 8);
        ::glGetIntegerv(GL_UNPACK_SKIP_ROWS, &v);
        EXPECT_EQ(v, 2);
        ::glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &v);
        EXPECT_EQ(GLuint(v), unpack);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        OpenGLUtils::DeleteBuffer(unpack, GL_PIXEL_UNPACK_BUFFER, nullptr);

        // The textures hold the CPU fields; level 1 of slope-foam is their 2x2 mean.
        const std::vector<float> d = TexImage(disp, 0, GL_RGB, 3 * nx * ny);
        const std::vector<float> s = TexImage(slope, 0, GL_RGBA, 4 * nx * ny);
        const float* cd = model->GetDisplacementBuffer();
        const float* cs = model->GetSlopeFoamBuffer();
        double range = 0;
        for (size_t i = 0; i < 3 * nx * ny; ++i) {
            ASSERT_EQ(d[i], cd[i]) << i;
            range = std::max(range, double(std::abs(cd[i])));
        }
        EXPECT_GT(range, 0.0) << "a sea at t = 3.25 s is not flat";
        for (size_t i = 0; i < 4 * nx * ny; ++i) ASSERT_EQ(s[i], cs[i]) << i;
        ::glFinish();
        const std::vector<float> s1 = TexImage(slope, 1, GL_RGBA, nx * ny);
        for (size_t y = 0; y < ny / 2; y += 5)
            for (size_t x = 0; x < nx / 2; x += 3) {
                auto at = [&](size_t xx, size_t yy) { return cs[4 * (yy * nx + xx)]; };
                const float mean = 0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                                            at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1));
                ASSERT_NEAR(s1[4 * (y * (nx / 2) + x)], mean, 1e-4f + 1e-3f * std::abs(mean));
            }

        // The uniforms as GL (or the block) holds them.
        float sizeX = 0, sizeY = 0;
        model->GetFftTextureSize(sizeX, sizeY);
        const float zoom = env.get()->GetZoomFactor();
        struct Expect {
            const char* name;
            int components;
            float value[2];
        };
        const Expect expected[] = {
            {"zelm_textureSize", 2, {sizeX, sizeY}},
            {"zelm_noiseAmplitude", 1, {model->GetNoiseAmplitudeTerm()}},
            {"zelm_invNoiseDistance", 1, {1.0f / (model->GetNoiseDistance() * zoom)}},
            {"zelm_invDampingDistance", 1,
             {model->GetDisplacementDampingDistance() != 0
                  ? 1.0f / (model->GetDisplacementDampingDistance() * zoom)
                  : 0.0f}},
            {"zelm_textureLODBias", 1, {model->GetLodBias()}},
            {"zelm_time", 1, {3.25f}},
        };
        if (c.ubos) block->SyncToGPU(target.stream);
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.name);
            float got[2] = {-1, -1};
            if (c.ubos) {
                const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, e.name);
                ASSERT_GE(offset, 0);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, block->Handle());
                ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset,
                                                 sizeof(float) * e.components, got);
                Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
            } else {
                ReadBack::Get().getUniformfv(program, OpenGLUtils::GetUniformLocation(program, e.name),
                                             got);
            }
            for (int k = 0; k < e.components; ++k) EXPECT_FLOAT_EQ(got[k], e.value[k]);
        }
        GLint unit = -1;
        ReadBack::Get().getUniformiv(program, OpenGLUtils::GetUniformLocation(program, "zelm_displacementMap"), &unit);
        EXPECT_EQ(unit, 2);
        ReadBack::Get().getUniformiv(program, OpenGLUtils::GetUniformLocation(program, "zelm_slopeFoamMap"), &unit);
        EXPECT_EQ(unit, 3);

        // A new frame uploads again, once.
        ASSERT_TRUE(model->UpdateSimulation(3.5, nullptr));
        ASSERT_TRUE(model->PrepareProgram(3.5, &key, target, target, false));
        EXPECT_EQ(model->GetUploadCount(), before + 2);
        Zelmar::glUseProgram(0);
        Zelmar::glDeleteProgram(program);
        block.reset();
        model.reset();
        EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
    }
}

namespace {
std::vector<std::string>* gEvents = nullptr;
void CollectEvent(const char* e) {
    if (gEvents) gEvents->push_back(e);
}
} // namespace

// An end-to-end back end gets the model's two textures at set-up and writes them itself:
// a preparation asks it to upload and only regenerates the slope-foam mipmaps.
TEST_F(FFTWaterModelOpenGLTest, EndToEndBackEndWritesTheModelsTextures) {
    Open(OPENGL_CORE_1, true);
    Configuration::Set("fft-force-cpu", "no");  // the GL world forces the CPU sea
    TempDir dir;
    dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
    const std::string plugin = dir.Copy(ZELMAR_TEST_OPENCL, "linux/x64/libZelmarOpenCL.so");
    ResourceLoader loader(dir.Path().c_str());
    Environment env;
    {
        MessageCapture quiet;
        ASSERT_EQ(env.Initialize(FLAT_Z_UP, OPENGL_CORE_1, &loader, nullptr, false), INIT_OK);
    }
    std::vector<std::string> events;
    gEvents = &events;
    {
        MessageCapture quiet;
        FFTWaterModelOpenGL model(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
        void* h = dlopen(plugin.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        // Loaded by Initialize; the observer is installed as soon as it is there.
        WaterModelInitializationParams params;
        ASSERT_TRUE(model.Initialize(params, nullptr));
        if (!h) h = dlopen(plugin.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(model.GetFFT()->TransformsEndToEnd()) << model.GetFFTName();
        auto set = reinterpret_cast<void (*)(void (*)(const char*))>(
            dlsym(h, "ZelmarTestPluginSetObserver"));
        ASSERT_NE(set, nullptr);
        set(CollectEvent);
        dlclose(h);
        // The hand-over happened during Initialize, before the observer: hand over again
        // the way set-up does and check the names it passes.
        ASSERT_TRUE(model.GetFFT()->SetOutputTextures(model.GetDisplacementTexture(),
                                                      model.GetSlopeFoamTexture()));
        const std::string handed = "textures " + std::to_string(model.GetDisplacementTexture()) +
                                   " " + std::to_string(model.GetSlopeFoamTexture());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), handed);

        ProgramTargetGL target;
        std::string log;
        target.program = BuildProgram(kVertex, FragmentSource(false).c_str(), log);
        target.stream = env.GetOpenGLDevice()->GetImmediateContext();
        ASSERT_NE(target.program, 0u) << log;
        Zelmar::glUseProgram(target.program);
        events.clear();
        int key = 0;
        ASSERT_TRUE(model.PrepareProgram(1.0, &key, target, target, false));
        EXPECT_EQ(std::count(events.begin(), events.end(), std::string("upload")), 1);
        const size_t n = model.GetDimensionX();
        int levels = 0;
        for (size_t k = n; k > 1; k /= 2) ++levels;
        EXPECT_EQ(TexLevelInt(model.GetSlopeFoamTexture(), levels, GL_TEXTURE_WIDTH), 1);
        Zelmar::glUseProgram(0);
        Zelmar::glDeleteProgram(target.program);
        set(nullptr);
    }
    gEvents = nullptr;
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

// Height maps read back synchronously or through pixel-pack buffers, for several formats
// (the buffers hold one float per texel whatever the format) and across a resize; the
// query reads the CPU copy and works from a thread without a GL context.
TEST_F(FFTWaterModelOpenGLTest, HeightMapReadBackFeedsDepthQueries) {
    struct Case {
        bool pbo;
        GLenum internalFormat;
    };
    const Case cases[] = {{false, GL_R32F}, {true, GL_R32F}, {true, GL_RGBA32F},
                          {true, GL_RGBA8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pbo " << c.pbo << " format 0x" << std::hex
                                        << c.internalFormat);
        Open(OPENGL_CORE_1, true, c.pbo);
        std::unique_ptr<FFTWaterModelOpenGL> model = MakeModel();
        ASSERT_EQ(model->UsesPBOReadBack(), c.pbo);
        Camera camera(FLAT_Z_UP);
        float scale = 0, offset = 0;
        env.get()->GetHeightMapRange(scale, offset);

        // World (x, y) over [0, 100)² maps onto the texture.
        const Matrix4 toTexture(0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        const int sizes[2][2] = {{32, 16}, {8, 64}};
        for (int round = 0; round < 2; ++round) {
            const int w = sizes[round][0], h = sizes[round][1];
            std::vector<float> red(size_t(w) * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    red[4 * (size_t(y) * w + x)] = (round + 1) * 0.001f * float(x + 7 * y) / 8.0f;
            GLuint texture = 0;
            ::glGenTextures(1, &texture);
            ::glBindTexture(GL_TEXTURE_2D, texture);
            ::glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), w, h, 0, GL_RGBA, GL_FLOAT,
                           red.data());
            // The application's pack state must not shape the read.
            ::glPixelStorei(GL_PACK_ROW_LENGTH, 3);
            ::glPixelStorei(GL_PACK_ALIGNMENT, 8);
            model->UpdateHeightMap(nullptr, &camera, int(texture), toTexture);
            GLint v = 0;
            ::glGetIntegerv(GL_PACK_ROW_LENGTH, &v);
            EXPECT_EQ(v, 3);
            ::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
            EXPECT_TRUE(model->HasHeightMap(&camera));
            ::glFinish();
            // The GL thread collects the finished read (a draw or the next height map).
            model->CollectHeightMapReads();

            const int probes[][2] = {{0, 0}, {w - 1, 0}, {3, h - 1}, {w / 2, h / 3}};
            for (const auto& p : probes) {
                const Vector3 P((p[0] + 0.5) * 100.0 / w, (p[1] + 0.5) * 100.0 / h, 0);
                float tex = red[4 * (size_t(p[1]) * w + p[0])];
                if (c.internalFormat == GL_RGBA8) tex = std::round(std::min(1.0f, tex) * 255) / 255;
                float got = 0;
                // Any thread may ask; no GL context is current there.
                std::thread([&] { got = model->GetHeightData(P, 50.0f, &camera); }).join();
                EXPECT_NEAR(got, tex * scale + offset, 1e-4f * std::abs(scale) + 1e-6f)
                    << "round " << round << " texel " << p[0] << "," << p[1];
            }
            // Outside the map: the uniform depth.
            EXPECT_FLOAT_EQ(model->GetHeightData(Vector3(-5, 5, 0), 50.0f, &camera), -50.0f);
            ::glDeleteTextures(1, &texture);
        }
        EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
        model.reset();
    }
}

// A range that is not finite would make every depth over the map NaN or infinite: it is
// refused and the depths stay what they were.
TEST_F(FFTWaterModelOpenGLTest, ARefusedHeightMapRangeLeavesTheDepthsAsTheyWere) {
    Open(OPENGL_CORE_1, true);
    Configuration::Set("enable-debug-messages", "yes");
    std::unique_ptr<FFTWaterModelOpenGL> model = MakeModel();
    GLuint texture = 0;
    ::glGenTextures(1, &texture);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    const float texel[4] = {0.5f, 0, 0, 0};
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    Camera camera(FLAT_Z_UP);
    const Matrix4 toTexture(0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    model->UpdateHeightMap(nullptr, &camera, int(texture), toTexture);
    model->CollectHeightMapReads();
    const Vector3 P(50, 50, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[][2] = {{nan, 0}, {inf, 0}, {-inf, 0}, {4, nan}, {4, inf}, {nan, -inf}};
    for (const auto& range : bad) {
        SCOPED_TRACE(testing::Message() << "scale " << range[0] << " offset " << range[1]);
        env->SetHeightMapRange(4, -10);
        ASSERT_FLOAT_EQ(model->GetHeightData(P, 50.0f, &camera), -8.0f);
        MessageCapture messages;
        env->SetHeightMapRange(range[0], range[1]);
        EXPECT_TRUE(messages.Logged("Environment::SetHeightMapRange ignored: the scale and the "
                                    "offset must be finite numbers."));
        EXPECT_FLOAT_EQ(model->GetHeightData(P, 50.0f, &camera), -8.0f);
    }
    ::glDeleteTextures(1, &texture);
    model.reset();
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(FFTWaterModelOpenGLTest, ADeletedCameraTakesItsHeightMapAlong) {
    Open(OPENGL_CORE_1, true, true);
    std::unique_ptr<FFTWaterModelOpenGL> model = MakeModel();
    GLuint texture = 0;
    ::glGenTextures(1, &texture);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    const float texel[4] = {0.5f, 0, 0, 0};
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    auto camera = std::make_unique<Camera>(FLAT_Z_UP);
    const Camera* key = camera.get();
    model->UpdateHeightMap(nullptr, key, int(texture), Matrix4());
    EXPECT_TRUE(model->HasHeightMap(key));
    camera.reset();
    EXPECT_FALSE(model->HasHeightMap(key));
    ::glDeleteTextures(1, &texture);
    model.reset();
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

} // namespace ZelmarTest

namespace ZelmarTest {

// Through a real surface container: both programs get the fields' samplers and the time,
// the grid program's values in the container's parameter block.
TEST(FFTWaterModelOpenGLContainer, PreparesBothProgramsOfASurfaceContainer) {
    SettingsStoreScope scope;
    scope.Set({{"fft-cpu-planning", "estimate"}});
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    FFTWaterModelOpenGL model(w.Env(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    {
        MessageCapture quiet;
        WaterModelInitializationParams params;
        params.skipGPUBackEnds = true;
        ASSERT_TRUE(model.Initialize(params, nullptr));
    }
    EffectContainerOpenGL& container = *w.Container();
    ASSERT_NE(container.GetShaderParametersUBO(), nullptr);
    ASSERT_TRUE(model.UpdateSimulation(2.0, nullptr));
    EXPECT_FALSE(model.PrepShaders(2.0, nullptr));
    for (const bool patch : {false, true}) {
        SCOPED_TRACE(patch ? "patch program" : "grid program");
        const unsigned int program = patch ? container.GetProgramPatch() : container.GetProgram();
        Zelmar::glUseProgram(program);
        ASSERT_TRUE(patch ? model.PrepPatchShader(2.0, &container) : model.PrepShaders(2.0, &container));
        ASSERT_TRUE(container.Apply());
        for (const auto& s : {std::make_pair("zelm_displacementMap", 2),
                              std::make_pair("zelm_slopeFoamMap", 3)}) {
            const int location = OpenGLUtils::GetUniformLocation(program, s.first);
            ASSERT_NE(location, -1) << s.first;
            int unit = -1;
            ReadBack::Get().getUniformiv(program, location, &unit);
            EXPECT_EQ(unit, s.second) << s.first;
        }
        const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_time");
        ASSERT_GE(offset, 0);
        float time = -1;
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, container.GetShaderParametersUBO()->Handle());
        ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof time, &time);
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
        EXPECT_FLOAT_EQ(time, 2.0f);
    }
    EXPECT_EQ(model.GetUploadCount(), 1ul);
    Zelmar::glUseProgram(0);
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

} // namespace ZelmarTest
