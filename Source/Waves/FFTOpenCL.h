#pragma once
// End-to-end back end forwarding to the "libZelmarOpenCL" plug-in: it evolves the
// spectrum, transforms it, writes the textures and answers height queries itself.

#include "FFT.h"

namespace Zelmar {

class DynamicLibrary;
class ResourceLoader;

class FFTOpenCL : public FFT {
public:
    FFTOpenCL() = default;
    /// Releases and deletes the plug-in's interface, then closes the plug-in once.
    ~FFTOpenCL() override;

    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    bool ExploitsConjugate() override { return false; }
    const char* GetName() override { return "OpenCL clAMDFFT"; }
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

    /// False (reported) when "disable-opencl" is set or the plug-in says so.
    static bool IsCompatible(Renderer renderer);
    /// Checks for an OpenCL 2.0 runtime, then opens the plug-in; each success is one open,
    /// which the next back end created takes over (or UnloadDLL drops).
    static bool LoadDLL(ResourceLoader* loader);
    static void UnloadDLL();
    static DynamicLibrary& Library();

    /// The block handed to the plug-in's Setup.
    const FFTPluginSettings& GetPluginSettings() const { return settings; }

private:
    void DestroyInterface();

    IFFTOpenCL* iface = nullptr;
    FFTPluginSettings settings = {};
};

} // namespace Zelmar
