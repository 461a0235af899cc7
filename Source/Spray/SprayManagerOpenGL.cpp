#include "Spray/SprayManagerOpenGL.h"

#include <cmath>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Core/TGALoader.h"
#include "Core/TGALoaderUtils.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Spray/PSFXContainerOpenGL.h"
#include "Spray/ParticleSystemOpenGL.h"
#include "Surface/ProjectedGrid.h"
#include "Utils.h"

namespace Zelmar {

SprayManagerOpenGL::SprayManagerOpenGL(const Environment* env,
                                       const std::vector<unsigned int>& userShaders)
    : SprayManager(env) {
    creator.environment = env;
    creator.userShaders = userShaders;
    creator.numParticleSystems = 1;
    creator.particlesPerSystem = maxSprays;
    creator.verticesPerParticle = ParticleSystemOpenGL::VertsPerParticle(env);
    creator.instancing = false;
    provider.reset(new Provider(&creator));
}

SprayManagerOpenGL::~SprayManagerOpenGL() {
    provider.reset();
    if (environment && texture) OpenGLUtils::DeleteTexture(texture, environment->GetOpenGLDevice());
}

bool SprayManagerOpenGL::Initialize(const ProjectedGrid* g) {
    if (!g || !SprayManager::Initialize(g)) return false;
    bool traditional = false;
    Configuration::GetBoolValue("particles-traditional-blend", traditional);
    TGALoader image;
    if (!image.Load(traditional ? "spray-blend.tga" : "spray.tga", environment->GetResourceLoader())) {
        Utils::DebugMsg("Couldn't load spray texture");
        return false;
    }
    GLint saved = 0;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    if (!texture) ::glGenTextures(1, &texture);
    ::glBindTexture(GL_TEXTURE_2D, texture);
    OpenGLUtils::SetTextureWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    OpenGLUtils::SetTextureMinMagFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    const bool loaded = TGALoaderUtils::LoadTexture(image, environment);
    ::glBindTexture(GL_TEXTURE_2D, GLuint(saved));
    if (!loaded) {
        Utils::DebugMsg("Couldn't load spray texture");
        return false;
    }
    std::unique_ptr<ParticleSystemOpenGL> system(new ParticleSystemOpenGL(environment));
    if (!system->Initialize(int(texture), maxSprays, grid, creator.verticesPerParticle)) return false;
    system->SetTransparency(transparency);
    system->SetGravity(gravity);
    system->SetBufferSlot(0);
    particleSystem = std::move(system);
    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    if (names && Zelmar::glObjectLabel)
        Zelmar::glObjectLabel(GL_TEXTURE, texture, -1, "SprayManagerOpenGL::Spray Texture");
    return true;
}

PSFXContainerOpenGL* SprayManagerOpenGL::ContainerFor(void* context, const Camera* camera) const {
    if (!environment) return nullptr;
    ScopedOpenGLDevice scope(environment, context);
    bool created = false;
    return scope.GetContext()
               ? provider->GetOrCreateValueTypeForKey(scope.GetContext(), camera, created)
               : nullptr;
}

bool SprayManagerOpenGL::Draw(double time, float waveHeading, const TBoundingBox* box,
                              void* context, const Camera* camera) const {
    if (!environment || !grid || !particleSystem || !camera) return false;
    PSFXContainerOpenGL* container = ContainerFor(context, camera);
    if (!container) return false;
    // The spray flies the way the waves travel: the heading's (sin, cos), as for the wind.
    const Vector3 direction = Vector3(std::sin(waveHeading), std::cos(waveHeading), 0) *
                              grid->GetInverseBasisMatrix(camera);
    if (!ComputeSprayPositions(container->GetSprayPositions(), container->GetSprays(),
                               waveHeading, direction, box, camera))
        return false;
    const double* eye = camera->GetCameraPosition();
    double windSpeed = 0, windDirection = 0, fetch = 0;
    environment->GetWind(Vector3(eye[0], eye[1], eye[2]), windSpeed, windDirection, fetch);
    particleSystem->StartBatch(time, container->GetSprayPositions(), direction, directionVariance,
                               static_cast<float>(windSpeed) * velocity, velocityVariance,
                               positionVariance, particleSize, sizeVariance, container, camera);
    particleSystem->SetupCommonState(time, container, camera);
    particleSystem->Draw(container, camera);
    particleSystem->CleanupCommonState(container);
    return true;
}

unsigned int SprayManagerOpenGL::GetShader(void* context, const Camera* camera) const {
    PSFXContainerOpenGL* container = ContainerFor(context, camera);
    return container ? container->GetShader() : 0;
}

void SprayManagerOpenGL::Initialize(void* context, const Camera* camera) {
    ContainerFor(context, camera);
}

bool SprayManagerOpenGL::ReloadShaders(const std::vector<unsigned int>& userShaders) {
    creator.userShaders = userShaders;
    std::vector<Provider::Key> keys;
    provider->GetAllKeys(keys);
    provider->DeleteAllEntries();
    bool created = false;
    for (const Provider::Key& k : keys) provider->GetOrCreateValueTypeForKey(k.first, k.second, created);
    return true;
}

} // namespace Zelmar
