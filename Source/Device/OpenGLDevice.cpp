#include "OpenGLDevice.h"

#include "BindlessCapsGL.h"
#include "BufferAddressManagerGL.h"
#include "Core/ProcessMutex.h"
#include "DeferredDeletionsGL.h"
#include "Environment.h"
#include "OpenGLImmediateStream.h"
#include "TextureResidencyManagerGL.h"
#include "Utils.h"
#include "VAOManagerOpenGL.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

OpenGLDevice::OpenGLDevice(const Environment* environment)
    : environment(environment), deferredDeletions(std::make_unique<DeferredDeletionsGL>()) {}

OpenGLDevice::~OpenGLDevice() {
    // The immediate stream's users drop their objects as it goes; those still need the
    // capabilities and managers below to be deleted.
    immediateStream.reset();
    deferredDeletions.reset();
    bindlessCaps.reset();
    mutex.reset();
    vaoManager.reset();
    bufferAddressManager.reset();
    textureResidencyManager.reset();
}

bool OpenGLDevice::Initialize() {
    if (immediateStream) return true;
    // Entry points, capabilities and limits all come from the current context; without
    // one every probe would answer for no driver at all.
    if (!CurrentGLContext()) {
        Utils::DebugMsg("OpenGLDevice::Initialize needs a current OpenGL context on the "
                        "calling thread.");
        return false;
    }
    OpenGLExtensionManager::LoadGLExtensions();
    bindlessCaps = std::make_unique<BindlessCapsGL>(environment);
    immediateStream = std::make_unique<OpenGLImmediateStream>(this);
    mutex = std::make_unique<ProcessMutex>();
    vaoManager = std::make_unique<VAOManagerOpenGL>();
    bufferAddressManager = std::make_unique<BufferAddressManagerGL>();
    textureResidencyManager = std::make_unique<TextureResidencyManagerGL>();
    return true;
}

void OpenGLDevice::Lock() {
    if (mutex) mutex->Lock();
}

void OpenGLDevice::UnLock() {
    if (mutex) mutex->Unlock();
}

ScopedOpenGLDevice::ScopedOpenGLDevice(const Environment* environment, void* context) {
    device = environment ? environment->GetOpenGLDevice() : nullptr;
    if (context) {
        stream = static_cast<Stream*>(context);
    } else {
        stream = device ? device->GetImmediateContext() : nullptr;
    }
    if (device) device->GetDeferredDeletions()->Collect();
}

} // namespace Zelmar
