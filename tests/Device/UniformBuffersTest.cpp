// Uniform buffer objects: staging, upload through the streams, binding points, mirrors,
// and the bind step before a draw; read back from GL.

#include "DeviceTestSupport.h"

#include <cstring>
#include <vector>

#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Device/OpenGLUtils.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

TEST(UBODefsTest, BlockNamesAndBindingPoints) {
    EXPECT_EQ(ZelmarUBODefs::ShaderParametersUBOName(), "zelm_ShaderParameters_UBO");
    EXPECT_EQ(ZelmarUBODefs::ShaderParametersBinding(), 0);
    EXPECT_EQ(ZelmarUBODefs::TexturesHandlesUBOName(), "zelm_TextureHandles_UBO");
    EXPECT_EQ(ZelmarUBODefs::TextureHandlesBinding(), 1);
    EXPECT_EQ(ZelmarUBODefs::WakeParametersUBOName(), "zelm_WakeParameters");
    EXPECT_EQ(ZelmarUBODefs::WakeParametersBinding(), 2);
}

class UniformBuffersTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_2));
        std::string log;
        program = BuildProgram(
            "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n",
            "#version 150\n"
            "layout(std140) uniform zelm_ShaderParameters_UBO {\n"
            "  float zelm_a; vec3 zelm_b; mat3 zelm_m; vec4 zelm_c; };\n"
            "layout(std140) uniform zelm_TextureHandles_UBO { uvec2 zelm_tex; };\n"
            "out vec4 color;\n"
            "void main() { color = vec4(zelm_a) + vec4(zelm_b, 0) + vec4(zelm_m[1], 0) + zelm_c\n"
            "                      + vec4(zelm_tex, 0, 0); }\n",
            log);
        ASSERT_NE(program, 0u) << log;
        size = int(OpenGLUtils::GetUBOSize(program, ZelmarUBODefs::ShaderParametersUBOName()));
    }
    void TearDown() override {
        if (context) {
            context->MakeCurrent();
            for (GLuint point = 0; point < 3; ++point) Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, point, 0);
            Zelmar::glDeleteProgram(program);
        }
        DeviceTest::TearDown();
    }
    std::vector<unsigned char> Contents(GLuint buffer, int bytes) {
        std::vector<unsigned char> v(bytes, 0xCD);
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, v.data());
        Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return v;
    }
    GLint BoundAt(GLuint point) {
        GLint bound = -1;
        ReadBack::Get().getIntegeri_v(GL_UNIFORM_BUFFER_BINDING, point, &bound);
        return bound;
    }
    GLint BlockBinding(const char* block) {
        GLint binding = -1;
        Zelmar::glGetActiveUniformBlockiv(program, Zelmar::glGetUniformBlockIndex(program, block),
                                          GL_UNIFORM_BLOCK_BINDING, &binding);
        return binding;
    }
    GLuint program = 0;
    int size = 0;
};

TEST_F(UniformBuffersTest, ParametersWrittenIntoStagingReachTheBufferWhenPlayed) {
    ASSERT_EQ(size, 96);  // std140: float at 0, vec3 at 16, mat3 columns at 32, 48, 64, vec4 at 80
    UBOGL ubo(ZelmarUBODefs::ShaderParametersUBOName(), size, GL_DYNAMIC_DRAW, true, false, device);
    ASSERT_NE(ubo.Handle(), 0u);
    ASSERT_NE(ubo.StagingBuffer(), nullptr);
    EXPECT_EQ(std::vector<unsigned char>(ubo.StagingBuffer(), ubo.StagingBuffer() + size),
              std::vector<unsigned char>(size, 0));
    EXPECT_EQ(Contents(ubo.Handle(), size), std::vector<unsigned char>(size, 0));

    ubo.SetBinding(program, 2);
    EXPECT_EQ(BlockBinding("zelm_ShaderParameters_UBO"), 2);
    ubo.SetBinding(program, ZelmarUBODefs::ShaderParametersBinding());
    EXPECT_EQ(BlockBinding("zelm_ShaderParameters_UBO"), 0);

    const BindlessCapsGL* caps = device->GetBindlessCaps();
    const int a = OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_a");
    const int b = OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_b");
    const int m = OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_m");
    const int c = OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_c");
    EXPECT_EQ(std::vector<int>({a, b, m, c}), std::vector<int>({0, 16, 32, 80}));
    EXPECT_EQ(OpenGLUtils::GetUniformOffsetInUBO(program, "zelm_missing"), -1);
    const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    OpenGLDeferredStream stream(device);
    unsigned char* staging = ubo.StagingBuffer();
    OnOtherThread([&] {
        OpenGLUniforms::SetUniformFloat(env.get(), program, a, 1.5f, staging, false, &stream);
        OpenGLUniforms::SetUniformVec3(env.get(), program, b, 2, 3, 4, staging, false, &stream);
        OpenGLUniforms::SetUniformMat3(env.get(), program, m, matrix, staging, false, &stream);
        ubo.SyncToGPU(&stream);
        ZelmarUBOUtils::BindUBOs(&ubo, nullptr, caps, &stream);
    });
    // The upload reads the staging copy when played: a later change still arrives.
    OpenGLUniforms::SetUniformVec4(env.get(), program, c, 5, 6, 7, 8, staging, false, nullptr);
    EXPECT_EQ(BoundAt(0), 0);
    stream.execute();

    std::vector<float> expected(size / 4, 0.0f);
    expected[a / 4] = 1.5f;
    for (int i = 0; i < 3; ++i) expected[b / 4 + i] = float(2 + i);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) expected[m / 4 + col * 4 + row] = matrix[col * 3 + row];
    for (int i = 0; i < 4; ++i) expected[c / 4 + i] = float(5 + i);
    const std::vector<unsigned char> contents = Contents(ubo.Handle(), size);
    std::vector<float> uploaded(size / 4);
    std::memcpy(uploaded.data(), contents.data(), size);
    EXPECT_EQ(uploaded, expected);
    EXPECT_EQ(BoundAt(0), GLint(ubo.Handle()));
    EXPECT_EQ(BoundAt(1), 0);  // no bindless textures: the handle block is not bound

    ubo.UnBind(ZelmarUBODefs::ShaderParametersBinding(), immediate);
    EXPECT_EQ(BoundAt(0), 0);
}

TEST_F(UniformBuffersTest, BindUBOsBindsWhatTheCapabilitiesSelectAndSkipsMissingBlocks) {
    UBOGL parameters(ZelmarUBODefs::ShaderParametersUBOName(), size, GL_DYNAMIC_DRAW, true, false, device);
    UBOGL handles(ZelmarUBODefs::TexturesHandlesUBOName(), 16, GL_STATIC_DRAW, true, false, device);
    BindlessCapsGL caps = *device->GetBindlessCaps();

    struct Case {
        const char* name;
        bool ubos, bindlessTextures;
        UBOGL* parameters;
        UBOGL* handles;
        GLint at0, at1;
        int commands;
    };
    const Case cases[] = {
        {"uniform buffers", true, false, &parameters, &handles, GLint(parameters.Handle()), 0, 1},
        {"with bindless textures", true, true, &parameters, &handles, GLint(parameters.Handle()),
         GLint(handles.Handle()), 2},
        {"no uniform buffers", false, true, &parameters, &handles, 0, 0, 0},
        // A program whose set-up failed never created its blocks.
        {"parameters missing", true, true, nullptr, &handles, 0, GLint(handles.Handle()), 1},
        {"both missing", true, true, nullptr, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
        Zelmar::glBindBufferBase(GL_UNIFORM_BUFFER, 1, 0);
        caps.useUBOs = c.ubos;
        caps.useBindlessTextures = c.bindlessTextures;
        OpenGLDeferredStream stream(device);
        OnOtherThread([&] { ZelmarUBOUtils::BindUBOs(c.parameters, c.handles, &caps, &stream); });
        EXPECT_EQ(stream.numCommands(), c.commands);
        stream.execute();
        EXPECT_EQ(BoundAt(0), c.at0);
        EXPECT_EQ(BoundAt(1), c.at1);
    }
}

TEST_F(UniformBuffersTest, MirrorsComeBackInOrderAndGrowByOne) {
    UBOGL ubo(ZelmarUBODefs::ShaderParametersUBOName(), size, GL_DYNAMIC_DRAW, true, false, device);
    std::vector<unsigned char*> frame;
    for (int i = 0; i < 3; ++i) frame.push_back(ubo.GetNextMirrorStagingBuffer());
    for (unsigned char* mirror : frame) {
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(mirror, mirror + size), std::vector<unsigned char>(size, 0));
    }
    EXPECT_NE(frame[0], frame[1]);
    EXPECT_NE(frame[1], frame[2]);
    frame[1][0] = 42;

    ubo.ResetMirrorStagingBuffers();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ubo.GetNextMirrorStagingBuffer(), frame[i]);
    EXPECT_EQ(frame[1][0], 42);  // contents kept between frames
    unsigned char* extra = ubo.GetNextMirrorStagingBuffer();
    for (unsigned char* mirror : frame) EXPECT_NE(extra, mirror);

    // Each object's draw uploads from its own mirror.
    OpenGLDeferredStream stream(device);
    ubo.ResetMirrorStagingBuffers();
    for (int i = 0; i < 2; ++i) {
        unsigned char* mirror = ubo.GetNextMirrorStagingBuffer();
        std::memset(mirror, 10 + i, size);
        ubo.SyncToGPUMirrorBuffer(&stream, mirror);
        ubo.SyncToGPUMirrorBuffer(4, 4, &stream, mirror);
    }
    EXPECT_EQ(stream.numCommands(), 12);  // bind, upload, unbind per sync
    stream.execute();
    EXPECT_EQ(Contents(ubo.Handle(), size), std::vector<unsigned char>(size, 11));
}

TEST_F(UniformBuffersTest, ABlockWithoutStagingHasNoStagingAndUploadsNothing) {
    UBOGL ubo(ZelmarUBODefs::WakeParametersUBOName(), 64, GL_DYNAMIC_DRAW, false, false, device);
    EXPECT_NE(ubo.Handle(), 0u);
    EXPECT_EQ(ubo.StagingBuffer(), nullptr);
    OpenGLDeferredStream stream(device);
    ubo.SyncToGPU(&stream);
    ubo.SetTextureAddress(0, 5, &stream);
    EXPECT_EQ(stream.numCommands(), 0);
    ubo.SetBinding(program, ZelmarUBODefs::WakeParametersBinding());  // program lacks the block
    EXPECT_EQ(TakeGLError(), 0u);
}

std::vector<std::string> gRanges;
void APIENTRY RecordRange(GLenum pname, GLuint index, GLuint64EXT, GLsizeiptr length) {
    gRanges.push_back(std::to_string(pname) + " " + std::to_string(index) + " " + std::to_string(length));
}
void APIENTRY Resident(GLuint, GLenum) {}
void APIENTRY Address(GLuint, GLenum, GLuint64EXT* address) { *address = 0x1000; }
GLuint64 APIENTRY Handle(GLuint texture) { return 0x7700000000ull + texture; }
void APIENTRY TextureResident(GLuint64) {}

TEST_F(UniformBuffersTest, BindlessBlocksBindByAddressAndUnbindWithoutACall) {
    ScopedEntryPoint<PFNGLBUFFERADDRESSRANGENVPROC> range(Zelmar::glBufferAddressRangeNV, &RecordRange);
    ScopedEntryPoint<PFNGLMAKENAMEDBUFFERRESIDENTNVPROC> resident(Zelmar::glMakeNamedBufferResidentNV,
                                                                  &Resident);
    ScopedEntryPoint<PFNGLGETNAMEDBUFFERPARAMETERUI64VNVPROC> address(
        Zelmar::glGetNamedBufferParameterui64vNV, &Address);
    ScopedEntryPoint<PFNGLGETTEXTUREHANDLEARBPROC> handle(Zelmar::glGetTextureHandleARB, &Handle);
    ScopedEntryPoint<PFNGLMAKETEXTUREHANDLERESIDENTARBPROC> textureResident(
        Zelmar::glMakeTextureHandleResidentARB, &TextureResident);
    gRanges.clear();

    UBOGL ubo(ZelmarUBODefs::TexturesHandlesUBOName(), 32, GL_STATIC_DRAW, true, true, device);
    ASSERT_NE(ubo.Handle(), 0u);  // made with the direct-state-access calls
    OpenGLDeferredStream stream(device);
    ubo.Bind(1, &stream);
    const int afterBind = stream.numCommands();
    ubo.UnBind(1, &stream);
    EXPECT_EQ(stream.numCommands(), afterBind);
    ubo.SetTextureAddress(8, 77, &stream);
    ubo.SetTextureAddress(28, 77, &stream);  // past the block: refused
    stream.execute();
    EXPECT_EQ(gRanges, (std::vector<std::string>{std::to_string(GL_UNIFORM_BUFFER_ADDRESS_NV) + " 1 32"}));
    uint64_t slot = 0;
    std::memcpy(&slot, ubo.StagingBuffer() + 8, 8);
    EXPECT_EQ(slot, 0x7700000000ull + 77);
    const std::vector<unsigned char> contents = Contents(ubo.Handle(), 32);
    std::memcpy(&slot, contents.data() + 8, 8);
    EXPECT_EQ(slot, 0x7700000000ull + 77);
}

} // namespace
} // namespace ZelmarTest
