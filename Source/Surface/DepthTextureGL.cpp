#include "DepthTextureGL.h"

#include <cstdint>
#include <cstdio>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Core/ZelmarCommon.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

DepthTextureGL::DepthTextureGL(void* context, const Camera* camera,
                               const Environment* environment, int size)
    : context(context), camera(camera), environment(environment), size(size) {
    Setup();
}

DepthTextureGL::~DepthTextureGL() {
    OpenGLUtils::DeleteTexture(texture, environment ? environment->GetOpenGLDevice() : nullptr);
    if (framebuffer && glDeleteFramebuffers) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

void DepthTextureGL::Setup() {
    if (framebuffer || texture) return;
    if (size <= 0 || !glGenFramebuffers || !glBindFramebuffer || !glFramebufferTexture2D ||
        !glCheckFramebufferStatus || !glDeleteFramebuffers) {
        Utils::DebugMsg("DepthTextureGL: framebuffer objects are not available.");
        return;
    }
    bool floatingPointDepth = false;
    Configuration::GetBoolValue("decal-floating-point-depth", floatingPointDepth);

    // Everything here is a direct call made now, so it must leave GL as it found it: a
    // deferred stream would only bind the texture later, and glTexImage2D would meanwhile
    // reallocate whatever texture the application has bound.
    GLint previousFramebuffer = 0, previousUnit = GL_TEXTURE0, previousTexture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, floatingPointDepth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT,
                 size, size, 0, GL_DEPTH_COMPONENT, floatingPointDepth ? GL_FLOAT : GL_UNSIGNED_INT,
                 nullptr);
    OpenGLUtils::SetTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    OpenGLUtils::SetTextureWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    const GLenum none = GL_NONE;
    if (glDrawBuffers) glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glDrawBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glActiveTexture(static_cast<GLenum>(previousUnit));

    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "DepthTextureGL: the depth framebuffer is incomplete (status 0x%04X).",
                      status);
        Utils::DebugMsg(message);
        const OpenGLDevice* device = environment ? environment->GetOpenGLDevice() : nullptr;
        OpenGLUtils::DeleteTexture(texture, device);
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
        return;
    }

    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    if (nameObjects) {
        OpenGLUtils::SetObjectLabel(GL_TEXTURE, texture, "ProjectedGridOpenGL::Depth Texture");
        OpenGLUtils::SetObjectLabel(GL_FRAMEBUFFER, framebuffer, "ProjectedGridOpenGL::Depth FBO");
    }
    Configuration::GetBoolValue("avoid-opengl-stalls", avoidStalls);
    Utils::PrintGLErrors("DepthTextureGL", __LINE__, nullptr);
}

bool DepthTextureGL::Bind(bool enableDepthTest) const {
    bound = false;
    Stream* stream = static_cast<Stream*>(context);
    if (!stream || !IsValid()) return false;
    const bool legacy = environment && environment->GetRenderer() <= OPENGL_LEGACY;
    // A recording thread may have no context, or another one: GL cannot be asked there.
    const bool mayQuery = stream->isImmediate();

    int x = 0, y = 0, w = 0, h = 0;
    const bool cameraViewport = camera && camera->GetViewport(x, y, w, h);
    if (!legacy && !cameraViewport && !mayQuery) {
        Utils::DebugMsg("DepthTextureGL: drawing through a deferred stream needs the camera's "
                        "viewport; the depth pass is skipped.");
        return false;
    }
    if (legacy) stream->glPushAttrib(GL_VIEWPORT_BIT);
    if (cameraViewport) {
        savedViewport[0] = x, savedViewport[1] = y, savedViewport[2] = w, savedViewport[3] = h;
    } else if (!legacy) {
        glGetIntegerv(GL_VIEWPORT, savedViewport);
    }
    if (avoidStalls || !mayQuery) {
        const uintptr_t target = reinterpret_cast<uintptr_t>(camera ? camera->GetRenderTarget()
                                                                    : nullptr);
        savedFramebuffer = static_cast<unsigned int>(target & 0xFFFFFFFFu);
    } else {
        GLint current = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current);
        savedFramebuffer = static_cast<unsigned int>(current);
    }
    stream->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    stream->glViewport(0, 0, size, size);
    stream->glClear(GL_DEPTH_BUFFER_BIT);
    if (enableDepthTest) stream->glEnable(GL_DEPTH_TEST);
    bound = true;
    return true;
}

void DepthTextureGL::Unbind() const {
    Stream* stream = static_cast<Stream*>(context);
    if (!stream || !bound) return;
    bound = false;
    stream->glBindFramebuffer(GL_FRAMEBUFFER, savedFramebuffer);
    if (environment && environment->GetRenderer() <= OPENGL_LEGACY)
        stream->glPopAttrib();
    else
        stream->glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

} // namespace Zelmar
