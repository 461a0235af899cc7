// Projected grid, flat world: each grid vertex is a ray through the screen, cast from the
// camera onto the sea-level plane and displaced there by the waves and wakes.

#ifdef OPENGL32
ZELM_ATTRIBUTE vec2 vertex;
#endif

ZELM_VARYING_OUT vec3 zelm_vRel;
ZELM_VARYING_OUT vec2 zelm_vWorldLocal;
ZELM_VARYING_OUT vec4 zelm_vMisc;
ZELM_VARYING_OUT vec4 zelm_vClip;
ZELM_VARYING_OUT float zelm_vHorizon;

void user_vertex(inout vec3 rel);

void main() {
#ifdef OPENGL32
    vec2 g = vertex;
#else
    vec2 g = gl_Vertex.xy;
#endif
    // The grid matrix lays the [-1, 1]² grid over the visible water in device coordinates.
    vec4 s = zelm_gridScale * vec4(g, 0.0, 1.0);
    vec4 nearPoint = zelm_invModelviewProj * vec4(s.xy / s.w, -1.0, 1.0);
    vec4 farPoint = zelm_invModelviewProj * vec4(s.xy / s.w, 1.0, 1.0);
    vec3 a = nearPoint.xyz / nearPoint.w;
    vec3 dir = farPoint.xyz / farPoint.w - a;

    // The plane is camera-relative: n·p + w = 0 with w the camera's height above the sea.
    vec3 n = zelm_plane.xyz;
    float height = zelm_plane.w;
    float denominator = dot(n, dir);
    float t = denominator != 0.0 ? -(dot(n, a) + height) / denominator : -1.0;
    vec3 rel;
    float horizon = 1.0;
    if (t > 0.0) {
        rel = a + dir * t;
    } else {
        // A ray that misses the sea lands at the far edge along its horizontal direction.
        vec3 flatDir = dir - n * dot(n, dir);
        float len = max(length(flatDir), 1e-6);
        rel = flatDir / len * length(dir) - n * height;
        horizon = 0.0;
    }

    vec3 east = zelm_invBasis * vec3(1.0, 0.0, 0.0);
    vec3 north = zelm_invBasis * vec3(0.0, 1.0, 0.0);
    vec3 up = zelm_invBasis * vec3(0.0, 0.0, 1.0);
    vec2 worldLocal = zelm_worldLocal(rel, east, north);
    vec2 localPos = (zelm_basis * rel).xy;
    vec4 misc;
    vec3 d = zelm_displace(rel, worldLocal, localPos, misc);
    rel += east * d.x + north * d.y + up * d.z;
    user_vertex(rel);

    zelm_vRel = rel;
    zelm_vWorldLocal = worldLocal;
    zelm_vMisc = misc;
    zelm_vHorizon = horizon;
    gl_Position = zelm_project(rel);
    zelm_vClip = gl_Position;
}
