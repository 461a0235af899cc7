#pragma once
// Light and surface appearance of one ocean that does not come from the waves: refraction
// colour, shininess and foam settings. Renderer subclasses add the textures and uniforms.

#include "MemAlloc.h"

namespace Zelmar {

class Environment;
class ProjectedGrid;

class OceanLightingModel : public MemObject {
public:
    /// `env` is not owned; the grid clears it when the environment goes first.
    explicit OceanLightingModel(const Environment* env) : environment(env) {}
    ~OceanLightingModel() override = default;
    OceanLightingModel(const OceanLightingModel&) = delete;
    OceanLightingModel& operator=(const OceanLightingModel&) = delete;

    /// Stores the grid and reads the settings; false (reported) on a negative colour,
    /// shininess, foam scale or foam blend.
    virtual bool Initialize(const ProjectedGrid* grid);
    /// Writes the model's uniforms into the surface or patch program of `container`.
    virtual bool PrepShaders(void* container) = 0;
    virtual bool PrepPatchShader(void* container) = 0;
    virtual void ReloadShaders() {}
    /// Per-container graphics set-up.
    virtual void Initialize(void* container) { (void)container; }

    /// Shininess, foam scale (÷ world units), foam blend and wash LOD bias; false on a
    /// negative value (reported; the earlier values stay read).
    bool ReadConfigSettings();

    /// The refraction colour in use (r, g, b): the override when set, else the colour for a
    /// sky with or without an environment cube map.
    const double* GetRefractionColor() const;
    void SetRefractionColorOverride(double r, double g, double b);

    double GetShininess() const { return shininess; }
    float GetFoamScale() const { return foamScale; }
    float GetFoamBlend() const { return foamBlend; }
    float GetPropWashLodBias() const { return propWashLodBias; }
    bool GetHighResolutionFoam() const { return highResolutionFoam; }
    const ProjectedGrid* GetGrid() const { return grid; }
    const Environment* GetEnvironment() const { return environment; }
    /// Null when the environment is deleted before the ocean.
    void SetEnvironment(const Environment* env) { environment = env; }

protected:
    const Environment* environment = nullptr;
    double refractionColorOverride[3] = {0, 0, 0};
    double refractionColor[3] = {0.0, 0.2, 0.3};
    double refractionColorNoEnvMap[3] = {0.0, 0.2, 0.3};
    bool overrideSet = false;
    double shininess = 5.0;
    float foamScale = 16.0f;
    float foamBlend = 0.5f;
    float propWashLodBias = 1.0f;
    bool highResolutionFoam = false;
    const ProjectedGrid* grid = nullptr;
};

} // namespace Zelmar
