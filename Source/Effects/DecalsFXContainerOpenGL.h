#pragma once
// The decal program of one (stream, camera) pair of the decal manager: shaders, parameter
// locations, uniform buffers, and the per-draw and per-decal parameters.

#include <memory>

namespace Zelmar {

class Camera;
class Decal;
class DecalManagerOpenGL;
class ShaderContainerGL;
class Stream;
class UBOGL;

class DecalsFXContainerOpenGL {
public:
    /// Loads and links the decal shaders and reads the depth range; on failure the
    /// program stays 0 (reported).
    DecalsFXContainerOpenGL(Stream* stream, const DecalManagerOpenGL* manager);
    ~DecalsFXContainerOpenGL();
    DecalsFXContainerOpenGL(const DecalsFXContainerOpenGL&) = delete;
    DecalsFXContainerOpenGL& operator=(const DecalsFXContainerOpenGL&) = delete;

    unsigned int GetShader() const;
    int GetPositionLocation() const { return positionLocation; }
    UBOGL* GetShaderParametersUBO() const { return shaderParametersUBO.get(); }

    /// Selects the program and sets the per-draw parameters and the depth texture.
    void SetupShaders(int depthTexture, const Camera* camera);
    /// The parameters of one decal, each decal in its own copy of the parameter block.
    void SetUniforms(const Decal* decal, const Camera* camera);
    /// The block copies of the last draw are free again.
    void ResetMirrorBuffers();

    /// Parameter locations (byte offsets with uniform buffers), −1 when absent.
    struct Locations {
        int inverseView = -1, decalTexture = -1, decalMatrix = -1, depthTexture = -1,
            mvProj = -1, inverseViewport = -1, projMatrix = -1, viewport = -1,
            inverseProjection = -1, depthRange = -1, depthOffset = -1, alpha = -1,
            lightColor = -1, colorUVOffset = -1, up = -1, fogDensity = -1, fogColor = -1;
    };
    const Locations& GetLocations() const { return locations; }
    const float* GetDepthRange() const { return depthRange; }

private:
    bool LoadShaders();
    unsigned int LoadShader(const char* fileName, bool vertex, bool user) const;
    void InitDepthRange();
    // Binds `texture` for the sampler at `location` by the path the device uses.
    void BindTexture(unsigned int texture, unsigned int unit, int location);

    const DecalManagerOpenGL* manager;
    Stream* stream;
    std::unique_ptr<ShaderContainerGL> shaders;
    Locations locations;
    std::unique_ptr<UBOGL> shaderParametersUBO;
    std::unique_ptr<UBOGL> textureHandlesUBO;
    float depthRange[2] = {0, 1};
    int positionLocation = -1;
};

} // namespace Zelmar
