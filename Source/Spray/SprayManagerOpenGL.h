#pragma once
// The FFT spray on OpenGL: the spray texture, one ring-buffered particle system and a
// particle program container per (stream, camera).

#include <memory>
#include <vector>

#include "Device/PSFXContainerOpenGLCreator.h"
#include "Spray/ParticleProviders.h"
#include "Spray/SprayManager.h"

namespace Zelmar {

class PSFXContainerOpenGL;

class SprayManagerOpenGL : public SprayManager {
public:
    SprayManagerOpenGL(const Environment* environment, const std::vector<unsigned int>& userShaders);
    /// Drops the containers (each in its context) and, while the environment exists, the
    /// texture.
    ~SprayManagerOpenGL() override;

    /// Loads "spray.tga" ("spray-blend.tga" with the traditional blend) and makes the
    /// particle system. False, reported, when the texture cannot be loaded.
    bool Initialize(const ProjectedGrid* grid) override;
    bool Draw(double time, float waveHeading, const TBoundingBox* box, void* context,
              const Camera* camera) const override;
    unsigned int GetShader(void* context, const Camera* camera) const override;
    /// Rebuilds every container with the new application shaders.
    bool ReloadShaders(const std::vector<unsigned int>& userShaders) override;
    void Initialize(void* context, const Camera* camera) override;

    using Provider = SpraysProviderTemplate<PSFXContainerOpenGL, PSFXContainerOpenGLCreator>;
    Provider* GetProvider() const { return provider.get(); }
    unsigned int GetSprayTexture() const { return texture; }
    const PSFXContainerOpenGLCreator& GetCreator() const { return creator; }

private:
    PSFXContainerOpenGL* ContainerFor(void* context, const Camera* camera) const;

    unsigned int texture = 0;
    PSFXContainerOpenGLCreator creator;
    std::unique_ptr<Provider> provider;
};

} // namespace Zelmar
