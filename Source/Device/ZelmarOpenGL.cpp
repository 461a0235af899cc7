#include "ZelmarOpenGL.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>

#include "Core/Configuration.h"
#include "Utils.h"

namespace Zelmar {

#define ZELMAR_DEFINE_ENTRY_POINT(name, type) type name = nullptr;
#define ZELMAR_SKIP_ENTRY_POINT(name)
ZELMAR_GL_ENTRY_POINTS(ZELMAR_DEFINE_ENTRY_POINT, ZELMAR_SKIP_ENTRY_POINT)
#undef ZELMAR_DEFINE_ENTRY_POINT
#undef ZELMAR_SKIP_ENTRY_POINT

const void* CurrentGLContext() { return glXGetCurrentContext(); }

GLenum DrainGLErrors() {
    GLenum first = GL_NO_ERROR;
    // Bounded: without a context some dispatchers keep returning the same error.
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

ScopedTightPixelStore::ScopedTightPixelStore(bool pack)
    : stores{{GLenum(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH), 0, 0},
             {GLenum(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS), 0, 0},
             {GLenum(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS), 0, 0},
             {GLenum(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT), 1, 0},
             {GLenum(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT), 0, 0},
             {GLenum(pack ? GL_PACK_SKIP_IMAGES : GL_UNPACK_SKIP_IMAGES), 0, 0}},
      bufferTarget(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER) {
    for (Store& s : stores) ::glGetIntegerv(s.pname, &s.saved);
    ::glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    for (const Store& s : stores)
        if (s.saved != s.tight) ::glPixelStorei(s.pname, s.tight);
    if (buffer && Zelmar::glBindBuffer) Zelmar::glBindBuffer(bufferTarget, 0);
}

ScopedTightPixelStore::~ScopedTightPixelStore() {
    if (buffer && Zelmar::glBindBuffer) Zelmar::glBindBuffer(bufferTarget, GLuint(buffer));
    for (const Store& s : stores)
        if (s.saved != s.tight) ::glPixelStorei(s.pname, s.saved);
}

bool CheckGLErrors(const char* source) {
    const GLenum e = DrainGLErrors();
    if (e == GL_NO_ERROR) return true;
    char message[160];
    std::snprintf(message, sizeof message, "%s: OpenGL error 0x%04x", source ? source : "OpenGL",
                  unsigned(e));
    Utils::DebugMsg(message);
    return false;
}

namespace {

template <class T>
void Fetch(T& pointer, const char* name) {
    pointer = reinterpret_cast<T>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

template <class... Pointers>
bool AllLoaded(Pointers... pointers) {
    return ((pointers != nullptr) && ...);
}

} // namespace

bool OpenGLExtensionManager::LoadGLExtensions() {
#define ZELMAR_LOAD_ENTRY_POINT(name, type) Fetch(name, #name);
#define ZELMAR_LOAD_AGAIN(name) Fetch(name, #name);
    ZELMAR_GL_ENTRY_POINTS(ZELMAR_LOAD_ENTRY_POINT, ZELMAR_LOAD_AGAIN)
#undef ZELMAR_LOAD_ENTRY_POINT
#undef ZELMAR_LOAD_AGAIN
    return true;
}

bool OpenGLExtensionManager::ExtensionListHasWord(const char* list, const char* name) {
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    const char* start = list;
    for (const char* found = std::strstr(start, name); found; found = std::strstr(start, name)) {
        const bool wordStart = found == list || found[-1] == ' ';
        const char after = found[length];
        if (wordStart && (after == ' ' || after == '\0')) return true;
        start = found + length;
    }
    return false;
}

bool OpenGLExtensionManager::HasExtension(const char* name) {
    if (!name) return false;
    DrainGLErrors();
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    if (glGetError() == GL_NO_ERROR && n > 0 && glGetStringi) {
        for (GLint i = 0; i < n; ++i) {
            const GLubyte* s = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            if (s && std::strcmp(reinterpret_cast<const char*>(s), name) == 0) return true;
        }
        return false;
    }
    // Contexts before 3.0 only have the single extension string.
    DrainGLErrors();
    const GLubyte* s = glGetString(GL_EXTENSIONS);
    if (!s) {
        DrainGLErrors();  // a core profile refuses the query: leave no error behind
        return false;
    }
    return ExtensionListHasWord(reinterpret_cast<const char*>(s), name);
}

bool OpenGLExtensionManager::VendorForbidsUBOs(const char* vendor) {
    return vendor && std::strstr(vendor, "Intel") != nullptr;
}

bool OpenGLExtensionManager::HasUBOs() {
    if (!HasExtension("GL_ARB_uniform_buffer_object")) return false;
    if (!AllLoaded(glBindBufferBase, glGetUniformBlockIndex, glUniformBlockBinding,
                    glGetActiveUniformBlockiv, glGetActiveUniformsiv,
                    glGetUniformIndices))
        return false;
    // Uniform buffers stay off on that vendor's drivers; loose uniforms work everywhere.
    if (VendorForbidsUBOs(reinterpret_cast<const char*>(glGetString(GL_VENDOR)))) return false;
    bool use = true;
    Configuration::GetBoolValue("use-uniform-buffer-objects", use);
    return use;
}

bool OpenGLExtensionManager::HasBindlessTextures() {
    if (!HasExtension("GL_ARB_bindless_texture")) return false;
    if (!AllLoaded(glGetTextureHandleARB, glGetTextureSamplerHandleARB,
                    glMakeTextureHandleResidentARB, glMakeTextureHandleNonResidentARB,
                    glIsTextureHandleResidentARB, glUniformHandleui64ARB,
                    glUniformHandleui64vARB, glProgramUniformHandleui64ARB,
                    glProgramUniformHandleui64vARB, glGenerateTextureMipmap))
        return false;
    bool use = false;
    Configuration::GetBoolValue("use-gl-bindless-textures", use);
    return use;
}

namespace {

bool NVBufferEntryPointsLoaded() {
    return AllLoaded(glGetBufferParameterui64vNV, glGetNamedBufferParameterui64vNV,
                      glIsBufferResidentNV, glMakeBufferResidentNV,
                      glMakeBufferNonResidentNV, glIsNamedBufferResidentNV,
                      glMakeNamedBufferResidentNV, glMakeNamedBufferNonResidentNV,
                      glVertexAttribFormatNV, glBufferAddressRangeNV,
                      glCreateBuffers);
}

} // namespace

bool OpenGLExtensionManager::HasBindlessVertexBuffers() {
    if (!HasExtension("GL_NV_vertex_buffer_unified_memory") ||
        !HasExtension("GL_NV_shader_buffer_load"))
        return false;
    if (!NVBufferEntryPointsLoaded()) return false;
    bool use = false;
    Configuration::GetBoolValue("use-gl-bindless-vertex-buffers", use);
    return use;
}

bool OpenGLExtensionManager::HasBindlessUBOs() {
    if (!HasUBOs()) return false;
    if (!HasExtension("GL_NV_uniform_buffer_unified_memory") ||
        !HasExtension("GL_NV_shader_buffer_load"))
        return false;
    if (!NVBufferEntryPointsLoaded()) return false;
    bool use = false;
    Configuration::GetBoolValue("use-gl-bindless-uniform-buffer-objects", use);
    return use;
}

bool OpenGLExtensionManager::HasProgramUniform() {
    if (!HasExtension("GL_ARB_separate_shader_objects")) return false;
    if (!AllLoaded(glProgramUniform1i, glProgramUniform2f, glProgramUniform1f,
                    glProgramUniform3f, glProgramUniform4f, glProgramUniformMatrix4fv,
                    glProgramUniformMatrix3fv))
        return false;
    bool use = true;
    Configuration::GetBoolValue("use-program-uniforms", use);
    return use;
}

int OpenGLExtensionManager::GetIntegerOrZero(GLenum pname) {
    DrainGLErrors();
    GLint value = 0;
    glGetIntegerv(pname, &value);
    if (DrainGLErrors() != GL_NO_ERROR) return 0;
    return value;
}

void OpenGLExtensionManager::GetGLVersion(int& major, int& minor) {
    major = minor = 0;
    DrainGLErrors();
    GLint ma = 0, mi = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &ma);
    glGetIntegerv(GL_MINOR_VERSION, &mi);
    if (glGetError() == GL_NO_ERROR && ma > 0) {
        major = ma;
        minor = mi;
        return;
    }
    DrainGLErrors();
    // Before 3.0 the version only comes as text: "major.minor[.release] vendor info".
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (text && std::sscanf(text, "%d.%d", &ma, &mi) == 2) {
        major = ma;
        minor = mi;
    }
}

bool OpenGLExtensionManager::HasMultiDrawIndirectInstancing() {
    // glXGetProcAddress hands out dispatch stubs for unknown names, so a non-null pointer
    // alone does not mean the driver implements the function.
    if (!glMultiDrawArraysIndirect || !glVertexAttribDivisor) return false;
    int major = 0, minor = 0;
    GetGLVersion(major, minor);
    const int version = major * 10 + minor;
    const bool indirect = version >= 43 || HasExtension("GL_ARB_multi_draw_indirect");
    // GL_ARB_instanced_arrays names its function with a suffix; the core one needs 3.3.
    const bool divisor = version >= 33;
    return indirect && divisor;
}

} // namespace Zelmar
