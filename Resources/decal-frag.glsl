// Decal: finds the water under the pixel from the surface's depth texture, maps it into
// the decal's square and lays the texture there, so the decal rides the waves. Pixels
// whose water lies outside the decal (or where no water was drawn) are discarded.

#ifdef OPENGL32
out vec4 zelm_fragColor;
#define ZELM_FRAG_COLOR zelm_fragColor
#else
#define ZELM_FRAG_COLOR gl_FragColor
#endif

void main() {
    vec2 screen = (gl_FragCoord.xy - zelm_viewport.xy) * zelm_inverseViewport;
    float depth = ZELM_TEXTURE2D(zelm_depthTexture, screen).r;
    if (depth >= 1.0) discard;

    // Window depth to normalised device coordinates, then back to the view and to a
    // world position relative to the camera (the inverse view without its translation).
    float ndcZ = 2.0 * (depth - zelm_depthRange.x) / (zelm_depthRange.y - zelm_depthRange.x)
                 - 1.0 + zelm_depthOffset;
    vec4 view = zelm_inverseProjection * vec4(screen * 2.0 - 1.0, ndcZ, 1.0);
    view /= view.w;
    // The view depth straight from the projection's z and w rows: far away the inverse
    // loses in single precision what this keeps (perspective and orthographic alike).
    float a = zelm_projMatrix[2][2], b = zelm_projMatrix[3][2];
    float c = zelm_projMatrix[2][3], d = zelm_projMatrix[3][3];
    float denominator = ndcZ * c - a;
    if (abs(denominator) > 1.0e-6 && abs(view.z) > 1.0e-6)
        view.xyz *= ((b - ndcZ * d) / denominator) / view.z;
    vec3 relative = mat3(zelm_inverseView) * view.xyz;

    vec4 local = zelm_decalMatrix * vec4(relative, 1.0);
    if (any(greaterThan(abs(local.xyz), vec3(1.0)))) discard;

    vec4 colour = ZELM_TEXTURE2D(zelm_decalTexture, local.xy * 0.5 + 0.5 + zelm_colorUVOffset);
    colour.rgb *= zelm_lightColor.rgb;
    float fog = clamp(exp(-zelm_fogDensity * length(relative)), 0.0, 1.0);
    colour.rgb = mix(zelm_fogColor, colour.rgb, fog);
    // Where the water turns steeply away from up (a fold, the edge of the drawn surface)
    // the decal would smear: let it fade there.
    vec3 facing = normalize(cross(dFdx(relative), dFdy(relative)));
    colour.a *= zelm_alpha * smoothstep(0.2, 0.5, abs(dot(facing, zelm_up)));
    // A soft rim, so a texture that runs to its border does not end in a hard edge.
    colour.a *= 1.0 - smoothstep(0.85, 1.0, max(abs(local.x), abs(local.y)));
    ZELM_FRAG_COLOR = colour;
}
