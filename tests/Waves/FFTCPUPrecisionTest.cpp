// The CPU back end's two precisions and its threads: single-precision half spectra give
// the sea of the double-precision full transforms, and any thread count gives the same
// bits as one thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "WaterModelFixture.h"
#include "Waves/FFTCPU.h"

using namespace Zelmar;

namespace {

class PrecisionTest : public testing_support::WaterModelFixture {
protected:
    struct Frame {
        std::vector<float> displacement, slopeFoam;
    };

    // Three updates of a fresh model with the given settings; the last frame's buffers.
    Frame Run(const char* precision, const char* threads,
              const std::vector<ZelmComplex>* override = nullptr) {
        Configuration::Set("fft-cpu-precision", precision);
        Configuration::Set("fft-cpu-threads", threads);
        auto model = Make();
        Frame f;
        if (!model) return f;
        if (override) {
            EXPECT_TRUE(model->OverrideFFTInputArray(override->data(), unsigned(override->size())));
        }
        for (double t : {1.0, 1.5, 7.25}) EXPECT_TRUE(model->UpdateSimulation(t, nullptr));
        const size_t cells = model->GetDimensionX() * model->GetDimensionY();
        f.displacement.assign(model->GetDisplacementBuffer(), model->GetDisplacementBuffer() + 3 * cells);
        f.slopeFoam.assign(model->GetSlopeFoamBuffer(), model->GetSlopeFoamBuffer() + 4 * cells);
        return f;
    }
};

// Random amplitudes over the whole time-zero table, the Nyquist row and column included:
// there the table holds two entries for one grid point, which the half-spectrum path must
// combine as the full transform does.
std::vector<ZelmComplex> RandomTable(size_t x, size_t y, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 0.05f);
    std::vector<ZelmComplex> v((x + 1) * (y + 1));
    for (ZelmComplex& c : v) c = ZelmComplex{normal(rng), normal(rng)};
    return v;
}

TEST_F(PrecisionTest, SingleAndDoublePrecisionGiveTheSameSea) {
    struct Case {
        const char* what;
        const char* dimX;
        const char* dimY;
        const char* size;
        const char* exactNormals;
        bool randomTable;
        const char* foam = "yes";
    };
    const Case cases[] = {
        {"Beaufort 8, delivered grid", "128", "128", "1024", "yes", false},
        {"Beaufort 8, difference normals and foam", "128", "128", "1024", "no", false},
        {"Beaufort 8, exact normals without foam", "64", "128", "1024", "yes", false, "no"},
        {"random table, 16 x 8", "16", "8", "64", "yes", true},
        {"random table, 8 x 32, difference normals", "8", "32", "64", "no", true},
        {"random table, 2 x 2", "2", "2", "64", "yes", true},
        {"Beaufort 8, a grid too large to pair fields", "256", "128", "1024", "yes", false},
        // Rows and columns too short for the wide loops, which their tails must cover.
        {"random table, 1 x 8192", "1", "8192", "64", "yes", true},
        {"random table, 8192 x 1, difference normals", "8192", "1", "64", "no", true},
        {"random table, 64 x 1", "64", "1", "64", "yes", true},
        {"random table, 1 x 1", "1", "1", "64", "yes", true},
        {"random table, 4 x 4", "4", "4", "64", "yes", true},
        {"random table, 128 x 256", "128", "256", "64", "yes", true},
    };
    env.SimulateSeaState(8, 0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration::Set("fft-grid-dimension-x", c.dimX);
        Configuration::Set("fft-grid-dimension-y", c.dimY);
        Configuration::Set("fft-grid-size-x", c.size);
        Configuration::Set("fft-grid-size-y", c.size);
        Configuration::Set("fft-exact-normals", c.exactNormals);
        Configuration::Set("do-foam", c.foam);
        Configuration::Set("fft-choppiness", "1.0");
        const std::vector<ZelmComplex> table =
            RandomTable(size_t(std::stoi(c.dimX)), size_t(std::stoi(c.dimY)), 5);
        const std::vector<ZelmComplex>* override = c.randomTable ? &table : nullptr;
        const Frame full = Run("double", "1", override);
        const Frame half = Run("single", "1", override);
        ASSERT_EQ(full.displacement.size(), half.displacement.size());
        ASSERT_FALSE(full.displacement.empty());

        double peak = 0, worstHeight = 0, worstShift = 0, worstNormal = 0, worstFoam = 0;
        for (size_t v = 0; v < full.displacement.size() / 3; ++v) {
            peak = std::max(peak, double(std::fabs(full.displacement[3 * v + 2])));
            worstHeight = std::max(worstHeight, double(std::fabs(full.displacement[3 * v + 2] -
                                                                 half.displacement[3 * v + 2])));
            for (size_t k = 0; k < 2; ++k)
                worstShift = std::max(worstShift, double(std::fabs(full.displacement[3 * v + k] -
                                                                   half.displacement[3 * v + k])));
            for (size_t k = 0; k < 3; ++k)
                worstNormal = std::max(worstNormal, double(std::fabs(full.slopeFoam[4 * v + k] -
                                                                     half.slopeFoam[4 * v + k])));
            // Where a crest nearly folds, the foam term divides by a vanishing span.
            const double foam = full.slopeFoam[4 * v + 3];
            worstFoam = std::max(worstFoam, std::fabs(foam - half.slopeFoam[4 * v + 3]) /
                                                (1 + foam * foam));
        }
        EXPECT_GT(peak, 0.05);  // a sea, not a flat surface
        EXPECT_LT(worstHeight, 1e-4) << "peak " << peak;  // 0.1 mm
        EXPECT_LT(worstShift, 1e-4);
        EXPECT_LT(worstNormal, 1e-4);
        EXPECT_LT(worstFoam, 1e-3);
    }
}

// Each worker writes rows of its own; the result may not depend on how many there are.
TEST_F(PrecisionTest, ThreadsGiveTheSameBitsAsOneThread) {
    struct Case {
        const char* precision;
        const char* exactNormals;
        const char* threads;
        const char* foam = "yes";
        const char* dimX = "64";  // grids above 64 x 64 do not pair fields
        const char* dimY = "32";
    };
    const Case cases[] = {{"single", "yes", "4"},        {"single", "no", "3"},
                          {"single", "yes", "3", "no"},  {"double", "yes", "4"},
                          {"double", "no", "2"},         {"single", "yes", "4", "yes", "256", "128"},
                          {"single", "no", "3", "yes", "128", "256"},
                          // Unpaired with exact normals the x slope is made from the height
                          // after its column pass: with its source whole on a worker beside
                          // a shared transform (3), and with every transform shared (6).
                          {"single", "yes", "3", "no", "128", "256"},
                          {"single", "yes", "6", "yes", "256", "128"},
                          // Unpaired, the fields' rows are transformed two at a time: the
                          // height's and x slope's and another two whole, the odd field's
                          // shared strip by strip.
                          {"single", "yes", "2", "yes", "256", "128"},
                          // Skinny and tiny grids, more threads than rows or pieces.
                          {"single", "yes", "4", "yes", "1", "8192"},
                          {"single", "no", "3", "yes", "8192", "1"},
                          {"single", "yes", "5", "yes", "2", "4096"},
                          {"single", "yes", "7", "yes", "4", "2"},
                          {"single", "yes", "16", "yes", "16", "16"}};
    SetWind(14, 0.8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.precision) + " exact " + c.exactNormals + " threads " +
                     c.threads + " foam " + c.foam + " grid " + c.dimX + " x " + c.dimY);
        Configuration::Set("fft-grid-dimension-x", c.dimX);
        Configuration::Set("fft-grid-dimension-y", c.dimY);
        Configuration::Set("fft-exact-normals", c.exactNormals);
        Configuration::Set("do-foam", c.foam);
        const Frame one = Run(c.precision, "1");
        const Frame many = Run(c.precision, c.threads);
        ASSERT_FALSE(one.displacement.empty());
        EXPECT_TRUE(one.displacement == many.displacement);
        EXPECT_TRUE(one.slopeFoam == many.slopeFoam);
    }
}

TEST_F(PrecisionTest, ThreadSettingOutsideItsRangeIsReported) {
    struct Case {
        const char* value;
        unsigned threads;
        const char* message;
    };
    const Case cases[] = {
        {"0", 1, "fft-cpu-threads 0 is outside 1 to 64; using 1."},
        {"500", 64, "fft-cpu-threads 500 is outside 1 to 64; using 64."},
        {"3", 3, nullptr},
    };
    for (const Case& c : cases) {
        messages.clear();
        Configuration::Set("fft-cpu-threads", c.value);
        FFTCPU fft;
        ASSERT_TRUE(fft.Setup(8, 8, 1, nullptr, false, nullptr));
        EXPECT_EQ(fft.GetThreadCount(), c.threads) << c.value;
        if (c.message) {
            EXPECT_TRUE(Logged(c.message)) << c.value;
        } else {
            EXPECT_TRUE(messages.empty()) << c.value;
        }
    }
}

// Reference: the real field of a conjugate-symmetric spectrum in transform order (wave
// number m at index m mod n), unscaled sign +1, no sign alternation.
std::vector<double> NaiveReal(const std::vector<std::complex<double>>& full, unsigned cols,
                              unsigned rows) {
    std::vector<double> out(size_t(cols) * rows);
    const double twoPi = 6.283185307179586;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            std::complex<double> sum = 0;
            for (unsigned k = 0; k < rows; ++k)
                for (unsigned l = 0; l < cols; ++l) {
                    const double phase = twoPi * (double(k) * r / rows + double(l) * c / cols);
                    sum += full[size_t(k) * cols + l] * std::polar(1.0, phase);
                }
            out[size_t(r) * cols + c] = sum.real();
        }
    return out;
}

// Half spectra handed over, or written into the back end's own buffers: the same fields.
// The larger grids are transformed in several strips of columns, the last one short, and
// of rows, on one thread and shared among threads.
TEST_F(PrecisionTest, SingleTransformsOfHalfSpectraMatchTheDFT) {
    Configuration::Set("fft-cpu-precision", "single");
    struct Grid { unsigned cols, rows; const char* threads; };
    const Grid grids[] = {{4, 4, "1"},   {8, 2, "1"},   {2, 16, "1"}, {16, 8, "1"},
                          {64, 16, "1"}, {64, 16, "3"}, {32, 4, "4"}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + "x" + std::to_string(g.rows) + ", threads " +
                     g.threads);
        Configuration::Set("fft-cpu-threads", g.threads);
        const size_t n = size_t(g.cols) * g.rows, width = g.cols / 2 + 1;
        std::vector<std::complex<double>> raw(n), full(n);
        for (auto& v : raw) v = {dist(rng), dist(rng)};
        for (unsigned k = 0; k < g.rows; ++k)
            for (unsigned l = 0; l < g.cols; ++l) {
                const size_t mirror = size_t((g.rows - k) % g.rows) * g.cols + (g.cols - l) % g.cols;
                full[size_t(k) * g.cols + l] = 0.5 * (raw[size_t(k) * g.cols + l] + std::conj(raw[mirror]));
            }
        std::vector<ComplexNumber> half(g.rows * width);
        for (unsigned k = 0; k < g.rows; ++k)
            for (unsigned l = 0; l < width; ++l) {
                const std::complex<double> v = full[size_t(k) * g.cols + l];
                half[k * width + l] = ComplexNumber{float(v.real()), float(v.imag())};
            }
        const std::vector<double> expected = NaiveReal(full, g.cols, g.rows);

        FFTCPU fft;
        ASSERT_TRUE(fft.Setup(g.cols, g.rows, 2, nullptr, false, nullptr));
        ASSERT_TRUE(fft.ExploitsConjugate());
        ASSERT_NE(fft.GetSpectrumBuffer(1), nullptr);
        EXPECT_EQ(fft.GetSpectrumBuffer(2), nullptr);
        // Slot 0 from the caller's arrays, slot 1 in place.
        std::vector<float> field(n, 99);
        std::memcpy(fft.GetSpectrumBuffer(1), half.data(), half.size() * sizeof(ComplexNumber));
        ComplexNumber* in[] = {half.data(), fft.GetSpectrumBuffer(1)};
        float* out[] = {field.data(), fft.GetFieldBuffer(1)};
        ASSERT_TRUE(fft.InverseTransform2D(in, out, 2));
        const size_t pitch = fft.GetFieldPitch();
        EXPECT_EQ(pitch, 2 * width);
        // Float rounding grows with the number of terms summed.
        const double tolerance = 1e-5 * std::sqrt(double(n));
        for (unsigned r = 0; r < g.rows; ++r)
            for (unsigned c = 0; c < g.cols; ++c) {
                const double e = expected[size_t(r) * g.cols + c];
                EXPECT_NEAR(field[size_t(r) * g.cols + c], e, tolerance) << r << "," << c;
                EXPECT_NEAR(fft.GetFieldBuffer(1)[r * pitch + c], e, tolerance) << r << "," << c;
            }
    }
}

// Paired fields: one complex transform makes two fields. From the caller's half spectra
// (packed by the back end, any values, so the columns that are their own mirror hold
// non-symmetric entries) they give the fields unpaired transforms give; from the pair's own
// full buffer, x + iy of two conjugate-symmetric spectra, the two fields of the DFT.
TEST_F(PrecisionTest, PairedFieldsMatchUnpairedTransformsAndTheDFT) {
    Configuration::Set("fft-cpu-precision", "single");
    struct Grid { unsigned cols, rows, count; const char* threads; };
    const Grid grids[] = {{2, 2, 3, "1"},  {8, 4, 3, "1"},  {16, 8, 5, "1"},
                          {64, 16, 5, "3"}, {32, 4, 3, "4"}, {4, 32, 5, "2"}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + "x" + std::to_string(g.rows) + ", " +
                     std::to_string(g.count) + " fields, threads " + g.threads);
        Configuration::Set("fft-cpu-threads", g.threads);
        const size_t n = size_t(g.cols) * g.rows, width = g.cols / 2 + 1;
        std::vector<std::vector<ComplexNumber>> halves(g.count, std::vector<ComplexNumber>(g.rows * width));
        for (auto& half : halves)
            for (ComplexNumber& v : half) v = ComplexNumber{dist(rng), dist(rng)};
        std::vector<std::vector<float>> unpaired(g.count, std::vector<float>(n)), paired = unpaired;
        std::vector<ComplexNumber*> in;
        std::vector<float*> out, pairedOut;
        for (unsigned t = 0; t < g.count; ++t) {
            in.push_back(halves[t].data());
            out.push_back(unpaired[t].data());
            pairedOut.push_back(paired[t].data());
        }

        FFTCPU plain;
        ASSERT_TRUE(plain.Setup(g.cols, g.rows, g.count, nullptr, false, nullptr));
        EXPECT_FALSE(plain.FieldsPaired());
        ASSERT_TRUE(plain.InverseTransform2D(in.data(), out.data(), g.count));
        FFTCPU fft;
        fft.PairFields(true);
        ASSERT_TRUE(fft.Setup(g.cols, g.rows, g.count, nullptr, false, nullptr));
        ASSERT_TRUE(fft.FieldsPaired());
        EXPECT_EQ(fft.GetSpectrumBuffer(2), nullptr);
        EXPECT_EQ(fft.GetFieldBuffer(2), fft.GetFieldBuffer(1) + 1);
        ASSERT_TRUE(fft.InverseTransform2D(in.data(), pairedOut.data(), g.count));
        const double tolerance = 1e-5 * std::sqrt(double(n));
        for (unsigned t = 0; t < g.count; ++t)
            for (size_t v = 0; v < n; ++v)
                ASSERT_NEAR(paired[t][v], unpaired[t][v], tolerance) << "field " << t << " at " << v;

        // The first pair's own buffer: two conjugate-symmetric spectra A and B as A + iB.
        std::vector<std::complex<double>> a(n), b(n);
        for (auto* s : {&a, &b}) {
            std::vector<std::complex<double>> raw(n);
            for (auto& v : raw) v = {dist(rng), dist(rng)};
            for (unsigned k = 0; k < g.rows; ++k)
                for (unsigned l = 0; l < g.cols; ++l) {
                    const size_t mirror = size_t((g.rows - k) % g.rows) * g.cols + (g.cols - l) % g.cols;
                    (*s)[size_t(k) * g.cols + l] = 0.5 * (raw[size_t(k) * g.cols + l] + std::conj(raw[mirror]));
                }
        }
        ComplexNumber* full = fft.GetSpectrumBuffer(1);
        for (size_t v = 0; v < n; ++v) {
            const std::complex<double> z = a[v] + std::complex<double>(0, 1) * b[v];
            full[v] = ComplexNumber{float(z.real()), float(z.imag())};
        }
        in[1] = full;
        in[2] = nullptr;  // not read: the pair's buffer holds both
        out[1] = fft.GetFieldBuffer(1);
        out[2] = fft.GetFieldBuffer(2);
        ASSERT_TRUE(fft.InverseTransform2D(in.data(), out.data(), g.count));
        const std::vector<double> fieldA = NaiveReal(a, g.cols, g.rows), fieldB = NaiveReal(b, g.cols, g.rows);
        for (unsigned r = 0; r < g.rows; ++r)
            for (unsigned c = 0; c < g.cols; ++c) {
                const size_t v = size_t(r) * g.cols + c, at = 2 * v;
                EXPECT_NEAR(out[1][at], fieldA[v], tolerance) << r << "," << c;
                EXPECT_NEAR(out[2][at], fieldB[v], tolerance) << r << "," << c;
            }
    }
}

} // namespace

namespace {

// What the strip passes saw: how often each column was filled and each row handed on,
// and whether a handed row or one of its halo was not yet transformed.
struct StripRecord {
    FFTCPU* fft = nullptr;
    unsigned cols = 0, rows = 0, count = 0;
    size_t halo = 0;
    std::vector<std::atomic<int>> filled, done;
    std::atomic<int> early{0};
};

void FillDC(void* context, size_t first, size_t count) {
    StripRecord& s = *static_cast<StripRecord*>(context);
    const size_t width = s.cols / 2 + 1;
    for (unsigned t = 0; t < s.count; ++t) {
        ComplexNumber* half = s.fft->GetSpectrumBuffer(t);
        for (size_t r = 0; r < s.rows; ++r)
            for (size_t c = first; c < first + count; ++c)
                half[r * width + c] = ComplexNumber{r == 0 && c == 0 ? 1.0f : 0.0f, 0.0f};
    }
    for (size_t c = first; c < first + count; ++c) s.filled[c].fetch_add(1);
}

// The transform of a lone DC term is 1 everywhere; rows not yet transformed still hold
// the spectrum, zeros beyond row 0.
void CheckRows(void* context, size_t first, size_t last) {
    StripRecord& s = *static_cast<StripRecord*>(context);
    const size_t pitch = s.fft->GetFieldPitch();
    for (size_t m = first; m < last; ++m) {
        s.done[m].fetch_add(1);
        for (size_t d = 0; d <= 2 * s.halo; ++d) {
            const size_t row = (m + s.rows + d - s.halo) % s.rows;
            for (unsigned t = 0; t < s.count; ++t)
                for (size_t c = 0; c < s.cols; ++c)
                    if (s.fft->GetFieldBuffer(t)[row * pitch + c] != 1.0f) s.early.fetch_add(1);
        }
    }
}

} // namespace

// Every column is filled once and every row handed on once, only when it and its halo
// are transformed: on one thread (the pass follows the strips) and on several.
TEST_F(PrecisionTest, StripPassesSeeEachColumnAndRowOnce) {
    Configuration::Set("fft-cpu-precision", "single");
    struct Grid { unsigned cols, rows; const char* threads; size_t halo; };
    const Grid grids[] = {{64, 32, "1", 1}, {64, 32, "1", 0}, {64, 32, "3", 1},
                          {32, 8, "1", 1},  {16, 2, "1", 1},  {32, 16, "4", 0}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.cols) + "x" + std::to_string(g.rows) + ", threads " +
                     g.threads + ", halo " + std::to_string(g.halo));
        Configuration::Set("fft-cpu-threads", g.threads);
        FFTCPU fft;
        ASSERT_TRUE(fft.Setup(g.cols, g.rows, 3, nullptr, false, nullptr));
        StripRecord s;
        s.fft = &fft;
        s.cols = g.cols;
        s.rows = g.rows;
        s.count = 3;
        s.halo = g.halo;
        s.filled = std::vector<std::atomic<int>>(g.cols / 2 + 1);
        s.done = std::vector<std::atomic<int>>(g.rows);
        const FFT::StripPasses passes{&FillDC, &CheckRows, &s, g.halo};
        ASSERT_TRUE(fft.TransformInStrips(3, passes));
        for (size_t c = 0; c < s.filled.size(); ++c) EXPECT_EQ(s.filled[c].load(), 1) << c;
        for (size_t m = 0; m < s.done.size(); ++m) EXPECT_EQ(s.done[m].load(), 1) << m;
        EXPECT_EQ(s.early.load(), 0);
    }
}
