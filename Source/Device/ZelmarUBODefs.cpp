#include "ZelmarUBODefs.h"

#include "BindlessCapsGL.h"
#include "OpenGLUtils.h"
#include "UBOGL.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

const std::string& ZelmarUBODefs::ShaderParametersUBOName() {
    static const std::string name = "zelm_ShaderParameters_UBO";
    return name;
}

const std::string& ZelmarUBODefs::TexturesHandlesUBOName() {
    static const std::string name = "zelm_TextureHandles_UBO";
    return name;
}

const std::string& ZelmarUBODefs::WakeParametersUBOName() {
    static const std::string name = "zelm_WakeParameters";
    return name;
}

void ZelmarUBOUtils::BindUBOs(UBOGL* shaderParameters, UBOGL* textureHandles,
                              const BindlessCapsGL* caps, Stream* stream) {
    if (!caps || !caps->useUBOs || !stream) return;
    if (caps->useBindlessUBOs) OpenGLUtils::Enable_BindlessUBOs(stream);
    // A program whose set-up failed never created its blocks.
    if (shaderParameters) shaderParameters->Bind(ZelmarUBODefs::ShaderParametersBinding(), stream);
    if (caps->useBindlessTextures && textureHandles)
        textureHandles->Bind(ZelmarUBODefs::TextureHandlesBinding(), stream);
}

void ZelmarUBOUtils::CreateUBOs(unsigned int program, const BindlessCapsGL* caps,
                                const OpenGLDevice* device,
                                std::unique_ptr<UBOGL>& shaderParameters,
                                std::unique_ptr<UBOGL>& textureHandles) {
    if (!caps || !caps->useUBOs || !program) return;
    const std::string& parameters = ZelmarUBODefs::ShaderParametersUBOName();
    shaderParameters.reset(new UBOGL(parameters,
                                     static_cast<int>(OpenGLUtils::GetUBOSize(program, parameters)),
                                     GL_DYNAMIC_DRAW, true, caps->useBindlessUBOs, device));
    shaderParameters->SetBinding(program, ZelmarUBODefs::ShaderParametersBinding());
    if (!caps->useBindlessTextures) return;
    const std::string& handles = ZelmarUBODefs::TexturesHandlesUBOName();
    textureHandles.reset(new UBOGL(handles,
                                   static_cast<int>(OpenGLUtils::GetUBOSize(program, handles)),
                                   GL_STATIC_DRAW, true, caps->useBindlessUBOs, device));
    textureHandles->SetBinding(program, ZelmarUBODefs::TextureHandlesBinding());
}

ZelmarUBOUtils::Lookup ZelmarUBOUtils::ParameterLookup(const BindlessCapsGL* caps) {
    if (caps && caps->useUBOs) return &OpenGLUtils::GetUniformOffsetInUBO;
    return static_cast<Lookup>(&OpenGLUtils::GetUniformLocation);
}

} // namespace Zelmar
