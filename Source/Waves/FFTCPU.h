#pragma once
// The always-available back end, on FFTW. By default it makes real fields from
// half spectra with single-precision complex-to-real transforms, in place in buffers it
// owns, so the water model evolves straight into them; "fft-cpu-precision" = "double"
// keeps full double-precision complex transforms of spectra the model hands over.

#include <atomic>
#include <memory>
#include <vector>

#include "Core/RawBuffer.h"
#include "FFT.h"

namespace Zelmar {

class WorkerPool;

class FFTCPU : public FFT {
public:
    /// Reads "fft-cpu-precision" (single or double).
    FFTCPU();
    ~FFTCPU() override;

    /// Reads "fft-cpu-planning" (estimate or measure) and "fft-cpu-threads", allocates
    /// the transform buffers and fetches the plans. A plan is made once per size, precision and mode for the whole process and
    /// shared by every CPU back end. Grids with a dimension of 1 use double precision.
    bool Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
               const Environment* env, bool flag, void* context) override;
    /// Double precision: unscaled sign +1 transforms of full rowCount × rowLength spectra
    /// centred on (rowCount/2, rowLength/2); keeps the real part, negated where row +
    /// column is odd. Single precision: the spectra are half spectra in transform order
    /// (see GetSpectrumBuffer); the real fields come out without any sign change. Spectra
    /// that are the back end's own buffers are transformed where they are, fields that are
    /// its own field buffers are left there; anything else is copied in or out. Paired
    /// (FieldsPaired), the caller's spectra are half spectra of every field, packed two at
    /// a time, or a pair's own full buffer, whose second entry is then not read. No
    /// allocation and no planning.
    bool InverseTransform2D(ComplexNumber** spectra, float** fields,
                            unsigned int count) override;
    bool ExploitsConjugate() override { return single; }
    const char* GetName() override { return "CPU-based FFTSS library"; }
    void GetSprays(std::vector<Vector3>&) override {}

    /// Single precision: half spectrum `index` (< count), rowCount rows of rowLength/2 + 1
    /// entries in transform order: row r holds the wave-number row r (r - rowCount from
    /// rowCount/2 on), column c the wave-number column c. Null in double precision.
    ComplexNumber* GetSpectrumBuffer(unsigned int index) override;
    float* GetFieldBuffer(unsigned int index) override;
    size_t GetFieldPitch() const override;
    /// Takes effect at the next Setup, in single precision, on grids of at most 64 × 64 cells.
    void PairFields(bool pair) override { wantPairs = pair; }
    bool FieldsPaired() const override { return paired; }
    unsigned int GetThreadCount() const override;
    void RunParallel(size_t count, size_t grain, WorkerBody body, void* context) override;
    /// Single precision only. On one thread the caller's passes run strip by strip
    /// beside the transforms; on several, whole transforms go to the threads and the
    /// `done` pass follows in the same loop, each strip once the rows it reads are final.
    bool TransformInStrips(unsigned int count, const StripPasses& passes) override;
    /// The column transforms (on several threads, every transform but the last pass)
    /// here; the rows and the caller's `done` pass in FinishStrips.
    bool PrepareStrips(unsigned int count, const StripPasses& passes) override;
    bool FinishStrips() override;
    /// Single precision, unpaired, on rows of a multiple of 32 points.
    bool DerivesAlongRows() const override;

    static bool IsCompatible() { return true; }

    /// Number of plans made (not found in the process-wide cache) so far; for tests.
    static unsigned int PlansCreated();

private:
    bool SetupDouble(size_t bytes);
    bool SetupSingle();
    // PrepareStrips, and with `withDone` on several threads the `done` pass as well.
    bool Transform(unsigned int count, const StripPasses& passes, bool withDone);
    void DoneStrip(size_t strip) const;
    // Strip `strip` of transform t, a column strip or a row strip; the caller's fill of
    // column strip `strip` of every transform.
    void ColumnStrip(size_t t, size_t strip) const;
    // Pair `pair`'s full spectrum, and its whole transform in place.
    unsigned char* Full(size_t pair) const;
    void PairTransform(size_t pair) const;
    // Two caller half spectra as one full spectrum (InverseTransform2D).
    void PackPair(const ComplexNumber* a, const ComplexNumber* b, ComplexNumber* full) const;
    // One field's row strip, its rows two by two as complex rows.
    void OwnRows(size_t t, size_t strip, unsigned worker) const;
    // Fields whose row transforms go together: two fields' rows as one complex row each
    // (the derived one's made from its source's while they are still column-transformed),
    // or one field alone (`second` is then ~0u).
    struct RowUnit {
        unsigned first, second;
    };
    void PairRows(const RowUnit& unit, size_t strip, unsigned worker) const;
    void UnitRows(const RowUnit& unit, size_t strip, unsigned worker) const;
    // A unit whole: its fields' column strips, then its row strips.
    void WholeUnit(const RowUnit& unit, unsigned worker) const;
    // The pending halves in units: the derived one with its source, the others two by two
    // in order, the last alone when they are odd in number.
    void MakeUnits();
    bool SkipsColumnStrip(size_t t, size_t strip) const;
    void ColumnsFilled(size_t strip) const;
    // One thread: every column strip of every transform, each filled first, then the row
    // strips, the caller's pass following them.
    void ColumnsInStrides();
    void RowsInStrides();
    // Pool loops: column fills; the transforms (the whole ones, the column strips of the
    // split ones, their row strips, maybe the caller's pass); the caller's pass alone.
    static void FillPieces(void* self, size_t begin, size_t end, unsigned worker);
    static void TransformPieces(void* self, size_t begin, size_t end, unsigned worker);
    static void DonePieces(void* self, size_t begin, size_t end, unsigned worker);
    static void AwaitPieces(const std::atomic<size_t>& done, size_t needed);
    // InverseTransform2D's passes: spectra copied in, fields copied out, where they are
    // not the back end's own.
    static void CopyColumnsIn(void* self, size_t first, size_t count);
    static void CopyRowsOut(void* self, size_t first, size_t last);

    bool wantSingle; // "fft-cpu-precision", read at construction
    bool single;
    bool wantPairs = false, paired = false;
    // Double precision: aligned views into the two buffers; fftw_complex is double[2].
    double (*input)[2] = nullptr;
    double (*output)[2] = nullptr;
    RawBuffer<unsigned char> inputBuffer;
    RawBuffer<unsigned char> outputBuffer;
    // Single precision: `transformCount` in-place half spectra, `halfBytes` apart, each
    // transformed in `columnStrips` strips of columns, then `rowStrips` strips of rows.
    // Paired: one half, then a full spectrum per pair, `fullBytes` apart.
    unsigned char* halves = nullptr;
    size_t halfBytes = 0, fullBytes = 0;
    size_t columnStrips = 0, rowStrips = 0;
    RawBuffer<unsigned char> halfBuffer;
    // Per thread: one row strip's complex rows (two fields' rows, or two rows of one
    // field, as one complex row each) on their way back into the halves.
    unsigned char* strips = nullptr;
    RawBuffer<unsigned char> stripBuffer;
    void* plan = nullptr;     // owned by the process-wide cache
    void* pairPlan = nullptr; // likewise; paired only
    std::unique_ptr<WorkerPool> pool;
    // The call in progress (from PrepareStrips to FinishStrips), for the pieces run on the
    // pool; null when none is.
    StripPasses stripPasses{};
    const StripPasses* passes = nullptr;
    // Halves and pairs to transform; pieces below wholeCount are whole transforms (pairs
    // when paired, else the units of `whole`), the units of `split` are shared: the column
    // passes of `splitHalves` one piece each (paired, strip by strip), then the units' row
    // strips.
    size_t pendingCount = 0, pendingPairs = 0, wholeCount = 0;
    std::vector<RowUnit> units;
    std::vector<unsigned> whole, split, splitHalves;
    bool deriving = false;
    // Within the transforms' loop: column pieces done, whole transforms done, and row
    // pieces done per row strip (one per split unit).
    mutable std::atomic<size_t> columnsDone{0}, wholeDone{0};
    std::unique_ptr<std::atomic<size_t>[]> rowsDone;
    ComplexNumber** pendingSpectra = nullptr;
    float** pendingFields = nullptr;
};

} // namespace Zelmar
