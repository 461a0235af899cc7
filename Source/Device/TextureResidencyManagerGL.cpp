#include "TextureResidencyManagerGL.h"

#include "OpenGLUtils.h"

namespace Zelmar {

uint64_t TextureResidencyManagerGL::GetTextureAddressAndMakeResidentIfNeeded(unsigned int texture) {
    return handles.Get(texture, [](unsigned int t) {
        OpenGLUtils::MakeResident(t);
        return OpenGLUtils::GetAddress(t);
    });
}

void TextureResidencyManagerGL::TextureBeingDeleted(unsigned int texture) { handles.Forget(texture); }

} // namespace Zelmar
