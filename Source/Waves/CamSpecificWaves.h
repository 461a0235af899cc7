#pragma once
// Per-camera lists of visible water disturbances. Each entry is a copy made for that
// camera and owned by its list; the wake manager's own disturbances are never in it.

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "Core/ProcessMutex.h"

namespace Zelmar {

class Camera;
class TidalStreamWake;
class WakeGenerator;
class WaterDisturbance;

class CamSpecificWaves {
public:
    using const_iterator = std::vector<WaterDisturbance*>::const_iterator;

    CamSpecificWaves() = default;
    /// Deletes every copy, listed or spare.
    ~CamSpecificWaves();
    CamSpecificWaves(const CamSpecificWaves&) = delete;
    CamSpecificWaves& operator=(const CamSpecificWaves&) = delete;

    /// Deletes every listed copy and empties the list.
    void DeleteVisibleWaves();

    const_iterator begin() const { return waves.begin(); }
    const_iterator end() const { return waves.end(); }
    size_t size() const { return waves.size(); }
    bool empty() const { return waves.empty(); }

    // Used by the wake manager while it rebuilds the list.

    /// Empties the list but keeps the copies' storage for the next AppendCopy, so that a
    /// list rebuilt every frame allocates nothing once it has reached its size.
    void RecycleVisibleWaves();
    /// Appends a copy of d (same kind) and returns it; owned by the list.
    WaterDisturbance* AppendCopy(const WaterDisturbance& d);
    /// Drops every copy owned by the generator or the tidal stream (null matches none).
    void RemoveCopiesOf(const WakeGenerator* generator, const TidalStreamWake* tidalStream);
    /// The list itself, for reordering in place (entries stay owned by the list).
    std::vector<WaterDisturbance*>& Entries() { return waves; }

private:
    void Recycle(WaterDisturbance* d);

    std::vector<WaterDisturbance*> waves;
    // Unused copies by kind (the type code), reused by AppendCopy.
    std::vector<WaterDisturbance*> spare[4];
};

/// One CamSpecificWaves per camera, created on first request and dropped when the camera
/// is destroyed. The mutex guards the map only; callers use a returned list without it.
class CamSpecificWavesProvider {
public:
    CamSpecificWavesProvider() = default;
    /// DeleteAllEntries.
    ~CamSpecificWavesProvider();
    CamSpecificWavesProvider(const CamSpecificWavesProvider&) = delete;
    CamSpecificWavesProvider& operator=(const CamSpecificWavesProvider&) = delete;

    /// The camera's list, created (and the camera's destruction subscribed to) on first
    /// use. Never null.
    CamSpecificWaves* GetOrCreateFor(const Camera* camera);
    /// Camera destruction listener: deletes the camera's list and its copies.
    void slot_CameraDeleted(const Camera* camera);
    /// Deletes every list and unsubscribes from every camera.
    void DeleteAllEntries();
    /// RemoveCopiesOf on every camera's list.
    void RemoveCopiesOf(const WakeGenerator* generator, const TidalStreamWake* tidalStream);
    size_t GetNumEntries() const;

private:
    std::map<const Camera*, std::unique_ptr<CamSpecificWaves>> entries;
    mutable ProcessMutex mutex;
};

} // namespace Zelmar
