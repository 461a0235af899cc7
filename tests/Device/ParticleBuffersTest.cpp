// The shared particle vertex buffer: region arithmetic, uploads of a region's bytes
// through a deferred stream, labels, and refused ranges; read back from GL.

#include "DeviceTestSupport.h"

#include <vector>

#include "Device/BufferContainerOpenGL.h"
#include "Device/GLBuffer.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/VAOManagerOpenGL.h"
#include "Device/PSFXContainerOpenGLCreator.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

class ParticleBuffersTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_3));
        creator.environment = env.get();
        creator.numParticleSystems = 3;
        creator.particlesPerSystem = 100;
        creator.verticesPerParticle = 6;
    }
    std::vector<unsigned char> Contents(GLuint buffer, size_t from, size_t bytes) {
        std::vector<unsigned char> v(bytes);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        ReadBack::Get().getBufferSubData(GL_ARRAY_BUFFER, from, bytes, v.data());
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        return v;
    }
    PSFXContainerOpenGLCreator creator;
};

TEST_F(ParticleBuffersTest, RegionsSplitOneBufferAndUploadTheirOwnBytes) {
    OpenGLDeferredStream stream(device);
    BufferContainerOpenGL container(&stream, false, &creator);
    GLBuffer* buffer = container.GetGLBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->SizeInBytes(), 86400u);
    GLint glSize = 0;
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer->GetVBO());
    Zelmar::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &glSize);
    Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(glSize, 86400);

    ASSERT_EQ(container.GetRegionCount(), 3);
    BufferForParticleSystemOpenGL* region = container.GetBufferForSlot(2);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetRegionSize(), 28800);
    EXPECT_EQ(region->GetStagingBuffer(), buffer->GetStagingBuffer() + 57600);
    EXPECT_EQ(region->GetVBO(), buffer->GetVBO());
    EXPECT_EQ(region->GetSize(), 86400u);
    EXPECT_EQ(container.GetBufferForSlot(3), nullptr);
    EXPECT_EQ(container.GetBufferForSlot(-1), nullptr);

    unsigned char* staging = buffer->GetStagingBuffer();
    for (size_t i = 0; i < 86400; ++i) staging[i] = static_cast<unsigned char>(i * 7 + 1);
    OnOtherThread([&] { region->SyncToGPU(480, 960, 0); });
    stream.execute();
    // 960 bytes from staging byte 57600 land at buffer byte 58080; the rest stays zero.
    EXPECT_EQ(Contents(buffer->GetVBO(), 58080, 960),
              std::vector<unsigned char>(staging + 57600, staging + 57600 + 960));
    EXPECT_EQ(Contents(buffer->GetVBO(), 57600, 480), std::vector<unsigned char>(480, 0));
    EXPECT_EQ(Contents(buffer->GetVBO(), 59040, 1000), std::vector<unsigned char>(1000, 0));

    stream.reset();
    container.GetBufferForSlot(0)->SyncToGPU();
    container.GetBufferForSlot(1)->SyncToGPU(100, 20);
    stream.execute();
    EXPECT_EQ(Contents(buffer->GetVBO(), 0, 28800), std::vector<unsigned char>(staging, staging + 28800));
    EXPECT_EQ(Contents(buffer->GetVBO(), 28900, 20),
              std::vector<unsigned char>(staging + 28900, staging + 28920));
    EXPECT_EQ(Contents(buffer->GetVBO(), 28880, 20), std::vector<unsigned char>(20, 0));
}

TEST_F(ParticleBuffersTest, RangesOutsideTheBufferAreRefused) {
    OpenGLDeferredStream stream(device);
    GLBuffer buffer(64, false, false, &stream);
    MessageCapture messages;
    buffer.SyncToGPU(0, 65);
    buffer.SyncToGPU(32, 16, 56);
    buffer.SyncToGPU(-4, 8);
    EXPECT_EQ(stream.numCommands(), 0);
    EXPECT_EQ(messages.Get().size(), 3u);
    buffer.SyncToGPU(0, 64);
    EXPECT_EQ(stream.numCommands(), 3);
    stream.reset();
}

TEST_F(ParticleBuffersTest, TheBufferIsLabelledWhenAskedAndDeletedWithItsVertexArrays) {
    GLuint name = 0, vao = 0;
    {
        GLBuffer buffer(48, false, true, immediate);
        name = buffer.GetVBO();
        char label[64] = {};
        Zelmar::glGetObjectLabel(GL_BUFFER, name, sizeof label, nullptr, label);
        EXPECT_STREQ(label, "ParticleSystemOpenGL::Vertex Buffer");
        immediate->glBindVertexArrayFor(name);
        immediate->glBindVertexArray(0);
        vao = device->GetVAOManager()->GetOrCreateVAOForContextAndBuffer(name);
        EXPECT_TRUE(ReadBack::Get().isVertexArray(vao));
    }
    EXPECT_FALSE(ReadBack::Get().isBuffer(name));
    EXPECT_FALSE(ReadBack::Get().isVertexArray(vao));
}

} // namespace
} // namespace ZelmarTest
