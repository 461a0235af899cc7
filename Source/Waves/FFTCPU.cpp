#include "FFTCPU.h"

#include <fftw3.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "Core/Configuration.h"
#include "Utils.h"

namespace Zelmar {

namespace {

// Every buffer handed to a shared plan has this alignment, so fftw_execute_dft may run
// any cached plan on any back end's buffers.
constexpr size_t kBufferAlignment = 64;

bool AllocateAligned(RawBuffer<unsigned char>& buffer, size_t bytes, double (*&view)[2]) {
    view = nullptr;
    if (bytes > static_cast<size_t>(-1) - kBufferAlignment) return false;
    if (!buffer.Allocate(bytes + kBufferAlignment)) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(buffer.Get());
    p = (p + kBufferAlignment - 1) & ~static_cast<uintptr_t>(kBufferAlignment - 1);
    view = reinterpret_cast<double (*)[2]>(p);
    return true;
}

// FFTW's planner is not thread-safe, and measuring takes a good fraction of a second, so
// plans are made once per (size, mode) under one lock and kept until the process ends.
class PlanCache {
public:
    ~PlanCache() {
        for (auto& entry : plans) fftw_destroy_plan(entry.second);
    }

    fftw_plan Get(unsigned int rowLength, unsigned int rowCount, unsigned flags) {
        std::lock_guard<std::mutex> lock(mutex);
        // A measured plan is at least as good as an estimated one.
        auto measured = plans.find(Key(rowLength, rowCount, FFTW_MEASURE));
        if (measured != plans.end()) return measured->second;
        auto found = plans.find(Key(rowLength, rowCount, flags));
        if (found != plans.end()) return found->second;

        // Measuring scribbles over its arrays, so plan on scratch buffers of the same
        // alignment as the back ends'.
        const size_t bytes = size_t(rowLength) * rowCount * sizeof(fftw_complex);
        RawBuffer<unsigned char> inScratch, outScratch;
        double (*in)[2] = nullptr;
        double (*out)[2] = nullptr;
        if (!AllocateAligned(inScratch, bytes, in) || !AllocateAligned(outScratch, bytes, out))
            return nullptr;
        // Row-major rowCount × rowLength: the row length is FFTW's last (fastest) axis.
        fftw_plan plan = fftw_plan_dft_2d(int(rowCount), int(rowLength), in, out,
                                          FFTW_BACKWARD, flags);
        if (!plan) return nullptr;
        plans[Key(rowLength, rowCount, flags)] = plan;
        ++created;
        return plan;
    }

    unsigned int Created() {
        std::lock_guard<std::mutex> lock(mutex);
        return created;
    }

private:
    using PlanKey = std::tuple<unsigned int, unsigned int, unsigned>;
    static PlanKey Key(unsigned int x, unsigned int y, unsigned flags) {
        return PlanKey(x, y, flags);
    }

    std::mutex mutex;
    std::map<PlanKey, fftw_plan> plans;
    unsigned int created = 0;
};

PlanCache& Plans() {
    static PlanCache cache;
    return cache;
}

unsigned ReadPlanningFlags() {
    const char* mode = "measure";
    Configuration::GetStringValue("fft-cpu-planning", mode);
    if (mode && strcmp(mode, "estimate") == 0) return FFTW_ESTIMATE;
    if (mode && strcmp(mode, "measure") == 0) return FFTW_MEASURE;
    char msg[256];
    snprintf(msg, sizeof msg, "Unknown fft-cpu-planning value \"%.100s\"; using measure.",
             mode ? mode : "");
    Utils::DebugMsg(msg);
    return FFTW_MEASURE;
}

// The two passes around each transform are plain memory traffic; done two or four
// values at a time they cost a fraction of the transform.

// ComplexNumber (two floats) into fftw_complex (two doubles); `dst` is 16-byte aligned.
void Widen(const float* src, double* dst, size_t count) {
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(src + i);
        _mm_store_pd(dst + i, _mm_cvtps_pd(v));
        _mm_store_pd(dst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
#endif
    for (; i < count; ++i) dst[i] = src[i];
}

// Real parts of one output row, negated at odd columns (and all flipped for odd rows).
void StoreRealRow(const double (*row)[2], float* out, size_t length, bool oddRow) {
    const double s = oddRow ? -1.0 : 1.0;
    size_t c = 0;
#ifdef __SSE2__
    const __m128d sign = _mm_set_pd(-s, s);
    for (; c + 4 <= length; c += 4) {
        const __m128d a = _mm_unpacklo_pd(_mm_load_pd(row[c]), _mm_load_pd(row[c + 1]));
        const __m128d b = _mm_unpacklo_pd(_mm_load_pd(row[c + 2]), _mm_load_pd(row[c + 3]));
        const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(a, sign));
        const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(b, sign));
        _mm_storeu_ps(out + c, _mm_movelh_ps(lo, hi));
    }
#endif
    for (; c < length; ++c) out[c] = float(((c & 1) ? -s : s) * row[c][0]);
}

} // namespace

unsigned int FFTCPU::PlansCreated() { return Plans().Created(); }

FFTCPU::~FFTCPU() {
    // The plan stays in the process-wide cache for the next back end of this size.
    plan = nullptr;
}

bool FFTCPU::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                   const Environment* env, bool, void*) {
    StoreSetup(rowLength, rowCount, count, env);
    plan = nullptr;
    input = output = nullptr;
    inputBuffer.Reset();
    outputBuffer.Reset();

    if (!CheckDimensions(rowLength, rowCount, "FFTCPU::Setup")) return false;

    const size_t bytes = size_t(rowLength) * rowCount * sizeof(fftw_complex);
    if (!AllocateAligned(inputBuffer, bytes, input)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU input buffer.");
        return false;
    }
    if (!AllocateAligned(outputBuffer, bytes, output)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU output buffer.");
        inputBuffer.Reset();
        input = nullptr;
        return false;
    }

    plan = Plans().Get(rowLength, rowCount, ReadPlanningFlags());
    if (!plan) {
        Utils::DebugMsg("Unable to create FFTSS plan in FFTCPU::Setup.");
        return false;
    }
    return true;
}

bool FFTCPU::InverseTransform2D(ComplexNumber** spectra, float** fields, unsigned int count) {
    if (count == 0) return true;
    if (!plan) {
        Utils::DebugMsg("FFTCPU::InverseTransform2D called without a successful Setup.");
        return false;
    }
    if (!spectra || !fields) {
        Utils::DebugMsg("Null array passed to FFTCPU::InverseTransform2D.");
        return false;
    }
    const size_t rowLength = firstDimension;
    const size_t rowCount = secondDimension;
    const size_t n = rowLength * rowCount;
    for (unsigned int t = 0; t < count; ++t) {
        if (!spectra[t] || !fields[t]) {
            Utils::DebugMsg("Null array passed to FFTCPU::InverseTransform2D.");
            return false;
        }
    }

    for (unsigned int t = 0; t < count; ++t) {
        Widen(&spectra[t]->re, &input[0][0], 2 * n);
        fftw_execute_dft(static_cast<fftw_plan>(plan), input, output);
        // (-1)^(r+c) moves the spectrum's origin from index 0 to the grid centre.
        for (size_t r = 0; r < rowCount; ++r)
            StoreRealRow(output + r * rowLength, fields[t] + r * rowLength, rowLength,
                         (r & 1) != 0);
    }
    return true;
}

} // namespace Zelmar
