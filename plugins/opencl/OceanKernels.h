#pragma once
// OpenCL C source of the ocean kernels: the time evolution of the spectrum into packed
// transform input, and the per-cell pass from transformed fields to displacement,
// normals and foam. Build it with -D CHOP=0|1 -D SLOPES=0|1 for the fields computed.

namespace ZelmarOpenCL {

const char* OceanKernelSource();

} // namespace ZelmarOpenCL
