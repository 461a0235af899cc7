// The environment's OpenGL side: its device and the deferred streams made on it.

#include "Environment.h"

#include "Utils.h"

namespace Zelmar {

bool Environment::InitializeOpenGLDevice() {
    if (openGLDevice) return true;  // a repeated Initialize keeps its device
    // No OpenGL device layer is built into the library yet: the OpenGL renderers fail
    // cleanly instead of drawing through a missing device.
    Utils::DebugMsg("The OpenGL device could not be created; use the SIMULATION_ONLY renderer.");
    return false;
}

BindlessCapsGL* Environment::GetBindlessCaps() const { return nullptr; }

void Environment::DestroyOpenGLDevice() {
    if (device == openGLDevice) device = nullptr;
    openGLDevice = nullptr;
}

Stream* Environment::CreateOpenGLStream() {
    if (!openGLDevice) {
        Utils::DebugMsg("Environment::CreateOpenGLStream needs an OpenGL device.");
        return nullptr;
    }
    return nullptr;
}

void Environment::ExecuteOpenGLStream(Stream*) {}

void Environment::ResetOpenGLStream(Stream*) {}

void Environment::DestroyOpenGLStream(Stream* stream) { streams.erase(stream); }

void Environment::DestroyAllOpenGLStreams() { streams.clear(); }

} // namespace Zelmar
