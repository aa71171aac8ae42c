// One step of every debris piece. Drawn four times a frame over a 96 x 1 target with identical
// inputs; each draw keeps one quarter of the new state (`stage`): 0 (position, velocity),
// 1 (life >= 0, gravity, angle, spin), 2 (size, phase seed, spawned, life factor), 3 (depth z, depth
// speed, tilt, tilt speed). Piece i is texel (i, 0); it is alive while its life is above 0.
// In: fxTex (unit 0, this frame's effect picture, premultiplied), s0Tex, s1Tex, s2Tex, s3Tex (units
// 1, 2, 3, 7: last frame's state, RGBA32F, read only with texelFetch), physTex (unit 4, physics
// field: rg body velocity in picture units per second), fieldTex (unit 5, mask field: r mask, g small
// blur, b large blur), motionTex (unit 6, motion field, r history; the mask field when motion is
// off, then useMotion is 0), dt (this frame's interval, s), amount ("Debris"), inertia ("Inertia"),
// seed (per-frame hash seed), aspect (render width / height) and the material (mG ... mFloor).
// Positions and velocities are in picture units (0..1 over width and height, y up, per second);
// "true proportions" multiply x by aspect (frame-height units).
#version 410 core

uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

in vec2 uv;
out vec4 fragColor;

// Gradient of the large blur with a step of 0.004 picture units (central differences, not scaled).
vec2 largeBlurGradient(vec2 p)
{
    const float e = 0.004;
    return vec2(texture(fieldTex, p + vec2(e, 0.0)).b - texture(fieldTex, p - vec2(e, 0.0)).b,
                texture(fieldTex, p + vec2(0.0, e)).b - texture(fieldTex, p - vec2(0.0, e)).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    float i = float(index);
    vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.x;
    float grav = S1.y;
    float ang = S1.z;
    float spin = S1.w;
    float size = S2.x;
    float sd = S2.y;
    float spawned = 0.0;
    float lifeS = S2.w > 0.1 ? S2.w : 1.0;
    float z = S3.x;
    float vz = S3.y;
    float tilt = S3.z;
    float tspd = S3.w;

    if (life > 0.0) {
        // Drag and gravity solved exactly, so the step does not depend on the frame rate. Bigger
        // pieces are heavier for their area and fall faster.
        float sizeMid = (mSizeMin + mSizeMax) * 0.5;
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 vStart = vel;
        vel = gv + (vStart - gv) * k;

        vel += vec2(h21(i, seed) - 0.5, h21(seed, i + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;

        pos += gv * dt + (vStart - gv) * tau * (1.0 - k);

        // Body collision, for pieces at the body's depth that are old enough not to hit the body
        // that threw them.
        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28 && texture(fieldTex, pos).r > 0.5) {
            vec2 gn = largeBlurGradient(pos);
            vec2 gP = vec2(gn.x / aspect, gn.y);
            float gLen = length(gP);
            if (gLen > 1e-6) {
                vec2 n = -gP / gLen;
                vec2 vP = vec2(vel.x * aspect, vel.y);
                vec2 bP = texture(physTex, pos).rg * 1.6;
                bP.x *= aspect;
                vec2 vr = vP - bP;
                float vn = dot(vr, n);
                if (vn < 0.0) {
                    vec2 vt = vr - vn * n;
                    float r = mRest * mCollide;
                    float f = mFric * mCollide;
                    vr = -r * vn * n + vt * (1.0 - f);
                    spin += (vt.x * n.y - vt.y * n.x) * 40.0 * f;
                    tspd += abs(vn) * 6.0 * f;
                    vec2 v = bP + vr;
                    vel = vec2(v.x / aspect, v.y);
                }
                float pen = max((texture(fieldTex, pos).g - 0.5) * 0.03, 0.0) + 0.004;
                pos += vec2(n.x / aspect, n.y) * pen * mCollide;
            }
        }

        // Floor, for falling pieces only.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;
                    vel.x *= 1.0 - 0.7 * mFric;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-6.0 * dt * mFric);
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
            }
        }

        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeS);

        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (h21(i, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        // Up to 24 candidate points; the piece is born at the first on the moving outline of an
        // opaque part of the picture (or, for liquids, dripping off the underside of a slow body).
        for (int n = 0; n < 24; ++n) {
            float k = float(n);
            vec2 c = vec2(h21(i * 1.37 + k, seed * 1.1), h21(k * 2.11 + i, seed * 1.7 + 3.0));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(vec2(bv.x * aspect, bv.y));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) continue;
            vec2 gn = largeBlurGradient(c);
            float gLen = length(gn);
            vec2 nout = gLen > 1e-5 ? -gn / gLen : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            if (drip && h21(i + 3.0, seed * 2.3) > 0.25) continue;

            vec4 hh = vec4(h21(i, seed + 7.0), h21(i + 9.0, seed), h21(seed, i * 3.0), h21(seed * 0.7, i + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            vec2 B = bv * mInherit * inertia;
            pos = c;
            z = 0.0;
            life = 1.0;
            ang = 0.0;
            tilt = 0.0;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = B + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia +
                      vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                // Some fly at the camera, some away.
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            }
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // Log-normal sizes: tiny bits and a few big chunks.
            float sMid = (mSizeMin + mSizeMax) * 0.5;
            float sizeTarget = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, sizeTarget, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, 0.4 * mSizeMin, 2.0 * mSizeMax);

            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip) vel = (vel - B) / sqrt(massK) + B * (0.7 + 0.6 * fract(hh.y * 5.3));

            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            sd = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, sd, spawned, lifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
