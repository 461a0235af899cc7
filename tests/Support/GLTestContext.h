#pragma once
// A real OpenGL context for tests, opened on the X display of the run (xvfb-run in CI)
// with glXCreateContextAttribsARB. A test that cannot get one must fail, not skip.
//
// Link: add `target_link_libraries(${ZELMAR_TEST_TARGET} PRIVATE zelmar_test_support)`
// in a tests/<Subsystem>/*.cmake fragment and include "Support/GLTestContext.h".

#include <memory>
#include <string>

#include "Conventions.h"

namespace ZelmarTest {

class GLTestContext {
public:
    enum class Profile {
        Compatibility,  // for OPENGL_LEGACY
        Core32,         // 3.2 core or later, for OPENGL_CORE_1..3
        Core45          // 4.5 core, for OPENGL_BINDLESS
    };
    static Profile ProfileFor(Zelmar::Renderer renderer);
    static const char* ProfileName(Profile profile);

    /// A new context with its own small off-screen drawable; null with `error` set when
    /// the display or the context cannot be had.
    static std::unique_ptr<GLTestContext> Create(Profile profile, std::string& error);
    /// The process's shared context of that profile, created on first use and made
    /// current on the calling thread; null with `error` set on failure.
    static GLTestContext* Shared(Profile profile, std::string& error);

    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    /// Makes this context current on the calling thread.
    bool MakeCurrent() const;
    /// Leaves the calling thread without a current context.
    void ReleaseCurrent() const;
    /// The GLX context handle (what glXGetCurrentContext returns while current).
    const void* Handle() const;
    Profile GetProfile() const { return profile; }

private:
    struct Impl;
    GLTestContext(Profile profile, std::unique_ptr<Impl> impl);
    Profile profile;
    std::unique_ptr<Impl> impl;
};

/// A GL entry point for the tests' own read-backs (functions the library does not load).
void* GetGLProc(const char* name);
template <class T>
T GLProc(const char* name) {
    return reinterpret_cast<T>(GetGLProc(name));
}

/// The current context's version and profile, e.g. "4.5 core" or "4.5 compatibility".
std::string DescribeCurrentContext();

/// Pops every pending GL error and returns the first (GL_NO_ERROR = 0 when clean).
unsigned int TakeGLError();

} // namespace ZelmarTest
