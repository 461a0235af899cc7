#include "RotorWash.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/Configuration.h"
#include "Effects/Decal.h"
#include "Environment.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Utils.h"
#include "Wakes/OceanLock.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WaterDisturbance.h"

namespace Zelmar {

namespace {

constexpr double kTwoPi = 6.2831853;
constexpr float kPi = 3.1415927f;
constexpr double kDefaultDiameterMetres = 10.0;

Vector3 Normalized(Vector3 v) { return v.Normalize(); }

double WorldUnits(const Ocean* ocean) {
    const Environment* env = ocean ? ocean->GetEnvironment() : nullptr;
    return env ? env->GetWorldUnits() : 1.0;
}

// A setting that divides: zero, negative or non-finite values are refused.
void ReadPositive(const char* key, double& value) {
    double v = value;
    if (!Configuration::GetDoubleValue(key, v)) return;
    if (v > 0 && std::isfinite(v)) {
        value = v;
        return;
    }
    Utils::DebugMsg((std::string("\"") + key + "\" must be positive; the default is kept.").c_str());
}

} // namespace

RotorWash::RotorWash(Ocean* o, double diameter, bool spray, bool decalsOn)
    : rotorDiameter(diameter), ocean(o), sprayEnabled(spray), useDecals(decalsOn) {
    const double units = WorldUnits(ocean);
    // The diameter scales the downwash's fall-off and the decals: zero would divide by it.
    if (!(rotorDiameter > 0) || !std::isfinite(rotorDiameter)) {
        Utils::DebugMsg("RotorWash needs a positive rotor diameter; using 10 metres.");
        rotorDiameter = kDefaultDiameterMetres / units;
    }
    Configuration::GetDoubleValue("wash-wave-generation-period", wavePeriod);
    Configuration::GetDoubleValue("wash-spray-generation-period", sprayPeriod);
    double size = 3;
    Configuration::GetDoubleValue("wash-size", size);
    washRadius = rotorDiameter * size;
    Configuration::GetDoubleValue("wash-wind-scale", windScale);
    ReadPositive("wash-max-velocity", maxVelocity);
    Configuration::GetDoubleValue("wash-spray-particle-size", sprayParticleSize);
    Configuration::GetDoubleValue("wash-wave-decay", waveDecay);
    Configuration::GetDoubleValue("wash-decal-intensity", decalIntensity);
    Configuration::GetFloatValue("wash-spray-transparency", sprayTransparency);
    Configuration::GetFloatValue("wash-decal-period", decalPeriod);
    Configuration::GetFloatValue("wash-decal-min-scale", decalMinScale);
    Configuration::GetFloatValue("wash-decal-max-scale", decalMaxScale);
    Configuration::GetDoubleValue("wash-phase-randomness", phaseRandomness);
    ReadPositive("wash-decal-speed-limit", decalSpeedLimit);
    if (ocean) {
        maxVelocity /= units;
        sprayParticleSize /= units;
        decalSpeedLimit /= units;
    }
}

RotorWash::~RotorWash() {
    if (!ocean || !registered) return;
    ClearDecals();
    ocean->UnregisterRotorWash(this);
}

void RotorWash::ClearDecals() {
    for (int k = 0; k < 3; ++k) {
        if (decals[k] && ocean) ocean->RemoveDecal(decals[k]);
        decals[k] = nullptr;
        decalStartTimes[k] = 0;
    }
}

void RotorWash::setUseDecals(bool on) {
    if (on == useDecals) return;
    useDecals = on;
    ClearDecals();
}

int RotorWash::GetCircularWaveCount() const {
    if (!ocean) return 0;
    OceanLock lock(ocean);
    const WakeManager* manager = ocean->GetWakeManager();
    return manager ? manager->CountCircularWaves(this) : 0;
}

void RotorWash::OceanQualityChanged() { ClearDecals(); }

void RotorWash::OceanDestroyed() {
    // The ocean deletes the decals it made; the handles must not be used again.
    for (void*& d : decals) d = nullptr;
    ocean = nullptr;
    registered = false;
}

void RotorWash::Update(const Vector3& position, const Vector3& direction, double velocity,
                       double time) {
    if (!ocean) return;
    if (!registered) {
        ocean->RegisterRotorWash(this);
        registered = true;
    }
    const Vector3 d = Normalized(direction);
    Vector3 hit;
    if (!ocean->GetIntersection(position, d, hit)) return;
    washCenter = hit;

    const double h = (position - washCenter).Length();
    const double g = std::exp(-h / rotorDiameter) * windScale;
    washVelocity = std::min(velocity * g, maxVelocity);

    UpdateDecals(time, washCenter, g);
    if (!ocean->GetWakeManager()) return;

    const Environment* env = ocean->GetEnvironment();
    if (time - lastWaveTime > wavePeriod + waveJitter) {
        lastWaveTime = time;
        {
            OceanLock lock(ocean);
            if (WakeManager* manager = ocean->GetWakeManager())
                manager->AddCircularWave(washVelocity, washCenter, time, rotorDiameter, waveDecay,
                                         nullptr)->rotorWash = this;
        }
        if (env && env->GetRandomNumberGenerator())
            waveJitter = env->GetRandomNumberGenerator()->GetRandomDouble(
                0, wavePeriod * phaseRandomness);
    }
    if (sprayEnabled && time - lastSprayTime > sprayPeriod) {
        lastSprayTime = time;
        Spray(position, d, time);
    }
}

void RotorWash::Spray(const Vector3& position, const Vector3& d, double time) {
    const Environment* env = ocean->GetEnvironment();
    if (!env) return;
    Vector3 up, right, in;
    env->GetUpRightInVectors(position, up, right, in);
    // Straight down the up axis has no horizontal direction of its own: take the local
    // east, so the spray still leaves from a ring around the footprint.
    Vector3 c = up.Cross(d);
    if (c.SquaredLength() < 1e-12) c = right;
    c.Normalize();
    const Vector3 e = c.Cross(d);
    const RandomNumberGenerator* random = env->GetRandomNumberGenerator();
    if (!random) return;
    const double theta = random->GetRandomDouble(0, 1) * kTwoPi;
    const double rho = random->GetRandomDouble(0.5, 1) * washRadius;
    const Vector3 start = position + (c * std::cos(theta) + e * std::sin(theta)) * rho;
    Vector3 hit;
    if (!ocean->GetIntersection(start, d, hit)) return;
    const Vector3 n = Normalized(position - hit);
    const Vector3 sprayDirection = up * (2 * up.Dot(n)) - n;
    OceanLock lock(ocean);
    if (WakeManager* manager = ocean->GetWakeManager())
        manager->AddDirectionalSpray(WAKE_SPRAY, washVelocity, hit, sprayDirection, time,
                                     sprayParticleSize, sprayTransparency, -1);
}

void RotorWash::UpdateDecals(double time, const Vector3& center, double g) {
    WakeManager* manager = ocean->GetWakeManager();
    if (!useDecals || !manager) return;
    if (lastDecalTime > 0 && time > lastDecalTime) {
        speedHistory[historyIndex] = (center - lastDecalPosition).Length() / (time - lastDecalTime);
        historyIndex = (historyIndex + 1) % 10;
    }
    lastDecalPosition = center;
    lastDecalTime = time;

    double sum = 0;
    for (double s : speedHistory) sum += s;
    const double average = sum / 10;
    const double f = std::clamp((decalSpeedLimit - average) / decalSpeedLimit, 0.0, 1.0);
    const double strength = std::clamp(g * f * decalIntensity, 0.0, 1.0);

    if (time - decalStartTimes[currentDecal] > decalPeriod / 3) {
        currentDecal = (currentDecal + 1) % 3;
        decalStartTimes[currentDecal] = time;
        if (!decals[currentDecal]) {
            decals[currentDecal] = ocean->AddDecal(manager->GetRotorWashTexture(),
                                                   static_cast<float>(rotorDiameter), center);
            if (decals[currentDecal]) static_cast<Decal*>(decals[currentDecal])->SetAdditive(true);
        } else {
            ocean->MoveDecal(decals[currentDecal], center);
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (!decals[k]) continue;
        float a = static_cast<float>((time - decalStartTimes[k]) / decalPeriod);
        float shape;
        if (a > 1) {
            a = 1;
            shape = 0;
        } else {
            shape = std::sin(a * kPi) * 1.7f * (1 - a);
        }
        ocean->SetDecalAlpha(decals[k], static_cast<float>(washVelocity / maxVelocity) * shape *
                                            static_cast<float>(strength));
        const float scale = decalMinScale + (decalMaxScale - decalMinScale) * a;
        ocean->ScaleDecal(decals[k], scale, scale);
    }
}

} // namespace Zelmar
