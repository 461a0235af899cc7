#pragma once
// A stream that records each GL call with its arguments and plays the list later, on the
// thread that owns the GL context. Values (including the matrices) are copied when the
// call is recorded; data pointers are kept and read (or, for the texture-address slots,
// written) when the stream is played, so that memory must stay valid until then.
//
// Any number of threads may record at once: each call takes its own slot under the
// mutex and fills it after releasing it. execute() takes no lock: call it, and reset(),
// only when no thread is recording.

#include <cstddef>
#include <vector>

#include "Core/ProcessMutex.h"
#include "Core/RawBuffer.h"
#include "OpenGLStream.h"

namespace Zelmar {

class OpenGLDeferredStream : public Stream {
public:
    /// Slots allocated at once; the store grows by this many.
    static constexpr int kChunkSlots = 2048;
    /// Operations kept between two resets unless the constructor is given another bound.
    static constexpr int kDefaultMaxCommands = 1 << 20;
    /// Bytes of arguments a slot holds (the largest record: a program 4x4 matrix).
    static constexpr size_t kArgumentBytes = 88;

    using PlayFunction = void (*)(const void* record);
    struct alignas(16) CommandSlot {
        PlayFunction play;
        alignas(8) unsigned char arguments[kArgumentBytes];
    };

    /// `maxCommands` bounds the store; a call beyond it is dropped with a message.
    explicit OpenGLDeferredStream(const OpenGLDevice* device,
                                  int maxCommands = kDefaultMaxCommands);
    ~OpenGLDeferredStream() override;

    void execute() override;
    void reset() override;
    bool isImmediate() const override { return false; }
    int numCommands() const override;

    /// Slots currently allocated (a multiple of kChunkSlots).
    int Capacity() const;

    ZELMAR_OVERRIDE_STREAM_OPERATIONS

private:
    CommandSlot* ClaimSlot();
    bool Grow();
    template <class Record>
    void Put(const Record& record);

    int capacity = 0;
    // Fixed-size chunks: a slot never moves once claimed, so a recording thread may fill
    // it after another thread has grown the store.
    std::vector<RawBuffer<CommandSlot>> records;
    unsigned int count = 0;
    mutable ProcessMutex mutex;
    int maxCommands;
    bool overflowReported = false;
};

} // namespace Zelmar
