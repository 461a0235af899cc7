#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Core/Configuration.h"
#include "Environment.h"
#include "EnvironmentTestSupport.h"
#include "Ocean.h"
#include "ResourceLoader.h"

using namespace Zelmar;
using EnvTest::MessageCapture;
using EnvTest::TempResources;

namespace {

const char* const kNullLoaderMsg = "Null ResourceLoader passed into the Environment constructor.";
const char* const kSettingsMsg =
    "Zelmar.config failed to load - did you set the correct path to the resources folder?";
const char* const kNoDeviceMsg =
    "No device was passed into the Environment constructor, and you're using a DirectX "
    "renderer.";

const char* const kConfig =
    "probe-key = present\n"
    "default-fog-color-above-r = 0.7\n"
    "default-fog-color-above-g = 0.75\n"
    "default-fog-color-above-b = 0.8\n"
    "default-fog-color-below-r = 0.0\n"
    "default-fog-color-below-g = 0.15\n"
    "default-fog-color-below-b = 0.25\n"
    "default-visibility-above = 50000\n"
    "default-visibility-below = 30\n"
    "do-height-map-copy = no\n"
    "douglas-short-wavelength = 40\n"
    "douglas-average-wavelength = 80\n"
    "douglas-long-wavelength = 160\n"
    "douglas-low-wave-height = 2\n"
    "douglas-moderate-wave-height = 4\n"
    "douglas-high-wave-height = 6\n";

void ExpectVec(const Vector3& v, double x, double y, double z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-12) << what;
    EXPECT_NEAR(v.y, y, 1e-12) << what;
    EXPECT_NEAR(v.z, z, 1e-12) << what;
}

class EnvironmentTest : public EnvTest::StoreIsolation {};

} // namespace

TEST_F(EnvironmentTest, InitializeResultCodesAndMessages) {
    TempResources res(kConfig);
    int appDevice = 0;
    struct Case {
        const char* name;
        bool validLoader;
        bool missingFolder;
        Renderer renderer;
        void* device;
        InitializationResult result;
        const char* lastMessage;  // null: no message at all
    };
    const Case cases[] = {
        {"null loader", false, false, SIMULATION_ONLY, nullptr, INIT_NULL_RESOURCE_LOADER,
         kNullLoaderMsg},
        {"missing settings file", false, true, SIMULATION_ONLY, nullptr, INIT_SETTINGS_FAILED,
         kSettingsMsg},
        {"simulation only, no device", true, false, SIMULATION_ONLY, nullptr, INIT_OK, nullptr},
        {"Direct3D 1, no device", true, false, DIRECTX_1, nullptr, INIT_NO_DEVICE, kNoDeviceMsg},
        {"Direct3D 2, no device", true, false, DIRECTX_2, nullptr, INIT_NO_DEVICE, kNoDeviceMsg},
        {"Direct3D 3, no device", true, false, DIRECTX_3, nullptr, INIT_NO_DEVICE, kNoDeviceMsg},
        {"Direct3D 2 with device", true, false, DIRECTX_2, &appDevice, INIT_OK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ResourceLoader> loader;
        if (c.validLoader) loader.reset(new ResourceLoader(res.Path()));
        if (c.missingFolder) loader.reset(new ResourceLoader("/nonexistent/zelmar-resources"));
        MessageCapture messages;
        {
            Environment env;
            EXPECT_EQ(env.Initialize(FLAT_Z_UP, c.renderer, loader.get(), c.device, true),
                      c.result);
            if (c.lastMessage) {
                ASSERT_FALSE(messages.Get().empty());
                EXPECT_EQ(messages.Get().back(), c.lastMessage);
            } else {
                EXPECT_TRUE(messages.Get().empty()) << messages.Get().front();
            }
            // Every path leaves the conventions and a default camera in place.
            EXPECT_EQ(env.GetRenderer(), c.renderer);
            EXPECT_EQ(env.GetCoordinateSystem(), FLAT_Z_UP);
            EXPECT_TRUE(env.GetHdr());
            ASSERT_NE(env.GetDefaultCamera(), nullptr);
            EXPECT_EQ(env.GetCameras().count(env.GetDefaultCamera()), 1u);
            EXPECT_EQ(env.GetResourceLoader(), loader.get());
            if (c.result == INIT_OK || c.result == INIT_NO_DEVICE) {
                // The settings were loaded before the device check.
                EXPECT_STREQ(env.GetConfigOption("probe-key"), "present");
            }
            if (c.device) { EXPECT_EQ(env.GetDevice(), c.device); }
        }
        EXPECT_EQ(Configuration::GetRefCount(), 0);
    }
}

TEST_F(EnvironmentTest, OpenGLRenderersNeverKeepTheApplicationDevice) {
    // The OpenGL renderers own their device and delete it; an application pointer passed
    // in must be neither kept nor deleted, whether or not Initialize gets that far.
    TempResources res(kConfig);
    ResourceLoader loader(res.Path());
    int appDevice = 0;
    for (int r = OPENGL_LEGACY; r <= OPENGL_BINDLESS; ++r) {
        SCOPED_TRACE(r);
        for (ResourceLoader* l : {static_cast<ResourceLoader*>(nullptr), &loader}) {
            MessageCapture messages;
            Environment env;
            const InitializationResult result =
                env.Initialize(FLAT_Y_UP, static_cast<Renderer>(r), l, &appDevice, false);
            EXPECT_NE(env.GetDevice(), &appDevice);
            EXPECT_EQ(env.GetDevice(), static_cast<void*>(env.GetOpenGLDevice()));
            if (result != INIT_OK) { EXPECT_FALSE(messages.Get().empty()); }
        }
    }
}

TEST_F(EnvironmentTest, SettingsAreReadAndConvertedAtInitialize) {
    TempResources res(kConfig);
    ResourceLoader loader(res.Path());
    Environment env;
    env.SetWorldUnits(2.0);
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);

    EXPECT_DOUBLE_EQ(env.GetFogColorAbove().x, 0.7f);
    EXPECT_DOUBLE_EQ(env.GetFogColorAbove().y, 0.75f);
    EXPECT_DOUBLE_EQ(env.GetFogColorAbove().z, 0.8f);
    EXPECT_DOUBLE_EQ(env.GetFogColorBelow().x, 0.0f);
    EXPECT_DOUBLE_EQ(env.GetFogColorBelow().y, 0.15f);
    EXPECT_DOUBLE_EQ(env.GetFogColorBelow().z, 0.25f);
    // Metres in the file, world units of 2 m in the environment.
    EXPECT_DOUBLE_EQ(env.GetVisibilityAbove(), 25000);
    EXPECT_DOUBLE_EQ(env.GetVisibilityBelow(), 15);
    EXPECT_FALSE(env.GetDoHeightMapCopy());
    EXPECT_FLOAT_EQ(env.GetDouglasShortWavelength(), 20);
    EXPECT_FLOAT_EQ(env.GetDouglasAverageWavelength(), 40);
    EXPECT_FLOAT_EQ(env.GetDouglasLongWavelength(), 80);
    EXPECT_FLOAT_EQ(env.GetDouglasLowWaveHeight(), 1);
    EXPECT_FLOAT_EQ(env.GetDouglasModerateWaveHeight(), 2);
    EXPECT_FLOAT_EQ(env.GetDouglasHighWaveHeight(), 3);
}

TEST_F(EnvironmentTest, ShippedSettingsFileHasTheEnvironmentKeys) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    Environment env;
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    const char* const keys[] = {
        "default-fog-color-above-r", "default-fog-color-above-g", "default-fog-color-above-b",
        "default-fog-color-below-r", "default-fog-color-below-g", "default-fog-color-below-b",
        "default-visibility-above",  "default-visibility-below",  "do-height-map-copy",
        "douglas-short-wavelength",  "douglas-average-wavelength", "douglas-long-wavelength",
        "douglas-low-wave-height",   "douglas-moderate-wave-height", "douglas-high-wave-height",
        "wave-gravity-force",
    };
    for (const char* key : keys) EXPECT_NE(env.GetConfigOption(key), nullptr) << key;
}

TEST_F(EnvironmentTest, MissingSettingsKeepTheDefaults) {
    TempResources res("unrelated = 1\n");
    ResourceLoader loader(res.Path());
    Environment env;
    env.SetWorldUnits(0.5);
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    EXPECT_DOUBLE_EQ(env.GetVisibilityAbove(), 1e9);
    EXPECT_DOUBLE_EQ(env.GetVisibilityBelow(), 100);
    EXPECT_TRUE(env.GetDoHeightMapCopy());
    EXPECT_EQ(env.GetFogColorAbove(), env.GetFogColorBelow());
    EXPECT_FLOAT_EQ(env.GetDouglasAverageWavelength(), 200);  // 100 m in half-metre units
    EXPECT_FLOAT_EQ(env.GetDouglasHighWaveHeight(), 9);
}

TEST_F(EnvironmentTest, SettingsSurviveUntilTheLastInitializedEnvironmentGoes) {
    TempResources res(kConfig);
    ResourceLoader loader(res.Path());
    ResourceLoader badLoader("/nonexistent/zelmar-resources");
    MessageCapture messages;

    auto first = std::make_unique<Environment>();
    ASSERT_EQ(first->Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    ASSERT_EQ(Configuration::GetRefCount(), 1);

    // Environments that never took the store must not release it.
    { Environment neverInitialized; }
    {
        Environment nullLoader;
        nullLoader.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    }
    EXPECT_EQ(Configuration::GetRefCount(), 1);
    EXPECT_STREQ(first->GetConfigOption("probe-key"), "present");

    // A second initialised environment shares the store and gives back only its own count.
    {
        Environment second;
        ASSERT_EQ(second.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false),
                  INIT_OK);
        EXPECT_EQ(Configuration::GetRefCount(), 2);
    }
    EXPECT_EQ(Configuration::GetRefCount(), 1);
    EXPECT_STREQ(first->GetConfigOption("probe-key"), "present");

    first.reset();
    EXPECT_EQ(Configuration::GetRefCount(), 0);
    EXPECT_EQ(Configuration::Size(), 0u);

    // A failed load still counts, and its environment gives the count back.
    {
        Environment failed;
        EXPECT_EQ(failed.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &badLoader, nullptr, false),
                  INIT_SETTINGS_FAILED);
        EXPECT_EQ(Configuration::GetRefCount(), 1);
    }
    EXPECT_EQ(Configuration::GetRefCount(), 0);

    // Initialising twice takes the store once.
    {
        Environment twice;
        twice.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
        EXPECT_EQ(twice.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false),
                  INIT_OK);
        EXPECT_EQ(Configuration::GetRefCount(), 1);
        EXPECT_STREQ(twice.GetConfigOption("probe-key"), "present");
    }
    EXPECT_EQ(Configuration::GetRefCount(), 0);
}

TEST_F(EnvironmentTest, ConfigOptionsForwardToTheStore) {
    Environment env;
    env.SetConfigOption("environment-test-key", "12.5");
    EXPECT_STREQ(env.GetConfigOption("environment-test-key"), "12.5");
    double v = 0;
    EXPECT_TRUE(Configuration::GetDoubleValue("environment-test-key", v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_EQ(env.GetConfigOption("environment-missing-key"), nullptr);
    EXPECT_EQ(env.GetConfigOption(nullptr), nullptr);
}

TEST_F(EnvironmentTest, UpRightInVectorsForEverySystem) {
    const double r = 6378137;
    struct Case {
        CoordinateSystem cs;
        Vector3 position;
        Vector3 up, right, in;
    };
    const Case cases[] = {
        // Polar axis z: east of the prime meridian is +y, north is +z.
        {ELLIPSOID_Z_UP, {r, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {ELLIPSOID_Z_UP, {0, r, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {ELLIPSOID_Z_UP, {0, 0, r}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},  // pole
        {SPHERE_Z_UP, {r, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {SPHERE_Z_UP, {0, 0, -r}, {0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
        // Polar axis y: at +z the east is +x and north +y.
        {ELLIPSOID_Y_UP, {0, 0, r}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {ELLIPSOID_Y_UP, {r, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {ELLIPSOID_Y_UP, {0, r, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {SPHERE_Y_UP, {0, 0, r}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {SPHERE_Y_UP, {0, -r, 0}, {0, -1, 0}, {0, 0, 0}, {0, 0, 0}},
        // Flat worlds ignore the position.
        {FLAT_Z_UP, {5, -7, 9}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {FLAT_Z_UP, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {FLAT_Y_UP, {5, -7, 9}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {FLAT_Y_UP, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.cs << " at " << c.position.x << ", "
                                        << c.position.y << ", " << c.position.z);
        Environment env;
        env.Initialize(c.cs, SIMULATION_ONLY, nullptr, nullptr, false);
        Vector3 up(9, 9, 9), right(9, 9, 9), in(9, 9, 9);
        env.GetUpRightInVectors(c.position, up, right, in);
        ExpectVec(up, c.up.x, c.up.y, c.up.z, "up");
        ExpectVec(right, c.right.x, c.right.y, c.right.z, "right");
        ExpectVec(in, c.in.x, c.in.y, c.in.z, "in");
    }
}

TEST_F(EnvironmentTest, GeocentricFramesAreOrthonormalAndPointNorth) {
    const Vector3 p(3e6, -4e6, 2.5e6);
    for (CoordinateSystem cs : {ELLIPSOID_Z_UP, ELLIPSOID_Y_UP, SPHERE_Z_UP, SPHERE_Y_UP}) {
        SCOPED_TRACE(cs);
        Environment env;
        env.Initialize(cs, SIMULATION_ONLY, nullptr, nullptr, false);
        Vector3 up, right, in;
        env.GetUpRightInVectors(p, up, right, in);
        EXPECT_NEAR(up.Length(), 1, 1e-12);
        EXPECT_NEAR(right.Length(), 1, 1e-12);
        EXPECT_NEAR(in.Length(), 1, 1e-12);
        EXPECT_NEAR(up.Dot(right), 0, 1e-12);
        EXPECT_NEAR(up.Dot(in), 0, 1e-12);
        EXPECT_NEAR(right.Dot(in), 0, 1e-12);
        const Vector3 pole = (cs == ELLIPSOID_Z_UP || cs == SPHERE_Z_UP) ? Vector3(0, 0, 1)
                                                                         : Vector3(0, 1, 0);
        EXPECT_NEAR(right.Dot(pole), 0, 1e-12);  // east is horizontal to the pole
        EXPECT_GT(in.Dot(pole), 0);              // and in points north
    }
}

TEST_F(EnvironmentTest, CamerasAreOwnedAndTheDefaultCameraIsForwarded) {
    Environment env;
    env.Initialize(ELLIPSOID_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    Camera* def = env.GetDefaultCamera();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetCoordinateSystem(), ELLIPSOID_Z_UP);

    // A view translating the world by (0, 0, -r): the camera sits above the north pole.
    const double r = 6378137;
    double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -r, 1};
    const double proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    env.SetCameraMatrix(view);
    env.SetProjectionMatrix(proj);
    env.SetViewport(0, 0, 800, 600);
    EXPECT_EQ(env.GetCameraMatrix(), def->GetCameraMatrix());
    EXPECT_EQ(env.GetProjectionMatrix(), def->GetProjectionMatrix());
    EXPECT_EQ(env.GetCameraPosition(), def->GetCameraPosition());
    EXPECT_DOUBLE_EQ(env.GetCameraPosition()[2], r);
    int x, y, w, h;
    EXPECT_TRUE(env.GetViewport(x, y, w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ExpectVec(env.GetUpVector(), 0, 0, 1, "up");
    ExpectVec(env.GetRightVector(), 0, 0, 0, "right at the pole");
    // The frustum is the unit cube around the camera's view space.
    EXPECT_TRUE(env.CullSphere(Vector3(0, 0, r + 3), 1));
    EXPECT_FALSE(env.CullSphere(Vector3(0, 0, r), 0.5));
    OrientedBoundingBox box;
    box.Set(Vector3(0, 0, r + 5), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
    EXPECT_TRUE(env.CullOrientedBoundingBox(box));

    Camera* extra = env.CreateCamera();
    EXPECT_EQ(env.GetCameras().size(), 2u);
    EXPECT_NE(extra, def);
    EXPECT_EQ(extra->GetCoordinateSystem(), ELLIPSOID_Z_UP);

    // Destroying the default camera leaves the environment without one.
    env.DestroyCamera(def);
    EXPECT_EQ(env.GetDefaultCamera(), nullptr);
    EXPECT_EQ(env.GetCameras().size(), 1u);
    EXPECT_EQ(env.GetCameraMatrix(), nullptr);
    EXPECT_EQ(env.GetProjectionMatrix(), nullptr);
    EXPECT_EQ(env.GetCameraPosition(), nullptr);
    env.SetCameraMatrix(view);  // nothing to forward to
    env.SetViewport(1, 2, 3, 4);
    EXPECT_FALSE(env.GetViewport(x, y, w, h));
    EXPECT_FALSE(env.CullSphere(Vector3(0, 0, r + 3), 1));
    EXPECT_FALSE(env.CullOrientedBoundingBox(box));
    ExpectVec(env.GetUpVector(), 0, 0, 0, "up without camera");
    ExpectVec(env.GetRightVector(), 0, 0, 0, "right without camera");
    EXPECT_DOUBLE_EQ(extra->GetCameraPosition()[2], 0);  // the other camera was not touched

    env.SetDefaultCamera(extra);
    EXPECT_EQ(env.GetDefaultCamera(), extra);
    env.SetCameraMatrix(view);
    EXPECT_DOUBLE_EQ(extra->GetCameraPosition()[2], r);

    env.DestroyAllCameras();
    EXPECT_TRUE(env.GetCameras().empty());
    EXPECT_EQ(env.GetDefaultCamera(), nullptr);
}

TEST_F(EnvironmentTest, ForeignCamerasAreIgnored) {
    Environment a, b;
    a.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    b.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    Camera* foreign = b.GetDefaultCamera();
    MessageCapture messages;
    a.DestroyCamera(foreign);
    a.DestroyCamera(nullptr);
    EXPECT_EQ(b.GetCameras().count(foreign), 1u);
    EXPECT_EQ(a.GetCameras().size(), 1u);
    foreign->SetName("still alive");
    EXPECT_STREQ(foreign->GetName(), "still alive");

    Camera* own = a.GetDefaultCamera();
    a.SetDefaultCamera(foreign);
    EXPECT_EQ(a.GetDefaultCamera(), own);
    EXPECT_EQ(messages.Get().size(), 1u);
    a.SetDefaultCamera(nullptr);
    EXPECT_EQ(a.GetDefaultCamera(), nullptr);
}

TEST_F(EnvironmentTest, DirectionalLight) {
    const char* const kColorMsg =
        "You passed in a color to Environment::SetDirectionalLight with a component outside "
        "the range of 0-1.";
    struct Case {
        Vector3 direction, color;
        Vector3 storedDirection;
        bool reported;
    };
    const Case cases[] = {
        {{0, 2, 0}, {1.5, 0, 0}, {0, 1, 0}, true},
        {{3, 0, 4}, {1, 0.5, 0}, {0.6, 0, 0.8}, false},
        {{0, 0, 0}, {0, 0, -0.1}, {0, 0, 0}, true},  // a zero direction stays zero
        {{0, 0, -5}, {1, 1, 1}, {0, 0, -1}, false},
    };
    Environment env;
    for (const Case& c : cases) {
        MessageCapture messages;
        env.SetDirectionalLight(c.direction, c.color);
        EXPECT_EQ(messages.Count(kColorMsg), c.reported ? 1u : 0u);
        EXPECT_EQ(messages.Get().size(), c.reported ? 1u : 0u);
        ExpectVec(env.GetLightDirection(), c.storedDirection.x, c.storedDirection.y,
                  c.storedDirection.z, "direction");
        EXPECT_EQ(env.GetLightColor(), c.color);  // kept even when out of range
    }
}

TEST_F(EnvironmentTest, StateDefaultsAndAccessors) {
    Environment env;
    EXPECT_DOUBLE_EQ(env.GetWorldUnits(), 1.0);
    EXPECT_DOUBLE_EQ(env.GetVisibilityAbove(), 1e9);
    EXPECT_DOUBLE_EQ(env.GetVisibilityBelow(), 100);
    EXPECT_FLOAT_EQ(env.GetSunIntensity(), 1);
    EXPECT_FLOAT_EQ(env.GetZoomFactor(), 1);
    EXPECT_FLOAT_EQ(env.GetTransparency(), 1);
    EXPECT_TRUE(env.GetDoHeightMapCopy());
    EXPECT_FALSE(env.GetConfusedSeas());
    EXPECT_EQ(env.GetUserHeightCallback(), nullptr);
    EXPECT_EQ(env.GetEnvironmentMap(), 0u);
    EXPECT_EQ(env.GetDefaultCamera(), nullptr);  // made by Initialize
    float scale = 0, offset = 1;
    env.GetHeightMapRange(scale, offset);
    EXPECT_FLOAT_EQ(scale, 1);
    EXPECT_FLOAT_EQ(offset, 0);
    double belowFog = 0;
    EXPECT_FALSE(env.GetBelowWaterFogVisibility(belowFog));
    EXPECT_DOUBLE_EQ(belowFog, 100);

    env.SetBelowWaterFogVisibility(42);
    EXPECT_TRUE(env.GetBelowWaterFogVisibility(belowFog));
    EXPECT_DOUBLE_EQ(belowFog, 42);
    env.SetBelowWaterFogVisibility(42, false);
    EXPECT_FALSE(env.GetBelowWaterFogVisibility(belowFog));

    Matrix4 m;
    m.elem[3][0] = 7;
    env.SetBreakingWaveMap(12, m);
    EXPECT_EQ(env.GetBreakingWaveMap(), 12u);
    EXPECT_DOUBLE_EQ(env.GetBreakingWaveMapMatrix().elem[3][0], 7);
    env.SetDepthMap(13);
    EXPECT_EQ(env.GetDepthMap(), 13u);
    Matrix3 rot;
    rot.FromRz(0.5);
    env.SetPlanarReflectionMap(14, rot, 0.3f);
    EXPECT_EQ(env.GetPlanarReflectionMap(), 14u);
    EXPECT_DOUBLE_EQ(env.GetPlanarReflectionMapMatrix().elem[0][1], rot.elem[0][1]);
    EXPECT_FLOAT_EQ(env.GetPlanarReflectionDisplacementScale(), 0.3f);

    MessageCapture messages;
    env.SetWorldUnits(0);
    env.SetWorldUnits(-3);
    env.SetWorldUnits(std::nan(""));
    EXPECT_DOUBLE_EQ(env.GetWorldUnits(), 1.0);
    EXPECT_EQ(messages.Get().size(), 3u);
    env.SetWorldUnits(0.3048);
    EXPECT_DOUBLE_EQ(env.GetWorldUnits(), 0.3048);
}

TEST_F(EnvironmentTest, HeightMapsPerCamera) {
    Environment env;
    env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, nullptr, nullptr, false);
    Camera* def = env.GetDefaultCamera();
    Camera* other = env.CreateCamera();

    Matrix4 untouched;
    untouched.elem[0][0] = 99;
    EXPECT_EQ(env.GetHeightMap(), 0);
    EXPECT_EQ(env.GetHeightMapAndMatrix(untouched, other), 0);
    EXPECT_DOUBLE_EQ(untouched.elem[0][0], 99);
    EXPECT_DOUBLE_EQ(env.GetHeightMapMatrix(other).elem[0][0], 1);

    Matrix4 m;
    m.elem[3][1] = -4;
    env.SetHeightMap(5, m);  // null camera: the default one
    EXPECT_EQ(env.GetHeightMap(def), 5);
    EXPECT_EQ(env.GetHeightMap(), 5);
    EXPECT_DOUBLE_EQ(env.GetHeightMapMatrix(def).elem[3][1], -4);
    EXPECT_EQ(env.GetHeightMap(other), 0);

    Matrix4 n;
    n.elem[2][2] = 3;
    env.SetHeightMap(6, n, nullptr, other);
    Matrix4 out;
    EXPECT_EQ(env.GetHeightMapAndMatrix(out, other), 6);
    EXPECT_DOUBLE_EQ(out.elem[2][2], 3);
    EXPECT_EQ(env.GetHeightMap(def), 5);

    // A destroyed camera takes its height map with it.
    const Camera* gone = other;
    env.DestroyCamera(other);
    EXPECT_EQ(env.GetHeightMap(gone), 0);
}

TEST_F(EnvironmentTest, UserShaderStringsAreAllocatorCopies) {
    ZelmarTest::CountingAllocator counting;
    {
        Environment env;
        EXPECT_EQ(env.GetUserDefinedVertString(), nullptr);
        EXPECT_EQ(env.GetUserDefinedFragString(), nullptr);
        char text[] = "vec3 userColor() { return vec3(1.0); }";
        env.SetUserDefinedFragString(text);
        text[0] = 'X';  // the environment holds its own copy
        EXPECT_STREQ(env.GetUserDefinedFragString(), "vec3 userColor() { return vec3(1.0); }");
        env.SetUserDefinedFragString("float a;");
        EXPECT_STREQ(env.GetUserDefinedFragString(), "float a;");
        env.SetUserDefinedVertString("");
        EXPECT_STREQ(env.GetUserDefinedVertString(), "");
        EXPECT_EQ(counting.allocations, 3);
        EXPECT_EQ(counting.deallocations, 1);
        env.SetUserDefinedVertString(nullptr);
        EXPECT_EQ(env.GetUserDefinedVertString(), nullptr);
    }
    EXPECT_EQ(counting.Outstanding(), 0);
}

namespace {
class FixedGenerator : public RandomNumberGenerator {
public:
    explicit FixedGenerator(bool& deleted) : deletedFlag(deleted) {}
    ~FixedGenerator() override { deletedFlag = true; }
    double GetRandomDouble(double min, double) const override { return min; }
    int GetRandomInt(int min, int) const override { return min; }
    void SetRandomSeed(unsigned int) override {}

private:
    bool& deletedFlag;
};
} // namespace

TEST_F(EnvironmentTest, ApplicationGeneratorIsUsedButNeverDeleted) {
    bool deleted = false;
    FixedGenerator* generator = new FixedGenerator(deleted);
    {
        Environment env;
        RandomNumberGenerator* own = env.GetRandomNumberGenerator();
        ASSERT_NE(own, nullptr);
        env.SetRandomNumberGenerator(nullptr);
        EXPECT_EQ(env.GetRandomNumberGenerator(), own);
        env.SetRandomNumberGenerator(generator);
        EXPECT_EQ(env.GetRandomNumberGenerator(), generator);
        EXPECT_EQ(env.GetRandomNumberGenerator()->GetRandomInt(3, 9), 3);
    }
    EXPECT_FALSE(deleted);
    delete generator;
    EXPECT_TRUE(deleted);
}

TEST_F(EnvironmentTest, OceanRegistryKeepsOrderAndRemovesEveryOccurrence) {
    Environment env;
    // Stand-ins: the registry only stores the pointers until it notifies them.
    Ocean* a = reinterpret_cast<Ocean*>(0x1000);
    Ocean* b = reinterpret_cast<Ocean*>(0x2000);
    Ocean* c = reinterpret_cast<Ocean*>(0x3000);
    env.RegisterOcean(a);
    env.RegisterOcean(b);
    env.RegisterOcean(a);
    env.RegisterOcean(c);
    EXPECT_EQ(env.GetOceans(), (std::vector<Ocean*>{a, b, a, c}));
    env.UnregisterOcean(a);
    EXPECT_EQ(env.GetOceans(), (std::vector<Ocean*>{b, c}));
    env.UnregisterOcean(a);  // no longer there
    env.UnregisterOcean(b);
    env.UnregisterOcean(c);
    EXPECT_TRUE(env.GetOceans().empty());
}

TEST_F(EnvironmentTest, DeletingTheEnvironmentDetachesItsOceans) {
    TempResources res(kConfig);
    ResourceLoader loader(res.Path());
    auto env = std::make_unique<Environment>();
    ASSERT_EQ(env->Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    MessageCapture quiet;
    Ocean ocean(env.get(), PHILLIPS, false, false, QUALITY_LOW);
    const auto& list = env->GetOceans();
    if (std::find(list.begin(), list.end(), &ocean) == list.end()) env->RegisterOcean(&ocean);
    ASSERT_EQ(ocean.GetEnvironment(), env.get());
    env.reset();
    EXPECT_EQ(ocean.GetEnvironment(), nullptr);
}
