// Shared by the particle shaders: the keywords of the GLSL version in use and the
// program's parameters (in the shader-parameter block when uniform buffers are in use).

#ifdef OPENGL32
#define ZELM_ATTRIBUTE in
#define ZELM_VARYING_OUT out
#define ZELM_VARYING_IN in
#define ZELM_TEXTURE2D texture
#define ZELM_TEXTURE2D_LOD textureLod
#else
#define ZELM_ATTRIBUTE attribute
#define ZELM_VARYING_OUT varying
#define ZELM_VARYING_IN varying
#define ZELM_TEXTURE2D texture2D
#define ZELM_TEXTURE2D_LOD texture2DLod
#endif

#ifdef USE_UBO
#define ZELM_PARAM
layout(std140) uniform zelm_ShaderParameters_UBO {
#else
#define ZELM_PARAM uniform
#endif
    ZELM_PARAM mat4 zelm_modelview;
    ZELM_PARAM mat4 zelm_mvProj;
    ZELM_PARAM mat4 zelm_heightMapMatrix;
    ZELM_PARAM vec4 zelm_lightColor;
    ZELM_PARAM vec3 zelm_g;
    ZELM_PARAM float zelm_time;
    ZELM_PARAM vec3 zelm_cameraPos;
    ZELM_PARAM float zelm_invSizeFactor;
    ZELM_PARAM vec3 zelm_refOffset;
    ZELM_PARAM float zelm_seaLevel;
    ZELM_PARAM vec3 zelm_fogColor;
    ZELM_PARAM float zelm_fogDensity;
    ZELM_PARAM vec2 zelm_heightMapRangeOffset;
    ZELM_PARAM int zelm_hasHeightMap;
    ZELM_PARAM int zelm_hasUserHeightMap;
#ifndef USE_INSTANCING_FOR_TRANSPARENCY
    ZELM_PARAM float zelm_transparency;
#endif
#ifdef USE_UBO
};
#endif

#if defined(BINDLESS_TEXTURES) && defined(USE_UBO)
layout(std140) uniform zelm_TextureHandles_UBO {
    layout(bindless_sampler) sampler2D zelm_particleTexture;
    layout(bindless_sampler) sampler2D zelm_heightMap;
};
#elif defined(BINDLESS_TEXTURES)
layout(bindless_sampler) uniform sampler2D zelm_particleTexture;
layout(bindless_sampler) uniform sampler2D zelm_heightMap;
#else
uniform sampler2D zelm_particleTexture;
uniform sampler2D zelm_heightMap;
#endif
