#include "FFTOpenCL.h"

#include "Core/Configuration.h"
#include "DynamicLibrary.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

DynamicLibrary& FFTOpenCL::Library() {
    static DynamicLibrary library;
    return library;
}

FFTOpenCL::~FFTOpenCL() {
    DestroyInterface();
    Library().Close();
}

void FFTOpenCL::DestroyInterface() {
    if (!iface) return;
    iface->Release();
    delete iface;
    iface = nullptr;
}

bool FFTOpenCL::IsCompatible(Renderer renderer) {
    bool disabled = false;
    Configuration::GetBoolValue("disable-opencl", disabled);
    if (disabled) {
        Utils::DebugMsg("(INFO) OpenCL explicitly disabled with disable-opencl setting.");
        return false;
    }
    auto check =
        reinterpret_cast<IsCompatibleOpenCLFunc>(Library().GetProcAddress("IsCompatibleOpenCL"));
    if (!check) {
        Utils::DebugMsg("No DLL interface present in FFTOpenCL::IsCompatible");
        return false;
    }
    return check(renderer);
}

bool FFTOpenCL::LoadDLL(ResourceLoader* loader) {
    if (!loader) {
        Utils::DebugMsg("Null ResourceLoader passed into FFTOpenCL::LoadDLL.");
        return false;
    }
    {
        // The unversioned name exists only where development files are installed; the
        // runtime itself is "libOpenCL.so.1".
        DynamicLibrary runtime;
        if (!runtime.Open("libOpenCL.so") && !runtime.Open("libOpenCL.so.1")) {
            Utils::DebugMsg("(INFO) OpenCL library not found; FFTOpenCL::LoadDLL fails.");
            return false;
        }
        if (!runtime.GetProcAddress("clCreateCommandQueueWithProperties")) {
            Utils::DebugMsg("(INFO) OpenCL 2.0 not present; FFTOpenCL::LoadDLL fails.");
            return false;
        }
    }
    return OpenPlugin(Library(), PluginPath(loader, "libZelmarOpenCL"), "ZelmarOpenCL");
}

void FFTOpenCL::UnloadDLL() { Library().Close(); }

bool FFTOpenCL::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                      const Environment* env, bool flag, void* context) {
    firstDimension = rowLength;
    secondDimension = rowCount;
    transformCount = count;
    if (!environment) environment = env;
    DestroyInterface();
    if (!env) {
        Utils::DebugMsg("Null environment passed into FFTOpenCL::Setup");
        return false;
    }
    if (!CheckDimensions(rowLength, rowCount, "FFTOpenCL::Setup")) return false;

    if (Library()) {
        auto factory =
            reinterpret_cast<GetIFFTOpenCLFunc>(Library().GetProcAddress("GetIFFTOpenCL"));
        iface = factory ? factory(Allocator::sAllocator) : nullptr;
        if (!iface) {
            Utils::DebugMsg("No DLL interface present in FFTOpenCL::Setup");
            return false;
        }
        Utils::DebugMsg("(INFO) ZelmarOpenCL DLL successfully loaded.");
    }
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTOpenCL::Setup");
        return false;
    }
    if (!FillPluginSettings(settings, *env, flag, context, false,
                            "Invalid renderer present in FFTOpenCL::Setup"))
        return false;
    if (!iface->Setup(rowLength, rowCount, count, env->GetResourceLoader(), &settings)) {
        Utils::DebugMsg("IFFTOpenCL::Setup failed.");
        return false;
    }
    return true;
}

bool FFTOpenCL::TransformEndToEnd(ComplexNumber* h0, float time, float timeStep,
                                  float choppiness, float depth, float loopingPeriod,
                                  bool spectrumChanged) {
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTOpenCL::TransformEndToEnd");
        return false;
    }
    if (!iface->TransformEndToEnd(h0, time, timeStep, choppiness, depth, loopingPeriod,
                                  spectrumChanged)) {
        Utils::DebugMsg("IFFTOpenCL::TransformEndToEnd failed.");
        return false;
    }
    return true;
}

bool FFTOpenCL::UploadTextures() {
    if (iface) iface->UploadTextures();
    return true;
}

float FFTOpenCL::GetHeight(float u, float v, bool interpolate) {
    return iface ? iface->GetHeight(u, v, interpolate) : 0.0f;
}

void FFTOpenCL::GetChoppinessDisplacement(float u, float v, float& dx, float& dy,
                                          bool interpolate) {
    if (iface) {
        iface->GetChoppinessDisplacement(u, v, dx, dy, interpolate);
    } else {
        dx = 0;
        dy = 0;
    }
}

void FFTOpenCL::GetSprays(std::vector<Vector3>& sprays) {
    if (!iface || !environment) {
        sprays.clear();
        return;
    }
    iface->GetSprays(sprays, environment->GetAcceleratedSprayFlag());
}

void FFTOpenCL::EnableSpray(bool enable) {
    if (iface) iface->EnableSpray(enable);
}

bool FFTOpenCL::SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) {
    if (!iface) {
        Utils::DebugMsg("No DLL interface present in FFTOpenCL::SetOutputTextures");
        return false;
    }
    if (!iface->SetOutputTextures(displacement, slopeFoam)) {
        Utils::DebugMsg("IFFTOpenCL::SetOutputTextures failed.");
        return false;
    }
    return true;
}

} // namespace Zelmar
