// The debris picture computed the slow, obvious way, as the yardstick for the plugin's renderer:
// every output pixel visits all 96 pieces in order, shapes, lights and blurs each one, keeps two
// premultiplied layers (in front of and behind the effect), two glow sums and the floor contact
// shadow, then puts them together with the effect picture.
// In: the pixel's uv 0..1 over the output viewport; fxTex (unit 0, the effect picture,
// premultiplied, at the render size), atlasTex (unit 1, 12 x 8 tiles, premultiplied), s0Tex..s3Tex
// (units 2..5, 96 x 1 piece state). Positions in picture units (0..1, y up); P space = uv with x
// times aspect. Out: valid premultiplied colour.
// Its structure is its own (all pieces per pixel, no layers, no instancing), but the per-piece
// formulas (shapes, lighting, blur, the hash) repeat the plugin's word for word: it checks the
// renderer's layering, instancing, clipping and compositing against those formulas, not the
// formulas themselves.
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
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
uniform vec4 viewportRect;  // the output viewport: x, y, width, height in pixels

out vec4 fragColor;

float refHash(float a, float b)
{
    vec2 p = fract(vec2(a, b) * vec2(123.34, 456.21));
    p = p + dot(p, p + 45.32);
    return fract(p.x * p.y);
}

vec3 refUnpremultiply(vec4 c, vec3 fallback)
{
    if (c.a > 1e-3) return c.rgb / c.a;
    return fallback;
}

float refAngle(float y, float x)
{
    if (abs(x) + abs(y) < 1e-20) return 0.0;
    return atan(y, x);
}

vec4 refAtlas(int i, vec2 t)
{
    vec2 tile = vec2(float(i % 12), float(i / 12));
    return texture(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

void main()
{
    const float DCAM = 2.0;
    const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);
    // The pixel centre over the viewport, as a full-screen quad's uv would give it but without the
    // interpolation's rounding: picture reads at the very same place as the renderer's, so that
    // the texture units' quantised filter weights cannot tell the two apart.
    vec2 uv = (gl_FragCoord.xy - viewportRect.xy) / viewportRect.zw;
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 C = vec2(aspect / 2.0, 0.5);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    float floorShadow = 0.0;
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

    for (int i = 0; i < 96; i++) {
        vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
        vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
        float fi = float(i);

        // 1. projection
        float persp = DCAM / max(DCAM + S3.x, 0.35);
        vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
        vec2 vP = vec2(S0.z * aspect, S0.w) * persp;
        float spd = length(vP);
        float sz0 = S2.x * persp;
        // 2. reach
        float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
        vec2 dp0 = P - cp;
        // 3. contact shadow, before culling
        if (S0.y - 0.03 < 0.2 && uv.y < 0.08) {
            float hgt = S0.y - 0.03;
            vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
            float living = S1.x >= 0.001 ? 1.0 : 0.0;
            float s = exp(-dot(sp, sp) / max(2.0 * sz0 * sz0, 1e-6)) * exp(-12.0 * max(hgt, 0.0)) * living * 0.5;
            floorShadow = max(floorShadow, s);
        }
        // 4. culling
        if (length(dp0) > ext || S1.x <= 0.0) continue;
        // 5. life
        float age = (1.0 - S1.x) * mLife;
        float ph = S2.y;
        float endB = 1.0 - smoothstep(0.0, 0.5, S1.x);
        float sz = sz0 * (1.0 + mExpand * (1.0 - S1.x)) * (1.0 + 0.35 * endB);
        // 6. flutter
        vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
        // 7. one frame of motion blur
        float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
        if (spd > 1e-4 && mShape != 3 && mShape != 6) {
            vec2 e = vP / spd;
            dp = dp - e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
        }
        // 8. pixel snap (instead of the flutter and blur offsets)
        if (mQuant > 0.5) {
            float q = max(sz, 0.004);
            dp = P - (floor(cp / q) + 0.5) * q;
        }
        // 9. orientation
        float ang = S1.z;
        float tilt = S3.z;
        if (mFlutW > 0.0) {
            ang += 0.7 * sin(mFlutW * age + 1.3 * ph);
            tilt += 0.9 * sin(0.7 * mFlutW * age + ph);
        }
        float ct = cos(tilt);
        float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
        float ca = cos(ang);
        float sa = sin(ang);
        vec2 l = vec2((ca * dp.x + sa * dp.y) / sz, (-sa * dp.x + ca * dp.y) / sz);
        vec2 lf = vec2(l.x / fore, l.y);
        // 10. surface and bounce light
        vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
        float dif = abs(dot(n, Lk));
        float backside = ct < 0.0 ? 0.62 : 1.0;
        vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0)) +
                    texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
        vec3 env = refUnpremultiply(envS / 4.0, vec3(0.0)) * min(envS.a / 4.0 + 0.15, 1.0);
        // 11. shape
        vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
        float m = 0.0;
        vec4 c = vec4(0.0);
        float thick = 0.0;
        float emissive = 0.0;
        if (mShape == 0) {
            float th = refAngle(lf.y, lf.x);
            float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
            float r = length(lf);
            m = 1.0 - smoothstep(rr - 0.06, rr, r);
            thick = 0.35 * smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
            c = refAtlas(i, tuv);
        } else if (mShape == 1) {
            float nn = 3.0 + floor(3.0 * fract(0.37 * ph));
            float th = refAngle(lf.y, lf.x) + ph;
            float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
            float r = length(lf);
            m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
            thick = smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
            c = refAtlas(i, tuv);
            c.rgb += 0.3 * thick * c.a;
        } else if (mShape == 2) {
            float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
            m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
            thick = 0.25 * smoothstep(w - 0.1, w - 0.02, abs(lf.x));
            c = refAtlas(i, tuv);
            c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
            c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;
        } else if (mShape == 3) {
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            q.x = q.x / (1.0 + 8.0 * mStretch * spd + blurLen);
            m = 1.0 - smoothstep(0.85, 1.0, length(q));
            vec3 body = refUnpremultiply(refAtlas(i, vec2(0.5)), vec3(0.6));
            vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
            float fr = pow(1.0 - nd.z, 3.0);
            vec3 col = mix(1.05 * body + 0.08, env + 0.6 * body + 0.25, fr) +
                       pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
            c = vec4(col, 0.85 + 0.15 * fr);
            n = nd;
            dif = 1.0;
            backside = 1.0;
        } else if (mShape == 4) {
            float rot = age * (0.6 + 0.4 * fract(ph));
            vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
            vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
            m = 0.32 * (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l - o1, l - o1)) +
                        0.6 * exp(-3.5 * dot(l - o2, l - o2)));
            c = vec4(refUnpremultiply(refAtlas(i, clamp(0.15 * l + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
            emissive = mAdditive;
        } else if (mShape == 5) {
            float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
            m = (exp(-14.0 * dot(l, l)) + 0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) +
                                                  exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
                mix(1.0, tw, mTwinkle);
            c = vec4(1.6 * mix(refUnpremultiply(refAtlas(i, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35), 1.0);
            emissive = 1.0;
        } else if (mShape == 6) {
            vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
            vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
            float len = 1.0 + 14.0 * mStretch * spd + blurLen;
            float along = clamp(q.x / len, -1.0, 0.3);
            m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
                mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
            float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
            vec3 hot = 1.8 * mix(refUnpremultiply(refAtlas(i, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4);
            c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), 0.6 * cool), 1.0);
            emissive = 1.0;
        } else if (mShape == 7) {
            m = 1.0 - smoothstep(0.7, 1.0, length(l));
            c = vec4(refUnpremultiply(refAtlas(i, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * refHash(fi, 3.0)), 1.0);
        } else {
            if (refHash(fi, floor(15.0 * ptime)) < 0.18) continue;
            vec2 lq = dp / sz;
            float s = max(abs(lq.x), abs(lq.y));
            m = s <= 0.7 ? 1.0 : 0.0;
            thick = s >= 0.55 ? 0.4 : 0.0;
            c = refAtlas(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
        }
        // 12. lighting
        if (emissive < 0.5 && mShape != 3) {
            vec3 alb = refUnpremultiply(c, vec3(0.5));
            float nearFloor = exp(-10.0 * max(S0.y - 0.03, 0.0));
            vec3 floorBounce = refUnpremultiply(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25 * nearFloor;
            vec3 col = alb * (0.34 + 0.8 * dif) * backside + 0.45 * env * alb + floorBounce * alb;
            col = mix(col, 0.55 * col, thick);
            if (shiny) col += pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
            c = vec4(min(col, vec3(1.0)) * c.a, c.a);
        }
        // 13. variety
        c.rgb *= 0.72 + 0.56 * fract(3.17 * ph);
        // 14.
        if (mShape == 4) m = m / ((1.0 + mExpand * (1.0 - S1.x)) * (1.0 + mExpand * (1.0 - S1.x)));
        if (mShape == 5) m += 0.18 / (1.0 + 10.0 * dot(l, l));
        // 15. end of life
        float rb = length(lf);
        float blob = 0.85 * exp(-1.6 * rb * rb);
        m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);
        // 16. depth
        float dz = S3.x;
        m *= 1.0 - 0.35 * clamp(0.35 * abs(dz), 0.0, 0.6);
        if (dz > 0.0) c.rgb *= 1.0 - clamp(0.18 * dz, 0.0, 0.45);
        m *= smoothstep(0.0, 0.3, S1.x) / (1.0 + 0.3 * blurLen);
        if (m <= 0.001) continue;
        // 17. - 19.
        bool inFront = dz < -0.05;
        if (emissive > 0.0) {
            if (inFront) glowF += c.rgb * m * emissive;
            else glowB += c.rgb * m * emissive;
            c *= 1.0 - emissive;
        }
        c *= m;
        if (inFront) front = c + front * (1.0 - c.a);
        else back = c + back * (1.0 - c.a);
    }

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    float alpha = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
