#include "OpenGLUtils.h"

#include <locale.h>

#include <cstdio>

#include "BindlessCapsGL.h"
#include "BufferAddressManagerGL.h"
#include "OpenGLDevice.h"
#include "OpenGLStream.h"
#include "OpenGLUniforms.h"
#include "TextureResidencyManagerGL.h"
#include "VAOManagerOpenGL.h"
#include "ZelmarOpenGL.h"
#include "Core/Configuration.h"
#include "Core/RawBuffer.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Utils.h"

namespace Zelmar {

namespace {

constexpr unsigned int kAllOnes = 0xFFFFFFFFu;

const void* OffsetPointer(int offset) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
}

// Formats one value under the C locale of this thread only, whatever the process locale
// is; the text is measured first, so no define is ever cut short.
template <class T>
std::string FormatInCLocale(const char* format, T value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!format) return {};
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    std::string text;
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::snprintf(&text[0], text.size() + 1, format, value);
    }
    if (cLocale) uselocale(previous);
    return text;
}

const char* const kRuler =
    "----------------------------------------------------------------------------------------";

} // namespace

void OpenGLUtils::SetUpCommonDefines(std::string& text, const Environment* env) {
    if (!env) return;
    SetUpCommonDefines(text, static_cast<int>(env->GetRenderer()), env->GetBindlessCaps());
}

void OpenGLUtils::SetUpCommonDefines(std::string& text, int renderer,
                                     const BindlessCapsGL* caps) {
    if (renderer >= OPENGL_BINDLESS) {
        text += "#version 450\n#define OPENGL32\n";
        if (caps && caps->useBindlessTextures)
            text += "#extension GL_ARB_bindless_texture : require\n#define BINDLESS_TEXTURES\n";
    } else if (renderer <= OPENGL_LEGACY) {
        text += "#version 120\n";
    } else {
        text += "#version 150\n#define OPENGL32\n";
    }
    if (caps && caps->useUBOs) {
        if (renderer <= OPENGL_LEGACY)
            text += "#extension GL_ARB_uniform_buffer_object : enable\n#define USE_UBO\n";
        else
            text += "#define USE_UBO\n";
    }
}

std::string OpenGLUtils::GetUserDefines(bool vertex, bool user, const Environment* env) {
    if (!user || !env) return {};
    const char* text = vertex ? env->GetUserDefinedVertString() : env->GetUserDefinedFragString();
    return text ? std::string(text) : std::string();
}

std::string OpenGLUtils::FormatDefine(const char* format, double value) {
    return FormatInCLocale(format, value);
}

std::string OpenGLUtils::FormatDefine(const char* format, int value) {
    return FormatInCLocale(format, value);
}

std::string OpenGLUtils::ComposePreamble(const Environment* env,
                                         const std::string& familyDefines,
                                         const char* commonText, bool user) {
    std::string preamble;
    SetUpCommonDefines(preamble, env);
    preamble += familyDefines;
    bool uniformsInUserShaders = false;
    Configuration::GetBoolValue("gl-uniforms-available-in-usershaders", uniformsInUserShaders);
    if (commonText && (!user || uniformsInUserShaders)) preamble += commonText;
    return preamble;
}

unsigned int OpenGLUtils::LoadShader(const Environment* env, const char* fileName, bool vertex,
                                     bool user, const char* commonInclude,
                                     const std::string& familyDefines) {
    if (!env || !fileName) return 0;
    ScopedResource file(fileName, env->GetResourceLoader());
    if (!file.Data()) return 0;
    ScopedResource common(commonInclude, env->GetResourceLoader());
    if (!common.Data()) return 0;
    return CreateAndCompileShader(vertex, ComposePreamble(env, familyDefines, common.Data(), user),
                                  GetUserDefines(vertex, user, env), file.Data(),
                                  std::string("GLSL error detected in: ") + fileName);
}

unsigned int OpenGLUtils::CreateAndCompileShader(bool vertex, const std::string& preamble,
                                                 const std::string& userDefines,
                                                 const std::string& source,
                                                 const std::string& errorTitle) {
    if (!glCreateShader || !glShaderSource || !glCompileShader || !glGetShaderiv) return 0;
    GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (shader == 0) return 0;
    const char* parts[3] = {preamble.c_str(), userDefines.c_str(), source.c_str()};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;

    Utils::DebugMsg(errorTitle.c_str());
    PrintGLSLInfoLog(shader);
    std::printf("%s\n", errorTitle.c_str());
    // A shader that did not compile would only make a program that cannot link.
    if (glDeleteShader) glDeleteShader(shader);
    return 0;
}

void OpenGLUtils::PrintGLSLInfoLog(unsigned int object) {
    if (object == 0) return;
    GLint length = 0;
    const bool arb = OpenGLExtensionManager::HasExtension("GL_ARB_shader_objects") &&
                     glGetObjectParameterivARB && glGetInfoLogARB;
    const bool shader = !arb && glIsShader && glIsShader(object);
    if (arb) {
        glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    } else if (shader) {
        if (glGetShaderiv) glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    } else if (glGetProgramiv) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length < 1) return;
    RawBuffer<char> log;
    if (!log.Allocate(static_cast<size_t>(length))) return;
    log[0] = '\0';
    GLsizei written = 0;
    if (arb)
        glGetInfoLogARB(object, length, &written, log.Get());
    else if (shader && glGetShaderInfoLog)
        glGetShaderInfoLog(object, length, &written, log.Get());
    else if (!shader && glGetProgramInfoLog)
        glGetProgramInfoLog(object, length, &written, log.Get());
    log[static_cast<size_t>(length) - 1] = '\0';
    Utils::DebugMsg(log.Get());
}

void OpenGLUtils::PrintShaderSource(unsigned int shader, const std::string& title) {
    std::printf("%s\n%s\n%s\n", kRuler, kRuler, title.c_str());
    GLint length = 0;
    if (shader && glGetShaderiv && glGetShaderSource)
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    RawBuffer<char> source;
    if (length > 0 && source.Allocate(static_cast<size_t>(length))) {
        GLsizei written = 0;
        glGetShaderSource(shader, length, &written, source.Get());
        source[static_cast<size_t>(length) - 1] = '\0';
        std::printf("%s", source.Get());
    }
    std::printf("\n%s\n\n\n", kRuler);
    std::fflush(stdout);
}

void OpenGLUtils::DetachShader(unsigned int program, unsigned int shader) {
    if (program && shader && glDetachShader) glDetachShader(program, shader);
}

void OpenGLUtils::DeleteShader(unsigned int program, unsigned int& shader) {
    if (!shader) return;
    DetachShader(program, shader);
    if (glDeleteShader) glDeleteShader(shader);
    shader = 0;
}

void OpenGLUtils::DeleteProgram(unsigned int& program) {
    if (!program) return;
    if (glDeleteProgram) glDeleteProgram(program);
    program = 0;
}

void OpenGLUtils::SetObjectLabel(unsigned int identifier, unsigned int name,
                                 const std::string& label) {
    if (name && glObjectLabel) glObjectLabel(identifier, name, -1, label.c_str());
}

int OpenGLUtils::GetUniformLocation(unsigned int program, const char* name) {
    if (!program || !name || !glGetUniformLocation) return -1;
    return glGetUniformLocation(program, name);
}

int OpenGLUtils::GetUniformLocation(unsigned int program, const char* format, int index) {
    char name[256];
    std::snprintf(name, sizeof name, format, index);
    return GetUniformLocation(program, name);
}

int OpenGLUtils::GetUniformOffsetInUBO(unsigned int program, const char* name) {
    if (!program || !name || !glGetUniformIndices || !glGetActiveUniformsiv) return -1;
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &name, &index);
    if (index == GL_INVALID_INDEX) return -1;
    GLint offset = -1;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    return offset;
}

int OpenGLUtils::GetUniformElementOffsetInUBO(unsigned int program, const char* format,
                                              int index) {
    char name[256];
    std::snprintf(name, sizeof name, format, index);
    return GetUniformOffsetInUBO(program, name);
}

int OpenGLUtils::GetUniformBlockIndexOf(unsigned int program, const char* name) {
    if (!program || !name || !glGetUniformIndices || !glGetActiveUniformsiv) return -1;
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &name, &index);
    if (index == GL_INVALID_INDEX) return -1;
    GLint block = -1;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    return block;
}

unsigned int OpenGLUtils::GetUBOIndex(unsigned int program, const std::string& blockName) {
    if (!program || blockName.empty() || !glGetUniformBlockIndex) return GL_INVALID_INDEX;
    return glGetUniformBlockIndex(program, blockName.c_str());
}

unsigned int OpenGLUtils::GetUBOSize(unsigned int program, const std::string& blockName) {
    if (!program || blockName.empty()) return kAllOnes;
    const GLuint index = GetUBOIndex(program, blockName);
    if (index == GL_INVALID_INDEX || !glGetActiveUniformBlockiv) return 0;
    GLint size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return static_cast<unsigned int>(size);
}

unsigned int OpenGLUtils::GetUBOSize(const std::string& blockName, unsigned int program,
                                     unsigned int) {
    return GetUBOSize(program, blockName);
}

void OpenGLUtils::SetUBOBinding(unsigned int program, const std::string& blockName, int binding) {
    const GLuint index = GetUBOIndex(program, blockName);
    if (index == GL_INVALID_INDEX || !glUniformBlockBinding) return;
    glUniformBlockBinding(program, index, static_cast<GLuint>(binding));
}

void OpenGLUtils::SetUBOBinding(unsigned int program, unsigned int patchProgram,
                                const std::string& blockName, int binding) {
    SetUBOBinding(program, blockName, binding);
    SetUBOBinding(patchProgram, blockName, binding);
}

void OpenGLUtils::SetupUBO(int binding, unsigned int buffer, Stream* stream) {
    stream->glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<uint32_t>(binding), buffer);
}

void OpenGLUtils::DisableUBO(int binding, Stream* stream) { SetupUBO(binding, 0, stream); }

void OpenGLUtils::Enable_BindlessUBOs(Stream* stream) {
    stream->glEnableClientState(GL_UNIFORM_BUFFER_UNIFIED_NV);
}

void OpenGLUtils::Disable_BindlessUBOs(Stream* stream) {
    stream->glDisableClientState(GL_UNIFORM_BUFFER_UNIFIED_NV);
}

void OpenGLUtils::SetupBindlessUBO(int binding, unsigned int buffer, int size, Stream* stream) {
    stream->glBufferAddressRangeNVFor(buffer, GL_UNIFORM_BUFFER_ADDRESS_NV,
                                      static_cast<uint32_t>(binding), 0, size);
}

unsigned int OpenGLUtils::CreateBuffer(unsigned int target, int64_t size, unsigned int usage,
                                       const void* data) {
    if (!glGenBuffers || !glBindBuffer || !glBufferData) return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, size, data, usage);
    glBindBuffer(target, 0);
    return buffer;
}

unsigned int OpenGLUtils::CreateBuffer(int64_t size, unsigned int usage, const void* data) {
    if (!glCreateBuffers || !glNamedBufferData) return 0;
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, size, data, usage);
    return buffer;
}

unsigned int OpenGLUtils::CreateBuffer(unsigned int target, int64_t size, unsigned int usage,
                                       const void* data, bool directStateAccess) {
    return directStateAccess ? CreateBuffer(size, usage, data)
                             : CreateBuffer(target, size, usage, data);
}

void OpenGLUtils::DeleteBuffer(unsigned int& buffer, unsigned int target,
                               const OpenGLDevice* device) {
    if (buffer == 0) return;
    if (device) {
        if (target == GL_ARRAY_BUFFER && device->GetVAOManager())
            device->GetVAOManager()->DeleteVAOsForBuffer(buffer);
        if (device->GetBufferAddressManager())
            device->GetBufferAddressManager()->BufferBeingDeleted(buffer);
    }
    if (glDeleteBuffers) glDeleteBuffers(1, &buffer);
    buffer = 0;
}

void OpenGLUtils::DeleteVertexArray(unsigned int& vao) {
    if (vao != 0 && glDeleteVertexArrays) glDeleteVertexArrays(1, &vao);
    vao = 0;
}

void OpenGLUtils::BufferSubData(unsigned int buffer, int64_t offset, int64_t size,
                                const void* data, bool directStateAccess, unsigned int target,
                                Stream* stream) {
    if (offset < 0) return;
    if (directStateAccess) {
        stream->glNamedBufferSubData(buffer, offset, size, data);
        return;
    }
    stream->glBindBuffer(target, buffer);
    stream->glBufferSubData(target, offset, size, data);
    stream->glBindBuffer(target, 0);
}

void OpenGLUtils::BufferSubDataTextureAddress(unsigned int buffer, int64_t offset, int64_t size,
                                              void* data, bool directStateAccess,
                                              unsigned int target, Stream* stream,
                                              unsigned int texture) {
    if (offset < 0) return;
    uint64_t* slot = static_cast<uint64_t*>(data);
    if (directStateAccess) {
        stream->glNamedBufferSubDataTextureAddressFor(buffer, offset, size, slot, texture);
        return;
    }
    stream->glBindBuffer(target, buffer);
    stream->glBufferSubDataTextureAddressFor(target, offset, size, slot, texture);
    stream->glBindBuffer(target, 0);
}

void OpenGLUtils::MakeBufferResident(unsigned int buffer, unsigned int access) {
    if (buffer && glMakeNamedBufferResidentNV) glMakeNamedBufferResidentNV(buffer, access);
}

bool OpenGLUtils::IsBufferResident(unsigned int buffer) {
    return buffer && glIsNamedBufferResidentNV && glIsNamedBufferResidentNV(buffer);
}

void OpenGLUtils::MakeBufferResidentIfNecessary(unsigned int buffer, unsigned int access) {
    if (buffer && !IsBufferResident(buffer)) MakeBufferResident(buffer, access);
}

uint64_t OpenGLUtils::GetBufferAddress(unsigned int buffer) {
    if (!buffer || !glGetNamedBufferParameterui64vNV) return 0;
    GLuint64EXT address = 0;
    glGetNamedBufferParameterui64vNV(buffer, GL_BUFFER_GPU_ADDRESS_NV, &address);
    return address;
}

void OpenGLUtils::Enable_VB_BindlessBuffers(Stream* stream) {
    stream->glEnableClientState(GL_VERTEX_ATTRIB_ARRAY_UNIFIED_NV);
}

void OpenGLUtils::Disable_VB_BindlessBuffers(Stream* stream) {
    stream->glDisableClientState(GL_VERTEX_ATTRIB_ARRAY_UNIFIED_NV);
}

void OpenGLUtils::Enable_VB_IB_BindlessBuffers(Stream* stream) {
    Enable_VB_BindlessBuffers(stream);
    stream->glEnableClientState(GL_ELEMENT_ARRAY_UNIFIED_NV);
}

void OpenGLUtils::Disable_VB_IB_BindlessBuffers(Stream* stream) {
    Disable_VB_BindlessBuffers(stream);
    stream->glDisableClientState(GL_ELEMENT_ARRAY_UNIFIED_NV);
}

void OpenGLUtils::SetUpBindlessBuffers(unsigned int vb, int64_t vbSize, int attribLocation,
                                       int attribOffset, unsigned int ib, int64_t ibSize,
                                       bool enable, Stream* stream) {
    if (enable) Enable_VB_IB_BindlessBuffers(stream);
    stream->glBufferAddressRangeNVFor(vb, GL_VERTEX_ATTRIB_ARRAY_ADDRESS_NV,
                                      static_cast<uint32_t>(attribLocation), attribOffset,
                                      vbSize - attribOffset);
    stream->glBufferAddressRangeNVFor(ib, GL_ELEMENT_ARRAY_ADDRESS_NV, 0, 0, ibSize);
}

void OpenGLUtils::SetUpBindlessBuffers(unsigned int vb, int64_t vbSize,
                                       const std::vector<LocationSizeOffset>& attributes,
                                       Stream* stream) {
    for (const LocationSizeOffset& a : attributes) {
        if (a.location == -1) continue;
        stream->glBufferAddressRangeNVFor(vb, GL_VERTEX_ATTRIB_ARRAY_ADDRESS_NV,
                                          static_cast<uint32_t>(a.location), a.offset,
                                          vbSize - a.offset);
    }
}

void OpenGLUtils::SetVertexAttributes(const std::vector<LocationSizeOffset>& attributes,
                                      int stride, Stream* stream) {
    for (const LocationSizeOffset& a : attributes) {
        if (a.location == -1) continue;
        const uint32_t location = static_cast<uint32_t>(a.location);
        stream->glVertexAttribPointer(location, a.size, GL_FLOAT, GL_FALSE, stride,
                                      OffsetPointer(a.offset));
        stream->glEnableVertexAttribArray(location);
    }
}

void OpenGLUtils::UnSetVertexAttributes(const std::vector<LocationSizeOffset>& attributes,
                                        Stream* stream) {
    for (const LocationSizeOffset& a : attributes)
        if (a.location != -1) stream->glDisableVertexAttribArray(static_cast<uint32_t>(a.location));
}

void OpenGLUtils::Enable_VB_BoundBuffers(unsigned int vb, bool useVAO, Stream* stream) {
    if (useVAO) {
        stream->glBindVertexArrayFor(vb);
        stream->glBindBuffer(GL_ARRAY_BUFFER, vb);
        return;
    }
    stream->glBindBuffer(GL_ARRAY_BUFFER, vb);
    stream->glEnableClientState(GL_VERTEX_ARRAY);
}

void OpenGLUtils::Enable_VB_IB_BoundBuffers(unsigned int vb, unsigned int ib, bool useVAO,
                                            Stream* stream) {
    if (useVAO) stream->glBindVertexArrayFor(vb);
    stream->glBindBuffer(GL_ARRAY_BUFFER, vb);
    stream->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    if (!useVAO) stream->glEnableClientState(GL_VERTEX_ARRAY);
}

void OpenGLUtils::Disable_VB_BoundBuffers(bool useVAO, Stream* stream) {
    if (useVAO) stream->glBindVertexArray(0);
    else stream->glDisableClientState(GL_VERTEX_ARRAY);
    stream->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OpenGLUtils::Disable_VB_IB_BoundBuffers(bool useVAO, Stream* stream) {
    Disable_VB_BoundBuffers(useVAO, stream);
    stream->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void OpenGLUtils::Disable_VB_IB(const BindlessCapsGL* caps, const Environment* env,
                                Stream* stream) {
    if (caps && caps->useBindlessVertexBuffers) {
        Disable_VB_IB_BindlessBuffers(stream);
        return;
    }
    Disable_VB_IB_BoundBuffers(env && env->GetRenderer() > OPENGL_LEGACY, stream);
}

void OpenGLUtils::SetTextureWrap(int s, int t) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
}

void OpenGLUtils::SetTextureMinMagFilter(int minFilter, int magFilter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void OpenGLUtils::SetTextureWrap(unsigned int texture, int s, int t) {
    if (!texture || !glTextureParameteri) return;
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, s);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, t);
}

void OpenGLUtils::MakeResident(unsigned int texture) {
    if (!texture || !glGetTextureHandleARB || !glMakeTextureHandleResidentARB) return;
    glMakeTextureHandleResidentARB(glGetTextureHandleARB(texture));
}

void OpenGLUtils::MakeNonResident(unsigned int texture) {
    if (!texture || !glGetTextureHandleARB || !glMakeTextureHandleNonResidentARB) return;
    glMakeTextureHandleNonResidentARB(glGetTextureHandleARB(texture));
}

bool OpenGLUtils::IsResident(unsigned int texture) {
    if (!texture || !glGetTextureHandleARB || !glIsTextureHandleResidentARB) return false;
    return glIsTextureHandleResidentARB(glGetTextureHandleARB(texture));
}

void OpenGLUtils::MakeResidentIfNecessary(unsigned int texture) {
    if (texture && !IsResident(texture)) MakeResident(texture);
}

uint64_t OpenGLUtils::GetAddress(unsigned int texture) {
    if (!texture || !glGetTextureHandleARB) return 0;
    return glGetTextureHandleARB(texture);
}

void OpenGLUtils::DeleteTexture(unsigned int& texture, const OpenGLDevice* device) {
    if (texture == 0) return;
    if (device && device->GetTextureResidencyManager())
        device->GetTextureResidencyManager()->TextureBeingDeleted(texture);
    glDeleteTextures(1, &texture);
    texture = 0;
}

int OpenGLUtils::ToUniformVal(unsigned int textureUnit) {
    if (textureUnit < GL_TEXTURE0 || textureUnit > GL_TEXTURE15) return -1;
    return static_cast<int>(textureUnit - GL_TEXTURE0);
}

void OpenGLUtils::SetupTexture(unsigned int texture, unsigned int unit, unsigned int program,
                               int location, const Environment* env, bool programUniform,
                               Stream* stream) {
    SetupTexture(texture, unit, stream);
    OpenGLUniforms::SetUniformInt(env, program, location, ToUniformVal(unit), nullptr,
                                  programUniform, stream);
}

void OpenGLUtils::SetupTextureCube(unsigned int texture, unsigned int unit, unsigned int program,
                                   int location, const Environment* env, bool programUniform,
                                   Stream* stream) {
    stream->glActiveTexture(unit);
    stream->glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    OpenGLUniforms::SetUniformInt(env, program, location, ToUniformVal(unit), nullptr,
                                  programUniform, stream);
}

void OpenGLUtils::SetupNullTexture(unsigned int unit, Stream* stream) {
    SetupTexture(0, unit, stream);
}

void OpenGLUtils::SetupNullTextureCube(unsigned int unit, Stream* stream) {
    stream->glActiveTexture(unit);
    stream->glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void OpenGLUtils::SetupTexture(unsigned int texture, unsigned int unit, Stream* stream) {
    stream->glActiveTexture(unit);
    stream->glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace Zelmar
