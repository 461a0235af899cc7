#pragma once
// The channel through which the library's drawing code issues OpenGL calls. An immediate
// stream makes each call at once; a deferred stream records it to be played later on the
// thread that owns the GL context. Internal header; no GL header needed.

#include <cstdint>
#include <set>

#include "Core/ProcessMutex.h"
#include "Delegate.h"

namespace Zelmar {

class OpenGLDevice;
class Stream;
/// Called with a stream that is being destroyed (its operations must not be called).
using StreamDestroyListener = Delegate1<const Stream*, void>;

// The GL operations of a stream, in slot order; every forwarder, record and recorder of
// both kinds of stream is made from this list, so a new operation is one entry here.
// Widths follow the GL types (enums, names, bit fields: uint32_t; sizes, counts,
// locations: int32_t; buffer offsets and sizes: int64_t; addresses and handles: uint64_t;
// booleans: uint8_t).
//   X(name, record, callee, (parameters), (argument names)): the deferred stream copies the
//     arguments (pointers as pointers: what they point to is read when played).
//   M(name, record, callee, floats, (parameters), (argument names)): one matrix of `floats`
//     values, copied when recorded; the parameters end with `count` (which must be 1 for a
//     deferred stream) and `value`.
//   R(name, record, callee, (parameters), (argument names)): resolved when issued:
//     callee(device, arguments...) asks the device's per-context managers.
// The callee is the GL library's function (::name), a loaded entry point (Zelmar::name)
// or a StreamResolve function.
#define ZELMAR_STREAM_OPERATIONS(X, M, R)                                                        \
    X(glEnable, GLENABLE, ::glEnable, (uint32_t cap), (cap))                                     \
    X(glDisable, GLDISABLE, ::glDisable, (uint32_t cap), (cap))                                  \
    X(glBindVertexArray, GLBINDVERTEXARRAY, Zelmar::glBindVertexArray, (uint32_t array),         \
        (array))                                                                                 \
    X(glBindBuffer, GLBINDBUFFER, Zelmar::glBindBuffer, (uint32_t target, uint32_t buffer),      \
        (target, buffer))                                                                        \
    X(glBufferAddressRangeNV, GLBUFFERADDRESSRANGENV, Zelmar::glBufferAddressRangeNV,            \
        (uint32_t pname, uint32_t index, uint64_t address, int64_t length), (pname, index,       \
        address, length))                                                                        \
    X(glEnableClientState, GLENABLECLIENTSTATE, ::glEnableClientState, (uint32_t array),         \
        (array))                                                                                 \
    X(glDisableClientState, GLDISABLECLIENTSTATE, ::glDisableClientState, (uint32_t array),      \
        (array))                                                                                 \
    X(glUseProgram, GLUSEPROGRAM, Zelmar::glUseProgram, (uint32_t program), (program))           \
    X(glVertexAttribPointer, GLVERTEXATTRIBPOINTER, Zelmar::glVertexAttribPointer,               \
        (uint32_t index, int32_t size, uint32_t type, uint8_t normalized, int32_t stride,        \
        const void* pointer), (index, size, type, normalized, stride, pointer))                  \
    X(glVertexPointer, GLVERTEXPOINTER, ::glVertexPointer, (int32_t size, uint32_t type,         \
        int32_t stride, const void* pointer), (size, type, stride, pointer))                     \
    X(glEnableVertexAttribArray, GLENABLEVERTEXATTRIBARRAY, Zelmar::glEnableVertexAttribArray,   \
        (uint32_t index), (index))                                                               \
    X(glDisableVertexAttribArray, GLDISABLEVERTEXATTRIBARRAY,                                    \
        Zelmar::glDisableVertexAttribArray, (uint32_t index), (index))                           \
    X(glDrawArrays, GLDRAWARRAYS, ::glDrawArrays, (uint32_t mode, int32_t first,                 \
        int32_t count), (mode, first, count))                                                    \
    X(glMultiDrawArrays, GLMULTIDRAWARRAYS, Zelmar::glMultiDrawArrays, (uint32_t mode,           \
        const int32_t* first, const int32_t* count, int32_t drawcount), (mode, first, count,     \
        drawcount))                                                                              \
    X(glDrawElements, GLDRAWELEMENTS, ::glDrawElements, (uint32_t mode, int32_t count,           \
        uint32_t type, const void* indices), (mode, count, type, indices))                       \
    X(glMultiDrawElements, GLMULTIDRAWELEMENTS, Zelmar::glMultiDrawElements, (uint32_t mode,     \
        const int32_t* count, uint32_t type, const void* const* indices, int32_t drawcount),     \
        (mode, count, type, indices, drawcount))                                                 \
    X(glDrawArraysIndirect, GLDRAWARRAYSINDIRECT, Zelmar::glDrawArraysIndirect, (uint32_t mode,  \
        const void* indirect), (mode, indirect))                                                 \
    X(glMultiDrawArraysIndirect, GLMULTIDRAWARRAYSINDIRECT, Zelmar::glMultiDrawArraysIndirect,   \
        (uint32_t mode, const void* indirect, int32_t drawcount, int32_t stride), (mode,         \
        indirect, drawcount, stride))                                                            \
    X(glDrawElementsIndirect, GLDRAWELEMENTSINDIRECT, Zelmar::glDrawElementsIndirect,            \
        (uint32_t mode, uint32_t type, const void* indirect), (mode, type, indirect))            \
    X(glMultiDrawElementsIndirect, GLMULTIDRAWELEMENTSINDIRECT,                                  \
        Zelmar::glMultiDrawElementsIndirect, (uint32_t mode, uint32_t type,                      \
        const void* indirect, int32_t drawcount, int32_t stride), (mode, type, indirect,         \
        drawcount, stride))                                                                      \
    X(glVertexAttribDivisor, GLVERTEXATTRIBDIVISOR, Zelmar::glVertexAttribDivisor,               \
        (uint32_t index, uint32_t divisor), (index, divisor))                                    \
    X(glBlendFunc, GLBLENDFUNC, ::glBlendFunc, (uint32_t sfactor, uint32_t dfactor), (sfactor,   \
        dfactor))                                                                                \
    X(glBlendFuncSeparate, GLBLENDFUNCSEPARATE, Zelmar::glBlendFuncSeparate, (uint32_t srcRGB,   \
        uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha), (srcRGB, dstRGB, srcAlpha,       \
        dstAlpha))                                                                               \
    X(glFrontFace, GLFRONTFACE, ::glFrontFace, (uint32_t mode), (mode))                          \
    X(glDepthMask, GLDEPTHMASK, ::glDepthMask, (uint8_t flag), (flag))                           \
    X(glColorMask, GLCOLORMASK, ::glColorMask, (uint8_t red, uint8_t green, uint8_t blue,        \
        uint8_t alpha), (red, green, blue, alpha))                                               \
    X(glPolygonMode, GLPOLYGONMODE, ::glPolygonMode, (uint32_t face, uint32_t mode), (face,      \
        mode))                                                                                   \
    X(glActiveTexture, GLACTIVETEXTURE, ::glActiveTexture, (uint32_t texture), (texture))        \
    X(glClientActiveTexture, GLCLIENTACTIVETEXTURE, ::glClientActiveTexture,                     \
        (uint32_t texture), (texture))                                                           \
    X(glBindTexture, GLBINDTEXTURE, ::glBindTexture, (uint32_t target, uint32_t texture),        \
        (target, texture))                                                                       \
    X(glNamedBufferSubData, GLNAMEDBUFFERSUBDATA, Zelmar::glNamedBufferSubData,                  \
        (uint32_t buffer, int64_t offset, int64_t size, const void* data), (buffer, offset,      \
        size, data))                                                                             \
    X(glBufferSubData, GLBUFFERSUBDATA, Zelmar::glBufferSubData, (uint32_t target,               \
        int64_t offset, int64_t size, const void* data), (target, offset, size, data))           \
    X(glBindBufferBase, GLBINDBUFFERBASE, Zelmar::glBindBufferBase, (uint32_t target,            \
        uint32_t index, uint32_t buffer), (target, index, buffer))                               \
    X(glProgramUniform1f, GLPROGRAMUNIFORM1F, Zelmar::glProgramUniform1f, (uint32_t program,     \
        int32_t location, float v0), (program, location, v0))                                    \
    X(glProgramUniform2f, GLPROGRAMUNIFORM2F, Zelmar::glProgramUniform2f, (uint32_t program,     \
        int32_t location, float v0, float v1), (program, location, v0, v1))                      \
    X(glProgramUniform3f, GLPROGRAMUNIFORM3F, Zelmar::glProgramUniform3f, (uint32_t program,     \
        int32_t location, float v0, float v1, float v2), (program, location, v0, v1, v2))        \
    X(glProgramUniform4f, GLPROGRAMUNIFORM4F, Zelmar::glProgramUniform4f, (uint32_t program,     \
        int32_t location, float v0, float v1, float v2, float v3), (program, location, v0, v1,   \
        v2, v3))                                                                                 \
    X(glProgramUniform1d, GLPROGRAMUNIFORM1D, Zelmar::glProgramUniform1d, (uint32_t program,     \
        int32_t location, double v0), (program, location, v0))                                   \
    X(glProgramUniform2d, GLPROGRAMUNIFORM2D, Zelmar::glProgramUniform2d, (uint32_t program,     \
        int32_t location, double v0, double v1), (program, location, v0, v1))                    \
    X(glProgramUniform3d, GLPROGRAMUNIFORM3D, Zelmar::glProgramUniform3d, (uint32_t program,     \
        int32_t location, double v0, double v1, double v2), (program, location, v0, v1, v2))     \
    X(glProgramUniform4d, GLPROGRAMUNIFORM4D, Zelmar::glProgramUniform4d, (uint32_t program,     \
        int32_t location, double v0, double v1, double v2, double v3), (program, location, v0,   \
        v1, v2, v3))                                                                             \
    X(glProgramUniform1i, GLPROGRAMUNIFORM1I, Zelmar::glProgramUniform1i, (uint32_t program,     \
        int32_t location, int32_t v0), (program, location, v0))                                  \
    X(glUniform1f, GLUNIFORM1F, Zelmar::glUniform1f, (int32_t location, float v0), (location,    \
        v0))                                                                                     \
    X(glUniform2f, GLUNIFORM2F, Zelmar::glUniform2f, (int32_t location, float v0, float v1),     \
        (location, v0, v1))                                                                      \
    X(glUniform3f, GLUNIFORM3F, Zelmar::glUniform3f, (int32_t location, float v0, float v1,      \
        float v2), (location, v0, v1, v2))                                                       \
    X(glUniform4f, GLUNIFORM4F, Zelmar::glUniform4f, (int32_t location, float v0, float v1,      \
        float v2, float v3), (location, v0, v1, v2, v3))                                         \
    X(glUniform1d, GLUNIFORM1D, Zelmar::glUniform1d, (int32_t location, double v0), (location,   \
        v0))                                                                                     \
    X(glUniform2d, GLUNIFORM2D, Zelmar::glUniform2d, (int32_t location, double v0, double v1),   \
        (location, v0, v1))                                                                      \
    X(glUniform3d, GLUNIFORM3D, Zelmar::glUniform3d, (int32_t location, double v0, double v1,    \
        double v2), (location, v0, v1, v2))                                                      \
    X(glUniform4d, GLUNIFORM4D, Zelmar::glUniform4d, (int32_t location, double v0, double v1,    \
        double v2, double v3), (location, v0, v1, v2, v3))                                       \
    X(glUniform1i, GLUNIFORM1I, Zelmar::glUniform1i, (int32_t location, int32_t v0), (location,  \
        v0))                                                                                     \
    X(glProgramUniformHandleui64ARB, GLPROGRAMUNIFORMHANDLEUI64ARB,                              \
        Zelmar::glProgramUniformHandleui64ARB, (uint32_t program, int32_t location,              \
        uint64_t value), (program, location, value))                                             \
    X(glUniformHandleui64ARB, GLUNIFORMHANDLEUI64ARB, Zelmar::glUniformHandleui64ARB,            \
        (int32_t location, uint64_t value), (location, value))                                   \
    M(glUniformMatrix3fv, GLUNIFORMMATRIX3FV, Zelmar::glUniformMatrix3fv, 9,                     \
        (int32_t location, int32_t count, uint8_t transpose, const float* value),                \
        (location, count, transpose, value))                                                     \
    M(glUniformMatrix4fv, GLUNIFORMMATRIX4FV, Zelmar::glUniformMatrix4fv, 16,                    \
        (int32_t location, int32_t count, uint8_t transpose, const float* value),                \
        (location, count, transpose, value))                                                     \
    M(glProgramUniformMatrix3fv, GLPROGRAMUNIFORMMATRIX3FV, Zelmar::glProgramUniformMatrix3fv, 9,\
        (uint32_t program, int32_t location, int32_t count, uint8_t transpose,                   \
        const float* value), (program, location, count, transpose, value))                       \
    M(glProgramUniformMatrix4fv, GLPROGRAMUNIFORMMATRIX4FV, Zelmar::glProgramUniformMatrix4fv,   \
        16, (uint32_t program, int32_t location, int32_t count, uint8_t transpose,               \
        const float* value), (program, location, count, transpose, value))                       \
    X(glTexEnvf, GLTEXENVF, ::glTexEnvf, (uint32_t target, uint32_t pname, float param),         \
        (target, pname, param))                                                                  \
    X(glTexEnvi, GLTEXENVI, ::glTexEnvi, (uint32_t target, uint32_t pname, int32_t param),       \
        (target, pname, param))                                                                  \
    X(glTexSubImage2D, GLTEXSUBIMAGE2D, ::glTexSubImage2D, (uint32_t target, int32_t level,      \
        int32_t xoffset, int32_t yoffset, int32_t width, int32_t height, uint32_t format,        \
        uint32_t type, const void* pixels), (target, level, xoffset, yoffset, width, height,     \
        format, type, pixels))                                                                   \
    X(glTexSubImage2DTight, GLTEXSUBIMAGE2DTIGHT, StreamResolve::TexSubImage2DTight,             \
        (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,        \
        int32_t height, uint32_t format, uint32_t type, const void* pixels), (target, level,     \
        xoffset, yoffset, width, height, format, type, pixels))                                  \
    X(glGenerateMipmap, GLGENERATEMIPMAP, Zelmar::glGenerateMipmap, (uint32_t target), (target)) \
    X(glBindFramebuffer, GLBINDFRAMEBUFFER, Zelmar::glBindFramebuffer, (uint32_t target,         \
        uint32_t framebuffer), (target, framebuffer))                                            \
    X(glViewport, GLVIEWPORT, ::glViewport, (int32_t x, int32_t y, int32_t width,                \
        int32_t height), (x, y, width, height))                                                  \
    X(glClear, GLCLEAR, ::glClear, (uint32_t mask), (mask))                                      \
    X(glPushAttrib, GLPUSHATTRIB, ::glPushAttrib, (uint32_t mask), (mask))                       \
    X(glPushClientAttrib, GLPUSHCLIENTATTRIB, ::glPushClientAttrib, (uint32_t mask), (mask))     \
    X(glPopAttrib, GLPOPATTRIB, ::glPopAttrib, (), ())                                           \
    X(glPopClientAttrib, GLPOPCLIENTATTRIB, ::glPopClientAttrib, (), ())                         \
    R(glBindVertexArrayFor, GLBINDVERTEXARRAYFOR, StreamResolve::BindVertexArrayFor,             \
        (uint32_t buffer), (buffer))                                                             \
    R(glBufferAddressRangeNVFor, GLBUFFERADDRESSRANGENVFOR,                                      \
        StreamResolve::BufferAddressRangeNVFor, (uint32_t buffer, uint32_t pname,                \
        uint32_t index, int32_t offset, int64_t length), (buffer, pname, index, offset, length)) \
    R(glNamedBufferSubDataTextureAddressFor, GLNAMEDBUFFERSUBDATAFOR,                            \
        StreamResolve::NamedBufferSubDataTextureAddressFor, (uint32_t buffer, int64_t offset,    \
        int64_t size, uint64_t* data, uint32_t texture), (buffer, offset, size, data, texture))  \
    R(glBufferSubDataTextureAddressFor, GLBUFFERSUBDATAFOR,                                      \
        StreamResolve::BufferSubDataTextureAddressFor, (uint32_t target, int64_t offset,         \
        int64_t size, uint64_t* data, uint32_t texture), (target, offset, size, data, texture))  \
    R(glProgramUniformHandleui64ARBFor, GLPROGRAMUNIFORMHANDLEUI64ARBFOR,                        \
        StreamResolve::ProgramUniformHandleui64ARBFor, (uint32_t program, int32_t location,      \
        uint32_t texture), (program, location, texture))                                         \
    R(glUniformHandleui64ARBFor, GLUNIFORMHANDLEUI64ARBFOR,                                      \
        StreamResolve::UniformHandleui64ARBFor, (int32_t location, uint32_t texture),            \
        (location, texture))

/// Abstract stream. glTexSubImage2DTight uploads tightly packed client memory whatever the
/// application's pixel-unpack state (row length, skips, alignment, bound unpack buffer),
/// which it saves before and restores after the upload when the call is issued.
/// The "For" operations name a buffer or texture and let the device's
/// per-context managers supply its vertex array, GPU address or bindless handle in the
/// context current when the call is issued.
class Stream {
public:
    explicit Stream(const OpenGLDevice* device) : device(device) {}
    /// Tells every destruction listener, so that objects kept for this stream go with it
    /// and a later stream at the same address inherits none of them.
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// Plays what was recorded (deferred streams only); on the GL thread.
    virtual void execute() = 0;
    /// Forgets what was recorded.
    virtual void reset() = 0;
    virtual bool isImmediate() const = 0;
    /// Operations recorded since the last reset; 0 for an immediate stream.
    virtual int numCommands() const = 0;

#define ZELMAR_DECLARE_STREAM_OPERATION(name, record, callee, params, args) \
    virtual void name params = 0;
#define ZELMAR_DECLARE_STREAM_MATRIX_OPERATION(name, record, callee, floats, params, args) \
    virtual void name params = 0;
    ZELMAR_STREAM_OPERATIONS(ZELMAR_DECLARE_STREAM_OPERATION,
                             ZELMAR_DECLARE_STREAM_MATRIX_OPERATION,
                             ZELMAR_DECLARE_STREAM_OPERATION)
#undef ZELMAR_DECLARE_STREAM_OPERATION
#undef ZELMAR_DECLARE_STREAM_MATRIX_OPERATION

    const OpenGLDevice* GetDevice() const { return device; }

    /// Adds a callback run when the stream is destroyed; adding the same one twice keeps
    /// one. A listener may remove itself (or others) while it runs. Any thread.
    void AddDestroyListener(const StreamDestroyListener& listener);
    /// Removes a callback equal to `listener`; unknown ones are ignored. Any thread.
    void RemoveDestroyListener(const StreamDestroyListener& listener);

private:
    const OpenGLDevice* device;
    std::set<StreamDestroyListener> destroyListeners;
    ProcessMutex listenerMutex;
};

// Declares every operation as an override, in a class deriving from Stream.
#define ZELMAR_OVERRIDE_STREAM_OPERATION(name, record, callee, params, args) \
    void name params override;
#define ZELMAR_OVERRIDE_STREAM_MATRIX_OPERATION(name, record, callee, floats, params, args) \
    void name params override;
#define ZELMAR_OVERRIDE_STREAM_OPERATIONS                                             \
    ZELMAR_STREAM_OPERATIONS(ZELMAR_OVERRIDE_STREAM_OPERATION,                        \
                             ZELMAR_OVERRIDE_STREAM_MATRIX_OPERATION,                 \
                             ZELMAR_OVERRIDE_STREAM_OPERATION)

} // namespace Zelmar
