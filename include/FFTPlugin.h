#pragma once
// What an accelerated FFT plug-in implements. A plug-in is a shared library in the
// resources folder's "linux/x64/" directory ("libZelmarIPP.so", "libZelmarOpenCL.so",
// "libZelmarCUDA.so") exporting one C entry point that returns a new interface object.
// The library owns that object: it calls Release(), then deletes it through its virtual
// destructor, then closes the plug-in. Slot order of each interface is fixed; add nothing
// in between.

#include <cstddef>
#include <vector>

#include "Conventions.h"
#include "Vector3.h"

namespace Zelmar {

class Allocator;
class ResourceLoader;

/// One single-precision complex spectrum value.
struct ComplexNumber {
    float re;  ///< Real part.
    float im;  ///< Imaginary part.
};

/// Settings handed by address to the end-to-end (OpenCL, CUDA) plug-ins' Setup. Lengths
/// in world units; the layout is part of the plug-in interface and must not change.
struct FFTPluginSettings {
    float gridSizeX;        ///< tile extent along the row, world units
    float gridSizeY;        ///< tile extent across rows, world units
    float worldUnits;       ///< metres per world unit
    bool setupFlag;         ///< the flag argument of the back end's Setup
    bool enableSpray;       ///< compute spray points
    bool enableMultiGPU;    ///< CUDA only
    bool enableForceDevice; ///< CUDA only
    int forceDeviceId;      ///< CUDA only
    float sprayThreshold;   ///< steepness above which a cell throws spray
    float gravity;          ///< metres per second squared, not scaled
    int rendererKind;       ///< 0 OpenGL, 1 Direct3D 9, 2 Direct3D 11, 3 simulation only
    void* deviceD3D9;       ///< application device, renderer kind 1 only
    void* deviceD3D11;      ///< application device, renderer kind 2 only
    bool enableSync;        ///< CUDA only
    bool hasContext;        ///< CUDA only: a non-null context was passed to Setup
};

static_assert(offsetof(FFTPluginSettings, gridSizeX) == 0, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, gridSizeY) == 4, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, worldUnits) == 8, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, setupFlag) == 12, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, enableSpray) == 13, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, enableMultiGPU) == 14, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, enableForceDevice) == 15, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, forceDeviceId) == 16, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, sprayThreshold) == 20, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, gravity) == 24, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, rendererKind) == 28, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, deviceD3D9) == 32, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, deviceD3D11) == 40, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, enableSync) == 48, "plug-in settings layout");
static_assert(offsetof(FFTPluginSettings, hasContext) == 49, "plug-in settings layout");

/// CPU-side plug-in: transforms conjugate-symmetric spectra (rows of rowLength/2 + 1
/// values) into real fields of rowCount × rowLength floats.
class IFFTIPP {
public:
    virtual ~IFFTIPP() {}
    /// Frees everything the plug-in allocated; called once before deletion.
    virtual void Release() = 0;
    /// Prepares transforms of rowLength × rowCount points, `count` spectra per call.
    virtual bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                       ResourceLoader* loader) = 0;
    /// Unscaled inverse transforms (sign +1) of `count` spectra; each output value is
    /// negated where row + column is odd, which puts the spectrum's origin at the centre.
    virtual bool InverseTransform2D(ComplexNumber** in, float** out, unsigned int count) = 0;
};

/// End-to-end OpenCL plug-in: evolves the time-zero spectrum, transforms it and writes
/// the displacement and slope-foam textures itself.
class IFFTOpenCL {
public:
    virtual ~IFFTOpenCL() {}
    /// Frees everything the plug-in allocated; called once before deletion.
    virtual void Release() = 0;
    /// Prepares rowLength × rowCount grids with `count` fields; `settings` stays valid until
    /// the next Setup or Release. False when the plug-in cannot serve.
    virtual bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                       ResourceLoader* loader, FFTPluginSettings* settings) = 0;
    /// Evolves the time-zero spectrum h0 ((rowCount + 1) × (rowLength + 1) values) to
    /// `time` (seconds) and transforms it; `spectrumChanged` says h0 differs from the last
    /// call. Depth in world units; looping period in seconds, 0 for none.
    virtual bool TransformEndToEnd(ComplexNumber* h0, float time, float timeStep,
                                   float choppiness, float depth, float loopingPeriod,
                                   bool spectrumChanged) = 0;
    /// Writes the last transform's results into the output textures (GL thread).
    virtual void UploadTextures() = 0;
    /// OpenGL texture names that receive the output.
    virtual bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) = 0;
    /// Height at texture coordinates (x, y) in [0, 1) of the last transform.
    virtual float GetHeight(float x, float y, bool interpolate) = 0;
    /// Horizontal displacement (world units) at (x, y), as GetHeight.
    virtual void GetChoppinessDisplacement(float x, float y, float& dx, float& dy,
                                           bool interpolate) = 0;
    /// Replaces `sprays` by the tile-local spray points of the last transform; `flag` is
    /// the environment's accelerated-spray flag.
    virtual void GetSprays(std::vector<Vector3>& sprays, bool flag) = 0;
    /// Whether transforms also compute spray points.
    virtual void EnableSpray(bool enable) = 0;
};

/// End-to-end CUDA plug-in; as IFFTOpenCL with the texture calls in the other order.
class IFFTCUDA {
public:
    virtual ~IFFTCUDA() {}
    /// Frees everything the plug-in allocated; called once before deletion.
    virtual void Release() = 0;
    /// As IFFTOpenCL::Setup.
    virtual bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                       ResourceLoader* loader, FFTPluginSettings* settings) = 0;
    /// As IFFTOpenCL::TransformEndToEnd.
    virtual bool TransformEndToEnd(ComplexNumber* h0, float time, float timeStep,
                                   float choppiness, float depth, float loopingPeriod,
                                   bool spectrumChanged) = 0;
    /// As IFFTOpenCL::SetOutputTextures.
    virtual bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) = 0;
    /// As IFFTOpenCL::UploadTextures.
    virtual void UploadTextures() = 0;
    /// As IFFTOpenCL::GetHeight.
    virtual float GetHeight(float x, float y, bool interpolate) = 0;
    /// As IFFTOpenCL::GetChoppinessDisplacement.
    virtual void GetChoppinessDisplacement(float x, float y, float& dx, float& dy,
                                           bool interpolate) = 0;
    /// As IFFTOpenCL::GetSprays.
    virtual void GetSprays(std::vector<Vector3>& sprays, bool flag) = 0;
    /// As IFFTOpenCL::EnableSpray.
    virtual void EnableSpray(bool enable) = 0;
};

} // namespace Zelmar

// Entry points, looked up by these exact names. Each factory gets the library's
// allocator for the plug-in's raw buffers and returns a new object, or null.
extern "C" {
typedef Zelmar::IFFTIPP* (*GetIFFTIPPFunc)(Zelmar::Allocator* allocator);        // "GetIFFTIPP"
typedef Zelmar::IFFTOpenCL* (*GetIFFTOpenCLFunc)(Zelmar::Allocator* allocator);  // "GetIFFTOpenCL"
typedef Zelmar::IFFTCUDA* (*GetIFFTCUDAFunc)(Zelmar::Allocator* allocator);      // "GetIFFTCUDA"
typedef bool (*IsCompatibleOpenCLFunc)(Zelmar::Renderer renderer);               // "IsCompatibleOpenCL"
typedef bool (*IsCompatibleCUDAFunc)();                                          // "IsCompatible"
// Optional: the slope (height per world unit along x and y) of the last transform at
// texture coordinates (u, v), from the plug-in's own normals. Without it the library
// differences the plug-in's heights one cell apart.
typedef void (*GetSlopeOpenCLFunc)(Zelmar::IFFTOpenCL* ocean, float u, float v, float* sx,
                                   float* sy, bool interpolate);                 // "GetSlopeOpenCL"
}
