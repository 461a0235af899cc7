#include "FFTCPU.h"

#include <fftw3.h>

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

// Out-of-place and overwritable input: the input is rewritten before every transform.
constexpr unsigned kCommonFlags = FFTW_DESTROY_INPUT;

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
                                          FFTW_BACKWARD, flags | kCommonFlags);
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

} // namespace

unsigned int FFTCPU::PlansCreated() { return Plans().Created(); }

FFTCPU::~FFTCPU() {
    // The plan stays in the process-wide cache for the next back end of this size.
    plan = nullptr;
}

bool FFTCPU::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                   const Environment* env, bool, void*) {
    firstDimension = rowLength;
    secondDimension = rowCount;
    transformCount = count;
    if (!environment) environment = env;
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
        // Widen: ComplexNumber is two floats, fftw_complex two doubles.
        const float* src = &spectra[t]->re;
        double* dst = &input[0][0];
        for (size_t i = 0; i < 2 * n; ++i) dst[i] = src[i];

        fftw_execute_dft(static_cast<fftw_plan>(plan), input, output);

        // (-1)^(r+c) moves the spectrum's origin from index 0 to the grid centre.
        float* field = fields[t];
        for (size_t r = 0; r < rowCount; ++r) {
            const double (*row)[2] = output + r * rowLength;
            float* out = field + r * rowLength;
            const double s = (r & 1) ? -1.0 : 1.0;
            size_t c = 0;
            for (; c + 1 < rowLength; c += 2) {
                out[c] = float(s * row[c][0]);
                out[c + 1] = float(-s * row[c + 1][0]);
            }
            if (c < rowLength) out[c] = float(s * row[c][0]);
        }
    }
    return true;
}

} // namespace Zelmar
