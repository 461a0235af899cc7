#pragma once
// Interchangeable inverse-FFT back ends of the FFT water model. CPU-side back ends turn
// spectra handed over by the model into real fields; end-to-end back ends evolve the
// time-zero spectrum, transform it, write the textures and answer height queries
// themselves.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "FFTPlugin.h"
#include "MemAlloc.h"
#include "Vector3.h"

// Direct3D texture types appear only in signatures kept for slot compatibility.
struct IDirect3DTexture9;
struct ID3D11Texture2D;

namespace Zelmar {

class Environment;

/// The extent of one wave tile in metres, from "fft-grid-size-x" and "fft-grid-size-y";
/// x and y keep their values (the defaults) when a key is missing or outside [0.01, 1e7]
/// (reported).
void ReadTileSize(float& x, float& y);

class FFT : public MemObject {
public:
    ~FFT() override = default;

    /// Prepares transforms of rowLength × rowCount points (both positive powers of two),
    /// `count` spectra per call. `flag` and `context` come from the water model. False
    /// (reported) when the back end cannot be used.
    virtual bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                       const Environment* env, bool flag, void* context) = 0;
    /// Transforms `count` spectra into `count` real fields (rowCount × rowLength floats,
    /// row-major). False when unsupported or failed.
    virtual bool InverseTransform2D(ComplexNumber** spectra, float** fields,
                                    unsigned int count);
    /// True when spectra hold only rowLength/2 + 1 columns (conjugate-symmetric input).
    virtual bool ExploitsConjugate() = 0;

    /// body(context, begin, end, worker): one piece [begin, end) of a loop, on worker
    /// `worker` < GetThreadCount().
    using WorkerBody = void (*)(void* context, size_t begin, size_t end, unsigned worker);
    /// Spectrum buffer `index` (< the count of Setup) owned by the back end, which the
    /// caller fills and InverseTransform2D transforms where it is; null (the default) when
    /// the caller hands over its own spectra. Its layout is the back end's own.
    virtual ComplexNumber* GetSpectrumBuffer(unsigned int index);
    /// Where InverseTransform2D leaves field `index` of the back end's own buffers, rows
    /// GetFieldPitch() floats apart; null by default.
    virtual float* GetFieldBuffer(unsigned int index);
    virtual size_t GetFieldPitch() const;
    /// Asks the next Setup to make fields two at a time where the back end can (see
    /// FieldsPaired); ignored by default.
    virtual void PairFields(bool pair);
    /// After Setup: whether fields 1 and 2, 3 and 4, ... come two at a time (asked for by
    /// PairFields, and an odd count of at least 3). Then GetSpectrumBuffer(2p + 1) is a full
    /// rowCount × rowLength spectrum in transform order (row r the wave-number row r mod
    /// rowCount, column c the wave-number column c mod rowLength), conjugate-symmetric
    /// spectra A and B of fields 2p + 1 and 2p + 2 as A + iB, so the real parts of its
    /// transform are field 2p + 1 and the imaginary parts field 2p + 2;
    /// GetSpectrumBuffer(2p + 2) is null. GetFieldBuffer(2p + 1) and GetFieldBuffer(2p + 2)
    /// point at the first real and the first imaginary part: values 2 and rows
    /// 2·rowLength floats apart. Field 0 keeps its own spectrum buffer. False by default.
    virtual bool FieldsPaired() const;
    /// The passes a caller folds into TransformInStrips. `fill(context, first, count)`, if
    /// given, writes columns [first, first + count) of every spectrum just before they are
    /// transformed; `done(context, first, last)` reads rows [first, last) of the fields,
    /// which are final by then, as are the `halo` rows on either side of them (the rows
    /// wrap around). Calls may come from several of the back end's threads at once, each
    /// on columns or rows of its own.
    /// With `derivedFactors` (where DerivesAlongRows), spectrum `derived` is not
    /// transformed down its columns but made from spectrum `source` after its column
    /// pass: column c < rowLength/2 of it is i·derivedFactors[c] times column c of
    /// `source` (a factor that depends on the column only commutes with the column
    /// transforms), so the caller writes only its column rowLength/2.
    struct StripPasses {
        void (*fill)(void* context, size_t first, size_t count);
        void (*done)(void* context, size_t first, size_t last);
        void* context;
        size_t halo;
        const float* derivedFactors = nullptr;
        unsigned int derived = 0, source = 0;
    };
    /// After Setup: whether TransformInStrips honours StripPasses::derivedFactors (false
    /// by default).
    virtual bool DerivesAlongRows() const;
    /// Transforms the first `count` spectrum buffers (GetSpectrumBuffer) where they are,
    /// with the caller's passes on each strip while it is in cache: every column is filled
    /// once and every row is done once before it returns. `fill` fills half spectra only:
    /// the full spectra of paired fields are written before the call. False (nothing
    /// called) when the back end has no buffers of its own, which is the default.
    virtual bool TransformInStrips(unsigned int count, const StripPasses& passes);
    /// TransformInStrips in two calls: PrepareStrips writes only the back end's own
    /// buffers (whatever of the work comes before the first `done`), FinishStrips does
    /// the rest. Nothing else may use the back end between them. False, as
    /// TransformInStrips, when the back end has no buffers of its own (the default);
    /// FinishStrips false when nothing was prepared.
    virtual bool PrepareStrips(unsigned int count, const StripPasses& passes);
    virtual bool FinishStrips();
    /// Threads the back end runs its loops on, the caller's included (1 by default).
    virtual unsigned int GetThreadCount() const;
    /// Runs body over [0, count) in pieces of `grain` on the back end's threads (by
    /// default all at once on the calling thread); returns when every piece is done.
    virtual void RunParallel(size_t count, size_t grain, WorkerBody body, void* context);
    virtual const char* GetName() = 0;
    virtual bool TransformEndToEnd(ComplexNumber* h0, float time, float timeStep,
                                   float choppiness, float depth, float loopingPeriod,
                                   bool spectrumChanged);
    virtual bool UploadTextures();
    virtual bool TransformsEndToEnd();
    /// Height at texture coordinates (u, v) in [0, 1) of one tile; end-to-end only.
    virtual float GetHeight(float u, float v, bool interpolate);
    virtual void GetChoppinessDisplacement(float u, float v, float& dx, float& dy,
                                           bool interpolate);
    virtual void GetSprays(std::vector<Vector3>& sprays) = 0;
    virtual void EnableSpray(bool enable);
    /// Slope by central differences of GetHeight, in height per world unit.
    virtual void GetSlope(float u, float v, float& sx, float& sy, const Environment* env,
                          bool interpolate);
    /// OpenGL texture names that receive end-to-end output.
    virtual bool SetOutputTextures(unsigned int displacement, unsigned int slopeFoam);
    virtual bool SetOutputTextures(IDirect3DTexture9* displacement, IDirect3DTexture9* slopeFoam);
    virtual bool SetOutputTextures(ID3D11Texture2D* displacement, ID3D11Texture2D* slopeFoam);
    virtual bool D3D9DeviceLost();
    virtual bool D3D9DeviceReset();

    /// A new back end, owned by the caller and not yet set up: the best available one,
    /// falling back to the CPU. `noGPU` skips the end-to-end back ends. Null only for a
    /// null environment or when nothing can be created.
    static FFT* Create(const Environment* env, bool noGPU);

protected:
    FFT() = default;

    /// What every Setup stores first: the dimensions, the count and the environment (when
    /// none is stored yet). Slope spans of an earlier grid are forgotten.
    void StoreSetup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                    const Environment* env);
    /// Reports and returns false unless both dimensions are positive powers of two whose
    /// double-precision complex buffers fit in memory. `who` names the caller.
    static bool CheckDimensions(unsigned int rowLength, unsigned int rowCount, const char* who);
    /// Fills the block handed to the end-to-end plug-ins from the settings and `env`;
    /// reports `invalidRenderer` and returns false for a renderer the block cannot express.
    /// The CUDA-only fields stay zero unless `cuda`.
    static bool FillPluginSettings(FFTPluginSettings& settings, const Environment& env,
                                   bool flag, void* context, bool cuda,
                                   const char* invalidRenderer);

    unsigned int firstDimension = 0;  // row length
    unsigned int secondDimension = 0; // row count
    unsigned int transformCount = 0;
    // Queries on several threads may make the first GetSlope together.
    std::atomic<bool> slopeCacheValid{false};
    std::mutex slopeCacheMutex;
    float inverseDimensions[2] = {0, 0};
    float slopeSpans[2] = {0, 0};
    const Environment* environment = nullptr; // stored by Create, or by Setup when unset

private:
    void FillSlopeCache(const Environment& env);
    static FFT* CreateBackEnd(const Environment& env, bool noGPU);

    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;
};

} // namespace Zelmar
