#pragma once
// Bindless handles of resident textures, per GL context.

#include <cstdint>

#include "ResidentHandleTable.h"

namespace Zelmar {

class TextureResidencyManagerGL {
public:
    TextureResidencyManagerGL() = default;
    /// Forgets every record; makes nothing non-resident.
    virtual ~TextureResidencyManagerGL() = default;
    TextureResidencyManagerGL(const TextureResidencyManagerGL&) = delete;
    TextureResidencyManagerGL& operator=(const TextureResidencyManagerGL&) = delete;

    /// The texture's bindless handle in the current context; on first use the handle is
    /// fetched and made resident.
    uint64_t GetTextureAddressAndMakeResidentIfNeeded(unsigned int texture);
    /// The texture is going away: forget it in every context. No GL call.
    void TextureBeingDeleted(unsigned int texture);

private:
    ResidentHandleTable handles;
};

} // namespace Zelmar
