#pragma once
// The library's OpenGL entry-point table and the capability questions asked of the driver.
// Functions of OpenGL 1.1 are called directly from the GL library; everything later goes
// through the pointers below, loaded with glXGetProcAddress. Internal header.

#include <GL/gl.h>
#include <GL/glext.h>

// Every entry point in load order. AGAIN marks a pointer that is fetched a second time.
#define ZELMAR_GL_ENTRY_POINTS(X, AGAIN) \
    X(glGetBufferParameterui64vNV, PFNGLGETBUFFERPARAMETERUI64VNVPROC) \
    X(glGetNamedBufferParameterui64vNV, PFNGLGETNAMEDBUFFERPARAMETERUI64VNVPROC) \
    X(glIsBufferResidentNV, PFNGLISBUFFERRESIDENTNVPROC) \
    X(glMakeBufferResidentNV, PFNGLMAKEBUFFERRESIDENTNVPROC) \
    X(glMakeBufferNonResidentNV, PFNGLMAKEBUFFERNONRESIDENTNVPROC) \
    X(glIsNamedBufferResidentNV, PFNGLISNAMEDBUFFERRESIDENTNVPROC) \
    X(glMakeNamedBufferResidentNV, PFNGLMAKENAMEDBUFFERRESIDENTNVPROC) \
    X(glMakeNamedBufferNonResidentNV, PFNGLMAKENAMEDBUFFERNONRESIDENTNVPROC) \
    X(glVertexAttribFormatNV, PFNGLVERTEXATTRIBFORMATNVPROC) \
    X(glBufferAddressRangeNV, PFNGLBUFFERADDRESSRANGENVPROC) \
    X(glGetTextureHandleARB, PFNGLGETTEXTUREHANDLEARBPROC) \
    X(glGetTextureSamplerHandleARB, PFNGLGETTEXTURESAMPLERHANDLEARBPROC) \
    X(glMakeTextureHandleResidentARB, PFNGLMAKETEXTUREHANDLERESIDENTARBPROC) \
    X(glMakeTextureHandleNonResidentARB, PFNGLMAKETEXTUREHANDLENONRESIDENTARBPROC) \
    X(glIsTextureHandleResidentARB, PFNGLISTEXTUREHANDLERESIDENTARBPROC) \
    X(glUniformHandleui64ARB, PFNGLUNIFORMHANDLEUI64ARBPROC) \
    X(glUniformHandleui64vARB, PFNGLUNIFORMHANDLEUI64VARBPROC) \
    X(glProgramUniformHandleui64ARB, PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC) \
    X(glProgramUniformHandleui64vARB, PFNGLPROGRAMUNIFORMHANDLEUI64VARBPROC) \
    X(glGetObjectParameterivARB, PFNGLGETOBJECTPARAMETERIVARBPROC) \
    X(glGetInfoLogARB, PFNGLGETINFOLOGARBPROC) \
    X(glGenerateTextureMipmap, PFNGLGENERATETEXTUREMIPMAPPROC) \
    X(glNamedBufferData, PFNGLNAMEDBUFFERDATAPROC) \
    X(glNamedBufferSubData, PFNGLNAMEDBUFFERSUBDATAPROC) \
    X(glGetNamedBufferParameteriv, PFNGLGETNAMEDBUFFERPARAMETERIVPROC) \
    X(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC) \
    X(glGetTextureParameteriv, PFNGLGETTEXTUREPARAMETERIVPROC) \
    AGAIN(glNamedBufferData) \
    X(glCreateBuffers, PFNGLCREATEBUFFERSPROC) \
    X(glCreateSamplers, PFNGLCREATESAMPLERSPROC) \
    X(glBufferStorage, PFNGLBUFFERSTORAGEPROC) \
    X(glMultiDrawArraysIndirect, PFNGLMULTIDRAWARRAYSINDIRECTPROC) \
    X(glMultiDrawElementsIndirect, PFNGLMULTIDRAWELEMENTSINDIRECTPROC) \
    X(glDebugMessageControl, PFNGLDEBUGMESSAGECONTROLPROC) \
    X(glDebugMessageInsert, PFNGLDEBUGMESSAGEINSERTPROC) \
    X(glDebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC) \
    X(glGetDebugMessageLog, PFNGLGETDEBUGMESSAGELOGPROC) \
    X(glPushDebugGroup, PFNGLPUSHDEBUGGROUPPROC) \
    X(glPopDebugGroup, PFNGLPOPDEBUGGROUPPROC) \
    X(glObjectLabel, PFNGLOBJECTLABELPROC) \
    X(glGetObjectLabel, PFNGLGETOBJECTLABELPROC) \
    X(glObjectPtrLabel, PFNGLOBJECTPTRLABELPROC) \
    X(glGetObjectPtrLabel, PFNGLGETOBJECTPTRLABELPROC) \
    X(glProgramUniform1i, PFNGLPROGRAMUNIFORM1IPROC) \
    X(glProgramUniform1f, PFNGLPROGRAMUNIFORM1FPROC) \
    X(glProgramUniform2f, PFNGLPROGRAMUNIFORM2FPROC) \
    X(glProgramUniform3f, PFNGLPROGRAMUNIFORM3FPROC) \
    X(glProgramUniform4f, PFNGLPROGRAMUNIFORM4FPROC) \
    X(glProgramUniform1d, PFNGLPROGRAMUNIFORM1DPROC) \
    X(glProgramUniform2d, PFNGLPROGRAMUNIFORM2DPROC) \
    X(glProgramUniform3d, PFNGLPROGRAMUNIFORM3DPROC) \
    X(glProgramUniform4d, PFNGLPROGRAMUNIFORM4DPROC) \
    X(glProgramUniformMatrix4fv, PFNGLPROGRAMUNIFORMMATRIX4FVPROC) \
    X(glProgramUniformMatrix3fv, PFNGLPROGRAMUNIFORMMATRIX3FVPROC) \
    X(glUniform1d, PFNGLUNIFORM1DPROC) \
    X(glUniform2d, PFNGLUNIFORM2DPROC) \
    X(glUniform3d, PFNGLUNIFORM3DPROC) \
    X(glUniform4d, PFNGLUNIFORM4DPROC) \
    X(glDrawArraysIndirect, PFNGLDRAWARRAYSINDIRECTPROC) \
    X(glDrawElementsIndirect, PFNGLDRAWELEMENTSINDIRECTPROC) \
    X(glGenSamplers, PFNGLGENSAMPLERSPROC) \
    X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC) \
    X(glIsSampler, PFNGLISSAMPLERPROC) \
    X(glBindSampler, PFNGLBINDSAMPLERPROC) \
    X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC) \
    X(glSamplerParameteriv, PFNGLSAMPLERPARAMETERIVPROC) \
    X(glSamplerParameterf, PFNGLSAMPLERPARAMETERFPROC) \
    X(glSamplerParameterfv, PFNGLSAMPLERPARAMETERFVPROC) \
    X(glSamplerParameterIiv, PFNGLSAMPLERPARAMETERIIVPROC) \
    X(glSamplerParameterIuiv, PFNGLSAMPLERPARAMETERIUIVPROC) \
    X(glGetSamplerParameteriv, PFNGLGETSAMPLERPARAMETERIVPROC) \
    X(glGetSamplerParameterIiv, PFNGLGETSAMPLERPARAMETERIIVPROC) \
    X(glGetSamplerParameterfv, PFNGLGETSAMPLERPARAMETERFVPROC) \
    X(glGetSamplerParameterIuiv, PFNGLGETSAMPLERPARAMETERIUIVPROC) \
    X(glVertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC) \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC) \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC) \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC) \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC) \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC) \
    X(glFenceSync, PFNGLFENCESYNCPROC) \
    X(glDeleteSync, PFNGLDELETESYNCPROC) \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC) \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC) \
    X(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC) \
    X(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC) \
    X(glGetUniformIndices, PFNGLGETUNIFORMINDICESPROC) \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC) \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC) \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC) \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC) \
    X(glGetStringi, PFNGLGETSTRINGIPROC) \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC) \
    X(glPointParameterf, PFNGLPOINTPARAMETERFPROC) \
    X(glPointParameterfv, PFNGLPOINTPARAMETERFVPROC) \
    X(glMultiDrawArrays, PFNGLMULTIDRAWARRAYSPROC) \
    X(glMultiDrawElements, PFNGLMULTIDRAWELEMENTSPROC) \
    X(glGetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC) \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
    X(glUniform1i, PFNGLUNIFORM1IPROC) \
    X(glUniform2f, PFNGLUNIFORM2FPROC) \
    X(glUniform1f, PFNGLUNIFORM1FPROC) \
    X(glUseProgram, PFNGLUSEPROGRAMPROC) \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC) \
    X(glDetachShader, PFNGLDETACHSHADERPROC) \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC) \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC) \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) \
    X(glGetShaderSource, PFNGLGETSHADERSOURCEPROC) \
    X(glCreateShader, PFNGLCREATESHADERPROC) \
    X(glCompileShader, PFNGLCOMPILESHADERPROC) \
    X(glShaderSource, PFNGLSHADERSOURCEPROC) \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC) \
    X(glAttachShader, PFNGLATTACHSHADERPROC) \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC) \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC) \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC) \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC) \
    X(glUniform3f, PFNGLUNIFORM3FPROC) \
    X(glUniform4f, PFNGLUNIFORM4FPROC) \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC) \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC) \
    X(glBindBuffer, PFNGLBINDBUFFERPROC) \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC) \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC) \
    X(glGenBuffers, PFNGLGENBUFFERSPROC) \
    X(glBufferData, PFNGLBUFFERDATAPROC) \
    X(glDeleteShader, PFNGLDELETESHADERPROC) \
    X(glMapBuffer, PFNGLMAPBUFFERPROC) \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC) \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC) \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC) \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC) \
    X(glIsShader, PFNGLISSHADERPROC) \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC) \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC) \
    X(glGetIntegeri_v, PFNGLGETINTEGERI_VPROC) \

namespace Zelmar {

#define ZELMAR_DECLARE_ENTRY_POINT(name, type) extern type name;
#define ZELMAR_SKIP_ENTRY_POINT(name)
ZELMAR_GL_ENTRY_POINTS(ZELMAR_DECLARE_ENTRY_POINT, ZELMAR_SKIP_ENTRY_POINT)
#undef ZELMAR_DECLARE_ENTRY_POINT
#undef ZELMAR_SKIP_ENTRY_POINT

/// The GL context current on the calling thread (the GLX handle), or null. Keys the
/// per-context tables of the device.
const void* CurrentGLContext();

/// Pops every pending GL error; returns the first one seen (GL_NO_ERROR when none).
GLenum DrainGLErrors();
/// For set-up paths (never per frame): pops every pending GL error and reports the first
/// as "<source>: OpenGL error 0x...". True when there was none. Callers drain the queue
/// before their sequence, so an error the application left behind is not theirs.
bool CheckGLErrors(const char* source);

/// Sets the pixel pack (or unpack) state to tightly packed client memory — row length,
/// skips and image height 0, alignment 1, no pixel buffer bound — for its lifetime and
/// puts the application's values back after. Only state that differs is touched.
class ScopedTightPixelStore {
public:
    explicit ScopedTightPixelStore(bool pack);
    ~ScopedTightPixelStore();
    ScopedTightPixelStore(const ScopedTightPixelStore&) = delete;
    ScopedTightPixelStore& operator=(const ScopedTightPixelStore&) = delete;

private:
    struct Store {
        GLenum pname;
        GLint tight;
        GLint saved;
    };
    Store stores[6];
    GLenum bufferTarget;
    GLint buffer = 0;
};

class OpenGLExtensionManager {
public:
    /// Fetches every entry point of the table in order; a missing one stays null.
    /// Needs a current GL context. Returns true.
    static bool LoadGLExtensions();

    /// Whether the current context lists the extension `name` (whole name only).
    static bool HasExtension(const char* name);
    /// Whether the space-separated `list` holds `name` as a whole word.
    static bool ExtensionListHasWord(const char* list, const char* name);

    /// Capability probes: the extensions and entry points present, then the setting.
    static bool HasUBOs();
    static bool HasBindlessTextures();
    static bool HasBindlessVertexBuffers();
    static bool HasBindlessUBOs();
    static bool HasProgramUniform();
    /// glMultiDrawArraysIndirect and glVertexAttribDivisor both usable (the batched
    /// particle draw); callers fall back to one draw per system otherwise.
    static bool HasMultiDrawIndirectInstancing();

    /// Uniform buffers are kept off on drivers whose vendor string names Intel.
    static bool VendorForbidsUBOs(const char* vendor);
    /// An integer state of the current context, or 0 when the context does not know the
    /// query (point size, texture units and clip planes are missing from core profiles);
    /// the error of such a query is taken off the queue, so the next checked GL sequence
    /// does not report it.
    static int GetIntegerOrZero(GLenum pname);
    /// The context's version (GL_MAJOR_VERSION, or parsed from GL_VERSION); 0.0 unknown.
    static void GetGLVersion(int& major, int& minor);
};

} // namespace Zelmar
