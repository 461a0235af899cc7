#include "FFT.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "Core/Configuration.h"
#include "FFTCPU.h"
#include "Utils.h"

namespace Zelmar {

namespace {

bool IsPowerOfTwo(unsigned int n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace

bool FFT::InverseTransform2D(ComplexNumber**, float**, unsigned int) { return false; }

bool FFT::TransformEndToEnd(ComplexNumber*, float, float, float, float, float, bool) {
    return false;
}

bool FFT::UploadTextures() { return true; }
bool FFT::TransformsEndToEnd() { return false; }
float FFT::GetHeight(float, float, bool) { return 0; }

void FFT::GetChoppinessDisplacement(float, float, float& dx, float& dy, bool) {
    dx = 0;
    dy = 0;
}

void FFT::EnableSpray(bool) {}

void FFT::GetSlope(float u, float v, float& sx, float& sy, const Environment* env,
                   bool interpolate) {
    if (!env) return;
    if (!slopeCacheValid) {
        float lx = 1024, ly = 1024;
        Configuration::GetFloatValue("fft-grid-size-x", lx);
        Configuration::GetFloatValue("fft-grid-size-y", ly);
        // TODO world units from the environment
        inverseDimensions[0] = firstDimension ? 1.0f / float(firstDimension) : 0.0f;
        inverseDimensions[1] = secondDimension ? 1.0f / float(secondDimension) : 0.0f;
        slopeSpans[0] = 2.0f * lx * inverseDimensions[0];
        slopeSpans[1] = 2.0f * ly * inverseDimensions[1];
        slopeCacheValid = true;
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

FFT* FFT::Create(const Environment* env, bool noGPU) {
    if (!env) {
        Utils::DebugMsg("Null environment received in FFT::Create");
        return nullptr;
    }
    (void)noGPU;
    bool forceCPU = false;
    Configuration::GetBoolValue("fft-force-cpu", forceCPU);
    if (forceCPU) {
        Utils::DebugMsg("(INFO) CPU-based FFT forced by fft-force-cpu setting.");
    } else {
        Utils::DebugMsg("Using FFTCPU");
    }
    FFT* fft = new FFTCPU();
    fft->environment = env;
    return fft;
}

} // namespace Zelmar
