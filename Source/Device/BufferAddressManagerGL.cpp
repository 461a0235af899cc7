#include "BufferAddressManagerGL.h"

#include "Surface/OpenGLUtils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

uint64_t BufferAddressManagerGL::GetBufferAddressAndMakeResidentIfNeeded(unsigned int buffer) {
    ScopedProcessLock lock(mutex);
    std::map<unsigned int, uint64_t>& table = addresses[CurrentGLContext()];
    auto found = table.find(buffer);
    if (found != table.end()) return found->second;
    OpenGLUtils::MakeBufferResident(buffer, GL_READ_ONLY);
    const uint64_t address = OpenGLUtils::GetBufferAddress(buffer);
    table[buffer] = address;
    return address;
}

void BufferAddressManagerGL::BufferBeingDeleted(unsigned int buffer) {
    ScopedProcessLock lock(mutex);
    for (auto& entry : addresses) entry.second.erase(buffer);
}

} // namespace Zelmar
