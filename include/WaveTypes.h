#pragma once
// The spectrum and quality an ocean is created with, and the complex amplitude of a
// spectrum supplied by the application.

namespace Zelmar {

/// Wave spectrum of an ocean. Any other value gives a flat sea (swells still show).
enum WaterModelTypes {
    PHILLIPS = 0,
    PIERSON_MOSKOWITZ = 1,
    JONSWAP = 2
};

/// Simulation and mesh quality, 0 lowest. The highest quality doubles the FFT grid.
enum OceanQuality {
    QUALITY_LOW = 0,
    QUALITY_MEDIUM = 1,
    QUALITY_HIGH = 2
};

/// One complex amplitude of a time-zero spectrum handed to Ocean::OverrideFFTInputArray:
/// real part, then imaginary part, in world units of height.
struct ZelmComplex {
    float re;
    float im;
};

} // namespace Zelmar
