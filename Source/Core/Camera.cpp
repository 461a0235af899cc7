#include "Camera.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Matrix4.h"
#include "Utils.h"

namespace Zelmar {

Camera::Camera(CoordinateSystem cs) : coordinateSystem(cs) {
    const Matrix4 identity;
    std::memcpy(cameraMatrix, identity.Data(), sizeof(cameraMatrix));
    std::memcpy(projectionMatrix, identity.Data(), sizeof(projectionMatrix));
    std::memset(frustum, 0, sizeof(frustum));
}

Camera::~Camera() {
    // A copy, so that a listener may remove itself while it is called.
    const std::vector<CameraDestroyListener> listeners(destroyListeners.begin(),
                                                       destroyListeners.end());
    for (const CameraDestroyListener& l : listeners) l(this);
}

void Camera::SetCameraMatrix(const double* m) {
    if (!m) {
        Utils::DebugMsg("Null matrix received in Camera::SetCameraMatrix.");
        return;
    }
    if (cameraMatrixSet && std::memcmp(m, cameraMatrix, sizeof(cameraMatrix)) == 0) return;
    std::memcpy(cameraMatrix, m, sizeof(cameraMatrix));
    cameraMatrixSet = true;
    ComputePosition();
    ExtractFrustum();
}

void Camera::SetProjectionMatrix(const double* m) {
    if (!m) {
        Utils::DebugMsg("Null matrix received in Environment::SetProjectionMatrix.");
        return;
    }
    if (projectionMatrixSet && std::memcmp(m, projectionMatrix, sizeof(projectionMatrix)) == 0)
        return;
    std::memcpy(projectionMatrix, m, sizeof(projectionMatrix));
    projectionMatrixSet = true;
    ExtractFrustum();
}

void Camera::ComputePosition() {
    Matrix4 inverse;
    if (!Matrix4(cameraMatrix).Inverse(inverse)) {
        position[0] = position[1] = position[2] = 0;
        return;
    }
    position[0] = inverse.elem[3][0];
    position[1] = inverse.elem[3][1];
    position[2] = inverse.elem[3][2];
}

void Camera::ExtractFrustum() {
    const Matrix4 m = Matrix4(cameraMatrix) * Matrix4(projectionMatrix);
    const Vector4 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2),
                  c3 = m.GetColumn(3);
    const Vector4 planes[kPlaneCount] = {c3 + c2, c3 + c0, c3 - c0, c3 - c1, c3 + c1, c3 - c2};
    for (int i = 0; i < kPlaneCount; ++i) {
        Vector4 p = planes[i];
        const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 0) p = p / len;
        frustum[i] = Plane{{p.x, p.y, p.z}, p.w};
    }
    planeCount = kPlaneCount;
}

Vector3 Camera::GeocentricUpVector() const {
    Vector3 up(position[0], position[1], position[2]);
    return up.Normalize();
}

Vector3 Camera::GetRightVector() const {
    const Vector3 up = GetUpVector();
    Vector3 right(1, 0, 0);
    switch (coordinateSystem) {
    case ELLIPSOID_Z_UP:
    case SPHERE_Z_UP: right = Vector3(-up.y, up.x, 0); break;
    case ELLIPSOID_Y_UP:
    case SPHERE_Y_UP: right = Vector3(up.z, 0, -up.x); break;
    default: break;
    }
    return right.Normalize();
}

bool Camera::CullSphere(const Vector3& c, double r) const {
    for (int i = 0; i < planeCount; ++i) {
        const Plane& p = frustum[i];
        const double dist = p.n[0] * c.x + p.n[1] * c.y + p.n[2] * c.z + p.d;
        if (dist < -r) return true;
        if (std::fabs(dist) < r) return false;
    }
    return false;
}

bool Camera::CullOrientedBoundingBox(const OrientedBoundingBox& box) const {
    const Vector3 e1 = box.axis1 * box.extent1, e2 = box.axis2 * box.extent2,
                  e3 = box.axis3 * box.extent3;
    for (int i = 0; i < planeCount; ++i) {
        const Vector3 n(frustum[i].n[0], frustum[i].n[1], frustum[i].n[2]);
        const double rEff = std::fabs(e1.Dot(n)) + std::fabs(e2.Dot(n)) + std::fabs(e3.Dot(n));
        if (n.Dot(box.center) + frustum[i].d <= -rEff) return true;
    }
    return false;
}

void Camera::SetName(const char* n) { name = n ? n : ""; }

void Camera::SetViewport(int x, int y, int width, int height) {
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

bool Camera::GetViewport(int& x, int& y, int& width, int& height) const {
    x = viewport[0];
    y = viewport[1];
    width = viewport[2];
    height = viewport[3];
    return width > 0 && height > 0;
}

bool Camera::operator==(const Camera& o) const {
    return std::memcmp(cameraMatrix, o.cameraMatrix, sizeof(cameraMatrix)) == 0 &&
           std::memcmp(projectionMatrix, o.projectionMatrix, sizeof(projectionMatrix)) == 0 &&
           std::memcmp(position, o.position, sizeof(position)) == 0 &&
           coordinateSystem == o.coordinateSystem &&
           std::memcmp(viewport, o.viewport, sizeof(viewport)) == 0;
}

void Camera::AddDestroyListener(const CameraDestroyListener& l) { destroyListeners.insert(l); }

void Camera::RemoveDestroyListener(const CameraDestroyListener& l) { destroyListeners.erase(l); }

} // namespace Zelmar
