#pragma once
// The per-environment owner of the immediate stream and of the GL-side objects that the
// drawing subsystems share: the capability record and the per-context managers.

#include <memory>

namespace Zelmar {

class Environment;
class Stream;
class OpenGLImmediateStream;
class ProcessMutex;
class BindlessCapsGL;
class VAOManagerOpenGL;
class BufferAddressManagerGL;
class TextureResidencyManagerGL;
class DeferredDeletionsGL;

class OpenGLDevice {
public:
    /// Stores the environment; Initialize fills everything else.
    explicit OpenGLDevice(const Environment* environment);
    /// Needs the GL context current (the managers delete GL objects).
    ~OpenGLDevice();
    OpenGLDevice(const OpenGLDevice&) = delete;
    OpenGLDevice& operator=(const OpenGLDevice&) = delete;

    /// Loads the GL entry points, probes the capabilities and creates the immediate
    /// stream and the managers. Needs a current GL context: without one it reports and
    /// returns false. Calling it again does nothing and returns true.
    bool Initialize();

    /// The device lock, for applications that share the device between threads; the
    /// library never takes it.
    void Lock();
    void UnLock();

    OpenGLImmediateStream* GetImmediateContext() const { return immediateStream.get(); }
    const BindlessCapsGL* GetBindlessCaps() const { return bindlessCaps.get(); }
    VAOManagerOpenGL* GetVAOManager() const { return vaoManager.get(); }
    BufferAddressManagerGL* GetBufferAddressManager() const { return bufferAddressManager.get(); }
    TextureResidencyManagerGL* GetTextureResidencyManager() const {
        return textureResidencyManager.get();
    }
    const Environment* GetEnvironment() const { return environment; }
    /// Where objects dropped while another GL context is current wait for their own
    /// (collected on every draw that goes through ScopedOpenGLDevice). Never null.
    DeferredDeletionsGL* GetDeferredDeletions() const { return deferredDeletions.get(); }

private:
    std::unique_ptr<OpenGLImmediateStream> immediateStream;
    std::unique_ptr<ProcessMutex> mutex;
    const Environment* environment;
    std::unique_ptr<BindlessCapsGL> bindlessCaps;
    std::unique_ptr<VAOManagerOpenGL> vaoManager;
    std::unique_ptr<BufferAddressManagerGL> bufferAddressManager;
    std::unique_ptr<TextureResidencyManagerGL> textureResidencyManager;
    std::unique_ptr<DeferredDeletionsGL> deferredDeletions;
};

/// Turns a drawing call's opaque context argument into the stream its GL work goes to:
/// the application's deferred stream when given, else the environment device's
/// immediate stream (null when the environment has no device). Deletes the objects that
/// waited for the GL context current now. Locks and owns nothing.
class ScopedOpenGLDevice {
public:
    ScopedOpenGLDevice(const Environment* environment, void* context);
    ~ScopedOpenGLDevice() = default;
    ScopedOpenGLDevice(const ScopedOpenGLDevice&) = delete;
    ScopedOpenGLDevice& operator=(const ScopedOpenGLDevice&) = delete;

    Stream* GetContext() const { return stream; }

private:
    OpenGLDevice* device = nullptr;
    Stream* stream = nullptr;
};

} // namespace Zelmar
