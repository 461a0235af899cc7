#include "ResidentHandleTable.h"

#include "ZelmarOpenGL.h"

namespace Zelmar {

uint64_t ResidentHandleTable::Get(unsigned int object, MakeResident makeResident) {
    ScopedProcessLock lock(mutex);
    std::map<unsigned int, uint64_t>& table = handles[CurrentGLContext()];
    auto found = table.find(object);
    if (found != table.end()) return found->second;
    const uint64_t handle = makeResident(object);
    table[object] = handle;
    return handle;
}

void ResidentHandleTable::Forget(unsigned int object) {
    ScopedProcessLock lock(mutex);
    for (auto& entry : handles) entry.second.erase(object);
}

} // namespace Zelmar
