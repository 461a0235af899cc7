#include "TextureGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ZelmarTextures {
namespace {

const double kPi = 3.14159265358979323846;

// Integer hash (a 32-bit avalanche mix): the same on every platform, unlike the standard
// library's distributions.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t Hash3(uint32_t a, uint32_t b, uint32_t seed) {
    return Hash(a * 0x9E3779B1U ^ Hash(b * 0x85EBCA77U ^ Hash(seed)));
}

double Unit(uint32_t h) { return (h & 0xFFFFFFU) / double(0x1000000); }

int Wrap(int i, int period) {
    int m = i % period;
    return m < 0 ? m + period : m;
}

double Smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double SmoothStep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Gradient noise on a lattice of periodX × periodY cells over the unit square, so it tiles.
// Returns roughly [-1, 1].
double GradientNoise(double u, double v, int periodX, int periodY, uint32_t seed) {
    double x = u * periodX, y = v * periodY;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto corner = [&](int cx, int cy, double dx, double dy) {
        uint32_t h = Hash3(Wrap(cx, periodX), Wrap(cy, periodY), seed);
        double a = Unit(h) * 2 * kPi;
        return std::cos(a) * dx + std::sin(a) * dy;
    };
    double n00 = corner(x0, y0, fx, fy), n10 = corner(x0 + 1, y0, fx - 1, fy);
    double n01 = corner(x0, y0 + 1, fx, fy - 1), n11 = corner(x0 + 1, y0 + 1, fx - 1, fy - 1);
    double sx = Smooth(fx), sy = Smooth(fy);
    double a = n00 + sx * (n10 - n00), b = n01 + sx * (n11 - n01);
    return (a + sy * (b - a)) * 1.41421356;
}

// Fractal sum of tiling octaves; about [-1, 1].
double Fbm(double u, double v, int periodX, int periodY, int octaves, uint32_t seed,
           double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * GradientNoise(u, v, periodX << o, periodY << o, seed + 101U * o);
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

// Distances to the nearest and second-nearest feature point of a tiling cellular field
// (one point per cell), in cell units.
void Cellular(double u, double v, int periodX, int periodY, uint32_t seed, double& f1,
              double& f2) {
    double x = u * periodX, y = v * periodY;
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    f1 = f2 = 1e9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            uint32_t h = Hash3(Wrap(cx + i, periodX), Wrap(cy + j, periodY), seed);
            double px = cx + i + Unit(h), py = cy + j + Unit(Hash(h));
            double d = std::hypot(px - x, py - y);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

// Bright walls between cells: the lace of packed bubbles.
double BubbleLace(double u, double v, int periodX, int periodY, uint32_t seed, double wall) {
    double f1, f2;
    Cellular(u, v, periodX, periodY, seed, f1, f2);
    return 1.0 - SmoothStep(0.0, wall, f2 - f1);
}

uint8_t Byte(double x) {
    return static_cast<uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
}

Image Blank(int width, int height, int channels) {
    Image im;
    im.width = width;
    im.height = height;
    im.channels = channels;
    im.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    return im;
}

template <typename F>
Image Grey(int width, int height, F value) {
    Image im = Blank(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t g = Byte(value((x + 0.5) / width, (y + 0.5) / height));
            for (int c = 0; c < 3; ++c) im.At(x, y, c) = g;
        }
    return im;
}

// Foam: patches of lace from two bubble sizes, with open water between the patches.
// `detail` is the number of large bubbles across the tile.
Image Foam(int width, int height, uint32_t seed, int detail) {
    return Grey(width, height, [=](double u, double v) {
        double patches = 0.5 + 0.5 * Fbm(u, v, 4, 4, 4, seed);
        double cover = SmoothStep(0.38, 0.62, patches);
        double big = BubbleLace(u, v, detail, detail, seed + 1, 0.12);
        double small = BubbleLace(u, v, detail * 3, detail * 3, seed + 2, 0.18);
        double grain = 0.5 + 0.5 * Fbm(u, v, detail, detail, 3, seed + 3);
        double foam = cover * (0.55 * big + 0.35 * small + 0.25 * grain) + 0.1 * cover;
        return std::pow(std::clamp(foam, 0.0, 1.0), 0.9);
    });
}

Image LightFoam(int w, int h, uint32_t seed) { return Foam(w, h, seed, 16); }
Image LightFoamHiRes(int w, int h, uint32_t seed) { return Foam(w, h, seed, 48); }

Image Perlin(int width, int height, uint32_t seed) {
    Image im = Blank(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double u = (x + 0.5) / width, v = (y + 0.5) / height;
                im.At(x, y, c) = Byte(0.5 + 0.6 * Fbm(u, v, 8, 8, 5, seed + 977U * c));
            }
    return im;
}

// Froth stretched along the trail: noise with few cells along t and many across.
double Streaks(double u, double v, uint32_t seed) {
    double along = 0.5 + 0.5 * Fbm(u, v, 12, 3, 4, seed);
    double churn = 0.5 + 0.5 * Fbm(u, v, 6, 12, 4, seed + 7);
    double clumps = SmoothStep(0.35, 0.75, 0.5 + 0.5 * Fbm(u, v, 4, 16, 3, seed + 8));
    double lace = 0.6 * BubbleLace(u, v, 10, 40, seed + 9, 0.2) +
                  0.4 * BubbleLace(u, v, 24, 96, seed + 10, 0.25);
    return 0.5 * along * churn + 0.3 * churn * churn + 0.45 * lace * clumps;
}

Image Wash(int width, int height, uint32_t seed) {
    return Grey(width, height, [=](double u, double v) {
        double across = 2 * u - 1;
        // The trail's edge wanders so it does not read as a ruler line.
        double edge = 0.85 + 0.12 * Fbm(0.5, v, 1, 8, 3, seed + 11);
        double profile = std::pow(std::max(0.0, 1 - (across * across) / (edge * edge)), 1.5);
        return profile * (0.35 + 0.75 * Streaks(u, v, seed));
    });
}

Image HullWake(int width, int height, uint32_t seed) {
    return Grey(width, height, [=](double u, double v) {
        double across = std::abs(2 * u - 1);
        double side = 0.68 + 0.06 * Fbm(0.5, v, 1, 8, 3, seed + 5);
        double sides = std::exp(-std::pow((across - side) / 0.1, 2));
        double middle = 0.45 * (1 - SmoothStep(0.0, side, across));
        double fade = 1 - SmoothStep(side + 0.1, 1.0, across);
        double froth = 0.35 + 0.8 * Streaks(u, v, seed);
        return std::clamp((sides + middle) * froth, 0.0, 1.0) * fade;
    });
}

Image Breaker(int width, int height, uint32_t seed) {
    return Grey(width, height, [=](double u, double v) {
        const double crest = 0.8;
        double wobble = 0.04 * Fbm(u, 0.5, 8, 1, 3, seed + 3);
        double d = v - (crest + wobble);
        double line = std::exp(-d * d / (0.045 * 0.045));
        double trail = d < 0 ? std::exp(d * 3.5) : 0.0;
        double streak = 0.5 + 0.5 * Fbm(u, v, 24, 2, 4, seed);
        double lace = BubbleLace(u, v, 32, 16, seed + 1, 0.2);
        double ends = SmoothStep(0.0, 0.15, v) * (1 - SmoothStep(0.9, 1.0, v));
        double foam = line * (0.7 + 0.3 * lace) + trail * (0.25 + 0.5 * streak) * (0.5 + 0.5 * lace);
        return std::clamp(foam, 0.0, 1.0) * ends;
    });
}

// A puff of spray: a soft core and scattered droplets, zero at the border.
double SprayShape(double u, double v, uint32_t seed) {
    double x = 2 * u - 1, y = 2 * v - 1, r = std::hypot(x, y);
    double core = std::exp(-r * r * 4.5) * (0.65 + 0.35 * (0.5 + 0.5 * Fbm(u, v, 4, 4, 3, seed)));
    double drops = 0;
    for (int i = 0; i < 24; ++i) {
        uint32_t h = Hash3(i, 17, seed);
        double a = Unit(h) * 2 * kPi, d = 0.75 * std::sqrt(Unit(Hash(h)));
        double s = 0.03 + 0.04 * Unit(Hash(h + 1));
        double dx = x - d * std::cos(a), dy = y - d * std::sin(a);
        drops = std::max(drops, std::exp(-(dx * dx + dy * dy) / (s * s)));
    }
    return std::clamp(std::max(core, 0.9 * drops), 0.0, 1.0) * (1 - SmoothStep(0.85, 1.0, r));
}

Image Spray(int width, int height, uint32_t seed) {
    Image im = Blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double a = SprayShape((x + 0.5) / width, (y + 0.5) / height, seed);
            const double white[3] = {0.95, 0.97, 1.0};
            for (int c = 0; c < 3; ++c) im.At(x, y, c) = Byte(white[c] * a);
            im.At(x, y, 3) = Byte(a);
        }
    return im;
}

Image SprayBlend(int width, int height, uint32_t seed) {
    Image im = Blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double a = SprayShape((x + 0.5) / width, (y + 0.5) / height, seed);
            const double white[3] = {0.93, 0.95, 0.98};
            for (int c = 0; c < 3; ++c) im.At(x, y, c) = Byte(white[c]);
            im.At(x, y, 3) = Byte(a);
        }
    return im;
}

// Downwash from above: a calm centre, a ring of churned water with radial streaks and
// ripples running outward, nothing beyond the rim.
Image Rotor(int width, int height, uint32_t seed) {
    Image im = Blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = (x + 0.5) / width, v = (y + 0.5) / height;
            double dx = 2 * u - 1, dy = 2 * v - 1, r = std::hypot(dx, dy);
            double angle = std::atan2(dy, dx) / (2 * kPi) + 0.5;
            double ring = SmoothStep(0.12, 0.45, r) * (1 - SmoothStep(0.75, 0.98, r));
            double rays = 0.5 + 0.5 * Fbm(angle, r, 48, 2, 3, seed);
            double ripple = 0.5 + 0.5 * std::cos(r * 38 - 6 * Fbm(angle, r, 16, 2, 2, seed + 1));
            double churn = 0.5 + 0.5 * Fbm(u, v, 8, 8, 4, seed + 2);
            double foam = ring * (0.35 * rays + 0.35 * ripple + 0.3 * churn);
            foam = std::clamp(foam * 1.3, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) im.At(x, y, c) = Byte(0.55 + 0.45 * foam);
            im.At(x, y, 3) = Byte(foam);
        }
    return im;
}

Image TidalStream(int width, int height, uint32_t seed) {
    Image im = Blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = (x + 0.5) / width, v = (y + 0.5) / height;
            double across = std::abs(2 * u - 1);
            double envelope = 1 - SmoothStep(0.55, 0.98, across);
            double lines = 0.5 + 0.5 * Fbm(u, v, 24, 2, 4, seed);
            lines = SmoothStep(0.45, 0.8, lines);
            double eddies = 0.5 + 0.5 * Fbm(u, v, 8, 16, 3, seed + 1);
            double streak = std::clamp(0.75 * lines + 0.35 * eddies * lines + 0.1 * eddies, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) im.At(x, y, c) = Byte(0.6 + 0.4 * streak);
            im.At(x, y, 3) = Byte(envelope * streak);
        }
    return im;
}

// Kelvin wake: the sum over propagation angles θ of waves that stand still relative to
// the ship (k = k0 / cos²θ); their interference leaves the 19.47° wedge of transverse and
// divergent crests. The texture spans the wedge itself: t is the distance behind the ship
// (in units of the wake's length), s runs across the wedge from one arm (0) to the other
// (1) at every distance, which is how the surface shader looks it up.
Image WakeInterference(int width, int height, uint32_t seed) {
    (void)seed; // the pattern is physics, not chance
    const double lengthInWaves = 6.0;  // t = 1 lies six transverse wavelengths back
    const double tanKelvin = 0.3535534;
    const double k0 = 2 * kPi;         // one transverse wavelength = 1
    // Integrated over p = tan θ, in which the phase k0 (x + y p) sqrt(1 + p²) changes
    // evenly; p stops where the divergent waves would get shorter than a few texels.
    const int steps = 3000;
    const double pMax = 2.5;
    std::vector<double> cosT(steps), sinT(steps), kT(steps), weight(steps);
    for (int i = 0; i < steps; ++i) {
        double p = -pMax + 2 * pMax * (i + 0.5) / steps;
        double taper = std::cos(0.5 * kPi * p / pMax);
        double secant = std::sqrt(1 + p * p);
        cosT[i] = 1 / secant;
        sinT[i] = p / secant;
        kT[i] = k0 * secant * secant;
        // Uniform in p rather than θ lifts the divergent waves so the wedge's arms show.
        weight[i] = taper * taper;
    }
    // Height and its slopes along and across, in wavelengths.
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<double> h(n), dAlong(n), dAcross(n);
    double peak = 0;
    for (int y = 0; y < height; ++y) {
        double along = (y + 0.5) / height * lengthInWaves;
        double fade = SmoothStep(0.0, 0.6, along) *
                      (1 - SmoothStep(0.8 * lengthInWaves, lengthInWaves, along));
        for (int x = 0; x < width; ++x) {
            double u = (x + 0.5) / width;
            double across = (2 * u - 1) * along * tanKelvin;
            double sum = 0, sa = 0, sc = 0;
            for (int i = 0; i < steps; ++i) {
                double phase = kT[i] * (along * cosT[i] + across * sinT[i]);
                double c = std::cos(phase), sn = std::sin(phase);
                sum += weight[i] * c;
                sa -= weight[i] * kT[i] * cosT[i] * sn;
                sc -= weight[i] * kT[i] * sinT[i] * sn;
            }
            // Past the arms the pattern is cut off by the lookup; fade just inside them.
            double edge = 1 - SmoothStep(0.9, 1.0, std::abs(2 * u - 1));
            double scale = fade * edge * std::sqrt(along + 0.25) / steps;
            size_t k = static_cast<size_t>(y) * width + x;
            h[k] = sum * scale;
            dAlong[k] = sa * scale;
            dAcross[k] = sc * scale;
            peak = std::max(peak, std::abs(h[k]));
        }
    }
    // Amplitude 3 % of a wavelength at the peak: slopes a wake shows from the bridge.
    const double amplitude = 0.03;
    Image im = Blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t k = static_cast<size_t>(y) * width + x;
            double norm = peak > 0 ? 1 / peak : 0;
            double gx = dAcross[k] * norm * amplitude, gy = dAlong[k] * norm * amplitude;
            double len = std::sqrt(gx * gx + gy * gy + 1);
            im.At(x, y, 0) = Byte(0.5 + 0.5 * (-gx / len));
            im.At(x, y, 1) = Byte(0.5 + 0.5 * (-gy / len));
            im.At(x, y, 2) = Byte(0.5 + 0.5 * (1 / len));
            im.At(x, y, 3) = Byte(0.5 + 0.5 * h[k] * norm);
        }
    return im;
}

} // namespace

const std::vector<TextureKind>& TextureKinds() {
    static const std::vector<TextureKind> kinds = {
        {"lightfoam.tga", 256, 256, 3, LightFoam},
        {"lightfoam-hires.tga", 1024, 1024, 3, LightFoamHiRes},
        {"perlin.tga", 256, 256, 3, Perlin},
        {"wash.tga", 128, 512, 3, Wash},
        {"hull-wake.tga", 128, 512, 3, HullWake},
        {"breaker.tga", 512, 128, 3, Breaker},
        {"spray.tga", 64, 64, 4, Spray},
        {"spray-blend.tga", 64, 64, 4, SprayBlend},
        {"rotor.tga", 256, 256, 4, Rotor},
        {"tidal-stream.tga", 128, 512, 4, TidalStream},
        {"wake-interference-normal-height.tga", 256, 256, 4, WakeInterference},
    };
    return kinds;
}

const TextureKind* FindTextureKind(const std::string& fileName) {
    for (const TextureKind& k : TextureKinds())
        if (fileName == k.fileName) return &k;
    return nullptr;
}

Image MakeTexture(const TextureKind& kind, uint32_t seed) {
    uint32_t kindSeed = seed;
    for (const char* c = kind.fileName; *c; ++c) kindSeed = Hash(kindSeed ^ static_cast<uint8_t>(*c));
    return kind.make(kind.width, kind.height, kindSeed);
}

std::vector<uint8_t> EncodeTGA(const Image& image) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2; // uncompressed true colour
    out[12] = image.width & 0xFF;
    out[13] = (image.width >> 8) & 0xFF;
    out[14] = image.height & 0xFF;
    out[15] = (image.height >> 8) & 0xFF;
    out[16] = static_cast<uint8_t>(image.channels * 8);
    out[17] = image.channels == 4 ? 8 : 0; // alpha bits; origin bottom left
    out.reserve(out.size() + image.pixels.size());
    for (size_t p = 0; p < image.pixels.size(); p += image.channels) {
        out.push_back(image.pixels[p + 2]);
        out.push_back(image.pixels[p + 1]);
        out.push_back(image.pixels[p]);
        if (image.channels == 4) out.push_back(image.pixels[p + 3]);
    }
    return out;
}

bool WriteTGA(const Image& image, const std::string& path) {
    std::vector<uint8_t> bytes = EncodeTGA(image);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
    return std::fflush(f.get()) == 0;
}

} // namespace ZelmarTextures
