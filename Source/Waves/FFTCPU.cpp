#include "FFTCPU.h"

#include <fftw3.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "Core/Configuration.h"
#include "Core/WorkerPool.h"
#include "Utils.h"

namespace Zelmar {

namespace {

// Every buffer handed to a shared plan has this alignment, so fftw_execute_dft may run
// any cached plan on any back end's buffers.
constexpr size_t kBufferAlignment = 64;

bool AllocateAligned(RawBuffer<unsigned char>& buffer, size_t bytes, unsigned char*& view) {
    view = nullptr;
    if (bytes > static_cast<size_t>(-1) - kBufferAlignment) return false;
    if (!buffer.Allocate(bytes + kBufferAlignment)) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(buffer.Get());
    p = (p + kBufferAlignment - 1) & ~static_cast<uintptr_t>(kBufferAlignment - 1);
    view = reinterpret_cast<unsigned char*>(p);
    return true;
}

// One in-place half spectrum: rowCount rows of rowLength/2 + 1 complex floats, which is
// also the room of the real field (rows padded to 2·(rowLength/2 + 1) floats). Rounded up
// so that every one of a back end's halves keeps the buffer's alignment.
size_t HalfBytes(unsigned int rowLength, unsigned int rowCount) {
    const size_t bytes = size_t(rowCount) * (rowLength / 2 + 1) * sizeof(fftwf_complex);
    return (bytes + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
}

// The single-precision 2-D complex-to-real transform in two passes, so that each transform
// divides among threads: complex transforms down strips of kStripColumns columns of the
// half spectrum, then strips of kStripRows rows, two real rows (of two fields, or of one)
// as one complex row each. The last strip of either kind holds what is left over. Strips
// start a multiple of 64 bytes into a half (eight complex floats; eight rows of any
// width), on the buffers' alignment.
constexpr size_t kStripColumns = 16;
constexpr size_t kStripRows = 8;
static_assert(kStripColumns % 8 == 0 && kStripRows % 8 == 0, "strips keep the alignment");

// Pairs of fields are transformed together only on grids up to this size: there a pair's
// in-place complex transform measured as fast as half spectra with their rows in pairs;
// at 128² it measured slower on one thread, at 256² it made four threads slower (the two
// pairs' transforms, the longest pieces, cannot be shared), at 512² one thread as well
// (the whole transform no longer stays in a core's cache).
constexpr size_t kMaxPairedCells = 64 * 64;

struct HalfPlans {
    fftwf_plan columns = nullptr, lastColumns = nullptr;
    // Two fields' rows as one complex row each, in place in a worker's scratch; a field
    // alone, two of its own rows as one (half as many complex rows).
    fftwf_plan pairRows = nullptr, lastPairRows = nullptr;
    fftwf_plan ownRows = nullptr, lastOwnRows = nullptr;
};

size_t Strips(size_t n, size_t strip) { return (n + strip - 1) / strip; }

// One full rowCount × rowLength complex spectrum of a pair of fields, rounded up like a half.
size_t FullBytes(unsigned int rowLength, unsigned int rowCount) {
    const size_t bytes = size_t(rowCount) * rowLength * sizeof(fftwf_complex);
    return (bytes + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
}

// The plans of a size: double-precision full transforms, the strip plans of single-precision
// half spectra, or the single-precision complex transform of a pair of fields.
enum class PlanKind { DOUBLE, HALF, PAIR };

// A worker's scratch: one row strip of two fields as complex rows of rowLength entries,
// a whole number of alignment units.
size_t ScratchBytes(unsigned int rowLength) {
    const size_t bytes = kStripRows * size_t(rowLength) * sizeof(fftwf_complex);
    return (bytes + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
}

// A row unit with one field.
constexpr unsigned kAlone = ~0u;

// FFTW's planner is not thread-safe, and measuring takes a good fraction of a second, so
// plans are made once per (size, precision, mode) under one lock and kept until the
// process ends.
class PlanCache {
public:
    ~PlanCache() {
        for (auto& entry : plans) {
            switch (std::get<3>(entry.first)) {
            case PlanKind::HALF: {
                const HalfPlans& h = *static_cast<const HalfPlans*>(entry.second);
                for (fftwf_plan p : {h.columns, h.lastColumns, h.pairRows, h.lastPairRows,
                                     h.ownRows, h.lastOwnRows})
                    if (p) fftwf_destroy_plan(p);
                delete &h;
                break;
            }
            case PlanKind::PAIR: fftwf_destroy_plan(static_cast<fftwf_plan>(entry.second)); break;
            case PlanKind::DOUBLE: fftw_destroy_plan(static_cast<fftw_plan>(entry.second)); break;
            }
        }
    }

    /// DOUBLE: an fftw_plan. HALF: a HalfPlans. PAIR: an in-place fftwf_plan.
    void* Get(unsigned int rowLength, unsigned int rowCount, unsigned flags, PlanKind kind) {
        std::lock_guard<std::mutex> lock(mutex);
        // A measured plan is at least as good as an estimated one.
        auto measured = plans.find(Key(rowLength, rowCount, FFTW_MEASURE, kind));
        if (measured != plans.end()) return measured->second;
        auto found = plans.find(Key(rowLength, rowCount, flags, kind));
        if (found != plans.end()) return found->second;

        void* plan = nullptr;
        switch (kind) {
        case PlanKind::DOUBLE: plan = MakeDouble(rowLength, rowCount, flags); break;
        case PlanKind::HALF: plan = MakeSingle(rowLength, rowCount, flags); break;
        case PlanKind::PAIR: plan = MakePair(rowLength, rowCount, flags); break;
        }
        if (!plan) return nullptr;
        plans[Key(rowLength, rowCount, flags, kind)] = plan;
        ++created;
        return plan;
    }

    unsigned int Created() {
        std::lock_guard<std::mutex> lock(mutex);
        return created;
    }

private:
    using PlanKey = std::tuple<unsigned int, unsigned int, unsigned, PlanKind>;
    static PlanKey Key(unsigned int x, unsigned int y, unsigned flags, PlanKind kind) {
        return PlanKey(x, y, flags, kind);
    }

    // Measuring scribbles over its arrays, so plans are made on scratch buffers of the
    // same alignment (and, for the in-place transforms, the same layout) as the back ends'.
    static void* MakeDouble(unsigned int rowLength, unsigned int rowCount, unsigned flags) {
        const size_t bytes = size_t(rowLength) * rowCount * sizeof(fftw_complex);
        RawBuffer<unsigned char> inScratch, outScratch;
        unsigned char* in = nullptr;
        unsigned char* out = nullptr;
        if (!AllocateAligned(inScratch, bytes, in) || !AllocateAligned(outScratch, bytes, out))
            return nullptr;
        // Row-major rowCount × rowLength: the row length is FFTW's last (fastest) axis.
        return fftw_plan_dft_2d(int(rowCount), int(rowLength),
                                reinterpret_cast<fftw_complex*>(in),
                                reinterpret_cast<fftw_complex*>(out), FFTW_BACKWARD, flags);
    }

    // The whole 2-D complex transform of a pair, in place: FFTW's own 2-D plan measured
    // faster than two half-spectrum transforms, and faster than any split into strips.
    static void* MakePair(unsigned int rowLength, unsigned int rowCount, unsigned flags) {
        RawBuffer<unsigned char> scratch;
        unsigned char* bytes = nullptr;
        if (!AllocateAligned(scratch, FullBytes(rowLength, rowCount), bytes)) return nullptr;
        fftwf_complex* full = reinterpret_cast<fftwf_complex*>(bytes);
        return fftwf_plan_dft_2d(int(rowCount), int(rowLength), full, full, FFTW_BACKWARD, flags);
    }

    // Each strip plan is made at the offset it runs at; strips start a whole number of
    // alignment units into a half, so the plans fit every back end's halves.
    static void* MakeSingle(unsigned int rowLength, unsigned int rowCount, unsigned flags) {
        RawBuffer<unsigned char> scratch;
        unsigned char* bytes = nullptr;
        if (!AllocateAligned(scratch, HalfBytes(rowLength, rowCount), bytes)) return nullptr;
        fftwf_complex* half = reinterpret_cast<fftwf_complex*>(bytes);
        const int width = int(rowLength / 2 + 1), ny = int(rowCount), nx = int(rowLength);
        const int fullColumns = width - width % int(kStripColumns);
        const int fullRows = ny - ny % int(kStripRows);
        auto columns = [&](int first, int many) -> fftwf_plan {
            if (many == 0) return nullptr;
            return fftwf_plan_many_dft(1, &ny, many, half + first, nullptr, width, 1,
                                       half + first, nullptr, width, 1, FFTW_BACKWARD, flags);
        };
        RawBuffer<unsigned char> stripScratch;
        unsigned char* stripBytes = nullptr;
        if (!AllocateAligned(stripScratch, ScratchBytes(rowLength), stripBytes)) return nullptr;
        fftwf_complex* pairs = reinterpret_cast<fftwf_complex*>(stripBytes);
        auto pairRows = [&](int many) -> fftwf_plan {
            if (many == 0) return nullptr;
            return fftwf_plan_many_dft(1, &nx, many, pairs, nullptr, 1, nx, pairs, nullptr, 1, nx,
                                       FFTW_BACKWARD, flags);
        };
        std::unique_ptr<HalfPlans> plans(new HalfPlans);
        plans->columns = columns(0, fullColumns ? int(kStripColumns) : 0);
        plans->lastColumns = columns(fullColumns, width - fullColumns);
        // Row counts are powers of two, so a strip's rows are even in number.
        plans->pairRows = pairRows(fullRows ? int(kStripRows) : 0);
        plans->lastPairRows = pairRows(ny - fullRows);
        plans->ownRows = pairRows(fullRows ? int(kStripRows / 2) : 0);
        plans->lastOwnRows = pairRows((ny - fullRows) / 2);
        const bool complete = (plans->columns || !fullColumns) &&
                              (plans->lastColumns || width == fullColumns) &&
                              (plans->pairRows || !fullRows) && (plans->lastPairRows || ny == fullRows) &&
                              (plans->ownRows || !fullRows) && (plans->lastOwnRows || ny == fullRows);
        if (!complete) {
            for (fftwf_plan p : {plans->columns, plans->lastColumns, plans->pairRows,
                                 plans->lastPairRows, plans->ownRows, plans->lastOwnRows})
                if (p) fftwf_destroy_plan(p);
            return nullptr;
        }
        return plans.release();
    }

    std::mutex mutex;
    std::map<PlanKey, void*> plans;
    unsigned int created = 0;
};

PlanCache& Plans() {
    static PlanCache cache;
    return cache;
}

unsigned ReadPlanningFlags() {
    const char* mode = "measure";
    Configuration::GetStringValue("fft-cpu-planning", mode);
    if (mode && strcmp(mode, "estimate") == 0) return FFTW_ESTIMATE;
    if (mode && strcmp(mode, "measure") == 0) return FFTW_MEASURE;
    char msg[256];
    snprintf(msg, sizeof msg, "Unknown fft-cpu-planning value \"%.100s\"; using measure.",
             mode ? mode : "");
    Utils::DebugMsg(msg);
    return FFTW_MEASURE;
}

// The two passes around each transform are plain memory traffic; done two or four
// values at a time they cost a fraction of the transform.

// ComplexNumber (two floats) into fftw_complex (two doubles); `dst` is 16-byte aligned.
void Widen(const float* src, double* dst, size_t count) {
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(src + i);
        _mm_store_pd(dst + i, _mm_cvtps_pd(v));
        _mm_store_pd(dst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
#endif
    for (; i < count; ++i) dst[i] = src[i];
}

// Real parts of one output row, negated at odd columns (and all flipped for odd rows).
void StoreRealRow(const double (*row)[2], float* out, size_t length, bool oddRow) {
    const double s = oddRow ? -1.0 : 1.0;
    size_t c = 0;
#ifdef __SSE2__
    const __m128d sign = _mm_set_pd(-s, s);
    for (; c + 4 <= length; c += 4) {
        const __m128d a = _mm_unpacklo_pd(_mm_load_pd(row[c]), _mm_load_pd(row[c + 1]));
        const __m128d b = _mm_unpacklo_pd(_mm_load_pd(row[c + 2]), _mm_load_pd(row[c + 3]));
        const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(a, sign));
        const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(b, sign));
        _mm_storeu_ps(out + c, _mm_movelh_ps(lo, hi));
    }
#endif
    for (; c < length; ++c) out[c] = float(((c & 1) ? -s : s) * row[c][0]);
}

// "fft-cpu-precision": single unless "double" is asked for.
bool ReadSinglePrecision() {
    const char* precision = "single";
    Configuration::GetStringValue("fft-cpu-precision", precision);
    if (precision && strcmp(precision, "double") == 0) return false;
    if (precision && strcmp(precision, "single") == 0) return true;
    char msg[256];
    snprintf(msg, sizeof msg, "Unknown fft-cpu-precision value \"%.100s\"; using single.",
             precision ? precision : "");
    Utils::DebugMsg(msg);
    return true;
}

// "fft-cpu-threads": the threads the back end's loops run on, the caller's included.
unsigned ReadThreadCount() {
    constexpr int kMaxThreads = 64;
    int threads = 1;
    Configuration::GetIntValue("fft-cpu-threads", threads);
    if (threads >= 1 && threads <= kMaxThreads) return unsigned(threads);
    char msg[256];
    snprintf(msg, sizeof msg, "fft-cpu-threads %d is outside 1 to %d; using %d.", threads,
             kMaxThreads, threads < 1 ? 1 : kMaxThreads);
    Utils::DebugMsg(msg);
    return threads < 1 ? 1u : unsigned(kMaxThreads);
}

// Two real rows' spectra x and y (half rows of n/2 + 1 entries, n even) as the full row
// of x + iy: above the middle by Hermitian symmetry, conj x(c) + i·conj y(c) at n - c. A
// half-spectrum transform reads only the real parts of the entries that are their own
// mirror (0 and n/2), so they go in as Re x + i·Re y.
void ExpandPair(const ComplexNumber* x, const ComplexNumber* y, ComplexNumber* z, size_t n) {
    const size_t middle = n / 2;
    z[0] = ComplexNumber{x[0].re, y[0].re};
    z[middle] = ComplexNumber{x[middle].re, y[middle].re};
    size_t c = 1;
#ifdef __SSE2__
    // With t = iy, z(c) = x + t and z(n - c) = conj(x - t); two columns at a time, the
    // mirrored pair stored the other way round.
    const __m128 negateRe = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 negateIm = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    for (; c + 2 <= middle; c += 2) {
        const __m128 a = _mm_loadu_ps(&x[c].re), b = _mm_loadu_ps(&y[c].re);
        const __m128 t = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), negateRe);
        const __m128 back = _mm_xor_ps(_mm_sub_ps(a, t), negateIm);
        _mm_storeu_ps(&z[c].re, _mm_add_ps(a, t));
        _mm_storeu_ps(&z[n - c - 1].re, _mm_shuffle_ps(back, back, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif
    for (; c < middle; ++c) {
        z[c] = ComplexNumber{x[c].re - y[c].im, x[c].im + y[c].re};
        z[n - c] = ComplexNumber{x[c].re + y[c].im, y[c].re - x[c].im};
    }
}

// As ExpandPair with y(c) = i·f(c)·x(c) below the middle, which makes x + iy = (1 - f)·x
// and its mirror (1 + f)·conj x; only y's middle entry is read from y.
void ExpandDerived(const ComplexNumber* x, const ComplexNumber* y, const float* f,
                   ComplexNumber* z, size_t n) {
    const size_t middle = n / 2;
    z[0] = ComplexNumber{x[0].re, -f[0] * x[0].im};
    z[middle] = ComplexNumber{x[middle].re, y[middle].re};
    size_t c = 1;
#ifdef __SSE2__
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 negateIm = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    for (; c + 2 <= middle; c += 2) {
        const __m128 a = _mm_loadu_ps(&x[c].re);
        const __m128 ff = _mm_set_ps(f[c + 1], f[c + 1], f[c], f[c]);
        const __m128 back = _mm_mul_ps(_mm_add_ps(one, ff), _mm_xor_ps(a, negateIm));
        _mm_storeu_ps(&z[c].re, _mm_mul_ps(_mm_sub_ps(one, ff), a));
        _mm_storeu_ps(&z[n - c - 1].re, _mm_shuffle_ps(back, back, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif
    for (; c < middle; ++c) {
        const float down = 1.0f - f[c], up = 1.0f + f[c];
        z[c] = ComplexNumber{down * x[c].re, down * x[c].im};
        z[n - c] = ComplexNumber{up * x[c].re, -up * x[c].im};
    }
}

// A transformed complex row of n entries into the real rows of its two fields.
void SplitPair(const ComplexNumber* z, float* a, float* b, size_t n) {
    size_t c = 0;
#ifdef __SSE2__
    for (; c + 4 <= n; c += 4) {
        const __m128 lo = _mm_loadu_ps(&z[c].re), hi = _mm_loadu_ps(&z[c + 2].re);
        _mm_storeu_ps(a + c, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(b + c, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; c < n; ++c) {
        a[c] = z[c].re;
        b[c] = z[c].im;
    }
}

} // namespace

unsigned int FFTCPU::PlansCreated() { return Plans().Created(); }

FFTCPU::FFTCPU() : wantSingle(ReadSinglePrecision()), single(wantSingle) {}

FFTCPU::~FFTCPU() {
    // The plan stays in the process-wide cache for the next back end of this size.
    plan = nullptr;
}

bool FFTCPU::Setup(unsigned int rowLength, unsigned int rowCount, unsigned int count,
                   const Environment* env, bool, void*) {
    StoreSetup(rowLength, rowCount, count, env);
    plan = pairPlan = nullptr;
    input = output = nullptr;
    inputBuffer.Reset();
    outputBuffer.Reset();
    halves = nullptr;
    halfBytes = 0;
    columnStrips = rowStrips = 0;
    halfBuffer.Reset();
    strips = nullptr;
    stripBuffer.Reset();

    if (!CheckDimensions(rowLength, rowCount, "FFTCPU::Setup")) return false;

    // A dimension of 1 has no half to drop.
    single = wantSingle && rowLength >= 2 && rowCount >= 2;
    paired = single && wantPairs && count >= 3 && count % 2 == 1 &&
             size_t(rowLength) * rowCount <= kMaxPairedCells;
    const unsigned threads = ReadThreadCount();
    if (!pool || pool->Threads() != threads) {
        pool.reset();
        if (threads > 1) pool.reset(new WorkerPool(threads));
    }

    // The pool's lists of transforms, made here so that no frame allocates.
    units.clear();
    whole.clear();
    split.clear();
    splitHalves.clear();
    units.reserve(count);
    whole.reserve(count);
    split.reserve(count);
    splitHalves.reserve(count);

    const unsigned flags = ReadPlanningFlags();
    if (single ? !SetupSingle() : !SetupDouble(size_t(rowLength) * rowCount * sizeof(fftw_complex)))
        return false;
    plan = Plans().Get(rowLength, rowCount, flags, single ? PlanKind::HALF : PlanKind::DOUBLE);
    if (plan && paired) {
        pairPlan = Plans().Get(rowLength, rowCount, flags, PlanKind::PAIR);
        if (!pairPlan) plan = nullptr;
    }
    if (!plan) {
        Utils::DebugMsg("Unable to create FFTSS plan in FFTCPU::Setup.");
        return false;
    }
    return true;
}

bool FFTCPU::SetupDouble(size_t bytes) {
    unsigned char* in = nullptr;
    unsigned char* out = nullptr;
    if (!AllocateAligned(inputBuffer, bytes, in)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU input buffer.");
        return false;
    }
    if (!AllocateAligned(outputBuffer, bytes, out)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU output buffer.");
        inputBuffer.Reset();
        return false;
    }
    input = reinterpret_cast<double (*)[2]>(in);
    output = reinterpret_cast<double (*)[2]>(out);
    return true;
}

bool FFTCPU::SetupSingle() {
    const size_t bytes = HalfBytes(firstDimension, secondDimension);
    // Paired, the same room holds field 0's half and a full spectrum per pair (which is no
    // larger than two halves).
    const size_t halvesCount = transformCount ? transformCount : 1;
    if (bytes > (static_cast<size_t>(-1) - kBufferAlignment) / halvesCount ||
        !AllocateAligned(halfBuffer, bytes * halvesCount, halves)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU input buffer.");
        return false;
    }
    halfBytes = bytes;
    fullBytes = paired ? FullBytes(firstDimension, secondDimension) : 0;
    columnStrips = Strips(firstDimension / 2 + 1, kStripColumns);
    rowStrips = Strips(secondDimension, kStripRows);
    rowsDone.reset(new std::atomic<size_t>[rowStrips]);
    const size_t threads = pool ? pool->Threads() : 1;
    if (!AllocateAligned(stripBuffer, ScratchBytes(firstDimension) * threads, strips)) {
        Utils::DebugMsg("Unable to allocate memory for FFTCPU input buffer.");
        halfBuffer.Reset();
        halves = nullptr;
        return false;
    }
    return true;
}

ComplexNumber* FFTCPU::GetSpectrumBuffer(unsigned int index) {
    if (!single || !halves || index >= transformCount) return nullptr;
    if (!paired) return reinterpret_cast<ComplexNumber*>(halves + index * halfBytes);
    if (index == 0) return reinterpret_cast<ComplexNumber*>(halves);
    return index % 2 ? reinterpret_cast<ComplexNumber*>(Full((index - 1) / 2)) : nullptr;
}

float* FFTCPU::GetFieldBuffer(unsigned int index) {
    // The second field of a pair is the imaginary parts of the pair's buffer.
    if (paired && halves && index > 0 && index % 2 == 0 && index < transformCount)
        return reinterpret_cast<float*>(Full((index - 2) / 2)) + 1;
    return reinterpret_cast<float*>(GetSpectrumBuffer(index));
}

size_t FFTCPU::GetFieldPitch() const {
    return single ? 2 * (firstDimension / 2 + 1) : firstDimension;
}

unsigned int FFTCPU::GetThreadCount() const { return pool ? pool->Threads() : 1; }

void FFTCPU::RunParallel(size_t count, size_t grain, WorkerBody body, void* context) {
    if (pool) {
        pool->Run(count, grain, body, context);
    } else if (count) {
        body(context, 0, count, 0);
    }
}

unsigned char* FFTCPU::Full(size_t pair) const { return halves + halfBytes + pair * fullBytes; }

void FFTCPU::PairTransform(size_t pair) const {
    fftwf_complex* full = reinterpret_cast<fftwf_complex*>(Full(pair));
    fftwf_execute_dft(static_cast<fftwf_plan>(pairPlan), full, full);
}

void FFTCPU::ColumnStrip(size_t t, size_t strip) const {
    const HalfPlans& plans = *static_cast<const HalfPlans*>(plan);
    const size_t width = firstDimension / 2 + 1, first = strip * kStripColumns;
    const size_t many = width - first < kStripColumns ? width - first : kStripColumns;
    fftwf_complex* half = reinterpret_cast<fftwf_complex*>(halves + t * halfBytes) + first;
    fftwf_execute_dft(many == kStripColumns ? plans.columns : plans.lastColumns, half, half);
}

void FFTCPU::OwnRows(size_t t, size_t strip, unsigned worker) const {
    // Two real rows as one complex row: half the complex-to-real transforms' work.
    const HalfPlans& plans = *static_cast<const HalfPlans*>(plan);
    const size_t n = firstDimension, width = n / 2 + 1, first = strip * kStripRows;
    const size_t many = secondDimension - first < kStripRows ? secondDimension - first : kStripRows;
    ComplexNumber* a = reinterpret_cast<ComplexNumber*>(halves + t * halfBytes) + first * width;
    ComplexNumber* z = reinterpret_cast<ComplexNumber*>(strips + worker * ScratchBytes(firstDimension));
    for (size_t r = 0; r < many; r += 2) ExpandPair(a + r * width, a + (r + 1) * width, z + r / 2 * n, n);
    fftwf_complex* rows = reinterpret_cast<fftwf_complex*>(z);
    fftwf_execute_dft(many == kStripRows ? plans.ownRows : plans.lastOwnRows, rows, rows);
    for (size_t r = 0; r < many; r += 2)
        SplitPair(z + r / 2 * n, reinterpret_cast<float*>(a + r * width),
                  reinterpret_cast<float*>(a + (r + 1) * width), n);
}

bool FFTCPU::DerivesAlongRows() const {
    // The last column strip is then the Nyquist column alone.
    return single && plan && !paired && (firstDimension / 2) % kStripColumns == 0;
}

bool FFTCPU::SkipsColumnStrip(size_t t, size_t strip) const {
    return deriving && t == passes->derived && strip + 1 != columnStrips;
}

void FFTCPU::PairRows(const RowUnit& unit, size_t strip, unsigned worker) const {
    const HalfPlans& plans = *static_cast<const HalfPlans*>(plan);
    const size_t n = firstDimension, width = n / 2 + 1, first = strip * kStripRows;
    const size_t many = secondDimension - first < kStripRows ? secondDimension - first : kStripRows;
    ComplexNumber* a = reinterpret_cast<ComplexNumber*>(halves + unit.first * halfBytes) + first * width;
    ComplexNumber* b = reinterpret_cast<ComplexNumber*>(halves + unit.second * halfBytes) + first * width;
    ComplexNumber* z = reinterpret_cast<ComplexNumber*>(strips + worker * ScratchBytes(firstDimension));
    // The derived field's rows are made from the source's (its own hold only the middle).
    const bool derives = deriving && unit.second == passes->derived;
    for (size_t r = 0; r < many; ++r) {
        if (derives) ExpandDerived(a + r * width, b + r * width, passes->derivedFactors, z + r * n, n);
        else ExpandPair(a + r * width, b + r * width, z + r * n, n);
    }
    fftwf_complex* rows = reinterpret_cast<fftwf_complex*>(z);
    fftwf_execute_dft(many == kStripRows ? plans.pairRows : plans.lastPairRows, rows, rows);
    for (size_t r = 0; r < many; ++r)
        SplitPair(z + r * n, reinterpret_cast<float*>(a + r * width),
                  reinterpret_cast<float*>(b + r * width), n);
}

void FFTCPU::UnitRows(const RowUnit& unit, size_t strip, unsigned worker) const {
    if (unit.second == kAlone) OwnRows(unit.first, strip, worker);
    else PairRows(unit, strip, worker);
}

void FFTCPU::WholeUnit(const RowUnit& unit, unsigned worker) const {
    for (unsigned t : {unit.first, unit.second}) {
        if (t == kAlone) continue;
        for (size_t s = 0; s < columnStrips; ++s)
            if (!SkipsColumnStrip(t, s)) ColumnStrip(t, s);
    }
    for (size_t s = 0; s < rowStrips; ++s) UnitRows(unit, s, worker);
}

void FFTCPU::MakeUnits() {
    // The same on any thread count, so that every field has the same bits.
    units.clear();
    if (deriving) units.push_back(RowUnit{passes->source, passes->derived});
    unsigned waiting = kAlone;
    for (unsigned t = 0; t < pendingCount; ++t) {
        if (deriving && (t == passes->source || t == passes->derived)) continue;
        if (waiting == kAlone) {
            waiting = t;
        } else {
            units.push_back(RowUnit{waiting, t});
            waiting = kAlone;
        }
    }
    if (waiting != kAlone) units.push_back(RowUnit{waiting, kAlone});
}

void FFTCPU::ColumnsFilled(size_t strip) const {
    const size_t width = firstDimension / 2 + 1, first = strip * kStripColumns;
    passes->fill(passes->context, first,
                 width - first < kStripColumns ? width - first : kStripColumns);
}

void FFTCPU::ColumnsInStrides() {
    for (size_t s = 0; s < columnStrips; ++s) {
        if (passes->fill) ColumnsFilled(s);
        for (size_t t = 0; t < pendingCount; ++t)
            if (!SkipsColumnStrip(t, s)) ColumnStrip(t, s);
    }
}

void FFTCPU::RowsInStrides() {
    const size_t rowCount = secondDimension, halo = passes->halo;
    // Row by row the pass follows the transforms, `halo` rows behind; the first rows wait
    // for the last ones, whose halo wraps around onto them.
    const size_t head = halo < rowCount ? halo : rowCount;
    size_t handed = head;
    for (size_t s = 0; s < rowStrips; ++s) {
        for (const RowUnit& unit : units) UnitRows(unit, s, 0);
        const size_t transformed = (s + 1) * kStripRows < rowCount ? (s + 1) * kStripRows : rowCount;
        if (transformed == rowCount) {
            passes->done(passes->context, handed, rowCount);
            if (head > 0) passes->done(passes->context, 0, head);
        } else if (transformed > handed + halo) {
            passes->done(passes->context, handed, transformed - halo);
            handed = transformed - halo;
        }
    }
}

void FFTCPU::FillPieces(void* self, size_t begin, size_t end, unsigned) {
    const FFTCPU& f = *static_cast<const FFTCPU*>(self);
    for (size_t s = begin; s < end; ++s) f.ColumnsFilled(s);
}

void FFTCPU::AwaitPieces(const std::atomic<size_t>& done, size_t needed) {
    while (done.load(std::memory_order_acquire) < needed) std::this_thread::yield();
}

void FFTCPU::TransformPieces(void* self, size_t begin, size_t end, unsigned worker) {
    const FFTCPU& f = *static_cast<const FFTCPU*>(self);
    // Paired, the one half's column strips are pieces; else each half's column pass.
    const size_t columnPieces = f.splitHalves.size() * (f.paired ? f.columnStrips : 1);
    const size_t rowPieces = f.split.size() * f.rowStrips;
    for (size_t p = begin; p < end; ++p) {
        if (p < f.wholeCount) {
            if (f.paired) f.PairTransform(p);
            else f.WholeUnit(f.units[f.whole[p]], worker);
            f.wholeDone.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        size_t q = p - f.wholeCount;
        if (q < columnPieces) {
            if (f.paired) {
                f.ColumnStrip(f.splitHalves[q / f.columnStrips], q % f.columnStrips);
            } else {
                const size_t t = f.splitHalves[q];
                for (size_t s = 0; s < f.columnStrips; ++s)
                    if (!f.SkipsColumnStrip(t, s)) f.ColumnStrip(t, s);
            }
            f.columnsDone.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        q -= columnPieces;
        if (q < rowPieces) {
            // Strip by strip, once every column piece is done (all were taken before this
            // one), so that the rows of the first strips are final first.
            AwaitPieces(f.columnsDone, columnPieces);
            const size_t s = q / f.split.size();
            f.UnitRows(f.units[f.split[q % f.split.size()]], s, worker);
            f.rowsDone[s].fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        // The caller's pass from strip 1 on: strip 0's halo wraps onto the last rows,
        // which are final last.
        f.DoneStrip((q - rowPieces + 1) % f.rowStrips);
    }
}

void FFTCPU::DoneStrip(size_t strip) const {
    // Its rows and the halo rows around them final: the whole transforms done, and the
    // shared row pieces of every strip they lie in.
    AwaitPieces(wholeDone, wholeCount);
    const size_t rowCount = secondDimension, halo = passes->halo;
    const size_t first = strip * kStripRows;
    const size_t last = rowCount - first < kStripRows ? rowCount : first + kStripRows;
    const size_t perStrip = split.size();
    if (perStrip) {
        AwaitPieces(rowsDone[strip], perStrip);
        const size_t reach = halo < rowCount ? halo : rowCount;
        for (size_t d = 1; d <= reach; ++d) {
            AwaitPieces(rowsDone[((first + rowCount - d) % rowCount) / kStripRows], perStrip);
            AwaitPieces(rowsDone[((last - 1 + d) % rowCount) / kStripRows], perStrip);
        }
    }
    passes->done(passes->context, first, last);
}

void FFTCPU::DonePieces(void* self, size_t begin, size_t end, unsigned) {
    const FFTCPU& f = *static_cast<const FFTCPU*>(self);
    const size_t rowCount = f.secondDimension;
    for (size_t s = begin; s < end; ++s) {
        const size_t first = s * kStripRows;
        f.passes->done(f.passes->context, first,
                       rowCount - first < kStripRows ? rowCount : first + kStripRows);
    }
}

bool FFTCPU::TransformInStrips(unsigned int count, const StripPasses& strips) {
    if (!pool) return PrepareStrips(count, strips) && FinishStrips();
    const bool ok = Transform(count, strips, true);
    passes = nullptr;
    return ok;
}

bool FFTCPU::PrepareStrips(unsigned int count, const StripPasses& strips) {
    return Transform(count, strips, false);
}

bool FFTCPU::Transform(unsigned int count, const StripPasses& strips, bool withDone) {
    passes = nullptr;
    if (!single || !plan || count > transformCount || !strips.done) return false;
    // Paired: one half (field 0), then whole pairs.
    if (paired && count > 0 && count % 2 == 0) return false;
    stripPasses = strips;
    passes = &stripPasses;
    pendingCount = count == 0 ? 0 : paired ? 1 : count;
    pendingPairs = paired && count > 0 ? (count - 1) / 2 : 0;
    deriving = strips.derivedFactors && DerivesAlongRows() && strips.derived != strips.source &&
               strips.derived < pendingCount && strips.source < pendingCount;
    if (count == 0) return true;
    MakeUnits();
    if (pool) {
        // A whole row unit (one field, or two whose rows are transformed together) per
        // thread keeps it in one core's cache (sharing the strips of every transform among
        // the threads measured slower: they cross between the cores' caches); the units
        // left over, fewer than the threads, are shared: each of their halves' column
        // passes is one piece (strip by strip measured slower at 256² on four threads), in
        // the same loop as the whole units, so no thread waits for a round it has no
        // transform in; then their row strips. Paired, the pairs go whole (their 2-D plans
        // are faster than any split of them) and the one half is shared strip by strip
        // beside them. The caller's fill runs in a loop of its own.
        if (strips.fill) pool->Run(columnStrips, 1, &FFTCPU::FillPieces, this);
        const size_t threads = pool->Threads();
        const size_t wholeUnits = paired ? 0 : units.size() - units.size() % threads;
        whole.clear();
        split.clear();
        splitHalves.clear();
        for (unsigned u = 0; u < units.size(); ++u) {
            if (whole.size() < wholeUnits) {
                whole.push_back(u);
                continue;
            }
            split.push_back(u);
            for (unsigned t : {units[u].first, units[u].second})
                if (t != kAlone) splitHalves.push_back(t);
        }
        wholeCount = paired ? pendingPairs : whole.size();
        // One loop: the shared row pieces after the column pieces, waiting for them, and
        // the `done` pieces, when asked for, last, each waiting for the rows it reads; so
        // a thread that is through with its pieces takes the next rather than waiting for
        // the slowest at a join.
        columnsDone.store(0, std::memory_order_relaxed);
        wholeDone.store(0, std::memory_order_relaxed);
        for (size_t s = 0; s < rowStrips; ++s) rowsDone[s].store(0, std::memory_order_relaxed);
        const size_t columnPieces = splitHalves.size() * (paired ? columnStrips : 1);
        pool->Run(wholeCount + columnPieces + split.size() * rowStrips + (withDone ? rowStrips : 0),
                  1, &FFTCPU::TransformPieces, this);
    } else {
        for (size_t p = 0; p < pendingPairs; ++p) PairTransform(p);
        ColumnsInStrides();
    }
    return true;
}

bool FFTCPU::FinishStrips() {
    if (!passes) return false;
    if (pendingCount > 0) {
        if (pool) pool->Run(rowStrips, 1, &FFTCPU::DonePieces, this);
        else RowsInStrides();
    }
    passes = nullptr;
    return true;
}

void FFTCPU::CopyColumnsIn(void* self, size_t first, size_t count) {
    FFTCPU& f = *static_cast<FFTCPU*>(self);
    const size_t rowCount = f.secondDimension, width = f.firstDimension / 2 + 1;
    for (size_t t = 0; t < f.pendingCount; ++t) {
        ComplexNumber* half = reinterpret_cast<ComplexNumber*>(f.halves + t * f.halfBytes);
        const ComplexNumber* from = f.pendingSpectra[t];
        if (from == half) continue;
        for (size_t r = 0; r < rowCount; ++r)
            std::memcpy(half + r * width + first, from + r * width + first,
                        count * sizeof(ComplexNumber));
    }
}

void FFTCPU::CopyRowsOut(void* self, size_t first, size_t last) {
    FFTCPU& f = *static_cast<FFTCPU*>(self);
    const size_t rowLength = f.firstDimension, pitch = 2 * (rowLength / 2 + 1);
    for (size_t t = 0; t < f.pendingCount; ++t) {
        const float* field = reinterpret_cast<const float*>(f.halves + t * f.halfBytes);
        float* out = f.pendingFields[t];
        if (out == field) continue;
        for (size_t r = first; r < last; ++r)
            std::memcpy(out + r * rowLength, field + r * pitch, rowLength * sizeof(float));
    }
    // Pairs: real parts to the first field, imaginary parts to the second.
    for (size_t p = 0; p < f.pendingPairs; ++p) {
        const float* full = reinterpret_cast<const float*>(f.Full(p));
        for (size_t part = 0; part < 2; ++part) {
            float* out = f.pendingFields[2 * p + 1 + part];
            if (out == full + part) continue;
            for (size_t r = first; r < last; ++r)
                for (size_t c = 0; c < rowLength; ++c)
                    out[r * rowLength + c] = full[2 * (r * rowLength + c) + part];
        }
    }
}

void FFTCPU::PackPair(const ComplexNumber* a, const ComplexNumber* b, ComplexNumber* full) const {
    const size_t n = firstDimension, rows = secondDimension, width = n / 2 + 1;
    auto pack = [](ComplexNumber x, ComplexNumber y) { return ComplexNumber{x.re - y.im, x.im + y.re}; };
    auto hermitian = [&](const ComplexNumber* h, size_t r, size_t c) {
        const ComplexNumber v = h[r * width + c], m = h[((rows - r) % rows) * width + c];
        return ComplexNumber{0.5f * (v.re + m.re), 0.5f * (v.im - m.im)};
    };
    for (size_t r = 0; r < rows; ++r) {
        const size_t mirror = (rows - r) % rows;
        for (size_t c = 0; c < width; ++c) {
            if (c == 0 || c == n / 2) {
                // Columns that are their own mirror: a half-spectrum transform sees the
                // conjugate-symmetric part of what they hold.
                full[r * n + c] = pack(hermitian(a, r, c), hermitian(b, r, c));
                continue;
            }
            const ComplexNumber x = a[r * width + c], y = b[r * width + c];
            full[r * n + c] = pack(x, y);
            full[mirror * n + n - c] = pack(ComplexNumber{x.re, -x.im}, ComplexNumber{y.re, -y.im});
        }
    }
}

bool FFTCPU::InverseTransform2D(ComplexNumber** spectra, float** fields, unsigned int count) {
    if (count == 0) return true;
    if (!plan) {
        Utils::DebugMsg("FFTCPU::InverseTransform2D called without a successful Setup.");
        return false;
    }
    if (!spectra || !fields) {
        Utils::DebugMsg("Null array passed to FFTCPU::InverseTransform2D.");
        return false;
    }
    const size_t rowLength = firstDimension;
    const size_t rowCount = secondDimension;
    const size_t n = rowLength * rowCount;
    for (unsigned int t = 0; t < count; ++t) {
        // The back end's own buffer of a pair holds its second field's spectrum as well.
        const bool inPair = paired && t > 0 && t % 2 == 0 && spectra[t - 1] == GetSpectrumBuffer(t - 1);
        if ((!spectra[t] && !inPair) || !fields[t]) {
            Utils::DebugMsg("Null array passed to FFTCPU::InverseTransform2D.");
            return false;
        }
    }

    if (single) {
        if (count > transformCount) {
            Utils::DebugMsg("FFTCPU::InverseTransform2D: more spectra than Setup prepared.");
            return false;
        }
        if (paired && count % 2 == 0) {
            Utils::DebugMsg("FFTCPU::InverseTransform2D: paired fields come two at a time.");
            return false;
        }
        for (unsigned int p = 0; paired && 2 * p + 2 < count; ++p) {
            ComplexNumber* full = reinterpret_cast<ComplexNumber*>(Full(p));
            if (spectra[2 * p + 1] != full) PackPair(spectra[2 * p + 1], spectra[2 * p + 2], full);
        }
        pendingSpectra = spectra;
        pendingFields = fields;
        const StripPasses copies{&FFTCPU::CopyColumnsIn, &FFTCPU::CopyRowsOut, this, 0};
        TransformInStrips(count, copies);
        pendingSpectra = nullptr;
        pendingFields = nullptr;
        return true;
    }

    for (unsigned int t = 0; t < count; ++t) {
        Widen(&spectra[t]->re, &input[0][0], 2 * n);
        fftw_execute_dft(static_cast<fftw_plan>(plan), input, output);
        // (-1)^(r+c) moves the spectrum's origin from index 0 to the grid centre.
        for (size_t r = 0; r < rowCount; ++r)
            StoreRealRow(output + r * rowLength, fields[t] + r * rowLength, rowLength,
                         (r & 1) != 0);
    }
    return true;
}

} // namespace Zelmar
