// Stand-in for the IPP plug-in, built only for the tests: conjugate-symmetric inverse
// transforms on FFTW's complex-to-real plans. Variants (compile definitions) fail Setup,
// return no interface, or export no factory at all. Every call is reported to an
// observer the test installs, so the library's calling order can be checked.

#include <fftw3.h>

#include <cstddef>

#include "FFTPlugin.h"
#include "MemAlloc.h"

namespace {

void (*gObserver)(const char*) = nullptr;

void Notify(const char* event) {
    if (gObserver) gObserver(event);
}

class TestIPP : public Zelmar::IFFTIPP {
public:
    explicit TestIPP(Zelmar::Allocator* a) : allocator(a) { Notify("create"); }
    ~TestIPP() override {
        Notify("destroy");
        Release();
    }

    void Release() override {
        if (plan) fftw_destroy_plan(plan);
        plan = nullptr;
        if (input) allocator->dealloc(input);
        if (output) allocator->dealloc(output);
        input = nullptr;
        output = nullptr;
        if (!released) Notify("release");
        released = true;
    }

    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               Zelmar::ResourceLoader* loader) override {
        Notify(loader ? "setup" : "setup without loader");
#ifdef ZELMAR_TEST_PLUGIN_SETUP_FAILS
        (void)rowLength;
        (void)rowCount;
        (void)count;
        return false;
#else
        (void)count;
        x = rowLength;
        y = rowCount;
        half = x / 2 + 1;
        input = static_cast<fftw_complex*>(allocator->alloc(sizeof(fftw_complex) * y * half));
        output = static_cast<double*>(allocator->alloc(sizeof(double) * y * x));
        if (!input || !output) return false;
        plan = fftw_plan_dft_c2r_2d(int(y), int(x), input, output, FFTW_ESTIMATE);
        return plan != nullptr;
#endif
    }

    bool InverseTransform2D(Zelmar::ComplexNumber** in, float** out, unsigned int count) override {
        Notify("transform");
        if (!plan) return false;
        for (unsigned int t = 0; t < count; ++t) {
            for (size_t i = 0; i < y * half; ++i) {
                input[i][0] = in[t][i].re;
                input[i][1] = in[t][i].im;
            }
            fftw_execute(plan);
            for (size_t r = 0; r < y; ++r)
                for (size_t c = 0; c < x; ++c) {
                    const double v = output[r * x + c];
                    out[t][r * x + c] = float(((r + c) & 1) ? -v : v);
                }
        }
        return true;
    }

private:
    Zelmar::Allocator* allocator;
    size_t x = 0, y = 0, half = 0;
    fftw_complex* input = nullptr;
    double* output = nullptr;
    fftw_plan plan = nullptr;
    bool released = false;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void ZelmarTestPluginSetObserver(void (*observer)(const char*)) {
    gObserver = observer;
}

#ifndef ZELMAR_TEST_PLUGIN_NO_ENTRY
__attribute__((visibility("default"))) Zelmar::IFFTIPP* GetIFFTIPP(Zelmar::Allocator* allocator) {
#ifdef ZELMAR_TEST_PLUGIN_NULL_FACTORY
    (void)allocator;
    return nullptr;
#else
    return new TestIPP(allocator);
#endif
}
#endif

} // extern "C"
