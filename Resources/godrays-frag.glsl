// God rays: additive light of each sheet, already attenuated per vertex.

#ifdef OPENGL32
out vec4 zelm_fragColor;
#define ZELM_FRAG_COLOR zelm_fragColor
#else
#define ZELM_FRAG_COLOR gl_FragColor
#endif

ZELM_VARYING_IN vec3 zelm_rayColor;
ZELM_VARYING_IN float zelm_rayAlpha;

void main() {
    ZELM_FRAG_COLOR = vec4(zelm_rayColor, zelm_rayAlpha);
}
