// Motion history at the field resolution. In: inputTexture (unit 0, premultiplied, the host input
// or its stabilised copy, reached through maxUV), prevTex (unit 1, the previous motion field: r
// history, b the luma it stored), fieldTexel (one field texel in uv), sens (Motion_Sens, 0..1),
// decay (per-frame history factor, already raised to the frame interval), warm (1 once prevTex
// holds a stored luma: raw change is 0 before). Out: r history 0..1 (a fresh change always wins, a trail spreads into its
// four neighbours and fades by decay), g this frame's raw change 0..1, b the mean luma of four
// sub-samples a quarter field texel either side of the centre (stored colour, not
// un-premultiplied), a = 1. uv is 0..1 over the field target.
#version 410 core

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float lumaTap(vec2 q)
{
    // Half a texel inside the picture: a padded texture's padding must not bleed in.
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    return lum(texture(inputTexture, clamp(clamp(q, 0.0, 1.0) * maxUV, halfTexel, maxUV - halfTexel)).rgb);
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float lc = 0.25 * (lumaTap(uv + vec2(-o.x, -o.y)) + lumaTap(uv + vec2(o.x, -o.y))
                       + lumaTap(uv + vec2(-o.x, o.y)) + lumaTap(uv + vec2(o.x, o.y)));
    // The motion targets start cleared, so a cold history is 0, not undefined.
    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
                       + texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float h = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = vec4(h, raw, lc, 1.0);
}
