#include "Effects/GodRays.h"

#include <cmath>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Matrix4.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"

namespace Zelmar {

namespace {
// Air to sea water.
const double kEta = 1.0 / 1.333;
} // namespace

GodRayDrawParams GodRayDrawParams::FromEnvironment(const Environment* env) {
    GodRayDrawParams p;
    Configuration::GetIntValue("god-rays-mesh-dimension", p.meshDimension);
    float depthMetres = 30.0f;
    Configuration::GetFloatValue("god-rays-effect-depth", depthMetres);
    const double units = env ? env->GetWorldUnits() : 1.0;
    p.effectDepth = depthMetres / static_cast<float>(units);
    float r = 0.4f, g = 0.008f, b = 0.005f;
    Configuration::GetFloatValue("god-rays-extinction-coefficient-r", r);
    Configuration::GetFloatValue("god-rays-extinction-coefficient-g", g);
    Configuration::GetFloatValue("god-rays-extinction-coefficient-b", b);
    p.extinction = Vector3(r, g, b);
    Configuration::GetDoubleValue("god-rays-adjustment-factor", p.adjustmentFactor);
    if (env) {
        p.lightDirection = env->GetLightDirection();
        p.lightColor = env->GetLightColor();
    }
    Configuration::GetFloatValue("fft-grid-size-x", p.textureSize[0]);
    Configuration::GetFloatValue("fft-grid-size-y", p.textureSize[1]);
    return p;
}

GodRays::GodRays(const Environment* env) : environment(env) {}

bool GodRays::Initialize() {
    GodRayDrawParams params = GodRayDrawParams::FromEnvironment(environment);
    // A lattice needs one position at least; zero or fewer would leave no vertices and an
    // infinite spacing.
    if (params.meshDimension < 1) {
        Utils::DebugMsg("\"god-rays-mesh-dimension\" must be at least 1; using 1.");
        params.meshDimension = 1;
    }
    meshDimension = params.meshDimension;
    return SetupMesh(params);
}

bool GodRays::Draw(const ProjectedGrid* grid, void* context, const Camera* camera) {
    if (!grid || !camera) return false;
    GodRayDrawParams params = GodRayDrawParams::FromEnvironment(environment);
    // The spacing belongs to the lattice that was built, whatever the setting says now.
    params.meshDimension = meshDimension;
    grid->GetBasisMatrices(params.basis, params.inverseBasis, camera);
    params.fade = grid->GetGodRayVisibility();
    if (!ComputeConstants(params, environment, grid, camera)) return false;
    return DrawMesh(params, context, camera);
}

bool GodRays::ComputeConstants(GodRayDrawParams& params, const Environment* env,
                               const ProjectedGrid* grid, const Camera* camera) {
    if (!grid || !camera) return false;
    const double* position = camera->GetCameraPosition();
    params.cameraPosition = Vector3(position[0], position[1], position[2]);
    if (env) {
        params.lightDirection = env->GetLightDirection();
        params.lightColor = env->GetLightColor();
    }

    // The sun's ray refracted into the water.
    const Vector3 a = -params.lightDirection;
    const Vector3 up = camera->GetUpVector();
    const double o = up.Dot(a);
    const double k = 1.0 - kEta * kEta * (1.0 - o * o);
    const Vector3 t = k >= 0 ? a * kEta - up * (kEta * o + std::sqrt(k)) : Vector3();

    Vector3 hit;
    if (!grid->GetIntersection(params.cameraPosition, up, hit)) return false;
    const double v = (hit - params.cameraPosition).Length();

    // Back along the refracted ray to the height of the surface above the camera.
    const Vector3 p = params.cameraPosition * params.basis;
    const Vector3 tb = t * params.basis;
    const Vector3 q = tb.z != 0 ? p + tb * (v / tb.z) : p;
    params.origin = q * params.inverseBasis;

    const Matrix4 projection(camera->GetProjectionMatrix());
    const double fovScale = projection.elem[0][0] != 0 ? 1.0 / projection.elem[0][0] : 0.0;
    params.spacing = static_cast<float>(fovScale * 2.0 * v / params.meshDimension *
                                        params.adjustmentFactor);
    const Matrix4 view(camera->GetCameraMatrix());
    params.viewDirection = -Vector3(view.elem[0][2], view.elem[1][2], view.elem[2][2]);
    return true;
}

} // namespace Zelmar
