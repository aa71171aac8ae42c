// Input stabilisation: smooths the input's alpha over time, keeps its colour current. In:
// inputTexture (unit 0, the host input, premultiplied), prevTex (unit 1, the previous stabilised
// input, premultiplied), amin (smallest step towards the new alpha per frame), warm (1 when prevTex
// holds real history; prevTex is not read otherwise), maxUV (the picture's extent in inputTexture).
// Out: premultiplied (straight colour x smoothed alpha, smoothed alpha). uv is 0..1 over the whole
// hardware texture: the result keeps the input's layout and later passes read it through maxUV like
// the host texture. Input reads stay half a texel inside the picture, so a target smaller than the
// host texture never filters padding into its last row and column. Colour is un-premultiplied with
// guarded divisions, then premultiplied again by the smoothed alpha.
#version 410 core

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
uniform vec2 maxUV;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    vec4 c = texture(inputTexture, clamp(uv, halfTexel, maxUV - halfTexel));
    // Without history the previous target holds nothing defined yet.
    vec4 p = warm > 0.5 ? texture(prevTex, uv) : vec4(0.0);

    // Alpha jumps of 0.45 or more (the performer stepping in or out) are taken at once.
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float smoothedAlpha = warm > 0.5 ? mix(p.a, c.a, k) : c.a;

    // Where the performer has just left, the previous colour fades out with the smoothed alpha.
    vec3 straight = vec3(0.0);
    if (c.a > 0.02) {
        straight = c.rgb / c.a;
    } else if (p.a > 0.001) {
        straight = p.rgb / p.a;
    }
    fragColor = vec4(straight * smoothedAlpha, smoothedAlpha);
}
