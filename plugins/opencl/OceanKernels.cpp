#include "OceanKernels.h"

namespace ZelmarOpenCL {

namespace {

// Grid: rows i < nx, columns j < ny, the zero wave vector at (nx/2, ny/2). Fields, in
// order: height, then with choppiness displacement x and y, then with exact normals
// slope x and y. Two real fields share one complex transform (the first in the real part,
// the second in the imaginary part), which holds only when each spectrum is Hermitian on
// the periodic grid. The interior is; the first row and column (the Nyquist wave numbers)
// mirror onto row nx and column ny, outside the grid, so there each spectrum is replaced
// by its Hermitian part, whose transform is exactly the real part of the unpacked one.
const char* const kSource = R"CLC(
typedef struct {
    float2 f[6];  // the sixth stays 0: the partner of a lone last field
} Spectra;

// The evolved spectra at grid entry (i, j): h = a·e^{-iwt} + conj(b)·e^{iwt} with a = H0(k),
// b = H0(-k), so that with the +1-sign transform a crest travels along +k; displacement
// i·k̂·h; slope i·k·h.
Spectra EvolveAt(__global const float2* h0, __global const float* omega,
                 __global const float4* terms, int i, int j, int nx, int ny, float time,
                 int chop, int slopes) {
    const float2 a = h0[i * (ny + 1) + j];
    const float2 b = h0[(nx - i) * (ny + 1) + (ny - j)];
    const float wt = omega[i * ny + j] * time;
    const float c = cos(wt), s = -sin(wt);
    float2 h;
    h.x = c * (a.x + b.x) - s * (a.y + b.y);
    h.y = s * (a.x - b.x) + c * (a.y - b.y);
    const float4 t = terms[i * ny + j];  // k̂x, k̂y, kx, ky
    Spectra r;
    int n = 0;
    r.f[n++] = h;
    if (chop) {
        r.f[n++] = (float2)(-t.x * h.y, t.x * h.x);
        r.f[n++] = (float2)(-t.y * h.y, t.y * h.x);
    }
    if (slopes) {
        r.f[n++] = (float2)(-t.z * h.y, t.z * h.x);
        r.f[n++] = (float2)(-t.w * h.y, t.w * h.x);
    }
    for (; n < 6; ++n) r.f[n] = (float2)(0.0f, 0.0f);
    return r;
}

// One work item per grid entry (global size ny × nx); writes `batch` packed spectra of
// nx·ny values each.
__kernel void Evolve(__global const float2* h0, __global const float* omega,
                     __global const float4* terms, __global float2* packed, float time,
                     int chop, int slopes, int batch) {
    const int j = get_global_id(0), i = get_global_id(1);
    const int ny = get_global_size(0), nx = get_global_size(1);
    Spectra r = EvolveAt(h0, omega, terms, i, j, nx, ny, time, chop, slopes);
    if (i == 0 || j == 0) {
        const int mi = i == 0 ? 0 : nx - i, mj = j == 0 ? 0 : ny - j;
        const Spectra m = EvolveAt(h0, omega, terms, mi, mj, nx, ny, time, chop, slopes);
        for (int f = 0; f < 5; ++f)
            r.f[f] = 0.5f * (float2)(r.f[f].x + m.f[f].x, r.f[f].y - m.f[f].y);
    }
    const int cells = nx * ny, v = i * ny + j;
    for (int p = 0; p < batch; ++p) {
        const float2 A = r.f[2 * p], B = r.f[2 * p + 1];
        packed[p * cells + v] = (float2)(A.x - B.y, A.y + B.x);
    }
}

// Field f of cell (row m, column c) of the transformed packed spectra, with the sign
// (-1)^(m+c) that moves the spectrum's origin from index 0 to the grid centre.
float FieldAt(__global const float2* t, int f, int m, int c, int nx, int ny) {
    const float2 z = t[(f / 2) * nx * ny + m * ny + c];
    const float value = (f & 1) ? z.y : z.x;
    return ((m + c) & 1) ? -value : value;
}

// One work item per cell (global size ny × nx). disp: 3 floats per cell (displacement x
// and y times lambda, height); slopeFoam: 4 floats (unit normal, foam term). Without
// spectral slopes the slopes are central differences over the displaced grid spacing,
// hx and hy being twice the cell size, and with choppiness the foam term is 1 - J of the
// horizontal displacement.
__kernel void Fields(__global const float2* t, __global float* disp, __global float* slopeFoam,
                     float lambda, float hx, float hy, int chop, int slopes) {
    const int c = get_global_id(0), m = get_global_id(1);
    const int ny = get_global_size(0), nx = get_global_size(1);
    const int v = m * ny + c;
    const int H = 0, DX = 1, DY = 2, SX = chop ? 3 : 1, SY = chop ? 4 : 2;
    const float h = FieldAt(t, H, m, c, nx, ny);
    disp[3 * v] = chop ? FieldAt(t, DX, m, c, nx, ny) * lambda : 0.0f;
    disp[3 * v + 1] = chop ? FieldAt(t, DY, m, c, nx, ny) * lambda : 0.0f;
    disp[3 * v + 2] = h;

    float sx, sy, foam = 0.0f;
    if (slopes) {
        sx = FieldAt(t, SX, m, c, nx, ny);
        sy = FieldAt(t, SY, m, c, nx, ny);
    } else {
        const int left = c == 0 ? ny - 1 : c - 1, right = c + 1 == ny ? 0 : c + 1;
        const int up = m == 0 ? nx - 1 : m - 1, down = m + 1 == nx ? 0 : m + 1;
        float xr = 0, xl = 0, xd = 0, xu = 0, yr = 0, yl = 0, yd = 0, yu = 0;
        if (chop) {
            xr = FieldAt(t, DX, m, right, nx, ny);
            xl = FieldAt(t, DX, m, left, nx, ny);
            xd = FieldAt(t, DX, down, c, nx, ny);
            xu = FieldAt(t, DX, up, c, nx, ny);
            yr = FieldAt(t, DY, m, right, nx, ny);
            yl = FieldAt(t, DY, m, left, nx, ny);
            yd = FieldAt(t, DY, down, c, nx, ny);
            yu = FieldAt(t, DY, up, c, nx, ny);
        }
        float xSpan = hx + xr - xl, ySpan = hy + yd - yu;
        // A fully compressed span would divide by zero; fall back to the grid spacing.
        if (xSpan == 0.0f) xSpan = hx;
        if (ySpan == 0.0f) ySpan = hy;
        sx = (FieldAt(t, H, m, right, nx, ny) - FieldAt(t, H, m, left, nx, ny)) / xSpan;
        sy = (FieldAt(t, H, down, c, nx, ny) - FieldAt(t, H, up, c, nx, ny)) / ySpan;
        if (chop) {
            const float dDxdx = (xr - xl) / xSpan, dDydx = (yr - yl) / xSpan;
            const float dDxdy = (xd - xu) / ySpan, dDydy = (yd - yu) / ySpan;
            const float J = (1 + lambda * dDxdx) * (1 + lambda * dDydy) -
                            lambda * lambda * dDxdy * dDydx;
            foam = 1 - J;
        }
    }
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
