// The CPU back end's InverseTransform2D against the bare execution of a measured FFTW
// plan of the same size (the floor), for 1, 3 and 5 transforms per call.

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

// The floor: count executions of one measured plan on data already in double precision,
// with nothing converted before or after.
void BM_BareFFTW(benchmark::State& state) {
    const int n = int(state.range(0));
    const unsigned count = unsigned(state.range(1));
    const size_t size = size_t(n) * n;
    fftw_complex* in = fftw_alloc_complex(size);
    fftw_complex* out = fftw_alloc_complex(size);
    fftw_plan plan = fftw_plan_dft_2d(n, n, in, out, FFTW_BACKWARD, FFTW_MEASURE);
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

void Args(benchmark::internal::Benchmark* b) {
    for (int n : {128, 256, 512})
        for (int count : {1, 3, 5}) b->Args({n, count});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BareFFTW)->Apply(Args);
BENCHMARK(BM_FFTCPU)->Apply(Args);

// Prints the usual table, then each back-end figure as a multiple of its floor.
class RatioReporter : public ZelmarBench::FloorReporter {
    void PrintFloors() override {
        PrintRatios("size/count", "FFTCPU (us)", "BM_FFTCPU", "bare FFTW (us)", "BM_BareFFTW");
    }
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return ZelmarBench::RunBenchmarks(argc, argv, reporter);
}
