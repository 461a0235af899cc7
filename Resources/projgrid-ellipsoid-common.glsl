#define ZELM_ELLIPSOID_WORLD
// (The world line above is for user functions built with the ocean's uniforms.)
// ---------------------------------------------------------------------------------------
// Ocean surface: declarations and functions shared by the vertex and fragment shaders.
// projgrid-flat-common.glsl and projgrid-ellipsoid-common.glsl differ only in their first
// line, which names the world; everything below is the same text in both.
//
// Space conventions. "rel" positions are world positions relative to the camera. The local
// frame at a point has east (x), north (y) and up (z) axes; the FFT fields, the wakes and the
// breaking waves live in it. Wake positions arrive camera-relative in that local frame.
// ---------------------------------------------------------------------------------------

// ---- Language level: one source for GLSL 1.20, 1.50 and 4.50.
#ifdef OPENGL32
#define ZELM_TEX2D texture
#define ZELM_TEX2DLOD textureLod
#define ZELM_TEXCUBE texture
#define ZELM_VARYING_OUT out
#define ZELM_VARYING_IN in
#define ZELM_ATTRIBUTE in
#else
#define ZELM_TEX2D texture2D
#define ZELM_TEX2DLOD texture2DLod
#define ZELM_TEXCUBE textureCube
#define ZELM_VARYING_OUT varying
#define ZELM_VARYING_IN varying
#define ZELM_ATTRIBUTE attribute
#endif

#ifdef USE_UBO
#define ZELM_BEGIN_PARAMETERS layout(std140) uniform zelm_ShaderParameters_UBO {
#define ZELM_BEGIN_WAKES layout(std140) uniform zelm_WakeParameters {
#define ZELM_END_BLOCK };
#define ZELM_UNIFORM
#else
#define ZELM_BEGIN_PARAMETERS
#define ZELM_BEGIN_WAKES
#define ZELM_END_BLOCK
#define ZELM_UNIFORM uniform
#endif

// Bindless handles of the samplers live in their own block; without bindless textures
// samplers are plain uniforms bound to texture units.
#if defined(BINDLESS_TEXTURES) && defined(USE_UBO)
#define ZELM_BEGIN_TEXTURES layout(std140) uniform zelm_TextureHandles_UBO {
#define ZELM_END_TEXTURES };
#define ZELM_SAMPLER
#else
#define ZELM_BEGIN_TEXTURES
#define ZELM_END_TEXTURES
#define ZELM_SAMPLER uniform
#endif

#define ZELM_PI 3.14159265
#define ZELM_WATER_IOR 1.333
// Kelvin's angle: the wake pattern fills a wedge of 19.47 degrees on each side.
#define ZELM_TAN_KELVIN 0.3535534

#ifndef MAX_KELVIN_WAKES
#define MAX_KELVIN_WAKES 0
#endif
#ifndef MAX_CIRCULAR_WAVES
#define MAX_CIRCULAR_WAVES 0
#endif
#ifndef MAX_PROP_WASHES
#define MAX_PROP_WASHES 0
#endif
#ifndef MAX_LEEWARD_DAMPENERS
#define MAX_LEEWARD_DAMPENERS 0
#endif
#ifndef NUM_OCTAVES
#define NUM_OCTAVES 0
#endif
#ifndef DISPLACEMENT_DETAIL_FACTOR
#define DISPLACEMENT_DETAIL_FACTOR 0.5
#endif
#ifndef DEFAULT_DEPTH
#define DEFAULT_DEPTH 1000.0
#endif

// ---- Parameters of the surface container, the water model and the lighting model.
ZELM_BEGIN_PARAMETERS
ZELM_UNIFORM mat4 zelm_invModelviewProj;
ZELM_UNIFORM mat4 zelm_modelview;
ZELM_UNIFORM mat4 zelm_projection;
ZELM_UNIFORM mat4 zelm_gridScale;
ZELM_UNIFORM mat4 zelm_modelMatrix;
ZELM_UNIFORM mat4 zelm_heightMapMatrix;
ZELM_UNIFORM mat4 zelm_breakingWaveMapMatrix;
ZELM_UNIFORM mat3 zelm_basis;
ZELM_UNIFORM mat3 zelm_invBasis;
ZELM_UNIFORM mat3 zelm_cubeMapMatrix;
ZELM_UNIFORM mat3 zelm_planarReflectionMapMatrix;
ZELM_UNIFORM vec4 zelm_plane;
#ifdef DOUBLE_PRECISION
ZELM_UNIFORM dvec3 zelm_cameraPos;
#else
ZELM_UNIFORM vec3 zelm_cameraPos;
#endif
ZELM_UNIFORM vec3 zelm_radii;
ZELM_UNIFORM vec3 zelm_oneOverRadii;
ZELM_UNIFORM vec3 zelm_north;
ZELM_UNIFORM vec3 zelm_east;
ZELM_UNIFORM vec3 zelm_northPole;
ZELM_UNIFORM vec3 zelm_referenceLocation;
ZELM_UNIFORM vec3 zelm_fogColor;
ZELM_UNIFORM vec3 zelm_floorPlanePoint;
ZELM_UNIFORM vec3 zelm_floorPlaneNormal;
ZELM_UNIFORM vec3 zelm_breakerDirection;
ZELM_UNIFORM vec3 zelm_windDir;
ZELM_UNIFORM vec3 zelm_doubleRefractionColor;
ZELM_UNIFORM vec3 zelm_L;
ZELM_UNIFORM vec3 zelm_lightColor;
ZELM_UNIFORM vec3 zelm_ambientColor;
ZELM_UNIFORM vec3 zelm_refractColor;
ZELM_UNIFORM vec2 zelm_heightMapRangeOffset;
ZELM_UNIFORM vec2 zelm_zNearFar;
ZELM_UNIFORM vec2 zelm_textureSize;
ZELM_UNIFORM float zelm_fogDensity;
ZELM_UNIFORM float zelm_fogDensityBelow;
ZELM_UNIFORM float zelm_planarHeight;
ZELM_UNIFORM float zelm_planarAdjust;
ZELM_UNIFORM float zelm_planarReflectionBlend;
ZELM_UNIFORM float zelm_planarReflectionDisplacementScale;
ZELM_UNIFORM float zelm_kexp;
ZELM_UNIFORM float zelm_breakerWavelength;
ZELM_UNIFORM float zelm_breakerWavelengthVariance;
ZELM_UNIFORM float zelm_breakerAmplitude;
ZELM_UNIFORM float zelm_breakerPhaseConstant;
ZELM_UNIFORM float zelm_breakerDepthFalloff;
ZELM_UNIFORM float zelm_surgeDepth;
ZELM_UNIFORM float zelm_steepnessVariance;
ZELM_UNIFORM float zelm_seaLevel;
ZELM_UNIFORM float zelm_depthOffset;
ZELM_UNIFORM float zelm_doubleRefractionIntensity;
ZELM_UNIFORM float zelm_oneOverGamma;
ZELM_UNIFORM float zelm_sunIntensity;
ZELM_UNIFORM float zelm_invZoom;
ZELM_UNIFORM float zelm_reflectivityScale;
ZELM_UNIFORM float zelm_transparency;
ZELM_UNIFORM float zelm_shininess;
ZELM_UNIFORM float zelm_foamScale;
ZELM_UNIFORM float zelm_foamBlend;
ZELM_UNIFORM float zelm_noiseAmplitude;
ZELM_UNIFORM float zelm_invNoiseDistance;
ZELM_UNIFORM float zelm_invDampingDistance;
ZELM_UNIFORM float zelm_textureLODBias;
ZELM_UNIFORM float zelm_time;
ZELM_UNIFORM int zelm_hasHeightMap;
ZELM_UNIFORM int zelm_hasUserHeightMap;
ZELM_UNIFORM int zelm_hasDepthMap;
ZELM_UNIFORM int zelm_hasBreakingWaveMap;
ZELM_UNIFORM int zelm_depthOnly;
ZELM_UNIFORM int zelm_underwater;
ZELM_UNIFORM int zelm_hasEnvMap;
ZELM_UNIFORM int zelm_hasPlanarReflectionMap;
#ifdef BINDLESS_TEXTURES
// With bindless textures the two reflection maps travel with the other parameters.
ZELM_UNIFORM samplerCube zelm_cubeMap;
ZELM_UNIFORM sampler2D zelm_planarReflectionMap;
#endif
ZELM_END_BLOCK

#ifndef BINDLESS_TEXTURES
uniform samplerCube zelm_cubeMap;
uniform sampler2D zelm_planarReflectionMap;
#endif

ZELM_BEGIN_TEXTURES
ZELM_SAMPLER sampler2D zelm_displacementMap;
ZELM_SAMPLER sampler2D zelm_slopeFoamMap;
ZELM_SAMPLER sampler2D zelm_heightMap;
ZELM_SAMPLER sampler2D zelm_depthMap;
ZELM_SAMPLER sampler2D zelm_breakingWaveMap;
ZELM_SAMPLER sampler2D zelm_noiseTex;
ZELM_SAMPLER sampler2D zelm_lightFoamTex;
ZELM_SAMPLER sampler2D zelm_washTex;
ZELM_SAMPLER sampler2D zelm_breakerTex;
ZELM_SAMPLER sampler2D zelm_hullWakeTexture;
ZELM_SAMPLER sampler2D zelm_displacementTexture;
ZELM_END_TEXTURES

// ---- Wake elements, written by the wake manager (camera-relative, local frame).
struct zelm_CircularWave {
    float amplitude;
    float radius;
    float k;
    float halfWavelength;
    vec3 position;
};
struct zelm_KelvinWake {
    float amplitude;
    vec3 position;
    vec3 shipPosition;
    float foamAmount;
    float hullWakeWidth;
    float hullWakeLengthReciprocal;
};
struct zelm_PropWash {
    vec3 propPosition;
    float washWidth;
    vec3 deltaPos;
    float distFromSource;
    float washLength;
    float alphaStart;
    float alphaEnd;
};
struct zelm_LeewardDampener {
    vec3 bowPos;
    vec3 sternPos;
    float velocityDampening;
};

// The wake manager writes all of its values into this block with one upload.
ZELM_BEGIN_WAKES
ZELM_UNIFORM int zelm_doWakes;
ZELM_UNIFORM int zelm_numCircularWaves;
ZELM_UNIFORM int zelm_numKelvinWakes;
ZELM_UNIFORM int zelm_numPropWashes;
ZELM_UNIFORM int zelm_numLeewardDampeners;
ZELM_UNIFORM float zelm_washLength;
ZELM_UNIFORM float zelm_leewardDampeningStrength;
#if MAX_CIRCULAR_WAVES > 0
ZELM_UNIFORM zelm_CircularWave zelm_circularWaves[MAX_CIRCULAR_WAVES];
#endif
#if MAX_KELVIN_WAKES > 0
ZELM_UNIFORM zelm_KelvinWake zelm_wakes[MAX_KELVIN_WAKES];
#endif
#if MAX_PROP_WASHES > 0
ZELM_UNIFORM zelm_PropWash zelm_washes[MAX_PROP_WASHES];
#endif
#if MAX_LEEWARD_DAMPENERS > 0
ZELM_UNIFORM zelm_LeewardDampener zelm_leewardDampeners[MAX_LEEWARD_DAMPENERS];
#endif
ZELM_END_BLOCK

// The helpers below are defined once per stage, in the library's own shaders; user function
// shaders built with the ocean's uniforms see only the declarations above (a second
// definition in the same stage would not link).
#ifndef ZELM_USER_FUNCTIONS

// ---- Positions.

// Absolute east/north coordinates of a camera-relative point, seen from `origin` (the
// camera). They feed every texture fixed to the sea, so they must not wrap inside a
// triangle. With double precision the absolute position is formed in doubles and wrapped
// every 256 FFT tiles, so far from the origin the waves keep their fraction and do not jitter.
vec2 zelm_worldLocal(vec3 rel, vec3 east, vec3 north) {
#ifdef DOUBLE_PRECISION
    dvec3 p = zelm_cameraPos + dvec3(rel);
    dvec2 local = dvec2(dot(p, dvec3(east)), dot(p, dvec3(north)));
    dvec2 period = dvec2(zelm_textureSize) * 256.0;
    return vec2(local - floor(local / period) * period);
#else
    vec3 p = zelm_cameraPos + rel;
    return vec2(dot(p, east), dot(p, north));
#endif
}

// Depth of the water (world units) under a camera-relative point: sea level minus the
// terrain elevation of the height map; the sea floor plane stands in outside the map.
float zelm_waterDepth(vec3 rel) {
    vec3 floorRel = zelm_floorPlanePoint - vec3(zelm_cameraPos);
    float planeDepth = dot(rel - floorRel, zelm_floorPlaneNormal);
    if (zelm_hasHeightMap == 0) {
        // Without any map (and no application height callback) the sea counts as deep.
        return zelm_hasUserHeightMap != 0 ? planeDepth : DEFAULT_DEPTH;
    }
    vec4 st = zelm_heightMapMatrix * vec4(vec3(zelm_cameraPos) + rel, 1.0);
    st.xy /= st.w;
    if (st.x < 0.0 || st.x >= 1.0 || st.y < 0.0 || st.y >= 1.0) return planeDepth;
    float elevation = ZELM_TEX2DLOD(zelm_heightMap, st.xy, 0.0).r * zelm_heightMapRangeOffset.x +
                      zelm_heightMapRangeOffset.y;
    return zelm_seaLevel - elevation;
}

// ---- The FFT fields.

// Fraction of the waves kept at a distance: the fields fade before they alias.
float zelm_displacementDamping(float distance) {
    return clamp(1.0 - distance * zelm_invDampingDistance * zelm_invZoom, 0.0, 1.0);
}

// Displacement (east, north, up) of the FFT field; the level of detail grows with distance.
vec3 zelm_fftDisplacement(vec2 tile, float distance) {
    float lod = max(0.0, log2(1.0 + distance * zelm_invZoom / max(zelm_textureSize.x, 1.0) * 16.0));
    return ZELM_TEX2DLOD(zelm_displacementMap, tile, lod + zelm_textureLODBias).xyz;
}

// Unit normal (local frame) and foam from a sample of the slope-foam field (the fragment
// shaders take it, with the level-of-detail bias that only they may apply). Far away, a
// low-frequency noise breaks up the visible tiling.
vec4 zelm_fftSlopeFoam(vec4 sf, vec2 noiseCoordinates, float distance) {
    // An empty field (no texture yet) is a calm sea, not an undefined normal.
    vec3 n = dot(sf.xyz, sf.xyz) > 1e-8 ? sf.xyz : vec3(0.0, 0.0, 1.0);
    float noiseWeight = clamp(distance * zelm_invNoiseDistance, 0.0, 1.0) * zelm_noiseAmplitude;
    vec2 noise = ZELM_TEX2D(zelm_noiseTex, noiseCoordinates * 0.0625 + zelm_time * 0.002).xy - 0.5;
    n.xy += noise * noiseWeight;
    float keep = zelm_displacementDamping(distance);
    n = normalize(mix(vec3(0.0, 0.0, 1.0), n, max(keep, 0.25)));
    return vec4(n, sf.w * keep);
}

#ifdef DISPLACEMENT_DETAIL
// Octaves of noise added to the height close to the camera, finer than the FFT grid.
float zelm_detailHeight(vec2 tile, float distance) {
    float h = 0.0;
    float amplitude = 1.0;
    float frequency = 4.0;
    for (int i = 0; i < NUM_OCTAVES; i++) {
        h += (ZELM_TEX2DLOD(zelm_noiseTex, tile * frequency + zelm_time * 0.01, 0.0).r - 0.5) *
             amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return h * DISPLACEMENT_DETAIL_FACTOR * zelm_displacementDamping(distance * 4.0);
}
#endif

// ---- Breaking waves on the shore: a sharpened sine that steepens as the water gets shallow.
// The same formula drives the height queries, so the drawn crest and a floating object agree.
#ifdef BREAKING_WAVES
float zelm_breakingWaveHeight(vec3 rel, vec2 worldLocal, float depth, out float foam) {
    foam = 0.0;
    float amplitude = zelm_breakerAmplitude;
    vec2 direction = zelm_breakerDirection.xy;
#ifdef BREAKING_WAVES_MAP
    if (zelm_hasBreakingWaveMap != 0) {
        // The map gives the breakers' strength (r) and heading (g, b in [0, 1]).
        vec4 st = zelm_breakingWaveMapMatrix * vec4(vec3(zelm_cameraPos) + rel, 1.0);
        vec4 m = ZELM_TEX2DLOD(zelm_breakingWaveMap, st.xy / st.w, 0.0);
        amplitude *= m.r;
        vec2 d = m.gb * 2.0 - 1.0;
        if (dot(d, d) > 1e-4) direction = normalize(d);
    }
#endif
    if (!(amplitude > 0.0) || !(depth > 0.0) || zelm_breakerWavelength <= 1.0 || zelm_kexp <= 0.0)
        return 0.0;
    float halfLength = zelm_breakerWavelength * 0.5;
    float wavelength = zelm_breakerWavelength + zelm_breakerWavelengthVariance * (depth - halfLength) / halfLength;
    if (wavelength <= 0.0) return 0.0;
    // Crests run along the direction, towards the shore.
    float phase = 2.0 * ZELM_PI * dot(direction, worldLocal) / wavelength - zelm_breakerPhaseConstant * zelm_time;
    float s = (sin(phase) + 1.0) * 0.5;
    float exponent = (1.0 + zelm_steepnessVariance) * (depth - zelm_kexp * 0.5) / (zelm_kexp * 0.5) + zelm_kexp;
    float deepest = max(zelm_surgeDepth, depth);
    float surge = zelm_surgeDepth > 0.0 ? 1.0 - (deepest - depth) / zelm_surgeDepth : 1.0;
    float h = amplitude * pow(s, max(exponent, 0.01)) * surge;
    // Foam where the crest is sharp, fading out into deeper water.
    foam = clamp(pow(s, 8.0) * exp(-depth / max(zelm_breakerDepthFalloff, 0.01)), 0.0, 1.0);
    return h;
}
#endif

// ---- Wakes. Each returns its contribution at a local camera-relative point.

#if MAX_CIRCULAR_WAVES > 0
// Rings spreading from a point: height and its horizontal gradient.
vec3 zelm_circularWaveField(vec2 p) {
    vec3 result = vec3(0.0);
    for (int i = 0; i < MAX_CIRCULAR_WAVES; i++) {
        if (i >= zelm_numCircularWaves) break;
        vec2 d = p - zelm_circularWaves[i].position.xy;
        float r = length(d);
        float x = r - zelm_circularWaves[i].radius;
        if (abs(x) < zelm_circularWaves[i].halfWavelength && r > 1e-3) {
            float k = zelm_circularWaves[i].k;
            float window = 0.5 + 0.5 * cos(ZELM_PI * x / zelm_circularWaves[i].halfWavelength);
            float a = zelm_circularWaves[i].amplitude;
            result.z += a * cos(k * x) * window;
            result.xy += -a * k * sin(k * x) * window * d / r;
        }
    }
    return result;
}
#endif

#if defined(KELVIN_WAKES) && (MAX_KELVIN_WAKES > 0)
// The wedge behind a ship, from the wake interference texture: rgb a normal, a the height.
// Returns the height in w and the perturbed normal's horizontal part in xy; z the hull foam.
vec4 zelm_kelvinWakeField(vec2 p, bool withFoam) {
    vec4 result = vec4(0.0);
    for (int i = 0; i < MAX_KELVIN_WAKES; i++) {
        if (i >= zelm_numKelvinWakes) break;
        vec2 ship = zelm_wakes[i].shipPosition.xy;
        vec2 axis = zelm_wakes[i].position.xy - ship;
        float len = length(axis);
        if (len < 1e-3) continue;
        axis /= len;
        vec2 side = vec2(-axis.y, axis.x);
        vec2 d = p - ship;
        float along = dot(d, axis);
        float across = dot(d, side);
        if (along <= 0.0 || along > len) continue;
        float u = 0.5 + 0.5 * across / (along * ZELM_TAN_KELVIN);
        float v = along / len;
        if (u > 0.0 && u < 1.0) {
            vec4 t = ZELM_TEX2DLOD(zelm_displacementTexture, vec2(u, v), 0.0);
            float fade = 1.0 - v;
            result.w += (t.a * 2.0 - 1.0) * zelm_wakes[i].amplitude * fade;
            vec2 n = t.xy * 2.0 - 1.0;
            result.xy += (n.x * side + n.y * axis) * fade;
        }
        if (withFoam && zelm_wakes[i].hullWakeWidth > 0.0) {
            vec2 hull = vec2(0.5 + 0.5 * across / zelm_wakes[i].hullWakeWidth,
                             along * zelm_wakes[i].hullWakeLengthReciprocal);
            if (hull.x > 0.0 && hull.x < 1.0 && hull.y < 1.0)
                result.z += ZELM_TEX2D(zelm_hullWakeTexture, hull).r * zelm_wakes[i].foamAmount * (1.0 - hull.y);
        }
    }
    return result;
}
#endif

#if defined(PROPELLER_WASH) && (MAX_PROP_WASHES > 0)
// Churned water behind the propellers: segment by segment, across and along the wash.
float zelm_propWashAmount(vec2 p) {
    float wash = 0.0;
    for (int i = 0; i < MAX_PROP_WASHES; i++) {
        if (i >= zelm_numPropWashes) break;
        vec2 a = zelm_washes[i].propPosition.xy;
        vec2 delta = zelm_washes[i].deltaPos.xy;
        float len2 = dot(delta, delta);
        if (len2 < 1e-6) continue;
        float t = dot(p - a, delta) / len2;
        if (t < 0.0 || t > 1.0) continue;
        float across = length(p - (a + delta * t)) / max(zelm_washes[i].washWidth, 1e-3);
        if (across > 1.0) continue;
        float along = zelm_washes[i].distFromSource + t * sqrt(len2);
        vec2 uv = vec2(0.5 + 0.5 * across, (along + zelm_washes[i].washLength) / max(zelm_washLength, 1.0));
        float alpha = mix(zelm_washes[i].alphaStart, zelm_washes[i].alphaEnd, t);
        wash = max(wash, ZELM_TEX2D(zelm_washTex, uv).r * alpha * (1.0 - across * across));
    }
    return wash;
}
#endif

#if defined(LEEWARD_DAMPENING) && (MAX_LEEWARD_DAMPENERS > 0)
// Calm water in a ship's lee: the fraction of the waves that remains.
float zelm_leewardKeep(vec2 p) {
    float keep = 1.0;
    for (int i = 0; i < MAX_LEEWARD_DAMPENERS; i++) {
        if (i >= zelm_numLeewardDampeners) break;
        vec2 bow = zelm_leewardDampeners[i].bowPos.xy;
        vec2 stern = zelm_leewardDampeners[i].sternPos.xy;
        vec2 hull = bow - stern;
        float len2 = max(dot(hull, hull), 1e-6);
        float t = clamp(dot(p - stern, hull) / len2, 0.0, 1.0);
        float reach = sqrt(len2) * (0.5 + zelm_leewardDampeningStrength);
        float d = length(p - (stern + hull * t)) / reach;
        float fall = 1.0 - smoothstep(0.0, 1.0, d);
        keep = min(keep, 1.0 - clamp(zelm_leewardDampeners[i].velocityDampening, 0.0, 1.0) * fall);
    }
    return keep;
}
#endif

// ---- Surface displacement, shared by the grid and the patch vertex shaders.
// Output: displacement in the local frame; misc = (wash, breaker foam, depth, height).
vec3 zelm_displace(vec3 rel, vec2 worldLocal, vec2 localPos, out vec4 misc) {
    float distance = length(rel);
    float depth = zelm_waterDepth(rel);
    vec2 tile = worldLocal / zelm_textureSize;
    vec3 d = zelm_fftDisplacement(tile, distance) * zelm_displacementDamping(distance);
    misc = vec4(0.0, 0.0, depth, 0.0);
#ifdef DISPLACEMENT_DETAIL
    d.z += zelm_detailHeight(tile, distance);
#endif
#if defined(LEEWARD_DAMPENING) && (MAX_LEEWARD_DAMPENERS > 0)
    if (zelm_doWakes != 0) d *= zelm_leewardKeep(localPos);
#endif
    // Waves feel the bottom: they shrink over the last metres of water.
    if (depth < 2.0) d *= clamp(depth * 0.5, 0.0, 1.0);
#ifdef BREAKING_WAVES
    float breakerFoam;
    d.z += zelm_breakingWaveHeight(rel, worldLocal, depth, breakerFoam);
    misc.y = breakerFoam;
#endif
    if (zelm_doWakes != 0) {
#if MAX_CIRCULAR_WAVES > 0
        d.z += zelm_circularWaveField(localPos).z;
#endif
#if defined(KELVIN_WAKES) && (MAX_KELVIN_WAKES > 0)
        d.z += zelm_kelvinWakeField(localPos, false).w;
#endif
#if defined(PROPELLER_WASH) && (MAX_PROP_WASHES > 0) && !defined(PER_FRAGMENT_PROP_WASH)
        misc.x = zelm_propWashAmount(localPos);
#endif
    }
    misc.w = d.z;
    return d;
}

// Clip-space position of a camera-relative (grid) or absolute (flat patch) point, pulled
// toward the viewer by the grid's depth offset.
vec4 zelm_project(vec3 p) {
    vec4 clip = zelm_projection * (zelm_modelview * vec4(p, 1.0));
    clip.z -= zelm_depthOffset * clip.w;
    return clip;
}

// ---- Shading, shared by the fragment shaders.

// Reflectance of the water surface for the cosine of the incidence angle.
float zelm_fresnel(float cosTheta) {
    cosTheta = clamp(cosTheta, 0.0, 1.0);
#ifdef FAST_FRESNEL
    // Schlick's approximation with the reflectance at normal incidence of water.
    float r0 = 0.0204;
    float m = 1.0 - cosTheta;
    return r0 + (1.0 - r0) * m * m * m * m * m;
#else
    // Unpolarised light at a dielectric boundary, air to water.
    float n = ZELM_WATER_IOR;
    float g2 = n * n - 1.0 + cosTheta * cosTheta;
    float g = sqrt(max(g2, 0.0));
    float a = (g - cosTheta) / (g + cosTheta);
    float b = (cosTheta * (g + cosTheta) - 1.0) / (cosTheta * (g - cosTheta) + 1.0);
    return clamp(0.5 * a * a * (1.0 + b * b), 0.0, 1.0);
#endif
}

// The sky in a direction: the cube map when there is one, else a gradient of the lights.
vec3 zelm_sky(vec3 dir, vec3 up) {
    if (zelm_hasEnvMap != 0) return ZELM_TEXCUBE(zelm_cubeMap, zelm_cubeMapMatrix * dir).rgb;
    float e = clamp(dot(dir, up), 0.0, 1.0);
    return mix(zelm_ambientColor + zelm_fogColor * 0.5, zelm_ambientColor * 0.6 + zelm_lightColor * 0.25, e);
}

// The planar reflection texture, looked up at the reflected point and nudged by the waves.
vec3 zelm_planarReflection(vec3 rel, vec3 reflected, vec3 n, vec3 up, float heightAdjust,
                           vec3 fallback) {
    if (zelm_hasPlanarReflectionMap == 0) return fallback;
    float rise = max(dot(reflected, up), 0.01);
    vec3 p = rel + reflected * ((zelm_planarHeight + heightAdjust) / rise);
    vec3 q = zelm_planarReflectionMapMatrix * p;
    vec2 uv = q.xy / max(abs(q.z), 1e-6) + (n - up * dot(n, up)).xy * zelm_planarReflectionDisplacementScale;
    vec3 planar = ZELM_TEX2D(zelm_planarReflectionMap, uv).rgb;
    return mix(fallback, planar, clamp(zelm_planarReflectionBlend, 0.0, 1.0));
}

// Sun reflection with a Beckmann distribution of microfacet slopes. The slope variance comes
// from the shininess and grows with the roughness the normal filtering hides, so the glint
// widens into a path on rough water instead of staying a spot.
vec3 zelm_sunGlint(vec3 n, vec3 v, vec3 l, float variance) {
    vec3 h = normalize(v + l);
    float nh = max(dot(n, h), 1e-3);
    float nl = dot(n, l);
    float nv = max(dot(n, v), 1e-3);
    if (nl <= 0.0) return vec3(0.0);
    float t2 = (1.0 - nh * nh) / (nh * nh);
    float beckmann = exp(-t2 / variance) / (ZELM_PI * variance * nh * nh * nh * nh);
    float f = zelm_fresnel(dot(v, h));
    return zelm_lightColor * (zelm_sunIntensity * f * beckmann / (4.0 * nv));
}

#ifdef SPARKLE
// Tiny bright facets: a very narrow lobe on a high-frequency normal. The noise is fixed in
// space and drifts slowly, so a sparkle does not flicker between frames.
vec3 zelm_sparkle(vec3 n, vec3 v, vec3 l, vec2 coordinates, vec3 east, vec3 north) {
    vec2 jitter = ZELM_TEX2D(zelm_noiseTex, coordinates * 3.7 + vec2(zelm_time * 0.01, 0.0)).xy - 0.5;
    vec3 facet = normalize(n + (east * jitter.x + north * jitter.y) * 0.6);
    float s = pow(max(dot(reflect(-v, facet), l), 0.0), 2000.0);
    return zelm_lightColor * zelm_sunIntensity * s * 4.0;
}
#endif

// Colour of light leaving the water body: the refraction colour lit by the sun and the sky,
// lightened toward the floor colour in shallow water, plus the sun light that crosses the
// thin wave crests twice (double refraction).
vec3 zelm_waterBody(vec3 n, vec3 v, vec3 l, vec3 up, float depth, float crestHeight) {
    vec3 lit = zelm_refractColor * (zelm_ambientColor + zelm_lightColor * max(dot(up, l), 0.0));
    float column = exp(-max(depth, 0.0) * zelm_fogDensityBelow);
    lit = mix(lit, lit * 2.0 + zelm_refractColor * 0.2, column * 0.5);
    float behind = pow(clamp(dot(-v, l) * 0.5 + 0.5, 0.0, 1.0), 4.0);
    float crest = clamp(crestHeight * 0.25, 0.0, 1.0) * (1.0 - max(dot(n, v), 0.0));
    lit += zelm_doubleRefractionColor * zelm_doubleRefractionIntensity * zelm_lightColor * crest * behind;
    return lit;
}

// Foam: the folded crests of the FFT field, the light foam veil, wakes and breakers.
vec3 zelm_foam(vec3 color, float amount, vec2 coordinates, vec3 n, vec3 l) {
    vec2 streak = vec2(dot(coordinates, zelm_windDir.xy), dot(coordinates, vec2(-zelm_windDir.y, zelm_windDir.x)));
    float pattern = ZELM_TEX2D(zelm_lightFoamTex, streak / max(zelm_foamScale, 1e-3)).r;
    float lightFoam = pattern * clamp(amount, 0.0, 1.0);
    float heavy = clamp(amount - 0.5, 0.0, 1.0) * 2.0;
    float coverage = clamp(mix(lightFoam, max(lightFoam, heavy), zelm_foamBlend), 0.0, 1.0);
    vec3 foamLit = zelm_ambientColor + zelm_lightColor * max(dot(n, l), 0.0);
    return mix(color, foamLit, coverage);
}

// Distance fog toward the fog colour; the visibility is where 2 % of the light remains.
vec3 zelm_fog(vec3 color, float distance) {
    float f = exp(-zelm_fogDensity * distance);
    return mix(zelm_fogColor, color, clamp(f, 0.0, 1.0));
}

// Final colour: tone and gamma; without HDR the colour stays in [0, 1].
vec4 zelm_output(vec3 color, float alpha) {
#ifndef HDR
    color = clamp(color, 0.0, 1.0);
#endif
    color = pow(max(color, vec3(0.0)), vec3(zelm_oneOverGamma));
    return vec4(color, clamp(alpha, 0.0, 1.0));
}

// Fraction of the water drawn where the scene behind it (the application's depth map) is
// close: the shore line softens instead of cutting. clip is the fragment's clip position.
float zelm_shoreAlpha(vec4 clip) {
    if (zelm_hasDepthMap == 0) return 1.0;
    vec3 ndc = clip.xyz / clip.w;
    float scene = ZELM_TEX2D(zelm_depthMap, ndc.xy * 0.5 + 0.5).r * 2.0 - 1.0;
    // Eye distances from window depths through the projection.
    float a = zelm_projection[2][2];
    float b = zelm_projection[3][2];
    float sceneDistance = b / max(-(scene + a), 1e-6);
    float waterDistance = b / max(-(ndc.z + a), 1e-6);
    return clamp(abs(sceneDistance - waterDistance) * 0.5, 0.0, 1.0);
}

// Fragments outside the ocean's clip range (Ocean::SetClipDistances) are not drawn.
bool zelm_outsideClipRange(vec4 clip) {
    float z = clip.z / clip.w;
    return z < zelm_zNearFar.x || z > zelm_zNearFar.y;
}

// Everything a fragment needs besides its position: the local frame, tile and wake
// coordinates and what the vertex shader found.
vec4 zelm_shade(vec3 rel, vec2 worldLocal, vec2 localPos, vec4 slopeFoam, vec4 misc, vec4 clip,
                vec3 east, vec3 north, vec3 up, float planarAdjust, float horizonFade) {
    float distance = length(rel);
    vec3 v = -rel / max(distance, 1e-6);
    vec4 sf = zelm_fftSlopeFoam(slopeFoam, worldLocal / zelm_textureSize, distance);
    vec3 ln = sf.xyz;
    float foamAmount = sf.w + misc.y;
    float wash = misc.x;
    if (zelm_doWakes != 0) {
#if MAX_CIRCULAR_WAVES > 0
        ln.xy -= zelm_circularWaveField(localPos).xy;
#endif
#if defined(KELVIN_WAKES) && (MAX_KELVIN_WAKES > 0)
        vec4 kelvin = zelm_kelvinWakeField(localPos, true);
        ln.xy += kelvin.xy * 0.5;
        foamAmount += kelvin.z;
#endif
#if defined(PROPELLER_WASH) && (MAX_PROP_WASHES > 0) && defined(PER_FRAGMENT_PROP_WASH)
        wash = zelm_propWashAmount(localPos);
#endif
    }
    foamAmount += wash;
#ifdef BREAKING_WAVES
    if (misc.y > 0.0) foamAmount += ZELM_TEX2D(zelm_breakerTex, worldLocal * 0.02).r * misc.y;
#endif
    // Toward the horizon the surface turns into a smooth mirror.
    ln = normalize(mix(vec3(0.0, 0.0, 1.0), ln, horizonFade));
    vec3 n = normalize(east * ln.x + north * ln.y + up * ln.z);
    vec3 l = normalize(zelm_L);

    // Slope variance of the glint: a base from the shininess, plus the roughness that the
    // filtered (mipmapped) normals no longer resolve, from their shortening (Toksvig): far
    // water has more unresolved waves under a pixel, so the glint path widens there.
    float sampled = length(slopeFoam.xyz);
    float unresolved = sampled > 1e-4 ? (1.0 - min(sampled, 1.0)) / sampled : 0.0;
    float variance = 0.05 / max(zelm_shininess, 0.5) + unresolved + 0.001;
#ifdef HIGHALT
    // From high up, the waves below a pixel widen the glint into a wind-aligned band.
    float altitude = abs(zelm_plane.w);
    variance += clamp(altitude * 1e-5, 0.0, 0.2) * (1.0 + 0.5 * abs(dot(zelm_windDir.xy, (zelm_basis * rel).xy / max(distance, 1e-6))));
#endif

    vec3 color;
    float alpha = zelm_transparency;
    if (zelm_underwater != 0) {
        // Seen from below: the sky through Snell's window, total internal reflection outside.
        vec3 nb = -n;
        float c = dot(v, nb);
        float sinT2 = ZELM_WATER_IOR * ZELM_WATER_IOR * (1.0 - c * c);
        vec3 inside = zelm_fogColor;
        if (sinT2 < 1.0) {
            vec3 refracted = refract(-v, nb, ZELM_WATER_IOR);
            vec3 sky = zelm_sky(refracted, up);
            float t = 1.0 - zelm_fresnel(sqrt(1.0 - sinT2));
            color = mix(inside, sky * zelm_doubleRefractionColor * (1.0 + zelm_doubleRefractionIntensity), t);
            // The sun itself, seen through the surface where the refracted ray meets it.
            color += zelm_lightColor * (zelm_sunIntensity * t * pow(max(dot(refracted, l), 0.0), 400.0));
        } else {
            color = inside * 0.8;
        }
        color = mix(color, zelm_foam(color, foamAmount, worldLocal, up, l), 0.5);
        color = zelm_fog(color, distance);
        alpha = 1.0;
    } else {
        vec3 r = reflect(-v, n);
        if (dot(r, up) < 0.0) r = normalize(r - up * (2.0 * dot(r, up)));
        float f = clamp(zelm_fresnel(dot(n, v)) * zelm_reflectivityScale, 0.0, 1.0);
        vec3 sky = zelm_sky(r, up);
        vec3 reflection = zelm_planarReflection(rel, r, n, up, planarAdjust, sky);
        vec3 body = zelm_waterBody(n, v, l, up, misc.z, misc.w);
        color = mix(body, reflection, f);
        color += zelm_sunGlint(n, v, l, variance);
#ifdef SPARKLE
        color += zelm_sparkle(n, v, l, worldLocal / max(zelm_foamScale, 1e-3), east, north);
#endif
        color = zelm_foam(color, foamAmount, worldLocal, n, l);
        color = zelm_fog(color, distance * zelm_invZoom);
        // The reflection is opaque; the water body lets the scene through by the transparency.
        alpha = max(zelm_transparency, f) * zelm_shoreAlpha(clip);
    }
    return zelm_output(color, alpha);
}

#endif // ZELM_USER_FUNCTIONS
