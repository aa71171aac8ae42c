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

// Where fxPre takes its early exit: an influence of at most this.
const float NIMBRA_INFL_MIN = 0.002;

// Above 0 where some uv in uvMin..uvMax may have an influence above NIMBRA_INFL_MIN: the taps of
// nimbraInfl, each as its largest over the rectangle it sweeps, less a margin for the rounding of a
// linear read between two texels. Elsewhere fxPre returns (0.5, at most NIMBRA_INFL_MIN, 0, 0), and
// main() lights nothing below an influence of 0.004: the framework leaves those tiles at
// (0.5, 0, 0, 0) instead of drawing them.
float fxPreTileBound(vec2 uvMin, vec2 uvMax)
{
    float infl = fieldWideMax(uvMin, uvMax);
    float R = Reach * 0.16;
    for (int i = 0; i < 8; i++) {
        float a = TAU * float(i) / 8.0;
        vec2 o = vec2(cos(a), sin(a)) * R;
        vec2 d = vec2(o.x / ASPECT(), o.y);
        infl = max(infl, fieldWideMax(uvMin + d, uvMax + d) * 0.7);
    }
    return infl - NIMBRA_INFL_MIN * 0.95;
}

// Above 0 where main() may draw anything for some uv in uvMin..uvMax: the halo needs a filtered
// influence above 0.004, so a pre texel within one pre texel of uv above NIMBRA_INFL_MIN, which only
// a tile the pre pass drew can hold; the body needs some coverage at uv, which the mask field holds
// wherever the input has coverage. Everywhere else main() writes transparent black. With a luma key
// or "Full Frame" the body may cover any uv.
float fxMainTileBound(vec2 uvMin, vec2 uvMax)
{
    if (Scope < 0.5 || int(Mask_Source + 0.5) == 1) return 1.0;
    if (preTilesDrawn(uvMin - preTexel, uvMax + preTexel)) return 1.0;
    return fieldCoverMax(uvMin, uvMax);
}

// The flow streams through two copies of the warped noise that take turns: each copy moves along
// the flow direction for NIMBRA_FLOW_PERIOD units of the flow clock t = time x Flow_Speed, fading in
// and out with a triangle weight, and restarts unseen (at weight 0) from a fresh point of the noise's
// time axis. So the pattern streams outward at the same speed for ever while its sample points never
// move further than one period's travel, and every noise coordinate stays small at any uptime.
// A period of 1.25 lets a feature travel about a third of the picture height at most before its copy
// fades, which keeps the shear where the direction varies as mild as in the first two seconds of an
// unbounded flow.
const float NIMBRA_FLOW_PERIOD = 1.25;

// Where on the noise's time axis cycle n of copy k starts: an integer hash (exact on every GPU) of
// the cycle number, folded to 4096 cycles, mapped to 0..64 flow-clock units.
float nimbraCycleStart(float n, int k)
{
    uint h = uint(mod(n, 4096.0)) * 2u + uint(k);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return float(h >> 8) * (64.0 / 16777216.0);
}

// The direction the flow streams in at uv: the outward normal (against the gradient of the wide
// blur) where the blurred mask has a clear slope, turning smoothly to straight up as the slope fades
// out, so no line divides the two. The turn follows the wide field's change per field texel from
// 3e-4 (a few half-float rounding steps of values near 1) to 1e-2, and the wide field itself from 0
// to 0.25: it spreads over about 15 field texels at the far edge of the blur, and values small
// enough for a half-float target to flush to 0 lie where the direction is already straight up.
// Where the two directions oppose (under the body, along the middle of a limb) the length falls
// below 1, so the flow slows through the turn instead of flipping.
vec2 nimbraFlowDir(vec2 uv)
{
    vec2 g = fieldGrad(uv, 2);
    float perTexel = length(g * fieldTexel);
    float s = smoothstep(3e-4, 1e-2, perTexel) * smoothstep(0.0, 0.25, field(uv).b);
    return mix(vec2(0.0, 1.0), -normalize(g), s);
}

// One copy of the twice domain-warped noise at q (P x 2.2), tau flow-clock units into its cycle,
// started at z0 on the noise's time axis: the sample points move against dir, so the pattern streams
// along dir.
float nimbraFlowCopy(vec2 q, vec2 dir, float tau, float z0)
{
    float z = z0 + tau;
    vec2 w1 = vec2(fbm3(vec3(q.x, q.y, 0.3 * z)), fbm3(vec3(q.x + 5.2, q.y + 5.2, 0.3 * z))) - 0.5;
    vec2 a = 2.0 * q + 3.0 * w1 - 0.6 * tau * dir;
    vec2 w2 = vec2(fbm3(vec3(a.x, a.y, 0.4 * z)), fbm3(vec3(a.x + 3.3, a.y + 3.3, 0.4 * z))) - 0.5;
    vec2 b = 1.6 * q + 4.0 * Turbulence * w2 - 0.8 * tau * dir;
    return fbm3(vec3(b.x, b.y, 0.2 * z));
}

// The flow value: the two copies half a period apart, blended by their triangle weights and scaled
// so that the blend keeps the spread of a single copy (two unrelated copies mixed half and half
// would otherwise flatten towards 0.5 twice per period, and the streaks would pulse).
vec4 fxPre(vec2 uv)
{
    float infl = nimbraInfl(uv);
    if (infl <= NIMBRA_INFL_MIN) return vec4(0.5, infl, 0.0, 0.0);

    vec2 q = toP(uv) * 2.2;
    vec2 dir = nimbraFlowDir(uv);
    float phase = time * Flow_Speed / NIMBRA_FLOW_PERIOD;
    float sum = 0.0;
    float weights = 0.0;
    for (int k = 0; k < 2; ++k) {
        float p = phase + 0.5 * float(k);
        float n = floor(p);
        float f = p - n;
        float w = 1.0 - abs(2.0 * f - 1.0);
        sum += w * (nimbraFlowCopy(q, dir, f * NIMBRA_FLOW_PERIOD, nimbraCycleStart(n, k)) - 0.5);
        weights += w * w;
    }
    // The two weights add up to 1, so weights is at least 0.5. The scaling can carry a rare value
    // past 0 or 1, where the ridge is 0 anyway.
    float v = clamp(0.5 + sum / sqrt(weights), 0.0, 1.0);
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
