// Entry points of "libZelmarOpenCL", looked up by name by the library.

#include "OpenCLOcean.h"

extern "C" {

/// A new OpenCL ocean back end; its raw buffers come from `allocator`. Null without one.
__attribute__((visibility("default"))) Zelmar::IFFTOpenCL* GetIFFTOpenCL(Zelmar::Allocator* allocator) {
    if (!allocator) return nullptr;
    return new ZelmarOpenCL::OpenCLOcean(allocator);
}

/// True when an OpenCL device exists and the renderer's textures can be written: the
/// OpenGL renderers and simulation only.
__attribute__((visibility("default"))) bool IsCompatibleOpenCL(Zelmar::Renderer renderer) {
    if (!Zelmar::IsOpenGLRenderer(renderer) && renderer != Zelmar::SIMULATION_ONLY) return false;
    return ZelmarOpenCL::OpenCLRuntime::DeviceAvailable();
}

/// Slope of `ocean`'s last transform at (u, v) from its normals; the library's optional
/// entry for height-query normals.
__attribute__((visibility("default"))) void GetSlopeOpenCL(Zelmar::IFFTOpenCL* ocean, float u,
                                                           float v, float* sx, float* sy,
                                                           bool interpolate) {
    static_cast<ZelmarOpenCL::OpenCLOcean*>(ocean)->GetSlope(u, v, *sx, *sy, interpolate);
}

/// References held on the plug-in's OpenCL context (every buffer and kernel of a live
/// ocean holds one), -1 before any set-up; for leak checks.
__attribute__((visibility("default"))) int ZelmarOpenCLContextReferences() {
    ZelmarOpenCL::OpenCLRuntime* runtime = ZelmarOpenCL::OpenCLRuntime::Existing();
    if (!runtime) return -1;
    cl_uint count = 0;
    if (clGetContextInfo(runtime->Context(), CL_CONTEXT_REFERENCE_COUNT, sizeof count, &count,
                         nullptr) != CL_SUCCESS)
        return -1;
    return int(count);
}

/// Why the plug-in's last failing call failed; diagnostics for tests and tools.
__attribute__((visibility("default"))) const char* ZelmarOpenCLLastError() {
    return ZelmarOpenCL::GetLastError();
}

/// Device seconds per stage of every transform since the last call (upload, evolve,
/// transform, fields, read-back) and the number of transforms; for the benchmarks. Zeros
/// before the first ocean is set up.
__attribute__((visibility("default"))) void ZelmarOpenCLTakeStageTimes(double seconds[5],
                                                                       unsigned long* transforms) {
    ZelmarOpenCL::StageTimes t;
    if (ZelmarOpenCL::OpenCLRuntime* runtime = ZelmarOpenCL::OpenCLRuntime::Existing())
        t = runtime->TakeTimes();
    seconds[0] = t.upload;
    seconds[1] = t.evolve;
    seconds[2] = t.transform;
    seconds[3] = t.fields;
    seconds[4] = t.readBack;
    *transforms = t.transforms;
}

} // extern "C"
