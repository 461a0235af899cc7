// The CPU back end's InverseTransform2D against the bare execution of a measured FFTW
// plan of the same size (the floor), for 1, 3 and 5 transforms per call; then the two
// planning modes of "fft-cpu-planning": what an estimated plan costs per execution against
// a measured one, and what making each plan costs.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "BenchSupport.h"
#include "Core/Configuration.h"
#include "Waves/FFTCPU.h"

using namespace Zelmar;

namespace {

std::vector<ComplexNumber> RandomSpectrum(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1, 1);
    std::vector<ComplexNumber> s(n);
    for (auto& v : s) v = {dist(rng), dist(rng)};
    return s;
}

void BM_FFTCPU(benchmark::State& state) {
    const unsigned n = unsigned(state.range(0));
    const unsigned count = unsigned(state.range(1));
    Configuration::Set("fft-cpu-planning", "measure");
    FFTCPU fft;
    if (!fft.Setup(n, n, count, nullptr, false, nullptr)) {
        state.SkipWithError("Setup failed");
        return;
    }
    std::vector<std::vector<ComplexNumber>> spectra;
    std::vector<std::vector<float>> fields;
    std::vector<ComplexNumber*> in;
    std::vector<float*> out;
    for (unsigned t = 0; t < count; ++t) {
        spectra.push_back(RandomSpectrum(size_t(n) * n, 17 + t));
        fields.emplace_back(size_t(n) * n);
    }
    for (unsigned t = 0; t < count; ++t) {
        in.push_back(spectra[t].data());
        out.push_back(fields[t].data());
    }
    for (auto _ : state) {
        fft.InverseTransform2D(in.data(), out.data(), count);
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
}

// Runs count executions of one plan made with `flags` on data already in double precision,
// with nothing converted before or after.
void RunBarePlan(benchmark::State& state, unsigned flags) {
    const int n = int(state.range(0));
    const unsigned count = unsigned(state.range(1));
    const size_t size = size_t(n) * n;
    fftw_complex* in = fftw_alloc_complex(size);
    fftw_complex* out = fftw_alloc_complex(size);
    // FFTW hands an estimate request the measured plan it remembers; forget it to see what
    // estimating alone picks.
    if (flags & FFTW_ESTIMATE) fftw_forget_wisdom();
    fftw_plan plan = fftw_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, flags);
    const auto spectrum = RandomSpectrum(size, 17);
    for (size_t i = 0; i < size; ++i) {
        in[i][0] = spectrum[i].re;
        in[i][1] = spectrum[i].im;
    }
    for (auto _ : state) {
        for (unsigned t = 0; t < count; ++t) fftw_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// The floor of the back end: a measured plan.
void BM_BareFFTW(benchmark::State& state) { RunBarePlan(state, FFTW_MEASURE); }
void BM_BareFFTWEstimate(benchmark::State& state) { RunBarePlan(state, FFTW_ESTIMATE); }

// Making one plan from scratch (no remembered wisdom) in the given mode.
void RunPlanning(benchmark::State& state, unsigned flags) {
    const int n = int(state.range(0));
    const size_t size = size_t(n) * n;
    fftw_complex* in = fftw_alloc_complex(size);
    fftw_complex* out = fftw_alloc_complex(size);
    for (auto _ : state) {
        fftw_forget_wisdom();
        fftw_plan plan = fftw_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, flags);
        benchmark::DoNotOptimize(plan);
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);
}

void BM_PlanMeasure(benchmark::State& state) { RunPlanning(state, FFTW_MEASURE); }
void BM_PlanEstimate(benchmark::State& state) { RunPlanning(state, FFTW_ESTIMATE); }

void Args(benchmark::internal::Benchmark* b) {
    for (int n : {128, 256, 512})
        for (int count : {1, 3, 5}) b->Args({n, count});
    b->Unit(benchmark::kMicrosecond);
}

void PlanArgs(benchmark::internal::Benchmark* b) {
    for (int n : {128, 256, 512}) b->Args({n});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_BareFFTW)->Apply(Args);
BENCHMARK(BM_FFTCPU)->Apply(Args);
BENCHMARK(BM_BareFFTWEstimate)->Apply(Args);
BENCHMARK(BM_PlanMeasure)->Apply(PlanArgs);
BENCHMARK(BM_PlanEstimate)->Apply(PlanArgs);

// Prints the usual table, then each back-end figure as a multiple of its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        PrintRatios("size/count", "FFTCPU (us)", "BM_FFTCPU", "bare FFTW (us)", "BM_BareFFTW");
        PrintRatios("size/count", "estimated (us)", "BM_BareFFTWEstimate", "measured (us)",
                    "BM_BareFFTW");
        PrintRatios("size", "plan measure(ms)", "BM_PlanMeasure", "plan estimate", "BM_PlanEstimate");
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
