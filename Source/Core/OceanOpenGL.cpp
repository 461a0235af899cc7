// The ocean's OpenGL side: the parts the OpenGL renderers build an ocean from.

#include "Core/OceanParts.h"

#include "Effects/DecalManagerOpenGL.h"
#include "Effects/GodRaysOpenGL.h"
#include "Spray/SprayManagerOpenGL.h"
#include "Surface/OceanLightingModelOpenGL.h"
#include "Surface/ProjectedGridOpenGL.h"
#include "Wakes/WakeManagerOpenGL.h"
#include "Waves/FFTWaterModelOpenGL.h"

namespace Zelmar {
namespace OceanOpenGL {

ProjectedGrid* CreateGrid(bool breakingWaves, const std::vector<unsigned int>& userShaders) {
    return new ProjectedGridOpenGL(breakingWaves, userShaders);
}

WakeManager* CreateWakeManager(const Environment* env, double worldUnits,
                               const std::vector<unsigned int>& userShaders) {
    return new WakeManagerOpenGL(env, worldUnits, userShaders);
}

FFTWaterModel* CreateWaterModel(const Environment* env, WaterModelTypes type,
                                OceanQuality quality) {
    return new FFTWaterModelOpenGL(env, type, quality);
}

OceanLightingModel* CreateLightingModel(const Environment* env) {
    return new OceanLightingModelOpenGL(env);
}

SprayManager* CreateSprayManager(const Environment* env,
                                 const std::vector<unsigned int>& userShaders) {
    return new SprayManagerOpenGL(env, userShaders);
}

DecalManager* CreateDecalManager(const Environment* env,
                                 const std::vector<unsigned int>& userShaders) {
    return new DecalManagerOpenGL(env, userShaders);
}

GodRays* CreateGodRays(const Environment* env) { return new GodRaysOpenGL(env); }

} // namespace OceanOpenGL
} // namespace Zelmar
