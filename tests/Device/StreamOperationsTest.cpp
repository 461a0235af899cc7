// Every GL operation of a stream, issued once through the immediate stream and once
// recorded on another thread into a deferred stream and played on the GL thread; the
// result is read back from GL both times. Operations that llvmpipe lacks (NV buffer
// addresses, bindless handles) are checked against test doubles in the entry-point table.

#include "DeviceTestSupport.h"

#include <set>
#include <vector>

#include "Device/OpenGLDeferredStream.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

struct OperationCase {
    const char* name;
    std::function<void(Stream*)> issue;
    std::function<void()> check;
};

class StreamOperationsTest : public DeviceTest {
protected:
    // Issues each case both ways, restoring `baseline` first; GL must stay error-free.
    void RunBothWays(const std::vector<OperationCase>& cases, const std::function<void()>& baseline) {
        for (const OperationCase& c : cases) {
            SCOPED_TRACE(c.name);
            baseline();
            c.issue(immediate);
            {
                SCOPED_TRACE("immediate stream");
                c.check();
            }
            EXPECT_EQ(TakeGLError(), 0u);

            baseline();
            OpenGLDeferredStream stream(device);
            OnOtherThread([&] { c.issue(&stream); });
            EXPECT_GT(stream.numCommands(), 0);
            stream.execute();
            {
                SCOPED_TRACE("deferred stream");
                c.check();
            }
            EXPECT_EQ(TakeGLError(), 0u);
        }
        baseline();
    }

    static GLint GetInt(GLenum pname) {
        GLint v = 0;
        ::glGetIntegerv(pname, &v);
        return v;
    }
};

// ---- state, buffers, textures, framebuffers (4.5 core) ---------------------------------

TEST_F(StreamOperationsTest, StateBufferTextureAndFramebufferOperations) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
    const ReadBack& rb = ReadBack::Get();

    GLuint vao = 0, buffer = 0, texture = 0, fbo = 0, target = 0;
    Zelmar::glGenVertexArrays(1, &vao);
    Zelmar::glGenBuffers(1, &buffer);
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
    Zelmar::glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
    ::glGenTextures(1, &texture);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ::glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ::glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ::glGenTextures(1, &target);
    ::glBindTexture(GL_TEXTURE_2D, target);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ::glBindTexture(GL_TEXTURE_2D, 0);
    Zelmar::glGenFramebuffers(1, &fbo);
    Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Zelmar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(Zelmar::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::string log;
    const GLuint program = BuildProgram("#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                        "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", log);
    ASSERT_NE(program, 0u) << log;

    const int uploaded[4] = {11, 22, 33, 44};
    const unsigned char texel[4] = {10, 20, 30, 40};
    unsigned char level0[4 * 4 * 4];
    for (int i = 0; i < 64; ++i) level0[i] = static_cast<unsigned char>(i % 4 == 0 ? 200 : 100);

    auto readBuffer = [&](int* out, int count) {
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        rb.getBufferSubData(GL_ARRAY_BUFFER, 0, count * sizeof(int), out);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    auto attrib = [&](GLuint index, GLenum pname) {
        GLint v = 0;
        rb.getVertexAttribiv(index, pname, &v);
        return v;
    };

    const std::vector<OperationCase> cases = {
        {"glEnable", [](Stream* s) { s->glEnable(GL_CULL_FACE); },
         [] { EXPECT_TRUE(::glIsEnabled(GL_CULL_FACE)); }},
        {"glDisable", [](Stream* s) { s->glEnable(GL_DEPTH_TEST); s->glDisable(GL_DEPTH_TEST); },
         [] { EXPECT_FALSE(::glIsEnabled(GL_DEPTH_TEST)); }},
        {"glBindVertexArray", [&](Stream* s) { s->glBindVertexArray(vao); },
         [&] { EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_BINDING), GLint(vao)); }},
        {"glBindBuffer", [&](Stream* s) { s->glBindBuffer(GL_ARRAY_BUFFER, buffer); },
         [&] { EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), GLint(buffer)); }},
        {"glUseProgram", [&](Stream* s) { s->glUseProgram(program); },
         [&] { EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), GLint(program)); }},
        {"glVertexAttribPointer, glEnableVertexAttribArray, glVertexAttribDivisor",
         [&](Stream* s) {
             s->glBindVertexArray(vao);
             s->glBindBuffer(GL_ARRAY_BUFFER, buffer);
             s->glVertexAttribPointer(3, 2, GL_FLOAT, GL_TRUE, 24, reinterpret_cast<const void*>(8));
             s->glEnableVertexAttribArray(3);
             s->glVertexAttribDivisor(3, 5);
         },
         [&] {
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_TYPE), GLint(GL_FLOAT));
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24);
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_DIVISOR), 5);
             EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), GLint(buffer));
             void* pointer = nullptr;
             rb.getVertexAttribPointerv(3, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
             EXPECT_EQ(pointer, reinterpret_cast<void*>(8));
         }},
        {"glDisableVertexAttribArray",
         [&](Stream* s) {
             s->glBindVertexArray(vao);
             s->glEnableVertexAttribArray(4);
             s->glDisableVertexAttribArray(4);
         },
         [&] { EXPECT_EQ(attrib(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE); }},
        {"glBlendFunc", [](Stream* s) { s->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [] {
             EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GLint(GL_SRC_ALPHA));
             EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GLint(GL_ONE_MINUS_SRC_ALPHA));
         }},
        {"glBlendFuncSeparate",
         [](Stream* s) { s->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA); },
         [] {
             EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GLint(GL_SRC_ALPHA));
             EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GLint(GL_ONE));
             EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GLint(GL_ZERO));
             EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GLint(GL_DST_ALPHA));
         }},
        {"glFrontFace", [](Stream* s) { s->glFrontFace(GL_CW); },
         [] { EXPECT_EQ(GetInt(GL_FRONT_FACE), GLint(GL_CW)); }},
        {"glDepthMask", [](Stream* s) { s->glDepthMask(GL_FALSE); },
         [] { EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE); }},
        {"glColorMask", [](Stream* s) { s->glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] {
             GLboolean m[4] = {};
             ::glGetBooleanv(GL_COLOR_WRITEMASK, m);
             EXPECT_EQ(m[0], GL_TRUE);
             EXPECT_EQ(m[1], GL_FALSE);
             EXPECT_EQ(m[2], GL_TRUE);
             EXPECT_EQ(m[3], GL_FALSE);
         }},
        {"glPolygonMode", [](Stream* s) { s->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] {
             GLint m[2] = {};
             ::glGetIntegerv(GL_POLYGON_MODE, m);
             EXPECT_EQ(m[0], GLint(GL_LINE));
         }},
        {"glActiveTexture, glBindTexture",
         [&](Stream* s) {
             s->glActiveTexture(GL_TEXTURE3);
             s->glBindTexture(GL_TEXTURE_2D, texture);
         },
         [&] {
             EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE3));
             EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), GLint(texture));
         }},
        {"glNamedBufferSubData", [&](Stream* s) { s->glNamedBufferSubData(buffer, 4, 8, uploaded + 1); },
         [&] {
             int v[3] = {};
             readBuffer(v, 3);
             EXPECT_EQ(v[1], 22);
             EXPECT_EQ(v[2], 33);
         }},
        {"glBufferSubData",
         [&](Stream* s) {
             s->glBindBuffer(GL_ARRAY_BUFFER, buffer);
             s->glBufferSubData(GL_ARRAY_BUFFER, 0, 16, uploaded);
         },
         [&] {
             int v[4] = {};
             readBuffer(v, 4);
             EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(uploaded, uploaded + 4));
         }},
        {"glBindBufferBase", [&](Stream* s) { s->glBindBufferBase(GL_UNIFORM_BUFFER, 2, buffer); },
         [&] {
             GLint bound = 0;
             rb.getIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
             EXPECT_EQ(bound, GLint(buffer));
         }},
        {"glTexSubImage2D",
         [&](Stream* s) {
             s->glBindTexture(GL_TEXTURE_2D, texture);
             s->glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
         },
         [&] {
             unsigned char image[4 * 4 * 4] = {};
             ::glBindTexture(GL_TEXTURE_2D, texture);
             ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
             const unsigned char* p = image + (2 * 4 + 1) * 4;
             EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{10, 20, 30, 40}));
         }},
        {"glGenerateMipmap",
         [&](Stream* s) {
             s->glBindTexture(GL_TEXTURE_2D, texture);
             s->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, level0);
             s->glGenerateMipmap(GL_TEXTURE_2D);
         },
         [&] {
             unsigned char smallest[4] = {};
             // llvmpipe may hand back a stale level without it.
             ::glFinish();
             ::glBindTexture(GL_TEXTURE_2D, texture);
             ::glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, smallest);
             EXPECT_EQ(smallest[0], 200);
             EXPECT_EQ(smallest[1], 100);
         }},
        {"glBindFramebuffer, glViewport, glClear",
         [&](Stream* s) {
             s->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
             s->glViewport(0, 0, 2, 2);
             s->glClear(GL_COLOR_BUFFER_BIT);
         },
         [&] {
             EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo));
             GLint vp[4] = {};
             ::glGetIntegerv(GL_VIEWPORT, vp);
             EXPECT_EQ(std::vector<int>(vp, vp + 4), (std::vector<int>{0, 0, 2, 2}));
             unsigned char pixel[4] = {};
             ::glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
             EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{255, 0, 255, 255}));
         }},
    };

    RunBothWays(cases, [&] {
        ::glDisable(GL_CULL_FACE);
        ::glDisable(GL_DEPTH_TEST);
        Zelmar::glBindVertexArray(vao);
        for (GLuint i = 3; i <= 4; ++i) {
            Zelmar::glDisableVertexAttribArray(i);
            Zelmar::glVertexAttribDivisor(i, 0);
            Zelmar::glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        Zelmar::glBindVertexArray(0);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        Zelmar::glUseProgram(0);
        ::glBlendFunc(GL_ONE, GL_ZERO);
        ::glFrontFace(GL_CCW);
        ::glDepthMask(GL_TRUE);
        ::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        ::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        ::glActiveTexture(GL_TEXTURE0);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        const int zeros[16] = {};
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        Zelmar::glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof zeros, zeros);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 2, 0);
        const unsigned char black[64] = {};
        ::glBindTexture(GL_TEXTURE_2D, texture);
        ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, black);
        ::glTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        ::glClearColor(0, 0, 0, 0);
        ::glClear(GL_COLOR_BUFFER_BIT);
        ::glClearColor(1, 0, 1, 1);
        Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ::glViewport(0, 0, 64, 64);
    });

    ::glClearColor(0, 0, 0, 0);
    Zelmar::glDeleteFramebuffers(1, &fbo);
    ::glDeleteTextures(1, &texture);
    ::glDeleteTextures(1, &target);
    Zelmar::glDeleteBuffers(1, &buffer);
    Zelmar::glDeleteVertexArrays(1, &vao);
    Zelmar::glDeleteProgram(program);
}

// The tight upload ignores whatever pixel-unpack state the application has set when the
// call is issued, and leaves that state as it was.
TEST_F(StreamOperationsTest, TightUploadIgnoresAndKeepsTheApplicationsUnpackState) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    GLuint texture = 0, unpack = 0;
    ::glGenTextures(1, &texture);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    ::glBindTexture(GL_TEXTURE_2D, 0);
    Zelmar::glGenBuffers(1, &unpack);
    Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    Zelmar::glBufferData(GL_PIXEL_UNPACK_BUFFER, 256, nullptr, GL_STREAM_DRAW);
    Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // 3 x 2 RGB bytes: rows of 9 bytes, which alignment 4 would pad.
    unsigned char pixels[18];
    for (int i = 0; i < 18; ++i) pixels[i] = static_cast<unsigned char>(10 + i);
    struct AppState {
        GLenum pname;
        GLint value;
    };
    const AppState app[] = {{GL_UNPACK_ROW_LENGTH, 5}, {GL_UNPACK_ALIGNMENT, 8},
                            {GL_UNPACK_SKIP_ROWS, 1}, {GL_UNPACK_SKIP_PIXELS, 2}};
    const std::vector<OperationCase> cases = {
        {"glTexSubImage2DTight",
         [&](Stream* s) {
             s->glBindTexture(GL_TEXTURE_2D, texture);
             s->glTexSubImage2DTight(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels);
             s->glBindTexture(GL_TEXTURE_2D, 0);
         },
         [&] {
             for (const AppState& a : app) EXPECT_EQ(GetInt(a.pname), a.value) << a.pname;
             EXPECT_EQ(GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING), GLint(unpack));
             unsigned char image[18] = {};
             ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
             ::glBindTexture(GL_TEXTURE_2D, texture);
             ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image);
             ::glBindTexture(GL_TEXTURE_2D, 0);
             ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
             EXPECT_EQ(std::vector<int>(image, image + 18), std::vector<int>(pixels, pixels + 18));
         }},
    };
    RunBothWays(cases, [&] {
        ::glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char zeros[18] = {};
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        ::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, zeros);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        for (const AppState& a : app) ::glPixelStorei(a.pname, a.value);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    });
    Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    ::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    Zelmar::glDeleteBuffers(1, &unpack);
    ::glDeleteTextures(1, &texture);
}

// ---- uniforms ---------------------------------------------------------------------------

TEST_F(StreamOperationsTest, UniformOperationsSetWhatGLReadsBack) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
    const ReadBack& rb = ReadBack::Get();
    std::string log;
    const GLuint program = BuildProgram(
        "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n",
        "#version 450 core\n"
        "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
        "uniform double d1; uniform dvec2 d2; uniform dvec3 d3; uniform dvec4 d4;\n"
        "uniform int i1; uniform mat3 m3; uniform mat4 m4;\n"
        "out vec4 c;\n"
        "void main() {\n"
        "  c = vec4(f1) + vec4(f2, 0, 0) + vec4(f3, 0) + f4 + vec4(float(d1))\n"
        "    + vec4(vec2(d2), 0, 0) + vec4(vec3(d3), 0) + vec4(d4) + vec4(float(i1))\n"
        "    + vec4(m3[0] + m3[1] + m3[2], 0) + m4[0] + m4[1] + m4[2] + m4[3];\n"
        "}\n",
        log);
    ASSERT_NE(program, 0u) << log;
    auto loc = [&](const char* name) { return Zelmar::glGetUniformLocation(program, name); };
    const GLint f1 = loc("f1"), f2 = loc("f2"), f3 = loc("f3"), f4 = loc("f4"), d1 = loc("d1"),
                d2 = loc("d2"), d3 = loc("d3"), d4 = loc("d4"), i1 = loc("i1"), m3 = loc("m3"),
                m4 = loc("m4");
    for (GLint l : {f1, f2, f3, f4, d1, d2, d3, d4, i1, m3, m4}) ASSERT_NE(l, -1);

    auto floats = [&](GLint location, int n) {
        std::vector<float> v(16, 0.0f);
        rb.getUniformfv(program, location, v.data());
        v.resize(n);
        return v;
    };
    auto doubles = [&](GLint location, int n) {
        std::vector<double> v(4, 0.0);
        rb.getUniformdv(program, location, v.data());
        v.resize(n);
        return v;
    };
    using F = std::vector<float>;
    using D = std::vector<double>;
    float m3v[9], m4v[16];
    for (int i = 0; i < 9; ++i) m3v[i] = 0.5f * float(i + 1);
    for (int i = 0; i < 16; ++i) m4v[i] = float(i) - 7.0f;
    F m4t(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m4t[c * 4 + r] = m4v[r * 4 + c];

    // The program forms name the program; the plain forms need it current on the stream.
    const std::vector<OperationCase> cases = {
        {"glProgramUniform1f", [&](Stream* s) { s->glProgramUniform1f(program, f1, 1.5f); },
         [&] { EXPECT_EQ(floats(f1, 1), (F{1.5f})); }},
        {"glProgramUniform2f", [&](Stream* s) { s->glProgramUniform2f(program, f2, 1, 2); },
         [&] { EXPECT_EQ(floats(f2, 2), (F{1, 2})); }},
        {"glProgramUniform3f", [&](Stream* s) { s->glProgramUniform3f(program, f3, 1, 2, 3); },
         [&] { EXPECT_EQ(floats(f3, 3), (F{1, 2, 3})); }},
        {"glProgramUniform4f", [&](Stream* s) { s->glProgramUniform4f(program, f4, 1, 2, 3, 4); },
         [&] { EXPECT_EQ(floats(f4, 4), (F{1, 2, 3, 4})); }},
        {"glProgramUniform1d", [&](Stream* s) { s->glProgramUniform1d(program, d1, 0.1); },
         [&] { EXPECT_EQ(doubles(d1, 1), (D{0.1})); }},
        {"glProgramUniform2d", [&](Stream* s) { s->glProgramUniform2d(program, d2, 0.1, 0.2); },
         [&] { EXPECT_EQ(doubles(d2, 2), (D{0.1, 0.2})); }},
        {"glProgramUniform3d", [&](Stream* s) { s->glProgramUniform3d(program, d3, 0.1, 0.2, 0.3); },
         [&] { EXPECT_EQ(doubles(d3, 3), (D{0.1, 0.2, 0.3})); }},
        {"glProgramUniform4d",
         [&](Stream* s) { s->glProgramUniform4d(program, d4, 0.1, 0.2, 0.3, 0.4); },
         [&] { EXPECT_EQ(doubles(d4, 4), (D{0.1, 0.2, 0.3, 0.4})); }},
        {"glProgramUniform1i", [&](Stream* s) { s->glProgramUniform1i(program, i1, -42); },
         [&] {
             GLint v = 0;
             rb.getUniformiv(program, i1, &v);
             EXPECT_EQ(v, -42);
         }},
        {"glProgramUniformMatrix3fv",
         [&](Stream* s) { s->glProgramUniformMatrix3fv(program, m3, 1, GL_FALSE, m3v); },
         [&] { EXPECT_EQ(floats(m3, 9), F(m3v, m3v + 9)); }},
        {"glProgramUniformMatrix4fv (transposed)",
         [&](Stream* s) { s->glProgramUniformMatrix4fv(program, m4, 1, GL_TRUE, m4v); },
         [&] { EXPECT_EQ(floats(m4, 16), m4t); }},
        {"glUniform1f, glUniform2f, glUniform3f, glUniform4f",
         [&](Stream* s) {
             s->glUseProgram(program);
             s->glUniform1f(f1, -1.5f);
             s->glUniform2f(f2, -1, -2);
             s->glUniform3f(f3, -1, -2, -3);
             s->glUniform4f(f4, -1, -2, -3, -4);
         },
         [&] {
             EXPECT_EQ(floats(f1, 1), (F{-1.5f}));
             EXPECT_EQ(floats(f2, 2), (F{-1, -2}));
             EXPECT_EQ(floats(f3, 3), (F{-1, -2, -3}));
             EXPECT_EQ(floats(f4, 4), (F{-1, -2, -3, -4}));
         }},
        {"glUniform1d, glUniform2d, glUniform3d, glUniform4d",
         [&](Stream* s) {
             s->glUseProgram(program);
             s->glUniform1d(d1, -0.1);
             s->glUniform2d(d2, -0.1, -0.2);
             s->glUniform3d(d3, -0.1, -0.2, -0.3);
             s->glUniform4d(d4, -0.1, -0.2, -0.3, -0.4);
         },
         [&] {
             EXPECT_EQ(doubles(d1, 1), (D{-0.1}));
             EXPECT_EQ(doubles(d2, 2), (D{-0.1, -0.2}));
             EXPECT_EQ(doubles(d3, 3), (D{-0.1, -0.2, -0.3}));
             EXPECT_EQ(doubles(d4, 4), (D{-0.1, -0.2, -0.3, -0.4}));
         }},
        {"glUniform1i, glUniformMatrix3fv, glUniformMatrix4fv",
         [&](Stream* s) {
             s->glUseProgram(program);
             s->glUniform1i(i1, 17);
             s->glUniformMatrix3fv(m3, 1, GL_FALSE, m3v);
             s->glUniformMatrix4fv(m4, 1, GL_FALSE, m4v);
         },
         [&] {
             GLint v = 0;
             rb.getUniformiv(program, i1, &v);
             EXPECT_EQ(v, 17);
             EXPECT_EQ(floats(m3, 9), F(m3v, m3v + 9));
             EXPECT_EQ(floats(m4, 16), F(m4v, m4v + 16));
         }},
    };

    RunBothWays(cases, [&] {
        Zelmar::glUseProgram(program);
        const float zero[16] = {};
        Zelmar::glUniform1f(f1, 0);
        Zelmar::glUniform2f(f2, 0, 0);
        Zelmar::glUniform3f(f3, 0, 0, 0);
        Zelmar::glUniform4f(f4, 0, 0, 0, 0);
        Zelmar::glUniform1d(d1, 0);
        Zelmar::glUniform2d(d2, 0, 0);
        Zelmar::glUniform3d(d3, 0, 0, 0);
        Zelmar::glUniform4d(d4, 0, 0, 0, 0);
        Zelmar::glUniform1i(i1, 0);
        Zelmar::glUniformMatrix3fv(m3, 1, GL_FALSE, zero);
        Zelmar::glUniformMatrix4fv(m4, 1, GL_FALSE, zero);
        Zelmar::glUseProgram(0);
    });
    Zelmar::glDeleteProgram(program);
}

// ---- draws ------------------------------------------------------------------------------

// Sixteen points, one per pixel of a 16 x 1 target; a draw lights the pixels of the
// vertices it reaches.
class DrawOperationsTest : public StreamOperationsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
        std::string log;
        program = BuildProgram(
            "#version 450 core\nlayout(location = 0) in float x;\n"
            "void main() { gl_Position = vec4((x + 0.5) / 8.0 - 1.0, 0.0, 0.0, 1.0); }\n",
            "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", log);
        ASSERT_NE(program, 0u) << log;
        float xs[16];
        GLuint indices[16];
        for (int i = 0; i < 16; ++i) xs[i] = float(i), indices[i] = GLuint(i);
        Zelmar::glGenVertexArrays(1, &vao);
        Zelmar::glBindVertexArray(vao);
        Zelmar::glGenBuffers(1, &vertices);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, vertices);
        Zelmar::glBufferData(GL_ARRAY_BUFFER, sizeof xs, xs, GL_STATIC_DRAW);
        Zelmar::glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        Zelmar::glEnableVertexAttribArray(0);
        Zelmar::glGenBuffers(1, &elements);
        Zelmar::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
        Zelmar::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        // Indirect commands: arrays {count, instances, first, base instance}, then
        // elements {count, instances, first index, base vertex, base instance}.
        const GLuint commands[] = {2, 1, 7, 0, 1, 1, 9, 0, 1, 1, 14, 0,
                                   1, 1, 11, 0, 0, 1, 1, 15, 0, 0, 1, 1, 1, 0, 0};
        Zelmar::glGenBuffers(1, &indirect);
        Zelmar::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect);
        Zelmar::glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof commands, commands, GL_STATIC_DRAW);
        Zelmar::glBindVertexArray(0);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);

        ::glGenTextures(1, &target);
        ::glBindTexture(GL_TEXTURE_2D, target);
        ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        Zelmar::glGenFramebuffers(1, &fbo);
        Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        Zelmar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        ASSERT_EQ(Zelmar::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }

    void TearDown() override {
        if (context) {
            context->MakeCurrent();
            Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Zelmar::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
            Zelmar::glDeleteFramebuffers(1, &fbo);
            ::glDeleteTextures(1, &target);
            GLuint buffers[] = {vertices, elements, indirect};
            Zelmar::glDeleteBuffers(3, buffers);
            Zelmar::glDeleteVertexArrays(1, &vao);
            Zelmar::glUseProgram(0);
            Zelmar::glDeleteProgram(program);
            ::glViewport(0, 0, 64, 64);
        }
        DeviceTest::TearDown();
    }

    // Clears the target and makes the program, vertex array and indirect buffer current.
    void Baseline() {
        Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        ::glViewport(0, 0, 16, 1);
        ::glClearColor(0, 0, 0, 0);
        ::glClear(GL_COLOR_BUFFER_BIT);
        Zelmar::glUseProgram(program);
        Zelmar::glBindVertexArray(vao);
        Zelmar::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect);
    }

    std::set<int> LitPixels() {
        unsigned char pixels[16 * 4] = {};
        ::glReadPixels(0, 0, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        std::set<int> lit;
        for (int i = 0; i < 16; ++i)
            if (pixels[i * 4] > 128) lit.insert(i);
        return lit;
    }

    static const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

    GLuint program = 0, vao = 0, vertices = 0, elements = 0, indirect = 0, target = 0, fbo = 0;
};

TEST_F(DrawOperationsTest, EveryDrawOperationReachesTheVerticesItNames) {
    const GLint firsts[] = {0, 10};
    const GLsizei counts[] = {2, 1};
    const GLsizei elementCounts[] = {1, 2};
    const void* const elementOffsets[] = {Offset(3 * 4), Offset(12 * 4)};
    using Lit = std::set<int>;
    const std::vector<OperationCase> cases = {
        {"glDrawArrays", [](Stream* s) { s->glDrawArrays(GL_POINTS, 2, 3); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{2, 3, 4})); }},
        {"glMultiDrawArrays", [&](Stream* s) { s->glMultiDrawArrays(GL_POINTS, firsts, counts, 2); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{0, 1, 10})); }},
        {"glDrawElements", [](Stream* s) { s->glDrawElements(GL_POINTS, 2, GL_UNSIGNED_INT, Offset(5 * 4)); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{5, 6})); }},
        {"glMultiDrawElements",
         [&](Stream* s) { s->glMultiDrawElements(GL_POINTS, elementCounts, GL_UNSIGNED_INT, elementOffsets, 2); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{3, 12, 13})); }},
        {"glDrawArraysIndirect", [](Stream* s) { s->glDrawArraysIndirect(GL_POINTS, Offset(0)); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{7, 8})); }},
        {"glMultiDrawArraysIndirect", [](Stream* s) { s->glMultiDrawArraysIndirect(GL_POINTS, Offset(16), 2, 0); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{9, 14})); }},
        {"glDrawElementsIndirect",
         [](Stream* s) { s->glDrawElementsIndirect(GL_POINTS, GL_UNSIGNED_INT, Offset(48)); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{11})); }},
        {"glMultiDrawElementsIndirect",
         [](Stream* s) { s->glMultiDrawElementsIndirect(GL_POINTS, GL_UNSIGNED_INT, Offset(68), 2, 20); },
         [&] { EXPECT_EQ(LitPixels(), (Lit{1, 15})); }},
    };
    RunBothWays(cases, [&] { Baseline(); });
}

TEST_F(DrawOperationsTest, DeferredMultiDrawReadsItsArraysWhenPlayed) {
    GLint firsts[] = {0, 10};
    GLsizei counts[] = {2, 1};
    Baseline();
    OpenGLDeferredStream stream(device);
    OnOtherThread([&] { stream.glMultiDrawArrays(GL_POINTS, firsts, counts, 2); });
    firsts[0] = 4;
    counts[1] = 3;
    stream.execute();
    EXPECT_EQ(LitPixels(), (std::set<int>{4, 5, 10, 11, 12}));
}

// ---- compatibility-profile operations -----------------------------------------------------

TEST_F(StreamOperationsTest, FixedFunctionOperationsOnTheLegacyRenderer) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_LEGACY));
    static const float positions[8] = {};
    const std::vector<OperationCase> cases = {
        {"glEnableClientState", [](Stream* s) { s->glEnableClientState(GL_VERTEX_ARRAY); },
         [] { EXPECT_TRUE(::glIsEnabled(GL_VERTEX_ARRAY)); }},
        {"glDisableClientState",
         [](Stream* s) {
             s->glEnableClientState(GL_NORMAL_ARRAY);
             s->glDisableClientState(GL_NORMAL_ARRAY);
         },
         [] { EXPECT_FALSE(::glIsEnabled(GL_NORMAL_ARRAY)); }},
        {"glVertexPointer", [](Stream* s) { s->glVertexPointer(2, GL_FLOAT, 8, positions); },
         [] {
             EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_SIZE), 2);
             EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_STRIDE), 8);
             void* p = nullptr;
             ::glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
             EXPECT_EQ(p, static_cast<const void*>(positions));
         }},
        {"glClientActiveTexture", [](Stream* s) { s->glClientActiveTexture(GL_TEXTURE2); },
         [] { EXPECT_EQ(GetInt(GL_CLIENT_ACTIVE_TEXTURE), GLint(GL_TEXTURE2)); }},
        {"glTexEnvi", [](Stream* s) { s->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); },
         [] {
             GLint mode = 0;
             ::glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
             EXPECT_EQ(mode, GLint(GL_DECAL));
         }},
        {"glTexEnvf", [](Stream* s) { s->glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 1.25f); },
         [] {
             GLfloat bias = 0;
             ::glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
             EXPECT_EQ(bias, 1.25f);
         }},
        {"glPushAttrib, glPopAttrib",
         [](Stream* s) {
             s->glEnable(GL_LIGHTING);
             s->glPushAttrib(GL_ENABLE_BIT);
             s->glDisable(GL_LIGHTING);
             s->glEnable(GL_FOG);
             s->glPopAttrib();
         },
         [] {
             EXPECT_TRUE(::glIsEnabled(GL_LIGHTING));
             EXPECT_FALSE(::glIsEnabled(GL_FOG));
         }},
        {"glPushClientAttrib, glPopClientAttrib",
         [](Stream* s) {
             s->glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
             s->glEnableClientState(GL_COLOR_ARRAY);
             s->glPopClientAttrib();
         },
         [] { EXPECT_FALSE(::glIsEnabled(GL_COLOR_ARRAY)); }},
    };
    RunBothWays(cases, [] {
        ::glDisableClientState(GL_VERTEX_ARRAY);
        ::glDisableClientState(GL_NORMAL_ARRAY);
        ::glDisableClientState(GL_COLOR_ARRAY);
        ::glVertexPointer(4, GL_FLOAT, 0, nullptr);
        ::glClientActiveTexture(GL_TEXTURE0);
        ::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        ::glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
        ::glDisable(GL_LIGHTING);
        ::glDisable(GL_FOG);
    });
}

// ---- operations of extensions llvmpipe lacks, against test doubles -----------------------

std::vector<std::string> gCalls;

void APIENTRY FakeBufferAddressRangeNV(GLenum pname, GLuint index, GLuint64EXT address, GLsizeiptr length) {
    gCalls.push_back("range " + std::to_string(pname) + " " + std::to_string(index) + " " +
                     std::to_string(address) + " " + std::to_string(length));
}
void APIENTRY FakeProgramUniformHandle(GLuint program, GLint location, GLuint64 value) {
    gCalls.push_back("program handle " + std::to_string(program) + " " + std::to_string(location) +
                     " " + std::to_string(value));
}
void APIENTRY FakeUniformHandle(GLint location, GLuint64 value) {
    gCalls.push_back("handle " + std::to_string(location) + " " + std::to_string(value));
}

TEST_F(StreamOperationsTest, AddressAndHandleOperationsPassTheirArgumentsThrough) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
    ScopedEntryPoint<PFNGLBUFFERADDRESSRANGENVPROC> range(Zelmar::glBufferAddressRangeNV,
                                                          &FakeBufferAddressRangeNV);
    ScopedEntryPoint<PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC> programHandle(
        Zelmar::glProgramUniformHandleui64ARB, &FakeProgramUniformHandle);
    ScopedEntryPoint<PFNGLUNIFORMHANDLEUI64ARBPROC> handle(Zelmar::glUniformHandleui64ARB,
                                                           &FakeUniformHandle);
    auto script = [](Stream* s) {
        s->glBufferAddressRangeNV(GL_UNIFORM_BUFFER_ADDRESS_NV, 3, 0x123456789abcull, 4096);
        s->glProgramUniformHandleui64ARB(7, 2, 0xfeedface00ull);
        s->glUniformHandleui64ARB(5, 0x1ull << 40);
    };
    const std::vector<std::string> expected = {
        "range " + std::to_string(GL_UNIFORM_BUFFER_ADDRESS_NV) + " 3 " +
            std::to_string(0x123456789abcull) + " 4096",
        "program handle 7 2 " + std::to_string(0xfeedface00ull),
        "handle 5 " + std::to_string(0x1ull << 40)};

    gCalls.clear();
    script(immediate);
    EXPECT_EQ(gCalls, expected);

    gCalls.clear();
    OpenGLDeferredStream stream(device);
    OnOtherThread([&] { script(&stream); });
    EXPECT_TRUE(gCalls.empty());
    stream.execute();
    EXPECT_EQ(gCalls, expected);
}

} // namespace
} // namespace ZelmarTest
