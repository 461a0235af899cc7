#include "TidalStreamWake.h"

#include <algorithm>
#include <cmath>

#include "Effects/Decal.h"
#include "Environment.h"
#include "Core/Configuration.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Utils.h"
#include "Wakes/OceanLock.h"
#include "Wakes/WakeManager.h"

namespace Zelmar {

namespace {

constexpr double kDefaultLengthMetres = 100.0;

Vector3 Normalized(Vector3 v) { return v.Normalize(); }

// acos of a dot product that rounding may have pushed past ±1.
double SafeAcos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

} // namespace

TidalStreamWake::TidalStreamWake(Ocean* o, double len, double d, double maxAmp, double off,
                                 bool decalsOn, bool wave)
    : ocean(o), draft(d), maxAmplitude(maxAmp), length(len), offset(off), useDecals(decalsOn),
      explicitWave(wave) {
    const Environment* env = ocean ? ocean->GetEnvironment() : nullptr;
    const double units = env ? env->GetWorldUnits() : 1.0;
    // The length divides the texture scroll: zero would make it infinite.
    if (!(length > 0) || !std::isfinite(length)) {
        Utils::DebugMsg("TidalStreamWake needs a positive length; using 100 metres.");
        length = kDefaultLengthMetres / units;
    }
    Configuration::GetDoubleValue("tidal-stream-amplitude-variance", amplitudeVariance);
    Configuration::GetDoubleValue("tidal-stream-direction-variance", directionVariance);
    Configuration::GetDoubleValue("tidal-stream-amplitude-speed", amplitudeSpeed);
    Configuration::GetDoubleValue("tidal-stream-direction-speed", directionSpeed);
    Configuration::GetFloatValue("tidal-stream-animation-scale", animationScale);
    if (ocean) {
        amplitudeVariance /= units;
        const RandomNumberGenerator* random = env ? env->GetRandomNumberGenerator() : nullptr;
        if (random)
            for (float& v : noiseTable) v = static_cast<float>(random->GetRandomDouble(0, 1));
    }
}

TidalStreamWake::~TidalStreamWake() {
    if (!ocean) return;
    if (registeredWithOcean) {
        if (decal) ocean->RemoveDecal(decal);
        decal = nullptr;
        ocean->UnregisterTidalStreamWake(this);
    }
    if (registeredWithManager) {
        OceanLock lock(ocean);
        if (WakeManager* manager = ocean->GetWakeManager()) manager->RemoveWakeGenerator(this);
    }
}

float TidalStreamWake::CoherentNoise(float x) const {
    const float floorX = std::floor(x);
    const float t = x - floorX;
    const float s = t * t * (3 - 2 * t);
    const long i = static_cast<long>(floorX);
    const float a = noiseTable[static_cast<unsigned long>(i) & 255u];
    const float b = noiseTable[static_cast<unsigned long>(i + 1) & 255u];
    return (a * (1 - s) + b * s) * 2 - 1;
}

void TidalStreamWake::OceanQualityChanged() {
    // The rebuilt wake system has no wave of ours; the ocean keeps us registered.
    registeredWithManager = false;
    if (decal && ocean) ocean->RemoveDecal(decal);
    decal = nullptr;
}

void TidalStreamWake::OceanDestroyed() {
    decal = nullptr;  // deleted with the ocean
    ocean = nullptr;
    registeredWithOcean = false;
    registeredWithManager = false;
}

void TidalStreamWake::Update(const Vector3& position, const Vector3& direction, double speed,
                             double time) {
    if (!ocean) return;
    if (!registeredWithOcean) {
        ocean->RegisterTidalStreamWake(this);
        registeredWithOcean = true;
    }
    if (!ocean->GetWakeManager()) return;
    if (!registeredWithManager) {
        if (explicitWave) {
            OceanLock lock(ocean);
            ocean->GetWakeManager()->AddExplicitWave(this, length);
        }
        registeredWithManager = true;
    }
    Vector3 c = Normalized(direction);
    const Vector3 reference = position - c * offset;

    double a = 0.01 * speed * speed * (draft > 0 ? std::sqrt(draft) : 0.0) *
               (1 + amplitudeVariance * CoherentNoise(static_cast<float>(time * amplitudeSpeed)));
    c.x += directionVariance * CoherentNoise(static_cast<float>(time * directionSpeed));
    c.y += directionVariance * CoherentNoise(static_cast<float>(time * directionSpeed + 64));
    c.z += directionVariance * CoherentNoise(static_cast<float>(time * directionSpeed + 128));
    c.Normalize();

    double intensity = 1;
    if (maxAmplitude > 0) {
        a = std::min(maxAmplitude, a);
        intensity = a / maxAmplitude;
    }
    amplitude = a;
    UpdateDecals(time, reference, intensity, c, speed);
    if (explicitWave) {
        OceanLock lock(ocean);
        if (WakeManager* manager = ocean->GetWakeManager())
            manager->UpdateExplicitWave(this, reference, -c, a, length);
    }
}

void TidalStreamWake::UpdateDecals(double time, const Vector3& reference, double intensity,
                                   const Vector3& c, double speed) {
    if (!useDecals || !ocean) return;
    const Environment* env = ocean->GetEnvironment();
    WakeManager* manager = ocean->GetWakeManager();
    if (!env || !manager) return;

    Vector3 up, north;
    switch (env->GetCoordinateSystem()) {
    case ELLIPSOID_Z_UP:
    case SPHERE_Z_UP:
    case ELLIPSOID_Y_UP:
    case SPHERE_Y_UP: {
        const Vector3 pole = env->GetCoordinateSystem() == ELLIPSOID_Z_UP ||
                                     env->GetCoordinateSystem() == SPHERE_Z_UP
                                 ? Vector3(0, 0, 1)
                                 : Vector3(0, 1, 0);
        up = Normalized(reference);
        const Vector3 east = Normalized(pole.Cross(up));
        north = Normalized(up.Cross(east));
        break;
    }
    case FLAT_Y_UP:
        north = Vector3(0, 0, -1);
        up = Vector3(0, 1, 0);
        break;
    case FLAT_Z_UP:
    default:
        north = Vector3(0, 1, 0);
        up = Vector3(0, 0, 1);
        break;
    }
    const double alpha = SafeAcos(north.Dot(c));
    const Vector3 w = Normalized(c.Cross(north));
    const double rotation = SafeAcos(w.Dot(up)) > 1.570796325 ? -alpha : alpha;

    const Vector3 center = reference + c * (length * 0.5);
    const float scroll = std::fmod(static_cast<float>(speed * time / length) * animationScale, 2048.0f);
    if (!decal) {
        decal = ocean->AddDecal(manager->GetTidalStreamTexture(), static_cast<float>(length), center);
        if (!decal) return;
        static_cast<Decal*>(decal)->SetAdditive(true);
    } else {
        ocean->MoveDecal(decal, center);
    }
    static_cast<Decal*>(decal)->SetColorOffset(0, -scroll);
    ocean->SetDecalAlpha(decal, static_cast<float>(intensity));
    ocean->RotateDecal(decal, rotation);
}

} // namespace Zelmar
