#pragma once
// The projected grid drawn with OpenGL: the GPU geometry of the screen grid and of the
// near-camera mesh, one set of surface programs per (stream, camera), the saved
// application state around every draw, the surface, patch and depth passes. Every
// draw-time GL call goes through the stream of the calling context.

#include <cstdint>
#include <memory>
#include <vector>

#include "Surface/ProjectedGrid.h"

namespace Zelmar {

class BindlessCapsGL;
class DepthTextureGL;
class EffectContainerOpenGL;
class OpenGLStateStack;
class Stream;
template <class StreamT, class ContainerT, class OwnerT>
class MapContextsAndCamerasToFXContainersTemplate;
template <class DepthTexture>
class DepthTextureProviderTemplate;

class ProjectedGridOpenGL : public ProjectedGrid {
public:
    /// userShaders: the application's compiled shader objects, attached to every program.
    ProjectedGridOpenGL(bool breakingWaves, const std::vector<unsigned>& userShaders);
    /// Releases the GL objects unless the environment was deleted first.
    ~ProjectedGridOpenGL() override;

    /// The base set-up, then the capability test, the grid and mesh buffers, the
    /// placeholder texture and the depth textures' provider. False when any step fails;
    /// needs the GL context current.
    bool Initialize(const Environment* env, WaterModelTypes type, unsigned gridResolution,
                    unsigned meshResolution) override;
    /// Builds the programs for (context, camera) and lets the water model, the lighting
    /// model and the wake manager prepare for them; makes the depth texture. True.
    bool Initialize(void* context, const Camera* camera) override;

    /// Draws the surface (the grid, or the mesh near the water). False, with nothing
    /// drawn, when the programs could not be built or a part is missing or fails.
    bool Draw(double time, bool depthWrite, bool aboveWater, bool renderDepthTexture,
              void* context, const Camera* camera) override;
    /// Makes the patch program current for the application's geometry; false when there
    /// is nothing to draw. UnsetPatchShader undoes exactly what this call did.
    bool SetPatchShader(double time, int vertexStride, int positionOffset, bool doublePrecision,
                        const Matrix4& modelMatrix, bool aboveWater, bool decalPass,
                        bool hasDecals, void* context, const Camera* camera) override;
    void SetPatchMatrix(const Matrix4& modelMatrix, void* context, const Camera* camera) override;
    bool UnsetPatchShader(bool decalPass, bool hasDecals, void* context,
                          const Camera* camera) override;

    /// GL program names for (context, camera); 0 when they cannot be built.
    unsigned GetShader(void* context, const Camera* camera) override;
    unsigned GetPatchShader(void* context, const Camera* camera) override;
    /// The depth texture's GL name for (context, camera); 0 when it cannot be made.
    unsigned GetDepthTexture(void* context, const Camera* camera) override;

    /// Saves the application's GL state (immediate stream only); on the legacy renderer
    /// also the fixed-function attributes. PopAllState puts back what PushAllState saved.
    bool PushAllState(void* context) override;
    bool PopAllState(void* context) override;
    /// The state the surface draw expects. False without an environment.
    bool SetDefaultState(void* context) override;

    /// Rebuilds every (stream, camera)'s programs for the same keys, then the water and
    /// lighting models' records; the wake manager's records, which name the old programs,
    /// are always rebuilt. False when the wake manager's reload fails and reloadWakes.
    bool ReloadShaders(const std::vector<unsigned>& userShaders, bool reloadWakes) override;

    /// The programs for (context, camera), built on first use; null when they cannot be.
    EffectContainerOpenGL* GetContextFX(void* context, const Camera* camera);
    void GetContextFXs(std::vector<EffectContainerOpenGL*>& containers) const;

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
    // What one SetPatchShader did, so that UnsetPatchShader undoes only that.
    struct PatchPass {
        bool programBound = false;
        int enabledAttribute = -1;
        const DepthTextureGL* depthBound = nullptr;
    };

    bool SetupVBO(unsigned n);
    bool SetupMesh();
    Stream* StreamFor(void* context) const;
    bool PartsAttached() const;
    void BindGeometry(unsigned vb, unsigned ib, int64_t vbSize, int64_t ibSize, int location,
                      int components, Stream* stream) const;
    void SetDrawState(bool depthWrite, bool frontFaceCW, Stream* stream) const;
    void RestoreDrawState(bool frontFaceCW, Stream* stream) const;
    bool DrawMesh(double time, bool depthWrite, bool aboveWater, bool renderDepthTexture,
                  EffectContainerOpenGL* container, const Camera* camera);
    void DrawIntoDepthTexture(int32_t indexCount, bool patch, EffectContainerOpenGL* container,
                              const Camera* camera);
    DepthTextureGL* DepthTextureFor(Stream* stream, const Camera* camera);

    unsigned gridVertexBuffer = 0;
    unsigned gridIndexBuffer = 0;
    unsigned placeholderTexture = 0;
    int64_t gridIndexCount = 0;
    std::unique_ptr<OpenGLStateStack> savedState;
    std::vector<unsigned> userShaders;
    unsigned meshVertexBuffer = 0;
    unsigned meshIndexBuffer = 0;
    int64_t meshIndexCount = 0;
    std::unique_ptr<DepthTextureProviderTemplate<DepthTextureGL>> depthTextures;
    bool setDefaultState = true;
    bool avoidStalls = false;
    using ContainerMap =
        MapContextsAndCamerasToFXContainersTemplate<Stream, EffectContainerOpenGL, ProjectedGridOpenGL>;
    std::unique_ptr<ContainerMap> containers;
    PatchPass patchPass;
};

} // namespace Zelmar
