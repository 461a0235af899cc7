#pragma once
// The four kinds of water disturbance a wake manager keeps: Kelvin wakes, expanding
// circular waves, propeller-wash segments and leeward dampeners. Small records with one
// ageing rule each; the wake manager creates, ages and deletes them, and copies them by
// value into per-camera lists.
//
// Positions and lengths are in world units, times in the application's seconds. Tuning
// values from the settings are class-wide: every construction reads its keys again, so a
// changed setting reaches the next disturbance created. Nothing here is locked; the wake
// manager's owner serialises all calls.

#include <cstdint>

#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class WakeGenerator;
class RotorWash;
class TidalStreamWake;

class WaterDisturbance : public MemObject {
public:
    enum Type : uint32_t {
        KELVIN_WAKE = 0,
        CIRCULAR_WAVE = 1,
        PROP_WASH = 2,
        LEEWARD_DAMPENER = 3,
    };

    ~WaterDisturbance() override = default;

    /// Ages the disturbance to `time` (seconds); worldUnits is metres per world unit.
    /// Returns false when it has died and should be deleted.
    virtual bool Update(double time, double worldUnits) = 0;
    /// How far the owning generator has moved since this disturbance was laid down
    /// (world units); 0 without a generator.
    virtual double GetDistanceFromGenerator() const;

    /// Squared distance from the disturbance's position to p.
    double GetDistanceSquared(const Vector3& p) const { return (position - p).SquaredLength(); }
    uint32_t GetType() const { return type; }

    /// Where the disturbance is; for a leeward dampener the middle of the hull.
    Vector3 position;
    /// The generator's distance travelled when this was created; 0 without a generator.
    double creationDistance = 0;
    /// Owner, not owned; null for rotor-wash and tidal-stream waves.
    const WakeGenerator* generator = nullptr;
    /// Owner of a tidal stream's explicit Kelvin wake, not owned; null otherwise.
    const TidalStreamWake* tidalStream = nullptr;

protected:
    explicit WaterDisturbance(Type t) : type(t) {}
    WaterDisturbance(const WaterDisturbance&) = default;
    WaterDisturbance& operator=(const WaterDisturbance&) = default;

private:
    uint32_t type;
};

/// One wave of the V-shaped pattern behind a ship, or (explicit) the single wake that
/// follows a hull or a tidal stream and never ages.
class KelvinWake : public WaterDisturbance {
public:
    /// Reads the Kelvin settings; amplitude, speed, decay and birth time are the creator's.
    KelvinWake();
    KelvinWake(const KelvinWake&) = default;
    KelvinWake& operator=(const KelvinWake&) = default;

    bool Update(double time, double worldUnits) override;

    double amplitude = 0;
    /// Wave speed parameter: the generator's speed ÷ 2.8286.
    double speed = 0;
    double decay = 0;
    double birthTime = 0;
    bool isExplicit = false;
    /// For an explicit wake, the reference point the wake is drawn from.
    Vector3 origin;
    float foamScale = 1.0f;
    float hullWakeWidthScale = 0;
    float hullWakeLengthScale = 0;

    static double minAmplitude;
    static double maxAmplitude;
    static double wakeScale;
    static double gravity;
    static double wakeFadeInTime;
};

/// An expanding ring, laid by rotor wash.
class CircularWave : public WaterDisturbance {
public:
    /// Reads the circular-wave settings; every field is the creator's to set.
    CircularWave();
    CircularWave(const CircularWave&) = default;
    CircularWave& operator=(const CircularWave&) = default;

    bool Update(double time, double worldUnits) override;

    double amplitude = 0;
    /// Radial expansion speed, world units per second.
    double speed = 0;
    double wavelength = 0;
    double birthTime = 0;
    double radius = 0;
    double initialRadius = 0;
    double decay = 0;
    /// The rotor wash that laid it, or null; only compared, never followed.
    const RotorWash* rotorWash = nullptr;

    static double minAmplitude;
    static double maxAmplitude;
    static double wakeScale;
    static double wakeFadeInTime;
};

/// One piece of the foamy propeller trail, reaching from `position` back along `delta`.
class PropWashSegment : public WaterDisturbance {
public:
    /// washLength: trail length after which the segment dies; fadeTime: seconds over
    /// which an end fades out; drift: the environment's current at creation.
    PropWashSegment(double washLength, double fadeTime, const Vector3& driftDirection,
                    double driftSpeed);
    PropWashSegment(const PropWashSegment&) = default;
    PropWashSegment& operator=(const PropWashSegment&) = default;

    bool Update(double time, double worldUnits) override;
    double GetDistanceFromGenerator() const override;

    /// From this segment's position to its far (older) end.
    Vector3 delta;
    double length = 0;
    double beam = 0;
    double width = 0;
    double washLength = 0;
    double fadeTime = 0;
    double startTime = 0;
    double endTime = 0;
    double lastUpdateTime = 0;
    double alphaStart = 0;
    double alphaEnd = 0;
    int segmentNumber = 0;
    Vector3 driftDirection;
    double driftSpeed = 0;

    static double washScale;
    static double propWaveHeightFade;
};

/// A calm patch alongside a moving hull; lives until its generator is removed.
class LeewardDampener : public WaterDisturbance {
public:
    LeewardDampener();
    LeewardDampener(const LeewardDampener&) = default;
    LeewardDampener& operator=(const LeewardDampener&) = default;

    bool Update(double time, double worldUnits) override;

    /// Stores the hull ends, puts the position at their middle and sets the strength from
    /// the speed: 1 at rest, 0 at or above scaledMaxVelocity, linear between; 1 when
    /// scaledMaxVelocity is not positive.
    void SetHull(const Vector3& bow, const Vector3& stern, double velocity,
                 float scaledMaxVelocity);

    /// The dampening speed limit in world units per second, from the settings.
    static float ReadScaledMaxVelocity(double worldUnits);

    Vector3 bowPosition;
    Vector3 sternPosition;
    /// Velocity dampening factor 0..1; 0 until the first SetHull.
    float strength = 0;

    static float maxLeewardDampeningVelocity;
};

/// A new object of the same kind holding a copy of `d`; the caller owns it.
WaterDisturbance* CopyDisturbance(const WaterDisturbance& d);

} // namespace Zelmar
