#pragma once
// End-to-end back end forwarding to the "libZelmarCUDA" plug-in.

#include "FFT.h"

namespace Zelmar {

class DynamicLibrary;
class ResourceLoader;

class FFTCUDA : public FFT {
public:
    FFTCUDA() = default;
    /// Releases and deletes the plug-in's interface, then closes the plug-in once.
    ~FFTCUDA() override;

    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    bool ExploitsConjugate() override { return true; }
    const char* GetName() override { return "NVidia CUDA CUFFT"; }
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

    /// False (reported) when "disable-cuda" is set or the plug-in says so.
    static bool IsCompatible(Renderer renderer);
    /// Checks for the CUDA runtime and CUFFT, then opens the plug-in and keeps its factory.
    static bool LoadDLL(ResourceLoader* loader);
    static void UnloadDLL();
    static DynamicLibrary& Library();

    const FFTPluginSettings& GetPluginSettings() const { return settings; }

private:
    void DestroyInterface();

    IFFTCUDA* iface = nullptr;
    FFTPluginSettings settings = {};
};

} // namespace Zelmar
