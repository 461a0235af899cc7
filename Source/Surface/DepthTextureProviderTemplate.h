#pragma once
// The depth textures of the projected grid, one per (stream, camera). Entries go when
// their camera or stream is destroyed, each texture deleted in the GL context that made it
// (see StreamCameraMap).

#include <memory>

#include "Device/StreamCameraMap.h"

namespace Zelmar {

class Camera;
class Environment;

template <class DepthTexture>
class DepthTextureProviderTemplate {
public:
    /// `environment` (not owned) is handed to every texture it creates.
    explicit DepthTextureProviderTemplate(const Environment* environment)
        : environment(environment) {}

    /// The texture for (context, camera), made with `size` texels a side when there is
    /// none; `created` tells whether this call made it. `context` is the Stream of the
    /// drawing call. Null when no GL context is current or the texture could not be made
    /// (reported; the next call tries again).
    DepthTexture* GetOrCreateForKey(void* context, const Camera* camera, int size, bool& created) {
        return textures.GetOrCreate(static_cast<Stream*>(context), camera, created, [&] {
            std::unique_ptr<DepthTexture> texture(
                new DepthTexture(context, camera, environment, size));
            if (!texture->IsValid()) texture.reset();
            return texture;
        });
    }
    /// The texture for (context, camera), or null; makes nothing.
    DepthTexture* Find(void* context, const Camera* camera) const {
        return textures.Find(static_cast<Stream*>(context), camera);
    }
    int Size() const { return textures.Size(); }

    /// What the camera's destruction does: its textures go.
    void slot_CameraDeleted(const Camera* camera) { textures.slot_CameraDeleted(camera); }

private:
    StreamCameraMap<DepthTexture> textures;
    const Environment* environment;
};

} // namespace Zelmar
