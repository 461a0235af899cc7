// Per-camera visible-disturbance lists and their provider.

#include "Waves/CamSpecificWaves.h"

#include "Camera.h"
#include "Wakes/WaterDisturbance.h"

namespace Zelmar {

namespace {

// Copies src into dst, both of the same kind, keeping dst's storage.
void AssignSameKind(WaterDisturbance& dst, const WaterDisturbance& src) {
    switch (src.GetType()) {
        case WaterDisturbance::KELVIN_WAKE:
            static_cast<KelvinWake&>(dst) = static_cast<const KelvinWake&>(src);
            break;
        case WaterDisturbance::CIRCULAR_WAVE:
            static_cast<CircularWave&>(dst) = static_cast<const CircularWave&>(src);
            break;
        case WaterDisturbance::PROP_WASH:
            static_cast<PropWashSegment&>(dst) = static_cast<const PropWashSegment&>(src);
            break;
        case WaterDisturbance::LEEWARD_DAMPENER:
            static_cast<LeewardDampener&>(dst) = static_cast<const LeewardDampener&>(src);
            break;
    }
}

const size_t kKinds = 4;

} // namespace

CamSpecificWaves::~CamSpecificWaves() {
    DeleteVisibleWaves();
    for (auto& pool : spare) {
        for (WaterDisturbance* d : pool) delete d;
        pool.clear();
    }
}

void CamSpecificWaves::DeleteVisibleWaves() {
    for (WaterDisturbance* d : waves) delete d;
    waves.clear();
}

void CamSpecificWaves::Recycle(WaterDisturbance* d) {
    const uint32_t t = d->GetType();
    if (t < kKinds) {
        spare[t].push_back(d);
    } else {
        delete d;
    }
}

void CamSpecificWaves::RecycleVisibleWaves() {
    for (WaterDisturbance* d : waves) Recycle(d);
    waves.clear();
}

WaterDisturbance* CamSpecificWaves::AppendCopy(const WaterDisturbance& d) {
    const uint32_t t = d.GetType();
    WaterDisturbance* copy = nullptr;
    if (t < kKinds && !spare[t].empty()) {
        copy = spare[t].back();
        spare[t].pop_back();
        AssignSameKind(*copy, d);
    } else {
        copy = CopyDisturbance(d);
        if (!copy) return nullptr;
    }
    waves.push_back(copy);
    return copy;
}

void CamSpecificWaves::RemoveCopiesOf(const WakeGenerator* generator,
                                      const TidalStreamWake* tidalStream) {
    size_t kept = 0;
    for (WaterDisturbance* d : waves) {
        const bool owned = (generator && d->generator == generator) ||
                           (tidalStream && d->tidalStream == tidalStream);
        if (owned) {
            Recycle(d);
        } else {
            waves[kept++] = d;
        }
    }
    waves.resize(kept);
}

// ---- Provider -------------------------------------------------------------------------

CamSpecificWavesProvider::~CamSpecificWavesProvider() { DeleteAllEntries(); }

CamSpecificWaves* CamSpecificWavesProvider::GetOrCreateFor(const Camera* camera) {
    mutex.Lock();
    auto it = entries.find(camera);
    if (it == entries.end()) {
        it = entries.emplace(camera, std::make_unique<CamSpecificWaves>()).first;
        // Cameras are the environment's; subscribing changes only their listener set.
        if (camera) {
            const_cast<Camera*>(camera)->AddDestroyListener(
                CameraDestroyListener(this, &CamSpecificWavesProvider::slot_CameraDeleted));
        }
    }
    CamSpecificWaves* list = it->second.get();
    mutex.Unlock();
    return list;
}

void CamSpecificWavesProvider::slot_CameraDeleted(const Camera* camera) {
    mutex.Lock();
    entries.erase(camera);
    mutex.Unlock();
}

void CamSpecificWavesProvider::DeleteAllEntries() {
    mutex.Lock();
    for (auto& entry : entries) {
        if (entry.first) {
            const_cast<Camera*>(entry.first)
                ->RemoveDestroyListener(
                    CameraDestroyListener(this, &CamSpecificWavesProvider::slot_CameraDeleted));
        }
    }
    entries.clear();
    mutex.Unlock();
}

void CamSpecificWavesProvider::RemoveCopiesOf(const WakeGenerator* generator,
                                              const TidalStreamWake* tidalStream) {
    mutex.Lock();
    for (auto& entry : entries) entry.second->RemoveCopiesOf(generator, tidalStream);
    mutex.Unlock();
}

size_t CamSpecificWavesProvider::GetNumEntries() const {
    mutex.Lock();
    const size_t n = entries.size();
    mutex.Unlock();
    return n;
}

} // namespace Zelmar
