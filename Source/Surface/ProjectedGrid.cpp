#include "Surface/ProjectedGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/Configuration.h"
#include "Environment.h"
#include "Utils.h"
#include "Surface/OceanLightingModel.h"
#include "Waves/WaterModel.h"

namespace Zelmar {

namespace {

Vector3 Position(const Camera* camera) {
    const double* p = camera->GetCameraPosition();
    return Vector3(p[0], p[1], p[2]);
}

Vector3 Mul(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
Vector3 Div(const Vector3& a, const Vector3& b) { return Vector3(a.x / b.x, a.y / b.y, a.z / b.z); }

Vector3 Normalized(Vector3 v) { return v.Normalize(); }

// Homogeneous point through m, divided by w. False when w is 0.
bool Project(const Vector4& p, const Matrix4& m, Vector4& out) {
    const Vector4 q = p * m;
    if (q.w == 0) return false;
    out = q / q.w;
    return true;
}

Matrix4 InverseOrIdentity(const Matrix4& m) {
    Matrix4 inverse;
    if (!m.Inverse(inverse)) return Matrix4();
    return inverse;
}

} // namespace

ProjectedGrid::ProjectedGrid(bool breakingWavesOn) : breakingWaves(breakingWavesOn) {
    Configuration::GetIntInRange("depth-texture-size", depthTextureSize, 1, 16384);
    UpdateDefaultBasis();
}

// Clip z in normalised device coordinates, which never leave [-1, 1]. The surface drops the
// fragments outside [near, far], so a near clip not below the far one would draw no sea.
void ProjectedGrid::ReadClipSettings(Renderer renderer) {
    const bool opengl = renderer < DIRECTX_1 || renderer == SIMULATION_ONLY;
    const char* const nearKey = opengl ? "opengl-near-clip" : "directx-near-clip";
    const char* const farKey = opengl ? "opengl-far-clip" : "directx-far-clip";
    const double defaultNear = -1.0, defaultFar = 1.0;
    nearClip = defaultNear;
    farClip = defaultFar;
    Configuration::GetDoubleInRange(nearKey, nearClip, -1.0, 1.0);
    Configuration::GetDoubleInRange(farKey, farClip, -1.0, 1.0);
    if (nearClip < farClip) return;
    char msg[256];
    snprintf(msg, sizeof msg,
             "%s = %g and %s = %g ignored: the near clip z must lie below the far clip z; %g "
             "and %g are used.",
             nearKey, nearClip, farKey, farClip, defaultNear, defaultFar);
    Utils::DebugMsg(msg);
    nearClip = defaultNear;
    farClip = defaultFar;
}

ProjectedGrid::~ProjectedGrid() {
    delete waterModel;
    delete lightingModel;
}

bool ProjectedGrid::Initialize(const Environment* env, WaterModelTypes type,
                               unsigned gridRes, unsigned meshRes) {
    if (!env) return false;
    environment = env;
    waterModelType = type;
    gridResolution = static_cast<int>(gridRes);
    meshResolution = static_cast<int>(meshRes);

    ReadClipSettings(env->GetRenderer());

    const double units = env->GetWorldUnits();
    Configuration::GetBoolValue("adjust-mesh-switch-with-zoom", adjustMeshSwitchWithZoom);
    // The water model's default tile: the mesh must snap to the tile the waves repeat on.
    tileSizeX = tileSizeY = 1024.0f;
    Configuration::GetFloatValue("fft-grid-size-x", tileSizeX);
    Configuration::GetFloatValue("fft-grid-size-y", tileSizeY);
    tileSizeX = static_cast<float>(tileSizeX / units);
    tileSizeY = static_cast<float>(tileSizeY / units);
    Configuration::GetDoubleInRange("mesh-size", meshSize, 1e-3, 1e12);
    meshSize /= units;
    Configuration::GetBoolValue("use-mesh", useMesh);
    Configuration::GetDoubleValue("grid-clip-factor", gridClipFactor);
    Configuration::GetBoolValue("alpha-mask", alphaMask);
    Configuration::GetBoolValue("grid-double-sided", doubleSided);
    Configuration::GetDoubleValue("grid-horizon-offset", horizonOffset);
    Configuration::GetFloatValue("grid-planar-height", planarHeight);
    planarHeight = static_cast<float>(planarHeight / units);
    Configuration::GetFloatValue("planar-adjust", planarAdjust);
    planarAdjust = static_cast<float>(planarAdjust / units);
    Configuration::GetDoubleValue("max-allowable-displacement", maxAllowableDisplacement);
    Configuration::GetDoubleInRange("grid-expansion-scale", gridExpansionScale, 0, 1e3);
    Configuration::GetDoubleInRange("intersection-vector-length", intersectionLength, 1e-3, 1e15);
    Configuration::GetDoubleValue("intersection-vector-length-above-water",
                                  intersectionLengthAboveWater);
    Configuration::GetDoubleValue("intersection-vector-length-projection",
                                  intersectionLengthProjection);
    Configuration::GetIntInRange("num-detail-octaves", detailOctaves, 0, 16);
    Configuration::GetDoubleValue("double-refraction-r", doubleRefractionColor[0]);
    Configuration::GetDoubleValue("double-refraction-g", doubleRefractionColor[1]);
    Configuration::GetDoubleValue("double-refraction-b", doubleRefractionColor[2]);
    Configuration::GetFloatValue("double-refraction-intensity", doubleRefractionIntensity);
    Configuration::GetDoubleValue("mesh-switch-altitude", meshSwitchAltitude);
    meshSwitchAltitude /= units;

    meanEarthRadius = 6371009.0;
    Configuration::GetDoubleValue("mean-earth-radius-meters", meanEarthRadius);
    meanEarthRadius /= units;

    const CoordinateSystem cs = env->GetCoordinateSystem();
    for (int i = 0; i < 3; ++i) radii[i] = polarAxis[i] = 0;
    if (cs == ELLIPSOID_Z_UP || cs == ELLIPSOID_Y_UP) {
        double equatorial = 6378137.0, polar = 6356752.3142;
        Configuration::GetDoubleValue("equatorial-earth-radius-meters", equatorial);
        Configuration::GetDoubleValue("polar-earth-radius-meters", polar);
        equatorial /= units;
        polar /= units;
        const bool zUp = cs == ELLIPSOID_Z_UP;
        radii[0] = equatorial;
        radii[1] = zUp ? equatorial : polar;
        radii[2] = zUp ? polar : equatorial;
        polarAxis[zUp ? 2 : 1] = 1.0;
    } else if (cs == SPHERE_Z_UP || cs == SPHERE_Y_UP) {
        radii[0] = radii[1] = radii[2] = meanEarthRadius;
        polarAxis[cs == SPHERE_Z_UP ? 2 : 1] = 1.0;
    }
    coordinateSystem = cs;
    UpdateDefaultBasis();
    return true;
}

// Drawing belongs to the renderer subclasses.
bool ProjectedGrid::SetPatchShader(double, int, int, bool, const Matrix4&, bool, bool, bool,
                                   void*, const Camera*) {
    return false;
}
void ProjectedGrid::SetPatchMatrix(const Matrix4&, void*, const Camera*) {}
bool ProjectedGrid::UnsetPatchShader(bool, bool, void*, const Camera*) { return false; }
bool ProjectedGrid::Draw(double, bool, bool, bool, void*, const Camera*) { return false; }
unsigned ProjectedGrid::GetShader(void*, const Camera*) { return 0; }
unsigned ProjectedGrid::GetPatchShader(void*, const Camera*) { return 0; }
bool ProjectedGrid::D3D9DeviceLost() { return false; }
bool ProjectedGrid::D3D9DeviceReset() { return false; }
bool ProjectedGrid::PushAllState(void*) { return false; }
bool ProjectedGrid::PopAllState(void*) { return false; }
bool ProjectedGrid::SetDefaultState(void*) { return false; }
bool ProjectedGrid::ReloadShaders(const std::vector<unsigned>&, bool) { return true; }
bool ProjectedGrid::Initialize(void*, const Camera*) { return true; }
unsigned ProjectedGrid::GetDepthTexture(void*, const Camera*) { return 0; }

double ProjectedGrid::SeaLevel() const { return environment ? environment->GetSeaLevel() : 0.0; }

bool ProjectedGrid::ProjectRay(bool geocentric, const Vector4& p0, const Vector4& v, Vector4& out,
                               double offset) const {
    return geocentric ? ProjectToEllipsoid(p0, v, out, offset) : ProjectToPlane(p0, v, out, offset);
}

// ---- Local basis

void ProjectedGrid::UpdateDefaultBasis() {
    if (coordinateSystem == ELLIPSOID_Z_UP || coordinateSystem == SPHERE_Z_UP ||
        coordinateSystem == FLAT_Z_UP) {
        defaultBasis = Matrix3();
        defaultYUp = false;
    } else {
        // y is up, -z is north.
        defaultBasis = Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0);
        defaultYUp = true;
    }
    defaultInverse = defaultBasis.Transpose();
}

void ProjectedGrid::GetDefaultBasisMatrices(Matrix3& basis, Matrix3& inverse) const {
    basis = defaultBasis;
    inverse = defaultInverse;
}

void ProjectedGrid::LocalAxes(const Camera* camera, Vector3& east, Vector3& north,
                              Vector3& up) const {
    const Vector3 cp = Position(camera);
    up = Normalized(Vector3(cp.x / (radii[0] * radii[0]), cp.y / (radii[1] * radii[1]),
                            cp.z / (radii[2] * radii[2])));
    const Vector3 axis(polarAxis[0], polarAxis[1], polarAxis[2]);
    east = Normalized(axis.Cross(up));
    north = Normalized(up.Cross(east));
}

void ProjectedGrid::GetBasisMatrices(Matrix3& basis, Matrix3& inverse, const Camera* camera) const {
    // Without an earth (grid not initialised for a geocentric world) there is no normal to take.
    if (UsesDefaultBasis(camera)) {
        GetDefaultBasisMatrices(basis, inverse);
        return;
    }
    Vector3 east, north, up;
    LocalAxes(camera, east, north, up);
    basis = Matrix3(east.x, north.x, up.x, east.y, north.y, up.y, east.z, north.z, up.z);
    inverse = basis.Transpose();
}

// The products below are written out term by term in the order of Vector3 × Matrix3, so
// that they give the very bits of the matrix forms.
Vector3 ProjectedGrid::ToLocalAtCamera(const Vector3& v, const Camera* camera) const {
    Vector3 east, north, up;
    LocalAxes(camera, east, north, up);
    return Vector3(v.x * east.x + v.y * east.y + v.z * east.z,
                   v.x * north.x + v.y * north.y + v.z * north.z,
                   v.x * up.x + v.y * up.y + v.z * up.z);
}

Vector3 ProjectedGrid::ToWorldAtCamera(const Vector3& v, const Camera* camera) const {
    Vector3 east, north, up;
    LocalAxes(camera, east, north, up);
    return Vector3(v.x * east.x + v.y * north.x + v.z * up.x,
                   v.x * east.y + v.y * north.y + v.z * up.y,
                   v.x * east.z + v.y * north.z + v.z * up.z);
}

Matrix3 ProjectedGrid::GetBasisMatrix(const Camera* camera) const {
    Matrix3 basis, inverse;
    GetBasisMatrices(basis, inverse, camera);
    return basis;
}

Matrix3 ProjectedGrid::GetInverseBasisMatrix(const Camera* camera) const {
    Matrix3 basis, inverse;
    GetBasisMatrices(basis, inverse, camera);
    return inverse;
}

void ProjectedGrid::ComputeDirections(const Vector3& upIn, Vector3& axis, Vector3& north,
                                      Vector3& east) const {
    const Vector3 up = Normalized(upIn);
    axis = Vector3(polarAxis[0], polarAxis[1], polarAxis[2]);
    east = axis.Cross(up);
    if (east.SquaredLength() < 1e-10) {
        // At a pole (and in flat worlds) the x axis stands in for the polar axis.
        axis = Vector3(1, 0, 0);
        east = axis.Cross(up);
    }
    east.Normalize();
    north = Normalized(up.Cross(east));
}

// ---- Intersections

bool ProjectedGrid::ProjectToPlane(const Vector4& p0, const Vector4& v, Vector4& out,
                                   double offset) const {
    if (!environment) return false;
    // p0 is a homogeneous point and v a segment vector carried with w = 1, as for the
    // ellipsoid. Solving with v as a homogeneous point instead would bend the ray towards
    // the origin whenever the plane is off the origin (sea level or offset not 0).
    if (p0.w == 0 || v.w == 0) return false;
    Vector3 hit;
    if (!SegmentToPlane(p0.XYZ() / p0.w, v.XYZ() / v.w, hit, offset)) return false;
    out = Vector4(hit, 1.0);
    return true;
}

bool ProjectedGrid::SegmentToPlane(const Vector3& a, const Vector3& d, Vector3& out,
                                   double offset) const {
    const Vector3 n = coordinateSystem == FLAT_Z_UP ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    const double s = environment->GetSeaLevel();
    const double den = n.Dot(d);
    if (den == 0) return false;
    const double t = (s + offset - n.Dot(a)) / den;
    if (!(t > 0 && t < 1)) return false;
    const Vector3 q = a + d * t;
    // Back onto sea level along the normal: offset surfaces only choose where the ray meets it.
    out = q - n * (n.Dot(q) - s);
    return true;
}

bool ProjectedGrid::IntersectEllipsoidSegment(const Vector3& p, const Vector3& d, Vector3& out,
                                              double offset) const {
    if (radii[0] == 0 && radii[1] == 0 && radii[2] == 0) return false;
    const double grow = offset + SeaLevel();
    const Vector3 r(radii[0] + grow, radii[1] + grow, radii[2] + grow);
    if (r.x == 0 || r.y == 0 || r.z == 0) return false;
    const Vector3 P = Div(p, r), D = Div(d, r);
    const double k2 = D.Dot(D), k1 = 2.0 * D.Dot(P), k0 = P.Dot(P) - 1.0;
    const double disc = k1 * k1 - 4.0 * k2 * k0;
    if (!(disc > 0)) {
        out = Vector3();
        return false;
    }
    const double root = std::sqrt(disc);
    double t = (-k1 - root) / (2.0 * k2);
    if (t < 0) t = (-k1 + root) / (2.0 * k2); // starting inside: the exit point
    out = Mul(P + D * t, r);
    return t >= 0 && t <= 1;
}

bool ProjectedGrid::IntersectEllipsoid(const Vector3& p, const Vector3& d, Vector3& out,
                                       double offset) const {
    if (radii[0] == 0 && radii[1] == 0 && radii[2] == 0) return false;
    const double grow = offset + SeaLevel();
    const Vector3 r(radii[0] + grow, radii[1] + grow, radii[2] + grow);
    if (r.x == 0 || r.y == 0 || r.z == 0) return false;
    const Vector3 D = Normalized(Div(d, r));
    const Vector3 P = Div(p, r);
    const double m = D.Dot(P);
    if (m > 0) return false;
    const double q = P.Dot(P) - 1.0;
    if (m * m < q) return false;
    const double t = -m - std::sqrt(m * m - q);
    out = Mul(P + D * t, r);
    return true;
}

bool ProjectedGrid::ProjectToEllipsoid(const Vector4& p0, const Vector4& p1, Vector4& out,
                                       double offset) const {
    if (p0.w == 0 || p1.w == 0) return false;
    const Vector3 a = p0.XYZ() / p0.w;
    const Vector3 d = p1.XYZ() / p1.w;
    if (offset == 0) {
        Vector3 hit;
        const bool ok = IntersectEllipsoidSegment(a, d, hit, 0);
        out = Vector4(hit, 1.0);
        return ok;
    }
    Vector3 A, B;
    if (!IntersectEllipsoidSegment(a, d, A, 0) || !IntersectEllipsoidSegment(a, d, B, offset))
        return false;
    const double lengthA = A.Length();
    const Vector3 n = A / lengthA;
    out = Vector4(B - n * (B.Dot(n) - lengthA), 1.0);
    return true;
}

bool ProjectedGrid::IsAboveWater(const Camera* camera) const {
    if (!camera) return false;
    const Vector4 p0(Position(camera), 1.0);
    const Vector4 v(-camera->GetUpVector() * intersectionLengthAboveWater, 1.0);
    Vector4 q;
    return ProjectRay(IsGeocentricCamera(camera), p0, v, q, 0);
}

bool ProjectedGrid::GetFloorPlane(Vector3& point, Vector3& normal, const Camera* camera) const {
    if (!camera) return false;
    const Vector3 up = camera->GetUpVector();
    const Vector3 cp = Position(camera);
    normal = up;
    point = cp - up * 1000.0;
    Vector3 hit;
    // From below the surface the sea lies overhead.
    if (!GetIntersection(cp, -up, hit) && !GetIntersection(cp, up, hit)) return false;
    const float depth = GetDepth(normal, camera);
    point = hit - up * depth;
    return true;
}

// ---- Mesh

bool ProjectedGrid::SwitchToMesh(const Camera* camera) const {
    if (!camera || !useMesh || !environment) return false;
    const Vector3 cp = Position(camera);
    double altitude = 0;
    if (IsGeocentricCamera(camera)) {
        Vector3 hit;
        if (IntersectEllipsoid(cp, -Normalized(cp), hit, 0)) altitude = (hit - cp).Length();
    } else {
        // Measured from the sea, not from the world origin, so a raised sea level switches
        // at the same height above the water.
        altitude = (cp * GetBasisMatrix(camera)).z - environment->GetSeaLevel();
    }
    double threshold = meshSwitchAltitude;
    if (adjustMeshSwitchWithZoom) threshold *= environment->GetZoomFactor();
    return altitude < threshold;
}

Matrix4 ProjectedGrid::GetMeshMatrix(const Camera* camera) const {
    if (!camera) return Matrix4();
    Matrix3 B, Binv;
    GetBasisMatrices(B, Binv, camera);
    const Vector3 cp = Position(camera);
    const double gx = tileSizeX, gy = tileSizeY;
    Vector3 T;
    if (!IsGeocentricCamera(camera)) {
        const Vector3 l = cp * B;
        // Snap to whole tiles so the waves stay put under the moving mesh; tiny negative
        // values would otherwise snap a whole tile back.
        auto snap = [](double value, double tile) {
            if (value > -1e-5 && value < 0) value = 0;
            if (tile != 0) value = std::floor(value / tile) * tile;
            return value;
        };
        T = Vector3(snap(l.x, gx), snap(l.y, gy), SeaLevel()) * Binv;
    } else {
        Vector3 H = cp;
        IntersectEllipsoid(cp, -Normalized(cp), H, 0);
        const Vector3 up = camera->GetUpVector();
        const Vector3 axis(polarAxis[0], polarAxis[1], polarAxis[2]);
        Vector3 E = axis.Cross(up);
        if (E.SquaredLength() < 1e-10) E = Vector3(1, 0, 0).Cross(up);
        E.Normalize();
        const Vector3 N = Normalized(up.Cross(E));
        const Vector3 m(std::fmod(cp.x + 50000.0, 100000.0), std::fmod(cp.y + 50000.0, 100000.0),
                        std::fmod(cp.z + 50000.0, 100000.0));
        // Without a tile size there is nothing to snap to (and fmod by 0 is NaN).
        const double u = gx != 0 ? std::fmod(E.Dot(m) + E.Dot(cp), gx) : 0.0;
        const double v = gy != 0 ? std::fmod(N.Dot(cp) + N.Dot(m), gy) : 0.0;
        T = (H - cp) - Vector3(u, v, 0) * Binv;
    }
    Matrix4 R;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.elem[i][j] = B.elem[j][i];
    Matrix4 translate;
    translate.elem[3][0] = T.x;
    translate.elem[3][1] = T.y;
    translate.elem[3][2] = T.z;
    return R * translate;
}

// ---- Grid matrix

bool ProjectedGrid::GetGridOffsetRoll(Vector3& offset, double& roll, const Camera* camera) const {
    if (!environment || !camera) return false;
    const double zf = nearClip > farClip ? 0.0 : 1.0;
    const Matrix4 M = Matrix4(camera->GetCameraMatrix()) * Matrix4(camera->GetProjectionMatrix());
    const Matrix4 Minv = InverseOrIdentity(M);
    const Vector3 up = camera->GetUpVector();
    const bool geocentric = IsGeocentricCamera(camera);
    const double s = environment->GetSeaLevel();

    static const double edges[4][4] = {{-1, -1, -1, 1}, {-1, 1, 1, 1}, {1, 1, 1, -1}, {1, -1, -1, -1}};
    Vector3 points[4];
    int count = 0;
    for (const double* e : edges) {
        Vector4 a4, b4;
        if (!Project(Vector4(e[0], e[1], zf, 1), Minv, a4) ||
            !Project(Vector4(e[2], e[3], zf, 1), Minv, b4))
            continue;
        const Vector3 A = a4.XYZ(), B = b4.XYZ();
        if (geocentric) {
            Vector4 q;
            if (ProjectToEllipsoid(Vector4(A, 1), Vector4(B - A, 1), q, 0) && q.w != 0)
                points[count++] = q.XYZ() / q.w;
        } else {
            const double den = up.Dot(B - A);
            if (den == 0) continue;
            const double t = (s - up.Dot(A)) / den;
            if (t >= 0 && t <= 1) points[count++] = A + (B - A) * t;
        }
    }
    if (count != 2) return false;

    Vector4 h0, h1, above;
    if (!Project(Vector4(points[0], 1), M, h0) || !Project(Vector4(points[1], 1), M, h1))
        return false;
    roll = -std::atan2(h1.y - h0.y, h1.x - h0.x);

    const double midX = (h0.x + h1.x) * 0.5, midY = (h0.y + h1.y) * 0.5;
    const Vector3 W = (points[0] + points[1]) * 0.5;
    double dirX = 0, dirY = 0;
    if (Project(Vector4(W + up, 1), M, above)) {
        const double dx = above.x - midX, dy = above.y - midY;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            dirX = dx / len;
            dirY = dy / len;
        }
    }
    // The grid centre sits just below the horizon, away from the sky.
    offset = Vector3(midX - dirX * horizonOffset, midY - dirY * horizonOffset, 0);
    return true;
}

// How far beyond the screen the grid must reach so that waves of height h still cover it,
// in normalised device units; -1 when no border ray comes within h of the sea. A point of
// the screen's border sees, along its ray, the water between the surfaces raised and
// lowered by h, from the near plane on. The grid vertex displaced there starts on the sea
// right below (or above) it, and that sea point must lie inside the grid. So the margin is
// the screen distance of those sea points outside the screen rectangle, unclamped: from
// below looking up they lie wholly off screen, and from close above they reach towards the
// nadir. The sea points of a span of the ray form a line on the sea, so the ends of the
// span bound them; a span whose sea points reach behind the camera needs the whole
// allowance. Points along the edges count as well as the corners: the one that looks most
// steeply at the sea moves furthest, and under a rolled camera it may lie anywhere on an
// edge.
double ProjectedGrid::BorderReach(double h, const Camera* camera, const Matrix4& M,
                                  const Matrix4& Minv) const {
    const Vector3 cp = Position(camera);
    const bool geocentric = IsGeocentricCamera(camera);
    const double seaLevel = SeaLevel();
    const Vector3 seaUp = coordinateSystem == FLAT_Z_UP ? Vector3(0, 0, 1) : Vector3(0, 1, 0);

    // Parameters [lo, hi] where p + t·d lies inside the sea-level ellipsoid raised by offset.
    auto inside = [&](const Vector3& p, const Vector3& d, double offset, double& lo, double& hi) {
        const Vector3 r(radii[0] + seaLevel + offset, radii[1] + seaLevel + offset,
                        radii[2] + seaLevel + offset);
        if (!(r.x > 0 && r.y > 0 && r.z > 0)) return false;
        const Vector3 P = Div(p, r), D = Div(d, r);
        const double k2 = D.Dot(D), k1 = 2.0 * D.Dot(P), k0 = P.Dot(P) - 1.0;
        const double disc = k1 * k1 - 4.0 * k2 * k0;
        if (!(k2 > 0 && disc >= 0)) return false;
        const double root = std::sqrt(disc);
        lo = (-k1 - root) / (2.0 * k2);
        hi = (-k1 + root) / (2.0 * k2);
        return true;
    };
    // The part [t0, t1] of the segment p + t·d, 0 <= t <= 1, within h of the sea; the part
    // nearer p when the segment passes through the sea and out on the earth's far side.
    auto span = [&](const Vector3& p, const Vector3& d, double& t0, double& t1) {
        if (!geocentric) {
            const double hp = seaUp.Dot(p) - seaLevel, hd = seaUp.Dot(d);
            if (hd == 0) {
                t0 = 0;
                t1 = 1;
                return std::fabs(hp) <= h;
            }
            const double ta = (h - hp) / hd, tb = (-h - hp) / hd;
            t0 = std::max(0.0, std::min(ta, tb));
            t1 = std::min(1.0, std::max(ta, tb));
            return t0 <= t1;
        }
        double lo, hi;
        if (!inside(p, d, h, lo, hi)) return false;
        t0 = std::max(0.0, lo);
        t1 = std::min(1.0, hi);
        if (t0 > t1) return false;
        if (inside(p, d, -h, lo, hi) && lo < t1 && hi > t0) {
            if (lo > t0) t1 = lo;       // down to the lowered surface
            else if (hi < t1) t0 = hi;  // up from the lowered surface
            else return false;          // wholly below it
        }
        return true;
    };
    // The sea point right below (or above) p.
    const Vector3 seaRadii(radii[0] + seaLevel, radii[1] + seaLevel, radii[2] + seaLevel);
    auto foot = [&](const Vector3& p) {
        if (!geocentric) return p - seaUp * (seaUp.Dot(p) - seaLevel);
        const double k = Div(p, seaRadii).Length();
        return k > 0 ? p / k : p;
    };

    const double whole = maxAllowableDisplacement;
    auto reach = [&](double x, double y) {
        Vector4 A, B;
        if (!Project(Vector4(x, y, nearClip, 1), Minv, A) ||
            !Project(Vector4(x, y, farClip, 1), Minv, B))
            return -1.0;
        const Vector3 a = A.XYZ() + cp, d = B.XYZ() - A.XYZ();
        double t0, t1;
        if (!span(a, d, t0, t1)) return -1.0;
        double out = 0;
        for (const double t : {t0, t1}) {
            // Camera-relative (M has no translation).
            const Vector4 s = Vector4(foot(a + d * t) - cp, 1) * M;
            if (!(s.w > 0)) return whole;
            const double outX = std::max(std::fabs(s.x / s.w) - 1.0, 0.0);
            const double outY = std::max(std::fabs(s.y / s.w) - 1.0, 0.0);
            out = std::max(out, std::hypot(outX, outY));
        }
        return out;
    };
    // Each edge from its first corner, in kPerEdge steps.
    static const double edges[4][4] = {{-1, -1, 1, 0}, {1, -1, 0, 1}, {1, 1, -1, 0}, {-1, 1, 0, -1}};
    const int kPerEdge = 8;
    double margin = -1;
    for (const double* e : edges)
        for (int k = 0; k < kPerEdge && margin < whole; ++k) {
            const double t = 2.0 * k / kPerEdge;
            margin = std::max(margin, reach(e[0] + e[2] * t, e[1] + e[3] * t));
        }
    return margin;
}

Matrix4 ProjectedGrid::GetGridMatrix(double maxWaveHeight, const Camera* camera) const {
    if (!environment || !camera) return Matrix4();

    const Matrix4 V(camera->GetCameraMatrix());
    Matrix4 Vr = V;
    Vr.elem[3][0] = Vr.elem[3][1] = Vr.elem[3][2] = 0;
    const Matrix4 M = Vr * Matrix4(camera->GetProjectionMatrix());
    const Matrix4 Minv = InverseOrIdentity(M);
    const double h = gridClipFactor * maxWaveHeight;
    const Vector3 cp = Position(camera);
    const bool geocentric = IsGeocentricCamera(camera);

    // Screen distance that waves of height h can move the surface at the screen corners, as
    // seen inside the screen; the grid keeps at least this margin, and grows it where the
    // displaced water comes from further outside (BorderReach).
    double margin = -1;
    static const double corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const double* c : corners) {
        const Vector4 A = Vector4(c[0], c[1], 0, 1) * Minv;
        const Vector4 B = Vector4(c[0], c[1], 1, 1) * Minv;
        if (A.w == 0 || B.w == 0) continue;
        const Vector3 a = A.XYZ() / A.w + cp, b = B.XYZ() / B.w + cp;
        const Vector4 p0(a, 1), v(b - a, 1);
        Vector4 q1, q2;
        const bool hit1 = ProjectRay(geocentric, p0, v, q1, h);
        const bool hit2 = ProjectRay(geocentric, p0, v, q2, -h);
        if (!hit1 && !hit2) continue;
        if (!hit1 && !ProjectRay(geocentric, p0, v, q1, 0)) continue;
        if (!hit2 && !ProjectRay(geocentric, p0, v, q2, 0)) continue;
        // Camera-relative points (M has no translation); they stay points, w = 1.
        const Vector4 s1 = Vector4(q1.XYZ() / q1.w - cp, 1) * M;
        const Vector4 s2 = Vector4(q2.XYZ() / q2.w - cp, 1) * M;
        if (s1.w == 0 || s2.w == 0) return Matrix4();
        const double x1 = std::clamp(s1.x / s1.w, -1.0, 1.0), y1 = std::clamp(s1.y / s1.w, -1.0, 1.0);
        const double x2 = std::clamp(s2.x / s2.w, -1.0, 1.0), y2 = std::clamp(s2.y / s2.w, -1.0, 1.0);
        margin = std::max(margin, std::hypot(x2 - x1, y2 - y1));
    }
    margin = std::max(margin, BorderReach(h, camera, M, Minv));
    if (margin < 0 || margin > maxAllowableDisplacement) margin = maxAllowableDisplacement;

    Vector3 offset;
    double roll = 0;
    if (!GetGridOffsetRoll(offset, roll, camera)) {
        offset = Vector3();
        const Vector3 up = camera->GetUpVector();
        // The right axis may carry the view's scale; only its direction tells the roll, and
        // the sine must stay in asin's domain.
        const Vector3 right = Normalized(Vector3(V.elem[0][0], V.elem[1][0], V.elem[2][0]));
        roll = std::asin(std::clamp(right.Dot(up), -1.0, 1.0));
        const Vector3 cameraUp(V.elem[0][1], V.elem[1][1], V.elem[2][1]);
        if (cameraUp.Dot(up) < 0) roll = -roll;
    }

    const double cr = std::cos(roll), sr = std::sin(roll);
    Matrix4 R;
    R.elem[0][0] = R.elem[1][1] = cr;
    R.elem[0][1] = -sr;
    R.elem[1][0] = sr;

    double overshoot = 0;
    static const double rolled[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const double* c : rolled) {
        const double x = c[0] + offset.x, y = c[1] + offset.y;
        const double px = x * cr + y * sr, py = -x * sr + y * cr;
        overshoot = std::max({overshoot, std::fabs(px) - 1.0, std::fabs(py) - 1.0});
    }
    const double scale = overshoot * gridExpansionScale + 1.0 + margin;

    Matrix4 S;
    S.elem[0][0] = S.elem[1][1] = scale;
    S.elem[3][0] = offset.x;
    S.elem[3][1] = offset.y;
    S.elem[3][2] = offset.z;
    return R * S;
}

// ---- Depth, slope, choppiness

float ProjectedGrid::GetDepth(Vector3& floorNormal, const Camera* camera) const {
    if (!waterModel) return 0.0f;
    return waterModel->GetDepth(floorNormal, camera);
}

void ProjectedGrid::SetDepth(float depth, const Vector3& floorNormal, const Camera* camera) {
    if (!waterModel) return;
    const Vector3 up = camera ? camera->GetUpVector() : Vector3(0, 0, 1) * GetInverseBasisMatrix(nullptr);
    const Vector3 n = floorNormal;
    // Downhill along the floor.
    Vector3 d = -up - n * n.Dot(-up);
    float angle = 0.0f;
    if (d.SquaredLength() != 0) {
        d.Normalize();
        // Into the local frame (east, north, up): the basis, not its inverse, which would
        // mirror north and south in every frame but the identity.
        const Vector3 l = ToLocal(d, camera);
        angle = static_cast<float>(std::atan2(l.y, l.x));
    }
    waterModel->SetDepth(depth);
    waterModel->SetSeabedNormal(floorNormal);
    waterModel->SetSeabedSlope(0.0f);
    waterModel->SetSeabedSlopeDirection(angle);
}

float ProjectedGrid::GetSlope(float& direction) {
    if (!waterModel) {
        direction = 0.0f;
        return 0.0f;
    }
    direction = waterModel->GetSeabedSlopeDirection();
    return waterModel->GetSeabedSlope();
}

float ProjectedGrid::GetChoppiness() const { return waterModel ? waterModel->GetChoppiness() : 0.0f; }

void ProjectedGrid::SetChoppiness(float choppiness) {
    if (waterModel) waterModel->SetChoppiness(choppiness);
}

void ProjectedGrid::EnvironmentDeleted() {
    environment = nullptr;
    if (waterModel) waterModel->SetEnvironment(nullptr);
    if (lightingModel) lightingModel->SetEnvironment(nullptr);
}

void ProjectedGrid::SetGodRaysFade(float fade) {
    godRayVisibility = 1.0f - std::clamp(fade, 0.0f, 1.0f);
}

bool ProjectedGridUtils::CheckResolution(int64_t n, const char* what) {
    if (n >= kMinResolution && n <= kMaxResolution) return true;
    char message[160];
    std::snprintf(message, sizeof message, "%s %lld is out of range (%lld to %lld).", what,
                  static_cast<long long>(n), static_cast<long long>(kMinResolution),
                  static_cast<long long>(kMaxResolution));
    Utils::DebugMsg(message);
    return false;
}

void ProjectedGridUtils::initializeGridIndices(unsigned* indices, int n) {
    if (!indices) return;
    size_t w = 0;
    const unsigned un = static_cast<unsigned>(n);
    for (int r = 0; r + 1 < n; ++r) {
        const unsigned k = static_cast<unsigned>(r) * un;
        indices[w++] = k;
        for (unsigned i = 0; i < un; ++i) {
            indices[w++] = k + i;
            indices[w++] = k + i + un;
        }
        indices[w++] = k + 2 * un - 1;
    }
}

} // namespace Zelmar
