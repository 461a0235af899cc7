#include "WindFetch.h"

#include <cmath>

#include "Core/Configuration.h"
#include "Utils.h"

namespace Zelmar {

namespace {
const double kTwoPi = 6.2831853;
// The mirror formula's own value of π/2, kept so mirrored directions match exactly.
const double kHalfPi = 1.570796325;
const float kTwoPiF = 6.2831855f;
} // namespace

void WindFetch::SetWind(double windSpeed, double windDirection) {
    speed = windSpeed;
    direction = windDirection;
    if (std::fabs(windDirection) > kTwoPi) {
        Utils::DebugMsg("You passed in a direction greater than += 2*PI. While this is "
                        "technically OK, are you sure you're passing in radians and not "
                        "degrees?");
    }
}

void WindFetch::SetLocalization(const Vector3& c, const Vector3& r) {
    center = c;
    radii = r;
    global = false;
}

void WindFetch::AdjustForLeftHanded() {
    direction = kHalfPi - std::atan2(-std::sin(kHalfPi - direction), std::cos(kHalfPi - direction));
}

void WindFetch::GetWindAtLocation(const Vector3& position, double& windSpeed,
                                  double& windDirection, double& fetch) const {
    if (global) {
        windSpeed = speed;
        windDirection = direction;
        fetch = fetchLength > 0 ? fetchLength : 0;
        return;
    }
    const Vector3 d = position - center;
    const double r = (d.x * d.x) / (radii.x * radii.x) + (d.y * d.y) / (radii.y * radii.y) +
                     (d.z * d.z) / (radii.z * radii.z);
    if (r < 1) {
        windSpeed = speed;
        windDirection = direction;
        fetch = fetchLength > 0 ? fetchLength : d.Length();
    } else {
        windSpeed = 0;
        windDirection = 0;
        fetch = 0;
    }
}

BreakingWavesParameters::BreakingWavesParameters() { ComputeDerivedValues(); }

void BreakingWavesParameters::ComputeDerivedValues() {
    // Reported by the water model when it has no meaning; here the default is kept quietly.
    float gravity = 9.81f;
    float g = gravity;
    if (Configuration::GetFloatValue("wave-gravity-force", g) && g >= kMinWaveGravity &&
        g <= kMaxWaveGravity)
        gravity = g;
    if (wavelength > 0 && amplitude > 0) {
        kexp = std::exp(kexpFactor / (wavelength * amplitude));
        phaseSpeed = std::sqrt(gravity * wavelength / kTwoPiF);
        phaseConstant = phaseSpeed * kTwoPiF / wavelength;
    } else {
        phaseConstant = 0;
        kexp = 1;
        phaseSpeed = 0;
    }
}

} // namespace Zelmar
