#pragma once
// The god-ray lattice in GL buffers and one program container per (stream, camera).

#include <cstdint>
#include <vector>

#include "Effects/GodRays.h"
#include "Surface/MapContextsAndCamerasToFXContainersTemplate.h"
#include "Effects/GodRaysFXContainerGL.h"

namespace Zelmar {

class GodRaysOpenGL : public GodRays {
public:
    explicit GodRaysOpenGL(const Environment* environment);
    /// Deletes the containers and the lattice (GL context current).
    ~GodRaysOpenGL() override;

    unsigned int GetShader(void* context, const Camera* camera) override;
    bool ReloadShaders() override;
    void Initialize(void* context, const Camera* camera) override;
    using GodRays::Initialize;

    /// The lattice: 2N² vertices (x, 0, z, depth) and its triangle count × 3.
    int GetIndexCount() const { return indexCount; }
    int64_t GetVertexBufferSize() const { return vertexBufferSize; }
    int64_t GetIndexBufferSize() const { return indexBufferSize; }
    unsigned int GetVertexBuffer() const { return vertexBuffer; }
    unsigned int GetIndexBuffer() const { return indexBuffer; }

    /// The lattice of an N × N layout, as SetupMesh uploads it (for the tests too).
    static void BuildLattice(int n, float effectDepth, std::vector<float>& vertices,
                             std::vector<uint32_t>& indices);

protected:
    bool SetupMesh(const GodRayDrawParams& params) override;
    bool DrawMesh(const GodRayDrawParams& params, void* context, const Camera* camera) override;

private:
    void DeleteMesh();
    GodRaysFXContainerGL* Container(void* context, const Camera* camera);

    unsigned int vertexBuffer = 0;
    unsigned int indexBuffer = 0;
    int indexCount = 0;
    int64_t vertexBufferSize = 0;
    int64_t indexBufferSize = 0;
    MapContextsAndCamerasToFXContainersTemplate<Stream, GodRaysFXContainerGL, GodRaysOpenGL>
        containers;
};

} // namespace Zelmar
