// Ageing rules of the four disturbance kinds.

#include "Wakes/WaterDisturbance.h"

#include <algorithm>
#include <cmath>

#include "Core/Configuration.h"
#include "Environment.h"
#include "Wakes/WakeSources.h"

namespace Zelmar {

namespace {

// 2π to the precision the wake shaders use.
const double kTwoPi = 6.2831853;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// The fade-in ramp shared by Kelvin wakes and circular waves: a non-positive fade-in
// time means no ramp at all.
double FadeIn(double a, double age, double fadeInTime) {
    if (age > fadeInTime || fadeInTime <= 0) return a;
    return a * age / fadeInTime;
}

// One end's fade-out over `fadeTime` seconds since `since`. A zero (or negative) fade
// time would give 0/0 at the moment of creation; it means the end never fades.
double FadeOut(double time, double since, double fadeTime) {
    if (fadeTime <= 0) return 1.0;
    return Clamp01(1.0 - (time - since) / fadeTime);
}

} // namespace

double KelvinWake::minAmplitude = 0.05;
double KelvinWake::maxAmplitude = 1.5;
double KelvinWake::wakeScale = 1.0;
double KelvinWake::gravity = 9.81;
double KelvinWake::wakeFadeInTime = 0.5;

double CircularWave::minAmplitude = 0.01;
double CircularWave::maxAmplitude = 1.5;
double CircularWave::wakeScale = 1.0;
double CircularWave::wakeFadeInTime = 0.5;

double PropWashSegment::washScale = 1.0;
double PropWashSegment::propWaveHeightFade = 100.0;

float LeewardDampener::maxLeewardDampeningVelocity = 10.0f;

double WaterDisturbance::GetDistanceFromGenerator() const {
    if (!generator) return 0;
    return std::max(0.0, generator->GetDistanceTravelled() - creationDistance);
}

// ---- Kelvin wake ----------------------------------------------------------------------

KelvinWake::KelvinWake() : WaterDisturbance(KELVIN_WAKE) {
    Configuration::GetFloatValue("wake-kelvin-wave-foam-scale", foamScale);
    minAmplitude = 0.05;
    Configuration::GetDoubleValue("wake-kelvin-wave-min-amplitude", minAmplitude);
    maxAmplitude = 1.5;
    Configuration::GetDoubleValue("wake-kelvin-wave-max-amplitude", maxAmplitude);
    wakeScale = 1.0;
    Configuration::GetDoubleValue("wake-kelvin-wave-scale", wakeScale);
    // The wake manager reports a gravity without meaning; each wave just keeps the default.
    gravity = 9.81;
    double g = gravity;
    if (Configuration::GetDoubleValue("wave-gravity-force", g) && g >= kMinWaveGravity &&
        g <= kMaxWaveGravity)
        gravity = g;
    wakeFadeInTime = 0.5;
    Configuration::GetDoubleValue("wake-fade-in-time", wakeFadeInTime);
}

bool KelvinWake::Update(double time, double u) {
    // The explicit wake's amplitude comes from its owner every frame.
    if (isExplicit) return true;
    const double d = GetDistanceFromGenerator();
    // A wake does not decay while its ship stands still.
    if (!generator || d <= 0) return true;

    speed = generator->GetVelocity() / 2.8286;
    const double lambda = kTwoPi * speed * speed / (gravity / u);
    const double a =
        std::min(maxAmplitude / u, (lambda / 7.0) * (1.0 / std::pow(d / u, decay)) * wakeScale);
    amplitude = FadeIn(a, time - birthTime, wakeFadeInTime);
    return a > minAmplitude * wakeScale / u;
}

// ---- Circular wave --------------------------------------------------------------------

CircularWave::CircularWave() : WaterDisturbance(CIRCULAR_WAVE) {
    minAmplitude = 0.01;
    Configuration::GetDoubleValue("wake-circular-wave-min-amplitude", minAmplitude);
    maxAmplitude = 1.5;
    Configuration::GetDoubleValue("wake-circular-wave-max-amplitude", maxAmplitude);
    wakeScale = 1.0;
    Configuration::GetDoubleValue("wake-circular-wave-scale", wakeScale);
    wakeFadeInTime = 0.5;
    Configuration::GetDoubleValue("wake-fade-in-time", wakeFadeInTime);
}

bool CircularWave::Update(double time, double u) {
    const double age = time - birthTime;
    radius = age * speed + initialRadius;
    const double a = std::min(maxAmplitude / u,
                              (wavelength / 7.0) * (1.0 / std::pow(radius / u, decay)) * wakeScale);
    amplitude = FadeIn(a, age, wakeFadeInTime);
    return a > minAmplitude * wakeScale / u;
}

// ---- Propeller-wash segment -----------------------------------------------------------

PropWashSegment::PropWashSegment(double washLen, double fade, const Vector3& driftDir,
                                 double drift)
    : WaterDisturbance(PROP_WASH),
      washLength(washLen),
      fadeTime(fade),
      driftDirection(driftDir),
      driftSpeed(drift) {
    washScale = 1.0;
    Configuration::GetDoubleValue("prop-wash-scale", washScale);
    propWaveHeightFade = 100.0;
    Configuration::GetDoubleValue("prop-wave-height-fade", propWaveHeightFade);
}

double PropWashSegment::GetDistanceFromGenerator() const {
    return WaterDisturbance::GetDistanceFromGenerator();
}

bool PropWashSegment::Update(double time, double u) {
    if (lastUpdateTime > 0) position += driftDirection * ((time - lastUpdateTime) * driftSpeed);
    lastUpdateTime = time;

    // A trail of no length has nothing to show; without this the alphas below are 0/0.
    if (washLength <= 0) {
        alphaStart = alphaEnd = 0;
        return false;
    }
    const double d = GetDistanceFromGenerator();
    if (!generator) {
        width = 0;
        alphaStart = alphaEnd = 1;
        return true;
    }
    if (d <= 0) return true;

    width = washScale * (4.0 / std::pow(4.0 * length / beam, 0.2222222222222222)) *
            std::pow(beam, 0.7777777777777778);

    const double a1 = segmentNumber == 0 ? 0.0 : Clamp01(1.0 - (delta.Length() + d) / washLength);
    const double a2 = Clamp01(1.0 - d / washLength);
    const double t1 = FadeOut(time, startTime, fadeTime);
    const double t2 = FadeOut(time, endTime, fadeTime);

    // High seas hide the wash.
    double h = 1.0;
    const Environment* env = generator->GetEnvironment();
    const double fadeHeight = propWaveHeightFade / u;
    if (env && fadeHeight > 0) h = Clamp01(1.0 - env->GetMaximumWaveHeight() / fadeHeight);

    alphaStart = a1 * t1 * h;
    alphaEnd = a2 * t2 * h;

    if (d >= washLength) return false;
    return alphaStart > 0 || alphaEnd > 0;
}

// ---- Leeward dampener -----------------------------------------------------------------

LeewardDampener::LeewardDampener() : WaterDisturbance(LEEWARD_DAMPENER) {}

bool LeewardDampener::Update(double, double) { return true; }

float LeewardDampener::ReadScaledMaxVelocity(double worldUnits) {
    maxLeewardDampeningVelocity = 10.0f;
    Configuration::GetFloatValue("max-leeward-dampening-velocity", maxLeewardDampeningVelocity);
    return maxLeewardDampeningVelocity / static_cast<float>(worldUnits);
}

void LeewardDampener::SetHull(const Vector3& bow, const Vector3& stern, double velocity,
                              float scaledMaxVelocity) {
    bowPosition = bow;
    sternPosition = stern;
    position = (bow + stern) * 0.5;
    if (!(scaledMaxVelocity > 0)) {
        strength = 1.0f;
        return;
    }
    const float ratio = static_cast<float>(velocity) / scaledMaxVelocity;
    strength = std::min(1.0f, std::max(0.0f, 1.0f - ratio));
}

// ---- Copies ---------------------------------------------------------------------------

WaterDisturbance* CopyDisturbance(const WaterDisturbance& d) {
    switch (d.GetType()) {
        case WaterDisturbance::KELVIN_WAKE:
            return new KelvinWake(static_cast<const KelvinWake&>(d));
        case WaterDisturbance::CIRCULAR_WAVE:
            return new CircularWave(static_cast<const CircularWave&>(d));
        case WaterDisturbance::PROP_WASH:
            return new PropWashSegment(static_cast<const PropWashSegment&>(d));
        case WaterDisturbance::LEEWARD_DAMPENER:
            return new LeewardDampener(static_cast<const LeewardDampener&>(d));
    }
    return nullptr;
}

} // namespace Zelmar
