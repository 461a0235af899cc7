#pragma once
// Spray thrown off the breaking crests of the FFT sea. Each frame the water model reports
// the points of its tile where the foam term is high; the spray manager places them on the
// tiles around the camera, thins them out, and starts one particle per surviving point in
// one ring-buffered particle system that is drawn right away. This base holds the
// renderer-independent choice of positions; SprayManagerOpenGL draws.

#include <memory>
#include <vector>

#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Camera;
class Environment;
class ParticleSystem;
class ProjectedGrid;
class TBoundingBox;

class SprayManager : public MemObject {
public:
    /// Reads the "fft-spray-..." settings (lengths in metres, divided by the world units).
    explicit SprayManager(const Environment* environment);
    ~SprayManager() override;
    SprayManager(const SprayManager&) = delete;
    SprayManager& operator=(const SprayManager&) = delete;

    /// Records the grid (not owned). False without a grid or an environment.
    virtual bool Initialize(const ProjectedGrid* grid);
    /// Emits and draws the spray of this frame; only spray inside `box` when one is given.
    /// `waveHeading` is the wave direction in radians. False when nothing can be drawn
    /// (spray off, no grid, no particle system, not an FFT sea).
    virtual bool Draw(double time, float waveHeading, const TBoundingBox* box, void* context,
                      const Camera* camera) const = 0;
    virtual void D3D9DeviceLost() {}
    virtual void D3D9DeviceReset() {}
    /// The particle program for (context, camera); 0 without one.
    virtual unsigned int GetShader(void* context, const Camera* camera) const = 0;
    virtual bool ReloadShaders(const std::vector<unsigned int>& userShaders);
    /// Builds what (context, camera) draws with ahead of the first draw.
    virtual void Initialize(void* context, const Camera* camera);

    /// The world positions of this frame's spray around the camera (into `out`, emptied
    /// first), from the water model's tile-local points (into `sprays`); `direction` is the
    /// world wave direction. False when spray is off or the sea is not an FFT sea; true with
    /// an empty list when the camera is too far from the water or nothing is in view.
    bool ComputeSprayPositions(std::vector<Vector3>& out, std::vector<Vector3>& sprays,
                               float waveHeading, const Vector3& direction,
                               const TBoundingBox* box, const Camera* camera) const;

    /// Forget the environment (it is being destroyed).
    void EnvironmentDeleted() { environment = nullptr; }
    const Environment* GetEnvironment() const { return environment; }
    const ProjectedGrid* GetGrid() const { return grid; }
    ParticleSystem* GetParticleSystem() const { return particleSystem.get(); }
    bool GetSprayEnabled() const { return sprayEnabled; }
    int GetMaxSprays() const { return maxSprays; }
    int GetSparsity() const { return sparsity; }
    int GetBudget() const { return budget; }

protected:
    void ReadConfigSettings();

    const Environment* environment;
    const ProjectedGrid* grid = nullptr;
    std::unique_ptr<ParticleSystem> particleSystem;
    bool sprayEnabled = false;
    int maxSprays = 10000;
    float directionVariance = 0.2f;
    float velocity = 0.7f;
    float velocityVariance = 0.5f;
    float positionVariance = 0.2f;
    float particleSize = 1.3f;
    float sizeVariance = 0.3f;
    float transparency = 1.0f;
    float originDepth = 0.8f;
    float gravity = 9.81f;
    float cullDistance = 1000.0f;
    float positionLead = 0.5f;
    int sparsity = 4;
    int budget = 10;
    double tileSizeX = 1024;
    double tileSizeY = 1024;
};

} // namespace Zelmar
