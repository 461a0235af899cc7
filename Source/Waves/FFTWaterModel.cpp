#include "Waves/FFTWaterModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Matrix3.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"
#include "Vector4.h"
#include "Waves/FFTCPU.h"
#include "Waves/FFTIPP.h"
#include "WindFetch.h"

namespace Zelmar {

namespace {

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kInvSqrt2 = 0.70710677f;
const float kInvTwoSqrtPi = 0.28209478f;
const float kGamma = 3.3f;
const double kPiDouble = 3.14159265358979323846;

// Largest grid dimension accepted: keeps (N + 1)² spectrum entries within int range.
const size_t kMaxDimension = size_t(1) << 14;

const size_t kExpTableSize = 100000;
float sExpTable[kExpTableSize];
std::once_flag sExpTableOnce;

std::atomic<bool> sSqrtApproximation{true};

bool IsPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

void FillExpTable() {
    for (size_t i = 0; i < kExpTableSize; ++i) sExpTable[i] = std::exp(-float(i) / 100000.0f);
}

// Square root from the bit pattern: halve the exponent, re-bias. Maps 0 to 8.131516e-20.
float ApproximateSqrt(float a) {
    int32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits = (bits >> 1) + 0x1fc00000;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

// Brings a coordinate into [0, length): tiny negatives (rounding around the tile origin)
// count as 0.
double WrapCoordinate(double x, float length) {
    if (x > -1e-6 && x < 0) x = 0;
    return x - std::floor(x / length) * length;
}

// The same through the model's divisor of the tile length (a template only because the
// divisor type is the model's own).
template <typename D>
double WrapCoordinate(double x, const D& tile) {
    if (x > -1e-6 && x < 0) x = 0;
    return x - std::floor(tile.Divide(x)) * tile.value;
}

// Texture coordinate of a wrapped tile coordinate. A value just below the tile edge rounds
// to exactly 1 in float; it belongs at the start of the tile. Far out, the wrap itself
// rounds to anywhere (even beyond the float range), which must not index past the cells.
template <typename D>
float TileFraction(double x, const D& tile) {
    float u = float(tile.Divide(x));
    if (u >= 1.0f) u -= 1.0f;
    if (!(u >= 0.0f && u < 1.0f)) u = 0.0f;
    return u;
}

// WrapCoordinate and TileFraction of the result in one: x is wrapped in place. For a tile
// whose reciprocal is exact and a quotient that fits an int, the fraction is the quotient
// less its floor (a truncation: without SSE4.1 std::floor costs several times as much),
// the same bits as dividing the wrapped coordinate, and already in [0, 1] but for a float
// rounding up to 1.
template <typename D>
inline float WrapWithFraction(double& x, const D& tile) {
    if (x > -1e-6 && x < 0) x = 0;
    const double q = x * tile.inverse;
    if (!tile.exact || !(std::fabs(q) < 2147483647.0)) {
        x = WrapCoordinate(x, tile);
        return TileFraction(x, tile);
    }
    double k = double(int(q));
    if (k > q) k -= 1;
    x -= k * tile.value;
    const float u = float(q - k);
    return u < 1.0f ? u : 0.0f;
}

// East, north and the tile offset at a geocentric camera follow from its up vector, the
// polar axis and its position alone, yet cost two square roots and three fmod calls per
// query. Queries nearly always repeat them, so each thread keeps the last set it made
// (compared bit for bit: a signed zero or NaN must not pass for its twin).
struct GeocentricFrame {
    Vector3 up, axis, position;
    bool hasPosition = false;
    bool valid = false;
    Vector3 east, north, offset;
};
thread_local GeocentricFrame tLastFrame;

bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof(Vector3)) == 0;
}

} // namespace

float FFTWaterModel::ExpTable(float x) {
    std::call_once(sExpTableOnce, FillExpTable);
    // Range test in floating point: large or non-finite arguments must not reach the
    // integer conversion.
    const float scaled = x * 100000.0f;
    if (scaled >= 1.0f && scaled < float(kExpTableSize)) return sExpTable[size_t(scaled)];
    return std::exp(-x);
}

bool FFTWaterModel::UseSqrtApproximation() { return sSqrtApproximation.load(std::memory_order_relaxed); }

double FFTWaterModel::gamma_func(double x) {
    if (x <= 0) return 0;
    const double euler = 0.5772156649015329;
    if (x < 0.001) return 1.0 / (x * (1.0 + euler * x));
    if (x < 12.0) {
        // Rational approximation on [1, 2], shifted by the recurrence.
        static const double p[] = {-1.71618513886549492533811e+0, 2.47656508055759199108314e+1,
                                   -3.79804256470945635097577e+2, 6.29331155312818442661052e+2,
                                   8.66966202790413211295064e+2,  -3.14512729688483675254357e+4,
                                   -3.61444134186911729807069e+4, 6.64561438202405440627855e+4};
        static const double q[] = {-3.08402300119738975254353e+1, 3.15350626979604161529144e+2,
                                   -1.01515636749021914166146e+3, -3.10777167157231109440444e+3,
                                   2.25381184209801510330112e+4,  4.75584627752788110767815e+3,
                                   -1.34659959864969306392456e+5, -1.15132259675553483497211e+5};
        double y = x;
        int n = 0;
        const bool lessThanOne = y < 1.0;
        if (lessThanOne) {
            y += 1.0;
        } else {
            n = int(std::floor(y)) - 1;
            y -= n;
        }
        const double z = y - 1.0;
        double num = 0.0, den = 1.0;
        for (int i = 0; i < 8; ++i) {
            num = (num + p[i]) * z;
            den = den * z + q[i];
        }
        double result = num / den + 1.0;
        if (lessThanOne) {
            result /= (y - 1.0);
        } else {
            for (int i = 0; i < n; ++i) result *= y++;
        }
        return result;
    }
    if (x > 171.624) return 3.4028234663852886e38;
    // Stirling series of ln Γ.
    static const double c[] = {1.0 / 12.0, -1.0 / 360.0, 1.0 / 1260.0, -1.0 / 1680.0,
                               1.0 / 1188.0, -691.0 / 360360.0, 1.0 / 156.0,
                               -3617.0 / 122400.0};
    const double z = 1.0 / (x * x);
    double sum = c[7];
    for (int i = 6; i >= 0; --i) sum = sum * z + c[i];
    const double series = sum / x;
    const double halfLog2Pi = 0.91893853320467274178032973640562;
    return std::exp((x - 0.5) * std::log(x) - x + halfLog2Pi + series);
}

// ---- Construction and set-up ------------------------------------------------------------

FFTWaterModel::FFTWaterModel(const Environment* env, WaterModelTypes type, OceanQuality q)
    : WaterModel(env), modelType(type), activeType(type), quality(q) {
    if (!env) Utils::DebugMsg("Null environment passed into the FFTWaterModel constructor.");
    const double units = env ? env->GetWorldUnits() : 1.0;

    Configuration::GetBoolValue("fft-texture-update-frame-delayed", textureUpdateFrameDelayed);
    Configuration::GetFloatValue("fft-lod-bias", lodBias);
    int dimensionX = 128, dimensionY = 128;
    auto readDimension = [](const char* key, int& out) {
        Configuration::GetIntValue(key, out);
        // "1e9" reads as the whole number 1: only a plain whole number counts.
        const ConfigEntry* e = Configuration::GetConfigEntry(key);
        if (e && double(e->intValue) != e->doubleValue) out = 0;
    };
    readDimension("fft-grid-dimension-x", dimensionX);
    readDimension("fft-grid-dimension-y", dimensionY);
    ReadTileSize(lx, ly);
    lx = float(lx / units);
    ly = float(ly / units);
    long long dimX = dimensionX, dimY = dimensionY;
    if (quality == QUALITY_HIGH) {
        dimX *= 2;
        dimY *= 2;
    }
    if (IsPowerOfTwo(dimX) && IsPowerOfTwo(dimY) && size_t(dimX) <= kMaxDimension &&
        size_t(dimY) <= kMaxDimension) {
        nx = size_t(dimX);
        ny = size_t(dimY);
    } else {
        char msg[256];
        snprintf(msg, sizeof msg,
                 "FFT grid %lld x %lld rejected: fft-grid-dimension-x and fft-grid-dimension-y "
                 "must be powers of two from 1 to %zu.",
                 dimX, dimY, kMaxDimension);
        Utils::DebugMsg(msg);
        nx = ny = 0;
    }
    SetSamplingConstants();

    // A floor under the spectral densities, far below any real one: a negative floor makes
    // the heights infinite, a large one swamps the sea.
    Configuration::GetFloatInRange("fft-precision-limit", precisionLimit, 0.0f, 1e-6f);
    bool sqrtApproximation = true;
    sSqrtApproximation.store(true, std::memory_order_relaxed);
    Configuration::GetBoolValue("fft-use-sqrt-approximation", sqrtApproximation);
    sSqrtApproximation.store(sqrtApproximation, std::memory_order_relaxed);
    Configuration::GetFloatValue("fft-noise-amplitude", noiseAmplitude);
    noiseAmplitude = float(noiseAmplitude * units);
    Configuration::GetFloatValue("fft-phillips-constant", phillipsConstant);
    phillipsConstant = float(phillipsConstant * units * units);
    Configuration::GetFloatValue("fft-phillips-constant-pierson-moskowitz", phillipsConstantPM);
    phillipsConstantPM = float(phillipsConstantPM * units * units);
    Configuration::GetFloatValue("fft-phillips-constant-jonswap", phillipsConstantJONSWAP);
    phillipsConstantJONSWAP = float(phillipsConstantJONSWAP * units * units);
    Configuration::GetFloatValue("fft-reflection-filter", reflectionFilter);
    Configuration::GetBoolValue("fft-enable-choppiness", enableChoppiness);
    Configuration::GetBoolValue("fft-exact-normals", exactNormals);
    Configuration::GetFloatValue("fft-noise-distance", noiseDistance);
    noiseDistance = float(noiseDistance / units);
    displacementDampingDistance = 300.0f;
    Configuration::GetFloatInRange("fft-displacement-damping-distance",
                                   displacementDampingDistance, -HUGE_VALF, HUGE_VALF);
    displacementDampingDistance = float(displacementDampingDistance / units);
    Configuration::GetFloatValue("fft-height-max-chop", heightMaxChop);
    Configuration::GetFloatValue("swell-height-multiplier", swellHeightMultiplier);
    Configuration::GetBoolValue("do-foam", doFoam);
    Configuration::GetDoubleValue("max-slope-distance", maxSlopeDistance);
    maxSlopeDistance /= units;
    Configuration::GetFloatInRange("wave-gravity-force", gravitySetting, float(kMinWaveGravity),
                                   float(kMaxWaveGravity));
    gravity = float(gravitySetting / units);
    Configuration::GetFloatValue("swell-phase-offset", swellPhaseOffset);
    Configuration::GetFloatValue("detail-displacement-intensity", detailDisplacementIntensity);
    inversionTolerance = 0.005 / units;

    const size_t cells = nx * ny;
    if (cells && displacement.Allocate(3 * cells) && slopeFoam.Allocate(4 * cells)) {
        std::memset(displacement.Get(), 0, 3 * cells * sizeof(float));
        std::memset(slopeFoam.Get(), 0, 4 * cells * sizeof(float));
        sampleable = lx != 0 && ly != 0;
    }
}

FFTWaterModel::~FFTWaterModel() {
    displacement.Reset();
    slopeFoam.Reset();
    overrideArray.Reset();
    {
        ScopedProcessLock lock(mutex);
        for (auto& entry : heightMaps) {
            Camera* camera = const_cast<Camera*>(entry.first);
            camera->RemoveDestroyListener(
                CameraDestroyListener(this, &FFTWaterModel::slot_CameraDeleted));
            DeleteHeightMapConfig(entry.second);
        }
        heightMaps.clear();
        anyHeightMap.store(false, std::memory_order_release);
    }
    for (auto& s : spectra) s.Reset();
    h0.Reset();
    evolutionSums.Reset();
    for (auto& f : fields) f.Reset();
    randomTable.Reset();
    precalc.Reset();
    delete fft;
    fft = nullptr;
    swells.clear();
}

bool FFTWaterModel::Initialize(const WaterModelInitializationParams& params, void* context) {
    if (!environment) return false;
    const size_t cells = nx * ny;
    if (!cells || !displacement || !slopeFoam) {
        Utils::DebugMsg("Failed to allocate memory for FFTWaterModel's buffers.");
        return false;
    }
    delete fft;
    fft = nullptr;
    endToEnd = false;

    transformCount = 1 + 2 * unsigned(enableChoppiness) + 2 * unsigned(exactNormals);
    fft = FFT::Create(environment, params.skipGPUBackEnds);
    if (!fft) return false;

    const unsigned int rowLength = unsigned(ny), rowCount = unsigned(nx);
    // Slopes and displacements two at a time where the back end can: one complex
    // transform of a pair costs less than two half-spectrum ones.
    fft->PairFields(true);
    if (!fft->Setup(rowLength, rowCount, transformCount, environment, params.setupFlag, context)) {
        Utils::DebugMsg("FFT::Setup failed; falling back to the IPP implementation.");
        delete fft;
        const bool loaded = FFTIPP::LoadDLL(environment->GetResourceLoader());
        fft = new FFTIPP(loaded);
        fft->PairFields(true);
        if (!fft->Setup(rowLength, rowCount, transformCount, environment, params.setupFlag,
                        context)) {
            Utils::DebugMsg("IPP setup also failed (did you move Zelmar's DLL out of the "
                            "resources folder or are you using DLL's from a different version "
                            "of Zelmar?) Falling back to the CPU FFT.");
            delete fft;
            fft = new FFTCPU();
            fft->PairFields(true);
            if (!fft->Setup(rowLength, rowCount, transformCount, environment,
                            params.setupFlag, context)) {
                Utils::DebugMsg("The CPU FFT failed to set up, there's nothing more we can do.");
                delete fft;
                fft = nullptr;
                return false;
            }
        }
    }

    spectrumWidth = fft->ExploitsConjugate() ? ny / 2 + 1 : ny;
    spectrumRows = nx;

    // The transform list: height, then the slopes, then the displacements.
    int slot[FIELD_COUNT] = {-1, -1, -1, -1, -1};
    {
        int next = 0;
        slot[HEIGHT] = next++;
        if (exactNormals) {
            slot[SLOPE_X] = next++;
            slot[SLOPE_Y] = next++;
        }
        if (enableChoppiness) {
            slot[DISP_X] = next++;
            slot[DISP_Y] = next++;
        }
    }
    endToEnd = fft->TransformsEndToEnd();
    transformOrder = !endToEnd && fft->GetSpectrumBuffer(0) != nullptr;
    pairedFields = transformOrder && fft->FieldsPaired();
    deriveSlopeX = false;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        spectra[f].Reset();
        fields[f].Reset();
        spectrumOut[f] = nullptr;
        fieldOut[f] = nullptr;
    }
    pairOut[0] = pairOut[1] = nullptr;
    fieldPitch = ny;

    const size_t tableSize = (nx + 1) * (ny + 1);
    bool allocated = h0.Allocate(tableSize) && randomTable.Allocate(2 * tableSize) &&
                     precalc.Allocate(tableSize) &&
                     distinctOmega.Allocate(cells) && omegaIndex.Allocate(cells) &&
                     phasors.Allocate(cells) && columnK.Allocate(ny) && rowK.Allocate(nx);
    if (allocated) std::memset(h0.Get(), 0, tableSize * sizeof(ComplexNumber));
    evolutionSums.Reset();
    if (allocated && transformOrder && ny >= 8) {
        allocated = evolutionSums.Allocate(nx * ny);
        if (allocated) std::memset(evolutionSums.Get(), 0, nx * ny * sizeof(ComplexNumber));
    }
    if (allocated && transformOrder) {
        fieldPitch = fft->GetFieldPitch();
        for (int f = 0; f < FIELD_COUNT; ++f) {
            if (slot[f] < 0) continue;
            fieldOut[f] = fft->GetFieldBuffer(unsigned(slot[f]));
            allocated = allocated && fieldOut[f];
            if (pairedFields && f != HEIGHT) {
                // Slopes x + iy and displacements x + iy, full spectra; the second of
                // each pair has no spectrum of its own.
                if (f != SLOPE_X && f != DISP_X) continue;
                ComplexNumber*& pair = pairOut[f == SLOPE_X ? 0 : 1];
                pair = fft->GetSpectrumBuffer(unsigned(slot[f]));
                allocated = allocated && pair;
                if (pair) std::memset(pair, 0, nx * ny * sizeof(ComplexNumber));
                continue;
            }
            spectrumOut[f] = fft->GetSpectrumBuffer(unsigned(slot[f]));
            allocated = allocated && spectrumOut[f];
            if (spectrumOut[f])
                std::memset(spectrumOut[f], 0, spectrumRows * spectrumWidth * sizeof(ComplexNumber));
        }
        if (allocated) Configuration::Set("detail-displacement-intensity", "0");
    } else if (allocated && !fft->TransformsEndToEnd()) {
        const size_t spectrumSize = spectrumRows * spectrumWidth;
        for (int f = 0; f < FIELD_COUNT && allocated; ++f) {
            if (slot[f] < 0) continue;
            allocated = fields[f].Allocate(cells) && spectra[f].Allocate(spectrumSize);
            if (allocated) {
                std::memset(fields[f].Get(), 0, cells * sizeof(float));
                std::memset(spectra[f].Get(), 0, spectrumSize * sizeof(ComplexNumber));
                spectrumOut[f] = spectra[f].Get();
                fieldOut[f] = fields[f].Get();
            }
        }
        if (allocated) Configuration::Set("detail-displacement-intensity", "0");
    }
    if (!allocated) {
        Utils::DebugMsg("Failed to allocate memory for FFTWaterModel's buffers.");
        return false;
    }

    // A fixed seed: the same settings give the same sea on every run.
    RandomNumberGenerator* random = environment->GetRandomNumberGenerator();
    if (random) random->SetRandomSeed(1234);
    float* table = randomTable.Get();
    for (size_t e = 0; e < tableSize; ++e) {
        float u = 0, v = 0, s = 0;
        if (random) {
            // Polar method. s = 0 would give ln(0)/0: draw again.
            do {
                u = 2.0f * float(random->GetRandomDouble(0.0, 1.0)) - 1.0f;
                v = 2.0f * float(random->GetRandomDouble(0.0, 1.0)) - 1.0f;
                s = u * u + v * v;
            } while (s >= 1.0f || s == 0.0f);
            const float f = std::sqrt(-2.0f * std::log(s) / s);
            u *= f;
            v *= f;
        }
        table[2 * e] = u;
        table[2 * e + 1] = v;
    }

    // kx goes with the column and ky with the row (ComputeKVector makes each on its own).
    for (size_t j = 0; j < ny; ++j) {
        float ky;
        ComputeKVector(int(j), 0, columnK[j], ky);
    }
    for (size_t i = 0; i < nx; ++i) {
        float kx;
        ComputeKVector(0, int(i), kx, rowK[i]);
    }
    // The frequencies of this grid are made at the next update.
    distinctOmegaCount = 0;

    // The x slope is i·kx times the height, and kx goes with the column: the back end can
    // make its half spectrum from the height's after the column pass (all but the Nyquist
    // column, which the evolution writes: there the slope takes half a difference).
    deriveSlopeX = transformOrder && !pairedFields && exactNormals && fft->DerivesAlongRows();

    PrecalcH0();

    // Everything is computed afresh at the next update, also after a repeated Initialize.
    spectrumDirty = true;
    lastWindSpeed = lastHeading = lastFetch = -1.0f;
    lastDepth = lastSlope = lastLoopingPeriod = -1.0f;
    grid = params.grid;
    maxAmplitude = 10.0 / environment->GetWorldUnits();
    return true;
}

// ---- Wave vectors, dispersion, spectrum -------------------------------------------------

void FFTWaterModel::ComputeKVector(int col, int row, float& kx, float& ky) const {
    if (lx != 0 && ly != 0) {
        // Columns run along x and are centred on half the row length; rows run along y.
        kx = float(col - int(ny / 2)) * kTwoPi / lx;
        ky = float(row - int(nx / 2)) * kTwoPi / ly;
    } else {
        kx = ky = 0;
    }
}

float FFTWaterModel::Omega(float k) const {
    const float d = std::max(1.0f, depth);
    float omega = std::sqrt(gravity * k * std::tanh(k * d));
    if (loopingPeriod > 0) {
        const float b = float(double(loopingPeriod) / 6.2831853);
        omega = std::trunc(omega * b) / b;
    }
    return omega;
}

void FFTWaterModel::PrecalcH0() {
    PrecalcKept* table = precalc.Get();
    if (!table) return;
    for (size_t i = 0; i <= nx; ++i) {
        for (size_t j = 0; j <= ny; ++j) {
            float kx, ky;
            ComputeKVector(int(j), int(i), kx, ky);
            float k = std::sqrt(kx * kx + ky * ky);
            float kxHat = 0, kyHat = 0;
            if (k == 0) {
                k = 0.001f;
            } else {
                kxHat = kx / k;
                kyHat = ky / k;
            }
            PrecalcKept& kept = table[i * (ny + 1) + j];
            kept.omega = Omega(k);
            kept.thetaK = (kxHat == 0 && kyHat == 0) ? 0.0f : std::atan2(-kyHat, kxHat);
            kept.dkFactor = std::sqrt(gravitySetting / k) / (2.0f * k);
        }
    }
}

FFTWaterModel::H0Precalc FFTWaterModel::PrecalcEntry(size_t i, size_t j) const {
    H0Precalc p;
    float kx, ky;
    ComputeKVector(int(j), int(i), kx, ky);
    float k = std::sqrt(kx * kx + ky * ky);
    float k2 = k * k;
    p.kxHat = p.kyHat = 0;
    if (k == 0) {
        k = 0.001f;
        k2 = 1e-6f;
    } else {
        p.kxHat = kx / k;
        p.kyHat = ky / k;
    }
    p.k2 = k2;
    p.invK4 = 1.0f / (k2 * k2);
    p.negInvK2 = -1.0f / k2;
    const PrecalcKept* table = precalc.Get();
    const PrecalcKept kept = table ? table[i * (ny + 1) + j] : PrecalcKept{0, 0, 0};
    p.omega = kept.omega;
    p.omega5 = p.omega * p.omega * p.omega * p.omega * p.omega;
    p.thetaK = kept.thetaK;
    p.dkFactor = kept.dkFactor;
    p.period = kTwoPi / p.omega;
    return p;
}

FFTWaterModel::WaveVector FFTWaterModel::GetWaveVector(size_t row, size_t column) const {
    WaveVector w{0, 0, 0, 0, 0, 0};
    if (row >= nx || column >= ny || !columnK || !rowK) return w;
    w.kx = columnK[column];
    w.ky = rowK[row];
    w.k = std::sqrt(w.kx * w.kx + w.ky * w.ky);
    // k̂ is 0 at the zero vector, so its displacement comes out 0.
    w.kxHat = w.k != 0 ? w.kx / w.k : 0.0f;
    w.kyHat = w.k != 0 ? w.ky / w.k : 0.0f;
    if (distinctOmegaCount) w.omega = distinctOmega[omegaIndex[row * ny + column]];
    return w;
}

void FFTWaterModel::ComputeOmega() {
    if (!columnK || !rowK || !phasors || !omegaIndex || !distinctOmega) return;
    const size_t cells = nx * ny;
    static_assert(sizeof(ComplexNumber) == sizeof(uint64_t), "a sort key per phasor");
    uint64_t* keys = reinterpret_cast<uint64_t*>(phasors.Get());
    for (size_t i = 0, c = 0; i < nx; ++i) {
        const float ky = rowK[i];
        for (size_t j = 0; j < ny; ++j, ++c) {
            const float kx = columnK[j];
            const float omega = Omega(std::sqrt(kx * kx + ky * ky));
            uint32_t bits;
            std::memcpy(&bits, &omega, sizeof bits);
            keys[c] = (uint64_t(bits) << 32) | uint64_t(c);
        }
    }
    std::sort(keys, keys + cells);
    size_t count = 0;
    uint32_t previous = 0;
    for (size_t n = 0; n < cells; ++n) {
        const uint32_t bits = uint32_t(keys[n] >> 32);
        if (n == 0 || bits != previous) {
            float omega;
            std::memcpy(&omega, &bits, sizeof omega);
            distinctOmega[count++] = omega;
            previous = bits;
        }
        omegaIndex[size_t(uint32_t(keys[n]))] = uint32_t(count - 1);
    }
    distinctOmegaCount = count;
}

FFTWaterModel::Constants FFTWaterModel::BuildConstants(float windSpeed, float fetch) const {
    Constants c;
    std::memset(&c, 0, sizeof c);
    const float g = gravity;
    const float V = windSpeed;
    float meanDirection = waveHeading - kPi / 2;
    if (meanDirection < -kPi) meanDirection += kTwoPi;
    switch (activeType) {
    case PHILLIPS: {
        c.sinH = std::sin(waveHeading);
        c.cosH = std::cos(waveHeading);
        const float L = V * V / g;
        c.invL2 = 1.0f / (L * L);
        const float l = 0.001f * L;
        c.l2 = l * l;
        break;
    }
    case PIERSON_MOSKOWITZ:
        c.windSpeed = V;
        c.omegaP = 0.855f * g / V;
        c.alpha = phillipsConstantPM;
        c.meanDirection = meanDirection;
        break;
    case JONSWAP:
        c.windSpeed = V;
        c.omegaP = 22.0f * std::pow(g * g / (V * fetch), 1.0f / 3.0f);
        c.alpha = phillipsConstantJONSWAP * std::pow(V * V / (g * fetch), 0.22f);
        c.meanDirection = meanDirection;
        break;
    default:
        break;
    }
    c.invSqrt2 = kInvSqrt2;
    c.gamma = kGamma;
    c.g = g;
    c.invTwoSqrtPi = kInvTwoSqrtPi;
    return c;
}

float FFTWaterModel::FourierAmplitude(const H0Precalc& p, const Constants& c) const {
    switch (activeType) {
    case PHILLIPS: return FourierAmplitudeTessendorf(p, c);
    case PIERSON_MOSKOWITZ: return FourierAmplitudePiersonMoskowitz(p, c);
    case JONSWAP: return FourierAmplitudeJONSWAP(p, c);
    default: return precisionLimit;
    }
}

float FFTWaterModel::FourierAmplitudeTessendorf(const H0Precalc& p, const Constants& c) const {
    const float d = p.kxHat * c.sinH + p.kyHat * c.cosH;
    float f = 1.0f;
    if (d < 0) f = reflectionFilter;
    if (confused) f = 0.5f;
    float P = 0;
    if (p.k2 != 0) P = phillipsConstant * ExpTable(-(p.negInvK2 * c.invL2)) * (d * d) * p.invK4;
    return std::max(precisionLimit, P * ExpTable(p.k2 * c.l2) * f);
}

namespace {

// α·g²/ω⁵ · exp(−1.25·(ωp/ω)⁴): the fully developed sea, which JONSWAP sharpens.
inline float PiersonMoskowitzShape(const FFTWaterModel::H0Precalc& p,
                                   const FFTWaterModel::Constants& c) {
    const float ratio = c.omegaP / p.omega;
    const float ratio4 = ratio * ratio * ratio * ratio;
    return c.alpha * (c.g * c.g) / p.omega5 * FFTWaterModel::ExpTable(1.25f * ratio4);
}

// Exponent s of the cos^(2s) spreading: narrow near the peak, wider away from it.
inline float SpreadingExponent(const FFTWaterModel::H0Precalc& p,
                               const FFTWaterModel::Constants& c) {
    const float mu = p.omega <= c.omegaP ? 5.0f : -2.5f;
    return 11.5f * std::pow(c.g / (c.omegaP * c.windSpeed), 2.5f) *
           std::pow(p.omega / c.omegaP, mu);
}

// N·cos(Δ/2)^(2s) around the mean direction, at least `limit`; uniform in a confused sea.
inline float Spreading(float N, float s, const FFTWaterModel::H0Precalc& p,
                       const FFTWaterModel::Constants& c, float limit, bool confused) {
    float delta = c.meanDirection - p.thetaK;
    if (delta >= kPi) {
        delta -= kTwoPi;
    } else if (delta <= -kPi) {
        delta += kTwoPi;
    }
    const float D = N * std::pow(std::cos(delta / 2.0f), 2.0f * s);
    float Dp = std::isnan(D) ? limit : std::max(limit, D);
    if (confused) Dp = kInvTwoSqrtPi;
    return Dp;
}

} // namespace

float FFTWaterModel::FourierAmplitudePiersonMoskowitz(const H0Precalc& p,
                                                      const Constants& c) const {
    if (c.windSpeed <= 0) return 0;
    const float Sp = std::max(precisionLimit, PiersonMoskowitzShape(p, c));
    const float s = SpreadingExponent(p, c);
    // Both gamma values rounded to float before the division, unlike JONSWAP.
    const float gamma1 = float(gamma_func(double(s) + 1.0));
    const float gamma2 = float(gamma_func(double(s) + 0.5));
    const float N = c.invTwoSqrtPi * (gamma1 / gamma2);
    return Spreading(N, s, p, c, precisionLimit, confused) * Sp * p.dkFactor;
}

float FFTWaterModel::FourierAmplitudeJONSWAP(const H0Precalc& p, const Constants& c) const {
    if (c.windSpeed <= 0) return 0;
    const float omega = p.omega, omegaP = c.omegaP;
    const float c2 = omega <= omegaP ? 0.0098f : 0.0162f;
    const float dw = omega - omegaP;
    const float r = dw * dw / (c2 * (omegaP * omegaP));
    const float S = PiersonMoskowitzShape(p, c) * std::pow(c.gamma, ExpTable(r));
    const float Sp = std::max(precisionLimit, S);
    const float s = SpreadingExponent(p, c);
    const double gammaRatio = gamma_func(double(s) + 1.0) / gamma_func(double(s) + 0.5);
    const float N = c.invTwoSqrtPi * float(gammaRatio);
    return Spreading(N, s, p, c, precisionLimit, confused) * Sp * p.dkFactor;
}

void FFTWaterModel::RebuildSpectrum(float windSpeed, float fetch) {
    std::call_once(sExpTableOnce, FillExpTable);
    if (environment) confused = environment->GetConfusedSeas();
    activeType = modelType;
    if (modelType == JONSWAP && fetch == 0) activeType = PIERSON_MOSKOWITZ;
    const Constants c = BuildConstants(windSpeed, fetch);
    if (activeType != PHILLIPS && activeType != PIERSON_MOSKOWITZ && activeType != JONSWAP)
        Utils::DebugMsg("Unexpected water model type encountered.");

    const float* random = randomTable.Get();
    ComplexNumber* H0 = h0.Get();
    const bool approximate = UseSqrtApproximation();
    for (size_t e = 0, i = 0; i <= nx; ++i)
    for (size_t j = 0; j <= ny; ++j, ++e) {
        const H0Precalc pre = PrecalcEntry(i, j);
        if (double(pre.period) > maximumWavePeriod) {
            H0[e] = ComplexNumber{0, 0};
            continue;
        }
        const float a = FourierAmplitude(pre, c);
        const float s = approximate ? ApproximateSqrt(a) : std::sqrt(a);
        H0[e].re = kInvSqrt2 * s * random[2 * e];
        H0[e].im = kInvSqrt2 * s * random[2 * e + 1];
    }

    ApplySwells();

    spectrumDirty = false;
    lastWindSpeed = windSpeed;
    lastHeading = waveHeading;
    lastFetch = fetch;
    spectrumChanged = true;
}

void FFTWaterModel::ApplySwells() {
    swells.clear();
    if (environment) {
        for (const SwellDescription& s : environment->GetSwells())
            AddSwell(s.height * swellHeightMultiplier, s.wavelength, s.direction, s.phase);
    }
    ComplexNumber* H0 = h0.Get();
    if (!H0) return;
    for (const Swell& s : swells) {
        const float phase = s.phase + swellPhaseOffset;
        H0[size_t(s.row) * (ny + 1) + size_t(s.col)] =
            ComplexNumber{s.amplitude * std::cos(phase), s.amplitude * std::sin(phase)};
    }
}

void FFTWaterModel::AddSwell(float height, float wavelength, float direction, float phase) {
    // Non-finite input would pass the range test below (NaN compares false) and index
    // outside the spectrum.
    if (!std::isfinite(height) || !std::isfinite(wavelength) || !std::isfinite(direction) ||
        !std::isfinite(phase) || wavelength == 0)
        return;
    // Row offsets count wave numbers across rows (y, Ly), column offsets along rows (x, Lx).
    const double a = std::round(std::cos(double(direction)) * (double(ly) / wavelength));
    const double b = std::round(std::sin(double(direction)) * (double(lx) / wavelength));
    const double halfX = double(nx / 2), halfY = double(ny / 2);
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    if (b < -halfY || b > halfY || a < -halfX || a > halfX) return;
    // Longer than the tile can hold: at the zero wave vector it would lift the whole sea.
    if (a == 0 && b == 0) return;
    swells.push_back(Swell{int(nx / 2) + int(a), int(ny / 2) + int(b),
                           height * kInvTwoSqrtPi, phase});
}

void FFTWaterModel::ClearSwells() { swells.clear(); }
void FFTWaterModel::NotifySwellsChanged() { spectrumDirty = true; }
void FFTWaterModel::SetConfused(bool c) { confused = c; }

void FFTWaterModel::GetFftTextureSize(float& x, float& y) const {
    x = lx;
    y = ly;
}

bool FFTWaterModel::OverrideFFTInputArray(const ZelmComplex* values, unsigned int count) {
    const size_t expected = (nx + 1) * (ny + 1);
    if (!values || expected == 0 || size_t(count) != expected) return false;
    // No wave a million world units high: beyond that (and for non-numbers) the transform
    // would overflow and the sea stop answering.
    const float limit = 1e6f;
    for (size_t e = 0; e < expected; ++e) {
        if (!(std::fabs(values[e].real) <= limit && std::fabs(values[e].imag) <= limit)) {
            Utils::DebugMsg("OverrideFFTInputArray refused: every amplitude must be a finite "
                            "number of at most 1e6 world units.");
            return false;
        }
    }
    RawBuffer<ComplexNumber> copy;
    if (!copy.Allocate(expected)) return false;
    for (size_t e = 0; e < expected; ++e) copy[e] = ComplexNumber{values[e].real, values[e].imag};
    overrideArray = std::move(copy);
    inputChanged = true;
    return true;
}

void FFTWaterModel::ClearFFTInputArray() {
    if (overrideArray) {
        overrideArray.Reset();
        inputChanged = true;
    }
}

namespace {

struct Evolved {
    ComplexNumber h, dx, dy, sx, sy;
};

// h = a·e^{-iwt} + conj(b)·e^{iwt} and its displacement (i·k̂·h) and slope (i·k·h) spectra;
// e is e^{-iwt}. The inverse transform has the +1 sign, so a·e^{i(k·x - wt)} is a crest
// travelling along +k.
template <bool chop, bool slopes>
inline Evolved EvolveEntry(const ComplexNumber& a, const ComplexNumber& b, const ComplexNumber& e,
                           const float* terms) {
    Evolved r;
    const float c = e.re, s = e.im;
    r.h.re = c * (a.re + b.re) - s * (a.im + b.im);
    r.h.im = s * (a.re - b.re) + c * (a.im - b.im);
    if (chop) {
        r.dx = ComplexNumber{-terms[0] * r.h.im, terms[0] * r.h.re};
        r.dy = ComplexNumber{-terms[1] * r.h.im, terms[1] * r.h.re};
    }
    if (slopes) {
        r.sx = ComplexNumber{-terms[2] * r.h.im, terms[2] * r.h.re};
        r.sy = ComplexNumber{-terms[3] * r.h.im, terms[3] * r.h.re};
    }
    return r;
}

inline ComplexNumber Conjugate(const ComplexNumber& z) { return ComplexNumber{z.re, -z.im}; }

} // namespace

void FFTWaterModel::ComputeHT(int col, int row, float time, float kxHat, float kyHat,
                              ComplexNumber& h, ComplexNumber& dx, ComplexNumber& dy) const {
    const ComplexNumber* H0 = h0.Get();
    const size_t stride = ny + 1;
    const ComplexNumber a = H0[size_t(row) * stride + size_t(col)];
    const ComplexNumber b = H0[(nx - size_t(row)) * stride + (ny - size_t(col))];
    ComplexNumber e;
    Phasors(&distinctOmega[omegaIndex[size_t(row) * ny + size_t(col)]], 1, time, &e);
    const float terms[4] = {kxHat, kyHat, 0, 0};
    const Evolved r = EvolveEntry<true, false>(a, b, e, terms);
    h = r.h;
    dx = r.dx;
    dy = r.dy;
}

// ---- Per-frame computation ---------------------------------------------------------------

void FFTWaterModel::PrepareSimulation(double time, const Camera* camera) {
    // Queries run meanwhile: everything here only reads what they read. Whatever the
    // update would change before its evolution (the frequencies, the spectrum) leaves the
    // work to it.
    stripsPrepared = false;
    if (!environment || !fft || !h0 || !transformOrder || inputChanged || spectrumDirty ||
        depth != lastDepth || seabedSlope != lastSlope || loopingPeriod != lastLoopingPeriod)
        return;
    const double* position = camera ? camera->GetCameraPosition()
                                    : environment->GetCameraPosition();
    const Vector3 at = position ? Vector3(position[0], position[1], position[2]) : Vector3();
    double speed = 0, direction = 0, fetch = 0;
    environment->GetWind(at, speed, direction, fetch);
    const bool calm = speed == 0 && environment->GetSwells().empty() && !overrideArray;
    if (calm && idleCounter >= 2) return;
    if (!overrideArray && (float(speed) != lastWindSpeed || waveHeading != lastHeading ||
                           float(fetch) != lastFetch))
        return;
    const float t = float(time);
    EvolveSpectra(t);
    stripsPrepared = fft->PrepareStrips(transformCount, FillPasses());
    preparedTime = t;
}

bool FFTWaterModel::UpdateSimulation(double time, const Camera* camera) {
    if (!environment) return false;
    const double* position = camera ? camera->GetCameraPosition()
                                    : environment->GetCameraPosition();
    const Vector3 at = position ? Vector3(position[0], position[1], position[2]) : Vector3();
    double speed = 0, direction = 0, fetch = 0;
    environment->GetWind(at, speed, direction, fetch);
    noiseAmplitudeTerm = float(speed / 10.0) * noiseAmplitude;

    // A calm sea stops changing after two updates, unless an override is held or pending:
    // it would never show otherwise.
    const bool calm = speed == 0 && environment->GetSwells().empty() && !overrideArray &&
                      !inputChanged;
    if (calm) {
        if (idleCounter >= 2) {
            stripsPrepared = false;
            lastTime = time;
            return true;
        }
        ++idleCounter;
    } else {
        idleCounter = 0;
    }

    const bool ok = ComputeHeightFieldAndNormals(float(speed), float(time), float(fetch));
    stripsPrepared = false;
    lastTime = time;
    return ok;
}

FFT::StripPasses FFTWaterModel::FillPasses() {
    const bool neighbours = !exactNormals || (doFoam && enableChoppiness);
    FFT::StripPasses passes{nullptr, &FFTWaterModel::FillRowsPass, this,
                            neighbours ? size_t(1) : size_t(0)};
    if (deriveSlopeX) {
        // Transform column c is the wave-number column c, table column c + Ny/2.
        passes.derivedFactors = columnK.Get() + ny / 2;
        passes.derived = 1;  // the transform list: height, the slopes, the displacements
        passes.source = 0;
    }
    return passes;
}

bool FFTWaterModel::ComputeHeightFieldAndNormals(float windSpeed, float t, float fetch) {
    if (!fft || !h0) return false;
    const float dt = previousTime != 0 ? t - previousTime : 0.0f;
    previousTime = t;

    // The work done ahead holds while the frequencies and the spectrum stay.
    bool prepared = stripsPrepared && preparedTime == t;
    if (depth != lastDepth || seabedSlope != lastSlope || loopingPeriod != lastLoopingPeriod) {
        ComputeOmega();
        lastDepth = depth;
        lastSlope = seabedSlope;
        lastLoopingPeriod = loopingPeriod;
        prepared = false;
    }

    spectrumChanged = false;
    bool cleared = false;
    if (inputChanged) {
        inputChanged = false;
        spectrumChanged = true;
        prepared = false;
        if (overrideArray) {
            std::memcpy(h0.Get(), overrideArray.Get(),
                        overrideArray.Count() * sizeof(ComplexNumber));
        } else {
            cleared = true;
        }
    }
    if (!overrideArray && (cleared || spectrumDirty || windSpeed != lastWindSpeed ||
                           waveHeading != lastHeading || fetch != lastFetch)) {
        RebuildSpectrum(windSpeed, fetch);
        prepared = false;
    }

    if (spectrumChanged) BuildEvolutionSums();

    if (fft->TransformsEndToEnd()) {
        if (textureUpdateFrameDelayed) fft->UploadTextures();
        // Choppiness 0 when it is off tells the back end which three fields it computes.
        return fft->TransformEndToEnd(h0.Get(), t, dt, enableChoppiness ? choppiness : 0.0f,
                                      std::max(1.0f, depth), loopingPeriod, spectrumChanged);
    }

    if (transformOrder) {
        // The back end's own buffers; on one thread each row's per-cell pass runs right
        // after the transforms of its strip, while the fields are in cache.
        if (prepared) return fft->FinishStrips();
        // The evolution runs row by row first: its long runs read the tables fastest
        // (evolving each strip of columns right before its transforms measured slower).
        EvolveSpectra(t);
        return fft->TransformInStrips(transformCount, FillPasses());
    }

    EvolveSpectra(t);

    ComplexNumber* in[FIELD_COUNT];
    float* out[FIELD_COUNT];
    unsigned int count = 0;
    const int order[FIELD_COUNT] = {HEIGHT, SLOPE_X, SLOPE_Y, DISP_X, DISP_Y};
    for (int f : order) {
        if (!spectrumOut[f]) continue;
        in[count] = spectrumOut[f];
        out[count++] = fieldOut[f];
    }
    if (!fft->InverseTransform2D(in, out, count)) return false;

    if (nx == 0 || ny == 0) return true;
    FillBuffers();
    return true;
}

namespace {

// The model's per-row loops, run on the back end's workers.
struct PhasorJob {
    const float* omega;
    ComplexNumber* phasor;
    float t;
};

void PhasorPiece(void* context, size_t begin, size_t end, unsigned) {
    const PhasorJob& job = *static_cast<const PhasorJob*>(context);
    FFTWaterModel::Phasors(job.omega + begin, end - begin, job.t, job.phasor + begin);
}

// Items per piece: about eight pieces per thread, so a thread that starts late still
// gets its share, and at least `least` items, so that taking a piece costs nothing beside
// it.
size_t Grain(size_t items, unsigned threads, size_t least) {
    const size_t share = items / (8 * size_t(threads ? threads : 1));
    return std::max<size_t>(1, std::max(share, std::min(least, items)));
}

} // namespace

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZELMAR_WIDE_PHASORS 1
namespace {

// Phases up to 2^22 radians reduce exactly enough below (the quadrant count times the
// first part of pi/2 stays exact in a double); beyond, the library's float functions.
constexpr double kWidePhaseLimit = 4194304.0;

// One step of a Horner scheme in r2.
__attribute__((target("avx"), always_inline)) inline __m256d Term(__m256d acc, __m256d r2, double c) {
    return _mm256_add_pd(_mm256_set1_pd(c), _mm256_mul_pd(r2, acc));
}

// A bit of each of four 64-bit lanes (two in lo, two in hi), shifted up to the sign.
__attribute__((target("avx"), always_inline)) inline __m256d BitToSign(__m128i lo, __m128i hi, int shift) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_castsi128_pd(_mm_slli_epi64(lo, shift))),
                                _mm_castsi128_pd(_mm_slli_epi64(hi, shift)), 1);
}

// e^{-iw} of four float phases |w| < 2^22, in double precision: w reduced by the nearest
// multiple q of pi/2 (in two parts), then the Taylor series of sin and cos to the r^9 and r^10
// terms (|r| <= pi/4: within 2e-9, a thirtieth of a float step at 1) and the quadrant's
// swap and signs; rounded to float only at the end, so each result is the float nearest
// the exact one but near ties, and always within a float step of it.
__attribute__((target("avx"), always_inline)) inline void PhasorsOf(__m128 w, ComplexNumber* out) {
    const __m256d x = _mm256_cvtps_pd(w);
    const __m256d sign = _mm256_set1_pd(-0.0);
    // Adding and taking away 1.5·2^52 rounds to the nearest integer and leaves q's low bits
    // at the bottom of the sum's mantissa.
    const __m256d shifter = _mm256_set1_pd(6755399441055744.0);
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(0.6366197723675814)), shifter);
    const __m256d q = _mm256_sub_pd(y, shifter);
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(q, _mm256_set1_pd(1.5707963276654482))),
                                    _mm256_mul_pd(q, _mm256_set1_pd(-8.705515695504166e-10)));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d sp = _mm256_set1_pd(1.0 / 362880.0);
    sp = Term(sp, r2, -1.0 / 5040.0);
    sp = Term(sp, r2, 1.0 / 120.0);
    sp = Term(sp, r2, -1.0 / 6.0);
    const __m256d sn = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, r2), sp));
    __m256d cp = _mm256_set1_pd(-1.0 / 3628800.0);
    cp = Term(cp, r2, 1.0 / 40320.0);
    cp = Term(cp, r2, -1.0 / 720.0);
    cp = Term(cp, r2, 1.0 / 24.0);
    cp = Term(cp, r2, -0.5);
    cp = Term(cp, r2, 1.0);
    // Quadrant n = q mod 4: e^{-ix} = (c, -s), (-s, -c), (-c, s), (s, c) for n = 0 .. 3,
    // i.e. s and c swapped for odd n, the first negated for n = 1, 2, the second for n = 0, 1.
    const __m128i yl = _mm_castpd_si128(_mm256_castpd256_pd128(y));
    const __m128i yh = _mm_castpd_si128(_mm256_extractf128_pd(y, 1));
    const __m256d odd = BitToSign(yl, yh, 63), high = BitToSign(yl, yh, 62);
    const __m256d first = _mm256_blendv_pd(cp, sn, odd), second = _mm256_blendv_pd(sn, cp, odd);
    const __m256d re = _mm256_xor_pd(first, _mm256_and_pd(_mm256_xor_pd(odd, high), sign));
    const __m256d im = _mm256_xor_pd(second, _mm256_andnot_pd(high, sign));
    const __m128 c4 = _mm256_cvtpd_ps(re), s4 = _mm256_cvtpd_ps(im);
    _mm_storeu_ps(&out[0].re, _mm_unpacklo_ps(c4, s4));
    _mm_storeu_ps(&out[2].re, _mm_unpackhi_ps(c4, s4));
}

// Lanes out of range go through the series as 0 and are replaced after, so the others keep
// the bits they have beside any neighbours.
__attribute__((target("avx"), noinline)) void PhasorsPartlyInRange(__m128 phase, __m128 inRange,
                                                                    ComplexNumber* out) {
    PhasorsOf(_mm_and_ps(phase, inRange), out);
    float wt[4];
    _mm_storeu_ps(wt, phase);
    const int lanes = _mm_movemask_ps(inRange);
    for (int l = 0; l < 4; ++l)
        if (!(lanes >> l & 1)) out[l] = ComplexNumber{std::cos(wt[l]), -std::sin(wt[l])};
}

// The phasors of omega[0 .. 3] at t.
__attribute__((target("avx"), always_inline)) inline void Phasors4(const float* omega, float t,
                                                                    ComplexNumber* out) {
    const __m128 phase = _mm_mul_ps(_mm_loadu_ps(omega), _mm_set1_ps(t));
    const __m128 inRange = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), phase),
                                        _mm_set1_ps(float(kWidePhaseLimit)));
    if (_mm_movemask_ps(inRange) != 0xF) PhasorsPartlyInRange(phase, inRange, out);
    else PhasorsOf(phase, out);
}

// Eight at a time, two chains of four in flight; the last few through the same four lanes.
__attribute__((target("avx"))) void PhasorsAVX(const float* omega, size_t count, float t,
                                               ComplexNumber* phasor) {
    size_t u = 0;
    for (; u + 8 <= count; u += 8) {
        Phasors4(omega + u, t, phasor + u);
        Phasors4(omega + u + 4, t, phasor + u + 4);
    }
    for (; u + 4 <= count; u += 4) Phasors4(omega + u, t, phasor + u);
    if (u < count) {
        float w[4] = {0, 0, 0, 0};
        ComplexNumber e[4];
        std::memcpy(w, omega + u, (count - u) * sizeof(float));
        Phasors4(w, t, e);
        std::memcpy(phasor + u, e, (count - u) * sizeof(ComplexNumber));
    }
}

} // namespace
#endif

void FFTWaterModel::Phasors(const float* omega, size_t count, float t, ComplexNumber* phasor) {
#if defined(ZELMAR_WIDE_PHASORS)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        PhasorsAVX(omega, count, t, phasor);
        return;
    }
#endif
    for (size_t u = 0; u < count; ++u) {
        const float wt = omega[u] * t;
        phasor[u] = ComplexNumber{std::cos(wt), -std::sin(wt)};
    }
}

void FFTWaterModel::EvolvePhasors(float t) {
    // e^{-iwt} once per distinct frequency: waves travel along their wave vector.
    PhasorJob job{distinctOmega.Get(), phasors.Get(), t};
    fft->RunParallel(distinctOmegaCount, Grain(distinctOmegaCount, fft->GetThreadCount(), 256),
                     PhasorPiece, &job);
}

void FFTWaterModel::EvolveSpectra(float t) {
    EvolvePhasors(t);

    const bool chop = enableChoppiness, slopes = exactNormals;
    if (transformOrder) {
        auto piece = [](void* self, size_t first, size_t last, unsigned) {
            FFTWaterModel& m = *static_cast<FFTWaterModel*>(self);
            if (m.pairedFields) {
                if (m.enableChoppiness && m.exactNormals) m.EvolveTransformOrderRows<true, true, true>(first, last);
                else if (m.enableChoppiness) m.EvolveTransformOrderRows<true, false, true>(first, last);
                else if (m.exactNormals) m.EvolveTransformOrderRows<false, true, true>(first, last);
                else m.EvolveTransformOrderRows<false, false, true>(first, last);
            } else if (m.enableChoppiness && m.exactNormals) {
                m.EvolveTransformOrderRows<true, true, false>(first, last);
            } else if (m.enableChoppiness) {
                m.EvolveTransformOrderRows<true, false, false>(first, last);
            } else if (m.exactNormals) {
                m.EvolveTransformOrderRows<false, true, false>(first, last);
            } else {
                m.EvolveTransformOrderRows<false, false, false>(first, last);
            }
        };
        const size_t pairs = nx / 2 + 1;
        fft->RunParallel(pairs, Grain(pairs, fft->GetThreadCount(), 1), piece, this);
        return;
    }
    auto rows = [&](size_t first, size_t last) {
        const size_t w = spectrumWidth;
        if (chop && slopes) EvolveRows<true, true>(first, last, w);
        else if (chop) EvolveRows<true, false>(first, last, w);
        else if (slopes) EvolveRows<false, true>(first, last, w);
        else EvolveRows<false, false>(first, last, w);
    };
    auto pair = [&](size_t row, size_t mirror) {
        if (chop && slopes) EvolveRowPair<true, true>(row, mirror);
        else if (chop) EvolveRowPair<true, false>(row, mirror);
        else if (slopes) EvolveRowPair<false, true>(row, mirror);
        else EvolveRowPair<false, false>(row, mirror);
    };

    if (spectrumWidth != ny || nx < 2 || ny < 2) {
        rows(0, spectrumRows);
        return;
    }
    // The spectrum of a real field is conjugate-symmetric: the entry at -k is the
    // conjugate of the one at k (bit for bit, since the frequency and the mirrored wave
    // vector are exact negations). Row 0 mirrors onto row Nx, outside the grid.
    rows(0, 1);
    for (size_t i = 1; i < nx / 2; ++i) pair(i, nx - i);
    pair(nx / 2, nx / 2);
}

template <bool chop, bool slopes>
void FFTWaterModel::EvolveRows(size_t first, size_t last, size_t columns) {
    for (size_t i = first; i < last; ++i) EvolveRun<chop, slopes>(i, 0, columns, i * spectrumWidth);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZELMAR_WIDE_EVOLUTION 1
namespace {

// One run of the evolution (FFTWaterModel::EvolveRun) as plain pointers, for the AVX loop.
struct EvolveRunRows {
    const ComplexNumber *rowA, *rowB;  // rowB walks backwards
    const uint32_t* index;
    const ComplexNumber* phasor;
    const float* kxs;
    float ky, ky2;
    ComplexNumber *H, *SX, *SY, *DX, *DY;
    ComplexNumber *slopePair, *dispPair;
    size_t o, fullRow, mirrorRow, ny;
    const ComplexNumber* sums;  // the run's evolution sums (tabled instances)
};

// f of four entries (the first or the second four of eight) as (f0, f0, f1, f1 | f2, f2, f3, f3).
__attribute__((target("avx"))) inline __m256 Factors(__m256 f, size_t quad) {
    const __m128 f4 = quad == 0 ? _mm256_castps256_ps128(f) : _mm256_extractf128_ps(f, 1);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(f4, f4)),
                                _mm_unpackhi_ps(f4, f4), 1);
}

// x + iy of f·(i·h) with f = (fx, fy) for entries e .. e + 3 of a paired run: fx·ih - fy·h
// at k, the conjugate of fx·ih + fy·h at -k; the mirrors of columns e .. e + 3 are
// Ny - e .. Ny - e - 3 (column 0 has none).
__attribute__((target("avx"))) inline void StorePair(const EvolveRunRows& r, ComplexNumber* full,
                                                     size_t e, __m256 fx, __m256 fy,
                                                     __m256 rotated, __m256 Hv) {
    const __m256 imaginarySign = _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    const __m256 a = _mm256_mul_ps(fx, rotated), b = _mm256_mul_ps(fy, Hv);
    _mm256_storeu_ps(&full[r.fullRow + e].re, _mm256_sub_ps(a, b));
    const __m256 m = _mm256_xor_ps(_mm256_add_ps(a, b), imaginarySign);
    const __m256 ms = _mm256_permute2f128_ps(m, m, 1);
    const __m256 turned = _mm256_shuffle_ps(ms, ms, _MM_SHUFFLE(1, 0, 3, 2));
    ComplexNumber* to = &full[r.mirrorRow + r.ny - e - 3];
    if (e == 0) {
        _mm_storeu_ps(&to->re, _mm256_castps256_ps128(turned));
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 2), _mm256_extractf128_ps(turned, 1));
    } else {
        _mm256_storeu_ps(&to->re, turned);
    }
}

// Entries 0 .. 8·⌊count/8⌋ - 1 of a run, eight per step, four by four on eight lanes where
// the processor has AVX (chosen once at run time): the operations of the SSE loop in the
// same order, lane for lane, so the same bits. Returns the entries done.
template <bool chop, bool slopes, bool paired, bool tabled>
__attribute__((target("avx"))) size_t EvolveRunAVX(const EvolveRunRows& rows, size_t count) {
    const EvolveRunRows r = rows;  // a copy, which the stores cannot alias
    const __m256 conjugateSign = _mm256_set_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 zero = _mm256_setzero_ps(), KY = _mm256_set1_ps(r.ky), KY2 = _mm256_set1_ps(r.ky2);
    size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        __m256 KX = zero, XH = zero, YH = zero;
        if (chop || slopes) KX = _mm256_loadu_ps(r.kxs + j);
        if (chop) {
            const __m256 K = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(KX, KX), KY2));
            const __m256 nonzero = _mm256_cmp_ps(K, zero, _CMP_NEQ_UQ);
            XH = _mm256_and_ps(nonzero, _mm256_div_ps(KX, K));
            YH = _mm256_and_ps(nonzero, _mm256_div_ps(KY, K));
        }
        for (size_t quad = 0; quad < 2; ++quad) {
            const size_t e = j + 4 * quad;
            __m256 P, Q;
            if constexpr (tabled) {
                P = _mm256_loadu_ps(&r.sums[2 * e].re);
                Q = _mm256_loadu_ps(&r.sums[2 * e + 4].re);
            } else {
                const __m256 A = _mm256_loadu_ps(&r.rowA[e].re);
                // b(e + 3) .. b(e) backwards, turned around.
                const __m256 Bm = _mm256_loadu_ps(&(r.rowB - e - 3)->re);
                const __m256 Bs = _mm256_permute2f128_ps(Bm, Bm, 1);
                const __m256 B = _mm256_shuffle_ps(Bs, Bs, _MM_SHUFFLE(1, 0, 3, 2));
                const __m256 S = _mm256_add_ps(A, B), D = _mm256_sub_ps(A, B);
                const __m256 lo = _mm256_unpacklo_ps(S, D), hi = _mm256_unpackhi_ps(S, D);
                P = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 0, 3, 0));
                Q = _mm256_xor_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 2, 1, 2)), conjugateSign);
            }
            __m128 E0 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&r.phasor[r.index[e]])));
            E0 = _mm_loadh_pi(E0, reinterpret_cast<const __m64*>(&r.phasor[r.index[e + 1]]));
            __m128 E1 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&r.phasor[r.index[e + 2]])));
            E1 = _mm_loadh_pi(E1, reinterpret_cast<const __m64*>(&r.phasor[r.index[e + 3]]));
            const __m256 E = _mm256_insertf128_ps(_mm256_castps128_ps256(E0), E1, 1);
            const __m256 C = _mm256_shuffle_ps(E, E, _MM_SHUFFLE(2, 2, 0, 0));
            const __m256 Sn = _mm256_shuffle_ps(E, E, _MM_SHUFFLE(3, 3, 1, 1));
            const __m256 Hv = _mm256_add_ps(_mm256_mul_ps(C, P), _mm256_mul_ps(Sn, Q));
            _mm256_storeu_ps(&r.H[r.o + e].re, Hv);
            if (!chop && !slopes) continue;
            const __m256 rotated = _mm256_xor_ps(_mm256_shuffle_ps(Hv, Hv, _MM_SHUFFLE(2, 3, 0, 1)),
                                                 conjugateSign);
            if constexpr (paired) {
                if (slopes) StorePair(r, r.slopePair, e, Factors(KX, quad), KY, rotated, Hv);
                if (chop) StorePair(r, r.dispPair, e, Factors(XH, quad), Factors(YH, quad), rotated, Hv);
                continue;
            }
            if (chop) {
                _mm256_storeu_ps(&r.DX[r.o + e].re, _mm256_mul_ps(Factors(XH, quad), rotated));
                _mm256_storeu_ps(&r.DY[r.o + e].re, _mm256_mul_ps(Factors(YH, quad), rotated));
            }
            if (slopes) {
                if (r.SX) _mm256_storeu_ps(&r.SX[r.o + e].re, _mm256_mul_ps(Factors(KX, quad), rotated));
                _mm256_storeu_ps(&r.SY[r.o + e].re, _mm256_mul_ps(KY, rotated));
            }
        }
    }
    return j;
}

} // namespace
#endif

// Entries firstColumn .. firstColumn + count - 1 of table row `row` into the spectra from
// index `out` on. Paired, the pairs' full spectra get the entries at offsets `fullRow` +
// column (transform order: the run starts at column 0) and their mirrors -k, which lie
// backwards from `mirrorRow` + Ny (column 0 is its own mirror column: its row writes it).
template <bool chop, bool slopes, bool paired>
void FFTWaterModel::EvolveRun(size_t i, size_t j0, size_t columns, size_t o, size_t fullRow,
                              size_t mirrorRow, const ComplexNumber* sums) {
    const size_t stride = ny + 1;
    const ComplexNumber* H0 = h0.Get();
    const ComplexNumber* phasor = phasors.Get();
    ComplexNumber* H = spectrumOut[HEIGHT];
    // A derived x slope is made by the back end (but for its Nyquist column).
    ComplexNumber* SX = deriveSlopeX ? nullptr : spectrumOut[SLOPE_X];
    ComplexNumber* SY = spectrumOut[SLOPE_Y];
    ComplexNumber* DX = spectrumOut[DISP_X];
    ComplexNumber* DY = spectrumOut[DISP_Y];
    ComplexNumber* const slopePair = pairOut[0];
    ComplexNumber* const dispPair = pairOut[1];
    const ComplexNumber* rowA = H0 + i * stride + j0;
    const ComplexNumber* rowB = H0 + (nx - i) * stride + ny - j0;  // walks backwards
    const uint32_t* index = omegaIndex.Get() + i * ny + j0;
    // The wave vector's x component goes with the column, its y component with the row;
    // k̂ = k / |k| (0 at k = 0) is made here from the two.
    const float* kxs = columnK.Get() + j0;
    const float ky = rowK[i], ky2 = ky * ky;
    size_t j = 0;
#if defined(ZELMAR_WIDE_EVOLUTION)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        const EvolveRunRows rows{rowA, rowB, index, phasor, kxs, ky, ky2, H, SX, SY, DX, DY,
                                 slopePair, dispPair, o, fullRow, mirrorRow, ny, sums};
        j = sums ? EvolveRunAVX<chop, slopes, paired, true>(rows, columns)
                 : EvolveRunAVX<chop, slopes, paired, false>(rows, columns);
    }
#endif
#if defined(__SSE2__)
    // Four entries per step, two by two; the same operations as the scalar loop, so the
    // same bits.
    const __m128 conjugateSign = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f), zero = _mm_setzero_ps();
    const __m128 imaginarySign = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 KY = _mm_set1_ps(ky), KY2 = _mm_set1_ps(ky2);
    for (; j + 4 <= columns; j += 4) {
        __m128 KX = zero, XH = zero, YH = zero;
        if (chop || slopes) KX = _mm_loadu_ps(kxs + j);
        if (chop) {
            const __m128 K = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(KX, KX), KY2));
            const __m128 nonzero = _mm_cmpneq_ps(K, zero);
            XH = _mm_and_ps(nonzero, _mm_div_ps(KX, K));
            YH = _mm_and_ps(nonzero, _mm_div_ps(KY, K));
        }
        for (size_t pair = 0; pair < 2; ++pair) {
            const size_t e = j + 2 * pair;
            const __m128 A = _mm_loadu_ps(&rowA[e].re);
            const __m128 Bm = _mm_loadu_ps(&(rowB - e - 1)->re);
            const __m128 B = _mm_shuffle_ps(Bm, Bm, _MM_SHUFFLE(1, 0, 3, 2));
            __m128 E = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&phasor[index[e]])));
            E = _mm_loadh_pi(E, reinterpret_cast<const __m64*>(&phasor[index[e + 1]]));
            const __m128 S = _mm_add_ps(A, B), D = _mm_sub_ps(A, B);
            const __m128 lo = _mm_unpacklo_ps(S, D), hi = _mm_unpackhi_ps(S, D);
            const __m128 P = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 0, 3, 0));
            const __m128 Q = _mm_xor_ps(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 2, 1, 2)),
                                        conjugateSign);
            const __m128 C = _mm_shuffle_ps(E, E, _MM_SHUFFLE(2, 2, 0, 0));
            const __m128 Sn = _mm_shuffle_ps(E, E, _MM_SHUFFLE(3, 3, 1, 1));
            const __m128 Hv = _mm_add_ps(_mm_mul_ps(C, P), _mm_mul_ps(Sn, Q));
            _mm_storeu_ps(&H[o + e].re, Hv);
            if (!chop && !slopes) continue;
            // i·f·h = (-f·h.im, f·h.re), f of the two entries as (f0, f0, f1, f1)
            const __m128 rotated = _mm_xor_ps(_mm_shuffle_ps(Hv, Hv, _MM_SHUFFLE(2, 3, 0, 1)),
                                              conjugateSign);
            auto factors = [pair](__m128 f) {
                return pair == 0 ? _mm_unpacklo_ps(f, f) : _mm_unpackhi_ps(f, f);
            };
            if constexpr (paired) {
                // x + iy of f·(i·h) with f = (fx, fy): fx·ih - fy·h at k, the conjugate of
                // fx·ih + fy·h at -k. The mirrors of columns e, e + 1 are Ny - e, Ny - e - 1.
                auto store = [&](ComplexNumber* full, __m128 fx, __m128 fy) {
                    const __m128 a = _mm_mul_ps(fx, rotated), b = _mm_mul_ps(fy, Hv);
                    _mm_storeu_ps(&full[fullRow + e].re, _mm_sub_ps(a, b));
                    __m128 m = _mm_xor_ps(_mm_add_ps(a, b), imaginarySign);
                    m = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2));
                    ComplexNumber* to = &full[mirrorRow + ny - e - 1];
                    if (e == 0) _mm_storel_pi(reinterpret_cast<__m64*>(to), m);
                    else _mm_storeu_ps(&to->re, m);
                };
                if (slopes) store(slopePair, factors(KX), KY);
                if (chop) store(dispPair, factors(XH), factors(YH));
                continue;
            }
            if (chop) {
                _mm_storeu_ps(&DX[o + e].re, _mm_mul_ps(factors(XH), rotated));
                _mm_storeu_ps(&DY[o + e].re, _mm_mul_ps(factors(YH), rotated));
            }
            if (slopes) {
                if (SX) _mm_storeu_ps(&SX[o + e].re, _mm_mul_ps(factors(KX), rotated));
                _mm_storeu_ps(&SY[o + e].re, _mm_mul_ps(KY, rotated));
            }
        }
    }
#endif
    for (; j < columns; ++j) {
        const ComplexNumber a = rowA[j], b = *(rowB - j);
        const ComplexNumber e = phasor[index[j]];
        const float hre = e.re * (a.re + b.re) - e.im * (a.im + b.im);
        const float him = e.im * (a.re - b.re) + e.re * (a.im - b.im);
        H[o + j] = ComplexNumber{hre, him};
        const float kx = kxs[j];
        if constexpr (paired) {
            auto store = [&](ComplexNumber* full, float fx, float fy) {
                const float are = fx * -him, aim = fx * hre, bre = fy * hre, bim = fy * him;
                full[fullRow + j] = ComplexNumber{are - bre, aim - bim};
                if (j != 0) full[mirrorRow + ny - j] = ComplexNumber{are + bre, -(aim + bim)};
            };
            if (slopes) store(slopePair, kx, ky);
            if (chop) {
                const float k = std::sqrt(kx * kx + ky2);
                store(dispPair, k != 0 ? kx / k : 0.0f, k != 0 ? ky / k : 0.0f);
            }
            continue;
        }
        if (chop) {
            const float k = std::sqrt(kx * kx + ky2);
            const float kxHat = k != 0 ? kx / k : 0.0f, kyHat = k != 0 ? ky / k : 0.0f;
            DX[o + j] = ComplexNumber{-kxHat * him, kxHat * hre};
            DY[o + j] = ComplexNumber{-kyHat * him, kyHat * hre};
        }
        if (slopes) {
            if (SX) SX[o + j] = ComplexNumber{-kx * him, kx * hre};
            SY[o + j] = ComplexNumber{-ky * him, ky * hre};
        }
    }
}

// For transform row r (but the Nyquist row), entry e of its run (table row i, column
// Ny/2 + e, and its mirror b): P = (a.re + b.re, a.im - b.im) and Q = (-(a.im + b.im),
// a.re - b.re), the operations of the evolution's own, so its results keep their bits.
// Each four entries' P, then their Q.
void FFTWaterModel::BuildEvolutionSums() {
    if (!evolutionSums || !h0) return;
    const size_t halfX = nx / 2, halfY = ny / 2, stride = ny + 1;
    const ComplexNumber* H0 = h0.Get();
    for (size_t r = 0; r < nx; ++r) {
        if (r == halfX) continue;
        const size_t i = r < halfX ? r + halfX : r - halfX;
        const ComplexNumber* rowA = H0 + i * stride + halfY;
        const ComplexNumber* rowB = H0 + (nx - i) * stride + ny - halfY;  // walks backwards
        ComplexNumber* out = evolutionSums.Get() + r * ny;
        for (size_t e = 0; e < halfY; ++e) {
            const ComplexNumber a = rowA[e], b = *(rowB - e);
            ComplexNumber* block = out + 8 * (e / 4) + e % 4;
            block[0] = ComplexNumber{a.re + b.re, a.im - b.im};
            block[4] = ComplexNumber{-(a.im + b.im), a.re - b.re};
        }
    }
}

// Rows p and Nx - p of the half spectra in transform order, for p in first .. last - 1
// (at most Nx/2): a row and its mirror read the same two table rows, and the entries a
// pair's row mirrors onto the other stay with one thread. Transform row r holds the
// wave-number row r (r - Nx from Nx/2 on), i.e. table row r + Nx/2 (mod Nx); transform
// column c holds table column c + Ny/2. Row Nx/2 and column Ny/2 are the Nyquist
// frequencies, which the grid cannot tell from their negatives: see EvolveNyquist.
template <bool chop, bool slopes, bool paired>
void FFTWaterModel::EvolveTransformOrderRows(size_t first, size_t last) {
    const size_t W = spectrumWidth, halfX = nx / 2, halfY = ny / 2;
    auto row = [&](size_t r) {
        const size_t o = r * W;
        if (r == halfX) {
            for (size_t c = 0; c < halfY; ++c) EvolveNyquist(0, c + halfY, nx, c + halfY, false, true, o + c);
            EvolveNyquist(0, 0, nx, ny, true, true, o + halfY);
            return;
        }
        const size_t i = r < halfX ? r + halfX : r - halfX;
        // The Nyquist entry's table reads lie outside the run's: fetched meanwhile.
        __builtin_prefetch(h0.Get() + i * (ny + 1));
        __builtin_prefetch(h0.Get() + (nx - i) * (ny + 1) + ny);
        __builtin_prefetch(omegaIndex.Get() + i * ny);
        const ComplexNumber* sums = evolutionSums ? evolutionSums.Get() + r * ny : nullptr;
        EvolveRun<chop, slopes, paired>(i, halfY, halfY, o, r * ny, ((nx - r) % nx) * ny, sums);
        EvolveNyquist(i, 0, i, ny, true, false, o + halfY);
    };
    for (size_t p = first; p < last; ++p) {
        row(p);
        if (p != 0 && p != halfX) row(nx - p);
    }
}

// A Nyquist entry. The full complex transform keeps the real part of its result, which is
// the transform of the conjugate-symmetric part of the spectrum it is given; elsewhere the
// evolved spectrum is symmetric already, but at the Nyquist row and column the table holds
// two entries (A and B, at wave vectors that differ only in the sign of the x component,
// the y component or both: flipX, flipY) for one grid point. The symmetric part there is
// their mean, each term with its own wave vector; a half-spectrum transform must be given
// exactly that to make the same field.
void FFTWaterModel::EvolveNyquist(size_t iA, size_t jA, size_t iB, size_t jB, bool flipX,
                                  bool flipY, size_t o) {
    const size_t stride = ny + 1;
    const ComplexNumber* H0 = h0.Get();
    const ComplexNumber* phasor = phasors.Get();
    // Both dimensions are powers of two: masks instead of divisions.
    const size_t rowMask = nx - 1, columnMask = ny - 1;
    auto evolve = [&](size_t i, size_t j) {
        const ComplexNumber a = H0[i * stride + j], b = H0[(nx - i) * stride + (ny - j)];
        const ComplexNumber e = phasor[omegaIndex[(i & rowMask) * ny + (j & columnMask)]];
        return ComplexNumber{e.re * (a.re + b.re) - e.im * (a.im + b.im),
                             e.im * (a.re - b.re) + e.re * (a.im - b.im)};
    };
    const ComplexNumber A = evolve(iA, jA), B = evolve(iB, jB);
    const ComplexNumber mean{0.5f * (A.re + B.re), 0.5f * (A.im + B.im)};
    const ComplexNumber half{0.5f * (A.re - B.re), 0.5f * (A.im - B.im)};
    spectrumOut[HEIGHT][o] = mean;
    // The wave vector and k̂ as the evolution runs make them, bit for bit.
    const float kx = columnK[jA], ky = rowK[iA], kLength = std::sqrt(kx * kx + ky * ky);
    const float kxHat = kLength != 0 ? kx / kLength : 0.0f;
    const float kyHat = kLength != 0 ? ky / kLength : 0.0f;
    // i·f·h = (-f·h.im, f·h.re), h the mean where f is the same at both, else half the
    // difference.
    auto times = [](float f, const ComplexNumber& h) { return ComplexNumber{-f * h.im, f * h.re}; };
    const ComplexNumber& x = flipX ? half : mean;
    const ComplexNumber& y = flipY ? half : mean;
    if (pairedFields) {
        // x + iy at k and, unless the column is its own mirror, at -k; an entry that is its
        // own mirror holds the real parts (the symmetric part, as for the half spectrum).
        const size_t r = o / spectrumWidth, c = o % spectrumWidth;
        const bool ownColumn = c == 0 || c == ny / 2;
        const bool ownEntry = ownColumn && (r == 0 || r == nx / 2);
        const size_t at = r * ny + c, mirror = ((nx - r) % nx) * ny + (ny - c) % ny;
        auto store = [&](ComplexNumber* full, const ComplexNumber& a, const ComplexNumber& b) {
            if (!full) return;
            if (ownEntry) {
                full[at] = ComplexNumber{a.re, b.re};
                return;
            }
            full[at] = ComplexNumber{a.re - b.im, a.im + b.re};
            if (!ownColumn) full[mirror] = ComplexNumber{a.re + b.im, b.re - a.im};
        };
        store(pairOut[0], times(kx, x), times(ky, y));
        store(pairOut[1], times(kxHat, x), times(kyHat, y));
        return;
    }
    if (spectrumOut[DISP_X]) {
        spectrumOut[DISP_X][o] = times(kxHat, x);
        spectrumOut[DISP_Y][o] = times(kyHat, y);
    }
    if (spectrumOut[SLOPE_X]) {
        spectrumOut[SLOPE_X][o] = times(kx, x);
        spectrumOut[SLOPE_Y][o] = times(ky, y);
    }
}

template <bool chop, bool slopes>
void FFTWaterModel::EvolveRowPair(size_t row, size_t mirrorRow) {
    EvolveRows<chop, slopes>(row, row + 1, spectrumWidth);
    if (mirrorRow == row) return;
    // Column 0 mirrors onto column Ny, outside the grid: evolved directly.
    EvolveRows<chop, slopes>(mirrorRow, mirrorRow + 1, 1);
    ComplexNumber* H = spectrumOut[HEIGHT];
    ComplexNumber* SX = spectrumOut[SLOPE_X];
    ComplexNumber* SY = spectrumOut[SLOPE_Y];
    ComplexNumber* DX = spectrumOut[DISP_X];
    ComplexNumber* DY = spectrumOut[DISP_Y];
    const size_t o = row * ny, m = mirrorRow * ny;
    auto mirror = [&](ComplexNumber* X) {
        const ComplexNumber* src = X + o;
        ComplexNumber* dst = X + m + ny;  // entry j goes to dst - j
        size_t j = 1;
#if defined(__SSE2__)
        const __m128 conjugateSign = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
        for (; j + 2 <= ny; j += 2) {
            const __m128 v = _mm_loadu_ps(&src[j].re);
            _mm_storeu_ps(&(dst - j - 1)->re,
                          _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)), conjugateSign));
        }
#endif
        for (; j < ny; ++j) *(dst - j) = Conjugate(src[j]);
    };
    mirror(H);
    if (chop) {
        mirror(DX);
        mirror(DY);
    }
    if (slopes) {
        mirror(SX);
        mirror(SY);
    }
}

namespace {

// The rows one row of the per-cell pass reads: the fields of this row and, for the central
// differences on the periodic grid, of the rows before (up) and after (down) it.
struct CellRows {
    const float *h, *hUp, *hDown;  // height
    const float *x, *xUp, *xDown;  // unscaled displacement x (with choppiness)
    const float *y, *yUp, *yDown;  // unscaled displacement y
    const float *sx, *sy;          // slopes from their own transforms (exact normals)
    // Paired fields (the `paired` instances): x and y interleaved, y = x + 1, values of a
    // field two floats apart; likewise sx and sy.
    float* disp;                   // (x·λ, y·λ, h) per cell
    float* sf;                     // (unit normal, foam) per cell
};

struct CellConstants {
    float hx, hy;  // the spans of the central differences on an undisplaced grid
    float lambda;  // the choppiness
};

// One cell of the per-cell pass, its neighbours along the row at `left` and `right`: the
// displacement triplet, the unit normal (-sx, -sy, 1) / sqrt(sx² + sy² + 1) and the foam
// term 1 - J, J the Jacobian of the horizontal displacement (positive where crests fold;
// the surface foams and the spray starts there). Without exact normals the slopes are
// central differences over the displaced spans. The SIMD loop below does the same
// operations in the same order, so any split of a row gives the same bits.
template <bool chop, bool exact, bool foam, bool paired>
inline void Cell(const CellRows& r, size_t cell, size_t leftCell, size_t rightCell,
                 const CellConstants& k) {
    // Indices into the displacement and slope rows, which interleave when paired.
    constexpr size_t S = paired ? 2 : 1;
    const size_t c = S * cell, left = S * leftCell, right = S * rightCell;
    float sx = 0, sy = 0, foamTerm = 0;
    if (!exact || foam) {
        const float ax = chop ? r.x[right] - r.x[left] : 0.0f;
        const float by = chop ? r.yDown[c] - r.yUp[c] : 0.0f;
        float xSpan = chop ? k.hx + r.x[right] - r.x[left] : k.hx;
        float ySpan = chop ? k.hy + r.yDown[c] - r.yUp[c] : k.hy;
        // A fully compressed span would divide by zero; fall back to the grid spacing.
        if (xSpan == 0) xSpan = k.hx;
        if (ySpan == 0) ySpan = k.hy;
        if (!exact) {
            sx = (r.h[rightCell] - r.h[leftCell]) / xSpan;
            sy = (r.hDown[cell] - r.hUp[cell]) / ySpan;
        }
        if (foam) {
            // J = (1 + λ·ax/xSpan)(1 + λ·by/ySpan) - λ²·(bx/ySpan)(ay/xSpan), over one
            // common denominator.
            const float ay = r.y[right] - r.y[left];
            const float bx = r.xDown[c] - r.xUp[c];
            const float L = k.lambda;
            const float n = (xSpan + L * ax) * (ySpan + L * by) - (L * L) * (bx * ay);
            foamTerm = 1.0f - n / (xSpan * ySpan);
        }
    }
    if (exact) {
        sx = r.sx[c];
        sy = r.sy[c];
    }
    const float inv = 1.0f / std::sqrt(sx * sx + sy * sy + 1.0f);
    float* sf = r.sf + 4 * cell;
    sf[0] = -sx * inv;
    sf[1] = -sy * inv;
    sf[2] = inv;
    sf[3] = foamTerm;
    float* disp = r.disp + 3 * cell;
    disp[0] = chop ? r.x[c] * k.lambda : 0.0f;
    disp[1] = chop ? r.y[c] * k.lambda : 0.0f;
    disp[2] = r.h[cell];
}

#if defined(__SSE2__)
// Values c .. c + 3 of two fields: x and y from their own rows, or paired, from one
// interleaved row at x.
template <bool paired>
inline void Load4(const float* x, const float* y, size_t c, __m128& X, __m128& Y) {
    if constexpr (paired) {
        const __m128 a = _mm_loadu_ps(x + 2 * c), b = _mm_loadu_ps(x + 2 * c + 4);
        X = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        Y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
        X = _mm_loadu_ps(x + c);
        Y = _mm_loadu_ps(y + c);
    }
}

// Four cells from c on, once their normals (n0, n1, n2), foam terms and unscaled
// displacements X, Y are known: the slope-foam quadruples and the displacement triplets,
// stored as whole vectors.
template <bool chop>
inline void StoreCells(const CellRows& r, size_t c, __m128 n0, __m128 n1, __m128 n2, __m128 n3,
                       __m128 DX, __m128 DY, __m128 L) {
    _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
    _mm_storeu_ps(r.sf + 4 * c, n0);
    _mm_storeu_ps(r.sf + 4 * c + 4, n1);
    _mm_storeu_ps(r.sf + 4 * c + 8, n2);
    _mm_storeu_ps(r.sf + 4 * c + 12, n3);
    const __m128 X = chop ? _mm_mul_ps(DX, L) : _mm_setzero_ps();
    const __m128 Y = chop ? _mm_mul_ps(DY, L) : _mm_setzero_ps();
    const __m128 H = _mm_loadu_ps(r.h + c);
    float* disp = r.disp + 3 * c;
    const __m128 xy01 = _mm_unpacklo_ps(X, Y), xy23 = _mm_unpackhi_ps(X, Y);  // x0 y0 x1 y1 | x2 y2 x3 y3
    const __m128 h0x1 = _mm_shuffle_ps(H, xy01, _MM_SHUFFLE(2, 2, 0, 0));          // h0 h0 x1 x1
    _mm_storeu_ps(disp, _mm_shuffle_ps(xy01, h0x1, _MM_SHUFFLE(2, 0, 1, 0)));      // x0 y0 h0 x1
    const __m128 y1h1 = _mm_shuffle_ps(xy01, H, _MM_SHUFFLE(1, 1, 3, 3));          // y1 y1 h1 h1
    _mm_storeu_ps(disp + 4, _mm_shuffle_ps(y1h1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));  // y1 h1 x2 y2
    const __m128 h2x3 = _mm_shuffle_ps(H, xy23, _MM_SHUFFLE(2, 2, 2, 2));          // h2 h2 x3 x3
    const __m128 y3h3 = _mm_shuffle_ps(xy23, H, _MM_SHUFFLE(3, 3, 3, 3));          // y3 y3 h3 h3
    _mm_storeu_ps(disp + 8, _mm_shuffle_ps(h2x3, y3h3, _MM_SHUFFLE(2, 0, 2, 0)));  // h2 x3 y3 h3
}

// Cells c .. c + 3, all inside the row; the operations of Cell, four at a time.
template <bool chop, bool exact, bool foam, bool paired>
inline void Cells4(const CellRows& r, size_t c, const CellConstants& k) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 HX = _mm_set1_ps(k.hx), HY = _mm_set1_ps(k.hy), L = _mm_set1_ps(k.lambda);
    __m128 sx = zero, sy = zero, foamTerm = zero, X = zero, Y = zero;
    // The displacements to the right and left, below and above.
    __m128 xr = zero, yr = zero, xl = zero, yl = zero, xd = zero, yd = zero, xu = zero, yu = zero;
    if (chop) {
        Load4<paired>(r.x, r.y, c, X, Y);
        if (!exact || foam) {
            Load4<paired>(r.x, r.y, c + 1, xr, yr);
            Load4<paired>(r.x, r.y, c - 1, xl, yl);
            Load4<paired>(r.xDown, r.yDown, c, xd, yd);
            Load4<paired>(r.xUp, r.yUp, c, xu, yu);
        }
    }
    if (!exact || foam) {
        __m128 ax = zero, by = zero, xSpan = HX, ySpan = HY;
        if (chop) {
            ax = _mm_sub_ps(xr, xl);
            by = _mm_sub_ps(yd, yu);
            xSpan = _mm_sub_ps(_mm_add_ps(HX, xr), xl);
            ySpan = _mm_sub_ps(_mm_add_ps(HY, yd), yu);
        }
        const __m128 xz = _mm_cmpeq_ps(xSpan, zero), yz = _mm_cmpeq_ps(ySpan, zero);
        xSpan = _mm_or_ps(_mm_andnot_ps(xz, xSpan), _mm_and_ps(xz, HX));
        ySpan = _mm_or_ps(_mm_andnot_ps(yz, ySpan), _mm_and_ps(yz, HY));
        if (!exact) {
            sx = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(r.h + c + 1), _mm_loadu_ps(r.h + c - 1)), xSpan);
            sy = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(r.hDown + c), _mm_loadu_ps(r.hUp + c)), ySpan);
        }
        if (foam) {
            const __m128 LL = _mm_set1_ps(k.lambda * k.lambda);
            const __m128 ay = _mm_sub_ps(yr, yl);
            const __m128 bx = _mm_sub_ps(xd, xu);
            const __m128 n = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(xSpan, _mm_mul_ps(L, ax)),
                                                   _mm_add_ps(ySpan, _mm_mul_ps(L, by))),
                                        _mm_mul_ps(LL, _mm_mul_ps(bx, ay)));
            foamTerm = _mm_sub_ps(one, _mm_div_ps(n, _mm_mul_ps(xSpan, ySpan)));
        }
    }
    if (exact) Load4<paired>(r.sx, r.sy, c, sx, sy);
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy)), one);
    const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(sum));
    StoreCells<chop>(r, c, _mm_mul_ps(_mm_xor_ps(sx, sign), inv),
                     _mm_mul_ps(_mm_xor_ps(sy, sign), inv), inv, foamTerm, X, Y, L);
}
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZELMAR_WIDE_CELLS 1
// Load4 on eight lanes.
template <bool paired>
__attribute__((target("avx"), always_inline)) inline void Load8(const float* x, const float* y, size_t c,
                                                 __m256& X, __m256& Y) {
    if constexpr (paired) {
        // Cells c, c + 1 | c + 4, c + 5 and c + 2, c + 3 | c + 6, c + 7, then each lane's x and y.
        const float* p = x + 2 * c;
        const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 8), 1);
        const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 12), 1);
        X = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        Y = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
        X = _mm256_loadu_ps(x + c);
        Y = _mm256_loadu_ps(y + c);
    }
}

// StoreCells on eight lanes: the same values, moved on whole 256-bit registers.
template <bool chop>
__attribute__((target("avx"), always_inline)) inline void StoreCells8(
    const CellRows& r, size_t c, __m256 n0, __m256 n1, __m256 n2, __m256 n3, __m256 DX,
    __m256 DY, __m256 L) {
    // Each 128-bit lane transposed: ti holds cell i's quadruple and, above it, cell i + 4's.
    const __m256 a0 = _mm256_unpacklo_ps(n0, n1), a1 = _mm256_unpackhi_ps(n0, n1);
    const __m256 a2 = _mm256_unpacklo_ps(n2, n3), a3 = _mm256_unpackhi_ps(n2, n3);
    const __m256 t0 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 t1 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 t2 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 t3 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(3, 2, 3, 2));
    float* sf = r.sf + 4 * c;
    _mm256_storeu_ps(sf, _mm256_permute2f128_ps(t0, t1, 0x20));
    _mm256_storeu_ps(sf + 8, _mm256_permute2f128_ps(t2, t3, 0x20));
    _mm256_storeu_ps(sf + 16, _mm256_permute2f128_ps(t0, t1, 0x31));
    _mm256_storeu_ps(sf + 24, _mm256_permute2f128_ps(t2, t3, 0x31));
    const __m256 X = chop ? _mm256_mul_ps(DX, L) : _mm256_setzero_ps();
    const __m256 Y = chop ? _mm256_mul_ps(DY, L) : _mm256_setzero_ps();
    const __m256 H = _mm256_loadu_ps(r.h + c);
    // StoreCells' shuffles lane by lane: d0 (floats 0-3 of cells c .. c + 3) under d3
    // (floats 0-3 of cells c + 4 .. c + 7), d1 under d4, d2 under d5.
    const __m256 xy01 = _mm256_unpacklo_ps(X, Y), xy23 = _mm256_unpackhi_ps(X, Y);
    const __m256 h0x1 = _mm256_shuffle_ps(H, xy01, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256 d03 = _mm256_shuffle_ps(xy01, h0x1, _MM_SHUFFLE(2, 0, 1, 0));
    const __m256 y1h1 = _mm256_shuffle_ps(xy01, H, _MM_SHUFFLE(1, 1, 3, 3));
    const __m256 d14 = _mm256_shuffle_ps(y1h1, xy23, _MM_SHUFFLE(1, 0, 2, 0));
    const __m256 h2x3 = _mm256_shuffle_ps(H, xy23, _MM_SHUFFLE(2, 2, 2, 2));
    const __m256 y3h3 = _mm256_shuffle_ps(xy23, H, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 d25 = _mm256_shuffle_ps(h2x3, y3h3, _MM_SHUFFLE(2, 0, 2, 0));
    float* disp = r.disp + 3 * c;
    _mm256_storeu_ps(disp, _mm256_permute2f128_ps(d03, d14, 0x20));
    _mm256_storeu_ps(disp + 8, _mm256_blend_ps(d25, d03, 0xF0));
    _mm256_storeu_ps(disp + 16, _mm256_permute2f128_ps(d14, d25, 0x31));
}

// Cells c .. c + 7, all inside the row, on eight lanes where the processor has AVX (chosen
// once at run time): the operations of Cells4, in the same order, so the same bits.
template <bool chop, bool exact, bool foam, bool paired>
__attribute__((target("avx"), always_inline)) inline void Cells8(const CellRows& r, size_t c,
                                                                 const CellConstants& k) {
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 HX = _mm256_set1_ps(k.hx), HY = _mm256_set1_ps(k.hy);
    const __m256 L = _mm256_set1_ps(k.lambda);
    __m256 sx = zero, sy = zero, foamTerm = zero, X = zero, Y = zero;
    __m256 xr = zero, yr = zero, xl = zero, yl = zero, xd = zero, yd = zero, xu = zero, yu = zero;
    if (chop) {
        Load8<paired>(r.x, r.y, c, X, Y);
        if (!exact || foam) {
            Load8<paired>(r.x, r.y, c + 1, xr, yr);
            Load8<paired>(r.x, r.y, c - 1, xl, yl);
            Load8<paired>(r.xDown, r.yDown, c, xd, yd);
            Load8<paired>(r.xUp, r.yUp, c, xu, yu);
        }
    }
    if (!exact || foam) {
        __m256 ax = zero, by = zero, xSpan = HX, ySpan = HY;
        if (chop) {
            ax = _mm256_sub_ps(xr, xl);
            by = _mm256_sub_ps(yd, yu);
            xSpan = _mm256_sub_ps(_mm256_add_ps(HX, xr), xl);
            ySpan = _mm256_sub_ps(_mm256_add_ps(HY, yd), yu);
        }
        const __m256 xz = _mm256_cmp_ps(xSpan, zero, _CMP_EQ_OQ);
        const __m256 yz = _mm256_cmp_ps(ySpan, zero, _CMP_EQ_OQ);
        xSpan = _mm256_or_ps(_mm256_andnot_ps(xz, xSpan), _mm256_and_ps(xz, HX));
        ySpan = _mm256_or_ps(_mm256_andnot_ps(yz, ySpan), _mm256_and_ps(yz, HY));
        if (!exact) {
            sx = _mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(r.h + c + 1), _mm256_loadu_ps(r.h + c - 1)), xSpan);
            sy = _mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(r.hDown + c), _mm256_loadu_ps(r.hUp + c)), ySpan);
        }
        if (foam) {
            const __m256 LL = _mm256_set1_ps(k.lambda * k.lambda);
            const __m256 ay = _mm256_sub_ps(yr, yl);
            const __m256 bx = _mm256_sub_ps(xd, xu);
            const __m256 n = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(xSpan, _mm256_mul_ps(L, ax)),
                                                         _mm256_add_ps(ySpan, _mm256_mul_ps(L, by))),
                                           _mm256_mul_ps(LL, _mm256_mul_ps(bx, ay)));
            foamTerm = _mm256_sub_ps(one, _mm256_div_ps(n, _mm256_mul_ps(xSpan, ySpan)));
        }
    }
    if (exact) Load8<paired>(r.sx, r.sy, c, sx, sy);
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sx, sx), _mm256_mul_ps(sy, sy)), one);
    const __m256 inv = _mm256_div_ps(one, _mm256_sqrt_ps(sum));
    const __m256 n0 = _mm256_mul_ps(_mm256_xor_ps(sx, sign), inv);
    const __m256 n1 = _mm256_mul_ps(_mm256_xor_ps(sy, sign), inv);
    StoreCells8<chop>(r, c, n0, n1, inv, foamTerm, X, Y, L);
}

// The interior cells c .. end - 1, eight at a time, the step inlined so its constants and
// row pointers stay in registers; a last group that does not fit steps back over cells
// done already. Returns the first cell not done.
template <bool chop, bool exact, bool foam, bool paired>
__attribute__((target("avx"))) size_t CellsWide(const CellRows& rows, size_t c, size_t end,
                                                const CellConstants& constants) {
    // Copies, which the stores cannot alias.
    const CellRows r = rows;
    const CellConstants k = constants;
    for (; c + 8 <= end; c += 8) Cells8<chop, exact, foam, paired>(r, c, k);
    if (c < end && end >= 9) {
        Cells8<chop, exact, foam, paired>(r, end - 8, k);
        c = end;
    }
    return c;
}
#endif

// One row of `count` cells; the interior eight (`wide`) or four cells at a time where the
// processor allows.
template <bool chop, bool exact, bool foam, bool paired, bool wide>
__attribute__((always_inline)) inline void CellRowOf(const CellRows& r, size_t count,
                                                     const CellConstants& k) {
    if (count < 2) {
        for (size_t c = 0; c < count; ++c) Cell<chop, exact, foam, paired>(r, c, 0, 0, k);
        return;
    }
    Cell<chop, exact, foam, paired>(r, 0, count - 1, 1, k);
    // The interior cells 1 .. end - 1; a last group that does not fit steps back over
    // cells done already, which come out the same.
    const size_t end = count - 1;
    size_t c = 1;
#if defined(ZELMAR_WIDE_CELLS)
    if constexpr (wide) c = CellsWide<chop, exact, foam, paired>(r, c, end, k);
#endif
#if defined(__SSE2__)
    for (; c + 4 <= end; c += 4) Cells4<chop, exact, foam, paired>(r, c, k);
    if (c < end && end >= 5) {
        Cells4<chop, exact, foam, paired>(r, end - 4, k);
        c = end;
    }
#endif
    for (; c < end; ++c) Cell<chop, exact, foam, paired>(r, c, c - 1, c + 1, k);
    Cell<chop, exact, foam, paired>(r, count - 1, count - 2, 0, k);
}

#if defined(ZELMAR_WIDE_CELLS)
template <bool chop, bool exact, bool foam, bool paired>
__attribute__((target("avx"))) void CellRowAVX(const CellRows& r, size_t count,
                                               const CellConstants& k) {
    CellRowOf<chop, exact, foam, paired, true>(r, count, k);
}
#endif

template <bool chop, bool exact, bool foam, bool paired>
void CellRow(const CellRows& r, size_t count, const CellConstants& k) {
#if defined(ZELMAR_WIDE_CELLS)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        CellRowAVX<chop, exact, foam, paired>(r, count, k);
        return;
    }
#endif
    CellRowOf<chop, exact, foam, paired, false>(r, count, k);
}

// The per-cell pass's row, by its settings.
template <bool paired>
void CellRowFor(const CellRows& r, size_t count, const CellConstants& k, bool chop,
                bool exact, bool foam) {
    if (exact) {
        if (foam) CellRow<true, true, true, paired>(r, count, k);
        else if (chop) CellRow<true, true, false, paired>(r, count, k);
        else CellRow<false, true, false, paired>(r, count, k);
    } else {
        if (foam) CellRow<true, false, true, paired>(r, count, k);
        else if (chop) CellRow<true, false, false, paired>(r, count, k);
        else CellRow<false, false, false, paired>(r, count, k);
    }
}

} // namespace

void FFTWaterModel::FillBuffers() {
    auto piece = [](void* self, size_t first, size_t last, unsigned) {
        static_cast<FFTWaterModel*>(self)->FillRows(first, last);
    };
    fft->RunParallel(nx, Grain(nx, fft->GetThreadCount(), 1), piece, this);
}

void FFTWaterModel::FillRowsPass(void* self, size_t first, size_t last) {
    static_cast<FFTWaterModel*>(self)->FillRows(first, last);
}

void FFTWaterModel::FillRows(size_t first, size_t last) {
    const size_t X = nx, Y = ny, P = fieldPitch;
    // Rows of the slopes and displacements; paired, x and y interleave (y is x + 1).
    const size_t Q = FieldPitch(DISP_X);
    const float* height = fieldOut[HEIGHT];
    const float* fdx = fieldOut[DISP_X];
    const float* fdy = fieldOut[DISP_Y];
    const float* fsx = fieldOut[SLOPE_X];
    const float* fsy = fieldOut[SLOPE_Y];
    const bool chop = enableChoppiness;
    // Without displacement the Jacobian is exactly 1 and the foam term stays 0.
    const bool foam = doFoam && chop;
    const CellConstants k{2.0f * lx / float(Y), 2.0f * ly / float(X), choppiness};
    for (size_t m = first; m < last; ++m) {
        const size_t up = m == 0 ? X - 1 : m - 1;
        const size_t down = m + 1 == X ? 0 : m + 1;
        CellRows r{};
        r.h = height + m * P;
        r.hUp = height + up * P;
        r.hDown = height + down * P;
        if (chop) {
            r.x = fdx + m * Q;
            r.xUp = fdx + up * Q;
            r.xDown = fdx + down * Q;
            r.y = fdy + m * Q;
            r.yUp = fdy + up * Q;
            r.yDown = fdy + down * Q;
        }
        if (exactNormals) {
            r.sx = fsx + m * Q;
            r.sy = fsy + m * Q;
        }
        r.disp = displacement.Get() + 3 * m * Y;
        r.sf = slopeFoam.Get() + 4 * m * Y;
        if (pairedFields) CellRowFor<true>(r, Y, k, chop, exactNormals, foam);
        else CellRowFor<false>(r, Y, k, chop, exactNormals, foam);
    }
}

bool FFTWaterModel::PrepShaders(double time, void*) {
    lastTime = time;
    if (textureUpdateFrameDelayed) return true;
    if (!fft) return false;
    return fft->UploadTextures();
}

const char* FFTWaterModel::GetFFTName() const { return fft ? fft->GetName() : "No FFT found"; }
FFT* FFTWaterModel::GetFFT() const { return fft; }

void FFTWaterModel::EnableSpray(bool enabled) {
    sprayEnabled = enabled;
    if (fft) fft->EnableSpray(enabled);
}

// ---- Sampling -----------------------------------------------------------------------------

void FFTWaterModel::Divisor::Set(double d) {
    value = d;
    int e = 0;
    exact = d > 0 && std::frexp(d, &e) == 0.5;
    inverse = exact ? 1.0 / d : 0.0;
}

void FFTWaterModel::SetSamplingConstants() {
    tileX.Set(lx);
    tileY.Set(ly);
    tileLengths[0] = tileX.value;
    tileLengths[1] = tileY.value;
    tileInverses[0] = tileX.inverse;
    tileInverses[1] = tileY.inverse;
    tilesExact = tileX.exact && tileY.exact;
    if (nx == 0 || ny == 0) return;  // no queries then
    slopeSpanX.Set(2.0 * lx / double(ny));
    slopeSpanY.Set(2.0 * ly / double(nx));
    cellsPerUnit[0] = float(double(ny) / lx);
    cellsPerUnit[1] = float(double(nx) / ly);
    columns = int(ny);
    rows = int(nx);
    columnCount = float(columns);
    rowCount = float(rows);
}

float FFTWaterModel::WrapToTile(double x, float length) const {
    return float(WrapCoordinate(x, length));
}

// WrapWithFraction of x and y at once, the two in the lanes of one register: the same
// operations lane by lane, so the same bits, in half the instructions. Either axis off the
// short path (which takes only finite coordinates) takes both through WrapWithFraction.
inline bool FFTWaterModel::WrapQuery(double& x, double& y, float& u, float& v) const {
#if defined(__SSE2__)
    if (tilesExact) {
        __m128d p = _mm_set_pd(y, x);
        const __m128d tiny = _mm_and_pd(_mm_cmpgt_pd(p, _mm_set1_pd(-1e-6)),
                                        _mm_cmplt_pd(p, _mm_setzero_pd()));
        p = _mm_andnot_pd(tiny, p);
        const __m128d q = _mm_mul_pd(p, _mm_load_pd(tileInverses));
        const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), q);
        if (_mm_movemask_pd(_mm_cmplt_pd(size, _mm_set1_pd(2147483647.0))) == 3) {
            __m128d k = _mm_cvtepi32_pd(_mm_cvttpd_epi32(q));
            k = _mm_sub_pd(k, _mm_and_pd(_mm_cmpgt_pd(k, q), _mm_set1_pd(1.0)));
            p = _mm_sub_pd(p, _mm_mul_pd(k, _mm_load_pd(tileLengths)));
            __m128 f = _mm_cvtpd_ps(_mm_sub_pd(q, k));
            f = _mm_and_ps(f, _mm_cmplt_ps(f, _mm_set1_ps(1.0f)));
            x = _mm_cvtsd_f64(p);
            y = _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
            u = _mm_cvtss_f32(f);
            v = _mm_cvtss_f32(_mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
            return true;
        }
    }
#endif
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    u = WrapWithFraction(x, tileX);
    v = WrapWithFraction(y, tileY);
    return true;
}

float FFTWaterModel::SampleHeight(float fx, float fy, int x0, int x1, int y0, int y1,
                                  bool interpolate) const {
    const float* d = displacement.Get();
    const size_t W = ny;
    auto h = [&](int x, int y) { return d[3 * (size_t(y) * W + size_t(x)) + 2]; };
    if (!interpolate) return h(x0, y0);
    // The cell is split along its diagonal into two triangles.
    if (fy > fx) return h(x0, y0) * (1 - fy) + h(x0, y1) * (fy - fx) + h(x1, y1) * fx;
    return h(x0, y0) * (1 - fx) + h(x1, y0) * (fx - fy) + h(x1, y1) * fy;
}

void FFTWaterModel::AdjustTexCoordsForChoppiness(double x, double y, float u, float v,
                                                 float& outU, float& outV, bool interpolate,
                                                 float scale) const {
    float dx = 0, dy = 0;
    if (fft) fft->GetChoppinessDisplacement(u, v, dx, dy, interpolate);
    const double xs = WrapCoordinate(x - double(dx) * scale, tileX);
    const double ys = WrapCoordinate(y - double(dy) * scale, tileY);
    outU = TileFraction(xs, tileX);
    outV = TileFraction(ys, tileY);
}

inline FFTWaterModel::Cell FFTWaterModel::Locate(float s, float t, bool interpolate) const {
    const int W = columns, H = rows;
    const int x0 = int(s), y0 = int(t);
    Cell c;
    const size_t row0 = size_t(y0) * size_t(W);
    c.i0 = c.i1 = c.i2 = row0 + size_t(x0);
    c.w0 = 1;
    c.w1 = c.w2 = 0;
    if (interpolate) {
        const int x1 = x0 + 1 == W ? 0 : x0 + 1;
        const size_t row1 = size_t(y0 + 1 == H ? 0 : y0 + 1) * size_t(W);
        const float fx = s - float(x0), fy = t - float(y0);
        c.i2 = row1 + size_t(x1);
        if (fy > fx) {
            c.i1 = row1 + size_t(x0);
            c.w0 = 1 - fy;
            c.w1 = fy - fx;
            c.w2 = fx;
        } else {
            c.i1 = row0 + size_t(x1);
            c.w0 = 1 - fx;
            c.w1 = fx - fy;
            c.w2 = fy;
        }
    }
    return c;
}

inline float FFTWaterModel::Sample(const float* buffer, size_t stride, size_t component,
                                   const Cell& c) const {
    const float* b = buffer + component;
    return b[stride * c.i0] * c.w0 + b[stride * c.i1] * c.w1 + b[stride * c.i2] * c.w2;
}

namespace {

// x - d back into the tile [0, L), for a displacement d far shorter than the tile.
template <typename D>
double WrapNear(double x, double d, const D& tile) {
    double q = x - d;
    if (q < 0) q += tile.value;
    else if (q >= tile.value) q -= tile.value;
    return q >= 0 && q < tile.value ? q : WrapCoordinate(x - d, tile);
}

} // namespace

namespace {

// The distance between two positions on a periodic axis of length L.
inline double PeriodicDistance(double a, double b, double L) {
    const double d = std::fabs(a - b);
    return d > 0.5 * L ? L - d : d;
}

// The steps p <- x - D(p) shrink by a factor c (the slope of D) each: after a step of m
// following one of m', what is left is about m·c/(1 - c) with c = m/m'. Done when that, or
// the step itself, is below the tolerance.
inline bool Settled(double move, double previous, double tolerance) {
    return move < tolerance ||
           (previous < HUGE_VAL && move < previous && move * move < tolerance * (previous - move));
}

} // namespace

namespace {

// A coordinate in cell units back into [0, n); a position far out of the tile (from a step
// through a nearly degenerate triangle) wraps too, and a non-finite one restarts at 0.
inline float WrapCells(float p, float n) {
    if (p < 0) p += n;
    if (p >= n) p -= n;
    if (p >= 0 && p < n) return p;
    p -= std::floor(p / n) * n;
    return p >= 0 && p < n ? p : 0.0f;
}

// The nearest periodic image of a difference of cell coordinates.
inline float NearestImage(float d, float n) {
    if (d > 0.5f * n) return d - n;
    if (d < -0.5f * n) return d + n;
    return d;
}

#if defined(__SSE2__)
// Two floats (a point's x and y parts) into the low lanes, zeros above.
inline __m128 LoadPair(const float* p) {
    double pair;
    std::memcpy(&pair, p, sizeof pair);
    return _mm_castpd_ps(_mm_set_sd(pair));
}
// Lanes of a where the mask is set, of b elsewhere.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128 Lane1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }
inline __m128 SwapPair(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1)); }
// The fixed-point step's g = r - (a·fx + b·fy), both parts at once.
inline __m128 FixedPointStep(__m128 r, __m128 a, __m128 b, float fx, float fy) {
    return _mm_sub_ps(r, _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(fx)), _mm_mul_ps(b, _mm_set1_ps(fy))));
}
#endif

// How far outside its triangle a step's answer may fall and still count as inside, in cells:
// rounding on a shared edge, where both triangles give the same surface.
const float kEdgeSlack = 1e-4f;
// A step of Newton's method through a triangle far from the answer may leave for a distant
// place; beyond this many cells the fixed-point step is taken instead.
const float kMaxNewtonStep = 2.0f;

} // namespace

// Within one triangle of the grid p + D(p) is affine, f -> (I + J)·f + p0 + D0 with J the
// triangle's gradient of D, so one step of Newton's method with the triangle's own map lands
// exactly on the answer when it lies in that triangle; otherwise it points to the triangle to
// try next, usually the neighbour that holds it. A folded or degenerate triangle (det(I + J)
// <= 0) has no such step: there the fixed-point step p <- x - D(p) moves on instead.
// Always inline: its first call is the query's hot path, and its result stays in registers.
[[gnu::always_inline]] inline bool FFTWaterModel::InversionStep(float s, float t, float& ps,
                                                                float& pt, bool first,
                                                                Cell& c) const {
    const float* d = displacement.Get();
    const int W = columns, H = rows;
    const int x0 = int(ps), y0 = int(pt);
    const int x1 = x0 + 1 == W ? 0 : x0 + 1;
    const size_t row0 = size_t(y0) * size_t(W);
    const size_t row1 = size_t(y0 + 1 == H ? 0 : y0 + 1) * size_t(W);
    const float fx = ps - float(x0), fy = pt - float(y0);
    const bool below = fy > fx;
    c.i0 = row0 + size_t(x0);
    c.i1 = below ? row1 + size_t(x0) : row0 + size_t(x1);
    c.i2 = row1 + size_t(x1);
    if (first) {
        // Nearly always the answer lies in this first triangle: its slopes, which the caller
        // reads next, load meanwhile.
        const float* sf = slopeFoam.Get();
        __builtin_prefetch(sf + 4 * c.i0);
        __builtin_prefetch(sf + 4 * c.i1);
        __builtin_prefetch(sf + 4 * c.i2);
    }
    const float* d0 = d + 3 * c.i0;
    const float* d1 = d + 3 * c.i1;
    const float* d2 = d + 3 * c.i2;
#if defined(__SSE2__)
    // The x and y parts side by side in the low lanes of a register. Masks choose the
    // triangle's edges, not a branch: below is as likely as not, and a branch on it was
    // mispredicted every other query. Lane by lane the same operations as the scalar form
    // below, so the same bits.
    const __m128 below4 = _mm_castsi128_ps(_mm_set1_epi32(-int(below)));
    const __m128 k = _mm_load_ps(cellsPerUnit);
    const __m128 D0 = _mm_mul_ps(LoadPair(d0), k);
    const __m128 D1 = _mm_mul_ps(LoadPair(d1), k);
    const __m128 D2 = _mm_mul_ps(LoadPair(d2), k);
    const __m128 e01 = _mm_sub_ps(D1, D0), e12 = _mm_sub_ps(D2, D1);
    // (ax, ay) = ∂D/∂fx and (bx, by) = ∂D/∂fy over this triangle.
    const __m128 A = Select(below4, e12, e01);
    const __m128 B = Select(below4, e01, e12);
    // (I + J)·f = r, r the target less the corner's displaced position. The first triangle
    // holds the target itself; later ones may lie across the tile's edge.
    const __m128 F = _mm_setr_ps(fx, fy, 0, 0);
    const __m128 R = first ? _mm_sub_ps(F, D0)
                           : _mm_sub_ps(_mm_setr_ps(NearestImage(s - float(x0), float(W)),
                                                    NearestImage(t - float(y0), float(H)), 0, 0),
                                        D0);
    // U = (m11, m00) = 1 + (by, ax); V = (bx, ay).
    const __m128 U = _mm_add_ps(_mm_set1_ps(1.0f), _mm_unpacklo_ps(Lane1(B), A));
    const __m128 V = _mm_unpacklo_ps(B, Lane1(A));
    const float det =
        _mm_cvtss_f32(_mm_sub_ps(_mm_mul_ps(U, SwapPair(U)), _mm_mul_ps(V, SwapPair(V))));
    __m128 G;
    if (det > 0) {
        const float inv = 1 / det;
        // (gx, gy) = ((m11·rx - bx·ry)·inv, (m00·ry - ay·rx)·inv).
        G = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(U, R), _mm_mul_ps(V, SwapPair(R))),
                       _mm_set1_ps(inv));
        const float e = kEdgeSlack;
        // Inside: 0 <= gx <= gy <= 1 below the diagonal, 0 <= gy <= gx <= 1 above it.
        const __m128 LH = Select(below4, G, SwapPair(G));
        const float lo = _mm_cvtss_f32(LH), hi = _mm_cvtss_f32(Lane1(LH));
        if (lo >= -e && hi <= 1 + e && hi - lo >= -e) {
            // The answer, on this triangle's own weights.
            const float h = std::min(std::max(hi, 0.0f), 1.0f);
            const float l = std::min(std::max(lo, 0.0f), h);
            c.w0 = 1 - h;
            c.w1 = h - l;
            c.w2 = l;
            return true;
        }
        const __m128 step = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(G, F));
        if (_mm_movemask_ps(_mm_cmpgt_ps(step, _mm_set1_ps(kMaxNewtonStep))) & 3)
            G = FixedPointStep(R, A, B, fx, fy);
    } else {
        G = FixedPointStep(R, A, B, fx, fy);
    }
    const float gx = _mm_cvtss_f32(G), gy = _mm_cvtss_f32(Lane1(G));
#else
    const float kx = cellsPerUnit[0], ky = cellsPerUnit[1];
    const float d0x = d0[0] * kx, d0y = d0[1] * ky;
    const float d1x = d1[0] * kx, d1y = d1[1] * ky;
    const float d2x = d2[0] * kx, d2y = d2[1] * ky;
    // ∂D/∂fx = (ax, ay), ∂D/∂fy = (bx, by) over this triangle.
    const float ax = below ? d2x - d1x : d1x - d0x;
    const float ay = below ? d2y - d1y : d1y - d0y;
    const float bx = below ? d1x - d0x : d2x - d1x;
    const float by = below ? d1y - d0y : d2y - d1y;
    // (I + J)·f = r, r the target less the corner's displaced position. The first triangle
    // holds the target itself; later ones may lie across the tile's edge.
    float rx = fx - d0x, ry = fy - d0y;
    if (!first) {
        rx = NearestImage(s - float(x0), float(W)) - d0x;
        ry = NearestImage(t - float(y0), float(H)) - d0y;
    }
    const float m00 = 1 + ax, m11 = 1 + by;
    const float det = m00 * m11 - bx * ay;
    float gx, gy;
    if (det > 0) {
        const float inv = 1 / det;
        gx = (m11 * rx - bx * ry) * inv;
        gy = (m00 * ry - ay * rx) * inv;
        const float e = kEdgeSlack;
        // Inside: 0 <= gx <= gy <= 1 below the diagonal, 0 <= gy <= gx <= 1 above it.
        const float lo = below ? gx : gy, hi = below ? gy : gx;
        if (lo >= -e && hi <= 1 + e && hi - lo >= -e) {
            // The answer, on this triangle's own weights.
            const float h = std::min(std::max(hi, 0.0f), 1.0f);
            const float l = std::min(std::max(lo, 0.0f), h);
            c.w0 = 1 - h;
            c.w1 = h - l;
            c.w2 = l;
            return true;
        }
        if (std::fabs(gx - fx) > kMaxNewtonStep || std::fabs(gy - fy) > kMaxNewtonStep) {
            gx = rx - (ax * fx + bx * fy);
            gy = ry - (ay * fx + by * fy);
        }
    } else {
        gx = rx - (ax * fx + bx * fy);
        gy = ry - (ay * fx + by * fy);
    }
#endif
    ps = WrapCells(float(x0) + gx, float(W));
    pt = WrapCells(float(y0) + gy, float(H));
    return false;
}

[[gnu::always_inline]] inline FFTWaterModel::Cell FFTWaterModel::InvertDisplacement(
    float s, float t) const {
    float ps = s, pt = t;
    Cell c;
    if (InversionStep(s, t, ps, pt, true, c)) return c;
    return ContinueInversion(s, t, ps, pt);
}

FFTWaterModel::Cell FFTWaterModel::ContinueInversion(float s, float t, float ps,
                                                     float pt) const {
    Cell c;
    for (int step = 1; step < kInversionSteps; ++step)
        if (InversionStep(s, t, ps, pt, false, c)) return c;
    // Out of steps (a fold): the triangle of the last position.
    return Locate(ps, pt, true);
}

inline FFTWaterModel::Cell FFTWaterModel::InvertDisplacementByCells(double x, double y,
                                                                    Cell c) const {
    const float* d = displacement.Get();
    const float fW = float(ny), fH = float(nx);
    double px = x, py = y, previous = HUGE_VAL;
    for (int step = 0; step < kInversionSteps; ++step) {
        const double qx = WrapNear(x, double(d[3 * c.i0]), tileX);
        const double qy = WrapNear(y, double(d[3 * c.i0 + 1]), tileY);
        c = Locate(fW * TileFraction(qx, tileX), fH * TileFraction(qy, tileY), false);
        const double move = std::max(PeriodicDistance(qx, px, tileX.value),
                                     PeriodicDistance(qy, py, tileY.value));
        if (Settled(move, previous, inversionTolerance)) break;
        previous = move;
        px = qx;
        py = qy;
    }
    return c;
}

void FFTWaterModel::InvertDisplacementEndToEnd(double x, double y, float& u, float& v,
                                               bool interpolate, float scale) const {
    double previous = HUGE_VAL;
    for (int step = 0; step < kInversionSteps; ++step) {
        const float pu = u, pv = v;
        AdjustTexCoordsForChoppiness(x, y, pu, pv, u, v, interpolate, scale);
        const double move = std::max(PeriodicDistance(u, pu, 1.0) * tileX.value,
                                     PeriodicDistance(v, pv, 1.0) * tileY.value);
        if (Settled(move, previous, inversionTolerance)) break;
        previous = move;
    }
}

float FFTWaterModel::GetHeight(const Vector3& P, const ProjectedGrid* g, Vector3& normal,
                               bool interpolate, const Camera* camera) const {
    if (!g || !environment || !sampleable) return 0;

    // Shore-breaking waves scale the swell down in shallow water and add their own height.
    float f = 1, b = 0;
    if (g->GetBreakingWaves() && environment->GetBreakingWaveMap() == 0) {
        const float d = GetDepth(P, g, camera);
        const float B = environment->GetBreakingWavesParameters().surgeDepth;
        if (B > 0) {
            f = std::min(std::max(std::min(d, B) / B, 0.0f), 1.0f);
            b = lastTime > 0 ? GetBreakingWaveHeight(P, g, d, float(lastTime), camera) : 0.0f;
        }
    }

    const CoordinateSystem cs =
        camera ? camera->GetCoordinateSystem() : environment->GetCoordinateSystem();
    // The local frame at the camera; flat worlds take the grid's fixed basis instead.
    const GeocentricFrame* geocentric = nullptr;
    double x, y;
    if (IsGeocentric(cs)) {
        const Vector3 up = camera ? camera->GetUpVector() : environment->GetUpVector();
        const double* axisValues = g->GetPolarAxis();
        const Vector3 axis(axisValues[0], axisValues[1], axisValues[2]);
        const double* cp = camera ? camera->GetCameraPosition() : environment->GetCameraPosition();
        const Vector3 position = cp ? Vector3(cp[0], cp[1], cp[2]) : Vector3();
        GeocentricFrame& frame = tLastFrame;
        if (!frame.valid || !SameBits(frame.up, up) || !SameBits(frame.axis, axis) ||
            frame.hasPosition != (cp != nullptr) || !SameBits(frame.position, position)) {
            frame.east = axis.Cross(up);
            if (frame.east.SquaredLength() < 1e-10) frame.east = Vector3(1, 0, 0).Cross(up);
            frame.east.Normalize();
            frame.north = up.Cross(frame.east);
            frame.north.Normalize();
            frame.offset = Vector3();
            if (cp) {
                frame.offset = Vector3(std::fmod(cp[0] + 50000, 100000),
                                       std::fmod(cp[1] + 50000, 100000),
                                       std::fmod(cp[2] + 50000, 100000));
            }
            frame.up = up;
            frame.axis = axis;
            frame.position = position;
            frame.hasPosition = cp != nullptr;
            frame.valid = true;
        }
        geocentric = &frame;  // its up has the bits of up
        const Vector3& O = frame.offset;
        x = frame.east.Dot(P) + frame.east.Dot(O);
        y = frame.north.Dot(P) + frame.north.Dot(O);
    } else {
        // A flat world's basis only permutes the axes: taken as such, x and y are the
        // product's but for the sign of a zero (and an infinite height, which the product
        // spreads to both as a NaN).
        x = P.x;
        y = g->DefaultBasisIsYUp() ? -P.z : P.y;
    }
    float u, v;
    if (!WrapQuery(x, y, u, v)) return 0;

    // The normal, up to its length: (-∂h/∂x, -∂h/∂y, 1) times any positive factor.
    Vector3 n(0, 0, 1);
    float height = 0;
    if (endToEnd) {
        // The surface drawn at (x, y) is the sample at p with p + D(p) = (x, y).
        float uA = u, vA = v;
        if (enableChoppiness) InvertDisplacementEndToEnd(x, y, uA, vA, interpolate, 1);
        float h = fft->GetHeight(uA, vA, interpolate);
        const float I = detailDisplacementIntensity;
        if (quality >= QUALITY_MEDIUM && I > 0) {
            float uB = 2 * u, vB = 2 * v;
            if (uB > 1) uB -= 1;
            if (vB > 1) vB -= 1;
            if (enableChoppiness) InvertDisplacementEndToEnd(2 * x, 2 * y, uB, vB, interpolate, I);
            h += I * fft->GetHeight(uB, vB, interpolate);
        }
        height = h * f + b;
        float fsx = 0, fsy = 0;
        fft->GetSlope(uA, vA, fsx, fsy, environment, interpolate);
        n = Vector3(-double(fsx) * f, -double(fsy) * f, 1);
    } else {
        const float cs = columnCount * u, ct = rowCount * v;
        const float* sf = slopeFoam.Get();
        Cell c;
        if (!enableChoppiness) {
            c = Locate(cs, ct, interpolate);
        } else if (interpolate) {
            c = InvertDisplacement(cs, ct);
        } else {
            c = InvertDisplacementByCells(x, y, Locate(cs, ct, false));
        }
        height = b + Sample(displacement.Get(), 3, 2, c) * f;
        // The normal of the same sample, as drawn: the slope fields at p, heights scaled by f.
#if defined(__SSE2__)
        // A cell's four slope-foam floats at once, summed in Sample's order (the same bits).
        const __m128 slopes = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(sf + 4 * c.i0), _mm_set1_ps(c.w0)),
                       _mm_mul_ps(_mm_loadu_ps(sf + 4 * c.i1), _mm_set1_ps(c.w1))),
            _mm_mul_ps(_mm_loadu_ps(sf + 4 * c.i2), _mm_set1_ps(c.w2)));
        const float nz = _mm_cvtss_f32(_mm_shuffle_ps(slopes, slopes, _MM_SHUFFLE(2, 2, 2, 2)));
        if (nz > 0) {
            const float sx = _mm_cvtss_f32(slopes);
            const float sy = _mm_cvtss_f32(_mm_shuffle_ps(slopes, slopes, _MM_SHUFFLE(1, 1, 1, 1)));
            n = Vector3(double(sx) * f, double(sy) * f, nz);
        }
#else
        const float nz = Sample(sf, 4, 2, c);
        if (nz > 0)
            n = Vector3(double(Sample(sf, 4, 0, c)) * f, double(Sample(sf, 4, 1, c)) * f, nz);
#endif
    }

    // Rotations keep the length: one normalisation, in the world frame.
    if (geocentric) n = geocentric->east * n.x + geocentric->north * n.y + geocentric->up * n.z;
    else if (g->DefaultBasisIsYUp()) n = Vector3(n.x, n.z, -n.y);
    n.Normalize();
    normal = n;
    return height;
}

HeightMapConfig* FFTWaterModel::FindHeightMap(const Camera* camera) const {
    auto it = heightMaps.find(camera);
    return it == heightMaps.end() ? nullptr : it->second;
}

float FFTWaterModel::GetHeightData(const Vector3& P, float d, const Camera* camera) const {
    // Every height query asks; without height maps the answer is at hand.
    if (!anyHeightMap.load(std::memory_order_acquire)) return -d;
    return LookUpHeightMap(P, d, camera);
}

float FFTWaterModel::LookUpHeightMap(const Vector3& P, float d, const Camera* camera) const {
    ScopedProcessLock lock(mutex);
    const HeightMapConfig* config = FindHeightMap(camera);
    if (config && config->data && environment && config->width > 0 && config->height > 0) {
        const Vector4 st = Vector4(P.x, P.y, P.z, 1.0) * config->matrix;
        if (st.x >= 0 && st.x < 1 && st.y >= 0 && st.y < 1) {
            const int col = std::min(int(std::floor(config->width * st.x)), config->width - 1);
            const int row = std::min(int(std::floor(config->height * st.y)), config->height - 1);
            float scale, offset;
            environment->GetHeightMapRange(scale, offset);
            return config->data[size_t(config->width) * size_t(row) + size_t(col)] * scale +
                   offset;
        }
    }
    return -d;
}

bool FFTWaterModel::HasHeightMap(const Camera* camera) const {
    if (anyHeightMap.load(std::memory_order_acquire)) {
        ScopedProcessLock lock(mutex);
        const HeightMapConfig* config = FindHeightMap(camera);
        if (config && config->data) return true;
    }
    return environment && environment->GetUserHeightCallback() != nullptr;
}

void FFTWaterModel::UpdateHeightMap(void*, const Camera* camera, int, const Matrix4& matrix) {
    if (!camera) return;
    ScopedProcessLock lock(mutex);
    HeightMapConfig* config = FindHeightMap(camera);
    if (!config) {
        config = new HeightMapConfig();
        heightMaps[camera] = config;
        anyHeightMap.store(true, std::memory_order_release);
        const_cast<Camera*>(camera)->AddDestroyListener(
            CameraDestroyListener(this, &FFTWaterModel::slot_CameraDeleted));
    }
    // Without a renderer there is no texture to read back; only the placement is kept.
    config->matrix = matrix;
}

void FFTWaterModel::DeleteHeightMapConfig(HeightMapConfig* config) const {
    if (!config) return;
    delete[] config->data;
    delete config;
}

void FFTWaterModel::slot_CameraDeleted(const Camera* camera) {
    ScopedProcessLock lock(mutex);
    auto it = heightMaps.find(camera);
    if (it == heightMaps.end()) return;
    DeleteHeightMapConfig(it->second);
    heightMaps.erase(it);
    anyHeightMap.store(!heightMaps.empty(), std::memory_order_release);
}

void FFTWaterModel::GetSprays(std::vector<Vector3>& out) {
    if (fft && fft->TransformsEndToEnd()) {
        out.reserve(nx * ny);
        fft->GetSprays(out);
        return;
    }
    out.clear();
    if (!sprayEnabled || !displacement || !slopeFoam) return;
    float threshold = 1.0f;
    Configuration::GetFloatValue("fft-spray-threshold", threshold);
    const float* d = displacement.Get();
    const float* sf = slopeFoam.Get();
    for (size_t i = 0; i < nx; ++i) {
        for (size_t j = 0; j < ny; ++j) {
            const size_t v = i * ny + j;
            if (sf[4 * v + 3] > threshold) {
                out.push_back(Vector3(double(j) / double(ny) * lx + d[3 * v],
                                      double(i) / double(nx) * ly + d[3 * v + 1], d[3 * v + 2]));
            }
        }
    }
}

float FFTWaterModel::GetBreakingWaveHeight(const Vector3& P, const ProjectedGrid* g,
                                           float depthHere, float time,
                                           const Camera* camera) const {
    if (!g || !environment || !HasHeightMap(camera)) return 0;
    // Over land there is no wave to break.
    if (!(depthHere > 0)) return 0;
    const Matrix3 basis = g->GetBasisMatrix(camera);
    const Vector3 p = P * basis;
    const BreakingWavesParameters& bw = environment->GetBreakingWavesParameters();
    const float A = bw.amplitude, lambdaB = bw.wavelength, Vl = bw.wavelengthVariance;
    const float B = bw.surgeDepth, Vs = bw.steepnessVariance, E0 = bw.kexp;
    const float omegaB = bw.phaseConstant;
    if (!(A > 0) || !(lambdaB > 1) || !(E0 > 0)) return 0;

    const double lambda = lambdaB + Vl * (depthHere - lambdaB / 2) / (lambdaB / 2);
    const double dmax = std::max(double(B), double(depthHere));
    const Vector3 w = GetBreakingWaveDirection(environment, camera) * basis;
    if (lambda <= 0) return 0;
    // Crests run along w, towards the shore.
    const double phase = 2.0 * kPiDouble * (w.x * p.x + w.y * p.y) / lambda - omegaB * double(time);
    const double s = (std::sin(phase) + 1) / 2;
    const double e = (1 + Vs) * (depthHere - E0 / 2) / (E0 / 2) + E0;
    const double surge = B > 0 ? 1 - (dmax - depthHere) / B : 1.0;
    const double result = A * std::pow(s, e) * surge;
    // Very shallow water gives a negative exponent and a crest of infinite height.
    return std::isfinite(result) ? float(result) : 0.0f;
}

Vector3 FFTWaterModel::GetBreakingWaveDirection(const Environment* env,
                                                const Camera* camera) const {
    if (!env) return Vector3();
    const BreakingWavesParameters& bw = env->GetBreakingWavesParameters();
    if (!bw.autoDirection) return bw.direction;

    Matrix4 M;
    if (!anyHeightMap.load(std::memory_order_acquire)) return Vector3();
    {
        ScopedProcessLock lock(mutex);
        const HeightMapConfig* config = FindHeightMap(camera);
        if (!config) return Vector3();
        M = config->matrix;
    }
    Matrix4 inverse;
    if (!M.Inverse(inverse)) inverse = Matrix4();
    auto toWorld = [&](double s, double t) {
        const Vector4 q = Vector4(s, t, 0, 1) * inverse;
        return q.w != 0 ? Vector3(q.x / q.w, q.y / q.w, q.z / q.w) : Vector3(q.x, q.y, q.z);
    };
    Vector3 P0 = toWorld(0, 0.99), P1 = toWorld(0.99, 0.99), P2 = toWorld(0, 0);
    const Vector3 Pc = toWorld(0.5, 0.5);

    const double Q = maxSlopeDistance;
    if ((P1 - P0).SquaredLength() > Q * Q || (P2 - P0).SquaredLength() > Q * Q) {
        Vector3 e1 = P1 - P0, e2 = P2 - P0;
        e1.Normalize();
        e2.Normalize();
        P0 = Pc - e1 * (Q / 2) - e2 * (Q / 2);
        P1 = P0 + e1 * Q;
        P2 = P0 + e2 * Q;
    }

    const Vector3 up = camera ? camera->GetUpVector() : env->GetUpVector();
    P0 -= up * GetDepth(P0, nullptr, camera);
    P1 -= up * GetDepth(P1, nullptr, camera);
    P2 -= up * GetDepth(P2, nullptr, camera);

    Vector3 a = P2 - P0, c = P1 - P0;
    a.Normalize();
    c.Normalize();
    Vector3 n = a.Cross(c);
    n.Normalize();
    if (up.Dot(n) < 0) n = -n;
    Vector3 result = up - n;
    result.Normalize();
    return result;
}

} // namespace Zelmar
