#pragma once
// The god-ray program of one (stream, camera) pair, its parameter locations and uniform
// buffers. Built in its constructor with the GL context current; the draw applies it.

#include <memory>

namespace Zelmar {

class Camera;
class GodRaysOpenGL;
class ShaderContainerGL;
class Stream;
class UBOGL;
struct GodRayDrawParams;

class GodRaysFXContainerGL {
public:
    /// Loads and links the god-ray shaders; on failure the program stays 0 (reported).
    GodRaysFXContainerGL(Stream* stream, const Camera* camera, const GodRaysOpenGL* owner);
    ~GodRaysFXContainerGL();
    GodRaysFXContainerGL(const GodRaysFXContainerGL&) = delete;
    GodRaysFXContainerGL& operator=(const GodRaysFXContainerGL&) = delete;

    /// The program was built.
    bool IsValid() const { return GetShader() != 0; }
    unsigned int GetShader() const;
    int GetPositionLoc() const { return positionLocation; }
    UBOGL* GetShaderParametersUBO() const { return shaderParametersUBO.get(); }

    /// Selects the program and sets every parameter and both textures for the draw.
    bool Apply(const GodRayDrawParams& params, const Camera* camera);
    /// Unbinds the blocks and textures Apply bound; the program stays selected.
    void UnApply();

    /// Parameter locations (byte offsets with uniform buffers), −1 when absent.
    struct Locations {
        int mvProj = -1, spacing = -1, origin = -1, extinction = -1, viewer = -1, sunDir = -1,
            basis = -1, invBasis = -1, displacementMap = -1, slopeFoamMap = -1,
            textureSize = -1, visibility = -1, viewDir = -1, sunColor = -1, fade = -1;
    };
    const Locations& GetLocations() const { return locations; }

private:
    bool LoadShaders();
    unsigned int LoadShader(const char* fileName, bool vertex, bool user) const;

    Stream* stream;
    const Camera* camera;
    const GodRaysOpenGL* owner;
    std::unique_ptr<ShaderContainerGL> shaders;
    int positionLocation = -1;
    Locations locations;
    std::unique_ptr<UBOGL> shaderParametersUBO;
    std::unique_ptr<UBOGL> textureHandlesUBO;
};

} // namespace Zelmar
