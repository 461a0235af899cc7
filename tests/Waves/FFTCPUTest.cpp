#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Support/TestSupport.h"
#include "Waves/FFTCPU.h"

using namespace Zelmar;

namespace {

class FFTCPUTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::Clear();
        Configuration::Set("fft-cpu-planning", "estimate");
        // Today's full complex transforms; the single-precision ones are tested below.
        Configuration::Set("fft-cpu-precision", "double");
    }
    void TearDown() override { Configuration::Clear(); }
    bool Logged(const std::string& m) const { return capture.Logged(m); }

    ZelmarTest::MessageCapture capture;
    std::vector<std::string>& messages = capture.Messages();
};

// Reference: unscaled sign +1 DFT of a rows × cols grid, real part, times (-1)^(r+c).
std::vector<double> NaiveInverse(const std::vector<ComplexNumber>& spectrum, unsigned cols,
                                 unsigned rows) {
    std::vector<double> out(size_t(cols) * rows);
    const double twoPi = 6.283185307179586;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            std::complex<double> sum = 0;
            for (unsigned k = 0; k < rows; ++k)
                for (unsigned l = 0; l < cols; ++l) {
                    const ComplexNumber& v = spectrum[size_t(k) * cols + l];
                    const double phase = twoPi * (double(k) * r / rows + double(l) * c / cols);
                    sum += std::complex<double>(v.re, v.im) *
                           std::complex<double>(std::cos(phase), std::sin(phase));
                }
            out[size_t(r) * cols + c] = ((r + c) & 1) ? -sum.real() : sum.real();
        }
    return out;
}

} // namespace

TEST_F(FFTCPUTest, MatchesNaiveDFTOnRandomGrids) {
    struct Grid { unsigned cols, rows; };
    const Grid grids[] = {{4, 4}, {8, 2}, {2, 16}, {16, 8}, {1, 4}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + "x" + std::to_string(g.rows));
        const size_t n = size_t(g.cols) * g.rows;
        std::vector<ComplexNumber> a(n), b(n);
        for (auto& v : a) v = {dist(rng), dist(rng)};
        for (auto& v : b) v = {dist(rng), dist(rng)};
        std::vector<float> fa(n, 99), fb(n, 99);
        ComplexNumber* in[] = {a.data(), b.data()};
        float* out[] = {fa.data(), fb.data()};

        FFTCPU fft;
        ASSERT_TRUE(fft.Setup(g.cols, g.rows, 2, nullptr, false, nullptr));
        ASSERT_TRUE(fft.InverseTransform2D(in, out, 2));
        const auto ra = NaiveInverse(a, g.cols, g.rows);
        const auto rb = NaiveInverse(b, g.cols, g.rows);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(fa[i], ra[i], 1e-4) << i;
            EXPECT_NEAR(fb[i], rb[i], 1e-4) << i;
        }
    }
}

// A delta at the centre is the constant 1; one column right of it is cos(2πc/X), which
// pins both the sign of the exponent and which axis is the row.
TEST_F(FFTCPUTest, DeltaSpectra) {
    const unsigned X = 16, Y = 8;
    struct Case { unsigned row, col; };
    const Case cases[] = {{Y / 2, X / 2}, {Y / 2, X / 2 + 1}, {Y / 2 + 1, X / 2}};
    FFTCPU fft;
    ASSERT_TRUE(fft.Setup(X, Y, 1, nullptr, false, nullptr));
    for (const Case& k : cases) {
        std::vector<ComplexNumber> spectrum(X * Y, ComplexNumber{0, 0});
        spectrum[k.row * X + k.col] = {1, 0};
        std::vector<float> field(X * Y, 99);
        ComplexNumber* in[] = {spectrum.data()};
        float* out[] = {field.data()};
        ASSERT_TRUE(fft.InverseTransform2D(in, out, 1));
        const double twoPi = 6.283185307179586;
        for (unsigned r = 0; r < Y; ++r)
            for (unsigned c = 0; c < X; ++c) {
                const double expected =
                    std::cos(twoPi * (double(k.col - X / 2) * c / X + double(k.row - Y / 2) * r / Y));
                ASSERT_NEAR(field[r * X + c], expected, 1e-6)
                    << "bin " << k.row << "," << k.col << " at " << r << "," << c;
            }
    }
}

TEST_F(FFTCPUTest, ZeroCountChangesNothing) {
    FFTCPU fft;
    ASSERT_TRUE(fft.Setup(4, 4, 1, nullptr, false, nullptr));
    std::vector<ComplexNumber> spectrum(16, ComplexNumber{1, 1});
    std::vector<float> field(16, 5);
    ComplexNumber* in[] = {spectrum.data()};
    float* out[] = {field.data()};
    EXPECT_TRUE(fft.InverseTransform2D(in, out, 0));
    for (float f : field) EXPECT_EQ(f, 5);
}

TEST_F(FFTCPUTest, RejectsUnsupportedGrids) {
    struct Dims { unsigned x, y; };
    const Dims bad[] = {{0, 4}, {4, 0}, {6, 4}, {4, 12}, {0x80000000u, 0x80000000u}};
    for (const Dims& d : bad) {
        messages.clear();
        FFTCPU fft;
        EXPECT_FALSE(fft.Setup(d.x, d.y, 1, nullptr, false, nullptr)) << d.x << "x" << d.y;
        EXPECT_EQ(messages.size(), 1u);
        std::vector<ComplexNumber> spectrum(4);
        std::vector<float> field(4);
        ComplexNumber* in[] = {spectrum.data()};
        float* out[] = {field.data()};
        EXPECT_FALSE(fft.InverseTransform2D(in, out, 1));
    }
}

TEST_F(FFTCPUTest, SecondBackEndOfSameSizePlansNothing) {
    FFTCPU first;
    ASSERT_TRUE(first.Setup(32, 64, 1, nullptr, false, nullptr));
    const unsigned made = FFTCPU::PlansCreated();
    FFTCPU second;
    ASSERT_TRUE(second.Setup(32, 64, 3, nullptr, false, nullptr));
    EXPECT_EQ(FFTCPU::PlansCreated(), made);
    FFTCPU other;
    ASSERT_TRUE(other.Setup(64, 32, 1, nullptr, false, nullptr));
    EXPECT_EQ(FFTCPU::PlansCreated(), made + 1);
}

TEST_F(FFTCPUTest, NameAndKind) {
    FFTCPU fft;
    EXPECT_STREQ(fft.GetName(), "CPU-based FFTSS library");
    EXPECT_FALSE(fft.ExploitsConjugate());
    EXPECT_FALSE(fft.TransformsEndToEnd());
    std::vector<Vector3> sprays(2);
    fft.GetSprays(sprays);
    EXPECT_EQ(sprays.size(), 2u);
}

// Buffers come from the library allocator, return to it, and transforms allocate nothing.
TEST_F(FFTCPUTest, BuffersGoThroughTheLibraryAllocator) {
    ZelmarTest::CountingAllocator counting;
    {
        FFTCPU fft;
        ASSERT_TRUE(fft.Setup(16, 16, 3, nullptr, false, nullptr));
        EXPECT_GE(counting.allocations, 2);
        const int afterSetup = counting.allocations;
        std::vector<ComplexNumber> spectrum(256, ComplexNumber{0.5f, -0.25f});
        std::vector<float> f0(256), f1(256), f2(256);
        ComplexNumber* in[] = {spectrum.data(), spectrum.data(), spectrum.data()};
        float* out[] = {f0.data(), f1.data(), f2.data()};
        ASSERT_TRUE(fft.InverseTransform2D(in, out, 3));
        ASSERT_TRUE(fft.InverseTransform2D(in, out, 3));
        EXPECT_EQ(counting.allocations, afterSetup);
    }
    EXPECT_EQ(counting.Outstanding(), 0);
}

// Either transform buffer missing: Setup says which, fails, and keeps nothing; the back end
// then refuses to transform.
TEST_F(FFTCPUTest, MissingBufferFailsSetup) {
    struct Case {
        int granted;  // buffers handed out before the refusal
        const char* message;
    };
    const Case cases[] = {
        {0, "Unable to allocate memory for FFTCPU input buffer."},
        {1, "Unable to allocate memory for FFTCPU output buffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        ZelmarTest::CountingAllocator counting;
        counting.refuseFrom = 16 * 16 * 16;  // one buffer of 16 × 16 double complex values
        counting.grantLarge = c.granted;
        FFTCPU fft;
        EXPECT_FALSE(fft.Setup(16, 16, 1, nullptr, false, nullptr));
        EXPECT_EQ(counting.refused, 1);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(counting.Outstanding(), 0);
        std::vector<ComplexNumber> spectrum(256);
        std::vector<float> field(256);
        ComplexNumber* in[] = {spectrum.data()};
        float* out[] = {field.data()};
        EXPECT_FALSE(fft.InverseTransform2D(in, out, 1));
    }
}
