#include "Effects/DecalsFXContainerOpenGL.h"

#include <cstring>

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
#include "Effects/Decal.h"
#include "Effects/DecalManager.h"
#include "Effects/DecalManagerOpenGL.h"
#include "Environment.h"
#include "Matrix4.h"
#include "Surface/ShaderContainerGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {
const char* const kCommonInclude = "decal-common.glsl";
// Light falls to 2 % (e^-3.912) over the visibility distance.
const double kFogExtinction = 3.912;

// The inverse, or the identity when the matrix is singular.
Matrix4 InverseOrIdentity(const Matrix4& m) {
    Matrix4 inverse;
    return m.Inverse(inverse) ? inverse : Matrix4();
}
} // namespace

DecalsFXContainerOpenGL::DecalsFXContainerOpenGL(Stream* s, const DecalManagerOpenGL* m)
    : manager(m), stream(s) {
    LoadShaders();
    InitDepthRange();
}

// Shaders, programs and buffers go with their members, in the context that built them.
DecalsFXContainerOpenGL::~DecalsFXContainerOpenGL() = default;

unsigned int DecalsFXContainerOpenGL::GetShader() const {
    return shaders ? shaders->GetProgram() : 0;
}

unsigned int DecalsFXContainerOpenGL::LoadShader(const char* fileName, bool vertex,
                                                 bool user) const {
    return OpenGLUtils::LoadShader(manager->GetEnvironment(), fileName, vertex, user,
                                   kCommonInclude, "#define DECAL_SHADER\n");
}

bool DecalsFXContainerOpenGL::LoadShaders() {
    const Environment* env = manager ? manager->GetEnvironment() : nullptr;
    if (!env) return false;
    DrainGLErrors();
    shaders = ShaderContainerGL::BuildFamily(
        [this](const std::string& file, bool vertex, bool user) {
            return LoadShader(file.c_str(), vertex, user);
        },
        Utils::GetDecalShaderFileName(env, false), Utils::GetDecalShaderFileName(env, true),
        "One or more DecalManager shaders failed to load/compile", manager->GetUserShaders(),
        "DecalManagerOpenGL::");
    if (!shaders) return false;
    const unsigned int program = shaders->GetProgram();
    positionLocation = glGetAttribLocation(program, "position");

    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const SamplerUniformFunctionGL sampler(caps);
    const ZelmarUBOUtils::Lookup lookup = ZelmarUBOUtils::ParameterLookup(caps);
    auto find = [&](const char* name) { return lookup(program, name); };
    Locations& l = locations;
    l.inverseView = find("zelm_inverseView");
    l.decalTexture = sampler(program, "zelm_decalTexture");
    l.decalMatrix = find("zelm_decalMatrix");
    l.depthTexture = sampler(program, "zelm_depthTexture");
    l.mvProj = find("zelm_mvProj");
    l.inverseViewport = find("zelm_inverseViewport");
    l.projMatrix = find("zelm_projMatrix");
    l.viewport = find("zelm_viewport");
    l.inverseProjection = find("zelm_inverseProjection");
    l.depthRange = find("zelm_depthRange");
    l.depthOffset = find("zelm_depthOffset");
    l.alpha = find("zelm_alpha");
    l.lightColor = find("zelm_lightColor");
    l.colorUVOffset = find("zelm_colorUVOffset");
    l.up = find("zelm_up");
    l.fogDensity = find("zelm_fogDensity");
    l.fogColor = find("zelm_fogColor");

    ZelmarUBOUtils::CreateUBOs(program, caps,
                               stream ? stream->GetDevice() : env->GetOpenGLDevice(),
                               shaderParametersUBO, textureHandlesUBO);
    return CheckGLErrors("DecalsFXContainerOpenGL");
}

void DecalsFXContainerOpenGL::InitDepthRange() {
    depthRange[0] = 0;
    depthRange[1] = 1;
    // Built on the GL thread (the map refuses others), so the query is safe here.
    if (manager && manager->GetDepthRangeFromGL()) glGetFloatv(GL_DEPTH_RANGE, depthRange);
}

void DecalsFXContainerOpenGL::ResetMirrorBuffers() {
    if (shaderParametersUBO) shaderParametersUBO->ResetMirrorStagingBuffers();
}

void DecalsFXContainerOpenGL::BindTexture(unsigned int texture, unsigned int unit, int location) {
    const Environment* env = manager->GetEnvironment();
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const unsigned int program = GetShader();
    const bool programUniforms = caps && caps->useProgramUniforms;
    if (!caps || !caps->useBindlessTextures) {
        if (location >= 0)
            OpenGLUtils::SetupTexture(texture, unit, program, location, env, programUniforms, stream);
    } else if (textureHandlesUBO) {
        textureHandlesUBO->SetTextureAddress(location, texture, stream);
    } else {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(env, program, location, texture,
                                                              programUniforms, stream);
    }
}

void DecalsFXContainerOpenGL::SetupShaders(int depthTexture, const Camera* camera) {
    const Environment* env = manager ? manager->GetEnvironment() : nullptr;
    const unsigned int program = GetShader();
    if (!env || !program || !stream || !camera) return;
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool programUniforms = caps && caps->useProgramUniforms;
    unsigned char* staging = shaderParametersUBO ? shaderParametersUBO->StagingBuffer() : nullptr;

    ZelmarUBOUtils::BindUBOs(shaderParametersUBO.get(), textureHandlesUBO.get(), caps, stream);
    stream->glUseProgram(program);

    float m16[16];
    const Matrix4 view(camera->GetCameraMatrix());
    const Matrix4 projection(camera->GetProjectionMatrix());
    OpenGLUniforms::ToFloats(InverseOrIdentity(view), m16);
    OpenGLUniforms::SetUniformMat4(env, program, locations.inverseView, m16, staging,
                                   programUniforms, stream);
    if (depthTexture != 0)
        BindTexture(static_cast<unsigned int>(depthTexture), GL_TEXTURE0, locations.depthTexture);

    int x = 0, y = 0, width = 0, height = 0;
    if (!camera->GetViewport(x, y, width, height) && stream->isImmediate()) {
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, v);
        x = v[0], y = v[1], width = v[2], height = v[3];
    }
    // A zero-sized viewport would make the inverse size infinite.
    const float invWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    const float invHeight = height > 0 ? 1.0f / static_cast<float>(height) : 0.0f;
    OpenGLUniforms::SetUniformVec2(env, program, locations.inverseViewport, invWidth, invHeight,
                                   staging, programUniforms, stream);
    OpenGLUniforms::SetUniformVec4(env, program, locations.viewport, static_cast<float>(x),
                                   static_cast<float>(y), static_cast<float>(width),
                                   static_cast<float>(height), staging, programUniforms, stream);
    OpenGLUniforms::ToFloats(projection, m16);
    OpenGLUniforms::SetUniformMat4(env, program, locations.projMatrix, m16, staging,
                                   programUniforms, stream);
    OpenGLUniforms::ToFloats(InverseOrIdentity(projection), m16);
    OpenGLUniforms::SetUniformMat4(env, program, locations.inverseProjection, m16, staging,
                                   programUniforms, stream);

    const Vector3 up = camera->GetUpVector();
    OpenGLUniforms::SetUniformVec3(env, program, locations.up, static_cast<float>(up.x),
                                   static_cast<float>(up.y), static_cast<float>(up.z), staging,
                                   programUniforms, stream);
    OpenGLUniforms::SetUniformVec2(env, program, locations.depthRange, depthRange[0],
                                   depthRange[1], staging, programUniforms, stream);
    OpenGLUniforms::SetUniformFloat(env, program, locations.depthOffset,
                                    manager->GetDepthOffset(), staging, programUniforms, stream);
    const Vector3& fog = env->GetFogColorAbove();
    OpenGLUniforms::SetUniformVec3(env, program, locations.fogColor, static_cast<float>(fog.x),
                                   static_cast<float>(fog.y), static_cast<float>(fog.z), staging,
                                   programUniforms, stream);
    const double visibility = env->GetVisibilityAbove();
    OpenGLUniforms::SetUniformFloat(
        env, program, locations.fogDensity,
        visibility > 0 ? static_cast<float>(kFogExtinction / visibility) : 0.0f, staging,
        programUniforms, stream);
}

void DecalsFXContainerOpenGL::SetUniforms(const Decal* decal, const Camera* camera) {
    const Environment* env = manager ? manager->GetEnvironment() : nullptr;
    const unsigned int program = GetShader();
    if (!env || !program || !stream || !camera || !decal) return;
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool programUniforms = caps && caps->useProgramUniforms;
    unsigned char* staging = nullptr;
    if (shaderParametersUBO) {
        // The per-draw values travel along: the whole block is copied, then this decal's
        // values are written over it.
        staging = shaderParametersUBO->GetNextMirrorStagingBuffer();
        if (staging)
            std::memcpy(staging, shaderParametersUBO->StagingBuffer(),
                        static_cast<size_t>(shaderParametersUBO->Size()));
    }

    float m16[16];
    if (locations.mvProj >= 0) {
        const Matrix4 basis = manager->GetBasis(camera);
        const Matrix4 scale(decal->GetScaleX(), 0, 0, 0, 0, 1, 0, 0, 0, 0, decal->GetScaleZ(), 0,
                            0, 0, 0, 1);
        const Matrix3 r3 = decal->GetRotation() != 0
                               ? DecalRotationAbout(camera->GetUpVector(), decal->GetRotation())
                               : Matrix3();
        const Matrix4 rotation(r3.elem[0][0], r3.elem[0][1], r3.elem[0][2], 0, r3.elem[1][0],
                               r3.elem[1][1], r3.elem[1][2], 0, r3.elem[2][0], r3.elem[2][1],
                               r3.elem[2][2], 0, 0, 0, 0, 1);
        const Vector3& p = decal->GetPosition();
        const Matrix4 translation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.x, p.y, p.z, 1);
        const Matrix4 mvProj = basis * scale * InverseOrIdentity(basis) * rotation * translation *
                               Matrix4(camera->GetCameraMatrix()) *
                               Matrix4(camera->GetProjectionMatrix());
        OpenGLUniforms::ToFloats(mvProj, m16);
        OpenGLUniforms::SetUniformMat4(env, program, locations.mvProj, m16, staging,
                                       programUniforms, stream);
    }
    const double* eye = camera->GetCameraPosition();
    OpenGLUniforms::ToFloats(decal->GetDecalMatrix(Vector3(eye[0], eye[1], eye[2])), m16);
    OpenGLUniforms::SetUniformMat4(env, program, locations.decalMatrix, m16, staging,
                                   programUniforms, stream);
    const float* offset = decal->GetColorOffset();
    OpenGLUniforms::SetUniformVec2(env, program, locations.colorUVOffset, offset[0], offset[1],
                                   staging, programUniforms, stream);
    BindTexture(static_cast<unsigned int>(decal->GetTexture()), GL_TEXTURE1, locations.decalTexture);
    OpenGLUniforms::SetUniformFloat(env, program, locations.alpha, decal->GetAlpha(), staging,
                                    programUniforms, stream);
    const Vector3& ambient = env->GetAmbientLight();
    OpenGLUniforms::SetUniformVec4(env, program, locations.lightColor,
                                   static_cast<float>(ambient.x), static_cast<float>(ambient.y),
                                   static_cast<float>(ambient.z), 1.0f, staging, programUniforms,
                                   stream);
    if (!caps || !caps->useBindlessTextures) stream->glActiveTexture(GL_TEXTURE0);
    if (shaderParametersUBO && staging) shaderParametersUBO->SyncToGPUMirrorBuffer(stream, staging);
}

} // namespace Zelmar
