#include "OpenGLDeferredStream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "OpenGLImmediateStream.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

namespace {

// Where each argument of an operation sits in its record: packed in order, each at its
// own alignment.
template <class... A>
struct Layout {
    static constexpr size_t Offset(size_t index) {
        const size_t sizes[] = {sizeof(A)..., 0};
        const size_t aligns[] = {alignof(A)..., 1};
        size_t at = 0;
        for (size_t i = 0;; ++i) {
            at = (at + aligns[i] - 1) / aligns[i] * aligns[i];
            if (i == index) return at;
            at += sizes[i];
        }
    }
    static constexpr size_t kBytes = Offset(sizeof...(A));
};

template <class T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The arguments of one recorded call, copied by value (pointers as pointers). With
// `floats` above 0 the operation's `const float* value` is a matrix copied into the record
// and handed back from there when played.
template <size_t floats, class... A>
struct Arguments {
    using L = Layout<A...>;
    alignas(8) unsigned char bytes[L::kBytes ? L::kBytes : 1];
    float matrix[floats ? floats : 1];

    void Store(A... a) {
        size_t index = 0;
        ((std::memcpy(bytes + L::Offset(index++), &a, sizeof a)), ...);
        (void)index;
    }
    template <class F>
    void Apply(F&& call) const {
        ApplyEach(call, std::index_sequence_for<A...>{});
    }

private:
    template <class T>
    T Argument(size_t index) const {
        if constexpr (floats > 0 && std::is_same<T, const float*>::value) {
            (void)index;
            return matrix;
        } else {
            return Load<T>(bytes + L::Offset(index));
        }
    }
    template <class F, size_t... I>
    void ApplyEach(F& call, std::index_sequence<I...>) const {
        call(Argument<A>(I)...);
    }
};

template <size_t floats, class Signature>
struct ArgumentsOf;
template <size_t floats, class... A>
struct ArgumentsOf<floats, void(A...)> {
    using Type = Arguments<floats, A...>;
};

// One record per operation, under the operation's record name; execute makes the recorded
// call. The resolving records keep the device and look the object up when played.
#define ZELMAR_EXPAND(...) __VA_ARGS__
#define ZELMAR_RECORD(name, record, callee, params, args)                              \
    struct record : ArgumentsOf<0, void params>::Type {                                \
        static void execute(const record* r) {                                         \
            r->Apply([](auto... a) { callee(a...); });                                 \
        }                                                                              \
    };
#define ZELMAR_RECORD_MATRIX(name, record, callee, floats, params, args)               \
    struct record : ArgumentsOf<floats, void params>::Type {                           \
        static void execute(const record* r) {                                         \
            r->Apply([](auto... a) { callee(a...); });                                 \
        }                                                                              \
    };
#define ZELMAR_RECORD_RESOLVED(name, record, callee, params, args)                     \
    struct record : ArgumentsOf<0, void(const OpenGLDevice*, ZELMAR_EXPAND params)>::Type { \
        static void execute(const record* r) {                                         \
            r->Apply([](auto... a) { callee(a...); });                                 \
        }                                                                              \
    };
ZELMAR_STREAM_OPERATIONS(ZELMAR_RECORD, ZELMAR_RECORD_MATRIX, ZELMAR_RECORD_RESOLVED)
#undef ZELMAR_RECORD
#undef ZELMAR_RECORD_MATRIX
#undef ZELMAR_RECORD_RESOLVED

template <class Record>
void Play(const void* record) {
    Record::execute(static_cast<const Record*>(record));
}

// A matrix call must name exactly one matrix: the record keeps one by value, and playing
// a larger count would read past it.
bool AcceptMatrix(const char* operation, int32_t count, const float* value) {
    if (count == 1 && value) return true;
    char message[192];
    std::snprintf(message, sizeof message,
                  "OpenGLDeferredStream::%s records exactly one matrix (count %d%s); the call "
                  "was dropped.",
                  operation, count, value ? "" : ", null matrix");
    Utils::DebugMsg(message);
    return false;
}

} // namespace

OpenGLDeferredStream::OpenGLDeferredStream(const OpenGLDevice* device, int maxCommands)
    : Stream(device), maxCommands(maxCommands < 1 ? 1 : maxCommands) {
    Grow();
}

OpenGLDeferredStream::~OpenGLDeferredStream() = default;

bool OpenGLDeferredStream::Grow() {
    RawBuffer<CommandSlot> chunk;
    if (!chunk.Allocate(kChunkSlots)) return false;
    std::memset(static_cast<void*>(chunk.Get()), 0, kChunkSlots * sizeof(CommandSlot));
    records.push_back(std::move(chunk));
    capacity += kChunkSlots;
    return true;
}

OpenGLDeferredStream::CommandSlot* OpenGLDeferredStream::ClaimSlot() {
    ScopedProcessLock lock(mutex);
    if (count >= static_cast<unsigned int>(maxCommands) ||
        (count >= static_cast<unsigned int>(capacity) && !Grow())) {
        if (!overflowReported) {
            overflowReported = true;
            char message[224];
            std::snprintf(message, sizeof message,
                          "OpenGLDeferredStream is full after %u operations: execute and reset "
                          "it more often. Further calls are dropped until the next reset.",
                          count);
            Utils::DebugMsg(message);
        }
        return nullptr;
    }
    const unsigned int index = count++;
    // The slot's address is taken under the lock: growing may move the chunk table.
    return &records[index / kChunkSlots].Get()[index % kChunkSlots];
}

template <class Record>
void OpenGLDeferredStream::Put(const Record& record) {
    static_assert(std::is_trivially_copyable<Record>::value, "records are plain structures");
    static_assert(sizeof(Record) <= kArgumentBytes, "record larger than a slot");
    static_assert(alignof(Record) <= 8, "record alignment above the slot's");
    CommandSlot* slot = ClaimSlot();
    if (!slot) return;
    new (slot->arguments) Record(record);
    slot->play = &Play<Record>;
}

void OpenGLDeferredStream::execute() {
    for (unsigned int i = 0; i < count; ++i) {
        const CommandSlot& slot = records[i / kChunkSlots].Get()[i % kChunkSlots];
        slot.play(slot.arguments);
    }
}

void OpenGLDeferredStream::reset() {
    ScopedProcessLock lock(mutex);
    count = 0;
    overflowReported = false;
}

int OpenGLDeferredStream::numCommands() const {
    ScopedProcessLock lock(mutex);
    return static_cast<int>(count);
}

int OpenGLDeferredStream::Capacity() const {
    ScopedProcessLock lock(mutex);
    return capacity;
}

using D = OpenGLDeferredStream;

#define ZELMAR_RECORDER(name, record, callee, params, args) \
    void D::name params {                                     \
        record r{};                                           \
        r.Store args;                                         \
        Put(r);                                               \
    }
#define ZELMAR_RECORDER_MATRIX(name, record, callee, floats, params, args) \
    void D::name params {                                                    \
        if (!AcceptMatrix(#name, count, value)) return;                      \
        record r{};                                                          \
        r.Store args;                                                        \
        std::memcpy(r.matrix, value, sizeof r.matrix);                       \
        Put(r);                                                              \
    }
#define ZELMAR_RECORDER_RESOLVED(name, record, callee, params, args) \
    void D::name params {                                              \
        record r{};                                                    \
        r.Store(GetDevice(), ZELMAR_EXPAND args);                      \
        Put(r);                                                        \
    }
ZELMAR_STREAM_OPERATIONS(ZELMAR_RECORDER, ZELMAR_RECORDER_MATRIX, ZELMAR_RECORDER_RESOLVED)
#undef ZELMAR_RECORDER
#undef ZELMAR_RECORDER_MATRIX
#undef ZELMAR_RECORDER_RESOLVED
#undef ZELMAR_EXPAND

} // namespace Zelmar
