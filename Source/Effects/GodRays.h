#pragma once
// Light shafts under the water: a fixed lattice of vertical sheets placed each frame on the
// refracted sun ray that reaches the camera. The base builds the per-frame parameters; the
// GL sibling owns the lattice and the programs.

#include <vector>

#include "Matrix3.h"
#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Camera;
class Environment;
class ProjectedGrid;

/// What one god-ray draw needs, built afresh for every draw.
struct GodRayDrawParams {
    /// The settings and the environment's light; every computed field zero.
    static GodRayDrawParams FromEnvironment(const Environment* environment);

    int meshDimension = 50;   ///< lattice positions per side ("god-rays-mesh-dimension")
    float effectDepth = 30;   ///< depth of the sheets, world units
    Vector3 cameraPosition;
    Vector3 extinction;       ///< per colour channel, per world unit
    Vector3 origin;           ///< lattice origin on the refracted sun ray
    Vector3 viewDirection;
    float spacing = 0;        ///< world units between lattice positions
    double adjustmentFactor = 0.8;
    Vector3 lightDirection;   ///< towards the sun or moon
    Vector3 lightColor;
    float textureSize[2] = {1024, 1024};  ///< FFT tile size, as the surface uses it
    float fade = 1.0f;        ///< the grid's god-ray visibility
    Matrix3 basis = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    Matrix3 inverseBasis = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
};

class GodRays : public MemObject {
public:
    explicit GodRays(const Environment* environment);
    ~GodRays() override = default;

    /// Builds the lattice from the settings; false when it could not be made.
    bool Initialize();
    /// The program of (context, camera); 0 when it failed.
    virtual unsigned int GetShader(void* context, const Camera* camera) = 0;
    /// Rebuilds every program.
    virtual bool ReloadShaders() = 0;
    /// Draws the rays for the camera (under water); false when nothing was drawn.
    bool Draw(const ProjectedGrid* grid, void* context, const Camera* camera);
    /// The water model's textures, read by the programs (GL names, not owned).
    void SetTextures(int slopeFoam, int displacement) {
        slopeFoamTexture = slopeFoam;
        displacementTexture = displacement;
    }
    int GetSlopeFoamTexture() const { return slopeFoamTexture; }
    int GetDisplacementTexture() const { return displacementTexture; }
    /// Builds the (context, camera) program ahead of the first draw.
    virtual void Initialize(void* context, const Camera* camera) = 0;
    /// The ocean clears it when the environment goes.
    void SetEnvironment(const Environment* env) { environment = env; }
    const Environment* GetEnvironment() const { return environment; }
    /// Lattice positions per side, fixed when the lattice was built.
    int GetMeshDimension() const { return meshDimension; }

    /// Places the lattice for the camera: origin, spacing, view direction, position and
    /// light. False (nothing filled in beyond the light) when the upward ray from the
    /// camera misses the water.
    static bool ComputeConstants(GodRayDrawParams& params, const Environment* environment,
                                 const ProjectedGrid* grid, const Camera* camera);

protected:
    virtual bool SetupMesh(const GodRayDrawParams& params) = 0;
    virtual bool DrawMesh(const GodRayDrawParams& params, void* context,
                          const Camera* camera) = 0;

    const Environment* environment;

private:
    int slopeFoamTexture = 0;
    int displacementTexture = 0;
    int meshDimension = 50;
};

} // namespace Zelmar
