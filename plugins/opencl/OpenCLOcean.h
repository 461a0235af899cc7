#pragma once
// The end-to-end FFT back end on OpenCL: the time-zero spectrum is evolved on the device,
// transformed by clFFT and turned into displacement, normals and foam there; the fields
// come back to host memory once per transform, for height queries, spray and the two GL
// textures. TransformEndToEnd may run on any thread; the GL calls happen only in
// UploadTextures and SetOutputTextures, on the thread of the textures' context.

#include <mutex>

#include "FFTPlugin.h"
#include "MemAlloc.h"
#include "OpenCLRuntime.h"
#include "TextureOutputGL.h"

namespace ZelmarOpenCL {

/// A float buffer from the library's allocator.
class HostBuffer {
public:
    explicit HostBuffer(Zelmar::Allocator* a) : allocator(a) {}
    ~HostBuffer() { Reset(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    /// `count` zeroed floats; false when the allocator has none.
    bool Allocate(size_t count);
    void Reset();
    float* Get() const { return data; }

private:
    Zelmar::Allocator* allocator;
    float* data = nullptr;
};

class OpenCLOcean : public Zelmar::IFFTOpenCL {
public:
    explicit OpenCLOcean(Zelmar::Allocator* allocator);
    ~OpenCLOcean() override;

    void Release() override;
    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               Zelmar::ResourceLoader* loader, Zelmar::FFTPluginSettings* settings) override;
    bool TransformEndToEnd(Zelmar::ComplexNumber* h0, float time, float timeStep,
                           float choppiness, float depth, float loopingPeriod,
                           bool spectrumChanged) override;
    void UploadTextures() override;
    bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam) override;
    float GetHeight(float x, float y, bool interpolate) override;
    void GetChoppinessDisplacement(float x, float y, float& dx, float& dy,
                                   bool interpolate) override;
    void GetSprays(std::vector<Zelmar::Vector3>& sprays, bool flag) override;
    void EnableSpray(bool enable) override;
    /// Slope (height per world unit) at (u, v) from the last transform's normals, sampled
    /// as the heights are.
    void GetSlope(float u, float v, float& sx, float& sy, bool interpolate) const;

private:
    struct Cell {
        int x0, x1, y0, y1;
        float fx, fy;
    };
    bool CreateDeviceObjects();
    /// Kernels for these fields, made when they change; call with the device mutex held.
    bool UseKernels(bool chop, bool slopes);
    bool UploadWaveVectors();
    bool UploadFrequencies(float depth, float loopingPeriod);
    bool RunKernels(float time, float choppiness);
    Cell Locate(float u, float v, bool interpolate) const;
    float Sample(const float* buffer, int stride, int component, const Cell& cell) const;

    Zelmar::Allocator* allocator;
    OpenCLRuntime* runtime = nullptr;
    const Plan* plan = nullptr;
    size_t nx = 0, ny = 0;  // rows, row length
    unsigned int fieldCount = 0;
    int batch = 0;  // complex transforms, two real fields each
    float lx = 0, ly = 0, gravity = 0;
    bool sprayEnabled = false;
    float sprayThreshold = 0;
    bool haveSpectrum = false;
    float lastDepth = -1, lastLoopingPeriod = -1;

    cl_mem h0Buffer = nullptr, omegaBuffer = nullptr, termsBuffer = nullptr;
    cl_mem packedBuffer = nullptr, displacementBuffer = nullptr, slopeFoamBuffer = nullptr;
    cl_kernel evolveKernel = nullptr, fieldsKernel = nullptr;
    int kernelVariant = -1;  // 2·chop + slopes of the kernels, -1 for none

    // The last transform's fields, read by queries and uploads.
    HostBuffer displacement, slopeFoam;
    HostBuffer scratch;  // frequencies on their way to the device
    std::mutex hostMutex;  // a transform writing the fields against an upload reading them
    bool texturesStale = false;
    cl_ulong fieldsEnd = 0;  // device time stamp of the last field kernel's end
    TextureOutputGL textures;
};

} // namespace ZelmarOpenCL
