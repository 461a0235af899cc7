// Recording, playing and resetting streams on a real context: order, repeat, copies
// versus pointers, several recording threads, growth past the first chunk, the bound.

#include "DeviceTestSupport.h"

#include <cstring>
#include <vector>

#include "Device/OpenGLDeferredStream.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

class StreamTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS)); }

    static std::pair<GLint, GLint> BlendFactors() {
        GLint src = 0, dst = 0;
        ::glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        ::glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        return {src, dst};
    }

    GLuint MakeBuffer(GLsizeiptr bytes) {
        GLuint buffer = 0;
        Zelmar::glGenBuffers(1, &buffer);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        Zelmar::glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        return buffer;
    }

    std::vector<int> ReadInts(GLuint buffer, size_t count) {
        std::vector<int> values(count, -1);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        ReadBack::Get().getBufferSubData(GL_ARRAY_BUFFER, 0, count * sizeof(int), values.data());
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        return values;
    }
};

TEST_F(StreamTest, DeferredStreamPlaysItsRecordInOrderUntilReset) {
    OpenGLDeferredStream stream(device);
    EXPECT_FALSE(stream.isImmediate());
    EXPECT_EQ(stream.numCommands(), 0);

    ::glBlendFunc(GL_DST_COLOR, GL_ZERO);
    stream.execute();  // nothing recorded: nothing changes
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_DST_COLOR), GLint(GL_ZERO)));

    OnOtherThread([&] {
        stream.glBlendFunc(GL_ONE, GL_ZERO);
        stream.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    });
    EXPECT_EQ(stream.numCommands(), 2);
    // Recording made no GL call.
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_DST_COLOR), GLint(GL_ZERO)));

    stream.execute();
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_SRC_ALPHA), GLint(GL_ONE)));

    ::glBlendFunc(GL_DST_COLOR, GL_ZERO);
    stream.execute();  // plays the same list again
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_SRC_ALPHA), GLint(GL_ONE)));
    EXPECT_EQ(stream.numCommands(), 2);

    stream.reset();
    EXPECT_EQ(stream.numCommands(), 0);
    ::glBlendFunc(GL_DST_COLOR, GL_ZERO);
    stream.execute();
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_DST_COLOR), GLint(GL_ZERO)));
    ::glBlendFunc(GL_ONE, GL_ZERO);
}

TEST_F(StreamTest, ImmediateStreamIssuesAtOnceAndRecordsNothing) {
    EXPECT_TRUE(immediate->isImmediate());
    immediate->glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_SRC_ALPHA), GLint(GL_ONE)));
    EXPECT_EQ(immediate->numCommands(), 0);
    ::glBlendFunc(GL_ONE, GL_ZERO);
    immediate->execute();  // nothing to play
    immediate->reset();
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_ONE), GLint(GL_ZERO)));
    EXPECT_EQ(immediate->numCommands(), 0);
}

TEST_F(StreamTest, MatricesAreCopiedWhenRecordedBufferDataIsReadWhenPlayed) {
    std::string log;
    const GLuint program = BuildProgram(
        "#version 450 core\nuniform mat4 m;\nvoid main() { gl_Position = m[0] + m[3]; }\n",
        "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", log);
    ASSERT_NE(program, 0u) << log;
    const GLint location = Zelmar::glGetUniformLocation(program, "m");
    ASSERT_NE(location, -1);
    const GLuint buffer = MakeBuffer(4 * sizeof(int));

    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = float(i + 1);
    int data[4] = {1, 2, 3, 4};

    OpenGLDeferredStream stream(device);
    OnOtherThread([&] {
        stream.glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, matrix);
        stream.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        stream.glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof data, data);
        stream.glBindBuffer(GL_ARRAY_BUFFER, 0);
    });
    for (float& v : matrix) v = -1.0f;  // after the call returned: must not be seen
    const int later[4] = {40, 30, 20, 10};
    std::memcpy(data, later, sizeof data);  // before execute: must be seen

    stream.execute();
    float played[16] = {};
    ReadBack::Get().getUniformfv(program, location, played);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(played[i], float(i + 1)) << i;
    EXPECT_EQ(ReadInts(buffer, 4), std::vector<int>(later, later + 4));

    Zelmar::glDeleteBuffers(1, &buffer);
    Zelmar::glDeleteProgram(program);
}

TEST_F(StreamTest, MatrixCallsNamingOtherThanOneMatrixAreDropped) {
    OpenGLDeferredStream stream(device);
    const float m[32] = {};
    MessageCapture messages;
    stream.glUniformMatrix4fv(0, 2, GL_FALSE, m);
    stream.glProgramUniformMatrix3fv(1, 0, 1, GL_FALSE, nullptr);
    EXPECT_EQ(stream.numCommands(), 0);
    EXPECT_EQ(messages.Get().size(), 2u);
    stream.glUniformMatrix3fv(0, 1, GL_FALSE, m);
    EXPECT_EQ(stream.numCommands(), 1);
}

TEST_F(StreamTest, SeveralThreadsRecordIntoOneStreamPastTheFirstChunk) {
    // Each call claims its own slot; slots taken before the store grows stay where they
    // are while other threads keep filling theirs.
    constexpr int kThreads = 4, kPerThread = 1500, kTotal = kThreads * kPerThread;
    static_assert(kTotal > OpenGLDeferredStream::kChunkSlots * 2, "must span several chunks");
    const GLuint buffer = MakeBuffer(kTotal * sizeof(int));
    std::vector<int> values(kTotal);
    for (int i = 0; i < kTotal; ++i) values[i] = 7 * i + 3;

    OpenGLDeferredStream stream(device);
    EXPECT_EQ(stream.Capacity(), OpenGLDeferredStream::kChunkSlots);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i)
                stream.glNamedBufferSubData(buffer, i * int64_t(sizeof(int)), sizeof(int), &values[i]);
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(stream.numCommands(), kTotal);
    EXPECT_GE(stream.Capacity(), kTotal);
    EXPECT_EQ(stream.Capacity() % OpenGLDeferredStream::kChunkSlots, 0);

    stream.execute();
    EXPECT_EQ(ReadInts(buffer, kTotal), values);

    // The grown store is kept: a second frame of the same size allocates nothing more.
    const int capacity = stream.Capacity();
    stream.reset();
    for (int i = 0; i < kTotal; ++i) stream.glEnable(GL_BLEND);
    EXPECT_EQ(stream.Capacity(), capacity);
    stream.reset();
    Zelmar::glDeleteBuffers(1, &buffer);
}

TEST_F(StreamTest, CallsBeyondTheBoundAreDroppedWithOneMessageUntilReset) {
    OpenGLDeferredStream stream(device, 10);
    MessageCapture messages;
    for (int i = 0; i < 14; ++i) stream.glBlendFunc(GL_ONE, GL_ONE);
    EXPECT_EQ(stream.numCommands(), 10);
    ASSERT_EQ(messages.Get().size(), 1u);
    EXPECT_NE(messages.Get()[0].find("full"), std::string::npos) << messages.Get()[0];

    stream.reset();
    messages.Clear();
    for (int i = 0; i < 11; ++i) stream.glBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(stream.numCommands(), 10);
    EXPECT_EQ(messages.Get().size(), 1u);
    stream.execute();
    EXPECT_EQ(BlendFactors(), std::make_pair(GLint(GL_ONE), GLint(GL_ZERO)));
}

} // namespace
} // namespace ZelmarTest
