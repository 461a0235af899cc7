// The per-context managers: vertex arrays per context and buffer on two real contexts,
// and the resolving stream operations. Residency and handles (which llvmpipe lacks) go
// through counting test doubles in the entry-point table.

#include "DeviceTestSupport.h"

#include <utility>
#include <vector>

#include "Device/BufferAddressManagerGL.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/TextureResidencyManagerGL.h"
#include "Device/VAOManagerOpenGL.h"
#include "Device/OpenGLUtils.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

// Vertex array generation and deletion, passed on to the driver and logged with the
// context they ran in.
PFNGLGENVERTEXARRAYSPROC gRealGen = nullptr;
PFNGLDELETEVERTEXARRAYSPROC gRealDelete = nullptr;
int gGenerated = 0;
std::vector<std::pair<const void*, GLuint>> gDeleted;
void APIENTRY CountingGen(GLsizei n, GLuint* names) {
    gGenerated += n;
    gRealGen(n, names);
}
void APIENTRY LoggingDelete(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) gDeleted.push_back({CurrentGLContext(), names[i]});
    gRealDelete(n, names);
}

class VAOManagerTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
        std::string error;
        second = GLTestContext::Create(GLTestContext::Profile::Core32, error);
        ASSERT_NE(second, nullptr) << error;
        ASSERT_TRUE(context->MakeCurrent());
        gRealGen = Zelmar::glGenVertexArrays;
        gRealDelete = Zelmar::glDeleteVertexArrays;
        Zelmar::glGenVertexArrays = &CountingGen;
        Zelmar::glDeleteVertexArrays = &LoggingDelete;
        gGenerated = 0;
        gDeleted.clear();
    }
    void TearDown() override {
        Zelmar::glGenVertexArrays = gRealGen;
        Zelmar::glDeleteVertexArrays = gRealDelete;
        DeviceTest::TearDown();
        second.reset();
        if (context) context->MakeCurrent();
    }
    bool IsVertexArray(GLuint name) { return ReadBack::Get().isVertexArray(name) == GL_TRUE; }
    // A generated name becomes a vertex array when first bound, as the caller does.
    GLuint Bound(GLuint vao) {
        Zelmar::glBindVertexArray(vao);
        Zelmar::glBindVertexArray(0);
        return vao;
    }

    std::unique_ptr<GLTestContext> second;
};

TEST_F(VAOManagerTest, EachContextGetsItsOwnVertexArrayOncePerBuffer) {
    VAOManagerOpenGL& vaos = *device->GetVAOManager();
    const GLuint a = Bound(vaos.GetOrCreateVAOForContextAndBuffer(101));
    EXPECT_NE(a, 0u);
    EXPECT_EQ(vaos.GetOrCreateVAOForContextAndBuffer(101), a);
    EXPECT_EQ(gGenerated, 1);
    EXPECT_TRUE(IsVertexArray(a));

    ASSERT_TRUE(second->MakeCurrent());
    const GLuint b = Bound(vaos.GetOrCreateVAOForContextAndBuffer(101));
    EXPECT_EQ(gGenerated, 2);
    EXPECT_TRUE(IsVertexArray(b));
    EXPECT_EQ(vaos.GetOrCreateVAOForContextAndBuffer(101), b);
    EXPECT_EQ(gGenerated, 2);
    ASSERT_TRUE(context->MakeCurrent());
    vaos.DeleteVAOsForBuffer(101);
}

TEST_F(VAOManagerTest, DeletingABufferDeletesOnlyTheCurrentContextsVertexArray) {
    VAOManagerOpenGL& vaos = *device->GetVAOManager();
    const GLuint a = Bound(vaos.GetOrCreateVAOForContextAndBuffer(7));
    ASSERT_TRUE(second->MakeCurrent());
    const GLuint b7 = Bound(vaos.GetOrCreateVAOForContextAndBuffer(7));
    const GLuint b8 = Bound(vaos.GetOrCreateVAOForContextAndBuffer(8));
    ASSERT_TRUE(context->MakeCurrent());

    // Buffer 8 has a vertex array only in the second context: nothing to delete here
    // (its name could belong to an unrelated vertex array of this context).
    vaos.DeleteVAOsForBuffer(8);
    EXPECT_TRUE(gDeleted.empty());

    vaos.DeleteVAOsForBuffer(7);
    ASSERT_EQ(gDeleted.size(), 1u);
    EXPECT_EQ(gDeleted[0], std::make_pair(context->Handle(), a));
    EXPECT_FALSE(IsVertexArray(a));

    // The second context's vertex arrays live on, but their records are gone: the next
    // request there generates anew.
    ASSERT_TRUE(second->MakeCurrent());
    EXPECT_TRUE(IsVertexArray(b7));
    EXPECT_TRUE(IsVertexArray(b8));
    const int before = gGenerated;
    vaos.GetOrCreateVAOForContextAndBuffer(8);
    EXPECT_EQ(gGenerated, before + 1);
    vaos.DeleteVAOsForBuffer(8);
    gRealDelete(1, &b7);
    gRealDelete(1, &b8);
    ASSERT_TRUE(context->MakeCurrent());
}

TEST_F(VAOManagerTest, DestructionDeletesTheCurrentContextsVertexArraysOnly) {
    auto vaos = std::make_unique<VAOManagerOpenGL>();
    const GLuint a = Bound(vaos->GetOrCreateVAOForContextAndBuffer(1));
    const GLuint a2 = Bound(vaos->GetOrCreateVAOForContextAndBuffer(2));
    ASSERT_TRUE(second->MakeCurrent());
    const GLuint b = Bound(vaos->GetOrCreateVAOForContextAndBuffer(1));
    ASSERT_TRUE(context->MakeCurrent());
    vaos.reset();
    EXPECT_EQ(gDeleted.size(), 2u);
    for (const auto& d : gDeleted) EXPECT_EQ(d.first, context->Handle());
    EXPECT_FALSE(IsVertexArray(a));
    EXPECT_FALSE(IsVertexArray(a2));
    ASSERT_TRUE(second->MakeCurrent());
    EXPECT_TRUE(IsVertexArray(b));
    gRealDelete(1, &b);
    ASSERT_TRUE(context->MakeCurrent());
}

TEST_F(VAOManagerTest, RecordedBindVertexArrayForResolvesInTheContextThatPlaysIt) {
    OpenGLDeferredStream stream(device);
    OnOtherThread([&] { stream.glBindVertexArrayFor(55); });
    EXPECT_EQ(gGenerated, 0);  // recording resolves nothing

    ASSERT_TRUE(second->MakeCurrent());
    stream.execute();
    GLint bound = 0;
    ::glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), device->GetVAOManager()->GetOrCreateVAOForContextAndBuffer(55));
    Zelmar::glBindVertexArray(0);
    device->GetVAOManager()->DeleteVAOsForBuffer(55);

    ASSERT_TRUE(context->MakeCurrent());
    stream.execute();
    ::glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), device->GetVAOManager()->GetOrCreateVAOForContextAndBuffer(55));
    EXPECT_EQ(gGenerated, 2);
    Zelmar::glBindVertexArray(0);
    device->GetVAOManager()->DeleteVAOsForBuffer(55);
}

TEST_F(VAOManagerTest, DeletingAnArrayBufferDropsItsVertexArrays) {
    GLuint buffer = OpenGLUtils::CreateBuffer(GL_ARRAY_BUFFER, 16, GL_STATIC_DRAW, nullptr);
    ASSERT_NE(buffer, 0u);
    const GLuint vao = Bound(device->GetVAOManager()->GetOrCreateVAOForContextAndBuffer(buffer));
    EXPECT_TRUE(IsVertexArray(vao));
    OpenGLUtils::DeleteBuffer(buffer, GL_ARRAY_BUFFER, device);
    EXPECT_EQ(buffer, 0u);
    EXPECT_FALSE(IsVertexArray(vao));
}

// ---- texture handles and buffer addresses --------------------------------------------

int gHandleFetches = 0, gMadeResident = 0, gBuffersMadeResident = 0;
std::vector<std::string> gIssued;
GLuint64 APIENTRY FakeGetTextureHandle(GLuint texture) {
    ++gHandleFetches;
    return 0xAB00000000ull + texture;
}
void APIENTRY FakeMakeHandleResident(GLuint64) { ++gMadeResident; }
void APIENTRY FakeProgramUniformHandle(GLuint program, GLint location, GLuint64 value) {
    gIssued.push_back("program " + std::to_string(program) + " " + std::to_string(location) + " " +
                      std::to_string(value));
}
void APIENTRY FakeUniformHandle(GLint location, GLuint64 value) {
    gIssued.push_back("plain " + std::to_string(location) + " " + std::to_string(value));
}
void APIENTRY FakeMakeBufferResident(GLuint, GLenum access) {
    EXPECT_EQ(access, GLenum(GL_READ_ONLY));
    ++gBuffersMadeResident;
}
void APIENTRY FakeBufferAddress(GLuint buffer, GLenum pname, GLuint64EXT* address) {
    EXPECT_EQ(pname, GLenum(GL_BUFFER_GPU_ADDRESS_NV));
    *address = 0x5000000ull * buffer;
}
void APIENTRY FakeAddressRange(GLenum pname, GLuint index, GLuint64EXT address, GLsizeiptr length) {
    gIssued.push_back("range " + std::to_string(pname) + " " + std::to_string(index) + " " +
                      std::to_string(address) + " " + std::to_string(length));
}

class ResidencyTest : public DeviceTest {
protected:
    struct Fakes {
        ScopedEntryPoint<PFNGLGETTEXTUREHANDLEARBPROC> handle{Zelmar::glGetTextureHandleARB,
                                                              &FakeGetTextureHandle};
        ScopedEntryPoint<PFNGLMAKETEXTUREHANDLERESIDENTARBPROC> resident{
            Zelmar::glMakeTextureHandleResidentARB, &FakeMakeHandleResident};
        ScopedEntryPoint<PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC> programUniform{
            Zelmar::glProgramUniformHandleui64ARB, &FakeProgramUniformHandle};
        ScopedEntryPoint<PFNGLUNIFORMHANDLEUI64ARBPROC> uniform{Zelmar::glUniformHandleui64ARB,
                                                               &FakeUniformHandle};
        ScopedEntryPoint<PFNGLMAKENAMEDBUFFERRESIDENTNVPROC> bufferResident{
            Zelmar::glMakeNamedBufferResidentNV, &FakeMakeBufferResident};
        ScopedEntryPoint<PFNGLGETNAMEDBUFFERPARAMETERUI64VNVPROC> bufferAddress{
            Zelmar::glGetNamedBufferParameterui64vNV, &FakeBufferAddress};
        ScopedEntryPoint<PFNGLBUFFERADDRESSRANGENVPROC> range{Zelmar::glBufferAddressRangeNV,
                                                              &FakeAddressRange};
    };

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
        fakes = std::make_unique<Fakes>();  // after the device loaded the real table
        gHandleFetches = gMadeResident = gBuffersMadeResident = 0;
        gIssued.clear();
    }
    void TearDown() override {
        fakes.reset();
        DeviceTest::TearDown();
    }
    std::unique_ptr<Fakes> fakes;
};

TEST_F(ResidencyTest, HandleUniformsMakeATextureResidentOnceAndSetTheSameHandle) {
    const std::string handle9 = std::to_string(0xAB00000000ull + 9);
    immediate->glProgramUniformHandleui64ARBFor(3, 4, 9);
    immediate->glProgramUniformHandleui64ARBFor(3, 5, 9);
    EXPECT_EQ(gMadeResident, 1);
    EXPECT_EQ(gIssued, (std::vector<std::string>{"program 3 4 " + handle9, "program 3 5 " + handle9}));

    // Recorded elsewhere, resolved when played: the manager still has the handle.
    gIssued.clear();
    OpenGLDeferredStream stream(device);
    OnOtherThread([&] { stream.glUniformHandleui64ARBFor(6, 9); });
    EXPECT_TRUE(gIssued.empty());
    stream.execute();
    EXPECT_EQ(gIssued, (std::vector<std::string>{"plain 6 " + handle9}));
    EXPECT_EQ(gMadeResident, 1);

    // Once the texture is gone, the name is made resident afresh.
    device->GetTextureResidencyManager()->TextureBeingDeleted(9);
    stream.execute();
    EXPECT_EQ(gMadeResident, 2);

    // Deleting a texture through the helpers forgets its handle too.
    GLuint texture = 0;
    ::glGenTextures(1, &texture);
    const GLuint name = texture;
    immediate->glUniformHandleui64ARBFor(1, name);
    const int made = gMadeResident;
    OpenGLUtils::DeleteTexture(texture, device);
    EXPECT_EQ(texture, 0u);
    immediate->glUniformHandleui64ARBFor(1, name);
    EXPECT_EQ(gMadeResident, made + 1);
    device->GetTextureResidencyManager()->TextureBeingDeleted(name);
}

TEST_F(ResidencyTest, TextureAddressUpdatesWriteTheHandleIntoTheSlotAndTheBuffer) {
    GLuint buffer = OpenGLUtils::CreateBuffer(GL_UNIFORM_BUFFER, 32, GL_DYNAMIC_DRAW, nullptr);
    const uint64_t expected = 0xAB00000000ull + 12;
    struct Case {
        const char* name;
        std::function<void(Stream*, uint64_t*)> issue;
    };
    const Case cases[] = {
        {"named", [&](Stream* s, uint64_t* slot) {
             s->glNamedBufferSubDataTextureAddressFor(buffer, 8, 8, slot, 12);
         }},
        {"bound", [&](Stream* s, uint64_t* slot) {
             s->glBindBuffer(GL_UNIFORM_BUFFER, buffer);
             s->glBufferSubDataTextureAddressFor(GL_UNIFORM_BUFFER, 8, 8, slot, 12);
             s->glBindBuffer(GL_UNIFORM_BUFFER, 0);
         }},
    };
    for (const Case& c : cases) {
        for (bool deferred : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (deferred ? ", deferred" : ", immediate"));
            const uint64_t zeros[4] = {};
            Zelmar::glNamedBufferSubData(buffer, 0, sizeof zeros, zeros);
            uint64_t slot = 0;
            if (deferred) {
                OpenGLDeferredStream stream(device);
                OnOtherThread([&] { c.issue(&stream, &slot); });
                EXPECT_EQ(slot, 0u);  // written when played
                stream.execute();
            } else {
                c.issue(immediate, &slot);
            }
            EXPECT_EQ(slot, expected);
            uint64_t contents[4] = {1, 1, 1, 1};
            Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, buffer);
            ReadBack::Get().getBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof contents, contents);
            Zelmar::glBindBuffer(GL_UNIFORM_BUFFER, 0);
            EXPECT_EQ(contents[0], 0u);
            EXPECT_EQ(contents[1], expected);
            EXPECT_EQ(contents[2], 0u);
        }
    }
    EXPECT_EQ(gMadeResident, 1);
    OpenGLUtils::DeleteBuffer(buffer, GL_UNIFORM_BUFFER, device);
}

TEST_F(ResidencyTest, AddressRangesUseTheBuffersAddressPlusTheOffset) {
    const uint64_t base = 0x5000000ull * 21;
    immediate->glBufferAddressRangeNVFor(21, GL_VERTEX_ATTRIB_ARRAY_ADDRESS_NV, 2, 16, 64);
    immediate->glBufferAddressRangeNVFor(21, GL_ELEMENT_ARRAY_ADDRESS_NV, 0, 0, 32);
    EXPECT_EQ(gBuffersMadeResident, 1);
    EXPECT_EQ(gIssued, (std::vector<std::string>{
                           "range " + std::to_string(GL_VERTEX_ATTRIB_ARRAY_ADDRESS_NV) + " 2 " +
                               std::to_string(base + 16) + " 64",
                           "range " + std::to_string(GL_ELEMENT_ARRAY_ADDRESS_NV) + " 0 " +
                               std::to_string(base) + " 32"}));

    device->GetBufferAddressManager()->BufferBeingDeleted(21);
    EXPECT_EQ(device->GetBufferAddressManager()->GetBufferAddressAndMakeResidentIfNeeded(21), base);
    EXPECT_EQ(gBuffersMadeResident, 2);

    // Deleting any buffer through the helpers forgets its address.
    GLuint buffer = OpenGLUtils::CreateBuffer(GL_UNIFORM_BUFFER, 16, GL_STATIC_DRAW, nullptr);
    const GLuint name = buffer;
    device->GetBufferAddressManager()->GetBufferAddressAndMakeResidentIfNeeded(name);
    OpenGLUtils::DeleteBuffer(buffer, GL_UNIFORM_BUFFER, device);
    const int before = gBuffersMadeResident;
    device->GetBufferAddressManager()->GetBufferAddressAndMakeResidentIfNeeded(name);
    EXPECT_EQ(gBuffersMadeResident, before + 1);
    device->GetBufferAddressManager()->BufferBeingDeleted(name);
}

} // namespace
} // namespace ZelmarTest
