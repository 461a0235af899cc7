#pragma once
// GPU handles of GL objects made resident, one table per GL context: buffer addresses and
// texture handles are both per context and both fetched once, on first use.

#include <cstdint>
#include <map>

#include "Core/ProcessMutex.h"

namespace Zelmar {

class ResidentHandleTable {
public:
    /// Makes `object` resident and returns its handle, in the current context.
    using MakeResident = uint64_t (*)(unsigned int object);

    /// The object's handle in the current context; on first use there, `makeResident`
    /// is called and its handle kept. Thread-safe.
    uint64_t Get(unsigned int object, MakeResident makeResident);
    /// Forgets the object in every context. No GL call. Thread-safe.
    void Forget(unsigned int object);

private:
    std::map<const void*, std::map<unsigned int, uint64_t>> handles;
    ProcessMutex mutex;
};

} // namespace Zelmar
