#pragma once
// Single-precision complex value of the wave spectra handed to the FFT back ends.

namespace Zelmar {

struct ComplexNumber {
    float re;
    float im;
};

} // namespace Zelmar
