// The environment's OpenGL side on real contexts: every OpenGL renderer gets a working
// device, the scoped device picks the stream, and the deferred stream calls drive a
// stream recorded on another thread.

#include "DeviceTestSupport.h"

#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDeferredStream.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

class EnvironmentDeviceTest : public DeviceTest {};

TEST_F(EnvironmentDeviceTest, EveryOpenGLRendererInitialisesItsDevice) {
    for (int r = OPENGL_LEGACY; r <= OPENGL_BINDLESS; ++r) {
        SCOPED_TRACE(r);
        ASSERT_NO_FATAL_FAILURE(Open(static_cast<Renderer>(r)));
        // The legacy renderer runs on a compatibility context, the others on core ones.
        const std::string profile = DescribeCurrentContext();
        EXPECT_EQ(profile.find(" core") != std::string::npos, r != OPENGL_LEGACY) << profile;
        EXPECT_EQ(env->GetDevice(), static_cast<void*>(device));
        EXPECT_EQ(env->GetBindlessCaps(), device->GetBindlessCaps());
        EXPECT_EQ(device->GetEnvironment(), env.get());
        EXPECT_NE(device->GetVAOManager(), nullptr);
        EXPECT_NE(device->GetBufferAddressManager(), nullptr);
        EXPECT_NE(device->GetTextureResidencyManager(), nullptr);
        EXPECT_TRUE(immediate->isImmediate());
        EXPECT_EQ(immediate->GetDevice(), device);
        device->Lock();
        device->UnLock();

        // A null context means the device's immediate stream; a stream is used unchanged.
        EXPECT_EQ(ScopedOpenGLDevice(env.get(), nullptr).GetContext(), immediate);
        Stream* stream = env->CreateOpenGLStream();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ScopedOpenGLDevice(env.get(), stream).GetContext(), stream);
        EXPECT_EQ(ScopedOpenGLDevice(nullptr, stream).GetContext(), stream);
        EXPECT_EQ(ScopedOpenGLDevice(nullptr, nullptr).GetContext(), nullptr);

        // The same work through the stream calls of the environment.
        OnOtherThread([&] { stream->glFrontFace(GL_CW); });
        EXPECT_EQ(stream->numCommands(), 1);
        env->ExecuteOpenGLStream(stream);
        GLint face = 0;
        ::glGetIntegerv(GL_FRONT_FACE, &face);
        EXPECT_EQ(face, GLint(GL_CW));
        ::glFrontFace(GL_CCW);
        env->ResetOpenGLStream(stream);
        EXPECT_EQ(stream->numCommands(), 0);
    }
}

TEST_F(EnvironmentDeviceTest, StreamsAreOwnedByTheEnvironmentUntilDestroyed) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_2));
    Stream* a = env->CreateOpenGLStream();
    Stream* b = env->CreateOpenGLStream();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->isImmediate());
    EXPECT_EQ(a->GetDevice(), device);
    EXPECT_EQ(env->GetOpenGLStreams().size(), 2u);

    OpenGLDeferredStream foreign(device);
    env->DestroyOpenGLStream(&foreign);  // not the environment's: ignored
    env->DestroyOpenGLStream(immediate);
    EXPECT_EQ(env->GetOpenGLStreams().size(), 2u);
    env->ExecuteOpenGLStream(nullptr);
    env->ResetOpenGLStream(nullptr);

    env->DestroyOpenGLStream(a);
    EXPECT_EQ(env->GetOpenGLStreams().count(a), 0u);
    EXPECT_EQ(env->GetOpenGLStreams().size(), 1u);
    env->DestroyAllOpenGLStreams();
    EXPECT_TRUE(env->GetOpenGLStreams().empty());

    // Streams keep the device for their resolving calls: they go with it.
    env->CreateOpenGLStream();
    env->DestroyOpenGLDevice();
    EXPECT_TRUE(env->GetOpenGLStreams().empty());
    EXPECT_EQ(env->GetOpenGLDevice(), nullptr);
    EXPECT_EQ(env->GetBindlessCaps(), nullptr);
    EXPECT_EQ(env->GetDevice(), nullptr);
    MessageCapture messages;
    EXPECT_EQ(env->CreateOpenGLStream(), nullptr);
    EXPECT_EQ(messages.Get().size(), 1u);
}

TEST_F(EnvironmentDeviceTest, WithoutACurrentContextTheDeviceIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    context->ReleaseCurrent();
    {
        ResourceLoader otherLoader(ZELMAR_RESOURCES_DIR);
        Environment other;
        MessageCapture messages;
        EXPECT_EQ(other.Initialize(FLAT_Z_UP, OPENGL_CORE_1, &otherLoader, nullptr, false),
                  INIT_NO_DEVICE);
        EXPECT_EQ(other.GetOpenGLDevice(), nullptr);
        EXPECT_EQ(other.GetDevice(), nullptr);
        EXPECT_FALSE(messages.Get().empty());

        OpenGLDevice bare(nullptr);
        EXPECT_FALSE(bare.Initialize());
        EXPECT_EQ(bare.GetImmediateContext(), nullptr);
    }
    ASSERT_TRUE(context->MakeCurrent());
}

} // namespace
} // namespace ZelmarTest
