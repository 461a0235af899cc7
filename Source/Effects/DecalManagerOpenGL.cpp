#include "Effects/DecalManagerOpenGL.h"

#include "Camera.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Effects/DecalOpenGL.h"
#include "Environment.h"

namespace Zelmar {

DecalManagerOpenGL::DecalManagerOpenGL(const Environment* env,
                                       const std::vector<unsigned int>& shaders)
    : DecalManager(env), userShaders(shaders), provider(this) {}

DecalManagerOpenGL::~DecalManagerOpenGL() { provider.DeleteAllEntries(); }

DecalManagerOpenGL::Provider::Entry* DecalManagerOpenGL::EntryFor(void* context,
                                                                  const Camera* camera) {
    if (!environment) return nullptr;
    ScopedOpenGLDevice device(environment, context);
    return provider.GetOrCreate(device.GetContext(), camera);
}

Decal* DecalManagerOpenGL::CreateDecal(int texture, float size) {
    if (!environment) return nullptr;
    const BindlessCapsGL* caps = environment->GetBindlessCaps();
    return new DecalOpenGL(environment, texture, size, caps && caps->useBindlessVertexBuffers);
}

bool DecalManagerOpenGL::LoadShaders(void* context) {
    return EntryFor(context, environment ? environment->GetDefaultCamera() : nullptr) != nullptr;
}

bool DecalManagerOpenGL::ProcessDecals(void* context, const Camera* camera) {
    Provider::Entry* entry = EntryFor(context, camera);
    if (!entry) return false;
    entry->visible.clear();
    FindVisibleDecals(entry->visible, camera);
    return !entry->visible.empty();
}

bool DecalManagerOpenGL::HasDecals(void* context, const Camera* camera) {
    Provider::Entry* entry = EntryFor(context, camera);
    return entry && !entry->visible.empty();
}

const std::vector<const Decal*>* DecalManagerOpenGL::GetVisibleDecals(void* context,
                                                                      const Camera* camera) const {
    if (!environment) return nullptr;
    ScopedOpenGLDevice device(environment, context);
    const Provider::Entry* entry = provider.Find(device.GetContext(), camera);
    return entry ? &entry->visible : nullptr;
}

unsigned int DecalManagerOpenGL::GetShader(void* context, const Camera* camera) {
    Provider::Entry* entry = EntryFor(context, camera);
    return entry ? entry->container->GetShader() : 0;
}

void DecalManagerOpenGL::Initialize(void* context, const Camera* camera) {
    EntryFor(context, camera);
}

bool DecalManagerOpenGL::ReloadShaders(const std::vector<unsigned int>& shaders) {
    userShaders = shaders;
    std::vector<StreamCameraMap<Provider::Entry>::Key> keys;
    provider.GetKeys(keys);
    provider.DeleteAllEntries();
    for (const auto& key : keys) provider.GetOrCreate(key.first, key.second);
    return true;
}

void DecalManagerOpenGL::RemoveDecal(Decal* decal) {
    DecalManager::RemoveDecal(decal);
    provider.Forget(decal);
}

void DecalManagerOpenGL::DrawDecals(int depthTexture, void* context, const Camera* camera) {
    if (GetDecals().empty() || !environment || !camera) return;
    ScopedOpenGLDevice device(environment, context);
    Stream* stream = device.GetContext();
    Provider::Entry* entry = provider.GetOrCreate(stream, camera);
    // No program: no decal is drawn rather than boxes with program 0.
    if (!entry || entry->visible.empty()) return;
    DecalsFXContainerOpenGL* container = entry->container.get();
    container->SetupShaders(depthTexture, camera);
    const int location = container->GetPositionLocation();

    const BindlessCapsGL* caps = environment->GetBindlessCaps();
    const bool bindless = caps && caps->useBindlessVertexBuffers;
    const bool attributes = environment->GetRenderer() > OPENGL_LEGACY;
    // With bindless buffers each decal declares its attribute in BindArrays.
    if (bindless) OpenGLUtils::Enable_VB_IB_BindlessBuffers(stream);
    const Matrix4 projection(camera->GetProjectionMatrix());
    const double nearClip = GetNearClipDistance(projection);
    container->ResetMirrorBuffers();
    const double* eye = camera->GetCameraPosition();
    const Vector3 cameraPosition(eye[0], eye[1], eye[2]);
    for (const Decal* decal : entry->visible) {
        const bool inside = decal->GetVisibleBox().PointInBox(cameraPosition, nearClip);
        container->SetUniforms(decal, camera);
        decal->BindArrays(context, location);
        if (!bindless && attributes && location >= 0) {
            stream->glVertexAttribPointer(static_cast<uint32_t>(location), 4, GL_FLOAT, 0, 0,
                                          nullptr);
            stream->glEnableVertexAttribArray(static_cast<uint32_t>(location));
        }
        decal->Draw(inside, context);
        if (!bindless && attributes && location >= 0)
            stream->glDisableVertexAttribArray(static_cast<uint32_t>(location));
        decal->UnbindArrays(context);
    }
    if (bindless) {
        OpenGLUtils::Disable_VB_IB_BindlessBuffers(stream);
        if (location >= 0) stream->glDisableVertexAttribArray(static_cast<uint32_t>(location));
    }
    if (caps && caps->useUBOs) {
        if (caps->useBindlessUBOs) {
            OpenGLUtils::Disable_BindlessUBOs(stream);
        } else {
            stream->glBindBufferBase(GL_UNIFORM_BUFFER,
                                     static_cast<uint32_t>(ZelmarUBODefs::ShaderParametersBinding()), 0);
            stream->glBindBufferBase(GL_UNIFORM_BUFFER,
                                     static_cast<uint32_t>(ZelmarUBODefs::TextureHandlesBinding()), 0);
        }
    }
}

} // namespace Zelmar
