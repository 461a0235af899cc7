#include "BindlessCapsGL.h"

#include "Environment.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

namespace {

// Point size, texture units and clip planes are not queries of every profile: an
// invalid one keeps 0 and its error is taken off the queue, so that the next checked
// GL sequence does not report it.
int QueryLimit(GLenum pname) {
    DrainGLErrors();
    GLint value = 0;
    glGetIntegerv(pname, &value);
    if (DrainGLErrors() != GL_NO_ERROR) return 0;
    return value;
}

} // namespace

BindlessCapsGL::BindlessCapsGL(const Environment* environment) {
    const int renderer = environment ? static_cast<int>(environment->GetRenderer()) : 0;
    const bool bindlessRenderer = renderer >= OPENGL_BINDLESS;

    useUBOs = OpenGLExtensionManager::HasUBOs();
    useBindlessTextures = bindlessRenderer && OpenGLExtensionManager::HasBindlessTextures();
    useBindlessVertexBuffers =
        bindlessRenderer && OpenGLExtensionManager::HasBindlessVertexBuffers();
    useBindlessUBOs = bindlessRenderer && OpenGLExtensionManager::HasBindlessUBOs() && useUBOs;
    useProgramUniforms = useUBOs ? false : OpenGLExtensionManager::HasProgramUniform();

    maxTextureImageUnits = QueryLimit(GL_MAX_TEXTURE_IMAGE_UNITS);
    maxCombinedTextureImageUnits = QueryLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    maxTextureUnits = QueryLimit(GL_MAX_TEXTURE_UNITS);
    maxClipPlanes = QueryLimit(GL_MAX_CLIP_PLANES);
    maxPointSize = QueryLimit(GL_POINT_SIZE_MAX);
    hasUnifiedMemory = OpenGLExtensionManager::HasExtension("GL_NV_vertex_buffer_unified_memory") &&
                       OpenGLExtensionManager::HasExtension("GL_NV_shader_buffer_load");
    hasMultisample = OpenGLExtensionManager::HasExtension("GL_ARB_multisample");
    hasMultiDrawIndirectInstancing = OpenGLExtensionManager::HasMultiDrawIndirectInstancing();

    if (useUBOs) Utils::DebugMsg("(INFO) UBOs Available, and Using Them.");
    if (useBindlessTextures) Utils::DebugMsg("(INFO) Bindless Textures Available, and Using Them.");
    if (useBindlessVertexBuffers)
        Utils::DebugMsg("(INFO) Bindless Vertex/Index Buffers Available, and Using Them.");
    if (useBindlessUBOs) Utils::DebugMsg("(INFO) Bindless UBOs Available, and Using Them.");
}

} // namespace Zelmar
