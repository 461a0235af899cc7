#include "SamplerUniformFunctionGL.h"

#include "BindlessCapsGL.h"
#include "OpenGLUtils.h"

namespace Zelmar {

namespace {
int ByLocation(unsigned int program, const char* name) {
    return OpenGLUtils::GetUniformLocation(program, name);
}
int ByBlockOffset(unsigned int program, const char* name) {
    return OpenGLUtils::GetUniformOffsetInUBO(program, name);
}
} // namespace

SamplerUniformFunctionGL::SamplerUniformFunctionGL(const BindlessCapsGL* caps)
    : lookup(caps && caps->useUBOs && caps->useBindlessTextures ? &ByBlockOffset : &ByLocation) {}

} // namespace Zelmar
