// The depth texture: what its set-up leaves bound (on either kind of stream), its format,
// names and completeness check, and how Bind and Unbind save and restore the application's
// framebuffer and viewport, with no GL query on a recording thread.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <thread>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Device/OpenGLStream.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/DepthTextureGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

GLint Get(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

struct Viewport {
    GLint v[4];
    bool operator==(const Viewport& o) const {
        return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
    }
};
std::ostream& operator<<(std::ostream& os, const Viewport& p) {
    return os << p.v[0] << "," << p.v[1] << " " << p.v[2] << "x" << p.v[3];
}
Viewport CurrentViewport() {
    Viewport p{};
    glGetIntegerv(GL_VIEWPORT, p.v);
    return p;
}

class DepthTextureTest : public ::testing::Test {
protected:
    void Open(Renderer renderer) {
        std::string error;
        ASSERT_TRUE(world.Open(renderer, FLAT_Z_UP, 32, 24, error)) << error;
        immediate = world.Env()->GetOpenGLDevice()->GetImmediateContext();
    }
    void TearDown() override { EXPECT_EQ(TakeGLError(), 0u); }

    GLTestWorld world;
    Stream* immediate = nullptr;
};

TEST_F(DepthTextureTest, SetupLeavesTheApplicationsBindingsAndTexturesAlone) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    Stream* deferred = world.Env()->CreateOpenGLStream();
    for (Stream* stream : {immediate, deferred}) {
        SCOPED_TRACE(stream->isImmediate() ? "immediate stream" : "deferred stream");
        // The application's 4x4 texture on unit 0, another unit active.
        GLuint own = 0;
        glGenTextures(1, &own);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, own);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glActiveTexture(GL_TEXTURE3);
        world.Bind();

        DepthTextureGL depth(stream, world.Camera(), world.Env(), 64);
        ASSERT_TRUE(depth.IsValid());
        EXPECT_EQ(stream->numCommands(), 0) << "set-up recorded calls that run later";
        EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
        EXPECT_EQ(static_cast<GLuint>(Get(GL_FRAMEBUFFER_BINDING)), world.Framebuffer());
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(static_cast<GLuint>(Get(GL_TEXTURE_BINDING_2D)), own);
        GLint width = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, 4) << "the application's texture was reallocated";
        EXPECT_EQ(format, GL_RGBA8);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &own);
    }
}

TEST_F(DepthTextureTest, FormatAndNamesFollowTheSettings) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    const struct {
        const char* floatingPoint;
        const char* names;
        bool floatTexels;
    } cases[] = {{"yes", "yes", true}, {"no", "no", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "floating point " << c.floatingPoint);
        Configuration::Set("decal-floating-point-depth", c.floatingPoint);
        Configuration::Set("enable-renderer-object-names", c.names);
        DepthTextureGL depth(immediate, world.Camera(), world.Env(), 32);
        ASSERT_TRUE(depth.IsValid());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, depth.GetTextureHandle());
        GLint format = 0, size = 0, depthType = 0, width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &size);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_TYPE, &depthType);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, 32);
        if (c.floatTexels) {
            EXPECT_EQ(format, GL_DEPTH_COMPONENT32F);
            EXPECT_EQ(depthType, GL_FLOAT);
        } else {
            EXPECT_NE(format, GL_DEPTH_COMPONENT32F);
            EXPECT_NE(depthType, GL_FLOAT);
            EXPECT_GE(size, 16);
        }
        char label[64] = {};
        GLsizei length = 0;
        Zelmar::glGetObjectLabel(GL_TEXTURE, depth.GetTextureHandle(), sizeof label, &length,
                                 label);
        EXPECT_EQ(std::string(label, static_cast<size_t>(length)),
                  c.floatTexels ? "ProjectedGridOpenGL::Depth Texture" : "");
    }
}

TEST_F(DepthTextureTest, AnIncompleteFramebufferIsReportedAndNotValid) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    MessageCapture messages;
    // Larger than any texture the driver can make: the attachment has no image.
    DepthTextureGL depth(immediate, world.Camera(), world.Env(), Get(GL_MAX_TEXTURE_SIZE) * 2);
    TakeGLError();
    EXPECT_FALSE(depth.IsValid());
    EXPECT_EQ(depth.GetTextureHandle(), 0u);
    ASSERT_FALSE(messages.Get().empty());
    EXPECT_NE(messages.Get().back().find("the depth framebuffer is incomplete"), std::string::npos)
        << messages.Get().back();
    EXPECT_FALSE(depth.Bind(false));
    EXPECT_EQ(static_cast<GLuint>(Get(GL_FRAMEBUFFER_BINDING)), world.Framebuffer());
}

// What Bind saves and Unbind restores, per renderer and camera, on the immediate stream.
TEST_F(DepthTextureTest, BindDrawsIntoTheTextureAndUnbindRestores) {
    const struct {
        Renderer renderer;
        bool cameraViewport;
        bool avoidStalls;
    } cases[] = {
        {OPENGL_LEGACY, false, false}, {OPENGL_LEGACY, true, false}, {OPENGL_CORE_1, false, false},
        {OPENGL_CORE_1, true, false},  {OPENGL_CORE_1, true, true},  {OPENGL_BINDLESS, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", camera viewport "
                                        << c.cameraViewport << ", avoid stalls "
                                        << c.avoidStalls);
        ASSERT_NO_FATAL_FAILURE(Open(c.renderer));
        Configuration::Set("avoid-opengl-stalls", c.avoidStalls ? "yes" : "no");
        Camera* camera = world.Camera();
        // The camera's viewport differs from GL's, so the test sees which one was saved.
        camera->SetViewport(c.cameraViewport ? 2 : 0, 3, c.cameraViewport ? 20 : 0, 10);
        world.Bind();
        glViewport(1, 1, 30, 22);
        DepthTextureGL depth(immediate, camera, world.Env(), 16);
        ASSERT_TRUE(depth.IsValid());

        ASSERT_TRUE(depth.Bind(true));
        EXPECT_NE(Get(GL_FRAMEBUFFER_BINDING), 0);
        EXPECT_NE(static_cast<GLuint>(Get(GL_FRAMEBUFFER_BINDING)), world.Framebuffer());
        EXPECT_EQ(CurrentViewport(), (Viewport{{0, 0, 16, 16}}));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        depth.Unbind();
        glDisable(GL_DEPTH_TEST);

        // Without a render target on the camera, avoiding stalls means framebuffer 0.
        EXPECT_EQ(static_cast<GLuint>(Get(GL_FRAMEBUFFER_BINDING)),
                  c.avoidStalls ? 0u : world.Framebuffer());
        // Renderer 0 pops the viewport GL had; the others set the saved one.
        const bool fromCamera = c.cameraViewport && c.renderer != OPENGL_LEGACY;
        EXPECT_EQ(CurrentViewport(), fromCamera ? (Viewport{{2, 3, 20, 10}})
                                                : (Viewport{{1, 1, 30, 22}}));
    }
}

// Through a deferred stream, Bind runs on a thread that may have no GL context: it takes
// the camera's viewport and render target, and what it recorded restores them on play.
TEST_F(DepthTextureTest, ADeferredBindAsksNothingOfGLOnTheRecordingThread) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    Stream* deferred = world.Env()->CreateOpenGLStream();
    Camera* camera = world.Camera();
    DepthTextureGL depth(deferred, camera, world.Env(), 16);
    ASSERT_TRUE(depth.IsValid());

    camera->SetViewport(0, 0, 0, 0);
    {
        MessageCapture messages;
        bool bound = true;
        std::thread([&] { bound = depth.Bind(false); }).join();
        EXPECT_FALSE(bound);
        EXPECT_EQ(deferred->numCommands(), 0);
        ASSERT_EQ(messages.Get().size(), 1u);
        EXPECT_NE(messages.Get()[0].find("needs the camera's viewport"), std::string::npos);
    }

    camera->SetViewport(4, 5, 6, 7);
    camera->SetRenderTarget(reinterpret_cast<void*>(static_cast<uintptr_t>(world.Framebuffer())));
    bool bound = false;
    std::thread([&] {
        bound = depth.Bind(false);
        depth.Unbind();
    }).join();
    ASSERT_TRUE(bound);
    EXPECT_GT(deferred->numCommands(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    deferred->execute();
    EXPECT_EQ(static_cast<GLuint>(Get(GL_FRAMEBUFFER_BINDING)), world.Framebuffer());
    EXPECT_EQ(CurrentViewport(), (Viewport{{4, 5, 6, 7}}));
    camera->SetRenderTarget(nullptr);
}

} // namespace
} // namespace ZelmarTest
