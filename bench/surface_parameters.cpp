// What the surface programs' parameters cost per frame, each beside its floor in the same
// run:
//  - the FFT fields' upload and mipmaps for both programs of a container (the patch
//    program reuses the grid program's upload) against a bare glTexSubImage2D of both
//    textures and one glGenerateMipmap of the same sizes;
//  - the wake parameters of 25 circular waves, 25 Kelvin wakes, 25 wash segments and 5
//    leeward dampeners for both programs, with the wake block and with loose uniforms,
//    against one glBufferSubData of the wake block's size; with the records the same
//    preparation leaves in a deferred stream.
// Needs an X display with GLX (xvfb-run works).

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Surface/EffectContainerOpenGL.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"
#include "WakeGenerator.h"
#include "Wakes/WakeTestSupport.h"
#include "Wakes/WakeManagerOpenGL.h"
#include "Waves/FFTWaterModelOpenGL.h"

namespace {

using namespace Zelmar;

// A GL world with its settings, a grid and one surface container on the immediate stream
// (or on a deferred stream of the world's environment).
struct SurfaceWorld {
    ResourceLoader settings{ZELMAR_RESOURCES_DIR};
    ZelmarTest::GLTestWorld world;
    std::unique_ptr<ProjectedGrid> grid;
    std::unique_ptr<EffectContainerOpenGL> container;
    std::string error;

    // Keys are set with the settings store held open, so the world's load keeps them.
    SurfaceWorld(const std::vector<std::pair<const char*, const char*>>& keys, bool deferred) {
        Configuration::Initialize(&settings);
        for (const auto& k : keys) Configuration::Set(k.first, k.second);
        Utils::SetDebugMsgCB([](const char*) {});
        if (!world.Open(OPENGL_CORE_1, FLAT_Z_UP, 16, 16, error)) return;
        grid = std::make_unique<ProjectedGrid>(false);
        if (!grid->Initialize(world.Env(), WaterModelTypes(0), 16, 16)) {
            error = "grid initialisation failed";
            return;
        }
        Stream* stream = deferred ? world.Env()->CreateOpenGLStream()
                                  : world.Env()->GetOpenGLDevice()->GetImmediateContext();
        container = std::make_unique<EffectContainerOpenGL>(stream, world.Camera(), grid.get(),
                                                            std::vector<unsigned int>(), 0);
        if (!container->GetProgram()) error = "surface programs failed";
    }
    ~SurfaceWorld() {
        if (world.Context()) world.Context()->MakeCurrent();
        container.reset();
        world.Close();
        Configuration::Destroy();
    }
    bool ok() const { return error.empty() && container; }
};

// ---- FFT fields ----------------------------------------------------------------------------

void BM_FFTPrepareBothPrograms(benchmark::State& state) {
    const std::string n = std::to_string(state.range(0));
    SurfaceWorld w({{"fft-grid-dimension-x", n.c_str()}, {"fft-grid-dimension-y", n.c_str()},
                    {"fft-cpu-planning", "estimate"}},
                   false);
    if (!w.ok()) return state.SkipWithError(w.error.c_str());
    FFTWaterModelOpenGL model(w.world.Env(), PIERSON_MOSKOWITZ, QUALITY_LOW);
    WaterModelInitializationParams params;
    params.skipGPUBackEnds = true;
    if (!model.Initialize(params, nullptr)) return state.SkipWithError("model set-up failed");
    double t = 1;
    for (auto _ : state) {
        state.PauseTiming();
        model.UpdateSimulation(t += 0.033, nullptr);
        ::glFinish();
        state.ResumeTiming();
        Zelmar::glUseProgram(w.container->GetProgram());
        model.PrepShaders(t, w.container.get());
        Zelmar::glUseProgram(w.container->GetProgramPatch());
        model.PrepPatchShader(t, w.container.get());
        ::glFinish();
    }
    Zelmar::glUseProgram(0);
}

void BM_BareUploadAndMipmaps(benchmark::State& state) {
    const int n = int(state.range(0));
    SurfaceWorld w({}, false);
    if (!w.ok()) return state.SkipWithError(w.error.c_str());
    std::vector<float> rgb(size_t(n) * n * 3, 0.25f), rgba(size_t(n) * n * 4, 0.5f);
    GLuint textures[2] = {};
    ::glGenTextures(2, textures);
    ::glBindTexture(GL_TEXTURE_2D, textures[0]);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, n, n, 0, GL_RGB, GL_FLOAT, nullptr);
    ::glBindTexture(GL_TEXTURE_2D, textures[1]);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, n, n, 0, GL_RGBA, GL_FLOAT, nullptr);
    Zelmar::glGenerateMipmap(GL_TEXTURE_2D);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        state.PauseTiming();
        rgb[0] += 1e-3f;  // a new frame's fields, as the FFT side has them
        ::glFinish();
        state.ResumeTiming();
        ::glBindTexture(GL_TEXTURE_2D, textures[0]);
        ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, n, n, GL_RGB, GL_FLOAT, rgb.data());
        ::glBindTexture(GL_TEXTURE_2D, textures[1]);
        ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, n, n, GL_RGBA, GL_FLOAT, rgba.data());
        Zelmar::glGenerateMipmap(GL_TEXTURE_2D);
        ::glFinish();
    }
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ::glDeleteTextures(2, textures);
}

BENCHMARK(BM_FFTPrepareBothPrograms)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareUploadAndMipmaps)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

// ---- wake parameters -------------------------------------------------------------------------

// Five ships, each with five wash segments, five Kelvin waves, five circular waves and a
// leeward dampener, all in view: 25/25/25/5.
struct Fleet {
    std::vector<std::unique_ptr<ZelmarTest::TestShip>> ships;
    std::unique_ptr<Camera> camera;

    void Lay(WakeManager& m, CoordinateSystem cs) {
        camera = std::make_unique<Camera>(cs);
        const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const double projection[16] = {1e-3, 0, 0, 0, 0, 1e-3, 0, 0, 0, 0, 1e-3, 0, 0, 0, 0, 1};
        camera->SetCameraMatrix(view);
        camera->SetProjectionMatrix(projection);
        for (int g = 0; g < 5; ++g) {
            ships.push_back(std::make_unique<ZelmarTest::TestShip>());
            ZelmarTest::TestShip* ship = ships.back().get();
            for (int s = 0; s < 5; ++s) {
                const Vector3 p(10.0 * s, 40.0 * g, 0);
                m.AddPropWash(s, p, Vector3(-10, 0, 0), 100, 20, 0, 1000, ship);
                m.AddKelvinWake(2, p, 0, 0.001, ship);
                m.AddCircularWave(3, p + Vector3(0, 5, 0), 0, 4, 0.001, nullptr);
            }
            m.AddLeewardDampener(ship);
            m.UpdateLeewardDampener(ship, Vector3(70, 40.0 * g, 0), Vector3(30, 40.0 * g, 0), 2);
        }
        m.Update(0.5, camera.get());
    }
};

const std::vector<std::pair<const char*, const char*>> kWakeKeys(bool ubo) {
    return {{"use-uniform-buffer-objects", ubo ? "yes" : "no"},
            {"wake-propeller-backwash", "yes"},
            {"leeward-dampening", "yes"}};
}

// Both programs' wake parameters per frame; range(0) = 1 with the wake block.
void BM_WakePrepareBothPrograms(benchmark::State& state) {
    const bool ubo = state.range(0) != 0;
    SurfaceWorld w(kWakeKeys(ubo), false);
    if (!w.ok()) return state.SkipWithError(w.error.c_str());
    Fleet fleet;  // the ships outlive the manager
    WakeManagerOpenGL m(w.world.Env(), 1.0, {});
    if (!m.Initialize(w.grid.get(), w.grid->GetDefaultBasis()))
        return state.SkipWithError("wake manager set-up failed");
    fleet.Lay(m, FLAT_Z_UP);
    const WakeShaderElements& e = m.GetElements();
    for (auto _ : state) {
        Zelmar::glUseProgram(w.container->GetProgram());
        m.PrepShaders(w.container.get(), fleet.camera.get());
        Zelmar::glUseProgram(w.container->GetProgramPatch());
        m.PrepPatchShader(w.container.get(), fleet.camera.get());
        ::glFinish();
    }
    Zelmar::glUseProgram(0);
    state.counters["disturbances"] = double(e.Total());

    // The same preparation recorded into a deferred stream.
    SurfaceWorld d(kWakeKeys(ubo), true);
    if (!d.ok()) return;
    Fleet other;
    WakeManagerOpenGL dm(d.world.Env(), 1.0, {});
    dm.Initialize(d.grid.get(), d.grid->GetDefaultBasis());
    other.Lay(dm, FLAT_Z_UP);
    Stream* stream = d.container->GetContext();
    stream->reset();
    dm.PrepShaders(d.container.get(), other.camera.get());
    dm.PrepPatchShader(d.container.get(), other.camera.get());
    state.counters["deferred records"] = double(stream->numCommands());
    stream->execute();
    stream->reset();
}

void BM_BareWakeBlockUpload(benchmark::State& state) {
    SurfaceWorld w(kWakeKeys(true), false);
    if (!w.ok()) return state.SkipWithError(w.error.c_str());
    const unsigned int size = OpenGLUtils::GetUBOSize(w.container->GetProgram(), "zelm_WakeParameters");
    std::vector<unsigned char> bytes(size, 1);
    GLuint buffer = 0;
    Zelmar::glGenBuffers(1, &buffer);
    Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    Zelmar::glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);
    for (auto _ : state) {
        Zelmar::glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(size), bytes.data());
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 2, buffer);
        ::glFinish();
    }
    Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
    Zelmar::glDeleteBuffers(1, &buffer);
    state.counters["block bytes"] = double(size);
}

BENCHMARK(BM_WakePrepareBothPrograms)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWakeBlockUpload)->Unit(benchmark::kMicrosecond);

class SurfaceReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        std::printf("\nFFT fields, both programs of a container, against the bare upload:");
        PrintRatios("grid", "prepare (us)", "BM_FFTPrepareBothPrograms", "bare (us)",
                    "BM_BareUploadAndMipmaps");
        const Run* floor = Find("BM_BareWakeBlockUpload");
        if (!floor || floor->GetAdjustedRealTime() <= 0) return;
        std::printf("\nWake parameters of 25/25/25/5, both programs, against one upload of the "
                    "wake block (%.2f us):\n",
                    floor->GetAdjustedRealTime());
        for (const char* arg : {"1", "0"}) {
            const Run* r = Find(std::string("BM_WakePrepareBothPrograms/") + arg);
            if (!r) continue;
            const auto records = r->counters.find("deferred records");
            std::printf("  %-16s %10.2f us %8.2fx   deferred records %.0f\n",
                        arg[0] == '1' ? "wake block" : "loose uniforms", r->GetAdjustedRealTime(),
                        r->GetAdjustedRealTime() / floor->GetAdjustedRealTime(),
                        records == r->counters.end() ? -1.0 : double(records->second));
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    SurfaceReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
