#pragma once
// The three uniform block names and binding points that every shader of the library
// shares, and the bind step before a draw.

#include <string>

namespace Zelmar {

class Stream;
class UBOGL;
class BindlessCapsGL;

class ZelmarUBODefs {
public:
    /// "zelm_ShaderParameters_UBO" at binding 0: the program's ordinary parameters.
    static const std::string& ShaderParametersUBOName();
    static int ShaderParametersBinding() { return 0; }
    /// "zelm_TextureHandles_UBO" at binding 1: bindless handles of the samplers.
    static const std::string& TexturesHandlesUBOName();
    static int TextureHandlesBinding() { return 1; }
    /// "zelm_WakeParameters" at binding 2: the wake arrays of the surface programs.
    static const std::string& WakeParametersUBOName();
    static int WakeParametersBinding() { return 2; }
};

class ZelmarUBOUtils {
public:
    /// Binds the program's standard blocks on the stream: nothing without uniform
    /// buffers; the parameters at 0; the texture handles at 1 with bindless textures.
    /// A block that was never created (null) is skipped.
    static void BindUBOs(UBOGL* shaderParameters, UBOGL* textureHandles,
                         const BindlessCapsGL* caps, Stream* stream);
};

} // namespace Zelmar
