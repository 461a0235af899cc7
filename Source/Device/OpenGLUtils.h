#pragma once
// Stateless GL helpers shared by every OpenGL part of the library: uniform lookup,
// uniform blocks, buffers, bindless residency, vertex attributes and texture binding.
// "Through the stream" helpers issue their GL calls on the given Stream, so a deferred
// stream records them; the others call OpenGL at once on the calling thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Zelmar {

class Environment;
class OpenGLDevice;
class Stream;
class BindlessCapsGL;

/// One attribute of an interleaved float vertex; location -1 is skipped everywhere.
struct LocationSizeOffset {
    int location;
    int size;    // float components, 1 to 4
    int offset;  // bytes inside one vertex
};

class OpenGLUtils {
public:
    // Uniform lookup. The formatted forms print `index` into `format` (256 bytes at most).
    static int GetUniformLocation(unsigned int program, const char* name);
    static int GetUniformLocation(unsigned int program, const char* format, int index);
    /// Byte offset of a member inside its uniform block; -1 when the program lacks it.
    static int GetUniformOffsetInUBO(unsigned int program, const char* name);
    static int GetUniformElementOffsetInUBO(unsigned int program, const char* format, int index);

    // Uniform blocks.
    /// GL_INVALID_INDEX (all ones) for program 0 or an empty name.
    static unsigned int GetUBOIndex(unsigned int program, const std::string& blockName);
    /// All ones for program 0 or an empty name; 0 when the block is absent.
    static unsigned int GetUBOSize(unsigned int program, const std::string& blockName);
    static unsigned int GetUBOSize(const std::string& blockName, unsigned int program,
                                   unsigned int patchProgram);
    /// Binds the program's block of that name to `binding`; nothing when it is absent.
    static void SetUBOBinding(unsigned int program, const std::string& blockName, int binding);
    static void SetUBOBinding(unsigned int program, unsigned int patchProgram,
                              const std::string& blockName, int binding);
    // Through the stream.
    static void SetupUBO(int binding, unsigned int buffer, Stream* stream);
    static void DisableUBO(int binding, Stream* stream);
    static void Enable_BindlessUBOs(Stream* stream);
    static void Disable_BindlessUBOs(Stream* stream);
    static void SetupBindlessUBO(int binding, unsigned int buffer, int size, Stream* stream);

    // Buffers.
    /// Generates, binds, fills and unbinds a buffer; returns its name.
    static unsigned int CreateBuffer(unsigned int target, int64_t size, unsigned int usage,
                                     const void* data);
    /// Direct-state-access form.
    static unsigned int CreateBuffer(int64_t size, unsigned int usage, const void* data);
    static unsigned int CreateBuffer(unsigned int target, int64_t size, unsigned int usage,
                                     const void* data, bool directStateAccess);
    /// Tells the device's managers the buffer goes away (its vertex arrays for
    /// GL_ARRAY_BUFFER, its address always), deletes it and sets the name to 0.
    static void DeleteBuffer(unsigned int& buffer, unsigned int target, const OpenGLDevice* device);
    static void DeleteVertexArray(unsigned int& vao);
    /// Upload through the stream; nothing for a negative offset (an absent member).
    static void BufferSubData(unsigned int buffer, int64_t offset, int64_t size, const void* data,
                              bool directStateAccess, unsigned int target, Stream* stream);
    /// As BufferSubData, the stream writing the texture's bindless handle into `data`
    /// (an 8-byte slot) when the call is issued.
    static void BufferSubDataTextureAddress(unsigned int buffer, int64_t offset, int64_t size,
                                            void* data, bool directStateAccess,
                                            unsigned int target, Stream* stream,
                                            unsigned int texture);

    // NV bindless buffers (0 names are ignored).
    static void MakeBufferResident(unsigned int buffer, unsigned int access);
    static bool IsBufferResident(unsigned int buffer);
    static void MakeBufferResidentIfNecessary(unsigned int buffer, unsigned int access);
    static uint64_t GetBufferAddress(unsigned int buffer);
    static void Enable_VB_BindlessBuffers(Stream* stream);
    static void Disable_VB_BindlessBuffers(Stream* stream);
    static void Enable_VB_IB_BindlessBuffers(Stream* stream);
    static void Disable_VB_IB_BindlessBuffers(Stream* stream);
    static void SetUpBindlessBuffers(unsigned int vb, int64_t vbSize, int attribLocation,
                                     int attribOffset, unsigned int ib, int64_t ibSize,
                                     bool enable, Stream* stream);
    static void SetUpBindlessBuffers(unsigned int vb, int64_t vbSize,
                                     const std::vector<LocationSizeOffset>& attributes,
                                     Stream* stream);

    // Bound vertex and index buffers, through the stream.
    static void SetVertexAttributes(const std::vector<LocationSizeOffset>& attributes, int stride,
                                    Stream* stream);
    static void UnSetVertexAttributes(const std::vector<LocationSizeOffset>& attributes,
                                      Stream* stream);
    static void Enable_VB_BoundBuffers(unsigned int vb, bool useVAO, Stream* stream);
    static void Enable_VB_IB_BoundBuffers(unsigned int vb, unsigned int ib, bool useVAO,
                                          Stream* stream);
    static void Disable_VB_BoundBuffers(bool useVAO, Stream* stream);
    static void Disable_VB_IB_BoundBuffers(bool useVAO, Stream* stream);
    static void Disable_VB_IB(const BindlessCapsGL* caps, const Environment* env, Stream* stream);

    // Textures.
    static void SetTextureWrap(int s, int t);
    static void SetTextureMinMagFilter(int minFilter, int magFilter);
    static void SetTextureWrap(unsigned int texture, int s, int t);
    static void MakeResident(unsigned int texture);
    static void MakeNonResident(unsigned int texture);
    static bool IsResident(unsigned int texture);
    static void MakeResidentIfNecessary(unsigned int texture);
    static uint64_t GetAddress(unsigned int texture);
    /// Tells the device's residency manager, deletes the texture, sets the name to 0.
    static void DeleteTexture(unsigned int& texture, const OpenGLDevice* device);
    /// GL_TEXTURE0 ... GL_TEXTURE15 to 0 ... 15; -1 otherwise.
    static int ToUniformVal(unsigned int textureUnit);
    static void SetupTexture(unsigned int texture, unsigned int unit, unsigned int program,
                             int location, const Environment* env, bool programUniform,
                             Stream* stream);
    static void SetupTextureCube(unsigned int texture, unsigned int unit, unsigned int program,
                                 int location, const Environment* env, bool programUniform,
                                 Stream* stream);
    static void SetupNullTexture(unsigned int unit, Stream* stream);
    static void SetupNullTextureCube(unsigned int unit, Stream* stream);
    static void SetupTexture(unsigned int texture, unsigned int unit, Stream* stream);
};

} // namespace Zelmar
