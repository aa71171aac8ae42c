// Fragment stage of the debris pieces: one piece (or its floor contact-shadow strip) at one pixel,
// written into four half-float layers whose blending puts the pieces together in piece order:
//   0 front: pieces flying at the camera, premultiplied, "over" (ONE, ONE_MINUS_SRC_ALPHA)
//   1 back: the other pieces, premultiplied, "over"
//   2 glow in front: rgb added (alpha unused, 0)
//   3 glow behind: rgb added; alpha the floor contact shadow, kept as a maximum (also a texel
//     above uv.y 0.08, where the composite cuts it); with smaller layers the shadow strips are
//     drawn apart, at the full size, into a band whose one target takes this output
// In: uv from gl_FragCoord over targetSize (the host viewport's size, or half of it); fxTex (unit
// 0, the effect picture, premultiplied, render size, sampled 0..1), atlasTex (unit 1, 12 x 8 tiles
// of 32 texels, premultiplied), the piece's state from the vertex stage; P space = uv with x times
// aspect (frame heights). Colour premultiplied unless a line says otherwise.
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;
uniform vec2 targetSize;

flat in vec4 pieceS0;
flat in vec4 pieceS1;
flat in vec4 pieceS2;
flat in vec4 pieceS3;
flat in int pieceIndex;
flat in int pieceStrip;

layout(location = 0) out vec4 frontLayer;
layout(location = 1) out vec4 backLayer;
layout(location = 2) out vec4 glowFrontLayer;
layout(location = 3) out vec4 glowBackLayer;

const float kCameraDistance = 2.0;
const vec3 kKeyLight = vec3(-0.4472, 0.6202, 0.6202);  // used as written, not normalised

// The piece's atlas tile at tile-local t (0..1).
vec4 tileAt(vec2 t)
{
    vec2 tile = vec2(float(pieceIndex % 12), float(pieceIndex / 12));
    return texture(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

// Light the effect throws on a piece at uv: its average around the pixel, as straight colour.
vec3 environment(vec2 uv)
{
    vec2 dx = vec2(0.05 / aspect, 0.0);
    vec2 dy = vec2(0.0, 0.05);
    vec4 sum = texture(fxTex, uv + dx) + texture(fxTex, uv - dx) + texture(fxTex, uv + dy) + texture(fxTex, uv - dy);
    return unpm(sum / 4.0, vec3(0.0)) * min(sum.a / 4.0 + 0.15, 1.0);
}

void writeShadow(float shadow)
{
    frontLayer = vec4(0.0);
    backLayer = vec4(0.0);
    glowFrontLayer = vec4(0.0);
    glowBackLayer = vec4(0.0, 0.0, 0.0, shadow);
}

void main()
{
    vec2 uv = gl_FragCoord.xy / targetSize;
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 centre = vec2(aspect * 0.5, 0.5);
    vec4 S0 = pieceS0;
    vec4 S1 = pieceS1;
    vec4 S2 = pieceS2;
    vec4 S3 = pieceS3;
    float fi = float(pieceIndex);

    // Projection: nearer is bigger.
    float persp = kCameraDistance / max(kCameraDistance + S3.x, 0.35);
    vec2 cp = centre + (vec2(S0.x * aspect, S0.y) - centre) * persp;
    vec2 vP = vec2(S0.z * aspect, S0.w) * persp;
    float spd = length(vP);
    float sz0 = S2.x * persp;

    if (pieceStrip != 0) {
        // The vertex stage drew the strip only for a living piece low enough to cast a shadow. The
        // shadow ends at uv.y 0.08; the composite cuts it there pixel by pixel, so the strip goes on
        // a texel beyond (filtered layers then hold the shadow on both sides of every pixel below).
        float hgt = S0.y - 0.03;
        vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
        writeShadow(exp(-dot(sp, sp) / max(2.0 * sz0 * sz0, 1e-6)) * exp(-12.0 * max(hgt, 0.0)) * 0.5);
        return;
    }

    float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
    vec2 dp0 = P - cp;
    if (length(dp0) > ext) discard;

    // Life: the piece grows with mExpand, and in the last half of its life by up to 35 percent more.
    float life = S1.x;
    float age = (1.0 - life) * mLife;
    float ph = S2.y;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

    vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
    // One frame of shutter: stretched along the travel by 1 + blurLen (drops and sparks stretch
    // themselves).
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    if (spd > 1e-4 && mShape != 3 && mShape != 6) {
        vec2 e = vP / spd;
        dp = dp - e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
    }
    if (mQuant > 0.5) {
        // Pixel look: the centre jumps from cell to cell of the piece's own size.
        float q = max(sz, 0.004);
        dp = P - (floor(cp / q) + 0.5) * q;
    }

    float ang = S1.z;
    float tilt = S3.z;
    if (mFlutW > 0.0) {
        ang += 0.7 * sin(mFlutW * age + 1.3 * ph);
        tilt += 0.9 * sin(0.7 * mFlutW * age + ph);
    }
    float ct = cos(tilt);
    float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);  // leaves glide mostly face-on
    float ca = cos(ang);
    float sa = sin(ang);
    vec2 l = vec2((ca * dp.x + sa * dp.y) / sz, (-sa * dp.x + ca * dp.y) / sz);
    vec2 lf = vec2(l.x / fore, l.y);

    // Coverage first, and everything that only lowers or blurs it: most of a piece's reach is
    // left with nothing to draw, and there the colour (atlas, picture and lighting reads) is not
    // needed.
    float m;
    float thick = 0.0;      // how much of the side face shows
    float emissive = 0.0;
    vec2 q = vec2(0.0);     // drops and sparks: the pixel along and across the travel; pixels: dp / sz
    if (mShape == 0) {
        // Flake: a wobbly round outline.
        float th = satan(lf.y, lf.x);
        float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
        float r = length(lf);
        m = 1.0 - smoothstep(rr - 0.06, rr, r);
        thick = 0.35 * smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
    } else if (mShape == 1) {
        // Shard: a polygon of 3 to 5 sides.
        float nn = 3.0 + floor(3.0 * fract(0.37 * ph));
        float th = satan(lf.y, lf.x) + ph;
        float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
        float r = length(lf);
        m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
        thick = smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
    } else if (mShape == 2) {
        // Leaf.
        float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
        m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
        thick = 0.25 * smoothstep(w - 0.1, w - 0.02, abs(lf.x));
    } else if (mShape == 3) {
        // Drop: a small glassy sphere, stretched along its travel.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
        q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        q.x = q.x / (1.0 + 8.0 * mStretch * spd + blurLen);
        m = 1.0 - smoothstep(0.85, 1.0, length(q));
    } else if (mShape == 4) {
        // Cloud: three rolling lobes, partly glowing.
        float rot = age * (0.6 + 0.4 * fract(ph));
        vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
        vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
        m = 0.32 * (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l - o1, l - o1)) +
                    0.6 * exp(-3.5 * dot(l - o2, l - o2)));
        emissive = mAdditive;
    } else if (mShape == 5) {
        // Star glint with cross rays.
        float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
        m = (exp(-14.0 * dot(l, l)) +
             0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
            mix(1.0, tw, mTwinkle);
        emissive = 1.0;
    } else if (mShape == 6) {
        // Spark: a streak along the travel.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
        q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        float len = 1.0 + 14.0 * mStretch * spd + blurLen;
        float along = clamp(q.x / len, -1.0, 0.3);
        m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
            mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
        emissive = 1.0;
    } else if (mShape == 7) {
        // Grain: a round dot.
        m = 1.0 - smoothstep(0.7, 1.0, length(l));
    } else {
        // Pixel, blinking off for 1/15 s slots.
        if (h21(fi, floor(15.0 * ptime)) < 0.18) discard;
        q = dp / sz;
        float s = max(abs(q.x), abs(q.y));
        m = s <= 0.7 ? 1.0 : 0.0;
        thick = s >= 0.55 ? 0.4 : 0.0;
    }
    if (mShape == 4) {
        float growth = 1.0 + mExpand * (1.0 - life);
        m = m / (growth * growth);  // the cloud keeps its mass as it grows
    } else if (mShape == 5) {
        m += 0.18 / (1.0 + 10.0 * dot(l, l));  // inverse-square halo
    }
    // The edges melt into a blur while the piece fades.
    float rb = length(lf);
    float blob = 0.85 * exp(-1.6 * rb * rb);
    m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);
    // Depth: slightly out of focus near and far.
    float dz = S3.x;
    m *= 1.0 - 0.35 * clamp(0.35 * abs(dz), 0.0, 0.6);
    m *= smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
    if (m <= 0.001) discard;

    // Colour.
    vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
    vec4 c;
    bool lit = true;
    if (mShape == 0) {
        c = tileAt(tuv);
    } else if (mShape == 1) {
        c = tileAt(tuv);
        c.rgb += 0.3 * thick * c.a;  // the cut edge catches light
    } else if (mShape == 2) {
        c = tileAt(tuv);
        c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
        c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;  // midrib
    } else if (mShape == 3) {
        // Lit here, not below; the colour stays straight (not premultiplied).
        vec3 body = unpm(tileAt(vec2(0.5)), vec3(0.6));
        vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
        float fr = pow(1.0 - nd.z, 3.0);
        vec3 col = mix(1.05 * body + 0.08, environment(uv) + 0.6 * body + 0.25, fr) +
                   pow(max(dot(reflect(-kKeyLight, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
        c = vec4(col, 0.85 + 0.15 * fr);
        lit = false;
    } else if (mShape == 4) {
        c = vec4(unpm(tileAt(clamp(0.15 * l + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
    } else if (mShape == 5) {
        c = vec4(1.6 * mix(unpm(tileAt(vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35), 1.0);
    } else if (mShape == 6) {
        // Cools from white through orange to red.
        float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
        vec3 hot = 1.8 * mix(unpm(tileAt(vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4);
        c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), 0.6 * cool), 1.0);
    } else if (mShape == 7) {
        c = vec4(unpm(tileAt(vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(fi, 3.0)), 1.0);
    } else {
        c = tileAt(clamp(q * 0.5 + 0.5, 0.02, 0.98));
    }

    if (lit && emissive < 0.5) {
        vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
        float dif = abs(dot(n, kKeyLight));
        float backside = ct < 0.0 ? 0.62 : 1.0;
        vec3 env = environment(uv);
        vec3 alb = unpm(c, vec3(0.5));
        float nearFloor = exp(-10.0 * max(S0.y - 0.03, 0.0));
        // Light bounced up from the floor under the pixel.
        vec3 floorBounce = unpm(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25 * nearFloor;
        vec3 col = alb * (0.34 + 0.8 * dif) * backside + 0.45 * env * alb + floorBounce * alb;
        col = mix(col, 0.55 * col, thick);  // the side face is in shade
        if (mShape == 1 || mShape == 8)
            col += pow(max(dot(reflect(-kKeyLight, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
        c = vec4(min(col, vec3(1.0)) * c.a, c.a);
    }
    c.rgb *= 0.72 + 0.56 * fract(3.17 * ph);  // variety
    if (dz > 0.0) c.rgb *= 1.0 - clamp(0.18 * dz, 0.0, 0.45);  // far pieces dimmer

    // Flying at the camera, the piece passes in front of the body; otherwise the effect covers it.
    bool inFront = dz < -0.05;
    vec3 glow = c.rgb * m * emissive;
    c *= (1.0 - emissive) * m;
    frontLayer = inFront ? c : vec4(0.0);
    backLayer = inFront ? vec4(0.0) : c;
    glowFrontLayer = vec4(inFront ? glow : vec3(0.0), 0.0);
    glowBackLayer = vec4(inFront ? vec3(0.0) : glow, 0.0);
}
