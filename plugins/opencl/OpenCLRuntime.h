#pragma once
// What every ocean of the process shares on the OpenCL side: one device, its context and
// command queue, the compiled ocean kernels, and the baked clFFT plans. Made on first use
// and kept for the life of the process, since building the kernels and baking a plan take
// seconds on a CPU runtime; the device work of all oceans is serialised on its mutex.

#include <CL/cl.h>
#include <clFFT.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace ZelmarOpenCL {

/// Why the last failing call failed, for diagnostics (the plug-in has no message channel
/// of the library's). Process-wide, last writer wins.
void SetLastError(const std::string& message);
const char* GetLastError();

/// Reports a failed OpenCL or clFFT call: true when `status` is success.
bool Check(cl_int status, const char* what);

/// A baked transform of `batch` complex single-precision rowCount × rowLength fields,
/// in place, unscaled, exponent sign +1, with the temporary buffer it needs (may be null).
struct Plan {
    clfftPlanHandle handle = 0;
    cl_mem scratch = nullptr;
};

/// Device seconds per stage, summed over every ocean's transforms since the last take.
struct StageTimes {
    double upload = 0;     // spectrum and frequency uploads
    double evolve = 0;     // time evolution kernel
    double transform = 0;  // clFFT
    double fields = 0;     // displacement, normal and foam kernel
    double readBack = 0;   // fields to host memory
    unsigned long transforms = 0;
};

class OpenCLRuntime {
public:
    /// The process's runtime, made on the first call; null (with GetLastError set) when no
    /// OpenCL device can be used. A failure is remembered and not retried.
    static OpenCLRuntime* Get();
    /// The runtime when Get made one already, else null; never makes one.
    static OpenCLRuntime* Existing();
    /// True when a device can be found, without compiling anything.
    static bool DeviceAvailable();

    cl_context Context() const { return context; }
    cl_command_queue Queue() const { return queue; }
    /// The ocean kernels for these fields (displacements, spectral slopes), built on first
    /// use; null on failure. Call with the device mutex held.
    cl_program Program(bool chop, bool slopes);
    /// Held around each ocean's device work: the queue, the plans and their scratch
    /// buffers are shared.
    std::mutex& DeviceMutex() { return deviceMutex; }
    /// The plan for this size and batch, baked on first use; null on failure. Call with
    /// the device mutex held.
    const Plan* GetPlan(size_t rowLength, size_t rowCount, size_t batch);
    /// The running stage sums; call with the device mutex held.
    StageTimes& Times() { return times; }
    /// The sums so far, then zeroed.
    StageTimes TakeTimes();

private:
    OpenCLRuntime() = default;
    bool Initialize();

    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program programs[4] = {};  // by 2·chop + slopes
    std::mutex deviceMutex;
    std::map<std::tuple<size_t, size_t, size_t>, Plan> plans;
    StageTimes times;
};

} // namespace ZelmarOpenCL
