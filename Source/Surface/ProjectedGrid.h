#pragma once
// The projected grid without a renderer: grid and mesh geometry, ray–sea intersection, the
// local east/north/up basis, and ownership of the water and lighting models. The drawing
// operations are empty here; the OpenGL grid overrides them.

#include <cstdint>
#include <vector>

#include "Camera.h"
#include "Conventions.h"
#include "Environment.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"
#include "Vector3.h"
#include "Vector4.h"

namespace Zelmar {

class Environment;
class WaterModel;
class OceanLightingModel;
class WakeManager;

class ProjectedGrid : public MemObject {
public:
    /// breakingWaves: the ocean's breaking-waves switch (the surface shaders get its define).
    explicit ProjectedGrid(bool breakingWaves);

    /// Stores the environment, the spectrum type and both resolutions and reads the grid's
    /// settings. False for a null environment.
    virtual bool Initialize(const Environment* env, WaterModelTypes type, unsigned gridResolution,
                            unsigned meshResolution);
    /// Deletes the attached water model, then the lighting model (the wake manager is not ours).
    ~ProjectedGrid() override;

    // Drawing; all empty here. Boolean and handle results are false or 0, except
    // ReloadShaders and the per-context Initialize, which succeed.
    virtual bool SetPatchShader(double time, int vertexStride, int positionOffset,
                                bool doublePrecision, const Matrix4& modelMatrix, bool aboveWater,
                                bool decalPass, bool hasDecals, void* context, const Camera* camera);
    virtual void SetPatchMatrix(const Matrix4& modelMatrix, void* context, const Camera* camera);
    virtual bool UnsetPatchShader(bool decalPass, bool hasDecals, void* context,
                                  const Camera* camera);
    virtual bool Draw(double time, bool depthWrite, bool aboveWater, bool renderDepthTexture,
                      void* context, const Camera* camera);
    virtual unsigned GetShader(void* context, const Camera* camera);
    virtual unsigned GetPatchShader(void* context, const Camera* camera);
    virtual bool D3D9DeviceLost();
    virtual bool D3D9DeviceReset();
    virtual bool PushAllState(void* context);
    virtual bool PopAllState(void* context);
    virtual bool SetDefaultState(void* context);
    virtual bool ReloadShaders(const std::vector<unsigned>& userShaders, bool reloadWakes);
    virtual bool Initialize(void* context, const Camera* camera);
    virtual unsigned GetDepthTexture(void* context, const Camera* camera);

    /// Places the [-1, 1]² grid in normalized device coordinates so that it covers the visible
    /// water with a margin for displacement and is aligned with the horizon. Identity without
    /// an environment or camera.
    Matrix4 GetGridMatrix(double maxWaveHeight, const Camera* camera) const;
    /// Screen-space offset of the grid centre (just below the horizon) and the horizon's roll
    /// in radians. False unless the far clip rectangle crosses the horizon in exactly two points.
    bool GetGridOffsetRoll(Vector3& offset, double& roll, const Camera* camera) const;

    /// True when "use-mesh" is on and the camera is closer to the water than the switch altitude.
    bool SwitchToMesh(const Camera* camera) const;
    /// Model matrix of the near-camera mesh (vertices in local east/north/up), snapped to the
    /// FFT tile so that the waves do not swim. Flat worlds: absolute; geocentric: camera-relative.
    Matrix4 GetMeshMatrix(const Camera* camera) const;

    /// Ray (world units) against the sea at sea level. The hit is meaningful only when true.
    /// Inline (below): every height query makes this call.
    bool GetIntersection(const Vector3& origin, const Vector3& direction, Vector3& hit) const;
    /// True when a downward ray from the camera meets the water.
    bool IsAboveWater(const Camera* camera) const;
    /// The sea floor below (or above) the camera as a point and normal; false when neither the
    /// downward nor the upward ray meets the sea.
    bool GetFloorPlane(Vector3& point, Vector3& normal, const Camera* camera) const;

    /// Homogeneous line p0 + t·v (0 < t < 1) against the sea-level plane raised by offset.
    bool ProjectToPlane(const Vector4& p0, const Vector4& v, Vector4& out, double offset) const;
    /// Segment from p0 along the segment vector v against the earth raised by offset; with a
    /// nonzero offset the hit is moved onto the tangent plane of the sea-level hit.
    bool ProjectToEllipsoid(const Vector4& p0, const Vector4& v, Vector4& out,
                            double offset) const;
    /// Segment p + t·d (0 ≤ t ≤ 1) against the earth raised by offset.
    bool IntersectEllipsoidSegment(const Vector3& p, const Vector3& d, Vector3& out,
                                   double offset) const;
    /// Ray from p along d against the earth raised by offset; false when it points away or misses.
    bool IntersectEllipsoid(const Vector3& p, const Vector3& d, Vector3& out, double offset) const;

    /// Columns east, north, up at the camera (world vector × basis = local coordinates); the
    /// inverse is the transpose. Without a camera or in a flat world the default basis.
    void GetBasisMatrices(Matrix3& basis, Matrix3& inverse, const Camera* camera) const;
    void GetDefaultBasisMatrices(Matrix3& basis, Matrix3& inverse) const;
    Matrix3 GetBasisMatrix(const Camera* camera) const;
    Matrix3 GetInverseBasisMatrix(const Camera* camera) const;
    /// True when GetBasisMatrices(camera) gives the default basis (no camera, a flat camera,
    /// or no earth); the pair is then the one held here, see below.
    bool UsesDefaultBasis(const Camera* camera) const {
        return !IsGeocentricCamera(camera) || radii[0] == 0 || radii[1] == 0 || radii[2] == 0;
    }
    /// The default basis and its inverse, fixed by the coordinate system at Initialize.
    const Matrix3& GetDefaultBasis() const { return defaultBasis; }
    const Matrix3& GetDefaultInverseBasis() const { return defaultInverse; }
    /// True when the default basis is y up, -z north: world (x, y, z) is local (x, -z, y).
    /// Otherwise the default basis is the identity.
    bool DefaultBasisIsYUp() const { return defaultYUp; }
    /// v × GetBasisMatrix(camera), with the same arithmetic but no matrices built per call.
    Vector3 ToLocal(const Vector3& v, const Camera* camera) const {
        return UsesDefaultBasis(camera) ? v * defaultBasis : ToLocalAtCamera(v, camera);
    }
    /// v × GetInverseBasisMatrix(camera), likewise.
    Vector3 ToWorld(const Vector3& v, const Camera* camera) const {
        return UsesDefaultBasis(camera) ? v * defaultInverse : ToWorldAtCamera(v, camera);
    }
    /// Normalizes up and derives the polar axis, north and east; at a pole east falls back to
    /// the x axis.
    void ComputeDirections(const Vector3& up, Vector3& axis, Vector3& north, Vector3& east) const;

    /// The water model's depth (world units) and floor normal; 0 without a water model.
    float GetDepth(Vector3& floorNormal, const Camera* camera) const;
    /// Stores the depth, the floor normal and the downhill direction of the floor in the model.
    void SetDepth(float depth, const Vector3& floorNormal, const Camera* camera);
    /// The stored seabed slope; direction receives its angle in radians. 0 without a model.
    float GetSlope(float& direction);
    float GetChoppiness() const;
    void SetChoppiness(float choppiness);
    /// Drops the environment here and in the attached water and lighting models.
    void EnvironmentDeleted();

    // Attached by the ocean after they initialise. Water and lighting models become owned.
    void SetWaterModel(WaterModel* model) { waterModel = model; }
    WaterModel* GetWaterModel() const { return waterModel; }
    void SetLightingModel(OceanLightingModel* model) { lightingModel = model; }
    OceanLightingModel* GetLightingModel() const { return lightingModel; }
    void SetWakeManager(WakeManager* manager) { wakeManager = manager; }
    WakeManager* GetWakeManager() const { return wakeManager; }

    const Environment* GetEnvironment() const { return environment; }
    int GetGridResolution() const { return gridResolution; }
    int GetMeshResolution() const { return meshResolution; }
    WaterModelTypes GetWaterModelType() const { return waterModelType; }
    CoordinateSystem GetCoordinateSystem() const { return coordinateSystem; }
    /// Radii along x, y, z and the polar axis (zero in flat worlds), world units.
    const double* GetEllipsoidRadii() const { return radii; }
    const double* GetPolarAxis() const { return polarAxis; }
    double GetMeanEarthRadius() const { return meanEarthRadius; }

    void SetWireframe(bool on) { wireframe = on; }
    bool GetWireframe() const { return wireframe; }
    bool GetBreakingWaves() const { return breakingWaves; }
    float GetPlanarHeight() const { return planarHeight; }
    float GetPlanarAdjust() const { return planarAdjust; }
    void SetPlanarReflectionBlend(float blend) { planarReflectionBlend = blend; }
    float GetPlanarReflectionBlend() const { return planarReflectionBlend; }
    void SetDepthOffset(float offset) { depthOffset = offset; }
    float GetDepthOffset() const { return depthOffset; }
    void SetReflectionScale(float scale) { reflectionScale = scale; }
    float GetReflectionScale() const { return reflectionScale; }
    bool IsDoubleSided() const { return doubleSided; }
    bool GetAlphaMask() const { return alphaMask; }
    double GetIntersectionLengthForProjection() const { return intersectionLengthProjection; }
    /// Near and far clip z in normalized device coordinates (Ocean::SetClipDistances).
    void SetClipDistances(double nearZ, double farZ) {
        nearClip = nearZ;
        farClip = farZ;
    }
    double GetNearClip() const { return nearClip; }
    double GetFarClip() const { return farClip; }
    float GetFFTTileSizeX() const { return tileSizeX; }
    float GetFFTTileSizeY() const { return tileSizeY; }
    double GetMeshSize() const { return meshSize; }
    bool GetUseMesh() const { return useMesh; }
    int GetDepthTextureSize() const { return depthTextureSize; }
    int GetDetailOctaves() const { return detailOctaves; }
    const double* GetDoubleRefractionColor() const { return doubleRefractionColor; }
    float GetDoubleRefractionIntensity() const { return doubleRefractionIntensity; }
    /// 1/2.2 while the ocean works in linear colour space, else 1.
    void SetColorSpaceExponent(float exponent) { colorSpaceExponent = exponent; }
    float GetColorSpaceExponent() const { return colorSpaceExponent; }
    /// fade is clamped to [0, 1]; the god rays see 1 - fade.
    void SetGodRaysFade(float fade);
    float GetGodRayVisibility() const { return godRayVisibility; }

protected:
    int gridResolution = 128;
    const Environment* environment = nullptr;
    double radii[3] = {0, 0, 0};
    double polarAxis[3] = {0, 0, 0};
    WaterModel* waterModel = nullptr;
    OceanLightingModel* lightingModel = nullptr;
    WakeManager* wakeManager = nullptr;
    WaterModelTypes waterModelType = WaterModelTypes(0);
    bool wireframe = false;
    float planarHeight = 100.0f;
    double maxAllowableDisplacement = 1.5;
    double gridExpansionScale = 1.3;
    float planarAdjust = 10.0f;
    float planarReflectionBlend = 1.0f;
    bool breakingWaves;
    float depthOffset = 0.0f;
    double horizonOffset = 0.001;
    bool doubleSided = false;
    bool alphaMask = false;
    double intersectionLength = 100000.0;
    double intersectionLengthAboveWater = 100000.0;
    double intersectionLengthProjection = 100000.0;
    double gridClipFactor = 4.0;
    double nearClip = -1.0;
    double farClip = 1.0;
    float reflectionScale = 1.0f;
    float tileSizeX = 1024.0f;
    float tileSizeY = 1024.0f;
    double meshSwitchAltitude = 1000.0;
    double meshSize = 50000.0;
    bool useMesh = false;
    int depthTextureSize = 512;
    int meshResolution = 0;
    int detailOctaves = 3;
    double doubleRefractionColor[3] = {0.3, 0.7, 0.6};
    float doubleRefractionIntensity = 1.0f;
    double meanEarthRadius = 6371009.0;
    float colorSpaceExponent = 1.0f;
    float godRayVisibility = 1.0f;
    bool adjustMeshSwitchWithZoom = true;
    CoordinateSystem coordinateSystem = FLAT_Z_UP;
    // Kept with coordinateSystem (UpdateDefaultBasis): queries read them on every call.
    Matrix3 defaultBasis;
    Matrix3 defaultInverse;
    bool defaultYUp = false;

private:
    bool IsGeocentricCamera(const Camera* camera) const {
        return camera && IsGeocentric(camera->GetCoordinateSystem());
    }
    // East, north and up at a geocentric camera: the columns of its basis.
    void LocalAxes(const Camera* camera, Vector3& east, Vector3& north, Vector3& up) const;
    Vector3 ToLocalAtCamera(const Vector3& v, const Camera* camera) const;
    Vector3 ToWorldAtCamera(const Vector3& v, const Camera* camera) const;
    void UpdateDefaultBasis();
    // The renderer's clip-z settings into nearClip / farClip, the defaults on refusal.
    void ReadClipSettings(Renderer renderer);
    double SeaLevel() const;
    // Segment a + t·d (0 < t < 1) against the sea-level plane raised by offset; the hit is
    // put back on sea level. Needs the environment.
    bool SegmentToPlane(const Vector3& a, const Vector3& d, Vector3& out, double offset) const;
    bool ProjectRay(bool geocentric, const Vector4& p0, const Vector4& v, Vector4& out,
                    double offset) const;
    // The grid's margin that waves of height h need at the screen's border (GetGridMatrix's
    // M and its inverse); -1 when no border ray comes near the sea.
    double BorderReach(double h, const Camera* camera, const Matrix4& M, const Matrix4& Minv) const;
};

namespace ProjectedGridUtils {
/// Vertices per side the grid and the mesh accept. Beyond the upper bound the strip's
/// index count no longer fits a GL draw count; below 2 there is no strip.
constexpr int64_t kMinResolution = 2;
constexpr int64_t kMaxResolution = 32767;
/// Strip indices of an n × n grid, (n - 1)(2n + 2), in 64 bits.
inline int64_t IndexCount(int64_t n) { return (n - 1) * (2 * n + 2); }
/// False (reported, naming `what`) outside [kMinResolution, kMaxResolution].
bool CheckResolution(int64_t n, const char* what);
/// Fills one triangle strip over an n × n vertex grid, rows joined by repeated indices:
/// (n - 1)(2n + 2) indices. Writes nothing for n < 2.
void initializeGridIndices(unsigned* indices, int n);
}

inline bool ProjectedGrid::GetIntersection(const Vector3& origin, const Vector3& direction,
                                           Vector3& hit) const {
    if (!environment) return false;
    // The segment of ProjectRay with w = 1, without its homogeneous divisions. A miss leaves
    // what the solver left (zero for the plane).
    const Vector3 d = direction * intersectionLength;
    if (IsGeocentric(environment->GetCoordinateSystem())) {
        Vector3 q;
        const bool ok = IntersectEllipsoidSegment(origin, d, q, 0);
        hit = q;
        return ok;
    }
    // SegmentToPlane at offset 0 with the plane's normal a coordinate axis, written out. A
    // non-finite coordinate fails as it does there: along the axis it makes t NaN, across
    // it the hit.
    const bool zUp = coordinateSystem == FLAT_Z_UP;
    const double s = environment->GetSeaLevel();
    const double up = zUp ? origin.z : origin.y;
    const double den = zUp ? d.z : d.y;
    const double t = (s - up) / den;
    if (den != 0 && t > 0 && t < 1) {
        Vector3 p = origin + d * t;
        (zUp ? p.z : p.y) = s;
        if (std::isfinite(p.x) && std::isfinite(zUp ? p.y : p.z)) {
            hit = p;
            return true;
        }
    }
    // A ray starting on the mean surface (a buoy at rest) meets it where it starts.
    if (up == s) {
        hit = origin;
        return true;
    }
    hit = Vector3();
    return false;
}

} // namespace Zelmar
