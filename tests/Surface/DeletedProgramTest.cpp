// An application may delete its program while it is current (GL keeps it until another is
// bound). A draw binds its own, so the deleted one is gone afterwards: restoring it would be
// an error, and the draw leaves no program bound instead.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

#include "Environment.h"
#include "Ocean.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"

using namespace Zelmar;

namespace ZelmarTest {

TEST(DeletedProgram, ADrawAfterTheApplicationDeletedItsCurrentProgramLeavesNoError) {
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 32, 32, error)) << error;
    world.Env()->SetConfigOption("default-grid-resolution", "64");
    std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false));
    ASSERT_NE(ocean, nullptr);

    // The application's own little program (this test is about GL state, not our shaders).
    auto createShader = GLProc<PFNGLCREATESHADERPROC>("glCreateShader");
    auto shaderSource = GLProc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    auto compileShader = GLProc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    auto createProgram = GLProc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    auto attachShader = GLProc<PFNGLATTACHSHADERPROC>("glAttachShader");
    auto linkProgram = GLProc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    auto useProgram = GLProc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    auto deleteProgram = GLProc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    auto deleteShader = GLProc<PFNGLDELETESHADERPROC>("glDeleteShader");
    const char* vs = "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const char* fs = "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    GLuint shaders[2] = {createShader(GL_VERTEX_SHADER), createShader(GL_FRAGMENT_SHADER)};
    shaderSource(shaders[0], 1, &vs, nullptr);
    shaderSource(shaders[1], 1, &fs, nullptr);
    const GLuint program = createProgram();
    for (GLuint s : shaders) {
        compileShader(s);
        attachShader(program, s);
    }
    linkProgram(program);
    useProgram(program);
    deleteProgram(program);
    for (GLuint s : shaders) deleteShader(s);
    ASSERT_EQ(TakeGLError(), 0u);

    world.Clear(0.3f, 0.5f, 0.8f, 1.0f);
    ocean->Draw(2.0);
    EXPECT_EQ(TakeGLError(), 0u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

} // namespace ZelmarTest
