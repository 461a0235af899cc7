#pragma once
// A vertex buffer with a CPU staging copy of the same size. Uploads go through the
// buffer's stream, so with a deferred stream the staging copy is read when it is played.
// Not locked: used by the one thread that draws with its stream.

#include <cstddef>

#include "Core/RawBuffer.h"

namespace Zelmar {

class Stream;

/// What a GLBuffer is bound as: vertices, or the commands of indirect draws.
enum class GLBufferKind { Vertex, DrawIndirect };

class GLBuffer {
public:
    /// Zero-filled staging copy and a GL_DYNAMIC_DRAW buffer of `kind` filled from it;
    /// `nameObjects` labels the buffer. Needs the GL context current.
    GLBuffer(size_t sizeInBytes, bool directStateAccess, bool nameObjects, Stream* stream,
             GLBufferKind kind = GLBufferKind::Vertex);
    /// Deletes the buffer (and its vertex arrays and address records).
    virtual ~GLBuffer();
    GLBuffer(const GLBuffer&) = delete;
    GLBuffer& operator=(const GLBuffer&) = delete;

    /// Uploads `size` bytes of staging at `offset` to the same offset of the buffer.
    virtual void SyncToGPU(int offset, int size);
    /// Uploads `size` bytes of staging from `sourceOffset` to `offset` of the buffer. A
    /// range outside the buffer is refused with a message.
    virtual void SyncToGPU(int offset, int size, int sourceOffset);

    size_t SizeInBytes() const { return sizeInBytes; }
    unsigned int GetVBO() const { return vbo; }
    unsigned char* GetStagingBuffer() const { return staging.Get(); }
    /// GL_ARRAY_BUFFER or GL_DRAW_INDIRECT_BUFFER.
    unsigned int GetTarget() const { return target; }

private:
    Stream* stream;
    unsigned int vbo = 0;
    RawBuffer<unsigned char> staging;
    size_t sizeInBytes;
    bool directStateAccess;
    unsigned int target;
};

} // namespace Zelmar
