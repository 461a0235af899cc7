#pragma once
// The particle program of one (stream, camera): it loads and links the particle shaders,
// finds their uniforms, owns the vertex buffer holding every particle system's region (and,
// for batched drawing, the per-system transparency buffer and the indirect command buffer),
// and sets and resets the GL state around a particle draw. Built and deleted on a thread
// with the GL context current; used by the one thread drawing its stream and camera.

#include <memory>
#include <vector>

#include "Device/OpenGLUtils.h"
#include "Device/PSFXContainerOpenGLCreator.h"
#include "Vector3.h"

namespace Zelmar {

class BufferContainerOpenGL;
class BufferForParticleSystemOpenGL;
class Camera;
class Environment;
class GLBuffer;
class ParticleSystemOpenGL;
class ShaderContainerGL;
class Stream;
class UBOGL;
struct DrawArraysIndirectCommand;

/// Locations of one particle program's uniforms (byte offsets in the shader-parameters
/// block with uniform buffers; samplers are locations, or texture-handle block offsets
/// with bindless textures); −1 when missing.
struct ParticleUniLocs {
    int modelview = -1, mvProj = -1, time = -1, g = -1, particleTexture = -1, lightColor = -1,
        transparency = -1, cameraPos = -1, heightMap = -1, hasHeightMap = -1,
        heightMapMatrix = -1, invSizeFactor = -1, seaLevel = -1, hasUserHeightMap = -1,
        heightMapRangeOffset = -1, refOffset = -1, fogDensity = -1, fogColor = -1;
};

class PSFXContainerOpenGL {
public:
    /// Builds program, locations, blocks and buffers for `creator` (kept, not owned). A
    /// shader that fails leaves the program 0 (reported); the buffers are made anyway.
    PSFXContainerOpenGL(Stream* stream, const PSFXContainerOpenGLCreator* creator);
    ~PSFXContainerOpenGL();
    PSFXContainerOpenGL(const PSFXContainerOpenGL&) = delete;
    PSFXContainerOpenGL& operator=(const PSFXContainerOpenGL&) = delete;

    Stream* GetContext() const { return stream; }
    /// The program, 0 without one.
    unsigned int GetShader() const;
    /// The region of the system's buffer slot; null for a slot out of range.
    BufferForParticleSystemOpenGL* GetBufferFor(const ParticleSystemOpenGL* system) const;
    /// Per-system transparencies (batched drawing only; null otherwise).
    GLBuffer* TransparencyBuffer() const { return transparencyBuffer.get(); }
    std::vector<Vector3>& GetSprayPositions() { return sprayPositions; }
    std::vector<Vector3>& GetSprays() { return sprays; }

    /// The vertex layout, particles per system and regions, as built (the creator's values
    /// at construction, or 0 when refused as out of range).
    int GetVerticesPerParticle() const { return verticesPerParticle; }
    int GetParticlesPerSystem() const { return particlesPerSystem; }
    int GetSystemCount() const { return systemCount; }
    bool GetInstancing() const { return instancing; }
    const ParticleUniLocs& GetLocations() const { return locations; }
    const std::vector<LocationSizeOffset>& GetVertexAttributes() const { return vertexAttributes; }
    /// The per-instance transparency attribute's location (bound before linking); −1
    /// without instancing.
    int GetTransparencyAttribute() const { return transparencyAttribute; }

    /// Selects the program and sets the per-frame uniforms and the blend and depth state.
    void SetupCommonState(double time, const ParticleSystemOpenGL* system, const Camera* camera) const;
    /// Per-draw uniforms (transparency, the camera's offset from ReferenceFor) and the
    /// vertex source; false without an environment or a program.
    bool Apply(const BufferForParticleSystemOpenGL* buffer, bool pointSprites,
               const float* transparencies, unsigned long count, const Camera* camera,
               const Environment* environment);
    /// The point every region's positions are stored relative to, for a write or draw seen
    /// from `camera` (the origin in flat worlds or without a camera). It stays while the
    /// camera is within a lattice step of it on each axis, so live particles keep their
    /// place as the camera moves; beyond, it moves to the lattice point near the camera and
    /// every region, staging and buffer, is moved with it.
    Vector3 ReferenceFor(const Camera* camera);
    /// Undoes SetupCommonState and Apply.
    void CleanupCommonState(const ParticleSystemOpenGL* system) const;
    /// Uploads `commands` into the indirect buffer and draws them; false when there are
    /// more commands than systems or no indirect buffer.
    bool MultiDrawIndirect(unsigned int mode, const std::vector<DrawArraysIndirectCommand>& commands) const;

private:
    bool SetupShaders();
    void BindTexture(unsigned int texture, unsigned int unit, int location) const;

    Stream* stream;
    const PSFXContainerOpenGLCreator* creator;
    const Environment* environment;
    std::vector<Vector3> sprayPositions;
    std::vector<Vector3> sprays;
    std::unique_ptr<UBOGL> shaderParametersUBO;
    std::unique_ptr<UBOGL> textureHandlesUBO;
    ParticleUniLocs locations;
    std::vector<LocationSizeOffset> vertexAttributes;
    std::vector<LocationSizeOffset> instanceAttributes;
    std::unique_ptr<ShaderContainerGL> shaders;
    std::unique_ptr<BufferContainerOpenGL> buffers;
    std::unique_ptr<GLBuffer> transparencyBuffer;
    std::unique_ptr<GLBuffer> indirectBuffer;
    Vector3 reference;
    bool referenceSet = false;
    int transparencyAttribute = -1;
    int verticesPerParticle = 0;
    int particlesPerSystem = 0;
    int systemCount = 0;
    bool instancing = false;
};

} // namespace Zelmar
