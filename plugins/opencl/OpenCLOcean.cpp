#include "OpenCLOcean.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZelmarOpenCL {

namespace {

const float kTwoPi = 6.2831855f;

bool IsPowerOfTwo(unsigned int n) { return n != 0 && (n & (n - 1)) == 0; }

void ReleaseBuffer(cl_mem& m) {
    if (m) clReleaseMemObject(m);
    m = nullptr;
}

void ReleaseKernel(cl_kernel& k) {
    if (k) clReleaseKernel(k);
    k = nullptr;
}

// Device time of a finished command, in seconds; 0 when profiling has nothing.
double Seconds(cl_event event) {
    if (!event) return 0;
    cl_ulong start = 0, end = 0;
    clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
    clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
    clReleaseEvent(event);
    return end > start ? double(end - start) * 1e-9 : 0.0;
}

cl_ulong Stamp(cl_event event, cl_profiling_info which) {
    cl_ulong t = 0;
    if (event) clGetEventProfilingInfo(event, which, sizeof t, &t, nullptr);
    return t;
}

double Between(cl_ulong from, cl_ulong to) { return to > from ? double(to - from) * 1e-9 : 0.0; }

// Kernel arguments in order; false at the first that does not take.
template <class... Args>
bool SetArgs(cl_kernel kernel, const Args&... args) {
    cl_uint index = 0;
    bool ok = true;
    ((ok = ok && clSetKernelArg(kernel, index++, sizeof(Args), &args) == CL_SUCCESS), ...);
    return Check(ok ? CL_SUCCESS : CL_INVALID_ARG_VALUE, "clSetKernelArg");
}

} // namespace

bool HostBuffer::Allocate(size_t count) {
    Reset();
    data = static_cast<float*>(allocator->alloc(count * sizeof(float)));
    if (data) std::memset(data, 0, count * sizeof(float));
    return data != nullptr;
}

void HostBuffer::Reset() {
    if (data) allocator->dealloc(data);
    data = nullptr;
}

OpenCLOcean::OpenCLOcean(Zelmar::Allocator* a)
    : allocator(a), displacement(a), slopeFoam(a), scratch(a) {}

OpenCLOcean::~OpenCLOcean() { Release(); }

void OpenCLOcean::Release() {
    // Nothing of ours may still be queued when its objects go, or the runtime keeps them
    // (and their hold on the context) alive until its worker gets round to the commands.
    if (runtime && (packedBuffer || h0Buffer)) clFinish(runtime->Queue());
    ReleaseKernel(evolveKernel);
    ReleaseKernel(fieldsKernel);
    kernelVariant = -1;
    ReleaseBuffer(h0Buffer);
    ReleaseBuffer(omegaBuffer);
    ReleaseBuffer(termsBuffer);
    ReleaseBuffer(packedBuffer);
    ReleaseBuffer(displacementBuffer);
    ReleaseBuffer(slopeFoamBuffer);
    displacement.Reset();
    slopeFoam.Reset();
    scratch.Reset();
    textures.Clear();
    plan = nullptr;
    nx = ny = 0;
    haveSpectrum = false;
}

bool OpenCLOcean::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                        Zelmar::ResourceLoader*, Zelmar::FFTPluginSettings* settings) {
    Release();
    if (!settings) {
        SetLastError("Setup without settings");
        return false;
    }
    // Only OpenGL textures (or none) can receive the output.
    if (settings->rendererKind != 0 && settings->rendererKind != 3) {
        SetLastError("only OpenGL and simulation-only renderers are served");
        return false;
    }
    if (!IsPowerOfTwo(rowLength) || !IsPowerOfTwo(rowCount) || rowLength < 2 || rowCount < 2 ||
        rowLength > 8192 || rowCount > 8192) {
        SetLastError("grid dimensions must be powers of two from 2 to 8192");
        return false;
    }
    // Height, with choppiness the two displacements, with exact normals the two slopes.
    // Three fields are either: the library passes choppiness 0 when it is off.
    if (count != 1 && count != 3 && count != 5) {
        SetLastError("field count must be 1, 3 or 5");
        return false;
    }
    const bool positive = std::isfinite(settings->gridSizeX) && settings->gridSizeX > 0 &&
                          std::isfinite(settings->gridSizeY) && settings->gridSizeY > 0 &&
                          std::isfinite(settings->worldUnits) && settings->worldUnits > 0 &&
                          std::isfinite(settings->gravity) && settings->gravity > 0;
    if (!positive) {
        SetLastError("tile size, world units and gravity must be positive");
        return false;
    }
    runtime = OpenCLRuntime::Get();
    if (!runtime) return false;

    nx = rowCount;
    ny = rowLength;
    fieldCount = count;
    batch = int(count + 1) / 2;
    lx = settings->gridSizeX;
    ly = settings->gridSizeY;
    gravity = float(double(settings->gravity) / double(settings->worldUnits));
    sprayEnabled = settings->enableSpray;
    sprayThreshold = settings->sprayThreshold;
    lastDepth = lastLoopingPeriod = -1;

    const size_t cells = nx * ny;
    if (!displacement.Allocate(3 * cells) || !slopeFoam.Allocate(4 * cells) ||
        !scratch.Allocate(4 * cells)) {
        SetLastError("out of host memory");
        Release();
        return false;
    }
    if (!CreateDeviceObjects() || !UploadWaveVectors()) {
        Release();
        return false;
    }
    return true;
}

bool OpenCLOcean::CreateDeviceObjects() {
    cl_context context = runtime->Context();
    const size_t cells = nx * ny, table = (nx + 1) * (ny + 1);
    cl_int status = CL_SUCCESS;
    auto buffer = [&](cl_mem& m, cl_mem_flags flags, size_t bytes) {
        if (status == CL_SUCCESS) m = clCreateBuffer(context, flags, bytes, nullptr, &status);
    };
    buffer(h0Buffer, CL_MEM_READ_ONLY, table * 2 * sizeof(float));
    buffer(omegaBuffer, CL_MEM_READ_ONLY, cells * sizeof(float));
    buffer(termsBuffer, CL_MEM_READ_ONLY, cells * 4 * sizeof(float));
    buffer(packedBuffer, CL_MEM_READ_WRITE, size_t(batch) * cells * 2 * sizeof(float));
    buffer(displacementBuffer, CL_MEM_WRITE_ONLY, cells * 3 * sizeof(float));
    buffer(slopeFoamBuffer, CL_MEM_WRITE_ONLY, cells * 4 * sizeof(float));
    if (!Check(status, "clCreateBuffer")) return false;

    std::lock_guard<std::mutex> lock(runtime->DeviceMutex());
    // Three fields are displacements unless the choppiness says otherwise: build those.
    if (!UseKernels(fieldCount >= 3, fieldCount == 5)) return false;
    plan = runtime->GetPlan(ny, nx, size_t(batch));
    return plan != nullptr;
}

bool OpenCLOcean::UseKernels(bool chop, bool slopes) {
    const int wanted = 2 * int(chop) + int(slopes);
    if (wanted == kernelVariant) return true;
    ReleaseKernel(evolveKernel);
    ReleaseKernel(fieldsKernel);
    kernelVariant = -1;
    cl_program program = runtime->Program(chop, slopes);
    if (!program) return false;
    cl_int status = CL_SUCCESS;
    evolveKernel = clCreateKernel(program, "Evolve", &status);
    if (!Check(status, "clCreateKernel (Evolve)")) return false;
    fieldsKernel = clCreateKernel(program, "Fields", &status);
    if (!Check(status, "clCreateKernel (Fields)")) return false;
    kernelVariant = wanted;
    return true;
}

// k̂ and k of every grid entry, in the water model's arithmetic: columns along x centred
// on half the row length, rows along y.
bool OpenCLOcean::UploadWaveVectors() {
    float* terms = scratch.Get();
    for (size_t i = 0; i < nx; ++i) {
        for (size_t j = 0; j < ny; ++j) {
            const float kx = float(int(j) - int(ny / 2)) * kTwoPi / lx;
            const float ky = float(int(i) - int(nx / 2)) * kTwoPi / ly;
            const float k = std::sqrt(kx * kx + ky * ky);
            float* t = terms + 4 * (i * ny + j);
            t[0] = k != 0 ? kx / k : 0.0f;
            t[1] = k != 0 ? ky / k : 0.0f;
            t[2] = kx;
            t[3] = ky;
        }
    }
    std::lock_guard<std::mutex> lock(runtime->DeviceMutex());
    return Check(clEnqueueWriteBuffer(runtime->Queue(), termsBuffer, CL_TRUE, 0,
                                      nx * ny * 4 * sizeof(float), terms, 0, nullptr, nullptr),
                 "clEnqueueWriteBuffer (wave vectors)");
}

// ω = sqrt(g·k·tanh(k·d)), quantised to whole multiples of 2π/T with a looping period T,
// computed on the host exactly as the CPU path does, so both evolve with the same bits.
bool OpenCLOcean::UploadFrequencies(float depth, float loopingPeriod) {
    float* omega = scratch.Get();
    const float d = std::max(1.0f, depth);
    const float b = float(double(loopingPeriod) / 6.2831853);
    for (size_t i = 0; i < nx; ++i) {
        for (size_t j = 0; j < ny; ++j) {
            const float kx = float(int(j) - int(ny / 2)) * kTwoPi / lx;
            const float ky = float(int(i) - int(nx / 2)) * kTwoPi / ly;
            const float k = std::sqrt(kx * kx + ky * ky);
            float w = std::sqrt(gravity * k * std::tanh(k * d));
            if (loopingPeriod > 0) w = std::trunc(w * b) / b;
            omega[i * ny + j] = w;
        }
    }
    cl_event event = nullptr;
    const bool ok = Check(clEnqueueWriteBuffer(runtime->Queue(), omegaBuffer, CL_TRUE, 0,
                                               nx * ny * sizeof(float), omega, 0, nullptr, &event),
                          "clEnqueueWriteBuffer (frequencies)");
    runtime->Times().upload += Seconds(event);
    return ok;
}

bool OpenCLOcean::TransformEndToEnd(Zelmar::ComplexNumber* h0, float time, float,
                                    float choppiness, float depth, float loopingPeriod,
                                    bool spectrumChanged) {
    if (!plan || !h0) {
        SetLastError(plan ? "no spectrum" : "TransformEndToEnd before a successful Setup");
        return false;
    }
    std::lock_guard<std::mutex> device(runtime->DeviceMutex());
    cl_command_queue queue = runtime->Queue();
    if (spectrumChanged || !haveSpectrum) {
        cl_event event = nullptr;
        if (!Check(clEnqueueWriteBuffer(queue, h0Buffer, CL_TRUE, 0,
                                        (nx + 1) * (ny + 1) * sizeof(Zelmar::ComplexNumber), h0,
                                        0, nullptr, &event),
                   "clEnqueueWriteBuffer (spectrum)"))
            return false;
        runtime->Times().upload += Seconds(event);
        haveSpectrum = true;
    }
    if (depth != lastDepth || loopingPeriod != lastLoopingPeriod) {
        if (!UploadFrequencies(depth, loopingPeriod)) return false;
        lastDepth = depth;
        lastLoopingPeriod = loopingPeriod;
    }
    if (!RunKernels(time, choppiness)) return false;

    // Queries and uploads read the host copies: replace them whole, under the lock that
    // uploads take.
    std::lock_guard<std::mutex> host(hostMutex);
    const size_t cells = nx * ny;
    cl_event readDisplacement = nullptr, readSlopeFoam = nullptr;
    bool ok = Check(clEnqueueReadBuffer(queue, displacementBuffer, CL_FALSE, 0,
                                        3 * cells * sizeof(float), displacement.Get(), 0,
                                        nullptr, &readDisplacement),
                    "clEnqueueReadBuffer (displacement)");
    ok = ok && Check(clEnqueueReadBuffer(queue, slopeFoamBuffer, CL_FALSE, 0,
                                         4 * cells * sizeof(float), slopeFoam.Get(), 0, nullptr,
                                         &readSlopeFoam),
                     "clEnqueueReadBuffer (slope-foam)");
    ok = Check(clFinish(queue), "clFinish") && ok;
    const cl_ulong readEnd = std::max(Stamp(readDisplacement, CL_PROFILING_COMMAND_END),
                                      Stamp(readSlopeFoam, CL_PROFILING_COMMAND_END));
    runtime->Times().readBack += Between(fieldsEnd, readEnd);
    for (cl_event e : {readDisplacement, readSlopeFoam})
        if (e) clReleaseEvent(e);
    ++runtime->Times().transforms;
    texturesStale = ok;
    return ok;
}

bool OpenCLOcean::RunKernels(float time, float choppiness) {
    cl_command_queue queue = runtime->Queue();
    const size_t global[2] = {ny, nx};
    // Five fields are all of them, one is the height alone; for three, the choppiness
    // says which: displacement when it is on, spectral slopes when it is 0.
    const bool chop = fieldCount == 5 || (fieldCount == 3 && choppiness != 0);
    const bool slopes = fieldCount == 5 || (fieldCount == 3 && choppiness == 0);
    if (!UseKernels(chop, slopes)) return false;
    cl_event evolve = nullptr, transform = nullptr, fields = nullptr;
    bool ok = SetArgs(evolveKernel, h0Buffer, omegaBuffer, termsBuffer, packedBuffer, time) &&
              Check(clEnqueueNDRangeKernel(queue, evolveKernel, 2, nullptr, global, nullptr, 0,
                                           nullptr, &evolve),
                    "clEnqueueNDRangeKernel (Evolve)");
    ok = ok && Check(clfftEnqueueTransform(plan->handle, CLFFT_BACKWARD, 1, &queue, 0, nullptr,
                                           &transform, &packedBuffer, nullptr, plan->scratch),
                     "clfftEnqueueTransform");
    const float hx = 2.0f * lx / float(ny), hy = 2.0f * ly / float(nx);
    ok = ok &&
         SetArgs(fieldsKernel, packedBuffer, displacementBuffer, slopeFoamBuffer, choppiness, hx,
                 hy) &&
         Check(clEnqueueNDRangeKernel(queue, fieldsKernel, 2, nullptr, global, nullptr, 0,
                                      nullptr, &fields),
               "clEnqueueNDRangeKernel (Fields)");
    if (!ok) {
        clFinish(queue);
    } else {
        ok = Check(clWaitForEvents(1, &fields), "clWaitForEvents");
    }
    // clFFT runs several kernels and reports only the last: the transform is the time
    // between the evolution's end and the field kernel's start.
    StageTimes& times = runtime->Times();
    const cl_ulong evolveEnd = Stamp(evolve, CL_PROFILING_COMMAND_END);
    times.evolve += Between(Stamp(evolve, CL_PROFILING_COMMAND_START), evolveEnd);
    times.transform += Between(evolveEnd, Stamp(fields, CL_PROFILING_COMMAND_START));
    fieldsEnd = Stamp(fields, CL_PROFILING_COMMAND_END);
    times.fields += Between(Stamp(fields, CL_PROFILING_COMMAND_START), fieldsEnd);
    for (cl_event e : {evolve, transform, fields})
        if (e) clReleaseEvent(e);
    return ok;
}

void OpenCLOcean::UploadTextures() {
    std::lock_guard<std::mutex> host(hostMutex);
    if (!texturesStale || !textures.IsSet()) return;
    textures.Upload(displacement.Get(), slopeFoam.Get());
    texturesStale = false;
}

bool OpenCLOcean::SetOutputTextures(unsigned int displacementTexture,
                                    unsigned int slopeFoamTexture) {
    std::lock_guard<std::mutex> host(hostMutex);
    if (!plan) {
        SetLastError("SetOutputTextures before a successful Setup");
        return false;
    }
    if (!textures.Set(displacementTexture, slopeFoamTexture, nx * ny)) {
        SetLastError("output textures missing or not of the grid's size");
        return false;
    }
    // The last transform's fields, if there was one, go up at the next upload.
    texturesStale = haveSpectrum;
    return true;
}

// The cell containing (u, v) and the position inside it, as the CPU path samples.
OpenCLOcean::Cell OpenCLOcean::Locate(float u, float v, bool interpolate) const {
    const int W = int(ny), H = int(nx);
    if (!std::isfinite(u)) u = 0;
    if (!std::isfinite(v)) v = 0;
    Cell cell{std::clamp(int(float(W) * u), 0, W - 1), 0, std::clamp(int(float(H) * v), 0, H - 1),
              0, 0, 0};
    if (interpolate) {
        cell.x1 = cell.x0 + 1 == W ? 0 : cell.x0 + 1;
        cell.y1 = cell.y0 + 1 == H ? 0 : cell.y0 + 1;
        cell.fx = std::clamp((u - float(cell.x0) * (1.0f / float(W))) * float(W), 0.0f, 1.0f);
        cell.fy = std::clamp((v - float(cell.y0) * (1.0f / float(H))) * float(H), 0.0f, 1.0f);
    }
    return cell;
}

// One component of a per-cell buffer at the cell; with interpolation the cell is split
// along its diagonal into two triangles.
float OpenCLOcean::Sample(const float* buffer, int stride, int component, const Cell& c) const {
    auto at = [&](int x, int y) {
        return buffer[size_t(stride) * (size_t(y) * ny + size_t(x)) + size_t(component)];
    };
    if (c.fy > c.fx)
        return at(c.x0, c.y0) * (1 - c.fy) + at(c.x0, c.y1) * (c.fy - c.fx) + at(c.x1, c.y1) * c.fx;
    return at(c.x0, c.y0) * (1 - c.fx) + at(c.x1, c.y0) * (c.fx - c.fy) + at(c.x1, c.y1) * c.fy;
}

float OpenCLOcean::GetHeight(float u, float v, bool interpolate) {
    if (!displacement.Get()) return 0;
    return Sample(displacement.Get(), 3, 2, Locate(u, v, interpolate));
}

void OpenCLOcean::GetChoppinessDisplacement(float u, float v, float& dx, float& dy,
                                            bool interpolate) {
    dx = dy = 0;
    if (!displacement.Get()) return;
    const Cell cell = Locate(u, v, interpolate);
    dx = Sample(displacement.Get(), 3, 0, cell);
    dy = Sample(displacement.Get(), 3, 1, cell);
}

void OpenCLOcean::GetSlope(float u, float v, float& sx, float& sy, bool interpolate) const {
    sx = sy = 0;
    if (!slopeFoam.Get()) return;
    const Cell cell = Locate(u, v, interpolate);
    const float* n = slopeFoam.Get();
    const double nz = Sample(n, 4, 2, cell);
    if (nz <= 0) return;
    sx = float(-double(Sample(n, 4, 0, cell)) / nz);
    sy = float(-double(Sample(n, 4, 1, cell)) / nz);
}

// Tile-local points where the foam term exceeds the threshold, as the CPU path finds
// them. The accelerated-spray flag changes nothing here: the points are the same.
void OpenCLOcean::GetSprays(std::vector<Zelmar::Vector3>& sprays, bool) {
    sprays.clear();
    if (!sprayEnabled || !displacement.Get()) return;
    const float* d = displacement.Get();
    const float* sf = slopeFoam.Get();
    for (size_t i = 0; i < nx; ++i) {
        for (size_t j = 0; j < ny; ++j) {
            const size_t v = i * ny + j;
            if (sf[4 * v + 3] > sprayThreshold) {
                sprays.push_back(Zelmar::Vector3(double(j) / double(ny) * lx + d[3 * v],
                                                 double(i) / double(nx) * ly + d[3 * v + 1],
                                                 d[3 * v + 2]));
            }
        }
    }
}

void OpenCLOcean::EnableSpray(bool enable) { sprayEnabled = enable; }

} // namespace ZelmarOpenCL
