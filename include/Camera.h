#pragma once
// One view of the scene: view and projection matrices, derived position and frustum.
// Applications create and destroy cameras through the Environment. A camera is not locked:
// set its matrices on one thread, while no other thread reads them.

#include <set>
#include <string>

#include "BoundingBox.h"
#include "Conventions.h"
#include "Delegate.h"
#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

class Camera;
/// Called with the camera that is being destroyed.
using CameraDestroyListener = Delegate1<const Camera*, void>;

/// A viewpoint: view and projection matrices, the frustum they give and a viewport. The
/// environment has a default camera; an application may make its own for other views and
/// pass them to draws and queries. Set and use a camera on one thread at a time.
class ZELMAR_API Camera {
public:
    /// Identity matrices, position at the origin, no viewport.
    explicit Camera(CoordinateSystem cs);
    /// Calls every destruction listener with this camera.
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    /// The view matrix as an OpenGL array of 16 doubles; position and frustum follow it.
    void SetCameraMatrix(const double* m);
    /// The projection matrix as an OpenGL array of 16 doubles.
    void SetProjectionMatrix(const double* m);
    /// @{
    /// The stored matrices (16 doubles each, owned by the camera).
    const double* GetCameraMatrix() const { return cameraMatrix; }
    const double* GetProjectionMatrix() const { return projectionMatrix; }
    /// @}
    /// Camera position in world units (3 values).
    const double* GetCameraPosition() const { return position; }

    /// Local up: the world axis in flat worlds, the normalised position in geocentric ones.
    /// Inline: every height query asks.
    Vector3 GetUpVector() const {
        if (coordinateSystem == FLAT_Z_UP) return Vector3(0, 0, 1);
        if (coordinateSystem == FLAT_Y_UP) return Vector3(0, 1, 0);
        return GeocentricUpVector();
    }
    /// Local east in geocentric worlds, (1, 0, 0) in flat ones.
    Vector3 GetRightVector() const;

    /// True when the sphere lies outside the frustum and may be skipped.
    bool CullSphere(const Vector3& center, double radius) const;
    /// True when the box lies outside the frustum.
    bool CullOrientedBoundingBox(const OrientedBoundingBox& box) const;

    /// @{
    /// A label for diagnostics; copied, null gives "". The returned text is owned by the
    /// camera and valid until the next SetName.
    void SetName(const char* name);
    const char* GetName() const { return name.c_str(); }
    /// @}
    /// Viewport in pixels, stored as given.
    void SetViewport(int x, int y, int width, int height);
    /// True when width and height are both positive.
    bool GetViewport(int& x, int& y, int& width, int& height) const;
    /// @{
    /// Application value, never interpreted.
    void SetRenderTarget(void* target) { renderTarget = target; }
    void* GetRenderTarget() const { return renderTarget; }
    /// @}
    /// The coordinate system given at construction.
    CoordinateSystem GetCoordinateSystem() const { return coordinateSystem; }

    /// @{
    /// Matrices, position, coordinate system and viewport equal.
    bool operator==(const Camera& other) const;
    bool operator!=(const Camera& other) const { return !(*this == other); }
    /// @}

    /// Adds a callback run when the camera is destroyed; adding the same one twice keeps one.
    /// A listener may remove itself (or others) while it runs.
    void AddDestroyListener(const CameraDestroyListener& listener);
    /// Removes a callback equal to `listener`; unknown ones are ignored.
    void RemoveDestroyListener(const CameraDestroyListener& listener);

    /// A frustum plane: points p with n · p + d > 0 are inside.
    struct Plane {
        double n[3];  ///< Unit normal, pointing into the frustum.
        double d;     ///< Offset, world units.
    };
    static const int kPlaneCount = 6;  ///< Planes in GetFrustumPlanes().
    /// Near, left, right, top, bottom, far; positive distance is inside.
    const Plane* GetFrustumPlanes() const { return frustum; }

private:
    Vector3 GeocentricUpVector() const;
    void ComputePosition();
    void ExtractFrustum();

    std::set<CameraDestroyListener> destroyListeners;
    double cameraMatrix[16];
    double projectionMatrix[16];
    double position[3] = {0, 0, 0};
    Plane frustum[kPlaneCount];
    int planeCount = kPlaneCount;
    CoordinateSystem coordinateSystem;
    std::string name;
    int viewport[4] = {0, 0, 0, 0};
    void* renderTarget = nullptr;
    // The stored identities are placeholders: the first matrix the application sets is
    // always derived, even when it equals them.
    bool cameraMatrixSet = false;
    bool projectionMatrixSet = false;
};

} // namespace Zelmar
