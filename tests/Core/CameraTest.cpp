#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Camera.h"
#include "CoreTestSupport.h"
#include "Matrix4.h"

using namespace Zelmar;
using ZelmarTest::MessageCapture;

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// OpenGL-style (column-major) matrices, as an application would hand them over.
void Perspective(double fovyDeg, double aspect, double zNear, double zFar, double* m) {
    const double f = 1.0 / std::tan(fovyDeg * 3.14159265358979323846 / 360.0);
    for (int i = 0; i < 16; ++i) m[i] = 0;
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
}

void Translation(double x, double y, double z, double* m) {
    for (int i = 0; i < 16; ++i) m[i] = kIdentity[i];
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void ExpectPlane(const Camera::Plane& p, double nx, double ny, double nz, double d) {
    EXPECT_NEAR(p.n[0], nx, 1e-12);
    EXPECT_NEAR(p.n[1], ny, 1e-12);
    EXPECT_NEAR(p.n[2], nz, 1e-12);
    EXPECT_NEAR(p.d, d, 1e-12);
}

} // namespace

TEST(CameraTest, IdentityMatricesGiveTheUnitCubeFrustum) {
    // Setting the matrices the camera starts with must still derive the frustum.
    Camera cam(FLAT_Z_UP);
    cam.SetCameraMatrix(kIdentity);
    cam.SetProjectionMatrix(kIdentity);
    const Camera::Plane* p = cam.GetFrustumPlanes();
    ExpectPlane(p[0], 0, 0, 1, 1);   // near: z >= -1
    ExpectPlane(p[1], 1, 0, 0, 1);   // left: x >= -1
    ExpectPlane(p[2], -1, 0, 0, 1);  // right: x <= 1
    ExpectPlane(p[3], 0, -1, 0, 1);  // top: y <= 1
    ExpectPlane(p[4], 0, 1, 0, 1);   // bottom: y >= -1
    ExpectPlane(p[5], 0, 0, -1, 1);  // far: z <= 1

    EXPECT_TRUE(cam.CullSphere(Vector3(3, 0, 0), 1));
    EXPECT_FALSE(cam.CullSphere(Vector3(1.5, 0, 0), 1));  // crosses the right plane
    EXPECT_FALSE(cam.CullSphere(Vector3(0, 0, 0), 0.5));
    EXPECT_TRUE(cam.CullSphere(Vector3(0, 0, -2.6), 1.5));
    // Crossing the near plane ends the test at once, even though the sphere lies
    // wholly outside the left plane.
    EXPECT_FALSE(cam.CullSphere(Vector3(-3, 0, -1), 0.5));
}

TEST(CameraTest, OrientedBoxCulling) {
    Camera cam(FLAT_Z_UP);
    cam.SetCameraMatrix(kIdentity);
    cam.SetProjectionMatrix(kIdentity);
    OrientedBoundingBox box;
    box.Set(Vector3(0, 0, 0), Vector3(0.5, 0, 0), Vector3(0, 0.5, 0), Vector3(0, 0, 0.5));
    EXPECT_FALSE(cam.CullOrientedBoundingBox(box));
    box.Set(Vector3(2, 0, 0), Vector3(0.5, 0, 0), Vector3(0, 0.5, 0), Vector3(0, 0, 0.5));
    EXPECT_TRUE(cam.CullOrientedBoundingBox(box));
    // Outside as an axis-aligned box, but turned 45 degrees its corner reaches back
    // across the right plane to (0.8, -0.8, 0).
    box.Set(Vector3(1.6, 0, 0), Vector3(0.5, 0, 0), Vector3(0, 0.5, 0), Vector3(0, 0, 0.1));
    EXPECT_TRUE(cam.CullOrientedBoundingBox(box));
    box.Set(Vector3(1.6, 0, 0), Vector3(0.8, 0.8, 0), Vector3(-0.1, 0.1, 0), Vector3(0, 0, 0.1));
    EXPECT_FALSE(cam.CullOrientedBoundingBox(box));
    // Touching the plane from outside counts as outside.
    box.Set(Vector3(1.5, 0, 0), Vector3(0.5, 0, 0), Vector3(0, 0.5, 0), Vector3(0, 0, 0.5));
    EXPECT_TRUE(cam.CullOrientedBoundingBox(box));
}

TEST(CameraTest, PositionFromTheViewMatrix) {
    Camera cam(FLAT_Z_UP);
    double view[16];
    Translation(-10, -20, -30, view);
    cam.SetCameraMatrix(view);
    const double* pos = cam.GetCameraPosition();
    EXPECT_NEAR(pos[0], 10, 1e-12);
    EXPECT_NEAR(pos[1], 20, 1e-12);
    EXPECT_NEAR(pos[2], 30, 1e-12);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cam.GetCameraMatrix()[i], view[i]);

    // Rotated view: a camera at (5, 0, 0) looking down -x (a quarter turn about y).
    const double rotated[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1};
    cam.SetCameraMatrix(rotated);
    EXPECT_NEAR(pos[0], 5, 1e-12);
    EXPECT_NEAR(pos[1], 0, 1e-12);
    EXPECT_NEAR(pos[2], 0, 1e-12);

    const double singular[16] = {0};
    cam.SetCameraMatrix(singular);
    EXPECT_EQ(pos[0], 0);
    EXPECT_EQ(pos[1], 0);
    EXPECT_EQ(pos[2], 0);
}

TEST(CameraTest, PerspectiveFrustumCullsAroundTheViewDirection) {
    Camera cam(FLAT_Y_UP);
    double proj[16], view[16];
    Perspective(60, 4.0 / 3.0, 1, 1000, proj);
    Translation(0, 0, -100, view);  // eye at (0, 0, 100) looking down -z
    cam.SetProjectionMatrix(proj);
    cam.SetCameraMatrix(view);
    EXPECT_FALSE(cam.CullSphere(Vector3(0, 0, 0), 1));        // straight ahead
    EXPECT_TRUE(cam.CullSphere(Vector3(0, 0, 110), 1));       // behind the eye
    EXPECT_TRUE(cam.CullSphere(Vector3(0, 0, -1000), 1));     // beyond the far plane
    EXPECT_TRUE(cam.CullSphere(Vector3(200, 0, 0), 1));       // far off to the right
    EXPECT_FALSE(cam.CullSphere(Vector3(0, 0, -899), 1.5));   // crossing the far plane
    // Every plane normal is unit length.
    for (int i = 0; i < Camera::kPlaneCount; ++i) {
        const Camera::Plane& p = cam.GetFrustumPlanes()[i];
        EXPECT_NEAR(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2], 1.0, 1e-12) << i;
    }
}

TEST(CameraTest, NullMatricesAreReportedAndIgnored) {
    Camera cam(FLAT_Z_UP);
    double view[16];
    Translation(1, 2, 3, view);
    cam.SetCameraMatrix(view);
    MessageCapture messages;
    cam.SetCameraMatrix(nullptr);
    cam.SetProjectionMatrix(nullptr);
    ASSERT_EQ(messages.Get().size(), 2u);
    EXPECT_EQ(messages.Get()[0], "Null matrix received in Camera::SetCameraMatrix.");
    EXPECT_EQ(messages.Get()[1], "Null matrix received in Environment::SetProjectionMatrix.");
    EXPECT_EQ(cam.GetCameraMatrix()[12], 1);
    EXPECT_NEAR(cam.GetCameraPosition()[0], -1, 1e-12);
}

TEST(CameraTest, UpAndRightVectors) {
    const double r = 6378137;
    struct Case {
        CoordinateSystem cs;
        Vector3 position;
        Vector3 up, right;
    } cases[] = {
        {FLAT_Z_UP, {5, 6, 7}, {0, 0, 1}, {1, 0, 0}},
        {FLAT_Y_UP, {5, 6, 7}, {0, 1, 0}, {1, 0, 0}},
        {ELLIPSOID_Z_UP, {0, 0, r}, {0, 0, 1}, {0, 0, 0}},  // above the north pole
        {ELLIPSOID_Z_UP, {r, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {SPHERE_Z_UP, {0, 2 * r, 0}, {0, 1, 0}, {-1, 0, 0}},
        {ELLIPSOID_Y_UP, {r, 0, 0}, {1, 0, 0}, {0, 0, -1}},
        {SPHERE_Y_UP, {0, 0, r}, {0, 0, 1}, {1, 0, 0}},
        {SPHERE_Z_UP, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "system " << c.cs << " at " << c.position.x << ","
                                          << c.position.y << "," << c.position.z);
        Camera cam(c.cs);
        double view[16];
        Translation(-c.position.x, -c.position.y, -c.position.z, view);
        cam.SetCameraMatrix(view);
        const Vector3 up = cam.GetUpVector(), right = cam.GetRightVector();
        EXPECT_NEAR(up.x, c.up.x, 1e-12);
        EXPECT_NEAR(up.y, c.up.y, 1e-12);
        EXPECT_NEAR(up.z, c.up.z, 1e-12);
        EXPECT_NEAR(right.x, c.right.x, 1e-12);
        EXPECT_NEAR(right.y, c.right.y, 1e-12);
        EXPECT_NEAR(right.z, c.right.z, 1e-12);
    }
}

TEST(CameraTest, ViewportNameTargetAndEquality) {
    Camera a(FLAT_Z_UP), b(FLAT_Z_UP), c(FLAT_Y_UP);
    int x, y, w, h;
    EXPECT_FALSE(a.GetViewport(x, y, w, h));
    a.SetViewport(0, 0, 0, 600);
    EXPECT_FALSE(a.GetViewport(x, y, w, h));
    EXPECT_EQ(h, 600);
    a.SetViewport(10, 20, 800, 600);
    ASSERT_TRUE(a.GetViewport(x, y, w, h));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 800);

    EXPECT_STREQ(a.GetName(), "");
    a.SetName("main");
    EXPECT_STREQ(a.GetName(), "main");
    a.SetName(nullptr);
    EXPECT_STREQ(a.GetName(), "");
    int target = 0;
    a.SetRenderTarget(&target);
    EXPECT_EQ(a.GetRenderTarget(), &target);

    // Name and render target do not take part in equality; viewport and system do.
    b.SetViewport(10, 20, 800, 600);
    b.SetName("other");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    double view[16];
    Translation(0, 0, -1, view);
    b.SetCameraMatrix(view);
    EXPECT_TRUE(a != b);
    a.SetCameraMatrix(view);
    EXPECT_TRUE(a == b);
}

namespace {
// Caches something per camera and forgets it when the camera goes, like the library's
// per-camera maps do.
struct Cache {
    std::vector<uintptr_t> destroyed;  // addresses only: the camera is gone afterwards
    Camera* watched = nullptr;
    bool removeSelf = false;
    void OnDestroy(const Camera* cam) {
        destroyed.push_back(reinterpret_cast<uintptr_t>(cam));
        if (removeSelf) watched->RemoveDestroyListener(CameraDestroyListener(this, &Cache::OnDestroy));
    }
};
} // namespace

TEST(CameraTest, DestroyListeners) {
    Cache kept, removed, selfRemoving, twice;
    uintptr_t address = 0;
    {
        Camera* cam = new Camera(FLAT_Z_UP);
        address = reinterpret_cast<uintptr_t>(cam);
        selfRemoving.watched = cam;
        selfRemoving.removeSelf = true;
        cam->AddDestroyListener(CameraDestroyListener(&kept, &Cache::OnDestroy));
        cam->AddDestroyListener(CameraDestroyListener(&removed, &Cache::OnDestroy));
        cam->AddDestroyListener(CameraDestroyListener(&selfRemoving, &Cache::OnDestroy));
        cam->AddDestroyListener(CameraDestroyListener(&twice, &Cache::OnDestroy));
        cam->AddDestroyListener(CameraDestroyListener(&twice, &Cache::OnDestroy));
        cam->RemoveDestroyListener(CameraDestroyListener(&removed, &Cache::OnDestroy));
        delete cam;  // the self-removing listener must not break the iteration
    }
    EXPECT_EQ(kept.destroyed, std::vector<uintptr_t>{address});
    EXPECT_TRUE(removed.destroyed.empty());
    EXPECT_EQ(selfRemoving.destroyed, std::vector<uintptr_t>{address});
    EXPECT_EQ(twice.destroyed.size(), 1u);
}
