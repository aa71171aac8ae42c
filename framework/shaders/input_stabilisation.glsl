// Input stabilisation: smooths the input's alpha over time, keeps its colour current. In:
// inputTexture (unit 0, the host input, premultiplied), prevTex (unit 1, the previous stabilised
// input, premultiplied), amin (smallest step towards the new alpha per frame), warm (1 when prevTex
// holds real history). Out: premultiplied (straight colour x smoothed alpha, smoothed alpha). uv is
// 0..1 over the whole hardware texture, so no maxUV here: the result keeps the input's layout and
// later passes read it through maxUV like the host texture. Colour is un-premultiplied with guarded
// divisions, then premultiplied again by the smoothed alpha.
#version 410 core

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);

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
