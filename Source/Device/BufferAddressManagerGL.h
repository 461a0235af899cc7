#pragma once
// GPU addresses of resident buffers (NV bindless buffers), per GL context.

#include <cstdint>

#include "ResidentHandleTable.h"

namespace Zelmar {

class BufferAddressManagerGL {
public:
    BufferAddressManagerGL() = default;
    /// Forgets every record; makes nothing non-resident.
    virtual ~BufferAddressManagerGL() = default;
    BufferAddressManagerGL(const BufferAddressManagerGL&) = delete;
    BufferAddressManagerGL& operator=(const BufferAddressManagerGL&) = delete;

    /// The buffer's GPU address in the current context; on first use the buffer is made
    /// resident read-only and its address queried.
    uint64_t GetBufferAddressAndMakeResidentIfNeeded(unsigned int buffer);
    /// The buffer is going away: forget it in every context. No GL call.
    void BufferBeingDeleted(unsigned int buffer);

private:
    ResidentHandleTable addresses;
};

} // namespace Zelmar
