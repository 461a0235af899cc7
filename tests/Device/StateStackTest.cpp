// The saved-state stack: an application state set item by item survives a push, a
// thorough mess made through the stream and a pop, on every renderer's context, and
// through the deferred stream nothing is read or restored.

#include "DeviceTestSupport.h"

#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLStateStack.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

GLint GetInt(GLenum pname) {
    GLint v = 0;
    ::glGetIntegerv(pname, &v);
    return v;
}

struct AppObjects {
    GLuint program = 0, vao = 0, buffers[5] = {}, textures[3] = {}, framebuffer = 0;
};

class StateStackTest : public DeviceTest {
protected:
    void MakeObjects(AppObjects& o) {
        std::string log;
        o.program = BuildProgram("void main() { gl_Position = vec4(0.0); }",
                                 "void main() { gl_FragColor = vec4(1.0); }", log);
        ASSERT_NE(o.program, 0u) << log;
        Zelmar::glGenVertexArrays(1, &o.vao);
        Zelmar::glGenBuffers(5, o.buffers);
        ::glGenTextures(3, o.textures);
        ::glBindTexture(GL_TEXTURE_2D, o.textures[0]);
        ::glBindTexture(GL_TEXTURE_CUBE_MAP, o.textures[1]);
        ::glBindTexture(GL_TEXTURE_2D, 0);
        ::glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        Zelmar::glGenFramebuffers(1, &o.framebuffer);
        for (GLuint b : o.buffers) {
            Zelmar::glBindBuffer(GL_ARRAY_BUFFER, b);
            Zelmar::glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        }
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    void FreeObjects(AppObjects& o) {
        Zelmar::glUseProgram(0);
        Zelmar::glBindVertexArray(0);
        Zelmar::glDeleteProgram(o.program);
        Zelmar::glDeleteVertexArrays(1, &o.vao);
        Zelmar::glDeleteBuffers(5, o.buffers);
        ::glDeleteTextures(3, o.textures);
        Zelmar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Zelmar::glDeleteFramebuffers(1, &o.framebuffer);
    }

    // An application state unlike both GL's defaults and what the library sets.
    static void SetApplicationState(const AppObjects& o) {
        Zelmar::glUseProgram(o.program);
        Zelmar::glBindVertexArray(o.vao);
        Zelmar::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.buffers[0]);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, o.buffers[1]);
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 1, o.buffers[2]);
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, o.buffers[3]);
        Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, o.buffers[4]);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffers[2]);
        ::glActiveTexture(GL_TEXTURE9);
        ::glBindTexture(GL_TEXTURE_2D, o.textures[0]);
        ::glActiveTexture(GL_TEXTURE3);
        ::glBindTexture(GL_TEXTURE_CUBE_MAP, o.textures[1]);
        ::glActiveTexture(GL_TEXTURE7);  // the application's next glBindTexture lands here
        Zelmar::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffer);
        ::glViewport(3, 4, 50, 60);
        ::glEnable(GL_SCISSOR_TEST);
        ::glDisable(GL_DITHER);
        ::glEnable(GL_POLYGON_OFFSET_FILL);
        ::glDepthMask(GL_FALSE);
        ::glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        Zelmar::glBlendFuncSeparate(GL_ONE, GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA);
        ::glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        ::glFrontFace(GL_CW);
    }

    // What a draw does to the state, through the stream.
    static void Mess(Stream* s, const AppObjects& o) {
        s->glUseProgram(0);
        s->glBindVertexArray(0);
        s->glBindBuffer(GL_ARRAY_BUFFER, o.buffers[0]);
        s->glBindBufferBase(GL_UNIFORM_BUFFER, 0, o.buffers[1]);
        s->glBindBufferBase(GL_UNIFORM_BUFFER, 1, o.buffers[4]);
        s->glBindBufferBase(GL_UNIFORM_BUFFER, 2, o.buffers[3]);
        s->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        s->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffers[1]);
        for (unsigned u = 0; u < 16; ++u) {
            s->glActiveTexture(GL_TEXTURE0 + u);
            s->glBindTexture(GL_TEXTURE_2D, o.textures[2]);
            s->glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
        s->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        s->glViewport(0, 0, 8, 8);
        for (uint32_t cap : OpenGLStateSnapshot::kCapabilities) s->glEnable(cap);
        s->glDisable(GL_SCISSOR_TEST);
        s->glDepthMask(GL_TRUE);
        s->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        s->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        s->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        s->glFrontFace(GL_CCW);
    }
};

TEST_F(StateStackTest, ApplicationStateSurvivesADrawOnEveryRenderer) {
    const Renderer renderers[] = {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS};
    for (Renderer r : renderers) {
        SCOPED_TRACE(testing::Message() << "renderer " << r);
        Open(r);
        AppObjects o;
        MakeObjects(o);
        ASSERT_EQ(TakeGLError(), 0u);
        SetApplicationState(o);
        ASSERT_EQ(TakeGLError(), 0u);
        const OpenGLStateSnapshot before = OpenGLStateSnapshot::Read(true, 16);
        ASSERT_EQ(GetInt(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE7)) << "Read moved the unit";

        OpenGLStateStack stack(true, 16);
        EXPECT_TRUE(stack.Push(immediate));
        Mess(immediate, o);
        const OpenGLStateSnapshot messed = OpenGLStateSnapshot::Read(true, 16);
        EXPECT_NE(messed.FirstDifference(before), nullptr);
        EXPECT_TRUE(stack.Pop(immediate));
        EXPECT_EQ(stack.Depth(), 0);
        ASSERT_EQ(TakeGLError(), 0u);

        const OpenGLStateSnapshot after = OpenGLStateSnapshot::Read(true, 16);
        const char* diff = after.FirstDifference(before);
        EXPECT_EQ(diff, nullptr) << diff;
        // The same items read here directly, not through the snapshot.
        EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), GLint(o.program));
        EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_BINDING), GLint(o.vao));
        EXPECT_EQ(GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(o.buffers[0]));
        EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), GLint(o.buffers[1]));
        EXPECT_EQ(GetInt(GL_UNIFORM_BUFFER_BINDING), GLint(o.buffers[3]));
        GLint point1 = -1;
        ReadBack::Get().getIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &point1);
        EXPECT_EQ(point1, GLint(o.buffers[2]));
        EXPECT_EQ(GetInt(GL_PIXEL_PACK_BUFFER_BINDING), GLint(o.buffers[4]));
        EXPECT_EQ(GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING), GLint(o.buffers[2]));
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE7));
        ::glActiveTexture(GL_TEXTURE9);
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), GLint(o.textures[0]));
        ::glActiveTexture(GL_TEXTURE3);
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_CUBE_MAP), GLint(o.textures[1]));
        ::glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
        ::glActiveTexture(GL_TEXTURE7);
        EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(o.framebuffer));
        GLint vp[4] = {};
        ::glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(std::vector<int>(vp, vp + 4), (std::vector<int>{3, 4, 50, 60}));
        EXPECT_TRUE(::glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_FALSE(::glIsEnabled(GL_DITHER));
        EXPECT_FALSE(::glIsEnabled(GL_BLEND));
        EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
        EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GLint(GL_DST_COLOR));
        EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GLint(GL_SRC_ALPHA));
        EXPECT_EQ(GetInt(GL_FRONT_FACE), GLint(GL_CW));
        ASSERT_EQ(TakeGLError(), 0u);
        FreeObjects(o);
    }
}

TEST_F(StateStackTest, NestedSavesUnwindInOrderAndExtraPopsDoNothing) {
    Open(OPENGL_CORE_1);
    OpenGLStateStack stack(true, 16);
    ::glViewport(1, 1, 10, 10);
    ASSERT_TRUE(stack.Push(immediate));
    ::glViewport(2, 2, 20, 20);
    ASSERT_TRUE(stack.Push(immediate));
    ::glViewport(3, 3, 30, 30);
    GLint vp[4] = {};
    ASSERT_TRUE(stack.Pop(immediate));
    ::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 20);
    ASSERT_TRUE(stack.Pop(immediate));
    ::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 10);
    ::glViewport(4, 4, 40, 40);
    EXPECT_FALSE(stack.Pop(immediate));
    ::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 40);

    // Beyond the capacity a push is refused, and its pop restores nothing, so the saves
    // below it still pair with their pops.
    MessageCapture capture;
    for (int i = 0; i < OpenGLStateStack::kCapacity; ++i) ASSERT_TRUE(stack.Push(immediate));
    ::glViewport(5, 5, 50, 50);
    EXPECT_FALSE(stack.Push(immediate));
    EXPECT_FALSE(stack.Pop(immediate));
    ::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 50);
    for (int i = 0; i < OpenGLStateStack::kCapacity; ++i) EXPECT_TRUE(stack.Pop(immediate));
    ::glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 40);
    ::glViewport(0, 0, 64, 64);
}

TEST_F(StateStackTest, ADeferredStreamSavesNothing) {
    Open(OPENGL_CORE_1);
    OpenGLDeferredStream stream(device);
    OpenGLStateStack stack(true, 16);
    EXPECT_FALSE(stack.Push(&stream));
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_FALSE(stack.Pop(&stream));
    EXPECT_EQ(stream.numCommands(), 0);
}

} // namespace
} // namespace ZelmarTest
