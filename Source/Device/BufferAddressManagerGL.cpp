#include "BufferAddressManagerGL.h"

#include "OpenGLUtils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

uint64_t BufferAddressManagerGL::GetBufferAddressAndMakeResidentIfNeeded(unsigned int buffer) {
    return addresses.Get(buffer, [](unsigned int b) {
        OpenGLUtils::MakeBufferResident(b, GL_READ_ONLY);
        return OpenGLUtils::GetBufferAddress(b);
    });
}

void BufferAddressManagerGL::BufferBeingDeleted(unsigned int buffer) { addresses.Forget(buffer); }

} // namespace Zelmar
