#include "FFT.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "Core/Configuration.h"
#include "Environment.h"
#include "FFTCPU.h"
#include "FFTCUDA.h"
#include "FFTIPP.h"
#include "FFTOpenCL.h"
#include "Utils.h"

namespace Zelmar {

namespace {

bool IsPowerOfTwo(unsigned int n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace

void ReadTileSize(float& x, float& y) {
    // Every reader divides by the tile size.
    Configuration::GetFloatInRange("fft-grid-size-x", x, 0.01f, 1e7f);
    Configuration::GetFloatInRange("fft-grid-size-y", y, 0.01f, 1e7f);
}

bool FFT::InverseTransform2D(ComplexNumber**, float**, unsigned int) { return false; }
bool FFT::TransformInStrips(unsigned int, const StripPasses&) { return false; }
bool FFT::PrepareStrips(unsigned int, const StripPasses&) { return false; }
bool FFT::FinishStrips() { return false; }
bool FFT::DerivesAlongRows() const { return false; }

bool FFT::TransformEndToEnd(ComplexNumber*, float, float, float, float, float, bool) {
    return false;
}

ComplexNumber* FFT::GetSpectrumBuffer(unsigned int) { return nullptr; }
float* FFT::GetFieldBuffer(unsigned int) { return nullptr; }
size_t FFT::GetFieldPitch() const { return firstDimension; }
void FFT::PairFields(bool) {}
bool FFT::FieldsPaired() const { return false; }
unsigned int FFT::GetThreadCount() const { return 1; }

void FFT::RunParallel(size_t count, size_t, WorkerBody body, void* context) {
    if (count) body(context, 0, count, 0);
}

bool FFT::UploadTextures() { return true; }
bool FFT::TransformsEndToEnd() { return false; }
float FFT::GetHeight(float, float, bool) { return 0; }

void FFT::GetChoppinessDisplacement(float, float, float& dx, float& dy, bool) {
    dx = 0;
    dy = 0;
}

void FFT::EnableSpray(bool) {}

void FFT::FillSlopeCache(const Environment& env) {
    float lx = 1024, ly = 1024;
    ReadTileSize(lx, ly);
    const float units = float(env.GetWorldUnits());
    lx /= units;
    ly /= units;
    inverseDimensions[0] = firstDimension ? 1.0f / float(firstDimension) : 0.0f;
    inverseDimensions[1] = secondDimension ? 1.0f / float(secondDimension) : 0.0f;
    slopeSpans[0] = 2.0f * lx * inverseDimensions[0];
    slopeSpans[1] = 2.0f * ly * inverseDimensions[1];
    slopeCacheValid.store(true, std::memory_order_release);
}

void FFT::GetSlope(float u, float v, float& sx, float& sy, const Environment* env,
                   bool interpolate) {
    if (!env) return;
    if (!slopeCacheValid.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(slopeCacheMutex);
        if (!slopeCacheValid.load(std::memory_order_relaxed)) FillSlopeCache(*env);
    }
    const float du = inverseDimensions[0], dv = inverseDimensions[1];
    float uL = u - du, uR = u + du, vL = v - dv, vR = v + dv;
    if (uL < 0) uL += 1;
    if (uR > 1) uR -= 1;
    if (vL < 0) vL += 1;
    if (vR > 1) vR -= 1;
    sx = (GetHeight(uR, v, interpolate) - GetHeight(uL, v, interpolate)) / slopeSpans[0];
    sy = (GetHeight(u, vR, interpolate) - GetHeight(u, vL, interpolate)) / slopeSpans[1];
}

bool FFT::SetOutputTextures(unsigned int, unsigned int) { return true; }
bool FFT::SetOutputTextures(IDirect3DTexture9*, IDirect3DTexture9*) { return true; }
bool FFT::SetOutputTextures(ID3D11Texture2D*, ID3D11Texture2D*) { return true; }
bool FFT::D3D9DeviceLost() { return true; }
bool FFT::D3D9DeviceReset() { return true; }

void FFT::StoreSetup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                     const Environment* env) {
    firstDimension = rowLength;
    secondDimension = rowCount;
    transformCount = count;
    if (!environment) environment = env;
    slopeCacheValid.store(false, std::memory_order_release);
}

bool FFT::CheckDimensions(unsigned int rowLength, unsigned int rowCount, const char* who) {
    // FFTW takes int sizes, and the back ends keep rowLength·rowCount double complex
    // values (16 bytes) per buffer.
    const bool powers = IsPowerOfTwo(rowLength) && IsPowerOfTwo(rowCount);
    const bool fits = rowLength <= unsigned(INT_MAX) && rowCount <= unsigned(INT_MAX) &&
                      uint64_t(rowLength) * rowCount <= SIZE_MAX / 16 &&
                      uint64_t(rowLength) * rowCount <= uint64_t(INT_MAX);
    if (powers && fits) return true;
    char msg[256];
    snprintf(msg, sizeof msg,
             "%s: FFT grid %u x %u is not supported; both dimensions must be positive "
             "powers of two of a size that fits in memory.",
             who, rowLength, rowCount);
    Utils::DebugMsg(msg);
    return false;
}

bool FFT::FillPluginSettings(FFTPluginSettings& settings, const Environment& env, bool flag,
                             void* context, bool cuda, const char* invalidRenderer) {
    settings = FFTPluginSettings{};
    const float units = float(env.GetWorldUnits());
    float lx = 1024, ly = 1024;
    ReadTileSize(lx, ly);
    settings.gridSizeX = lx / units;
    settings.gridSizeY = ly / units;
    settings.worldUnits = units;
    settings.setupFlag = flag;
    settings.enableSpray = false;
    Configuration::GetBoolValue("fft-enable-spray", settings.enableSpray);
    if (cuda) {
        Configuration::GetBoolValue("fft-enable-multi-gpu", settings.enableMultiGPU);
        Configuration::GetBoolValue("fft-enable-force-device", settings.enableForceDevice);
        Configuration::GetIntValue("fft-force-device-id", settings.forceDeviceId);
    }
    settings.sprayThreshold = 0;
    Configuration::GetFloatValue("fft-spray-threshold", settings.sprayThreshold);
    settings.gravity = 9.81f;
    Configuration::GetFloatInRange("wave-gravity-force", settings.gravity, float(kMinWaveGravity),
                                   float(kMaxWaveGravity));

    const int renderer = int(env.GetRenderer());
    if (renderer < 0 || renderer > int(SIMULATION_ONLY)) {
        Utils::DebugMsg(invalidRenderer);
        return false;
    }
    if (renderer <= int(OPENGL_BINDLESS)) {
        settings.rendererKind = 0;
    } else if (renderer <= int(DIRECTX_2)) {
        settings.rendererKind = 1;
        settings.deviceD3D9 = env.GetDevice();
    } else if (renderer == int(DIRECTX_3)) {
        settings.rendererKind = 2;
        settings.deviceD3D11 = env.GetDevice();
    } else {
        settings.rendererKind = 3;
    }
    if (cuda) {
        settings.enableSync = true;
        Configuration::GetBoolValue("fft-enable-sync", settings.enableSync);
        settings.hasContext = context != nullptr;
    }
    return true;
}

FFT* FFT::Create(const Environment* env, bool noGPU) {
    if (!env) {
        Utils::DebugMsg("Null environment received in FFT::Create");
        return nullptr;
    }
    FFT* fft = CreateBackEnd(*env, noGPU);
    if (fft) fft->environment = env;
    return fft;
}

FFT* FFT::CreateBackEnd(const Environment& env, bool noGPU) {
    bool forceCPU = false;
    Configuration::GetBoolValue("fft-force-cpu", forceCPU);
    if (forceCPU) {
        Utils::DebugMsg("(INFO) CPU-based FFT forced by fft-force-cpu setting.");
        return new FFTCPU();
    }

    // A plug-in that loads but is not compatible is closed again at once, so each
    // back end created holds exactly the one open it was created after.
    ResourceLoader* loader = env.GetResourceLoader();
    const Renderer renderer = env.GetRenderer();
    if (!noGPU) {
        if (FFTCUDA::LoadDLL(loader)) {
            if (FFTCUDA::IsCompatible(renderer)) {
                Utils::DebugMsg("(INFO) Using FFTCUDA.");
                return new FFTCUDA();
            }
            FFTCUDA::UnloadDLL();
        }
        if (FFTOpenCL::LoadDLL(loader)) {
            if (FFTOpenCL::IsCompatible(renderer)) {
                Utils::DebugMsg("(INFO) Using FFTOpenCL.");
                return new FFTOpenCL();
            }
            FFTOpenCL::UnloadDLL();
        }
    }
    if (FFTIPP::LoadDLL(loader)) {
        if (FFTIPP::IsCompatible()) {
            Utils::DebugMsg("(INFO) Using FFTIPP.");
            return new FFTIPP();
        }
        FFTIPP::UnloadDLL();
    }
    if (!FFTCPU::IsCompatible()) {
        Utils::DebugMsg("No FFT implementation could be created!");
        return nullptr;
    }
    Utils::DebugMsg("Using FFTCPU");
    return new FFTCPU();
}

} // namespace Zelmar
