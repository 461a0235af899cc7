// Ocean facade. The parts it drives (grid, wake manager, water model) are wired in as they
// become available; until then an ocean never becomes valid.

#include "Ocean.h"

#include <algorithm>

#include "Utils.h"

namespace Zelmar {

namespace {
template <typename T>
void RemoveAll(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

Ocean* Ocean::Create(Environment* env, WaterModelTypes type, bool enableHeightQueries,
                     bool enableBreakingWaves, OceanQuality quality) {
    return Create(env, std::vector<unsigned int>(), type, enableHeightQueries,
                  enableBreakingWaves, quality);
}

Ocean* Ocean::Create(Environment* env, const std::vector<unsigned int>& userShaders,
                     WaterModelTypes type, bool enableHeightQueries, bool enableBreakingWaves,
                     OceanQuality quality) {
    if (!env) {
        Utils::DebugMsg("Null environment passed into Ocean::Create");
        return nullptr;
    }
    Ocean* ocean =
        new Ocean(env, userShaders, type, enableHeightQueries, enableBreakingWaves, quality);
    if (!ocean->IsValid()) {
        delete ocean;
        return nullptr;
    }
    return ocean;
}

Ocean::Ocean(Environment* env, WaterModelTypes type, bool heightQueries, bool breakingWaves,
             OceanQuality q)
    : Ocean(env, std::vector<unsigned int>(), type, heightQueries, breakingWaves, q) {}

Ocean::Ocean(Environment* env, const std::vector<unsigned int>& shaders, WaterModelTypes type,
             bool heightQueries, bool breakingWaves, OceanQuality q)
    : environment(env), waterModelType(type), userShaders(shaders),
      enableBreakingWaves(breakingWaves), quality(q) {
    Initialize(env, type, heightQueries, breakingWaves);
}

Ocean::~Ocean() { DestroyWaterSimulation(); }

void Ocean::Initialize(const Environment* env, WaterModelTypes type, bool heightQueries,
                       bool) {
    valid = false;
    sprayEnabled = true;
    simulationUpdated = false;
    lastUpdateCamera = nullptr;
    hasLastUpdatePosition = false;
    lastUpdateTime = -1;
    enableHeightQueries = heightQueries;
    waterModelType = type;
    godRaysEnabled = false;
    mutex.reset(new std::mutex);
    if (env) {
        CreateWaterSimulation();
    } else {
        Utils::DebugMsg("Null environment passed into Ocean constructor!");
    }
}

bool Ocean::CreateWaterSimulation() { return false; }
void Ocean::DestroyWaterSimulation() {}
bool Ocean::SetQuality(OceanQuality q) {
    if (q == quality) return true;
    quality = q;
    DestroyWaterSimulation();
    valid = false;
    return CreateWaterSimulation();
}
bool Ocean::Initialize(void*, const Camera*) { return true; }
void Ocean::EnvironmentDeleted() { environment = nullptr; }
const char* Ocean::GetFFTName() const { return "No water model found"; }
unsigned int Ocean::GetNumTriangles() const { return 0; }

void Ocean::Lock() {
    if (mutex) mutex->lock();
}
void Ocean::Unlock() {
    if (mutex) mutex->unlock();
}
std::unique_lock<std::mutex> Ocean::LockIf(bool take) {
    if (take && mutex) return std::unique_lock<std::mutex>(*mutex);
    return std::unique_lock<std::mutex>();
}

void Ocean::D3D9DeviceLost() {}
void Ocean::D3D9DeviceReset() {}

void Ocean::UpdateSimulation(double time, const Camera* camera) {
    std::unique_lock<std::mutex> guard = LockIf(true);
    lastUpdateCamera = camera;
    simulationUpdated = true;
    lastUpdateTime = time;
}
void Ocean::Draw(double time, bool depthWrite, bool drawWater, bool drawParticles,
                 void* context, const Camera* camera) {
    DrawInternal(time, depthWrite, drawWater, drawParticles, context, camera, true, true);
    PostDrawConcurrent();
}
void Ocean::DrawConcurrent(double time, bool depthWrite, bool drawWater, bool drawParticles,
                           void* context, const Camera* camera) {
    DrawInternal(time, depthWrite, drawWater, drawParticles, context, camera, false, false);
}
void Ocean::DrawInternal(double time, bool, bool drawWater, bool, void*, const Camera* camera,
                         bool, bool) {
    if (drawWater && !simulationUpdated) {
        UpdateSimulation(time, camera);
        simulationUpdated = false;
    }
}
void Ocean::PostDrawConcurrent() {}
bool Ocean::SetPatchShader(double, int, int, bool, const double*, bool, void*, const Camera*) {
    return false;
}
bool Ocean::SetPatchMatrix(const double*, void*, const Camera*) { return true; }
void Ocean::UnsetPatchShader(double, const TBoundingBox*, bool, void*, const Camera*) {}
unsigned int Ocean::GetShaderObject(Shaders, void*, const Camera*) const { return 0; }
bool Ocean::ReloadShaders(const std::vector<unsigned int>&, bool, bool, bool, bool, bool) {
    return false;
}
bool Ocean::ComputeReflectionMatrices(Matrix4&, Matrix3&, const Camera*) { return false; }

bool Ocean::GetHeight(const Vector3&, const Vector3&, float&, Vector3&, bool, bool, bool, bool,
                      Vector3*, bool, const Camera*) {
    return false;
}
bool Ocean::GetIntersection(const Vector3&, const Vector3&, Vector3&, const Camera*) {
    return false;
}
bool Ocean::IsCameraAboveWater(const Camera*) { return true; }
float Ocean::GetDepth(Vector3&, const Camera*) const { return 0; }
void Ocean::SetDepth(float, const Vector3&, const Camera* camera) { SetWaveHeading(camera); }
void Ocean::SetWaveHeading(const Camera*) {}

void Ocean::NotifySwellsChanged() {}
void Ocean::SetConfused(bool) {}
void Ocean::UpdateHeightMap(void*, const Camera*, int, const Matrix4&) {}

void Ocean::RegisterWakeGenerator(WakeGenerator* g) { wakeGenerators.push_back(g); }
void Ocean::UnregisterWakeGenerator(WakeGenerator* g) { RemoveAll(wakeGenerators, g); }
void Ocean::RegisterRotorWash(RotorWash* w) { rotorWashes.push_back(w); }
void Ocean::UnregisterRotorWash(RotorWash* w) { RemoveAll(rotorWashes, w); }
void Ocean::RegisterTidalStreamWake(TidalStreamWake* t) { tidalStreamWakes.push_back(t); }
void Ocean::UnregisterTidalStreamWake(TidalStreamWake* t) { RemoveAll(tidalStreamWakes, t); }
void Ocean::SetRotorWashUseDecals(bool) {}
bool Ocean::GetRotorWashUseDecals() const { return false; }

void* Ocean::AddDecal(int, float, const Vector3&) { return nullptr; }
void Ocean::SetDecalAlpha(void*, float) {}
void Ocean::ScaleDecal(void*, float, float) {}
void Ocean::MoveDecal(void*, const Vector3&) {}
void Ocean::RotateDecal(void*, double) {}
void Ocean::RemoveDecal(void*) {}

void Ocean::SetGodRaysFade(float) {}
float Ocean::GetGodRaysFade() const { return 0; }
void Ocean::SetLinearColorSpace(bool linear) { linearColorSpace = linear; }
void Ocean::SetRefractionColor(const Vector3&) {}
Vector3 Ocean::GetRefractionColor() const { return Vector3(); }
void Ocean::SetPlanarReflectionBlend(float) {}
float Ocean::GetPlanarReflectionBlend() const { return 0; }
void Ocean::SetReflectionScale(float) {}
float Ocean::GetReflectionScale() const { return 1.0f; }
void Ocean::SetDepthOffset(float) {}
float Ocean::GetDepthOffset() const { return 0; }
void Ocean::SetChoppiness(float) {}
float Ocean::GetChoppiness() const { return 0; }
void Ocean::SetClipDistances(double, double) {}
void Ocean::GetClipDistances(double&, double&) const {}
void Ocean::EnableWireframe(bool) {}
void Ocean::SetLoopingPeriod(float) {}
float Ocean::GetLoopingPeriod() const { return 0; }
void Ocean::SetMaximumWavePeriod(double) {}
double Ocean::GetMaximumWavePeriod() const { return 1e9; }
void Ocean::SetDisplacementDampingDistance(double d) { displacementDampingDistance = d; }
void Ocean::EnableSpray(bool enable) { sprayEnabled = enable; }
bool Ocean::OverrideFFTInputArray(const ZelmComplex*, unsigned int) { return false; }
void Ocean::ClearFFTInputArray() {}

} // namespace Zelmar
