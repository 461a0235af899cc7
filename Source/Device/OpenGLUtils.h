#pragma once
// Stateless GL helpers shared by every OpenGL part of the library: shader assembly,
// compile and link, uniform lookup, uniform blocks, buffers, bindless residency, vertex
// attributes and texture binding.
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
    // ---- Shader assembly ----------------------------------------------------------------
    /// Appends the version-and-capability preamble every shader starts with, for the
    /// environment's renderer and its device's capabilities.
    static void SetUpCommonDefines(std::string& text, const Environment* env);
    /// The same for a renderer value and a capability record (null: none in use).
    static void SetUpCommonDefines(std::string& text, int renderer, const BindlessCapsGL* caps);
    /// For a user shader (`user`), a copy of the application's vertex (`vertex`) or
    /// fragment user string; empty otherwise or when the application set none.
    static std::string GetUserDefines(bool vertex, bool user, const Environment* env);
    /// One define line from a printf format with one value, always in the C locale (a
    /// comma decimal point would change the number GLSL reads) and never truncated.
    static std::string FormatDefine(const char* format, double value);
    static std::string FormatDefine(const char* format, int value);
    /// The preamble of a shader of a family: SetUpCommonDefines, the family's own lines,
    /// then the family's common include, which a user shader gets only with
    /// "gl-uniforms-available-in-usershaders" (default false).
    static std::string ComposePreamble(const Environment* env, const std::string& familyDefines,
                                       const char* commonText, bool user);
    /// Loads `fileName` and the family's `commonInclude` through the environment's loader
    /// and compiles them (ComposePreamble, GetUserDefines) with the error title
    /// "GLSL error detected in: " + fileName. 0 without an environment, when a file is
    /// missing (no message) or when the compile fails (reported).
    static unsigned int LoadShader(const Environment* env, const char* fileName, bool vertex,
                                   bool user, const char* commonInclude,
                                   const std::string& familyDefines);

    // ---- Compile and link (on the calling thread, which needs the GL context current) --
    /// Compiles preamble, userDefines and source as one text. On failure reports
    /// `errorTitle` and the compiler log, writes the title to standard output, deletes
    /// the shader and returns 0.
    static unsigned int CreateAndCompileShader(bool vertex, const std::string& preamble,
                                               const std::string& userDefines,
                                               const std::string& source,
                                               const std::string& errorTitle);
    /// Reports a shader's or a program's info log; nothing when it is empty.
    static void PrintGLSLInfoLog(unsigned int object);
    /// Writes the shader's source between rulers to standard output (a debugging aid).
    static void PrintShaderSource(unsigned int shader, const std::string& title);
    /// Detaches `shader` from `program`; the shader stays alive (and its name kept), as
    /// it may be attached to another program. Nothing for 0 names.
    static void DetachShader(unsigned int program, unsigned int shader);
    /// Detaches `shader` from `program` (when non-zero), deletes it and sets it to 0.
    static void DeleteShader(unsigned int program, unsigned int& shader);
    /// Deletes a non-zero program and sets the name to 0.
    static void DeleteProgram(unsigned int& program);
    /// Debug label of a GL object (identifier GL_SHADER, GL_PROGRAM, GL_TEXTURE, ...);
    /// nothing for name 0 or when the driver lacks glObjectLabel.
    static void SetObjectLabel(unsigned int identifier, unsigned int name,
                               const std::string& label);

    // Uniform lookup. The formatted forms print `index` into `format` (256 bytes at most).
    static int GetUniformLocation(unsigned int program, const char* name);
    static int GetUniformLocation(unsigned int program, const char* format, int index);
    /// Byte offset of a member inside its uniform block; -1 when the program lacks it.
    static int GetUniformOffsetInUBO(unsigned int program, const char* name);
    static int GetUniformElementOffsetInUBO(unsigned int program, const char* format, int index);
    /// Index of the uniform block holding `name`; -1 for a loose uniform or an absent one.
    static int GetUniformBlockIndexOf(unsigned int program, const char* name);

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
