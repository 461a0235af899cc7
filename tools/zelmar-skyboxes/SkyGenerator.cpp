#include "SkyGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZelmarSkyboxes {

namespace {

const double kPi = 3.14159265358979323846;
const double kDegree = kPi / 180.0;

Vec3 V(double x, double y, double z) { return Vec3{x, y, z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 operator-(Vec3 a, Vec3 b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 operator*(Vec3 a, double k) { return V(a.x * k, a.y * k, a.z * k); }
Vec3 operator*(Vec3 a, Vec3 b) { return V(a.x * b.x, a.y * b.y, a.z * b.z); }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalize(Vec3 a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0 / l) : V(0, 1, 0);
}
Vec3 Mix(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double Smooth(double e0, double e1, double v) {
    const double t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Vec3 FromAngles(double azimuthDeg, double elevationDeg) {
    const double a = azimuthDeg * kDegree, e = elevationDeg * kDegree;
    return V(std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e));
}

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
uint32_t Hash3(int x, int y, int z, uint32_t seed) {
    return Hash(static_cast<uint32_t>(x) * 73856093U ^ Hash(static_cast<uint32_t>(y) * 19349663U ^
                Hash(static_cast<uint32_t>(z) * 83492791U ^ seed)));
}
double Unit(uint32_t h) { return (h & 0xFFFFFF) / 16777216.0; }

// The gradient at a lattice point. Its sine and cosine were most of a sky's time, and the
// samples of neighbouring pixels keep meeting the same points, so each thread keeps the
// last ones it made (the same numbers, only not made again).
struct Gradient {
    int x, y;
    uint32_t seed;
    bool made;
    double cosine, sine;
};
const uint32_t kKeptGradients = 4096;
thread_local Gradient tGradients[kKeptGradients];

const Gradient& LatticeGradient(int x, int y, uint32_t seed) {
    const uint32_t slot = (static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^
                           seed * 83492791U) % kKeptGradients;
    Gradient& g = tGradients[slot];
    if (!g.made || g.x != x || g.y != y || g.seed != seed) {
        const double a = Unit(Hash3(x, y, 0, seed)) * 2 * kPi;
        g = Gradient{x, y, seed, true, std::cos(a), std::sin(a)};
    }
    return g;
}

// Gradient noise on the plane, about -1..1.
double Noise(double x, double y, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    auto grad = [&](int cx, int cy, double dx, double dy) {
        const Gradient& g = LatticeGradient(cx, cy, seed);
        return g.cosine * dx + g.sine * dy;
    };
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(fx), v = fade(fy);
    const double n00 = grad(ix, iy, fx, fy), n10 = grad(ix + 1, iy, fx - 1, fy);
    const double n01 = grad(ix, iy + 1, fx, fy - 1), n11 = grad(ix + 1, iy + 1, fx - 1, fy - 1);
    return 1.41421356 * ((n00 + (n10 - n00) * u) + ((n01 + (n11 - n01) * u) - (n00 + (n10 - n00) * u)) * v);
}

// Fractal sum, about 0..1.
double Fbm(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * Noise(x, y, seed + static_cast<uint32_t>(o) * 1013U);
        norm += amplitude;
        // A rotation between octaves hides the lattice.
        const double nx = 1.6 * x - 1.2 * y, ny = 1.2 * x + 1.6 * y;
        x = nx + 17.3;
        y = ny - 9.1;
        amplitude *= 0.5;
    }
    return 0.5 + 0.5 * sum / norm * 1.6;
}

// Stars: at most one in each cell of a lattice around the unit sphere; looking at the
// neighbouring cells as well keeps a star whole where the cells change.
double Stars(Vec3 d, double density, uint32_t seed) {
    const double cells = 90.0;
    const Vec3 q = d * cells;
    const int cx = static_cast<int>(std::floor(q.x)), cy = static_cast<int>(std::floor(q.y)),
              cz = static_cast<int>(std::floor(q.z));
    double light = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                const uint32_t h = Hash3(cx + i, cy + j, cz + k, seed);
                if (Unit(h) > 0.05 * density) continue;
                const Vec3 p = V(cx + i + 0.2 + 0.6 * Unit(Hash(h ^ 1)),
                                 cy + j + 0.2 + 0.6 * Unit(Hash(h ^ 2)),
                                 cz + k + 0.2 + 0.6 * Unit(Hash(h ^ 3)));
                const Vec3 s = Normalize(p);
                const double angle = std::acos(std::min(1.0, Dot(s, d)));
                const double size = 0.0012 + 0.0016 * Unit(Hash(h ^ 5));
                // Few bright stars, many faint ones.
                const double magnitude = std::pow(Unit(Hash(h ^ 4)), 6.0) * 14.0 + 0.15;
                light += magnitude * std::exp(-(angle * angle) / (size * size));
            }
    return light;
}

Vec3 Moon(const SkyPreset& p, Vec3 d, double& cover) {
    cover = 0;
    if (p.moonRadius <= 0) return V(0, 0, 0);
    const Vec3 m = FromAngles(p.moonAzimuth, p.moonElevation);
    const double angle = std::acos(std::min(1.0, Dot(m, d))) / kDegree;
    const double r = p.moonRadius;
    Vec3 light = p.moonColour * (0.06 * std::exp(-angle / (6 * r)) + 0.02 * std::exp(-angle / 25));
    if (angle < r * 1.05) {
        // Disc coordinates from a frame around the moon's direction.
        const Vec3 east = Normalize(V(-m.z, 0, m.x));
        const Vec3 north = V(m.y * -m.x, m.x * m.x + m.z * m.z, m.y * -m.z);
        const double u = Dot(d, east) / (r * kDegree), v = Dot(d, Normalize(north)) / (r * kDegree);
        const double rr = std::min(1.0, u * u + v * v);
        const double limb = 0.55 + 0.45 * std::sqrt(1 - rr);
        const double maria = 0.72 + 0.28 * Smooth(0.35, 0.65, Fbm(u * 1.7 + 3, v * 1.7 - 2, p.seed + 77, 4));
        const double edge = 1 - Smooth(r * 0.95, r * 1.05, angle);
        cover = edge;
        light = Mix(light, p.moonColour * (limb * maria * 1.3), edge);
    }
    return light;
}

// The layer of clouds over the sea seen along d (d.y > 0): the layer is a plane, pulled in
// toward the horizon so that the noise stays finite there.
void Clouds(const SkyPreset& p, Vec3 d, Vec3 sun, double& amount, double& shade) {
    amount = 0;
    shade = 1;
    if (p.cloudCover <= 0 || d.y <= 0) return;
    const double k = 1.0 / (d.y + 0.12);
    const double x = d.x * k * p.cloudScale / p.cloudStretch, y = d.z * k * p.cloudScale;
    const double n = Fbm(x, y, p.seed, 6);
    const double threshold = 1.0 - p.cloudCover * 0.75 - 0.1;
    amount = Smooth(threshold, threshold + p.cloudSoftness, n);
    // Denser cloud between this point and the sun shades it.
    const double step = 0.35;
    const double toSun = Fbm(x + sun.x * step, y + sun.z * step, p.seed, 6);
    shade = Clamp01(0.62 + (n - toSun) * 3.0 - (n - threshold) * 0.6);
    amount *= Smooth(0.0, 0.07, d.y);
}

Vec3 ToneMap(Vec3 c, double exposure) {
    auto one = [&](double v) { return std::pow(1.0 - std::exp(-v * exposure), 1.0 / 2.2); };
    return V(one(c.x), one(c.y), one(c.z));
}

// Mostly from the weather's character: colours are linear, the sun is a light source.
const SkyPreset kPresets[] = {
    // name, sun az/el, zenith, horizon, ground, gradient,
    // sun colour, disc, radius, halo near/width, halo far/width, glow, glow width, haze/width,
    // cover, softness, opacity, scale, stretch, lit, shadow,
    // stars, moon az/el/radius, moon colour, exposure, seed
    {"clear noon", 180, 60, {0.06, 0.20, 0.62}, {0.50, 0.66, 0.90}, {0.10, 0.14, 0.20}, 2.2,
     {1.0, 0.96, 0.90}, 60, 0.6, 1.2, 3, 0.25, 25, {0.0, 0.0, 0.0}, 1, 0.15, 0.10,
     0.30, 0.16, 0.85, 1.7, 1.0, {1.15, 1.15, 1.15}, {0.55, 0.60, 0.70},
     0, 0, 0, 0, {0, 0, 0}, 1.6, 11},
    {"hazy afternoon", 150, 28, {0.12, 0.26, 0.62}, {0.78, 0.74, 0.66}, {0.22, 0.22, 0.24}, 2.0,
     {1.0, 0.88, 0.70}, 35, 0.7, 2.5, 6, 0.5, 35, {0.35, 0.22, 0.10}, 3, 0.25, 0.15,
     0.35, 0.35, 0.45, 0.7, 4.0, {1.05, 1.0, 0.95}, {0.70, 0.70, 0.72},
     0, 0, 0, 0, {0, 0, 0}, 1.5, 22},
    {"overcast", 180, 40, {0.42, 0.45, 0.50}, {0.60, 0.62, 0.64}, {0.22, 0.23, 0.25}, 1.0,
     {1.0, 1.0, 0.98}, 0, 0.6, 0.25, 15, 0.2, 50, {0, 0, 0}, 1, 0.1, 0.15,
     1.0, 0.45, 0.97, 0.9, 1.5, {0.78, 0.79, 0.82}, {0.36, 0.38, 0.42},
     0, 0, 0, 0, {0, 0, 0}, 1.5, 33},
    {"dusk", -18, 2.5, {0.015, 0.03, 0.12}, {0.85, 0.30, 0.10}, {0.04, 0.03, 0.05}, 3.0,
     {1.0, 0.50, 0.18}, 40, 0.7, 2.0, 4, 0.7, 18, {1.2, 0.35, 0.06}, 5, 0.04, 0.08,
     0.40, 0.2, 0.9, 1.2, 2.2, {1.1, 0.42, 0.25}, {0.10, 0.06, 0.13},
     0.05, 0, 0, 0, {0, 0, 0}, 1.6, 44},
    {"dawn", 32, 4, {0.07, 0.13, 0.38}, {0.95, 0.58, 0.48}, {0.08, 0.07, 0.10}, 2.5,
     {1.0, 0.75, 0.55}, 40, 0.7, 1.6, 4, 0.6, 28, {0.8, 0.40, 0.30}, 4, 0.10, 0.08,
     0.28, 0.25, 0.8, 0.9, 3.0, {1.15, 0.78, 0.70}, {0.35, 0.30, 0.45},
     0, 0, 0, 0, {0, 0, 0}, 1.5, 55},
    {"night with moon and stars", 180, -30, {0.0015, 0.003, 0.010}, {0.010, 0.015, 0.030},
     {0.003, 0.004, 0.007}, 2.0, {0, 0, 0}, 0, 0.5, 0, 1, 0, 1, {0, 0, 0}, 1, 0.01, 0.10,
     0.18, 0.25, 0.7, 1.0, 1.5, {0.05, 0.06, 0.09}, {0.010, 0.012, 0.020},
     1.0, 25, 28, 1.6, {0.95, 0.93, 0.85}, 1.2, 66},
    {"storm", 160, 30, {0.05, 0.055, 0.065}, {0.17, 0.18, 0.20}, {0.03, 0.035, 0.04}, 1.5,
     {0.9, 0.9, 0.9}, 0, 0.5, 0.05, 10, 0.05, 40, {0.02, 0.025, 0.03}, 1, 0.06, 0.06,
     1.0, 0.6, 1.0, 1.4, 1.2, {0.09, 0.095, 0.11}, {0.008, 0.009, 0.012},
     0, 0, 0, 0, {0, 0, 0}, 1.5, 77},
    {"fair-weather cumulus", 200, 50, {0.05, 0.18, 0.58}, {0.52, 0.67, 0.88}, {0.10, 0.14, 0.20}, 2.0,
     {1.0, 0.97, 0.92}, 60, 0.6, 1.0, 3, 0.25, 25, {0, 0, 0}, 1, 0.25, 0.12,
     0.48, 0.10, 0.95, 1.6, 1.0, {1.30, 1.30, 1.30}, {0.45, 0.50, 0.62},
     0, 0, 0, 0, {0, 0, 0}, 1.6, 88},
    {"twilight", -55, -5, {0.008, 0.018, 0.08}, {0.22, 0.15, 0.22}, {0.015, 0.015, 0.025}, 2.5,
     {0, 0, 0}, 0, 0.5, 0, 1, 0, 1, {0.60, 0.20, 0.06}, 4, 0.05, 0.10,
     0.15, 0.3, 0.6, 1.0, 3.0, {0.25, 0.15, 0.22}, {0.04, 0.04, 0.08},
     0.35, 0, 0, 0, {0, 0, 0}, 1.8, 99},
};

} // namespace

int SetCount() { return static_cast<int>(sizeof(kPresets) / sizeof(kPresets[0])); }

const SkyPreset& Preset(int set) { return kPresets[std::clamp(set, 1, SetCount()) - 1]; }

Vec3 SkyColour(const SkyPreset& p, Vec3 dir) {
    const Vec3 d = Normalize(dir);
    const Vec3 sun = FromAngles(p.sunAzimuth, p.sunElevation);
    const double up = std::max(d.y, 0.0);

    // The gradient, brighter around the sun and warm on the horizon below it.
    Vec3 c = Mix(p.horizon, p.zenith, std::pow(up, 1.0 / p.gradientPower));
    const double sunAngle = std::acos(std::clamp(Dot(d, sun), -1.0, 1.0)) / kDegree;
    c = c + p.sunColour * (p.haloNear * std::exp(-sunAngle / p.haloNearWidth) +
                           p.haloFar * std::exp(-sunAngle / p.haloFarWidth));
    const double horizontalSun = std::hypot(sun.x, sun.z), horizontalD = std::hypot(d.x, d.z);
    if (horizontalSun > 0 && horizontalD > 0) {
        const double facing = 0.5 + 0.5 * (d.x * sun.x + d.z * sun.z) / (horizontalSun * horizontalD);
        c = c + p.glow * (std::pow(facing, p.glowWidth) * std::exp(-up / 0.12));
    }
    c = c + V(1, 1, 1) * (p.haze * std::exp(-up / p.hazeWidth)) * Mix(p.horizon, V(1, 1, 1), 0.3);

    if (d.y > 0) {
        if (p.stars > 0) c = c + V(0.9, 0.92, 1.0) * (0.08 * Stars(d, p.stars, p.seed) * Smooth(0.0, 0.25, d.y));
        double moonCover = 0;
        c = c + Moon(p, d, moonCover);
        if (p.sunDisc > 0 && p.sunElevation > -p.sunRadius)
            c = c + p.sunColour * (p.sunDisc * (1 - Smooth(p.sunRadius * 0.85, p.sunRadius, sunAngle)));

        double amount = 0, shade = 1;
        Clouds(p, d, sun, amount, shade);
        if (amount > 0) {
            Vec3 cloud = Mix(p.cloudShadow, p.cloudLit, shade);
            // Thin edges toward the sun light up.
            cloud = cloud + p.sunColour * ((1 - amount) * 1.5 * std::exp(-sunAngle / 12.0) * (p.sunDisc > 0 ? 1 : 0.2));
            // Clouds fade into the haze toward the horizon.
            cloud = Mix(cloud, c, std::exp(-up / 0.08) * 0.6);
            c = Mix(c, cloud, amount * p.cloudOpacity);
        }
    }
    // Below the horizon: the horizon colour darkening into the ground (the sea hides it).
    if (d.y < 0) c = Mix(c, p.ground, Smooth(0.0, 0.25, -d.y));
    return ToneMap(c, p.exposure);
}

Vec3 FaceDirection(int face, double s, double t) {
    const double sc = 2 * s - 1, tc = 2 * t - 1;
    switch (face) {
    case 0: return V(1, -tc, -sc);
    case 1: return V(-1, -tc, sc);
    case 2: return V(sc, 1, tc);
    case 3: return V(sc, -1, -tc);
    case 4: return V(sc, -tc, 1);
    default: return V(-sc, -tc, -1);
    }
}

const char* FaceFileName(int face) {
    static const char* const names[6] = {"posX.tga", "negX.tga", "posY.tga",
                                         "negY.tga", "negZ.tga", "posZ.tga"};
    return names[std::clamp(face, 0, 5)];
}

bool FaceLoadedTurned(int face) { return face != 2; }

ZelmarTextures::Image MakeFace(const SkyPreset& preset, int face, int size) {
    ZelmarTextures::Image image;
    image.width = image.height = size;
    image.channels = 3;
    image.pixels.resize(static_cast<size_t>(size) * size * 3);
    const bool turned = FaceLoadedTurned(face);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            // The texel GL samples at this file position once the sample has loaded it.
            const int r = turned ? size - 1 - row : row;
            const int c = turned ? size - 1 - col : col;
            Vec3 sum;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    sum = sum + SkyColour(preset, FaceDirection(face, (c + 0.25 + 0.5 * i) / size,
                                                                (r + 0.25 + 0.5 * j) / size));
            sum = sum * 0.25;
            // Half a level of dither keeps the gradients from banding.
            const double dither = Unit(Hash3(face, row, col, preset.seed)) - 0.5;
            const double rgb[3] = {sum.x, sum.y, sum.z};
            for (int k = 0; k < 3; ++k)
                image.At(col, row, k) = static_cast<uint8_t>(std::clamp(rgb[k] * 255.0 + 0.5 + dither, 0.0, 255.0));
        }
    }
    return image;
}

bool WriteSet(int set, int size, const std::string& folder, std::string& error) {
    if (set < 1 || set > SetCount()) {
        error = "no sky set " + std::to_string(set);
        return false;
    }
    for (int face = 0; face < 6; ++face) {
        const std::string path = folder + "/" + FaceFileName(face);
        if (!ZelmarTextures::WriteTGA(MakeFace(Preset(set), face, size), path)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace ZelmarSkyboxes
