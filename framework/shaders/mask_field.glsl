// Mask field pass. In: inputTexture (unit 0, premultiplied, the host input or its stabilised copy,
// reached through maxUV), fieldTexel (one field texel in uv), maskMode (0 alpha, 1 luma key,
// 2 whole frame, as a float), lumaKey (straight-luma threshold). Out: r = coverage 0..1, g = b = 0
// (the blur passes fill them), a = luma times alpha; each averaged over four sub-samples a quarter
// field texel either side of the texel centre. uv is 0..1 over the field target; colours are
// un-premultiplied only to key on luma.
#version 410 core

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Coverage and luma contribution of one sub-sample at q (uv of the picture).
vec2 maskTap(vec2 q, int mode)
{
    // Half a texel inside the picture: a padded texture's padding must not bleed in.
    vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
    vec4 c = texture(inputTexture, clamp(clamp(q, 0.0, 1.0) * maxUV, halfTexel, maxUV - halfTexel));
    // Below 1e-4 the division would turn keying noise into bright colour.
    vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    float y = lum(s);
    float coverage;
    if (mode == 1) {
        // A near-transparent texel is background even when its colour says otherwise.
        coverage = c.a >= 1e-4 ? smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) : 0.0;
    } else if (mode == 2) {
        coverage = 1.0;
    } else {
        coverage = c.a;
    }
    return vec2(coverage, y * c.a);
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    int mode = int(maskMode + 0.5);
    vec2 sum = maskTap(uv + vec2(-o.x, -o.y), mode)
             + maskTap(uv + vec2(o.x, -o.y), mode)
             + maskTap(uv + vec2(-o.x, o.y), mode)
             + maskTap(uv + vec2(o.x, o.y), mode);
    fragColor = vec4(sum.x * 0.25, 0.0, 0.0, sum.y * 0.25);
}
