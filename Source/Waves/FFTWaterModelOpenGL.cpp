#include "FFTWaterModelOpenGL.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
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

const char* const kSource = "FFTWaterModelOpenGL";
const GLenum kDisplacementUnit = GL_TEXTURE2;
const GLenum kSlopeFoamUnit = GL_TEXTURE3;

// Restores the application's 2-D texture binding of the active unit after set-up work.
class ScopedTexture2DBinding {
public:
    ScopedTexture2DBinding() { ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved); }
    ~ScopedTexture2DBinding() { ::glBindTexture(GL_TEXTURE_2D, GLuint(saved)); }
    ScopedTexture2DBinding(const ScopedTexture2DBinding&) = delete;
    ScopedTexture2DBinding& operator=(const ScopedTexture2DBinding&) = delete;

private:
    GLint saved = 0;
};

void Label(unsigned int texture, const char* label) {
    if (Zelmar::glObjectLabel) Zelmar::glObjectLabel(GL_TEXTURE, texture, -1, label);
}

} // namespace

// ---- per-container records -------------------------------------------------------------

FFTWaterModelOpenGLContextFX::FFTWaterModelOpenGLContextFX(const ProgramTargetGL& grid,
                                                           const ProgramTargetGL& patch,
                                                           const FFTWaterModelOpenGL* model)
    : grid(grid), patch(patch), model(model) {
    model->LookUpLocations(gridLocations, grid.program);
    model->LookUpLocations(patchLocations, patch.program);
}

bool FFTWaterModelOpenGLContextFX::PrepShaders(float time) const {
    model->WriteParameters(gridLocations, grid, time);
    return true;
}

bool FFTWaterModelOpenGLContextFX::PrepPatchShader(float time) const {
    model->WriteParameters(patchLocations, patch, time);
    return true;
}

// ---- the model ---------------------------------------------------------------------------

FFTWaterModelOpenGL::FFTWaterModelOpenGL(const Environment* environment, WaterModelTypes type,
                                         OceanQuality quality)
    : FFTWaterModel(environment, type, quality) {}

FFTWaterModelOpenGL::~FFTWaterModelOpenGL() {
    if (environment) {
        const OpenGLDevice* device = environment->GetOpenGLDevice();
        if (displacementTexture) OpenGLUtils::DeleteTexture(displacementTexture, device);
        if (slopeFoamTexture) OpenGLUtils::DeleteTexture(slopeFoamTexture, device);
    }
    {
        // The base destructor disconnects the cameras and frees the CPU halves.
        ScopedProcessLock lock(mutex);
        for (auto& entry : heightMaps) DeleteHeightMapGLConfig(entry.second->gl, entry.second);
    }
    ScopedProcessLock lock(effectMutex);
    effects.clear();
}

const BindlessCapsGL* FFTWaterModelOpenGL::GetBindlessCaps() const {
    return environment ? environment->GetBindlessCaps() : nullptr;
}

bool FFTWaterModelOpenGL::Initialize(const WaterModelInitializationParams& params,
                                     void* context) {
    // An error the application left behind is not ours.
    DrainGLErrors();
    if (!FFTWaterModel::Initialize(params, context)) return false;
    mipmapGenerationSupported = OpenGLExtensionManager::HasExtension("GL_EXT_framebuffer_object");
    bool usePBO = false;
    Configuration::GetBoolValue("height-map-copy-use-pbo", usePBO);
    pboReadBack = usePBO && OpenGLExtensionManager::HasExtension("GL_ARB_pixel_buffer_object") &&
                  OpenGLExtensionManager::HasExtension("GL_ARB_sync");
    return SetUpTextures();
}

bool FFTWaterModelOpenGL::SetUpTextures() {
    const GLsizei w = GLsizei(nx), h = GLsizei(ny);
    const bool renderer0 = !environment || environment->GetRenderer() == OPENGL_LEGACY;
    {
        ScopedTexture2DBinding keep;
        ScopedTightPixelStore tight(false);
        if (!displacementTexture) ::glGenTextures(1, &displacementTexture);
        ::glBindTexture(GL_TEXTURE_2D, displacementTexture);
        OpenGLUtils::SetTextureWrap(GL_REPEAT, GL_REPEAT);
        OpenGLUtils::SetTextureMinMagFilter(GL_LINEAR, GL_LINEAR);
        ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGB, GL_FLOAT, nullptr);

        if (!slopeFoamTexture) ::glGenTextures(1, &slopeFoamTexture);
        ::glBindTexture(GL_TEXTURE_2D, slopeFoamTexture);
        OpenGLUtils::SetTextureWrap(GL_REPEAT, GL_REPEAT);
        OpenGLUtils::SetTextureMinMagFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        std::vector<float> zeros(size_t(w) * size_t(h) * 4, 0.0f);
        const bool generate = !environment || mipmapGenerationSupported || !renderer0;
        // The legacy path without framebuffer objects has no glGenerateMipmap.
        if (!generate) ::glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
        ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, zeros.data());
        if (generate && Zelmar::glGenerateMipmap) Zelmar::glGenerateMipmap(GL_TEXTURE_2D);
    }
    if (!CheckGLErrors(kSource)) {
        Utils::DebugMsg("Could not create the FFT water model's textures.");
        return false;
    }
    if (fft && !fft->SetOutputTextures(displacementTexture, slopeFoamTexture)) return false;

    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    if (names) {
        Label(displacementTexture, "FFTWaterModelOpenGL::Displacement Texture");
        Label(slopeFoamTexture, "FFTWaterModelOpenGL::Sloap Foam Texture");
        DrainGLErrors();  // labels are a debugging aid; a driver without them is no failure
    }
    return true;
}

void FFTWaterModelOpenGL::GetTextures(int& slopeFoam, int& displacement) const {
    slopeFoam = int(slopeFoamTexture);
    displacement = int(displacementTexture);
}

bool FFTWaterModelOpenGL::UpdateSimulation(double time, const Camera* camera) {
    const bool ok = FFTWaterModel::UpdateSimulation(time, camera);
    if (ok) fieldsChanged = true;
    return ok;
}

// ---- per-frame preparation ---------------------------------------------------------------

void FFTWaterModelOpenGL::GenerateMipmaps(Stream* stream) const {
    const bool renderer0 = !environment || environment->GetRenderer() == OPENGL_LEGACY;
    if (mipmapGenerationSupported || !renderer0) stream->glGenerateMipmap(GL_TEXTURE_2D);
}

void FFTWaterModelOpenGL::UploadFields(Stream* stream) {
    const GLsizei w = GLsizei(nx), h = GLsizei(ny);
    if (fft && fft->TransformsEndToEnd()) {
        // The back end wrote the textures; only the mipmaps are ours.
        OpenGLUtils::SetupTexture(slopeFoamTexture, kSlopeFoamUnit, stream);
        GenerateMipmaps(stream);
    } else {
        OpenGLUtils::SetupTexture(displacementTexture, kDisplacementUnit, stream);
        stream->glTexSubImage2DTight(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_FLOAT,
                                     GetDisplacementBuffer());
        OpenGLUtils::SetupTexture(slopeFoamTexture, kSlopeFoamUnit, stream);
        stream->glTexSubImage2DTight(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT,
                                     GetSlopeFoamBuffer());
        GenerateMipmaps(stream);
    }
    ++uploadCount;
}

bool FFTWaterModelOpenGL::PrepareProgram(double time, const void* key,
                                         const ProgramTargetGL& grid,
                                         const ProgramTargetGL& patch, bool patchProgram) {
    if (!FFTWaterModel::PrepShaders(time, const_cast<void*>(key)) || !key) return false;
    const ProgramTargetGL& target = patchProgram ? patch : grid;
    if (!target.stream) return false;
    CollectHeightMapReads();
    // The patch program reuses what the grid program uploaded in the same frame.
    if (fieldsChanged) {
        UploadFields(target.stream);
        fieldsChanged = false;
    }
    FFTWaterModelOpenGLContextFX* record;
    {
        ScopedProcessLock lock(effectMutex);
        std::unique_ptr<FFTWaterModelOpenGLContextFX>& slot = effects[key];
        if (!slot || !slot->Serves(grid, patch))
            slot = std::make_unique<FFTWaterModelOpenGLContextFX>(grid, patch, this);
        record = slot.get();
    }
    const float t = float(time);
    return patchProgram ? record->PrepPatchShader(t) : record->PrepShaders(t);
}

void FFTWaterModelOpenGL::Initialize(void* context) {
    if (!context) return;
    const auto& container = *static_cast<const EffectContainerOpenGL*>(context);
    ScopedProcessLock lock(effectMutex);
    std::unique_ptr<FFTWaterModelOpenGLContextFX>& slot = effects[context];
    const ProgramTargetGL grid = SurfaceProgramTarget(container, false);
    const ProgramTargetGL patch = SurfaceProgramTarget(container, true);
    if (!slot || !slot->Serves(grid, patch))
        slot = std::make_unique<FFTWaterModelOpenGLContextFX>(grid, patch, this);
}

bool FFTWaterModelOpenGL::PrepShaders(double time, void* context) {
    const auto* container = static_cast<const EffectContainerOpenGL*>(context);
    const ProgramTargetGL none;
    return PrepareProgram(time, context, container ? SurfaceProgramTarget(*container, false) : none,
                          container ? SurfaceProgramTarget(*container, true) : none, false);
}

bool FFTWaterModelOpenGL::PrepPatchShader(double time, void* context) {
    const auto* container = static_cast<const EffectContainerOpenGL*>(context);
    const ProgramTargetGL none;
    return PrepareProgram(time, context, container ? SurfaceProgramTarget(*container, false) : none,
                          container ? SurfaceProgramTarget(*container, true) : none, true);
}

void FFTWaterModelOpenGL::ReloadShaders() {
    ScopedProcessLock lock(effectMutex);
    effects.clear();
}

void FFTWaterModelOpenGL::ForgetContainer(const void* key) {
    ScopedProcessLock lock(effectMutex);
    effects.erase(key);
}

void FFTWaterModelOpenGL::LookUpLocations(FFTShaderParamsLocations& l,
                                          unsigned int program) const {
    l = FFTShaderParamsLocations();
    if (!program) return;
    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool ubo = caps && caps->useUBOs;
    auto find = ubo ? &OpenGLUtils::GetUniformOffsetInUBO
                    : static_cast<int (*)(unsigned int, const char*)>(&OpenGLUtils::GetUniformLocation);
    const SamplerUniformFunctionGL sampler(caps);
    l.displacementMap = sampler(program, "zelm_displacementMap");
    l.slopeFoamMap = sampler(program, "zelm_slopeFoamMap");
    l.textureSize = find(program, "zelm_textureSize");
    l.noiseAmplitude = find(program, "zelm_noiseAmplitude");
    l.invNoiseDistance = find(program, "zelm_invNoiseDistance");
    l.invDampingDistance = find(program, "zelm_invDampingDistance");
    l.textureLODBias = find(program, "zelm_textureLODBias");
    l.time = find(program, "zelm_time");
}

void FFTWaterModelOpenGL::WriteParameters(const FFTShaderParamsLocations& l,
                                          const ProgramTargetGL& target, float time) const {
    if (!target.program || !target.stream) return;
    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool programUniform = caps && caps->useProgramUniforms;
    const bool bindless = caps && caps->useBindlessTextures;
    Stream* stream = target.stream;
    const unsigned int program = target.program;

    // Samplers: handles in the handle block, handle uniforms, or the fixed units.
    if (bindless && target.textureHandles) {
        target.textureHandles->SetTextureAddress(l.displacementMap, displacementTexture, stream);
        target.textureHandles->SetTextureAddress(l.slopeFoamMap, slopeFoamTexture, stream);
    } else if (bindless) {
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(environment, program,
                                                              l.displacementMap,
                                                              displacementTexture,
                                                              programUniform, stream);
        OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(environment, program,
                                                              l.slopeFoamMap, slopeFoamTexture,
                                                              programUniform, stream);
    } else {
        OpenGLUtils::SetupTexture(displacementTexture, kDisplacementUnit, program,
                                  l.displacementMap, environment, programUniform, stream);
        OpenGLUtils::SetupTexture(slopeFoamTexture, kSlopeFoamUnit, program, l.slopeFoamMap,
                                  environment, programUniform, stream);
    }

    unsigned char* staging = target.parameters ? target.parameters->StagingBuffer() : nullptr;
    const float zoom = environment ? environment->GetZoomFactor() : 1.0f;
    float sizeX = 0, sizeY = 0;
    GetFftTextureSize(sizeX, sizeY);
    const float noiseDist = GetNoiseDistance() * zoom;
    const float dampDist = GetDisplacementDampingDistance() * zoom;
    OpenGLUniforms::SetUniformVec2(environment, program, l.textureSize, sizeX, sizeY, staging,
                                   programUniform, stream);
    OpenGLUniforms::SetUniformFloat(environment, program, l.noiseAmplitude,
                                    GetNoiseAmplitudeTerm(), staging, programUniform, stream);
    OpenGLUniforms::SetUniformFloat(environment, program, l.invNoiseDistance,
                                    noiseDist != 0 ? 1.0f / noiseDist : 0.0f, staging,
                                    programUniform, stream);
    OpenGLUniforms::SetUniformFloat(environment, program, l.invDampingDistance,
                                    dampDist != 0 ? 1.0f / dampDist : 0.0f, staging,
                                    programUniform, stream);
    OpenGLUniforms::SetUniformFloat(environment, program, l.textureLODBias, GetLodBias(), staging,
                                    programUniform, stream);
    OpenGLUniforms::SetUniformFloat(environment, program, l.time, time, staging, programUniform,
                                    stream);
}

// ---- height-map read-back ----------------------------------------------------------------

void FFTWaterModelOpenGL::DeleteHeightMapGLConfig(HeightMapGLConfig* gl,
                                                  HeightMapConfig* config) const {
    if (!gl) return;
    for (int i = 0; i < 2; ++i) {
        if (gl->fence[i] && Zelmar::glDeleteSync) Zelmar::glDeleteSync(GLsync(gl->fence[i]));
        gl->fence[i] = nullptr;
        if (gl->pbo[i]) {
            if (gl->mapped[i]) {
                Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo[i]);
                Zelmar::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            }
            Zelmar::glDeleteBuffers(1, &gl->pbo[i]);
            gl->pbo[i] = 0;
        }
    }
    delete gl;
    if (config && config->gl == gl) config->gl = nullptr;
}

bool FFTWaterModelOpenGL::ResizeReadBack(HeightMapConfig& config, int width, int height) {
    delete[] config.data;
    config.data = nullptr;
    config.width = width;
    config.height = height;
    HeightMapGLConfig* gl = config.gl;
    if (!pboReadBack || !gl) {
        // The synchronous path reads straight into the CPU copy.
        config.data = new float[size_t(width) * size_t(height)]();
        return true;
    }
    // glGetTexImage writes one float (the red channel) per texel, whatever the format.
    gl->bytes = sizeof(float) * size_t(width) * size_t(height);
    GLint previous = 0;
    ::glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    for (int i = 0; i < 2; ++i) {
        if (gl->fence[i]) Zelmar::glDeleteSync(GLsync(gl->fence[i]));
        gl->fence[i] = nullptr;
        if (gl->pbo[i]) {
            if (gl->mapped[i]) {
                Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo[i]);
                Zelmar::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            Zelmar::glDeleteBuffers(1, &gl->pbo[i]);
        }
        gl->mapped[i] = gl->pending[i] = false;
        Zelmar::glGenBuffers(1, &gl->pbo[i]);
        Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo[i]);
        Zelmar::glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(gl->bytes), nullptr,
                             GL_STREAM_READ);
    }
    Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previous));
    // The CPU copy appears with the first finished read.
    return gl->pbo[0] && gl->pbo[1];
}

void FFTWaterModelOpenGL::CollectRead(HeightMapConfig& config, int i) {
    HeightMapGLConfig* gl = config.gl;
    GLint previous = 0;
    ::glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo[i]);
    const void* mappedData = Zelmar::glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                                      GLsizeiptr(gl->bytes), GL_MAP_READ_BIT);
    if (mappedData) {
        const size_t texels = size_t(config.width) * size_t(config.height);
        if (!config.data) config.data = new float[texels];
        std::memcpy(config.data, mappedData, texels * sizeof(float));
        config.matrix = gl->matrix[i];
        Zelmar::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        Utils::DebugMsg("Error mapping height map buffer.");
    }
    Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previous));
    gl->pending[i] = false;
    Zelmar::glDeleteSync(GLsync(gl->fence[i]));
    gl->fence[i] = nullptr;
}

void FFTWaterModelOpenGL::CollectHeightMapReads() {
    if (!pboReadBack || !anyHeightMap.load(std::memory_order_acquire)) return;
    ScopedProcessLock lock(mutex);
    for (auto& entry : heightMaps) {
        HeightMapConfig& config = *entry.second;
        HeightMapGLConfig* gl = config.gl;
        if (!gl) continue;
        // Older read first, so the newest finished one is what stays.
        for (int k = 1; k >= 0; --k) {
            const int i = (gl->lastWritten + k) % 2;
            if (!gl->pending[i] || !gl->fence[i]) continue;
            const GLenum state = Zelmar::glClientWaitSync(GLsync(gl->fence[i]), 0, 0);
            if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED)
                CollectRead(config, i);
        }
    }
}

void FFTWaterModelOpenGL::UpdateHeightMap(void*, const Camera* camera, int texture,
                                          const Matrix4& matrix) {
    if (!camera) return;
    DrainGLErrors();
    CollectHeightMapReads();
    ScopedProcessLock lock(mutex);
    HeightMapConfig* config = FindHeightMap(camera);
    if (!config) {
        config = new HeightMapConfig();
        config->gl = new HeightMapGLConfig();
        heightMaps[camera] = config;
        anyHeightMap.store(true, std::memory_order_release);
        const_cast<Camera*>(camera)->AddDestroyListener(
            CameraDestroyListener(static_cast<FFTWaterModel*>(this), &FFTWaterModel::slot_CameraDeleted));
    }
    if (texture == 0) {
        CheckGLErrors(kSource);
        return;
    }
    ScopedTexture2DBinding keep;
    ::glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GLint width = 0, height = 0;
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) {
        CheckGLErrors(kSource);
        return;
    }
    HeightMapGLConfig* gl = config->gl;
    const bool havePBOs = pboReadBack && gl && gl->pbo[0] && gl->pbo[1];
    if (width != config->width || height != config->height || (pboReadBack && !havePBOs) ||
        (!pboReadBack && !config->data)) {
        if (!ResizeReadBack(*config, width, height)) {
            CheckGLErrors(kSource);
            return;
        }
    }

    ScopedTightPixelStore tight(true);
    if (pboReadBack && gl && gl->pbo[0] && gl->pbo[1]) {
        const int i = 1 - gl->lastWritten;
        gl->lastWritten = i;
        gl->matrix[i] = matrix;
        Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, gl->pbo[i]);
        ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, nullptr);
        if (gl->fence[i]) Zelmar::glDeleteSync(GLsync(gl->fence[i]));
        gl->fence[i] = Zelmar::glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl->pending[i] = true;
        Zelmar::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        config->matrix = matrix;
        ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, config->data);
    }
    CheckGLErrors(kSource);
}

bool FFTWaterModelOpenGL::HasHeightMap(const Camera* camera) const {
    if (anyHeightMap.load(std::memory_order_acquire)) {
        ScopedProcessLock lock(mutex);
        const HeightMapConfig* config = FindHeightMap(camera);
        if (config && ((config->gl && config->gl->pbo[0] && config->gl->pbo[1]) || config->data))
            return true;
    }
    return environment && environment->GetUserHeightCallback() != nullptr;
}

void FFTWaterModelOpenGL::slot_CameraDeleted(const Camera* camera) {
    ScopedProcessLock lock(mutex);
    auto it = heightMaps.find(camera);
    if (it == heightMaps.end()) return;
    DeleteHeightMapGLConfig(it->second->gl, it->second);
    DeleteHeightMapConfig(it->second);
    heightMaps.erase(it);
    anyHeightMap.store(!heightMaps.empty(), std::memory_order_release);
}

} // namespace Zelmar
