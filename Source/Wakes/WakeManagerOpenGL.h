#pragma once
// The wake manager on OpenGL: loads the wake textures, reads the per-renderer limits and,
// each time a surface program is about to draw, writes the camera's visible disturbances
// into that program's wake arrays (or its wake uniform block).

#include <map>
#include <memory>
#include <vector>

#include "Core/ProcessMutex.h"
#include "Device/PSFXContainerOpenGLCreator.h"
#include "Device/ProgramTargetGL.h"
#include "Spray/ParticleProviders.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WakeShaderElements.h"

namespace Zelmar {

class BindlessCapsGL;
class EffectContainerOpenGL;
class PSFXContainerOpenGL;
class ParticleSystemOpenGL;
class UBOGL;
class WakeManagerOpenGL;

/// The scalar wake uniforms of one program: locations, or offsets in the uniform block
/// that holds each (the wake block, or the surface's shader-parameters block).
struct WakeShaderParamLocations {
    int displacementTexture = -1;
    int doWakes = -1;
    int washLength = -1;
    int numPropWashes = -1;
    int numCircularWaves = -1;
    int numKelvinWakes = -1;
    int numLeewardDampeners = -1;
    int leewardDampeningStrength = -1;
    /// Per scalar after the displacement texture, in the order above: whether its offset
    /// is in the shader-parameters block rather than the wake block.
    bool inParameters[7] = {};
};

struct CircularWaveLocsOpenGL {
    int amplitude = -1, radius = -1, k = -1, halfWavelength = -1, position = -1;
};
struct KelvinWakeLocsOpenGL {
    int amplitude = -1, position = -1, shipPosition = -1, foam = -1, hullWakeWidth = -1,
        hullWakeLengthReciprocal = -1;
};
struct PropWashLocsOpenGL {
    int propPosition = -1, washWidth = -1, delta = -1, distFromSource = -1, washLength = -1,
        alphaStart = -1, alphaEnd = -1;
};
struct LeewardDampenerLocsOpenGL {
    int bow = -1, stern = -1, dampening = -1;
};

/// The element locations of one program's four wake arrays, sized by the limits.
struct WaveLocsOpenGL {
    WaveLocsOpenGL(int circular, int kelvin, int propWash, int leeward);
    std::vector<CircularWaveLocsOpenGL> circular;
    std::vector<KelvinWakeLocsOpenGL> kelvin;
    std::vector<PropWashLocsOpenGL> propWash;
    std::vector<LeewardDampenerLocsOpenGL> leeward;
};

/// Per surface container: both programs' locations and, with uniform buffers, the wake
/// block the two programs share.
class WakeManagerOpenGLContextFX {
public:
    /// Looks the locations up and, with uniform buffers, creates the wake block and binds
    /// it to its binding point in both programs. Needs the GL context current.
    WakeManagerOpenGLContextFX(const ProgramTargetGL& grid, const ProgramTargetGL& patch,
                               WakeManagerOpenGL* owner);
    ~WakeManagerOpenGLContextFX();
    WakeManagerOpenGLContextFX(const WakeManagerOpenGLContextFX&) = delete;
    WakeManagerOpenGLContextFX& operator=(const WakeManagerOpenGLContextFX&) = delete;

    /// Writes `elements` into the grid (or patch) program; true.
    bool PrepShaders(const WakeShaderElements& elements);
    bool PrepPatchShader(const WakeShaderElements& elements);

    UBOGL* GetWakeParametersUBO() const { return wakeParameters.get(); }
    const WakeShaderParamLocations& MainLocations() const { return mainLocations; }
    const WakeShaderParamLocations& PatchLocations() const { return patchLocations; }
    const WaveLocsOpenGL& MainWaveLocations() const { return mainWaves; }
    const WaveLocsOpenGL& PatchWaveLocations() const { return patchWaves; }

    /// Whether the record was made for these programs. A container made after another
    /// one died may sit at its address; its programs and blocks are then other ones.
    bool Serves(const ProgramTargetGL& g, const ProgramTargetGL& p) const {
        return grid == g && patch == p;
    }

private:
    void GetGridUniforms();
    void LookUp(WakeShaderParamLocations& l, WaveLocsOpenGL& waves, unsigned int program);
    void Write(const WakeShaderElements& e, const WakeShaderParamLocations& l,
               const WaveLocsOpenGL& waves, const ProgramTargetGL& target);
    void SetUpUBO(Stream* stream);
    void BindDisplacementTexture(const WakeShaderParamLocations& l, const ProgramTargetGL& target);

    ProgramTargetGL grid, patch;
    WakeManagerOpenGL* owner;
    WakeShaderParamLocations mainLocations, patchLocations;
    WaveLocsOpenGL mainWaves, patchWaves;
    std::unique_ptr<UBOGL> wakeParameters;
};

class WakeManagerOpenGL : public WakeManager {
public:
    WakeManagerOpenGL(const Environment* environment, double worldUnits,
                      const std::vector<unsigned int>& userShaders);
    /// Frees the per-container records always; the textures only while the environment
    /// exists (their deletion needs its device and the GL context current).
    ~WakeManagerOpenGL() override;

    /// Records grid and basis, reads "max-circular-waves-opengl", "max-wake-waves-opengl",
    /// "max-prop-wash-opengl", "max-leeward-dampeners-opengl" and
    /// "leeward-dampening-strength", and loads the four wake textures. False, reported, when
    /// a texture fails (the ocean then fails to be created); a GL error the application left
    /// behind does not count.
    bool Initialize(const ProjectedGrid* grid, const Matrix3& basis) override;
    /// Makes the record of `context` (an EffectContainerOpenGL) unless it exists.
    void Initialize(void* context, const Camera* camera) override;
    /// Writes the camera's visible disturbances into the grid (or patch) program of
    /// `context`, an EffectContainerOpenGL. False without an environment or a context.
    bool PrepShaders(void* context, const Camera* camera) override;
    bool PrepPatchShader(void* context, const Camera* camera) override;
    /// Forgets every container's record; they are made again on next use.
    bool ReloadShaders(const std::vector<unsigned int>& userShaders) override;
    /// Empties the spray queue once every camera has drawn.
    void PostDrawConcurrent() override;
    /// Starts the queued sprays the camera sees in the (stream, camera) entry's particle
    /// systems, then draws the entry's live systems.
    void UpdateAndDrawSprays(double time, void* context, const Camera* camera) override;
    void DrawActiveSprays(double time, void* context, const Camera* camera) override;
    /// The spray particle program of (context, camera); 0 without one.
    unsigned int GetShader(void* context, const Camera* camera) const override;
    ParticleSystemManager* GetPSManager(const Camera* camera) const override;

    using SprayProvider =
        ParticlesProviderForContextAndCamera<PSFXContainerOpenGL, WakeManagerOpenGL,
                                             ParticleSystemOpenGL>;
    /// What the spray provider builds its containers from.
    const PSFXContainerOpenGLCreator& GetSprayCreator() const { return sprayCreator; }
    SprayProvider* GetSprayProvider() const { return sprayProvider.get(); }
    /// The systems draw in one indirect multi-draw ("wake-sprays-batched-draw-opengl" on
    /// and the device able to).
    bool GetBatchedSprays() const { return sprayCreator.instancing; }
    float GetWakeSprayTransparency() const;

    /// The container's wake block (null without uniform buffers).
    UBOGL* GetWakeParametersUBO(void* context);
    const BindlessCapsGL* GetBindlessCaps() const;

    /// Writes the camera's disturbances into one program of a container; `key` identifies
    /// the container, whose record is made from the two targets on first use.
    bool PrepareProgram(const void* key, const ProgramTargetGL& grid, const ProgramTargetGL& patch,
                        bool patchProgram, const Camera* camera);
    /// The records the last preparation wrote.
    const WakeShaderElements& GetElements() const { return elements; }

    unsigned int GetSprayTexture() const { return sprayTexture; }
    unsigned int GetWakeDisplacementTexture() const { return displacementTexture; }
    float GetLeewardDampeningStrength() const { return leewardDampeningStrength; }
    const std::vector<unsigned int>& GetUserShaders() const { return userShaders; }

private:
    WakeManagerOpenGLContextFX* Record(const void* key, const ProgramTargetGL& grid,
                                       const ProgramTargetGL& patch);
    bool LoadTextures();
    void DeleteTextures();

    unsigned int sprayTexture = 0;
    unsigned int rotorTexture = 0;
    unsigned int tidalTexture = 0;
    unsigned int displacementTexture = 0;
    float leewardDampeningStrength = 0.1f;
    std::vector<unsigned int> userShaders;
    WakeShaderElements elements;

    ProcessMutex effectMutex;
    std::map<const void*, std::unique_ptr<WakeManagerOpenGLContextFX>> effects;

    PSFXContainerOpenGLCreator sprayCreator;
    std::unique_ptr<ParticleSystemManagerFactory> managerFactory;
    std::unique_ptr<SprayProvider> sprayProvider;
};

} // namespace Zelmar
