// Ocean surface fragment shader, flat world: the local frame is the same everywhere.

ZELM_VARYING_IN vec3 zelm_vRel;
ZELM_VARYING_IN vec2 zelm_vWorldLocal;
ZELM_VARYING_IN vec4 zelm_vMisc;
ZELM_VARYING_IN vec4 zelm_vClip;
ZELM_VARYING_IN float zelm_vHorizon;

#ifdef OPENGL32
out vec4 zelm_fragColor;
#define ZELM_FRAG_COLOR zelm_fragColor
#else
#define ZELM_FRAG_COLOR gl_FragColor
#endif

void user_fragment(inout vec4 color, vec3 rel);

void main() {
    if (zelm_outsideClipRange(zelm_vClip)) discard;
    if (zelm_depthOnly != 0) {
        // The depth pass writes depth only; the colour is not looked at.
        ZELM_FRAG_COLOR = vec4(gl_FragCoord.z);
        return;
    }
    vec3 east = zelm_invBasis * vec3(1.0, 0.0, 0.0);
    vec3 north = zelm_invBasis * vec3(0.0, 1.0, 0.0);
    vec3 up = zelm_invBasis * vec3(0.0, 0.0, 1.0);
    vec2 localPos = (zelm_basis * zelm_vRel).xy;
    vec4 slopeFoam = ZELM_TEX2D(zelm_slopeFoamMap, zelm_vWorldLocal / zelm_textureSize, zelm_textureLODBias);
    vec4 color = zelm_shade(zelm_vRel, zelm_vWorldLocal, localPos, slopeFoam, zelm_vMisc, zelm_vClip,
                            east, north, up, 0.0, clamp(zelm_vHorizon, 0.0, 1.0));
    user_fragment(color, zelm_vRel);
    ZELM_FRAG_COLOR = color;
}
