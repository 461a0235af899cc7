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

// The GL operations of a stream, in slot order: name and parameter list. Widths follow
// the GL types (enums, names, bit fields: uint32_t; sizes, counts, locations: int32_t;
// buffer offsets and sizes: int64_t; addresses and handles: uint64_t; booleans: uint8_t).
#define ZELMAR_STREAM_OPERATIONS(X)                                                        \
    X(glEnable, (uint32_t cap))                                                            \
    X(glDisable, (uint32_t cap))                                                           \
    X(glBindVertexArray, (uint32_t array))                                                 \
    X(glBindBuffer, (uint32_t target, uint32_t buffer))                                    \
    X(glBufferAddressRangeNV, (uint32_t pname, uint32_t index, uint64_t address,           \
                               int64_t length))                                            \
    X(glEnableClientState, (uint32_t array))                                               \
    X(glDisableClientState, (uint32_t array))                                              \
    X(glUseProgram, (uint32_t program))                                                    \
    X(glVertexAttribPointer, (uint32_t index, int32_t size, uint32_t type,                 \
                              uint8_t normalized, int32_t stride, const void* pointer))    \
    X(glVertexPointer, (int32_t size, uint32_t type, int32_t stride, const void* pointer)) \
    X(glEnableVertexAttribArray, (uint32_t index))                                         \
    X(glDisableVertexAttribArray, (uint32_t index))                                        \
    X(glDrawArrays, (uint32_t mode, int32_t first, int32_t count))                         \
    X(glMultiDrawArrays, (uint32_t mode, const int32_t* first, const int32_t* count,       \
                          int32_t drawcount))                                              \
    X(glDrawElements, (uint32_t mode, int32_t count, uint32_t type, const void* indices))  \
    X(glMultiDrawElements, (uint32_t mode, const int32_t* count, uint32_t type,            \
                            const void* const* indices, int32_t drawcount))                \
    X(glDrawArraysIndirect, (uint32_t mode, const void* indirect))                         \
    X(glMultiDrawArraysIndirect, (uint32_t mode, const void* indirect, int32_t drawcount,  \
                                  int32_t stride))                                         \
    X(glDrawElementsIndirect, (uint32_t mode, uint32_t type, const void* indirect))        \
    X(glMultiDrawElementsIndirect, (uint32_t mode, uint32_t type, const void* indirect,    \
                                    int32_t drawcount, int32_t stride))                    \
    X(glVertexAttribDivisor, (uint32_t index, uint32_t divisor))                           \
    X(glBlendFunc, (uint32_t sfactor, uint32_t dfactor))                                   \
    X(glBlendFuncSeparate, (uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,           \
                            uint32_t dstAlpha))                                            \
    X(glFrontFace, (uint32_t mode))                                                        \
    X(glDepthMask, (uint8_t flag))                                                         \
    X(glColorMask, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha))              \
    X(glPolygonMode, (uint32_t face, uint32_t mode))                                       \
    X(glActiveTexture, (uint32_t texture))                                                 \
    X(glClientActiveTexture, (uint32_t texture))                                           \
    X(glBindTexture, (uint32_t target, uint32_t texture))                                  \
    X(glNamedBufferSubData, (uint32_t buffer, int64_t offset, int64_t size,                \
                             const void* data))                                            \
    X(glBufferSubData, (uint32_t target, int64_t offset, int64_t size, const void* data))  \
    X(glBindBufferBase, (uint32_t target, uint32_t index, uint32_t buffer))                \
    X(glProgramUniform1f, (uint32_t program, int32_t location, float v0))                  \
    X(glProgramUniform2f, (uint32_t program, int32_t location, float v0, float v1))        \
    X(glProgramUniform3f, (uint32_t program, int32_t location, float v0, float v1,         \
                           float v2))                                                      \
    X(glProgramUniform4f, (uint32_t program, int32_t location, float v0, float v1,         \
                           float v2, float v3))                                            \
    X(glProgramUniform1d, (uint32_t program, int32_t location, double v0))                 \
    X(glProgramUniform2d, (uint32_t program, int32_t location, double v0, double v1))      \
    X(glProgramUniform3d, (uint32_t program, int32_t location, double v0, double v1,       \
                           double v2))                                                     \
    X(glProgramUniform4d, (uint32_t program, int32_t location, double v0, double v1,       \
                           double v2, double v3))                                          \
    X(glProgramUniform1i, (uint32_t program, int32_t location, int32_t v0))                \
    X(glUniform1f, (int32_t location, float v0))                                           \
    X(glUniform2f, (int32_t location, float v0, float v1))                                 \
    X(glUniform3f, (int32_t location, float v0, float v1, float v2))                       \
    X(glUniform4f, (int32_t location, float v0, float v1, float v2, float v3))             \
    X(glUniform1d, (int32_t location, double v0))                                          \
    X(glUniform2d, (int32_t location, double v0, double v1))                               \
    X(glUniform3d, (int32_t location, double v0, double v1, double v2))                    \
    X(glUniform4d, (int32_t location, double v0, double v1, double v2, double v3))         \
    X(glUniform1i, (int32_t location, int32_t v0))                                         \
    X(glProgramUniformHandleui64ARB, (uint32_t program, int32_t location, uint64_t value)) \
    X(glUniformHandleui64ARB, (int32_t location, uint64_t value))                          \
    X(glUniformMatrix3fv, (int32_t location, int32_t count, uint8_t transpose,             \
                           const float* value))                                            \
    X(glUniformMatrix4fv, (int32_t location, int32_t count, uint8_t transpose,             \
                           const float* value))                                            \
    X(glProgramUniformMatrix3fv, (uint32_t program, int32_t location, int32_t count,       \
                                  uint8_t transpose, const float* value))                  \
    X(glProgramUniformMatrix4fv, (uint32_t program, int32_t location, int32_t count,       \
                                  uint8_t transpose, const float* value))                  \
    X(glTexEnvf, (uint32_t target, uint32_t pname, float param))                           \
    X(glTexEnvi, (uint32_t target, uint32_t pname, int32_t param))                         \
    X(glTexSubImage2D, (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset,  \
                        int32_t width, int32_t height, uint32_t format, uint32_t type,     \
                        const void* pixels))                                               \
    X(glTexSubImage2DTight, (uint32_t target, int32_t level, int32_t xoffset,              \
                             int32_t yoffset, int32_t width, int32_t height,               \
                             uint32_t format, uint32_t type, const void* pixels))          \
    X(glGenerateMipmap, (uint32_t target))                                                 \
    X(glBindFramebuffer, (uint32_t target, uint32_t framebuffer))                          \
    X(glViewport, (int32_t x, int32_t y, int32_t width, int32_t height))                   \
    X(glClear, (uint32_t mask))                                                            \
    X(glPushAttrib, (uint32_t mask))                                                       \
    X(glPushClientAttrib, (uint32_t mask))                                                 \
    X(glPopAttrib, ())                                                                     \
    X(glPopClientAttrib, ())                                                               \
    X(glBindVertexArrayFor, (uint32_t buffer))                                             \
    X(glBufferAddressRangeNVFor, (uint32_t buffer, uint32_t pname, uint32_t index,         \
                                  int32_t offset, int64_t length))                         \
    X(glNamedBufferSubDataTextureAddressFor, (uint32_t buffer, int64_t offset,             \
                                              int64_t size, uint64_t* data,                \
                                              uint32_t texture))                           \
    X(glBufferSubDataTextureAddressFor, (uint32_t target, int64_t offset, int64_t size,    \
                                         uint64_t* data, uint32_t texture))                \
    X(glProgramUniformHandleui64ARBFor, (uint32_t program, int32_t location,               \
                                         uint32_t texture))                                \
    X(glUniformHandleui64ARBFor, (int32_t location, uint32_t texture))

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

#define ZELMAR_DECLARE_STREAM_OPERATION(name, params) virtual void name params = 0;
    ZELMAR_STREAM_OPERATIONS(ZELMAR_DECLARE_STREAM_OPERATION)
#undef ZELMAR_DECLARE_STREAM_OPERATION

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

#define ZELMAR_OVERRIDE_STREAM_OPERATION(name, params) void name params override;

} // namespace Zelmar
