#pragma once
// The stream that issues every GL call at once, on the calling thread (which must own
// the GL context). Stateless; every device owns one.

#include "OpenGLStream.h"

namespace Zelmar {

// What the resolving operations do when issued, shared by both kinds of stream: ask the
// device's managers in the context current now, then make the GL call. A null device
// issues nothing.
namespace StreamResolve {
void BindVertexArrayFor(const OpenGLDevice* device, uint32_t buffer);
void BufferAddressRangeNVFor(const OpenGLDevice* device, uint32_t buffer, uint32_t pname,
                             uint32_t index, int32_t offset, int64_t length);
void NamedBufferSubDataTextureAddressFor(const OpenGLDevice* device, uint32_t buffer,
                                         int64_t offset, int64_t size, uint64_t* data,
                                         uint32_t texture);
void BufferSubDataTextureAddressFor(const OpenGLDevice* device, uint32_t target,
                                    int64_t offset, int64_t size, uint64_t* data,
                                    uint32_t texture);
void ProgramUniformHandleui64ARBFor(const OpenGLDevice* device, uint32_t program,
                                    int32_t location, uint32_t texture);
void UniformHandleui64ARBFor(const OpenGLDevice* device, int32_t location, uint32_t texture);
void TexSubImage2DTight(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                        int32_t width, int32_t height, uint32_t format, uint32_t type,
                        const void* pixels);
} // namespace StreamResolve

class OpenGLImmediateStream : public Stream {
public:
    explicit OpenGLImmediateStream(const OpenGLDevice* device) : Stream(device) {}

    void execute() override {}
    void reset() override {}
    bool isImmediate() const override { return true; }
    int numCommands() const override { return 0; }

    ZELMAR_OVERRIDE_STREAM_OPERATIONS
};

} // namespace Zelmar
