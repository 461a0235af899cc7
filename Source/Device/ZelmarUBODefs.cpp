#include "ZelmarUBODefs.h"

#include "BindlessCapsGL.h"
#include "OpenGLUtils.h"
#include "UBOGL.h"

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

} // namespace Zelmar
