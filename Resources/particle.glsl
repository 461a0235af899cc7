// Spray particle: thrown from its start position with its start velocity and pulled down by
// gravity, all from the values written once at its start. A particle is hidden before it
// starts, once it has fallen back below where it started (into the water), where the
// terrain of the height map stands above it, and it fades out over its flight.

ZELM_ATTRIBUTE vec3 initialPosition;
ZELM_ATTRIBUTE vec3 initialVelocity;
ZELM_ATTRIBUTE float size;
ZELM_ATTRIBUTE float startTime;
ZELM_ATTRIBUTE float offsetX;
ZELM_ATTRIBUTE float offsetY;
#ifndef POINT_SPRITES
ZELM_ATTRIBUTE float texCoordX;
ZELM_ATTRIBUTE float texCoordY;
ZELM_VARYING_OUT vec2 zelm_texCoord;
#endif
#ifdef USE_INSTANCING_FOR_TRANSPARENCY
ZELM_ATTRIBUTE float transparency;
#define ZELM_TRANSPARENCY transparency
#else
#define ZELM_TRANSPARENCY zelm_transparency
#endif

ZELM_VARYING_OUT float zelm_alpha;
ZELM_VARYING_OUT float zelm_fog;

// Seconds over which a particle fades to nothing.
const float kFadeTime = 2.5;

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    zelm_alpha = 0.0;
    zelm_fog = 1.0;
#ifdef POINT_SPRITES
    gl_PointSize = 0.0;
#else
    zelm_texCoord = vec2(0.0);
#endif
}

void main() {
    float age = zelm_time - startTime;
    vec3 up = -normalize(zelm_g + vec3(0.0, 0.0, 1.0e-20));
    vec3 flight = initialVelocity * age + 0.5 * zelm_g * age * age;
    // World size of the particle (the stored size carries viewport width and zoom).
    float radius = 0.5 * size * zelm_invSizeFactor;
    if (size <= 0.0 || age < 0.0 || dot(flight, up) < -radius) {
        hide();
        return;
    }
    // Stored relative to the lattice point near the camera, zelm_refOffset behind it: made
    // camera-relative and projected so (zelm_mvProj has no translation), since absolute
    // geocentric coordinates in floats lie half a unit apart. The stored position is the
    // particle's foot, so spray started at the water shows above it. The absolute position
    // serves only the height tests.
    vec3 rel = initialPosition + flight - zelm_refOffset + up * radius;
    vec3 world = rel + zelm_cameraPos;

    if (zelm_hasHeightMap != 0) {
        vec4 uv = zelm_heightMapMatrix * vec4(world, 1.0);
        float terrain = ZELM_TEXTURE2D_LOD(zelm_heightMap, uv.xy, 0.0).r *
                            zelm_heightMapRangeOffset.x + zelm_heightMapRangeOffset.y;
        if (terrain > dot(world, up) - zelm_seaLevel + radius) {
            hide();
            return;
        }
    }
    // Heights the application computes on the CPU: keep the spray above the mean sea.
    if (zelm_hasUserHeightMap != 0 && dot(world, up) - zelm_seaLevel < -radius) {
        hide();
        return;
    }

    vec3 right = vec3(zelm_modelview[0][0], zelm_modelview[1][0], zelm_modelview[2][0]);
    vec3 viewUp = vec3(zelm_modelview[0][1], zelm_modelview[1][1], zelm_modelview[2][1]);
#ifdef POINT_SPRITES
    gl_Position = zelm_mvProj * vec4(rel, 1.0);
    // Pixels: world size times the projection's horizontal scale, over the distance.
    float scale = (zelm_mvProj * vec4(right, 0.0)).x;
    gl_PointSize = max(size * 0.5 * scale / max(gl_Position.w, 1.0e-4), 1.0);
#else
    vec3 corner = rel + right * offsetX + viewUp * offsetY;
    gl_Position = zelm_mvProj * vec4(corner, 1.0);
    zelm_texCoord = vec2(texCoordX, texCoordY);
#endif
    zelm_alpha = ZELM_TRANSPARENCY * clamp(1.0 - age / kFadeTime, 0.0, 1.0);
    zelm_fog = exp(-zelm_fogDensity * length(rel));
}
