#pragma once
// The always-available back end: double-precision complex transforms on FFTW.

#include "Core/RawBuffer.h"
#include "FFT.h"

namespace Zelmar {

class FFTCPU : public FFT {
public:
    FFTCPU() = default;
    ~FFTCPU() override;

    /// Allocates the two transform buffers and fetches the plan. The planning mode is the
    /// setting "fft-cpu-planning" (estimate or measure); a plan is made once per size and
    /// mode for the whole process and shared by every CPU back end.
    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    /// Unscaled sign +1 transforms of full rowCount × rowLength spectra; keeps the real
    /// part, negated where row + column is odd. No allocation and no planning.
    bool InverseTransform2D(ComplexNumber** spectra, float** fields,
                            unsigned int count) override;
    bool ExploitsConjugate() override { return false; }
    const char* GetName() override { return "CPU-based FFTSS library"; }
    void GetSprays(std::vector<Vector3>&) override {}

    static bool IsCompatible() { return true; }

    /// Number of plans made (not found in the process-wide cache) so far; for tests.
    static unsigned int PlansCreated();

private:
    // Aligned views into the buffers; FFTW's fftw_complex is double[2].
    double (*input)[2] = nullptr;
    double (*output)[2] = nullptr;
    RawBuffer<unsigned char> inputBuffer;
    RawBuffer<unsigned char> outputBuffer;
    void* plan = nullptr; // owned by the process-wide cache
};

} // namespace Zelmar
