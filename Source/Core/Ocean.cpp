// The ocean facade: builds and owns the parts of one body of water, drives them each frame,
// and answers height and intersection queries from the water model's CPU fields.

#include "Ocean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Core/OceanParts.h"
#include "Core/ReaderWriterLock.h"
#include "Effects/Decal.h"
#include "Effects/DecalManager.h"
#include "Effects/GodRays.h"
#include "Spray/SprayManager.h"
#include "Environment.h"
#include "RotorWash.h"
#include "TidalStreamWake.h"
#include "Surface/OceanLightingModel.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"
#include "Wakes/WakeManager.h"
#include "WakeGenerator.h"
#include "Waves/FFTWaterModel.h"
#include "Waves/WaterModel.h"

namespace Zelmar {

namespace {

const double kPi = 3.14159265358979323846;

template <typename T>
void RemoveAll(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

Vector3 CameraPosition(const Camera* camera) {
    const double* p = camera->GetCameraPosition();
    return Vector3(p[0], p[1], p[2]);
}

// Angle in (-pi, pi].
double WrapAngle(double a) {
    a = std::fmod(a, 2 * kPi);
    if (a > kPi) a -= 2 * kPi;
    if (a <= -kPi) a += 2 * kPi;
    return a;
}

// Adds two surface normals as height fields add: their slopes relative to `up` sum. Plain
// vector addition would halve every slope whenever one of them is flat (a wake-free sea
// returns `up` from the wake manager). A zero normal contributes nothing.
Vector3 CombineNormals(const Vector3& a, const Vector3& b, const Vector3& up) {
    const double ua = a.Dot(up), ub = b.Dot(up);
    // A NaN normal counts as given, so that the query reports it rather than hiding it.
    const bool hasA = a.SquaredLength() != 0, hasB = b.SquaredLength() != 0;
    if (!hasB) return a;
    if (!hasA) return b;
    if (ua <= 0 || ub <= 0) return a + b; // a vertical or overturned normal has no slope form
    Vector3 n = up + (a - up * ua) / ua + (b - up * ub) / ub;
    return n;
}

ProjectedGrid* SimulationGrid(bool breakingWaves, const std::vector<unsigned int>&) {
    return new ProjectedGrid(breakingWaves);
}

WakeManager* SimulationWakeManager(const Environment* env, double worldUnits,
                                   const std::vector<unsigned int>&) {
    return new WakeManager(env, worldUnits);
}

FFTWaterModel* SimulationWaterModel(const Environment* env, WaterModelTypes type,
                                    OceanQuality quality) {
    return new FFTWaterModel(env, type, quality);
}

// One row per renderer value, in order.
constexpr OceanParts kOceanParts[] = {
    {OPENGL_LEGACY, OceanOpenGL::CreateGrid, OceanOpenGL::CreateWakeManager,
     OceanOpenGL::CreateWaterModel, OceanOpenGL::CreateLightingModel,
     OceanOpenGL::CreateSprayManager, OceanOpenGL::CreateDecalManager, OceanOpenGL::CreateGodRays},
    {OPENGL_CORE_1, OceanOpenGL::CreateGrid, OceanOpenGL::CreateWakeManager,
     OceanOpenGL::CreateWaterModel, OceanOpenGL::CreateLightingModel,
     OceanOpenGL::CreateSprayManager, OceanOpenGL::CreateDecalManager, OceanOpenGL::CreateGodRays},
    {OPENGL_CORE_2, OceanOpenGL::CreateGrid, OceanOpenGL::CreateWakeManager,
     OceanOpenGL::CreateWaterModel, OceanOpenGL::CreateLightingModel,
     OceanOpenGL::CreateSprayManager, OceanOpenGL::CreateDecalManager, OceanOpenGL::CreateGodRays},
    {OPENGL_CORE_3, OceanOpenGL::CreateGrid, OceanOpenGL::CreateWakeManager,
     OceanOpenGL::CreateWaterModel, OceanOpenGL::CreateLightingModel,
     OceanOpenGL::CreateSprayManager, OceanOpenGL::CreateDecalManager, OceanOpenGL::CreateGodRays},
    {OPENGL_BINDLESS, OceanOpenGL::CreateGrid, OceanOpenGL::CreateWakeManager,
     OceanOpenGL::CreateWaterModel, OceanOpenGL::CreateLightingModel,
     OceanOpenGL::CreateSprayManager, OceanOpenGL::CreateDecalManager, OceanOpenGL::CreateGodRays},
    // The Direct3D renderers are not built.
    {DIRECTX_1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {DIRECTX_2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {DIRECTX_3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {SIMULATION_ONLY, SimulationGrid, SimulationWakeManager, SimulationWaterModel, nullptr, nullptr,
     nullptr, nullptr},
};

constexpr int kRendererCount = SIMULATION_ONLY + 1;
static_assert(sizeof(kOceanParts) / sizeof(kOceanParts[0]) == kRendererCount,
              "every renderer needs its row of ocean parts");

constexpr bool RowsInRendererOrder() {
    for (int i = 0; i < kRendererCount; ++i)
        if (kOceanParts[i].renderer != i) return false;
    return true;
}
static_assert(RowsInRendererOrder(), "row i of the ocean parts is renderer i");

const OceanParts kNoParts = {SIMULATION_ONLY, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr};

// Grid and mesh resolutions from the settings, scaled by the quality in 64 bits so that no
// setting can wrap around into a small or negative size.
bool ScaledResolution(int setting, int64_t factor, const char* what, unsigned& out) {
    const int64_t n = int64_t(setting) * factor;
    if (!ProjectedGridUtils::CheckResolution(n, what)) return false;
    out = unsigned(n);
    return true;
}

} // namespace

const OceanParts& OceanParts::For(Renderer renderer) {
    if (renderer < 0 || renderer >= kRendererCount) return kNoParts;
    return kOceanParts[renderer];
}

// ---- Creation ----------------------------------------------------------------------------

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
    if (!env->IsInitialized()) {
        Utils::DebugMsg("Ocean::Create needs an environment whose Initialize succeeded.");
        return nullptr;
    }
    Ocean* ocean =
        new Ocean(env, userShaders, type, enableHeightQueries, enableBreakingWaves, quality);
    if (!ocean->IsValid()) {
        delete ocean;
        return nullptr;
    }
    env->RegisterOcean(ocean);
    return ocean;
}

Ocean::Ocean(Environment* env, WaterModelTypes type, bool heightQueries, bool breakingWaves,
             OceanQuality q)
    : Ocean(env, std::vector<unsigned int>(), type, heightQueries, breakingWaves, q) {}

Ocean::Ocean(Environment* env, const std::vector<unsigned int>& shaders, WaterModelTypes type,
             bool heightQueries, bool breakingWaves, OceanQuality q)
    : environment(env), waterModelType(type), userShaders(shaders),
      enableBreakingWaves(breakingWaves), quality(q),
      initParams(new WaterModelInitializationParams) {
    Initialize(env, type, heightQueries, breakingWaves);
}

Ocean::~Ocean() {
    // Generators may outlive the ocean; they must not call back into it.
    const std::vector<WakeGenerator*> generators = wakeGenerators;
    for (WakeGenerator* g : generators) g->OceanDestroyed();
    // Rotor washes and tidal streams drop their decal handles first: the decals go below.
    for (RotorWash* w : std::vector<RotorWash*>(rotorWashes)) w->OceanDestroyed();
    for (TidalStreamWake* t : std::vector<TidalStreamWake*>(tidalStreamWakes)) t->OceanDestroyed();
    DestroyWaterSimulation();
    for (Decal* d : decals) delete d;
    decals.clear();
    if (environment) environment->UnregisterOcean(this);
    wakeGenerators.clear();
    rotorWashes.clear();
    tidalStreamWakes.clear();
    delete initParams;
}

void Ocean::Initialize(const Environment* env, WaterModelTypes type, bool heightQueries,
                       bool breakingWaves) {
    grid = nullptr;
    wakeManager = nullptr;
    sprayManager = nullptr;
    decalManager = nullptr;
    godRays = nullptr;
    valid = false;
    sprayEnabled = true;
    simulationUpdated = false;
    lastUpdateCamera = nullptr;
    hasLastUpdatePosition = false;
    lastUpdateTime = -1;
    enableHeightQueries = heightQueries;
    enableBreakingWaves = breakingWaves;
    waterModelType = type;
    godRaysEnabled = false;

    bool threadSafe = true;
    Configuration::GetBoolValue("thread-safe", threadSafe);
    mutex.reset(threadSafe ? new ReaderWriterLock : nullptr);

    const double units = env ? env->GetWorldUnits() : 1.0;
    kelvinWakes = true;
    Configuration::GetBoolValue("wake-kelvin-wakes", kelvinWakes);
    waveTimeAdjustment = 0;
    // The model runs at time · (1 + adjustment): at -1 or below time would stand or run back.
    Configuration::GetDoubleInRange("wave-time-adjustment", waveTimeAdjustment, -0.99, 1e3);
    displacementDampingDistance = 1000;
    Configuration::GetDoubleInRange("fft-displacement-damping-distance",
                                    displacementDampingDistance, -HUGE_VAL, HUGE_VAL);
    displacementDampingDistance /= units;
    cameraMotionThreshold = 1000;
    Configuration::GetDoubleInRange("camera-motion-threshold", cameraMotionThreshold, 0, HUGE_VAL);
    cameraMotionThreshold /= units;

    if (env) {
        CreateWaterSimulation();
    } else {
        Utils::DebugMsg("Null environment passed into Ocean constructor!");
    }
}

FFTWaterModel* Ocean::CreateWaterModel() const {
    const OceanParts& parts = OceanParts::For(environment->GetRenderer());
    return parts.waterModel ? parts.waterModel(environment, waterModelType, quality) : nullptr;
}

bool Ocean::CreateWaterSimulation() {
    if (!environment) return false;

    int gridSetting = 513;
    Configuration::GetIntValue("default-grid-resolution", gridSetting);
    int meshSetting = 512;
    Configuration::GetIntValue("mesh-grid-resolution", meshSetting);
    bool autoPerFragmentPropWash = false;
    Configuration::GetBoolValue("auto-per-fragment-prop-wash", autoPerFragmentPropWash);

    // The surface shaders' defines read these when their programs are built.
    const char* detail = quality > 0 ? "yes" : "no";
    Configuration::Set("detail-displacement", detail);
    if (autoPerFragmentPropWash) Configuration::Set("per-fragment-prop-wash", detail);

    const int64_t factor = quality == 1 ? 2 : quality == 2 ? 4 : 1;
    unsigned gridResolution = 0, meshResolution = 0;
    if (!ScaledResolution(gridSetting, factor, "Grid resolution", gridResolution) ||
        !ScaledResolution(meshSetting, factor, "Mesh resolution", meshResolution))
        return false;

    const OceanParts& parts = OceanParts::For(environment->GetRenderer());
    if (parts.grid && parts.wakeManager) {
        grid = parts.grid(enableBreakingWaves, userShaders);
        wakeManager = parts.wakeManager(environment, environment->GetWorldUnits(), userShaders);
        if (parts.sprayManager) sprayManager = parts.sprayManager(environment, userShaders);
    } else {
        Utils::DebugMsg("Invalid renderer in Ocean constructor.");
    }

    if (grid) {
        if (!grid->Initialize(environment, waterModelType, gridResolution, meshResolution)) {
            Utils::DebugMsg("Failed to initialize projected grid. Did you create your Ocean "
                            "from a different thread than the one you created your graphics "
                            "context in?");
            return false;
        }
        Matrix3 basis;
        if (!environment->IsGeocentric()) {
            Matrix3 inverse;
            grid->GetDefaultBasisMatrices(basis, inverse);
        }
        if (!wakeManager->Initialize(grid, basis)) {
            Utils::DebugMsg("Failed to initialize the wake manager.");
            return false;
        }
        if (sprayManager && !sprayManager->Initialize(grid)) {
            Utils::DebugMsg("Failed to initialize the spray manager.");
            return false;
        }
        CreateDecalsAndGodRays(parts);
    }

    FFTWaterModel* model = CreateWaterModel();
    if (!model) {
        Utils::DebugMsg("Unable to create grid and associated models.");
        return true;
    }
    if (!grid) {
        Utils::DebugMsg("Unable to create grid and associated models.");
        delete model;
        return true;
    }

    initParams->setupFlag = enableHeightQueries;
    initParams->skipGPUBackEnds = false;
    initParams->grid = grid;
    if (model->Initialize(*initParams, nullptr)) {
        grid->SetWaterModel(model);
        valid = true;
        if (parts.lightingModel) {
            OceanLightingModel* lighting = parts.lightingModel(environment);
            // A lighting model without its settings or textures would draw with texture 0:
            // the ocean is not made (the model has reported why).
            if (lighting && !lighting->Initialize(grid)) {
                delete lighting;
                Utils::DebugMsg("Failed to initialize the lighting model.");
                valid = false;
                return false;
            }
            grid->SetLightingModel(lighting);
        }
        grid->SetWakeManager(wakeManager);
        HandTexturesToGodRays();
    } else {
        // A model that failed to set up is nobody's: the grid never took it.
        Utils::DebugMsg("Water model failed to initialize.");
        delete model;
    }
    return true;
}

// Decals and god rays are optional: one that fails is reported and left out.
void Ocean::CreateDecalsAndGodRays(const OceanParts& parts) {
    if (parts.decalManager) {
        decalManager = parts.decalManager(environment, userShaders);
        if (decalManager && !decalManager->LoadShaders(nullptr)) {
            Utils::DebugMsg("Failed to initialize the decal manager.");
            delete decalManager;
            decalManager = nullptr;
        }
        // A rebuilt manager (a quality change) draws the decals the application placed.
        if (decalManager)
            for (Decal* d : decals) decalManager->AddDecal(d);
    }
    bool createGodRays = true;
    Configuration::GetBoolValue("underwater-god-rays-enabled", createGodRays);
    if (parts.godRays && createGodRays) {
        godRays = parts.godRays(environment);
        if (godRays && !godRays->Initialize()) {
            Utils::DebugMsg("Failed to initialize the god rays.");
            delete godRays;
            godRays = nullptr;
        }
    }
}

void Ocean::HandTexturesToGodRays() {
    WaterModel* model = GetWaterModel();
    if (!godRays || !model) return;
    int slopeFoam = 0, displacement = 0;
    model->GetTextures(slopeFoam, displacement);
    godRays->SetTextures(slopeFoam, displacement);
}

void Ocean::DestroyWaterSimulation() {
    delete grid; // deletes its water and lighting models
    grid = nullptr;
    delete wakeManager;
    wakeManager = nullptr;
    delete sprayManager;
    sprayManager = nullptr;
    delete decalManager;  // the decals are the ocean's and outlive it
    decalManager = nullptr;
    delete godRays;
    godRays = nullptr;
}

bool Ocean::CreateAndInitializeFallbackWaterModel() {
    Utils::DebugMsg(
        "Original FFT implementation failed; recreating water model class without GPGPU "
        "support.");
    // Clear the grid's pointer before anything else can fail, so it never dangles.
    WaterModel* failed = grid->GetWaterModel();
    grid->SetWaterModel(nullptr);
    delete failed;

    FFTWaterModel* model = environment ? CreateWaterModel() : nullptr;
    if (!model) return false;
    initParams->setupFlag = enableHeightQueries;
    initParams->skipGPUBackEnds = true;
    initParams->grid = grid;
    if (!model->Initialize(*initParams, nullptr)) {
        delete model;
        return false;
    }
    grid->SetWaterModel(model);
    // The god rays read the new model's textures; the old ones went with the old model.
    HandTexturesToGodRays();
    Utils::DebugMsg("Water model successfully recreated.");
    return true;
}

bool Ocean::SetQuality(OceanQuality q) {
    if (q == quality) return true;
    quality = q;
    // Their decals and waves belong to the parts about to be rebuilt.
    for (RotorWash* w : rotorWashes) w->OceanQualityChanged();
    for (TidalStreamWake* t : tidalStreamWakes) t->OceanQualityChanged();
    DestroyWaterSimulation();
    valid = false;
    // A half-built ocean must not pass for a working one.
    if (!CreateWaterSimulation() || !valid) {
        DestroyWaterSimulation();
        valid = false;
        Utils::DebugMsg("Ocean::SetQuality could not rebuild the ocean at the new quality.");
        return false;
    }
    return true;
}

bool Ocean::Initialize(void* context, const Camera* camera) {
    camera = ResolveCamera(camera);
    if (grid) grid->Initialize(context, camera);
    if (sprayManager) sprayManager->Initialize(context, camera);
    if (decalManager) decalManager->Initialize(context, camera);
    if (godRays) godRays->Initialize(context, camera);
    return true;
}

void Ocean::EnvironmentDeleted() {
    environment = nullptr;
    if (grid) grid->EnvironmentDeleted();
    if (wakeManager) wakeManager->EnvironmentDeleted();
    if (sprayManager) sprayManager->EnvironmentDeleted();
    if (decalManager) decalManager->EnvironmentDeleted();
    for (Decal* d : decals) d->EnvironmentDeleted();
    if (godRays) godRays->SetEnvironment(nullptr);
}

const char* Ocean::GetFFTName() const {
    const WaterModel* model = GetWaterModel();
    return model ? model->GetFFTName() : "No water model found";
}

unsigned int Ocean::GetNumTriangles() const {
    if (!grid) return 0;
    const uint64_t n = uint64_t(std::max(grid->GetGridResolution(), 0));
    return unsigned(std::min<uint64_t>(2 * n * n, 0xffffffffu));
}

void Ocean::Lock() {
    if (mutex) mutex->lock();
}

void Ocean::Unlock() {
    if (mutex) mutex->unlock();
}

std::unique_lock<ReaderWriterLock> Ocean::LockIf(bool take) const {
    if (take && mutex) return std::unique_lock<ReaderWriterLock>(*mutex);
    return std::unique_lock<ReaderWriterLock>();
}

inline std::shared_lock<ReaderWriterLock> Ocean::SharedLockIf(bool take) const {
    if (take && mutex) return std::shared_lock<ReaderWriterLock>(*mutex);
    return std::shared_lock<ReaderWriterLock>();
}

void Ocean::D3D9DeviceLost() {
    if (!environment || environment->GetRenderer() != DIRECTX_1) return;
    if (grid) grid->D3D9DeviceLost();
    if (wakeManager) wakeManager->D3D9DeviceLost();
}

void Ocean::D3D9DeviceReset() {
    if (!environment || environment->GetRenderer() != DIRECTX_1) return;
    if (grid) grid->D3D9DeviceReset();
    if (wakeManager) wakeManager->D3D9DeviceReset();
}

WaterModel* Ocean::GetWaterModel() const { return grid ? grid->GetWaterModel() : nullptr; }

FFTWaterModel* Ocean::GetFFTWaterModel() const {
    return dynamic_cast<FFTWaterModel*>(GetWaterModel());
}

inline const Camera* Ocean::ResolveCamera(const Camera* camera) const {
    if (camera) return camera;
    return environment ? environment->GetDefaultCamera() : nullptr;
}

// ---- Per frame ---------------------------------------------------------------------------

namespace {

// The ocean's lock for an update: other writers wait from the start, queries only from
// Publish on (or not at all without the lock).
class UpdateLock {
public:
    explicit UpdateLock(ReaderWriterLock* lock) : lock(lock) {
        if (lock) lock->lock_update();
    }
    ~UpdateLock() {
        if (lock) lock->unlock();
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    void Publish() {
        if (lock && !published) lock->publish();
        published = true;
    }

private:
    ReaderWriterLock* lock;
    bool published = false;
};

} // namespace

void Ocean::UpdateSimulation(double time, const Camera* camera) {
    // Every writer takes the lock, so the frame state can be read before queries are kept
    // out: they are, from the first write they could see on.
    UpdateLock guard(mutex.get());
    if (!environment) return; // it was deleted before us
    if (time == lastUpdateTime && camera == lastUpdateCamera) return;

    const Camera* cam = ResolveCamera(camera);
    if (!cam) return;
    // The camera of the last update may be gone by now; only its position is kept.
    const Vector3 position = CameraPosition(cam);
    const double moved = hasLastUpdatePosition ? (position - lastUpdatePosition).Length() : 0;

    WaterModel* model = GetWaterModel();
    if ((time != lastUpdateTime || moved > cameraMotionThreshold) && model) {
        const double modelTime = time * (1.0 + waveTimeAdjustment);
        // The water model's own buffers first, while queries go on.
        model->PrepareSimulation(modelTime, cam);
        guard.Publish();
        SetWaveHeadingUnlocked(cam);
        if (!model->UpdateSimulation(modelTime, cam))
            CreateAndInitializeFallbackWaterModel();
        lastUpdateCamera = cam;
        lastUpdatePosition = position;
        hasLastUpdatePosition = true;
    }
    guard.Publish();
    if (wakeManager && environment) wakeManager->Update(time, cam);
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

void Ocean::DrawInternal(double time, bool depthWrite, bool drawWater, bool drawParticles,
                         void* context, const Camera* camera, bool lock, bool pushState) {
    if (drawWater && !simulationUpdated) {
        UpdateSimulation(time, camera);
        simulationUpdated = false;
    }
    camera = ResolveCamera(camera);
    if (!camera) return;
    const bool aboveWater = IsCameraAboveWater(camera);

    std::unique_lock<ReaderWriterLock> guard = LockIf(lock);
    if (!grid) return;
    if (pushState) grid->PushAllState(context);
    grid->SetDefaultState(context);
    if (drawWater) {
        // The surface renders its depth for the decals only when one is in view.
        const bool hasDecals = decalManager && decalManager->ProcessDecals(context, camera);
        grid->Draw(time, depthWrite, aboveWater, hasDecals, context, camera);
        if (hasDecals)
            decalManager->DrawDecals(int(grid->GetDepthTexture(context, camera)), context, camera);
    }
    if (aboveWater && drawParticles) {
        if (wakeManager) wakeManager->UpdateAndDrawSprays(time, context, camera);
        if (sprayEnabled && sprayManager)
            sprayManager->Draw(time, waveHeading, nullptr, context, camera);
    }
    if (godRays && godRaysEnabled && !aboveWater && grid->GetWaterModel())
        godRays->Draw(grid, context, camera);
    if (pushState) grid->PopAllState(context);
}

void Ocean::PostDrawConcurrent() {
    if (wakeManager) wakeManager->PostDrawConcurrent();
}

bool Ocean::SetPatchShader(double time, int vertexStride, int positionOffset,
                           bool doublePrecisionVertices, const double* modelMatrix,
                           bool decalPass, void* context, const Camera* camera) {
    camera = ResolveCamera(camera);
    if (!camera) return false;
    if (!decalPass && !simulationUpdated) {
        UpdateSimulation(time, nullptr);
        simulationUpdated = false;
    }
    const bool aboveWater = IsCameraAboveWater(camera);

    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (!decalPass && wakeManager && environment) wakeManager->Update(time, camera);
    if (!grid) return false;
    const Matrix4 m = modelMatrix ? Matrix4(modelMatrix) : Matrix4();
    // The decal pass draws the patch into the depth texture the decals read, and only
    // when a decal is in view.
    const bool hasDecals = decalPass && decalManager && decalManager->ProcessDecals(context, camera);
    // UnsetPatchShader pops only what was pushed here, whatever the grid then manages.
    patchStatePushed = grid->PushAllState(context);
    return grid->SetPatchShader(time, vertexStride, positionOffset, doublePrecisionVertices, m,
                                aboveWater, decalPass, hasDecals, context, camera);
}

bool Ocean::SetPatchMatrix(const double* modelMatrix, void* context, const Camera* camera) {
    camera = ResolveCamera(camera);
    if (!grid || !camera || !modelMatrix) return true;
    grid->SetPatchMatrix(Matrix4(modelMatrix), context, camera);
    return true;
}

void Ocean::UnsetPatchShader(double time, const TBoundingBox* box, bool decalPass, void* context,
                             const Camera* camera) {
    camera = ResolveCamera(camera);
    if (!grid || !camera) return;
    const bool hasDecals = decalManager && decalManager->HasDecals(context, camera);
    grid->UnsetPatchShader(decalPass, hasDecals, context, camera);
    if (!decalPass && box) {
        std::unique_lock<ReaderWriterLock> guard = LockIf(true);
        if (grid->IsAboveWater(camera)) {
            // The wake sprays of this stream and camera, each drawn with its own container.
            if (wakeManager) wakeManager->DrawActiveSprays(time, context, camera);
            if (sprayEnabled && sprayManager)
                sprayManager->Draw(time, waveHeading, box, context, camera);
        }
    }
    if (decalPass && hasDecals)
        decalManager->DrawDecals(int(grid->GetDepthTexture(context, camera)), context, camera);
    if (patchStatePushed) grid->PopAllState(context);
    patchStatePushed = false;
}

unsigned int Ocean::GetShaderObject(Shaders which, void* context, const Camera* camera) const {
    camera = ResolveCamera(camera);
    switch (which) {
    case WATER_SURFACE: return grid ? grid->GetShader(context, camera) : 0;
    case WATER_PATCH: return grid ? grid->GetPatchShader(context, camera) : 0;
    case SPRAY_PARTICLES: return sprayManager ? sprayManager->GetShader(context, camera) : 0;
    case WAKES: return wakeManager ? wakeManager->GetShader(context, camera) : 0;
    case GOD_RAYS: return godRays ? godRays->GetShader(context, camera) : 0;
    case DECALS: return decalManager ? decalManager->GetShader(context, camera) : 0;
    default: return 0;
    }
}

bool Ocean::ReloadShaders(const std::vector<unsigned int>& shaders, bool reloadSurface,
                          bool reloadWakes, bool reloadSpray, bool reloadDecals,
                          bool reloadGodRays) {
    bool ok = false;
    if (grid && reloadSurface) ok = grid->ReloadShaders(shaders, reloadWakes);
    if (ok && sprayManager && reloadSpray) ok = sprayManager->ReloadShaders(shaders);
    if (ok && decalManager && reloadDecals) ok = decalManager->ReloadShaders(shaders);
    if (ok && godRays && reloadGodRays) ok = godRays->ReloadShaders();
    return ok;
}

bool Ocean::ComputeReflectionMatrices(Matrix4& reflection, Matrix3& textureMatrix,
                                      const Camera* camera) {
    if (!environment) return false;
    camera = ResolveCamera(camera);
    if (!camera) return false;
    const Vector3 p = CameraPosition(camera);
    const Vector3 u = camera->GetUpVector();
    Vector3 hit;
    if (!GetIntersection(p, -u, hit, camera)) return false;

    const double d = hit.Dot(u);
    reflection = Matrix4(1 - 2 * u.x * u.x, -2 * u.x * u.y, -2 * u.x * u.z, 0,
                         -2 * u.x * u.y, 1 - 2 * u.y * u.y, -2 * u.y * u.z, 0,
                         -2 * u.x * u.z, -2 * u.y * u.z, 1 - 2 * u.z * u.z, 0,
                         2 * d * u.x, 2 * d * u.y, 2 * d * u.z, 1);

    const bool gl = environment->IsOpenGL();
    Matrix4 a;
    a.elem[3][0] = 1;
    a.elem[3][1] = 1;
    a.elem[3][2] = gl ? 1 : 0;
    a.elem[3][3] = 1;
    Matrix4 b;
    b.elem[0][0] = 0.5;
    b.elem[1][1] = gl ? 0.5 : -0.5;
    b.elem[2][2] = gl ? 0.5 : 1.0;
    const Matrix4 t = Matrix4(camera->GetCameraMatrix()) *
                      Matrix4(camera->GetProjectionMatrix()) * a * b;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) textureMatrix.elem[r][c] = t.elem[r][c];
    return true;
}

// ---- Queries -------------------------------------------------------------------------------

bool Ocean::GetHeight(const Vector3& point, const Vector3& direction, float& height,
                      Vector3& normal, bool matchDrawnSurface, bool includeWakes,
                      bool interpolate, bool threadSafe, Vector3* intersection, bool autoFlip,
                      const Camera* camera) {
    const ReaderWriterLock::SharedGuard guard(threadSafe ? mutex.get() : nullptr);
    return GetHeightUnlocked(point, direction, height, normal, matchDrawnSurface, includeWakes,
                             interpolate, intersection, autoFlip, camera);
}

// Always inline: GetHeight, its only caller, answers queries at a high rate.
[[gnu::always_inline]] inline bool Ocean::GetHeightUnlocked(
    const Vector3& point, const Vector3& direction, float& height, Vector3& normal,
    bool matchDrawnSurface, bool includeWakes, bool interpolate, Vector3* intersection,
    bool autoFlip, const Camera* camera) const {
    if (!grid || !environment) return false;
    camera = ResolveCamera(camera);
    if (!camera) return false;

    Vector3 hit;
    if (!grid->GetIntersection(point, direction, hit)) {
        if (!autoFlip || !grid->GetIntersection(point, -direction, hit)) return false;
    }

    const Vector3 up = camera->GetUpVector();
    // No up direction (a camera at the centre of the earth): no local frame to answer in.
    // A flat world's up is an axis.
    const bool geocentric = IsGeocentric(camera->GetCoordinateSystem());
    if (geocentric && !(std::fabs(up.SquaredLength() - 1) < 1e-6)) {
        Utils::DebugMsg("Ocean::GetHeight has no up direction at the camera; no answer.");
        return false;
    }
    float damping = 1.0f;
    if (matchDrawnSurface && displacementDampingDistance > 0) {
        const double d = (hit - CameraPosition(camera)).Length();
        if (d > displacementDampingDistance) {
            height = 0;
            normal = up;
            if (intersection) *intersection = hit;
            return true;
        }
        // Smooth step of 1 - d/D, as the drawn surface fades its displacement. Here
        // -1 <= g <= 0, where the cubic gives 1 and 0 at the ends; a NaN distance damps all.
        const double g = d / displacementDampingDistance - 1.0;
        damping = g < 0 ? float(g * g * (3 + 2 * g)) : 0.0f;
    }

    const WaterModel* model = grid->GetWaterModel();
    if (!model) return false;
    float depth = 1000.0f;
    if (model->GetFFT()) {
        const FFTWaterModel* fftModel = static_cast<const FFTWaterModel*>(model);
        depth = fftModel->GetDepth(hit, grid, camera);
        if (depth < 0) return false; // dry land
    }

    // Waves die out towards the shore within the under-water visibility.
    float shallow = 1.0f;
    double visibility = environment->GetVisibilityBelow();
    double fogVisibility = 0;
    if (environment->GetBelowWaterFogVisibility(fogVisibility)) visibility = fogVisibility;
    if (visibility > 0) {
        // Beyond 18 fog lengths 1 - exp(-x) rounds to 1 in single precision; skipping the
        // exponential there (libm's slow underflow path in deep water) changes nothing.
        const float x = std::fabs(depth * (3.912f / float(visibility)));
        if (x < 18.0f) {
            const float l = std::exp(-x);
            const float b = l <= 0 ? 1.0f : l >= 1 ? 0.0f : 1.0f - l;
            const float b2 = b * b;
            shallow = b2 * b2 * b2;
        }
    }

    // The model's normal is a unit vector already; only a sum with the wake's needs scaling.
    // Without wakes it goes straight to the caller (zero where the model has no answer).
    float h;
    if (includeWakes && wakeManager && kelvinWakes) {
        Vector3 modelNormal(0, 0, 0);
        h = model->GetHeight(hit, grid, modelNormal, interpolate, camera);
        Vector3 n = modelNormal;
        Vector3 wakeNormal(0, 0, 0);
        h += wakeManager->GetHeight(hit, grid, wakeNormal, camera);
        if (wakeNormal.SquaredLength() != 0) {
            n = CombineNormals(modelNormal, wakeNormal, up);
            if (n.SquaredLength() > 0) n.Normalize();
        }
        normal = n;
    } else {
        normal = Vector3(0, 0, 0);
        h = model->GetHeight(hit, grid, normal, interpolate, camera);
    }
    height = h * shallow * damping;
    if (heightFilter) heightFilter(hit, normal, height);
    if (intersection) *intersection = hit + up * height;

    // Infinities are no answer either.
    const bool finite = std::isfinite(height) && std::isfinite(normal.x) &&
                        std::isfinite(normal.y) && std::isfinite(normal.z) &&
                        (!intersection || (std::isfinite(intersection->x) &&
                                           std::isfinite(intersection->y) &&
                                           std::isfinite(intersection->z)));
    if (!finite) {
        Utils::DebugMsg("NaN detected in Ocean::GetHeight()!");
        return false;
    }
    return true;
}

bool Ocean::GetIntersection(const Vector3& origin, const Vector3& direction, Vector3& hit,
                            const Camera* camera) {
    std::shared_lock<ReaderWriterLock> guard = SharedLockIf(true);
    return IntersectUnlocked(origin, direction, hit, camera);
}

bool Ocean::IntersectUnlocked(const Vector3& origin, const Vector3& direction, Vector3& hit,
                              const Camera* camera) const {
    if (!grid) return false;
    if (!grid->GetIntersection(origin, direction, hit)) return false;
    const FFTWaterModel* model = GetFFTWaterModel();
    if (!model) return true;
    // Only water counts, not dry land.
    return model->GetDepth(hit, grid, ResolveCamera(camera)) >= 0;
}

bool Ocean::IsCameraAboveWater(const Camera* camera) {
    if (!environment) return false;
    camera = ResolveCamera(camera);
    if (!camera) return true;
    const Vector3 p = CameraPosition(camera);
    const Vector3 u = camera->GetUpVector();

    // No water under or over the camera counts as above water.
    Vector3 hit;
    if (!GetIntersection(p, -u, hit, camera) && !GetIntersection(p, u, hit, camera))
        return true;
    float h = 0;
    Vector3 n;
    if (!GetHeight(hit + u * 100.0, -u, h, n, true, true, false, true, nullptr, true, camera))
        return true;

    const Vector3 s = hit + u * h;
    switch (environment->GetCoordinateSystem()) {
    case ELLIPSOID_Z_UP:
    case ELLIPSOID_Y_UP:
    case SPHERE_Z_UP:
    case SPHERE_Y_UP: return p.SquaredLength() > s.SquaredLength();
    case FLAT_Y_UP: return s.y < p.y;
    case FLAT_Z_UP: return s.z < p.z;
    }
    return true;
}

float Ocean::GetDepth(Vector3& floorNormal, const Camera* camera) const {
    camera = ResolveCamera(camera);
    if (!grid || !camera) return 0;
    std::shared_lock<ReaderWriterLock> guard = SharedLockIf(true);
    return grid->GetDepth(floorNormal, camera);
}

void Ocean::SetDepth(float depth, const Vector3& floorNormal, const Camera* camera) {
    if (!std::isfinite(depth) || !std::isfinite(floorNormal.x) || !std::isfinite(floorNormal.y) ||
        !std::isfinite(floorNormal.z)) {
        Utils::DebugMsg("Ocean::SetDepth ignored: the depth and the floor normal must be "
                        "finite numbers.");
        return;
    }
    camera = ResolveCamera(camera);
    if (!camera) return;
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (grid) {
        Vector3 n = floorNormal;
        n.Normalize();
        grid->SetDepth(depth, n, camera);
    }
    SetWaveHeadingUnlocked(camera);
}

void Ocean::SetWaveHeading(const Camera* camera) {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    SetWaveHeadingUnlocked(camera);
}

void Ocean::SetWaveHeadingUnlocked(const Camera* camera) {
    if (!environment || !grid) return;
    camera = ResolveCamera(camera);
    if (!camera) return;
    double speed = 0, windDirection = 0, fetch = 0;
    environment->GetWind(CameraPosition(camera), speed, windDirection, fetch);
    Vector3 floorNormal;
    const float depth = grid->GetDepth(floorNormal, camera);

    double heading = windDirection;
    if (camera->GetUpVector() != floorNormal) {
        // The grid keeps the downhill direction of the floor as the angle a of
        // (cos a, sin a); the waves turn the other way, up the slope towards the shore, in
        // the heading's own convention (sin h, cos h).
        float downhill = 0;
        grid->GetSlope(downhill);
        const double shore = std::atan2(-std::cos(double(downhill)), -std::sin(double(downhill)));
        const double c = std::exp(-0.1 * depth);
        if (c > 1) {
            heading = shore;
        } else {
            // Blend along the shorter arc: blending the raw angles across ±π would point
            // the waves the opposite way.
            heading = WrapAngle(windDirection + c * WrapAngle(shore - windDirection));
        }
    }
    waveHeading = float(heading);
    if (WaterModel* model = grid->GetWaterModel()) model->SetWaveHeading(waveHeading);
}

// ---- Sea state and height maps ---------------------------------------------------------

void Ocean::NotifySwellsChanged() {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (FFTWaterModel* model = GetFFTWaterModel()) model->NotifySwellsChanged();
}

void Ocean::SetConfused(bool confused) {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (FFTWaterModel* model = GetFFTWaterModel()) {
        model->SetConfused(confused);
        model->NotifySwellsChanged();
    }
}

void Ocean::UpdateHeightMap(void* context, const Camera* camera, int texture,
                            const Matrix4& matrix) {
    if (!grid || !enableHeightQueries) return;
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (FFTWaterModel* model = GetFFTWaterModel())
        model->UpdateHeightMap(context, camera, texture, matrix);
}

// ---- Wake sources --------------------------------------------------------------------------

void Ocean::RegisterWakeGenerator(WakeGenerator* g) { wakeGenerators.push_back(g); }
void Ocean::UnregisterWakeGenerator(WakeGenerator* g) { RemoveAll(wakeGenerators, g); }
void Ocean::RegisterRotorWash(RotorWash* w) { rotorWashes.push_back(w); }
void Ocean::UnregisterRotorWash(RotorWash* w) { RemoveAll(rotorWashes, w); }
void Ocean::RegisterTidalStreamWake(TidalStreamWake* t) { tidalStreamWakes.push_back(t); }
void Ocean::UnregisterTidalStreamWake(TidalStreamWake* t) { RemoveAll(tidalStreamWakes, t); }

void Ocean::SetRotorWashUseDecals(bool useDecals) {
    for (RotorWash* w : rotorWashes) w->setUseDecals(useDecals);
}

bool Ocean::GetRotorWashUseDecals() const {
    return rotorWashes.empty() ? false : rotorWashes.front()->GetUseDecals();
}

// ---- Decals: only drawing renderers have a decal manager --------------------------------

Decal* Ocean::FindDecal(void* handle) const {
    if (!handle) return nullptr;
    for (Decal* d : decals)
        if (d == handle) return d;
    return nullptr;
}

void* Ocean::AddDecal(int texture, float size, const Vector3& position) {
    if (!decalManager) return nullptr;
    // A decal of no size would map the water to infinity.
    if (!(size > 0) || !std::isfinite(size)) {
        Utils::DebugMsg("Ocean::AddDecal needs a positive, finite size.");
        return nullptr;
    }
    Decal* decal = decalManager->CreateDecal(texture, size);
    if (!decal) return nullptr;
    decal->SetPosition(position);
    if (!decal->Setup()) {
        delete decal;
        return nullptr;
    }
    decals.push_back(decal);
    decalManager->AddDecal(decal);
    return decal;
}

void Ocean::SetDecalAlpha(void* handle, float alpha) {
    if (Decal* d = FindDecal(handle)) d->SetAlpha(alpha);
}

void Ocean::ScaleDecal(void* handle, float scaleX, float scaleZ) {
    if (Decal* d = FindDecal(handle)) d->SetScale(scaleX, scaleZ);
}

void Ocean::MoveDecal(void* handle, const Vector3& position) {
    if (Decal* d = FindDecal(handle)) d->SetPosition(position);
}

void Ocean::RotateDecal(void* handle, double angle) {
    if (Decal* d = FindDecal(handle)) d->SetRotation(angle);
}

void Ocean::RemoveDecal(void* handle) {
    Decal* d = FindDecal(handle);
    if (!d) return;
    if (decalManager) decalManager->RemoveDecal(d);
    decals.erase(std::remove(decals.begin(), decals.end(), d), decals.end());
    delete d;
}

// ---- Pass-through settings -----------------------------------------------------------------

void Ocean::SetGodRaysFade(float fade) {
    if (std::isnan(fade)) {
        Utils::DebugMsg("Ocean::SetGodRaysFade ignored a fade that is not a number.");
        return;
    }
    if (grid) grid->SetGodRaysFade(fade);
}

float Ocean::GetGodRaysFade() const { return grid ? 1.0f - grid->GetGodRayVisibility() : 0.0f; }

void Ocean::SetLinearColorSpace(bool linear) {
    linearColorSpace = linear;
    if (grid) grid->SetColorSpaceExponent(linear ? 0.45454544f : 1.0f);
}

void Ocean::SetRefractionColor(const Vector3& color) {
    if (!std::isfinite(color.x) || !std::isfinite(color.y) || !std::isfinite(color.z)) {
        Utils::DebugMsg("Ocean::SetRefractionColor ignored: the colour must be finite.");
        return;
    }
    OceanLightingModel* lighting = grid ? grid->GetLightingModel() : nullptr;
    if (lighting) lighting->SetRefractionColorOverride(color.x, color.y, color.z);
}

Vector3 Ocean::GetRefractionColor() const {
    const OceanLightingModel* lighting = grid ? grid->GetLightingModel() : nullptr;
    if (!lighting) return Vector3(0, 0, 0);
    const double* c = lighting->GetRefractionColor();
    return Vector3(c[0], c[1], c[2]);
}

void Ocean::SetPlanarReflectionBlend(float blend) {
    if (!std::isfinite(blend)) {
        Utils::DebugMsg("Ocean::SetPlanarReflectionBlend ignored: the blend must be a finite "
                        "number.");
        return;
    }
    if (grid) grid->SetPlanarReflectionBlend(blend);
}

float Ocean::GetPlanarReflectionBlend() const {
    return grid ? grid->GetPlanarReflectionBlend() : 0.0f;
}

void Ocean::SetReflectionScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) {
        Utils::DebugMsg("Ocean::SetReflectionScale ignored: the scale must be a finite number, "
                        "0 or more.");
        return;
    }
    if (grid) grid->SetReflectionScale(scale);
}

float Ocean::GetReflectionScale() const { return grid ? grid->GetReflectionScale() : 1.0f; }

void Ocean::SetDepthOffset(float offset) {
    if (!std::isfinite(offset)) {
        Utils::DebugMsg("Ocean::SetDepthOffset ignored: the offset must be a finite number.");
        return;
    }
    if (grid) grid->SetDepthOffset(offset);
}

float Ocean::GetDepthOffset() const { return grid ? grid->GetDepthOffset() : 0.0f; }

void Ocean::SetChoppiness(float choppiness) {
    if (!std::isfinite(choppiness)) {
        Utils::DebugMsg("Ocean::SetChoppiness ignored: the choppiness must be a finite number.");
        return;
    }
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (grid) grid->SetChoppiness(choppiness);
}

float Ocean::GetChoppiness() const { return grid ? grid->GetChoppiness() : 0.0f; }

void Ocean::SetClipDistances(double nearClip, double farClip) {
    if (!std::isfinite(nearClip) || !std::isfinite(farClip)) {
        Utils::DebugMsg("Ocean::SetClipDistances ignored: the clip distances must be finite "
                        "numbers.");
        return;
    }
    if (grid) grid->SetClipDistances(nearClip, farClip);
}

void Ocean::GetClipDistances(double& nearClip, double& farClip) const {
    if (!grid) return;
    nearClip = grid->GetNearClip();
    farClip = grid->GetFarClip();
}

void Ocean::EnableWireframe(bool wireframe) {
    if (grid) grid->SetWireframe(wireframe);
}

void Ocean::SetLoopingPeriod(float period) {
    if (!std::isfinite(period)) {
        Utils::DebugMsg("Ocean::SetLoopingPeriod ignored: the period must be a finite number "
                        "of seconds (0 for none).");
        return;
    }
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (WaterModel* model = GetWaterModel()) model->SetLoopingPeriod(period);
}

float Ocean::GetLoopingPeriod() const {
    const WaterModel* model = GetWaterModel();
    return model ? model->GetLoopingPeriod() : 0.0f;
}

void Ocean::SetMaximumWavePeriod(double period) {
    if (std::isnan(period)) {
        Utils::DebugMsg("Ocean::SetMaximumWavePeriod ignored a period that is not a number.");
        return;
    }
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (WaterModel* model = GetWaterModel()) model->SetMaximumWavePeriod(period);
}

double Ocean::GetMaximumWavePeriod() const {
    const WaterModel* model = GetWaterModel();
    return model ? model->GetMaximumWavePeriod() : 1e9;
}

void Ocean::SetDisplacementDampingDistance(double distance) {
    if (std::isnan(distance)) {
        Utils::DebugMsg("Ocean::SetDisplacementDampingDistance ignored a distance that is not "
                        "a number.");
        return;
    }
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    displacementDampingDistance = distance;
    if (WaterModel* model = GetWaterModel()) model->SetDisplacementDampingDistance(float(distance));
}

void Ocean::EnableSpray(bool enable) {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    sprayEnabled = enable;
    if (WaterModel* model = GetWaterModel()) model->EnableSpray(enable);
}

bool Ocean::OverrideFFTInputArray(const ZelmComplex* data, unsigned int count) {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    WaterModel* model = GetWaterModel();
    return model ? model->OverrideFFTInputArray(data, count) : false;
}

void Ocean::ClearFFTInputArray() {
    std::unique_lock<ReaderWriterLock> guard = LockIf(true);
    if (WaterModel* model = GetWaterModel()) model->ClearFFTInputArray();
}

} // namespace Zelmar
