// Temporal smoothing of the blurred field. In: curTex (unit 0, this frame's blurred field),
// prevTex (unit 1, the previous smoothed field), amin (smallest step towards the new value per
// frame, 0..1), warm (1 when prevTex holds real history). Out: per channel, a blend from the previous
// towards the current value; small changes move by at least amin, changes above 0.35 pass through.
// With warm 0 the current field is passed unchanged. uv is 0..1 over the field; field values are
// coverage and luma, not colour.
#version 410 core

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(curTex, uv);
    if (warm <= 0.5) {
        // Never let a cold history take part in the arithmetic: it may hold anything.
        fragColor = c;
        return;
    }
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    fragColor = mix(p, c, a);
}
