// The environment's OpenGL side: its device and the deferred streams made on it.

#include "Environment.h"

#include <memory>

#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLDevice.h"
#include "Utils.h"

namespace Zelmar {

bool Environment::InitializeOpenGLDevice() {
    if (openGLDevice) return true;  // a repeated Initialize keeps its device
    std::unique_ptr<OpenGLDevice> created(new OpenGLDevice(this));
    if (!created->Initialize()) {
        Utils::DebugMsg("The OpenGL device could not be initialised: make the application's "
                        "OpenGL context current before Environment::Initialize.");
        return false;
    }
    openGLDevice = created.release();
    return true;
}

const BindlessCapsGL* Environment::GetBindlessCaps() const {
    return openGLDevice ? openGLDevice->GetBindlessCaps() : nullptr;
}

void Environment::DestroyOpenGLDevice() {
    // Streams keep the device for their resolving calls; they must not outlive it.
    DestroyAllOpenGLStreams();
    if (device == openGLDevice) device = nullptr;
    delete openGLDevice;
    openGLDevice = nullptr;
}

Stream* Environment::CreateOpenGLStream() {
    if (!openGLDevice) {
        Utils::DebugMsg("Environment::CreateOpenGLStream needs an OpenGL device.");
        return nullptr;
    }
    Stream* stream = new OpenGLDeferredStream(openGLDevice);
    streams.insert(stream);
    return stream;
}

// Only streams this environment still owns: destroying the device deletes them all, and an
// application may hold on to a pointer after that.
void Environment::ExecuteOpenGLStream(Stream* stream) {
    if (streams.count(stream) == 0) {
        Utils::DebugMsg("Environment::ExecuteOpenGLStream ignored a stream that is not one of "
                        "this environment's (destroyed, or its device was).");
        return;
    }
    stream->execute();
}

void Environment::ResetOpenGLStream(Stream* stream) {
    if (streams.count(stream) == 0) {
        Utils::DebugMsg("Environment::ResetOpenGLStream ignored a stream that is not one of "
                        "this environment's (destroyed, or its device was).");
        return;
    }
    stream->reset();
}

void Environment::DestroyOpenGLStream(Stream* stream) {
    auto found = streams.find(stream);
    if (found == streams.end()) return;
    streams.erase(found);
    delete stream;
}

void Environment::DestroyAllOpenGLStreams() {
    for (Stream* stream : streams) delete stream;
    streams.clear();
}

} // namespace Zelmar
