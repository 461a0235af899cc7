#include "OceanKernels.h"

namespace ZelmarOpenCL {

namespace {

// Built once per field set: CHOP (displacements) and SLOPES (spectral slopes) are 0 or 1.
// Grid: rows i < nx, columns j < ny, the zero wave vector at (nx/2, ny/2). Fields, in
// order: height, then with choppiness displacement x and y, then with exact normals
// slope x and y. Two real fields share one complex transform (the first in the real part,
// the second in the imaginary part), which holds only when each spectrum is Hermitian on
// the periodic grid. The interior is; the first row and column (the Nyquist wave numbers)
// mirror onto row nx and column ny, outside the grid, so there each spectrum is replaced
// by its Hermitian part, whose transform is exactly the real part of the unpacked one.
const char* const kSource = R"CLC(
typedef struct {
    float2 h, dx, dy, sx, sy;
} Spectra;

// The evolved spectra at grid entry (i, j): h = a·e^{-iwt} + conj(b)·e^{iwt} with a = H0(k),
// b = H0(-k), so that with the +1-sign transform a crest travels along +k; displacement
// i·k̂·h; slope i·k·h.
inline Spectra EvolveAt(__global const float2* h0, __global const float* omega,
                        __global const float4* terms, int i, int j, int nx, int ny, float time) {
    const float2 a = h0[i * (ny + 1) + j];
    const float2 b = h0[(nx - i) * (ny + 1) + (ny - j)];
    const float wt = omega[i * ny + j] * time;
    const float c = cos(wt), s = -sin(wt);
    Spectra r;
    r.h = (float2)(c * (a.x + b.x) - s * (a.y + b.y), s * (a.x - b.x) + c * (a.y - b.y));
    const float4 t = terms[i * ny + j];  // k̂x, k̂y, kx, ky
    r.dx = CHOP ? (float2)(-t.x * r.h.y, t.x * r.h.x) : (float2)(0.0f);
    r.dy = CHOP ? (float2)(-t.y * r.h.y, t.y * r.h.x) : (float2)(0.0f);
    r.sx = SLOPES ? (float2)(-t.z * r.h.y, t.z * r.h.x) : (float2)(0.0f);
    r.sy = SLOPES ? (float2)(-t.w * r.h.y, t.w * r.h.x) : (float2)(0.0f);
    return r;
}

inline float2 Hermitian(float2 a, float2 mirrored) {
    return 0.5f * (float2)(a.x + mirrored.x, a.y - mirrored.y);
}

// A + i·B: transforms to a + i·b for real fields a, b.
inline float2 Pack(float2 A, float2 B) { return (float2)(A.x - B.y, A.y + B.x); }

// One work item per grid entry (global size ny × nx); writes the packed spectra, nx·ny
// values each.
__kernel void Evolve(__global const float2* h0, __global const float* omega,
                     __global const float4* terms, __global float2* packed, float time) {
    const int j = get_global_id(0), i = get_global_id(1);
    const int ny = get_global_size(0), nx = get_global_size(1);
    Spectra r = EvolveAt(h0, omega, terms, i, j, nx, ny, time);
    if (i == 0 || j == 0) {
        const Spectra m = EvolveAt(h0, omega, terms, i == 0 ? 0 : nx - i, j == 0 ? 0 : ny - j,
                                   nx, ny, time);
        r.h = Hermitian(r.h, m.h);
        r.dx = Hermitian(r.dx, m.dx);
        r.dy = Hermitian(r.dy, m.dy);
        r.sx = Hermitian(r.sx, m.sx);
        r.sy = Hermitian(r.sy, m.sy);
    }
    const int cells = nx * ny, v = i * ny + j;
    const float2 none = (float2)(0.0f);
#if CHOP && SLOPES
    packed[v] = Pack(r.h, r.dx);
    packed[cells + v] = Pack(r.dy, r.sx);
    packed[2 * cells + v] = Pack(r.sy, none);
#elif CHOP
    packed[v] = Pack(r.h, r.dx);
    packed[cells + v] = Pack(r.dy, none);
#elif SLOPES
    packed[v] = Pack(r.h, r.sx);
    packed[cells + v] = Pack(r.sy, none);
#else
    packed[v] = Pack(r.h, none);
#endif
}

// Field f of cell (row m, column c) of the transformed packed spectra, with the sign
// (-1)^(m+c) that moves the spectrum's origin from index 0 to the grid centre.
inline float FieldAt(__global const float2* t, int f, int m, int c, int nx, int ny) {
    const float2 z = t[(f / 2) * nx * ny + m * ny + c];
    const float value = (f & 1) ? z.y : z.x;
    return ((m + c) & 1) ? -value : value;
}

// One work item per cell (global size ny × nx). disp: 3 floats per cell (displacement x
// and y times lambda, height); slopeFoam: 4 floats (unit normal, foam term). Without
// spectral slopes the slopes are central differences over the displaced grid spacing,
// hx and hy being twice the cell size; with choppiness the foam term is 1 - J of the
// horizontal displacement either way.
__kernel void Fields(__global const float2* t, __global float* disp, __global float* slopeFoam,
                     float lambda, float hx, float hy) {
    const int c = get_global_id(0), m = get_global_id(1);
    const int ny = get_global_size(0), nx = get_global_size(1);
    const int v = m * ny + c;
    const int H = 0, DX = 1, DY = 2, SX = CHOP ? 3 : 1, SY = CHOP ? 4 : 2;
    const float h = FieldAt(t, H, m, c, nx, ny);
    disp[3 * v] = CHOP ? FieldAt(t, DX, m, c, nx, ny) * lambda : 0.0f;
    disp[3 * v + 1] = CHOP ? FieldAt(t, DY, m, c, nx, ny) * lambda : 0.0f;
    disp[3 * v + 2] = h;

    float sx, sy, foam = 0.0f;
    const int left = c == 0 ? ny - 1 : c - 1, right = c + 1 == ny ? 0 : c + 1;
    const int up = m == 0 ? nx - 1 : m - 1, down = m + 1 == nx ? 0 : m + 1;
    float xr = 0, xl = 0, xd = 0, xu = 0, yr = 0, yl = 0, yd = 0, yu = 0;
#if CHOP
    xr = FieldAt(t, DX, m, right, nx, ny);
    xl = FieldAt(t, DX, m, left, nx, ny);
    xd = FieldAt(t, DX, down, c, nx, ny);
    xu = FieldAt(t, DX, up, c, nx, ny);
    yr = FieldAt(t, DY, m, right, nx, ny);
    yl = FieldAt(t, DY, m, left, nx, ny);
    yd = FieldAt(t, DY, down, c, nx, ny);
    yu = FieldAt(t, DY, up, c, nx, ny);
#endif
    float xSpan = hx + xr - xl, ySpan = hy + yd - yu;
    // A fully compressed span would divide by zero; fall back to the grid spacing.
    if (xSpan == 0.0f) xSpan = hx;
    if (ySpan == 0.0f) ySpan = hy;
#if SLOPES
    sx = FieldAt(t, SX, m, c, nx, ny);
    sy = FieldAt(t, SY, m, c, nx, ny);
#else
    sx = (FieldAt(t, H, m, right, nx, ny) - FieldAt(t, H, m, left, nx, ny)) / xSpan;
    sy = (FieldAt(t, H, down, c, nx, ny) - FieldAt(t, H, up, c, nx, ny)) / ySpan;
#endif
    // With spectral slopes too, the foam term (where crests fold) is 1 - J of the
    // differenced horizontal displacement, as on the CPU.
#if CHOP
    const float dDxdx = (xr - xl) / xSpan, dDydx = (yr - yl) / xSpan;
    const float dDxdy = (xd - xu) / ySpan, dDydy = (yd - yu) / ySpan;
    const float J = (1 + lambda * dDxdx) * (1 + lambda * dDydy) - lambda * lambda * dDxdy * dDydx;
    foam = 1 - J;
#endif
    const float inv = 1.0f / sqrt(sx * sx + sy * sy + 1.0f);
    slopeFoam[4 * v] = -sx * inv;
    slopeFoam[4 * v + 1] = -sy * inv;
    slopeFoam[4 * v + 2] = inv;
    slopeFoam[4 * v + 3] = foam;
}
)CLC";

} // namespace

const char* OceanKernelSource() { return kSource; }

} // namespace ZelmarOpenCL
