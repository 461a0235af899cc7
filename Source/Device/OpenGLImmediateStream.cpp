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

void S::glEnable(uint32_t cap) { ::glEnable(cap); }
void S::glDisable(uint32_t cap) { ::glDisable(cap); }
void S::glBindVertexArray(uint32_t array) { Zelmar::glBindVertexArray(array); }
void S::glBindBuffer(uint32_t target, uint32_t buffer) { Zelmar::glBindBuffer(target, buffer); }
void S::glBufferAddressRangeNV(uint32_t pname, uint32_t index, uint64_t address, int64_t length) {
    Zelmar::glBufferAddressRangeNV(pname, index, address, length);
}
void S::glEnableClientState(uint32_t array) { ::glEnableClientState(array); }
void S::glDisableClientState(uint32_t array) { ::glDisableClientState(array); }
void S::glUseProgram(uint32_t program) { Zelmar::glUseProgram(program); }
void S::glVertexAttribPointer(uint32_t index, int32_t size, uint32_t type, uint8_t normalized,
                              int32_t stride, const void* pointer) {
    Zelmar::glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void S::glVertexPointer(int32_t size, uint32_t type, int32_t stride, const void* pointer) {
    ::glVertexPointer(size, type, stride, pointer);
}
void S::glEnableVertexAttribArray(uint32_t index) { Zelmar::glEnableVertexAttribArray(index); }
void S::glDisableVertexAttribArray(uint32_t index) { Zelmar::glDisableVertexAttribArray(index); }

void S::glDrawArrays(uint32_t mode, int32_t first, int32_t count) { ::glDrawArrays(mode, first, count); }
void S::glMultiDrawArrays(uint32_t mode, const int32_t* first, const int32_t* count,
                          int32_t drawcount) {
    Zelmar::glMultiDrawArrays(mode, first, count, drawcount);
}
void S::glDrawElements(uint32_t mode, int32_t count, uint32_t type, const void* indices) {
    ::glDrawElements(mode, count, type, indices);
}
void S::glMultiDrawElements(uint32_t mode, const int32_t* count, uint32_t type,
                            const void* const* indices, int32_t drawcount) {
    Zelmar::glMultiDrawElements(mode, count, type, indices, drawcount);
}
void S::glDrawArraysIndirect(uint32_t mode, const void* indirect) {
    Zelmar::glDrawArraysIndirect(mode, indirect);
}
void S::glMultiDrawArraysIndirect(uint32_t mode, const void* indirect, int32_t drawcount,
                                  int32_t stride) {
    Zelmar::glMultiDrawArraysIndirect(mode, indirect, drawcount, stride);
}
void S::glDrawElementsIndirect(uint32_t mode, uint32_t type, const void* indirect) {
    Zelmar::glDrawElementsIndirect(mode, type, indirect);
}
void S::glMultiDrawElementsIndirect(uint32_t mode, uint32_t type, const void* indirect,
                                    int32_t drawcount, int32_t stride) {
    Zelmar::glMultiDrawElementsIndirect(mode, type, indirect, drawcount, stride);
}
void S::glVertexAttribDivisor(uint32_t index, uint32_t divisor) {
    Zelmar::glVertexAttribDivisor(index, divisor);
}

void S::glBlendFunc(uint32_t sfactor, uint32_t dfactor) { ::glBlendFunc(sfactor, dfactor); }
void S::glBlendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                            uint32_t dstAlpha) {
    Zelmar::glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}
void S::glFrontFace(uint32_t mode) { ::glFrontFace(mode); }
void S::glDepthMask(uint8_t flag) { ::glDepthMask(flag); }
void S::glColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    ::glColorMask(red, green, blue, alpha);
}
void S::glPolygonMode(uint32_t face, uint32_t mode) { ::glPolygonMode(face, mode); }
void S::glActiveTexture(uint32_t texture) { ::glActiveTexture(texture); }
void S::glClientActiveTexture(uint32_t texture) { ::glClientActiveTexture(texture); }
void S::glBindTexture(uint32_t target, uint32_t texture) { ::glBindTexture(target, texture); }

void S::glNamedBufferSubData(uint32_t buffer, int64_t offset, int64_t size, const void* data) {
    Zelmar::glNamedBufferSubData(buffer, offset, size, data);
}
void S::glBufferSubData(uint32_t target, int64_t offset, int64_t size, const void* data) {
    Zelmar::glBufferSubData(target, offset, size, data);
}
void S::glBindBufferBase(uint32_t target, uint32_t index, uint32_t buffer) {
    Zelmar::glBindBufferBase(target, index, buffer);
}

void S::glProgramUniform1f(uint32_t program, int32_t location, float v0) {
    Zelmar::glProgramUniform1f(program, location, v0);
}
void S::glProgramUniform2f(uint32_t program, int32_t location, float v0, float v1) {
    Zelmar::glProgramUniform2f(program, location, v0, v1);
}
void S::glProgramUniform3f(uint32_t program, int32_t location, float v0, float v1, float v2) {
    Zelmar::glProgramUniform3f(program, location, v0, v1, v2);
}
void S::glProgramUniform4f(uint32_t program, int32_t location, float v0, float v1, float v2,
                           float v3) {
    Zelmar::glProgramUniform4f(program, location, v0, v1, v2, v3);
}
void S::glProgramUniform1d(uint32_t program, int32_t location, double v0) {
    Zelmar::glProgramUniform1d(program, location, v0);
}
void S::glProgramUniform2d(uint32_t program, int32_t location, double v0, double v1) {
    Zelmar::glProgramUniform2d(program, location, v0, v1);
}
void S::glProgramUniform3d(uint32_t program, int32_t location, double v0, double v1, double v2) {
    Zelmar::glProgramUniform3d(program, location, v0, v1, v2);
}
void S::glProgramUniform4d(uint32_t program, int32_t location, double v0, double v1, double v2,
                           double v3) {
    Zelmar::glProgramUniform4d(program, location, v0, v1, v2, v3);
}
void S::glProgramUniform1i(uint32_t program, int32_t location, int32_t v0) {
    Zelmar::glProgramUniform1i(program, location, v0);
}

void S::glUniform1f(int32_t location, float v0) { Zelmar::glUniform1f(location, v0); }
void S::glUniform2f(int32_t location, float v0, float v1) { Zelmar::glUniform2f(location, v0, v1); }
void S::glUniform3f(int32_t location, float v0, float v1, float v2) {
    Zelmar::glUniform3f(location, v0, v1, v2);
}
void S::glUniform4f(int32_t location, float v0, float v1, float v2, float v3) {
    Zelmar::glUniform4f(location, v0, v1, v2, v3);
}
void S::glUniform1d(int32_t location, double v0) { Zelmar::glUniform1d(location, v0); }
void S::glUniform2d(int32_t location, double v0, double v1) { Zelmar::glUniform2d(location, v0, v1); }
void S::glUniform3d(int32_t location, double v0, double v1, double v2) {
    Zelmar::glUniform3d(location, v0, v1, v2);
}
void S::glUniform4d(int32_t location, double v0, double v1, double v2, double v3) {
    Zelmar::glUniform4d(location, v0, v1, v2, v3);
}
void S::glUniform1i(int32_t location, int32_t v0) { Zelmar::glUniform1i(location, v0); }

void S::glProgramUniformHandleui64ARB(uint32_t program, int32_t location, uint64_t value) {
    Zelmar::glProgramUniformHandleui64ARB(program, location, value);
}
void S::glUniformHandleui64ARB(int32_t location, uint64_t value) {
    Zelmar::glUniformHandleui64ARB(location, value);
}
void S::glUniformMatrix3fv(int32_t location, int32_t count, uint8_t transpose, const float* value) {
    Zelmar::glUniformMatrix3fv(location, count, transpose, value);
}
void S::glUniformMatrix4fv(int32_t location, int32_t count, uint8_t transpose, const float* value) {
    Zelmar::glUniformMatrix4fv(location, count, transpose, value);
}
void S::glProgramUniformMatrix3fv(uint32_t program, int32_t location, int32_t count,
                                  uint8_t transpose, const float* value) {
    Zelmar::glProgramUniformMatrix3fv(program, location, count, transpose, value);
}
void S::glProgramUniformMatrix4fv(uint32_t program, int32_t location, int32_t count,
                                  uint8_t transpose, const float* value) {
    Zelmar::glProgramUniformMatrix4fv(program, location, count, transpose, value);
}

void S::glTexEnvf(uint32_t target, uint32_t pname, float param) { ::glTexEnvf(target, pname, param); }
void S::glTexEnvi(uint32_t target, uint32_t pname, int32_t param) { ::glTexEnvi(target, pname, param); }
void S::glTexSubImage2D(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                        int32_t width, int32_t height, uint32_t format, uint32_t type,
                        const void* pixels) {
    ::glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void S::glTexSubImage2DTight(uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,
                             int32_t width, int32_t height, uint32_t format, uint32_t type,
                             const void* pixels) {
    StreamResolve::TexSubImage2DTight(target, level, xoffset, yoffset, width, height, format,
                                      type, pixels);
}
void S::glGenerateMipmap(uint32_t target) { Zelmar::glGenerateMipmap(target); }
void S::glBindFramebuffer(uint32_t target, uint32_t framebuffer) {
    Zelmar::glBindFramebuffer(target, framebuffer);
}
void S::glViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    ::glViewport(x, y, width, height);
}
void S::glClear(uint32_t mask) { ::glClear(mask); }
void S::glPushAttrib(uint32_t mask) { ::glPushAttrib(mask); }
void S::glPushClientAttrib(uint32_t mask) { ::glPushClientAttrib(mask); }
void S::glPopAttrib() { ::glPopAttrib(); }
void S::glPopClientAttrib() { ::glPopClientAttrib(); }

void S::glBindVertexArrayFor(uint32_t buffer) {
    StreamResolve::BindVertexArrayFor(GetDevice(), buffer);
}
void S::glBufferAddressRangeNVFor(uint32_t buffer, uint32_t pname, uint32_t index, int32_t offset,
                                  int64_t length) {
    StreamResolve::BufferAddressRangeNVFor(GetDevice(), buffer, pname, index, offset, length);
}
void S::glNamedBufferSubDataTextureAddressFor(uint32_t buffer, int64_t offset, int64_t size,
                                              uint64_t* data, uint32_t texture) {
    StreamResolve::NamedBufferSubDataTextureAddressFor(GetDevice(), buffer, offset, size, data,
                                                       texture);
}
void S::glBufferSubDataTextureAddressFor(uint32_t target, int64_t offset, int64_t size,
                                         uint64_t* data, uint32_t texture) {
    StreamResolve::BufferSubDataTextureAddressFor(GetDevice(), target, offset, size, data, texture);
}
void S::glProgramUniformHandleui64ARBFor(uint32_t program, int32_t location, uint32_t texture) {
    StreamResolve::ProgramUniformHandleui64ARBFor(GetDevice(), program, location, texture);
}
void S::glUniformHandleui64ARBFor(int32_t location, uint32_t texture) {
    StreamResolve::UniformHandleui64ARBFor(GetDevice(), location, texture);
}

} // namespace Zelmar
