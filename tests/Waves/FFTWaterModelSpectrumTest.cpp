#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RandomNumberGenerator.h"
#include "WaterModelFixture.h"
#include "WindFetch.h"

using namespace Zelmar;
using testing_support::InspectableModel;

namespace {

const double kTwoPi = 6.283185307179586;

class SpectrumTest : public testing_support::WaterModelFixture {};

// One swell alone (Pierson-Moskowitz without wind contributes nothing): the height field
// is a single cosine whose wave vector, frequency, phase and amplitude are all fixed.
TEST_F(SpectrumTest, SingleSwellGivesTheAnalyticField) {
    struct Case {
        float wavelength, height, direction, phase, offset, depth;
    };
    const Case cases[] = {
        {256.0f / 3, 2.0f, 0.0f, 0.0f, 0.0f, 1000.0f},
        {256.0f / 5, 1.5f, float(std::atan2(3.0, 4.0)), 1.0f, 0.0f, 10.0f},
        {256.0f / 2, 3.0f, 3.1415927f, -0.5f, 0.5f, 10.0f},
        {256.0f / 4, 1.0f, -1.5707964f, 2.0f, 0.0f, 1000.0f},
    };
    const float t = 7.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wavelength " << c.wavelength << " direction "
                                        << c.direction << " depth " << c.depth);
        Configuration::Set("swell-phase-offset", std::to_string(c.offset).c_str());
        env.ClearSwells();
        env.AddSwell(c.wavelength, c.height, c.direction, c.phase, false);
        auto model = Make();
        model->SetDepth(c.depth);
        ASSERT_TRUE(model->UpdateSimulation(t, nullptr));

        const double L = 256.0, g = 9.81, A = c.height / std::sqrt(3.141592653589793);
        const double a = std::round(std::cos(double(c.direction)) * L / c.wavelength);
        const double b = std::round(std::sin(double(c.direction)) * L / c.wavelength);
        const double kx = b * kTwoPi / L, ky = a * kTwoPi / L, k = std::hypot(kx, ky);
        const double omega = std::sqrt(g * k * std::tanh(k * c.depth));
        const double choppiness = model->GetChoppiness();
        const float* disp = model->GetDisplacementBuffer();
        const float* sf = model->GetSlopeFoamBuffer();
        double worst = 0;
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 32; ++j) {
                const double x = j * L / 32, y = i * L / 32;
                const double theta = kx * x + ky * y - omega * t + c.phase + c.offset;
                const size_t v = size_t(i) * 32 + size_t(j);
                worst = std::max(worst, std::fabs(disp[3 * v + 2] - A * std::cos(theta)));
                // Horizontal displacement leans along the wave vector.
                EXPECT_NEAR(disp[3 * v], -choppiness * A * kx / k * std::sin(theta), 1e-5);
                EXPECT_NEAR(disp[3 * v + 1], -choppiness * A * ky / k * std::sin(theta), 1e-5);
                const double sx = -A * kx * std::sin(theta), sy = -A * ky * std::sin(theta);
                const double norm = std::sqrt(sx * sx + sy * sy + 1);
                EXPECT_NEAR(sf[4 * v], -sx / norm, 1e-5);
                EXPECT_NEAR(sf[4 * v + 1], -sy / norm, 1e-5);
                EXPECT_NEAR(sf[4 * v + 2], 1 / norm, 1e-5);
            }
        }
        EXPECT_LT(worst, 2e-5 * A);
    }
}

// The velocity of the wave pattern, measured from the fields alone: where h(x, t) =
// f(x - v·t), h_t = -v·∇h, so the least-squares v over the tile is -Σ h_t ∇h / Σ |∇h|².
// For a single wave that is its phase velocity; for a sea (Parseval: the products of
// different waves sum to zero over the tile) the slope-energy weighted mean of theirs.
// h_t by a central difference over ±δ, ∇h from the spectral normals at t.
struct PatternVelocity {
    double x = 0, y = 0;
    double Speed() const { return std::hypot(x, y); }
    double Heading() const { return std::atan2(x, y); }  // (sin h, cos h) convention
};

PatternVelocity MeasureVelocity(InspectableModel& model, double t) {
    const double delta = 0.01;
    const size_t X = model.GetDimensionX(), Y = model.GetDimensionY(), cells = X * Y;
    EXPECT_TRUE(model.UpdateSimulation(t - delta, nullptr));
    std::vector<float> before(cells);
    for (size_t v = 0; v < cells; ++v) before[v] = model.GetDisplacementBuffer()[3 * v + 2];
    EXPECT_TRUE(model.UpdateSimulation(t, nullptr));
    std::vector<double> sx(cells), sy(cells);
    for (size_t v = 0; v < cells; ++v) {
        const float* n = model.GetSlopeFoamBuffer() + 4 * v;
        sx[v] = -n[0] / n[2];
        sy[v] = -n[1] / n[2];
    }
    EXPECT_TRUE(model.UpdateSimulation(t + delta, nullptr));
    double ax = 0, ay = 0, norm = 0;
    for (size_t v = 0; v < cells; ++v) {
        const double ht = (model.GetDisplacementBuffer()[3 * v + 2] - before[v]) / (2 * delta);
        ax -= ht * sx[v];
        ay -= ht * sy[v];
        norm += sx[v] * sx[v] + sy[v] * sy[v];
    }
    PatternVelocity result;
    if (norm > 0) {
        result.x = ax / norm;
        result.y = ay / norm;
    }
    return result;
}

// A swell travels along (sin θ, cos θ), the convention of the wind, at its phase speed
// w/k, in deep and in shallow water. Directions on grid wave vectors, so that the swell
// keeps the direction it is given.
TEST_F(SpectrumTest, SwellCrestsTravelAlongTheirDirectionAtThePhaseSpeed) {
    struct Case {
        int east, north;  // wave vector in grid steps
        float depth;
    };
    const Case cases[] = {{0, 3, 1000}, {3, 0, 1000}, {3, 4, 20},  {-2, -2, 5},
                          {-4, 1, 1000}, {0, -5, 8},  {1, -1, 1}, {5, 2, 40}};
    const double L = 256;
    for (const Case& c : cases) {
        const double steps = std::hypot(c.east, c.north);
        const float direction = float(std::atan2(double(c.east), double(c.north)));
        SCOPED_TRACE(testing::Message() << "direction " << direction << " depth " << c.depth);
        env.ClearSwells();
        env.AddSwell(float(L / steps), 1.0f, direction, 0.3f, false);
        auto model = Make();
        model->SetDepth(c.depth);
        const double k = steps * kTwoPi / L;
        const double omega = std::sqrt(9.81 * k * std::tanh(k * std::max(1.0f, c.depth)));
        const double speed = omega / k;
        const PatternVelocity v = MeasureVelocity(*model, 5.0);
        EXPECT_GT(v.x * std::sin(direction) + v.y * std::cos(direction), 0);
        EXPECT_NEAR(v.x, speed * std::sin(direction), 0.02 * speed);
        EXPECT_NEAR(v.y, speed * std::cos(direction), 0.02 * speed);
    }
}

// A wind sea runs downwind: its mean direction of travel lies along the wind vector
// speed · (sin direction, cos direction), for every spectrum.
TEST_F(SpectrumTest, WindSeaTravelsDownwind) {
    const double kDegree = kTwoPi / 360;
    struct Case {
        WaterModelTypes type;
        double speed, direction, fetch;
    };
    const Case cases[] = {{PIERSON_MOSKOWITZ, 10, 0.3, 0},  {PIERSON_MOSKOWITZ, 12, 2.0, 0},
                          {JONSWAP, 10, -2.5, 50000},        {JONSWAP, 14, -0.9, 200000},
                          {PHILLIPS, 9, 1.2, 0},             {PHILLIPS, 11, -1.6, 0},
                          {PHILLIPS, 10, 3.1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " wind " << c.speed
                                        << " towards " << c.direction);
        SetWind(c.speed, c.direction, c.fetch);
        auto model = Make(c.type);
        model->SetWaveHeading(float(c.direction));
        const PatternVelocity v = MeasureVelocity(*model, 7.0);
        ASSERT_GT(v.Speed(), 0.1);
        const double off = std::remainder(v.Heading() - c.direction, kTwoPi);
        EXPECT_LT(std::fabs(off), 10 * kDegree) << "travels towards " << v.Heading();
    }
}

TEST_F(SpectrumTest, LoopingPeriodRepeatsTheSeaExactly) {
    SetWind(9, 0.3);
    auto model = Make();
    model->SetLoopingPeriod(10.0f);
    ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
    for (size_t c = 0; c < 32 * 32; ++c) {
        const double multiple = model->GetWaveVector(c / 32, c % 32).omega * 10.0 / kTwoPi;
        ASSERT_NEAR(multiple, std::round(multiple), 1e-4) << "cell " << c;
    }
    const std::vector<float> first = model->HeightField();
    ASSERT_TRUE(model->UpdateSimulation(13.0, nullptr));
    double peak = 0, worst = 0;
    const std::vector<float> later = model->HeightField();
    for (size_t c = 0; c < 32 * 32; ++c) {
        peak = std::max(peak, double(std::fabs(first[c])));
        worst = std::max(worst, double(std::fabs(later[c] - first[c])));
    }
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(worst, 1e-4 * peak);
    // Without looping the same two times differ.
    auto free = Make();
    ASSERT_TRUE(free->UpdateSimulation(3.0, nullptr));
    const std::vector<float> again = free->HeightField();
    ASSERT_TRUE(free->UpdateSimulation(13.0, nullptr));
    worst = 0;
    const std::vector<float> freeLater = free->HeightField();
    for (size_t c = 0; c < 32 * 32; ++c)
        worst = std::max(worst, double(std::fabs(freeLater[c] - again[c])));
    EXPECT_GT(worst, 0.1 * peak);
}

// A new depth reaches the frequencies of the update grid at the next update; the table the
// spectrum is built from keeps the frequencies of the depth at Initialize.
TEST_F(SpectrumTest, DepthChangeRefreshesTheFrequencies) {
    SetWind(9, 0.3);
    auto model = Make();
    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    const float precalcOmega = model->Precalc(20 * 33 + 18).omega;
    for (float depth : {10.0f, 0.25f}) {
        SCOPED_TRACE(depth);
        model->SetDepth(depth);
        ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
        const double d = std::max(1.0f, depth);  // shallower than 1 counts as 1
        for (size_t c = 0; c < 32 * 32; ++c) {
            const FFTWaterModel::WaveVector w = model->GetWaveVector(c / 32, c % 32);
            const double expected = std::sqrt(9.81 * w.k * std::tanh(w.k * d));
            ASSERT_NEAR(w.omega, expected, 1e-5 * (1 + expected)) << c;
        }
        EXPECT_EQ(model->Precalc(20 * 33 + 18).omega, precalcOmega);
    }
}

TEST_F(SpectrumTest, MaximumWavePeriodRemovesLongerWaves) {
    SetWind(12, 0.0);
    auto model = Make();
    model->SetMaximumWavePeriod(5.0);
    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    const ComplexNumber* H0 = model->GetH0();
    int removed = 0, kept = 0;
    for (size_t e = 0; e < 33 * 33; ++e) {
        if (double(model->Precalc(e).period) > 5.0) {
            ++removed;
            ASSERT_EQ(H0[e].re, 0.0f);
            ASSERT_EQ(H0[e].im, 0.0f);
        } else if (H0[e].re != 0 || H0[e].im != 0) {
            ++kept;
        }
    }
    EXPECT_GT(removed, 10);
    EXPECT_GT(kept, 100);
}

TEST_F(SpectrumTest, SeedMakesTwoModelsIdentical) {
    SetWind(8, 1.0);
    auto first = Make();
    std::srand(99);  // the shared rand() state is disturbed between the two
    (void)std::rand();
    auto second = Make();
    ASSERT_TRUE(first->UpdateSimulation(1.0, nullptr));
    ASSERT_TRUE(second->UpdateSimulation(1.0, nullptr));
    const size_t entries = 33 * 33;
    EXPECT_EQ(0, std::memcmp(first->GetRandomTable(), second->GetRandomTable(),
                             2 * entries * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(first->GetH0(), second->GetH0(), entries * sizeof(ComplexNumber)));

    // The samples are standard normal.
    double sum = 0, sum2 = 0;
    for (size_t n = 0; n < 2 * entries; ++n) {
        const double r = first->GetRandomTable()[n];
        ASSERT_TRUE(std::isfinite(r));
        sum += r;
        sum2 += r * r;
    }
    EXPECT_NEAR(sum / (2 * entries), 0.0, 0.06);
    EXPECT_NEAR(sum2 / (2 * entries), 1.0, 0.08);
}

// A generator whose first draws give u = v = 0 (s = 0), then ordinary values.
class ZeroFirstGenerator : public RandomNumberGenerator {
public:
    double GetRandomDouble(double, double) const override {
        return calls++ < 2 ? 0.5 : double(std::rand()) / RAND_MAX;
    }
    int GetRandomInt(int min, int) const override { return min; }
    void SetRandomSeed(unsigned int s) override {
        seed = s;
        calls = 0;
        std::srand(s);
    }
    mutable int calls = 0;
    unsigned int seed = 0;
};

TEST_F(SpectrumTest, PolarMethodRedrawsAZeroRadius) {
    ZeroFirstGenerator generator;
    env.SetRandomNumberGenerator(&generator);
    SetWind(8, 0.0);
    auto model = Make();
    EXPECT_EQ(generator.seed, 1234u);  // the fixed seed: the same sea on every machine
    for (size_t n = 0; n < 2 * 33 * 33; ++n)
        ASSERT_TRUE(std::isfinite(model->GetRandomTable()[n])) << n;
    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    for (size_t c = 0; c < 32 * 32; ++c)
        ASSERT_TRUE(std::isfinite(model->GetDisplacementBuffer()[3 * c + 2])) << c;
}

TEST_F(SpectrumTest, ExponentialTable) {
    struct Case {
        float x;
        double expected, tolerance;
    };
    const Case cases[] = {
        {0.0f, 1.0, 0.0},
        {5e-6f, std::exp(-5e-6), 1e-7},  // below the first entry: library exp
        {0.5f, std::exp(-0.5), 2e-5},
        {0.99999f, std::exp(-0.99999), 2e-5},
        {3.0f, std::exp(-3.0), 1e-7},
        {1e30f, 0.0, 0.0},
        {INFINITY, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FFTWaterModel::ExpTable(c.x), c.expected, c.tolerance) << c.x;
    EXPECT_TRUE(std::isnan(FFTWaterModel::ExpTable(NAN)));
}

// e^{-iwt} per frequency: within one float step of the exact cosine and sine of the float
// phase, over phases of every quadrant, both signs of t and phases beyond the range the
// fast reduction covers; and an entry's bits do not depend on the run it is made in.
TEST_F(SpectrumTest, PhasorsFollowTheExactPhase) {
    struct Case {
        float t;
        float omegaStep;  // omega = u · omegaStep, u < kCount
    };
    const Case cases[] = {
        {1.0f, 0.0f},                    // all phases 0
        {1.0f, 1.5707964f},              // on the quadrant boundaries
        {12.5f, 0.0371f},
        {-7.3f, 0.113f},                 // negative phases
        {3000.0f, 0.0917f},              // thousands of turns
        {60000.0f, 1.73f},               // past 2^22 radians from entry 41 on
    };
    constexpr size_t kCount = 61;  // not a multiple of any lane count
    auto ulp = [](double v) {
        const float f = std::fabs(float(v));
        return double(std::nextafter(f, INFINITY) - f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " step " << c.omegaStep);
        std::vector<float> omega(kCount);
        for (size_t u = 0; u < kCount; ++u) omega[u] = float(u) * c.omegaStep;
        std::vector<ComplexNumber> all(kCount);
        FFTWaterModel::Phasors(omega.data(), kCount, c.t, all.data());
        for (size_t u = 0; u < kCount; ++u) {
            const float wt = omega[u] * c.t;
            const double cosine = std::cos(double(wt)), sine = std::sin(double(wt));
            EXPECT_LE(std::fabs(all[u].re - cosine), ulp(cosine)) << "entry " << u << " phase " << wt;
            EXPECT_LE(std::fabs(all[u].im + sine), ulp(sine)) << "entry " << u << " phase " << wt;
            // The same entry alone, and inside a run that starts elsewhere.
            ComplexNumber one;
            FFTWaterModel::Phasors(&omega[u], 1, c.t, &one);
            EXPECT_EQ(std::memcmp(&one, &all[u], sizeof one), 0) << "entry " << u;
        }
        std::vector<ComplexNumber> part(13);
        FFTWaterModel::Phasors(omega.data() + 5, part.size(), c.t, part.data());
        EXPECT_EQ(std::memcmp(part.data(), all.data() + 5, part.size() * sizeof(ComplexNumber)), 0);
    }
    // Each phase beside one past 2^22 radians (or not finite), in every lane position: the
    // neighbour must not change its bits. A long-running program reaches such mixes, the
    // highest frequencies first, and a thread's share of them starts anywhere.
    const float beyond[] = {5000.0f, -7000.0f, INFINITY, NAN};
    for (float far : beyond) {
        for (size_t lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(testing::Message() << "neighbour " << far << " in lane " << lane);
            constexpr size_t kMixed = 4096;
            std::vector<float> omega(kMixed);
            for (size_t u = 0; u < kMixed; ++u)
                omega[u] = u % 4 == lane ? far : 0.37f + 0.01234567f * float(u);
            std::vector<ComplexNumber> all(kMixed);
            FFTWaterModel::Phasors(omega.data(), kMixed, 1000.0f, all.data());
            size_t differing = 0;
            for (size_t u = 0; u < kMixed; ++u) {
                if (u % 4 == lane) continue;
                ComplexNumber one;
                FFTWaterModel::Phasors(&omega[u], 1, 1000.0f, &one);
                differing += std::memcmp(&one, &all[u], sizeof one) != 0;
            }
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST_F(SpectrumTest, GammaFunction) {
    const double cases[] = {0.3, 1.0, 1.5, 4.0, 11.9, 12.5, 40.0, 170.5};
    for (double x : cases)
        EXPECT_NEAR(FFTWaterModel::gamma_func(x) / std::tgamma(x), 1.0, 1e-9) << x;
    // Near 0 the two-term expansion, good to O(x²).
    EXPECT_NEAR(FFTWaterModel::gamma_func(0.0005) / std::tgamma(0.0005), 1.0, 1e-6);
    EXPECT_EQ(FFTWaterModel::gamma_func(0.0), 0.0);
    EXPECT_EQ(FFTWaterModel::gamma_func(-2.0), 0.0);
    EXPECT_EQ(FFTWaterModel::gamma_func(200.0), 3.4028234663852886e38);
}

// Wind 0: the Phillips density is the precision limit everywhere (1/L² is infinite), the
// other two are 0, or the bit pattern of 0 under the square-root approximation.
TEST_F(SpectrumTest, CalmWindDensities) {
    struct Case {
        WaterModelTypes type;
        const char* approximate;
        double scale;  // H0 / random pair
    };
    const Case cases[] = {
        {PHILLIPS, "no", 0.70710677 * std::sqrt(1e-9)},
        {PIERSON_MOSKOWITZ, "no", 0.0},
        {JONSWAP, "no", 0.0},
        {PIERSON_MOSKOWITZ, "yes", 0.70710677 * 8.131516e-20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " approximate " << c.approximate);
        Configuration::Set("fft-use-sqrt-approximation", c.approximate);
        auto model = Make(c.type);
        ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
        const ComplexNumber* H0 = model->GetH0();
        const float* r = model->GetRandomTable();
        for (size_t e = 0; e < 33 * 33; ++e) {
            if (double(model->Precalc(e).period) > model->GetMaximumWavePeriod()) continue;
            ASSERT_NEAR(H0[e].re, c.scale * r[2 * e], 1e-6 * c.scale + 1e-30) << e;
            ASSERT_NEAR(H0[e].im, c.scale * r[2 * e + 1], 1e-6 * c.scale + 1e-30) << e;
        }
    }
}

// A spectrum type the model does not know is reported at each rebuild; whatever the wind,
// every density is then the precision limit and only the swells stand out.
TEST_F(SpectrumTest, UnknownSpectrumTypeLeavesOnlyTheSwells) {
    SetWind(10, 0.4);
    env.AddSwell(256.0f / 3, 2.0f, 0.0f, 0.0f, false);
    auto model = Make(WaterModelTypes(7));
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        model->NotifySwellsChanged();
        ASSERT_TRUE(model->UpdateSimulation(rebuild, nullptr));
        EXPECT_EQ(capture.Count("Unexpected water model type encountered."), size_t(rebuild));
    }
    const size_t swell = 19 * 33 + 16;
    const double scale = 0.70710677 * std::sqrt(1e-9);
    const ComplexNumber* H0 = model->GetH0();
    const float* r = model->GetRandomTable();
    EXPECT_NEAR(H0[swell].re, 2 * 0.28209478, 1e-6);
    EXPECT_EQ(H0[swell].im, 0.0f);
    for (size_t e = 0; e < 33 * 33; ++e) {
        if (e == swell) continue;
        ASSERT_NEAR(H0[e].re, scale * r[2 * e], 1e-6 * scale) << e;
        ASSERT_NEAR(H0[e].im, scale * r[2 * e + 1], 1e-6 * scale) << e;
    }
}

TEST_F(SpectrumTest, JonswapWithoutFetchIsPiersonMoskowitz) {
    SetWind(10, 0.7);
    auto pm = Make(PIERSON_MOSKOWITZ);
    auto jonswap = Make(JONSWAP);
    ASSERT_TRUE(pm->UpdateSimulation(1.0, nullptr));
    ASSERT_TRUE(jonswap->UpdateSimulation(1.0, nullptr));
    EXPECT_EQ(jonswap->GetActiveType(), PIERSON_MOSKOWITZ);
    EXPECT_EQ(0, std::memcmp(pm->GetH0(), jonswap->GetH0(), 33 * 33 * sizeof(ComplexNumber)));

    SetWind(10, 0.7, 100000);
    ASSERT_TRUE(jonswap->UpdateSimulation(2.0, nullptr));
    EXPECT_EQ(jonswap->GetActiveType(), JONSWAP);
    EXPECT_NE(0, std::memcmp(pm->GetH0(), jonswap->GetH0(), 33 * 33 * sizeof(ComplexNumber)));
}

// Energy sits on wave vectors along the heading vector (sin h, cos h) for every spectrum;
// with confused seas the directional spreading is flat.
TEST_F(SpectrumTest, EnergyLiesAlongTheHeading) {
    const WaterModelTypes types[] = {PHILLIPS, PIERSON_MOSKOWITZ, JONSWAP};
    const float heading = 0.6f;
    for (WaterModelTypes type : types) {
        for (bool confusedSea : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " confused " << confusedSea);
            SetWind(10, heading, 200000);
            env.SetConfusedSeas(confusedSea);
            auto model = Make(type);
            model->SetWaveHeading(heading);
            ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
            EXPECT_EQ(model->IsConfused(), confusedSea);
            double along = 0, against = 0;
            for (size_t e = 0; e < 33 * 33; ++e) {
                const FFTWaterModel::H0Precalc p = model->Precalc(e);
                const double d = p.kxHat * std::sin(heading) + p.kyHat * std::cos(heading);
                const ComplexNumber h = model->GetH0()[e];
                const double energy = double(h.re) * h.re + double(h.im) * h.im;
                if (d > 0.5) along += energy;
                if (d < -0.5) against += energy;
            }
            if (confusedSea) {
                EXPECT_NEAR(along / against, 1.0, 0.5);
            } else {
                EXPECT_GT(along, 2.0 * against);
            }
        }
    }
    env.SetConfusedSeas(false);
}

TEST_F(SpectrumTest, SwellPlacementAndDrops) {
    struct Case {
        float wavelength, direction;
        bool kept;
        int row, col;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    const Case cases[] = {
        {256.0f / 3, 0.0f, true, 16 + 3, 16},
        {256.0f / 4, 1.5707964f, true, 16, 16 + 4},
        {256.0f / 16, 3.1415927f, true, 0, 16},   // a half-grid wave number still fits
        {256.0f / 17, 0.0f, false, 0, 0},         // shorter than two cells
        {256.0f / 3, nan, false, 0, 0},
        {nan, 0.0f, false, 0, 0},
        {inf, 0.0f, false, 0, 0},
        {0.0f, 0.0f, false, 0, 0},
        {256.0f / 3, inf, false, 0, 0},
    };
    auto model = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wavelength " << c.wavelength << " direction "
                                        << c.direction);
        model->ClearSwells();
        model->AddSwell(1.0f, c.wavelength, c.direction, 0.0f);
        ASSERT_EQ(model->GetSwellList().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(model->GetSwellList()[0].row, c.row);
            EXPECT_EQ(model->GetSwellList()[0].col, c.col);
        }
    }
}

TEST_F(SpectrumTest, SwellOffsetAndMultiplier) {
    Configuration::Set("swell-phase-offset", "1.5707964");
    Configuration::Set("swell-height-multiplier", "2");
    env.AddSwell(256.0f / 3, 1.0f, 0.0f, 0.0f, false);
    auto model = Make();
    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    const ComplexNumber h = model->GetH0()[19 * 33 + 16];
    EXPECT_NEAR(h.re, 0.0f, 1e-6);
    EXPECT_NEAR(h.im, 2 * 0.28209478f, 1e-6);
}

TEST_F(SpectrumTest, OverrideReplacesAndFreezesTheSpectrum) {
    SetWind(8, 0.0);
    auto model = Make();
    std::vector<ZelmComplex> values(33 * 33, ZelmComplex{0, 0});
    values[19 * 33 + 16] = ZelmComplex{0.5f, 0.25f};
    EXPECT_FALSE(model->OverrideFFTInputArray(values.data(), 32 * 32));
    ASSERT_TRUE(model->OverrideFFTInputArray(values.data(), 33 * 33));
    values[19 * 33 + 16] = ZelmComplex{0.75f, 0.0f};
    ASSERT_TRUE(model->OverrideFFTInputArray(values.data(), 33 * 33));  // the second wins

    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    EXPECT_EQ(model->GetH0()[19 * 33 + 16].re, 0.75f);
    EXPECT_EQ(model->GetH0()[0].re, 0.0f);

    // While held, a change of wind does not rebuild.
    SetWind(15, 1.0);
    model->NotifySwellsChanged();
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
    EXPECT_EQ(model->GetH0()[19 * 33 + 16].re, 0.75f);
    EXPECT_EQ(model->GetH0()[0].re, 0.0f);

    // Clearing rebuilds from the wind at the next update.
    model->ClearFFTInputArray();
    ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
    EXPECT_NE(model->GetH0()[19 * 33 + 16].re, 0.75f);
}

// Whatever changes the spectrum mid-run reaches the very next update: the sea then equals
// that of a model that starts with the changed spectrum, bit for bit. Grids that pair their
// fields and grids that do not, each change on its own.
TEST_F(SpectrumTest, ChangedSpectrumReachesTheNextUpdate) {
    enum Change { kWind, kSwell, kOverride, kOverrideCleared };
    struct Case {
        const char* rows;
        Change change;
    };
    const Case cases[] = {
        {"32", kWind},  {"32", kSwell},  {"32", kOverride},  {"32", kOverrideCleared},
        {"256", kWind}, {"256", kSwell}, {"256", kOverride}, {"256", kOverrideCleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, change " << int(c.change));
        Configuration::Set("fft-grid-dimension-x", c.rows);
        Configuration::Set("fft-grid-dimension-y", "128");
        Configuration::Set("fft-enable-choppiness", "yes");
        Configuration::Set("fft-exact-normals", "yes");
        const size_t rows = size_t(std::atoi(c.rows)), entries = (rows + 1) * 129;
        std::vector<ZelmComplex> values(entries, ZelmComplex{0, 0});
        values[(rows / 2 + 3) * 129 + 64 + 5] = ZelmComplex{0.5f, 0.25f};
        values[(rows / 2 - 2) * 129 + 64 - 7] = ZelmComplex{-0.125f, 0.75f};
        env.ClearSwells();
        SetWind(9, 0.4);
        auto changed = Make();
        if (c.change == kOverrideCleared) {
            ASSERT_TRUE(changed->OverrideFFTInputArray(values.data(), unsigned(entries)));
        }
        ASSERT_TRUE(changed->UpdateSimulation(1.0, nullptr));
        // The change, made before the fresh model exists, which starts with it.
        if (c.change == kWind) SetWind(13, 1.1);
        if (c.change == kSwell) {
            env.AddSwell(256.0f / 5, 1.5f, 0.3f, 0.0f, false);
            changed->NotifySwellsChanged();
        }
        if (c.change == kOverride) {
            ASSERT_TRUE(changed->OverrideFFTInputArray(values.data(), unsigned(entries)));
        }
        if (c.change == kOverrideCleared) changed->ClearFFTInputArray();
        auto fresh = Make();
        if (c.change == kOverride) {
            ASSERT_TRUE(fresh->OverrideFFTInputArray(values.data(), unsigned(entries)));
        }
        ASSERT_TRUE(changed->UpdateSimulation(2.0, nullptr));
        ASSERT_TRUE(fresh->UpdateSimulation(2.0, nullptr));
        const size_t cells = rows * 128;
        EXPECT_EQ(0, std::memcmp(changed->GetDisplacementBuffer(), fresh->GetDisplacementBuffer(),
                                 3 * cells * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(changed->GetSlopeFoamBuffer(), fresh->GetSlopeFoamBuffer(),
                                 4 * cells * sizeof(float)));
    }
    env.ClearSwells();
}

// Of a run of calm updates only the first two compute; an override held or pending keeps
// the sea computing, so it shows.
TEST_F(SpectrumTest, CalmSeaShortcut) {
    auto model = Make(PHILLIPS);  // calm Phillips still moves (precision-limit noise)
    auto height = [&] { return model->HeightField(); };
    ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
    const auto second = height();
    ASSERT_TRUE(model->UpdateSimulation(3.0, nullptr));
    EXPECT_EQ(height(), second);
    EXPECT_EQ(model->GetLastTime(), 3.0);

    std::vector<ZelmComplex> values(33 * 33, ZelmComplex{0, 0});
    values[19 * 33 + 16] = ZelmComplex{1.0f, 0.0f};
    ASSERT_TRUE(model->OverrideFFTInputArray(values.data(), 33 * 33));
    ASSERT_TRUE(model->UpdateSimulation(4.0, nullptr));
    double peak = 0;
    for (float h : height()) peak = std::max(peak, double(std::fabs(h)));
    EXPECT_NEAR(peak, 2.0, 0.05);  // 2·|H0| after the transform
    // Held: still computing, so time keeps moving the override's wave.
    const auto held = height();
    ASSERT_TRUE(model->UpdateSimulation(5.0, nullptr));
    EXPECT_NE(height(), held);

    // Cleared: the rebuild of the calm spectrum shows, then the sea freezes again.
    model->ClearFFTInputArray();
    ASSERT_TRUE(model->UpdateSimulation(6.0, nullptr));
    peak = 0;
    for (float h : height()) peak = std::max(peak, double(std::fabs(h)));
    EXPECT_LT(peak, 0.01);
    ASSERT_TRUE(model->UpdateSimulation(7.0, nullptr));
    ASSERT_TRUE(model->UpdateSimulation(8.0, nullptr));
    const auto frozen = height();
    ASSERT_TRUE(model->UpdateSimulation(9.0, nullptr));
    EXPECT_EQ(height(), frozen);

    // One update with wind computes again.
    SetWind(5, 0.0);
    ASSERT_TRUE(model->UpdateSimulation(10.0, nullptr));
    EXPECT_NE(height(), frozen);
}

TEST_F(SpectrumTest, GridDimensionsMustBePowersOfTwo) {
    struct Case {
        const char* x;
        const char* y;
        bool ok;
    };
    const Case cases[] = {
        {"32", "16", true}, {"100", "32", false}, {"32", "0", false},
        {"-32", "32", false}, {"64", "32", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        Configuration::Set("fft-grid-dimension-x", c.x);
        Configuration::Set("fft-grid-dimension-y", c.y);
        messages.clear();
        InspectableModel model(&env, PIERSON_MOSKOWITZ, QUALITY_LOW);
        WaterModelInitializationParams params;
        EXPECT_EQ(model.Initialize(params, nullptr), c.ok);
        if (c.ok) {
            EXPECT_EQ(model.GetDimensionX(), size_t(std::atoi(c.x)));
            EXPECT_EQ(model.GetDimensionY(), size_t(std::atoi(c.y)));
            EXPECT_TRUE(model.UpdateSimulation(1.0, nullptr));
        } else {
            EXPECT_FALSE(messages.empty());
            EXPECT_FALSE(model.UpdateSimulation(1.0, nullptr));
        }
    }
}

TEST_F(SpectrumTest, SettingsAndQuality) {
    env.SetWorldUnits(2.0);
    Configuration::Set("fft-grid-dimension-x", "16");
    Configuration::Set("fft-grid-dimension-y", "16");
    InspectableModel model(&env, PHILLIPS, QUALITY_HIGH);
    EXPECT_EQ(model.GetDimensionX(), 32u);
    EXPECT_EQ(model.GetDimensionY(), 32u);
    float x, y;
    model.GetFftTextureSize(x, y);
    EXPECT_FLOAT_EQ(x, 512.0f);  // 1024 m in units of 2 m
    EXPECT_FLOAT_EQ(model.GetDepthValue(), 500.0f);
    EXPECT_STREQ(model.GetFFTName(), "No FFT found");
    Configuration::Set("detail-displacement-intensity", "0.5");
    WaterModelInitializationParams params;
    ASSERT_TRUE(model.Initialize(params, nullptr));
    EXPECT_STREQ(model.GetFFTName(), "CPU-based FFTSS library");
    // No detail octave without a GPU back end.
    float detail = -1;
    Configuration::GetFloatValue("detail-displacement-intensity", detail);
    EXPECT_EQ(detail, 0.0f);
    EXPECT_DOUBLE_EQ(model.GetMaxAmplitude(), 5.0);
    env.SetWorldUnits(1.0);
}

TEST_F(SpectrumTest, TransformCountFollowsTheSwitches) {
    struct Case {
        const char* choppy;
        const char* exact;
    };
    const Case cases[] = {{"no", "no"}, {"yes", "no"}, {"no", "yes"}, {"yes", "yes"}};
    env.AddSwell(256.0f / 3, 2.0f, 0.0f, 0.0f, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choppy " << c.choppy << " exact " << c.exact);
        Configuration::Set("fft-enable-choppiness", c.choppy);
        Configuration::Set("fft-exact-normals", c.exact);
        auto model = Make();
        ASSERT_TRUE(model->UpdateSimulation(1.0, nullptr));
        // Every combination delivers the same heights and sensible normals.
        const float* d = model->GetDisplacementBuffer();
        const float* sf = model->GetSlopeFoamBuffer();
        const double A = 2.0 / std::sqrt(3.141592653589793);
        const double k = 3 * kTwoPi / 256, omega = std::sqrt(9.81 * k * std::tanh(k * 1000));
        for (int i = 0; i < 32; ++i) {
            const double theta = k * i * 8 - omega;
            ASSERT_NEAR(d[3 * (i * 32) + 2], A * std::cos(theta), 1e-4);
            // n_y = -dh/dy / |n| with dh/dy = -A k sin(theta)
            EXPECT_NEAR(sf[4 * (i * 32) + 1], A * k * std::sin(theta), 0.02);
            if (std::string(c.choppy) == "no") {
                ASSERT_EQ(d[3 * (i * 32) + 1], 0.0f);
            }
        }
    }
}

} // namespace

namespace {

// The update evolves half the spectrum and mirrors the rest; every entry must equal the
// direct evolution of that entry.
TEST_F(SpectrumTest, EvolvedSpectrumMatchesTheDirectEvolution) {
    SetWind(11, 0.4);
    env.AddSwell(256.0f / 3, 1.0f, 0.5f, 0.2f, false);
    Configuration::Set("fft-cpu-precision", "double");  // the full spectra, in the model
    for (const char* dims : {"32", "16"}) {
        Configuration::Set("fft-grid-dimension-x", dims);
        auto model = Make();
        const float t = 12.5f;
        ASSERT_TRUE(model->UpdateSimulation(t, nullptr));
        const size_t X = model->GetDimensionX(), Y = model->GetDimensionY();
        const ComplexNumber* H = model->HeightSpectrum();
        for (size_t i = 0; i < X; ++i) {
            for (size_t j = 0; j < Y; ++j) {
                ComplexNumber h, dx, dy;
                const FFTWaterModel::WaveVector w = model->GetWaveVector(i, j);
                model->ComputeHT(int(j), int(i), t, w.kxHat, w.kyHat, h, dx, dy);
                const size_t v = i * Y + j;
                ASSERT_EQ(H[v].re, h.re) << i << "," << j;
                ASSERT_EQ(H[v].im, h.im) << i << "," << j;
                ASSERT_EQ(model->DisplacementSpectrumX()[v].re, dx.re) << i << "," << j;
                ASSERT_EQ(model->DisplacementSpectrumX()[v].im, dx.im) << i << "," << j;
                ASSERT_EQ(model->DisplacementSpectrumY()[v].re, dy.re) << i << "," << j;
                ASSERT_EQ(model->DisplacementSpectrumY()[v].im, dy.im) << i << "," << j;
                // Slope spectrum: i·kx·h.
                ASSERT_EQ(model->SlopeSpectrumX()[v].re, -w.kx * h.im) << i << "," << j;
                ASSERT_EQ(model->SlopeSpectrumX()[v].im, w.kx * h.re) << i << "," << j;
            }
        }
    }
}

} // namespace

namespace {

// Without spectral slopes the normals and the foam term come from central differences on
// the periodic grid, spans stretched by the displacement.
TEST_F(SpectrumTest, DifferenceNormalsAndFoam) {
    Configuration::Set("fft-exact-normals", "no");
    Configuration::Set("fft-choppiness", "1.5");  // steep enough to fold somewhere
    for (const char* dims : {"32", "8"}) {
        Configuration::Set("fft-grid-dimension-y", dims);
        SetWind(20, 0.3);
        auto model = Make(PHILLIPS);
        ASSERT_TRUE(model->UpdateSimulation(4.0, nullptr));
        const size_t X = model->GetDimensionX(), Y = model->GetDimensionY();
        const std::vector<float> h = model->HeightField();
        const std::vector<float> Dx = model->DisplacementFieldX();
        const std::vector<float> Dy = model->DisplacementFieldY();
        const float* sf = model->GetSlopeFoamBuffer();
        const float lambda = 1.5f, hx = 2.0f * 256 / float(Y), hy = 2.0f * 256 / float(X);
        int folded = 0;
        for (size_t m = 0; m < X; ++m) {
            for (size_t c = 0; c < Y; ++c) {
                const size_t L = m * Y + (c + Y - 1) % Y, R = m * Y + (c + 1) % Y;
                const size_t U = ((m + X - 1) % X) * Y + c, D = ((m + 1) % X) * Y + c;
                const float xSpan = hx + Dx[R] - Dx[L], ySpan = hy + Dy[D] - Dy[U];
                const float sx = (h[R] - h[L]) / xSpan, sy = (h[D] - h[U]) / ySpan;
                const double n = std::sqrt(double(sx) * sx + double(sy) * sy + 1.0);
                // The foam term against the same differences in double precision. Where a
                // span nearly collapses the float result carries a relative error of about
                // 1e-5 whatever the order of its operations; mistaking any difference, sign
                // or neighbour is off by far more.
                const double xs = double(hx) + Dx[R] - Dx[L], ys = double(hy) + Dy[D] - Dy[U];
                const double J = (1 + lambda * ((double(Dx[R]) - Dx[L]) / xs)) *
                                     (1 + lambda * ((double(Dy[D]) - Dy[U]) / ys)) -
                                 double(lambda) * lambda * ((double(Dx[D]) - Dx[U]) / ys) *
                                     ((double(Dy[R]) - Dy[L]) / xs);
                const size_t v = m * Y + c;
                ASSERT_FLOAT_EQ(sf[4 * v], float(-sx / n)) << m << "," << c;
                ASSERT_FLOAT_EQ(sf[4 * v + 1], float(-sy / n)) << m << "," << c;
                ASSERT_FLOAT_EQ(sf[4 * v + 2], float(1 / n)) << m << "," << c;
                ASSERT_NEAR(sf[4 * v + 3], 1 - J, 2e-5 * std::max(1.0, std::fabs(1 - J)))
                    << m << "," << c;
                if (1 - J > 1) ++folded;
            }
        }
        EXPECT_GT(folded, 0);
    }
}

} // namespace

namespace {

TEST_F(SpectrumTest, RepeatedInitializeStartsAfresh) {
    SetWind(9, 0.5);
    auto model = Make();
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
    const std::vector<float> first(model->GetDisplacementBuffer(),
                                   model->GetDisplacementBuffer() + 3 * 32 * 32);
    WaterModelInitializationParams params;
    ASSERT_TRUE(model->Initialize(params, nullptr));
    ASSERT_TRUE(model->UpdateSimulation(2.0, nullptr));
    EXPECT_EQ(first, std::vector<float>(model->GetDisplacementBuffer(),
                                        model->GetDisplacementBuffer() + 3 * 32 * 32));
}

} // namespace
