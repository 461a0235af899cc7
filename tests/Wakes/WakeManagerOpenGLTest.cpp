// The wake manager's shader side: which disturbances reach the surface programs and with
// which values (the renderer-independent records), and what a preparation leaves in a
// real surface container's programs, read back from GL or from the wake block.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/DeviceTestSupport.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/SurfaceContainerWorld.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"
#include "WakeTestSupport.h"
#include "Waves/CamSpecificWaves.h"
#include "Wakes/WakeManagerOpenGL.h"
#include "Wakes/WakeShaderElements.h"
#include "Wakes/WaterDisturbance.h"

using namespace Zelmar;

namespace ZelmarTest {

// ---- the records, without GL -------------------------------------------------------------

TEST(WakeShaderElements, KelvinFoamStaysWithinZeroAndOne) {
    struct Case {
        double speed;  // wave speed parameter: ship speed ÷ 2.8286
        bool generator;
        float lo, hi;
        float foam;
    };
    const double perShip = 1 / 2.8286;
    const Case cases[] = {
        {4 * perShip, true, 8, 15, 0.0f},          // below the lower foam speed: none
        {8 * perShip, true, 8, 15, 0.0f},
        {11.5 * perShip, true, 8, 15, 0.5f},
        {15 * perShip, true, 8, 15, 1.0f},
        {30 * perShip, true, 8, 15, 1.0f},
        {3 * perShip, true, 15, 8, 1.0f},           // hi <= lo: always full
        {-2, true, 8, 15, 0.0f},
        {0.5 * perShip, false, 0, 0, 0.5f},         // no generator: the speed, clamped
        {5 * perShip, false, 0, 0, 1.0f},
        {-1, false, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ship speed " << c.speed * 2.8286 << " lo " << c.lo
                                        << " hi " << c.hi);
        EXPECT_NEAR(WakeShaderElements::KelvinFoam(c.speed, c.generator, c.lo, c.hi), c.foam,
                    1e-5f);
    }
}

TEST(WakeShaderElements, AZeroWashLengthIsRefusedAndReported) {
    struct Case {
        const char* value;
        double expected;  // world units, at 2 metres per unit
        bool reported;
    };
    const Case cases[] = {{"0", 500, true}, {"-40", 500, true}, {"300", 150, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SettingsScope clear;
        Configuration::Set("wake-wash-length", c.value);
        MessageCapture messages;
        WakeManager m(nullptr, 2.0);
        EXPECT_DOUBLE_EQ(m.GetWashLength(), c.expected);
        EXPECT_EQ(messages.Logged("wake-wash-length must be positive; using the default of 1000."),
                  c.reported);
    }
}

namespace {

// A simulation-only world of the coordinate system with a grid, a manager of the given
// limits and a box camera at `eye`.
struct PlainWorld {
    explicit PlainWorld(CoordinateSystem cs, const Vector3& eye, int limit = 25)
        : loader(ZELMAR_RESOURCES_DIR), camera(MakeBoxCamera(5000, eye, cs)) {
        MessageCapture quiet;
        EXPECT_EQ(env.Initialize(cs, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
        grid = std::make_unique<ProjectedGrid>(false);
        EXPECT_TRUE(grid->Initialize(&env, WaterModelTypes(0), 16, 16));
        manager = std::make_unique<LimitedWakeManager>(&env, 1.0, limit);
        manager->Initialize(grid.get(), grid->GetDefaultBasis());
    }
    ResourceLoader loader;
    Environment env;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<ProjectedGrid> grid;
    std::unique_ptr<LimitedWakeManager> manager;
};

} // namespace

// Positions go to the shaders relative to the camera in the surface's local frame (z up),
// in flat and geocentric worlds alike.
TEST(WakeShaderElements, PositionsAreCameraRelativeInTheLocalFrameOfEveryWorld) {
    struct Case {
        CoordinateSystem cs;
        Vector3 eye, wave;
        Vector3 local;  // expected, local east-north-up
        double tolerance;
    };
    const double R = 6378137.0;
    const Case cases[] = {
        {FLAT_Z_UP, Vector3(10, 20, 30), Vector3(110, 20, 0), Vector3(100, 0, -30), 1e-3},
        // Y up: the world's y is the local up.
        {FLAT_Y_UP, Vector3(10, 30, 20), Vector3(10, 0, 20), Vector3(0, 0, -30), 1e-3},
        // On the equator at longitude 0 east is +y and up is +x.
        {ELLIPSOID_Z_UP, Vector3(R + 30, 0, 0), Vector3(R, 100, 0), Vector3(100, 0, -30), 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "coordinate system " << c.cs);
        PlainWorld w(c.cs, c.eye);
        w.manager->AddCircularWave(2, c.wave, 0, 5, 0.1, nullptr);
        w.manager->Update(0.5, w.camera.get());
        WakeShaderElements e;
        e.Reserve(*w.manager);
        e.Collect(*w.manager, w.camera.get());
        ASSERT_EQ(e.circularWaves.size(), 1u);
        const float* p = e.circularWaves[0].position;
        EXPECT_NEAR(p[0], c.local.x, c.tolerance);
        EXPECT_NEAR(p[1], c.local.y, c.tolerance);
        EXPECT_NEAR(p[2], c.local.z, c.tolerance);
    }
}

// ---- the GL side ---------------------------------------------------------------------------

namespace {

// One ship per group; each lays wash, Kelvin waves, a circular wave and a dampener near
// its own position, the groups at growing distances from the camera at the origin.
struct Fleet {
    std::vector<std::unique_ptr<TestShip>> ships;

    void Lay(WakeManager& m, int groups, int perGroup) {
        for (int g = 0; g < groups; ++g) {
            ships.push_back(std::make_unique<TestShip>());
            TestShip& ship = *ships.back();
            const double y = 40.0 * g;
            for (int s = 0; s < perGroup; ++s) {
                const Vector3 p(10.0 * s, y, 0);
                MoveShip(ship, p, 6, 10.0 * s);
                m.AddPropWash(s, p, Vector3(-10, 0, 0), 100, 20, 0, 1000, &ship);
                m.AddKelvinWake(6 / 2.8286, p, 0, 0.01, &ship);
                m.AddCircularWave(3, p + Vector3(0, 5, 0), 0, 4, 0.01, nullptr);
            }
            ship.SetSegmentCounter(perGroup);
            MoveShip(ship, Vector3(10.0 * perGroup, y, 0), 6, 10.0 * perGroup);
            m.AddLeewardDampener(&ship);
            m.UpdateLeewardDampener(&ship, Vector3(10.0 * perGroup + 20, y, 0),
                                    Vector3(10.0 * perGroup - 20, y, 0), 2);
        }
    }
};

// The block that holds the uniform: the wake block or the surface's parameter block.
UBOGL* Holder(const EffectContainerOpenGL& container, UBOGL* wakes, unsigned int program,
              const char* name) {
    const int wakeBlock =
        int(OpenGLUtils::GetUBOIndex(program, ZelmarUBODefs::WakeParametersUBOName()));
    return OpenGLUtils::GetUniformBlockIndexOf(program, name) == wakeBlock
               ? wakes
               : container.GetShaderParametersUBO();
}

float ReadFloat(bool ubo, unsigned int program, UBOGL* block, const char* name, int components,
                float* out) {
    if (ubo) {
        const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, name);
        if (offset < 0) return -1;
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, block->Handle());
        ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof(float) * components, out);
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return 0;
    }
    const int location = OpenGLUtils::GetUniformLocation(program, name);
    if (location < 0) return -1;
    ReadBack::Get().getUniformfv(program, location, out);
    return 0;
}

int ReadInt(bool ubo, unsigned int program, UBOGL* block, const char* name) {
    int v = -12345;
    if (ubo) {
        const int offset = OpenGLUtils::GetUniformOffsetInUBO(program, name);
        if (offset < 0) return -12345;
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, block->Handle());
        ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, offset, sizeof v, &v);
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
    } else {
        const int location = OpenGLUtils::GetUniformLocation(program, name);
        if (location < 0) return -12345;
        ReadBack::Get().getUniformiv(program, location, &v);
    }
    return v;
}

std::string Element(const char* format, int i) {
    char name[128];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

} // namespace

// 25/25/25/5 disturbances and more than the limits, with and without the wake block: the
// counts, every element of every kind against the records, nearest first, and the patch
// program alike.
TEST(WakeManagerOpenGL, WritesTheVisibleDisturbancesIntoBothSurfacePrograms) {
    struct Case {
        bool ubo;
        int groups, perGroup;
    };
    const Case cases[] = {{true, 5, 5}, {false, 5, 5}, {true, 6, 8}, {false, 6, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ubo ? "wake block" : "loose uniforms") << ", "
                                        << c.groups << " x " << c.perGroup);
        SettingsStoreScope scope;
        scope.Set({{"use-uniform-buffer-objects", c.ubo ? "yes" : "no"},
                   {"wake-propeller-backwash", "yes"},
                   {"leeward-dampening", "yes"},
                   {"wake-wash-length", "700"},
                   {"leeward-dampening-strength", "0.25"}});
        SurfaceContainerWorld w;
        ASSERT_TRUE(w.Open(OPENGL_CORE_1));
        auto camera = MakeBoxCamera(4000, Vector3(0, 0, 0));
        Fleet fleet;  // the ships outlive the manager, as an application's do
        WakeManagerOpenGL m(w.Env(), 1.0, {});
        ASSERT_TRUE(m.Initialize(w.grid.get(), w.grid->GetDefaultBasis()));
        ASSERT_EQ(m.GetMaxCircularWaves(), 25);
        ASSERT_EQ(m.GetMaxKelvinWakes(), 25);
        ASSERT_EQ(m.GetMaxPropWashes(), 25);
        ASSERT_EQ(m.GetMaxLeewardDampeners(), 5);
        fleet.Lay(m, c.groups, c.perGroup);
        m.Update(0.5, camera.get());

        EffectContainerOpenGL& container = *w.Container();
        UBOGL* block = m.GetWakeParametersUBO(&container);
        ASSERT_EQ(block != nullptr, c.ubo);
        for (const bool patch : {false, true}) {
            SCOPED_TRACE(patch ? "patch program" : "grid program");
            const unsigned int program = patch ? container.GetProgramPatch() : container.GetProgram();
            Zelmar::glUseProgram(program);
            ASSERT_TRUE(patch ? m.PrepPatchShader(&container, camera.get())
                              : m.PrepShaders(&container, camera.get()));
            // The grid uploads the surface's parameter block after every writer.
            ASSERT_TRUE(container.Apply());
            const WakeShaderElements& e = m.GetElements();

            // The records: at most the limits, the first ones of the visible list (nearest
            // generator groups first) when there are more.
            const int visibleCircular = c.groups * c.perGroup;
            EXPECT_EQ(e.circularWaves.size(), size_t(std::min(25, visibleCircular)));
            EXPECT_EQ(e.kelvinWakes.size(), size_t(std::min(25, visibleCircular)));
            EXPECT_LE(e.propWashes.size(), 25u);
            EXPECT_GT(e.propWashes.size(), 0u);
            EXPECT_EQ(e.leewardDampeners.size(), size_t(std::min(5, c.groups)));
            std::vector<const CircularWave*> circular;
            for (const WaterDisturbance* d : *m.GetVisibleWavesFor(camera.get()))
                if (d->GetType() == WaterDisturbance::CIRCULAR_WAVE)
                    circular.push_back(static_cast<const CircularWave*>(d));
            for (size_t i = 0; i < e.circularWaves.size(); ++i) {
                const CircularWave& d = *circular[i];
                const auto& r = e.circularWaves[i];
                ASSERT_FLOAT_EQ(r.amplitude, float(d.amplitude)) << i;
                ASSERT_FLOAT_EQ(r.k, float(6.2831853 / d.wavelength)) << i;
                ASSERT_FLOAT_EQ(r.position[1], float(d.position.y)) << i;
            }
            // The farthest group's dampener is the one left out.
            if (c.groups > 5) {
                for (const auto& d : e.leewardDampeners) EXPECT_LT(d.bowPos[1], 40.0f * 5);
            }

            // What GL holds.
            const int n[4] = {int(e.circularWaves.size()), int(e.kelvinWakes.size()),
                              int(e.propWashes.size()), int(e.leewardDampeners.size())};
            EXPECT_EQ(ReadInt(c.ubo, program, Holder(container, block, program, "zelm_doWakes"), "zelm_doWakes"), 1);
            EXPECT_EQ(ReadInt(c.ubo, program, Holder(container, block, program, "zelm_numCircularWaves"), "zelm_numCircularWaves"), n[0]);
            EXPECT_EQ(ReadInt(c.ubo, program, Holder(container, block, program, "zelm_numKelvinWakes"), "zelm_numKelvinWakes"), n[1]);
            EXPECT_EQ(ReadInt(c.ubo, program, Holder(container, block, program, "zelm_numPropWashes"), "zelm_numPropWashes"), n[2]);
            EXPECT_EQ(ReadInt(c.ubo, program, Holder(container, block, program, "zelm_numLeewardDampeners"), "zelm_numLeewardDampeners"), n[3]);
            float v[3] = {};
            ASSERT_EQ(ReadFloat(c.ubo, program, Holder(container, block, program, "zelm_washLength"), "zelm_washLength", 1, v), 0);
            EXPECT_FLOAT_EQ(v[0], 700.0f);
            ASSERT_EQ(ReadFloat(c.ubo, program, Holder(container, block, program, "zelm_leewardDampeningStrength"), "zelm_leewardDampeningStrength", 1, v), 0);
            EXPECT_FLOAT_EQ(v[0], 0.25f);

            struct Field {
                const char* format;
                int components;
                std::function<const float*(int)> record;
                int count;
            };
            const std::vector<Field> fields = {
                {"zelm_circularWaves[%d].amplitude", 1, [&](int i) { return &e.circularWaves[i].amplitude; }, n[0]},
                {"zelm_circularWaves[%d].radius", 1, [&](int i) { return &e.circularWaves[i].radius; }, n[0]},
                {"zelm_circularWaves[%d].k", 1, [&](int i) { return &e.circularWaves[i].k; }, n[0]},
                {"zelm_circularWaves[%d].halfWavelength", 1, [&](int i) { return &e.circularWaves[i].halfWavelength; }, n[0]},
                {"zelm_circularWaves[%d].position", 3, [&](int i) { return e.circularWaves[i].position; }, n[0]},
                {"zelm_wakes[%d].amplitude", 1, [&](int i) { return &e.kelvinWakes[i].amplitude; }, n[1]},
                {"zelm_wakes[%d].position", 3, [&](int i) { return e.kelvinWakes[i].position; }, n[1]},
                {"zelm_wakes[%d].shipPosition", 3, [&](int i) { return e.kelvinWakes[i].shipPosition; }, n[1]},
                {"zelm_wakes[%d].foamAmount", 1, [&](int i) { return &e.kelvinWakes[i].foamAmount; }, n[1]},
                {"zelm_wakes[%d].hullWakeWidth", 1, [&](int i) { return &e.kelvinWakes[i].hullWakeWidth; }, n[1]},
                {"zelm_wakes[%d].hullWakeLengthReciprocal", 1, [&](int i) { return &e.kelvinWakes[i].hullWakeLengthReciprocal; }, n[1]},
                {"zelm_washes[%d].propPosition", 3, [&](int i) { return e.propWashes[i].propPosition; }, n[2]},
                {"zelm_washes[%d].washWidth", 1, [&](int i) { return &e.propWashes[i].washWidth; }, n[2]},
                {"zelm_washes[%d].deltaPos", 3, [&](int i) { return e.propWashes[i].deltaPos; }, n[2]},
                {"zelm_washes[%d].distFromSource", 1, [&](int i) { return &e.propWashes[i].distFromSource; }, n[2]},
                {"zelm_washes[%d].washLength", 1, [&](int i) { return &e.propWashes[i].washLength; }, n[2]},
                {"zelm_washes[%d].alphaStart", 1, [&](int i) { return &e.propWashes[i].alphaStart; }, n[2]},
                {"zelm_washes[%d].alphaEnd", 1, [&](int i) { return &e.propWashes[i].alphaEnd; }, n[2]},
                {"zelm_leewardDampeners[%d].bowPos", 3, [&](int i) { return e.leewardDampeners[i].bowPos; }, n[3]},
                {"zelm_leewardDampeners[%d].sternPos", 3, [&](int i) { return e.leewardDampeners[i].sternPos; }, n[3]},
                {"zelm_leewardDampeners[%d].velocityDampening", 1, [&](int i) { return &e.leewardDampeners[i].velocityDampening; }, n[3]},
            };
            for (const Field& f : fields) {
                for (int i = 0; i < f.count; ++i) {
                    const std::string name = Element(f.format, i);
                    float got[3] = {-7, -7, -7};
                    ASSERT_EQ(ReadFloat(c.ubo, program, block, name.c_str(), f.components, got), 0)
                        << name << " is not in the program";
                    for (int k = 0; k < f.components; ++k)
                        ASSERT_FLOAT_EQ(got[k], f.record(i)[k]) << name << "[" << k << "]";
                }
            }
            // The wake interference texture on unit 8.
            const int location = OpenGLUtils::GetUniformLocation(program, "zelm_displacementTexture");
            if (location != -1) {
                int unit = -1;
                ReadBack::Get().getUniformiv(program, location, &unit);
                EXPECT_EQ(unit, 8);
                ::glActiveTexture(GL_TEXTURE8);
                GLint bound = 0;
                ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
                EXPECT_EQ(GLuint(bound), m.GetWakeDisplacementTexture());
                ::glActiveTexture(GL_TEXTURE0);
            }
            if (c.ubo) {
                GLint bound = 0;
                ReadBack::Get().getIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
                EXPECT_EQ(GLuint(bound), block->Handle());
            }
        }
        Zelmar::glUseProgram(0);
        EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
    }
}

TEST(WakeManagerOpenGL, NoVisibleDisturbanceTurnsTheWakesOff) {
    SettingsStoreScope scope;
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    auto camera = MakeBoxCamera(100, Vector3(0, 0, 0));
    WakeManagerOpenGL m(w.Env(), 1.0, {});
    ASSERT_TRUE(m.Initialize(w.grid.get(), w.grid->GetDefaultBasis()));
    // Far outside the camera's box.
    m.AddCircularWave(3, Vector3(900, 0, 0), 0, 4, 0.01, nullptr);
    m.Update(0.5, camera.get());
    EffectContainerOpenGL& container = *w.Container();
    const unsigned int program = container.GetProgram();
    Zelmar::glUseProgram(program);
    ASSERT_TRUE(m.PrepShaders(&container, camera.get()));
    ASSERT_TRUE(container.Apply());
    UBOGL* block = m.GetWakeParametersUBO(&container);
    const bool ubo = block != nullptr;
    EXPECT_EQ(ReadInt(ubo, program, Holder(container, block, program, "zelm_doWakes"), "zelm_doWakes"), 0);
    EXPECT_EQ(ReadInt(ubo, program, Holder(container, block, program, "zelm_numCircularWaves"), "zelm_numCircularWaves"), 0);
    EXPECT_EQ(ReadInt(ubo, program, Holder(container, block, program, "zelm_numKelvinWakes"), "zelm_numKelvinWakes"), 0);
    EXPECT_FALSE(m.PrepShaders(nullptr, camera.get()));
    Zelmar::glUseProgram(0);
}

// Textures in order, the first missing file stopping there with its message.
TEST(WakeManagerOpenGL, LoadsTheWakeTexturesAndStopsAtTheFirstMissingOne) {
    struct Case {
        std::vector<const char*> files;
        bool traditionalBlend;
        const char* message;  // null: success
    };
    const Case cases[] = {
        {{"spray.tga", "rotor.tga", "tidal-stream.tga", "wake-interference-normal-height.tga"},
         false, nullptr},
        {{"spray-blend.tga", "rotor.tga", "tidal-stream.tga", "wake-interference-normal-height.tga"},
         true, nullptr},
        {{"spray.tga", "tidal-stream.tga", "wake-interference-normal-height.tga"}, false,
         "Couldn't load rotor wash texture"},
        {{"spray.tga", "rotor.tga", "tidal-stream.tga"}, true, "Couldn't load spray texture"},
    };
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "all there");
        TempDir dir;
        dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
        for (const char* f : c.files)
            dir.Copy((std::string(ZELMAR_BUILD_RESOURCES_DIR) + "/" + f).c_str(), f);
        ResourceLoader loader(dir.Path().c_str());
        Environment env;
        {
            MessageCapture quiet;
            ASSERT_EQ(env.Initialize(FLAT_Z_UP, OPENGL_CORE_1, &loader, nullptr, false), INIT_OK);
        }
        Configuration::Set("particles-traditional-blend", c.traditionalBlend ? "yes" : "no");
        MessageCapture messages;
        WakeManagerOpenGL m(&env, 1.0, {});
        EXPECT_EQ(m.Initialize(w.grid.get(), Matrix3()), c.message == nullptr);
        if (c.message) {
            EXPECT_TRUE(messages.Logged(c.message));
            continue;
        }
        struct Expect {
            GLuint texture;
            GLint wrapT;
        };
        const Expect textures[] = {{m.GetSprayTexture(), GL_CLAMP_TO_EDGE},
                                   {GLuint(m.GetRotorWashTexture()), GL_CLAMP_TO_EDGE},
                                   {GLuint(m.GetTidalStreamTexture()), GL_REPEAT},
                                   {m.GetWakeDisplacementTexture(), GL_CLAMP_TO_EDGE}};
        for (const Expect& e : textures) {
            ASSERT_NE(e.texture, 0u);
            GLint v = 0;
            ::glBindTexture(GL_TEXTURE_2D, e.texture);
            ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
            EXPECT_EQ(v, e.wrapT);
            ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
            EXPECT_EQ(v, GL_LINEAR_MIPMAP_LINEAR);
        }
        ::glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// A manager whose environment went first still frees its records; only the GL objects are
// left to the device that went with it.
TEST(WakeManagerOpenGL, DestructionAfterTheEnvironmentFreesTheRecords) {
    SettingsStoreScope scope;
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    auto m = std::make_unique<WakeManagerOpenGL>(w.Env(), 1.0, std::vector<unsigned int>());
    ASSERT_TRUE(m->Initialize(w.grid.get(), w.grid->GetDefaultBasis()));
    m->Initialize(w.Container(), nullptr);
    ASSERT_NE(m->GetWakeParametersUBO(w.Container()), nullptr);
    m->EnvironmentDeleted();
    // Under the address sanitizer a leak or a call into the device would fail here.
    m.reset();
    EXPECT_EQ(DrainGLErrors(), GLenum(GL_NO_ERROR));
}

} // namespace ZelmarTest
