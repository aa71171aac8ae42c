// Vertex stage of the debris pieces, drawn as 96 instances (gl_InstanceID = piece index) of twelve
// vertices: vertices 0..5 are the square around where the piece can draw (its conservative reach,
// or less where its shape provably leaves nothing), 6..11 the strip of the floor contact shadow
// under it. Each quad is grown by one pixel so that every pixel centre within reach is covered
// whatever the rounding; a quad with nothing to draw (a dead piece, no shadow, a state that is not
// finite) collapses to one point outside the target and draws nothing.
// In: s0Tex..s3Tex (units 2..5, 96 x 1 piece state, read with texelFetch); positions in picture
// units (0..1, y up), reach in P space (uv with x times aspect, frame heights). Out: clip position
// over the layer targets (uv 0..1 over the host viewport, or 0..targetTop for the floor shadow
// band along its bottom), the piece's state and index, and which quad this is, all flat.
#version 410 core

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;      // render width / height
uniform float lastDt;      // this frame's interval, seconds
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform float mQuant;
uniform int mShape;
uniform vec2 targetSize;   // the layer targets in pixels, as if they covered the host viewport
uniform float targetTop;   // uv.y at the target's top edge: 1, or lower for the floor shadow band

flat out vec4 pieceS0;
flat out vec4 pieceS1;
flat out vec4 pieceS2;
flat out vec4 pieceS3;
flat out int pieceIndex;
flat out int pieceStrip;   // 1 for the contact-shadow strip, 0 for the piece itself

const float kCameraDistance = 2.0;
// The contact shadow is left out where it is below this (a 16th of an 8-bit step).
const float kShadowCut = 1.0 / 4096.0;
// A piece is skipped at a pixel where its coverage is 0.001 or less; the two parts of the bound
// below each stay under half of that.
const float kCoverageShare = 0.0005;
const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

bool allFinite(vec4 v)
{
    return !any(isnan(v)) && !any(isinf(v));
}

// How far from its projected centre (P space) a piece can still leave coverage above 0.001, for
// the shapes whose outline ends well inside the reach: the outline in units of the piece's size
// (|l|, or |dp| / size for drops, sparks and pixels), widened by the blur of its last half of life,
// then carried back to the distance from the centre through the one-frame blur, the flutter and
// the cell snap. The factors every shape's coverage is multiplied by at the end (fading over the
// last half of life and at death, depth, the one-frame blur) lower the blur's part and, for the
// cloud, whose lobes are spread out as it grows (its coverage falls with the square of the
// growth), the lobes' part too. A very large value where no bound helps (the star's halo reaches
// everywhere).
float coverageReach(float life, float sz0, float spd, float persp, float dz)
{
    if (mShape == 5) return 1e30;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float growth = 1.0 + mExpand * (1.0 - life);
    float sz = sz0 * growth * (1.0 + 0.35 * endB);
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    // What the coverage is finally multiplied by, each factor as the fragment stage has it.
    float fade = (1.0 - 0.85 * endB) * (1.0 - 0.35 * clamp(0.35 * abs(dz), 0.0, 0.6)) *
                 smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
    // The end-of-life blur adds at most 0.35 x 0.85 endB exp(-1.6 |l|^2), times the fade.
    float k = 0.2975 * endB * fade;
    float blob = k > kCoverageShare ? sqrt(log(k / kCoverageShare) / 1.6) : 0.0;
    float outline;
    if (mShape == 0) {
        outline = 0.94;  // the wobbly radius is at most 0.72 + 0.14 + 0.08
    } else if (mShape == 1) {
        outline = 0.82;  // polygon corners at 0.82
    } else if (mShape == 2) {
        outline = 1.09;  // |lf.y| <= 1 and |lf.x| below the width, at most 0.42
    } else if (mShape == 3) {
        outline = 1.0 + 8.0 * mStretch * spd + blurLen;  // |q| < 1, q stretched along the travel
    } else if (mShape == 4) {
        // Three lobes within 0.45 of the centre, together at most 0.736 exp(-2.2 (|l| - 0.45)^2),
        // divided by the growth squared, times the fade.
        float lobes = 0.736 * fade / (growth * growth);
        outline = lobes > kCoverageShare ? 0.45 + sqrt(log(lobes / kCoverageShare) / 2.2) : 0.0;
    } else if (mShape == 6) {
        float len = 1.0 + 14.0 * mStretch * spd + blurLen;
        outline = sqrt(len * len + 1.28);  // |q.x| < len, and exp(-6 q.y^2) below the share
    } else if (mShape == 7) {
        outline = 1.0;
    } else {
        outline = 1.0;  // the square reaches 0.7 on each axis
    }
    float r = max(outline, blob) * sz;
    if (mQuant > 0.5) return r + 0.7072 * max(sz, 0.004);  // centre snapped at most half a cell away
    // Drops and sparks stretch themselves; the others are squeezed along the travel by 1 + blurLen.
    float stretch = (mShape == 3 || mShape == 6) ? 1.0 : 1.0 + blurLen;
    float sway = abs(mFlutA) / max(mFlutW, 1e-3) * persp;
    return (r * stretch + sway) * 1.001;
}

void main()
{
    int i = gl_InstanceID;
    bool strip = gl_VertexID >= 6;
    vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
    pieceS0 = S0;
    pieceS1 = S1;
    pieceS2 = S2;
    pieceS3 = S3;
    pieceIndex = i;
    pieceStrip = strip ? 1 : 0;

    float persp = kCameraDistance / max(kCameraDistance + S3.x, 0.35);
    vec2 centre = vec2(aspect * 0.5, 0.5);
    vec2 cp = centre + (vec2(S0.x * aspect, S0.y) - centre) * persp;
    float spd = length(vec2(S0.z * aspect, S0.w) * persp);
    float sz0 = S2.x * persp;

    bool draw = allFinite(S0) && allFinite(S1) && allFinite(S2) && allFinite(S3);
    vec2 lo;
    vec2 hi;
    if (!strip) {
        // The conservative reach (size, stretch, growth, flutter and one frame of motion), or less
        // where the shape provably leaves nothing.
        float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
        draw = draw && S1.x > 0.0 && S2.x > 0.0;
        float reach = min(ext, coverageReach(S1.x, sz0, spd, persp, S3.x));
        lo = cp - vec2(reach);
        hi = cp + vec2(reach);
    } else {
        // The shadow is exp(-(dx^2 + 25 dy^2) / s2) x weight around (cp.x, 0.03), below uv.y 0.08
        // (the composite cuts it there; the strip's one-pixel margin goes a texel beyond); outside
        // the ellipse where that falls to kShadowCut it is left out.
        float hgt = S0.y - 0.03;
        float weight = exp(-12.0 * max(hgt, 0.0)) * 0.5;
        draw = draw && S1.x >= 0.001 && hgt < 0.2 && weight > kShadowCut;
        float s2 = max(2.0 * sz0 * sz0, 1e-6);
        float reach = sqrt(s2 * log(max(weight / kShadowCut, 1.0)));
        lo = vec2(cp.x - reach, 0.03 - reach / 5.0);
        hi = vec2(cp.x + reach, min(0.03 + reach / 5.0, 0.08));
    }

    vec2 pixel = 1.0 / targetSize;
    vec2 uvLo = clamp(vec2(lo.x / aspect, lo.y) - pixel, vec2(-0.01), vec2(1.01));
    vec2 uvHi = clamp(vec2(hi.x / aspect, hi.y) + pixel, vec2(-0.01), vec2(1.01));
    draw = draw && allFinite(vec4(uvLo, uvHi)) && all(lessThan(uvLo, uvHi));
    if (!draw) {
        gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
        return;
    }
    vec2 at = mix(uvLo, uvHi, kCorners[gl_VertexID % 6]);
    gl_Position = vec4(at.x * 2.0 - 1.0, at.y / targetTop * 2.0 - 1.0, 0.0, 1.0);
}
