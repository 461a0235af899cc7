#pragma once
// Uploads a decoded TGA image into the GL texture the caller has bound to GL_TEXTURE_2D,
// with a full mipmap chain.

namespace Zelmar {

class Environment;
class TGALoader;

class TGALoaderUtils {
public:
    /// 24-bit images become RGB, 32-bit RGBA, 8-bit single-channel (red; luminance on the
    /// CPU-mipmapped legacy path). The caller's pixel-unpack state is restored afterwards.
    /// False, with a message, when the loader holds no image of those depths; otherwise
    /// the result of the GL error hook. Needs the GL context current.
    static bool LoadTexture(TGALoader& image, const Environment* environment);
};

} // namespace Zelmar
