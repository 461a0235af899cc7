#include "BindlessCapsGL.h"

#include "Environment.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

BindlessCapsGL::BindlessCapsGL(const Environment* environment) {
    const int renderer = environment ? static_cast<int>(environment->GetRenderer()) : 0;
    const bool bindlessRenderer = renderer >= OPENGL_BINDLESS;

    useUBOs = OpenGLExtensionManager::HasUBOs();
    useBindlessTextures = bindlessRenderer && OpenGLExtensionManager::HasBindlessTextures();
    useBindlessVertexBuffers =
        bindlessRenderer && OpenGLExtensionManager::HasBindlessVertexBuffers();
    useBindlessUBOs = bindlessRenderer && OpenGLExtensionManager::HasBindlessUBOs() && useUBOs;
    useProgramUniforms = useUBOs ? false : OpenGLExtensionManager::HasProgramUniform();

    // Some of these are not queries of every profile: those keep 0 and leave no error.
    int (*limit)(GLenum) = &OpenGLExtensionManager::GetIntegerOrZero;
    maxTextureImageUnits = limit(GL_MAX_TEXTURE_IMAGE_UNITS);
    maxCombinedTextureImageUnits = limit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    maxTextureUnits = limit(GL_MAX_TEXTURE_UNITS);
    maxClipPlanes = limit(GL_MAX_CLIP_PLANES);
    maxPointSize = limit(GL_POINT_SIZE_MAX);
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
