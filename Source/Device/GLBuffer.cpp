#include "GLBuffer.h"

#include <cstdio>
#include <cstring>

#include "OpenGLStream.h"
#include "OpenGLUtils.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

GLBuffer::GLBuffer(size_t sizeInBytes, bool directStateAccess, bool nameObjects, Stream* stream,
                   GLBufferKind kind)
    : stream(stream),
      sizeInBytes(sizeInBytes),
      directStateAccess(directStateAccess),
      target(kind == GLBufferKind::DrawIndirect ? GL_DRAW_INDIRECT_BUFFER : GL_ARRAY_BUFFER) {
    if (sizeInBytes > 0 && staging.Allocate(sizeInBytes))
        std::memset(staging.Get(), 0, sizeInBytes);
    else
        this->sizeInBytes = 0;
    vbo = OpenGLUtils::CreateBuffer(target, static_cast<int64_t>(this->sizeInBytes),
                                    GL_DYNAMIC_DRAW, staging.Get(), directStateAccess);
    if (nameObjects && vbo && glObjectLabel)
        glObjectLabel(GL_BUFFER, vbo, -1,
                      kind == GLBufferKind::DrawIndirect ? "ParticleSystemOpenGL::Indirect Buffer"
                                                         : "ParticleSystemOpenGL::Vertex Buffer");
}

GLBuffer::~GLBuffer() {
    OpenGLUtils::DeleteBuffer(vbo, target, stream ? stream->GetDevice() : nullptr);
}

void GLBuffer::SyncToGPU(int offset, int size) { SyncToGPU(offset, size, offset); }

void GLBuffer::SyncToGPU(int offset, int size, int sourceOffset) {
    // The stream reads `size` bytes from the staging copy: a range past its end would be
    // read from foreign memory.
    const long long end = static_cast<long long>(size);
    if (offset < 0 || sourceOffset < 0 || size < 0 ||
        offset + end > static_cast<long long>(sizeInBytes) ||
        sourceOffset + end > static_cast<long long>(sizeInBytes)) {
        char message[192];
        std::snprintf(message, sizeof message,
                      "GLBuffer::SyncToGPU: %d bytes from %d to %d lie outside the %zu-byte "
                      "buffer; nothing uploaded.",
                      size, sourceOffset, offset, sizeInBytes);
        Utils::DebugMsg(message);
        return;
    }
    OpenGLUtils::BufferSubData(vbo, offset, size, staging.Get() + sourceOffset, directStateAccess,
                               target, stream);
}

} // namespace Zelmar
