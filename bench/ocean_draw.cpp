// What drawing the sea costs the application's thread: Ocean::Draw at quality 0 and 1 into
// a 1280x720 framebuffer, through the immediate stream and recorded into a deferred one
// (then played), beside the floor: the same grid buffers drawn with a one-texture program.
// Each run reports the calling thread's CPU time per draw (cpu_us, without the GPU wait)
// and the wall time with glFinish (the benchmark's time). The simulation is advanced
// outside the timed part, as an application that calls UpdateSimulation itself does.
// Needs an X display with GLX (xvfb-run works).

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/OpenGLStream.h"
#include "Environment.h"
#include "Ocean.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Surface/ProjectedGridOpenGL.h"
#include "Utils.h"

namespace {

using namespace Zelmar;

double ThreadCPUSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GLuint Compile(GLenum type, const char* text) {
    GLuint shader = Zelmar::glCreateShader(type);
    Zelmar::glShaderSource(shader, 1, &text, nullptr);
    Zelmar::glCompileShader(shader);
    return shader;
}

// The floor's program: the grid's [-1, 1]² vertices straight to the screen, one texture.
struct FloorProgram {
    GLuint program = 0, texture = 0, vao = 0;
    GLint vertex = -1;

    void Build() {
        program = Zelmar::glCreateProgram();
        Zelmar::glAttachShader(program, Compile(GL_VERTEX_SHADER,
            "#version 330 core\nin vec2 vertex; out vec2 uv;\n"
            "void main() { uv = vertex * 0.5 + 0.5; gl_Position = vec4(vertex, 0.5, 1.0); }\n"));
        Zelmar::glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
            "#version 330 core\nin vec2 uv; uniform sampler2D map; out vec4 color;\n"
            "void main() { color = texture(map, uv); }\n"));
        Zelmar::glLinkProgram(program);
        vertex = Zelmar::glGetAttribLocation(program, "vertex");
        const unsigned char texels[16] = {20, 60, 90, 255, 30, 80, 110, 255,
                                          25, 70, 100, 255, 40, 90, 120, 255};
        ::glGenTextures(1, &texture);
        ::glBindTexture(GL_TEXTURE_2D, texture);
        ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        Zelmar::glGenVertexArrays(1, &vao);
    }

    void Draw(const ProjectedGridOpenGL& grid) const {
        Zelmar::glUseProgram(program);
        Zelmar::glBindVertexArray(vao);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, grid.GetGridVertexBuffer());
        Zelmar::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, grid.GetGridIndexBuffer());
        Zelmar::glVertexAttribPointer(GLuint(vertex), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        Zelmar::glEnableVertexAttribArray(GLuint(vertex));
        ::glActiveTexture(GL_TEXTURE0);
        ::glBindTexture(GL_TEXTURE_2D, texture);
        ::glDrawElements(GL_TRIANGLE_STRIP, grid.GetGridIndexCount(), GL_UNSIGNED_INT, nullptr);
        Zelmar::glBindVertexArray(0);
        Zelmar::glUseProgram(0);
    }
};

struct World {
    ZelmarTest::GLTestWorld world;
    std::unique_ptr<Ocean> oceans[2];
    FloorProgram floor;
    Stream* deferred = nullptr;
    std::string error;
    bool ok = false;

    static World& Get() {
        static World w;
        return w;
    }

private:
    World() {
        Utils::SetDebugMsgCB([](const char*) {});
        if (!world.Open(OPENGL_CORE_1, FLAT_Z_UP, 1280, 720, error)) return;
        world.Env()->SimulateSeaState(5.0, 0.0);
        for (int q = 0; q < 2; ++q) {
            oceans[q].reset(Ocean::Create(world.Env(), JONSWAP, true, false, OceanQuality(q)));
            if (!oceans[q]) {
                error = "Ocean::Create failed at quality " + std::to_string(q);
                return;
            }
        }
        deferred = world.Env()->CreateOpenGLStream();
        floor.Build();
        ok = deferred && floor.program;
        if (!ok) error = "no deferred stream or floor program";
    }
};

// Times one draw: CPU of this thread around `draw`, wall time to the end of glFinish.
template <class Draw>
void Measure(benchmark::State& state, Draw&& draw, double& cpuTotal) {
    const double wall0 = WallSeconds();
    const double cpu0 = ThreadCPUSeconds();
    draw();
    cpuTotal += ThreadCPUSeconds() - cpu0;
    ::glFinish();
    state.SetIterationTime(WallSeconds() - wall0);
}

// The programs are built on the first draw of a (stream, camera); the deferred stream's
// store grows on its first recordings. Neither belongs to a frame's cost.
void WarmUp(World& w, Ocean& ocean, Stream* deferred, double& t) {
    for (int i = 0; i < 3; ++i) {
        t += 1.0 / 60.0;
        ocean.UpdateSimulation(t);
        if (deferred) {
            ocean.DrawConcurrent(t, true, true, true, deferred);
            ocean.PostDrawConcurrent();
            w.world.Env()->ExecuteOpenGLStream(deferred);
            w.world.Env()->ResetOpenGLStream(deferred);
        } else {
            ocean.Draw(t);
        }
    }
    ::glFinish();
}

void Report(benchmark::State& state, double cpuTotal) {
    state.counters["cpu_us"] = benchmark::Counter(1e6 * cpuTotal / double(state.iterations()));
}

void BM_Floor(benchmark::State& state) {
    World& w = World::Get();
    if (!w.ok) return state.SkipWithError(w.error.c_str());
    const auto* grid =
        static_cast<const ProjectedGridOpenGL*>(w.oceans[state.range(0)]->GetProjectedGrid());
    double cpu = 0;
    for (auto _ : state) {
        w.world.Clear(0.4f, 0.6f, 0.9f, 1.0f);
        Measure(state, [&] { w.floor.Draw(*grid); }, cpu);
    }
    Report(state, cpu);
}

void BM_OceanDraw(benchmark::State& state) {
    World& w = World::Get();
    if (!w.ok) return state.SkipWithError(w.error.c_str());
    Ocean& ocean = *w.oceans[state.range(0)];
    double t = 0, cpu = 0;
    WarmUp(w, ocean, nullptr, t);
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ocean.UpdateSimulation(t);
        w.world.Clear(0.4f, 0.6f, 0.9f, 1.0f);
        Measure(state, [&] { ocean.Draw(t); }, cpu);
    }
    Report(state, cpu);
}

// Recording is what the application's thread pays (cpu_us); the wall time holds the
// recording, the play on the GL thread and glFinish.
void BM_OceanDrawDeferred(benchmark::State& state) {
    World& w = World::Get();
    if (!w.ok) return state.SkipWithError(w.error.c_str());
    Ocean& ocean = *w.oceans[state.range(0)];
    double t = 0, cpu = 0;
    WarmUp(w, ocean, w.deferred, t);
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ocean.UpdateSimulation(t);
        w.world.Clear(0.4f, 0.6f, 0.9f, 1.0f);
        const double wall0 = WallSeconds();
        const double cpu0 = ThreadCPUSeconds();
        ocean.DrawConcurrent(t, true, true, true, w.deferred);
        ocean.PostDrawConcurrent();
        cpu += ThreadCPUSeconds() - cpu0;
        w.world.Env()->ExecuteOpenGLStream(w.deferred);
        ::glFinish();
        state.SetIterationTime(WallSeconds() - wall0);
        w.world.Env()->ResetOpenGLStream(w.deferred);
    }
    Report(state, cpu);
}

// A software rasteriser takes a large part of a second for a 1280x720 sea: a few frames
// each are enough for the ratios.
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->UseManualTime()->Iterations(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OceanDraw)->Arg(0)->Arg(1)->UseManualTime()->Iterations(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OceanDrawDeferred)->Arg(0)->Arg(1)->UseManualTime()->Iterations(8)->Unit(benchmark::kMicrosecond);

class Reporter : public ZelmarBench::FloorReporter {
    const Run* FindRun(const char* family, const char* args) const {
        for (const std::string& name : Names()) {
            const ZelmarBench::RunName n(name);
            if (n.family == family && n.args == args) return Find(name);
        }
        return nullptr;
    }

    void PrintFloors() override {
        std::printf("\nWall time per draw with glFinish (us), against the one-texture floor:");
        PrintRatios("quality", "Ocean::Draw", "BM_OceanDraw", "floor", "BM_Floor");
        std::printf("\nDeferred: record, play and glFinish (us), against the floor:");
        PrintRatios("quality", "deferred", "BM_OceanDrawDeferred", "floor", "BM_Floor");
        std::printf("\nCalling thread's CPU per draw (us):\n%-12s %12s %12s %12s %12s\n",
                    "quality", "Draw", "recording", "floor", "Draw/floor");
        for (const char* q : {"0", "1"}) {
            const Run* d = FindRun("BM_OceanDraw", q);
            const Run* r = FindRun("BM_OceanDrawDeferred", q);
            const Run* f = FindRun("BM_Floor", q);
            if (!d || !r || !f) continue;
            const double dc = d->counters.at("cpu_us"), rc = r->counters.at("cpu_us"),
                         fc = f->counters.at("cpu_us");
            std::printf("%-12s %12.1f %12.1f %12.1f %12.2f\n", q, dc, rc, fc, dc / fc);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
