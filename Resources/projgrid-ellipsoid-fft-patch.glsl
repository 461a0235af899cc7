// Surface patch, geocentric world: the near-camera mesh or the application's own water
// geometry, placed by the model matrix relative to the camera and displaced in the local
// east/north/up frame of each vertex.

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
    vec3 rel = position.xyz / position.w;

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
    zelm_vHorizon = 1.0;
    gl_Position = zelm_project(rel);
    zelm_vClip = gl_Position;
}
