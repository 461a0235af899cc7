#pragma once
// The lighting model on OpenGL: the five surface textures loaded from the resources folder
// and, per surface container, the light, refraction, foam and reflection-map uniforms.

#include <map>
#include <memory>

#include "Core/ProcessMutex.h"
#include "Device/ProgramTargetGL.h"
#include "Surface/OceanLightingModel.h"

namespace Zelmar {

class BindlessCapsGL;
class EffectContainerOpenGL;
class OceanLightingModelOpenGL;

/// The seventeen locations (or offsets in the container's blocks) of one program, -1 for
/// a uniform the program lacks.
struct LightingShaderParamsLocations {
    int L = -1;
    int lightColor = -1;
    int ambientColor = -1;
    int refractColor = -1;
    int cubeMap = -1;
    int planarReflectionMap = -1;
    int shininess = -1;
    int foamScale = -1;
    int noiseTex = -1;
    int hasEnvMap = -1;
    int hasPlanarReflectionMap = -1;
    int planarReflectionDisplacementScale = -1;
    int foamBlend = -1;
    int washTex = -1;
    int lightFoamTex = -1;
    int breakerTex = -1;
    int hullWakeTexture = -1;
};

/// The parameter locations of one surface container's two programs.
class OceanLightingModelOpenGLContextFX {
public:
    OceanLightingModelOpenGLContextFX(const ProgramTargetGL& grid, const ProgramTargetGL& patch,
                                      const OceanLightingModelOpenGL* model);

    /// Writes the model's values into the grid (or patch) program; true.
    bool PrepShaders() const;
    bool PrepPatchShader() const;

    const LightingShaderParamsLocations& GridLocations() const { return gridLocations; }
    const LightingShaderParamsLocations& PatchLocations() const { return patchLocations; }

    /// Whether the record was made for these programs. A container made after another
    /// one died may sit at its address; its programs and blocks are then other ones.
    bool Serves(const ProgramTargetGL& g, const ProgramTargetGL& p) const {
        return grid == g && patch == p;
    }

private:
    ProgramTargetGL grid, patch;
    const OceanLightingModelOpenGL* model;
    LightingShaderParamsLocations gridLocations, patchLocations;
};

class OceanLightingModelOpenGL : public OceanLightingModel {
public:
    explicit OceanLightingModelOpenGL(const Environment* env);
    /// Deletes the textures (while the environment exists; context current) and the records.
    ~OceanLightingModelOpenGL() override;

    using OceanLightingModel::Initialize;
    /// Reads the settings, then loads the textures. False with the failing step's message;
    /// the ocean then fails to be created rather than draw without textures.
    bool Initialize(const ProjectedGrid* grid) override;
    /// Makes the record of `container` (an EffectContainerOpenGL) unless it exists.
    void Initialize(void* container) override;
    /// Writes the uniforms into the grid (or patch) program of `container`, an
    /// EffectContainerOpenGL. False for a null container or without an environment.
    bool PrepShaders(void* container) override;
    bool PrepPatchShader(void* container) override;
    /// Forgets every container's locations; they are looked up again on next use.
    void ReloadShaders() override;

    /// Loads the five textures; the first that fails stops with its message and false.
    /// An error the application left in the GL queue does not count.
    bool SetUpTextures();
    const BindlessCapsGL* GetBindlessCaps() const;

    /// The record of `key`, made from the two targets on first use.
    const OceanLightingModelOpenGLContextFX* Record(const void* key, const ProgramTargetGL& grid,
                                                    const ProgramTargetGL& patch);
    void LookUpLocations(LightingShaderParamsLocations& locations, unsigned int program) const;
    void WriteParameters(const LightingShaderParamsLocations& locations,
                         const ProgramTargetGL& target) const;

    unsigned int GetLightFoamTexture() const { return lightFoamTexture; }
    unsigned int GetNoiseTexture() const { return noiseTexture; }
    unsigned int GetWashTexture() const { return washTexture; }
    unsigned int GetBreakerTexture() const { return breakerTexture; }
    unsigned int GetHullWakeTexture() const { return hullWakeTexture; }

private:
    bool Prepare(void* container, bool patch);
    void DeleteTextures();

    unsigned int lightFoamTexture = 0;
    unsigned int noiseTexture = 0;
    unsigned int washTexture = 0;
    unsigned int breakerTexture = 0;
    unsigned int hullWakeTexture = 0;
    ProcessMutex effectMutex;
    std::map<const void*, std::unique_ptr<OceanLightingModelOpenGLContextFX>> effects;
};

} // namespace Zelmar
