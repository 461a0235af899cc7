#pragma once
// The three uniform block names and binding points that every shader of the library
// shares, and the bind step before a draw.

#include <memory>
#include <string>

namespace Zelmar {

class OpenGLDevice;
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
    /// Creates a linked program's standard blocks and binds them to their points: the
    /// parameters (dynamic, with staging memory) and, with bindless textures, the texture
    /// handles (static). Nothing without uniform buffers. GL context current.
    static void CreateUBOs(unsigned int program, const BindlessCapsGL* caps,
                           const OpenGLDevice* device, std::unique_ptr<UBOGL>& shaderParameters,
                           std::unique_ptr<UBOGL>& textureHandles);
    /// How a program's parameters are found: by byte offset in the parameter block with
    /// uniform buffers, else by uniform location.
    using Lookup = int (*)(unsigned int program, const char* name);
    static Lookup ParameterLookup(const BindlessCapsGL* caps);
};

} // namespace Zelmar
