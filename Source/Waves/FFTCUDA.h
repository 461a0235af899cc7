#pragma once
// End-to-end back end forwarding to the "libZelmarCUDA" plug-in.

#include "FFTEndToEndPlugin.h"

namespace Zelmar {

class ResourceLoader;

class FFTCUDA : public FFTEndToEndPlugin<IFFTCUDA> {
public:
    FFTCUDA();
    /// Releases and deletes the plug-in's interface, then closes the plug-in once.
    ~FFTCUDA() override;

    bool ExploitsConjugate() override { return true; }
    const char* GetName() override { return "NVidia CUDA CUFFT"; }

    /// False (reported) when "disable-cuda" is set or the plug-in says so.
    static bool IsCompatible(Renderer renderer);
    /// Checks for the CUDA runtime and CUFFT, then opens the plug-in and keeps its
    /// factory; each success is one open, which the next back end created takes over (or
    /// UnloadDLL drops).
    static bool LoadDLL(ResourceLoader* loader);
    /// Drops one open made by LoadDLL that no back end took over.
    static void UnloadDLL();
    /// The process-wide plug-in handle.
    static DynamicLibrary& Library();

protected:
    Factory GetFactory() const override;
};

} // namespace Zelmar
