#include "Environment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/Configuration.h"
#include "Core/RawBuffer.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const double kTwoPi = 6.2831853;
const double kPi = 3.14159265;
const double kHalfPi = 1.570796325;
const float kHalfPiF = 1.5707964f;

bool OutsideTwoPi(double direction) { return direction > kTwoPi || direction < -kTwoPi; }

bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// 0 is "no fog"; a negative or non-finite distance has no meaning.
bool IsVisibility(double visibility) { return std::isfinite(visibility) && visibility >= 0; }

// A Douglas reference value the setter named `setter` may take: a wavelength must be above
// 0 (AddSwell refuses the rest after the sea state is already cleared), a height 0 or more
// (0: that swell state brings no swell).
void SetDouglasValue(const char* setter, bool wavelength, float value, float& target) {
    if (!std::isfinite(value) || (wavelength ? !(value > 0) : value < 0)) {
        char msg[160];
        snprintf(msg, sizeof msg, "Environment::%s ignored: the %s must be a finite number%s.",
                 setter, wavelength ? "wavelength" : "height",
                 wavelength ? " above 0" : ", 0 or more");
        Utils::DebugMsg(msg);
        return;
    }
    target = value;
}

// No wind on earth blows faster (metres per second); a faster one is a units mistake.
const double kMaxWindSpeed = 1000;

// Copies `text` with its terminator into a fresh allocator buffer; null text empties it.
void CopyString(RawBuffer<char>& buffer, const char* text) {
    buffer.Reset();
    if (!text) return;
    const size_t length = std::strlen(text) + 1;
    if (buffer.Allocate(length)) std::memcpy(buffer.Get(), text, length);
}

// Largest wave height (metres) the wind speed can raise, by the Beaufort-scale bands.
float HeightForWindSpeed(double speed) {
    struct Band { double below; float height; };
    static const Band bands[] = {{0.2, 0.0f},  {1.5, 0.1f},  {3.3, 0.3f},
                                 {5.4, 1.0f},  {7.9, 1.5f},  {10.7, 2.5f},
                                 {13.8, 4.0f}, {17.1, 5.5f}, {20.7, 7.5f}};
    for (const Band& b : bands)
        if (speed < b.below) return b.height;
    return 10.0f;
}

} // namespace

struct Environment::ShaderStrings {
    RawBuffer<char> vert;
    RawBuffer<char> frag;
};

Environment::Environment()
    : ownRandomNumberGenerator(new DefaultRandomNumberGenerator),
      shaderStrings(new ShaderStrings) {
    randomNumberGenerator = ownRandomNumberGenerator.get();
}

Environment::~Environment() {
    ClearWindFetches();
    // Only the environment whose Initialize raised the store's count may lower it; any
    // other would clear the settings under a live environment.
    if (settingsTaken) Configuration::Destroy();
    settingsTaken = false;
    NotifyOceansEnvironmentDeleted();
    oceans.clear();
    DestroyAllCameras();
    DestroyAllOpenGLStreams();
    DestroyOpenGLDevice();
}

InitializationResult Environment::Initialize(CoordinateSystem cs, Renderer r,
                                             ResourceLoader* loader, void* dev, bool useHdr) {
    if (static_cast<unsigned int>(cs) > static_cast<unsigned int>(FLAT_Y_UP)) {
        Utils::DebugMsg("Invalid coordinate system passed into Environment::Initialize; valid "
                        "values are 0-5.");
        return INIT_INVALID_COORDINATE_SYSTEM;
    }
    initialized = false;
    coordinateSystem = cs;
    renderer = r;
    resourceLoader = loader;
    // The OpenGL renderers own their device; an application pointer is never kept there,
    // so it can never be deleted as ours.
    device = IsOpenGL() ? openGLDevice : dev;
    hdr = useHdr;

    defaultCamera = CreateCamera();

    if (!loader) {
        Utils::DebugMsg("Null ResourceLoader passed into the Environment constructor.");
        return INIT_NULL_RESOURCE_LOADER;
    }

    // A repeated Initialize gives back the count its first call took.
    if (settingsTaken) Configuration::Destroy();
    settingsTaken = true;  // the store counts any non-null loader, even when loading fails
    if (!Configuration::Initialize(loader)) {
        Utils::DebugMsg("Zelmar.config failed to load - did you set the correct path to the "
                        "resources folder?");
        return INIT_SETTINGS_FAILED;
    }

    if (IsOpenGL()) {
        if (!InitializeOpenGLDevice()) return INIT_NO_DEVICE;
        device = openGLDevice;
    } else if (renderer != SIMULATION_ONLY && !device) {
        Utils::DebugMsg("No device was passed into the Environment constructor, and you're "
                        "using a DirectX renderer.");
        return INIT_NO_DEVICE;
    }

    ReadSettings();
    initialized = true;
    return INIT_OK;
}

void Environment::ReadSettings() {
    float r = static_cast<float>(fogColorAbove.x), g = static_cast<float>(fogColorAbove.y),
          b = static_cast<float>(fogColorAbove.z);
    Configuration::GetFloatValue("default-fog-color-above-r", r);
    Configuration::GetFloatValue("default-fog-color-above-g", g);
    Configuration::GetFloatValue("default-fog-color-above-b", b);
    fogColorAbove = Vector3(r, g, b);

    r = static_cast<float>(fogColorBelow.x);
    g = static_cast<float>(fogColorBelow.y);
    b = static_cast<float>(fogColorBelow.z);
    Configuration::GetFloatValue("default-fog-color-below-r", r);
    Configuration::GetFloatValue("default-fog-color-below-g", g);
    Configuration::GetFloatValue("default-fog-color-below-b", b);
    fogColorBelow = Vector3(r, g, b);

    // Visibilities are metres in the file; without a key the constructor's value stays.
    float above = -1, below = -1;
    if (Configuration::GetFloatValue("default-visibility-above", above))
        visibilityAbove = above / worldUnits;
    if (Configuration::GetFloatValue("default-visibility-below", below))
        visibilityBelow = below / worldUnits;

    Configuration::GetBoolValue("do-height-map-copy", doHeightMapCopy);

    float shortWavelength = 50, averageWavelength = 100, longWavelength = 200;
    float lowHeight = 1.0f, moderateHeight = 3.0f, highHeight = 4.5f;
    // Metres: from a millimetre to a quarter of the earth's circumference, and up to a
    // kilometre high (the setters' rules, with bounds a file can be held to).
    const float maxWavelength = 1e7f, maxHeight = 1e3f;
    Configuration::GetFloatInRange("douglas-short-wavelength", shortWavelength, 1e-3f,
                                   maxWavelength);
    Configuration::GetFloatInRange("douglas-average-wavelength", averageWavelength, 1e-3f,
                                   maxWavelength);
    Configuration::GetFloatInRange("douglas-long-wavelength", longWavelength, 1e-3f,
                                   maxWavelength);
    Configuration::GetFloatInRange("douglas-low-wave-height", lowHeight, 0, maxHeight);
    Configuration::GetFloatInRange("douglas-moderate-wave-height", moderateHeight, 0, maxHeight);
    Configuration::GetFloatInRange("douglas-high-wave-height", highHeight, 0, maxHeight);
    const float units = static_cast<float>(worldUnits);
    douglasShortWavelength = shortWavelength / units;
    douglasAverageWavelength = averageWavelength / units;
    douglasLongWavelength = longWavelength / units;
    douglasLowWaveHeight = lowHeight / units;
    douglasModerateWaveHeight = moderateHeight / units;
    douglasHighWaveHeight = highHeight / units;

    // The breaker speeds depend on the configured gravity, which only now is known.
    breakingWavesParameters.ComputeDerivedValues();
}

void Environment::SetDevice(void* applicationDevice) {
    if (IsOpenGL()) {
        Utils::DebugMsg("Environment::SetDevice ignored: the OpenGL renderers use the "
                        "environment's own device.");
        return;
    }
    device = applicationDevice;
}

void Environment::SetWorldUnits(double metresPerUnit) {
    if (!(metresPerUnit > 0) || !std::isfinite(metresPerUnit)) {
        Utils::DebugMsg("Environment::SetWorldUnits ignored: world units must be a positive "
                        "number of metres.");
        return;
    }
    worldUnits = metresPerUnit;
}

void Environment::SetSeaLevel(double level) {
    if (!std::isfinite(level)) {
        Utils::DebugMsg("Environment::SetSeaLevel ignored: the sea level must be a finite "
                        "number.");
        return;
    }
    seaLevel = level;
}

void Environment::GetUpRightInVectors(const Vector3& position, Vector3& up, Vector3& right,
                                      Vector3& in) const {
    switch (coordinateSystem) {
    case ELLIPSOID_Z_UP:
    case SPHERE_Z_UP:
        up = position;
        up.Normalize();
        right = Vector3(-up.y, up.x, 0);  // z axis × up
        right.Normalize();
        in = up.Cross(right);
        in.Normalize();
        break;
    case ELLIPSOID_Y_UP:
    case SPHERE_Y_UP:
        up = position;
        up.Normalize();
        right = Vector3(up.z, 0, -up.x);  // y axis × up
        right.Normalize();
        in = up.Cross(right);
        in.Normalize();
        break;
    case FLAT_Y_UP:
        right = Vector3(1, 0, 0);
        up = Vector3(0, 1, 0);
        in = Vector3(0, 0, -1);
        break;
    case FLAT_Z_UP:
    default:
        right = Vector3(1, 0, 0);
        up = Vector3(0, 0, 1);
        in = Vector3(0, 1, 0);
        break;
    }
}

// ---- Oceans ----------------------------------------------------------------------------

void Environment::RegisterOcean(Ocean* ocean) { oceans.push_back(ocean); }

void Environment::UnregisterOcean(Ocean* ocean) {
    oceans.erase(std::remove(oceans.begin(), oceans.end(), ocean), oceans.end());
}

// ---- Cameras ---------------------------------------------------------------------------

Camera* Environment::CreateCamera() {
    Camera* camera = new Camera(coordinateSystem);
    cameras.insert(camera);
    return camera;
}

void Environment::DestroyCamera(Camera* camera) {
    auto it = cameras.find(camera);
    if (it == cameras.end()) return;
    cameras.erase(it);
    if (defaultCamera == camera) defaultCamera = nullptr;
    {
        // A later camera may reuse the address; it must not inherit this height map.
        std::lock_guard<std::mutex> lock(heightMapMutex);
        heightMaps.erase(camera);
    }
    delete camera;
}

void Environment::DestroyAllCameras() {
    std::set<Camera*> doomed;
    doomed.swap(cameras);
    defaultCamera = nullptr;
    {
        std::lock_guard<std::mutex> lock(heightMapMutex);
        for (Camera* c : doomed) heightMaps.erase(c);
    }
    for (Camera* c : doomed) delete c;
}

void Environment::SetDefaultCamera(Camera* camera) {
    if (camera && cameras.find(camera) == cameras.end()) {
        Utils::DebugMsg("Environment::SetDefaultCamera ignored: the camera was not made by "
                        "this environment.");
        return;
    }
    defaultCamera = camera;
}

void Environment::SetCameraMatrix(const double* m) {
    if (defaultCamera) defaultCamera->SetCameraMatrix(m);
}

void Environment::SetProjectionMatrix(const double* m) {
    if (defaultCamera) defaultCamera->SetProjectionMatrix(m);
}

void Environment::SetViewport(int x, int y, int width, int height) {
    if (defaultCamera) defaultCamera->SetViewport(x, y, width, height);
}

bool Environment::GetViewport(int& x, int& y, int& width, int& height) const {
    return defaultCamera ? defaultCamera->GetViewport(x, y, width, height) : false;
}

bool Environment::CullSphere(const Vector3& center, double radius) const {
    return defaultCamera ? defaultCamera->CullSphere(center, radius) : false;
}

bool Environment::CullOrientedBoundingBox(const OrientedBoundingBox& box) const {
    return defaultCamera ? defaultCamera->CullOrientedBoundingBox(box) : false;
}

const double* Environment::GetCameraMatrix() const {
    return defaultCamera ? defaultCamera->GetCameraMatrix() : nullptr;
}

const double* Environment::GetProjectionMatrix() const {
    return defaultCamera ? defaultCamera->GetProjectionMatrix() : nullptr;
}

const double* Environment::GetCameraPosition() const {
    return defaultCamera ? defaultCamera->GetCameraPosition() : nullptr;
}

Vector3 Environment::GetUpVector() const {
    return defaultCamera ? defaultCamera->GetUpVector() : Vector3(0, 0, 0);
}

Vector3 Environment::GetRightVector() const {
    return defaultCamera ? defaultCamera->GetRightVector() : Vector3(0, 0, 0);
}

// ---- Light and maps ----------------------------------------------------------------------

void Environment::SetDirectionalLight(const Vector3& direction, const Vector3& color) {
    if (!IsFinite(direction) || !IsFinite(color)) {
        Utils::DebugMsg("Environment::SetDirectionalLight ignored: the direction and the "
                        "colour must be finite.");
        return;
    }
    const double c[3] = {color.x, color.y, color.z};
    for (double v : c) {
        if (v > 1 || v < 0) {
            Utils::DebugMsg("You passed in a color to Environment::SetDirectionalLight with a "
                            "component outside the range of 0-1.");
            break;
        }
    }
    lightDirection = direction;
    lightDirection.Normalize();
    lightColor = color;
}

void Environment::SetAmbientLight(const Vector3& color) {
    if (!IsFinite(color)) {
        Utils::DebugMsg("Environment::SetAmbientLight ignored: the colour must be finite.");
        return;
    }
    ambientLight = color;
}

void Environment::SetFogColorAbove(const Vector3& color) {
    if (!IsFinite(color)) {
        Utils::DebugMsg("Environment::SetFogColorAbove ignored: the colour must be finite.");
        return;
    }
    fogColorAbove = color;
}

void Environment::SetFogColorBelow(const Vector3& color) {
    if (!IsFinite(color)) {
        Utils::DebugMsg("Environment::SetFogColorBelow ignored: the colour must be finite.");
        return;
    }
    fogColorBelow = color;
}

void Environment::SetVisibilityAbove(double visibility) {
    if (!IsVisibility(visibility)) {
        Utils::DebugMsg("Environment::SetVisibilityAbove ignored: the visibility must be a "
                        "finite distance, 0 or more.");
        return;
    }
    visibilityAbove = visibility;
}

void Environment::SetVisibilityBelow(double visibility) {
    if (!IsVisibility(visibility)) {
        Utils::DebugMsg("Environment::SetVisibilityBelow ignored: the visibility must be a "
                        "finite distance, 0 or more.");
        return;
    }
    visibilityBelow = visibility;
}

void Environment::SetBelowWaterFogVisibility(double visibility, bool inUse) {
    if (!IsVisibility(visibility)) {
        Utils::DebugMsg("Environment::SetBelowWaterFogVisibility ignored: the visibility must "
                        "be a finite distance, 0 or more.");
        return;
    }
    belowWaterFogVisibility = visibility;
    belowWaterFogVisibilityInUse = inUse;
}

void Environment::SetSunIntensity(float intensity) {
    if (!std::isfinite(intensity) || intensity < 0) {
        Utils::DebugMsg("Environment::SetSunIntensity ignored: the intensity must be a finite "
                        "number, 0 or more.");
        return;
    }
    sunIntensity = intensity;
}

void Environment::SetTransparency(float t) {
    if (!std::isfinite(t) || t < 0) {
        Utils::DebugMsg("Environment::SetTransparency ignored: the transparency must be a "
                        "finite number, 0 or more.");
        return;
    }
    transparency = t;
}

void Environment::SetPlanarReflectionMap(unsigned int texture, const Matrix3& matrix,
                                         float displacementScale) {
    if (!std::isfinite(displacementScale)) {
        Utils::DebugMsg("Environment::SetPlanarReflectionMap ignored: the displacement scale "
                        "must be a finite number.");
        return;
    }
    planarReflectionMap = texture;
    planarReflectionMapMatrix = matrix;
    planarReflectionDisplacementScale = displacementScale;
}

void Environment::SetPlanarReflectionDisplacementScale(float scale) {
    if (!std::isfinite(scale)) {
        Utils::DebugMsg("Environment::SetPlanarReflectionDisplacementScale ignored: the scale "
                        "must be a finite number.");
        return;
    }
    planarReflectionDisplacementScale = scale;
}

void Environment::SetBreakingWaveMap(int texture, const Matrix4& matrix) {
    breakingWaveMap = static_cast<unsigned int>(texture);
    breakingWaveMapMatrix = matrix;
}

void Environment::SetDepthMap(int texture) { depthMap = static_cast<unsigned int>(texture); }

const Camera* Environment::ResolveCamera(const Camera* camera) const {
    return camera ? camera : defaultCamera;
}

void Environment::SetHeightMap(int texture, const Matrix4& matrix, void* context,
                               const Camera* camera) {
    camera = ResolveCamera(camera);
    {
        std::lock_guard<std::mutex> lock(heightMapMutex);
        HeightMapContainer& entry = heightMaps[camera];
        entry.texture = texture;
        entry.matrix = matrix;
    }
    // The oceans take their own mutex, and their draw path asks for the height map while
    // holding it: calling them with ours held could deadlock.
    if (doHeightMapCopy) NotifyOceansHeightMap(context, camera, texture, matrix);
}

void Environment::SetHeightMapRange(float scale, float offset) {
    if (!std::isfinite(scale) || !std::isfinite(offset)) {
        Utils::DebugMsg("Environment::SetHeightMapRange ignored: the scale and the offset must "
                        "be finite numbers.");
        return;
    }
    heightMapRangeScale = scale;
    heightMapRangeOffset = offset;
}

int Environment::GetHeightMapAndMatrix(Matrix4& matrix, const Camera* camera) const {
    camera = ResolveCamera(camera);
    std::lock_guard<std::mutex> lock(heightMapMutex);
    auto it = heightMaps.find(camera);
    if (it == heightMaps.end()) return 0;
    matrix = it->second.matrix;
    return it->second.texture;
}

int Environment::GetHeightMap(const Camera* camera) const {
    Matrix4 unused;
    return GetHeightMapAndMatrix(unused, camera);
}

Matrix4 Environment::GetHeightMapMatrix(const Camera* camera) const {
    Matrix4 matrix;
    GetHeightMapAndMatrix(matrix, camera);
    return matrix;
}

// ---- Zoom ----------------------------------------------------------------------------------

// The surface takes the zoom's inverse; zero or worse would be infinite.
void Environment::SetZoomFactor(float zoom) {
    if (zoom > 0 && std::isfinite(zoom)) {
        zoomFactor = zoom;
        return;
    }
    Utils::DebugMsg("The zoom factor must be positive and finite; the previous value is kept.");
}

// ---- Settings and shader text --------------------------------------------------------------

void Environment::SetConfigOption(const char* key, const char* value) {
    Configuration::Set(key, value);
}

const char* Environment::GetConfigOption(const char* key) const {
    const char* text = nullptr;
    if (!key) return nullptr;
    return Configuration::GetStringValue(key, text) ? text : nullptr;
}

void Environment::SetUserDefinedVertString(const char* text) {
    CopyString(shaderStrings->vert, text);
}

void Environment::SetUserDefinedFragString(const char* text) {
    CopyString(shaderStrings->frag, text);
}

const char* Environment::GetUserDefinedVertString() const { return shaderStrings->vert.Get(); }

const char* Environment::GetUserDefinedFragString() const { return shaderStrings->frag.Get(); }

void Environment::SetRandomNumberGenerator(RandomNumberGenerator* generator) {
    if (generator) randomNumberGenerator = generator;
}

// ---- Sea state -------------------------------------------------------------------------------

void Environment::AddWindFetch(const WindFetch& fetch, bool leftHanded) {
    if (!std::isfinite(fetch.speed) || !std::isfinite(fetch.direction) ||
        !std::isfinite(fetch.fetchLength) ||
        (!fetch.global && (!IsFinite(fetch.center) || !IsFinite(fetch.radii)))) {
        Utils::DebugMsg("Environment::AddWindFetch ignored a wind fetch whose speed, "
                        "direction, fetch length or region is not a finite number.");
        return;
    }
    if (std::fabs(fetch.speed) * worldUnits > kMaxWindSpeed) {
        Utils::DebugMsg("Environment::AddWindFetch ignored a wind faster than 1000 m/s.");
        return;
    }
    windFetches.push_back(fetch);
    if (leftHanded) windFetches.back().AdjustForLeftHanded();
}

void Environment::ClearWindFetches() { windFetches.clear(); }

void Environment::SimulateSeaState(double beaufort, double windDirection, bool leftHanded) {
    const double speed = std::max(0.1, 0.836 * std::pow(beaufort, 1.5)) / worldUnits;
    if (!(beaufort >= 0) || !std::isfinite(windDirection) ||
        !(speed * worldUnits <= kMaxWindSpeed)) {
        Utils::DebugMsg("Environment::SimulateSeaState ignored: the Beaufort number must be "
                        "0 or more, with a wind below 1000 m/s, and the direction a finite "
                        "number; the sea state is unchanged.");
        return;
    }
    if (OutsideTwoPi(windDirection)) {
        Utils::DebugMsg("You passed in a wind direction greater than 2PI to "
                        "Environment::SimulateSeaState. Technically this is OK, but are you "
                        "sure you're using radians instead of degrees here?");
    }
    ClearWindFetches();
    // Fields set directly: the direction has been reported once already.
    WindFetch fetch;
    fetch.speed = speed;
    fetch.direction = windDirection;
    AddWindFetch(fetch, leftHanded);
}

void Environment::GetWind(const Vector3& position, double& speed, double& direction,
                          double& fetchLength) const {
    speed = direction = fetchLength = 0;
    if (windFetches.empty()) return;

    double x = 0, y = 0;
    for (const WindFetch& fetch : windFetches) {
        double s = 0, dir = 0, f = 0;
        fetch.GetWindAtLocation(position, s, dir, f);
        if (s > 0) {
            x += s * std::sin(dir);
            y += s * std::cos(dir);
        }
        fetchLength = std::max(fetchLength, f);
    }

    speed = std::sqrt(x * x + y * y);
    if (speed > 0) {
        direction = kTwoPi - (std::atan2(y, x) - kHalfPi);
        if (direction > kPi) direction -= kTwoPi;
        if (direction < -kPi) direction += kTwoPi;
    }
}

float Environment::adjustDirectionForLeftHanded(float d) {
    return kHalfPiF - std::atan2(-std::sin(kHalfPiF - d), std::cos(kHalfPiF - d));
}

void Environment::AddSwell(float wavelength, float height, float direction, float phase,
                           bool leftHanded) {
    if (!std::isfinite(wavelength) || !std::isfinite(height) || !std::isfinite(direction) ||
        !std::isfinite(phase)) {
        Utils::DebugMsg("Swell ignored; its wavelength, height, direction and phase must be "
                        "finite numbers.");
        return;
    }
    if (OutsideTwoPi(direction)) {
        Utils::DebugMsg("You passed in a wind direction greater than 2PI to "
                        "Environment::AddSwell. Technically this is OK, but are you sure "
                        "you're using radians instead of degrees here?");
    }
    if (OutsideTwoPi(phase)) {
        Utils::DebugMsg("You passed in a phase offset greater than 2PI to "
                        "Environment::AddSwell. Technically this is OK, but are you sure "
                        "you're using radians instead of degrees here?");
    }
    if (height < 0) {
        Utils::DebugMsg("You passed in a negative wave height to Environment::AddSwell. "
                        "Discarding.");
        return;
    }
    if (wavelength < 0) {
        Utils::DebugMsg("Swell ignored; negative wavelength passed in.");
        return;
    }
    if (wavelength == 0) {
        Utils::DebugMsg("Swell ignored; zero wavelength passed in.");
        return;
    }
    if (leftHanded) direction = adjustDirectionForLeftHanded(direction);

    SwellDescription swell;
    swell.wavelength = wavelength;
    swell.height = height;
    swell.direction = direction;
    swell.phase = phase;
    swells.push_back(swell);
    confusedSeas = false;
    NotifyOceansSwellsChanged();
}

void Environment::ClearSwells() {
    swells.clear();
    confusedSeas = false;
    NotifyOceansSwellsChanged();
}

void Environment::SetDouglasSeaScale(int seaState, float windDirection, int swellState,
                                     float swellDirection, bool leftHanded) {
    if (!std::isfinite(windDirection) || !std::isfinite(swellDirection)) {
        Utils::DebugMsg("Environment::SetDouglasSeaScale ignored: the directions must be "
                        "finite numbers; the sea state is unchanged.");
        return;
    }
    if (OutsideTwoPi(windDirection) || OutsideTwoPi(swellDirection)) {
        Utils::DebugMsg("You passed in a wind direction greater than 2PI to "
                        "Environment::SetDouglasSeaScale. Technically this is OK, but are you "
                        "sure you're using radians instead of degrees here?");
    }
    if (static_cast<unsigned int>(seaState) > 9) {
        Utils::DebugMsg("Invalid sea state; valid values are 0-9.");
        return;
    }
    if (static_cast<unsigned int>(swellState) > 9) {
        Utils::DebugMsg("Invalid swell state; valid values are 0-9.");
        return;
    }

    ClearWindFetches();
    ClearSwells();
    SimulateSeaState(seaState, windDirection, leftHanded);
    if (swellState == 0) return;

    confusedSeas = false;
    if (swellState == 9) {
        confusedSeas = true;
    } else {
        struct Swell { float wavelength, height; };
        const Swell table[8] = {
            {douglasShortWavelength, douglasLowWaveHeight},
            {douglasLongWavelength, douglasLowWaveHeight},
            {douglasShortWavelength, douglasModerateWaveHeight},
            {douglasAverageWavelength, douglasModerateWaveHeight},
            {douglasLongWavelength, douglasModerateWaveHeight},
            {douglasShortWavelength, douglasHighWaveHeight},
            {douglasAverageWavelength, douglasHighWaveHeight},
            {douglasLongWavelength, douglasHighWaveHeight},
        };
        const Swell& s = table[swellState - 1];
        // The swell keeps its direction in left-handed worlds too.
        if (s.height > 0) AddSwell(s.wavelength, s.height, swellDirection, 0, false);
    }
    NotifyOceansConfused(confusedSeas);
}

void Environment::SetDouglasShortWavelength(float v) {
    SetDouglasValue("SetDouglasShortWavelength", true, v, douglasShortWavelength);
}

void Environment::SetDouglasAverageWavelength(float v) {
    SetDouglasValue("SetDouglasAverageWavelength", true, v, douglasAverageWavelength);
}

void Environment::SetDouglasLongWavelength(float v) {
    SetDouglasValue("SetDouglasLongWavelength", true, v, douglasLongWavelength);
}

void Environment::SetDouglasLowWaveHeight(float v) {
    SetDouglasValue("SetDouglasLowWaveHeight", false, v, douglasLowWaveHeight);
}

void Environment::SetDouglasModerateWaveHeight(float v) {
    SetDouglasValue("SetDouglasModerateWaveHeight", false, v, douglasModerateWaveHeight);
}

void Environment::SetDouglasHighWaveHeight(float v) {
    SetDouglasValue("SetDouglasHighWaveHeight", false, v, douglasHighWaveHeight);
}

float Environment::GetMaximumWaveHeight() const {
    float swellHeight = 0;
    for (const SwellDescription& s : swells) swellHeight = std::max(swellHeight, s.height);
    if (!defaultCamera) return swellHeight;

    const double* p = defaultCamera->GetCameraPosition();
    double speed = 0, direction = 0, fetch = 0;
    GetWind(Vector3(p[0], p[1], p[2]), speed, direction, fetch);
    // The bands are in metres per second and metres; the wind and swells in world units.
    const float windHeight =
        static_cast<float>(HeightForWindSpeed(speed * worldUnits) / worldUnits);
    return std::max(windHeight, swellHeight);
}

void Environment::SetConfusedSeas(bool confused) {
    confusedSeas = confused;
    NotifyOceansConfused(confused);
}

void Environment::SetBreakingWavesParameters(const BreakingWavesParameters& params) {
    BreakingWavesParameters p = params;
    p.ComputeDerivedValues();
    const float fields[] = {p.kexpFactor, p.wavelength,        p.wavelengthVariance,
                            p.amplitude,  p.surgeDepth,        p.steepnessVariance,
                            p.depthFalloff, p.phaseConstant,   p.kexp,
                            p.phaseSpeed};
    bool finite = IsFinite(p.direction);
    for (float f : fields) finite = finite && std::isfinite(f);
    // The height queries scale the breakers by min(depth, surgeDepth) / surgeDepth.
    if (!finite || !(p.surgeDepth > 0)) {
        Utils::DebugMsg("Environment::SetBreakingWavesParameters ignored: every field must be "
                        "a finite number and the surge depth positive.");
        return;
    }
    breakingWavesParameters = p;
}

// ---- Notices to the oceans -----------------------------------------------------------------

void Environment::NotifyOceansSwellsChanged() {
    for (Ocean* ocean : oceans) {
        ocean->NotifySwellsChanged();
        ocean->SetConfused(false);
    }
}

void Environment::NotifyOceansConfused(bool confused) {
    for (Ocean* ocean : oceans) ocean->SetConfused(confused);
}

void Environment::NotifyOceansHeightMap(void* context, const Camera* camera, int texture,
                                        const Matrix4& matrix) {
    for (Ocean* ocean : oceans) ocean->UpdateHeightMap(context, camera, texture, matrix);
}

void Environment::NotifyOceansEnvironmentDeleted() {
    for (Ocean* ocean : oceans) ocean->EnvironmentDeleted();
}

} // namespace Zelmar
