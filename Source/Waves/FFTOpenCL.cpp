#include "FFTOpenCL.h"

#include "Core/Configuration.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const EndToEndPluginTraits kTraits = {
    "FFTOpenCL::Setup",
    "Null environment passed into FFTOpenCL::Setup",
    "No DLL interface present in FFTOpenCL::Setup",
    "(INFO) ZelmarOpenCL DLL successfully loaded.",
    "Invalid renderer present in FFTOpenCL::Setup",
    "IFFTOpenCL::Setup failed.",
    "No DLL interface present in FFTOpenCL::TransformEndToEnd",
    "IFFTOpenCL::TransformEndToEnd failed.",
    "No DLL interface present in FFTOpenCL::SetOutputTextures",
    "IFFTOpenCL::SetOutputTextures failed.",
    false,
};

} // namespace

DynamicLibrary& FFTOpenCL::Library() {
    static DynamicLibrary library;
    return library;
}

FFTOpenCL::FFTOpenCL() : FFTEndToEndPlugin(kTraits) {}

FFTOpenCL::~FFTOpenCL() {
    iface.Reset();
    Library().Close();
}

FFTOpenCL::Factory FFTOpenCL::GetFactory() const {
    return reinterpret_cast<GetIFFTOpenCLFunc>(Library().GetProcAddress("GetIFFTOpenCL"));
}

bool FFTOpenCL::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                      const Environment* env, bool flag, void* context) {
    slopeFunction = nullptr;
    if (!FFTEndToEndPlugin::Setup(rowLength, rowCount, count, env, flag, context)) return false;
    slopeFunction =
        reinterpret_cast<GetSlopeOpenCLFunc>(Library().GetProcAddress("GetSlopeOpenCL"));
    return true;
}

void FFTOpenCL::GetSlope(float u, float v, float& sx, float& sy, const Environment* env,
                         bool interpolate) {
    if (!env) return;
    if (slopeFunction && iface) {
        slopeFunction(iface.Get(), u, v, &sx, &sy, interpolate);
        return;
    }
    FFT::GetSlope(u, v, sx, sy, env, interpolate);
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

} // namespace Zelmar
