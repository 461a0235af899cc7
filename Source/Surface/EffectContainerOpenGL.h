#pragma once
// The ocean surface programs of one (stream, camera) pair: the grid program that draws the
// projected grid and the patch program for the near-camera mesh and the application's own
// water geometry, with the locations (or uniform-buffer offsets) of their parameters and
// their uniform buffers. Built on the GL thread with the context current; afterwards every
// GL call goes through the stream. The water model, the lighting model and the wake manager
// write their own uniforms into the same programs through the program names, the stream and
// the uniform buffers exposed here.

#include <memory>
#include <string>
#include <vector>

#include "Matrix4.h"

namespace Zelmar {

class Camera;
class Environment;
class ProjectedGrid;
class ProjectedGridOpenGL;
class SamplerUniformFunctionGL;
class ShaderContainerGL;
class Stream;
class UBOGL;

/// One location per surface parameter, -1 when the program does not use it. With uniform
/// buffers each value is the byte offset of the uniform in the shader-parameters block (and
/// a sampler's offset in the texture-handles block with bindless textures).
struct ShaderParamsLocations {
    int invModelviewProj = -1;
    int plane = -1;
    int radii = -1;
    int oneOverRadii = -1;
    int basis = -1;
    int invBasis = -1;
    int north = -1;
    int northPole = -1;
    int east = -1;
    int cameraPos = -1;
    int gridScale = -1;
    int vertex = -1;  // the vertex attribute "vertex", renderers 1 and above
    int fogColor = -1;
    int fogDensity = -1;
    int fogDensityBelow = -1;
    int cubeMapMatrix = -1;
    int planarReflectionMapMatrix = -1;
    int floorPlanePoint = -1;
    int floorPlaneNormal = -1;
    int planarHeight = -1;
    int planarAdjust = -1;
    int modelMatrix = -1;
    int referenceLocation = -1;
    int hasHeightMap = -1;
    int heightMap = -1;
    int heightMapMatrix = -1;
    int hasUserHeightMap = -1;
    int heightMapRangeOffset = -1;
    int hasDepthMap = -1;
    int depthMap = -1;
    int hasBreakingWaveMap = -1;
    int breakingWaveMap = -1;
    int breakingWaveMapMatrix = -1;
    int kexp = -1;
    int breakerWavelength = -1;
    int breakerWavelengthVariance = -1;
    int breakerDirection = -1;
    int breakerAmplitude = -1;
    int breakerPhaseConstant = -1;
    int breakerDepthFalloff = -1;
    int surgeDepth = -1;
    int steepnessVariance = -1;
    int seaLevel = -1;
    int planarReflectionBlend = -1;
    int modelview = -1;
    int projection = -1;
    int depthOffset = -1;
    int depthOnly = -1;
    int windDir = -1;
    int underwater = -1;
    int doubleRefractionColor = -1;
    int doubleRefractionIntensity = -1;
    int oneOverGamma = -1;
    int sunIntensity = -1;
    int invZoom = -1;
    int zNearFar = -1;
    int reflectivityScale = -1;
    int transparency = -1;
};

class EffectContainerOpenGL {
public:
    /// One parameter: its uniform name, where its location is kept, whether it is a
    /// sampler (looked up by the sampler function) and whether it belongs to the breaking
    /// waves (not looked up while they are off).
    struct Parameter {
        const char* name;
        int ShaderParamsLocations::*location;
        bool sampler;
        bool breakingWave;
    };
    /// Every uniform this container sets, in lookup order (the vertex attribute is apart).
    static const std::vector<Parameter>& Parameters();

    /// The surface feature defines, appended after the common preamble, from the settings:
    /// the renderer decides the texture-lod extension and whether double precision can be
    /// had (GLSL 1.20 cannot: reported and left out); `vendor` and `maxTextureImageUnits`
    /// decide the Kelvin wakes. Numbers are formatted in the C locale.
    static std::string SurfaceDefines(int renderer, bool hdr, bool breakingWaves,
                                      int detailOctaves, const char* vendor,
                                      int maxTextureImageUnits);
    /// The common include of the surface shaders for the environment's world.
    static const char* CommonInclude(const Environment* env);

    /// Stores the arguments, copies the grid's breaking-waves switch, reads
    /// "ellipsoid-double-precision" and builds the programs (SetupShaders). The grid (owner)
    /// supplies the application's user shader objects, attached to both programs, and a
    /// placeholder texture bound where a height, depth or breaking-wave map is missing.
    /// Needs the GL context current. After a failure the program names stay 0.
    EffectContainerOpenGL(Stream* context, const Camera* camera, const ProjectedGrid* grid,
                          const std::vector<unsigned int>& userShaders,
                          unsigned int placeholderTexture);
    /// The OpenGL grid's container: its user shaders and placeholder texture.
    EffectContainerOpenGL(Stream* context, const Camera* camera, const ProjectedGridOpenGL* grid);
    /// Deletes the shaders and programs, then the uniform buffers (context current).
    ~EffectContainerOpenGL();
    EffectContainerOpenGL(const EffectContainerOpenGL&) = delete;
    EffectContainerOpenGL& operator=(const EffectContainerOpenGL&) = delete;

    bool SetupShaders();
    /// Compiles one surface shader file with the surface defines; 0 on failure.
    unsigned int LoadShader(const char* file, bool vertex, bool user);
    void _QueryUniforms(const unsigned int& program, bool patch);
    using Lookup = int (*)(unsigned int program, const char* name);
    void GetUniformLocations(ShaderParamsLocations& locations, unsigned int program,
                             Lookup lookup, const SamplerUniformFunctionGL& samplers);
    void SetUpUBOsAndBindings();
    void DeleteUBOs();
    void DeleteShaders();

    /// Uploads the per-draw parameters of the grid program (the program must be current on
    /// the stream without program uniforms). False without an environment or program.
    bool PrepShaders(bool aboveWater, const Camera* camera);
    /// The same for the patch program with the patch's model matrix. Always true.
    bool PrepPatchShader(const Matrix4& modelMatrix, bool aboveWater, const Camera* camera);
    void prepShader(const ShaderParamsLocations& locations, unsigned int program, bool patch,
                    const Matrix4* modelMatrix, bool aboveWater, const Camera* camera);
    void prepHeightMap(const ShaderParamsLocations& locations, unsigned int program, bool patch,
                       const Camera* camera);
    void prepDepthMap(const ShaderParamsLocations& locations, unsigned int program, bool patch);
    void prepBreakingWavesMap(const ShaderParamsLocations& locations, unsigned int program,
                              bool patch);

    /// "zelm_modelMatrix" of the patch program. True.
    bool SetPatchMatrix(const Matrix4& m);
    /// Switches the grid program to the depth-texture pass, after Apply: with uniform
    /// buffers the pass gets its own copy of the block (the draw's copy keeps 0, which a
    /// deferred stream reads only when it plays).
    void SetShaderDepthOnly();
    /// The patch program has no depth-only switch of its own.
    void SetPatchShaderDepthOnly() {}
    /// Uploads the shader-parameters block and binds the blocks. True.
    bool Apply();

    /// Both programs were built (a container that is not valid is not kept).
    bool IsValid() const { return GetProgram() != 0 && GetProgramPatch() != 0; }
    unsigned int GetProgram() const;
    unsigned int GetProgramPatch() const;
    int vertexLoc() const { return gridLocations.vertex; }
    int vertexLocPatch() const { return patchLocations.vertex; }
    Stream* GetContext() const { return context; }
    const Camera* GetCamera() const { return camera; }
    /// Null unless uniform buffers (and, for the handles, bindless textures) are in use.
    UBOGL* GetShaderParametersUBO() const { return shaderParametersUBO.get(); }
    UBOGL* GetTextureHandlesUBO() const { return textureHandlesUBO.get(); }
    /// "GL_ARB_vertex_array_object" is reported.
    bool VertexArraysAvailable() const { return vertexArraysAvailable; }
    /// The surface defines the programs were built with.
    const std::string& GetDefines() const { return defines; }
    const ShaderParamsLocations& GetGridLocations() const { return gridLocations; }
    const ShaderParamsLocations& GetPatchLocations() const { return patchLocations; }
    /// False once a program lacked a uniform the breaking waves need.
    bool GetBreakingWaves() const { return breakingWaves; }

private:
    const Environment* Env() const;
    unsigned char* Staging() const;
    bool ProgramUniforms() const;
    // Binds `texture` (or the placeholder) as a map sampler by the path the device uses.
    void BindMap(unsigned int texture, unsigned int unit, int location, unsigned int program,
                 bool clamp);

    Stream* context;
    const Camera* camera;
    const ProjectedGrid* grid;
    std::unique_ptr<ShaderContainerGL> shaders;
    ShaderParamsLocations gridLocations;
    ShaderParamsLocations patchLocations;
    std::unique_ptr<UBOGL> shaderParametersUBO;
    std::unique_ptr<UBOGL> textureHandlesUBO;
    bool breakingWaves;
    bool vertexArraysAvailable = false;
    bool doublePrecision = false;
    std::vector<unsigned int> userShaders;
    unsigned int placeholderTexture;
    std::string defines;
};

} // namespace Zelmar
