// What spray particles cost: drawing 60,000 particle vertices (1,000 wake-spray systems of 10
// billboards) batched in one indirect multi-draw and one draw per system, against the floor
// of the same vertices drawn as one system in one call; starting those systems against
// starting one system of the same size; and the spray emission of 100 ships (their updates
// and the wake manager's starts and draw of their sprays) against the same ships without
// spray. Times are wall times with glFinish. Needs an X display with GLX (xvfb-run works).

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Environment.h"
#include "Ocean.h"
#include "Spray/PSFXContainerOpenGL.h"
#include "Spray/ParticleSystemManagerOpenGL.h"
#include "Spray/ParticleSystemOpenGL.h"
#include "Support/GLTestWorld.h"
#include "Surface/ProjectedGrid.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"

namespace {

using namespace Zelmar;

constexpr int kSystems = 1000;
constexpr int kParticles = 10;

ZelmarTest::GLTestWorld& World() {
    static ZelmarTest::GLTestWorld world;
    static bool opened = false;
    if (!opened) {
        std::string error;
        opened = world.Open(OPENGL_CORE_3, FLAT_Z_UP, 640, 360, error);
        if (!opened) std::fprintf(stderr, "GL world: %s\n", error.c_str());
        world.Env()->SetAmbientLight(Vector3(0.8, 0.8, 0.8));
    }
    return world;
}

GLuint WhiteTexture() {
    static GLuint texture = 0;
    if (!texture) {
        const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return texture;
}

// `systems` systems of `particles` billboards each in one container, all started.
struct Spray {
    Spray(int systems, int particles, bool batched) : grid(false) {
        ZelmarTest::GLTestWorld& w = World();
        creator.environment = w.Env();
        creator.numParticleSystems = systems;
        creator.particlesPerSystem = particles;
        creator.verticesPerParticle = 6;
        creator.instancing = batched;
        container.reset(new PSFXContainerOpenGL(w.Env()->GetOpenGLDevice()->GetImmediateContext(),
                                                &creator));
        manager.reset(batched ? new ParticleSystemManagerOpenGL : new ParticleSystemManager);
        for (int i = 0; i < systems; ++i) {
            std::unique_ptr<ParticleSystemOpenGL> s(new ParticleSystemOpenGL(w.Env()));
            s->Initialize(int(WhiteTexture()), particles, &grid, 6);
            s->SetBufferSlot(i);
            if (i > 0) s->ShareTimeOrigin(*this->systems.front());
            manager->AddParticleSystem(s.get());
            this->systems.push_back(std::move(s));
        }
        StartAll(10.0);
    }
    void StartAll(double t) {
        ZelmarTest::GLTestWorld& w = World();
        const Vector3 at = w.SeaPoint() + w.Forward() * 40.0 + w.Up() * 3.0;
        for (auto& s : systems)
            s->Start(t, 100.0, w.Up(), 0.3f, 3.0f, 0.3f, at, 8.0f, 1.0f, 0.2f, container.get(),
                     w.Camera());
    }
    ProjectedGrid grid;
    PSFXContainerOpenGLCreator creator;
    std::unique_ptr<PSFXContainerOpenGL> container;
    std::unique_ptr<ParticleSystemManager> manager;
    std::vector<std::unique_ptr<ParticleSystemOpenGL>> systems;
};

void Draw(benchmark::State& state, Spray& spray) {
    ZelmarTest::GLTestWorld& w = World();
    for (auto _ : state) {
        w.Clear(0, 0, 0, 1);
        spray.manager->DrawAllActive(10.3, spray.container.get(), w.Camera());
        glFinish();
    }
}

// Arg 0: one draw per system; 1: the batched multi-draw.
void BM_ParticleDraw(benchmark::State& state) {
    Spray spray(kSystems, kParticles, state.range(0) == 1);
    Draw(state, spray);
}

void BM_ParticleDrawFloor(benchmark::State& state) {
    Spray spray(1, kSystems * kParticles, false);
    Draw(state, spray);
}

void BM_ParticleStart(benchmark::State& state) {
    Spray spray(kSystems, kParticles, state.range(0) == 1);
    double t = 10;
    for (auto _ : state) {
        spray.StartAll(t += 0.01);
        glFinish();
    }
}

void BM_ParticleStartFloor(benchmark::State& state) {
    Spray spray(1, kSystems * kParticles, false);
    double t = 10;
    for (auto _ : state) {
        spray.StartAll(t += 0.01);
        glFinish();
    }
}

// 100 ships steaming through the view; arg 1: they spray, 0: they do not (the floor).
void BM_SprayEmission(benchmark::State& state) {
    ZelmarTest::GLTestWorld& w = World();
    w.Env()->SetConfigOption("wake-spray-generation-period", "0.05");
    std::unique_ptr<Ocean> ocean(Ocean::Create(w.Env(), JONSWAP, true, false, QUALITY_LOW));
    if (!ocean) {
        state.SkipWithError("no ocean");
        return;
    }
    WakeGeneratorParameters p;
    p.sprays = state.range(0) == 1;
    p.numWakeSprays = 4;
    std::vector<std::unique_ptr<WakeGenerator>> ships;
    for (int i = 0; i < 100; ++i) ships.emplace_back(new WakeGenerator(ocean.get(), p));
    const Vector3 across = w.Forward().Cross(w.Up());
    WakeManager* manager = ocean->GetWakeManager();
    double t = 2.0;
    ocean->UpdateSimulation(t);
    for (auto _ : state) {
        t += 1.0 / 30.0;
        for (int i = 0; i < 100; ++i)
            ships[size_t(i)]->Update(w.SeaPoint() + w.Forward() * (20.0 + 3.0 * i) +
                                         across * (10.0 * (t - 2.0) - 50.0),
                                     across, 10.0, t);
        w.Clear(0, 0, 0, 1);
        manager->Update(t, w.Camera());
        manager->UpdateAndDrawSprays(t, nullptr, w.Camera());
        manager->PostDrawConcurrent();
        glFinish();
    }
    ships.clear();
}

BENCHMARK(BM_ParticleDrawFloor)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDraw)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleStartFloor)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleStart)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SprayEmission)->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMicrosecond);

class Reporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        std::printf("\nDrawing 60,000 particle vertices (us; arg 0 one draw per system, 1 "
                    "batched), against one system of the same vertices:");
        PrintRatios("batched", "1000 systems", "BM_ParticleDraw", "one system",
                    "BM_ParticleDrawFloor");
        std::printf("\nStarting them (us), against starting one system of the same size:");
        PrintRatios("batched", "1000 systems", "BM_ParticleStart", "one system",
                    "BM_ParticleStartFloor");
        const Run* with = nullptr;
        const Run* without = nullptr;
        for (const std::string& name : Names()) {
            const ZelmarBench::RunName n(name);
            if (n.family != "BM_SprayEmission") continue;
            (n.args == "1" ? with : without) = Find(name);
        }
        if (with && without)
            std::printf("\n100 ships per frame (us): with spray %.1f, without (floor) %.1f, "
                        "ratio %.2f\n",
                        with->GetAdjustedRealTime(), without->GetAdjustedRealTime(),
                        with->GetAdjustedRealTime() / without->GetAdjustedRealTime());
    }
};

} // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
