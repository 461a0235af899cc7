#pragma once
// The state of ships and tidal streams that the wake system reads. A ship's own update
// logic (when to lay wakes and wash, spray emission) lives with the full generator; this
// header holds only the values the disturbances and the wake manager look at, with plain
// accessors, so the wake system can be built and exercised on its own.

#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Environment;

/// Hull values the wake system reads from a generator's parameters.
struct WakeGeneratorParameters {
    /// Passed to the shader with each Kelvin wake.
    float hullWakeWidthScale = 0;
    float hullWakeLengthScale = 0;
    /// Speeds (world units per second) of full and of zero Kelvin-wake foam.
    float shipSpeedMaxFoam = 15;
    float shipSpeedMinFoam = 8;
};

/// One moving ship, as the wake system sees it.
class WakeGenerator : public MemObject {
public:
    WakeGenerator() = default;
    explicit WakeGenerator(const WakeGeneratorParameters& p) : parameters(p) {}

    const WakeGeneratorParameters& GetParameters() const { return parameters; }
    void SetParameters(const WakeGeneratorParameters& p) { parameters = p; }

    /// Ship position at the last update, world units.
    const Vector3& GetPosition() const { return position; }
    /// position + heading × stern offset.
    const Vector3& GetSternPosition() const { return sternPosition; }
    /// Speed given to the last update, world units per second.
    double GetVelocity() const { return velocity; }
    /// Path length summed over updates, world units.
    double GetDistanceTravelled() const { return distanceTravelled; }
    /// Number of the next propeller-wash segment.
    int GetSegmentCounter() const { return segmentCounter; }
    /// The environment of the ship's ocean; null without one.
    const Environment* GetEnvironment() const { return environment; }

    bool IsRegisteredWithWakeManager() const { return registeredWithWakeManager; }
    void SetRegisteredWithWakeManager(bool r) { registeredWithWakeManager = r; }

    /// The state an update leaves behind.
    void SetState(const Vector3& pos, const Vector3& stern, double speed, double travelled) {
        position = pos;
        sternPosition = stern;
        velocity = speed;
        distanceTravelled = travelled;
    }
    void SetSegmentCounter(int n) { segmentCounter = n; }
    void SetEnvironment(const Environment* env) { environment = env; }

private:
    WakeGeneratorParameters parameters;
    Vector3 position;
    Vector3 sternPosition;
    double velocity = 0;
    double distanceTravelled = 0;
    int segmentCounter = 0;
    const Environment* environment = nullptr;
    bool registeredWithWakeManager = false;
};

/// The wake of a fixed object in a current, as the wake system sees it.
class TidalStreamWake : public MemObject {
public:
    bool IsRegisteredWithManager() const { return registeredWithManager; }
    void SetRegisteredWithManager(bool r) { registeredWithManager = r; }

private:
    bool registeredWithManager = false;
};

} // namespace Zelmar
