// Ocean surface fragment shader, geocentric world: the local frame follows the curvature.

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
        ZELM_FRAG_COLOR = vec4(gl_FragCoord.z);
        return;
    }
    vec3 up = normalize((vec3(zelm_cameraPos) + zelm_vRel) * zelm_oneOverRadii * zelm_oneOverRadii);
    vec3 east = cross(zelm_northPole, up);
    east = dot(east, east) > 1e-12 ? normalize(east) : zelm_east;
    vec3 north = cross(up, east);
    vec2 localPos = vec2(dot(zelm_vRel, zelm_east), dot(zelm_vRel, zelm_north));
    // The planar reflection plane sinks with the earth's curvature away from the camera.
    float drop = dot(zelm_vRel, zelm_vRel) * 0.5 * zelm_oneOverRadii.x;
    vec4 slopeFoam = ZELM_TEX2D(zelm_slopeFoamMap, zelm_vWorldLocal / zelm_textureSize, zelm_textureLODBias);
    vec4 color = zelm_shade(zelm_vRel, zelm_vWorldLocal, localPos, slopeFoam, zelm_vMisc, zelm_vClip,
                            east, north, up, zelm_planarAdjust * min(drop, 1.0),
                            clamp(zelm_vHorizon, 0.0, 1.0));
    user_fragment(color, zelm_vRel);
    ZELM_FRAG_COLOR = color;
}
