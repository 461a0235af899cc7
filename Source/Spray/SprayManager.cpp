#include "Spray/SprayManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BoundingBox.h"
#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "RandomNumberGenerator.h"
#include "Spray/ParticleSystem.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"
#include "Waves/FFTWaterModel.h"

namespace Zelmar {

namespace {
// The ring's particles: above this the particle buffer outgrows what it can address.
const int kMaxFFTSprays = 1000000;
// Geocentric tiles are laid on this lattice, as the particles' reference is.
const double kLattice = 100000.0;

double FloorMod(double v, double l) { return l != 0 ? v - l * std::floor(v / l) : v; }
} // namespace

SprayManager::SprayManager(const Environment* env) : environment(env) { ReadConfigSettings(); }

SprayManager::~SprayManager() = default;

void SprayManager::ReadConfigSettings() {
    const double units =
        environment && environment->GetWorldUnits() > 0 ? environment->GetWorldUnits() : 1.0;
    Configuration::GetDoubleValue("fft-grid-size-x", tileSizeX);
    Configuration::GetDoubleValue("fft-grid-size-y", tileSizeY);
    tileSizeX /= units;
    tileSizeY /= units;
    Configuration::GetBoolValue("fft-enable-spray", sprayEnabled);
    int sprays = maxSprays;
    Configuration::GetIntValue("fft-max-sprays", sprays);
    if (sprays < 1 || sprays > kMaxFFTSprays) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "fft-max-sprays = %d is outside 1 to %d; %d is used.", sprays,
                      kMaxFFTSprays, maxSprays);
        Utils::DebugMsg(message);
    } else {
        maxSprays = sprays;
    }
    Configuration::GetFloatValue("fft-spray-direction-variance", directionVariance);
    Configuration::GetFloatValue("fft-spray-velocity", velocity);
    Configuration::GetFloatValue("fft-spray-velocity-variance", velocityVariance);
    Configuration::GetFloatValue("fft-spray-position-variance", positionVariance);
    Configuration::GetFloatValue("fft-spray-particle-size", particleSize);
    Configuration::GetFloatValue("fft-spray-particle-size-variance", sizeVariance);
    Configuration::GetFloatValue("fft-spray-position-lead", positionLead);
    Configuration::GetIntValue("fft-spray-budget", budget);
    Configuration::GetFloatValue("fft-spray-transparency", transparency);
    Configuration::GetIntValue("fft-spray-sparsity", sparsity);
    Configuration::GetFloatValue("fft-spray-origin-depth", originDepth);
    Configuration::GetFloatValue("fft-spray-gravity", gravity);
    Configuration::GetFloatValue("fft-spray-cull-distance", cullDistance);
    const float u = static_cast<float>(units);
    positionVariance /= u;
    particleSize /= u;
    sizeVariance /= u;
    positionLead /= u;
    originDepth /= u;
    cullDistance /= u;
}

bool SprayManager::Initialize(const ProjectedGrid* g) {
    if (!g || !environment) return false;
    grid = g;
    return true;
}

bool SprayManager::ReloadShaders(const std::vector<unsigned int>&) { return true; }

void SprayManager::Initialize(void*, const Camera*) {}

bool SprayManager::ComputeSprayPositions(std::vector<Vector3>& out, std::vector<Vector3>& sprays,
                                         float, const Vector3& direction,
                                         const TBoundingBox* box, const Camera* camera) const {
    if (!sprayEnabled || !environment || !grid || !camera) return false;
    FFTWaterModel* model = dynamic_cast<FFTWaterModel*>(grid->GetWaterModel());
    if (!model) return false;
    out.clear();

    const double* q = camera->GetCameraPosition();
    const Vector3 eye(q[0], q[1], q[2]);
    Matrix3 basis, inverse;
    grid->GetBasisMatrices(basis, inverse, camera);
    const double lx = tileSizeX, ly = tileSizeY;
    const double reach = static_cast<double>(cullDistance) * environment->GetZoomFactor();
    const bool flat = camera->GetCoordinateSystem() >= FLAT_Z_UP;
    const double seaLevel = environment->GetSeaLevel();

    double heightSquared = 0, t = 0, o = 0, e = 0, n = 0;
    Vector3 below(0, 0, 0);
    if (flat) {
        const Vector3 p = eye * basis;
        heightSquared = (p.z - seaLevel) * (p.z - seaLevel);
        t = p.x;
        o = p.y;
    } else {
        const Vector3 up = camera->GetUpVector();
        Vector3 axis, north, east;
        grid->ComputeDirections(up, axis, north, east);
        const Vector3 w(std::fmod(eye.x + kLattice / 2, kLattice),
                        std::fmod(eye.y + kLattice / 2, kLattice),
                        std::fmod(eye.z + kLattice / 2, kLattice));
        if (!grid->GetIntersection(eye, up * -1.0, below)) return true;
        heightSquared = (eye - below).SquaredLength();
        // Tiles around the point below the camera, which positions are relative to.
        e = east.Dot(w);
        n = north.Dot(w);
    }
    if (heightSquared > reach * reach) return true;

    const double x0 = t - FloorMod(t + e, lx);
    const double y0 = o - FloorMod(o + n, ly);
    const Vector3 origins[9] = {
        {x0, y0, 0},           {x0, y0 + ly, 0},      {x0 + lx, y0 + ly, 0},
        {x0 + lx, y0, 0},      {x0 + lx, y0 - ly, 0}, {x0, y0 - ly, 0},
        {x0 - lx, y0 - ly, 0}, {x0 - lx, y0, 0},      {x0 - lx, y0 + ly, 0},
    };
    Vector3 visible[9];
    int visibleCount = 0;
    // The sphere reaches the tile's corners: half its side would cull the tile right
    // below a camera looking down.
    const double tileRadius = 0.5 * std::sqrt(lx * lx + ly * ly);
    for (const Vector3& origin : origins) {
        const Vector3 centre = (origin + Vector3(lx / 2, ly / 2, 0)) * inverse + below;
        if (!camera->CullSphere(centre, tileRadius)) visible[visibleCount++] = origin;
    }
    if (visibleCount == 0) return true;

    // A frame emits at most the budget plus one spray point's tiles.
    out.reserve(static_cast<size_t>(budget > 0 ? budget : 0) + 9);
    model->GetSprays(sprays);
    if (sprays.empty()) return true;
    const RandomNumberGenerator* rng = environment->GetRandomNumberGenerator();
    const Vector3 lead = direction * static_cast<double>(positionLead);
    int count = 0;
    for (const Vector3& s : sprays) {
        for (int k = 0; k < visibleCount; ++k) {
            Vector3 local = visible[k] + s;
            if (flat) local.z += seaLevel;
            local.z -= originDepth;
            const Vector3 world = local * inverse + lead + below;
            if ((eye - world).SquaredLength() > reach * reach) continue;
            if (camera->CullSphere(world, particleSize)) continue;
            if (box && !box->Contains(world)) continue;
            // A sparsity of 1 or less keeps every candidate (0 would divide by zero).
            const int r = rng ? rng->GetRandomInt(0, 32768) : 0;
            if (sparsity > 1 && r % sparsity != 0) continue;
            out.push_back(world);
            ++count;
        }
        if (count > budget) break;
    }
    return true;
}

} // namespace Zelmar
