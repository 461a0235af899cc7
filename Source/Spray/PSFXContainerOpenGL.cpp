#include "Spray/PSFXContainerOpenGL.h"

#include <cmath>
#include <cstring>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Core/ResourceFileNames.h"
#include "Device/BindlessCapsGL.h"
#include "Device/BufferContainerOpenGL.h"
#include "Device/GLBuffer.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/SamplerUniformFunctionGL.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "Matrix4.h"
#include "Spray/ParticleSystemManager.h"
#include "Spray/ParticleSystemOpenGL.h"
#include "Surface/ShaderContainerGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {
// Light falls to 2 % (e^-3.912) over the visibility distance.
const double kFogExtinction = 3.912;
const char* const kTransparencyAttribute = "transparency";

struct Attribute {
    const char* name;
    int floats;
    int offset;
};
// The particle vertex; the texture coordinates only for billboards.
const Attribute kAttributes[] = {
    {"initialPosition", 3, 0}, {"initialVelocity", 3, 12}, {"size", 1, 24}, {"startTime", 1, 28},
    {"offsetX", 1, 32},        {"offsetY", 1, 36},         {"texCoordX", 1, 40}, {"texCoordY", 1, 44},
};
const int kSpriteAttributes = 6;
const int kBillboardAttributes = 8;
} // namespace

PSFXContainerOpenGL::PSFXContainerOpenGL(Stream* s, const PSFXContainerOpenGLCreator* c)
    : stream(s), creator(c), environment(c ? c->environment : nullptr) {
    if (creator) {
        instancing = creator->instancing;
        verticesPerParticle = creator->verticesPerParticle;
    }
    SetupShaders();
    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    buffers.reset(new BufferContainerOpenGL(stream, nameObjects, creator));
    // What the buffer was built with is what every write and draw is bounded by.
    systemCount = buffers->GetRegionCount();
    particlesPerSystem = buffers->GetParticlesPerSystem();
    if (systemCount == 0) verticesPerParticle = 0;
    const BindlessCapsGL* caps = environment ? environment->GetBindlessCaps() : nullptr;
    const bool dsa = caps && caps->useBindlessVertexBuffers;
    if (instancing && systemCount > 0) {
        transparencyBuffer.reset(
            new GLBuffer(static_cast<size_t>(systemCount) * sizeof(float), dsa, nameObjects, stream));
        // Core profiles refuse indirect commands from client memory.
        indirectBuffer.reset(new GLBuffer(static_cast<size_t>(systemCount) *
                                              sizeof(DrawArraysIndirectCommand),
                                          dsa, nameObjects, stream, GLBufferKind::DrawIndirect));
    }
}

// Shaders, program and buffers go with their members, in the context that built them.
PSFXContainerOpenGL::~PSFXContainerOpenGL() = default;

unsigned int PSFXContainerOpenGL::GetShader() const { return shaders ? shaders->GetProgram() : 0; }

Vector3 PSFXContainerOpenGL::ReferenceFor(const Camera* camera) {
    if (!environment || !camera || !environment->IsGeocentric()) return Vector3(0, 0, 0);
    Vector3 snapped(0, 0, 0), local(0, 0, 0);
    ParticleSystem::GetLocalReference(snapped, local, camera, environment);
    if (!referenceSet) {
        reference = snapped;
        referenceSet = true;
        return reference;
    }
    const double* eye = camera->GetCameraPosition();
    const Vector3 away = Vector3(eye[0], eye[1], eye[2]) - reference;
    const double lattice = ParticleSystem::kReferenceLattice;
    if (std::fabs(away.x) <= lattice && std::fabs(away.y) <= lattice && std::fabs(away.z) <= lattice)
        return reference;
    // Snapping anew at every lattice plane would throw the particles written before the
    // camera crossed it a lattice step away; so they move with the reference.
    const Vector3 shift = reference - snapped;
    const int vertices = particlesPerSystem * verticesPerParticle;
    for (int slot = 0; buffers && slot < systemCount; ++slot) {
        BufferForParticleSystemOpenGL* region = buffers->GetBufferForSlot(slot);
        float* f = region ? reinterpret_cast<float*>(region->GetStagingBuffer()) : nullptr;
        if (!f) continue;
        for (int v = 0; v < vertices; ++v, f += kParticleVertexFloats) {
            f[0] = static_cast<float>(f[0] + shift.x);
            f[1] = static_cast<float>(f[1] + shift.y);
            f[2] = static_cast<float>(f[2] + shift.z);
        }
        region->SyncToGPU();
    }
    reference = snapped;
    return reference;
}

BufferForParticleSystemOpenGL* PSFXContainerOpenGL::GetBufferFor(
    const ParticleSystemOpenGL* system) const {
    return system && buffers ? buffers->GetBufferForSlot(system->GetBufferSlot()) : nullptr;
}

bool PSFXContainerOpenGL::SetupShaders() {
    if (!environment) return false;
    DrainGLErrors();
    const bool sprites = verticesPerParticle == 1;
    auto load = [&](const std::string& file, bool vertex, bool user) {
        return ParticleSystemOpenGL::LoadShader(file.c_str(), vertex, user, environment, instancing,
                                                sprites);
    };
    const int attributeCount = sprites ? kSpriteAttributes : kBillboardAttributes;
    // The per-instance transparency follows the vertex attributes; bound before the link,
    // as is the position, which legacy contexts need at location 0 to draw at all.
    std::vector<AttributeBindingGL> bindings = {{0u, kAttributes[0].name}};
    if (instancing)
        bindings.push_back({static_cast<unsigned int>(attributeCount), kTransparencyAttribute});
    shaders = ShaderContainerGL::BuildFamily(
        load, Utils::GetParticleShaderFileName(environment, false),
        Utils::GetParticleShaderFileName(environment, true),
        "One or more SprayManager shaders failed to load/compile",
        creator ? creator->userShaders : std::vector<unsigned int>(), "SprayManagerOpenGL::",
        bindings);
    if (!shaders) return false;
    const unsigned int program = shaders->GetProgram();

    const BindlessCapsGL* caps = environment->GetBindlessCaps();
    const SamplerUniformFunctionGL sampler(caps);
    const ZelmarUBOUtils::Lookup lookup = ZelmarUBOUtils::ParameterLookup(caps);
    auto find = [&](const char* name) { return lookup(program, name); };
    ParticleUniLocs& l = locations;
    l.modelview = find("zelm_modelview");
    l.mvProj = find("zelm_mvProj");
    l.time = find("zelm_time");
    l.g = find("zelm_g");
    l.particleTexture = sampler(program, "zelm_particleTexture");
    l.lightColor = find("zelm_lightColor");
    l.transparency = find("zelm_transparency");
    l.cameraPos = find("zelm_cameraPos");
    l.heightMap = sampler(program, "zelm_heightMap");
    l.heightMapRangeOffset = find("zelm_heightMapRangeOffset");
    l.heightMapMatrix = find("zelm_heightMapMatrix");
    l.hasHeightMap = find("zelm_hasHeightMap");
    l.hasUserHeightMap = find("zelm_hasUserHeightMap");
    l.invSizeFactor = find("zelm_invSizeFactor");
    l.seaLevel = find("zelm_seaLevel");
    l.refOffset = find("zelm_refOffset");
    l.fogDensity = find("zelm_fogDensity");
    l.fogColor = find("zelm_fogColor");

    vertexAttributes.clear();
    for (int i = 0; i < attributeCount; ++i)
        vertexAttributes.push_back(
            {glGetAttribLocation(program, kAttributes[i].name), kAttributes[i].floats,
             kAttributes[i].offset});
    instanceAttributes.clear();
    transparencyAttribute = -1;
    if (instancing) {
        transparencyAttribute = glGetAttribLocation(program, kTransparencyAttribute);
        instanceAttributes.push_back({transparencyAttribute, 1, 0});
    }

    ZelmarUBOUtils::CreateUBOs(program, caps,
                               stream ? stream->GetDevice() : environment->GetOpenGLDevice(),
                               shaderParametersUBO, textureHandlesUBO);

    const bool bindlessTextures = caps && caps->useBindlessTextures;
    const int required[] = {l.modelview, l.mvProj, l.time, l.g, l.lightColor, l.cameraPos,
                            l.heightMap, l.heightMapRangeOffset, l.heightMapMatrix,
                            l.hasHeightMap, l.hasUserHeightMap, l.invSizeFactor, l.seaLevel,
                            l.refOffset, l.fogDensity, l.fogColor};
    bool found = true;
    for (int location : required) found = found && location != -1;
    if (l.particleTexture == -1 && !bindlessTextures) found = false;
    // With instancing the transparency is the instance attribute, never the uniform.
    if ((l.transparency != -1) == instancing) found = false;
    if (instancing && transparencyAttribute == -1) found = false;
    if (!found) {
        Utils::DebugMsg("Expected particle uniforms not found.");
        return false;
    }
    return CheckGLErrors("PSFXContainerOpenGL");
}

void PSFXContainerOpenGL::BindTexture(unsigned int texture, unsigned int unit, int location) const {
    const BindlessCapsGL* caps = environment->GetBindlessCaps();
    const unsigned int program = GetShader();
    const bool programUniforms = caps && caps->useProgramUniforms;
    if (!caps || !caps->useBindlessTextures) {
        if (location >= 0)
            OpenGLUtils::SetupTexture(texture, unit, program, location, environment,
                                      programUniforms, stream);
    } else if (textureHandlesUBO) {
        textureHandlesUBO->SetTextureAddress(location, texture, stream);
    } else {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(environment, program, location,
                                                              texture, programUniforms, stream);
    }
}

void PSFXContainerOpenGL::SetupCommonState(double time, const ParticleSystemOpenGL* system,
                                           const Camera* camera) const {
    const unsigned int program = GetShader();
    if (!system || !system->GetEnvironment() || !program || !stream || !camera) return;
    const Environment* env = system->GetEnvironment();
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool programUniforms = caps && caps->useProgramUniforms;
    if (shaderParametersUBO) shaderParametersUBO->ResetMirrorStagingBuffers();
    unsigned char* staging = shaderParametersUBO ? shaderParametersUBO->StagingBuffer() : nullptr;
    const ParticleUniLocs& l = locations;

    stream->glUseProgram(program);
    float m16[16];
    const Matrix4 view(camera->GetCameraMatrix());
    const Matrix4 projection(camera->GetProjectionMatrix());
    OpenGLUniforms::ToFloats(view, m16);
    OpenGLUniforms::SetUniformMat4(env, program, l.modelview, m16, staging, programUniforms, stream);
    // The shader works relative to the camera: absolute geocentric positions do not
    // survive floats.
    Matrix4 rotation = view;
    rotation.elem[3][0] = rotation.elem[3][1] = rotation.elem[3][2] = 0;
    OpenGLUniforms::ToFloats(rotation * projection, m16);
    OpenGLUniforms::SetUniformMat4(env, program, l.mvProj, m16, staging, programUniforms, stream);

    const ParticleTimeOrigin& origin = system->GetTimeOrigin();
    OpenGLUniforms::SetUniformFloat(env, program, l.time,
                                    static_cast<float>(time - (origin.set ? origin.time : time)),
                                    staging, programUniforms, stream);
    const double units = env->GetWorldUnits() > 0 ? env->GetWorldUnits() : 1.0;
    const Vector3 g = camera->GetUpVector() * (-system->GetGravity() / units);
    OpenGLUniforms::SetUniformVec3(env, program, l.g, static_cast<float>(g.x),
                                   static_cast<float>(g.y), static_cast<float>(g.z), staging,
                                   programUniforms, stream);
    const double* eye = camera->GetCameraPosition();
    OpenGLUniforms::SetUniformVec3(env, program, l.cameraPos, static_cast<float>(eye[0]),
                                   static_cast<float>(eye[1]), static_cast<float>(eye[2]), staging,
                                   programUniforms, stream);
    Vector3 light = env->GetAmbientLight();
    if (system->GetTraditionalBlend()) light = light + env->GetLightColor();
    OpenGLUniforms::SetUniformVec4(env, program, l.lightColor, static_cast<float>(light.x),
                                   static_cast<float>(light.y), static_cast<float>(light.z), 1.0f,
                                   staging, programUniforms, stream);
    const Vector3& fog = env->GetFogColorAbove();
    OpenGLUniforms::SetUniformVec3(env, program, l.fogColor, static_cast<float>(fog.x),
                                   static_cast<float>(fog.y), static_cast<float>(fog.z), staging,
                                   programUniforms, stream);
    const double visibility = env->GetVisibilityAbove();
    OpenGLUniforms::SetUniformFloat(
        env, program, l.fogDensity,
        visibility > 0 ? static_cast<float>(kFogExtinction / visibility) : 0.0f, staging,
        programUniforms, stream);

    Matrix4 heightMatrix;
    const int heightMap = env->GetHeightMapAndMatrix(heightMatrix, camera);
    float scale = 1, offset = 0;
    env->GetHeightMapRange(scale, offset);
    // The size factor and sea level are written every frame: the shader sizes and keeps
    // particles with them whether or not a height map exists.
    OpenGLUniforms::SetUniformVec2(env, program, l.heightMapRangeOffset, scale, offset, staging,
                                   programUniforms, stream);
    OpenGLUniforms::SetUniformFloat(env, program, l.invSizeFactor,
                                    ParticleSystemOpenGL::GetInvSizeFactor(camera), staging,
                                    programUniforms, stream);
    OpenGLUniforms::SetUniformFloat(env, program, l.seaLevel, static_cast<float>(env->GetSeaLevel()),
                                    staging, programUniforms, stream);
    if (heightMap != 0) {
        BindTexture(static_cast<unsigned int>(heightMap), GL_TEXTURE5, l.heightMap);
        OpenGLUniforms::ToFloats(heightMatrix, m16);
        OpenGLUniforms::SetUniformMat4(env, program, l.heightMapMatrix, m16, staging,
                                       programUniforms, stream);
    }
    OpenGLUniforms::SetUniformInt(env, program, l.hasHeightMap, heightMap != 0 ? 1 : 0, staging,
                                  programUniforms, stream);
    OpenGLUniforms::SetUniformInt(env, program, l.hasUserHeightMap,
                                  env->GetUserHeightCallback() != nullptr ? 1 : 0, staging,
                                  programUniforms, stream);

    ZelmarUBOUtils::BindUBOs(shaderParametersUBO.get(), textureHandlesUBO.get(), caps, stream);
    BindTexture(static_cast<unsigned int>(system->GetTexture()), GL_TEXTURE0, l.particleTexture);
    if (!caps || !caps->useBindlessTextures) stream->glActiveTexture(GL_TEXTURE0);

    stream->glEnable(GL_BLEND);
    if (system->GetTraditionalBlend())
        stream->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else if (system->GetPureAdditive())
        stream->glBlendFunc(GL_ONE, GL_ONE);
    else
        stream->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    stream->glDepthMask(GL_FALSE);
    stream->glEnable(GL_DEPTH_TEST);
    if (system->GetPointSprites()) stream->glEnable(GL_PROGRAM_POINT_SIZE);
    stream->glDisable(GL_CULL_FACE);
    if (caps && caps->useBindlessVertexBuffers) {
        OpenGLUtils::Enable_VB_BindlessBuffers(stream);
        OpenGLUtils::SetVertexAttributes(vertexAttributes, kParticleVertexBytes, stream);
        if (instancing) OpenGLUtils::SetVertexAttributes(instanceAttributes, 4, stream);
    }
}

bool PSFXContainerOpenGL::Apply(const BufferForParticleSystemOpenGL* buffer, bool pointSprites,
                                const float* transparencies, unsigned long count,
                                const Camera* camera, const Environment* env) {
    const unsigned int program = GetShader();
    if (!env || !program || !buffer || !stream) return false;
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool programUniforms = caps && caps->useProgramUniforms;
    unsigned char* staging = nullptr;
    if (shaderParametersUBO) {
        // Each draw gets its own copy of the block: a deferred stream reads it when played.
        staging = shaderParametersUBO->GetNextMirrorStagingBuffer();
        if (staging)
            std::memcpy(staging, shaderParametersUBO->StagingBuffer(),
                        static_cast<size_t>(shaderParametersUBO->Size()));
    }
    if (instancing) {
        if (!transparencyBuffer || count > static_cast<unsigned long>(systemCount)) return false;
        transparencyBuffer->SyncToGPU(0, static_cast<int>(count * sizeof(float)));
    } else if (transparencies) {
        OpenGLUniforms::SetUniformFloat(env, program, locations.transparency, transparencies[0],
                                        staging, programUniforms, stream);
    }
    Vector3 local(0, 0, 0);
    if (camera) {
        const double* eye = camera->GetCameraPosition();
        local = Vector3(eye[0], eye[1], eye[2]) - ReferenceFor(camera);
    }
    OpenGLUniforms::SetUniformVec3(env, program, locations.refOffset, static_cast<float>(local.x),
                                   static_cast<float>(local.y), static_cast<float>(local.z),
                                   staging, programUniforms, stream);
    if (shaderParametersUBO && staging) shaderParametersUBO->SyncToGPUMirrorBuffer(stream, staging);

    const bool bindlessBuffers = caps && caps->useBindlessVertexBuffers;
    if (bindlessBuffers) {
        OpenGLUtils::SetUpBindlessBuffers(buffer->GetVBO(), static_cast<int64_t>(buffer->GetSize()),
                                          vertexAttributes, stream);
    } else {
        const bool legacy = env->GetRenderer() <= OPENGL_LEGACY;
        OpenGLUtils::Enable_VB_BoundBuffers(buffer->GetVBO(), !legacy, stream);
        if (legacy && pointSprites) {
            stream->glEnable(GL_POINT_SPRITE);
            stream->glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
        }
        OpenGLUtils::SetVertexAttributes(vertexAttributes, kParticleVertexBytes, stream);
    }
    if (instancing && transparencyAttribute >= 0) {
        const uint32_t a = static_cast<uint32_t>(transparencyAttribute);
        if (bindlessBuffers) {
            OpenGLUtils::SetUpBindlessBuffers(transparencyBuffer->GetVBO(),
                                              static_cast<int64_t>(transparencyBuffer->SizeInBytes()),
                                              instanceAttributes, stream);
        } else {
            stream->glBindBuffer(GL_ARRAY_BUFFER, transparencyBuffer->GetVBO());
            stream->glEnableVertexAttribArray(a);
            stream->glVertexAttribPointer(a, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        stream->glVertexAttribDivisor(a, 1);
    }
    return true;
}

bool PSFXContainerOpenGL::MultiDrawIndirect(unsigned int mode,
                                            const std::vector<DrawArraysIndirectCommand>& commands) const {
    if (!indirectBuffer || !indirectBuffer->GetStagingBuffer() ||
        commands.size() > static_cast<size_t>(systemCount))
        return false;
    if (commands.empty()) return true;
    const int bytes = static_cast<int>(commands.size() * sizeof(DrawArraysIndirectCommand));
    std::memcpy(indirectBuffer->GetStagingBuffer(), commands.data(), static_cast<size_t>(bytes));
    indirectBuffer->SyncToGPU(0, bytes);
    stream->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer->GetVBO());
    stream->glMultiDrawArraysIndirect(mode, nullptr, static_cast<int32_t>(commands.size()), 0);
    stream->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    return true;
}

void PSFXContainerOpenGL::CleanupCommonState(const ParticleSystemOpenGL* system) const {
    if (!system || !system->GetEnvironment() || !stream) return;
    const Environment* env = system->GetEnvironment();
    const BindlessCapsGL* caps = env->GetBindlessCaps();
    const bool bindlessBuffers = caps && caps->useBindlessVertexBuffers;
    const bool legacy = env->GetRenderer() <= OPENGL_LEGACY;
    BufferForParticleSystemOpenGL* buffer = GetBufferFor(system);
    if (!bindlessBuffers && !legacy && buffer) stream->glBindVertexArrayFor(buffer->GetVBO());
    if (instancing && transparencyAttribute >= 0) {
        // The divisor is vertex-array state: left at 1 it would turn the attribute
        // per-instance for whoever uses this location next.
        stream->glVertexAttribDivisor(static_cast<uint32_t>(transparencyAttribute), 0);
    }
    stream->glDisable(GL_PROGRAM_POINT_SIZE);
    OpenGLUtils::UnSetVertexAttributes(vertexAttributes, stream);
    // On the particles' vertex array, before it is unbound.
    if (instancing && !bindlessBuffers && transparencyAttribute >= 0)
        stream->glDisableVertexAttribArray(static_cast<uint32_t>(transparencyAttribute));
    if (legacy) {
        stream->glDisable(GL_POINT_SPRITE);
        stream->glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    }
    if (bindlessBuffers)
        OpenGLUtils::Disable_VB_BindlessBuffers(stream);
    else
        OpenGLUtils::Disable_VB_BoundBuffers(!legacy, stream);
    if (shaderParametersUBO) {
        if (caps && caps->useBindlessUBOs) {
            OpenGLUtils::Disable_BindlessUBOs(stream);
        } else {
            OpenGLUtils::DisableUBO(ZelmarUBODefs::ShaderParametersBinding(), stream);
            if (caps && caps->useBindlessTextures)
                OpenGLUtils::DisableUBO(ZelmarUBODefs::TextureHandlesBinding(), stream);
        }
    }
    stream->glEnable(GL_CULL_FACE);
    stream->glDisable(GL_BLEND);
    stream->glDepthMask(GL_TRUE);
    stream->glUseProgram(0);
}

} // namespace Zelmar
