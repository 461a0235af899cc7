// Spray particle: the spray texture lit by the light colour, faded by the particle's
// transparency, and drawn into the fog with distance.

#ifdef OPENGL32
out vec4 zelm_fragColor;
#define ZELM_FRAG_COLOR zelm_fragColor
#else
#define ZELM_FRAG_COLOR gl_FragColor
#endif

#ifndef POINT_SPRITES
ZELM_VARYING_IN vec2 zelm_texCoord;
#endif
ZELM_VARYING_IN float zelm_alpha;
ZELM_VARYING_IN float zelm_fog;

void main() {
#ifdef POINT_SPRITES
    vec4 texel = ZELM_TEXTURE2D(zelm_particleTexture, gl_PointCoord);
#else
    vec4 texel = ZELM_TEXTURE2D(zelm_particleTexture, zelm_texCoord);
#endif
    vec3 lit = mix(zelm_fogColor, texel.rgb * zelm_lightColor.rgb, zelm_fog);
    float alpha = texel.a * zelm_alpha * zelm_lightColor.a;
    // Premultiplied for the additive blends; the traditional blend uses alpha itself.
    ZELM_FRAG_COLOR = vec4(lit * alpha, alpha);
}
