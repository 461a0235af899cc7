#include "Effects/DecalManager.h"

#include <algorithm>
#include <cmath>

#include "Camera.h"
#include "Conventions.h"
#include "Core/Configuration.h"
#include "Effects/Decal.h"
#include "Environment.h"

namespace Zelmar {

Matrix3 DecalRotationAbout(const Vector3& u, double angle) {
    const double s = std::sin(angle), c = std::cos(angle), k = 1.0 - c;
    return Matrix3(u.x * u.x * k + c, u.x * u.y * k - u.z * s, u.x * u.z * k + u.y * s,
                   u.x * u.y * k + u.z * s, u.y * u.y * k + c, u.y * u.z * k - u.x * s,
                   u.x * u.z * k - u.y * s, u.y * u.z * k + u.x * s, u.z * u.z * k + c);
}

DecalManager::DecalManager(const Environment* env) : environment(env) {
    Configuration::GetFloatValue("decal-depth-offset", depthOffset);
    Configuration::GetBoolValue("decal-get-depth-range", getDepthRange);
}

void DecalManager::AddDecal(Decal* decal) {
    if (decal) decals.push_back(decal);
}

void DecalManager::RemoveDecal(Decal* decal) {
    decals.erase(std::remove(decals.begin(), decals.end(), decal), decals.end());
}

Matrix4 DecalManager::GetBasis(const Camera* camera) const {
    if (!camera) return Matrix4();
    const Vector3 right = camera->GetRightVector();
    const Vector3 up = camera->GetUpVector();
    const Vector3 third = right.Cross(up);
    return Matrix4(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, third.x, third.y, third.z,
                   0, 0, 0, 0, 1);
}

double DecalManager::GetNearClipDistance(const Matrix4& p) const {
    const int renderer = environment ? environment->GetRenderer() : OPENGL_LEGACY;
    if (renderer > OPENGL_BINDLESS && renderer != SIMULATION_ONLY) return -p.elem[3][2];
    const Vector3 n(p.elem[0][3] + p.elem[0][2], p.elem[1][3] + p.elem[1][2],
                    p.elem[2][3] + p.elem[2][2]);
    const double w = p.elem[3][3] + p.elem[3][2];
    const double length = n.Length();
    return length == 0 ? -w : -w / length;
}

void DecalManager::FindVisibleDecals(std::vector<const Decal*>& out, const Camera* camera) const {
    for (Decal* decal : decals) {
        OrientedBoundingBox box = decal->GetBox();
        box.extent1 *= decal->GetScaleX();
        box.extent3 *= decal->GetScaleZ();
        Matrix3 rotation;  // identity
        if (decal->GetRotation() != 0 && camera) {
            rotation = DecalRotationAbout(camera->GetUpVector(), decal->GetRotation()).Transpose();
            box.axis1 = rotation * box.axis1;
            box.axis2 = rotation * box.axis2;
            box.axis3 = rotation * box.axis3;
            box.RecomputeBasis();
        }
        decal->SetVisibleBox(box, rotation);
        const bool culled = camera && camera->CullOrientedBoundingBox(box);
        if (!culled && decal->GetAlpha() > 0) out.push_back(decal);
    }
}

} // namespace Zelmar
