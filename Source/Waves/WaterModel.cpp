#include "Waves/WaterModel.h"

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

WaterModel::WaterModel(const Environment* env) : environment(env) {
    if (!environment) Utils::DebugMsg("Null environment passed into WaterModel constructor");
    const double units = environment ? environment->GetWorldUnits() : 1.0;

    Configuration::GetFloatInRange("fft-choppiness", choppiness, -100.0f, 100.0f);
    if (choppiness < 0) Utils::DebugMsg("Negative fft-choppiness specified");

    Configuration::GetFloatInRange("fft-depth", depth, 0.0f, 1e7f);
    depth = float(depth / units);
}

WaterModel::~WaterModel() = default;

bool WaterModel::Initialize(const WaterModelInitializationParams& params, void*) {
    grid = params.grid;
    return true;
}

bool WaterModel::UpdateSimulation(double, const Camera*) { return true; }
void WaterModel::PrepareSimulation(double, const Camera*) {}
bool WaterModel::PrepShaders(double, void*) { return true; }
bool WaterModel::PrepPatchShader(double, void*) { return true; }
double WaterModel::GetMaxAmplitude() const { return maxAmplitude; }
bool WaterModel::D3D9DeviceLost() { return false; }
bool WaterModel::D3D9DeviceReset() { return false; }
const char* WaterModel::GetFFTName() const { return "Not using FFT Water Model"; }
FFT* WaterModel::GetFFT() const { return nullptr; }
void WaterModel::ReloadShaders() {}
void WaterModel::Initialize(void*) {}
void WaterModel::EnableSpray(bool enabled) { sprayEnabled = enabled; }

void WaterModel::GetTextures(int& slopeFoam, int& displacementTexture) const {
    slopeFoam = 0;
    displacementTexture = 0;
}

bool WaterModel::OverrideFFTInputArray(const ZelmComplex*, unsigned int) { return false; }
void WaterModel::ClearFFTInputArray() {}

float WaterModel::GetDepth(Vector3& normal, const Camera* camera) const {
    if (seabedNormal.SquaredLength() > 0) {
        normal = seabedNormal;
    } else if (camera) {
        normal = camera->GetUpVector();
    }
    return depth;
}

} // namespace Zelmar
