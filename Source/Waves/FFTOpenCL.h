#pragma once
// End-to-end back end forwarding to the "libZelmarOpenCL" plug-in: it evolves the
// spectrum, transforms it, writes the textures and answers height queries itself.

#include "FFTEndToEndPlugin.h"

namespace Zelmar {

class ResourceLoader;

class FFTOpenCL : public FFTEndToEndPlugin<IFFTOpenCL> {
public:
    FFTOpenCL();
    /// Releases and deletes the plug-in's interface, then closes the plug-in once.
    ~FFTOpenCL() override;

    bool ExploitsConjugate() override { return false; }
    const char* GetName() override { return "OpenCL clAMDFFT"; }

    /// False (reported) when "disable-opencl" is set or the plug-in says so.
    static bool IsCompatible(Renderer renderer);
    /// Checks for an OpenCL 2.0 runtime, then opens the plug-in; each success is one open,
    /// which the next back end created takes over (or UnloadDLL drops).
    static bool LoadDLL(ResourceLoader* loader);
    /// Drops one open made by LoadDLL that no back end took over.
    static void UnloadDLL();
    /// The process-wide plug-in handle.
    static DynamicLibrary& Library();

    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    /// The plug-in's own slope when it offers one ("GetSlopeOpenCL"), else differences of
    /// its heights.
    void GetSlope(float u, float v, float& sx, float& sy, const Environment* env,
                  bool interpolate) override;

protected:
    Factory GetFactory() const override;

private:
    GetSlopeOpenCLFunc slopeFunction = nullptr;  // set by a successful Setup
};

} // namespace Zelmar
