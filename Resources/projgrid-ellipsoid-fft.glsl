// Projected grid, geocentric world: each grid vertex is a ray through the screen, cast from
// the camera onto the earth ellipsoid raised to sea level, and displaced there in the local
// east/north/up frame of the hit.

#ifdef OPENGL32
ZELM_ATTRIBUTE vec2 vertex;
#endif

ZELM_VARYING_OUT vec3 zelm_vRel;
ZELM_VARYING_OUT vec2 zelm_vWorldLocal;
ZELM_VARYING_OUT vec4 zelm_vMisc;
ZELM_VARYING_OUT vec4 zelm_vClip;
ZELM_VARYING_OUT float zelm_vHorizon;

void user_vertex(inout vec3 rel);

// Ray a + t·dir (camera-relative) against the ellipsoid, in the space where it is the unit
// sphere: A t² + B t + C = 0. The constant term is |o|² - 1 for the scaled ray origin o; it
// is tiny and would cancel away if formed from the absolute position (even in doubles, with
// the radii in floats), so it comes from the camera's altitude that the library computed
// (the plane's distance) and the gradient of the ellipsoid's equation below the camera.
bool zelm_hitEllipsoid(vec3 a, vec3 dir, out float t, out float closest) {
    vec3 dd = dir * zelm_oneOverRadii;
    float A = dot(dd, dd);
    vec3 o = (vec3(zelm_cameraPos) + a) * zelm_oneOverRadii;
    float B = 2.0 * dot(o, dd);
    vec3 below = (vec3(zelm_cameraPos) - zelm_plane.xyz * zelm_plane.w) * zelm_oneOverRadii * zelm_oneOverRadii;
    // Right at the surface the library gives the distance the sign of the other side; the
    // side is the under-water switch.
    float altitude = zelm_underwater != 0 ? -abs(zelm_plane.w) : abs(zelm_plane.w);
    float q = (altitude + dot(a, zelm_plane.xyz)) * length(below);
    float C = q * (2.0 + q);
    closest = -B / (2.0 * A);
    float disc = B * B - 4.0 * A * C;
    if (disc < 0.0) {
        t = -1.0;
        return false;
    }
    t = (-B - sqrt(disc)) / (2.0 * A);
    return t > 0.0;
}

void main() {
#ifdef OPENGL32
    vec2 g = vertex;
#else
    vec2 g = gl_Vertex.xy;
#endif
    vec4 s = zelm_gridScale * vec4(g, 0.0, 1.0);
    vec4 nearPoint = zelm_invModelviewProj * vec4(s.xy / s.w, -1.0, 1.0);
    vec4 farPoint = zelm_invModelviewProj * vec4(s.xy / s.w, 1.0, 1.0);
    vec3 a = nearPoint.xyz / nearPoint.w;
    vec3 dir = farPoint.xyz / farPoint.w - a;

    float t;
    float closest;
    float horizon = 1.0;
    vec3 rel;
    if (zelm_hitEllipsoid(a, dir, t, closest)) {
        rel = a + dir * t;
    } else {
        horizon = 0.0;
#ifdef SMOOTH_HORIZON
        // Above the horizon: the point of closest approach dropped onto the surface, so the
        // sea runs up to the horizon line without a gap.
        vec3 p = (vec3(zelm_cameraPos) + a + dir * max(closest, 0.0)) * zelm_oneOverRadii;
        rel = normalize(p) * zelm_radii - vec3(zelm_cameraPos);
#else
        // The tangent plane below the camera (n·p + w = 0), else the horizon distance
        // along the ray's horizontal direction.
        vec3 n = zelm_plane.xyz;
        float denominator = dot(n, dir);
        float tp = denominator != 0.0 ? -(dot(n, a) + zelm_plane.w) / denominator : -1.0;
        if (tp > 0.0) {
            rel = a + dir * tp;
        } else {
            float horizonDistance = sqrt(max(2.0 * zelm_radii.x * abs(zelm_plane.w), 1.0));
            vec3 flatDir = dir - n * dot(n, dir);
            rel = flatDir / max(length(flatDir), 1e-6) * horizonDistance - n * zelm_plane.w;
        }
#endif
    }

    vec3 up = normalize((vec3(zelm_cameraPos) + rel) * zelm_oneOverRadii * zelm_oneOverRadii);
    vec3 east = cross(zelm_northPole, up);
    east = dot(east, east) > 1e-12 ? normalize(east) : zelm_east;
    vec3 north = cross(up, east);
    vec3 fixedRel = zelm_referenceLocation + rel;
    vec2 worldLocal = vec2(dot(fixedRel, zelm_east), dot(fixedRel, zelm_north));
    vec2 localPos = vec2(dot(rel, zelm_east), dot(rel, zelm_north));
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
