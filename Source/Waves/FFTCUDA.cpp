#include "FFTCUDA.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "Core/Configuration.h"
#include "DynamicLibrary.h"
#include "Environment.h"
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

void CloseCUDAPlugin() {
    FFTCUDA::Library().Close();
    if (!FFTCUDA::Library()) sFactory = nullptr;
}

} // namespace

DynamicLibrary& FFTCUDA::Library() {
    static DynamicLibrary library;
    return library;
}

FFTCUDA::~FFTCUDA() {
    DestroyInterface();
    CloseCUDAPlugin();
}

void FFTCUDA::DestroyInterface() {
    if (!iface) return;
    iface->Release();
    delete iface;
    iface = nullptr;
}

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

bool FFTCUDA::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                    const Environment* env, bool flag, void* context) {
    firstDimension = rowLength;
    secondDimension = rowCount;
    transformCount = count;
    if (!environment) environment = env;
    DestroyInterface();
    if (!env) {
        Utils::DebugMsg("Null environment passed in to FFTCUDA::Setup");
        return false;
    }
    if (!CheckDimensions(rowLength, rowCount, "FFTCUDA::Setup")) return false;

    if (sFactory && Library()) {
        iface = sFactory(Allocator::sAllocator);
        if (!iface) {
            Utils::DebugMsg("No valid DLL interface present in FFTCUDA::Setup");
            return false;
        }
        Utils::DebugMsg("(INFO) FFTCUDA DLL successfully loaded.");
    }
    if (!iface) {
        Utils::DebugMsg("No valid DLL interface present in FFTCUDA::Setup");
        return false;
    }
    if (!FillPluginSettings(settings, *env, flag, context, true,
                            "Invalid renderer present in FFTCUDA::Setup"))
        return false;
    return iface->Setup(rowLength, rowCount, count, env->GetResourceLoader(), &settings);
}

bool FFTCUDA::TransformEndToEnd(ComplexNumber* h0, float time, float timeStep, float choppiness,
                                float depth, float loopingPeriod, bool spectrumChanged) {
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTCUDA::TransformEndToEnd");
        return false;
    }
    if (!iface->TransformEndToEnd(h0, time, timeStep, choppiness, depth, loopingPeriod,
                                  spectrumChanged)) {
        Utils::DebugMsg("IFFTCUDA::TransformEndToEnd failed.");
        return false;
    }
    return true;
}

bool FFTCUDA::UploadTextures() {
    if (iface) iface->UploadTextures();
    return true;
}

float FFTCUDA::GetHeight(float u, float v, bool interpolate) {
    return iface ? iface->GetHeight(u, v, interpolate) : 0.0f;
}

void FFTCUDA::GetChoppinessDisplacement(float u, float v, float& dx, float& dy,
                                        bool interpolate) {
    if (iface) {
        iface->GetChoppinessDisplacement(u, v, dx, dy, interpolate);
    } else {
        dx = 0;
        dy = 0;
    }
}

void FFTCUDA::GetSprays(std::vector<Vector3>& sprays) {
    if (!iface || !environment) {
        sprays.clear();
        return;
    }
    iface->GetSprays(sprays, environment->GetAcceleratedSprayFlag());
}

void FFTCUDA::EnableSpray(bool enable) {
    if (iface) iface->EnableSpray(enable);
}

bool FFTCUDA::SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) {
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTCUDA::SetOutputTextures for OpenGL");
        return false;
    }
    if (!iface->SetOutputTextures(displacement, slopeFoam)) {
        Utils::DebugMsg("IFFTCUDA::SetOutputTextures failed for OpenGL.");
        return false;
    }
    return true;
}

} // namespace Zelmar
