#include "Effects/Decal.h"

#include <algorithm>
#include <cmath>

#include "Core/Configuration.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

void BoxVertex_S::GetBoxVertices(BoxVertex_S* out, const OrientedBoundingBox& box, float scale) {
    const Vector3 r = box.axis1 * (box.extent1 * scale);
    const Vector3 t = box.axis2 * box.extent2;
    const Vector3 o = box.axis3 * (box.extent3 * scale);
    const Vector3 corners[8] = {-o - r - t, r - o - t, r - o + t, -o - r + t,
                                o - r - t,  o + r - t, o + r + t, o - r + t};
    for (int i = 0; i < 8; ++i)
        out[i] = {static_cast<float>(corners[i].x), static_cast<float>(corners[i].y),
                  static_cast<float>(corners[i].z), 1.0f};
}

Decal::Decal(const Environment* env, int tex, float sz)
    : environment(env), texture(tex), size(sz) {
    // A flat or inverted volume would make the decal matrix infinite.
    double height = volumeHeight;
    if (Configuration::GetDoubleValue("decal-volume-height", height)) {
        if (height > 0 && std::isfinite(height)) volumeHeight = height;
        else Utils::DebugMsg("\"decal-volume-height\" must be positive; using 15.");
    }
    float scale = volumeScale;
    if (Configuration::GetFloatValue("decal-volume-scale", scale)) {
        if (scale > 0 && std::isfinite(scale)) volumeScale = scale;
        else Utils::DebugMsg("\"decal-volume-scale\" must be positive; using 1.");
    }
    ComputeOBB();
}

void Decal::SetPosition(const Vector3& p) {
    position = p;
    ComputeOBB();
}

void Decal::ComputeOBB() {
    Vector3 up(0, 0, 1), right(1, 0, 0), in(0, 1, 0);
    if (environment) environment->GetUpRightInVectors(position, up, right, in);
    box.Set(position, right * (size * 0.5), up * (volumeHeight * 0.5), in * (size * 0.5));
}

void Decal::SetAlpha(float a) {
    if (std::isnan(a)) {
        Utils::DebugMsg("Decal alpha NaN refused; the previous alpha is kept.");
        return;
    }
    alpha = std::min(1.0f, std::max(0.0f, a));
}

void Decal::SetScale(float x, float z) {
    if (!(x > 0) || !(z > 0) || !std::isfinite(x) || !std::isfinite(z)) {
        Utils::DebugMsg("Decal scale must be positive and finite; the previous scale is kept.");
        return;
    }
    scaleX = x;
    scaleZ = z;
}

void Decal::SetRotation(double angle) {
    if (!std::isfinite(angle)) {
        Utils::DebugMsg("Decal rotation must be finite; the previous rotation is kept.");
        return;
    }
    rotation = angle;
}

Matrix4 Decal::GetDecalMatrix(const Vector3& cameraPosition) const {
    const Vector3 a = rotationMatrix * box.axis1;
    const Vector3 b = rotationMatrix * box.axis2;
    const Vector3 c = rotationMatrix * box.axis3;
    const Vector3 d = position - cameraPosition;
    const double sx = 1.0 / (scaleX * box.extent1);
    const double sy = 1.0 / (scaleZ * box.extent3);
    const double sz = -1.0 / box.extent2;
    return Matrix4(a.x * sx, c.x * sy, -b.x * sz, 0,
                   a.y * sx, c.y * sy, -b.y * sz, 0,
                   a.z * sx, c.z * sy, -b.z * sz, 0,
                   -d.Dot(a) * sx, -d.Dot(c) * sy, d.Dot(b) * sz, 1);
}

} // namespace Zelmar
