// Nimbra effect body: a flowing halo of palette-coloured light streaming out of the performer's
// silhouette, and the performer drawn as a dark body with a rim of the same light.
// fxPre(uv) runs in the pre-pass at reduced size on the undisplaced picture uv (0..1) and returns
// (flow value, halo influence, 0, 0). main() works in picture uv from the framework coordinate and
// writes premultiplied colour; palette stops are straight colour.

// Five palettes of five stops each, darkest first, as 0xRRGGBB.
const int AP[25] = int[25](
    0x0a0200, 0x6a1400, 0xff5a00, 0xffb347, 0xfff2d8,   // Solar
    0x00060f, 0x003a6a, 0x00b3ff, 0x7ff0ff, 0xf0ffff,   // Cyan Plasma
    0x08000f, 0x3a0a6a, 0xa33bff, 0xff7ae0, 0xfff0ff,   // Violet
    0x020a00, 0x1f5a00, 0x7cff00, 0xe6ff66, 0xffffe8,   // Acid
    0x050505, 0x3a3a3a, 0x9a9a9a, 0xdadada, 0xffffff);  // Mono

// Stop i of palette p.
vec3 ap(int p, int i)
{
    return hex(AP[clamp(p, 0, 4) * 5 + clamp(i, 0, 4)]);
}

// The palette's colour at x in 0..1; above 1 it stays at the top stop.
vec3 ramp(int p, float x)
{
    x = clamp(x, 0.0, 1.0) * 4.0;
    if (x < 1.0) return mix(ap(p, 0), ap(p, 1), x);
    if (x < 2.0) return mix(ap(p, 1), ap(p, 2), x - 1.0);
    if (x < 3.0) return mix(ap(p, 2), ap(p, 3), x - 2.0);
    return mix(ap(p, 3), ap(p, 4), x - 3.0);
}

// How strongly the halo reaches uv: the wide blur of the mask, dilated by eight taps at the Reach
// radius (a fraction of the picture height).
float nimbraInfl(vec2 uv)
{
    float infl = field(uv).b;
    float R = Reach * 0.16;
    for (int i = 0; i < 8; i++) {
        float a = TAU * float(i) / 8.0;
        vec2 o = vec2(cos(a), sin(a)) * R;
        infl = max(infl, field(uv + vec2(o.x / ASPECT(), o.y)).b * 0.7);
    }
    return infl;
}

// The flow: a twice domain-warped noise whose sample points move against the outward normal, so
// the pattern streams away from the silhouette (upwards where the mask has no gradient).
vec4 fxPre(vec2 uv)
{
    float infl = nimbraInfl(uv);
    if (infl <= 0.002) return vec4(0.5, infl, 0.0, 0.0);

    vec2 P = toP(uv);
    float t = time * Flow_Speed;
    vec2 g = fieldGrad(uv, 2);
    vec2 nrm = length(g) > 0.001 ? -normalize(g) : vec2(0.0, 1.0);
    vec2 q = P * 2.2;

    vec2 w1 = vec2(fbm3(vec3(q.x, q.y, 0.3 * t)), fbm3(vec3(q.x + 5.2, q.y + 5.2, 0.3 * t))) - 0.5;
    vec2 a = 2.0 * q + 3.0 * w1 - 0.6 * t * nrm;
    vec2 w2 = vec2(fbm3(vec3(a.x, a.y, 0.4 * t)), fbm3(vec3(a.x + 3.3, a.y + 3.3, 0.4 * t))) - 0.5;
    vec2 b = 1.6 * q + 4.0 * Turbulence * w2 - 0.8 * t * nrm;
    float v = fbm3(vec3(b.x, b.y, 0.2 * t));
    return vec4(v, infl, 0.0, 0.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    int pal = int(Palette + 0.5);
    vec4 F = field(uv);
    float body = maskAt(uv);
    vec4 pre = preAt(uv);
    float infl = pre.y;
    vec4 res = vec4(0.0);

    // Halo: luminous ridges where the flow value is near 0.5, fading with the influence; drawn at
    // 40 % of its coverage over the body.
    if (infl > 0.004) {
        float rid = 1.0 - abs(2.0 * pre.x - 1.0);
        rid = pow(max(rid, 1e-30), mix(1.5, 6.0, Streaks));
        float fall = smoothstep(0.0, 0.55, infl);
        float I = clamp(rid * fall * Intensity * 1.4 + fall * 0.15 * Intensity, 0.0, 1.2);
        vec3 c = ramp(pal, I);
        res = outPM(c, smoothstep(0.03, 0.35, I) * (1.0 - body * 0.6));
    }

    // Dark body with a rim light where the soft mask crosses one half.
    if (body > 0.001) {
        vec3 s = srcRGB(uv) * Body_Show;
        float rim = (1.0 - abs(F.g - 0.5) * 2.0) * smoothstep(0.3, 0.6, F.r);
        vec3 bc = s + ramp(pal, 0.8) * rim * Rim;
        res = over(outPM(bc, body * (0.35 + 0.65 * max(Body_Show, rim * Rim))), res);
    }

    fragColor = safePM(res);
}
