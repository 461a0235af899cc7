#pragma once
// The sample's sky: a cube around the camera textured with a cube map of six TGA faces.
// The same cube map is the ocean's environment map, so the sea reflects the sky drawn.
// Needs the window's GL context current (GLEW initialised) for every call.

#include <string>

class SkyBox {
public:
    SkyBox() = default;
    /// Deletes the buffers, the texture and the program with its shaders.
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    /// Makes the cube's buffers and the sky program. False (with the reason on standard
    /// output) when vertex buffers are missing or the program does not compile or link.
    bool Create();
    /// Replaces the cube map with the six faces in `directory` (ending in '/'). False when a
    /// face cannot be loaded ("Could not load <file>") or the faces are not square and of
    /// one size; the faces loaded before stay in the new, incomplete texture.
    bool SetCubeMap(const char* directory);
    /// Draws the sky behind everything already drawn: `viewProj` is the projection times
    /// the camera's rotation (16 doubles, column order). Leaves the sky program, texture
    /// unit 1 active, back-face culling and the GL_LEQUAL depth test set.
    void Draw(const double* viewProj);

    /// The cube-map texture (0 before the first SetCubeMap).
    unsigned int GetCubeMap() const { return cubeMap; }

    /// The face files in the order +X, -X, +Y, -Y, +Z, -Z: the +Z face reads "negZ.tga" and
    /// the -Z face "posZ.tga", and every face but +Y is stored turned by half a turn.
    static const char* const kFaceFiles[6];
    /// Whether face i (in that order) is flipped vertically and horizontally on loading.
    static bool FaceIsFlipped(int face) { return face != 2; }

private:
    bool CreateBuffers();
    bool LoadShader();
    unsigned int CompileShader(unsigned int type, const char* source);
    void DeleteProgram();

    unsigned int cubeMap = 0;
    unsigned int vertexBuffer = 0, indexBuffer = 0;
    unsigned int vertexShader = 0, fragmentShader = 0, program = 0;
    int viewProjLocation = -1, cubeMapLocation = -1;
};
