// The ocean in the simulation-only renderer: creation and rebuilding, the per-frame update
// rules, the height and intersection queries, and the environment's notices.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/OceanTestSupport.h"
#include "Surface/ProjectedGrid.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const double kPi = 3.14159265358979323846;
const Vector3 kUp(0, 1, 0);

// A water model that counts its updates and can be told to fail or to return a height or
// a normal of its own.
class ProbeModel : public FFTWaterModel {
public:
    using FFTWaterModel::FFTWaterModel;
    bool UpdateSimulation(double time, const Camera* camera) override {
        ++updates;
        lastUpdateTime = time;
        if (failUpdates) return false;
        return FFTWaterModel::UpdateSimulation(time, camera);
    }
    float GetHeight(const Vector3& p, const ProjectedGrid* g, Vector3& n, bool interpolate,
                    const Camera* c) const override {
        const float h = FFTWaterModel::GetHeight(p, g, n, interpolate, c);
        if (forceNormal) n = forcedNormal;
        return forceHeight ? forcedHeight : h;
    }
    int updates = 0;
    double lastUpdateTime = -1;
    bool failUpdates = false;
    bool forceHeight = false, forceNormal = false;
    float forcedHeight = 0;
    Vector3 forcedNormal;
};

std::unique_ptr<Ocean> MakeOcean(Environment& env, OceanQuality q = QUALITY_LOW,
                                 WaterModelTypes type = PHILLIPS) {
    return std::unique_ptr<Ocean>(Ocean::Create(&env, type, true, false, q));
}

FFTWaterModel* ModelOf(const Ocean& ocean) {
    return dynamic_cast<FFTWaterModel*>(ocean.GetProjectedGrid()->GetWaterModel());
}

std::vector<float> H0Copy(const Ocean& ocean) {
    const FFTWaterModel* m = ModelOf(ocean);
    const size_t n = (m->GetDimensionX() + 1) * (m->GetDimensionY() + 1) * 2;
    const float* h0 = reinterpret_cast<const float*>(m->GetH0());
    return std::vector<float>(h0, h0 + n);
}

bool Down(Ocean& ocean, double x, double z, float& h, Vector3& n, bool match = false,
          bool wakes = false, const Camera* camera = nullptr) {
    return ocean.GetHeight(Vector3(x, 50, z), -kUp, h, n, match, wakes, true, true, nullptr,
                           false, camera);
}

// ---- Creation --------------------------------------------------------------------------

TEST(OceanCreate, NullEnvironmentIsReported) {
    SimWorld w;
    EXPECT_EQ(Ocean::Create(nullptr, PHILLIPS, true, false, QUALITY_LOW), nullptr);
    EXPECT_TRUE(w.Logged("Null environment passed into Ocean::Create"));
}

TEST(OceanCreate, RegistersWithTheEnvironmentAndLeavesOnDelete) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    EXPECT_TRUE(ocean->IsValid());
    ASSERT_EQ(w.env.GetOceans().size(), 1u);
    EXPECT_EQ(w.env.GetOceans()[0], ocean.get());
    EXPECT_STREQ(ocean->GetFFTName(), "CPU-based FFTSS library");
    ocean.reset();
    EXPECT_TRUE(w.env.GetOceans().empty());
}

TEST(OceanCreate, DirectXRendererMakesNoOcean) {
    SimWorld w(FLAT_Y_UP, DIRECTX_2);
    ASSERT_EQ(w.initResult, INIT_OK);
    EXPECT_EQ(Ocean::Create(&w.env, PHILLIPS, true, false, QUALITY_LOW), nullptr);
    EXPECT_TRUE(w.Logged("Invalid renderer in Ocean constructor."));
    EXPECT_TRUE(w.Logged("Unable to create grid and associated models."));
    EXPECT_TRUE(w.env.GetOceans().empty());
}

TEST(OceanCreate, QualityScalesTheGridAndSetsDetailDisplacement) {
    struct Case {
        OceanQuality quality;
        int grid, mesh;
        const char* detail;
    };
    const Case cases[] = {{QUALITY_LOW, 513, 512, "no"},
                          {QUALITY_MEDIUM, 1026, 1024, "yes"},
                          {QUALITY_HIGH, 2052, 2048, "yes"}};
    for (const Case& c : cases) {
        SimWorld w;
        std::unique_ptr<Ocean> ocean = MakeOcean(w.env, c.quality);
        ASSERT_TRUE(ocean) << c.quality;
        EXPECT_EQ(ocean->GetProjectedGrid()->GetGridResolution(), c.grid);
        EXPECT_EQ(ocean->GetProjectedGrid()->GetMeshResolution(), c.mesh);
        EXPECT_EQ(ocean->GetNumTriangles(), 2u * c.grid * c.grid);
        EXPECT_STREQ(w.env.GetConfigOption("detail-displacement"), c.detail);
    }
}

TEST(OceanCreate, FailedWaterModelMakesNoOceanAndLeaksNothing) {
    SimWorld w;
    // A 3 × 3 FFT is refused by the back end, so the model cannot initialise.
    Configuration::Set("fft-grid-dimension-x", "3");
    EXPECT_EQ(MakeOcean(w.env), nullptr);
    EXPECT_TRUE(w.Logged("Water model failed to initialize."));
    EXPECT_TRUE(w.env.GetOceans().empty());
}

TEST(OceanCreate, SettingsAreReadInWorldUnits) {
    SimWorld w;
    w.env.SetWorldUnits(2.0);
    Configuration::Set("fft-displacement-damping-distance", "600");
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    EXPECT_DOUBLE_EQ(ocean->GetDisplacementDampingDistance(), 300.0);
    EXPECT_TRUE(ocean->GetKelvinWakesEnabled());
}

TEST(OceanQuality, SameQualityKeepsTheOceanOtherQualityRebuildsIt) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    ProjectedGrid* before = ocean->GetProjectedGrid();
    EXPECT_TRUE(ocean->SetQuality(QUALITY_LOW));
    EXPECT_EQ(ocean->GetProjectedGrid(), before);

    EXPECT_TRUE(ocean->SetQuality(QUALITY_MEDIUM));
    EXPECT_TRUE(ocean->IsValid());
    EXPECT_EQ(ocean->GetQuality(), QUALITY_MEDIUM);
    EXPECT_EQ(ocean->GetProjectedGrid()->GetGridResolution(), 1026);
    ocean->UpdateSimulation(1.0);
    float h = 0;
    Vector3 n;
    EXPECT_TRUE(Down(*ocean, 3, -4, h, n));
}

TEST(OceanQuality, FailedRebuildLeavesAnInvalidEmptyOcean) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    Configuration::Set("fft-grid-dimension-x", "3");
    EXPECT_FALSE(ocean->SetQuality(QUALITY_HIGH));
    EXPECT_FALSE(ocean->IsValid());
    EXPECT_TRUE(w.Logged("Water model failed to initialize."));
    EXPECT_EQ(ocean->GetProjectedGrid(), nullptr);
    EXPECT_EQ(ocean->GetWakeManager(), nullptr);
    EXPECT_STREQ(ocean->GetFFTName(), "No water model found");
    // Everything keeps working on the empty ocean.
    ocean->UpdateSimulation(1.0);
    ocean->Draw(2.0);
    float h = 0;
    Vector3 n;
    EXPECT_FALSE(Down(*ocean, 0, 0, h, n));
}

TEST(OceanLifetime, EnvironmentDeletedFirst) {
    std::unique_ptr<Ocean> ocean;
    {
        SimWorld w;
        ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean);
        ocean->UpdateSimulation(1.0);
    }
    EXPECT_EQ(ocean->GetEnvironment(), nullptr);
    ocean->UpdateSimulation(2.0);
    ocean->Draw(3.0);
    float h = 0;
    Vector3 n;
    EXPECT_FALSE(Down(*ocean, 0, 0, h, n));
    EXPECT_FALSE(ocean->IsCameraAboveWater());
    ocean.reset(); // must not touch the environment
}

// ---- Per-frame update -------------------------------------------------------------------

struct OceanUpdateTest : ::testing::Test {
    void SetUp() override {
        ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean);
        probe = InstallWaterModel<ProbeModel>(*ocean, w.env);
    }
    SimWorld w;
    std::unique_ptr<Ocean> ocean;
    ProbeModel* probe = nullptr;
};

TEST_F(OceanUpdateTest, TimeAndCameraRules) {
    Camera* other = w.env.CreateCamera();
    PlaceCamera(other, Vector3(0, 20, 0));
    Camera* def = w.env.GetDefaultCamera();

    struct Step {
        double time;
        bool useOther;   // else pass null (the default camera)
        Vector3 move;    // default camera position before the call
        int updates;     // model updates so far
    };
    const Step steps[] = {
        {1.0, false, Vector3(0, 20, 0), 1},
        {1.0, false, Vector3(0, 20, 0), 1},     // same time, camera not moved
        {1.0, false, Vector3(500, 20, 0), 1},   // moved less than the threshold
        {1.0, false, Vector3(1600, 20, 0), 2},  // moved beyond it: the sea is recomputed
        {1.0, true, Vector3(1600, 20, 0), 3},   // another camera, moved back by 1600
        {1.0, true, Vector3(1600, 20, 0), 3},   // same time and camera: nothing at all
        {2.0, true, Vector3(1600, 20, 0), 4},   // new time
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        PlaceCamera(def, s.move);
        ocean->UpdateSimulation(s.time, s.useOther ? other : nullptr);
        EXPECT_EQ(probe->updates, s.updates) << "step " << i;
    }
}

TEST(OceanUpdate, WaveTimeAdjustmentScalesTheModelTime) {
    SimWorld w;
    Configuration::Set("wave-time-adjustment", "0.5");
    std::unique_ptr<Ocean> o = MakeOcean(w.env);
    ASSERT_TRUE(o);
    ProbeModel* p = InstallWaterModel<ProbeModel>(*o, w.env);
    o->UpdateSimulation(2.0);
    EXPECT_DOUBLE_EQ(p->lastUpdateTime, 3.0);
}

TEST_F(OceanUpdateTest, DrawUpdatesOncePerFrameUnlessTheApplicationDid) {
    ocean->Draw(1.0);
    ocean->Draw(1.0);
    EXPECT_EQ(probe->updates, 1);
    ocean->Draw(2.0);
    EXPECT_EQ(probe->updates, 2);
    ocean->DrawConcurrent(3.0);
    ocean->PostDrawConcurrent();
    EXPECT_EQ(probe->updates, 3);

    // Once the application updates itself, the draws leave the simulation alone.
    ocean->UpdateSimulation(4.0);
    EXPECT_EQ(probe->updates, 4);
    ocean->Draw(5.0);
    ocean->Draw(6.0, true, true, true, nullptr, nullptr);
    EXPECT_EQ(probe->updates, 4);
}

TEST_F(OceanUpdateTest, DestroyedCamerasAreNeverTouched) {
    Camera* c = w.env.CreateCamera();
    PlaceCamera(c, Vector3(10, 20, 0));
    ocean->UpdateSimulation(1.0, c);
    w.env.DestroyCamera(c);
    // The last update's camera is gone; its position must not be read (ASan checks).
    ocean->UpdateSimulation(1.0, nullptr);
    ocean->UpdateSimulation(2.0, nullptr);
    EXPECT_EQ(probe->updates, 2);

    // Without any camera every operation that needs one returns early.
    w.env.DestroyCamera(w.env.GetDefaultCamera());
    ASSERT_EQ(w.env.GetDefaultCamera(), nullptr);
    ocean->UpdateSimulation(3.0, nullptr);
    ocean->Draw(4.0);
    ocean->SetDepth(5, kUp, nullptr);
    ocean->SetWaveHeading(nullptr);
    EXPECT_EQ(probe->updates, 2);
    float h = 0;
    Vector3 n;
    EXPECT_FALSE(Down(*ocean, 0, 0, h, n));
    EXPECT_TRUE(ocean->IsCameraAboveWater(nullptr));
    Vector3 floor;
    EXPECT_EQ(ocean->GetDepth(floor, nullptr), 0.0f);
    Matrix4 r;
    Matrix3 t;
    EXPECT_FALSE(ocean->ComputeReflectionMatrices(r, t, nullptr));
    EXPECT_FALSE(ocean->SetPatchShader(5.0, 12, 0, false, nullptr));
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(ocean->SetPatchMatrix(identity));
    ocean->UnsetPatchShader(5.0);
    EXPECT_EQ(ocean->GetShaderObject(Ocean::WATER_SURFACE), 0u);
    // The mean surface needs no camera.
    Vector3 hit;
    EXPECT_TRUE(ocean->GetIntersection(Vector3(0, 10, 0), -kUp, hit));
}

TEST_F(OceanUpdateTest, FailingModelIsReplacedByACPUModel) {
    probe->failUpdates = true;
    ocean->UpdateSimulation(1.0);
    EXPECT_TRUE(w.Logged(
        "Original FFT implementation failed; recreating water model class without GPGPU "
        "support."));
    EXPECT_TRUE(w.Logged("Water model successfully recreated."));
    // probe is deleted now; the grid holds a fresh model that works.
    ASSERT_NE(ocean->GetProjectedGrid()->GetWaterModel(), nullptr);
    EXPECT_EQ(dynamic_cast<ProbeModel*>(ocean->GetProjectedGrid()->GetWaterModel()), nullptr);
    ocean->UpdateSimulation(2.0);
    float h = 0;
    Vector3 n;
    EXPECT_TRUE(Down(*ocean, 0, 0, h, n));
}

TEST_F(OceanUpdateTest, FailedFallbackLeavesNoDanglingModel) {
    probe->failUpdates = true;
    Configuration::Set("fft-grid-dimension-x", "3"); // the replacement cannot set up
    ocean->UpdateSimulation(1.0);
    EXPECT_FALSE(w.Logged("Water model successfully recreated."));
    EXPECT_EQ(ocean->GetProjectedGrid()->GetWaterModel(), nullptr);
    // A second frame and the queries must not reach the deleted model (ASan checks).
    ocean->UpdateSimulation(2.0);
    float h = 0;
    Vector3 n;
    EXPECT_FALSE(Down(*ocean, 0, 0, h, n));
    EXPECT_STREQ(ocean->GetFFTName(), "No water model found");
}

// ---- Queries -------------------------------------------------------------------------------

struct OceanQueryTest : ::testing::Test {
    void SetUp() override {
        w.env.SimulateSeaState(6, 0.3);
        ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean);
        ocean->UpdateSimulation(2.0);
    }
    SimWorld w;
    std::unique_ptr<Ocean> ocean;
};

TEST_F(OceanQueryTest, RaysFromBelowNeedAutoFlip) {
    float h = 0;
    Vector3 n;
    const Vector3 below(5, -30, 7);
    EXPECT_FALSE(ocean->GetHeight(below, -kUp, h, n, false, false, true, true, nullptr, false));
    Vector3 hit;
    EXPECT_TRUE(ocean->GetHeight(below, -kUp, h, n, false, false, true, true, &hit, true));
    EXPECT_NEAR(hit.x, 5, 1e-9);
    EXPECT_NEAR(hit.z, 7, 1e-9);
    EXPECT_NEAR(hit.y, h, 1e-6); // the displaced surface point
    EXPECT_NEAR(n.Length(), 1.0, 1e-9);
    EXPECT_GT(n.y, 0.5);
}

TEST_F(OceanQueryTest, DistanceDampingMatchesTheDrawnSurface) {
    ocean->SetDisplacementDampingDistance(200);
    float far = 1, h = 0;
    Vector3 n, hit;
    // Beyond the damping distance: flat, the camera's up, the undisplaced hit.
    EXPECT_TRUE(ocean->GetHeight(Vector3(300, 50, 0), -kUp, far, n, true, false, true, true,
                                 &hit));
    EXPECT_EQ(far, 0.0f);
    EXPECT_EQ(n, kUp);
    EXPECT_NEAR(hit.x, 300, 1e-9);
    EXPECT_NEAR(hit.y, 0, 1e-9);

    // At half the distance (camera at height 20) the waves are exactly half as high.
    const double x = std::sqrt(100.0 * 100.0 - 20.0 * 20.0);
    float undamped = 0;
    ASSERT_TRUE(Down(*ocean, x, 0, undamped, n, false));
    ASSERT_TRUE(Down(*ocean, x, 0, h, n, true));
    ASSERT_GT(std::fabs(undamped), 1e-3f);
    EXPECT_NEAR(h, 0.5f * undamped, 1e-5f * std::fabs(undamped) + 1e-7f);
}

TEST_F(OceanQueryTest, ShallowWaterFactorFollowsTheVisibility) {
    ocean->SetDepth(2.0f, kUp);
    float deepVis = 0, noVis = 0;
    Vector3 n;
    w.env.SetVisibilityBelow(0);
    ASSERT_TRUE(Down(*ocean, 40, -30, noVis, n));
    w.env.SetVisibilityBelow(10);
    ASSERT_TRUE(Down(*ocean, 40, -30, deepVis, n));
    const float l = std::exp(-std::fabs(2.0f * (3.912f / 10.0f)));
    const float a = std::pow(1.0f - l, 6.0f);
    ASSERT_GT(std::fabs(noVis), 1e-4f);
    EXPECT_NEAR(deepVis, noVis * a, 1e-5f * std::fabs(noVis));

    // The separate below-water fog visibility replaces it while in use.
    w.env.SetBelowWaterFogVisibility(0, true);
    float fog = 0;
    ASSERT_TRUE(Down(*ocean, 40, -30, fog, n));
    EXPECT_FLOAT_EQ(fog, noVis);
}

float HighGround(const Vector3& p) { return p.x > 100 ? 10.0f : -50.0f; }

TEST_F(OceanQueryTest, LandIsNotSea) {
    w.env.SetUserHeightCallback(HighGround);
    float h = 0;
    Vector3 n, hit;
    EXPECT_TRUE(Down(*ocean, 50, 0, h, n));
    EXPECT_FALSE(Down(*ocean, 150, 0, h, n));
    EXPECT_TRUE(ocean->GetIntersection(Vector3(50, 10, 0), -kUp, hit));
    EXPECT_FALSE(ocean->GetIntersection(Vector3(150, 10, 0), -kUp, hit));
}

TEST_F(OceanQueryTest, IntersectionIsTheMeanSurface) {
    w.env.SetSeaLevel(3.0);
    Vector3 hit;
    ASSERT_TRUE(ocean->GetIntersection(Vector3(1, 10, 2), Vector3(0, -1, 0), hit));
    EXPECT_NEAR(hit.y, 3.0, 1e-9);
    EXPECT_NEAR(hit.x, 1.0, 1e-9);
    EXPECT_FALSE(ocean->GetIntersection(Vector3(1, 10, 2), Vector3(0, 1, 0), hit));
}

// Any output that is no finite number is no answer: reported, and false.
TEST_F(OceanQueryTest, NonFiniteAnswersAreReported) {
    ProbeModel* probe = InstallWaterModel<ProbeModel>(*ocean, w.env);
    ocean->UpdateSimulation(3.0);
    const float inf = std::numeric_limits<float>::infinity();
    const double dinf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool forceHeight;
        float height;
        bool forceNormal;
        Vector3 normal;
    };
    const Case cases[] = {{"NaN height", true, std::nanf(""), false, {}},
                          {"infinite height", true, inf, false, {}},
                          {"height -inf", true, -inf, false, {}},
                          {"NaN normal", false, 0, true, {std::nan(""), 1, 0}},
                          {"infinite normal", false, 0, true, {0, dinf, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->forceHeight = c.forceHeight;
        probe->forcedHeight = c.height;
        probe->forceNormal = c.forceNormal;
        probe->forcedNormal = c.normal;
        w.messages.Clear();
        float h = 0;
        Vector3 n, hit;
        EXPECT_FALSE(ocean->GetHeight(Vector3(0, 50, 0), -kUp, h, n, false, true, true, true,
                                      &hit, true));
        EXPECT_TRUE(w.Logged("NaN detected in Ocean::GetHeight()!"));
    }
    // Sane again: an answer.
    probe->forceHeight = probe->forceNormal = false;
    float h = 0;
    Vector3 n;
    EXPECT_TRUE(Down(*ocean, 0, 0, h, n));
}

TEST_F(OceanQueryTest, AWakeFreeSeaKeepsItsNormal) {
    float h0 = 0, h1 = 0;
    Vector3 n0, n1;
    ASSERT_TRUE(Down(*ocean, 30, -20, h0, n0, false, false));
    ASSERT_TRUE(Down(*ocean, 30, -20, h1, n1, false, true));
    ASSERT_GT(std::hypot(n0.x, n0.z), 1e-4); // the sea is not flat there
    EXPECT_FLOAT_EQ(h0, h1);
    EXPECT_NEAR(n0.x, n1.x, 1e-12);
    EXPECT_NEAR(n0.y, n1.y, 1e-12);
    EXPECT_NEAR(n0.z, n1.z, 1e-12);
}

TEST(OceanWakes, CircularWavesAddTheirHeightWhenKelvinWakesAreOn) {
    for (const char* kelvin : {"yes", "no"}) {
        SimWorld w;
        w.env.SimulateSeaState(4, 0);
        Configuration::Set("wake-kelvin-wakes", kelvin);
        std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean);
        WakeManager* wakes = ocean->GetWakeManager();
        wakes->AddCircularWave(5.0, Vector3(30, 0, -25), 2.0, 1.0, 0.0, nullptr);
        ocean->UpdateSimulation(3.0);
        Vector3 wakeNormal;
        const Vector3 p(30, 0, -20);
        const float wake = wakes->GetHeight(p, ocean->GetProjectedGrid(), wakeNormal, nullptr);
        ASSERT_GT(std::fabs(wake), 1e-4f) << "the ring must reach the probe";
        float base = 0, with = 0;
        Vector3 n;
        ASSERT_TRUE(Down(*ocean, p.x, p.z, base, n, false, false));
        ASSERT_TRUE(Down(*ocean, p.x, p.z, with, n, false, true));
        const float expected = std::string(kelvin) == "yes" ? base + wake : base;
        EXPECT_NEAR(with, expected, 1e-5f) << kelvin;
    }
}

void RaiseByOne(const Vector3&, Vector3&, float& height) { height += 1.0f; }

TEST_F(OceanQueryTest, HeightFilterSeesTheResult) {
    float plain = 0, filtered = 0;
    Vector3 n, hit;
    ASSERT_TRUE(Down(*ocean, 10, 10, plain, n));
    ocean->SetHeightFilter(RaiseByOne);
    ASSERT_TRUE(ocean->GetHeight(Vector3(10, 50, 10), -kUp, filtered, n, false, false, true,
                                 true, &hit));
    EXPECT_FLOAT_EQ(filtered, plain + 1.0f);
    EXPECT_NEAR(hit.y, filtered, 1e-6);
}

TEST(OceanAboveWater, CalmSeaInEveryWorld) {
    // A point of the mean sea surface and the up vector there; the geocentric worlds compare
    // distances from the centre, the flat ones the up coordinate.
    struct Case {
        CoordinateSystem cs;
        Vector3 surface, up;
    };
    const Case cases[] = {
        {FLAT_Y_UP, Vector3(0, 0, 0), Vector3(0, 1, 0)},
        {FLAT_Z_UP, Vector3(0, 0, 0), Vector3(0, 0, 1)},
        {ELLIPSOID_Z_UP, Vector3(6378137.0, 0, 0), Vector3(1, 0, 0)},
        {ELLIPSOID_Y_UP, Vector3(0, 0, 6378137.0), Vector3(0, 0, 1)},
        {SPHERE_Z_UP, Vector3(0, 6371009.0, 0), Vector3(0, 1, 0)},
        {SPHERE_Y_UP, Vector3(6371009.0, 0, 0), Vector3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SimWorld w(c.cs);
        std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean) << c.cs;
        ocean->UpdateSimulation(1.0);
        Camera* cam = w.env.GetDefaultCamera();
        PlaceCamera(cam, c.surface + c.up * 5.0);
        EXPECT_TRUE(ocean->IsCameraAboveWater()) << c.cs;
        PlaceCamera(cam, c.surface - c.up * 1.0);
        EXPECT_FALSE(ocean->IsCameraAboveWater()) << c.cs;
    }
}

TEST(OceanAboveWater, FlatZUpRoughSeaFollowsTheWaves) {
    SimWorld w(FLAT_Z_UP);
    w.env.SimulateSeaState(7, 0);
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    ocean->SetDisplacementDampingDistance(0); // the same heights wherever the camera is
    ocean->UpdateSimulation(1.0);
    // Just above the mean surface the answer depends on the wave under the camera.
    int tested = 0;
    for (double x = 0; x < 200 && tested < 2; x += 7) {
        float h = 0;
        Vector3 n;
        ASSERT_TRUE(ocean->GetHeight(Vector3(x, 0, 50), Vector3(0, 0, -1), h, n, true, true,
                                     false));
        if (std::fabs(h) < 0.2f) continue;
        PlaceCamera(w.env.GetDefaultCamera(), Vector3(x, 0, h - std::copysign(0.1f, h)));
        EXPECT_EQ(ocean->IsCameraAboveWater(), h < 0) << "x " << x << " wave " << h;
        ++tested;
    }
    EXPECT_EQ(tested, 2);
}

TEST(OceanDepth, SetDepthNormalisesTheFloorNormal) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    ocean->SetDepth(5, Vector3(0, 2, 0), nullptr);
    Vector3 floor;
    EXPECT_FLOAT_EQ(ocean->GetDepth(floor), 5.0f);
    EXPECT_EQ(floor, Vector3(0, 1, 0));
}

// On a sloping floor the waves turn up the slope, towards the shore. In this y-up world
// local (x, y) is world (x, -z), so the uphill direction -(n.x, n.z) of a floor normal n
// has the heading atan2(-n.x, n.z).
double ShoreHeading(const Vector3& floor) { return std::atan2(-floor.x, floor.z); }

TEST(OceanDepth, WavesTurnTowardsTheShore) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    w.env.ClearWindFetches();
    WindFetch f;
    f.SetWind(8, 0.3);
    w.env.AddWindFetch(f);
    struct Case {
        Vector3 floor;
        double shore;  // heading up the slope
    };
    const Case cases[] = {{Vector3(-0.3, 1, 0), kPi / 2},   // floor rises towards +x, east
                          {Vector3(0.3, 1, 0), -kPi / 2},   // west
                          {Vector3(0, 1, 0.3), 0},          // towards -z, north
                          {Vector3(0, 1, -0.3), kPi},       // south
                          {Vector3(-0.2, 1, 0.2), kPi / 4}};  // north-east
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "expected heading " << c.shore);
        Vector3 floor = c.floor;
        floor.Normalize();
        ASSERT_NEAR(std::remainder(ShoreHeading(floor) - c.shore, 2 * kPi), 0.0, 1e-12);
        // At depth 0 the shore takes all the weight; in deep water the wind keeps it.
        ocean->SetDepth(0, floor);
        EXPECT_NEAR(std::remainder(ocean->GetWaveHeading() - c.shore, 2 * kPi), 0.0, 1e-5);
        ocean->SetDepth(500, floor);
        EXPECT_NEAR(std::remainder(ocean->GetWaveHeading() - 0.3, 2 * kPi), 0.0, 1e-5);
    }
}

TEST(OceanDepth, WaveHeadingBlendsAcrossTheDateLineOfAngles) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);

    // A floor rising gently towards +z (south, just west of it), at the depth where the
    // shore gets half the weight.
    const float depth = float(10.0 * std::log(2.0));
    Vector3 floor(0.02, 1, -0.3);
    floor.Normalize();
    ocean->SetDepth(depth, floor);
    const double shore = ShoreHeading(floor);
    ASSERT_LT(shore, -2.5); // just above -π
    // Wind 0.4 rad from the shore heading along the short arc, across the ±π seam.
    w.env.ClearWindFetches();
    WindFetch f;
    f.SetWind(8, shore - 0.4 + 2 * kPi);
    w.env.AddWindFetch(f);
    double speed = 0, wind = 0, fetch = 0;
    w.env.GetWind(Vector3(0, 20, 0), speed, wind, fetch);
    ASSERT_GT(wind - shore, kPi); // the raw angles lie on either side of the seam
    ocean->SetWaveHeading();

    const double expected = wind + 0.5 * (shore + 2 * kPi - wind);
    const double diff = std::remainder(ocean->GetWaveHeading() - expected, 2 * kPi);
    EXPECT_NEAR(diff, 0.0, 1e-4);
    EXPECT_FLOAT_EQ(ModelOf(*ocean)->GetWaveHeading(), ocean->GetWaveHeading());

    // A flat floor leaves the waves with the wind.
    ocean->SetDepth(depth, kUp);
    EXPECT_NEAR(std::remainder(ocean->GetWaveHeading() - wind, 2 * kPi), 0.0, 1e-6);
}

// ---- Locking ---------------------------------------------------------------------------------

TEST(OceanLocking, QueriesWaitForTheLockOnlyWhenThreadSafe) {
    using Query = bool (*)(Ocean&);
    const Query lockedHeight = [](Ocean& o) {
        float h = 0;
        Vector3 n;
        return Down(o, 3, 4, h, n); // threadSafe true
    };
    const Query unlockedHeight = [](Ocean& o) {
        float h = 0;
        Vector3 n;
        return o.GetHeight(Vector3(3, 50, 4), -kUp, h, n, false, false, true, false);
    };
    const Query intersection = [](Ocean& o) {
        Vector3 hit;
        return o.GetIntersection(Vector3(3, 50, 4), -kUp, hit);
    };
    struct Case {
        const char* threadSafeSetting;
        const char* what;
        Query query;
        bool waits;
    };
    const Case cases[] = {
        {"yes", "GetHeight", lockedHeight, true},
        {"yes", "GetHeight, threadSafe false", unlockedHeight, false},
        {"yes", "GetIntersection", intersection, true},
        {"no", "GetHeight", lockedHeight, false},
        {"no", "GetIntersection", intersection, false},
    };
    for (const Case& c : cases) {
        SimWorld w;
        Configuration::Set("thread-safe", c.threadSafeSetting);
        std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
        ASSERT_TRUE(ocean);
        ocean->UpdateSimulation(1.0);

        // The application holds the ocean's lock while another thread queries.
        ocean->Lock();
        std::atomic<bool> done{false}, ok{false};
        std::thread query([&] {
            ok = c.query(*ocean);
            done = true;
        });
        if (c.waits) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(done) << c.threadSafeSetting << " " << c.what << " did not wait";
        } else {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(done) << c.threadSafeSetting << " " << c.what << " waited";
        }
        ocean->Unlock();
        query.join();
        EXPECT_TRUE(ok) << c.threadSafeSetting << " " << c.what;
    }
}

// A query held inside the ocean (its height filter waits) must not hold up queries on
// other threads, yet an update must wait for it: the update rewrites the fields the query
// reads.
namespace {
std::atomic<bool> gHoldInFilter{false};
std::atomic<bool> gInsideFilter{false};
std::atomic<bool> gReleaseFilter{false};

void HoldingFilter(const Vector3&, Vector3&, float&) {
    if (!gHoldInFilter.exchange(false)) return;  // only the first query is held
    gInsideFilter = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gReleaseFilter && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}
} // namespace

TEST(OceanLocking, QueriesShareTheLockAndUpdatesWaitForThem) {
    SimWorld w;
    Configuration::Set("thread-safe", "yes");
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    ocean->UpdateSimulation(1.0);
    ocean->SetHeightFilter(HoldingFilter);
    gHoldInFilter = true;
    gInsideFilter = false;
    gReleaseFilter = false;

    std::thread held([&] {
        float h = 0;
        Vector3 n;
        Down(*ocean, 3, 4, h, n);
    });
    ASSERT_TRUE(WaitFor(gInsideFilter, std::chrono::seconds(10)));

    // Other queries pass while the first is held.
    std::atomic<bool> queried{false}, updated{false};
    std::thread other([&] {
        float h = 0;
        Vector3 n;
        Vector3 hit;
        const bool ok = Down(*ocean, 7, -2, h, n) && ocean->GetIntersection(Vector3(1, 50, 1), -kUp, hit);
        queried = ok;
    });
    EXPECT_TRUE(WaitFor(queried, std::chrono::seconds(5))) << "a query waited for another";

    // The update waits until the held query is done.
    std::thread update([&] {
        ocean->UpdateSimulation(2.0);
        updated = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(updated) << "the update ran while a query was reading";
    gReleaseFilter = true;
    held.join();
    other.join();
    update.join();
    EXPECT_TRUE(updated);
    ocean->SetHeightFilter(nullptr);
}

// ---- Environment notices -----------------------------------------------------------------

TEST(OceanNotices, SwellsAndConfusedSeasRebuildTheSpectrum) {
    SimWorld w;
    w.env.SimulateSeaState(5, 0.25);
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    double t = 1.0;
    ocean->UpdateSimulation(t);
    std::vector<float> h0 = H0Copy(*ocean);

    // Without a notice the spectrum stays.
    ocean->UpdateSimulation(t += 1);
    EXPECT_EQ(H0Copy(*ocean), h0);

    struct Notice {
        const char* what;
        void (*apply)(Environment&);
    };
    const Notice notices[] = {
        {"AddSwell", [](Environment& e) { e.AddSwell(150, 2, 1.0f, 0); }},
        {"ClearSwells", [](Environment& e) { e.ClearSwells(); }},
        {"confused seas", [](Environment& e) { e.SetConfusedSeas(true); }},
        {"Douglas", [](Environment& e) { e.SetDouglasSeaScale(5, 0.25f, 3, 2.0f); }},
    };
    for (const Notice& n : notices) {
        n.apply(w.env);
        ocean->UpdateSimulation(t += 1);
        const std::vector<float> now = H0Copy(*ocean);
        EXPECT_NE(now, h0) << n.what;
        h0 = now;
    }
}

// ---- Settings passed through -------------------------------------------------------------

TEST(OceanSettings, PassThroughToTheParts) {
    SimWorld w;
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    ProjectedGrid* grid = ocean->GetProjectedGrid();
    FFTWaterModel* model = ModelOf(*ocean);

    ocean->SetGodRaysFade(1.5f);
    EXPECT_EQ(grid->GetGodRayVisibility(), 0.0f);
    EXPECT_EQ(ocean->GetGodRaysFade(), 1.0f);
    ocean->SetLinearColorSpace(true);
    EXPECT_TRUE(ocean->GetLinearColorSpace());
    EXPECT_EQ(grid->GetColorSpaceExponent(), 0.45454544f);
    ocean->SetLinearColorSpace(false);
    EXPECT_EQ(grid->GetColorSpaceExponent(), 1.0f);

    ocean->SetPlanarReflectionBlend(0.25f);
    ocean->SetReflectionScale(0.75f);
    ocean->SetDepthOffset(0.125f);
    ocean->SetChoppiness(1.5f);
    ocean->SetClipDistances(0.0, 0.5);
    ocean->EnableWireframe(true);
    EXPECT_EQ(ocean->GetPlanarReflectionBlend(), 0.25f);
    EXPECT_EQ(ocean->GetReflectionScale(), 0.75f);
    EXPECT_EQ(ocean->GetDepthOffset(), 0.125f);
    EXPECT_EQ(ocean->GetChoppiness(), 1.5f);
    double nearClip = 9, farClip = 9;
    ocean->GetClipDistances(nearClip, farClip);
    EXPECT_EQ(nearClip, 0.0);
    EXPECT_EQ(farClip, 0.5);
    EXPECT_TRUE(grid->GetWireframe());

    ocean->SetLoopingPeriod(30);
    ocean->SetMaximumWavePeriod(12);
    ocean->SetDisplacementDampingDistance(250);
    ocean->EnableSpray(false);
    EXPECT_EQ(ocean->GetLoopingPeriod(), 30.0f);
    EXPECT_EQ(ocean->GetMaximumWavePeriod(), 12.0);
    EXPECT_EQ(ocean->GetDisplacementDampingDistance(), 250.0);
    EXPECT_EQ(model->GetDisplacementDampingDistance(), 250.0f);
    EXPECT_FALSE(ocean->GetSprayEnabled());
    EXPECT_FALSE(model->IsSprayEnabled());

    const size_t count = (model->GetDimensionX() + 1) * (model->GetDimensionY() + 1);
    std::vector<ZelmComplex> spectrum(count);
    EXPECT_FALSE(ocean->OverrideFFTInputArray(spectrum.data(), unsigned(count - 1)));
    EXPECT_TRUE(ocean->OverrideFFTInputArray(spectrum.data(), unsigned(count)));
    ocean->UpdateSimulation(1.0);
    float h = 1;
    Vector3 n;
    ASSERT_TRUE(Down(*ocean, 12, 3, h, n));
    EXPECT_EQ(h, 0.0f); // an all-zero spectrum is a flat sea
    ocean->ClearFFTInputArray();
}

TEST(OceanSettings, WithoutPartsTheGettersReturnTheirDefaults) {
    SimWorld w(FLAT_Y_UP, DIRECTX_1);
    Ocean ocean(&w.env, PHILLIPS, true, false, QUALITY_LOW);
    EXPECT_FALSE(ocean.IsValid());
    ocean.SetGodRaysFade(0.5f);
    ocean.SetLinearColorSpace(true);
    ocean.SetDisplacementDampingDistance(77);
    ocean.EnableSpray(false);
    ocean.SetClipDistances(0.1, 0.2);
    EXPECT_EQ(ocean.GetGodRaysFade(), 0.0f);
    EXPECT_TRUE(ocean.GetLinearColorSpace());
    EXPECT_EQ(ocean.GetRefractionColor(), Vector3(0, 0, 0));
    EXPECT_EQ(ocean.GetPlanarReflectionBlend(), 0.0f);
    EXPECT_EQ(ocean.GetReflectionScale(), 1.0f);
    EXPECT_EQ(ocean.GetDepthOffset(), 0.0f);
    EXPECT_EQ(ocean.GetChoppiness(), 0.0f);
    EXPECT_EQ(ocean.GetLoopingPeriod(), 0.0f);
    EXPECT_EQ(ocean.GetMaximumWavePeriod(), 1e9);
    EXPECT_EQ(ocean.GetDisplacementDampingDistance(), 77.0);
    EXPECT_FALSE(ocean.GetSprayEnabled());
    double nearClip = 9, farClip = 9;
    ocean.GetClipDistances(nearClip, farClip);
    EXPECT_EQ(nearClip, 9.0);
    EXPECT_EQ(farClip, 9.0);
    EXPECT_EQ(ocean.GetNumTriangles(), 0u);
    EXPECT_STREQ(ocean.GetFFTName(), "No water model found");
    EXPECT_FALSE(ocean.OverrideFFTInputArray(nullptr, 0));
    EXPECT_EQ(ocean.AddDecal(1, 2.0f, Vector3()), nullptr);
    EXPECT_FALSE(ocean.ReloadShaders({}, true));
    ocean.UnsetPatchShader(0.0); // no grid: nothing to pop
}

TEST(OceanReflection, MirrorAboutTheSeaUnderTheCamera) {
    SimWorld w;
    w.env.SetSeaLevel(2.0);
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    Matrix4 reflection;
    Matrix3 texture;
    ASSERT_TRUE(ocean->ComputeReflectionMatrices(reflection, texture));
    const Vector4 p = Vector4(0, 5, 0, 1) * reflection;
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, -1, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);
    EXPECT_NEAR(p.w, 1, 1e-12);
    PlaceCamera(w.env.GetDefaultCamera(), Vector3(0, -10, 0)); // no sea below: none
    EXPECT_FALSE(ocean->ComputeReflectionMatrices(reflection, texture));
}

TEST(OceanWakeSources, GeneratorsOutliveTheirOcean) {
    SimWorld w;
    w.env.SimulateSeaState(4, 0);
    std::unique_ptr<Ocean> ocean = MakeOcean(w.env);
    ASSERT_TRUE(ocean);
    WakeGeneratorParameters params;
    std::unique_ptr<WakeGenerator> ship(new WakeGenerator(ocean.get(), params));
    double t = 0;
    for (int i = 0; i < 5; ++i) {
        ocean->UpdateSimulation(t += 0.5);
        ship->Update(Vector3(0, 0, -50 - i * 5.0), Vector3(0, 0, -1), 10.0, t);
    }
    ASSERT_TRUE(ship->IsRegisteredWithOcean());
    ASSERT_GT(ocean->GetWakeManager()->GetNumDisturbances(), 0u);

    ocean.reset();
    EXPECT_EQ(ship->GetOcean(), nullptr);
    EXPECT_FALSE(ship->IsRegisteredWithOcean());
    EXPECT_FALSE(ship->IsRegisteredWithWakeManager());
    // The ship carries on alone and is deleted without reaching the dead ocean (ASan).
    ship->Update(Vector3(0, 0, -80), Vector3(0, 0, -1), 10.0, t + 1);
    ship.reset();
}

} // namespace
