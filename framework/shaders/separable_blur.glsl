// Separable field blur, run twice: horizontally (passIndex 0) it blurs the mask in r into g (soft,
// Gaussian sigma 2 texels over 4 texels each side) and b (wide); vertically (passIndex 1) it blurs g and b in place. In: src
// (unit 0, a raw field: r mask, g soft, b wide, a luma, linearly filtered), dir (one field texel
// along the pass direction, in uv). Out: (r, soft, wide, a) with r and a passed through. uv is 0..1
// over the field; the field holds plain coverage values, not colour.
//
// The wide kernel is a Gaussian of sigma 12 texels whose tail is tapered smoothly to 0 between 16
// and 26 texels, over every texel out to 25 each side: a thin mask leaves no pattern in it, and the
// blurred field has no edge where the support ends. In both kernels each pair of neighbouring texels
// is read with one tap placed between them so that the linear filter mixes them in the ratio of
// their weights.
// Taps beyond the border rely on the target's clamp-to-edge sampling to repeat the edge texels.
#version 410 core

uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

in vec2 uv;
out vec4 fragColor;

// Weight of the wide kernel at x texels from the centre; 0 from 26 texels on.
float wideWeight(float x)
{
    return exp(-x * x / 288.0) * (1.0 - smoothstep(16.0, 26.0, abs(x)));
}

void main()
{
    vec4 c = texture(src, uv);
    bool horizontal = passIndex < 0.5;

    // The soft kernel over texels -4..4: the centre, then texels 2k+1 and 2k+2 on either side with
    // one tap each, as the wide kernel below.
    float soft = horizontal ? c.r : c.g;
    float softWeight = 1.0;
    for (int k = 0; k < 2; ++k) {
        float x = float(2 * k + 1);
        float wa = exp(-x * x / 8.0);
        float wb = exp(-(x + 1.0) * (x + 1.0) / 8.0);
        float w = wa + wb;
        vec2 o = dir * (x + wb / w);
        vec4 p = texture(src, uv + o);
        vec4 m = texture(src, uv - o);
        soft += w * (horizontal ? p.r + m.r : p.g + m.g);
        softWeight += 2.0 * w;
    }

    // The centre texel, then texels 2k+1 and 2k+2 on either side with one tap each.
    float wide = horizontal ? c.r : c.b;
    float wideSum = 1.0;
    for (int k = 0; k < 13; ++k) {
        float x = float(2 * k + 1);
        float wa = wideWeight(x);
        float wb = wideWeight(x + 1.0);
        float w = wa + wb;
        vec2 o = dir * (x + wb / w);
        vec4 p = texture(src, uv + o);
        vec4 m = texture(src, uv - o);
        wide += w * (horizontal ? p.r + m.r : p.b + m.b);
        wideSum += 2.0 * w;
    }

    // Both weight sums include the centre weight 1, so the divisions are safe.
    fragColor = vec4(c.r, soft / softWeight, wide / wideSum, c.a);
}
