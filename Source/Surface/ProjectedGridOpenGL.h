#pragma once
// The projected grid drawn with OpenGL: the GPU geometry of the screen grid and of the
// near-camera mesh, the saved application state around every draw, and the surface
// draw itself. Every draw-time GL call goes through the stream of the calling context.

#include <cstdint>
#include <memory>
#include <vector>

#include "Surface/ProjectedGrid.h"

namespace Zelmar {

class BindlessCapsGL;
class OpenGLStateStack;
class Stream;

class ProjectedGridOpenGL : public ProjectedGrid {
public:
    /// Resolutions the grid and the mesh accept: vertices per side. Beyond the upper
    /// bound the strip's index count no longer fits a GL draw count.
    static constexpr int64_t kMinResolution = 2;
    static constexpr int64_t kMaxResolution = 32767;
    /// Strip indices of an n × n grid, (n - 1)(2n + 2), in 64 bits.
    static int64_t IndexCount(int64_t n) { return (n - 1) * (2 * n + 2); }
    /// False (reported, naming `what`) outside [kMinResolution, kMaxResolution].
    static bool CheckResolution(int64_t n, const char* what);

    /// userShaders: the application's compiled shader objects, attached to every program.
    ProjectedGridOpenGL(bool breakingWaves, const std::vector<unsigned>& userShaders);
    /// Releases the GL objects unless the environment was deleted first.
    ~ProjectedGridOpenGL() override;

    /// The base set-up, then the capability test, the grid and mesh buffers and the
    /// placeholder texture. False when any step fails; needs the GL context current.
    bool Initialize(const Environment* env, WaterModelTypes type, unsigned gridResolution,
                    unsigned meshResolution) override;

    /// Saves the application's GL state (immediate stream only); on the legacy renderer
    /// also the fixed-function attributes. PopAllState puts back what PushAllState saved.
    bool PushAllState(void* context) override;
    bool PopAllState(void* context) override;
    /// The state the surface draw expects. False without an environment.
    bool SetDefaultState(void* context) override;

    /// GL 2.0 or later; a null version string fails without a message.
    static bool TestCapabilities();

    const BindlessCapsGL* GetBindlessCaps() const;
    int64_t vertexBufferSize() const { return int64_t(gridResolution) * gridResolution * 8; }
    int64_t indexBufferSize() const { return gridIndexCount * 4; }
    int64_t vertexBufferSizeMesh() const {
        return int64_t(meshResolution) * meshResolution * 16;
    }
    int64_t indexBufferSizeMesh() const { return meshIndexCount * 4; }
    unsigned GetGridVertexBuffer() const { return gridVertexBuffer; }
    unsigned GetGridIndexBuffer() const { return gridIndexBuffer; }
    int32_t GetGridIndexCount() const { return int32_t(gridIndexCount); }
    unsigned GetMeshVertexBuffer() const { return meshVertexBuffer; }
    unsigned GetMeshIndexBuffer() const { return meshIndexBuffer; }
    int32_t GetMeshIndexCount() const { return int32_t(meshIndexCount); }
    unsigned GetPlaceholderTexture() const { return placeholderTexture; }
    const std::vector<unsigned>& GetUserShaders() const { return userShaders; }

private:
    bool SetupVBO(unsigned n);
    bool SetupMesh();
    Stream* StreamFor(void* context) const;
    bool UseVertexArrays() const;

    unsigned gridVertexBuffer = 0;
    unsigned gridIndexBuffer = 0;
    unsigned placeholderTexture = 0;
    int64_t gridIndexCount = 0;
    std::unique_ptr<OpenGLStateStack> savedState;
    std::vector<unsigned> userShaders;
    unsigned meshVertexBuffer = 0;
    unsigned meshIndexBuffer = 0;
    int64_t meshIndexCount = 0;
    bool setDefaultState = true;
    bool avoidStalls = false;
};

} // namespace Zelmar
