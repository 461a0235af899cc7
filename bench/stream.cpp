// What a stream costs over issuing the same GL calls directly (the floor): the immediate
// stream, and a deferred stream recorded and then executed, for frames of 2,048 and
// 20,000 operations. Needs an X display with GLX (DISPLAY; xvfb-run works).

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Utils.h"

namespace {

using namespace Zelmar;

// A 4.5 core context on a small pbuffer, current on the main thread.
bool OpenContext(std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return error = "cannot open the X display (set DISPLAY or use xvfb-run)", false;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) return error = "no GLX configuration with pbuffers", false;
    const GLXFBConfig config = configs[0];
    XFree(configs);
    auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const int version[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                           GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    GLXContext context = create ? create(display, config, nullptr, True, version) : nullptr;
    const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    GLXPbuffer pbuffer = context ? glXCreatePbuffer(display, config, size) : 0;
    if (!context || !pbuffer || !glXMakeContextCurrent(display, pbuffer, pbuffer, context))
        return error = "cannot create and make current a 4.5 core context", false;
    return true;
}

// The GL objects a frame's operations touch.
struct Scene {
    GLuint program = 0, buffer = 0, ubo = 0;
    GLint vec4Location = -1, matrixLocation = -1;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float data[4] = {1, 2, 3, 4};
};

GLuint Compile(GLenum type, const char* text) {
    GLuint shader = Zelmar::glCreateShader(type);
    Zelmar::glShaderSource(shader, 1, &text, nullptr);
    Zelmar::glCompileShader(shader);
    return shader;
}

Scene MakeScene() {
    Scene s;
    s.program = Zelmar::glCreateProgram();
    Zelmar::glAttachShader(s.program, Compile(GL_VERTEX_SHADER,
        "#version 450 core\nuniform vec4 v; uniform mat4 m;\nvoid main() { gl_Position = m * v; }\n"));
    Zelmar::glAttachShader(s.program, Compile(GL_FRAGMENT_SHADER,
        "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"));
    Zelmar::glLinkProgram(s.program);
    s.vec4Location = Zelmar::glGetUniformLocation(s.program, "v");
    s.matrixLocation = Zelmar::glGetUniformLocation(s.program, "m");
    Zelmar::glGenBuffers(1, &s.buffer);
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    Zelmar::glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
    Zelmar::glGenBuffers(1, &s.ubo);
    Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, s.ubo);
    Zelmar::glBufferData(GL_UNIFORM_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
    Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
    return s;
}

// The mix of a drawing frame's calls, eight per round: program, uniforms, buffers, state.
constexpr int kMix = 8;

void IssueDirect(const Scene& s, int operations) {
    for (int i = 0; i < operations; i += kMix) {
        Zelmar::glUseProgram(s.program);
        Zelmar::glProgramUniform4f(s.program, s.vec4Location, 1.0f, 2.0f, 3.0f, float(i));
        Zelmar::glUniformMatrix4fv(s.matrixLocation, 1, GL_FALSE, s.matrix);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        Zelmar::glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof s.data, s.data);
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.ubo);
        ::glEnable(GL_BLEND);
        ::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void IssueOn(Stream* stream, const Scene& s, int operations) {
    for (int i = 0; i < operations; i += kMix) {
        stream->glUseProgram(s.program);
        stream->glProgramUniform4f(s.program, s.vec4Location, 1.0f, 2.0f, 3.0f, float(i));
        stream->glUniformMatrix4fv(s.matrixLocation, 1, GL_FALSE, s.matrix);
        stream->glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
        stream->glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof s.data, s.data);
        stream->glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.ubo);
        stream->glEnable(GL_BLEND);
        stream->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

struct Fixture {
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<Environment> environment;
    Scene scene;
    bool ok = false;
    std::string error;

    static Fixture& Get() {
        static Fixture f;
        return f;
    }

private:
    Fixture() {
        if (!OpenContext(error)) return;
        Utils::SetDebugMsgCB([](const char*) {});
        loader = std::make_unique<ResourceLoader>(ZELMAR_RESOURCES_DIR);
        environment = std::make_unique<Environment>();
        if (environment->Initialize(FLAT_Z_UP, OPENGL_BINDLESS, loader.get(), nullptr, false) !=
            INIT_OK) {
            error = "Environment::Initialize failed for OPENGL_BINDLESS";
            return;
        }
        scene = MakeScene();
        ok = true;
    }
};

void BM_Direct(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    if (!f.ok) return state.SkipWithError(f.error.c_str());
    const int n = int(state.range(0));
    for (auto _ : state) IssueDirect(f.scene, n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Immediate(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    if (!f.ok) return state.SkipWithError(f.error.c_str());
    const int n = int(state.range(0));
    Stream* stream = f.environment->GetOpenGLDevice()->GetImmediateContext();
    for (auto _ : state) IssueOn(stream, f.scene, n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DeferredRecordAndExecute(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    if (!f.ok) return state.SkipWithError(f.error.c_str());
    const int n = int(state.range(0));
    Stream* stream = f.environment->CreateOpenGLStream();
    IssueOn(stream, f.scene, n);  // grow the store once, as a first frame would
    stream->reset();
    for (auto _ : state) {
        IssueOn(stream, f.scene, n);
        stream->execute();
        stream->reset();
    }
    state.SetItemsProcessed(state.iterations() * n);
    f.environment->DestroyOpenGLStream(stream);
}

void BM_DeferredRecordOnly(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    if (!f.ok) return state.SkipWithError(f.error.c_str());
    const int n = int(state.range(0));
    Stream* stream = f.environment->CreateOpenGLStream();
    IssueOn(stream, f.scene, n);
    stream->reset();
    for (auto _ : state) {
        IssueOn(stream, f.scene, n);
        stream->reset();
    }
    state.SetItemsProcessed(state.iterations() * n);
    f.environment->DestroyOpenGLStream(stream);
}

BENCHMARK(BM_Direct)->Arg(2048)->Arg(20000);
BENCHMARK(BM_Immediate)->Arg(2048)->Arg(20000);
BENCHMARK(BM_DeferredRecordAndExecute)->Arg(2048)->Arg(20000);
BENCHMARK(BM_DeferredRecordOnly)->Arg(2048)->Arg(20000);

// Prints the usual table, then each stream's time as a multiple of the direct calls'.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        std::printf("\nRatio to the same GL calls issued directly (the floor):\n");
        for (const char* n : {"2048", "20000"}) {
            const Run* floor = Find(std::string("BM_Direct/") + n);
            if (!floor || floor->GetAdjustedRealTime() <= 0) continue;
            for (const char* kind :
                 {"BM_Immediate", "BM_DeferredRecordAndExecute", "BM_DeferredRecordOnly"}) {
                if (const Run* t = Find(std::string(kind) + "/" + n))
                    std::printf("  %-30s %6s operations: %.2fx\n", kind + 3, n,
                                t->GetAdjustedRealTime() / floor->GetAdjustedRealTime());
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
