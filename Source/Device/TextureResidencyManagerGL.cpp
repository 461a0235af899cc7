#include "TextureResidencyManagerGL.h"

#include "Surface/OpenGLUtils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

uint64_t TextureResidencyManagerGL::GetTextureAddressAndMakeResidentIfNeeded(unsigned int texture) {
    ScopedProcessLock lock(mutex);
    std::map<unsigned int, uint64_t>& table = handles[CurrentGLContext()];
    auto found = table.find(texture);
    if (found != table.end()) return found->second;
    OpenGLUtils::MakeResident(texture);
    const uint64_t handle = OpenGLUtils::GetAddress(texture);
    table[texture] = handle;
    return handle;
}

void TextureResidencyManagerGL::TextureBeingDeleted(unsigned int texture) {
    ScopedProcessLock lock(mutex);
    for (auto& entry : handles) entry.second.erase(texture);
}

} // namespace Zelmar
