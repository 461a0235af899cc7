#include "OpenCLRuntime.h"

#include <cstdio>
#include <vector>

#include "OceanKernels.h"

namespace ZelmarOpenCL {

namespace {

std::mutex gErrorMutex;
std::string gLastError;

// The first GPU of any platform, else the first device of any kind.
cl_device_id ChooseDevice() {
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) {
        SetLastError("no OpenCL platform");
        return nullptr;
    }
    std::vector<cl_platform_id> platforms(platformCount);
    if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) {
        SetLastError("no OpenCL platform");
        return nullptr;
    }
    for (cl_device_type type : {cl_device_type(CL_DEVICE_TYPE_GPU), cl_device_type(CL_DEVICE_TYPE_ALL)}) {
        for (cl_platform_id platform : platforms) {
            cl_device_id device = nullptr;
            cl_uint count = 0;
            if (clGetDeviceIDs(platform, type, 1, &device, &count) == CL_SUCCESS && count > 0)
                return device;
        }
    }
    SetLastError("no OpenCL device");
    return nullptr;
}

} // namespace

void SetLastError(const std::string& message) {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    gLastError = message;
}

const char* GetLastError() {
    // The string lives until the next SetLastError; diagnostics only.
    std::lock_guard<std::mutex> lock(gErrorMutex);
    return gLastError.c_str();
}

bool Check(cl_int status, const char* what) {
    if (status == CL_SUCCESS) return true;
    char text[160];
    snprintf(text, sizeof text, "%s failed with status %d", what, int(status));
    SetLastError(text);
    return false;
}

bool OpenCLRuntime::DeviceAvailable() { return ChooseDevice() != nullptr; }

namespace {

// Never destroyed: the OpenCL runtime may already be gone when static destructors run,
// and releasing into it then crashes. The objects stay reachable from here.
std::mutex gRuntimeMutex;
OpenCLRuntime* gRuntime = nullptr;
bool gRuntimeFailed = false;

} // namespace

OpenCLRuntime* OpenCLRuntime::Existing() {
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    return gRuntime;
}

OpenCLRuntime* OpenCLRuntime::Get() {
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    OpenCLRuntime*& runtime = gRuntime;
    bool& failed = gRuntimeFailed;
    if (runtime || failed) return runtime;
    OpenCLRuntime* made = new OpenCLRuntime();
    if (made->Initialize()) {
        runtime = made;
    } else {
        failed = true;
        // Only what Initialize got before it failed; the rest is null.
        if (made->queue) clReleaseCommandQueue(made->queue);
        if (made->context) clReleaseContext(made->context);
        delete made;
    }
    return runtime;
}

bool OpenCLRuntime::Initialize() {
    device = ChooseDevice();
    if (!device) return false;
    cl_int status = CL_SUCCESS;
    context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (!Check(status, "clCreateContext")) return false;
    // Profiling gives the time of each stage, for the benchmarks.
    const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    queue = clCreateCommandQueueWithProperties(context, device, properties, &status);
    if (!Check(status, "clCreateCommandQueueWithProperties")) return false;

    clfftSetupData setupData;
    if (!Check(clfftInitSetupData(&setupData), "clfftInitSetupData")) return false;
    // No clfftTeardown at exit: it deletes its actions through the wrong type (clFFT 2.12),
    // and the process returns the memory anyway; clFFT says so on the console.
    return Check(clfftSetup(&setupData), "clfftSetup");
}

cl_program OpenCLRuntime::Program(bool chop, bool slopes) {
    cl_program& program = programs[2 * int(chop) + int(slopes)];
    if (program) return program;
    cl_int status = CL_SUCCESS;
    const char* source = OceanKernelSource();
    cl_program made = clCreateProgramWithSource(context, 1, &source, nullptr, &status);
    if (!Check(status, "clCreateProgramWithSource")) return nullptr;
    char options[64];
    snprintf(options, sizeof options, "-cl-std=CL1.2 -D CHOP=%d -D SLOPES=%d", int(chop),
             int(slopes));
    status = clBuildProgram(made, 1, &device, options, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        size_t size = 0;
        clGetProgramBuildInfo(made, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
        std::string log(size, '\0');
        clGetProgramBuildInfo(made, device, CL_PROGRAM_BUILD_LOG, size, &log[0], nullptr);
        SetLastError("ocean kernels do not build: " + log);
        clReleaseProgram(made);
        return nullptr;
    }
    program = made;
    return program;
}

StageTimes OpenCLRuntime::TakeTimes() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    const StageTimes taken = times;
    times = StageTimes();
    return taken;
}

const Plan* OpenCLRuntime::GetPlan(size_t rowLength, size_t rowCount, size_t batch) {
    const auto key = std::make_tuple(rowLength, rowCount, batch);
    auto found = plans.find(key);
    if (found != plans.end()) return &found->second;

    Plan plan;
    const size_t lengths[2] = {rowLength, rowCount};
    const size_t cells = rowLength * rowCount;
    bool ok = Check(clfftCreateDefaultPlan(&plan.handle, context, CLFFT_2D, lengths),
                    "clfftCreateDefaultPlan");
    ok = ok && Check(clfftSetPlanPrecision(plan.handle, CLFFT_SINGLE), "clfftSetPlanPrecision") &&
         Check(clfftSetLayout(plan.handle, CLFFT_COMPLEX_INTERLEAVED, CLFFT_COMPLEX_INTERLEAVED),
               "clfftSetLayout") &&
         Check(clfftSetResultLocation(plan.handle, CLFFT_INPLACE), "clfftSetResultLocation") &&
         Check(clfftSetPlanBatchSize(plan.handle, batch), "clfftSetPlanBatchSize") &&
         Check(clfftSetPlanDistance(plan.handle, cells, cells), "clfftSetPlanDistance") &&
         // The backward direction has the +1 exponent; its default scale is 1/N.
         Check(clfftSetPlanScale(plan.handle, CLFFT_BACKWARD, 1.0f), "clfftSetPlanScale") &&
         Check(clfftBakePlan(plan.handle, 1, &queue, nullptr, nullptr), "clfftBakePlan");
    size_t scratchSize = 0;
    ok = ok && Check(clfftGetTmpBufSize(plan.handle, &scratchSize), "clfftGetTmpBufSize");
    if (ok && scratchSize > 0) {
        cl_int status = CL_SUCCESS;
        plan.scratch = clCreateBuffer(context, CL_MEM_READ_WRITE, scratchSize, nullptr, &status);
        ok = Check(status, "clCreateBuffer (FFT scratch)");
    }
    if (!ok) {
        if (plan.handle) clfftDestroyPlan(&plan.handle);
        return nullptr;
    }
    return &plans.emplace(key, plan).first->second;
}

} // namespace ZelmarOpenCL
