// Ship wake generator: turns a ship's stream of positions into Kelvin wakes, propeller-wash
// segments, a hull wake with its leeward dampener, and spray requests in the ocean's wake
// manager.

#include "WakeGenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Utils.h"
#include "Wakes/OceanLock.h"
#include "Wakes/WakeManager.h"

namespace Zelmar {

namespace {

// Updated from any thread that creates, updates or deletes a generator.
std::atomic<int> registeredGenerators{0};

constexpr double kTwoPi = 6.2831853;
constexpr double kHalfPi = 1.5707963267948966;
// km/h to m/s.
constexpr double kKmhToMs = 0.2777777777777778;

Vector3 Normalized(Vector3 v) {
    v.Normalize();
    return v;
}

Vector3 CameraPosition(const Camera& camera) {
    const double* p = camera.GetCameraPosition();
    return Vector3(p[0], p[1], p[2]);
}

} // namespace

// ---- Parameters -------------------------------------------------------------------------

WakeGeneratorParameters::WakeGeneratorParameters() {
    Configuration::GetDoubleValue("prop-wash-default-width-multiplier", propWashWidthMultiplier);
    Configuration::GetDoubleValue("prop-wash-default-fade-time", propWashFadeTime);
    Configuration::GetDoubleValue("bow-wake-size-multiplier", bowWakeSizeMultiplier);
    Configuration::GetDoubleValue("stern-wake-size-multiplier", sternWakeSizeMultiplier);
    Configuration::GetFloatValue("hull-wake-width-scale", hullWakeWidthScale);
    Configuration::GetFloatValue("hull-wake-length-scale", hullWakeLengthScale);
    Configuration::GetFloatValue("ship-speed-max-foam", shipSpeedMaxFoam);
    Configuration::GetFloatValue("ship-speed-min-foam", shipSpeedMinFoam);
    bowSprayEmitters.push_back(SBowSprayEmitter());
}

// ---- Lifetime ---------------------------------------------------------------------------

WakeGenerator::WakeGenerator(Ocean* o, const WakeGeneratorParameters& p) : ocean(o) {
    if (!ocean) {
        Utils::DebugMsg("Null Ocean object passed into WakeGenerator!");
        return;
    }
    parameters = p;
    const Environment* env = ocean->GetEnvironment();
    const double u = env ? env->GetWorldUnits() : 1.0;
    // A hull of no length has no hull speed; Update then never lengthens the hull wake.
    const double metres = parameters.length * u;
    hullSpeed = metres > 0 ? 5.0 * std::sqrt(metres) * kKmhToMs / u : 0.0;
    ReadSettings(u);
    // Listed with the ocean from the start (the registered mark and the process-wide
    // count still wait for the first Update), so that an ocean deleted before that
    // Update can still detach us instead of leaving a dangling pointer behind.
    ocean->RegisterWakeGenerator(this);
}

WakeGenerator::WakeGenerator(const WakeGeneratorParameters& p) : parameters(p) {}

WakeGenerator::~WakeGenerator() {
    if (ocean) ocean->UnregisterWakeGenerator(this);
    if (registeredWithOcean) {
        registeredWithOcean = false;
        --registeredGenerators;
    }
    ClearWakes();
}

void WakeGenerator::ReadSettings(double u) {
    Configuration::GetDoubleValue("wake-spray-cull-distance", sprayCullDistance);
    sprayCullDistance /= u;
    Configuration::GetDoubleValue("min-prop-wash-segment-length", minSegmentLength);
    minSegmentLength /= u;
    Configuration::GetDoubleValue("wake-wave-decay", waveDecay);
    Configuration::GetDoubleValue("wake-spray-position-variation", sprayPositionVariation);
    sprayPositionVariation /= u;
    Configuration::GetDoubleValue("wake-wave-curve-generation-factor", curveFactor);
    Configuration::GetDoubleInRange("wave-gravity-force", gravity, kMinWaveGravity,
                                    kMaxWaveGravity);
    gravity /= u;
    double maxCameraDistance = 0;
    Configuration::GetDoubleValue("max-wake-generator-distance", maxCameraDistance);
    maxCameraDistance /= u;
    maxCameraDistanceSquared = maxCameraDistance * maxCameraDistance;
    Configuration::GetIntInRange("wake-generator-distance-threshold", distanceThreshold, 0,
                                 1000000);
}

void WakeGenerator::OceanDestroyed() {
    ocean = nullptr;
    registeredWithWakeManager = false;
    if (registeredWithOcean) {
        registeredWithOcean = false;
        --registeredGenerators;
    }
}

int WakeGenerator::GetNumRegisteredGenerators() { return registeredGenerators.load(); }

const Environment* WakeGenerator::GetEnvironment() const {
    return ocean ? ocean->GetEnvironment() : detachedEnvironment;
}

void WakeGenerator::SetParameters(const WakeGeneratorParameters& p) { parameters = p; }

void WakeGenerator::SetState(const Vector3& pos, const Vector3& stern, double speed,
                             double travelled) {
    position = pos;
    sternPosition = stern;
    velocity = speed;
    distanceTravelled = travelled;
}

void WakeGenerator::ClearWakes() {
    if (!ocean || !registeredWithWakeManager) return;
    OceanLock lock(ocean);
    if (WakeManager* manager = ocean->GetWakeManager()) {
        manager->RemoveWakeGenerator(this);
        manager->RemoveLeewardDampener(this);
    }
    registeredWithWakeManager = false;
}

// ---- Cameras ----------------------------------------------------------------------------

bool WakeGenerator::CameraWithin(const Vector3& at, double distanceSquared) const {
    const Environment* env = ocean->GetEnvironment();
    if (!env) return false;
    for (const Camera* camera : env->GetCameras()) {
        if ((CameraPosition(*camera) - at).SquaredLength() < distanceSquared) return true;
    }
    return false;
}

bool WakeGenerator::PassesCameraGate(const Vector3& at) const {
    if (maxCameraDistanceSquared <= 0 || registeredGenerators.load() <= distanceThreshold)
        return true;
    return CameraWithin(at, maxCameraDistanceSquared);
}

// ---- Per frame --------------------------------------------------------------------------

void WakeGenerator::Update(const Vector3& pos, const Vector3& direction, double speed,
                           double time, bool suppressPropWash) {
    // 1. Inert without an ocean.
    if (!ocean) return;

    // 2. Far from every camera a crowd of ships stands still.
    if (!PassesCameraGate(pos)) return;

    OceanLock lock(ocean);
    WakeManager* manager = ocean->GetWakeManager();

    // 3. Registration.
    if (!registeredWithOcean) {
        registeredWithOcean = true;
        ++registeredGenerators;
    }
    if (!registeredWithWakeManager && manager) {
        if (parameters.hullWake) manager->AddExplicitWave(this, parameters.length * 0.5);
        manager->AddLeewardDampener(this);
        registeredWithWakeManager = true;
    }

    // 4. Distance travelled.
    if (previousPosition != Vector3()) distanceTravelled += (pos - previousPosition).Length();
    previousPosition = pos;

    // 5. Hull points.
    const Vector3 h = Normalized(direction);
    position = pos;
    propellerPosition = pos + h * parameters.propellerOffset;
    sternPosition = pos + h * parameters.sternOffset;
    const Vector3 hullReference = pos + h * parameters.hullWakeOffset;

    // 6. Nothing to tell without a wake manager.
    if (!manager) {
        velocity = speed;
        return;
    }

    // 7. Leeward dampener from the bow to the far end of the hull.
    const Vector3 bow = pos + h * parameters.bowOffset;
    const Vector3& stern = (propellerPosition - bow).SquaredLength() >
                                   (sternPosition - bow).SquaredLength()
                               ? propellerPosition
                               : sternPosition;
    manager->UpdateLeewardDampener(this, bow, stern, speed);
    velocity = speed;

    // 8. A stopped ship lays nothing; its hull wake keeps its last state.
    if (speed <= 0) return;

    // 9. Hull wake.
    const Environment* env = ocean->GetEnvironment();
    if (parameters.hullWake && env) {
        const double u = env->GetWorldUnits();
        const double draftMetres = parameters.draft * u;
        const double speedMetres = speed * u;
        double amplitude = draftMetres > 0 ? std::sqrt(draftMetres) * speedMetres * speedMetres *
                                                 0.01 * parameters.hullWakeAmplitudeScale / u
                                           : 0.0;
        if (parameters.hullWakeMaxAmplitude > 0)
            amplitude = std::min(parameters.hullWakeMaxAmplitude, amplitude);
        // Without a hull speed (a hull of no length at construction) the wake keeps its
        // minimum length rather than growing without bound.
        const double grown = hullSpeed > 0 ? speed / hullSpeed * parameters.length *
                                                 parameters.bowWakeSizeMultiplier
                                           : 0.0;
        const double offset = std::max(parameters.hullWakeMinLength, grown);
        manager->UpdateExplicitWave(this, hullReference, h, amplitude, offset, speed);
    }

    // 10. Stretch the current wash segment to the propeller.
    const bool washing = parameters.propWash && !suppressPropWash;
    if (currentSegment >= 0 && washing) {
        manager->UpdatePropWash(currentSegment, propellerPosition,
                                segmentStart - propellerPosition, time, this);
    }

    // 11. One Kelvin wake per wavelength travelled.
    const double wavelength =
        kTwoPi * speed * speed / gravity * parameters.sternWakeSizeMultiplier;
    if ((lastKelvinPosition - pos).Length() > wavelength && parameters.kelvinWakes) {
        lastKelvinPosition = pos;
        manager->AddKelvinWake(speed, sternPosition, time, waveDecay, this);
    }

    // 12. A new wash segment once the current one is long enough; turning shortens it.
    double segmentLength = parameters.length * manager->GetWaveGenerationDistance();
    if (!firstSegment) {
        const Vector3 a = Normalized(segmentStart - previousSegmentStart);
        const Vector3 b = Normalized(propellerPosition - segmentStart);
        // Rounding takes the dot product of parallel unit vectors past 1, where acos is NaN.
        const double cosTurn = std::max(-1.0, std::min(1.0, a.Dot(b)));
        // Past a quarter turn of the scaled angle any length qualifies; without the cap a
        // sharp turn would lengthen the segment again.
        const double scaledTurn = std::min(std::acos(cosTurn) * curveFactor, kHalfPi);
        segmentLength *= std::cos(scaledTurn);
    }
    const double run = (segmentStart - propellerPosition).Length();
    if (run > segmentLength && washing && run > minSegmentLength) {
        Vector3 delta;
        if (firstSegment) {
            firstSegment = false;
            delta = h * -segmentLength;
            previousSegmentStart = propellerPosition;
        } else {
            delta = segmentStart - propellerPosition;
            previousSegmentStart = segmentStart;
        }
        segmentStart = propellerPosition;
        currentSegment = segmentCounter++;
        manager->AddPropWash(currentSegment, propellerPosition, delta, parameters.length,
                             parameters.beam * parameters.propWashWidthMultiplier, time,
                             parameters.propWashFadeTime, this);
    }

    // 13. Spray.
    if (parameters.sprays && time - lastSprayTime > manager->GetSprayGenerationPeriod())
        EmitSpray(*manager, h, time);
}

void WakeGenerator::EmitSpray(WakeManager& manager, const Vector3& h, double time) {
    lastSprayTime = time;
    const Vector3 origin = position + h * (parameters.bowOffset - sprayPositionVariation);

    const Environment* env = ocean->GetEnvironment();
    if (!env) return;
    const double cull = env->GetZoomFactor() * sprayCullDistance;
    if (!CameraWithin(origin, cull * cull)) return;

    Vector3 up, worldRight, in;
    env->GetUpRightInVectors(position, up, worldRight, in);
    // Emitter offsets and the wake spray's side are the hull's: its right is the heading
    // crossed with up. The local east vector would put "beside the hull" ahead of or
    // behind an eastbound ship; it stays the fallback for a heading straight up.
    Vector3 right = Normalized(h.Cross(up));
    if (right.SquaredLength() == 0) right = worldRight;

    const double bowVariation =
        parameters.hullWakeMinLength > 0 ? parameters.hullWakeMinLength : -1.0;
    for (const SBowSprayEmitter& e : parameters.bowSprayEmitters) {
        const Vector3 at = origin + h * e.forwardOffset + right * e.rightOffset + up * e.upOffset;
        for (int i = 0; i < e.count; ++i) {
            manager.AddSpray(BOW_SPRAY, velocity * e.velocityScale, at, time, bowVariation,
                             e.scale);
        }
    }

    if (parameters.numWakeSprays <= 0) return;
    const RandomNumberGenerator* random = env->GetRandomNumberGenerator();
    if (!random) return;
    for (int i = 0; i < parameters.numWakeSprays; ++i) {
        const double along =
            random->GetRandomDouble(parameters.wakeSprayStart, parameters.wakeSprayEnd);
        const double side = random->GetRandomInt(0, 2) != 0 ? 1.0 : -1.0;
        const Vector3 at = position + h * along + right * (side * parameters.beam * 0.5) +
                           up * parameters.wakeSprayHeight;
        manager.AddSpray(WAKE_SPRAY, velocity * parameters.wakeSprayVelocityScale, at, time,
                         -1.0, parameters.wakeSprayScale);
    }
}

} // namespace Zelmar
