// Inertia low-pass at the field resolution, for outputs too large to take the nine taps per pixel.
// In: physTex (unit 0, this frame's physics field: ba the spring displacement in uv units), aspYX
// (host viewport height / width, so the disc is round on screen). Out: rg the displacement averaged
// over a nine-tap golden-angle disc of radius 0.04 picture heights (centre weighted twice, weights
// sum to 10), b = 0, a = 1. uv is 0..1 over the field target.
#version 410 core

uniform sampler2D physTex;
uniform float aspYX;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 d = 2.0 * texture(physTex, clamp(uv, 0.0, 1.0)).ba;
    for (int k = 1; k < 9; ++k) {
        float a = 2.39996 * float(k);
        float r = 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
        d += texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
    }
    fragColor = vec4(d / 10.0, 0.0, 1.0);
}
