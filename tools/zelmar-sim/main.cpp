// zelmar-sim: runs an ocean without drawing and prints what the sea does.
//
// The sea state comes from the command line; each frame prints the height and normal at a
// few probe points around the camera and the significant wave height measured over a patch
// of sea. --png writes the height field around the camera as a shaded image. --ship sails
// ships in straight lines from the origin; their wakes are printed and drawn into the image.
// --rotor hovers rotors over the sea; their rings are printed and show in the image's heights.
// Uses only the library's public interface.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "Zelmar.h"

// The resources of an installed zelmar-sim sit at this path relative to its own folder; in the
// build tree they are the source tree's.
#ifndef ZELMAR_INSTALLED_RESOURCES
#define ZELMAR_INSTALLED_RESOURCES "../share/Zelmar/Resources"
#endif
#ifndef ZELMAR_RESOURCES_DIR
#define ZELMAR_RESOURCES_DIR "Resources"
#endif

using namespace Zelmar;

namespace {

const double kPi = 3.14159265358979323846;
const double kDegrees = kPi / 180.0;

struct SwellOption {
    double wavelength, height, direction;
};

struct ShipOption {
    double speed, heading; // m/s, radians clockwise from north
};

struct RotorOption {
    double x, z, altitude; // metres: the sea point under the hub and the hub's height
};

struct Options {
    enum Sea { NONE, BEAUFORT, DOUGLAS, WIND };
    Sea sea = NONE;
    double beaufort = 4;
    int douglasSea = 0, douglasSwell = 0;
    double windSpeed = 0, windDirection = 0; // m/s, radians
    double fetch = 0;                        // metres; 0 = none
    std::vector<SwellOption> swells;
    std::vector<ShipOption> ships;
    std::vector<RotorOption> rotors;
    WaterModelTypes spectrum = PHILLIPS;
    int quality = 0;
    double time = 0;
    double step = 1.0 / 30.0;
    int frames = 10;
    std::string resources;  // empty: DefaultResources()
    std::string png;
    int pngSize = 512;
    double pngExtent = 512; // metres across the image
    double cameraHeight = 20;
    bool verbose = false;
};

// Library messages: shown as they come with --verbose, otherwise kept and shown only when
// the run fails.
std::vector<std::string> gMessages;
bool gVerbose = false;

void OnLibraryMessage(const char* message) {
    if (gVerbose) std::fprintf(stderr, "zelmar: %s\n", message);
    else gMessages.push_back(message);
}

void DumpMessages() {
    for (const std::string& m : gMessages) std::fprintf(stderr, "zelmar: %s\n", m.c_str());
    gMessages.clear();
}

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The installed resources beside the executable when they are there, else the build tree's.
const std::string& DefaultResources() {
    static const std::string folder = [] {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n > 0) {
            std::string dir(exe, static_cast<size_t>(n));
            dir.erase(dir.find_last_of('/') + 1);
            const std::string installed = dir + ZELMAR_INSTALLED_RESOURCES;
            if (IsFile(installed + "/Zelmar.config")) return installed;
        }
        return std::string(ZELMAR_RESOURCES_DIR);
    }();
    return folder;
}

void PrintUsage(FILE* out) {
    std::fprintf(out,
        "Usage: zelmar-sim [options]\n"
        "Sea state (at most one of the first three; default --beaufort 4):\n"
        "  --beaufort N            Beaufort wind force 0-12\n"
        "  --douglas SEA,SWELL     Douglas sea and swell states, 0-9 each\n"
        "  --wind SPEED,DIR        wind speed in m/s and direction in degrees\n"
        "  --fetch METRES          fetch length of the wind (JONSWAP uses it)\n"
        "  --swell LENGTH,HEIGHT,DIR  add a swell (metres, metres, degrees); repeatable\n"
        "Simulation:\n"
        "  --spectrum phillips|pm|jonswap   wave spectrum (default phillips)\n"
        "  --quality 0|1|2         ocean quality (default 0)\n"
        "  --time SECONDS          time of the first frame (default 0)\n"
        "  --step SECONDS          time between frames (default 1/30)\n"
        "  --frames N              frames to simulate, 1-100000 (default 10)\n"
        "  --resources DIR         resources folder (default %s)\n"
        "  --ship SPEED,HEADING    a ship sailing from the origin since time 0 at SPEED m/s\n"
        "                          (0-50) towards HEADING degrees (0 north, 90 east);\n"
        "                          repeatable\n"
        "  --rotor X,Y,ALTITUDE    a rotor 15 m across hovering since time 0 at ALTITUDE\n"
        "                          metres (above 0) over the sea point (X, Y) of the printed\n"
        "                          positions, blowing straight down at 25 m/s; repeatable\n"
        "Output:\n"
        "  --png FILE              write the height field around the camera as a PNG\n"
        "  --png-size PIXELS       image width and height, 16-4096 (default 512)\n"
        "  --png-extent METRES     sea shown across the image (default 512)\n"
        "  --verbose               show the library's messages as they come\n"
        "  --help                  this text\n",
        DefaultResources().c_str());
}

// Whole-string number parsing: "3x", "" and out-of-range values are errors.
bool ParseDouble(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseInt(const char* text, long lo, long hi, int& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits "a,b[,c]" into exactly `count` numbers.
bool ParseList(const char* text, int count, double* out) {
    const std::string s(text ? text : "");
    size_t start = 0;
    for (int n = 0; n < count; ++n) {
        const size_t comma = s.find(',', start);
        const bool last = n == count - 1;
        if (last != (comma == std::string::npos)) return false;
        const std::string item = s.substr(start, last ? std::string::npos : comma - start);
        if (!ParseDouble(item.c_str(), out[n])) return false;
        start = comma + 1;
    }
    return true;
}

bool Fail(const char* what, const char* value) {
    std::fprintf(stderr, "zelmar-sim: bad %s%s%s\n", what, value ? ": " : "", value ? value : "");
    return false;
}

bool ParseOptions(int argc, char** argv, Options& o, bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        if (arg == "--verbose") {
            o.verbose = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) return Fail("argument", argv[i]);
        // A missing value reads as empty, which every option refuses.
        const char* v = i + 1 < argc ? argv[++i] : "";
        auto setSea = [&](Options::Sea sea) {
            if (o.sea != Options::NONE) return Fail("options: give only one of --beaufort, "
                                                    "--douglas and --wind", nullptr);
            o.sea = sea;
            return true;
        };
        if (arg == "--beaufort") {
            if (!setSea(Options::BEAUFORT)) return false;
            if (!ParseDouble(v, o.beaufort) || o.beaufort < 0 || o.beaufort > 12)
                return Fail("--beaufort", v);
        } else if (arg == "--douglas") {
            if (!setSea(Options::DOUGLAS)) return false;
            double d[2];
            if (!ParseList(v, 2, d) || d[0] != std::floor(d[0]) || d[1] != std::floor(d[1]) ||
                d[0] < 0 || d[0] > 9 || d[1] < 0 || d[1] > 9)
                return Fail("--douglas", v);
            o.douglasSea = static_cast<int>(d[0]);
            o.douglasSwell = static_cast<int>(d[1]);
        } else if (arg == "--wind") {
            if (!setSea(Options::WIND)) return false;
            double d[2];
            if (!ParseList(v, 2, d) || d[0] < 0 || d[0] > 100) return Fail("--wind", v);
            o.windSpeed = d[0];
            o.windDirection = d[1] * kDegrees;
        } else if (arg == "--fetch") {
            if (!ParseDouble(v, o.fetch) || o.fetch <= 0) return Fail("--fetch", v);
        } else if (arg == "--swell") {
            double d[3];
            if (!ParseList(v, 3, d) || d[0] <= 0 || d[1] < 0) return Fail("--swell", v);
            o.swells.push_back({d[0], d[1], d[2] * kDegrees});
        } else if (arg == "--ship") {
            double d[2];
            if (!ParseList(v, 2, d) || d[0] < 0 || d[0] > 50) return Fail("--ship", v);
            o.ships.push_back({d[0], d[1] * kDegrees});
        } else if (arg == "--rotor") {
            double d[3];
            if (!ParseList(v, 3, d) || d[2] <= 0) return Fail("--rotor", v);
            o.rotors.push_back({d[0], d[1], d[2]});
        } else if (arg == "--spectrum") {
            const std::string s = v;
            if (s == "phillips") o.spectrum = PHILLIPS;
            else if (s == "pm") o.spectrum = PIERSON_MOSKOWITZ;
            else if (s == "jonswap") o.spectrum = JONSWAP;
            else return Fail("--spectrum", v);
        } else if (arg == "--quality") {
            if (!ParseInt(v, 0, 2, o.quality)) return Fail("--quality", v);
        } else if (arg == "--time") {
            if (!ParseDouble(v, o.time) || o.time < 0) return Fail("--time", v);
        } else if (arg == "--step") {
            if (!ParseDouble(v, o.step) || o.step <= 0) return Fail("--step", v);
        } else if (arg == "--frames") {
            if (!ParseInt(v, 1, 100000, o.frames)) return Fail("--frames", v);
        } else if (arg == "--resources") {
            if (!*v) return Fail("--resources", v);
            o.resources = v;
        } else if (arg == "--png") {
            if (!*v) return Fail("--png", v);
            o.png = v;
        } else if (arg == "--png-size") {
            if (!ParseInt(v, 16, 4096, o.pngSize)) return Fail("--png-size", v);
        } else if (arg == "--png-extent") {
            if (!ParseDouble(v, o.pngExtent) || o.pngExtent <= 0) return Fail("--png-extent", v);
        } else {
            std::fprintf(stderr, "zelmar-sim: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    if (o.sea == Options::NONE) o.sea = Options::BEAUFORT;
    if (o.resources.empty()) o.resources = DefaultResources();
    return true;
}

// The image is written after the whole simulation: find out first whether it can be.
bool CheckOutputPath(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const bool exists = access(file.c_str(), F_OK) == 0;
    if ((exists && access(file.c_str(), W_OK) != 0) || access(dir.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "zelmar-sim: cannot open %s for writing: %s\n", file.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// ---- Output image ---------------------------------------------------------------------

bool WritePNG(const std::string& file, int width, int height,
              const std::vector<unsigned char>& rgb) {
    std::string error;
    if (ZelmarTools::WritePNG(file, width, height, 3, rgb.data(), false, error)) return true;
    std::fprintf(stderr, "zelmar-sim: %s\n", error.c_str());
    return false;
}

// ---- The sea --------------------------------------------------------------------------

// Flat y-up world: heights are along y, the sea spans x and z.
const Vector3 kUp(0, 1, 0);

struct Sample {
    bool ok;
    float height;
    Vector3 normal;
};

// The waves alone, or (wakes) with the rings that ships and rotors laid.
Sample SampleSea(Ocean& ocean, double x, double z, bool wakes = false) {
    Sample s{false, 0.0f, kUp};
    s.ok = ocean.GetHeight(Vector3(x, 100, z), -kUp, s.height, s.normal,
                           /*matchDrawnSurface*/ false, wakes,
                           /*interpolate*/ true, /*threadSafe*/ true, nullptr,
                           /*autoFlip*/ true, nullptr);
    return s;
}

// Significant wave height 4·σ of the surface elevation over a 64 × 64 patch of 512 m.
double MeasureSignificantHeight(Ocean& ocean, const Vector3& centre) {
    const int n = 64;
    const double extent = 512;
    double sum = 0, sum2 = 0;
    int count = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const Sample s = SampleSea(ocean, centre.x + (i + 0.5) * extent / n - extent / 2,
                                       centre.z + (j + 0.5) * extent / n - extent / 2);
            if (!s.ok) continue;
            sum += s.height;
            sum2 += double(s.height) * s.height;
            ++count;
        }
    }
    if (count == 0) return 0;
    const double mean = sum / count;
    const double var = std::max(0.0, sum2 / count - mean * mean);
    return 4.0 * std::sqrt(var);
}

// The direction in which the waves travel, measured from the sea itself rather than taken
// from the input: where h(x, t) = f(x - v·t), dh/dt = -v·grad h, so the least-squares v over
// a patch is -sum(h_t grad h) / sum(|grad h|²), the phase velocities of the waves averaged
// with their slope energy. h_t by a central difference over ±delta around t, the gradient
// from the normals at t. The points lie scattered over a patch one wave tile wide: on a
// regular lattice every point would sit at the same spot of its cell, and the sampling's
// interpolation there damps some directions more than others.
struct Travel {
    bool ok = false;
    double east = 0, north = 0; // m/s
    // Degrees clockwise from north, 0 to 360.
    double Degrees() const {
        const double d = std::atan2(east, north) / kDegrees;
        return d < 0 ? d + 360 : d;
    }
};

Travel MeasureTravel(Ocean& ocean, const Vector3& centre, double t) {
    const size_t cells = 16384;
    const double extent = 1024, delta = 0.05;
    std::vector<double> xs(cells), zs(cells);
    unsigned seed = 12345;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) - 0.5;
    };
    for (size_t k = 0; k < cells; ++k) {
        xs[k] = centre.x + extent * uniform();
        zs[k] = centre.z + extent * uniform();
    }
    std::vector<float> before(cells), after(cells);
    std::vector<Vector3> normals(cells);
    std::vector<bool> ok(cells, true);
    auto sweep = [&](double time, std::vector<float>* heights, std::vector<Vector3>* out) {
        ocean.UpdateSimulation(time, nullptr);
        for (size_t k = 0; k < cells; ++k) {
            const Sample s = SampleSea(ocean, xs[k], zs[k]);
            ok[k] = ok[k] && s.ok;
            if (heights) (*heights)[k] = s.height;
            if (out) (*out)[k] = s.normal;
        }
    };
    sweep(t - delta, &before, nullptr);
    sweep(t, nullptr, &normals);
    sweep(t + delta, &after, nullptr);
    double ve = 0, vn = 0, norm = 0;
    for (size_t k = 0; k < cells; ++k) {
        if (!ok[k] || normals[k].y <= 0) continue;
        // y is up and -z north: the slopes east and north of the surface.
        const double se = -normals[k].x / normals[k].y, sn = normals[k].z / normals[k].y;
        const double ht = (after[k] - before[k]) / (2 * delta);
        ve -= ht * se;
        vn -= ht * sn;
        norm += se * se + sn * sn;
    }
    Travel travel;
    if (norm > 1e-12) {
        travel.ok = true;
        travel.east = ve / norm;
        travel.north = vn / norm;
    }
    return travel;
}

// ---- Ships ----------------------------------------------------------------------------

// One ship on a straight line from the origin, and what it laid as the tool watched it:
// where each propeller-wash segment and each stern Kelvin wake began.
struct Voyage {
    Voyage(Ocean* ocean, const ShipOption& o)
        : speed(o.speed), heading(std::sin(o.heading), 0, -std::cos(o.heading)),
          ship(ocean, WakeGeneratorParameters()) {}

    void Sail(double t) {
        ship.Update(heading * (speed * t), heading, speed, t);
        if (ship.GetSegmentCounter() != segments) {
            segments = ship.GetSegmentCounter();
            wash.push_back(ship.GetPropellerPosition());
        }
        if (ship.GetLastKelvinPosition() != lastKelvin) {
            lastKelvin = ship.GetLastKelvinPosition();
            kelvin.push_back(ship.GetSternPosition());
        }
    }

    double speed;
    Vector3 heading;
    WakeGenerator ship;
    std::vector<Vector3> wash;
    std::vector<Vector3> kelvin;
    int segments = 0;
    Vector3 lastKelvin;
};

using Voyages = std::vector<std::unique_ptr<Voyage>>;

// ---- Rotors ---------------------------------------------------------------------------

const double kRotorDiameter = 15;  // metres
const double kDownwashSpeed = 25;  // metres per second, straight down

struct Hover {
    Hover(Ocean* ocean, const RotorOption& o)
        : option(o), wash(ocean, kRotorDiameter, /*spray*/ false, /*decals*/ false) {}
    void Fly(double t) {
        wash.Update(Vector3(option.x, option.altitude, option.z), -kUp, kDownwashSpeed, t);
    }
    RotorOption option;
    RotorWash wash;
};

using Hovers = std::vector<std::unique_ptr<Hover>>;

// Pixel (i, j) of the height image covers the sea around world (X(i), Z(j)).
struct ImageFrame {
    int n;
    double extent;
    Vector3 centre;
    double X(int i) const { return centre.x + (i + 0.5) * extent / n - extent / 2; }
    double Z(int j) const { return centre.z + (j + 0.5) * extent / n - extent / 2; }
    int I(double x) const { return int(std::floor((x - centre.x + extent / 2) / extent * n)); }
    int J(double z) const { return int(std::floor((z - centre.z + extent / 2) / extent * n)); }
};

// Distance in the sea plane from p to the segment a-b.
double DistanceToSegment(double px, double pz, const Vector3& a, const Vector3& b) {
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double l2 = dx * dx + dz * dz;
    double t = l2 > 0 ? ((px - a.x) * dx + (pz - a.z) * dz) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double ex = a.x + t * dx - px, ez = a.z + t * dz - pz;
    return std::sqrt(ex * ex + ez * ez);
}

// Raises the coverage of every pixel within halfWidth metres of the segment a-b to alpha
// (joints of a trail are not covered twice).
void PaintBand(std::vector<float>& mask, const ImageFrame& f, const Vector3& a,
               const Vector3& b, double halfWidth, double alpha) {
    const int i0 = std::max(0, f.I(std::min(a.x, b.x) - halfWidth));
    const int i1 = std::min(f.n - 1, f.I(std::max(a.x, b.x) + halfWidth));
    const int j0 = std::max(0, f.J(std::min(a.z, b.z) - halfWidth));
    const int j1 = std::min(f.n - 1, f.J(std::max(a.z, b.z) + halfWidth));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            if (DistanceToSegment(f.X(i), f.Z(j), a, b) > halfWidth) continue;
            float& m = mask[static_cast<size_t>(j) * f.n + i];
            m = std::max(m, float(alpha));
        }
    }
}

void Blend(std::vector<unsigned char>& rgb, const std::vector<float>& mask,
           const double colour[3]) {
    for (size_t k = 0; k < mask.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            unsigned char& px = rgb[k * 3 + c];
            px = static_cast<unsigned char>(
                std::lround(px * (1 - mask[k]) + colour[c] * 255 * mask[k]));
        }
    }
}

// The wake elements the ships laid: the foam of the propeller wash fading back along the
// trail, a crest across the track at every stern Kelvin wake, as wide as the Kelvin wedge
// (19.47 degrees each side) is at that distance behind the ship, and the hulls.
void PaintWakes(std::vector<unsigned char>& rgb, const ImageFrame& f, const Voyages& voyages) {
    const double foam[3] = {0.93, 0.96, 0.97};
    const double crest[3] = {0.75, 0.90, 0.96};
    const double hull[3] = {0.18, 0.18, 0.20};
    const double line = 0.75 * f.extent / f.n;
    const size_t pixels = static_cast<size_t>(f.n) * f.n;
    std::vector<float> crests(pixels, 0.0f), wash(pixels, 0.0f), hulls(pixels, 0.0f);
    const double wedge = std::tan(19.47 * kDegrees);
    for (const auto& v : voyages) {
        const WakeGenerator& g = v->ship;
        const WakeGeneratorParameters& p = g.GetParameters();
        const Vector3 h = v->heading;
        const Vector3 across(-h.z, 0, h.x);

        for (const Vector3& k : v->kelvin) {
            const double behind = (g.GetSternPosition() - k).Length();
            const double fade = std::max(0.0, 1 - behind / 3000);
            if (behind * wedge > line)
                PaintBand(crests, f, k - across * (behind * wedge), k + across * (behind * wedge),
                          line, 0.7 * fade);
        }

        std::vector<Vector3> trail(v->wash.rbegin(), v->wash.rend());
        trail.insert(trail.begin(), g.GetPropellerPosition());
        double behind = 0;
        for (size_t i = 0; i + 1 < trail.size(); ++i) {
            const double fade = std::max(0.0, 1 - behind / 1000);
            PaintBand(wash, f, trail[i], trail[i + 1],
                      std::max(line, 0.5 * p.beam * p.propWashWidthMultiplier), 0.8 * fade);
            behind += (trail[i + 1] - trail[i]).Length();
        }

        PaintBand(hulls, f, g.GetPosition() + h * p.sternOffset, g.GetPosition() + h * p.bowOffset,
                  std::max(line, 0.5 * p.beam), 1.0);
    }
    Blend(rgb, crests, crest);
    Blend(rgb, wash, foam);
    Blend(rgb, hulls, hull);
}

bool WriteHeightImage(Ocean& ocean, const Options& o, const Vector3& centre,
                      const Voyages& voyages) {
    const int n = o.pngSize;
    std::vector<float> heights(static_cast<size_t>(n) * n, 0.0f);
    std::vector<Vector3> normals(static_cast<size_t>(n) * n, kUp);
    float maxAbs = 1e-3f;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Image rows run from far (-z) at the top to near (+z) at the bottom.
            const double x = centre.x + (i + 0.5) * o.pngExtent / n - o.pngExtent / 2;
            const double z = centre.z + (j + 0.5) * o.pngExtent / n - o.pngExtent / 2;
            const Sample s = SampleSea(ocean, x, z, /*wakes*/ true);
            const size_t k = static_cast<size_t>(j) * n + i;
            if (s.ok) {
                heights[k] = s.height;
                normals[k] = s.normal;
                maxAbs = std::max(maxAbs, std::fabs(s.height));
            }
        }
    }
    // Low sun from the north-west so that crests and troughs read clearly.
    Vector3 sun(-0.5, 0.6, -0.6);
    sun.Normalize();
    std::vector<unsigned char> rgb(static_cast<size_t>(n) * n * 3);
    const double deep[3] = {0.02, 0.14, 0.30};
    const double crest[3] = {0.45, 0.75, 0.85};
    for (size_t k = 0; k < heights.size(); ++k) {
        const double t = 0.5 + 0.5 * heights[k] / maxAbs;
        const double light = 0.3 + 0.7 * std::max(0.0, normals[k].Dot(sun));
        for (int c = 0; c < 3; ++c) {
            const double v = (deep[c] + (crest[c] - deep[c]) * t) * light;
            rgb[k * 3 + c] = static_cast<unsigned char>(std::lround(std::min(1.0, v) * 255));
        }
    }
    PaintWakes(rgb, ImageFrame{n, o.pngExtent, centre}, voyages);
    if (!WritePNG(o.png, n, n, rgb)) return false;
    std::printf("wrote %s (%d x %d pixels, %.0f m across, heights within +-%.2f m)\n",
                o.png.c_str(), n, n, o.pngExtent, maxAbs);
    return true;
}

bool SetSeaState(Environment& env, const Options& o) {
    switch (o.sea) {
    case Options::BEAUFORT:
        env.SimulateSeaState(o.beaufort, 0.0, false);
        break;
    case Options::DOUGLAS:
        env.SetDouglasSeaScale(o.douglasSea, 0.0f, o.douglasSwell, 0.0f, false);
        break;
    case Options::WIND:
    case Options::NONE: {
        WindFetch wind;
        wind.SetWind(o.windSpeed, o.windDirection);
        env.ClearWindFetches();
        env.AddWindFetch(wind, false);
        break;
    }
    }
    if (o.fetch > 0) {
        // Keep the wind the sea state produced and give it the fetch length.
        double speed = 0, direction = 0, fetch = 0;
        env.GetWind(Vector3(0, 0, 0), speed, direction, fetch);
        WindFetch wind;
        wind.SetWind(speed, direction);
        wind.SetFetchLength(o.fetch);
        env.ClearWindFetches();
        env.AddWindFetch(wind, false);
    }
    for (const SwellOption& s : o.swells)
        env.AddSwell(float(s.wavelength), float(s.height), float(s.direction), 0.0f, false);
    return true;
}

void PlaceCamera(Environment& env, double height) {
    // Looking north (-z), level, from `height` metres above the origin.
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -height, 0, 1};
    const double n = 1, f = 100000, t = std::tan(30 * kDegrees);
    const double proj[16] = {1 / (t * 4.0 / 3.0), 0, 0, 0, 0, 1 / t, 0, 0,
                             0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    env.SetProjectionMatrix(proj);
    env.SetCameraMatrix(view);
}

const char* SpectrumName(WaterModelTypes t) {
    switch (t) {
    case PHILLIPS: return "Phillips";
    case PIERSON_MOSKOWITZ: return "Pierson-Moskowitz";
    case JONSWAP: return "JONSWAP";
    }
    return "?";
}

int Run(const Options& o) {
    gVerbose = o.verbose;
    Utils::SetDebugMsgCB(OnLibraryMessage);
    ResourceLoader loader(o.resources.c_str());
    Environment env;
    if (env.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &loader, nullptr, false) != INIT_OK) {
        DumpMessages();
        std::fprintf(stderr, "zelmar-sim: the environment failed to initialise (resources %s)\n",
                     o.resources.c_str());
        return 1;
    }
    SetSeaState(env, o);
    PlaceCamera(env, o.cameraHeight);

    Ocean* ocean = Ocean::Create(&env, o.spectrum, true, false, OceanQuality(o.quality));
    if (!ocean) {
        DumpMessages();
        std::fprintf(stderr, "zelmar-sim: the ocean could not be created\n");
        return 1;
    }
    double speed = 0, direction = 0, fetch = 0;
    env.GetWind(Vector3(0, 0, 0), speed, direction, fetch);
    std::printf("FFT back end: %s\n", ocean->GetFFTName());
    std::printf("spectrum %s, quality %d, wind %.2f m/s towards %.1f deg, fetch %.0f m, "
                "%zu swell(s)\n",
                SpectrumName(o.spectrum), o.quality, speed, direction / kDegrees, fetch,
                env.GetSwells().size());

    // The ships have been sailing and the rotors hovering since time 0: bring them to the
    // first frame in steps.
    Voyages voyages;
    for (const ShipOption& s : o.ships) voyages.emplace_back(new Voyage(ocean, s));
    Hovers hovers;
    for (const RotorOption& r : o.rotors) hovers.emplace_back(new Hover(ocean, r));
    if ((!voyages.empty() || !hovers.empty()) && o.time > 0) {
        const long steps = std::min(100000L, std::max(1L, long(std::ceil(o.time / o.step))));
        for (long i = 0; i < steps; ++i) {
            const double t = o.time * double(i) / double(steps);
            for (auto& v : voyages) v->Sail(t);
            for (auto& h : hovers) h->Fly(t);
        }
    }

    const double probes[][2] = {{0, 0}, {25, -25}, {-60, -40}, {100, -150}};
    const Vector3 centre(0, 0, -o.pngExtent / 4);
    double hsSum = 0;
    int status = 0;
    for (int frame = 0; frame < o.frames; ++frame) {
        const double t = o.time + frame * o.step;
        for (auto& v : voyages) v->Sail(t);
        for (auto& h : hovers) h->Fly(t);
        ocean->UpdateSimulation(t, nullptr);
        const double hs = MeasureSignificantHeight(*ocean, centre);
        hsSum += hs;
        std::printf("frame %d t=%.3f s Hs=%.3f m\n", frame, t, hs);
        for (const auto& p : probes) {
            const Sample s = SampleSea(*ocean, p[0], p[1]);
            if (!s.ok) {
                std::printf("  (%6.1f, %6.1f) no sea\n", p[0], p[1]);
                continue;
            }
            std::printf("  (%6.1f, %6.1f) height %+8.4f m normal (%+.4f, %+.4f, %+.4f)\n", p[0],
                        p[1], s.height, s.normal.x, s.normal.y, s.normal.z);
        }
        for (size_t i = 0; i < voyages.size(); ++i) {
            const Voyage& v = *voyages[i];
            const WakeGenerator& g = v.ship;
            const Vector3 at = g.GetPosition();
            // Height queries include the wakes' rings here.
            const Vector3 stern = g.GetSternPosition();
            float h = 0;
            Vector3 normal;
            const bool sea = ocean->GetHeight(Vector3(stern.x, 100, stern.z), -kUp, h, normal,
                                              false, /*includeWakes*/ true);
            std::printf("  ship %zu at (%7.1f, %7.1f) %.1f m/s towards %.0f deg: %.1f m sailed, "
                        "%d wash segment(s), %zu Kelvin wake(s), sea at stern %+.4f m\n",
                        i + 1, at.x, at.z, v.speed, o.ships[i].heading / kDegrees,
                        g.GetDistanceTravelled(), g.GetSegmentCounter(), v.kelvin.size(),
                        sea ? h : 0.0f);
        }
        for (size_t i = 0; i < hovers.size(); ++i) {
            const Hover& h = *hovers[i];
            const Vector3 c = h.wash.GetWashCenter();
            std::printf("  rotor %zu over (%.1f, %.1f) at %.1f m: wash centre (%.1f, %+.3f, %.1f), "
                        "wash velocity %.2f m/s, %d circular wave(s)\n",
                        i + 1, h.option.x, h.option.z, h.option.altitude, c.x, c.y, c.z,
                        h.wash.GetWashVelocity(), h.wash.GetCircularWaveCount());
        }
    }
    std::printf("mean significant wave height %.3f m over %d frame(s)\n", hsSum / o.frames,
                o.frames);
    // With ships the picture follows the first one, its wake trailing behind it; else it is
    // centred under the first rotor.
    Vector3 imageCentre = centre;
    if (!voyages.empty()) imageCentre = voyages[0]->ship.GetPosition();
    else if (!hovers.empty()) imageCentre = Vector3(o.rotors[0].x, 0, o.rotors[0].z);
    if (!o.png.empty() && !WriteHeightImage(*ocean, o, imageCentre, voyages)) status = 1;
    // After the last frame (and its picture), a moment later.
    const Travel travel = MeasureTravel(*ocean, centre, o.time + o.frames * o.step + 0.1);
    if (travel.ok && std::hypot(travel.east, travel.north) > 1e-3) {
        std::printf("waves travel towards %.1f deg at %.2f m/s (measured); wind towards %.1f deg\n",
                    travel.Degrees(), std::hypot(travel.east, travel.north),
                    direction / kDegrees);
    } else {
        std::printf("waves travel: too calm to measure; wind towards %.1f deg\n",
                    direction / kDegrees);
    }
    voyages.clear();
    hovers.clear();
    delete ocean;
    if (status != 0) DumpMessages();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, options, help)) {
        std::fprintf(stderr, "zelmar-sim: see --help\n");
        return 2;
    }
    if (help) {
        PrintUsage(stdout);
        return 0;
    }
    if (!options.png.empty() && !CheckOutputPath(options.png)) return 2;
    return Run(options);
}
