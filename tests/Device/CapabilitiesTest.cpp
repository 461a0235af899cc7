// Extension lookup, capability probes and the capability record on real compatibility
// and core contexts; extensions llvmpipe lacks are offered through a stand-in for
// glGetStringi.

#include "DeviceTestSupport.h"

#include <cstring>

#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

TEST(ExtensionListTest, FindsWholeNamesOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"GL_ARB_sync_extra GL_ARB_sync", "GL_ARB_sync", true},
        {"GL_ARB_sync_extra", "GL_ARB_sync", false},
        {"GL_ARB_sync", "GL_ARB_sync", true},
        {"GL_EXT_a GL_ARB_sync GL_EXT_b", "GL_ARB_sync", true},
        {"GL_ARB_sync_extra GL_ARB_sync ", "GL_ARB_sync", true},
        {"XGL_ARB_sync", "GL_ARB_sync", false},
        {"GL_ARB_syncGL_ARB_sync", "GL_ARB_sync", false},
        {"GL_EXT_a GL_EXT_b", "GL_EXT", false},
        {"", "GL_ARB_sync", false},
        {nullptr, "GL_ARB_sync", false},
        {"GL_ARB_sync", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenGLExtensionManager::ExtensionListHasWord(c.list, c.name), c.found)
            << "'" << (c.list ? c.list : "(null)") << "' / '" << c.name << "'";
    }
}

TEST(ExtensionListTest, UniformBuffersStayOffOnAnIntelVendorString) {
    struct Case {
        const char* vendor;
        bool forbids;
    };
    const Case cases[] = {{"Intel", true},
                          {"Intel Open Source Technology Center", true},
                          {"Mesa (Intel)", true},
                          {"Mesa/X.org", false},
                          {"NVIDIA Corporation", false},
                          {"intel", false},
                          {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(OpenGLExtensionManager::VendorForbidsUBOs(c.vendor), c.forbids)
            << (c.vendor ? c.vendor : "(null)");
}

// Offers the NV buffer and ARB bindless extensions in front of the driver's list (whose
// last entries then drop off; the tests check that what they rely on is still there).
const char* const kOffered[] = {"GL_ARB_bindless_texture", "GL_NV_vertex_buffer_unified_memory",
                                "GL_NV_shader_buffer_load", "GL_NV_uniform_buffer_unified_memory"};
constexpr GLuint kOfferedCount = 4;
PFNGLGETSTRINGIPROC gRealGetStringi = nullptr;
const GLubyte* APIENTRY OfferingGetStringi(GLenum name, GLuint index) {
    if (name == GL_EXTENSIONS && index < kOfferedCount)
        return reinterpret_cast<const GLubyte*>(kOffered[index]);
    return gRealGetStringi(name, name == GL_EXTENSIONS ? index - kOfferedCount : index);
}

class CapabilitiesTest : public DeviceTest {
protected:
    void TearDown() override {
        Configuration::Set("use-uniform-buffer-objects", "yes");
        Configuration::Set("use-program-uniforms", "yes");
        DeviceTest::TearDown();
    }
};

TEST_F(CapabilitiesTest, ExtensionsAreFoundByExactNameInEveryProfile) {
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_2, OPENGL_BINDLESS}) {
        SCOPED_TRACE(r);
        ASSERT_NO_FATAL_FAILURE(Open(r));
        EXPECT_TRUE(OpenGLExtensionManager::HasExtension("GL_ARB_uniform_buffer_object"));
        EXPECT_FALSE(OpenGLExtensionManager::HasExtension("GL_ARB_uniform_buffer"));
        EXPECT_FALSE(OpenGLExtensionManager::HasExtension("GL_ARB_bindless_texture"));
        EXPECT_FALSE(OpenGLExtensionManager::HasExtension("GL_NV_shader_buffer_load"));
        EXPECT_EQ(TakeGLError(), 0u);

        // Without glGetStringi only the single string is asked: a compatibility context
        // still answers, a core one refuses the query and must leave no error behind.
        ScopedEntryPoint<PFNGLGETSTRINGIPROC> none(Zelmar::glGetStringi, nullptr);
        EXPECT_EQ(OpenGLExtensionManager::HasExtension("GL_ARB_uniform_buffer_object"),
                  r == OPENGL_LEGACY);
        EXPECT_EQ(TakeGLError(), 0u);
    }
}

TEST_F(CapabilitiesTest, LlvmpipeGetsUniformBuffersAndNoBindlessPathOnEveryRenderer) {
    for (int r = OPENGL_LEGACY; r <= OPENGL_BINDLESS; ++r) {
        SCOPED_TRACE(r);
        MessageCapture messages;
        ASSERT_NO_FATAL_FAILURE(Open(static_cast<Renderer>(r), false));
        const BindlessCapsGL* caps = env->GetBindlessCaps();
        ASSERT_NE(caps, nullptr);
        EXPECT_EQ(caps, device->GetBindlessCaps());
        EXPECT_TRUE(caps->useUBOs);
        EXPECT_FALSE(caps->useBindlessTextures);
        EXPECT_FALSE(caps->useBindlessVertexBuffers);
        EXPECT_FALSE(caps->useBindlessUBOs);
        EXPECT_FALSE(caps->useProgramUniforms);  // uniform buffers carry the parameters
        EXPECT_FALSE(caps->hasUnifiedMemory);
        EXPECT_TRUE(caps->hasMultiDrawIndirectInstancing);
        EXPECT_GT(caps->maxTextureImageUnits, 0);
        EXPECT_GE(caps->maxCombinedTextureImageUnits, caps->maxTextureImageUnits);
        EXPECT_GT(caps->maxClipPlanes, 0);
        EXPECT_GT(caps->maxTextureUnits, 0);  // llvmpipe answers these in core profiles too
        EXPECT_GT(caps->maxPointSize, 0);
        EXPECT_EQ(messages.Count("(INFO) UBOs Available, and Using Them."), 1u);
        EXPECT_EQ(messages.Get().size(), 1u);
    }
}

TEST_F(CapabilitiesTest, AQueryTheContextRefusesGivesZeroAndLeavesNoError) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    EXPECT_EQ(OpenGLExtensionManager::GetIntegerOrZero(0x1234), 0);  // not a GL enum
    EXPECT_EQ(TakeGLError(), 0u);
    EXPECT_GT(OpenGLExtensionManager::GetIntegerOrZero(GL_MAX_TEXTURE_IMAGE_UNITS), 0);
}

TEST_F(CapabilitiesTest, SettingsSwitchUniformBuffersAndProgramUniforms) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    EXPECT_TRUE(OpenGLExtensionManager::HasUBOs());
    EXPECT_TRUE(OpenGLExtensionManager::HasProgramUniform());

    Configuration::Set("use-uniform-buffer-objects", "no");
    EXPECT_FALSE(OpenGLExtensionManager::HasUBOs());
    BindlessCapsGL withoutUBOs(env.get());
    EXPECT_FALSE(withoutUBOs.useUBOs);
    EXPECT_TRUE(withoutUBOs.useProgramUniforms);

    Configuration::Set("use-program-uniforms", "no");
    EXPECT_FALSE(BindlessCapsGL(env.get()).useProgramUniforms);
    EXPECT_EQ(TakeGLError(), 0u);
}

TEST_F(CapabilitiesTest, BindlessPathsNeedTheBindlessRendererTheirSettingAndUniformBuffers) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
    gRealGetStringi = Zelmar::glGetStringi;
    ScopedEntryPoint<PFNGLGETSTRINGIPROC> offering(Zelmar::glGetStringi, &OfferingGetStringi);
    ASSERT_TRUE(OpenGLExtensionManager::HasExtension("GL_ARB_uniform_buffer_object"));
    ASSERT_TRUE(OpenGLExtensionManager::HasExtension("GL_ARB_separate_shader_objects"));
    ASSERT_TRUE(OpenGLExtensionManager::HasExtension("GL_NV_shader_buffer_load"));

    // Offered but switched off by default.
    EXPECT_FALSE(BindlessCapsGL(env.get()).useBindlessTextures);

    Configuration::Set("use-gl-bindless-textures", "yes");
    Configuration::Set("use-gl-bindless-vertex-buffers", "yes");
    Configuration::Set("use-gl-bindless-uniform-buffer-objects", "yes");
    struct Case {
        Renderer renderer;
        bool ubos;
        bool textures, vertexBuffers, bindlessUBOs;
    };
    const Case cases[] = {
        {OPENGL_BINDLESS, true, true, true, true},
        {OPENGL_CORE_3, true, false, false, false},
        {OPENGL_LEGACY, true, false, false, false},
        {OPENGL_BINDLESS, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", ubos " << c.ubos);
        Configuration::Set("use-uniform-buffer-objects", c.ubos ? "yes" : "no");
        ResourceLoader otherLoader(ZELMAR_RESOURCES_DIR);
        Environment probe;
        {
            MessageCapture quiet;
            ASSERT_EQ(probe.Initialize(FLAT_Z_UP, c.renderer, &otherLoader, nullptr, false), INIT_OK);
        }
        // Initialising that environment's device reloaded the table.
        Zelmar::glGetStringi = &OfferingGetStringi;
        MessageCapture messages;
        const BindlessCapsGL caps(&probe);
        EXPECT_EQ(caps.useUBOs, c.ubos);
        EXPECT_EQ(caps.useBindlessTextures, c.textures);
        EXPECT_EQ(caps.useBindlessVertexBuffers, c.vertexBuffers);
        EXPECT_EQ(caps.useBindlessUBOs, c.bindlessUBOs);
        EXPECT_TRUE(caps.hasUnifiedMemory);
        EXPECT_EQ(messages.Count("(INFO) Bindless Textures Available, and Using Them."),
                  c.textures ? 1u : 0u);
        EXPECT_EQ(messages.Count("(INFO) Bindless UBOs Available, and Using Them."),
                  c.bindlessUBOs ? 1u : 0u);
    }
    Configuration::Set("use-gl-bindless-textures", "no");
    Configuration::Set("use-gl-bindless-vertex-buffers", "no");
    Configuration::Set("use-gl-bindless-uniform-buffer-objects", "no");
    EXPECT_EQ(TakeGLError(), 0u);
}

TEST_F(CapabilitiesTest, BatchedParticleDrawNeedsBothEntryPoints) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    EXPECT_TRUE(OpenGLExtensionManager::HasMultiDrawIndirectInstancing());
    {
        ScopedEntryPoint<PFNGLVERTEXATTRIBDIVISORPROC> none(Zelmar::glVertexAttribDivisor, nullptr);
        EXPECT_FALSE(OpenGLExtensionManager::HasMultiDrawIndirectInstancing());
        EXPECT_FALSE(BindlessCapsGL(env.get()).hasMultiDrawIndirectInstancing);
    }
    {
        ScopedEntryPoint<PFNGLMULTIDRAWARRAYSINDIRECTPROC> none(Zelmar::glMultiDrawArraysIndirect,
                                                                nullptr);
        EXPECT_FALSE(OpenGLExtensionManager::HasMultiDrawIndirectInstancing());
    }
    int major = 0, minor = 0;
    OpenGLExtensionManager::GetGLVersion(major, minor);
    EXPECT_GE(major * 10 + minor, 32);
    EXPECT_EQ(TakeGLError(), 0u);
}

} // namespace
} // namespace ZelmarTest
