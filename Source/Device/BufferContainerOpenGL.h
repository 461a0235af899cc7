#pragma once
// One vertex buffer shared by the particle systems of a container, split into equal
// regions, one per system (a vertex is 48 bytes).

#include <memory>
#include <vector>

namespace Zelmar {

class GLBuffer;
class Stream;
struct PSFXContainerOpenGLCreator;

/// A view of one region of a shared particle buffer.
class BufferForParticleSystemOpenGL {
public:
    BufferForParticleSystemOpenGL(Stream* stream, GLBuffer* buffer, int index, int regionSize);
    virtual ~BufferForParticleSystemOpenGL() = default;

    /// Uploads the whole region.
    void SyncToGPU();
    /// Uploads size bytes at offset within the region, from the same place of its staging.
    void SyncToGPU(int offset, int size);
    /// Uploads size bytes from the region's staging at sourceOffset to offset within the
    /// region (both counted from the region's start).
    void SyncToGPU(int offset, int size, int sourceOffset);

    /// The region's part of the staging copy.
    unsigned char* GetStagingBuffer() const;
    unsigned int GetVBO() const;
    /// Size of the whole shared buffer in bytes.
    size_t GetSize() const;
    int GetIndex() const { return index; }
    int GetRegionSize() const { return regionSize; }
    Stream* _GetContext() const { return stream; }

private:
    Stream* stream;
    GLBuffer* buffer;
    int index;
    int regionSize;
};

class BufferContainerOpenGL {
public:
    /// Regions of verticesPerParticle · particlesPerSystem · 48 bytes, one per system of
    /// the creator; the buffer uses direct state access with bindless vertex buffers.
    /// Sizes whose total exceeds the int range are refused (reported): no regions.
    BufferContainerOpenGL(Stream* stream, bool nameObjects, const PSFXContainerOpenGLCreator* creator);
    virtual ~BufferContainerOpenGL();
    BufferContainerOpenGL(const BufferContainerOpenGL&) = delete;
    BufferContainerOpenGL& operator=(const BufferContainerOpenGL&) = delete;

    /// The region of the system with this buffer slot; null for a slot out of range.
    virtual BufferForParticleSystemOpenGL* GetBufferForSlot(int slot) const;

    GLBuffer* GetGLBuffer() const { return buffer.get(); }
    /// As built: all 0 when the creator's sizes were refused as too large.
    int GetRegionCount() const { return regionCount; }
    int GetParticlesPerSystem() const { return particlesPerSystem; }
    int GetVerticesPerParticle() const { return verticesPerParticle; }
    Stream* _GetContext() const { return stream; }

private:
    Stream* stream;
    int regionCount = 0;
    int particlesPerSystem = 0;
    int verticesPerParticle = 0;
    std::vector<std::unique_ptr<BufferForParticleSystemOpenGL>> regions;
    std::unique_ptr<GLBuffer> buffer;
};

} // namespace Zelmar
