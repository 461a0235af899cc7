#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Surface/OceanLightingModel.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/FFTWaterModel.h"
#include "Waves/WaterModel.h"

using namespace Zelmar;

namespace {

const double kEquatorial = 6378137.0;
const double kPolar = 6356752.3142;
const double kMean = 6371009.0;

// Row-vector view matrix (the stored form, which is also the OpenGL array) for a camera at
// eye with the given right, up and forward axes.
Matrix4 View(const Vector3& eye, const Vector3& right, const Vector3& up, const Vector3& fwd) {
    return Matrix4(right.x, up.x, -fwd.x, 0, right.y, up.y, -fwd.y, 0, right.z, up.z, -fwd.z, 0,
                   -eye.Dot(right), -eye.Dot(up), eye.Dot(fwd), 1);
}

Matrix4 LookAt(const Vector3& eye, const Vector3& forward, const Vector3& worldUp) {
    Vector3 f = forward;
    f.Normalize();
    Vector3 r = f.Cross(worldUp);
    r.Normalize();
    const Vector3 u = r.Cross(f);
    return View(eye, r, u, f);
}

// OpenGL perspective, stored form.
Matrix4 Perspective(double fovyDegrees, double aspect, double zNear, double zFar) {
    const double f = 1.0 / std::tan(fovyDegrees * M_PI / 360.0);
    Matrix4 p;
    p.elem[0][0] = f / aspect;
    p.elem[1][1] = f;
    p.elem[2][2] = (zFar + zNear) / (zNear - zFar);
    p.elem[2][3] = -1;
    p.elem[3][2] = 2 * zFar * zNear / (zNear - zFar);
    p.elem[3][3] = 0;
    return p;
}

// Rotation of the camera about its own forward axis (positive: right axis turns towards up).
Matrix4 Rolled(const Vector3& eye, const Vector3& forward, const Vector3& worldUp, double roll) {
    Vector3 f = forward;
    f.Normalize();
    Vector3 r = f.Cross(worldUp);
    r.Normalize();
    const Vector3 u = r.Cross(f);
    const Vector3 r2 = r * std::cos(roll) + u * std::sin(roll);
    const Vector3 u2 = u * std::cos(roll) - r * std::sin(roll);
    return View(eye, r2, u2, f);
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

bool AllFinite(const Matrix4& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.Data()[i])) return false;
    return true;
}

// An initialised simulation-only environment and grid for one coordinate system. Settings
// given to the constructor are applied before the grid reads them.
class World {
public:
    explicit World(CoordinateSystem cs,
                   const std::vector<std::pair<const char*, const char*>>& settings = {},
                   Renderer renderer = SIMULATION_ONLY)
        : loader(ZELMAR_RESOURCES_DIR "/"), grid(false) {
        env.Initialize(cs, renderer, &loader, nullptr, false);
        for (const auto& s : settings) Configuration::Set(s.first, s.second);
        initialized = grid.Initialize(&env, PIERSON_MOSKOWITZ, 64, 32);
        camera = env.GetDefaultCamera();
        camera->SetProjectionMatrix(Perspective(60, 4.0 / 3.0, 1, 100000).Data());
    }
    void SetView(const Matrix4& v) { camera->SetCameraMatrix(v.Data()); }
    void Place(const Vector3& eye) { SetView(LookAt(eye, Vector3(1, 0, 0), Vector3(0, 0, 1))); }

    ResourceLoader loader;
    Environment env;
    ProjectedGrid grid;
    Camera* camera = nullptr;
    bool initialized = false;
};

Vector3 Norm(Vector3 v) { return v.Normalize(); }

} // namespace

// ---- Initialisation

TEST(ProjectedGridInit, NullEnvironmentFails) {
    ProjectedGrid grid(true);
    EXPECT_FALSE(grid.Initialize(nullptr, PHILLIPS, 64, 32));
    EXPECT_TRUE(grid.GetBreakingWaves());
    // Nothing to project onto: every query declines instead of guessing.
    Vector3 hit;
    EXPECT_FALSE(grid.GetIntersection(Vector3(0, 0, 10), Vector3(0, 0, -1), hit));
    const Matrix4 m = grid.GetGridMatrix(1.0, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Data()[i], Matrix4::Identity.Data()[i]);
}

TEST(ProjectedGridInit, EarthModelByCoordinateSystem) {
    struct Case {
        CoordinateSystem cs;
        double r[3];
        double axis[3];
    };
    const Case cases[] = {
        {ELLIPSOID_Z_UP, {kEquatorial, kEquatorial, kPolar}, {0, 0, 1}},
        {ELLIPSOID_Y_UP, {kEquatorial, kPolar, kEquatorial}, {0, 1, 0}},
        {SPHERE_Z_UP, {kMean, kMean, kMean}, {0, 0, 1}},
        {SPHERE_Y_UP, {kMean, kMean, kMean}, {0, 1, 0}},
        {FLAT_Z_UP, {0, 0, 0}, {0, 0, 0}},
        {FLAT_Y_UP, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        World w(c.cs);
        ASSERT_TRUE(w.initialized);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(w.grid.GetEllipsoidRadii()[i], c.r[i], 1e-6) << c.cs << " radius " << i;
            EXPECT_EQ(w.grid.GetPolarAxis()[i], c.axis[i]) << c.cs << " axis " << i;
        }
        EXPECT_EQ(w.grid.GetCoordinateSystem(), c.cs);
    }
}

TEST(ProjectedGridInit, LengthsFollowWorldUnitsAndClipKeysFollowRenderer) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR "/");
    Environment env;
    env.SetWorldUnits(2.0);
    env.Initialize(SPHERE_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
    Configuration::Set("fft-grid-size-x", "1000");
    Configuration::Set("mesh-switch-altitude", "300");
    ProjectedGrid grid(false);
    ASSERT_TRUE(grid.Initialize(&env, JONSWAP, 64, 32));
    EXPECT_FLOAT_EQ(grid.GetFFTTileSizeX(), 500.0f);
    EXPECT_NEAR(grid.GetMeanEarthRadius(), kMean / 2, 1e-6);
    EXPECT_NEAR(grid.GetEllipsoidRadii()[0], kMean / 2, 1e-6);
    EXPECT_EQ(grid.GetNearClip(), -1.0);
    EXPECT_EQ(grid.GetFarClip(), 1.0);
    EXPECT_EQ(grid.GetWaterModelType(), JONSWAP);
    EXPECT_EQ(grid.GetGridResolution(), 64);
    EXPECT_EQ(grid.GetMeshResolution(), 32);

    // A Direct3D renderer reads its own clip range (the environment itself refuses to go on
    // without a device, but the settings are loaded).
    World dx(FLAT_Z_UP, {}, DIRECTX_2);
    ASSERT_TRUE(dx.initialized);
    EXPECT_EQ(dx.grid.GetNearClip(), 0.0);
    EXPECT_EQ(dx.grid.GetFarClip(), 1.0);
}

// Without the tile keys in the settings the mesh still snaps to the tile the waves repeat on.
TEST(ProjectedGridInit, TileSizeDefaultsToTheWaterModelsTile) {
    World w(FLAT_Z_UP);
    w.env.SetWorldUnits(2.0);
    Configuration::Clear();
    ASSERT_TRUE(w.grid.Initialize(&w.env, PIERSON_MOSKOWITZ, 64, 32));
    FFTWaterModel model(&w.env, PIERSON_MOSKOWITZ, QUALITY_LOW);
    float x = 0, y = 0;
    model.GetFftTextureSize(x, y);
    EXPECT_EQ(x, 512.0f);
    EXPECT_EQ(w.grid.GetFFTTileSizeX(), x);
    EXPECT_EQ(w.grid.GetFFTTileSizeY(), y);
}

// ---- Ray against the sea

struct IntersectionCase {
    const char* name;
    CoordinateSystem cs;
    double seaLevel;
    Vector3 origin, direction;
    bool hits;
    Vector3 hit;
};

template <size_t N>
void ExpectIntersections(const IntersectionCase (&cases)[N], double tolerance) {
    for (const IntersectionCase& c : cases) {
        World w(c.cs);
        w.env.SetSeaLevel(c.seaLevel);
        Vector3 hit;
        ASSERT_EQ(w.grid.GetIntersection(c.origin, c.direction, hit), c.hits) << c.name;
        if (c.hits) ExpectNear(hit, c.hit, tolerance, c.name);
    }
}

TEST(ProjectedGridIntersection, FlatWorlds) {
    const double s2 = std::sqrt(0.5);
    const IntersectionCase cases[] = {
        {"straight down", FLAT_Z_UP, 0, {10, 20, 100}, {0, 0, -1}, true, {10, 20, 0}},
        {"oblique", FLAT_Z_UP, 0, {0, 0, 100}, {s2, 0, -s2}, true, {100, 0, 0}},
        {"raised sea", FLAT_Z_UP, 50, {3, 4, 150}, {0, 0, -1}, true, {3, 4, 50}},
        // A grazing ray over a raised sea must still meet it where the ray crosses it.
        {"grazing over raised sea", FLAT_Z_UP, 50, {0, 0, 150},
         Norm(Vector3(1, 0, -0.01)), true, {10000, 0, 50}},
        {"from below", FLAT_Z_UP, 0, {7, -3, -10}, {0, 0, 1}, true, {7, -3, 0}},
        {"pointing up", FLAT_Z_UP, 0, {0, 0, 100}, {0, 0, 1}, false, {}},
        {"parallel", FLAT_Z_UP, 0, {0, 0, 100}, {1, 0, 0}, false, {}},
        {"beyond the ray length", FLAT_Z_UP, 0, {0, 0, 100}, Norm(Vector3(1, 0, -0.0001)), false, {}},
        // A point resting on the mean surface has its answer where it is, whichever way
        // the ray points.
        {"origin on the sea", FLAT_Z_UP, 0, {5, 5, 0}, {0, 0, -1}, true, {5, 5, 0}},
        {"origin on the sea, ray up", FLAT_Z_UP, 2, {5, 5, 2}, {0, 0, 1}, true, {5, 5, 2}},
        {"origin on the sea, y up", FLAT_Y_UP, -3, {1, -3, 4}, {1, 0, 0}, true, {1, -3, 4}},
        {"y up", FLAT_Y_UP, 0, {5, 100, -7}, {0, -1, 0}, true, {5, 0, -7}},
        {"y up ignores z", FLAT_Y_UP, 0, {0, 10, 0}, {0, 0, -1}, false, {}},
        {"y up raised sea", FLAT_Y_UP, -20, {0, 10, 0}, {s2, -s2, 0}, true, {30, -20, 0}},
    };
    ExpectIntersections(cases, 1e-6);
}

TEST(ProjectedGridIntersection, GeocentricWorlds) {
    const Vector3 diag = Norm(Vector3(1, 2, 3));
    const IntersectionCase cases[] = {
        {"ellipsoid north pole", ELLIPSOID_Z_UP, 0, {0, 0, kPolar + 1000}, {0, 0, -1}, true,
         {0, 0, kPolar}},
        {"ellipsoid equator", ELLIPSOID_Z_UP, 0, {kEquatorial + 500, 0, 0}, {-1, 0, 0}, true,
         {kEquatorial, 0, 0}},
        {"y-up ellipsoid pole", ELLIPSOID_Y_UP, 0, {0, kPolar + 1000, 0}, {0, -1, 0}, true,
         {0, kPolar, 0}},
        {"y-up ellipsoid equator on z", ELLIPSOID_Y_UP, 0, {0, 0, kEquatorial + 100}, {0, 0, -1},
         true, {0, 0, kEquatorial}},
        {"sphere, off-axis", SPHERE_Z_UP, 0, diag * (kMean + 100), -diag, true, diag * kMean},
        {"sphere, raised sea", SPHERE_Y_UP, 10, {0, kMean + 100, 0}, {0, -1, 0}, true,
         {0, kMean + 10, 0}},
        {"from below", SPHERE_Z_UP, 0, {kMean - 50, 0, 0}, {1, 0, 0}, true, {kMean, 0, 0}},
        {"from below, slanted", ELLIPSOID_Z_UP, 0, {0, 0, kPolar - 30}, Norm(Vector3(0, 0.001, 1)),
         true, {0, 0.03, kPolar}},
        {"pointing away", SPHERE_Z_UP, 0, {kMean + 100, 0, 0}, {1, 0, 0}, false, {}},
        {"passes above the horizon", ELLIPSOID_Z_UP, 0, {kEquatorial + 1000, 0, 0}, {0, 1, 0},
         false, {}},
        {"beyond the ray length", SPHERE_Z_UP, 0, {kMean + 200000, 0, 0}, {-1, 0, 0}, false, {}},
    };
    ExpectIntersections(cases, 1e-3);


    // A slanted ray meets the ellipsoid on the ray and on the surface.
    World w(ELLIPSOID_Z_UP);
    const double lat = 45 * M_PI / 180;
    const Vector3 surface(kEquatorial * std::cos(lat), 0, kPolar * std::sin(lat));
    const Vector3 origin = surface + Norm(surface) * 5000.0;
    const Vector3 dir = Norm(Vector3(-1, 0.7, -1));
    Vector3 hit;
    ASSERT_TRUE(w.grid.GetIntersection(origin, dir, hit));
    const Vector3 along = hit - origin;
    EXPECT_LT(along.Cross(dir).Length(), 1e-6 * along.Length());
    EXPECT_GT(along.Dot(dir), 0);
    const double f = hit.x * hit.x / (kEquatorial * kEquatorial) +
                     hit.y * hit.y / (kEquatorial * kEquatorial) + hit.z * hit.z / (kPolar * kPolar);
    EXPECT_NEAR(f, 1.0, 1e-9);
}

TEST(ProjectedGridIntersection, SegmentEndsAndRayVersion) {
    // Exact binary numbers so the end parameters come out exactly 0 and 1.
    World w(SPHERE_Z_UP, {{"mean-earth-radius-meters", "1024"}});
    Vector3 out;
    EXPECT_TRUE(w.grid.IntersectEllipsoidSegment(Vector3(1152, 0, 0), Vector3(-128, 0, 0), out, 0));
    ExpectNear(out, Vector3(1024, 0, 0), 1e-9, "segment ending on the surface");
    EXPECT_TRUE(w.grid.IntersectEllipsoidSegment(Vector3(1024, 0, 0), Vector3(128, 0, 0), out, 0));
    EXPECT_FALSE(w.grid.IntersectEllipsoidSegment(Vector3(1152, 0, 0), Vector3(-64, 0, 0), out, 0));
    EXPECT_FALSE(w.grid.IntersectEllipsoidSegment(Vector3(2000, 0, 0), Vector3(0, 64, 0), out, 0));
    ExpectNear(out, Vector3(), 0, "a miss clears the output");
    // Offset raises the sphere.
    EXPECT_TRUE(w.grid.IntersectEllipsoidSegment(Vector3(1152, 0, 0), Vector3(-128, 0, 0), out, 64));
    ExpectNear(out, Vector3(1088, 0, 0), 1e-9, "offset");

    // The ray version: from outside towards the centre, from inside to the surface above.
    EXPECT_TRUE(w.grid.IntersectEllipsoid(Vector3(0, 2048, 0), Vector3(0, -5, 0), out, 0));
    ExpectNear(out, Vector3(0, 1024, 0), 1e-9, "ray from outside");
    EXPECT_TRUE(w.grid.IntersectEllipsoid(Vector3(0, 0, 1000), Vector3(0, 0, -1), out, 0));
    ExpectNear(out, Vector3(0, 0, 1024), 1e-9, "under water: the surface on the vertical");
    EXPECT_FALSE(w.grid.IntersectEllipsoid(Vector3(2048, 0, 0), Vector3(1, 0, 0), out, 0));
    EXPECT_FALSE(w.grid.IntersectEllipsoid(Vector3(2048, 0, 0), Vector3(-1, 2, 0), out, 0));

    // The plane takes neither end of its segment.
    World flat(FLAT_Z_UP);
    Vector4 q;
    EXPECT_FALSE(flat.grid.ProjectToPlane(Vector4(0, 0, 100, 1), Vector4(0, 0, -100, 1), q, 0));
    EXPECT_FALSE(flat.grid.ProjectToPlane(Vector4(0, 0, 0, 1), Vector4(0, 0, -100, 1), q, 0));
    EXPECT_TRUE(flat.grid.ProjectToPlane(Vector4(0, 0, 100, 1), Vector4(0, 0, -101, 1), q, 0));
    // An offset surface only chooses where the segment is taken; the point lies at sea level.
    EXPECT_TRUE(flat.grid.ProjectToPlane(Vector4(0, 0, 100, 1), Vector4(100, 0, -100, 1), q, 50));
    EXPECT_NEAR(q.x, 50, 1e-9);
    EXPECT_NEAR(q.z, 0, 1e-9);

    // Ellipsoid projection with an offset moves the offset hit onto the tangent plane of the
    // sea-level hit.
    Vector4 e;
    ASSERT_TRUE(w.grid.ProjectToEllipsoid(Vector4(0, 0, 2048, 1), Vector4(32, 0, -2048, 1), e, 16));
    Vector3 seaHit;
    ASSERT_TRUE(w.grid.IntersectEllipsoidSegment(Vector3(0, 0, 2048), Vector3(32, 0, -2048), seaHit, 0));
    const Vector3 n = Norm(seaHit);
    EXPECT_NEAR(e.XYZ().Dot(n), seaHit.Length(), 1e-9);
    EXPECT_EQ(e.w, 1.0);
    EXPECT_FALSE(w.grid.ProjectToEllipsoid(Vector4(0, 0, 2048, 0), Vector4(32, 0, -2048, 1), e, 0));
}

TEST(ProjectedGridIntersection, AboveWaterAndFloorPlaneWithoutModel) {
    World w(FLAT_Z_UP);
    w.Place(Vector3(0, 0, 10));
    EXPECT_TRUE(w.grid.IsAboveWater(w.camera));
    w.Place(Vector3(0, 0, -10));
    EXPECT_FALSE(w.grid.IsAboveWater(w.camera));
    EXPECT_FALSE(w.grid.IsAboveWater(nullptr));

    // No water model: depth 0, so the floor is the surface point itself; from below the
    // upward ray finds it.
    Vector3 point, normal;
    ASSERT_TRUE(w.grid.GetFloorPlane(point, normal, w.camera));
    ExpectNear(point, Vector3(0, 0, 0), 1e-9, "floor from below");
    ExpectNear(normal, Vector3(0, 0, 1), 0, "floor normal");

    World g(SPHERE_Z_UP);
    g.SetView(LookAt(Vector3(kMean + 50, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)));
    EXPECT_TRUE(g.grid.IsAboveWater(g.camera));
    g.SetView(LookAt(Vector3(kMean - 50, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)));
    EXPECT_FALSE(g.grid.IsAboveWater(g.camera));
}

// ---- Local basis

TEST(ProjectedGridBasis, Tables) {
    const double lat = 45 * M_PI / 180;
    const Vector3 at45(kEquatorial * std::cos(lat), 0, kPolar * std::sin(lat));
    const Vector3 up45 =
        Norm(Vector3(at45.x / (kEquatorial * kEquatorial), 0, at45.z / (kPolar * kPolar)));
    struct Case {
        const char* name;
        CoordinateSystem cs;
        Vector3 position;
        Vector3 east, north, up;
    };
    const Case cases[] = {
        {"flat z up", FLAT_Z_UP, {100, 200, 300}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"flat y up: -z is north", FLAT_Y_UP, {100, 200, 300}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"sphere z up on the x axis", SPHERE_Z_UP, {kMean + 100, 0, 0}, {0, 1, 0}, {0, 0, 1},
         {1, 0, 0}},
        {"sphere y up on the z axis", SPHERE_Y_UP, {0, 0, kMean + 100}, {1, 0, 0}, {0, 1, 0},
         {0, 0, 1}},
        // The ellipsoid normal, not the radial direction.
        {"ellipsoid at 45 degrees", ELLIPSOID_Z_UP, at45, {0, 1, 0}, {-up45.z, 0, up45.x}, up45},
        {"ellipsoid pole: no east", ELLIPSOID_Z_UP, {0, 0, kPolar + 100}, {0, 0, 0}, {0, 0, 0},
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        World w(c.cs);
        w.SetView(Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -c.position.x, -c.position.y,
                          -c.position.z, 1));
        Matrix3 b, inv;
        w.grid.GetBasisMatrices(b, inv, w.camera);
        ExpectNear(Vector3(b.elem[0][0], b.elem[1][0], b.elem[2][0]), c.east, 1e-12, c.name);
        ExpectNear(Vector3(b.elem[0][1], b.elem[1][1], b.elem[2][1]), c.north, 1e-12, c.name);
        ExpectNear(Vector3(b.elem[0][2], b.elem[1][2], b.elem[2][2]), c.up, 1e-12, c.name);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(inv.elem[i][j], b.elem[j][i]) << c.name;
        // World vector times basis gives local coordinates.
        const Vector3 local = c.up * 2.0 * b;
        EXPECT_NEAR(local.z, 2.0, 1e-12) << c.name;
        const Matrix3 single = w.grid.GetBasisMatrix(w.camera);
        EXPECT_EQ(single.elem[2][1], b.elem[2][1]) << c.name;
        // The matrix-free forms the queries use give the very bits of the products.
        EXPECT_EQ(w.grid.UsesDefaultBasis(w.camera), !IsGeocentric(c.cs)) << c.name;
        for (const Vector3& v : {Vector3(0.3, -1.7, 2.9), Vector3(-0.0, 1e-300, -7e8),
                                 c.position, c.east}) {
            const Vector3 l = w.grid.ToLocal(v, w.camera), wl = w.grid.ToWorld(v, w.camera);
            const Vector3 el = v * b, ew = v * inv;
            EXPECT_EQ(std::memcmp(&l, &el, sizeof l), 0) << c.name;
            EXPECT_EQ(std::memcmp(&wl, &ew, sizeof wl), 0) << c.name;
        }
    }

    // Without a camera the default basis of the stored coordinate system.
    World y(SPHERE_Y_UP);
    const Matrix3 d = y.grid.GetBasisMatrix(nullptr);
    ExpectNear(Vector3(d.elem[1][0], d.elem[1][1], d.elem[1][2]), Vector3(0, 0, 1), 0, "default");
    World z(ELLIPSOID_Z_UP);
    const Matrix3 dz = z.grid.GetInverseBasisMatrix(nullptr);
    ExpectNear(Vector3(dz.elem[1][0], dz.elem[1][1], dz.elem[1][2]), Vector3(0, 1, 0), 0, "default");
}

TEST(ProjectedGridBasis, DirectionsFallBackToXAxisAtThePole) {
    World w(ELLIPSOID_Z_UP);
    Vector3 axis, north, east;
    w.grid.ComputeDirections(Vector3(0, 0, 5), axis, north, east);
    ExpectNear(axis, Vector3(1, 0, 0), 0, "axis");
    ExpectNear(east, Vector3(0, -1, 0), 1e-15, "east");
    ExpectNear(north, Vector3(1, 0, 0), 1e-15, "north");

    w.grid.ComputeDirections(Vector3(3, 0, 0), axis, north, east);
    ExpectNear(axis, Vector3(0, 0, 1), 0, "axis");
    ExpectNear(east, Vector3(0, 1, 0), 1e-15, "east");
    ExpectNear(north, Vector3(0, 0, 1), 1e-15, "north");
}

// ---- Mesh switch and mesh matrix

TEST(ProjectedGridMesh, SwitchAltitude) {
    struct Case {
        const char* name;
        CoordinateSystem cs;
        const char* useMesh;
        const char* adjustWithZoom;
        float zoom;
        double seaLevel;
        double altitude;
        bool mesh;
    };
    const Case cases[] = {
        {"mesh off", FLAT_Z_UP, "no", "yes", 1, 0, 10, false},
        {"just below", FLAT_Z_UP, "yes", "yes", 1, 0, 999, true},
        {"at the threshold", FLAT_Z_UP, "yes", "yes", 1, 0, 1000, false},
        {"zoom widens", FLAT_Z_UP, "yes", "yes", 2, 0, 1999, true},
        {"zoom ignored", FLAT_Z_UP, "yes", "no", 2, 0, 1500, false},
        {"above a raised sea", FLAT_Z_UP, "yes", "yes", 1, 500, 1400, true},
        {"y up", FLAT_Y_UP, "yes", "yes", 1, 0, 999, true},
        {"sphere low", SPHERE_Z_UP, "yes", "yes", 1, 0, 500, true},
        {"sphere high", SPHERE_Z_UP, "yes", "yes", 1, 0, 1500, false},
        {"ellipsoid low", ELLIPSOID_Y_UP, "yes", "yes", 1, 0, 900, true},
    };
    for (const Case& c : cases) {
        World w(c.cs, {{"use-mesh", c.useMesh}, {"adjust-mesh-switch-with-zoom", c.adjustWithZoom}});
        w.env.SetZoomFactor(c.zoom);
        w.env.SetSeaLevel(c.seaLevel);
        Vector3 eye;
        if (c.cs == FLAT_Z_UP) eye = Vector3(30, 40, c.altitude);
        else if (c.cs == FLAT_Y_UP) eye = Vector3(30, c.altitude, 40);
        else if (c.cs == SPHERE_Z_UP) eye = Vector3(kMean + c.altitude, 0, 0);
        else eye = Vector3(0, kPolar + c.altitude, 0);
        w.SetView(Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1));
        EXPECT_EQ(w.grid.SwitchToMesh(w.camera), c.mesh) << c.name;
    }
    World w(FLAT_Z_UP, {{"use-mesh", "yes"}});
    EXPECT_FALSE(w.grid.SwitchToMesh(nullptr));
}

TEST(ProjectedGridMesh, FlatMatrixSnapsToWholeTiles) {
    struct Case {
        CoordinateSystem cs;
        Vector3 eye;
        Vector3 translation;
    };
    // Tile 1024 × 512 (world units).
    const Case cases[] = {
        {FLAT_Z_UP, {-0.000001, 10, 100}, {0, 0, 0}},
        {FLAT_Z_UP, {1500, 1100, 100}, {1024, 1024, 0}},
        {FLAT_Z_UP, {-10, -600, 100}, {-1024, -1024, 0}},
        // y up: local north is world -z.
        {FLAT_Y_UP, {1500, 100, -700}, {1024, 0, -512}},
    };
    for (const Case& c : cases) {
        World w(c.cs, {{"fft-grid-size-x", "1024"}, {"fft-grid-size-y", "512"}});
        w.SetView(Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -c.eye.x, -c.eye.y, -c.eye.z, 1));
        const Matrix4 m = w.grid.GetMeshMatrix(w.camera);
        ExpectNear(Vector3(m.elem[3][0], m.elem[3][1], m.elem[3][2]), c.translation, 1e-9,
                   "mesh translation");
        // Mesh vertices are local east/north/up: local up must land on world up.
        const Vector4 up = Vector4(0, 0, 1, 0) * m;
        ExpectNear(up.XYZ(), w.camera->GetUpVector(), 1e-12, "mesh up");
    }
}

TEST(ProjectedGridMesh, GeocentricMatrixIsCameraRelativeAndGuardsZeroTile) {
    for (const char* tile : {"1024", "0"}) {
        World w(SPHERE_Z_UP, {{"fft-grid-size-x", tile}, {"fft-grid-size-y", tile}});
        const Vector3 eye = Norm(Vector3(1, 2, 2)) * (kMean + 300);
        w.SetView(Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1));
        const Matrix4 m = w.grid.GetMeshMatrix(w.camera);
        ASSERT_TRUE(AllFinite(m)) << "tile " << tile;
        const Vector3 t(m.elem[3][0], m.elem[3][1], m.elem[3][2]);
        const Vector3 up = w.camera->GetUpVector();
        // The mesh sits 300 below the camera, shifted sideways by less than a tile.
        EXPECT_NEAR(t.Dot(up), -300, 1e-6) << tile;
        const Vector3 sideways = t - up * t.Dot(up);
        if (std::string(tile) == "0") {
            EXPECT_NEAR(sideways.Length(), 0, 1e-6);
        } else {
            EXPECT_LT(sideways.Length(), 1024 * std::sqrt(2.0));
        }
        const Vector4 meshUp = Vector4(0, 0, 1, 0) * m;
        ExpectNear(meshUp.XYZ(), up, 1e-12, "geocentric mesh up");
    }
}

// ---- Grid matrix and horizon

namespace {

double MatrixRoll(const Matrix4& m) { return std::atan2(-m.elem[0][1], m.elem[0][0]); }
double MatrixScale(const Matrix4& m) { return std::hypot(m.elem[0][0], m.elem[0][1]); }

} // namespace

TEST(ProjectedGridMatrix, LevelCameraHorizonSitsJustBelowTheMiddle) {
    World w(FLAT_Z_UP);
    w.Place(Vector3(0, 0, 20));
    Vector3 offset;
    double roll = 1;
    ASSERT_TRUE(w.grid.GetGridOffsetRoll(offset, roll, w.camera));
    EXPECT_NEAR(roll, 0, 1e-9);
    EXPECT_NEAR(offset.x, 0, 1e-9);
    // The far-plane horizon lies a hair below the screen centre, the grid centre 0.001 lower.
    EXPECT_LT(offset.y, 0);
    EXPECT_GT(offset.y, -0.01);

    // Looking down moves the horizon up the screen.
    w.SetView(LookAt(Vector3(0, 0, 20), Vector3(1, 0, -0.3), Vector3(0, 0, 1)));
    ASSERT_TRUE(w.grid.GetGridOffsetRoll(offset, roll, w.camera));
    EXPECT_GT(offset.y, 0.3);

    const Matrix4 m = w.grid.GetGridMatrix(0.0, w.camera);
    EXPECT_NEAR(m.elem[3][0], offset.x, 1e-12);
    EXPECT_NEAR(m.elem[3][1], offset.y, 1e-12);
}

TEST(ProjectedGridMatrix, RollFollowsTheHorizon) {
    for (CoordinateSystem cs : {FLAT_Z_UP, SPHERE_Z_UP}) {
        World w(cs);
        const bool flat = cs == FLAT_Z_UP;
        const Vector3 eye = flat ? Vector3(0, 0, 50) : Vector3(kMean + 50, 0, 0);
        const Vector3 fwd = flat ? Vector3(1, 0, -0.05) : Vector3(-0.05, 1, 0);
        const Vector3 up = flat ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
        for (double angle : {0.3, -0.3}) {
            w.SetView(Rolled(eye, fwd, up, angle));
            Vector3 offset;
            double roll = 0;
            ASSERT_TRUE(w.grid.GetGridOffsetRoll(offset, roll, w.camera)) << cs;
            // The horizon's angle on the screen, in normalized device units (x squeezed by
            // the aspect ratio 4:3); the far-plane horizon lies a little below the true one.
            EXPECT_NEAR(roll, std::atan(4.0 / 3.0 * std::tan(angle)), 2e-3) << cs;
            const Matrix4 m = w.grid.GetGridMatrix(0.0, w.camera);
            EXPECT_NEAR(MatrixRoll(m), roll, 1e-12) << cs;
            // The rotated grid must still cover the screen.
            EXPECT_GT(MatrixScale(m), 1.0) << cs;
        }
    }
}

TEST(ProjectedGridMatrix, FallbackRollWithoutHorizonSurvivesScaledView) {
    // Looking steeply up: the far rectangle never meets the sea, so the roll comes from the
    // view's right axis.
    World w(FLAT_Z_UP);
    const double pitch = 60 * M_PI / 180;
    const Vector3 fwd(std::cos(pitch), 0, std::sin(pitch));
    for (double angle : {0.5, -0.5}) {
        const Matrix4 v = Rolled(Vector3(0, 0, 10), fwd, Vector3(0, 0, 1), angle);
        w.SetView(v);
        Vector3 offset;
        double roll = 0;
        ASSERT_FALSE(w.grid.GetGridOffsetRoll(offset, roll, w.camera));
        const double expected = std::asin(std::cos(pitch) * std::sin(angle));
        const Matrix4 m = w.grid.GetGridMatrix(0.0, w.camera);
        EXPECT_NEAR(MatrixRoll(m), expected, 1e-9);
        EXPECT_EQ(m.elem[3][0], 0);
        EXPECT_EQ(m.elem[3][1], 0);

        // The same view scaled by 10 (position unchanged): the right axis is 10 long, its
        // sine of the roll far outside asin's domain. The sea must not vanish, and only the
        // direction of the axis may count.
        Matrix4 scaled = v;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) scaled.elem[i][j] *= 10;
        w.SetView(scaled);
        const Matrix4 ms = w.grid.GetGridMatrix(0.0, w.camera);
        ASSERT_TRUE(AllFinite(ms));
        EXPECT_NEAR(MatrixRoll(ms), expected, 1e-9);
    }
}

TEST(ProjectedGridMatrix, MarginGrowsWithWavesAndIsCapped) {
    World w(FLAT_Z_UP);
    w.SetView(LookAt(Vector3(0, 0, 30), Vector3(1, 0, -0.4), Vector3(0, 0, 1)));
    const double flatSea = MatrixScale(w.grid.GetGridMatrix(0.0, w.camera));
    const double waves = MatrixScale(w.grid.GetGridMatrix(1.0, w.camera));
    const double huge = MatrixScale(w.grid.GetGridMatrix(1000.0, w.camera));
    EXPECT_GT(waves, flatSea);
    EXPECT_GT(huge, waves);
    // No sea motion: no margin, only the overshoot of the shifted grid. Large waves: the
    // full allowance and no more.
    Vector3 offset;
    double roll;
    ASSERT_TRUE(w.grid.GetGridOffsetRoll(offset, roll, w.camera));
    double overshoot = 0;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            overshoot = std::max({overshoot, std::fabs(x + offset.x) - 1, std::fabs(y + offset.y) - 1});
    EXPECT_NEAR(flatSea, overshoot * 1.3 + 1, 1e-9);
    EXPECT_NEAR(huge, overshoot * 1.3 + 1 + 1.5, 1e-9);

    // Geocentric cameras take the same path through the ellipsoid.
    World g(ELLIPSOID_Z_UP);
    g.SetView(LookAt(Vector3(0, 0, kPolar + 30), Vector3(1, 0, -0.4), Vector3(0, 0, 1)));
    const Matrix4 gm = g.grid.GetGridMatrix(1.0, g.camera);
    ASSERT_TRUE(AllFinite(gm));
    EXPECT_GT(MatrixScale(gm), MatrixScale(g.grid.GetGridMatrix(0.0, g.camera)));
}

TEST(ProjectedGridMatrix, TheGridReachesEverySeaPointAWaveCanRaiseIntoTheScreen) {
    // Along the ray through a point of the screen's border, beyond the near plane, the water
    // may stand anywhere between the surfaces raised and lowered by h; the grid vertex
    // displaced there starts on the sea right below (or above) it, which may be off screen.
    // The grid must reach it, from above and from below the surface, looking up, down,
    // rolled, far from the water and close to it, or take the whole allowance: then the
    // sea points may lie beyond it (a crest of h right in front of a camera close to the
    // water), but no grid within the allowance reaches further.
    struct Pose {
        double height, pitch, roll;  // above the sea; degrees; radians
        double fovY, zNear;          // degrees; world units
        bool whole;                  // the grid takes the whole allowance
    };
    const Pose poses[] = {
        {30, -10, 0, 60, 1, false},   {30, -60, 0, 60, 1, false},   {25, -35, 0.4, 60, 1, false},
        {60, -89, 0, 60, 1, false},   {-30, 60, 0, 60, 1, false},   {-30, 89, 0, 60, 1, false},
        {-25, 35, -0.4, 60, 1, false}, {-40, 20, 0.9, 60, 1, false}, {-30, 75, 2.5, 60, 1, false},
        {10, -20, 0, 60, 1, false},   {-10, 45, 0.3, 60, 1, false}, {12, -5, -0.2, 60, 1, false},
        // The sample program's camera (scaled to h = 6 here): a little more than h above the
        // sea, looking level, the near plane h ahead. Crests short of the middle of the depth
        // range count.
        {6.6, 0, 0, 30, 6, true},
        {8, -10, 0, 30, 10, true},
        {-8, 40, 0.1, 45, 1, true},
        {-4, 70, 0, 60, 0.5, true},
        // Close above the water with a far near plane: the crests nearer than it are not
        // drawn, so they ask nothing of the grid.
        {9, -15, 0.2, 30, 10, false},
    };
    const double maxWaveHeight = 1.5;  // h = 6 with the default clip factor
    const double h = 4.0 * maxWaveHeight;
    for (const Pose& pose : poses) {
        SCOPED_TRACE("height " + std::to_string(pose.height) + " pitch " +
                     std::to_string(pose.pitch) + " roll " + std::to_string(pose.roll) +
                     " near " + std::to_string(pose.zNear));
        World w(FLAT_Z_UP);
        w.camera->SetProjectionMatrix(Perspective(pose.fovY, 4.0 / 3.0, pose.zNear, 100000).Data());
        const double pitch = pose.pitch * M_PI / 180;
        const Vector3 eye(0, 0, pose.height);
        w.SetView(Rolled(eye, Vector3(std::cos(pitch), 0, std::sin(pitch)), Vector3(0, 0, 1),
                         pose.roll));
        const Matrix4 grid = w.grid.GetGridMatrix(maxWaveHeight, w.camera);
        ASSERT_TRUE(AllFinite(grid));
        Matrix4 toGrid;
        ASSERT_TRUE(grid.Inverse(toGrid));
        Matrix4 view(w.camera->GetCameraMatrix());
        view.elem[3][0] = view.elem[3][1] = view.elem[3][2] = 0;
        const Matrix4 M = view * Matrix4(w.camera->GetProjectionMatrix());
        Matrix4 Minv;
        ASSERT_TRUE(M.Inverse(Minv));
        // The furthest sea point, in grid units (1 is the grid's edge), of many points along
        // each border ray from the near plane on, denser near the camera.
        double reach = 0;
        int seen = 0;
        for (int i = 0; i <= 64; ++i)
            for (int edge = 0; edge < 4; ++edge) {
                const double t = -1.0 + 2.0 * i / 64;
                const double x = edge == 0 ? t : edge == 1 ? 1 : edge == 2 ? -t : -1;
                const double y = edge == 0 ? -1 : edge == 1 ? t : edge == 2 ? 1 : -t;
                const Vector4 nearH = Vector4(x, y, -1, 1) * Minv, farH = Vector4(x, y, 1, 1) * Minv;
                const Vector3 a = nearH.XYZ() / nearH.w, b = farH.XYZ() / farH.w;
                for (int k = 0; k <= 4000; ++k) {
                    const double u = std::pow(k / 4000.0, 3);
                    const Vector3 p = a + (b - a) * u;  // camera-relative
                    const double above = pose.height + p.z;
                    if (std::fabs(above) > h) continue;
                    const Vector3 foot = p - Vector3(0, 0, above);
                    const Vector4 ndc = Vector4(foot, 1) * M;
                    ++seen;
                    if (ndc.w <= 0) {
                        reach = HUGE_VAL;
                        continue;
                    }
                    const Vector4 g = Vector4(ndc.x / ndc.w, ndc.y / ndc.w, 0, 1) * toGrid;
                    reach = std::max({reach, std::fabs(g.x / g.w), std::fabs(g.y / g.w)});
                }
            }
        ASSERT_GT(seen, 0);
        const double wholeScale = MatrixScale(w.grid.GetGridMatrix(1000.0, w.camera));
        if (pose.whole) {
            EXPECT_NEAR(MatrixScale(grid), wholeScale, 1e-9);
        } else {
            EXPECT_LE(reach, 1.0 + 1e-3);
            // Not by giving up: the whole allowance would also reach them.
            EXPECT_LT(MatrixScale(grid), wholeScale);
        }
    }
}

// ---- Indices

TEST(ProjectedGridIndices, StripOverTheGrid) {
    struct Case {
        int n;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {1, {}},
        {2, {0, 0, 2, 1, 3, 3}},
        {3, {0, 0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8, 8}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> buffer(c.expected.size() + 4, 0xdeadbeef);
        ProjectedGridUtils::initializeGridIndices(buffer.data(), c.n);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(buffer[i], c.expected[i]) << c.n;
        for (size_t i = c.expected.size(); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xdeadbeefu) << "wrote past the strip for n = " << c.n;
    }

    // A large grid: (n - 1)(2n + 2) indices, every triangle of the strip inside the grid and
    // every vertex used.
    const int n = 17;
    const size_t count = size_t(n - 1) * (2 * n + 2);
    std::vector<unsigned> strip(count + 1, 0xdeadbeef);
    ProjectedGridUtils::initializeGridIndices(strip.data(), n);
    EXPECT_EQ(strip[count], 0xdeadbeefu);
    std::vector<bool> used(n * n, false);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_LT(strip[i], unsigned(n * n));
        used[strip[i]] = true;
    }
    for (int i = 0; i < n * n; ++i) EXPECT_TRUE(used[i]) << i;
}

// ---- Attached models: depth, slope, choppiness, ownership

namespace {

// A water model with nothing but the base state, watching its own destruction.
class StillWater : public WaterModel {
public:
    StillWater(const Environment* env, bool* deleted) : WaterModel(env), deletedFlag(deleted) {}
    ~StillWater() override { *deletedFlag = true; }
    float GetHeight(const Vector3&, const ProjectedGrid*, Vector3& normal, bool,
                    const Camera*) const override {
        normal = Vector3(0, 0, 1);
        return 0;
    }
    Vector3 GetBreakingWaveDirection(const Environment*, const Camera*) const override {
        return Vector3();
    }
    bool* deletedFlag;
};

class PlainLighting : public OceanLightingModel {
public:
    PlainLighting(const Environment* env, bool* deleted) : OceanLightingModel(env), deletedFlag(deleted) {}
    ~PlainLighting() override { *deletedFlag = true; }
    bool PrepShaders(void*) override { return true; }
    bool PrepPatchShader(void*) override { return true; }
    bool* deletedFlag;
};

} // namespace

TEST(ProjectedGridModels, FloorPlaneDepthAndSlopeGoThroughTheWaterModel) {
    World w(FLAT_Z_UP);
    bool waterDeleted = false;
    auto* water = new StillWater(&w.env, &waterDeleted);
    w.grid.SetWaterModel(water);
    w.Place(Vector3(5, 6, 40));

    // A floor rising towards -x: downhill is +x, angle 0 in the local frame.
    const Vector3 floorNormal = Norm(Vector3(1, 0, 1));
    w.grid.SetDepth(30.0f, floorNormal, w.camera);
    float direction = 1;
    EXPECT_EQ(w.grid.GetSlope(direction), 0.0f);
    EXPECT_NEAR(direction, 0.0f, 1e-6);
    Vector3 normal;
    EXPECT_EQ(w.grid.GetDepth(normal, w.camera), 30.0f);
    ExpectNear(normal, floorNormal, 1e-12, "stored floor normal");

    Vector3 point;
    ASSERT_TRUE(w.grid.GetFloorPlane(point, normal, w.camera));
    ExpectNear(point, Vector3(5, 6, -30), 1e-9, "floor point");
    ExpectNear(normal, floorNormal, 1e-12, "floor plane normal");

    // A floor rising towards +y: downhill is -y, angle -π/2.
    w.grid.SetDepth(10.0f, Norm(Vector3(0, -1, 2)), w.camera);
    w.grid.GetSlope(direction);
    EXPECT_NEAR(direction, -M_PI / 2, 1e-6);
    // A level floor has no downhill direction.
    w.grid.SetDepth(10.0f, Vector3(0, 0, 1), w.camera);
    w.grid.GetSlope(direction);
    EXPECT_EQ(direction, 0.0f);

    w.grid.SetChoppiness(0.7f);
    EXPECT_EQ(w.grid.GetChoppiness(), 0.7f);
    EXPECT_EQ(water->GetChoppiness(), 0.7f);
}

TEST(ProjectedGridModels, EnvironmentDeletedAndOwnership) {
    bool waterDeleted = false, lightingDeleted = false;
    {
        World w(SPHERE_Z_UP);
        auto* water = new StillWater(&w.env, &waterDeleted);
        auto* lighting = new PlainLighting(&w.env, &lightingDeleted);
        w.grid.SetWaterModel(water);
        w.grid.SetLightingModel(lighting);
        w.grid.EnvironmentDeleted();
        EXPECT_EQ(w.grid.GetEnvironment(), nullptr);
        EXPECT_EQ(water->GetEnvironment(), nullptr);
        EXPECT_EQ(lighting->GetEnvironment(), nullptr);
        // Without an environment the queries decline rather than read a dangling pointer.
        Vector3 hit;
        EXPECT_FALSE(w.grid.GetIntersection(Vector3(kMean + 10, 0, 0), Vector3(-1, 0, 0), hit));
        EXPECT_FALSE(w.grid.SwitchToMesh(w.camera));
        EXPECT_FALSE(waterDeleted);
    }
    // The grid owns both models.
    EXPECT_TRUE(waterDeleted);
    EXPECT_TRUE(lightingDeleted);

    ProjectedGrid empty(false);
    Vector3 n;
    float direction = 3;
    EXPECT_EQ(empty.GetDepth(n, nullptr), 0.0f);
    EXPECT_EQ(empty.GetSlope(direction), 0.0f);
    EXPECT_EQ(direction, 0.0f);
    EXPECT_EQ(empty.GetChoppiness(), 0.0f);
}
