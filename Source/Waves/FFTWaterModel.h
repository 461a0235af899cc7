#pragma once
// The FFT sea: a frequency-domain wave spectrum built from the wind and swells, evolved in
// time and turned into tiling height, displacement and slope fields by an inverse FFT.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Core/ProcessMutex.h"
#include "Core/RawBuffer.h"
#include "Matrix4.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/FFT.h"
#include "Waves/WaterModel.h"

namespace Zelmar {

struct HeightMapGLConfig;

/// A camera's terrain height map, read back for CPU depth queries.
struct HeightMapConfig {
    float* data = nullptr;  // owned, array delete
    int width = 0;
    int height = 0;
    Matrix4 matrix;         // world position to height-map texture coordinates
    HeightMapGLConfig* gl = nullptr;
};

class FFTWaterModel : public WaterModel {
public:
    /// One wave vector of the update grid (GetWaveVector).
    struct WaveVector {
        float kxHat, kyHat;  // unit direction, 0 for the zero vector
        float kx, ky;        // the factors of the slope spectra
        float k;
        float omega;
    };

    /// The shape of one spectrum-table entry, computed once.
    struct H0Precalc {
        float k2;
        float omega;
        float omega5;
        float kxHat, kyHat;
        float invK4;      // 1 / k^4
        float negInvK2;   // -1 / k^2
        float thetaK;     // atan2(-kyHat, kxHat)
        float dkFactor;   // sqrt(g' / k) / (2k): frequency to wave-number density
        float period;     // 2 pi / omega
    };

    /// Per-rebuild spectrum constants.
    struct Constants {
        float sinH, cosH;
        float invL2;
        float l2;
        float windSpeed;
        float omegaP;
        float alpha;
        float meanDirection;
        float invSqrt2;
        float gamma;
        float g;
        float invTwoSqrtPi;
    };

    struct Swell {
        int row;
        int col;
        float amplitude;
        float phase;
    };

    /// Reads the settings and allocates the displacement and slope-foam buffers; the back
    /// end is created by Initialize.
    FFTWaterModel(const Environment* environment, WaterModelTypes type, OceanQuality quality);
    ~FFTWaterModel() override;

    using WaterModel::GetDepth;
    using WaterModel::Initialize;

    /// Creates and sets up the FFT back end (falling back to IPP, then the CPU) and every
    /// remaining array. Must succeed before any update or query.
    bool Initialize(const WaterModelInitializationParams& params, void* context) override;
    bool UpdateSimulation(double time, const Camera* camera) override;
    /// The evolution and the back end's transforms up to its first per-cell rows (they
    /// write the phasors and the back end's buffers only), when the spectrum is steady.
    void PrepareSimulation(double time, const Camera* camera) override;
    bool PrepShaders(double time, void* context) override;
    const char* GetFFTName() const override;
    FFT* GetFFT() const override;
    float GetHeight(const Vector3& position, const ProjectedGrid* grid, Vector3& normal,
                    bool interpolate, const Camera* camera) const override;
    void EnableSpray(bool enabled) override;
    Vector3 GetBreakingWaveDirection(const Environment* environment,
                                     const Camera* camera) const override;
    /// Copies (Nx+1)·(Ny+1) values over the time-zero spectrum from the next update on;
    /// false (nothing changed) for any other count.
    bool OverrideFFTInputArray(const ZelmComplex* values, unsigned int count) override;
    /// Drops a held override; the next update rebuilds the spectrum.
    void ClearFFTInputArray() override;

    /// Height-map read-back for CPU depth queries; the CPU model only keeps the record.
    virtual void UpdateHeightMap(void* context, const Camera* camera, int texture,
                                 const Matrix4& matrix);
    /// The swells or sea state changed: rebuild at the next update.
    virtual void NotifySwellsChanged();
    virtual void SetConfused(bool confused);
    /// World-space extent of one tile of the wave field.
    virtual void GetFftTextureSize(float& x, float& y) const;
    /// Extra height of shore-breaking waves at a position of the given depth, world units.
    virtual float GetBreakingWaveHeight(const Vector3& position, const ProjectedGrid* grid,
                                        float depth, float time, const Camera* camera) const;
    /// Adds one swell to the model's list (height and wavelength in world units, direction
    /// and phase in radians). Non-finite or unrepresentable swells (shorter than two cells,
    /// or so long that their wave vector rounds to zero) are dropped.
    virtual void AddSwell(float height, float wavelength, float direction, float phase);
    virtual void ClearSwells();
    /// Terrain elevation from the camera's height map, or -depth outside it.
    virtual float GetHeightData(const Vector3& position, float depth, const Camera* camera) const;
    virtual bool HasHeightMap(const Camera* camera) const;
    /// Drops the camera's height map; connected to the camera's destruction.
    virtual void slot_CameraDeleted(const Camera* camera);

    /// Water depth below the mean surface at a position, world units. Inline (below): every
    /// height query asks.
    float GetDepth(const Vector3& position, const ProjectedGrid* grid, const Camera* camera) const;
    /// Tile-local spray emission points of the last update.
    void GetSprays(std::vector<Vector3>& out);
    float SampleHeight(float fx, float fy, int x0, int x1, int y0, int y1, bool interpolate) const;
    void AdjustTexCoordsForChoppiness(double x, double y, float u, float v, float& outU,
                                      float& outV, bool interpolate, float scale) const;

    // Read access to the model's state, for the textures, the spray and diagnostics.
    size_t GetDimensionX() const { return nx; }
    size_t GetDimensionY() const { return ny; }
    size_t GetSpectrumWidth() const { return spectrumWidth; }
    /// Per cell: displacement x · choppiness, displacement y · choppiness, height.
    const float* GetDisplacementBuffer() const { return displacement.Get(); }
    /// Per cell: unit normal x, y, z (tile frame), foam term.
    const float* GetSlopeFoamBuffer() const { return slopeFoam.Get(); }
    /// (Nx+1)·(Ny+1) time-zero amplitudes, rows of Ny+1.
    const ComplexNumber* GetH0() const { return h0.Get(); }
    /// (Nx+1)·(Ny+1) pairs of standard normal samples.
    const float* GetRandomTable() const { return randomTable.Get(); }
    /// The wave vector of update-grid row `row` (< Nx), column `column` (< Ny), made from
    /// the per-row and per-column components as the evolution makes it; its frequency is
    /// the one of the last update (0 before the first). All zero outside the grid or
    /// before Initialize.
    WaveVector GetWaveVector(size_t row, size_t column) const;
    const std::vector<Swell>& GetSwellList() const { return swells; }
    WaterModelTypes GetModelType() const { return modelType; }
    WaterModelTypes GetActiveType() const { return activeType; }
    float GetNoiseAmplitudeTerm() const { return noiseAmplitudeTerm; }
    double GetLastTime() const { return lastTime; }
    bool IsChoppinessEnabled() const { return enableChoppiness; }
    bool IsExactNormalsEnabled() const { return exactNormals; }
    bool IsFrameDelayed() const { return textureUpdateFrameDelayed; }
    float GetLodBias() const { return lodBias; }
    float GetNoiseAmplitude() const { return noiseAmplitude; }
    float GetNoiseDistance() const { return noiseDistance; }
    float GetHeightMaxChop() const { return heightMaxChop; }

    /// exp(-x) for x >= 0 through the process-wide table (library exp outside it).
    static float ExpTable(float x);
    /// Gamma function, double precision.
    static double gamma_func(double x);
    /// The process-wide fast square-root switch of the spectrum build.
    static bool UseSqrtApproximation();
    /// e^{-i·omega[u]·t} for u < count into `phasor` (the phase rounded to float first):
    /// within a float rounding of the exact cosine and sine, and the same bits for an entry
    /// whatever the count and offset it is computed with. Any thread.
    static void Phasors(const float* omega, size_t count, float t, ComplexNumber* phasor);

protected:
    void ComputeKVector(int col, int row, float& kx, float& ky) const;
    float Omega(float k) const;
    void PrecalcH0();
    /// The spectrum-table entry of row i, column j (of Nx + 1 and Ny + 1).
    H0Precalc PrecalcEntry(size_t i, size_t j) const;
    void ComputeOmega();
    bool ComputeHeightFieldAndNormals(float windSpeed, float time, float fetch);
    void RebuildSpectrum(float windSpeed, float fetch);
    Constants BuildConstants(float windSpeed, float fetch) const;
    float FourierAmplitude(const H0Precalc& p, const Constants& c) const;
    float FourierAmplitudeTessendorf(const H0Precalc& p, const Constants& c) const;
    float FourierAmplitudePiersonMoskowitz(const H0Precalc& p, const Constants& c) const;
    float FourierAmplitudeJONSWAP(const H0Precalc& p, const Constants& c) const;
    void ApplySwells();
    void ComputeHT(int col, int row, float time, float kxHat, float kyHat, ComplexNumber& h,
                   ComplexNumber& dx, ComplexNumber& dy) const;
    void EvolvePhasors(float time);
    void EvolveSpectra(float time);
    template <bool chop, bool slopes>
    void EvolveRows(size_t first, size_t last, size_t columns);
    template <bool chop, bool slopes, bool paired = false>
    void EvolveRun(size_t row, size_t firstColumn, size_t count, size_t out, size_t fullRow = 0,
                   size_t mirrorRow = 0, const ComplexNumber* sums = nullptr);
    void BuildEvolutionSums();
    template <bool chop, bool slopes>
    void EvolveRowPair(size_t row, size_t mirrorRow);
    template <bool chop, bool slopes, bool paired>
    void EvolveTransformOrderRows(size_t first, size_t last);
    // The per-cell pass of the back end's own transforms (FFT::StripPasses::done).
    static void FillRowsPass(void* self, size_t first, size_t last);
    void EvolveNyquist(size_t rowA, size_t columnA, size_t rowB, size_t columnB, bool flipX,
                       bool flipY, size_t out);
    void FillBuffers();
    void FillRows(size_t first, size_t last);
    void DeleteHeightMapConfig(HeightMapConfig* config) const;
    HeightMapConfig* FindHeightMap(const Camera* camera) const;
    /// GetHeightData's answer once a camera has a height map: under the height-map lock.
    [[gnu::noinline]] float LookUpHeightMap(const Vector3& position, float depth,
                                            const Camera* camera) const;
    float WrapToTile(double x, float length) const;
    // A query's tile coordinates x and y wrapped into the tile in place, with their fractions
    // of it (u, v in [0, 1)); false, touching nothing, when either is not finite.
    bool WrapQuery(double& x, double& y, float& u, float& v) const;

    // A sampling position: the three corners of its triangle (buffer cell indices) and their
    // weights. Each cell is split along its diagonal from (x0, y0) to (x1, y1); the middle
    // corner is (x0, y1) below the diagonal and (x1, y0) above it. Without interpolation the
    // cell alone, weight 1.
    struct Cell {
        size_t i0, i1, i2;  // (x0, y0), the middle corner, (x1, y1)
        float w0, w1, w2;
    };
    /// The sampling position at (s, t) in cell units, s in [0, ny), t in [0, nx).
    Cell Locate(float s, float t, bool interpolate) const;
    /// One component of a per-cell buffer at a sampling position.
    float Sample(const float* buffer, size_t stride, size_t component, const Cell& c) const;
    /// The grid position p whose displaced position p + D(p) is (s, t), cell units: exact for
    /// the triangle-interpolated surface wherever it does not fold.
    Cell InvertDisplacement(float s, float t) const;
    /// One step of it from the position (ps, pt): true with the answer in c, or false with
    /// the position to try next. Only the first step starts in the target's own triangle.
    bool InversionStep(float s, float t, float& ps, float& pt, bool first, Cell& c) const;
    /// The steps after a first one that did not land.
    Cell ContinueInversion(float s, float t, float ps, float pt) const;
    /// The same for the surface of whole cells (no interpolation), by fixed-point steps
    /// p <- (x, y) - D(p) from the cell c of (x, y), tile coordinates.
    Cell InvertDisplacementByCells(double x, double y, Cell c) const;
    /// The same through the end-to-end back end's displacement, in texture coordinates.
    void InvertDisplacementEndToEnd(double x, double y, float& u, float& v, bool interpolate,
                                    float scale) const;
    // The fixed-point steps stop once the position is within the tolerance (5 mm in world
    // units) by the estimate from the last two; any inversion takes at most this many steps:
    // one or two triangles for a sea that does not fold, more only for steep, very choppy
    // seas.
    static const int kInversionSteps = 8;
    double inversionTolerance = 0.005;
    void SetSamplingConstants();

    // x / d for a divisor fixed at construction. For a power of two the reciprocal is exact
    // and the product is the quotient bit for bit, without the division.
    struct Divisor {
        double value = 1, inverse = 1;
        bool exact = true;
        void Set(double d);
        double Divide(double x) const { return exact ? x * inverse : x / value; }
    };

    // Settings.
    bool textureUpdateFrameDelayed = false;
    float lodBias = 0.8f;
    size_t nx = 128, ny = 128;
    float lx = 1024.0f, ly = 1024.0f;
    // Sampling constants of the height queries, fixed with the four above.
    Divisor tileX, tileY;            // lx, ly
    // The two as (x, y) pairs, for wrapping both coordinates of a query at once.
    alignas(16) double tileLengths[2] = {1, 1};
    alignas(16) double tileInverses[2] = {1, 1};
    bool tilesExact = true;  // both inverses exact
    Divisor slopeSpanX, slopeSpanY;  // 2·lx/ny, 2·ly/nx: the central-difference spans
    // ny/lx, nx/ly: displacements in cell units (x, y; two zero lanes for SSE loads).
    alignas(16) float cellsPerUnit[4] = {1, 1, 0, 0};
    int columns = 1, rows = 1;                   // ny, nx
    float columnCount = 1, rowCount = 1;         // the same as floats
    bool sampleable = false;  // a tile and a grid of cells, and their buffers
    float precisionLimit = 1e-9f;
    float noiseAmplitude = 0.05f;
    float phillipsConstant = 0.008f;
    float phillipsConstantPM = 8.1e-6f;
    float phillipsConstantJONSWAP = 7.6e-5f;
    float reflectionFilter = 0.4f;
    bool enableChoppiness = true;
    bool exactNormals = true;
    float noiseDistance = 500.0f;
    float heightMaxChop = 1.0f;
    float swellHeightMultiplier = 1.0f;
    bool doFoam = true;
    double maxSlopeDistance = 1000.0;
    float gravitySetting = 9.81f;  // m/s², undivided
    float gravity = 9.81f;         // world units
    float swellPhaseOffset = 0.0f;
    float detailDisplacementIntensity = 0.0f;

    WaterModelTypes modelType;
    WaterModelTypes activeType;
    OceanQuality quality;

    FFT* fft = nullptr;  // owned
    bool endToEnd = false;  // fft->TransformsEndToEnd(), asked once: queries need it each time
    size_t spectrumRows = 0;
    size_t spectrumWidth = 0;
    unsigned int transformCount = 0;

    RawBuffer<ComplexNumber> h0;
    // In transform order, the sums and differences of each run's two table entries as the
    // evolution combines them, four entries' worth of each in turn: one forward stream
    // instead of two rows, one of them backwards. Made from h0 whenever it changes.
    RawBuffer<ComplexNumber> evolutionSums;
    RawBuffer<float> randomTable;
    // Of each spectrum-table entry only what is dear to compute is kept; PrecalcEntry
    // derives the rest the same way each time.
    struct PrecalcKept {
        float omega;     // at the depth and looping period of Initialize
        float thetaK;
        float dkFactor;
    };
    RawBuffer<PrecalcKept> precalc;
    // The wave vectors' components: x of each table column, y of each table row. Nothing
    // per cell: |k|, k̂ and the frequency are made from these wherever they are needed.
    RawBuffer<float> columnK, rowK;
    enum { HEIGHT = 0, SLOPE_X, SLOPE_Y, DISP_X, DISP_Y, FIELD_COUNT };
    RawBuffer<ComplexNumber> spectra[FIELD_COUNT];
    RawBuffer<float> fields[FIELD_COUNT];
    // Where each spectrum is evolved to and where its field comes out, rows fieldPitch
    // floats apart: the buffers above, or the back end's own when it offers them. Its own
    // take half spectra in transform order (wave-number row r at row r mod Nx, column c at
    // column c): the evolution fills them in place and nothing is copied.
    ComplexNumber* spectrumOut[FIELD_COUNT] = {};
    float* fieldOut[FIELD_COUNT] = {};
    size_t fieldPitch = 0;
    bool transformOrder = false;
    // PrepareSimulation's work, for the time it was done at, waiting for the update.
    bool stripsPrepared = false;
    // The back end makes the x slope's half spectrum from the height's (FFT::StripPasses).
    bool deriveSlopeX = false;
    float preparedTime = 0;
    FFT::StripPasses FillPasses();
    // The back end's own buffers with the slopes and the displacements two at a time
    // (FFT::FieldsPaired): full spectra x + iy in pairOut (slopes, displacements), fields
    // interleaved (x, y) per cell, rows 2·Ny floats apart; spectrumOut holds the height's
    // only.
    bool pairedFields = false;
    ComplexNumber* pairOut[2] = {};
    /// Floats between a field's neighbouring values, and between its rows.
    size_t FieldStride(int field) const { return pairedFields && field != HEIGHT ? 2 : 1; }
    size_t FieldPitch(int field) const { return pairedFields && field != HEIGHT ? 2 * ny : fieldPitch; }
    RawBuffer<float> displacement;
    RawBuffer<float> slopeFoam;

    // Cells share a frequency wherever |k| is equal, so each frame evaluates e^{iwt} once
    // per distinct frequency: the distinct values, each cell's index into them, and the
    // per-frame phasors. Refreshed with the frequencies (ComputeOmega); the sort keys are
    // scratch. A cell's frequency is distinctOmega[omegaIndex[cell]].
    RawBuffer<float> distinctOmega;
    RawBuffer<uint32_t> omegaIndex;
    // The sort keys of the indexing share the phasors' room: the phasors are made afresh
    // after every indexing.
    RawBuffer<ComplexNumber> phasors;
    size_t distinctOmegaCount = 0;

    std::vector<Swell> swells;

    RawBuffer<ComplexNumber> overrideArray;
    bool inputChanged = false;

    bool spectrumDirty = true;
    bool spectrumChanged = false;
    bool confused = false;
    float previousTime = 0.0f;
    float lastWindSpeed = -1.0f, lastHeading = -1.0f, lastFetch = -1.0f;
    float lastDepth = -1.0f, lastSlope = -1.0f, lastLoopingPeriod = -1.0f;

    int idleCounter = 0;
    double lastTime = 0.0;
    float noiseAmplitudeTerm = 0.0f;

    mutable ProcessMutex mutex;
    std::map<const Camera*, HeightMapConfig*> heightMaps;
    // Whether heightMaps holds any entry, kept under the mutex: queries look here first
    // and take the mutex only when there is a map to read.
    std::atomic<bool> anyHeightMap{false};
};

inline float FFTWaterModel::GetDepth(const Vector3& P, const ProjectedGrid* g,
                                     const Camera* camera) const {
    float d = 1000;
    if (g) {
        // The grid's depth (ProjectedGrid::GetDepth), without the floor normal it also makes.
        const WaterModel* model = g->GetWaterModel();
        d = model ? model->GetDepthValue() : 0.0f;
    }
    if (!environment) return d;
    const UserHeightCallback callback = environment->GetUserHeightCallback();
    const float e = callback ? callback(P) : GetHeightData(P, d, camera);
    return float(environment->GetSeaLevel() - e);
}

} // namespace Zelmar
