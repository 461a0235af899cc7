#include "Effects/GodRaysFXContainerGL.h"

#include "Camera.h"
#include "Core/ResourceFileNames.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/OpenGLUtils.h"
#include "Device/SamplerUniformFunctionGL.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Effects/GodRays.h"
#include "Effects/GodRaysOpenGL.h"
#include "Environment.h"
#include "Matrix4.h"
#include "Surface/ShaderContainerGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {
const char* const kCommonInclude = "godrays-common.glsl";
} // namespace

GodRaysFXContainerGL::GodRaysFXContainerGL(Stream* s, const Camera* cam, const GodRaysOpenGL* o)
    : stream(s), camera(cam), owner(o) {
    LoadShaders();
}

// Shaders, programs and buffers go with their members, in the context that built them.
GodRaysFXContainerGL::~GodRaysFXContainerGL() = default;

unsigned int GodRaysFXContainerGL::GetShader() const {
    return shaders ? shaders->GetProgram() : 0;
}

unsigned int GodRaysFXContainerGL::LoadShader(const char* fileName, bool vertex, bool user) const {
    const Environment* env = owner ? owner->GetEnvironment() : nullptr;
    return OpenGLUtils::LoadShader(env, fileName, vertex, user, kCommonInclude, std::string());
}

bool GodRaysFXContainerGL::LoadShaders() {
    const Environment* env = owner ? owner->GetEnvironment() : nullptr;
    if (!env) return false;
    DrainGLErrors();
    shaders = ShaderContainerGL::BuildFamily(
        [this](const std::string& file, bool vertex, bool user) {
            return LoadShader(file.c_str(), vertex, user);
        },
        Utils::GetGodRayShaderFileName(env, false), Utils::GetGodRayShaderFileName(env, true),
        "One or more GodRays' shaders failed to load/compile", std::vector<unsigned int>(),
        "GodRaysOpenGL::");
    if (!shaders) return false;
    const unsigned int program = shaders->GetProgram();
    positionLocation = glGetAttribLocation(program, "position");

    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const SamplerUniformFunctionGL sampler(caps);
    const ZelmarUBOUtils::Lookup lookup = ZelmarUBOUtils::ParameterLookup(caps);
    auto find = [&](const char* name) { return lookup(program, name); };
    Locations& l = locations;
    l.mvProj = find("mvProj");
    l.spacing = find("spacing");
    l.origin = find("origin");
    l.extinction = find("extinction");
    l.viewer = find("viewer");
    l.sunDir = find("sunDir");
    l.basis = find("basis");
    l.invBasis = find("invBasis");
    l.displacementMap = sampler(program, "displacementMap");
    l.slopeFoamMap = sampler(program, "slopeFoamMap");
    l.textureSize = find("textureSize");
    l.visibility = find("visibility");
    l.viewDir = find("viewDir");
    l.sunColor = find("sunColor");
    l.fade = find("fade");

    ZelmarUBOUtils::CreateUBOs(program, caps,
                               stream ? stream->GetDevice() : env->GetOpenGLDevice(),
                               shaderParametersUBO, textureHandlesUBO);
    return CheckGLErrors("GodRaysFXContainerGL");
}

bool GodRaysFXContainerGL::Apply(const GodRayDrawParams& p, const Camera* cam) {
    const Environment* env = owner ? owner->GetEnvironment() : nullptr;
    const unsigned int program = GetShader();
    if (!env || !program || !stream || !cam) return false;
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool programUniforms = caps && caps->useProgramUniforms;
    unsigned char* staging = shaderParametersUBO ? shaderParametersUBO->StagingBuffer() : nullptr;
    stream->glUseProgram(program);

    const Matrix4 mvProj = Matrix4(cam->GetCameraMatrix()) * Matrix4(cam->GetProjectionMatrix());
    float m16[16];
    float m9[9];
    OpenGLUniforms::ToFloats(mvProj, m16);
    OpenGLUniforms::SetUniformMat4(env, program, locations.mvProj, m16, staging, programUniforms, stream);
    auto vec3 = [&](int location, const Vector3& v) {
        OpenGLUniforms::SetUniformVec3(env, program, location, static_cast<float>(v.x),
                                       static_cast<float>(v.y), static_cast<float>(v.z), staging,
                                       programUniforms, stream);
    };
    auto scalar = [&](int location, float v) {
        OpenGLUniforms::SetUniformFloat(env, program, location, v, staging, programUniforms, stream);
    };
    vec3(locations.origin, p.origin);
    scalar(locations.spacing, p.spacing);
    vec3(locations.extinction, p.extinction);
    vec3(locations.viewer, p.cameraPosition);
    vec3(locations.sunDir, p.lightDirection);
    vec3(locations.sunColor, p.lightColor);
    OpenGLUniforms::SetUniformVec2(env, program, locations.textureSize, p.textureSize[0],
                                   p.textureSize[1], staging, programUniforms, stream);
    OpenGLUniforms::ToFloats(p.basis, m9);
    OpenGLUniforms::SetUniformMat3(env, program, locations.basis, m9, staging, programUniforms, stream);
    OpenGLUniforms::ToFloats(p.inverseBasis, m9);
    OpenGLUniforms::SetUniformMat3(env, program, locations.invBasis, m9, staging, programUniforms, stream);
    vec3(locations.viewDir, p.viewDirection);
    scalar(locations.fade, p.fade);
    scalar(locations.visibility, static_cast<float>(env->GetVisibilityBelow()));

    ZelmarUBOUtils::BindUBOs(shaderParametersUBO.get(), textureHandlesUBO.get(), caps, stream);
    const unsigned int displacement = static_cast<unsigned int>(owner->GetDisplacementTexture());
    const unsigned int slopeFoam = static_cast<unsigned int>(owner->GetSlopeFoamTexture());
    if (!caps || !caps->useBindlessTextures) {
        OpenGLUtils::SetupTexture(displacement, GL_TEXTURE0, program, locations.displacementMap,
                                  env, programUniforms, stream);
        OpenGLUtils::SetupTexture(slopeFoam, GL_TEXTURE1, program, locations.slopeFoamMap, env,
                                  programUniforms, stream);
    } else if (textureHandlesUBO) {
        textureHandlesUBO->SetTextureAddress(locations.displacementMap, displacement, stream);
        textureHandlesUBO->SetTextureAddress(locations.slopeFoamMap, slopeFoam, stream);
    } else {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(
            env, program, locations.displacementMap, displacement, programUniforms, stream);
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(
            env, program, locations.slopeFoamMap, slopeFoam, programUniforms, stream);
    }
    if (shaderParametersUBO) shaderParametersUBO->SyncToGPU(stream);
    return true;
}

void GodRaysFXContainerGL::UnApply() {
    const Environment* env = owner ? owner->GetEnvironment() : nullptr;
    const BindlessCapsGL* caps = env ? env->GetBindlessCaps() : nullptr;
    if (!stream) return;
    if (caps && caps->useUBOs) {
        if (caps->useBindlessUBOs) {
            OpenGLUtils::Disable_BindlessUBOs(stream);
        } else {
            if (shaderParametersUBO)
                shaderParametersUBO->UnBind(ZelmarUBODefs::ShaderParametersBinding(), stream);
            if (textureHandlesUBO)
                textureHandlesUBO->UnBind(ZelmarUBODefs::TextureHandlesBinding(), stream);
        }
    }
    if (!caps || !caps->useBindlessTextures) {
        OpenGLUtils::SetupNullTexture(GL_TEXTURE1, stream);
        OpenGLUtils::SetupNullTexture(GL_TEXTURE0, stream);
    }
}

} // namespace Zelmar
