#include "WakeShaderElements.h"

#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "Environment.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/CamSpecificWaves.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WaterDisturbance.h"

namespace Zelmar {

namespace {

// Camera-relative points and free vectors in the frame the surface shaders work in: the
// grid's basis for the camera (the local east-north-up frame in geocentric worlds), or the
// manager's basis without a grid.
class LocalFrame {
public:
    LocalFrame(const WakeManager& manager, const Camera* camera)
        : grid(manager.GetGrid()), camera(camera), basis(manager.GetBasis()) {
        if (camera) {
            const double* p = camera->GetCameraPosition();
            eye = Vector3(p[0], p[1], p[2]);
        }
    }
    void Point(const Vector3& p, float out[3]) const { Vector(p - eye, out); }
    void Vector(const Vector3& v, float out[3]) const {
        const Vector3 l = grid ? grid->ToLocal(v, camera) : v * basis;
        out[0] = float(l.x);
        out[1] = float(l.y);
        out[2] = float(l.z);
    }

private:
    const ProjectedGrid* grid;
    const Camera* camera;
    Matrix3 basis;
    Vector3 eye;
};

bool Culled(const Camera* camera, const Vector3& centre, double radius) {
    return camera && camera->CullSphere(centre, radius);
}

} // namespace

void WakeShaderElements::Reserve(const WakeManager& m) {
    circularWaves.reserve(size_t(std::max(0, m.GetMaxCircularWaves())));
    kelvinWakes.reserve(size_t(std::max(0, m.GetMaxKelvinWakes())));
    propWashes.reserve(size_t(std::max(0, m.GetMaxPropWashes())));
    leewardDampeners.reserve(size_t(std::max(0, m.GetMaxLeewardDampeners())));
}

float WakeShaderElements::KelvinFoam(double speed, bool hasGenerator, float lo, float hi) {
    double v = 2.8286 * speed;
    if (!(v > 0)) v = 0;
    if (!hasGenerator) return float(std::clamp(v, 0.0, 1.0));
    if (hi <= lo || v >= hi) return 1.0f;
    // Below the lower foam speed the ratio goes negative: no foam, not negative foam.
    return float(std::clamp((v - lo) / (double(hi) - lo), 0.0, 1.0));
}

void WakeShaderElements::Collect(WakeManager& manager, const Camera* camera) {
    circularWaves.clear();
    kelvinWakes.clear();
    propWashes.clear();
    leewardDampeners.clear();
    const Environment* env = manager.GetEnvironment();
    if (!camera && env) camera = env->GetDefaultCamera();
    const CamSpecificWaves* visible = manager.GetVisibleWavesFor(camera);
    if (!visible) return;
    const LocalFrame frame(manager, camera);
    const size_t maxCircular = size_t(std::max(0, manager.GetMaxCircularWaves()));
    const size_t maxKelvin = size_t(std::max(0, manager.GetMaxKelvinWakes()));
    const size_t maxWash = size_t(std::max(0, manager.GetMaxPropWashes()));
    const size_t maxLeeward =
        manager.GetLeewardDampening() ? size_t(std::max(0, manager.GetMaxLeewardDampeners())) : 0;
    const float washLength = float(manager.GetWashLength());

    for (const WaterDisturbance* d : *visible) {
        switch (d->GetType()) {
        case WaterDisturbance::CIRCULAR_WAVE: {
            if (circularWaves.size() >= maxCircular) break;
            const auto& w = static_cast<const Zelmar::CircularWave&>(*d);
            if (Culled(camera, w.position, 0.25 * w.wavelength + w.radius)) break;
            CircularWave r;
            r.amplitude = float(w.amplitude);
            r.radius = float(w.radius);
            r.k = w.wavelength > 0 ? float(6.2831853 / w.wavelength) : 0.0f;
            r.halfWavelength = float(0.5 * w.wavelength);
            frame.Point(w.position, r.position);
            circularWaves.push_back(r);
            break;
        }
        case WaterDisturbance::KELVIN_WAKE: {
            if (kelvinWakes.size() >= maxKelvin) break;
            const auto& w = static_cast<const Zelmar::KelvinWake&>(*d);
            Vector3 origin = w.position;
            if (w.isExplicit) origin = w.origin;
            else if (w.generator) origin = w.generator->GetSternPosition();
            const Vector3 half = (w.position - origin) * 0.5;
            if (Culled(camera, origin + half, half.Length() * 1.414213562373095)) break;
            KelvinWake r;
            r.amplitude = float(w.amplitude);
            frame.Point(w.position, r.position);
            frame.Point(origin, r.shipPosition);
            const WakeGeneratorParameters* p = w.generator ? &w.generator->GetParameters() : nullptr;
            r.foamAmount = KelvinFoam(w.speed, p != nullptr, p ? p->shipSpeedMinFoam : 0.0f,
                                      p ? p->shipSpeedMaxFoam : 0.0f) *
                           w.foamScale;
            r.hullWakeWidth = w.hullWakeWidthScale;
            r.hullWakeLengthReciprocal =
                w.hullWakeLengthScale > 0 ? 1.0f / w.hullWakeLengthScale : 0.0f;
            kelvinWakes.push_back(r);
            break;
        }
        case WaterDisturbance::PROP_WASH: {
            if (propWashes.size() >= maxWash) break;
            const auto& w = static_cast<const PropWashSegment&>(*d);
            PropWash r;
            frame.Point(w.position, r.propPosition);
            r.washWidth = float(w.width);
            frame.Vector(w.delta, r.deltaPos);
            r.distFromSource = float(w.GetDistanceFromGenerator());
            const float travelled = w.generator ? float(w.generator->GetDistanceTravelled()) : 0.0f;
            // The wash length is never 0: the manager refuses it.
            r.washLength = std::fmod(travelled, washLength);
            r.alphaStart = float(w.alphaStart);
            r.alphaEnd = float(w.alphaEnd);
            propWashes.push_back(r);
            break;
        }
        case WaterDisturbance::LEEWARD_DAMPENER: {
            if (leewardDampeners.size() >= maxLeeward) break;
            const auto& w = static_cast<const Zelmar::LeewardDampener&>(*d);
            if (Culled(camera, w.position, (w.bowPosition - w.sternPosition).Length())) break;
            LeewardDampener r;
            frame.Point(w.bowPosition, r.bowPos);
            frame.Point(w.sternPosition, r.sternPos);
            r.velocityDampening = w.strength;
            leewardDampeners.push_back(r);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace Zelmar
