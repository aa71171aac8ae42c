// Common library: the vocabulary shared by every shader built from an effect body.
// Inputs: the framework's textures and uniforms declared below, plus inputTexture, resolution and
// time from the host preamble and the parameters Scope, Mask_Source, Luma_Key and Inertia, all
// declared ahead of this text. Outputs: functions only; the library holds no state.
// Coordinates: uv is 0..1 over the visible picture, origin bottom left, y up; P space is uv with x
// multiplied by ASPECT(), so the picture is ASPECT() wide and 1 high. Texture accessors take uv and
// clamp it to the unit square first; srcPM maps uv into the host texture through maxUV.
// Colour: premultiplied between passes and towards the host; straight colour only inside helpers,
// taken by a division by alpha that is guarded wherever alpha may be small.
// This text passes through the guarded-call rewriting, so the risky built-ins it calls by their plain
// names resolve to the guarded wrappers placed before it.

#define PI 3.14159265359
#define TAU 6.28318530718

// Largest texture coordinates of the picture inside inputTexture (uv * maxUV = texture coordinate).
uniform vec2 maxUV;
// r mask, g small blur, b wide blur, a luma; low resolution. fieldTexel: one texel in uv.
uniform sampler2D maskField;
uniform vec2 fieldTexel;
// Bars elapsed on the host clock, fractional.
uniform float beatClock;
// r motion history, g raw motion, b luma; bound only while the framework's motion feature is on.
uniform sampler2D motionField;
// rg body velocity in uv per second, ba spring displacement in uv.
uniform sampler2D physField;
// The effect's memory from the previous frame; stateIter counts memory passes within a frame.
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
// Four past frames, newest first; echoAge in seconds; echoCount frames available.
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
// The pre-pass result, drawn smaller than the render target.
uniform sampler2D preTex;
uniform vec2 preTexel;
// Brand kit. brandTex: one text line per row, coverage in r. brandRow[k]: x used u width, y v of the
// line's top, z v of its bottom, w line width in line heights. brandLogo: premultiplied, mipmapped.
// brandLogoInfo: x loaded flag, y aspect (w / h), z placement code, w opacity. brandLogoPos: xy offset
// in screen fractions, z size, w reference height of the logo in pixels. All zero means no ink and
// no logo.
uniform sampler2D brandTex;
uniform vec4 brandRow[16];
uniform int brandLines;
uniform sampler2D brandLogo;
uniform vec4 brandLogoInfo;
uniform vec4 brandLogoPos;

// ---- Texture accessors (uv in, clamped) ----

vec2 _clampUV(vec2 p) { return clamp(p, 0.0, 1.0); }

// Unfiltered read of the texel under p; the index is kept inside the texture even at p = 1.
vec4 _cellFetch(sampler2D tex, vec2 p) {
  ivec2 size = textureSize(tex, 0);
  ivec2 t = ivec2(floor(_clampUV(p) * vec2(size)));
  return texelFetch(tex, clamp(t, ivec2(0), max(size - 1, ivec2(0))), 0);
}

vec4 motionAt(vec2 p) { return texture(motionField, _clampUV(p)); }
// Uv per second, unscaled.
vec2 bodyVel(vec2 p) { return texture(physField, _clampUV(p)).rg; }
// Spring displacement in uv.
vec2 inertiaD(vec2 p) { return texture(physField, _clampUV(p)).ba; }
// Any index other than 0, 1 or 2 reads the oldest frame.
vec4 echoAt(int i, vec2 p) {
  vec2 c = _clampUV(p);
  if (i == 0) return texture(echoTex0, c);
  if (i == 1) return texture(echoTex1, c);
  if (i == 2) return texture(echoTex2, c);
  return texture(echoTex3, c);
}
vec4 stateAt(vec2 p) { return texture(stateTex, _clampUV(p)); }
vec4 stateCell(vec2 p) { return _cellFetch(stateTex, p); }
vec4 preAt(vec2 p) { return texture(preTex, _clampUV(p)); }
// For per-cell data, where every texel of a cell holds the same values.
vec4 preCell(vec2 p) { return _cellFetch(preTex, p); }
vec4 field(vec2 p) { return texture(maskField, _clampUV(p)); }
// The input picture, premultiplied.
// The picture covers [0, maxUV) of the texture; reads stay half a texel inside it on every side, so
// neither the padding of a padded texture nor (with repeat wrapping) the opposite edge bleeds in
// through the linear filter.
vec4 srcPM(vec2 p) {
  vec2 halfTexel = 0.5 / vec2(textureSize(inputTexture, 0));
  return texture(inputTexture, clamp(_clampUV(p) * maxUV, halfTexel, maxUV - halfTexel));
}
// Straight colour of the input; black where it is (nearly) transparent.
vec3 srcRGB(vec2 p) {
  vec4 c = srcPM(p);
  return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// ---- Coordinates ----

// Width over height; a zero-height target still gives a finite value.
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
// One output pixel in P units.
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
// Counter-clockwise by a radians; columns (cos a, sin a) and (-sin a, cos a).
mat2 rot2(float a) {
  float c = cos(a);
  float s = sin(a);
  return mat2(c, s, -s, c);
}

// ---- Hashes and noise ----
// The hashes avoid sin, whose precision varies widely between drivers; all results lie in 0..1.
// They still end in fract() of values up to ~2e4, so a driver that fuses multiply-adds differently
// can move a result by ~1e-3: use them for variety, never for values that must match exactly.

float hash11(float p) {
  p = fract(p * 0.1031);
  p *= p + 33.33;
  p *= p + p;
  return fract(p);
}
float hash21(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}
vec2 hash22(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xx + p3.yz) * p3.zy);
}
vec3 hash32(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yxz + 33.33);
  return fract((p3.xxy + p3.yzz) * p3.zyx);
}

// Value noise over the integer lattice, 0..1.
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash21(i);
  float b = hash21(i + vec2(1.0, 0.0));
  float c = hash21(i + vec2(0.0, 1.0));
  float d = hash21(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
// Linear estimate of the inverse square root over the squared gradient lengths met here.
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// 3D simplex noise of the permutation-polynomial kind; roughly -1..1.
float snoise(vec3 v) {
  const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
  const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

  vec3 i = floor(v + dot(v, C.yyy));
  vec3 x0 = v - i + dot(i, C.xxx);

  vec3 g = step(x0.yzx, x0.xyz);
  vec3 l = 1.0 - g;
  vec3 i1 = min(g.xyz, l.zxy);
  vec3 i2 = max(g.xyz, l.zxy);

  vec3 x1 = x0 - i1 + C.xxx;
  vec3 x2 = x0 - i2 + C.yyy;
  vec3 x3 = x0 - D.yyy;

  i = _m289(i);
  vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0))
                       + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                 + i.x + vec4(0.0, i1.x, i2.x, 1.0));

  float n_ = 0.142857142857;
  vec3 ns = n_ * D.wyz - D.xzx;
  vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
  vec4 x_ = floor(j * ns.z);
  vec4 y_ = floor(j - 7.0 * x_);
  vec4 x = x_ * ns.x + ns.yyyy;
  vec4 y = y_ * ns.x + ns.yyyy;
  vec4 h = 1.0 - abs(x) - abs(y);

  vec4 b0 = vec4(x.xy, y.xy);
  vec4 b1 = vec4(x.zw, y.zw);
  vec4 s0 = floor(b0) * 2.0 + 1.0;
  vec4 s1 = floor(b1) * 2.0 + 1.0;
  vec4 sh = -step(h, vec4(0.0));
  vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
  vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

  vec3 p0 = vec3(a0.xy, h.x);
  vec3 p1 = vec3(a0.zw, h.y);
  vec3 p2 = vec3(a1.xy, h.z);
  vec3 p3 = vec3(a1.zw, h.w);

  vec4 nrm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
  p0 *= nrm.x;
  p1 *= nrm.y;
  p2 *= nrm.z;
  p3 *= nrm.w;

  vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
  m = m * m;
  return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise, rotated between octaves to hide the lattice; 0..1.
float fbm2(vec2 p) {
  float s = 0.0;
  float a = 0.5;
  mat2 r = rot2(0.5);
  for (int k = 0; k < 5; ++k) {
    s += a * vnoise(p);
    p = r * p * 2.03 + 11.7;
    a *= 0.5;
  }
  return s / 0.96875;
}

// Four octaves of simplex noise; about 0..1.
float fbm3(vec3 p) {
  float s = 0.0;
  float a = 0.5;
  for (int k = 0; k < 4; ++k) {
    s += a * snoise(p);
    p = p * 2.02 + vec3(5.1, 1.7, 9.3);
    a *= 0.5;
  }
  return 0.5 + 0.5 * s / 0.9375;
}

// ---- Colour ----

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Four-stop ramp over t in 0..1 (clamped).
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
  t = clamp(t, 0.0, 1.0) * 3.0;
  if (t < 1.0) return mix(a, b, t);
  if (t < 2.0) return mix(b, c, t - 1.0);
  return mix(c, d, t - 2.0);
}

// A colour written 0xRRGGBB, as straight rgb in 0..1.
vec3 hex(int h) {
  return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

// Straight colour and coverage to premultiplied output.
vec4 outPM(vec3 c, float a) {
  a = clamp(a, 0.0, 1.0);
  return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// The last guard of every effect: non-finite colour becomes transparent black, and no colour
// component may exceed alpha (hosts show such pixels as bright fringes).
vec4 safePM(vec4 c) {
  if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
  c = clamp(c, 0.0, 1.0);
  return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// Premultiplied top over premultiplied under.
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// Lays a premultiplied overlay on a straight colour with coverage, keeping col straight.
void hudOver(inout vec3 col, inout float alpha, vec4 hud) {
  float na = hud.a + alpha * (1.0 - hud.a);
  if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
  alpha = na;
}

// ---- Mask and fields ----

// Performer coverage at full resolution: 1 everywhere for Scope "Full Frame"; otherwise the input
// alpha, or for the Luma Key source a soft key of straight luma that is 0 wherever the input is
// transparent.
float maskAt(vec2 p) {
  vec4 c = srcPM(p);
  if (Scope < 0.5) return 1.0;
  int m = int(Mask_Source + 0.5);
  if (m == 1) {
    vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * step(1e-4, c.a);
  }
  return c.a;
}

// Gradient of maskField channel ch, in units per uv. The mask channels grow inwards, so it points
// into the performer.
vec2 fieldGrad(vec2 p, int ch) {
  vec2 e = fieldTexel * 1.5;
  vec4 a = field(p + vec2(e.x, 0.0));
  vec4 b = field(p - vec2(e.x, 0.0));
  vec4 c = field(p + vec2(0.0, e.y));
  vec4 d = field(p - vec2(0.0, e.y));
  return vec2(a[ch] - b[ch], c[ch] - d[ch]) / (2.0 * e);
}

// The field's maximum pyramid (field_max_pyramid.glsl), present in frames that draw tile bounds:
// level k holds the largest coverage and wide blur (r, g) of each block of 2^(k+1) x 2^(k+1) field
// texels, a level's last row and column also covering the field's rest. Its stand-in is opaque white.
uniform sampler2D fieldMaxPyramid;

// The largest values field(p).r (the coverage) and field(p).b (the wide blur) can take at any p in
// the rectangle uvMin..uvMax, as (r, b): at least the largest of every texel a linear read there
// touches (the texel below p * size - 0.5 and the next, each way). The rectangle is widened by 1/64
// texel, more than any rounding of a read's position. A rectangle of up to 8 x 8 texels is read from
// the field itself, two by two texels at a time; a larger one from the first pyramid level where it
// spans at most 4 x 4 texels, whose blocks hold every texel of the rectangle (so the bound may be
// larger than the rectangle's own maximum, never smaller). Without the pyramid at the field's size
// (its stand-in) the bound is 1. At most 16 reads, whatever the rectangle. For bounds over an area,
// such as an fxPreTileBound or an fxMainTileBound.
vec2 _fieldCoverWideMax(vec2 uvMin, vec2 uvMax) {
  ivec2 isize = textureSize(maskField, 0);
  vec2 size = vec2(isize);
  ivec2 last = max(isize - 1, ivec2(0));
  ivec2 lo = clamp(ivec2(floor(_clampUV(uvMin) * size - 0.5 - 1.0 / 64.0)), ivec2(0), last);
  ivec2 hi = clamp(ivec2(floor(_clampUV(uvMax) * size - 0.5 + 1.0 / 64.0)) + 1, ivec2(0), last);
  vec2 m = vec2(0.0);
  if (all(lessThan(hi - lo, ivec2(8)))) {
    // A gather at the corner between texels c and c + 1 reads both each way; c stays below the last
    // texel, so an odd count repeats a texel instead of reaching past the edge.
    ivec2 lastPair = max(last - 1, ivec2(0));
    for (int y = lo.y; y <= hi.y; y += 2) {
      for (int x = lo.x; x <= hi.x; x += 2) {
        vec2 at = (vec2(min(ivec2(x, y), lastPair)) + 1.0) / size;
        vec4 r = textureGather(maskField, at, 0);
        vec4 b = textureGather(maskField, at, 2);
        m = max(m, vec2(max(max(r.x, r.y), max(r.z, r.w)), max(max(b.x, b.y), max(b.z, b.w))));
      }
    }
    return m;
  }
  ivec2 base = textureSize(fieldMaxPyramid, 0);
  if (base != (isize + 1) / 2) return vec2(1.0);
  // The levels GL halves down to 1 x 1.
  int levels = 1;
  for (int s = max(base.x, base.y); s > 1 && levels < 16; s /= 2) levels++;
  int k = 0;
  while (k < levels - 1 && any(greaterThan((hi >> (k + 1)) - (lo >> (k + 1)), ivec2(3)))) k++;
  // Level k's size, as GL halves it (asked of the base size rather than of textureSize with a level,
  // which not every implementation answers for the level).
  ivec2 levelLast = max(base >> k, ivec2(1)) - 1;
  ivec2 a = min(lo >> (k + 1), levelLast);
  ivec2 b = min(hi >> (k + 1), levelLast);
  for (int y = a.y; y <= b.y && y <= a.y + 3; ++y) {
    for (int x = a.x; x <= b.x && x <= a.x + 3; ++x) {
      m = max(m, texelFetch(fieldMaxPyramid, ivec2(x, y), k).rg);
    }
  }
  return m;
}
float fieldCoverMax(vec2 uvMin, vec2 uvMax) { return _fieldCoverWideMax(uvMin, uvMax).x; }
float fieldWideMax(vec2 uvMin, vec2 uvMax) { return _fieldCoverWideMax(uvMin, uvMax).y; }

// In the main pass's tile bound (an fxMainTileBound): one texel per tile of the pre target, above 0.5
// where this frame's pre pass drew the tile (every texel when it drew the whole target).
uniform sampler2D fxPreTiles;
// Whether the pre pass drew a tile holding a pre texel whose centre lies in uvMin..uvMax (a linear
// read of the pre target at uv touches texels up to one preTexel away); elsewhere the pre target
// holds what the effect's pre tiles leave outside.
bool preTilesDrawn(vec2 uvMin, vec2 uvMax) {
  // No pre target this frame: nothing to go by.
  if (any(lessThanEqual(preTexel, vec2(0.0)))) return true;
  ivec2 size = ivec2(floor(1.0 / preTexel + 0.5));
  ivec2 last = max(size - 1, ivec2(0));
  ivec2 lo = clamp(ivec2(ceil(_clampUV(uvMin) / preTexel - 0.5 - 1.0 / 64.0)), ivec2(0), last) / 64;
  ivec2 hi = clamp(ivec2(floor(_clampUV(uvMax) / preTexel - 0.5 + 1.0 / 64.0)), ivec2(0), last) / 64;
  ivec2 tiles = textureSize(fxPreTiles, 0) - 1;
  for (int y = lo.y; y <= hi.y; ++y) {
    for (int x = lo.x; x <= hi.x; ++x) {
      if (texelFetch(fxPreTiles, min(ivec2(x, y), tiles), 0).r > 0.5) return true;
    }
  }
  return false;
}

// Body velocity in P units per second.
vec2 bodyVelP(vec2 p) {
  vec2 v = bodyVel(p) * 1.6;
  return vec2(v.x * ASPECT(), v.y);
}

// Spring lag or overshoot in P units, scaled by the Inertia parameter.
vec2 inertiaP(vec2 p) {
  vec2 d = inertiaD(p);
  return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- 3D finish ----

// Field samples and slopes shared by the relief helpers: F at uv, gB the slope of the body (wide
// and small blur mixed), gL the luma relief inside the mask, gM the slope of the mask edge.
void _reliefSlopes(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM) {
  vec2 e = fieldTexel * 2.0;
  F = field(uv);
  vec4 Fx1 = field(uv + vec2(e.x, 0.0));
  vec4 Fx0 = field(uv - vec2(e.x, 0.0));
  vec4 Fy1 = field(uv + vec2(0.0, e.y));
  vec4 Fy0 = field(uv - vec2(0.0, e.y));
  gB = vec2((0.65 * Fx1.b + 0.35 * Fx1.g) - (0.65 * Fx0.b + 0.35 * Fx0.g),
            (0.65 * Fy1.b + 0.35 * Fy1.g) - (0.65 * Fy0.b + 0.35 * Fy0.g));
  gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * step(0.2, F.r);
  gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
}

// Straight colour lit as an inflated relief of the silhouette. The lighting is divided by its value
// on a flat surface, so flat areas keep their look and only slopes change.
vec3 vol3D(vec3 col, vec2 uv, float amt) {
  if (amt <= 0.001) return col;
  vec4 F;
  vec2 gB, gL, gM;
  _reliefSlopes(uv, F, gB, gL, gM);
  vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));
  vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
  vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
  float flatD = 0.3 + Ld.z;
  float flatS = pow(H.z, 40.0);
  float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
  float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
  float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
  float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);
  vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
  return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

// vol3D on premultiplied colour.
vec4 vol3DPM(vec4 pm, vec2 uv, float amt) {
  vec3 s = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
  return vec4(vol3D(s, uv, amt) * pm.a, pm.a);
}

// A lit tube lying along the iso-line cb of the wide blur, premultiplied. width 0..1 sets its half
// width, inset moves it inwards, lumpy wobbles it with noise, gloss sharpens the highlight.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
              float lumpy) {
  if (width <= 0.001) return vec4(0.0);
  float hw = 0.05 + 0.14 * width;
  float cb = 0.5 + 0.2 * inset;
  vec2 pp = uv * vec2(ASPECT(), 1.0);
  float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;
  float b = field(uv).b;
  float w = 1.0 - abs(b - cb) / hw + nz;
  if (w <= 0.0) return vec4(0.0);
  vec2 e = fieldTexel * 1.5;
  float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
  float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
  float prof = sqrt(clamp(w, 0.0, 1.0));
  vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + 0.6 * vec2(nz, nz), 1.0));
  vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
  float df = max(dot(N, Ld), 0.0);
  float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
  float fr = (1.0 - N.z) * (1.0 - N.z);
  vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
  float al = smoothstep(0.0, 0.15, w);
  return vec4(col * al, al);
}

// The 3D finish: the effect's premultiplied colour fx lit as a relief, with a rim tube along the
// outline and a drop shadow, premultiplied. relief, edge and shadow are strengths, 0 for none.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow) {
  vec4 F;
  vec2 gB, gL, gM;
  _reliefSlopes(uv, F, gB, gL, gM);
  vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

  vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
  float cm = max(c.r, max(c.g, c.b));
  vec3 hueC = cm > 0.001 ? c / cm : vec3(1.0);

  // The key light swings with the body's motion.
  vec2 bv = bodyVel(uv) * 1.6;
  vec3 V = vec3(0.0, 0.0, 1.0);
  vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
  vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
  vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));

  float dk = max(dot(N, Lk), 0.0);
  float df = max(dot(N, Lf), 0.0);
  float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
  float fres = pow(1.0 - max(N.z, 0.0), 2.5);
  vec3 Hk = normalize(Lk + V);
  float nh = max(dot(N, Hk), 0.0);
  float coat = pow(nh, 110.0);
  float broad = pow(nh, 14.0);
  // Darker in the creases near the outline.
  float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

  vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
           + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
           + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
  lit = 1.0 - exp(-1.7 * lit);
  float grey = dot(lit, vec3(0.299, 0.587, 0.114));
  // A factor above 1 pushes the colour away from grey.
  lit = mix(vec3(grey), lit, 1.18);

  vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

  // The rim takes its tint from the effect where it is solid, else from the input just inside the
  // outline.
  vec2 g = fieldGrad(uv, 2);
  vec2 inw = length(g) > 0.001 ? normalize(g) * 0.015 : vec2(0.0);
  vec4 s4 = srcPM(uv + inw);
  vec3 tint = fx.a > 0.25 ? c : (s4.a > 0.001 ? s4.rgb / s4.a : vec3(0.6));
  vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
  vec4 res = over(rim, r);

  // A soft drop shadow and a tight contact shadow, cast towards +x and -y.
  float sh = 0.55 * smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b)
           + 0.35 * smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b);
  return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// ---- Brand kit ----
// Text lines and logo boxes are placed in P space; q is the position inside a box, y up. Placement
// codes (brandLogoInfo.z rounded): 1 beside a text line, 2 top left, 3 top right, 4 bottom left,
// 5 bottom right, 6 and above centred; 0 and 1 draw no screen logo.

int _brandLineCount() { return clamp(brandLines, 0, 16); }
int _brandPlacement() { return int(brandLogoInfo.z + 0.5); }

// Width of text line k in line heights; 0 for a line that does not exist.
float brandW(int k) { return (k >= 0 && k < _brandLineCount()) ? brandRow[k].w : 0.0; }

// Coverage of text line k at q (x 0..brandW(k), y 0..1, both in line heights). The tests are written
// so that a non-finite q also falls outside. Level 0 is read explicitly: callers branch per pixel,
// and lower levels would blend neighbouring lines of the atlas.
float brandInk(int k, vec2 q) {
  if (!(k >= 0 && k < _brandLineCount())) return 0.0;
  vec4 row = brandRow[k];
  if (!(q.x >= 0.0 && q.x <= row.w && q.y >= 0.0 && q.y <= 1.0)) return 0.0;
  vec2 t = vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y));
  return textureLod(brandTex, _clampUV(t), 0.0).r;
}

// Line k with its bottom-left corner at org and line height h.
float brandText(int k, vec2 P, vec2 org, float h) { return brandInk(k, (P - org) / h); }
float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
// Right-aligned on org.
float brandR(int k, vec2 P, vec2 org, float h) {
  return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h);
}
// Centred on org.
float brandC(int k, vec2 P, vec2 org, float h) {
  return brandText(k, P, org - vec2(0.5 * brandW(k) * h, 0.0), h);
}
// Bold for b > 0: strokes thickened sideways by 0.075 b line heights.
float brandLB(int k, vec2 P, vec2 org, float h, float b) {
  if (b <= 0.0) return brandL(k, P, org, h);
  return max(brandL(k, P, org, h), brandL(k, P - vec2(0.075 * b * h, 0.0), org, h));
}
float brandRB(int k, vec2 P, vec2 org, float h, float b) {
  if (b <= 0.0) return brandR(k, P, org, h);
  return max(brandR(k, P, org, h), brandR(k, P + vec2(0.075 * b * h, 0.0), org, h));
}

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && _brandPlacement() == 1; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

// The logo, premultiplied and faded by its opacity, at q in its unit box. The level of detail is
// explicit because callers branch per pixel, where implicit derivatives are undefined on some
// drivers.
vec4 brandLogoPML(vec2 q, float lod) {
  if (!brandHasLogo()) return vec4(0.0);
  if (!(q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0)) return vec4(0.0);
  return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}
vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }

// Mip level for a logo box h tall in P units (brandLogoPos.w is the logo's own height in pixels).
float brandLogoLod(float h) {
  return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}

// The logo in a box of height h with its bottom-left corner at org.
vec4 brandLogoAt(vec2 P, vec2 org, float h) {
  return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}

// Width the logo takes left of a text line of height h when placed beside text; else 0.
float brandLogoGap(float h) {
  if (!brandWithText()) return 0.0;
  return 1.25 * h * brandLogoPos.z * brandLogoAsp() + 0.35 * h;
}

// The logo left of a text line whose bottom-left corner is textOrg, vertically centred on it.
vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h) {
  if (!brandWithText()) return vec4(0.0);
  float lh = 1.25 * h * brandLogoPos.z;
  vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5)
           + brandLogoPos.xy * 3.0 * h;
  return brandLogoAt(P, org, lh);
}

// The same logo right of a text line textW wide (in P units).
vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW) {
  if (!brandWithText()) return vec4(0.0);
  float lh = 1.25 * h * brandLogoPos.z;
  vec2 org = vec2(textOrg.x + textW + 0.35 * h, textOrg.y + (h - lh) * 0.5)
           + brandLogoPos.xy * 3.0 * h;
  return brandLogoAt(P, org, lh);
}

// The screen-anchored logo over the finished premultiplied colour c; c unchanged when no logo is
// loaded or it is placed beside text.
vec4 brandScreen(vec4 c, vec2 uv) {
  int place = _brandPlacement();
  if (!brandHasLogo() || place < 2) return c;
  float A = ASPECT();
  float h = 0.16 * brandLogoPos.z;
  float w = h * brandLogoAsp();
  // Too wide for the picture: shrink to 92 % of its width, keeping the logo's aspect.
  if (w > 0.92 * A) {
    h *= 0.92 * A / w;
    w = 0.92 * A;
  }
  float m = 0.045;
  vec2 org;
  if (place == 2) {
    org = vec2(m, 1.0 - m - h);
  } else if (place == 3) {
    org = vec2(A - m - w, 1.0 - m - h);
  } else if (place == 4) {
    org = vec2(m, m);
  } else if (place == 5) {
    org = vec2(A - m - w, m);
  } else {
    org = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
  }
  org += brandLogoPos.xy * vec2(A, 1.0);
  vec4 l = brandLogoAt(toP(uv), org, h);
  return l + c * (1.0 - l.a);
}
