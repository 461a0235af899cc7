#pragma once
// The world the oceans live in: conventions, renderer, settings, sea state, light, fog,
// maps, cameras, deferred streams and the random source. One per application view of the
// world; several may coexist and share the process-wide settings.
//
// Unless stated otherwise, call these from the rendering thread (or one at a time). Only
// the height-map table is locked.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Camera.h"
#include "Conventions.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"
#include "RandomNumberGenerator.h"
#include "Vector3.h"
#include "WindFetch.h"
#include "ZelmarExport.h"

namespace Zelmar {

class BindlessCapsGL;
class OpenGLDevice;
class Ocean;
class ResourceLoader;
class Stream;

/// What Environment::Initialize returns.
enum InitializationResult {
    INIT_OK = 0,
    INIT_SETTINGS_FAILED = 1,
    INIT_NULL_RESOURCE_LOADER = 2,
    INIT_NO_DEVICE = 3,
    INIT_INVALID_COORDINATE_SYSTEM = 4  ///< not a CoordinateSystem value; nothing changed
};

/// Terrain (sea-floor) elevation at a world position, in world units. The water depth there
/// is the sea level minus the returned value.
typedef float (*UserHeightCallback)(const Vector3& position);

/// A user height map for one camera.
struct ZELMAR_API HeightMapContainer {
    int texture = 0;  ///< GL texture name, 0 = none
    Matrix4 matrix;   ///< world to height-map texture coordinates
};

/// The world an application's oceans live in: conventions (coordinate system, renderer,
/// world units, sea level), settings, cameras, light, fog, maps, sea state and, for the
/// OpenGL renderers, the device and deferred streams. Create it, Initialize it, then create
/// oceans on it. Call it from the thread that draws unless an operation says otherwise.
class ZELMAR_API Environment : public MemObject {
public:
    /// Defaults only; call Initialize before use.
    Environment();
    /// Tells registered oceans the environment is gone, deletes cameras, streams, the device
    /// and the own random generator, and releases the settings when Initialize took them.
    ~Environment() override;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // ---- Initialisation -------------------------------------------------------------

    /// Fixes the conventions, creates the default camera, loads "Zelmar.config" through
    /// `loader` (not owned, must outlive the environment) and, for the OpenGL renderers,
    /// creates the OpenGL device (the `device` argument is then ignored; the application's
    /// GL context must be current on the calling thread, else INIT_NO_DEVICE). The Direct3D
    /// renderers need the application's `device`; SIMULATION_ONLY needs none. Set the
    /// world units first: settings in metres are converted here. On failure a message is
    /// reported and the environment must not be used for oceans.
    InitializationResult Initialize(CoordinateSystem cs, Renderer renderer,
                                    ResourceLoader* loader, void* device, bool hdr);
    /// True once Initialize has returned INIT_OK (and no later Initialize failed): only then
    /// may oceans be created on the environment.
    bool IsInitialized() const { return initialized; }

    /// The coordinate system given to Initialize.
    CoordinateSystem GetCoordinateSystem() const { return coordinateSystem; }
    /// The renderer given to Initialize.
    Renderer GetRenderer() const { return renderer; }
    /// True for the ellipsoid and sphere coordinate systems.
    bool IsGeocentric() const { return Zelmar::IsGeocentric(coordinateSystem); }
    /// True for the OpenGL renderers (OPENGL_LEGACY to OPENGL_BINDLESS).
    bool IsOpenGL() const { return IsOpenGLRenderer(renderer); }
    /// The OpenGL device for OpenGL renderers, the application's device otherwise.
    void* GetDevice() const { return device; }
    /// Stores the application's device for the Direct3D renderers; ignored (and reported)
    /// for the OpenGL renderers, whose device the environment owns.
    void SetDevice(void* applicationDevice);
    /// The loader resources are read through (not owned), or null.
    ResourceLoader* GetResourceLoader() const { return resourceLoader; }
    /// The loader resources are read through; not owned.
    void SetResourceLoader(ResourceLoader* loader) { resourceLoader = loader; }
    /// Whether the surface shaders are built for high dynamic range.
    bool GetHdr() const { return hdr; }
    /// Builds surface shaders created afterwards for high dynamic range (on) or not.
    void SetHdr(bool on) { hdr = on; }

    // ---- World conventions ----------------------------------------------------------

    /// Length of one world unit in metres (1 by default). Non-positive values are refused.
    double GetWorldUnits() const { return worldUnits; }
    /// Sets the world unit in metres; a non-positive or non-finite value is reported and ignored.
    void SetWorldUnits(double metresPerUnit);
    /// Height of the mean water surface along the up axis in flat worlds, world units.
    double GetSeaLevel() const { return seaLevel; }
    /// Sets the mean water height along the up axis (flat worlds), world units. A value that
    /// is not a finite number is reported and ignored.
    void SetSeaLevel(double level);
    /// Local up, right (east) and in (north, or −z in FLAT_Y_UP) unit vectors at a world
    /// position. At a geocentric pole the right and in vectors are zero.
    void GetUpRightInVectors(const Vector3& position, Vector3& up, Vector3& right,
                             Vector3& in) const;

    // ---- Oceans (called by Ocean itself) --------------------------------------------

    /// Appends `ocean` to the registry, which receives sea-state and height-map notices.
    void RegisterOcean(Ocean* ocean);
    /// Removes every occurrence of `ocean`.
    void UnregisterOcean(Ocean* ocean);
    /// Registered oceans, in registration order.
    const std::vector<Ocean*>& GetOceans() const { return oceans; }

    // ---- Cameras ----------------------------------------------------------------------

    /// A new camera for this coordinate system, owned by the environment.
    Camera* CreateCamera();
    /// Deletes a camera made by CreateCamera (clearing the default camera when it was that
    /// one); other pointers are ignored.
    void DestroyCamera(Camera* camera);
    /// Deletes every camera, the default one included.
    void DestroyAllCameras();
    /// Every camera the environment owns, the default one included.
    const std::set<Camera*>& GetCameras() const { return cameras; }
    /// The camera used when a call passes none (null after it was destroyed).
    Camera* GetDefaultCamera() const { return defaultCamera; }
    /// Makes one of this environment's cameras (or null) the default; others are refused.
    void SetDefaultCamera(Camera* camera);

    // Single-camera use, forwarded to the default camera. Without one the setters do
    // nothing, the pointer getters return null, the vectors are zero and the culls and
    // GetViewport return false.
    /// View matrix as an OpenGL array of 16 doubles.
    void SetCameraMatrix(const double* m);
    /// Projection matrix as an OpenGL array of 16 doubles.
    void SetProjectionMatrix(const double* m);
    /// The default camera's viewport in pixels, stored as given.
    void SetViewport(int x, int y, int width, int height);
    /// The default camera's viewport; false without a camera or with a zero-sized viewport.
    bool GetViewport(int& x, int& y, int& width, int& height) const;
    /// True when the sphere (world units) lies outside the default camera's frustum.
    bool CullSphere(const Vector3& center, double radius) const;
    /// True when the box lies outside the default camera's frustum.
    bool CullOrientedBoundingBox(const OrientedBoundingBox& box) const;
    /// The default camera's view matrix (16 doubles, owned by the camera), or null.
    const double* GetCameraMatrix() const;
    /// The default camera's projection matrix (16 doubles, owned by the camera), or null.
    const double* GetProjectionMatrix() const;
    /// Camera position x, y, z in world units.
    const double* GetCameraPosition() const;
    /// Local up at the default camera (zero without one).
    Vector3 GetUpVector() const;
    /// Local east at the default camera (zero without one).
    Vector3 GetRightVector() const;

    // ---- Light ------------------------------------------------------------------------

    /// Direction towards the sun or moon (normalised here) and its colour, components 0-1
    /// (values outside are reported and used all the same). A non-finite component
    /// is reported and ignored: the previous light stays.
    void SetDirectionalLight(const Vector3& direction, const Vector3& color);
    /// Unit direction towards the light.
    const Vector3& GetLightDirection() const { return lightDirection; }
    /// Colour of the directional light, components 0-1.
    const Vector3& GetLightColor() const { return lightColor; }
    /// @{
    /// Ambient light colour, components 0-1; a non-finite colour is reported and ignored.
    const Vector3& GetAmbientLight() const { return ambientLight; }
    void SetAmbientLight(const Vector3& color);
    /// @}
    /// Scale of the sun's glints and reflection (1 by default).
    float GetSunIntensity() const { return sunIntensity; }
    /// Sets the scale of the sun's glints and reflection (0: none); a negative or
    /// non-finite scale is reported and ignored.
    void SetSunIntensity(float intensity);

    // ---- Fog and visibility ---------------------------------------------------------

    /// Distance (world units) at which fog reaches 98 %; the shaders use 3.912 / visibility.
    double GetVisibilityAbove() const { return visibilityAbove; }
    /// Sets the above-water visibility, world units; 0 means no fog. A negative or
    /// non-finite visibility is reported and ignored.
    void SetVisibilityAbove(double visibility);
    /// @{
    /// Under-water visibility: distance (world units) at which fog reaches 98 %; 0 means
    /// no fog. The setter reports and ignores a negative or non-finite visibility.
    double GetVisibilityBelow() const { return visibilityBelow; }
    void SetVisibilityBelow(double visibility);
    /// @}
    /// @{
    /// Fog colour above water, components 0-1; a non-finite colour is reported and ignored.
    const Vector3& GetFogColorAbove() const { return fogColorAbove; }
    void SetFogColorAbove(const Vector3& color);
    /// @}
    /// @{
    /// Fog colour under water, components 0-1; a non-finite colour is reported and ignored.
    const Vector3& GetFogColorBelow() const { return fogColorBelow; }
    void SetFogColorBelow(const Vector3& color);
    /// @}
    /// A separate below-water visibility (world units; 0 means no fog) for the surface's
    /// fog and the waves' fading towards the shore; while in use it replaces
    /// GetVisibilityBelow() there. A negative or non-finite visibility is reported and the
    /// call ignored (value and in-use flag stay).
    void SetBelowWaterFogVisibility(double visibility, bool inUse = true);
    /// True when the separate value is in use; `visibility` receives it either way.
    bool GetBelowWaterFogVisibility(double& visibility) const {
        visibility = belowWaterFogVisibility;
        return belowWaterFogVisibilityInUse;
    }
    /// Opacity of the water surface, 0-1 (1 by default).
    float GetTransparency() const { return transparency; }
    /// Sets the opacity of the water surface, 0-1; a negative or non-finite value is
    /// reported and ignored.
    void SetTransparency(float t);
    /// Camera zoom; the shaders and distance limits use it (1 by default).
    float GetZoomFactor() const { return zoomFactor; }
    /// Sets the camera zoom; zero, negative or non-finite values are reported and ignored.
    void SetZoomFactor(float zoom);

    // ---- Maps (GL texture names; 0 = none) -------------------------------------------

    /// Sky cube map for reflections and the rotation applied to its lookups.
    unsigned int GetEnvironmentMap() const { return environmentMap; }
    /// Sets the sky cube map (GL texture name, not owned; 0 for none).
    void SetEnvironmentMap(unsigned int cubeMap) { environmentMap = cubeMap; }
    /// @{
    /// Rotation applied to the directions looked up in the sky cube map.
    const Matrix3& GetEnvironmentMapMatrix() const { return environmentMapMatrix; }
    void SetEnvironmentMapMatrix(const Matrix3& m) { environmentMapMatrix = m; }
    /// @}
    /// Planar reflection texture, the matrix mapping world directions into it, and how far
    /// surface normals displace its lookup. A displacement scale that is not a finite number
    /// is reported and the whole call ignored (texture, matrix and scale stay).
    void SetPlanarReflectionMap(unsigned int texture, const Matrix3& matrix,
                                float displacementScale = 0.125f);
    /// The planar reflection texture, 0 for none.
    unsigned int GetPlanarReflectionMap() const { return planarReflectionMap; }
    /// @{
    /// The matrix mapping world directions into the planar reflection texture.
    const Matrix3& GetPlanarReflectionMapMatrix() const { return planarReflectionMapMatrix; }
    void SetPlanarReflectionMapMatrix(const Matrix3& m) { planarReflectionMapMatrix = m; }
    /// @}
    /// @{
    /// How far surface normals displace the planar reflection lookup; a scale that is not a
    /// finite number is reported and ignored.
    float GetPlanarReflectionDisplacementScale() const {
        return planarReflectionDisplacementScale;
    }
    void SetPlanarReflectionDisplacementScale(float s);
    /// @}
    /// Texture marking where waves break on shores, and world to map coordinates.
    void SetBreakingWaveMap(int texture, const Matrix4& matrix);
    /// The breaking-wave texture, 0 for none.
    unsigned int GetBreakingWaveMap() const { return breakingWaveMap; }
    /// The world to breaking-wave map matrix.
    const Matrix4& GetBreakingWaveMapMatrix() const { return breakingWaveMapMatrix; }
    /// Water depth texture supplied by the application.
    void SetDepthMap(int texture);
    /// The depth texture, 0 for none.
    unsigned int GetDepthMap() const { return depthMap; }

    /// Stores the camera's height map (null camera: the default camera) and, with
    /// height-map copy on, hands it to every ocean for CPU read-back. Thread-safe with
    /// respect to the height-map getters.
    void SetHeightMap(int texture, const Matrix4& matrix, void* context = nullptr,
                      const Camera* camera = nullptr);
    /// The camera's height-map texture with its matrix copied out; 0 (matrix untouched)
    /// when the camera has none. Thread-safe.
    int GetHeightMapAndMatrix(Matrix4& matrix, const Camera* camera = nullptr) const;
    /// The camera's height-map texture (null camera: the default one), 0 for none. Thread-safe.
    int GetHeightMap(const Camera* camera = nullptr) const;
    /// The camera's height-map matrix, identity when it has none.
    Matrix4 GetHeightMapMatrix(const Camera* camera = nullptr) const;
    /// Height-map texels map to scale · texel + offset (world units); the depth queries read
    /// the map through it. When either is not a finite number the call is reported and
    /// ignored (both keep their values).
    void SetHeightMapRange(float scale, float offset);
    /// The scale and offset set by SetHeightMapRange.
    void GetHeightMapRange(float& scale, float& offset) const {
        scale = heightMapRangeScale;
        offset = heightMapRangeOffset;
    }
    /// Whether SetHeightMap hands the map to the oceans ("do-height-map-copy").
    bool GetDoHeightMapCopy() const { return doHeightMapCopy; }
    /// Sets whether SetHeightMap hands the map to the oceans.
    void SetDoHeightMapCopy(bool on) { doHeightMapCopy = on; }
    /// Sea-floor elevation source for depth queries; null for none.
    UserHeightCallback GetUserHeightCallback() const { return userHeightCallback; }
    /// Sets the sea-floor elevation source (not owned); null removes it.
    void SetUserHeightCallback(UserHeightCallback cb) { userHeightCallback = cb; }

    // ---- Settings and application shader text ----------------------------------------

    /// Overrides one setting for objects created afterwards (see Configuration).
    void SetConfigOption(const char* key, const char* value);
    /// The stored text of a setting (owned by the settings store, valid until the key is
    /// set again or the store is cleared), or null.
    const char* GetConfigOption(const char* key) const;
    /// @{
    /// GLSL added to the application's user vertex / fragment shaders; copied. Null clears.
    void SetUserDefinedVertString(const char* text);
    void SetUserDefinedFragString(const char* text);
    /// @}
    /// @{
    /// The stored copies, or null.
    const char* GetUserDefinedVertString() const;
    const char* GetUserDefinedFragString() const;
    /// @}

    // ---- Random numbers ---------------------------------------------------------------

    /// Replaces the source of every random choice; null is ignored. The application keeps
    /// ownership and must keep it alive while the environment and its oceans exist.
    void SetRandomNumberGenerator(RandomNumberGenerator* generator);
    /// The random source in use (the environment's own unless replaced).
    RandomNumberGenerator* GetRandomNumberGenerator() const { return randomNumberGenerator; }

    // ---- Sea state ---------------------------------------------------------------------

    /// Appends a copy of `fetch`, mirrored first when `leftHanded`. A fetch whose speed,
    /// direction, fetch length or (localised) region is not a finite number, or whose wind
    /// is faster than 1000 m/s, is reported and not added.
    void AddWindFetch(const WindFetch& fetch, bool leftHanded = false);
    /// Removes every wind fetch (a calm sea, swells aside) and tells the oceans.
    void ClearWindFetches();
    /// The wind fetches, in the order they were added.
    const std::vector<WindFetch>& GetWindFetches() const { return windFetches; }
    /// Replaces the wind by one global fetch for a Beaufort number (fractions allowed),
    /// blowing towards `windDirection` (radians). A negative or non-finite Beaufort number,
    /// one whose wind would exceed 1000 m/s, or a non-finite direction is reported and
    /// changes nothing.
    void SimulateSeaState(double beaufort, double windDirection, bool leftHanded = false);
    /// Sum of the fetches at `position`: speed (world units per second), direction
    /// (radians, within [−π/2, 3π/2)) and the longest fetch length (world units). All 0
    /// without fetches or wind.
    void GetWind(const Vector3& position, double& speed, double& direction,
                 double& fetchLength) const;
    /// Appends a swell (world units, radians) and tells the oceans. Negative heights, zero
    /// or negative wavelengths and values that are not finite numbers are reported and
    /// discarded.
    void AddSwell(float wavelength, float height, float direction, float phase,
                  bool leftHanded = false);
    /// Removes every swell and tells the oceans.
    void ClearSwells();
    /// The swells, in the order they were added.
    const std::vector<SwellDescription>& GetSwells() const { return swells; }
    /// Douglas sea state (0-9, used as the Beaufort number for the wind) and swell state
    /// (0 none, 1-8 from the reference swells, 9 confused seas). Out-of-range states and
    /// non-finite directions are reported and change nothing.
    void SetDouglasSeaScale(int seaState, float windDirection, int swellState,
                            float swellDirection, bool leftHanded = false);
    /// Largest wave height to expect (world units): from the wind at the default camera and
    /// the swells. Without a default camera, the largest swell height.
    float GetMaximumWaveHeight() const;
    /// @{
    /// Confused seas: a spectrum without a dominant direction. Setting it tells the oceans.
    bool GetConfusedSeas() const { return confusedSeas; }
    void SetConfusedSeas(bool confused);
    /// @}
    /// Mirrors a direction (radians) for a left-handed world, in single precision.
    static float adjustDirectionForLeftHanded(float direction);

    /// @{
    /// Douglas reference swells, world units (from the settings, converted by Initialize).
    /// A wavelength that is not a finite number above 0, or a height that is not a finite
    /// number of 0 or more, is reported and ignored (the previous value stays).
    float GetDouglasShortWavelength() const { return douglasShortWavelength; }
    void SetDouglasShortWavelength(float v);
    float GetDouglasAverageWavelength() const { return douglasAverageWavelength; }
    void SetDouglasAverageWavelength(float v);
    float GetDouglasLongWavelength() const { return douglasLongWavelength; }
    void SetDouglasLongWavelength(float v);
    float GetDouglasLowWaveHeight() const { return douglasLowWaveHeight; }
    void SetDouglasLowWaveHeight(float v);
    float GetDouglasModerateWaveHeight() const { return douglasModerateWaveHeight; }
    void SetDouglasModerateWaveHeight(float v);
    float GetDouglasHighWaveHeight() const { return douglasHighWaveHeight; }
    void SetDouglasHighWaveHeight(float v);
    /// @}

    /// @{
    /// Shore-breaking waves. The setter recomputes the derived values of its copy; it
    /// reports and ignores parameters with a non-finite field (given or derived) or a
    /// surge depth that is not positive, keeping the previous ones.
    const BreakingWavesParameters& GetBreakingWavesParameters() const {
        return breakingWavesParameters;
    }
    void SetBreakingWavesParameters(const BreakingWavesParameters& params);
    /// @}
    /// @{
    /// Passed unchanged to the accelerated FFT back ends' spray query.
    bool GetAcceleratedSprayFlag() const { return acceleratedSprayFlag; }
    void SetAcceleratedSprayFlag(bool on) { acceleratedSprayFlag = on; }
    /// @}

    // ---- OpenGL device and deferred streams ---------------------------------------------

    /// The device of the OpenGL renderers, null otherwise.
    OpenGLDevice* GetOpenGLDevice() const { return openGLDevice; }
    /// What the driver offers for bindless drawing, or null without an OpenGL device.
    const BindlessCapsGL* GetBindlessCaps() const;
    /// Deletes the OpenGL device, and with it every deferred stream of this environment:
    /// pointers to those streams are dangling from then on, and the stream calls below
    /// refuse them (reported). Make new streams after a new Initialize.
    void DestroyOpenGLDevice();
    /// A new deferred stream recording GL calls for later execution on the GL thread;
    /// owned by the environment. Null without an OpenGL device.
    Stream* CreateOpenGLStream();
    /// Plays a recorded stream; call with the GL context current, after every recording
    /// call for it has returned. A stream that is not this environment's (null, destroyed,
    /// or deleted with the device) is reported and ignored.
    void ExecuteOpenGLStream(Stream* stream);
    /// Forgets what a stream recorded; other pointers as for ExecuteOpenGLStream.
    void ResetOpenGLStream(Stream* stream);
    /// Deletes a stream made by CreateOpenGLStream; other pointers are ignored.
    void DestroyOpenGLStream(Stream* stream);
    /// Deletes every deferred stream made by CreateOpenGLStream.
    void DestroyAllOpenGLStreams();
    /// The deferred streams the environment owns.
    const std::set<Stream*>& GetOpenGLStreams() const { return streams; }

private:
    struct ShaderStrings;

    // The OpenGL renderers' part of Initialize; false when no device could be made.
    bool InitializeOpenGLDevice();
    void ReadSettings();
    const Camera* ResolveCamera(const Camera* camera) const;

    // Every call from the environment into its oceans goes through these.
    void NotifyOceansSwellsChanged();
    void NotifyOceansConfused(bool confused);
    void NotifyOceansHeightMap(void* context, const Camera* camera, int texture,
                               const Matrix4& matrix);
    void NotifyOceansEnvironmentDeleted();

    CoordinateSystem coordinateSystem = FLAT_Z_UP;
    Renderer renderer = SIMULATION_ONLY;
    void* device = nullptr;
    OpenGLDevice* openGLDevice = nullptr;  // owned; only ever made by Initialize
    ResourceLoader* resourceLoader = nullptr;
    bool settingsTaken = false;  // Initialize raised the settings store's count
    bool initialized = false;    // the last Initialize that changed anything succeeded

    std::unique_ptr<DefaultRandomNumberGenerator> ownRandomNumberGenerator;
    RandomNumberGenerator* randomNumberGenerator = nullptr;

    std::vector<WindFetch> windFetches;
    std::vector<SwellDescription> swells;
    bool confusedSeas = false;
    float douglasShortWavelength = 50;
    float douglasAverageWavelength = 100;
    float douglasLongWavelength = 200;
    float douglasLowWaveHeight = 1.0f;
    float douglasModerateWaveHeight = 3.0f;
    float douglasHighWaveHeight = 4.5f;

    std::vector<Ocean*> oceans;
    Camera* defaultCamera = nullptr;
    std::set<Camera*> cameras;

    double worldUnits = 1.0;
    Vector3 lightDirection;
    Vector3 lightColor;
    Vector3 ambientLight;
    double seaLevel = 0;
    bool hdr = false;
    bool acceleratedSprayFlag = false;
    double visibilityAbove = 1e9;
    double visibilityBelow = 100;
    float sunIntensity = 1.0f;
    Vector3 fogColorAbove = Vector3(0.5, 0.5, 0.5);
    Vector3 fogColorBelow = Vector3(0.5, 0.5, 0.5);
    unsigned int environmentMap = 0;
    Matrix3 environmentMapMatrix;
    unsigned int breakingWaveMap = 0;
    Matrix4 breakingWaveMapMatrix;
    unsigned int depthMap = 0;
    float heightMapRangeScale = 1.0f;
    float heightMapRangeOffset = 0.0f;
    std::map<const Camera*, HeightMapContainer> heightMaps;
    mutable std::mutex heightMapMutex;
    unsigned int planarReflectionMap = 0;
    Matrix3 planarReflectionMapMatrix;
    float planarReflectionDisplacementScale = 0.125f;
    BreakingWavesParameters breakingWavesParameters;
    bool doHeightMapCopy = true;
    float zoomFactor = 1.0f;
    std::unique_ptr<ShaderStrings> shaderStrings;
    double belowWaterFogVisibility = 100;
    bool belowWaterFogVisibilityInUse = false;
    float transparency = 1.0f;
    UserHeightCallback userHeightCallback = nullptr;
    std::set<Stream*> streams;
};

} // namespace Zelmar
