#pragma once
// The two programs of a surface container as the parameter writers see them.

#include "Device/ProgramTargetGL.h"
#include "Surface/EffectContainerOpenGL.h"

namespace Zelmar {

/// The grid program (or, with `patch`, the patch program) of `container`, its stream and
/// its uniform blocks.
inline ProgramTargetGL SurfaceProgramTarget(const EffectContainerOpenGL& container, bool patch) {
    ProgramTargetGL t;
    t.program = patch ? container.GetProgramPatch() : container.GetProgram();
    t.stream = container.GetContext();
    t.parameters = container.GetShaderParametersUBO();
    t.textureHandles = container.GetTextureHandlesUBO();
    return t;
}

} // namespace Zelmar
