// The renderer-independent wake manager: registry, ageing, culling, level of detail,
// per-camera visible lists, spray queue and the circular-wave height contribution.

#include "Wakes/WakeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Spray/ParticleSystem.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"
#include "Wakes/StableMergeSort.h"
#include "Wakes/WakeSources.h"
#include "Wakes/WaterDisturbance.h"
#include "Waves/CamSpecificWaves.h"

namespace Zelmar {

// One visible copy with the values its ordering needs, computed once per sort.
struct WakeManager::SortEntry {
    WaterDisturbance* disturbance = nullptr;
    const WakeGenerator* generator = nullptr;
    double groupKey = 0;  // squared camera distance of the generator, or of the copy
    double distance = 0;  // squared camera distance of the copy
    uint32_t type = 0;
    int segmentNumber = 0;
    double amplitude = 0;
};

namespace {

const int kExtraLodPasses = 10;

bool IsSegment(const WaterDisturbance* d) { return d->GetType() == WaterDisturbance::PROP_WASH; }

int SegmentNumber(const WaterDisturbance* d) {
    return static_cast<const PropWashSegment*>(d)->segmentNumber;
}

// Master-list order: by generator address, and within one generator the segments by
// number. Placing a generator's other kinds before its segments makes this a strict weak
// order that agrees with every pair the grouping cares about, so the segments of one
// generator end up consecutive and numbered upwards, which the level-of-detail walk needs.
bool MasterBefore(const WaterDisturbance* a, const WaterDisturbance* b) {
    if (a->generator != b->generator) {
        return std::less<const WakeGenerator*>()(a->generator, b->generator);
    }
    const bool sa = IsSegment(a), sb = IsSegment(b);
    if (sa != sb) return sb;
    return sa && SegmentNumber(a) < SegmentNumber(b);
}

// Camera-list order: grouped by generator, nearest group first; within a group nearest
// first, near-ties broken by segment number or by larger circular-wave amplitude.
struct VisibleBefore {
    template <class E>
    bool operator()(const E& a, const E& b) const {
        if (a.generator != b.generator) return a.groupKey < b.groupKey;
        if (std::fabs(a.distance - b.distance) < 0.001) {
            if (a.type == WaterDisturbance::PROP_WASH && b.type == WaterDisturbance::PROP_WASH) {
                return a.segmentNumber < b.segmentNumber;
            }
            if (a.type == WaterDisturbance::CIRCULAR_WAVE &&
                b.type == WaterDisturbance::CIRCULAR_WAVE) {
                return a.amplitude > b.amplitude;
            }
            return false;
        }
        return a.distance < b.distance;
    }
};

Vector3 CameraPosition(const Camera* camera) {
    const double* p = camera->GetCameraPosition();
    return Vector3(p[0], p[1], p[2]);
}

bool ValidSprayType(ESprayType type) { return type == WAKE_SPRAY || type == BOW_SPRAY; }

} // namespace

// ---- Construction -----------------------------------------------------------------------

WakeManager::WakeManager(const Environment* env, double units)
    : environment(env), worldUnits(units), visibleWaves(std::make_unique<CamSpecificWavesProvider>()) {
    if (!(worldUnits > 0)) {
        char msg[128];
        std::snprintf(msg, sizeof(msg), "Invalid world units %g given to the wake manager; using 1.",
                      worldUnits);
        Utils::DebugMsg(msg);
        worldUnits = 1.0;
    }
    const double u = worldUnits;

    Configuration::GetDoubleValue("wake-wave-generation-distance", waveGenerationDistance);
    Configuration::GetDoubleValue("wake-spray-generation-period", sprayGenerationPeriod);

    SprayParameters& wake = sprayParameters[WAKE_SPRAY];
    SprayParameters& bow = sprayParameters[BOW_SPRAY];
    wake.elevation = 0;
    bow.elevation = 0;
    Configuration::GetDoubleValue("wake-spray-elevation", wake.elevation);
    Configuration::GetDoubleValue("bow-spray-elevation", bow.elevation);
    wake.maxLifetime = 0.7;
    bow.maxLifetime = 0.4;
    Configuration::GetDoubleValue("wake-spray-max-lifetime", wake.maxLifetime);
    Configuration::GetDoubleValue("bow-spray-max-lifetime", bow.maxLifetime);
    wake.velocityScale = 0.7;
    bow.velocityScale = 0.7;
    Configuration::GetDoubleValue("wake-spray-velocity-scale", wake.velocityScale);
    Configuration::GetDoubleValue("bow-spray-velocity-scale", bow.velocityScale);

    Configuration::GetBoolValue("leeward-dampening", leewardDampening);
    Configuration::GetDoubleValue("max-kelvin-wake-distance", maxKelvinWakeDistance);
    Configuration::GetDoubleValue("max-circular-wave-distance", maxCircularWaveDistance);
    Configuration::GetDoubleValue("max-leeward-dampener-distance", maxLeewardDampenerDistance);
    maxKelvinWakeDistance /= u;
    maxCircularWaveDistance /= u;
    maxLeewardDampenerDistance /= u;

    Configuration::GetIntInRange("wake-max-sprays", maxSprays, 0, 100000);
    Configuration::GetBoolValue("wake-cull-sprays", cullSprays);
    Configuration::GetIntInRange("wake-spray-particles", sprayParticles, 1, 100000);

    wake.particleSize = 5;
    bow.particleSize = 5;
    Configuration::GetDoubleValue("wake-spray-particle-size", wake.particleSize);
    Configuration::GetDoubleValue("bow-spray-particle-size", bow.particleSize);
    wake.particleSize /= u;
    bow.particleSize /= u;
    wake.sizeVariation = 0.2;
    bow.sizeVariation = 0.2;
    Configuration::GetDoubleValue("wake-spray-size-variation", wake.sizeVariation);
    Configuration::GetDoubleValue("bow-spray-size-variation", bow.sizeVariation);
    wake.positionVariation = 2;
    bow.positionVariation = 2;
    Configuration::GetDoubleValue("wake-spray-position-variation", wake.positionVariation);
    Configuration::GetDoubleValue("bow-spray-position-variation", bow.positionVariation);
    wake.positionVariation /= u;
    bow.positionVariation /= u;
    wake.velocityVariation = 0.2;
    bow.velocityVariation = 0.2;
    Configuration::GetDoubleValue("wake-spray-velocity-variation", wake.velocityVariation);
    Configuration::GetDoubleValue("bow-spray-velocity-variation", bow.velocityVariation);
    wake.directionVariation = 0.2;
    bow.directionVariation = 0.2;
    Configuration::GetDoubleValue("wake-spray-direction-variation", wake.directionVariation);
    Configuration::GetDoubleValue("bow-spray-direction-variation", bow.directionVariation);
    wake.transparency = 0.5;
    bow.transparency = 0.5;
    Configuration::GetDoubleValue("wake-spray-transparency", wake.transparency);
    Configuration::GetDoubleValue("bow-spray-transparency", bow.transparency);

    double wash = washLength;
    Configuration::GetDoubleValue("wake-wash-length", wash);
    // The shaders repeat the wash texture every wash length: 0 would divide by zero.
    if (wash > 0) {
        washLength = wash;
    } else {
        Utils::DebugMsg("wake-wash-length must be positive; using the default of 1000.");
    }
    washLength /= u;
    Configuration::GetDoubleInRange("wave-gravity-force", gravity, kMinWaveGravity,
                                    kMaxWaveGravity);
    Configuration::GetFloatValue("tidal-stream-foam", tidalStreamFoam);

    // Per manager rather than class-wide: oceans with different world units must not
    // share it, and it must be known before the first dampener is updated.
    scaledMaxLeewardDampeningVelocity = LeewardDampener::ReadScaledMaxVelocity(u);
}

WakeManager::~WakeManager() {
    visibleWaves.reset();
    // Sources that outlive the manager must not call back into it.
    for (auto& e : explicitShipWaves) e.first->SetRegisteredWithWakeManager(false);
    for (auto& e : leewardDampeners) e.first->SetRegisteredWithWakeManager(false);
    for (auto& e : explicitTidalWaves) e.first->SetRegisteredWithManager(false);
    for (WaterDisturbance* d : disturbances) delete d;
}

// ---- Virtual hooks (drawing lives in the OpenGL manager) ----------------------------------

bool WakeManager::Initialize(const ProjectedGrid* g, const Matrix3& b) {
    SetGridAndBasis(g, b);
    return true;
}

bool WakeManager::PrepShaders(void*, const Camera*) { return false; }
bool WakeManager::PrepPatchShader(void*, const Camera*) { return false; }
unsigned int WakeManager::GetShader(void*, const Camera*) const { return 0; }
void WakeManager::UpdateAndDrawSprays(double, void*, const Camera*) {}
void WakeManager::PostDrawConcurrent() {}
void WakeManager::D3D9DeviceLost() {}
void WakeManager::D3D9DeviceReset() {}
bool WakeManager::ReloadShaders(const std::vector<unsigned int>&) { return true; }
void WakeManager::Initialize(void*, const Camera*) {}
ParticleSystemManager* WakeManager::GetPSManager(const Camera*) const { return nullptr; }
void WakeManager::DrawActiveSprays(double, void*, const Camera*) {}

void WakeManager::SetLimits(int circular, int kelvin, int propWash, int leeward) {
    maxCircularWaves = circular;
    maxKelvinWakes = kelvin;
    maxPropWashes = propWash;
    maxLeewardDampeners = leeward;
}

void WakeManager::SetDecalTextures(int rotorWash, int tidalStream) {
    rotorWashTexture = rotorWash;
    tidalStreamTexture = tidalStream;
}

void WakeManager::SetGridAndBasis(const ProjectedGrid* g, const Matrix3& b) {
    grid = g;
    basis = b;
}

const Camera* WakeManager::ResolveCamera(const Camera* camera) const {
    if (camera) return camera;
    return environment ? environment->GetDefaultCamera() : nullptr;
}

// ---- Master list ------------------------------------------------------------------------

void WakeManager::Append(WaterDisturbance* d) {
    disturbances.push_back(d);
    if (d->GetType() == WaterDisturbance::CIRCULAR_WAVE) {
        circularWaves.push_back(static_cast<CircularWave*>(d));
    } else if (IsSegment(d)) {
        PropWashSegment* wash = static_cast<PropWashSegment*>(d);
        SegmentSlot& slot = segmentIndex[SegmentKey{wash->generator, wash->segmentNumber}];
        // A repeat goes after the others in list order, so it never becomes the first.
        if (slot.count++ == 0) slot.first = wash;
    }
}

void WakeManager::Unindex(const WaterDisturbance* d) {
    if (!IsSegment(d)) return;
    auto it = segmentIndex.find(SegmentKey{d->generator, SegmentNumber(d)});
    if (it == segmentIndex.end()) return;
    SegmentSlot& slot = it->second;
    if (--slot.count == 0) {
        segmentIndex.erase(it);
    } else if (slot.first == d) {
        slot.first = nullptr;
    }
}

template <class Pred>
void WakeManager::DeleteDisturbancesIf(Pred pred) {
    size_t kept = 0;
    for (WaterDisturbance* d : disturbances) {
        if (pred(d)) {
            Unindex(d);
            delete d;
        } else {
            disturbances[kept++] = d;
        }
    }
    if (kept != disturbances.size()) {
        disturbances.resize(kept);
        RebuildCircularIndex();
    }
}

void WakeManager::Delete(WaterDisturbance* victim) {
    DeleteDisturbancesIf([victim](const WaterDisturbance* d) { return d == victim; });
}

void WakeManager::RebuildCircularIndex() {
    circularWaves.clear();
    for (WaterDisturbance* d : disturbances) {
        if (d->GetType() == WaterDisturbance::CIRCULAR_WAVE) {
            circularWaves.push_back(static_cast<CircularWave*>(d));
        }
    }
}

// ---- Registration and updates -----------------------------------------------------------

void WakeManager::AddExplicitWave(WakeGenerator* generator, double) {
    KelvinWake* wave = new KelvinWake();
    wave->isExplicit = true;
    wave->generator = generator;
    // A generator has one explicit wake; an earlier one would never age or die.
    auto it = explicitShipWaves.find(generator);
    if (it != explicitShipWaves.end()) Delete(it->second);
    Append(wave);
    explicitShipWaves[generator] = wave;
}

void WakeManager::AddExplicitWave(TidalStreamWake* tidalStream, double) {
    KelvinWake* wave = new KelvinWake();
    wave->isExplicit = true;
    wave->tidalStream = tidalStream;
    wave->foamScale = tidalStreamFoam;
    auto it = explicitTidalWaves.find(tidalStream);
    if (it != explicitTidalWaves.end()) Delete(it->second);
    Append(wave);
    explicitTidalWaves[tidalStream] = wave;
}

void WakeManager::UpdateExplicitWave(WakeGenerator* generator, const Vector3& position,
                                     const Vector3& direction, double amplitude, double offset,
                                     double speed) {
    auto it = explicitShipWaves.find(generator);
    if (it == explicitShipWaves.end()) return;
    KelvinWake* wave = it->second;
    wave->amplitude = amplitude;
    wave->position = position - direction * offset;
    wave->origin = position;
    wave->speed = speed;
}

void WakeManager::UpdateExplicitWave(TidalStreamWake* tidalStream, const Vector3& position,
                                     const Vector3& direction, double amplitude,
                                     double offset) {
    auto it = explicitTidalWaves.find(tidalStream);
    if (it == explicitTidalWaves.end()) return;
    KelvinWake* wave = it->second;
    wave->amplitude = amplitude;
    wave->position = position - direction * offset;
    wave->origin = position;
}

void WakeManager::AddKelvinWake(double speed, const Vector3& position, double time,
                                double decay, const WakeGenerator* generator) {
    KelvinWake* wave = new KelvinWake();
    wave->position = position;
    wave->birthTime = time;
    if (generator) {
        wave->creationDistance = generator->GetDistanceTravelled();
        wave->generator = generator;
        wave->hullWakeWidthScale = generator->GetParameters().hullWakeWidthScale;
        wave->hullWakeLengthScale = generator->GetParameters().hullWakeLengthScale;
    }
    wave->decay = decay;
    wave->speed = speed / 2.8286;
    Append(wave);
}

CircularWave* WakeManager::AddCircularWave(double v, const Vector3& position, double time,
                                           double initialRadius, double decay,
                                           const WakeGenerator* generator) {
    CircularWave* wave = new CircularWave();
    wave->position = position;
    wave->birthTime = time;
    if (generator) {
        wave->creationDistance = generator->GetDistanceTravelled();
        wave->generator = generator;
    }
    wave->speed = v / 2.8286188766129325;
    wave->initialRadius = initialRadius;
    wave->radius = initialRadius;
    wave->decay = decay;
    const double k = 0.7778045584791227;
    wave->wavelength = 6.2831853 * v * v * k * k / (gravity / worldUnits);
    Append(wave);
    return wave;
}

int WakeManager::CountCircularWaves(const RotorWash* wash) const {
    int count = 0;
    for (const CircularWave* wave : circularWaves) count += wave->rotorWash == wash ? 1 : 0;
    return count;
}

void WakeManager::AddPropWash(int segment, const Vector3& position, const Vector3& delta,
                              double length, double beam, double time, double fadeTime,
                              const WakeGenerator* generator) {
    // The environment keeps no water current, so the wash does not drift.
    PropWashSegment* wash = new PropWashSegment(washLength, fadeTime, Vector3(), 0.0);
    wash->position = position;
    if (generator) wash->creationDistance = generator->GetDistanceTravelled();
    wash->generator = generator;
    wash->delta = delta;
    wash->segmentNumber = segment;
    wash->length = length;
    wash->beam = beam;
    wash->startTime = time;
    wash->endTime = time;
    Append(wash);
}

void WakeManager::UpdatePropWash(int segment, const Vector3& position, const Vector3& delta,
                                 double time, const WakeGenerator* generator) {
    auto it = segmentIndex.find(SegmentKey{generator, segment});
    if (it == segmentIndex.end()) return;
    SegmentSlot& slot = it->second;
    if (!slot.first) {
        for (WaterDisturbance* d : disturbances) {
            if (IsSegment(d) && d->generator == generator && SegmentNumber(d) == segment) {
                slot.first = static_cast<PropWashSegment*>(d);
                break;
            }
        }
        if (!slot.first) return;
    }
    PropWashSegment* wash = slot.first;
    wash->position = position;
    wash->delta = delta;
    wash->endTime = time;
}

void WakeManager::AddLeewardDampener(WakeGenerator* generator) {
    if (!leewardDampening) return;
    LeewardDampener* dampener = new LeewardDampener();
    dampener->generator = generator;
    auto it = leewardDampeners.find(generator);
    if (it != leewardDampeners.end()) Delete(it->second);
    Append(dampener);
    leewardDampeners[generator] = dampener;
}

void WakeManager::UpdateLeewardDampener(WakeGenerator* generator, const Vector3& bow,
                                        const Vector3& stern, double velocity) {
    if (!leewardDampening) return;
    auto it = leewardDampeners.find(generator);
    if (it == leewardDampeners.end()) return;
    it->second->SetHull(bow, stern, velocity, scaledMaxLeewardDampeningVelocity);
}

void WakeManager::RemoveWakeGenerator(WakeGenerator* generator) {
    if (!generator) return;
    DeleteDisturbancesIf([generator](const WaterDisturbance* d) { return d->generator == generator; });
    explicitShipWaves.erase(generator);
    // The dampener was deleted with the rest; a mapping left behind would dangle.
    leewardDampeners.erase(generator);
    // The camera lists are rebuilt only by Update, which a paused ocean skips, and the
    // draw path reads their generator pointers.
    visibleWaves->RemoveCopiesOf(generator, nullptr);
}

void WakeManager::RemoveWakeGenerator(TidalStreamWake* tidalStream) {
    if (!tidalStream) return;
    DeleteDisturbancesIf([tidalStream](const WaterDisturbance* d) {
        return d->GetType() == WaterDisturbance::KELVIN_WAKE && d->tidalStream == tidalStream;
    });
    explicitTidalWaves.erase(tidalStream);
    visibleWaves->RemoveCopiesOf(nullptr, tidalStream);
}

void WakeManager::RemoveLeewardDampener(WakeGenerator* generator) {
    if (!leewardDampening) return;
    leewardDampeners.erase(generator);
}

// ---- Sprays ---------------------------------------------------------------------------

void WakeManager::AddSpray(ESprayType type, double velocity, const Vector3& position, double time,
                           double positionVariation, double scale) {
    if (!ValidSprayType(type)) return;
    const SprayParameters& family = sprayParameters[type];
    NewSprayRequest r;
    r.position = position;
    r.directional = false;
    r.velocity = velocity * family.velocityScale;
    r.startTime = time;
    r.particleSize = family.particleSize;
    r.transparency = static_cast<float>(family.transparency);
    r.positionVariation = positionVariation == -1 ? family.positionVariation : positionVariation;
    r.scale = scale;
    r.sprayType = type;
    sprayQueue.push_back(r);
}

void WakeManager::AddDirectionalSpray(ESprayType type, double velocity, const Vector3& position,
                                      const Vector3& direction, double time, double size,
                                      float transparency, double positionVariation) {
    if (!ValidSprayType(type)) return;
    const SprayParameters& family = sprayParameters[type];
    NewSprayRequest r;
    r.position = position;
    r.directional = true;
    r.direction = direction;
    r.velocity = velocity * family.velocityScale;
    r.startTime = time;
    r.particleSize = size == -1 ? family.particleSize : size;
    r.transparency = transparency == -1 ? static_cast<float>(family.transparency) : transparency;
    r.positionVariation = positionVariation == -1 ? family.positionVariation : positionVariation;
    r.scale = 1;
    r.sprayType = type;
    sprayQueue.push_back(r);
}

const SprayParameters& WakeManager::GetSprayParameters(ESprayType type) const {
    static const SprayParameters none;
    return ValidSprayType(type) ? sprayParameters[type] : none;
}

#define ZELMAR_SPRAY_ACCESSORS(Name, field)                                  \
    double WakeManager::GetSpray##Name(ESprayType type) const {              \
        return ValidSprayType(type) ? sprayParameters[type].field : 0.0;     \
    }                                                                        \
    void WakeManager::SetSpray##Name(ESprayType type, double value) {        \
        if (ValidSprayType(type)) sprayParameters[type].field = value;       \
    }

ZELMAR_SPRAY_ACCESSORS(VelocityVariation, velocityVariation)
ZELMAR_SPRAY_ACCESSORS(PositionVariation, positionVariation)
ZELMAR_SPRAY_ACCESSORS(Size, particleSize)
ZELMAR_SPRAY_ACCESSORS(SizeVariation, sizeVariation)
ZELMAR_SPRAY_ACCESSORS(DirectionVariation, directionVariation)
ZELMAR_SPRAY_ACCESSORS(Transparency, transparency)
ZELMAR_SPRAY_ACCESSORS(Elevation, elevation)
ZELMAR_SPRAY_ACCESSORS(MaxLifetime, maxLifetime)

#undef ZELMAR_SPRAY_ACCESSORS

int WakeManager::_GetNextSprayIndex(ParticleSystem* const* systems, int count, double time,
                                    int start) const {
    for (int i = std::max(start, 0); i < count; ++i)
        if (systems[i] && time > systems[i]->GetExpirationTime()) return i;
    return count;
}

Vector3 WakeManager::_GetAdjustedPosition(const NewSprayRequest& request,
                                          const Camera* camera) const {
    const Vector3 up = camera ? camera->GetUpVector() : Vector3(0, 0, 1);
    const double elevation = ValidSprayType(static_cast<ESprayType>(request.sprayType))
                                 ? sprayParameters[request.sprayType].elevation
                                 : 0.0;
    return request.position - up * (request.particleSize * request.scale * 0.5) + up * elevation;
}

void WakeManager::_UpdateSprays(ParticleSystem* const* systems, int count, double time,
                                int& nextIndex, const Camera* camera, void* context) {
    if (!systems || count < 1) return;
    nextIndex = _GetNextSprayIndex(systems, count, time, 0);
    for (const NewSprayRequest& r : sprayQueue) {
        if (nextIndex >= count) break;
        ParticleSystem* system = systems[nextIndex];
        if (!system) break;
        const Vector3 position = _GetAdjustedPosition(r, camera);
        if (cullSprays && camera && camera->CullSphere(position, r.particleSize)) continue;
        const SprayParameters& family =
            GetSprayParameters(static_cast<ESprayType>(r.sprayType));
        const Vector3 up = camera ? camera->GetUpVector() : Vector3(0, 0, 1);
        const double size = r.particleSize * r.scale;
        system->Start(r.startTime, family.maxLifetime, r.directional ? r.direction : up,
                      static_cast<float>(family.directionVariation), static_cast<float>(r.velocity),
                      static_cast<float>(family.velocityVariation * r.velocity), position,
                      static_cast<float>(r.scale * r.positionVariation), static_cast<float>(size),
                      static_cast<float>(family.sizeVariation * size), context, camera);
        system->SetTransparency(r.transparency);
        nextIndex = _GetNextSprayIndex(systems, count, time, nextIndex + 1);
    }
}

void WakeManager::ClearSprayQueue() {
    sprayQueue.clear();
    staleSprays = 0;
}

// Requests are queued between frames and consumed by that frame's draw, which follows the
// frame's Update; emptying the queue at the end of Update would drop them before any draw
// saw them. So a request is dropped at the end of the first Update of a later frame (a
// different time): every camera of its own frame still sees it, and an ocean that never
// draws keeps at most about one frame of requests.
void WakeManager::DropStaleSprays(double time) {
    if (sprayFrameSeen && time != lastSprayFrameTime) {
        const size_t n = std::min(staleSprays, sprayQueue.size());
        sprayQueue.erase(sprayQueue.begin(), sprayQueue.begin() + static_cast<std::ptrdiff_t>(n));
    }
    staleSprays = sprayQueue.size();
    lastSprayFrameTime = time;
    sprayFrameSeen = true;
}

// ---- Per-frame update ---------------------------------------------------------------------

void WakeManager::AgeDisturbances(double time) {
    const double u = worldUnits;
    DeleteDisturbancesIf([time, u](WaterDisturbance* d) { return !d->Update(time, u); });
}

void WakeManager::SortMaster() { StableMergeSort(disturbances, sortScratch, MasterBefore); }

// For each segment, the creation distance of the next segment of the same generator
// further on in the (sorted) master list, or 0: one backward pass instead of a search per
// segment.
void WakeManager::FindNextSegmentDistances() {
    nextSegmentDistance.assign(disturbances.size(), 0.0);
    const WakeGenerator* laterGenerator = nullptr;
    double laterDistance = 0;
    for (size_t i = disturbances.size(); i-- > 0;) {
        const WaterDisturbance* d = disturbances[i];
        if (!IsSegment(d) || !d->generator) continue;
        nextSegmentDistance[i] = d->generator == laterGenerator ? laterDistance : 0.0;
        laterGenerator = d->generator;
        laterDistance = d->creationDistance;
    }
}

int WakeManager::ApplyLODs(const Camera* camera, int lod) {
    CamSpecificWaves& list = *visibleWaves->GetOrCreateFor(camera);
    list.RecycleVisibleWaves();

    const double zoom = environment ? environment->GetZoomFactor() : 1.0f;
    const double kelvinLimit = (maxKelvinWakeDistance * zoom) * (maxKelvinWakeDistance * zoom);
    const double circularLimit =
        (maxCircularWaveDistance * zoom) * (maxCircularWaveDistance * zoom);
    const double leewardLimit =
        (maxLeewardDampenerDistance * zoom) * (maxLeewardDampenerDistance * zoom);
    const bool copyAllCircular = environment && environment->GetRenderer() == SIMULATION_ONLY;
    const Vector3 eye = CameraPosition(camera);

    const WakeGenerator* previousGenerator = nullptr;
    bool firstOfGenerator = false;
    int step = lod;
    Vector3 lastKept;  // deliberately not reset when the generator changes
    double nextDistance = 0;
    int segments = 0;

    for (size_t i = 0; i < disturbances.size(); ++i) {
        const WaterDisturbance* d = disturbances[i];
        switch (d->GetType()) {
            case WaterDisturbance::PROP_WASH: {
                const WakeGenerator* g = d->generator;
                if (!g) break;
                const PropWashSegment* wash = static_cast<const PropWashSegment*>(d);
                if (g != previousGenerator) {
                    step = lod;
                    firstOfGenerator = true;
                }
                const int n = g->GetSegmentCounter();
                const int s = wash->segmentNumber;
                const bool keep = s == n - 1 || s == n - 2 || step == 0 || firstOfGenerator ||
                                  s % step == 0;
                if (keep) {
                    const Vector3 delta = lastKept - wash->position;
                    const Vector3 centre = wash->position + delta * 0.5;
                    const double radius = 0.5 * wash->width + 0.5 * delta.Length();
                    if (!camera->CullSphere(centre, radius)) {
                        PropWashSegment* copy = static_cast<PropWashSegment*>(list.AppendCopy(*wash));
                        if (!firstOfGenerator) copy->delta = delta;
                        if (nextDistance > 0) copy->creationDistance = nextDistance;
                        ++segments;
                    }
                    lastKept = wash->position;
                    nextDistance = nextSegmentDistance[i];
                }
                firstOfGenerator = false;
                previousGenerator = g;
                break;
            }
            case WaterDisturbance::KELVIN_WAKE:
                if (d->GetDistanceSquared(eye) < kelvinLimit) list.AppendCopy(*d);
                break;
            case WaterDisturbance::CIRCULAR_WAVE:
                if (copyAllCircular || d->GetDistanceSquared(eye) < circularLimit) {
                    list.AppendCopy(*d);
                }
                break;
            case WaterDisturbance::LEEWARD_DAMPENER:
                if (d->GetDistanceSquared(eye) < leewardLimit) list.AppendCopy(*d);
                break;
        }
    }

    SortVisible(list, eye);
    return segments;
}

void WakeManager::SortVisible(CamSpecificWaves& list, const Vector3& eye) {
    std::vector<WaterDisturbance*>& items = list.Entries();
    visibleEntries.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        WaterDisturbance* d = items[i];
        SortEntry& e = visibleEntries[i];
        e.disturbance = d;
        e.generator = d->generator;
        e.distance = d->GetDistanceSquared(eye);
        e.groupKey = d->generator ? (d->generator->GetPosition() - eye).SquaredLength() : e.distance;
        e.type = d->GetType();
        e.segmentNumber = e.type == WaterDisturbance::PROP_WASH ? SegmentNumber(d) : 0;
        e.amplitude = e.type == WaterDisturbance::CIRCULAR_WAVE
                          ? static_cast<const CircularWave*>(d)->amplitude
                          : 0.0;
    }
    StableMergeSort(visibleEntries, visibleScratch, VisibleBefore());
    for (size_t i = 0; i < items.size(); ++i) items[i] = visibleEntries[i].disturbance;
}

void WakeManager::Update(double time, const Camera* cameraIn) {
    AgeDisturbances(time);

    const Camera* camera = ResolveCamera(cameraIn);
    if (camera) {
        SortMaster();
        FindNextSegmentDistances();
        // Level 1 keeps every segment (each number is a multiple of 1), so escalating
        // through it would always stop at once, having gained nothing, and the limit would
        // never be met. The ten extra passes therefore start at level 2.
        int count = ApplyLODs(camera, 0);
        if (count > maxPropWashes) {
            for (int pass = 1; pass <= kExtraLodPasses; ++pass) {
                const int c = ApplyLODs(camera, pass + 1);
                if (c >= count || c <= maxPropWashes) break;
                count = c;
            }
        }
    }

    DropStaleSprays(time);
}

const CamSpecificWaves* WakeManager::GetVisibleWavesFor(const Camera* camera) {
    return visibleWaves->GetOrCreateFor(ResolveCamera(camera));
}

// ---- Height contribution --------------------------------------------------------------

float WakeManager::GetHeight(const Vector3& position, const ProjectedGrid* g, Vector3& normal,
                             const Camera* camera) const {
    if (!g) return 0;
    if (g->UsesDefaultBasis(camera))
        return GetCircularWaveHeight(position, g->GetDefaultInverseBasis(), normal);
    return GetCircularWaveHeight(position, g->GetInverseBasisMatrix(camera), normal);
}

float WakeManager::GetCircularWaveHeight(const Vector3& position, const Matrix3& inverseBasis,
                                         Vector3& normal) const {
    double sx = 0, sy = 0;
    float h = 0;
    for (const CircularWave* wave : circularWaves) {
        const Vector3 d = position - wave->position;
        const float rf = static_cast<float>(d.Length());
        const float lambda = static_cast<float>(wave->wavelength);
        if (!(lambda > 0) || !(rf > 0)) continue;
        const float delta = rf - static_cast<float>(wave->radius);
        if (!(std::fabs(delta) < 0.5f * lambda)) continue;
        const float s = std::sin(delta * 6.2831853f / lambda);
        const float c = std::sqrt(1.0f - s * s);
        const float a = static_cast<float>(wave->amplitude);
        h += c * a;
        const float k = -s * a / rf;
        sx += d.x * k;
        sy += d.y * k;
    }
    Vector3 n(-sx, -sy, 1.0);
    n.Normalize();
    normal = n * inverseBasis;
    return h;
}

} // namespace Zelmar
