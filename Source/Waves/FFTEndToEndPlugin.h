#pragma once
// What the end-to-end back ends (OpenCL, CUDA) share: the plug-in's interface object, its
// set-up with the settings block, and the forwarding of every operation to it. The two
// differ only in their plug-in, their messages and a few settings.

#include "DynamicLibrary.h"
#include "FFT.h"

namespace Zelmar {

/// The texts and switches that tell one end-to-end back end from the other.
struct EndToEndPluginTraits {
    const char* setupName;            // names Setup in the grid-size message
    const char* nullEnvironment;      // Setup without an environment
    const char* noInterface;          // Setup got no interface from the plug-in
    const char* loaded;               // Setup got one
    const char* invalidRenderer;      // the settings block cannot express the renderer
    const char* setupFailed;          // the plug-in's Setup said no; null: not reported
    const char* noTransformInterface; // TransformEndToEnd before a successful Setup
    const char* transformFailed;
    const char* noTexturesInterface;  // SetOutputTextures before a successful Setup
    const char* texturesFailed;
    bool cudaSettings;                // fill the CUDA-only fields of the settings block
};

template <class Interface>
class FFTEndToEndPlugin : public FFT {
public:
    using Factory = typename PluginInterface<Interface>::Factory;

    /// Makes a new interface object and sets it up with the settings block; false
    /// (reported) without an environment, for a bad grid, or when the plug-in refuses.
    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    bool TransformEndToEnd(ComplexNumber* h0, float time, float timeStep, float choppiness,
                           float depth, float loopingPeriod, bool spectrumChanged) override;
    bool UploadTextures() override;
    bool TransformsEndToEnd() override { return true; }
    float GetHeight(float u, float v, bool interpolate) override;
    void GetChoppinessDisplacement(float u, float v, float& dx, float& dy,
                                   bool interpolate) override;
    void GetSprays(std::vector<Vector3>& sprays) override;
    void EnableSpray(bool enable) override;
    using FFT::SetOutputTextures;
    bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) override;

    /// The block handed to the plug-in's Setup.
    const FFTPluginSettings& GetPluginSettings() const { return settings; }

protected:
    explicit FFTEndToEndPlugin(const EndToEndPluginTraits& t) : traits(t) {}

    /// The plug-in's factory, or null when the plug-in is not loaded or exports none.
    virtual Factory GetFactory() const = 0;

    // Reset by the subclass's destructor before it closes the plug-in.
    PluginInterface<Interface> iface;

private:
    const EndToEndPluginTraits traits;
    FFTPluginSettings settings = {};
};

extern template class FFTEndToEndPlugin<IFFTOpenCL>;
extern template class FFTEndToEndPlugin<IFFTCUDA>;

} // namespace Zelmar
