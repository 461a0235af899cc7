#include "OpenGLDevice.h"

#include "BindlessCapsGL.h"
#include "BufferAddressManagerGL.h"
#include "Core/ProcessMutex.h"
#include "Environment.h"
#include "OpenGLImmediateStream.h"
#include "TextureResidencyManagerGL.h"
#include "Utils.h"
#include "VAOManagerOpenGL.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

OpenGLDevice::OpenGLDevice(const Environment* environment) : environment(environment) {}

OpenGLDevice::~OpenGLDevice() {
    bindlessCaps.reset();
    immediateStream.reset();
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
    if (context) {
        stream = static_cast<Stream*>(context);
        return;
    }
    device = environment ? environment->GetOpenGLDevice() : nullptr;
    stream = device ? device->GetImmediateContext() : nullptr;
}

} // namespace Zelmar
