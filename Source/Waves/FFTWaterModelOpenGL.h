#pragma once
// The FFT sea on OpenGL: the displacement and slope-foam textures the surface programs
// sample, the uniforms that describe them, and the read-back of the application's height
// maps for CPU depth queries.

#include <map>
#include <memory>

#include "Device/ProgramTargetGL.h"
#include "Waves/FFTWaterModel.h"

namespace Zelmar {

class BindlessCapsGL;
class EffectContainerOpenGL;
class FFTWaterModelOpenGL;

/// The GL half of a camera's height map: two pixel-pack buffers read alternately, each
/// with its fence and the texture matrix of the read it holds. Only the GL thread touches
/// the buffers; finished reads are copied into the HeightMapConfig's data array, which
/// the queries read.
struct HeightMapGLConfig {
    unsigned int pbo[2] = {0, 0};
    void* fence[2] = {nullptr, nullptr}; // GLsync
    bool mapped[2] = {false, false};
    bool pending[2] = {false, false};
    int lastWritten = 0;
    Matrix4 matrix[2];
    size_t bytes = 0; // of each buffer: one float per texel
};

/// The uniform locations (or offsets in the shader-parameters block) of one program.
struct FFTShaderParamsLocations {
    int displacementMap = -1;
    int slopeFoamMap = -1;
    int textureSize = -1;
    int noiseAmplitude = -1;
    int invNoiseDistance = -1;
    int invDampingDistance = -1;
    int textureLODBias = -1;
    int time = -1;
};

/// The locations of one surface container's two programs.
class FFTWaterModelOpenGLContextFX {
public:
    FFTWaterModelOpenGLContextFX(const ProgramTargetGL& grid, const ProgramTargetGL& patch,
                                 const FFTWaterModelOpenGL* model);

    /// Writes the model's textures and uniforms into the grid (or patch) program; true.
    bool PrepShaders(float time) const;
    bool PrepPatchShader(float time) const;

    const FFTShaderParamsLocations& GridLocations() const { return gridLocations; }
    const FFTShaderParamsLocations& PatchLocations() const { return patchLocations; }

    /// Whether the record was made for these programs. A container made after another
    /// one died may sit at its address; its programs and blocks are then other ones.
    bool Serves(const ProgramTargetGL& g, const ProgramTargetGL& p) const {
        return grid == g && patch == p;
    }

private:
    ProgramTargetGL grid, patch;
    const FFTWaterModelOpenGL* model;
    FFTShaderParamsLocations gridLocations, patchLocations;
};

class FFTWaterModelOpenGL : public FFTWaterModel {
public:
    FFTWaterModelOpenGL(const Environment* environment, WaterModelTypes type,
                        OceanQuality quality);
    /// Deletes the textures (while the environment exists) and the read-back buffers.
    /// Needs the GL context current.
    ~FFTWaterModelOpenGL() override;

    /// Sets the model up, probes mipmap and read-back support and creates the textures
    /// (handing them to an end-to-end back end). False, reported, on failure; an error the
    /// application left in the GL queue does not count. Needs the GL context current.
    bool Initialize(const WaterModelInitializationParams& params, void* context) override;
    bool UpdateSimulation(double time, const Camera* camera) override;
    /// Makes the record of `context` (an EffectContainerOpenGL) unless it exists.
    void Initialize(void* context) override;
    /// Prepares the grid (or patch) program of `context`, an EffectContainerOpenGL, right
    /// before the grid draws with it; see PrepareProgram.
    bool PrepShaders(double time, void* context) override;
    bool PrepPatchShader(double time, void* context) override;

    /// Prepares one program of a surface container: uploads the fields when the sea moved
    /// since the last upload (once per frame, whichever program comes first), binds the
    /// textures and writes the uniforms. `key` identifies the container (its record of
    /// locations is made on first use). False when the base preparation fails.
    bool PrepareProgram(double time, const void* key, const ProgramTargetGL& grid,
                        const ProgramTargetGL& patch, bool patchProgram);
    /// Forgets every container's locations; they are looked up again on next use.
    void ReloadShaders() override;
    /// Drops the record of a container that goes away.
    void ForgetContainer(const void* key);

    /// Reads the height map `texture` (GL name, its red channel in metres through the
    /// environment's height-map range) for `camera`'s depth queries, synchronously or
    /// through two pixel-pack buffers. On the GL thread.
    void UpdateHeightMap(void* context, const Camera* camera, int texture,
                         const Matrix4& matrix) override;
    /// On the GL thread: copies every finished pixel-pack read into its camera's CPU copy
    /// (called by UpdateHeightMap and by each program preparation).
    void CollectHeightMapReads();
    bool HasHeightMap(const Camera* camera) const override;
    void slot_CameraDeleted(const Camera* camera) override;

    /// Slope-foam first, then displacement.
    void GetTextures(int& slopeFoam, int& displacement) const override;
    unsigned int GetDisplacementTexture() const { return displacementTexture; }
    unsigned int GetSlopeFoamTexture() const { return slopeFoamTexture; }
    bool IsMipmapGenerationSupported() const { return mipmapGenerationSupported; }
    bool UsesPBOReadBack() const { return pboReadBack; }
    const BindlessCapsGL* GetBindlessCaps() const;
    /// Number of field uploads so far (one per frame in which the sea moved).
    unsigned long GetUploadCount() const { return uploadCount; }

    /// Looks up the uniforms of `program`.
    void LookUpLocations(FFTShaderParamsLocations& locations, unsigned int program) const;
    /// Binds the textures and writes the uniforms of one program.
    void WriteParameters(const FFTShaderParamsLocations& locations, const ProgramTargetGL& target,
                         float time) const;

    void DeleteHeightMapGLConfig(HeightMapGLConfig* gl, HeightMapConfig* config) const;

private:
    bool SetUpTextures();
    void UploadFields(Stream* stream);
    void GenerateMipmaps(Stream* stream) const;
    bool ResizeReadBack(HeightMapConfig& config, int width, int height);
    void CollectRead(HeightMapConfig& config, int index);

    unsigned int displacementTexture = 0;
    unsigned int slopeFoamTexture = 0;
    bool mipmapGenerationSupported = true;
    bool pboReadBack = false;
    bool fieldsChanged = true;
    unsigned long uploadCount = 0;

    ProcessMutex effectMutex;
    std::map<const void*, std::unique_ptr<FFTWaterModelOpenGLContextFX>> effects;
};

} // namespace Zelmar
