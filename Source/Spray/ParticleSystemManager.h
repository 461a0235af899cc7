#pragma once
// A set of particle systems (not owned) of one stream and camera, and the draw of the ones
// still alive. The OpenGL manager draws them all with one indirect multi-draw.

#include <cstdint>
#include <list>
#include <vector>

namespace Zelmar {

class Camera;
class Environment;
class ParticleSystem;

/// One entry of an indirect array draw, in the order GL reads it.
struct DrawArraysIndirectCommand {
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t firstVertex;
    uint32_t baseInstance;
};

class ParticleSystemManager {
public:
    ParticleSystemManager();
    virtual ~ParticleSystemManager() = default;
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    /// Draws every registered system alive at `time` (expiration later than `time`).
    virtual void DrawAllActive(double time, void* container, const Camera* camera);

    /// Registers a system; the caller keeps it and must clear it before deleting it.
    void AddParticleSystem(ParticleSystem* system) { systems.push_back(system); }
    void ClearParticleSystems() { systems.clear(); }
    /// Rebuilds the list of systems alive at `time`, in registration order.
    void UpdateActiveList(double time);
    const std::vector<ParticleSystem*>& GetActiveList() const { return active; }
    const std::list<ParticleSystem*>& GetParticleSystems() const { return systems; }

protected:
    std::list<ParticleSystem*> systems;
    std::vector<ParticleSystem*> active;
};

/// Makes particle system managers of one kind; the caller owns what create() returns.
class ParticleSystemManagerFactory {
public:
    virtual ~ParticleSystemManagerFactory() = default;
    virtual ParticleSystemManager* create() = 0;
};

template <class T>
class ParticleSystemManagerFactoryForType : public ParticleSystemManagerFactory {
public:
    ParticleSystemManager* create() override { return new T; }
};

template <class T>
class ParticleSystemFactoryForType {
public:
    T* create(const Environment* environment) { return new T(environment); }
};

} // namespace Zelmar
