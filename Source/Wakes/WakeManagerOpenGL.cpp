#include "WakeManagerOpenGL.h"

#include "Core/Configuration.h"
#include "Core/TGALoader.h"
#include "Core/TGALoaderUtils.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/OpenGLUtils.h"
#include "Device/UBOGL.h"
#include "Device/ZelmarOpenGL.h"
#include "Device/ZelmarUBODefs.h"
#include "Environment.h"
#include "Spray/PSFXContainerOpenGL.h"
#include "Spray/ParticleSystemManagerOpenGL.h"
#include "Spray/ParticleSystemOpenGL.h"
#include "Surface/SurfaceProgramTargetGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {

const char* const kSource = "WakeManagerOpenGL";
const GLenum kDisplacementUnit = GL_TEXTURE8;

using Lookup = int (*)(unsigned int program, const char* name);
using ElementLookup = int (*)(unsigned int program, const char* format, int index);

int PlainLocation(unsigned int program, const char* name) {
    return OpenGLUtils::GetUniformLocation(program, name);
}
int PlainElementLocation(unsigned int program, const char* format, int index) {
    return OpenGLUtils::GetUniformLocation(program, format, index);
}

} // namespace

WaveLocsOpenGL::WaveLocsOpenGL(int c, int k, int p, int l)
    : circular(size_t(std::max(0, c))), kelvin(size_t(std::max(0, k))),
      propWash(size_t(std::max(0, p))), leeward(size_t(std::max(0, l))) {}

// ---- per-container records -------------------------------------------------------------

WakeManagerOpenGLContextFX::WakeManagerOpenGLContextFX(const ProgramTargetGL& grid,
                                                       const ProgramTargetGL& patch,
                                                       WakeManagerOpenGL* owner)
    : grid(grid), patch(patch), owner(owner),
      mainWaves(owner->GetMaxCircularWaves(), owner->GetMaxKelvinWakes(),
                owner->GetMaxPropWashes(), owner->GetMaxLeewardDampeners()),
      patchWaves(owner->GetMaxCircularWaves(), owner->GetMaxKelvinWakes(),
                 owner->GetMaxPropWashes(), owner->GetMaxLeewardDampeners()) {
    GetGridUniforms();
}

WakeManagerOpenGLContextFX::~WakeManagerOpenGLContextFX() {
    // Without the environment its device is gone: the block's memory is freed, its GL
    // buffer went with the device.
    if (wakeParameters && !owner->GetEnvironment()) wakeParameters->Abandon();
}

void WakeManagerOpenGLContextFX::LookUp(WakeShaderParamLocations& l, WaveLocsOpenGL& waves,
                                        unsigned int program) {
    if (!program) return;
    const BindlessCapsGL* caps = owner->GetBindlessCaps();
    const bool ubo = caps && caps->useUBOs;
    const bool bindless = caps && caps->useBindlessTextures;
    const Lookup find = ubo ? &OpenGLUtils::GetUniformOffsetInUBO : &PlainLocation;
    const ElementLookup element =
        ubo ? &OpenGLUtils::GetUniformElementOffsetInUBO : &PlainElementLocation;
    // The displacement sampler is a plain uniform unless its handle travels in a block.
    l.displacementTexture = (ubo && bindless) ? find(program, "zelm_displacementTexture")
                                              : PlainLocation(program, "zelm_displacementTexture");
    // The counts and switches may sit in the wake block or with the surface's other
    // parameters; each goes where its program declares it.
    const int wakeBlock = ubo ? int(OpenGLUtils::GetUBOIndex(program, ZelmarUBODefs::WakeParametersUBOName())) : -1;
    struct Scalar {
        int WakeShaderParamLocations::*location;
        const char* name;
    };
    const Scalar scalars[7] = {
        {&WakeShaderParamLocations::doWakes, "zelm_doWakes"},
        {&WakeShaderParamLocations::washLength, "zelm_washLength"},
        {&WakeShaderParamLocations::numPropWashes, "zelm_numPropWashes"},
        {&WakeShaderParamLocations::numCircularWaves, "zelm_numCircularWaves"},
        {&WakeShaderParamLocations::numKelvinWakes, "zelm_numKelvinWakes"},
        {&WakeShaderParamLocations::numLeewardDampeners, "zelm_numLeewardDampeners"},
        {&WakeShaderParamLocations::leewardDampeningStrength, "zelm_leewardDampeningStrength"},
    };
    for (int i = 0; i < 7; ++i) {
        l.*scalars[i].location = find(program, scalars[i].name);
        l.inParameters[i] =
            ubo && OpenGLUtils::GetUniformBlockIndexOf(program, scalars[i].name) != wakeBlock;
    }

    for (int i = 0; i < int(waves.circular.size()); ++i) {
        CircularWaveLocsOpenGL& c = waves.circular[size_t(i)];
        c.amplitude = element(program, "zelm_circularWaves[%d].amplitude", i);
        c.radius = element(program, "zelm_circularWaves[%d].radius", i);
        c.k = element(program, "zelm_circularWaves[%d].k", i);
        c.halfWavelength = element(program, "zelm_circularWaves[%d].halfWavelength", i);
        c.position = element(program, "zelm_circularWaves[%d].position", i);
    }
    for (int i = 0; i < int(waves.kelvin.size()); ++i) {
        KelvinWakeLocsOpenGL& k = waves.kelvin[size_t(i)];
        k.amplitude = element(program, "zelm_wakes[%d].amplitude", i);
        k.position = element(program, "zelm_wakes[%d].position", i);
        k.shipPosition = element(program, "zelm_wakes[%d].shipPosition", i);
        k.foam = element(program, "zelm_wakes[%d].foamAmount", i);
        k.hullWakeWidth = element(program, "zelm_wakes[%d].hullWakeWidth", i);
        k.hullWakeLengthReciprocal = element(program, "zelm_wakes[%d].hullWakeLengthReciprocal", i);
    }
    for (int i = 0; i < int(waves.propWash.size()); ++i) {
        PropWashLocsOpenGL& p = waves.propWash[size_t(i)];
        p.propPosition = element(program, "zelm_washes[%d].propPosition", i);
        p.washWidth = element(program, "zelm_washes[%d].washWidth", i);
        p.delta = element(program, "zelm_washes[%d].deltaPos", i);
        p.distFromSource = element(program, "zelm_washes[%d].distFromSource", i);
        p.washLength = element(program, "zelm_washes[%d].washLength", i);
        p.alphaStart = element(program, "zelm_washes[%d].alphaStart", i);
        p.alphaEnd = element(program, "zelm_washes[%d].alphaEnd", i);
    }
    for (int i = 0; i < int(waves.leeward.size()); ++i) {
        LeewardDampenerLocsOpenGL& d = waves.leeward[size_t(i)];
        d.bow = element(program, "zelm_leewardDampeners[%d].bowPos", i);
        d.stern = element(program, "zelm_leewardDampeners[%d].sternPos", i);
        d.dampening = element(program, "zelm_leewardDampeners[%d].velocityDampening", i);
    }
}

void WakeManagerOpenGLContextFX::GetGridUniforms() {
    LookUp(mainLocations, mainWaves, grid.program);
    LookUp(patchLocations, patchWaves, patch.program);
    const BindlessCapsGL* caps = owner->GetBindlessCaps();
    if (!caps || !caps->useUBOs) return;
    const Environment* env = owner->GetEnvironment();
    const std::string& name = ZelmarUBODefs::WakeParametersUBOName();
    const unsigned int size = OpenGLUtils::GetUBOSize(name, grid.program, patch.program);
    // A program built without any wake array has no block to fill.
    if (size == 0 || size == ~0u) return;
    DrainGLErrors();
    wakeParameters = std::make_unique<UBOGL>(name, int(size), GL_DYNAMIC_DRAW, true,
                                             caps->useBindlessUBOs,
                                             env ? env->GetOpenGLDevice() : nullptr);
    wakeParameters->SetBinding(grid.program, patch.program, ZelmarUBODefs::WakeParametersBinding());
    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    if (names && Zelmar::glObjectLabel)
        Zelmar::glObjectLabel(GL_BUFFER, wakeParameters->Handle(), -1, "WakeManagerOpenGL::UBO");
    CheckGLErrors(kSource);
}

void WakeManagerOpenGLContextFX::SetUpUBO(Stream* stream) {
    if (!wakeParameters) return;
    const BindlessCapsGL* caps = owner->GetBindlessCaps();
    if (caps && caps->useBindlessUBOs) OpenGLUtils::Enable_BindlessUBOs(stream);
    wakeParameters->Bind(ZelmarUBODefs::WakeParametersBinding(), stream);
}

void WakeManagerOpenGLContextFX::Write(const WakeShaderElements& e,
                                       const WakeShaderParamLocations& l,
                                       const WaveLocsOpenGL& waves,
                                       const ProgramTargetGL& target) {
    const Environment* env = owner->GetEnvironment();
    const BindlessCapsGL* caps = owner->GetBindlessCaps();
    const bool programUniform = caps && caps->useProgramUniforms;
    unsigned char* staging = wakeParameters ? wakeParameters->StagingBuffer() : nullptr;
    const unsigned int program = target.program;
    Stream* s = target.stream;
    auto f = [&](int location, float v) {
        OpenGLUniforms::SetUniformFloat(env, program, location, v, staging, programUniform, s);
    };
    auto v3 = [&](int location, const float* v) {
        OpenGLUniforms::SetUniformVec3(env, program, location, v[0], v[1], v[2], staging,
                                       programUniform, s);
    };

    // The element records hold no more than the limits the locations were sized by.
    const size_t c = std::min(e.circularWaves.size(), waves.circular.size());
    for (size_t i = 0; i < c; ++i) {
        const auto& r = e.circularWaves[i];
        const auto& loc = waves.circular[i];
        f(loc.amplitude, r.amplitude);
        f(loc.radius, r.radius);
        f(loc.k, r.k);
        f(loc.halfWavelength, r.halfWavelength);
        v3(loc.position, r.position);
    }
    const size_t k = std::min(e.kelvinWakes.size(), waves.kelvin.size());
    for (size_t i = 0; i < k; ++i) {
        const auto& r = e.kelvinWakes[i];
        const auto& loc = waves.kelvin[i];
        f(loc.amplitude, r.amplitude);
        v3(loc.position, r.position);
        v3(loc.shipPosition, r.shipPosition);
        f(loc.foam, r.foamAmount);
        f(loc.hullWakeWidth, r.hullWakeWidth);
        f(loc.hullWakeLengthReciprocal, r.hullWakeLengthReciprocal);
    }
    const size_t p = std::min(e.propWashes.size(), waves.propWash.size());
    for (size_t i = 0; i < p; ++i) {
        const auto& r = e.propWashes[i];
        const auto& loc = waves.propWash[i];
        v3(loc.propPosition, r.propPosition);
        f(loc.washWidth, r.washWidth);
        v3(loc.delta, r.deltaPos);
        f(loc.distFromSource, r.distFromSource);
        f(loc.washLength, r.washLength);
        f(loc.alphaStart, r.alphaStart);
        f(loc.alphaEnd, r.alphaEnd);
    }
    const size_t d = std::min(e.leewardDampeners.size(), waves.leeward.size());
    for (size_t i = 0; i < d; ++i) {
        const auto& r = e.leewardDampeners[i];
        const auto& loc = waves.leeward[i];
        v3(loc.bow, r.bowPos);
        v3(loc.stern, r.sternPos);
        f(loc.dampening, r.velocityDampening);
    }

    unsigned char* parameters = target.parameters ? target.parameters->StagingBuffer() : nullptr;
    auto stage = [&](int i) { return l.inParameters[i] ? parameters : staging; };
    OpenGLUniforms::SetUniformInt(env, program, l.doWakes, c + k + p + d > 0 ? 1 : 0, stage(0),
                                  programUniform, s);
    OpenGLUniforms::SetUniformFloat(env, program, l.washLength, float(owner->GetWashLength()),
                                    stage(1), programUniform, s);
    OpenGLUniforms::SetUniformInt(env, program, l.numPropWashes, int(p), stage(2), programUniform, s);
    OpenGLUniforms::SetUniformInt(env, program, l.numCircularWaves, int(c), stage(3),
                                  programUniform, s);
    OpenGLUniforms::SetUniformInt(env, program, l.numKelvinWakes, int(k), stage(4), programUniform, s);
    OpenGLUniforms::SetUniformInt(env, program, l.numLeewardDampeners, int(d), stage(5),
                                  programUniform, s);
    OpenGLUniforms::SetUniformFloat(env, program, l.leewardDampeningStrength,
                                    owner->GetLeewardDampeningStrength(), stage(6), programUniform,
                                    s);
}

void WakeManagerOpenGLContextFX::BindDisplacementTexture(const WakeShaderParamLocations& l,
                                                         const ProgramTargetGL& target) {
    const unsigned int texture = owner->GetWakeDisplacementTexture();
    if (!texture || l.displacementTexture == -1) return;
    const Environment* env = owner->GetEnvironment();
    const BindlessCapsGL* caps = owner->GetBindlessCaps();
    const bool programUniform = caps && caps->useProgramUniforms;
    const bool bindless = caps && caps->useBindlessTextures;
    if (!bindless) {
        OpenGLUtils::SetupTexture(texture, kDisplacementUnit, target.program, l.displacementTexture,
                                  env, programUniform, target.stream);
    } else if (target.textureHandles) {
        target.textureHandles->SetTextureAddress(l.displacementTexture, texture, target.stream);
    } else {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(
            env, target.program, l.displacementTexture, texture, programUniform, target.stream);
    }
}

bool WakeManagerOpenGLContextFX::PrepShaders(const WakeShaderElements& e) {
    if (!grid.program || !grid.stream) return true;
    SetUpUBO(grid.stream);
    Write(e, mainLocations, mainWaves, grid);
    if (wakeParameters) wakeParameters->SyncToGPU(grid.stream);
    BindDisplacementTexture(mainLocations, grid);
    return true;
}

bool WakeManagerOpenGLContextFX::PrepPatchShader(const WakeShaderElements& e) {
    if (!patch.program || !patch.stream) return true;
    Write(e, patchLocations, patchWaves, patch);
    BindDisplacementTexture(patchLocations, patch);
    if (wakeParameters) wakeParameters->SyncToGPU(patch.stream);
    SetUpUBO(patch.stream);
    return true;
}

// ---- the manager -------------------------------------------------------------------------

WakeManagerOpenGL::WakeManagerOpenGL(const Environment* environment, double worldUnits,
                                     const std::vector<unsigned int>& userShaders)
    : WakeManager(environment, worldUnits), userShaders(userShaders) {
    bool batched = true;
    Configuration::GetBoolValue("wake-sprays-batched-draw-opengl", batched);
    const BindlessCapsGL* caps = environment ? environment->GetBindlessCaps() : nullptr;
    sprayCreator.environment = environment;
    sprayCreator.userShaders = userShaders;
    sprayCreator.numParticleSystems = GetMaxSprays();
    sprayCreator.particlesPerSystem = GetNumSprayParticles();
    sprayCreator.verticesPerParticle = ParticleSystemOpenGL::VertsPerParticle(environment);
    // The batched draw needs the indirect multi-draw and instanced attributes: without
    // either, the systems are drawn one by one.
    sprayCreator.instancing = batched && caps && caps->hasMultiDrawIndirectInstancing;
    if (sprayCreator.instancing)
        managerFactory.reset(new ParticleSystemManagerFactoryForType<ParticleSystemManagerOpenGL>);
    else
        managerFactory.reset(new ParticleSystemManagerFactoryForType<ParticleSystemManager>);
    sprayProvider.reset(new SprayProvider(this));
}

WakeManagerOpenGL::~WakeManagerOpenGL() {
    // The particle containers go first, each in the context that built it.
    sprayProvider.reset();
    if (GetEnvironment()) DeleteTextures();
    // The records (and their wake blocks) go whether or not the environment still exists.
    ScopedProcessLock lock(effectMutex);
    effects.clear();
}

const BindlessCapsGL* WakeManagerOpenGL::GetBindlessCaps() const {
    return GetEnvironment() ? GetEnvironment()->GetBindlessCaps() : nullptr;
}

void WakeManagerOpenGL::DeleteTextures() {
    const OpenGLDevice* device = GetEnvironment()->GetOpenGLDevice();
    for (unsigned int* t : {&sprayTexture, &rotorTexture, &tidalTexture, &displacementTexture})
        if (*t) OpenGLUtils::DeleteTexture(*t, device);
    SetDecalTextures(0, 0);
}

bool WakeManagerOpenGL::Initialize(const ProjectedGrid* g, const Matrix3& b) {
    SetGridAndBasis(g, b);
    int circular = 25, kelvin = 25, propWash = 25, leeward = 5;
    Configuration::GetIntValue("max-circular-waves-opengl", circular);
    Configuration::GetIntValue("max-wake-waves-opengl", kelvin);
    Configuration::GetIntValue("max-prop-wash-opengl", propWash);
    Configuration::GetIntValue("max-leeward-dampeners-opengl", leeward);
    SetLimits(circular, kelvin, propWash, leeward);
    leewardDampeningStrength = 0.1f;
    Configuration::GetFloatValue("leeward-dampening-strength", leewardDampeningStrength);
    elements.Reserve(*this);
    return LoadTextures();
}

bool WakeManagerOpenGL::LoadTextures() {
    const Environment* env = GetEnvironment();
    if (!env) return false;
    bool traditional = false;
    Configuration::GetBoolValue("particles-traditional-blend", traditional);
    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    struct File {
        unsigned int* texture;
        const char* file;
        GLint wrapS, wrapT;
        const char* failure;
        const char* label;
    };
    const File files[] = {
        {&sprayTexture, traditional ? "spray-blend.tga" : "spray.tga", GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, "Couldn't load spray texture", "WakeManagerOpenGL::Spray Texture"},
        {&rotorTexture, "rotor.tga", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
         "Couldn't load rotor wash texture", "WakeManagerOpenGL::Rotor Wash Texture"},
        {&tidalTexture, "tidal-stream.tga", GL_CLAMP_TO_EDGE, GL_REPEAT,
         "Couldn't load tidal stream texture", "WakeManagerOpenGL::Tidal Stream Texture"},
        {&displacementTexture, "wake-interference-normal-height.tga", GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, "Couldn't load wake displacement texture",
         "WakeManagerOpenGL::Displacement Texture"},
    };
    // An error the application left behind is not ours.
    DrainGLErrors();
    GLint saved = 0;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    TGALoader image;
    bool ok = true;
    for (const File& f : files) {
        if (!image.Load(f.file, env->GetResourceLoader())) {
            Utils::DebugMsg(f.failure);
            ok = false;
            break;
        }
        if (!*f.texture) ::glGenTextures(1, f.texture);
        ::glBindTexture(GL_TEXTURE_2D, *f.texture);
        OpenGLUtils::SetTextureWrap(f.wrapS, f.wrapT);
        OpenGLUtils::SetTextureMinMagFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        if (!TGALoaderUtils::LoadTexture(image, env)) {
            Utils::DebugMsg(f.failure);
            ok = false;
            break;
        }
        if (names && Zelmar::glObjectLabel)
            Zelmar::glObjectLabel(GL_TEXTURE, *f.texture, -1, f.label);
    }
    ::glBindTexture(GL_TEXTURE_2D, GLuint(saved));
    SetDecalTextures(int(rotorTexture), int(tidalTexture));
    if (!CheckGLErrors(kSource)) ok = false;
    return ok;
}

WakeManagerOpenGLContextFX* WakeManagerOpenGL::Record(const void* key,
                                                      const ProgramTargetGL& grid,
                                                      const ProgramTargetGL& patch) {
    ScopedProcessLock lock(effectMutex);
    std::unique_ptr<WakeManagerOpenGLContextFX>& slot = effects[key];
    if (!slot || !slot->Serves(grid, patch))
        slot = std::make_unique<WakeManagerOpenGLContextFX>(grid, patch, this);
    return slot.get();
}

void WakeManagerOpenGL::Initialize(void* context, const Camera*) {
    if (!context || !GetEnvironment()) return;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(context);
    Record(context, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true));
}

bool WakeManagerOpenGL::PrepareProgram(const void* key, const ProgramTargetGL& grid,
                                       const ProgramTargetGL& patch, bool patchProgram,
                                       const Camera* camera) {
    if (!GetEnvironment() || !key) return false;
    WakeManagerOpenGLContextFX* record = Record(key, grid, patch);
    elements.Collect(*this, camera);
    return patchProgram ? record->PrepPatchShader(elements) : record->PrepShaders(elements);
}

bool WakeManagerOpenGL::PrepShaders(void* context, const Camera* camera) {
    if (!context) return false;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(context);
    return PrepareProgram(context, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true),
                          false, camera);
}

bool WakeManagerOpenGL::PrepPatchShader(void* context, const Camera* camera) {
    if (!context) return false;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(context);
    return PrepareProgram(context, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true),
                          true, camera);
}

UBOGL* WakeManagerOpenGL::GetWakeParametersUBO(void* context) {
    if (!context || !GetEnvironment()) return nullptr;
    const auto& c = *static_cast<const EffectContainerOpenGL*>(context);
    return Record(context, SurfaceProgramTarget(c, false), SurfaceProgramTarget(c, true))
        ->GetWakeParametersUBO();
}

bool WakeManagerOpenGL::ReloadShaders(const std::vector<unsigned int>& shaders) {
    userShaders = shaders;
    {
        ScopedProcessLock lock(effectMutex);
        effects.clear();
    }
    sprayCreator.userShaders = shaders;
    std::vector<SprayProvider::Key> keys;
    sprayProvider->GetAllKeys(keys);
    sprayProvider->DeleteAllEntries();
    bool created = false;
    for (const SprayProvider::Key& k : keys)
        sprayProvider->GetOrCreateValueTypeForKey(k.first, k.second, managerFactory.get(), created);
    CheckGLErrors(kSource);
    return true;
}

float WakeManagerOpenGL::GetWakeSprayTransparency() const {
    return static_cast<float>(GetSprayParameters(WAKE_SPRAY).transparency);
}

void WakeManagerOpenGL::UpdateAndDrawSprays(double time, void* context, const Camera* camera) {
    if (!GetEnvironment()) return;
    ScopedOpenGLDevice scope(GetEnvironment(), context);
    Stream* stream = scope.GetContext();
    if (!stream) return;
    bool created = false;
    SprayProvider::Entry* e =
        sprayProvider->GetOrCreateValueTypeForKey(stream, camera, managerFactory.get(), created);
    if (!e) return;
    _UpdateSprays(e->pointers.data(), static_cast<int>(e->pointers.size()), time, e->nextIndex,
                  camera, e->container.get());
    e->manager->DrawAllActive(time, e->container.get(), camera);
}

void WakeManagerOpenGL::DrawActiveSprays(double time, void* context, const Camera* camera) {
    if (!GetEnvironment()) return;
    ScopedOpenGLDevice scope(GetEnvironment(), context);
    Stream* stream = scope.GetContext();
    SprayProvider::Entry* e = stream ? sprayProvider->Find(stream, camera) : nullptr;
    if (e) e->manager->DrawAllActive(time, e->container.get(), camera);
}

unsigned int WakeManagerOpenGL::GetShader(void* context, const Camera* camera) const {
    if (!GetEnvironment()) return 0;
    ScopedOpenGLDevice scope(GetEnvironment(), context);
    Stream* stream = scope.GetContext();
    bool created = false;
    SprayProvider::Entry* e =
        stream ? sprayProvider->GetOrCreateValueTypeForKey(stream, camera, managerFactory.get(),
                                                           created)
               : nullptr;
    return e ? e->container->GetShader() : 0;
}

ParticleSystemManager* WakeManagerOpenGL::GetPSManager(const Camera* camera) const {
    return sprayProvider->FirstManagerFor(camera);
}

void WakeManagerOpenGL::PostDrawConcurrent() { ClearSprayQueue(); }

} // namespace Zelmar
