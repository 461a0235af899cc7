#pragma once
// The OpenGL particle system: writes its particles into its region of the vertex buffer its
// container (PSFXContainerOpenGL) shares among the systems of one stream and camera, and
// draws through that container, which owns the program and the GL state.

#include <vector>

#include "Spray/ParticleSystem.h"
#include "Spray/ParticleSystemManager.h"

namespace Zelmar {

class BufferForParticleSystemOpenGL;
class PSFXContainerOpenGL;

/// Floats of one particle vertex: initial position (3), initial velocity (3), size, start
/// time, corner offset (2), corner texture coordinate (2).
constexpr int kParticleVertexFloats = 12;
constexpr int kParticleVertexBytes = kParticleVertexFloats * 4;

class ParticleSystemOpenGL : public ParticleSystem {
public:
    explicit ParticleSystemOpenGL(const Environment* environment);

    /// Stores texture, count and grid and fixes the vertex layout (point sprites or
    /// six-vertex billboards, by UsingPointSprites). False without a texture or a grid, or
    /// with a count below 1.
    bool Initialize(int texture, int particleCount, const ProjectedGrid* grid) override;
    /// As above with the layout of the container the system will draw through
    /// (`verticesPerParticle` 1 or 6), so that the two agree.
    bool Initialize(int texture, int particleCount, const ProjectedGrid* grid,
                    int verticesPerParticle);

    void Start(double startTime, double lifetime, const Vector3& direction, float directionVariance,
               float speed, float speedVariance, const Vector3& position, float positionVariance,
               float size, float sizeVariance, void* container, const Camera* camera) override;
    void StartBatch(double startTime, const std::vector<Vector3>& positions,
                    const Vector3& direction, float directionVariance, float speed,
                    float speedVariance, float positionVariance, float size, float sizeVariance,
                    void* container, const Camera* camera) override;
    void SetupCommonState(double time, void* container, const Camera* camera) const override;
    bool Draw(void* container, const Camera* camera) const override;
    void CleanupCommonState(void* container) const override;

    /// "spray-force-point-sprites", or "spray-use-point-sprites" with a device whose largest
    /// point is above 256 pixels. Read at every call.
    static bool UsingPointSprites(const Environment* environment);
    /// 1 with point sprites, else 6.
    static int VertsPerParticle(const Environment* environment);
    /// The camera's viewport width, else the current GL viewport's (immediate use only);
    /// 0 when neither is known.
    static int GetViewportWidth(const Camera* camera);
    /// 1 / GetViewportWidth, 0 for a width of 0.
    static float GetInvSizeFactor(const Camera* camera);
    /// Compiles a particle shader with "particle-common.glsl" and the family's defines.
    static unsigned int LoadShader(const char* fileName, bool vertex, bool user,
                                   const Environment* environment, bool instancing,
                                   bool pointSprites);
    /// Draws `systems` (which share the first one's settings, buffer and time origin) with
    /// one indirect multi-draw; per-system transparency comes from an instanced attribute.
    /// False for an empty list, a container without instancing or a program it cannot
    /// apply.
    static bool BatchedDraw(const std::vector<ParticleSystem*>& systems, void* container,
                            const Camera* camera, std::vector<DrawArraysIndirectCommand>& commands);

    int GetTexture() const { return texture; }
    int GetParticleCount() const { return particleCount; }
    bool GetPointSprites() const { return pointSprites; }
    int GetVerticesPerParticle() const { return verticesPerParticle; }
    /// The particles the container's region holds for this system: the count, or fewer
    /// when the region is smaller; 0 when the layouts disagree (reported once).
    int CapacityIn(const PSFXContainerOpenGL* container) const;

private:
    BufferForParticleSystemOpenGL* RegionIn(const PSFXContainerOpenGL* container) const;
    void WriteParticle(float* out, const Vector3& position, const Vector3& velocity,
                       float storedSize, float startTime, float invWidth) const;
    Vector3 RandomDirection(const Vector3& direction, float variance) const;

    int texture = 0;
    int particleCount = 0;
    bool pointSprites = false;
    int verticesPerParticle = 6;
    mutable bool layoutMismatchReported = false;
};

} // namespace Zelmar
