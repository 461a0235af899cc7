// How a shader's text is put together and compiled: the preamble per renderer and
// capability, define lines under a comma-decimal locale, what a user shader sees, and what
// a broken file reports (through both info-log paths).

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

// Sets the process locale for the scope; the previous one comes back at the end.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous = current ? current : "C";
        ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    bool ok = false;

private:
    std::string previous;
};

std::string ShaderSource(unsigned int shader) {
    GLint length = 0;
    Zelmar::glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) Zelmar::glGetShaderSource(shader, length, nullptr, &text[0]);
    if (!text.empty()) text.pop_back();  // the terminator
    return text;
}

TEST(ShaderAssemblyTest, PreamblePerRendererAndCapabilities) {
    struct Case {
        int renderer;
        bool ubos, bindless;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, false, "#version 120\n"},
        {0, true, false,
         "#version 120\n#extension GL_ARB_uniform_buffer_object : enable\n#define USE_UBO\n"},
        // Bindless lines belong to renderer 4 alone, even when the record claims them.
        {0, true, true,
         "#version 120\n#extension GL_ARB_uniform_buffer_object : enable\n#define USE_UBO\n"},
        {1, false, false, "#version 150\n#define OPENGL32\n"},
        {2, true, false, "#version 150\n#define OPENGL32\n#define USE_UBO\n"},
        {3, true, true, "#version 150\n#define OPENGL32\n#define USE_UBO\n"},
        {4, false, false, "#version 450\n#define OPENGL32\n"},
        {4, true, false, "#version 450\n#define OPENGL32\n#define USE_UBO\n"},
        {4, false, true,
         "#version 450\n#define OPENGL32\n#extension GL_ARB_bindless_texture : require\n"
         "#define BINDLESS_TEXTURES\n"},
        {4, true, true,
         "#version 450\n#define OPENGL32\n#extension GL_ARB_bindless_texture : require\n"
         "#define BINDLESS_TEXTURES\n#define USE_UBO\n"},
    };
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_BINDLESS, FLAT_Z_UP, 4, 4, error)) << error;
    BindlessCapsGL caps = *world.Env()->GetBindlessCaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", ubos " << c.ubos
                                        << ", bindless " << c.bindless);
        caps.useUBOs = c.ubos;
        caps.useBindlessTextures = c.bindless;
        std::string text = "// kept\n";
        OpenGLUtils::SetUpCommonDefines(text, c.renderer, &caps);
        EXPECT_EQ(text, std::string("// kept\n") + c.expected);
    }
    std::string none;
    OpenGLUtils::SetUpCommonDefines(none, 2, nullptr);
    EXPECT_EQ(none, "#version 150\n#define OPENGL32\n");
}

// The environment form on the machine's driver, which offers uniform buffers and no
// bindless textures.
TEST(ShaderAssemblyTest, PreambleOfEachRendererOnTheDriver) {
    const struct {
        Renderer renderer;
        const char* expected;
    } cases[] = {
        {OPENGL_LEGACY,
         "#version 120\n#extension GL_ARB_uniform_buffer_object : enable\n#define USE_UBO\n"},
        {OPENGL_CORE_1, "#version 150\n#define OPENGL32\n#define USE_UBO\n"},
        {OPENGL_BINDLESS, "#version 450\n#define OPENGL32\n#define USE_UBO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(c.renderer, FLAT_Z_UP, 4, 4, error)) << error;
        ASSERT_TRUE(world.Env()->GetBindlessCaps()->useUBOs);
        ASSERT_FALSE(world.Env()->GetBindlessCaps()->useBindlessTextures);
        std::string text;
        OpenGLUtils::SetUpCommonDefines(text, world.Env());
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ShaderAssemblyTest, DefinesAreFormattedInTheCLocaleAndNeverCut) {
    ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok) << "the de_DE.UTF-8 locale is not installed";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    ASSERT_STREQ(probe, "0,500000") << "the locale does not use a decimal comma";

    const std::string longName(300, 'X');
    struct Case {
        std::string format;
        double value;
        bool integer;
        std::string expected;
    };
    const Case cases[] = {
        {"#define DISPLACEMENT_DETAIL_FACTOR %f\n", 0.5, false,
         "#define DISPLACEMENT_DETAIL_FACTOR 0.500000\n"},
        {"#define DEFAULT_DEPTH %.2f\n", 1000.126, false, "#define DEFAULT_DEPTH 1000.13\n"},
        {"#define DEFAULT_DEPTH %.2f\n", -0.004, false, "#define DEFAULT_DEPTH -0.00\n"},
        {"#define MAX_KELVIN_WAKES %d\n", 1234567, true, "#define MAX_KELVIN_WAKES 1234567\n"},
        {"#define NUM_OCTAVES %d\n", -3, true, "#define NUM_OCTAVES -3\n"},
        {"#define " + longName + " %f\n", 2.25, false, "#define " + longName + " 2.250000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.substr(0, 40));
        const std::string text =
            c.integer ? OpenGLUtils::FormatDefine(c.format.c_str(), static_cast<int>(c.value))
                      : OpenGLUtils::FormatDefine(c.format.c_str(), c.value);
        EXPECT_EQ(text, c.expected);
    }
    // The process locale is left as it was.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");
}

// A resources folder of small shader files, served through the environment's loader.
class ShaderFilesTest : public ::testing::Test {
protected:
    void Open(Renderer renderer) {
        std::string error;
        ASSERT_TRUE(world.Open(renderer, FLAT_Z_UP, 4, 4, error)) << error;
        files.Write("vert.glsl",
                    "#ifdef OPENGL32\nin vec3 vertex;\n#else\nattribute vec3 vertex;\n#endif\n"
                    "void main() { gl_Position = vec4(vertex * SCALE, 1.0); }\n");
        files.Write("common.glsl", "#define SCALE 0.5\n");
        files.Write("user-vert.glsl", "vec4 userVertex(vec4 v) { return v; }\n");
        files.Write("user-frag.glsl", "vec4 userColor(vec4 c) { return c; }\n");
        files.Write("broken.glsl", "void main() { this is not glsl; }\n");
        loader = std::make_unique<ResourceLoader>(files.Path().c_str());
        world.Env()->SetResourceLoader(loader.get());
        world.Env()->SetUserDefinedVertString("#define APP_VERTEX 1\n");
        world.Env()->SetUserDefinedFragString("#define APP_FRAGMENT 1\n");
    }
    void TearDown() override {
        if (world.Env()) world.Env()->SetResourceLoader(world.Loader());
    }

    GLTestWorld world;
    TempDir files;
    std::unique_ptr<ResourceLoader> loader;
};

TEST_F(ShaderFilesTest, UserShadersGetTheUserStringAndTheCommonIncludeOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    const std::string preamble = "#version 150\n#define OPENGL32\n#define USE_UBO\n";
    const std::string family = "#define FAMILY_LINE\n";
    const std::string common = "#define SCALE 0.5\n";
    const std::string file =
        "#ifdef OPENGL32\nin vec3 vertex;\n#else\nattribute vec3 vertex;\n#endif\n"
        "void main() { gl_Position = vec4(vertex * SCALE, 1.0); }\n";
    const std::string userFile = "vec4 userVertex(vec4 v) { return v; }\n";
    const std::string userFragFile = "vec4 userColor(vec4 c) { return c; }\n";
    struct Case {
        const char* fileName;
        bool vertex, user;
        const char* uniformsInUserShaders;  // the setting
        std::string expected;
    };
    const Case cases[] = {
        // A library shader never sees the application's strings.
        {"vert.glsl", true, false, "no", preamble + family + common + file},
        {"vert.glsl", true, false, "yes", preamble + family + common + file},
        {"user-vert.glsl", true, true, "no",
         preamble + family + "#define APP_VERTEX 1\n" + userFile},
        {"user-vert.glsl", true, true, "yes",
         preamble + family + common + "#define APP_VERTEX 1\n" + userFile},
        {"user-frag.glsl", false, true, "no",
         preamble + family + "#define APP_FRAGMENT 1\n" + userFragFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileName << ", user " << c.user << ", setting "
                                        << c.uniformsInUserShaders);
        Configuration::Set("gl-uniforms-available-in-usershaders", c.uniformsInUserShaders);
        const unsigned int shader = OpenGLUtils::LoadShader(
            world.Env(), c.fileName, c.vertex, c.user, "common.glsl", family);
        ASSERT_NE(shader, 0u);
        EXPECT_EQ(ShaderSource(shader), c.expected);
        Zelmar::glDeleteShader(shader);
    }
}

TEST_F(ShaderFilesTest, MissingFilesGiveNoShaderAndNoMessage) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    MessageCapture messages;
    EXPECT_EQ(OpenGLUtils::LoadShader(world.Env(), "vert.glsl", true, false, "nothing.glsl", ""),
              0u);
    EXPECT_EQ(OpenGLUtils::LoadShader(nullptr, "vert.glsl", true, false, "common.glsl", ""), 0u);
    for (const std::string& m : messages.Get())
        EXPECT_EQ(m.find("GLSL"), std::string::npos) << m;
    // The loader's own report of the missing file is all there is.
    messages.Clear();
    EXPECT_EQ(OpenGLUtils::LoadShader(world.Env(), "nothing.glsl", true, false, "common.glsl", ""),
              0u);
    for (const std::string& m : messages.Get())
        EXPECT_EQ(m.find("GLSL"), std::string::npos) << m;
}

// Which info-log query ran: the ARB object query, or the shader / program ones.
struct LogCalls {
    static PFNGLGETINFOLOGARBPROC realArb;
    static PFNGLGETSHADERINFOLOGPROC realShader;
    static PFNGLGETPROGRAMINFOLOGPROC realProgram;
    static int arb, shader, program;
    static void APIENTRY Arb(GLhandleARB o, GLsizei n, GLsizei* l, GLcharARB* t) {
        ++arb;
        realArb(o, n, l, t);
    }
    static void APIENTRY Shader(GLuint o, GLsizei n, GLsizei* l, GLchar* t) {
        ++shader;
        realShader(o, n, l, t);
    }
    static void APIENTRY Program(GLuint o, GLsizei n, GLsizei* l, GLchar* t) {
        ++program;
        realProgram(o, n, l, t);
    }
};
PFNGLGETINFOLOGARBPROC LogCalls::realArb = nullptr;
PFNGLGETSHADERINFOLOGPROC LogCalls::realShader = nullptr;
PFNGLGETPROGRAMINFOLOGPROC LogCalls::realProgram = nullptr;
int LogCalls::arb = 0, LogCalls::shader = 0, LogCalls::program = 0;

template <class T>
class Swap {
public:
    Swap(T& slot, T value) : slot(slot), saved(slot) { slot = value; }
    ~Swap() { slot = saved; }

private:
    T& slot;
    T saved;
};

// A broken file reports its title and the compiler's log on every profile, through both
// ways of reading logs: the ARB object query where the driver has it, the shader and
// program queries where it does not (hidden here, as Mesa lists the ARB one everywhere).
TEST_F(ShaderFilesTest, BrokenFileReportsTitleAndCompilerLogOnEveryProfile) {
    const struct {
        Renderer renderer;
        bool arb;
    } cases[] = {{OPENGL_LEGACY, true},  {OPENGL_LEGACY, false}, {OPENGL_CORE_1, true},
                 {OPENGL_CORE_1, false}, {OPENGL_BINDLESS, true}, {OPENGL_BINDLESS, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", ARB query " << c.arb);
        ASSERT_NO_FATAL_FAILURE(Open(c.renderer));
        ASSERT_TRUE(OpenGLExtensionManager::HasExtension("GL_ARB_shader_objects"));
        LogCalls::realArb = Zelmar::glGetInfoLogARB;
        LogCalls::realShader = Zelmar::glGetShaderInfoLog;
        LogCalls::realProgram = Zelmar::glGetProgramInfoLog;
        LogCalls::arb = LogCalls::shader = LogCalls::program = 0;
        Swap<PFNGLGETINFOLOGARBPROC> arb(Zelmar::glGetInfoLogARB,
                                         c.arb ? &LogCalls::Arb : nullptr);
        Swap<PFNGLGETSHADERINFOLOGPROC> shaderLog(Zelmar::glGetShaderInfoLog, &LogCalls::Shader);
        Swap<PFNGLGETPROGRAMINFOLOGPROC> programLog(Zelmar::glGetProgramInfoLog,
                                                    &LogCalls::Program);

        MessageCapture messages;
        testing::internal::CaptureStdout();
        const unsigned int shader =
            OpenGLUtils::LoadShader(world.Env(), "broken.glsl", false, false, "common.glsl", "");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shader, 0u) << "a shader that failed to compile was handed out";
        ASSERT_EQ(messages.Get().size(), 2u);
        EXPECT_EQ(messages.Get()[0], "GLSL error detected in: broken.glsl");
        EXPECT_NE(messages.Get()[1].find("rror"), std::string::npos) << messages.Get()[1];
        EXPECT_NE(out.find("GLSL error detected in: broken.glsl\n"), std::string::npos) << out;
        EXPECT_EQ(LogCalls::arb, c.arb ? 1 : 0);
        EXPECT_EQ(LogCalls::shader, c.arb ? 0 : 1);
        EXPECT_EQ(TakeGLError(), 0u);

        // A program's log goes the same way: a vertex shader without main links nowhere.
        const unsigned int vs = OpenGLUtils::CreateAndCompileShader(
            true, "", "", "void helper() {}\n", "unused title");
        const unsigned int fs = OpenGLUtils::CreateAndCompileShader(
            false, "", "", "void main() { gl_FragColor = vec4(1.0); }\n", "unused title");
        ASSERT_NE(vs, 0u);
        ASSERT_NE(fs, 0u);
        const GLuint program = Zelmar::glCreateProgram();
        Zelmar::glAttachShader(program, vs);
        Zelmar::glAttachShader(program, fs);
        Zelmar::glLinkProgram(program);
        messages.Clear();
        OpenGLUtils::PrintGLSLInfoLog(program);
        ASSERT_EQ(messages.Get().size(), 1u);
        EXPECT_FALSE(messages.Get()[0].empty());
        EXPECT_EQ(LogCalls::arb, c.arb ? 2 : 0);
        EXPECT_EQ(LogCalls::program, c.arb ? 0 : 1);
        Zelmar::glDeleteProgram(program);
        Zelmar::glDeleteShader(vs);
        Zelmar::glDeleteShader(fs);
        EXPECT_EQ(TakeGLError(), 0u);
        world.Close();
    }
}

TEST_F(ShaderFilesTest, ShaderSourceIsPrintedBetweenRulers) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_LEGACY));
    const unsigned int shader = OpenGLUtils::CreateAndCompileShader(
        true, "#version 120\n", "// user\n", "void main() { gl_Position = vec4(0.0); }",
        "title");
    ASSERT_NE(shader, 0u);
    testing::internal::CaptureStdout();
    OpenGLUtils::PrintShaderSource(shader, "The Title");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string ruler(88, '-');
    EXPECT_EQ(out, ruler + "\n" + ruler + "\nThe Title\n#version 120\n// user\n" +
                       "void main() { gl_Position = vec4(0.0); }\n" + ruler + "\n\n\n");
    Zelmar::glDeleteShader(shader);
}

} // namespace
} // namespace ZelmarTest
