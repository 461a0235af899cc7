#include "OceanLightingModelOpenGL.h"

#include "Core/Configuration.h"
#include "Core/TGALoader.h"
#include "Core/TGALoaderUtils.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/OpenGLUtils.h"
#include "Device/SamplerUniformFunctionGL.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Surface/SurfaceProgramTargetGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const GLenum kCubeMapUnit = GL_TEXTURE0;
const GLenum kBreakerUnit = GL_TEXTURE1;
const GLenum kWashUnit = GL_TEXTURE4;
const GLenum kPlanarReflectionUnit = GL_TEXTURE6;
const GLenum kNoiseUnit = GL_TEXTURE7;
const GLenum kLightFoamUnit = GL_TEXTURE9;
const GLenum kHullWakeUnit = GL_TEXTURE12;

struct TextureFile {
    unsigned int OceanLightingModelOpenGL::*texture;
    const char* file;
    GLint wrapS, wrapT;
    const char* failure;
    const char* label; // null: none
};

} // namespace

// ---- per-container records -------------------------------------------------------------

OceanLightingModelOpenGLContextFX::OceanLightingModelOpenGLContextFX(
    const ProgramTargetGL& grid, const ProgramTargetGL& patch,
    const OceanLightingModelOpenGL* model)
    : grid(grid), patch(patch), model(model) {
    model->LookUpLocations(gridLocations, grid.program);
    model->LookUpLocations(patchLocations, patch.program);
}

bool OceanLightingModelOpenGLContextFX::PrepShaders() const {
    model->WriteParameters(gridLocations, grid);
    return true;
}

bool OceanLightingModelOpenGLContextFX::PrepPatchShader() const {
    model->WriteParameters(patchLocations, patch);
    return true;
}

// ---- the model ---------------------------------------------------------------------------

OceanLightingModelOpenGL::OceanLightingModelOpenGL(const Environment* env)
    : OceanLightingModel(env) {}

OceanLightingModelOpenGL::~OceanLightingModelOpenGL() {
    if (environment) DeleteTextures();
    ScopedProcessLock lock(effectMutex);
    effects.clear();
}

void OceanLightingModelOpenGL::DeleteTextures() {
    const OpenGLDevice* device = environment ? environment->GetOpenGLDevice() : nullptr;
    for (unsigned int* t :
         {&lightFoamTexture, &noiseTexture, &washTexture, &breakerTexture, &hullWakeTexture})
        if (*t) OpenGLUtils::DeleteTexture(*t, device);
}

const BindlessCapsGL* OceanLightingModelOpenGL::GetBindlessCaps() const {
    return environment ? environment->GetBindlessCaps() : nullptr;
}

bool OceanLightingModelOpenGL::Initialize(const ProjectedGrid* g) {
    if (!OceanLightingModel::Initialize(g)) return false;
    return SetUpTextures();
}

bool OceanLightingModelOpenGL::SetUpTextures() {
    if (!environment) return false;
    bool hiRes = false;
    Configuration::GetBoolValue("hi-res-foam", hiRes);
    highResolutionFoam = hiRes;
    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    const TextureFile files[] = {
        {&OceanLightingModelOpenGL::lightFoamTexture,
         hiRes ? "lightfoam-hires.tga" : "lightfoam.tga", GL_REPEAT, GL_REPEAT,
         "Could not load the OpenGL light foam texture.",
         "OceanLightingModelOpenGL::Light Foam Texture"},
        {&OceanLightingModelOpenGL::noiseTexture, "perlin.tga", GL_REPEAT, GL_REPEAT,
         "Could not load the OpenGL noise texture.", "OceanLightingModelOpenGL::Noise Texture"},
        {&OceanLightingModelOpenGL::washTexture, "wash.tga", GL_CLAMP_TO_EDGE, GL_REPEAT,
         "Could not load the OpenGL propellor wash texture.",
         "OceanLightingModelOpenGL::Wash Texture"},
        {&OceanLightingModelOpenGL::hullWakeTexture, "hull-wake.tga", GL_CLAMP_TO_EDGE,
         GL_REPEAT, "Could not load the OpenGL hull wake texture.", nullptr},
        {&OceanLightingModelOpenGL::breakerTexture, "breaker.tga", GL_REPEAT, GL_CLAMP_TO_EDGE,
         "Could not load the OpenGL breaking wave texture.",
         "OceanLightingModelOpenGL::Breaker Texture"},
    };

    // An error the application left behind is not ours.
    DrainGLErrors();
    GLint savedBinding = 0;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedBinding);
    TGALoader image;
    bool ok = true;
    for (const TextureFile& f : files) {
        unsigned int& texture = this->*f.texture;
        if (!image.Load(f.file, environment->GetResourceLoader())) {
            Utils::DebugMsg(f.failure);
            ok = false;
            break;
        }
        if (!texture) ::glGenTextures(1, &texture);
        ::glBindTexture(GL_TEXTURE_2D, texture);
        OpenGLUtils::SetTextureWrap(f.wrapS, f.wrapT);
        OpenGLUtils::SetTextureMinMagFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        if (!TGALoaderUtils::LoadTexture(image, environment)) {
            Utils::DebugMsg(f.failure);
            ok = false;
            break;
        }
        if (names && f.label && Zelmar::glObjectLabel)
            Zelmar::glObjectLabel(GL_TEXTURE, texture, -1, f.label);
    }
    ::glBindTexture(GL_TEXTURE_2D, GLuint(savedBinding));
    if (!CheckGLErrors("OceanLightingModelOpenGL")) ok = false;
    return ok;
}

// ---- per-container parameters ------------------------------------------------------------

const OceanLightingModelOpenGLContextFX* OceanLightingModelOpenGL::Record(
    const void* key, const ProgramTargetGL& grid, const ProgramTargetGL& patch) {
    ScopedProcessLock lock(effectMutex);
    std::unique_ptr<OceanLightingModelOpenGLContextFX>& slot = effects[key];
    if (!slot || !slot->Serves(grid, patch))
        slot = std::make_unique<OceanLightingModelOpenGLContextFX>(grid, patch, this);
    return slot.get();
}

void OceanLightingModelOpenGL::Initialize(void* container) {
    if (!container) return;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(container);
    Record(container, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true));
}

bool OceanLightingModelOpenGL::Prepare(void* container, bool patch) {
    if (!container || !environment) return false;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(container);
    const OceanLightingModelOpenGLContextFX* record =
        Record(container, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true));
    return patch ? record->PrepPatchShader() : record->PrepShaders();
}

bool OceanLightingModelOpenGL::PrepShaders(void* container) { return Prepare(container, false); }
bool OceanLightingModelOpenGL::PrepPatchShader(void* container) { return Prepare(container, true); }

void OceanLightingModelOpenGL::ReloadShaders() {
    ScopedProcessLock lock(effectMutex);
    effects.clear();
}

void OceanLightingModelOpenGL::LookUpLocations(LightingShaderParamsLocations& l,
                                               unsigned int program) const {
    l = LightingShaderParamsLocations();
    if (!program) return;
    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool ubo = caps && caps->useUBOs;
    auto find = ubo ? &OpenGLUtils::GetUniformOffsetInUBO
                    : static_cast<int (*)(unsigned int, const char*)>(&OpenGLUtils::GetUniformLocation);
    const SamplerUniformFunctionGL sampler(caps);
    l.L = find(program, "zelm_L");
    l.lightColor = find(program, "zelm_lightColor");
    l.ambientColor = find(program, "zelm_ambientColor");
    l.refractColor = find(program, "zelm_refractColor");
    l.cubeMap = sampler(program, "zelm_cubeMap");
    l.shininess = find(program, "zelm_shininess");
    l.foamScale = find(program, "zelm_foamScale");
    l.foamBlend = find(program, "zelm_foamBlend");
    l.hasEnvMap = find(program, "zelm_hasEnvMap");
    l.planarReflectionMap = sampler(program, "zelm_planarReflectionMap");
    l.hasPlanarReflectionMap = find(program, "zelm_hasPlanarReflectionMap");
    l.planarReflectionDisplacementScale =
        find(program, "zelm_planarReflectionDisplacementScale");
    l.lightFoamTex = sampler(program, "zelm_lightFoamTex");
    l.noiseTex = sampler(program, "zelm_noiseTex");
    l.washTex = sampler(program, "zelm_washTex");
    l.hullWakeTexture = sampler(program, "zelm_hullWakeTexture");
    l.breakerTex = sampler(program, "zelm_breakerTex");
}

void OceanLightingModelOpenGL::WriteParameters(const LightingShaderParamsLocations& l,
                                               const ProgramTargetGL& target) const {
    if (!environment || !target.program || !target.stream) return;
    const Environment* env = environment;
    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool programUniform = caps && caps->useProgramUniforms;
    const bool bindless = caps && caps->useBindlessTextures;
    Stream* stream = target.stream;
    const unsigned int program = target.program;
    UBOGL* parameters = target.parameters;
    unsigned char* staging = parameters ? parameters->StagingBuffer() : nullptr;

    const Vector3& L = env->GetLightDirection();
    const Vector3& lc = env->GetLightColor();
    const Vector3& ac = env->GetAmbientLight();
    OpenGLUniforms::SetUniformVec3(env, program, l.L, float(L.x), float(L.y), float(L.z), staging,
                                   programUniform, stream);
    OpenGLUniforms::SetUniformVec3(env, program, l.lightColor, float(lc.x), float(lc.y),
                                   float(lc.z), staging, programUniform, stream);
    OpenGLUniforms::SetUniformVec3(env, program, l.ambientColor, float(ac.x), float(ac.y),
                                   float(ac.z), staging, programUniform, stream);
    const double* rc = GetRefractionColor();
    OpenGLUniforms::SetUniformVec3(env, program, l.refractColor, float(rc[0]), float(rc[1]),
                                   float(rc[2]), staging, programUniform, stream);
    OpenGLUniforms::SetUniformFloat(env, program, l.shininess, float(shininess), staging,
                                    programUniform, stream);
    OpenGLUniforms::SetUniformFloat(env, program, l.foamScale, foamScale, staging,
                                    programUniform, stream);
    OpenGLUniforms::SetUniformFloat(env, program, l.foamBlend, foamBlend, staging,
                                    programUniform, stream);

    // A reflection map by the path the device uses: a unit, a handle in the parameter
    // block, or a handle uniform.
    auto bindMap = [&](unsigned int texture, GLenum unit, int location, bool cube) {
        if (bindless && parameters) {
            parameters->SetTextureAddress(location, texture, stream);
        } else if (bindless) {
            OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(env, program, location, texture,
                                                                  programUniform, stream);
        } else if (cube) {
            OpenGLUtils::SetupTextureCube(texture, unit, program, location, env, programUniform,
                                          stream);
        } else {
            OpenGLUtils::SetupTexture(texture, unit, program, location, env, programUniform,
                                      stream);
        }
    };
    if (const unsigned int cube = env->GetEnvironmentMap()) {
        bindMap(cube, kCubeMapUnit, l.cubeMap, true);
        OpenGLUniforms::SetUniformInt(env, program, l.hasEnvMap, 1, staging, programUniform,
                                      stream);
    } else {
        OpenGLUtils::SetupNullTextureCube(kCubeMapUnit, stream);
        OpenGLUniforms::SetUniformInt(env, program, l.hasEnvMap, 0, staging, programUniform,
                                      stream);
    }
    OpenGLUniforms::SetUniformFloat(env, program, l.planarReflectionDisplacementScale,
                                    env->GetPlanarReflectionDisplacementScale(), staging,
                                    programUniform, stream);
    if (const unsigned int planar = env->GetPlanarReflectionMap()) {
        bindMap(planar, kPlanarReflectionUnit, l.planarReflectionMap, false);
        OpenGLUniforms::SetUniformInt(env, program, l.hasPlanarReflectionMap, 1, staging,
                                      programUniform, stream);
    } else {
        OpenGLUtils::SetupNullTexture(kPlanarReflectionUnit, stream);
        // Sampler units are plain uniforms even when the other values go into a block.
        if (!bindless)
            OpenGLUniforms::SetUniformInt(env, program, l.planarReflectionMap,
                                          OpenGLUtils::ToUniformVal(kPlanarReflectionUnit),
                                          nullptr, programUniform, stream);
        OpenGLUniforms::SetUniformInt(env, program, l.hasPlanarReflectionMap, 0, staging,
                                      programUniform, stream);
    }

    // The model's own five textures.
    struct Own {
        unsigned int texture;
        int location;
        GLenum unit;
    };
    const Own own[] = {{lightFoamTexture, l.lightFoamTex, kLightFoamUnit},
                       {noiseTexture, l.noiseTex, kNoiseUnit},
                       {washTexture, l.washTex, kWashUnit},
                       {hullWakeTexture, l.hullWakeTexture, kHullWakeUnit},
                       {breakerTexture, l.breakerTex, kBreakerUnit}};
    for (const Own& o : own) {
        // A program without the sampler never gets the texture bound.
        if (o.location == -1) continue;
        if (bindless && target.textureHandles) {
            target.textureHandles->SetTextureAddress(o.location, o.texture, stream);
        } else if (bindless) {
            OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(env, program, o.location,
                                                                  o.texture, programUniform,
                                                                  stream);
        } else {
            OpenGLUtils::SetupTexture(o.texture, o.unit, program, o.location, env,
                                      programUniform, stream);
            if (o.unit == kWashUnit && env->GetRenderer() == OPENGL_LEGACY)
                stream->glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS,
                                  propWashLodBias);
        }
    }
}

} // namespace Zelmar
