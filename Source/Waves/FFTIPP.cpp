#include "FFTIPP.h"

#include <sys/stat.h>

#include <cstdlib>

#include "Core/Configuration.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

DynamicLibrary& FFTIPP::Library() {
    static DynamicLibrary library;
    return library;
}

FFTIPP::~FFTIPP() {
    iface.Reset();
    if (holdsOpen) Library().Close();
}

bool FFTIPP::IsCompatible() {
    bool disabled = false;
    Configuration::GetBoolValue("disable-ipp", disabled);
    if (disabled) {
        Utils::DebugMsg("(INFO) FFTIPP explicitly disabled with disable-ipp setting.");
        return false;
    }
    return true;
}

bool FFTIPP::LoadDLL(ResourceLoader* loader) {
    if (!loader) {
        Utils::DebugMsg("Null ResourceLoader passed into FFTIPP::LoadDLL.");
        return false;
    }
    const std::string path = PluginPath(loader, "libZelmarIPP");
    // The vendor runtime may bring a second OpenMP runtime into the process; tell it to
    // tolerate that, but only when a plug-in is about to be loaded, and never over a value
    // the application chose.
    struct stat info;
    if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        setenv("KMP_DUPLICATE_LIB_OK", "TRUE", 0);
    return OpenPlugin(Library(), path, "ZelmarIPP");
}

void FFTIPP::UnloadDLL() { Library().Close(); }

bool FFTIPP::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                   const Environment* env, bool, void*) {
    StoreSetup(rowLength, rowCount, count, env);
    iface.Reset();
    if (!CheckDimensions(rowLength, rowCount, "FFTIPP::Setup")) return false;
    auto factory = holdsOpen ? reinterpret_cast<GetIFFTIPPFunc>(
                                   Library().GetProcAddress("GetIFFTIPP"))
                             : nullptr;
    if (!iface.Create(factory, "No DLL interface present in FFTIPP::Setup",
                      "(INFO) ZelmarIPP dll successfully loaded."))
        return false;
    ResourceLoader* loader = env ? env->GetResourceLoader() : nullptr;
    if (!iface->Setup(rowLength, rowCount, count, loader)) {
        Utils::DebugMsg("IFFTIPP::Setup failed.");
        return false;
    }
    return true;
}

bool FFTIPP::InverseTransform2D(ComplexNumber** spectra, float** fields, unsigned int count) {
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTIPP::InverseTransform2D");
        return false;
    }
    if (!iface->InverseTransform2D(spectra, fields, count)) {
        Utils::DebugMsg("IFFTIPP::InverseTransform2D failed.");
        return false;
    }
    return true;
}

} // namespace Zelmar
