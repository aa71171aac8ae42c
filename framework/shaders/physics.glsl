// Body physics at the field resolution, drawn once a frame into two targets: the spring state
// (output 0) and the physics field (output 1). In: fieldTex (unit 0, this frame's mask field: g soft
// mask, a luma), physTex (unit 1, last frame's physics field: rg body velocity in uv per second, ba
// spring displacement in uv), physVTex (unit 2, last frame's spring state: rg spring velocity, b soft
// mask and a luma of that frame), gradientTex (unit 3, the window terms of physics_gradient.glsl on
// the field grid plus a texel each side), fieldTexel (one field texel in uv), dt (this frame's
// interval in seconds), warm (1 once the history is real), inertia (the Inertia parameter, 0..2).
// The body velocity is a regularised Lucas-Kanade flow of 0.75 soft mask + 0.25 luma over a 5 x 5
// window (points 1.5 texels apart, each point's gradient and change interpolated), trusted where
// the window has structure, spread from the eight neighbours (those inside the body count more)
// and decaying where nothing is measured. A damped spring (stiffness 101,
// damping ratio 0.35) is kicked against the body's acceleration (at most 6 long) times
// min(inertia, 1); semi-implicit Euler, velocity first. Out, springState: (spring velocity, soft
// mask, luma); physField: (body velocity, displacement at most 0.08 long). With warm 0 velocities and the displacement are written as 0
// while the mask and luma are still stored. uv is 0..1 over the field target.
#version 410 core

uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D gradientTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

in vec2 uv;
layout(location = 0) out vec4 springState;
layout(location = 1) out vec4 physField;

vec2 clampLength(vec2 v, float limit)
{
    float l = length(v);
    return l > limit ? v * (limit / l) : v;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    // Structure tensor and its temporal terms over the window. The gradient target is one texel
    // wider than the field on each side: this texel's centre there, and the window's step.
    vec2 ge = 1.0 / vec2(textureSize(gradientTex, 0));
    vec2 gc = (gl_FragCoord.xy + 1.0) * ge;
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec3 d = texture(gradientTex, gc + vec2(float(i), float(j)) * ge * 1.5).xyz;
            vec2 g = d.xy;
            float t = d.z / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    float tr = sxx + syy;
    float lam = 0.02 * tr + 0.001;
    float det = (sxx + lam) * (syy + lam) - sxy * sxy;
    vec2 vn = -vec2((syy + lam) * sxt - sxy * syt, (sxx + lam) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    // Keying and sensor noise are not motion.
    vn *= smoothstep(0.03, 0.09, length(vn));
    float trust = smoothstep(20.0, 200.0, tr) * warm;

    vec2 nbr = vec2(0.0);
    float mSum = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float m = 0.3 + texture(fieldTex, q).g;
        nbr += texture(physTex, q).rg * m;
        mSum += m;
    }
    nbr /= mSum;

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * trust) * warm;
    // Limits by length, not per component: a per-component clamp turns the direction of a
    // diagonal kick towards the diagonal and biases the low-passed shift.
    vec2 acc = clampLength((vel - Pp.rg) / dt, 6.0);

    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt(k);
    // The kick takes Inertia up to 1; above that only the applied shift grows (the main pass
    // multiplies by Inertia once more), so Inertia 2 shows twice the swing of Inertia 1, not four
    // times.
    vec2 sv = Vp.rg + (-k * Pp.ba - c * Vp.rg - 3.0 * acc * min(inertia, 1.0)) * dt;
    vec2 D = clampLength(Pp.ba + sv * dt, 0.08);

    springState = vec4(sv * warm, F.g, F.a);
    physField = vec4(vel, D * warm);
}
