// Surface patch, flat world: the near-camera mesh or the application's own water geometry,
// placed by the model matrix in absolute world coordinates and displaced like the grid.

#ifdef OPENGL32
ZELM_ATTRIBUTE vec3 vertex;
#endif

ZELM_VARYING_OUT vec3 zelm_vRel;
ZELM_VARYING_OUT vec2 zelm_vWorldLocal;
ZELM_VARYING_OUT vec4 zelm_vMisc;
ZELM_VARYING_OUT vec4 zelm_vClip;
ZELM_VARYING_OUT float zelm_vHorizon;

void user_vertex(inout vec3 rel);

void main() {
#ifdef OPENGL32
    vec4 position = zelm_modelMatrix * vec4(vertex, 1.0);
#else
    vec4 position = zelm_modelMatrix * gl_Vertex;
#endif
    vec3 world = position.xyz / position.w;
    // Onto the sea-level plane n·p + w = 0 (absolute here), whatever height the geometry has.
    world -= zelm_plane.xyz * (dot(zelm_plane.xyz, world) + zelm_plane.w);
    vec3 rel = world - vec3(zelm_cameraPos);

    vec3 east = zelm_invBasis * vec3(1.0, 0.0, 0.0);
    vec3 north = zelm_invBasis * vec3(0.0, 1.0, 0.0);
    vec3 up = zelm_invBasis * vec3(0.0, 0.0, 1.0);
    vec2 worldLocal = zelm_worldLocal(rel, east, north);
    vec2 localPos = (zelm_basis * rel).xy;
    vec4 misc;
    vec3 d = zelm_displace(rel, worldLocal, localPos, misc);
    vec3 offset = east * d.x + north * d.y + up * d.z;
    rel += offset;
    vec3 before = rel;
    user_vertex(rel);
    offset += rel - before;

    zelm_vRel = rel;
    zelm_vWorldLocal = worldLocal;
    zelm_vMisc = misc;
    zelm_vHorizon = 1.0;
    // The patch's view matrix keeps its translation: absolute positions go in.
    gl_Position = zelm_project(world + offset);
    zelm_vClip = gl_Position;
}
