// Shared by the god-ray shaders: the keywords of the GLSL version in use and the program's
// parameters (in the shader-parameter block when uniform buffers are in use).

#ifdef OPENGL32
#define ZELM_VARYING_OUT out
#define ZELM_VARYING_IN in
#define ZELM_TEXTURE2D_LOD textureLod
#else
#define ZELM_VARYING_OUT varying
#define ZELM_VARYING_IN varying
#define ZELM_TEXTURE2D_LOD texture2DLod
#endif

#ifdef USE_UBO
#define ZELM_PARAM
layout(std140) uniform zelm_ShaderParameters_UBO {
#else
#define ZELM_PARAM uniform
#endif
    ZELM_PARAM mat4 mvProj;
    ZELM_PARAM vec3 origin;
    ZELM_PARAM float spacing;
    ZELM_PARAM vec3 extinction;
    ZELM_PARAM vec3 viewer;
    ZELM_PARAM vec3 sunDir;
    ZELM_PARAM vec3 sunColor;
    ZELM_PARAM vec2 textureSize;
    ZELM_PARAM mat3 basis;
    ZELM_PARAM mat3 invBasis;
    ZELM_PARAM vec3 viewDir;
    ZELM_PARAM float fade;
    ZELM_PARAM float visibility;
#ifdef USE_UBO
};
#endif

#if defined(BINDLESS_TEXTURES) && defined(USE_UBO)
layout(std140) uniform zelm_TextureHandles_UBO {
    layout(bindless_sampler) sampler2D displacementMap;
    layout(bindless_sampler) sampler2D slopeFoamMap;
};
#elif defined(BINDLESS_TEXTURES)
layout(bindless_sampler) uniform sampler2D displacementMap;
layout(bindless_sampler) uniform sampler2D slopeFoamMap;
#else
uniform sampler2D displacementMap;
uniform sampler2D slopeFoamMap;
#endif

// Air to sea water.
const float zelm_eta = 0.7501875;
