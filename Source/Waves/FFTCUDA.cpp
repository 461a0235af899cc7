#include "FFTCUDA.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "Core/Configuration.h"
#include "Utils.h"

namespace Zelmar {

namespace {

// Kept from LoadDLL; valid only while the plug-in is loaded.
GetIFFTCUDAFunc sFactory = nullptr;

// The CUDA runtime and CUFFT are probed once per process and then stay loaded: they are
// not made to be unloaded (every unload loses what their initialisation allocated), and a
// plug-in needs them loaded anyway. Their handles are deliberately never closed.
struct RuntimeProbe {
    bool runtime = false;
    bool cufft = false;
    std::string cufftError;
};

const RuntimeProbe& ProbeRuntimes() {
    static RuntimeProbe probe;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!dlopen("libcudart.so", RTLD_LAZY | RTLD_GLOBAL)) return;
        probe.runtime = true;
        if (dlopen("libcufft.so", RTLD_LAZY | RTLD_GLOBAL)) {
            probe.cufft = true;
        } else {
            const char* why = dlerror(); // may be null
            probe.cufftError = why ? why : "unknown error";
        }
    });
    return probe;
}

const EndToEndPluginTraits kTraits = {
    "FFTCUDA::Setup",
    "Null environment passed in to FFTCUDA::Setup",
    "No valid DLL interface present in FFTCUDA::Setup",
    "(INFO) FFTCUDA DLL successfully loaded.",
    "Invalid renderer present in FFTCUDA::Setup",
    nullptr,  // the plug-in's own answer is returned unreported
    "No DLL interface present in FFTCUDA::TransformEndToEnd",
    "IFFTCUDA::TransformEndToEnd failed.",
    "No DLL interface present in FFTCUDA::SetOutputTextures for OpenGL",
    "IFFTCUDA::SetOutputTextures failed for OpenGL.",
    true,
};

void CloseCUDAPlugin() {
    FFTCUDA::Library().Close();
    if (!FFTCUDA::Library()) sFactory = nullptr;
}

} // namespace

DynamicLibrary& FFTCUDA::Library() {
    static DynamicLibrary library;
    return library;
}

FFTCUDA::FFTCUDA() : FFTEndToEndPlugin(kTraits) {}

FFTCUDA::~FFTCUDA() {
    iface.Reset();
    CloseCUDAPlugin();
}

FFTCUDA::Factory FFTCUDA::GetFactory() const { return Library() ? sFactory : nullptr; }

bool FFTCUDA::IsCompatible(Renderer) {
    bool disabled = false;
    Configuration::GetBoolValue("disable-cuda", disabled);
    if (disabled) {
        Utils::DebugMsg("(INFO) CUDA explicitly disabled via disable-cuda setting.");
        return false;
    }
    auto check = reinterpret_cast<IsCompatibleCUDAFunc>(Library().GetProcAddress("IsCompatible"));
    if (!check) {
        Utils::DebugMsg("FFTCUDA::IsCompatible failed because no DLL interface was present.");
        return false;
    }
    if (!check()) {
        Utils::DebugMsg("(INFO) CUDA compatibility test failed.");
        return false;
    }
    return true;
}

bool FFTCUDA::LoadDLL(ResourceLoader* loader) {
    if (!loader) {
        Utils::DebugMsg("Null ResourceLoader passed in to FFTCUDA::LoadDLL.");
        return false;
    }
    const RuntimeProbe& probe = ProbeRuntimes();
    if (!probe.runtime) {
        Utils::DebugMsg("(INFO) CUDA runtime DLL not found; FFTCUDA::LoadDLL fails.");
        return false;
    }
    if (!probe.cufft) {
        Utils::DebugMsg("(INFO) CUDA CUFFT DLL not found; FFTCUDA::LoadDLL fails.");
        Utils::DebugMsg(probe.cufftError.c_str());
        return false;
    }
    if (!OpenPlugin(Library(), PluginPath(loader, "libZelmarCUDA"), "ZelmarCUDA")) return false;
    // A missing factory still counts as loaded; Setup then finds no interface.
    sFactory = reinterpret_cast<GetIFFTCUDAFunc>(Library().GetProcAddress("GetIFFTCUDA"));
    return true;
}

void FFTCUDA::UnloadDLL() { CloseCUDAPlugin(); }

} // namespace Zelmar
