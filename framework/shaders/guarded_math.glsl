// Guarded math wrappers.
// Inputs: the arguments of the built-in each wrapper stands for. Outputs: the built-in's result
// wherever that is defined, and a fixed finite value where the built-in is undefined (negative roots,
// logarithms and powers of non-positive numbers, atan of (0, 0), a zero vector normalised, equal
// smoothstep edges). Plain numbers: no coordinate space or colour convention applies.
// The shader assembly substitutes these names for the built-ins in effect bodies, the common library
// and the generic main. This text is placed verbatim and never rewritten, which is why it can call
// the built-ins by their own names.

// A base at or below zero (where the built-in is undefined) gives 0, or 1 for a zero exponent, so
// fxPow(-2.0, 2.0) is 0, not 4, and no exponent can turn a zero base into infinity. Positive bases
// follow the built-in, capped at the largest finite float.
float fxPow(float x, float y) { return x > 0.0 ? min(pow(x, y), 3.0e38) : (y == 0.0 ? 1.0 : 0.0); }
vec2 fxPow(vec2 x, vec2 y) {
  return mix(vec2(equal(y, vec2(0.0))), min(pow(max(x, vec2(1e-30)), y), vec2(3.0e38)), greaterThan(x, vec2(0.0)));
}
vec3 fxPow(vec3 x, vec3 y) {
  return mix(vec3(equal(y, vec3(0.0))), min(pow(max(x, vec3(1e-30)), y), vec3(3.0e38)), greaterThan(x, vec3(0.0)));
}
vec4 fxPow(vec4 x, vec4 y) {
  return mix(vec4(equal(y, vec4(0.0))), min(pow(max(x, vec4(1e-30)), y), vec4(3.0e38)), greaterThan(x, vec4(0.0)));
}

float fxSqrt(float x) { return sqrt(max(x, 0.0)); }
vec2 fxSqrt(vec2 x) { return sqrt(max(x, vec2(0.0))); }
vec3 fxSqrt(vec3 x) { return sqrt(max(x, vec3(0.0))); }
vec4 fxSqrt(vec4 x) { return sqrt(max(x, vec4(0.0))); }

// Logarithms of a non-positive number are those of 1e-30.
float fxLog(float x) { return log(max(x, 1e-30)); }
vec2 fxLog(vec2 x) { return log(max(x, vec2(1e-30))); }
vec3 fxLog(vec3 x) { return log(max(x, vec3(1e-30))); }
vec4 fxLog(vec4 x) { return log(max(x, vec4(1e-30))); }
float fxLog2(float x) { return log2(max(x, 1e-30)); }
vec2 fxLog2(vec2 x) { return log2(max(x, vec2(1e-30))); }
vec3 fxLog2(vec3 x) { return log2(max(x, vec3(1e-30))); }
vec4 fxLog2(vec4 x) { return log2(max(x, vec4(1e-30))); }

// atan(0, 0) is undefined; the origin gets angle 0.
float fxAtan(float y, float x) {
  return (abs(x) < 1e-20 && abs(y) < 1e-20) ? 0.0 : atan(y, x);
}
vec2 fxAtan(vec2 y, vec2 x) { return vec2(fxAtan(y.x, x.x), fxAtan(y.y, x.y)); }
vec3 fxAtan(vec3 y, vec3 x) { return vec3(fxAtan(y.x, x.x), fxAtan(y.y, x.y), fxAtan(y.z, x.z)); }
vec4 fxAtan(vec4 y, vec4 x) {
  return vec4(fxAtan(y.x, x.x), fxAtan(y.y, x.y), fxAtan(y.z, x.z), fxAtan(y.w, x.w));
}
float fxAtan(float yx) { return atan(yx); }
vec2 fxAtan(vec2 yx) { return atan(yx); }
vec3 fxAtan(vec3 yx) { return atan(yx); }
vec4 fxAtan(vec4 yx) { return atan(yx); }

// A zero vec3 becomes (0, 0, 1): treated as a normal, it faces the viewer. Other sizes give zero
// (a float gives its sign, 0 for 0).
float fxNormalize(float v) { return sign(v); }
vec2 fxNormalize(vec2 v) {
  float l = length(v);
  return l > 1e-20 ? v / l : vec2(0.0);
}
vec3 fxNormalize(vec3 v) {
  float l = length(v);
  return l > 1e-20 ? v / l : vec3(0.0, 0.0, 1.0);
}
vec4 fxNormalize(vec4 v) {
  float l = length(v);
  return l > 1e-20 ? v / l : vec4(0.0);
}

// Equal edges give a hard step at a; reversed edges (a > b) give a falling curve, which the
// built-in leaves undefined.
float fxSmoothstep(float a, float b, float x) {
  float d = b - a;
  float t = abs(d) < 1e-20 ? step(a, x) : clamp((x - a) / d, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
vec2 fxSmoothstep(float a, float b, vec2 x) {
  return vec2(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y));
}
vec3 fxSmoothstep(float a, float b, vec3 x) {
  return vec3(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y), fxSmoothstep(a, b, x.z));
}
vec4 fxSmoothstep(float a, float b, vec4 x) {
  return vec4(fxSmoothstep(a, b, x.x), fxSmoothstep(a, b, x.y),
              fxSmoothstep(a, b, x.z), fxSmoothstep(a, b, x.w));
}
vec2 fxSmoothstep(vec2 a, vec2 b, vec2 x) {
  return vec2(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y));
}
vec3 fxSmoothstep(vec3 a, vec3 b, vec3 x) {
  return vec3(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y),
              fxSmoothstep(a.z, b.z, x.z));
}
vec4 fxSmoothstep(vec4 a, vec4 b, vec4 x) {
  return vec4(fxSmoothstep(a.x, b.x, x.x), fxSmoothstep(a.y, b.y, x.y),
              fxSmoothstep(a.z, b.z, x.z), fxSmoothstep(a.w, b.w, x.w));
}
