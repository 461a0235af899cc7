// Decal volume: the box corners are offsets from the decal's centre; the model matrix
// scales, turns and moves them there.

#ifdef OPENGL32
in vec4 position;
#define ZELM_CORNER position
#else
#define ZELM_CORNER gl_Vertex
#endif

void main() {
    gl_Position = zelm_mvProj * vec4(ZELM_CORNER.xyz, 1.0);
}
