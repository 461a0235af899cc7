#pragma once
/// @file RotorWash.h
/// The downwash of a hovering or slow-flying rotor on the water.

#include "MemAlloc.h"
#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

class Ocean;

/// The downwash of a rotor (a helicopter, a drone) where it meets the sea: expanding
/// circular waves at a jittered period, spray thrown outwards from a ring around the
/// footprint, and up to three additive decals that swell and fade in turn under the rotor.
/// Create it with its ocean and call Update every frame; it registers itself with the ocean
/// on the first Update. Delete it before or after the ocean: an ocean deleted first detaches
/// it and it then does nothing. Update, SetUseDecals and the destructor run on the
/// application's thread that drives the ocean; they take the ocean's lock while they change
/// its wake system.
class ZELMAR_API RotorWash : public MemObject {
public:
    /// A rotor of `rotorDiameter` world units (the circular waves' first radius, the
    /// decals' size and the height over which the downwash weakens by e) over `ocean` (not
    /// owned). A diameter that is not positive and finite is reported and replaced by 10
    /// metres. The wash settings are read from the loaded settings.
    RotorWash(Ocean* ocean, double rotorDiameter, bool sprayEnabled, bool useDecals);
    /// Removes the wash's decals and unregisters from the ocean. Circular waves already laid
    /// live out their time.
    ~RotorWash() override;
    RotorWash(const RotorWash&) = delete;
    RotorWash& operator=(const RotorWash&) = delete;

    /// The per-frame step: the rotor hub at `position` (world units) blows along `direction`
    /// (normalised here) at `velocity` world units per second; `time` in seconds. Nothing
    /// happens while no water lies along the downwash.
    void Update(const Vector3& position, const Vector3& direction, double velocity,
                double time);

    /// Lays decals (true) or not; switching removes the decals laid so far.
    void setUseDecals(bool useDecals);
    /// Whether the wash lays decals.
    bool GetUseDecals() const { return useDecals; }

    /// Where the downwash met the water at the last Update (world units).
    const Vector3& GetWashCenter() const { return washCenter; }
    /// Speed of the wash at the water at the last Update, world units per second.
    double GetWashVelocity() const { return washVelocity; }
    /// Circular waves this wash laid that are still on the water (0 without an ocean).
    /// Takes the ocean's lock.
    int GetCircularWaveCount() const;
    /// The rotor diameter in use, world units.
    double GetRotorDiameter() const { return rotorDiameter; }
    /// The decal of ring slot 0, 1 or 2 (an ocean decal handle), or null.
    void* GetDecal(int slot) const { return slot >= 0 && slot < 3 ? decals[slot] : nullptr; }

    /// For the ocean: its quality changed, which rebuilt its decals and wake system.
    void OceanQualityChanged();
    /// For the ocean: it is being deleted; forget it (its decals go with it).
    void OceanDestroyed();

private:
    void UpdateDecals(double time, const Vector3& center, double g);
    void ClearDecals();
    void Spray(const Vector3& position, const Vector3& d, double time);

    Vector3 washCenter;
    double washVelocity = 0;
    double rotorDiameter;
    Ocean* ocean;
    double lastWaveTime = 0, lastSprayTime = 0;
    double wavePeriod = 2.0;
    double sprayPeriod = 1.0;
    double washRadius;
    double windScale = 2.0;
    double maxVelocity = 10;
    double sprayParticleSize = 10;
    double waveDecay = 10.0 / 9.0;
    double decalIntensity = 2.0;
    float sprayTransparency = 0.2f;
    bool sprayEnabled;
    void* decals[3] = {nullptr, nullptr, nullptr};
    float decalPeriod = 3.0f;
    double decalStartTimes[3] = {0, 0, 0};
    int currentDecal = 0;
    float decalMinScale = 1.0f, decalMaxScale = 5.0f;
    double waveJitter = 0;
    double phaseRandomness = 0.5;
    bool useDecals;
    bool registered = false;
    Vector3 lastDecalPosition;
    double lastDecalTime = 0;
    double decalSpeedLimit = 10;
    double speedHistory[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int historyIndex = 0;
};

} // namespace Zelmar
