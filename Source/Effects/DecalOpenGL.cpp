#include "Effects/DecalOpenGL.h"

#include <cstdint>

#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

namespace {
const int kIndexCount = 36;
const uint32_t kBoxIndices[kIndexCount] = {0, 1, 2, 2, 3, 0, 1, 5, 6, 6, 2, 1, 2, 6, 7, 7, 3, 2,
                                           0, 7, 4, 0, 3, 7, 0, 4, 5, 0, 5, 1, 4, 7, 6, 4, 6, 5};
const int64_t kVertexBytes = 8 * sizeof(BoxVertex_S);
const int64_t kIndexBytes = sizeof(kBoxIndices);
} // namespace

DecalOpenGL::DecalOpenGL(const Environment* env, int tex, float sz, bool bindless)
    : Decal(env, tex, sz), bindlessVertexBuffers(bindless) {}

DecalOpenGL::~DecalOpenGL() { DeleteBuffers(); }

void DecalOpenGL::DeleteBuffers() {
    const OpenGLDevice* device = environment ? environment->GetOpenGLDevice() : nullptr;
    OpenGLUtils::DeleteBuffer(vertexBuffer, GL_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteBuffer(indexBuffer, GL_ELEMENT_ARRAY_BUFFER, device);
}

bool DecalOpenGL::Setup() {
    DeleteBuffers();
    BoxVertex_S vertices[8];
    BoxVertex_S::GetBoxVertices(vertices, GetBox(), GetVolumeScale());
    DrainGLErrors();
    vertexBuffer = OpenGLUtils::CreateBuffer(GL_ARRAY_BUFFER, kVertexBytes, GL_STATIC_DRAW,
                                             vertices, bindlessVertexBuffers);
    indexBuffer = OpenGLUtils::CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, kIndexBytes, GL_STATIC_DRAW,
                                            kBoxIndices, bindlessVertexBuffers);
    if (bindlessVertexBuffers) {
        OpenGLUtils::MakeBufferResidentIfNecessary(vertexBuffer, GL_READ_ONLY);
        OpenGLUtils::MakeBufferResidentIfNecessary(indexBuffer, GL_READ_ONLY);
    }
    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    if (nameObjects) {
        OpenGLUtils::SetObjectLabel(GL_BUFFER, vertexBuffer, "DecalOpenGL::Vertex Buffer");
        OpenGLUtils::SetObjectLabel(GL_BUFFER, indexBuffer, "DecalOpenGL::Index Buffer");
    }
    if (!vertexBuffer || !indexBuffer || !CheckGLErrors("DecalOpenGL")) {
        Utils::DebugMsg("A decal's buffers could not be created.");
        DeleteBuffers();
        return false;
    }
    return true;
}

void DecalOpenGL::Draw(bool cameraInside, void* context) const {
    ScopedOpenGLDevice device(environment, context);
    Stream* stream = device.GetContext();
    if (!stream) return;
    stream->glDepthMask(0);
    // From inside the volume its front faces are behind the camera.
    if (cameraInside) stream->glDisable(GL_CULL_FACE);
    else stream->glEnable(GL_CULL_FACE);
    stream->glEnable(GL_DEPTH_TEST);
    stream->glEnable(GL_BLEND);
    stream->glBlendFunc(GL_SRC_ALPHA, GetAdditive() ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    stream->glDrawElements(GL_TRIANGLES, kIndexCount, GL_UNSIGNED_INT, nullptr);
    stream->glDepthMask(1);
}

void DecalOpenGL::BindArrays(void* context, int positionLocation) const {
    ScopedOpenGLDevice device(environment, context);
    Stream* stream = device.GetContext();
    if (!stream) return;
    if (bindlessVertexBuffers) {
        OpenGLUtils::SetUpBindlessBuffers(vertexBuffer, kVertexBytes, positionLocation, 0,
                                          indexBuffer, kIndexBytes, true, stream);
        return;
    }
    const bool attributes = environment && environment->GetRenderer() != OPENGL_LEGACY;
    OpenGLUtils::Enable_VB_IB_BoundBuffers(vertexBuffer, indexBuffer, attributes, stream);
    if (!attributes) stream->glVertexPointer(4, GL_FLOAT, 0, nullptr);
}

void DecalOpenGL::UnbindArrays(void* context) const {
    if (bindlessVertexBuffers) return;
    ScopedOpenGLDevice device(environment, context);
    Stream* stream = device.GetContext();
    if (!stream) return;
    OpenGLUtils::Disable_VB_IB_BoundBuffers(
        environment && environment->GetRenderer() != OPENGL_LEGACY, stream);
}

} // namespace Zelmar
