#pragma once
/// @file TidalStreamWake.h
/// The wake of a fixed object standing in a current.

#include "MemAlloc.h"
#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

class Ocean;

/// The wake of a fixed object (a buoy, a pile) in a current: one Kelvin wake that follows
/// the object as if it moved against the current, its amplitude and direction wandering by
/// smooth noise, and one additive decal whose texture scrolls with the current. Create it
/// with its ocean and call Update every frame; it registers itself on the first Update.
/// Delete it before or after the ocean: an ocean deleted first detaches it. Update and the
/// destructor run on the application's thread that drives the ocean.
class ZELMAR_API TidalStreamWake : public MemObject {
public:
    /// A wake `length` world units long (the wave's offset, the decal's size, the texture's
    /// scroll scale) behind an object of `draft` (the wave amplitude grows with its square
    /// root), amplitude capped at `maxAmplitude` when that is positive, its reference point
    /// `offset` world units upstream of the position given to Update. A length that is not
    /// positive and finite is reported and replaced by 100 metres.
    TidalStreamWake(Ocean* ocean, double length, double draft, double maxAmplitude,
                    double offset, bool useDecals, bool explicitWave);
    /// Removes the decal and the wave and unregisters from the ocean.
    ~TidalStreamWake() override;
    TidalStreamWake(const TidalStreamWake&) = delete;
    TidalStreamWake& operator=(const TidalStreamWake&) = delete;

    /// The per-frame step: the object at `position` (world units) in a current flowing
    /// along `direction` (normalised here) at `speed` world units per second; `time` in
    /// seconds.
    void Update(const Vector3& position, const Vector3& direction, double speed, double time);

    /// One-dimensional value noise in [−1, 1], smooth in x; the same x gives the same value.
    float CoherentNoise(float x) const;

    /// The wake's amplitude at the last Update, world units.
    double GetAmplitude() const { return amplitude; }
    /// The decal (an ocean decal handle), or null.
    void* GetDecal() const { return decal; }

    /// For the ocean: its quality changed, which rebuilt its decals and wake system; the
    /// next Update lays them again. The registration with the ocean stays.
    void OceanQualityChanged();
    /// For the ocean: it is being deleted; forget it (its decal goes with it).
    void OceanDestroyed();
    /// For the wake system: whether its Kelvin wake exists.
    bool IsRegisteredWithManager() const { return registeredWithManager; }
    /// For the wake system: it deleted (false) or made (true) the Kelvin wake.
    void SetRegisteredWithManager(bool registered) { registeredWithManager = registered; }

private:
    void UpdateDecals(double time, const Vector3& reference, double intensity, const Vector3& c,
                      double speed);

    Ocean* ocean;
    double draft;
    double maxAmplitude;
    double length;
    bool registeredWithOcean = false;
    bool registeredWithManager = false;
    double amplitudeVariance = 0;
    double directionVariance = 0;
    double amplitudeSpeed = 5.0;
    double directionSpeed = 0.5;
    double offset;
    bool useDecals;
    bool explicitWave;
    float noiseTable[256] = {};
    void* decal = nullptr;
    float animationScale = 0.5f;
    double amplitude = 0;
};

} // namespace Zelmar
