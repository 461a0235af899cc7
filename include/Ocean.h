#pragma once
// The application's handle on one body of water: creation, the per-frame update and draw,
// and the height, normal and intersection queries that physics code asks of the sea.

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "BoundingBox.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"
#include "Vector3.h"
#include "OceanTypes.h"
#include "ZelmarExport.h"

namespace Zelmar {

class Camera;
class ReaderWriterLock;
class Environment;
class WakeGenerator;
class RotorWash;
class TidalStreamWake;

// Internal parts; the application never sees them.
class Decal;
class DecalManager;
class SprayManager;
class GodRays;
class ProjectedGrid;
class WakeManager;
class WaterModel;
class FFTWaterModel;
struct WaterModelInitializationParams;

/// Called by GetHeight just before it returns, with the query point; it may change the
/// normal and the height. Runs on the querying thread, under the ocean's lock when the
/// query takes it.
using OceanHeightFilter = void (*)(const Vector3& point, Vector3& normal, float& height);

/// One body of water on an environment: it simulates the sea, answers height, normal and
/// intersection queries from any thread, and draws the surface with its wakes, spray,
/// decals and god rays in the application's GL context. Create it with Create, advance it
/// with UpdateSimulation or Draw each frame, delete it before or after the environment.
class ZELMAR_API Ocean : public MemObject {
public:
    /// The GL programs GetShaderObject can name.
    enum Shaders {
        WATER_SURFACE = 0,
        WATER_PATCH = 1,
        SPRAY_PARTICLES = 2,
        WAKES = 3,
        GOD_RAYS = 4,
        DECALS = 5
    };

    // ---- Creation and lifetime --------------------------------------------------------

    /// Creates an ocean for `env` and registers it there. enableHeightQueries keeps CPU
    /// copies of the wave fields for GetHeight; enableBreakingWaves turns on shore breakers.
    /// Returns null (and reports why) when env is null or not initialised (its Initialize
    /// failed or never ran), or when the water model fails. The
    /// caller owns the ocean and deletes it, before or after the environment. Call on the
    /// thread that owns the GL context.
    static Ocean* Create(Environment* env, WaterModelTypes type, bool enableHeightQueries,
                         bool enableBreakingWaves, OceanQuality quality = QUALITY_LOW);
    /// As above; `userShaders` are application GL shader objects linked into every program.
    static Ocean* Create(Environment* env, const std::vector<unsigned int>& userShaders,
                         WaterModelTypes type, bool enableHeightQueries,
                         bool enableBreakingWaves, OceanQuality quality = QUALITY_LOW);

    /// Builds the ocean's parts; check IsValid() afterwards (Create does that for you).
    Ocean(Environment* env, WaterModelTypes type, bool enableHeightQueries,
          bool enableBreakingWaves, OceanQuality quality);
    /// As above, with application shader objects linked into every program.
    Ocean(Environment* env, const std::vector<unsigned int>& userShaders, WaterModelTypes type,
          bool enableHeightQueries, bool enableBreakingWaves, OceanQuality quality);
    /// Detaches registered wake sources, deletes every part, leaves the environment.
    ~Ocean() override;
    Ocean(const Ocean&) = delete;
    Ocean& operator=(const Ocean&) = delete;

    /// True when the water model initialised.
    bool IsValid() const { return valid; }

    /// Rebuilds the ocean's parts at quality q; nothing when q is the current quality.
    /// False (the ocean is then not valid and must be deleted) when the rebuild fails.
    /// Not thread-safe: no other call on this ocean may run meanwhile.
    bool SetQuality(OceanQuality q);
    /// The quality the ocean was built at.
    OceanQuality GetQuality() const { return quality; }

    /// Prepares per-context GL resources ahead of the first draw. Returns true.
    virtual bool Initialize(void* context, const Camera* camera);

    /// Called by the environment's destructor: the ocean and its parts forget it, and
    /// operations that need it return early from then on.
    void EnvironmentDeleted();
    /// The environment (not owned); null after it was deleted.
    const Environment* GetEnvironment() const { return environment; }

    /// Name of the FFT back end in use, or "No water model found". Static string.
    const char* GetFFTName() const;
    /// Triangles of the surface grid: 2·n² for grid resolution n; 0 without a grid.
    unsigned int GetNumTriangles() const;

    /// @{
    /// Take and release the ocean's lock alone (when "thread-safe" is on); for
    /// applications that must keep a group of calls together. Height, depth and
    /// intersection queries share the lock with one another and wait only for its holder
    /// alone (an update, a draw, a setting change, or this); a waiting query keeps its core
    /// for up to 2 ms before it sleeps. Do not hold it across calls that lock.
    void Lock();
    void Unlock();
    /// @}

    /// @{
    /// Forwarded to the parts only with the Direct3D 9 renderer; nothing otherwise.
    void D3D9DeviceLost();
    void D3D9DeviceReset();
    /// @}

    // ---- Per frame --------------------------------------------------------------------

    /// Advances the waves to `time` (seconds) as seen from `camera` (null: the default
    /// camera) and updates the wakes. Skipped when neither the time nor the camera moved.
    /// Thread-safe (under the ocean's lock: other updates, draws and setting changes wait
    /// for the whole update, queries only while it writes what they read; on the CPU
    /// back end the wave evolution and most transforms run before that).
    virtual void UpdateSimulation(double time, const Camera* camera = nullptr);

    /// Draws the ocean into the current GL context (context null) or a deferred stream,
    /// updating the simulation first unless the application already did this frame. With
    /// the simulation-only renderer it only updates. Thread-safe.
    virtual void Draw(double time, bool depthWrite = true, bool drawWater = true,
                      bool drawParticles = true, void* context = nullptr,
                      const Camera* camera = nullptr);
    /// Draw without the lock and without saving GL state, for recording into a deferred
    /// stream; call PostDrawConcurrent once afterwards.
    virtual void DrawConcurrent(double time, bool depthWrite = true, bool drawWater = true,
                                bool drawParticles = true, void* context = nullptr,
                                const Camera* camera = nullptr);
    /// Ends a frame drawn with DrawConcurrent.
    void PostDrawConcurrent();

    /// Makes the ocean's patch program current for the application's own water geometry
    /// (positions at positionOffset bytes, vertexStride apart, float or double; modelMatrix
    /// an OpenGL array of 16 or null). In the decal pass false means nothing to draw.
    virtual bool SetPatchShader(double time, int vertexStride, int positionOffset,
                                bool doublePrecisionVertices, const double* modelMatrix,
                                bool decalPass = false, void* context = nullptr,
                                const Camera* camera = nullptr);
    /// Between Set- and UnsetPatchShader: a new model matrix (16 doubles). Returns true.
    virtual bool SetPatchMatrix(const double* modelMatrix, void* context = nullptr,
                                const Camera* camera = nullptr);
    /// Ends a patch pass; with a box, draws the spray inside it.
    virtual void UnsetPatchShader(double time, const TBoundingBox* box = nullptr,
                                  bool decalPass = false, void* context = nullptr,
                                  const Camera* camera = nullptr);

    /// GL program name of one of the ocean's programs; 0 when it does not exist.
    unsigned int GetShaderObject(Shaders which, void* context = nullptr,
                                 const Camera* camera = nullptr) const;
    /// Rebuilds the programs named by the flags; false when nothing was reloaded or a
    /// reload failed (nothing is reloaded without reloadSurface).
    virtual bool ReloadShaders(const std::vector<unsigned int>& userShaders,
                               bool reloadSurface = true, bool reloadWakes = true,
                               bool reloadSpray = true, bool reloadDecals = true,
                               bool reloadGodRays = true);

    /// The mirror about the sea under the camera and the texture matrix of a planar
    /// reflection. False without an environment or when no sea is under the camera.
    bool ComputeReflectionMatrices(Matrix4& reflection, Matrix3& textureMatrix,
                                   const Camera* camera = nullptr);

    // ---- Queries ----------------------------------------------------------------------

    /// Height of the sea under the ray (point, direction), relative to the mean surface
    /// along the up vector (world units), and the unit normal there. The answer is for the
    /// surface as drawn: with choppy waves, the crest the drawing carries over the hit
    /// point. False when the ray misses, over land, when the camera has no up direction (at
    /// the centre of the earth), or when an output would not be a finite number.
    ///  - matchDrawnSurface: the drawing fades the waves out with the distance d of the hit
    ///    from the camera, smoothly from full at the camera to none at
    ///    "fft-displacement-damping-distance" D (1000 m delivered: half the height at 500 m);
    ///    a query with this flag fades the same way, and beyond D answers height 0 with the
    ///    camera's up vector as the normal. Pass false for physics (buoyancy, ships far
    ///    from the camera): the full sea at any distance.
    ///  - includeWakes: adds the circular waves of the wakes at the point; far from every
    ///    wake this adds nothing.
    ///  - interpolate: blends the wave fields between their grid points; false gives the
    ///    value of the grid cell holding the point (steps of "fft-grid-size-x" /
    ///    "fft-grid-dimension-x", 8 m delivered), at any distance.
    ///  - threadSafe: shares the ocean's lock with other queries for the query (only when
    ///    "thread-safe" is on): queries on other threads run alongside, updates and draws
    ///    wait, so no query sees a half-updated sea; false when the caller makes sure no
    ///    update or draw runs at the same time.
    ///  - intersection (may be null): receives the surface point, the hit moved along up by
    ///    the height.
    ///  - autoFlip: when the ray misses, tries the reversed ray (a point below the sea).
    /// The wave field repeats every tile ("fft-grid-size-x", 1024 m delivered), so a far
    /// query is as cheap as a near one; shallow water (by the depth and the visibility
    /// below water) damps the waves wherever the point lies.
    bool GetHeight(const Vector3& point, const Vector3& direction, float& height,
                   Vector3& normal, bool matchDrawnSurface = true, bool includeWakes = true,
                   bool interpolate = true, bool threadSafe = true,
                   Vector3* intersection = nullptr, bool autoFlip = true,
                   const Camera* camera = nullptr);
    /// Ray against the mean sea surface; a hit over land does not count. Thread-safe.
    bool GetIntersection(const Vector3& origin, const Vector3& direction, Vector3& hit,
                         const Camera* camera = nullptr);
    /// True when the camera is above the waves (also when no sea is under or over it).
    virtual bool IsCameraAboveWater(const Camera* camera = nullptr);
    /// Sea-floor depth (world units) below the camera and the floor normal; 0 without a
    /// grid or camera.
    float GetDepth(Vector3& floorNormal, const Camera* camera = nullptr) const;
    /// Sets the uniform sea-floor depth (world units) and floor normal (normalised here)
    /// for the camera; waves then turn towards the shore slope. Values that are not finite
    /// numbers are reported and ignored.
    void SetDepth(float depth, const Vector3& floorNormal, const Camera* camera = nullptr);
    /// Recomputes the wave heading from the wind and the floor slope at the camera.
    void SetWaveHeading(const Camera* camera = nullptr);
    /// Direction the waves travel, radians.
    float GetWaveHeading() const { return waveHeading; }
    /// Installs a filter applied to every GetHeight result; null removes it.
    void SetHeightFilter(OceanHeightFilter filter) { heightFilter = filter; }

    // ---- Sea state and height maps (called by the environment) ------------------------

    /// The swells changed: the spectrum is rebuilt at the next update.
    void NotifySwellsChanged();
    /// Confused seas switched: the spectrum is rebuilt at the next update.
    void SetConfused(bool confused);
    /// Hands a user height map to the water model for CPU depth queries.
    void UpdateHeightMap(void* context, const Camera* camera, int texture,
                         const Matrix4& matrix);

    // ---- Wake sources (not owned; the sources register themselves) --------------------

    /// Adds a ship (not owned); its first Update calls this.
    void RegisterWakeGenerator(WakeGenerator* generator);
    /// Removes every occurrence.
    void UnregisterWakeGenerator(WakeGenerator* generator);
    /// Adds a rotor wash (not owned); its first Update calls this.
    void RegisterRotorWash(RotorWash* wash);
    /// Removes every occurrence of the rotor wash.
    void UnregisterRotorWash(RotorWash* wash);
    /// Adds a tidal stream (not owned); its first Update calls this.
    void RegisterTidalStreamWake(TidalStreamWake* stream);
    /// Removes every occurrence of the tidal stream.
    void UnregisterTidalStreamWake(TidalStreamWake* stream);
    /// @{
    /// The registered rotor washes and tidal streams, in registration order.
    const std::vector<RotorWash*>& GetRotorWashes() const { return rotorWashes; }
    const std::vector<TidalStreamWake*>& GetTidalStreamWakes() const { return tidalStreamWakes; }
    /// @}
    /// Forwarded to every registered rotor wash.
    void SetRotorWashUseDecals(bool useDecals);
    /// The first rotor wash's setting; false when there is none.
    bool GetRotorWashUseDecals() const;

    // ---- Decals (a handle names one decal; null handles are ignored) ------------------

    /// A decal of GL texture `texture` (not owned; it must live while the decal is drawn),
    /// `size` world units across, at `position` (world units); null without a decal
    /// manager or for a size that is not positive and finite (reported). The ocean owns the
    /// decal until RemoveDecal; decals left when the ocean is deleted go with it. Call on the
    /// thread with the GL context current.
    void* AddDecal(int texture, float size, const Vector3& position);
    /// Opacity 0 (hidden) to 1, clamped.
    void SetDecalAlpha(void* decal, float alpha);
    /// Stretch across (x) and along (z); factors that are not positive and finite are
    /// reported and ignored.
    void ScaleDecal(void* decal, float scaleX, float scaleZ);
    /// Moves the decal's centre (world units).
    void MoveDecal(void* decal, const Vector3& position);
    /// Rotation in radians about the camera's up vector.
    void RotateDecal(void* decal, double angle);
    /// Stops drawing the decal and deletes it; the handle is invalid afterwards. Handles
    /// this ocean did not return (or already removed) are ignored, as by the setters above.
    void RemoveDecal(void* decal);

    // ---- Appearance and simulation settings -------------------------------------------
    // Each does nothing (getters: the stated value) when the part it addresses is missing.

    /// @{
    /// God-ray fade in [0, 1] (clamped; NaN is reported and ignored). Getter 0 without a
    /// grid.
    void SetGodRaysFade(float fade);
    float GetGodRaysFade() const;
    /// @}
    /// @{
    /// God rays are drawn under water only while this is on (off by default).
    void EnableGodRays(bool enable) { godRaysEnabled = enable; }
    bool GetGodRaysEnabled() const { return godRaysEnabled; }
    /// @}
    /// @{
    /// Output in linear colour space (no 1/2.2 gamma in the surface shader).
    void SetLinearColorSpace(bool linear);
    bool GetLinearColorSpace() const { return linearColorSpace; }
    /// @}
    /// @{
    /// Refraction colour, components 0–1; getter (0, 0, 0) without a lighting model. A
    /// colour with a component that is not finite is reported and ignored.
    void SetRefractionColor(const Vector3& color);
    Vector3 GetRefractionColor() const;
    /// @}
    /// @{
    /// Weight of the planar reflection map; the surface uses it clamped to [0, 1]. Getter 0
    /// without a grid. A value that is not a finite number is reported and ignored.
    void SetPlanarReflectionBlend(float blend);
    float GetPlanarReflectionBlend() const;
    /// @}
    /// @{
    /// Scale of the reflection term (0: none); getter 1 without a grid. A negative or
    /// non-finite scale is reported and ignored.
    void SetReflectionScale(float scale);
    float GetReflectionScale() const;
    /// @}
    /// @{
    /// Depth offset of the drawn surface; getter 0 without a grid. A value that is not a
    /// finite number is reported and ignored.
    void SetDepthOffset(float offset);
    float GetDepthOffset() const;
    /// @}
    /// @{
    /// Horizontal (choppy) displacement scale; getter 0 without a grid. A value that is not
    /// a finite number is reported and ignored.
    void SetChoppiness(float choppiness);
    float GetChoppiness() const;
    /// @}
    /// @{
    /// Near and far clip z in normalised device coordinates; outputs untouched without
    /// a grid. When either is not a finite number the call is reported and ignored (both
    /// keep their values).
    void SetClipDistances(double nearClip, double farClip);
    void GetClipDistances(double& nearClip, double& farClip) const;
    /// @}
    /// Draws the surface as lines (true) or filled (false).
    void EnableWireframe(bool wireframe);
    /// @{
    /// Seconds after which the animation repeats exactly (0: never); getter 0 without a
    /// water model. A value that is not a finite number is reported and ignored.
    void SetLoopingPeriod(float period);
    float GetLoopingPeriod() const;
    /// @}
    /// @{
    /// Waves with a longer period (seconds) are removed (infinity: none); getter 1e9
    /// without a model. NaN is reported and ignored.
    void SetMaximumWavePeriod(double period);
    double GetMaximumWavePeriod() const;
    /// @}
    /// @{
    /// Distance (world units) beyond which the drawn waves and matched heights fade to flat
    /// (0 or less, or infinity: no fading). NaN is reported and ignored.
    void SetDisplacementDampingDistance(double distance);
    double GetDisplacementDampingDistance() const { return displacementDampingDistance; }
    /// @}
    /// @{
    /// Spray from breaking crests and wakes.
    void EnableSpray(bool enable);
    bool GetSprayEnabled() const { return sprayEnabled; }
    /// @}
    /// Whether ship wakes raise Kelvin wave patterns ("wake-kelvin-wakes").
    bool GetKelvinWakesEnabled() const { return kelvinWakes; }

    /// Replaces the wave spectrum by `count` amplitudes ((Nx+1)·(Ny+1), copied); false
    /// when the count does not fit, there is no water model, or an amplitude is not a
    /// finite number or exceeds 1e6 world units (reported; the spectrum is unchanged).
    bool OverrideFFTInputArray(const ZelmComplex* data, unsigned int count);
    /// Returns to the spectrum built from the sea state.
    void ClearFFTInputArray();

    // ---- For the library's own parts --------------------------------------------------

    /// The surface grid (internal type), or null.
    ProjectedGrid* GetProjectedGrid() const { return grid; }
    /// The wake system (internal type), or null.
    WakeManager* GetWakeManager() const { return wakeManager; }
    /// The FFT spray emitter (internal type), or null without drawing.
    SprayManager* GetSprayManager() const { return sprayManager; }
    /// Time scale of the wave animation: the model runs at time · (1 + adjustment).
    double GetWaveTimeAdjustment() const { return waveTimeAdjustment; }

protected:
    /// Resets the state and builds the parts (the constructors call it).
    virtual void Initialize(const Environment* env, WaterModelTypes type,
                            bool enableHeightQueries, bool enableBreakingWaves);
    /// Builds grid, managers and water model for the environment's renderer. False when a
    /// part failed (the partial parts are left for DestroyWaterSimulation).
    virtual bool CreateWaterSimulation();
    /// Deletes every part and clears the pointers.
    void DestroyWaterSimulation();

private:
    void DrawInternal(double time, bool depthWrite, bool drawWater, bool drawParticles,
                      void* context, const Camera* camera, bool lock, bool pushState);
    // The decal this ocean made behind `handle`, or null.
    Decal* FindDecal(void* handle) const;
    void CreateDecalsAndGodRays(const struct OceanParts& parts);
    void HandTexturesToGodRays();
    bool CreateAndInitializeFallbackWaterModel();
    FFTWaterModel* CreateWaterModel() const;
    WaterModel* GetWaterModel() const;
    FFTWaterModel* GetFFTWaterModel() const;
    const Camera* ResolveCamera(const Camera* camera) const;
    bool IntersectUnlocked(const Vector3& origin, const Vector3& direction, Vector3& hit,
                           const Camera* camera) const;
    bool GetHeightUnlocked(const Vector3& point, const Vector3& direction, float& height,
                           Vector3& normal, bool matchDrawnSurface, bool includeWakes,
                           bool interpolate, Vector3* intersection, bool autoFlip,
                           const Camera* camera) const;
    void SetWaveHeadingUnlocked(const Camera* camera);
    std::unique_lock<ReaderWriterLock> LockIf(bool take) const;
    // Queries share the lock; only what changes the ocean takes it alone.
    std::shared_lock<ReaderWriterLock> SharedLockIf(bool take) const;

    bool valid = false;
    bool enableHeightQueries = false;
    bool godRaysEnabled = false;
    Environment* environment = nullptr;
    ProjectedGrid* grid = nullptr;
    WakeManager* wakeManager = nullptr;
    SprayManager* sprayManager = nullptr;
    DecalManager* decalManager = nullptr;
    GodRays* godRays = nullptr;
    // The decals AddDecal made, registered with the decal manager (kept across quality
    // changes, which rebuild the manager).
    std::vector<Decal*> decals;
    float waveHeading = 0;
    bool sprayEnabled = true;
    bool kelvinWakes = true;
    double displacementDampingDistance = 1000;
    std::unique_ptr<ReaderWriterLock> mutex;
    // Set by an update under the lock, read by draws that may run on another thread.
    std::atomic<bool> simulationUpdated{false};
    WaterModelTypes waterModelType = PHILLIPS;
    double lastUpdateTime = -1.0;
    // Identity only: the camera may be destroyed after the update, so its position is
    // kept separately.
    const Camera* lastUpdateCamera = nullptr;
    Vector3 lastUpdatePosition;
    bool hasLastUpdatePosition = false;
    double waveTimeAdjustment = 0;
    std::vector<WakeGenerator*> wakeGenerators;
    std::vector<RotorWash*> rotorWashes;
    std::vector<TidalStreamWake*> tidalStreamWakes;
    std::vector<unsigned int> userShaders;
    bool enableBreakingWaves = false;
    bool linearColorSpace = false;
    OceanQuality quality = QUALITY_LOW;
    WaterModelInitializationParams* initParams = nullptr; // owned
    double cameraMotionThreshold = 1000;
    OceanHeightFilter heightFilter = nullptr;
    // SetPatchShader saved the GL state, so UnsetPatchShader restores it.
    bool patchStatePushed = false;
};

} // namespace Zelmar
