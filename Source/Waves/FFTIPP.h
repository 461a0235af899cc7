#pragma once
// CPU-side back end forwarding to the "libZelmarIPP" plug-in, which transforms
// conjugate-symmetric spectra.

#include "DynamicLibrary.h"
#include "FFT.h"

namespace Zelmar {

class ResourceLoader;

class FFTIPP : public FFT {
public:
    /// `takesOpen`: the back end takes over one open made by LoadDLL. Without one it never
    /// uses the plug-in (another back end's open could be dropped under it) and its Setup
    /// finds no interface.
    explicit FFTIPP(bool takesOpen = true) : holdsOpen(takesOpen) {}
    /// Releases and deletes the plug-in's interface, then closes its open of the plug-in.
    ~FFTIPP() override;

    /// Creates the plug-in's interface and sets it up with the environment's loader.
    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    bool InverseTransform2D(ComplexNumber** spectra, float** fields,
                            unsigned int count) override;
    bool ExploitsConjugate() override { return true; }
    const char* GetName() override { return "Intel Integrated Performance Primitives"; }
    void GetSprays(std::vector<Vector3>&) override {}

    /// False (reported) when "disable-ipp" is set.
    static bool IsCompatible();
    /// Opens the plug-in from the loader's "linux/x64/" folder; each success is one open,
    /// which the next back end created takes over (or UnloadDLL drops).
    static bool LoadDLL(ResourceLoader* loader);
    /// Drops one open made by LoadDLL that no back end took over.
    static void UnloadDLL();
    /// The process-wide plug-in handle.
    static DynamicLibrary& Library();

private:
    const bool holdsOpen;
    PluginInterface<IFFTIPP> iface;
};

} // namespace Zelmar
