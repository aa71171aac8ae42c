// The physics window's terms, once per field texel, so the physics pass reads one tap per window
// point instead of six. The signal is s = 0.75 soft mask + 0.25 luma. In: fieldTex (unit 0, this
// frame's mask field: g soft mask, a luma), physVTex (unit 1, last frame's spring state: b soft mask
// and a luma of that frame), fieldTexel (one field texel in uv). Out, texel c: (x gradient, y
// gradient in s per uv: the central differences over 2 texels, this frame's s minus last frame's,
// 0).
// The target is the field grid plus one texel on each side (texel c of the field is texel c + 1
// here). The physics pass samples it bilinearly between texels and past the field's edge, and gets
// what it would get by sampling the field itself there with clamp to edge and differencing: the
// differences are linear in the field, and the field's clamped texels are repeated, so a gradient
// across the edge is 0 while one along it and the change are those of the edge texel. One texel
// past the edge holds exactly that, and clamping this target to its own edge repeats it further.
// uv is 0..1 over this target.
#version 410 core

uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;

in vec2 uv;
out vec4 terms;

float signalAt(ivec2 c, ivec2 last)
{
    vec4 f = texelFetch(fieldTex, clamp(c, ivec2(0), last), 0);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    ivec2 last = textureSize(fieldTex, 0) - 1;
    ivec2 c = ivec2(uv * vec2(last + 3)) - 1;
    float gx = (signalAt(c + ivec2(1, 0), last) - signalAt(c - ivec2(1, 0), last)) / (2.0 * fieldTexel.x);
    float gy = (signalAt(c + ivec2(0, 1), last) - signalAt(c - ivec2(0, 1), last)) / (2.0 * fieldTexel.y);
    vec4 stored = texelFetch(physVTex, clamp(c, ivec2(0), textureSize(physVTex, 0) - 1), 0);
    float change = signalAt(c, last) - (0.75 * stored.b + 0.25 * stored.a);
    terms = vec4(gx, gy, change, 0.0);
}
