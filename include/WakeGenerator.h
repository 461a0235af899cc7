#pragma once
// Ship wake generators. A WakeGenerator stands for one moving ship: the application updates
// it every frame with the ship's position, heading, speed and the time, and it decides from
// the distances travelled and the times elapsed when to lay Kelvin wakes at the stern,
// propeller-wash segments behind the propeller, where the hull's own wake and its leeward
// dampener sit, and when to throw bow and wake spray. The disturbances themselves belong to
// the ocean's wake system; the generator only tells it what to add and move.

#include <vector>

#include "MemAlloc.h"
#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

class Environment;
class Ocean;
class WakeManager; // internal

/// One bow spray source, in the ship's local frame relative to the spray origin.
struct SBowSprayEmitter {
    SBowSprayEmitter() = default;
    /// An emitter of `sprays` per emission at (right, forward, up) world units, with the
    /// given speed and size scales.
    SBowSprayEmitter(int sprays, float right, float forward, float up, double speedScale,
                     double sizeScale)
        : count(sprays), rightOffset(right), forwardOffset(forward), upOffset(up),
          velocityScale(speedScale), scale(sizeScale) {}

    /// Sprays per emission.
    int count = 50;
    /// @{
    /// Offsets in world units along the local right, heading and up vectors.
    float rightOffset = 0;
    float forwardOffset = 0;
    float upOffset = 0;
    /// @}
    /// Multiplies the ship's speed for the spray's initial speed.
    double velocityScale = 1;
    /// Size of the spray relative to its family's particle size.
    double scale = 1;
};

/// Describes a hull and its wake. Lengths and offsets are in world units along the ship's
/// heading, positive ahead of the position given to WakeGenerator::Update. Copied by the
/// generator.
struct ZELMAR_API WakeGeneratorParameters {
    /// The defaults below; the seven values documented as settings are read from the
    /// loaded settings (so build this after Environment::Initialize).
    WakeGeneratorParameters();

    /// Emit bow and wake spray.
    bool sprays = false;
    /// Position to bow: the bow end of the leeward dampener and the spray origin.
    double bowOffset = 50;
    /// Bow spray sources; one default emitter to start with.
    std::vector<SBowSprayEmitter> bowSprayEmitters;
    /// Keep a Kelvin wake attached to the hull.
    bool hullWake = true;
    /// Reference point of that wake.
    double hullWakeOffset = 50;
    /// Scales the hull wake's amplitude.
    double hullWakeAmplitudeScale = 1.0;
    /// Cap of the hull wake's amplitude; ≤ 0 means no cap.
    double hullWakeMaxAmplitude = -1;
    /// Shortest hull wake; when > 0 also the position variation of bow spray.
    double hullWakeMinLength = 0;
    /// Lay Kelvin wakes at the stern.
    bool kelvinWakes = true;
    /// Position to stern.
    double sternOffset = -50;
    /// @{
    /// Hull length, beam (width) and draft.
    double length = 100;
    double beam = 20;
    double draft = 5;
    /// @}
    /// Lay propeller-wash segments.
    bool propWash = true;
    /// Position to propeller.
    double propellerOffset = 0;
    /// Wash width = beam × this. Setting "prop-wash-default-width-multiplier".
    double propWashWidthMultiplier = 1.5;
    /// Seconds over which a wash segment fades. Setting "prop-wash-default-fade-time".
    double propWashFadeTime = 1000;
    /// Wake sprays per emission, thrown at a random distance in [wakeSprayStart,
    /// wakeSprayEnd] along the heading, on a random side of the hull.
    int numWakeSprays = 0;
    double wakeSprayStart = 40;  ///< Ahead-most distance of wake spray along the heading.
    double wakeSprayEnd = -50;   ///< Aft-most distance of wake spray along the heading.
    /// Multiplies the ship's speed for the wake spray's initial speed.
    double wakeSprayVelocityScale = 0.5;
    double wakeSprayScale = 1.0;  ///< Wake spray size relative to its particle size.
    /// Height of wake spray along the local up vector.
    double wakeSprayHeight = 0;
    /// Scales the hull wake's length. Setting "bow-wake-size-multiplier".
    double bowWakeSizeMultiplier = 1.0;
    /// Scales the spacing of stern Kelvin wakes. Setting "stern-wake-size-multiplier".
    double sternWakeSizeMultiplier = 1.0;
    /// Passed to the shader with each Kelvin wake. Settings "hull-wake-width-scale" and
    /// "hull-wake-length-scale".
    /// @{
    float hullWakeWidthScale = 0;
    float hullWakeLengthScale = 0;
    /// @}
    /// Speeds (world units per second) of full and of no Kelvin-wake foam. Settings
    /// "ship-speed-max-foam" and "ship-speed-min-foam".
    /// @{
    float shipSpeedMaxFoam = 15;
    float shipSpeedMinFoam = 8;
    /// @}
};

/// One moving ship. Create it with the ocean it sails on and call Update every frame; the
/// generator registers itself with the ocean and its wake system on the first Update.
/// Delete it before or after the ocean: an ocean deleted first detaches it, and it then
/// does nothing. Update, ClearWakes and the destructor run on the application's thread;
/// they take the ocean's lock (when "thread-safe" is on) while they change the wake
/// system, so other threads may query heights meanwhile. Do not call them while holding
/// Ocean::Lock.
class ZELMAR_API WakeGenerator : public MemObject {
public:
    /// A generator for a ship on `ocean` (not owned), with its own copy of `parameters`.
    /// A null ocean is reported and gives a generator that does nothing.
    WakeGenerator(Ocean* ocean, const WakeGeneratorParameters& parameters);
    /// Unregisters from the ocean and removes this ship's disturbances.
    ~WakeGenerator() override;
    WakeGenerator(const WakeGenerator&) = delete;
    WakeGenerator& operator=(const WakeGenerator&) = delete;

    /// The per-frame step: the ship is at `position` (world units), heading along
    /// `direction` (normalised here) at `velocity` world units per second, at `time`
    /// seconds. suppressPropWash keeps the current wash segment as it is and starts none.
    void Update(const Vector3& position, const Vector3& direction, double velocity,
                double time, bool suppressPropWash = false);

    /// Replaces the parameters (the hull speed keeps its value from construction).
    void SetParameters(const WakeGeneratorParameters& parameters);
    /// The parameters in use.
    const WakeGeneratorParameters& GetParameters() const { return parameters; }

    /// Removes every disturbance of this ship from the wake system; the next Update lays a
    /// new hull wake and dampener, and segment numbers carry on.
    void ClearWakes();

    // ---- State read by the wake system ------------------------------------------------

    /// The ocean; null when constructed without one or after the ocean was deleted.
    Ocean* GetOcean() const { return ocean; }
    /// The ocean's environment; null without an ocean or environment.
    const Environment* GetEnvironment() const;
    /// Ship position at the last Update, world units.
    const Vector3& GetPosition() const { return position; }
    /// position + heading × sternOffset, at the last Update.
    const Vector3& GetSternPosition() const { return sternPosition; }
    /// position + heading × propellerOffset, at the last Update.
    const Vector3& GetPropellerPosition() const { return propellerPosition; }
    /// Speed given to the last Update, world units per second.
    double GetVelocity() const { return velocity; }
    /// Path length summed over the Updates, world units.
    double GetDistanceTravelled() const { return distanceTravelled; }
    /// Ship position when the last stern Kelvin wake was laid; the origin before the first.
    const Vector3& GetLastKelvinPosition() const { return lastKelvinPosition; }
    /// Number the next propeller-wash segment gets (segments are numbered from 0).
    int GetSegmentCounter() const { return segmentCounter; }
    /// Number of the segment being stretched; −1 before the first.
    int GetCurrentSegment() const { return currentSegment; }
    /// Speed (world units per second) at which the hull wake reaches the hull length.
    double GetHullSpeed() const { return hullSpeed; }
    /// True once the first Update registered the ship with its ocean.
    bool IsRegisteredWithOcean() const { return registeredWithOcean; }
    /// True while the ocean's wake system knows the ship.
    bool IsRegisteredWithWakeManager() const { return registeredWithWakeManager; }
    /// Generators currently registered with an ocean, in the whole process. Thread-safe.
    static int GetNumRegisteredGenerators();

    // ---- For the library's own parts --------------------------------------------------

    /// The wake system forgot this ship (it is being destroyed or rebuilt).
    void SetRegisteredWithWakeManager(bool registered) { registeredWithWakeManager = registered; }
    /// The ocean is being deleted: forget it and stop.
    void OceanDestroyed();

protected:
    /// A generator with no ocean that keeps `parameters` and reports nothing: for test
    /// doubles of the wake system, which place it with the setters below.
    explicit WakeGenerator(const WakeGeneratorParameters& parameters);
    /// Places the test double as an Update would have.
    void SetState(const Vector3& position, const Vector3& sternPosition, double velocity,
                  double distanceTravelled);
    /// Sets the number the next wash segment gets.
    void SetSegmentCounter(int counter) { segmentCounter = counter; }
    /// The environment reported while there is no ocean.
    void SetEnvironment(const Environment* environment) { detachedEnvironment = environment; }

private:
    void ReadSettings(double worldUnits);
    bool PassesCameraGate(const Vector3& at) const;
    bool CameraWithin(const Vector3& at, double distanceSquared) const;
    void EmitSpray(WakeManager& manager, const Vector3& heading, double time);

    Ocean* ocean = nullptr;
    WakeGeneratorParameters parameters;
    Vector3 position;
    Vector3 previousPosition;
    Vector3 sternPosition;
    Vector3 propellerPosition;
    Vector3 segmentStart;
    Vector3 previousSegmentStart;
    Vector3 lastKelvinPosition;
    double velocity = 0;
    double distanceTravelled = 0;
    double lastSprayTime = 0;
    double hullSpeed = 0;
    double sprayCullDistance = 1000;
    double minSegmentLength = 10;
    double waveDecay = 0.3333333333333333;
    double sprayPositionVariation = 2;
    double curveFactor = 2;
    double gravity = 9.81;
    double maxCameraDistanceSquared = 0;
    int distanceThreshold = 0;
    bool firstSegment = true;
    bool registeredWithOcean = false;
    bool registeredWithWakeManager = false;
    int segmentCounter = 0;
    int currentSegment = -1;
    const Environment* detachedEnvironment = nullptr;
};

} // namespace Zelmar
