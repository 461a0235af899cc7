#pragma once
// The two OpenGL textures the library hands over for the plug-in's output. PoCL and most
// CPU runtimes have no CL/GL sharing, so the fields go through host memory and
// glTexSubImage2D. Call only on the thread whose context owns the textures; every call
// leaves the texture binding and the unpack state as it found them.

#include <cstddef>

namespace ZelmarOpenCL {

class TextureOutputGL {
public:
    /// Takes the two texture names after checking that both exist with one level-0 texel
    /// per cell, both of the same shape; false (and nothing taken) otherwise. The fields
    /// go up row after row at the textures' own width, as the library writes its own.
    bool Set(unsigned int displacement, unsigned int slopeFoam, size_t cells);
    bool IsSet() const { return displacementTexture != 0; }
    void Clear() { displacementTexture = slopeFoamTexture = 0; }
    /// Writes level 0 of both textures: displacement as RGB, slope-foam as RGBA floats.
    void Upload(const float* displacement, const float* slopeFoam) const;

private:
    unsigned int displacementTexture = 0;
    unsigned int slopeFoamTexture = 0;
    size_t width = 0, height = 0;
};

} // namespace ZelmarOpenCL
