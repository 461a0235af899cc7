#pragma once
// Small value types shared by the ocean and its water model.

#include "Conventions.h"

namespace Zelmar {

/// Resolution level of an ocean: 0 lowest. Quality 1 doubles and quality 2 quadruples the
/// surface grid; quality 2 also doubles the FFT grid.
enum OceanQuality {
    QUALITY_LOW = 0,
    QUALITY_MEDIUM = 1,
    QUALITY_HIGH = 2
};

/// One complex spectrum amplitude of an application-supplied wave spectrum
/// (Ocean::OverrideFFTInputArray): real part, then imaginary part.
struct ZelmComplex {
    float real = 0;  ///< Real part.
    float imag = 0;  ///< Imaginary part.
};

} // namespace Zelmar
