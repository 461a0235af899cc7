#include "OpenGLImmediateStream.h"

#include "BufferAddressManagerGL.h"
#include "OpenGLDevice.h"
#include "TextureResidencyManagerGL.h"
#include "VAOManagerOpenGL.h"
#include "ZelmarOpenGL.h"

// Inside the stream classes the GL names are member functions, so the GL library's own
// functions are reached as ::name and the loaded entry points as Zelmar::name.

namespace Zelmar {

namespace StreamResolve {

void BindVertexArrayFor(const OpenGLDevice* device, uint32_t buffer) {
    if (!device || !device->GetVAOManager() || !Zelmar::glBindVertexArray) return;
    Zelmar::glBindVertexArray(device->GetVAOManager()->GetOrCreateVAOForContextAndBuffer(buffer));
}

void BufferAddressRangeNVFor(const OpenGLDevice* device, uint32_t buffer, uint32_t pname,
                             uint32_t index, int32_t offset, int64_t length) {
    if (!device || !device->GetBufferAddressManager() || !Zelmar::glBufferAddressRangeNV) return;
    const uint64_t address =
        device->GetBufferAddressManager()->GetBufferAddressAndMakeResidentIfNeeded(buffer);
    Zelmar::glBufferAddressRangeNV(pname, index, address + static_cast<int64_t>(offset), length);
}

void TexSubImage2DTight(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                        int32_t width, int32_t height, uint32_t format, uint32_t type,
                        const void* pixels) {
    ScopedTightPixelStore tight(false);
    ::glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

namespace {
bool FetchHandle(const OpenGLDevice* device, uint32_t texture, uint64_t& handle) {
    if (!device || !device->GetTextureResidencyManager()) return false;
    handle = device->GetTextureResidencyManager()->GetTextureAddressAndMakeResidentIfNeeded(texture);
    return true;
}
} // namespace

void NamedBufferSubDataTextureAddressFor(const OpenGLDevice* device, uint32_t buffer,
                                         int64_t offset, int64_t size, uint64_t* data,
                                         uint32_t texture) {
    uint64_t handle = 0;
    if (!data || !FetchHandle(device, texture, handle) || !Zelmar::glNamedBufferSubData) return;
    *data = handle;
    Zelmar::glNamedBufferSubData(buffer, offset, size, data);
}

void BufferSubDataTextureAddressFor(const OpenGLDevice* device, uint32_t target,
                                    int64_t offset, int64_t size, uint64_t* data,
                                    uint32_t texture) {
    uint64_t handle = 0;
    if (!data || !FetchHandle(device, texture, handle) || !Zelmar::glBufferSubData) return;
    *data = handle;
    Zelmar::glBufferSubData(target, offset, size, data);
}

void ProgramUniformHandleui64ARBFor(const OpenGLDevice* device, uint32_t program,
                                    int32_t location, uint32_t texture) {
    uint64_t handle = 0;
    if (!FetchHandle(device, texture, handle) || !Zelmar::glProgramUniformHandleui64ARB) return;
    Zelmar::glProgramUniformHandleui64ARB(program, location, handle);
}

void UniformHandleui64ARBFor(const OpenGLDevice* device, int32_t location, uint32_t texture) {
    uint64_t handle = 0;
    if (!FetchHandle(device, texture, handle) || !Zelmar::glUniformHandleui64ARB) return;
    Zelmar::glUniformHandleui64ARB(location, handle);
}

} // namespace StreamResolve

using S = OpenGLImmediateStream;

#define ZELMAR_EXPAND(...) __VA_ARGS__
#define ZELMAR_FORWARD(name, record, callee, params, args) \
    void S::name params { callee args; }
#define ZELMAR_FORWARD_MATRIX(name, record, callee, floats, params, args) \
    void S::name params { callee args; }
#define ZELMAR_FORWARD_RESOLVED(name, record, callee, params, args) \
    void S::name params { callee(GetDevice(), ZELMAR_EXPAND args); }
ZELMAR_STREAM_OPERATIONS(ZELMAR_FORWARD, ZELMAR_FORWARD_MATRIX, ZELMAR_FORWARD_RESOLVED)
#undef ZELMAR_FORWARD
#undef ZELMAR_FORWARD_MATRIX
#undef ZELMAR_FORWARD_RESOLVED
#undef ZELMAR_EXPAND

} // namespace Zelmar
