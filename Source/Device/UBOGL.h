#pragma once
// One uniform block's GL buffer with a CPU staging copy. The uniform setters write into
// the staging copy at each member's offset and the owner uploads it once per draw; for
// per-object parameters the block also hands out "mirror" staging copies, each kept
// until the next reset so that a deferred stream can upload from it later. Staging
// memory comes from Allocator::sAllocator. Not locked; creation and deletion need the
// GL context current, updates and binds go through the stream.

#include <string>
#include <vector>

namespace Zelmar {

class OpenGLDevice;
class Stream;

class UBOGL {
public:
    UBOGL() = default;
    /// Creates the buffer (size bytes, `usage`); with `staging` also a zero-filled staging
    /// copy the buffer is first filled from. `bindless` selects the direct-state-access
    /// buffer calls and the NV address binding.
    UBOGL(const std::string& name, int size, unsigned int usage, bool staging, bool bindless,
          const OpenGLDevice* device);
    ~UBOGL();
    UBOGL(const UBOGL&) = delete;
    UBOGL& operator=(const UBOGL&) = delete;

    /// size bytes from the allocator, zero-filled (null when size is not positive).
    void AllocateStagingBuffer(unsigned char*& out);
    /// Returns p to the allocator and sets it to null.
    void DeAllocateStagingBuffer(unsigned char*& p);

    /// Binds the program's block of this name to `binding` (nothing when it lacks it).
    void SetBinding(unsigned int program, int binding);
    void SetBinding(unsigned int program, unsigned int patchProgram, int binding);

    unsigned char* StagingBuffer() const { return staging; }
    unsigned int Handle() const { return handle; }
    int Size() const { return size; }
    const std::string& Name() const { return name; }

    /// Uploads bytes [offset, offset + bytes) of the staging copy; nothing for a negative
    /// offset. With a deferred stream the staging copy is read when it is played.
    void SyncToGPU(int offset, int bytes, Stream* stream);
    void SyncToGPU(Stream* stream);

    /// The mirrors are handed out again from the first one, contents kept.
    void ResetMirrorStagingBuffers();
    /// The next mirror (a new zero-filled one when all are in use).
    unsigned char* GetNextMirrorStagingBuffer();
    void SyncToGPUMirrorBuffer(int offset, int bytes, Stream* stream, unsigned char* data);
    void SyncToGPUMirrorBuffer(Stream* stream, unsigned char* data);

    /// When the stream issues it: the texture's bindless handle is written into the
    /// staging copy at offset and uploaded (8 bytes). Needs a staging copy.
    void SetTextureAddress(int offset, unsigned int texture, Stream* stream);

    /// The device (and with it the GL context) went away first: forget the GL buffer so the
    /// destructor frees only the staging memory.
    void Abandon() {
        handle = 0;
        device = nullptr;
    }

    void Bind(int binding, Stream* stream);
    void UnBind(int binding, Stream* stream);

private:
    unsigned char* staging = nullptr;
    unsigned int handle = 0;
    int size = 0;
    std::string name;
    bool hasStaging = false;
    bool bindless = false;
    std::vector<unsigned char*> mirrors;
    int mirrorIndex = -1;
    const OpenGLDevice* device = nullptr;
};

} // namespace Zelmar
