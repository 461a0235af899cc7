#pragma once
// Which parts an ocean is built from, per renderer: one row per renderer value. The
// OpenGL rows' factories live in OceanOpenGL.cpp, so the ocean itself includes no GL
// header. A null factory means the renderer has no such part.

#include <vector>

#include "Conventions.h"
#include "OceanTypes.h"

namespace Zelmar {

class DecalManager;
class Environment;
class FFTWaterModel;
class GodRays;
class OceanLightingModel;
class ProjectedGrid;
class SprayManager;
class WakeManager;

struct OceanParts {
    Renderer renderer;
    ProjectedGrid* (*grid)(bool breakingWaves, const std::vector<unsigned int>& userShaders);
    WakeManager* (*wakeManager)(const Environment* env, double worldUnits,
                                const std::vector<unsigned int>& userShaders);
    FFTWaterModel* (*waterModel)(const Environment* env, WaterModelTypes type,
                                 OceanQuality quality);
    OceanLightingModel* (*lightingModel)(const Environment* env);
    SprayManager* (*sprayManager)(const Environment* env,
                                  const std::vector<unsigned int>& userShaders);
    DecalManager* (*decalManager)(const Environment* env,
                                  const std::vector<unsigned int>& userShaders);
    GodRays* (*godRays)(const Environment* env);

    /// The row of `renderer`; every row's factories are null for a renderer this build
    /// cannot draw with.
    static const OceanParts& For(Renderer renderer);
};

/// The OpenGL renderers' parts (OceanOpenGL.cpp).
namespace OceanOpenGL {
ProjectedGrid* CreateGrid(bool breakingWaves, const std::vector<unsigned int>& userShaders);
WakeManager* CreateWakeManager(const Environment* env, double worldUnits,
                               const std::vector<unsigned int>& userShaders);
FFTWaterModel* CreateWaterModel(const Environment* env, WaterModelTypes type,
                                OceanQuality quality);
OceanLightingModel* CreateLightingModel(const Environment* env);
SprayManager* CreateSprayManager(const Environment* env,
                                 const std::vector<unsigned int>& userShaders);
DecalManager* CreateDecalManager(const Environment* env,
                                 const std::vector<unsigned int>& userShaders);
GodRays* CreateGodRays(const Environment* env);
} // namespace OceanOpenGL

} // namespace Zelmar
