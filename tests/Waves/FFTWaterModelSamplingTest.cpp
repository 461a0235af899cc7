#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "Camera.h"
#include "Surface/ProjectedGrid.h"
#include "WaterModelFixture.h"
#include "WindFetch.h"

using namespace Zelmar;
using testing_support::InspectableModel;

namespace {

const double kPi = 3.141592653589793;

float gTerrain = 0;  // elevation returned by the height callback
float gSlope = 0;    // terrain rises by gSlope per world unit along +x
float TerrainHeight(const Vector3& p) { return gTerrain + gSlope * float(p.x); }

// A flat simulation-only world; models are driven directly and sampled through a grid.
class SamplingTest : public testing_support::WaterModelFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
        WaterModelFixture::SetUp();
        Configuration::Set("fft-grid-dimension-x", "64");
        Configuration::Set("fft-grid-dimension-y", "64");
        gTerrain = 0;
        gSlope = 0;
    }
    void TearDown() override {
        for (auto& g : grids) g->SetWaterModel(nullptr);  // the models are the test's
        grids.clear();
        env.SetUserHeightCallback(nullptr);
        WaterModelFixture::TearDown();
    }

    ProjectedGrid* GridFor(InspectableModel* model, bool breakingWaves = false) {
        grids.push_back(std::make_unique<ProjectedGrid>(breakingWaves));
        ProjectedGrid* g = grids.back().get();
        EXPECT_TRUE(g->Initialize(&env, PIERSON_MOSKOWITZ, 128, 0));
        g->SetWaterModel(model);
        return g;
    }

    std::vector<std::unique_ptr<ProjectedGrid>> grids;
};

// One diagonal swell (wave vector (1, 1) in grid steps) on a 64 × 64 grid over 256 m,
// without choppiness so that the height at a point is the sampled cosine.
struct DiagonalSwell {
    double A = 1.5 / std::sqrt(kPi), k1, omega, phase = 0.4, t = 3.0;
    explicit DiagonalSwell(double tile = 256) : k1(2 * kPi / tile) {
        const double k = std::sqrt(2.0) * k1;
        omega = std::sqrt(9.81 * k * std::tanh(k * 1000));
    }
    double Theta(double x, double y) const { return k1 * x + k1 * y - omega * t + phase; }
    double Height(double x, double y) const { return A * std::cos(Theta(x, y)); }
    Vector3 Normal(double x, double y) const {
        const double s = -A * k1 * std::sin(Theta(x, y));  // dh/dx = dh/dy
        Vector3 n(-s, -s, 1);
        return n.Normalize();
    }
};

TEST_F(SamplingTest, SingleSwellHeightAndNormal) {
    Configuration::Set("fft-enable-choppiness", "no");
    env.AddSwell(float(256 / std::sqrt(2.0)), 1.5f, float(kPi / 4), 0.4f, false);
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    const DiagonalSwell swell;
    ASSERT_TRUE(model->UpdateSimulation(swell.t, nullptr));

    // On grid points the height is the sample and the slope a central difference over two
    // cells (sin(kδ)/kδ of the analytic slope).
    for (int c : {0, 5, 17, 40, 63}) {
        for (int r : {0, 9, 33, 62}) {
            const double x = c * 4.0, y = r * 4.0;
            for (bool interpolate : {true, false}) {
                Vector3 n;
                const float h = model->GetHeight(Vector3(x, y, 0), grid, n, interpolate, nullptr);
                EXPECT_NEAR(h, swell.Height(x, y), 1e-5) << x << "," << y;
                const Vector3 e = swell.Normal(x, y);
                EXPECT_NEAR(n.x, e.x, 1e-4);
                EXPECT_NEAR(n.y, e.y, 1e-4);
                EXPECT_NEAR(n.z, e.z, 1e-5);
            }
        }
    }

    // Between grid points: triangle interpolation of the samples, slopes of the cell; the
    // tile repeats every 256 m.
    const double points[][2] = {{1.3, 2.7}, {101.9, 37.2}, {255.5, 128.25}, {7.9, 250.1}};
    for (const auto& p : points) {
        for (const double shift : {0.0, 256.0 * 3, -512.0}) {
            const double x = p[0] + shift, y = p[1] - shift;
            Vector3 n;
            const float h = model->GetHeight(Vector3(x, y, 0), grid, n, true, nullptr);
            EXPECT_NEAR(h, swell.Height(p[0], p[1]), 3e-3) << x << "," << y;
            const Vector3 e = swell.Normal(p[0], p[1]);
            EXPECT_NEAR(n.x, e.x, 7e-3);
            EXPECT_NEAR(n.y, e.y, 7e-3);
            EXPECT_NEAR(n.Length(), 1.0, 1e-9);
            // Without interpolation: the value of the cell containing the point.
            const float cellValue = model->GetHeight(Vector3(x, y, 0), grid, n, false, nullptr);
            const size_t cell = size_t(std::floor(p[1] / 4)) * 64 + size_t(std::floor(p[0] / 4));
            EXPECT_EQ(cellValue, model->GetDisplacementBuffer()[3 * cell + 2]);
        }
    }
}

// The tile's axes in each flat world: z up takes world (x, y) as they are; y up has -z
// north, so local (x, y) is world (x, -y) in x and z, and a local normal (a, b, c) is world
// (a, c, -b). The same sea (a swell and a wind sea, smooth and choppy) in a y-up world
// answers as in the z-up one, point for point; points off the grid, off the tile and on
// both sides of zero.
TEST_F(SamplingTest, FlatWorldsSampleTheirOwnHorizontalAxes) {
    Configuration::Set("fft-grid-size-x", "256");
    Configuration::Set("fft-grid-size-y", "256");
    const double points[][2] = {{1.3, 2.7}, {101.9, -37.2}, {-255.5, 128.25}, {7.9, 250.1},
                                {64.0, 0.0}, {-0.0, -16.0}, {1000.5, -1000.25}};
    for (const char* choppy : {"no", "yes"}) {
        SCOPED_TRACE(choppy);
        Configuration::Set("fft-enable-choppiness", choppy);
        struct Sea {
            Environment world;
            std::unique_ptr<InspectableModel> model;
            ProjectedGrid grid{false};
        } seas[2];
        const CoordinateSystem systems[2] = {FLAT_Z_UP, FLAT_Y_UP};
        for (int k = 0; k < 2; ++k) {
            Sea& sea = seas[k];
            ASSERT_EQ(sea.world.Initialize(systems[k], SIMULATION_ONLY, &loader, nullptr, false),
                      INIT_OK);
            // Along neither axis nor a diagonal: mirroring an axis moves the crests.
            sea.world.AddSwell(float(256 / std::sqrt(5.0)), 1.5f, float(std::atan2(2.0, 1.0)),
                               0.4f, false);
            WindFetch wind;
            wind.SetWind(9, 0.7);
            sea.world.AddWindFetch(wind);
            sea.model = std::make_unique<InspectableModel>(&sea.world, PIERSON_MOSKOWITZ,
                                                           QUALITY_LOW);
            WaterModelInitializationParams params;
            ASSERT_TRUE(sea.model->Initialize(params, nullptr));
            ASSERT_TRUE(sea.grid.Initialize(&sea.world, PIERSON_MOSKOWITZ, 128, 0));
            sea.grid.SetWaterModel(sea.model.get());
            ASSERT_TRUE(sea.model->UpdateSimulation(3.0, nullptr));
        }
        for (const auto& p : points) {
            for (bool interpolate : {true, false}) {
                SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]
                                                << (interpolate ? " interpolated" : ""));
                Vector3 nz, ny;
                const float hz = seas[0].model->GetHeight(Vector3(p[0], p[1], 0), &seas[0].grid,
                                                          nz, interpolate, nullptr);
                const float hy = seas[1].model->GetHeight(Vector3(p[0], 0, -p[1]),
                                                          &seas[1].grid, ny, interpolate, nullptr);
                EXPECT_EQ(hy, hz);
                // The same normal up to the order of its components in the normalisation.
                EXPECT_NEAR(ny.x, nz.x, 1e-15);
                EXPECT_NEAR(ny.y, nz.z, 1e-15);
                EXPECT_NEAR(ny.z, -nz.y, 1e-15);
            }
        }
        for (Sea& sea : seas) sea.grid.SetWaterModel(nullptr);
    }
}

// A tile whose length is no power of two (the sampling divides by it rather than
// multiplying by an exact reciprocal): the same sea, cell for cell.
TEST_F(SamplingTest, TileOfAnyLength) {
    const double L = 250;
    Configuration::Set("fft-grid-size-x", "250");
    Configuration::Set("fft-grid-size-y", "250");
    Configuration::Set("fft-enable-choppiness", "no");
    env.AddSwell(float(L / std::sqrt(2.0)), 1.5f, float(kPi / 4), 0.4f, false);
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    const DiagonalSwell swell(L);
    ASSERT_TRUE(model->UpdateSimulation(swell.t, nullptr));
    const double cell = L / 64;
    for (int c : {0, 7, 31, 63}) {
        for (int r : {0, 20, 51}) {
            const double x = c * cell, y = r * cell;
            Vector3 n;
            EXPECT_NEAR(model->GetHeight(Vector3(x, y, 0), grid, n, true, nullptr),
                        swell.Height(x, y), 1e-5)
                << x << "," << y;
            EXPECT_NEAR(n.x, swell.Normal(x, y).x, 1e-4);
        }
    }
    const double points[][2] = {{1.3, 2.7}, {101.9, 37.2}, {249.5, 128.25}, {7.9, 246.1}};
    for (const auto& p : points) {
        for (const double shift : {0.0, L * 3, -2 * L}) {
            const double x = p[0] + shift, y = p[1] - shift;
            Vector3 n;
            EXPECT_NEAR(model->GetHeight(Vector3(x, y, 0), grid, n, true, nullptr),
                        swell.Height(p[0], p[1]), 3e-3)
                << x << "," << y;
            const size_t k = size_t(std::floor(p[1] / cell)) * 64 + size_t(std::floor(p[0] / cell));
            EXPECT_EQ(model->GetHeight(Vector3(x, y, 0), grid, n, false, nullptr),
                      model->GetDisplacementBuffer()[3 * k + 2])
                << x << "," << y;
        }
    }
}

// Positions around the tile edges, including the ones that round to u = 1 in float.
TEST_F(SamplingTest, ContinuousAcrossTileEdges) {
    env.AddSwell(float(256 / std::sqrt(2.0)), 1.5f, float(kPi / 4), 0.4f, false);
    Configuration::Set("fft-enable-choppiness", "no");
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    const DiagonalSwell swell;
    ASSERT_TRUE(model->UpdateSimulation(swell.t, nullptr));
    const double edges[] = {0.0, 256.0, -5e-7, -2e-6, -1e-9, 256.0 - 1e-4, 1e-4, 512.0 + 1e-3,
                            -256.0 - 1e-3, 256.0 - 1e-12};
    const double y = 50.0;
    for (double x : edges) {
        for (bool swap : {false, true}) {
            const double px = swap ? y : x, py = swap ? x : y;
            Vector3 n;
            const float h = model->GetHeight(Vector3(px, py, 0), grid, n, true, nullptr);
            const double expected = swap ? swell.Height(y, 0) : swell.Height(0, y);
            EXPECT_NEAR(h, expected, 2e-3) << px << "," << py;
            EXPECT_NEAR(n.Length(), 1.0, 1e-9);
        }
    }
    // A non-finite position answers 0 and leaves the normal alone.
    Vector3 n(7, 7, 7);
    EXPECT_EQ(model->GetHeight(Vector3(NAN, 0, 0), grid, n, true, nullptr), 0.0f);
    EXPECT_EQ(n.x, 7.0);
}

// Positions so far out that x − ⌊x/L⌋·L rounds far outside the tile (a tile length that
// is not a power of two): the query must stay inside the buffers.
TEST_F(SamplingTest, FarPositionsStayInsideTheTile) {
    Configuration::Set("fft-grid-size-x", "1000");
    Configuration::Set("fft-grid-size-y", "777");
    SetWind(12, 0.4);
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
    const float* d = model->GetDisplacementBuffer();
    float low = d[2], high = d[2];
    for (size_t c = 0; c < 64 * 64; ++c) {
        low = std::min(low, d[3 * c + 2]);
        high = std::max(high, d[3 * c + 2]);
    }
    // Each x wraps to beyond 1000 and each y to beyond 777 in double arithmetic.
    const double far[][2] = {{5.119334692816081e179, 6.631482736972486e53},
                             {2.8835867807272334e107, 9.681696525781552e73},
                             {9.473864066211018e80, 6.696783143911297e156},
                             {-5.119334692816081e179, 20.0},
                             {1e300, -3.3e250}};
    for (const auto& p : far) {
        for (bool interpolate : {true, false}) {
            SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]
                                            << (interpolate ? " interpolated" : ""));
            Vector3 n;
            const float h = model->GetHeight(Vector3(p[0], p[1], 0), grid, n, interpolate,
                                             nullptr);
            EXPECT_GE(h, low);
            EXPECT_LE(h, high);
            EXPECT_NEAR(n.Length(), 1.0, 1e-9);
        }
    }
}

// The drawn surface found by search: every triangle of the grid (each cell split along its
// diagonal, as the sampling splits it) carried to its displaced corners p + D(p); the height
// and the shading normal at (x, y) interpolate those of the corners linearly over the
// displaced triangle that holds the point.
struct DrawnPoint {
    double height;
    Vector3 normal;
};

bool FindOnDisplacedSurface(const FFTWaterModel& model, double x, double y, DrawnPoint& out) {
    const int W = int(model.GetDimensionY()), H = int(model.GetDimensionX());
    float lx, ly;
    model.GetFftTextureSize(lx, ly);
    const float* d = model.GetDisplacementBuffer();
    const float* sf = model.GetSlopeFoamBuffer();
    struct Corner {
        double x, y;
        size_t v;
    };
    auto corner = [&](int c, int r) {
        const size_t v = size_t(r % H) * size_t(W) + size_t(c % W);
        return Corner{c * double(lx) / W + d[3 * v], r * double(ly) / H + d[3 * v + 1], v};
    };
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const Corner a = corner(c, r), b = corner(c + 1, r + 1);
            for (const Corner& m : {corner(c, r + 1), corner(c + 1, r)}) {
                const double det = (m.x - a.x) * (b.y - a.y) - (b.x - a.x) * (m.y - a.y);
                for (double sx : {-double(lx), 0.0, double(lx)}) {
                    for (double sy : {-double(ly), 0.0, double(ly)}) {
                        const double px = x + sx - a.x, py = y + sy - a.y;
                        const double wm = (px * (b.y - a.y) - (b.x - a.x) * py) / det;
                        const double wb = ((m.x - a.x) * py - px * (m.y - a.y)) / det;
                        const double wa = 1 - wm - wb, e = -1e-9;
                        if (wm < e || wb < e || wa < e) continue;
                        out.height = d[3 * a.v + 2] * wa + d[3 * m.v + 2] * wm + d[3 * b.v + 2] * wb;
                        auto mix = [&](int k) {
                            return sf[4 * a.v + k] * wa + sf[4 * m.v + k] * wm + sf[4 * b.v + k] * wb;
                        };
                        Vector3 n(mix(0), mix(1), mix(2));
                        out.normal = n.Normalize();
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// With choppiness the query answers for the surface as drawn: the height and the normal of
// the grid point that the displacement carries to the query point.
TEST_F(SamplingTest, ChoppyQueriesAnswerForTheDisplacedSurface) {
    struct Case {
        const char* name;
        double beaufort;  // 0: a single swell along x instead
        const char* choppiness;
    };
    const Case cases[] = {{"choppy swell", 0, "1.2"},
                          {"Beaufort 7", 7, "0.2"},
                          {"Beaufort 7 at double choppiness", 7, "0.4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.ClearSwells();
        env.ClearWindFetches();
        if (c.beaufort > 0) {
            // The delivered settings: 128 cells over 1024 m, the calibrated spectrum.
            ASSERT_TRUE(Configuration::Load("Zelmar.config", &loader));
            Configuration::Set("fft-force-cpu", "yes");
            Configuration::Set("fft-cpu-planning", "estimate");
            env.SimulateSeaState(c.beaufort, 0.7);
        } else {
            env.AddSwell(128.0f, 6.0f, float(kPi / 2), 0.4f, false);
        }
        Configuration::Set("fft-choppiness", c.choppiness);
        auto model = Make(PHILLIPS);
        model->SetWaveHeading(0.7f);
        ProjectedGrid* grid = GridFor(model.get());
        ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
        float lx, ly;
        model->GetFftTextureSize(lx, ly);
        const float* disp = model->GetDisplacementBuffer();
        double peak = 0;
        for (size_t v = 0; v < model->GetDimensionX() * model->GetDimensionY(); ++v)
            peak = std::max(peak, double(std::hypot(disp[3 * v], disp[3 * v + 1])));
        EXPECT_GT(peak, 1.0);  // the displacement matters

        unsigned seed = 7;
        double worst = 0, worstNormal = 0;
        for (int i = 0; i < 60; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double x = double(seed >> 8) / double(1u << 24) * lx;
            seed = seed * 1664525u + 1013904223u;
            const double y = double(seed >> 8) / double(1u << 24) * ly;
            DrawnPoint drawn;
            ASSERT_TRUE(FindOnDisplacedSurface(*model, x, y, drawn)) << x << "," << y;
            Vector3 n;
            const float h = model->GetHeight(Vector3(x, y, 0), grid, n, true, nullptr);
            worst = std::max(worst, std::fabs(h - drawn.height));
            worstNormal = std::max(worstNormal, (n - drawn.normal).Length());
        }
        EXPECT_LT(worst, 0.01);
        EXPECT_LT(worstNormal, 1e-3);
    }
}

// An end-to-end back end holding one choppy swell along x, 256 m long: height
// A·cos(k·x₀ + φ) and displacement -λ·A·sin(k·x₀ + φ) at texture coordinate u = x₀/256.
class SwellBackEnd : public FFT {
public:
    static constexpr double kA = 3, kLambda = 1.5, kPhase = 0.4, kTile = 256;
    static constexpr double kK = 2 * 3.141592653589793 / 128;
    bool Setup(unsigned int x, unsigned int y, unsigned int count, const Environment* env, bool,
               void*) override {
        StoreSetup(x, y, count, env);
        return true;
    }
    bool ExploitsConjugate() override { return false; }
    const char* GetName() override { return "swell"; }
    bool TransformsEndToEnd() override { return true; }
    void GetSprays(std::vector<Vector3>&) override {}
    float GetHeight(float u, float, bool) override { return float(Height(u * kTile)); }
    void GetChoppinessDisplacement(float u, float, float& dx, float& dy, bool) override {
        dx = float(Displacement(u * kTile));
        dy = 0;
    }
    static double Height(double x0) { return kA * std::cos(kK * x0 + kPhase); }
    static double Displacement(double x0) { return -kLambda * kA * std::sin(kK * x0 + kPhase); }
};

// The end-to-end path answers for the displaced surface too: the height of the point x₀
// with x₀ + D(x₀) = x (found here by bisection: the map is monotonic, λ·A·k < 1), and the
// back end's slope at x₀.
TEST_F(SamplingTest, EndToEndQueriesAnswerForTheDisplacedSurface) {
    ASSERT_LT(SwellBackEnd::kLambda * SwellBackEnd::kA * SwellBackEnd::kK, 1.0);
    auto model = Make();
    auto* backEnd = new SwellBackEnd;
    backEnd->Setup(64, 64, 1, &env, false, nullptr);
    model->ReplaceFFT(backEnd);
    ProjectedGrid* grid = GridFor(model.get());
    double worst = 0, moved = 0;
    for (double x = 1.5; x < 256; x += 9.25) {
        double lo = x - 10, hi = x + 10;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (mid + SwellBackEnd::Displacement(mid) < x ? lo : hi) = mid;
        }
        const double x0 = 0.5 * (lo + hi);
        Vector3 n;
        const float h = model->GetHeight(Vector3(x, 40, 0), grid, n, true, nullptr);
        worst = std::max(worst, std::fabs(h - SwellBackEnd::Height(x0)));
        moved = std::max(moved, std::fabs(SwellBackEnd::Height(x) - SwellBackEnd::Height(x0)));
        float sx = 0, sy = 0;
        double u0 = std::fmod(x0, 256.0) / 256;
        if (u0 < 0) u0 += 1;
        backEnd->GetSlope(float(u0), 40.0f / 256, sx, sy, &env, true);
        EXPECT_NEAR(n.x, -sx / std::sqrt(sx * sx + 1.0), 1e-3) << x;
        EXPECT_NEAR(n.y, 0.0, 1e-6);
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_GT(moved, 0.3);  // the undisplaced answer is far off
}

// The surface drawn between grid points is linear over each displaced triangle, so its
// inverse is exact there: the query matches the search to float rounding, not merely to the
// fixed-point steps' few millimetres, also across the tile's edges and in steep, choppy seas
// where the answer lies triangles away from the query point.
TEST_F(SamplingTest, ChoppyQueriesAreExactOnTheDrawnTriangles) {
    ASSERT_TRUE(Configuration::Load("Zelmar.config", &loader));
    Configuration::Set("fft-force-cpu", "yes");
    Configuration::Set("fft-cpu-planning", "estimate");
    Configuration::Set("fft-choppiness", "0.4");
    env.SimulateSeaState(8, 0.7);
    auto model = Make(PHILLIPS);
    model->SetWaveHeading(0.7f);
    ProjectedGrid* grid = GridFor(model.get());
    ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
    float lx, ly;
    model->GetFftTextureSize(lx, ly);

    unsigned seed = 11;
    double worst = 0, worstNormal = 0;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double x = double(seed >> 8) / double(1u << 24) * lx;
        seed = seed * 1664525u + 1013904223u;
        double y = double(seed >> 8) / double(1u << 24) * ly;
        // Every fourth point within a metre of the tile's corner.
        if (i % 4 == 0) {
            x = std::fmod(x, 2.0) - 1.0;
            y = std::fmod(y, 2.0) - 1.0;
        }
        DrawnPoint drawn;
        ASSERT_TRUE(FindOnDisplacedSurface(*model, x < 0 ? x + lx : x, y < 0 ? y + ly : y, drawn));
        Vector3 n;
        const float h = model->GetHeight(Vector3(x, y, 0), grid, n, true, nullptr);
        worst = std::max(worst, std::fabs(h - drawn.height));
        worstNormal = std::max(worstNormal, (n - drawn.normal).Length());
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_LT(worstNormal, 1e-5);
}

TEST_F(SamplingTest, QueriesBeforeTheFirstUpdateSeeAFlatSea) {
    SetWind(10, 0.0);
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    Vector3 n;
    EXPECT_EQ(model->GetHeight(Vector3(12, 34, 0), grid, n, true, nullptr), 0.0f);
    EXPECT_EQ(n.z, 1.0);
    EXPECT_EQ(model->GetHeight(Vector3(12, 34, 0), nullptr, n, true, nullptr), 0.0f);
}

TEST_F(SamplingTest, Depth) {
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get());
    env.SetSeaLevel(2.0);
    model->SetDepth(40.0f);
    const Vector3 p(10, 20, 0);
    EXPECT_FLOAT_EQ(model->GetDepth(p, grid, nullptr), 42.0f);     // sea level + model depth
    EXPECT_FLOAT_EQ(model->GetDepth(p, nullptr, nullptr), 1002.0f);  // no grid: 1000
    EXPECT_FALSE(model->HasHeightMap(nullptr));
    gTerrain = -15.0f;
    env.SetUserHeightCallback(TerrainHeight);
    EXPECT_TRUE(model->HasHeightMap(nullptr));
    EXPECT_FLOAT_EQ(model->GetDepth(p, grid, nullptr), 17.0f);
    env.SetSeaLevel(0.0);
}

// Shore-breaking waves: heights scale with min(depth, B)/B, clamped to [0, 1]; over land
// (depth ≤ 0) there is no sea to raise and no breaker.
TEST_F(SamplingTest, BreakingWavesOverShallowWaterAndLand) {
    env.AddSwell(float(256 / std::sqrt(2.0)), 1.5f, float(kPi / 4), 0.4f, false);
    auto model = Make();
    ProjectedGrid* plain = GridFor(model.get(), false);
    ProjectedGrid* breaking = GridFor(model.get(), true);
    ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
    env.SetUserHeightCallback(TerrainHeight);
    const float B = env.GetBreakingWavesParameters().surgeDepth;
    const double depths[] = {-5.0, -1e-3, 0.0, 0.05, 0.3, 4.0, B, 20.0};
    const Vector3 p(37.5, 81.25, 0);
    for (double d : depths) {
        SCOPED_TRACE(testing::Message() << "depth " << d);
        gTerrain = float(-d);
        Vector3 n;
        const float swellHeight = model->GetHeight(p, plain, n, true, nullptr);
        const float height = model->GetHeight(p, breaking, n, true, nullptr);
        const float breaker = model->GetBreakingWaveHeight(p, breaking, float(d), 3.0f, nullptr);
        ASSERT_TRUE(std::isfinite(height));
        ASSERT_TRUE(std::isfinite(breaker));
        EXPECT_GE(breaker, 0.0f);
        EXPECT_NEAR(n.Length(), 1.0, 1e-9);
        if (d <= 0) {
            EXPECT_EQ(breaker, 0.0f);
            EXPECT_EQ(height, 0.0f);
        } else {
            const double f = std::min(d, double(B)) / B;
            EXPECT_NEAR(height, breaker + swellHeight * f, 1e-5);
        }
    }
    // With a breaking-wave map the terms are left out.
    gTerrain = -4.0f;
    env.SetBreakingWaveMap(5, Matrix4());
    Vector3 n;
    EXPECT_EQ(model->GetHeight(p, breaking, n, true, nullptr),
              model->GetHeight(p, plain, n, true, nullptr));
}

// Breakers run along their direction, towards the shore: the pattern at t + Δ is the one
// at t moved by cΔ along it, c = ω_b·λ/(2π) its phase speed.
TEST_F(SamplingTest, BreakersRunAlongTheirDirection) {
    auto model = Make();
    ProjectedGrid* grid = GridFor(model.get(), true);
    env.SetUserHeightCallback(TerrainHeight);
    const Vector3 directions[] = {Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0.6, 0.8, 0)};
    for (const Vector3& w : directions) {
        SCOPED_TRACE(testing::Message() << "direction " << w.x << "," << w.y);
        BreakingWavesParameters bw = env.GetBreakingWavesParameters();
        bw.direction = w;
        env.SetBreakingWavesParameters(bw);
        const float depth = 5;
        const double lambda = bw.wavelength + bw.wavelengthVariance * (depth - bw.wavelength / 2) /
                                                  (bw.wavelength / 2);
        const double c = bw.phaseConstant * lambda / (2 * kPi), dt = 2.0, t = 3.0;
        double worst = 0, moved = 0;
        for (double s = 0; s < lambda; s += lambda / 20) {
            const Vector3 p = w * s + Vector3(7, 11, 0);
            const double later = model->GetBreakingWaveHeight(p, grid, depth, float(t + dt), nullptr);
            const double behind = model->GetBreakingWaveHeight(p - w * (c * dt), grid, depth, float(t), nullptr);
            const double ahead = model->GetBreakingWaveHeight(p + w * (c * dt), grid, depth, float(t), nullptr);
            worst = std::max(worst, std::fabs(later - behind));
            moved = std::max(moved, std::fabs(later - ahead));
        }
        EXPECT_LT(worst, 1e-3);
        EXPECT_GT(moved, 0.1);  // the other way it would not match
    }
}

TEST_F(SamplingTest, BreakingWaveDirectionRunsUpTheSeabed) {
    auto model = Make();
    Camera* camera = env.GetDefaultCamera();
    ASSERT_NE(camera, nullptr);
    BreakingWavesParameters bw = env.GetBreakingWavesParameters();
    bw.direction = Vector3(0, 1, 0);
    env.SetBreakingWavesParameters(bw);
    EXPECT_EQ(model->GetBreakingWaveDirection(&env, camera), Vector3(0, 1, 0));
    EXPECT_EQ(model->GetBreakingWaveDirection(nullptr, camera), Vector3());

    bw.autoDirection = true;
    env.SetBreakingWavesParameters(bw);
    EXPECT_EQ(model->GetBreakingWaveDirection(&env, camera), Vector3());  // no height map yet

    // The height map covers 1000 × 1000 units; the floor rises towards +x.
    Matrix4 toMap;
    toMap.elem[0][0] = toMap.elem[1][1] = 1.0 / 1000;
    model->UpdateHeightMap(nullptr, camera, 0, toMap);
    gTerrain = -50.0f;
    gSlope = 0.01f;
    env.SetUserHeightCallback(TerrainHeight);
    const Vector3 w = model->GetBreakingWaveDirection(&env, camera);
    EXPECT_NEAR(w.Length(), 1.0, 1e-9);
    EXPECT_GT(w.x, 0.99);
    EXPECT_NEAR(w.y, 0.0, 1e-6);

    // A map 10 km across is wider than "max-slope-distance" (1000): the slope is taken over
    // a 1 km square at the map's centre. There the floor rises towards +x; near the map's
    // corners it rises towards +y.
    toMap.elem[0][0] = toMap.elem[1][1] = 1.0 / 10000;
    model->UpdateHeightMap(nullptr, camera, 0, toMap);
    env.SetUserHeightCallback([](const Vector3& p) {
        const bool centre = std::fabs(p.x - 5000) < 1000 && std::fabs(p.y - 5000) < 1000;
        return float(-50 + 0.01 * (centre ? p.x : p.y));
    });
    const Vector3 centre = model->GetBreakingWaveDirection(&env, camera);
    EXPECT_NEAR(centre.Length(), 1.0, 1e-9);
    EXPECT_GT(centre.x, 0.99);
    EXPECT_NEAR(centre.y, 0.0, 1e-6);
}

TEST_F(SamplingTest, HeightMapEntriesFollowTheirCameras) {
    BreakingWavesParameters bw = env.GetBreakingWavesParameters();
    bw.autoDirection = true;
    env.SetBreakingWavesParameters(bw);
    gTerrain = -50.0f;
    gSlope = 0.01f;
    env.SetUserHeightCallback(TerrainHeight);
    Matrix4 toMap;
    toMap.elem[0][0] = toMap.elem[1][1] = 1.0 / 1000;

    auto model = Make();
    Camera* first = env.CreateCamera();
    model->UpdateHeightMap(nullptr, first, 0, toMap);
    EXPECT_GT(model->GetBreakingWaveDirection(&env, first).Length(), 0.5);
    env.DestroyCamera(first);  // the model drops its entry
    EXPECT_EQ(model->GetBreakingWaveDirection(&env, first), Vector3());

    // A model that goes first must leave no listener behind on the camera.
    Camera* second = env.CreateCamera();
    model->UpdateHeightMap(nullptr, second, 0, toMap);
    model.reset();
    env.DestroyCamera(second);
}

TEST_F(SamplingTest, SpraysFromFoldingCrests) {
    SetWind(20, 0.3);
    Configuration::Set("fft-choppiness", "1.5");
    Configuration::Set("fft-exact-normals", "no");
    auto model = Make(PHILLIPS);
    ASSERT_TRUE(model->UpdateSimulation(4.0, nullptr));
    size_t folded = 0;
    for (size_t c = 0; c < 64 * 64; ++c) folded += model->GetSlopeFoamBuffer()[4 * c + 3] > 1.0f;
    ASSERT_GT(folded, 0u);
    std::vector<Vector3> out;
    model->GetSprays(out);
    EXPECT_EQ(out.size(), folded);
    for (const Vector3& p : out) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
    Configuration::Set("fft-spray-threshold", "1e9");  // read at every call
    model->GetSprays(out);
    EXPECT_TRUE(out.empty());
    Configuration::Set("fft-spray-threshold", "1.0");
    model->EnableSpray(false);
    model->GetSprays(out);
    EXPECT_TRUE(out.empty());
}

// In a geocentric world the tile is laid along the local east and north at the camera.
// A small wind sea on a geocentric world, with its model and grid.
class GeocentricSampling : public testing::Test {
protected:
    void SetUpWorld(CoordinateSystem cs) {
        Configuration::Clear();
        ASSERT_EQ(env.Initialize(cs, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-force-cpu", "yes");
        Configuration::Set("fft-grid-dimension-x", "32");
        Configuration::Set("fft-grid-dimension-y", "32");
        WindFetch wind;
        wind.SetWind(10, 0.5);
        env.AddWindFetch(wind);
        model = std::make_unique<InspectableModel>(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
        WaterModelInitializationParams params;
        ASSERT_TRUE(model->Initialize(params, nullptr));
        ASSERT_TRUE(grid.Initialize(&env, PIERSON_MOSKOWITZ, 128, 0));
    }
    void TearDown() override {
        model.reset();
        Configuration::Clear();
    }

    ResourceLoader loader{ZELMAR_RESOURCES_DIR};
    Environment env;
    std::unique_ptr<InspectableModel> model;
    ProjectedGrid grid{false};
};

TEST_F(GeocentricSampling, HeightIsContinuousAndTheNormalPointsUp) {
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(ELLIPSOID_Z_UP));
    const double R = 6378137.0;
    const double view[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(R + 100), 1};
    env.SetCameraMatrix(view);
    const Camera* camera = env.GetDefaultCamera();
    const Vector3 up = camera->GetUpVector();
    ASSERT_GT(up.x, 0.99);
    InspectableModel& model = *this->model;
    ASSERT_TRUE(model.UpdateSimulation(2.0, camera));
    double worst = 0;
    for (int s = 0; s < 50; ++s) {
        const Vector3 p(R, 13.0 + s * 0.7, -40.0 + s * 1.1);
        Vector3 n1, n2;
        const float h1 = model.GetHeight(p, &grid, n1, true, camera);
        const float h2 = model.GetHeight(p + Vector3(0, 1e-3, 1e-3), &grid, n2, true, camera);
        ASSERT_TRUE(std::isfinite(h1));
        worst = std::max(worst, double(std::fabs(h1 - h2)));
        EXPECT_GT(n1.Dot(up), 0.9);
        EXPECT_NEAR(n1.Length(), 1.0, 1e-9);
    }
    EXPECT_LT(worst, 5e-3);
}

// The local frame and tile offset follow the camera from one query to the next: after the
// camera moves, a query answers as a thread that never saw the old position does.
TEST_F(GeocentricSampling, QueriesFollowAMovingCamera) {
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(SPHERE_Z_UP));
    InspectableModel& model = *this->model;
    Camera* camera = env.CreateCamera();
    auto place = [camera](const Vector3& p) {
        const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p.x, -p.y, -p.z, 1};
        camera->SetCameraMatrix(view);
    };
    const Vector3 first(3123457.7, -2234567.3, 4876543.1);
    // Twice as far out along the same line: the up vector keeps every bit, the position not.
    const Vector3 moves[] = {first * 2.0, first + Vector3(0, 1000, 0), first};
    const Vector3 p = first * (6371009.0 / first.Length());
    place(first);
    ASSERT_TRUE(model.UpdateSimulation(2.0, camera));

    struct Answer {
        float h;
        Vector3 n;
    };
    auto ask = [&](const Vector3& at) {
        Answer a;
        a.h = model.GetHeight(at, &grid, a.n, true, camera);
        return a;
    };
    const Answer before = ask(p);
    for (const Vector3& next : moves) {
        place(next);
        const Answer here = ask(p);
        Answer fresh;
        std::thread([&] { fresh = ask(p); }).join();
        EXPECT_EQ(std::memcmp(&here.h, &fresh.h, sizeof here.h), 0);
        EXPECT_EQ(std::memcmp(&here.n, &fresh.n, sizeof here.n), 0);
    }
    EXPECT_EQ(ask(p).h, before.h);  // back where it started
    place(moves[0]);
    EXPECT_NE(ask(p).h, before.h);  // the tile offset moved with the camera
    env.DestroyCamera(camera);
}

} // namespace
