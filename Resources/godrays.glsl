// God rays: each lattice position is a shaft from the surface above the camera down along
// the sun's ray as the moving surface refracts it. The top vertex (depth 0) sits on the
// mean surface; the bottom one `position.w` world units lower. Everything is placed in the
// local frame (east, north, up) of the basis.

#ifdef OPENGL32
in vec4 position;
#define ZELM_LATTICE position
#else
#define ZELM_LATTICE gl_Vertex
#endif

ZELM_VARYING_OUT vec3 zelm_rayColor;
ZELM_VARYING_OUT float zelm_rayAlpha;

void main() {
    vec3 originLocal = basis * origin;
    vec3 viewerLocal = basis * viewer;
    vec2 offset = ZELM_LATTICE.xz * spacing;
    vec3 topLocal = vec3(originLocal.xy + offset, originLocal.z);

    // The surface slope where the shaft enters bends it and gathers (or spreads) its light.
    vec2 uv = topLocal.xy / textureSize;
    vec4 slopeFoam = ZELM_TEXTURE2D_LOD(slopeFoamMap, uv, 0.0);
    vec4 displacement = ZELM_TEXTURE2D_LOD(displacementMap, uv, 0.0);
    topLocal.z += displacement.z;
    vec3 normal = normalize(vec3(-slopeFoam.x, -slopeFoam.y, 1.0));
    vec3 toSun = normalize(basis * sunDir);
    vec3 ray = refract(-toSun, normal, zelm_eta);
    if (ray.z > -0.1) ray = vec3(0.0, 0.0, -1.0);
    ray = normalize(ray);

    float depth = ZELM_LATTICE.w;
    vec3 local = topLocal + ray * (depth / -ray.z);
    vec3 world = invBasis * local;
    gl_Position = mvProj * vec4(world, 1.0);

    // Light left after the path through the water to this point and on to the viewer.
    float inWater = depth / -ray.z + length(local - viewerLocal);
    zelm_rayColor = sunColor * exp(-extinction * inWater);

    // Caustic focusing: the curvature of the surface where the shaft enters gathers its
    // light at depth (or spreads it), by 1 / |1 - d (1 - eta) laplacian(h)|.
    vec2 du = vec2(0.5, 0.0) / textureSize;
    vec2 dv = vec2(0.0, 0.5) / textureSize;
    float laplacian = ZELM_TEXTURE2D_LOD(slopeFoamMap, uv + du, 0.0).x -
                      ZELM_TEXTURE2D_LOD(slopeFoamMap, uv - du, 0.0).x +
                      ZELM_TEXTURE2D_LOD(slopeFoamMap, uv + dv, 0.0).y -
                      ZELM_TEXTURE2D_LOD(slopeFoamMap, uv - dv, 0.0).y;
    float focus = clamp(1.0 / max(abs(1.0 - depth * (1.0 - zelm_eta) * laplacian), 0.2), 0.0, 5.0);
    // The shafts thin out towards their foot, towards the rim of the default 50 x 50
    // lattice and into the below-water fog, so the lattice never shows its edges.
    float foot = depth > 0.0 ? 0.0 : 1.0;
    // A fixed brightness per lattice position, so the sheets read as separate shafts
    // rather than an even grid.
    float strand = fract(sin(dot(floor(ZELM_LATTICE.xz + 0.5), vec2(12.9898, 78.233))) * 43758.5453);
    strand = 0.15 + 1.7 * strand * strand * strand;
    float rim = 1.0 - smoothstep(12.0, 24.5, length(ZELM_LATTICE.xz));
    // A visibility of 0 means no fog, as for the surface.
    float fog = visibility > 0.0 ? exp(-3.912 * length(local - viewerLocal) / visibility) : 1.0;
    float sunUp = clamp(toSun.z, 0.0, 1.0);
    // Water scatters mostly forwards: looking up a shaft towards the sun it glows.
    float forward = max(dot(normalize(viewDir), -ray), 0.0);
    float phase = 0.4 + 1.6 * forward * forward * forward * forward;
    zelm_rayAlpha = 0.15 * strand * focus * foot * rim * fog * sunUp * phase * fade;
}
