// Separable field blur, run twice: horizontally (passIndex 0) it blurs the mask in r into g (soft,
// Gaussian sigma 2 texels) and b (wide, sigma 12 texels sampled every third texel); vertically
// (passIndex 1) it blurs g and b in place. In: src (unit 0, a raw field: r mask, g soft, b wide,
// a luma), dir (one field texel along the pass direction, in uv). Out: (r, soft, wide, a) with r and a
// passed through. uv is 0..1 over the field; the field holds plain coverage values, not colour.
// Taps beyond the border rely on the target's clamp-to-edge sampling to repeat the edge texels.
#version 410 core

uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(src, uv);
    bool horizontal = passIndex < 0.5;

    float soft = 0.0;
    float softWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 t = texture(src, uv + dir * float(i));
        soft += w * (horizontal ? t.r : t.g);
        softWeight += w;
    }

    float wide = 0.0;
    float wideWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 t = texture(src, uv + dir * float(3 * i));
        wide += w * (horizontal ? t.r : t.b);
        wideWeight += w;
    }

    // Both weight sums include the centre weight 1, so the divisions are safe.
    fragColor = vec4(c.r, soft / softWeight, wide / wideWeight, c.a);
}
