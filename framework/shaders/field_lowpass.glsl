// Separable Gaussian low-pass of a field, one direction per draw. In: src (unit 0, linearly
// filtered), srcScale (this target's uv to src's uv: (1, 1) for a field-sized source, maxUV for one
// laid out like the host texture, whose picture ends at maxUV), dir (one step along the pass
// direction, in src uv), sigma (the Gaussian's standard deviation in steps; 0 resamples without a
// low-pass), springLayout (1: src is
// the physics field and its ba, the spring displacement, is what is low-passed, each tap limited to
// the longest shift the main pass applies, kMaxShift; 0: all four channels as stored). Out: the
// weighted mean; with springLayout 1, (displacement, 0, 1). uv is 0..1 over the target. Values are
// plain numbers (displacements, histories), not colour.
//
// The displacement is limited before it is low-passed, not after: a field limited after the
// low-pass keeps its full slope where it falls below the limit, so a large spring would fold the
// picture there; limited first, no slope exceeds that of a step of kMaxShift under this Gaussian.
//
// Taps reach 3 sigma either side. Each pair of neighbouring steps is read with one tap placed
// between them so that the linear filter mixes them in the ratio of their weights. Reads stay inside
// the picture part of src (half a texel in from its edge), so a padded texture's padding never
// counts; nearer the border the edge values repeat.
#version 410 core

uniform sampler2D src;
uniform vec2 srcScale;
uniform vec2 dir;
uniform float sigma;
uniform float springLayout;

in vec2 uv;
out vec4 fragColor;

const float kMaxShift = 0.02;

vec4 tap(vec2 q, vec2 lo, vec2 hi)
{
    vec4 t = texture(src, clamp(q, lo, hi));
    if (springLayout > 0.5) {
        float l = length(t.ba);
        t = vec4(0.0, 0.0, l > kMaxShift ? t.ba * (kMaxShift / l) : t.ba);
    }
    return t;
}

void main()
{
    vec2 halfTexel = 0.5 / vec2(textureSize(src, 0));
    vec2 lo = halfTexel;
    vec2 hi = max(srcScale - halfTexel, lo);
    vec2 c = uv * srcScale;

    vec4 sum = tap(c, lo, hi);
    // Sigma 0: a plain resample. On a grid half the source's size each texel centre falls on the
    // corner of four source texels, so the one tap is their mean.
    if (sigma <= 0.0) {
        fragColor = springLayout > 0.5 ? vec4(sum.ba, 0.0, 1.0) : sum;
        return;
    }
    float s = max(sigma, 0.5);
    float k = -0.5 / (s * s);
    float total = 1.0;
    int pairs = int(ceil(1.5 * s));
    for (int i = 0; i < pairs; ++i) {
        float x = float(2 * i + 1);
        float wa = exp(x * x * k);
        float wb = exp((x + 1.0) * (x + 1.0) * k);
        float w = wa + wb;
        vec2 o = dir * (x + wb / w);
        sum += w * (tap(c + o, lo, hi) + tap(c - o, lo, hi));
        total += 2.0 * w;
    }
    vec4 m = sum / total;
    fragColor = springLayout > 0.5 ? vec4(m.ba, 0.0, 1.0) : m;
}
