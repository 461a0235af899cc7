#pragma once
// Fixtures of the device tests: a real GL context of the renderer's profile with an
// environment initialised on it, small GL programs, and the read-back entry points the
// library does not load itself.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Core/CoreTestSupport.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLStream.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"

namespace ZelmarTest {

/// Read-backs for the tests (loaded once a context is current).
struct ReadBack {
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = nullptr;
    PFNGLGETUNIFORMFVPROC getUniformfv = nullptr;
    PFNGLGETUNIFORMIVPROC getUniformiv = nullptr;
    PFNGLGETUNIFORMDVPROC getUniformdv = nullptr;
    PFNGLISVERTEXARRAYPROC isVertexArray = nullptr;
    PFNGLISBUFFERPROC isBuffer = nullptr;
    PFNGLGETINTEGERI_VPROC getIntegeri_v = nullptr;
    PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv = nullptr;
    PFNGLGETVERTEXATTRIBPOINTERVPROC getVertexAttribPointerv = nullptr;

    static const ReadBack& Get() {
        static const ReadBack r = Load();
        return r;
    }

private:
    static ReadBack Load() {
        ReadBack r;
        r.getBufferSubData = GLProc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
        r.getUniformfv = GLProc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");
        r.getUniformiv = GLProc<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
        r.getUniformdv = GLProc<PFNGLGETUNIFORMDVPROC>("glGetUniformdv");
        r.isVertexArray = GLProc<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
        r.isBuffer = GLProc<PFNGLISBUFFERPROC>("glIsBuffer");
        r.getIntegeri_v = GLProc<PFNGLGETINTEGERI_VPROC>("glGetIntegeri_v");
        r.getVertexAttribiv = GLProc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
        r.getVertexAttribPointerv =
            GLProc<PFNGLGETVERTEXATTRIBPOINTERVPROC>("glGetVertexAttribPointerv");
        return r;
    }
};

/// Compiles and links a program through the library's entry points; 0 with `log` set on
/// failure.
inline unsigned int BuildProgram(const char* vertex, const char* fragment, std::string& log) {
    using namespace Zelmar;
    auto compile = [&](GLenum type, const char* text) -> GLuint {
        GLuint shader = Zelmar::glCreateShader(type);
        Zelmar::glShaderSource(shader, 1, &text, nullptr);
        Zelmar::glCompileShader(shader);
        GLint ok = 0;
        Zelmar::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            Zelmar::glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
            log += buffer;
            Zelmar::glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) return 0;
    const GLuint program = Zelmar::glCreateProgram();
    Zelmar::glAttachShader(program, vs);
    Zelmar::glAttachShader(program, fs);
    Zelmar::glLinkProgram(program);
    Zelmar::glDeleteShader(vs);
    Zelmar::glDeleteShader(fs);
    GLint ok = 0;
    Zelmar::glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        Zelmar::glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
        log += buffer;
        Zelmar::glDeleteProgram(program);
        return 0;
    }
    return program;
}

/// Puts a test double into one entry point of the library's table for the scope.
template <class T>
class ScopedEntryPoint {
public:
    ScopedEntryPoint(T& slot, T fake) : slot(slot), saved(slot) { slot = fake; }
    ~ScopedEntryPoint() { slot = saved; }
    ScopedEntryPoint(const ScopedEntryPoint&) = delete;
    ScopedEntryPoint& operator=(const ScopedEntryPoint&) = delete;

private:
    T& slot;
    T saved;
};

/// Runs `script` on a thread of its own (which has no GL context) and waits for it.
inline void OnOtherThread(const std::function<void()>& script) {
    std::thread worker(script);
    worker.join();
}

/// A shared GL context of the renderer's profile, current on the test thread, and an
/// environment initialised for that renderer on it.
class DeviceTest : public ::testing::Test {
protected:
    /// Opens the renderer's context and environment (closing any earlier one first).
    /// With `quiet` the initialisation messages are swallowed; otherwise they reach
    /// whatever capture the test holds.
    void Open(Zelmar::Renderer r, bool quiet = true) {
        Close();
        renderer = r;
        std::string error;
        context = GLTestContext::Shared(GLTestContext::ProfileFor(r), error);
        ASSERT_NE(context, nullptr) << "no GL context: " << error;
        TakeGLError();
        loader = std::make_unique<Zelmar::ResourceLoader>(ZELMAR_RESOURCES_DIR);
        env = std::make_unique<Zelmar::Environment>();
        std::unique_ptr<MessageCapture> capture;
        if (quiet) capture = std::make_unique<MessageCapture>();
        ASSERT_EQ(env->Initialize(Zelmar::FLAT_Z_UP, r, loader.get(), nullptr, false),
                  Zelmar::INIT_OK);
        device = env->GetOpenGLDevice();
        ASSERT_NE(device, nullptr);
        immediate = device->GetImmediateContext();
        ASSERT_NE(immediate, nullptr);
        ASSERT_EQ(TakeGLError(), 0u) << "device initialisation left a GL error";
    }

    /// Deletes the environment (and its device) with its context current.
    void Close() {
        if (!context) return;
        context->MakeCurrent();
        env.reset();
        loader.reset();
        device = nullptr;
        immediate = nullptr;
        EXPECT_EQ(TakeGLError(), 0u) << "GL error left behind";
    }

    void TearDown() override { Close(); }

    Zelmar::Renderer renderer = Zelmar::OPENGL_BINDLESS;
    GLTestContext* context = nullptr;
    std::unique_ptr<Zelmar::ResourceLoader> loader;
    std::unique_ptr<Zelmar::Environment> env;
    Zelmar::OpenGLDevice* device = nullptr;
    Zelmar::Stream* immediate = nullptr;
};

} // namespace ZelmarTest
