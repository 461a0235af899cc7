// Shared by the decal shaders: the keywords of the GLSL version in use and the program's
// parameters (in the shader-parameter block when uniform buffers are in use).

#ifdef OPENGL32
#define ZELM_VARYING_OUT out
#define ZELM_VARYING_IN in
#define ZELM_TEXTURE2D texture
#else
#define ZELM_VARYING_OUT varying
#define ZELM_VARYING_IN varying
#define ZELM_TEXTURE2D texture2D
#endif

#ifdef USE_UBO
#define ZELM_PARAM
layout(std140) uniform zelm_ShaderParameters_UBO {
#else
#define ZELM_PARAM uniform
#endif
    // Per draw.
    ZELM_PARAM mat4 zelm_inverseView;
    ZELM_PARAM vec2 zelm_inverseViewport;
    ZELM_PARAM mat4 zelm_projMatrix;
    ZELM_PARAM vec4 zelm_viewport;
    ZELM_PARAM mat4 zelm_inverseProjection;
    ZELM_PARAM vec2 zelm_depthRange;
    ZELM_PARAM float zelm_depthOffset;
    ZELM_PARAM vec3 zelm_up;
    ZELM_PARAM float zelm_fogDensity;
    ZELM_PARAM vec3 zelm_fogColor;
    // Per decal: everything from zelm_mvProj on.
    ZELM_PARAM mat4 zelm_mvProj;
    ZELM_PARAM mat4 zelm_decalMatrix;
    ZELM_PARAM float zelm_alpha;
    ZELM_PARAM vec4 zelm_lightColor;
    ZELM_PARAM vec2 zelm_colorUVOffset;
#ifdef USE_UBO
};
#endif

#if defined(BINDLESS_TEXTURES) && defined(USE_UBO)
layout(std140) uniform zelm_TextureHandles_UBO {
    layout(bindless_sampler) sampler2D zelm_depthTexture;
    layout(bindless_sampler) sampler2D zelm_decalTexture;
};
#elif defined(BINDLESS_TEXTURES)
layout(bindless_sampler) uniform sampler2D zelm_depthTexture;
layout(bindless_sampler) uniform sampler2D zelm_decalTexture;
#else
uniform sampler2D zelm_depthTexture;
uniform sampler2D zelm_decalTexture;
#endif
