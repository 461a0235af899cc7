#pragma once
// What a particle program container needs to build itself.

#include <vector>

namespace Zelmar {

class Environment;

struct PSFXContainerOpenGLCreator {
    const Environment* environment = nullptr;
    std::vector<unsigned int> userShaders;  // the application's GL shader names
    int numParticleSystems = 0;
    int particlesPerSystem = 0;
    int verticesPerParticle = 0;
    bool instancing = false;
};

} // namespace Zelmar
