#pragma once
// One linked program as the parameter writers see it: the program, the stream its calls
// go through, and the uniform blocks that take its values when uniform buffers are in
// use (null otherwise). The surface containers hand out one per program.

namespace Zelmar {

class Stream;
class UBOGL;

struct ProgramTargetGL {
    unsigned int program = 0;
    Stream* stream = nullptr;
    /// The shader-parameters block; values go into its staging copy at their offsets.
    UBOGL* parameters = nullptr;
    /// The texture-handles block (uniform buffers and bindless textures both in use).
    UBOGL* textureHandles = nullptr;

    bool operator==(const ProgramTargetGL& o) const {
        return program == o.program && stream == o.stream && parameters == o.parameters &&
               textureHandles == o.textureHandles;
    }
    bool operator!=(const ProgramTargetGL& o) const { return !(*this == o); }
};

} // namespace Zelmar
