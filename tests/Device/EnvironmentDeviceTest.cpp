// The environment's OpenGL side on real contexts: every OpenGL renderer gets a working
// device, the scoped device picks the stream, and the deferred stream calls drive a
// stream recorded on another thread.

#include "DeviceTestSupport.h"

#include <functional>
#include <memory>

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

// A stream pointer the environment no longer owns (destroyed one by one, all at once, or
// with the device) or never owned is refused by the stream calls, with a message, and
// never touched: under the address sanitizer a use of the freed stream would be reported.
TEST_F(EnvironmentDeviceTest, StreamCallsRefuseStreamsTheEnvironmentDoesNotOwn) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_2));
    const char* const executeRefusal =
        "Environment::ExecuteOpenGLStream ignored a stream that is not one of this "
        "environment's (destroyed, or its device was).";
    const char* const resetRefusal =
        "Environment::ResetOpenGLStream ignored a stream that is not one of this "
        "environment's (destroyed, or its device was).";
    // Made on this device, but not through the environment; gone before the device is.
    auto foreign = std::make_unique<OpenGLDeferredStream>(device);
    foreign->glFrontFace(GL_CW);
    struct Case {
        const char* name;
        std::function<Stream*()> make;  // the pointer the application is left with
    };
    const Case cases[] = {
        {"null", [] { return static_cast<Stream*>(nullptr); }},
        {"not made by the environment", [&] { return static_cast<Stream*>(foreign.get()); }},
        {"the immediate stream", [&] { return immediate; }},
        {"destroyed", [&] {
             Stream* s = env->CreateOpenGLStream();
             env->DestroyOpenGLStream(s);
             return s;
         }},
        {"destroyed with all the others", [&] {
             Stream* s = env->CreateOpenGLStream();
             env->DestroyAllOpenGLStreams();
             return s;
         }},
        {"destroyed with the device", [&] {
             foreign.reset();
             Stream* s = env->CreateOpenGLStream();
             env->DestroyOpenGLDevice();
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream* stale = c.make();
        MessageCapture messages;
        env->ExecuteOpenGLStream(stale);
        env->ResetOpenGLStream(stale);
        EXPECT_TRUE(messages.Logged(executeRefusal));
        EXPECT_TRUE(messages.Logged(resetRefusal));
        // The foreign stream's command was neither played nor forgotten.
        if (foreign && stale == foreign.get()) {
            EXPECT_EQ(foreign->numCommands(), 1);
        }
    }
    GLint face = 0;
    ::glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(face, GLint(GL_CCW));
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
