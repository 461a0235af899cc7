#include "Spray/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "RandomNumberGenerator.h"

namespace Zelmar {

ParticleSystem::ParticleSystem(const Environment* env) : environment(env) {
    Configuration::GetBoolValue("particles-pure-additive-blend", pureAdditive);
    Configuration::GetBoolValue("alpha-mask", alphaMask);
    Configuration::GetBoolValue("particles-traditional-blend", traditionalBlend);
}

double ParticleSystem::TimeOriginFor(double startTime) {
    if (!timeOrigin->set) {
        timeOrigin->time = startTime;
        timeOrigin->set = true;
    }
    return timeOrigin->time;
}

void ParticleSystem::ComputeExpirationTime(double startTime, double height, double verticalSpeed,
                                           double lifetime) {
    const double units = environment && environment->GetWorldUnits() > 0
                             ? environment->GetWorldUnits()
                             : 1.0;
    const double a = -(gravity / units) * 0.5;
    const double v = verticalSpeed;
    const double discriminant = v * v - 4.0 * a * height;
    if (discriminant < 0 || a == 0) {
        expirationTime = 0;
        return;
    }
    const double s = std::sqrt(discriminant);
    const double t1 = (s - v) / (2.0 * a);
    const double t2 = (-v - s) / (2.0 * a);
    const RandomNumberGenerator* rng = environment ? environment->GetRandomNumberGenerator() : nullptr;
    const double jitter = rng ? rng->GetRandomDouble(-0.1, 0.1) : 0.0;
    expirationTime = startTime + std::min(std::max(t1, t2), lifetime + jitter);
}

void ParticleSystem::GetLocalReference(Vector3& reference, Vector3& local, const Camera* camera,
                                       const Environment* environment) {
    if (!environment || !camera) return;
    const double* p = camera->GetCameraPosition();
    const Vector3 position(p[0], p[1], p[2]);
    if (environment->GetCoordinateSystem() < FLAT_Z_UP) {
        auto snap = [](double c) {
            const double shifted = c + kReferenceLattice * 0.5;
            return shifted - std::fmod(shifted, kReferenceLattice);
        };
        reference = Vector3(snap(position.x), snap(position.y), snap(position.z));
        local = position - reference;
    } else {
        reference = Vector3(0, 0, 0);
        local = position;
    }
}

} // namespace Zelmar
