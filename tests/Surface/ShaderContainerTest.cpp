// A family's shader container: what it links (the user and application shaders in both
// programs), what it names, what it refuses to hand out, and that it leaves no object
// behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/ShaderContainerGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

const char* const kVertex =
    "in vec3 vertex;\n"
    "vec4 appTransform(vec4 v);\n"
    "vec4 userVertex(vec4 v);\n"
    "void main() { gl_Position = userVertex(appTransform(vec4(vertex, 1.0))); }\n";
const char* const kFragment =
    "out vec4 color;\n"
    "vec4 userColor(vec4 c);\n"
    "void main() { color = userColor(vec4(1.0)); }\n";
const char* const kUserVertex = "vec4 userVertex(vec4 v) { return v; }\n";
const char* const kUserFragment = "vec4 userColor(vec4 c) { return c * 0.5; }\n";
const char* const kApplication = "vec4 appTransform(vec4 v) { return v * 2.0; }\n";

unsigned int Compile(bool vertex, const char* source) {
    return OpenGLUtils::CreateAndCompileShader(vertex, "#version 150\n", "", source, "test");
}

// Counts program creation and deletion while passing the calls on.
struct ProgramCalls {
    static PFNGLCREATEPROGRAMPROC realCreate;
    static PFNGLDELETEPROGRAMPROC realDelete;
    static int created, deleted;
    static GLuint APIENTRY Create() {
        ++created;
        return realCreate();
    }
    static void APIENTRY Delete(GLuint p) {
        ++deleted;
        realDelete(p);
    }
};
PFNGLCREATEPROGRAMPROC ProgramCalls::realCreate = nullptr;
PFNGLDELETEPROGRAMPROC ProgramCalls::realDelete = nullptr;
int ProgramCalls::created = 0, ProgramCalls::deleted = 0;

class ShaderContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 4, 4, error)) << error;
        ProgramCalls::realCreate = Zelmar::glCreateProgram;
        ProgramCalls::realDelete = Zelmar::glDeleteProgram;
        ProgramCalls::created = ProgramCalls::deleted = 0;
        Zelmar::glCreateProgram = &ProgramCalls::Create;
        Zelmar::glDeleteProgram = &ProgramCalls::Delete;
    }
    void TearDown() override {
        Zelmar::glCreateProgram = ProgramCalls::realCreate;
        Zelmar::glDeleteProgram = ProgramCalls::realDelete;
        EXPECT_EQ(TakeGLError(), 0u);
    }

    static std::string Label(GLenum identifier, unsigned int name) {
        char text[128] = {};
        GLsizei length = 0;
        Zelmar::glGetObjectLabel(identifier, name, sizeof text, &length, text);
        return std::string(text, static_cast<size_t>(length));
    }

    GLTestWorld world;
};

TEST_F(ShaderContainerTest, UserAndApplicationShadersServeBothProgramsAndAllGoAway) {
    const unsigned int application = Compile(true, kApplication);
    const unsigned int vs = Compile(true, kVertex), fs = Compile(false, kFragment);
    const unsigned int patchVs = Compile(true, kVertex), patchFs = Compile(false, kFragment);
    const unsigned int userVs = Compile(true, kUserVertex), userFs = Compile(false, kUserFragment);
    for (unsigned int s : {application, vs, fs, patchVs, patchFs, userVs, userFs}) ASSERT_NE(s, 0u);

    unsigned int program = 0, patchProgram = 0;
    {
        MessageCapture messages;
        ShaderContainerGL container(vs, fs, patchVs, patchFs, userFs, userVs, {application},
                                    false, "");
        program = container.GetProgram();
        patchProgram = container.GetPatchProgram();
        // Each program links only when the user and the application functions are in it.
        EXPECT_NE(program, 0u);
        EXPECT_NE(patchProgram, 0u);
        EXPECT_TRUE(messages.Get().empty()) << messages.Get().front();
        EXPECT_EQ(container.GetUserVertexShader(), userVs);
        EXPECT_EQ(container.GetUserFragmentShader(), userFs);
    }
    for (unsigned int s : {vs, fs, patchVs, patchFs, userVs, userFs})
        EXPECT_FALSE(Zelmar::glIsShader(s)) << "shader " << s << " outlived its container";
    EXPECT_EQ(ProgramCalls::deleted, 2);
    EXPECT_TRUE(Zelmar::glIsShader(application)) << "the application's shader is its own";
    Zelmar::glDeleteShader(application);
}

TEST_F(ShaderContainerTest, LabelsFollowThePrefixWhenAsked) {
    const unsigned int vs = Compile(true, kVertex), fs = Compile(false, kFragment);
    const unsigned int patchVs = Compile(true, kVertex), patchFs = Compile(false, kFragment);
    const unsigned int userVs = Compile(true, kUserVertex), userFs = Compile(false, kUserFragment);
    const unsigned int application = Compile(true, kApplication);
    ShaderContainerGL named(vs, fs, patchVs, patchFs, userFs, userVs, {application}, true,
                            "ProjectedGridOpenGL::");
    const struct {
        GLenum identifier;
        unsigned int name;
        const char* label;
    } cases[] = {
        {GL_SHADER, vs, "ProjectedGridOpenGL::Vertex Shader"},
        {GL_SHADER, fs, "ProjectedGridOpenGL::Fragment Shader"},
        {GL_SHADER, patchVs, "ProjectedGridOpenGL::Vertex Shader for patch"},
        {GL_SHADER, patchFs, "ProjectedGridOpenGL::Fragment Shader for patch"},
        {GL_SHADER, userVs, "ProjectedGridOpenGL::User Vertex Shader"},
        {GL_SHADER, userFs, "ProjectedGridOpenGL::User Fragment Shader"},
        {GL_PROGRAM, named.GetProgram(), "ProjectedGridOpenGL::program"},
        {GL_PROGRAM, named.GetPatchProgram(), "ProjectedGridOpenGL::program for patch"},
        {GL_SHADER, application, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.name, 0u);
        EXPECT_EQ(Label(c.identifier, c.name), c.label);
    }

    const unsigned int plainVs = Compile(true, kVertex), plainFs = Compile(false, kFragment);
    const unsigned int plainUserVs = Compile(true, kUserVertex);
    const unsigned int plainUserFs = Compile(false, kUserFragment);
    ShaderContainerGL plain(plainVs, plainFs, plainUserFs, plainUserVs, {application}, false,
                            "ProjectedGridOpenGL::");
    EXPECT_EQ(plain.GetPatchProgram(), 0u);
    EXPECT_EQ(Label(GL_SHADER, plainVs), "");
    EXPECT_EQ(Label(GL_PROGRAM, plain.GetProgram()), "");
    Zelmar::glDeleteShader(application);
}

TEST_F(ShaderContainerTest, MissingShaderOrFailedLinkGivesNoProgram) {
    MessageCapture messages;
    {
        // No fragment shader: nothing is linked, not even tried.
        ShaderContainerGL container(Compile(true, kVertex), 0, Compile(false, kUserFragment),
                                    Compile(true, kUserVertex), {}, false, "");
        EXPECT_EQ(container.GetProgram(), 0u);
        EXPECT_EQ(ProgramCalls::created, 0);
    }
    EXPECT_TRUE(messages.Get().empty());
    {
        // Without the application's shader the vertex shader's call resolves nowhere.
        ShaderContainerGL container(Compile(true, kVertex), Compile(false, kFragment),
                                    Compile(false, kUserFragment), Compile(true, kUserVertex),
                                    {}, false, "");
        EXPECT_EQ(container.GetProgram(), 0u) << "a program that failed to link was kept";
        EXPECT_EQ(ProgramCalls::created, 1);
        EXPECT_EQ(ProgramCalls::deleted, 1) << "the failed program was left behind";
    }
    ASSERT_EQ(messages.Get().size(), 2u);
    EXPECT_EQ(messages.Get()[0], "Failed to link shader program for OpenGL.");
    EXPECT_FALSE(messages.Get()[1].empty());
}

} // namespace
} // namespace ZelmarTest
