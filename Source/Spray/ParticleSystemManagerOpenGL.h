#pragma once
// The OpenGL manager: draws the live systems of one stream and camera with one indirect
// multi-draw when the container was built for it, one draw per system otherwise.

#include <vector>

#include "Spray/ParticleSystemManager.h"

namespace Zelmar {

class ParticleSystemManagerOpenGL : public ParticleSystemManager {
public:
    ParticleSystemManagerOpenGL();
    void DrawAllActive(double time, void* container, const Camera* camera) override;

    const std::vector<DrawArraysIndirectCommand>& GetCommands() const { return commands; }

private:
    std::vector<DrawArraysIndirectCommand> commands;
};

} // namespace Zelmar
