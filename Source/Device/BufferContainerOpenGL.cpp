#include "BufferContainerOpenGL.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "BindlessCapsGL.h"
#include "Environment.h"
#include "GLBuffer.h"
#include "PSFXContainerOpenGLCreator.h"
#include "Utils.h"

namespace Zelmar {

namespace {
constexpr int kBytesPerParticleVertex = 48;
}

BufferForParticleSystemOpenGL::BufferForParticleSystemOpenGL(Stream* stream, GLBuffer* buffer,
                                                             int index, int regionSize)
    : stream(stream), buffer(buffer), index(index), regionSize(regionSize) {}

void BufferForParticleSystemOpenGL::SyncToGPU() { SyncToGPU(0, regionSize, 0); }

void BufferForParticleSystemOpenGL::SyncToGPU(int offset, int size) {
    SyncToGPU(offset, size, offset);
}

void BufferForParticleSystemOpenGL::SyncToGPU(int offset, int size, int sourceOffset) {
    const int start = index * regionSize;
    buffer->SyncToGPU(start + offset, size, start + sourceOffset);
}

unsigned char* BufferForParticleSystemOpenGL::GetStagingBuffer() const {
    unsigned char* staging = buffer->GetStagingBuffer();
    return staging ? staging + static_cast<size_t>(index) * regionSize : nullptr;
}

unsigned int BufferForParticleSystemOpenGL::GetVBO() const { return buffer->GetVBO(); }

size_t BufferForParticleSystemOpenGL::GetSize() const { return buffer->SizeInBytes(); }

BufferContainerOpenGL::BufferContainerOpenGL(Stream* stream, bool nameObjects,
                                             const PSFXContainerOpenGLCreator* creator)
    : stream(stream) {
    const Environment* environment = creator ? creator->environment : nullptr;
    if (creator) {
        regionCount = creator->numParticleSystems > 0 ? creator->numParticleSystems : 0;
        particlesPerSystem = creator->particlesPerSystem > 0 ? creator->particlesPerSystem : 0;
        verticesPerParticle = creator->verticesPerParticle > 0 ? creator->verticesPerParticle : 0;
    }
    // The regions are addressed with int offsets: sizes whose product leaves that range
    // are refused rather than wrapped into a small buffer that writes would overrun.
    const int64_t regionBytes =
        static_cast<int64_t>(verticesPerParticle) * particlesPerSystem * kBytesPerParticleVertex;
    if (regionBytes * regionCount > std::numeric_limits<int>::max()) {
        char message[224];
        std::snprintf(message, sizeof message,
                      "BufferContainerOpenGL: %d systems of %d particles of %d vertices need "
                      "more than %d bytes; no particle buffer made.",
                      regionCount, particlesPerSystem, verticesPerParticle,
                      std::numeric_limits<int>::max());
        Utils::DebugMsg(message);
        regionCount = particlesPerSystem = verticesPerParticle = 0;
    }
    const int regionSize = regionCount > 0 ? static_cast<int>(regionBytes) : 0;
    const BindlessCapsGL* caps = environment ? environment->GetBindlessCaps() : nullptr;
    const bool directStateAccess = caps && caps->useBindlessVertexBuffers;
    buffer = std::make_unique<GLBuffer>(static_cast<size_t>(regionCount) * regionSize,
                                        directStateAccess, nameObjects, stream);
    for (int i = 0; i < regionCount; ++i)
        regions.push_back(std::make_unique<BufferForParticleSystemOpenGL>(stream, buffer.get(), i,
                                                                          regionSize));
}

BufferContainerOpenGL::~BufferContainerOpenGL() {
    regions.clear();
    buffer.reset();
}

BufferForParticleSystemOpenGL* BufferContainerOpenGL::GetBufferForSlot(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(regions.size())) return nullptr;
    return regions[slot].get();
}

} // namespace Zelmar
