#pragma once
// A fixed-size batch of spray particles sharing one texture. Each particle is written once,
// when it starts (position, velocity, size, start time); the vertex shader moves it
// ballistically under gravity, so the CPU never touches a live particle again. This base
// holds the renderer-independent logic; ParticleSystemOpenGL writes and draws the vertices.

#include <vector>

#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Camera;
class Environment;
class ProjectedGrid;

/// The time origin of particle start times, so that the start times and the shader's time
/// stay small enough for single-precision floats. Set by the first start that finds it
/// unset. Systems drawn together in one batch share one origin (ShareTimeOrigin).
struct ParticleTimeOrigin {
    double time = 0;
    bool set = false;
};

class ParticleSystem : public MemObject {
public:
    /// Reads "particles-pure-additive-blend", "alpha-mask" and "particles-traditional-blend".
    explicit ParticleSystem(const Environment* environment);
    ~ParticleSystem() override = default;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    /// False without a texture or a grid.
    virtual bool Initialize(int texture, int particleCount, const ProjectedGrid* grid) = 0;
    /// Starts every particle of the system around `position`; makes it alive until its
    /// expiration time. `container` is the drawing side's container for the camera.
    virtual void Start(double startTime, double lifetime, const Vector3& direction,
                       float directionVariance, float speed, float speedVariance,
                       const Vector3& position, float positionVariance, float size,
                       float sizeVariance, void* container, const Camera* camera) = 0;
    /// Starts one particle per position in the next slots of the ring.
    virtual void StartBatch(double startTime, const std::vector<Vector3>& positions,
                            const Vector3& direction, float directionVariance, float speed,
                            float speedVariance, float positionVariance, float size,
                            float sizeVariance, void* container, const Camera* camera) = 0;
    virtual void SetupCommonState(double time, void* container, const Camera* camera) const = 0;
    virtual bool Draw(void* container, const Camera* camera) const = 0;
    virtual void CleanupCommonState(void* container) const = 0;

    /// Kills the system at the time a particle thrown up at `verticalSpeed` has fallen
    /// `height` below its start, or at the lifetime (±0.1 s), whichever is first; never
    /// starts it (expiration 0) when no such time exists.
    void ComputeExpirationTime(double startTime, double height, double verticalSpeed,
                               double lifetime);
    /// Step of the lattice geocentric positions are stored relative to, world units.
    static constexpr double kReferenceLattice = 100000.0;
    /// The lattice point nearest the camera (geocentric worlds snap to kReferenceLattice;
    /// flat worlds use the origin) and the camera's position relative to it; containers
    /// store vertex positions relative to such a point. Nothing without an environment or
    /// a camera.
    static void GetLocalReference(Vector3& reference, Vector3& local, const Camera* camera,
                                  const Environment* environment);

    /// Sets the time origin (once) and returns it.
    double TimeOriginFor(double startTime);
    /// The origin this system's start times count from, and whether it is set.
    const ParticleTimeOrigin& GetTimeOrigin() const { return *timeOrigin; }
    /// Makes this system use `other`'s time origin (for systems drawn in one batch).
    void ShareTimeOrigin(ParticleSystem& other) { timeOrigin = other.timeOrigin; }

    double GetExpirationTime() const { return expirationTime; }
    void SetExpirationTime(double t) { expirationTime = t; }
    const Environment* GetEnvironment() const { return environment; }
    const ProjectedGrid* GetGrid() const { return grid; }
    int GetNextRingSlot() const { return nextRingSlot; }
    void SetNextRingSlot(int slot) { nextRingSlot = slot; }
    float GetTransparency() const { return transparency; }
    void SetTransparency(float t) { transparency = t; }
    /// Metres per second squared.
    float GetGravity() const { return gravity; }
    void SetGravity(float g) { gravity = g; }
    bool GetPureAdditive() const { return pureAdditive; }
    bool GetAlphaMask() const { return alphaMask; }
    bool GetTraditionalBlend() const { return traditionalBlend; }
    /// The system's region in its container's shared vertex buffer; −1 until set.
    int GetBufferSlot() const { return bufferSlot; }
    void SetBufferSlot(int slot) { bufferSlot = slot; }

protected:
    double expirationTime = 0;
    const Environment* environment;
    const ProjectedGrid* grid = nullptr;
    int nextRingSlot = 0;
    float transparency = 1.0f;
    float gravity = 9.81f;
    bool pureAdditive = false;
    bool alphaMask = false;
    bool traditionalBlend = false;
    int bufferSlot = -1;

private:
    ParticleTimeOrigin ownTimeOrigin;
    ParticleTimeOrigin* timeOrigin = &ownTimeOrigin;
};

} // namespace Zelmar
