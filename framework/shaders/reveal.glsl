// Motion reveal at the stabilised input's resolution. In: curTex (unit 0, this frame's stabilised
// input, premultiplied), prevTex (unit 1, the previous frame's stabilised input), histTex (unit 2,
// the previous reveal field: r history), texel (one texel of these targets in uv), thr (the change
// a texel needs to count, a hard step), decay (per-frame history factor, already raised to the
// frame interval), warm (1 once both inputs and the history are real). Out: r history 0..1, g this
// frame's raw change (a smoothstep of how many texels of the 3 x 3 window changed: one or two
// isolated texels give 0, five or more give 1), b = 0, a = 1. A texel counts as changed when its
// luma (stored colour) or 0.8 x its alpha moved by thr or more. uv is 0..1 over the whole target,
// which is laid out like the host texture.
#version 410 core

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

float lum(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * texel;
            vec4 c = texture(curTex, q);
            vec4 p = texture(prevTex, q);
            float change = max(abs(lum(c.rgb) - lum(p.rgb)), abs(c.a - p.a) * 0.8);
            n += change >= thr ? 1.0 : 0.0;
        }
    }
    float raw = smoothstep(2.5, 5.0, n) * warm;
    float hb = 0.5 * texture(histTex, uv).r
             + 0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r
                        + texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    fragColor = vec4(max(raw, hb * decay), raw, 0.0, 1.0);
}
