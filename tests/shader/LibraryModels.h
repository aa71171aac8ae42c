// CPU models of the common library's hashes, simplex noise and fbm3, step for step as the GLSL writes them.
// Each is a template over the scalar type and over how products and sums are fused: a GPU compiler
// may turn a * b + c into one fused multiply-add and may sum a dot product in any order, and the
// hashes amplify that difference. The plain float instance is the reference; comparing it with the
// fused instances and the double instance (same float-rounded constants, wider arithmetic) tells
// whether an input is sensitive to such rounding choices. Constants are written as
// float literals on purpose: that is what a GLSL compiler makes of them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace qivtest::model {

// How a model rounds: kPlain evaluates every product and sum on its own; 0 to 5 fuse each
// multiply-add and sum a three-term dot product as a chain starting from the products in
// kDotOrders[F].
constexpr int kPlain = -1;
constexpr int kDotOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// a * b + c, fused or not.
template <typename T, int F>
T madd(T a, T b, T c) {
    if constexpr (F == kPlain) {
        return a * b + c;
    } else {
        return std::fma(a, b, c);
    }
}

// a0 * b0 + a1 * b1 + a2 * b2.
template <typename T, int F>
T dot3(T a0, T b0, T a1, T b1, T a2, T b2) {
    if constexpr (F == kPlain) {
        return a0 * b0 + a1 * b1 + a2 * b2;
    } else {
        const T a[3] = {a0, a1, a2};
        const T b[3] = {b0, b1, b2};
        constexpr const int* o = kDotOrders[F];
        return std::fma(a[o[2]], b[o[2]], std::fma(a[o[1]], b[o[1]], a[o[0]] * b[o[0]]));
    }
}

template <typename T>
T fract(T x) {
    return x - std::floor(x);
}

// The largest magnitude any hash has taken fract() of since the caller last reset it: one ulp of
// that argument is how far a hash moves when a GPU rounds its last step differently.
inline double largestHashArgument = 0.0;

template <typename T>
T hashFract(T x) {
    largestHashArgument = std::max(largestHashArgument, std::abs(static_cast<double>(x)));
    return fract(x);
}

template <typename T>
T hash11(T p) {
    p = fract(p * T(0.1031f));
    p *= p + T(33.33f);
    p *= p + p;
    return hashFract(p);
}

template <typename T, int F = kPlain>
T hash21(T px, T py) {
    T x = fract(px * T(0.1031f));
    T y = fract(py * T(0.1031f));
    T z = fract(px * T(0.1031f));
    const T d = dot3<T, F>(x, y + T(33.33f), y, z + T(33.33f), z, x + T(33.33f));
    x += d;
    y += d;
    z += d;
    return hashFract((x + y) * z);
}

template <typename T, int F = kPlain>
std::array<T, 2> hash22(T px, T py) {
    T x = fract(px * T(0.1031f));
    T y = fract(py * T(0.1030f));
    T z = fract(px * T(0.0973f));
    const T d = dot3<T, F>(x, y + T(33.33f), y, z + T(33.33f), z, x + T(33.33f));  // p3 . (p3.yzx + 33.33)
    x += d;
    y += d;
    z += d;
    return {hashFract((x + y) * z), hashFract((x + z) * y)};
}

template <typename T, int F = kPlain>
std::array<T, 3> hash32(T px, T py) {
    T x = fract(px * T(0.1031f));
    T y = fract(py * T(0.1030f));
    T z = fract(px * T(0.0973f));
    const T d = dot3<T, F>(x, y + T(33.33f), y, x + T(33.33f), z, z + T(33.33f));  // p3 . (p3.yxz + 33.33)
    x += d;
    y += d;
    z += d;
    return {hashFract((x + y) * z), hashFract((x + z) * y), hashFract((y + z) * x)};
}

template <typename T>
T mod289(T x) {
    return x - std::floor(x * T(1.0f / 289.0f)) * T(289);
}

template <typename T>
T perm(T x) {
    return mod289((x * T(34) + T(1)) * x);
}

template <typename T, int F>
T dot3(const std::array<T, 3>& a, const std::array<T, 3>& b) {
    return dot3<T, F>(a[0], b[0], a[1], b[1], a[2], b[2]);
}

template <typename T, int F = kPlain>
T snoise(T vx, T vy, T vz) {
    using V3 = std::array<T, 3>;
    using V4 = std::array<T, 4>;
    const T Cx = T(1.0f / 6.0f), Cy = T(1.0f / 3.0f);
    const V3 v = {vx, vy, vz};

    const T s = dot3<T, F>(v[0], Cy, v[1], Cy, v[2], Cy);
    V3 i;
    for (std::size_t k = 0; k < 3; ++k) i[k] = std::floor(v[k] + s);
    const T t = dot3<T, F>(i[0], Cx, i[1], Cx, i[2], Cx);
    V3 x0;
    for (std::size_t k = 0; k < 3; ++k) x0[k] = v[k] - i[k] + t;

    // g = step(x0.yzx, x0.xyz): 1 where x0.xyz >= x0.yzx.
    const V3 g = {x0[0] >= x0[1] ? T(1) : T(0), x0[1] >= x0[2] ? T(1) : T(0), x0[2] >= x0[0] ? T(1) : T(0)};
    const V3 l = {T(1) - g[0], T(1) - g[1], T(1) - g[2]};
    const V3 lzxy = {l[2], l[0], l[1]};
    V3 i1, i2;
    for (std::size_t k = 0; k < 3; ++k) {
        i1[k] = std::min(g[k], lzxy[k]);
        i2[k] = std::max(g[k], lzxy[k]);
    }
    V3 x1, x2, x3;
    for (std::size_t k = 0; k < 3; ++k) {
        x1[k] = x0[k] - i1[k] + Cx;
        x2[k] = x0[k] - i2[k] + Cy;
        x3[k] = x0[k] - T(0.5f);
    }

    for (std::size_t k = 0; k < 3; ++k) i[k] = mod289(i[k]);
    V4 p;
    const V4 offZ = {T(0), i1[2], i2[2], T(1)};
    const V4 offY = {T(0), i1[1], i2[1], T(1)};
    const V4 offX = {T(0), i1[0], i2[0], T(1)};
    for (std::size_t k = 0; k < 4; ++k) p[k] = perm(perm(perm(i[2] + offZ[k]) + i[1] + offY[k]) + i[0] + offX[k]);

    const T n_ = T(0.142857142857f);
    const T nsx = n_ * T(2) - T(0), nsy = n_ * T(0.5f) - T(1), nsz = n_ * T(1) - T(0);
    V4 x, y, h;
    for (std::size_t k = 0; k < 4; ++k) {
        const T j = p[k] - T(49) * std::floor(p[k] * nsz * nsz);
        const T xf = std::floor(j * nsz);
        const T yf = std::floor(j - T(7) * xf);
        x[k] = xf * nsx + nsy;
        y[k] = yf * nsx + nsy;
        h[k] = T(1) - std::abs(x[k]) - std::abs(y[k]);
    }
    const V4 b0 = {x[0], x[1], y[0], y[1]};
    const V4 b1 = {x[2], x[3], y[2], y[3]};
    V4 s0, s1, sh;
    for (std::size_t k = 0; k < 4; ++k) {
        s0[k] = std::floor(b0[k]) * T(2) + T(1);
        s1[k] = std::floor(b1[k]) * T(2) + T(1);
        sh[k] = h[k] <= T(0) ? T(-1) : T(0);  // -step(h, 0)
    }
    // a0 = b0.xzyw + s0.xzyw * sh.xxyy; a1 = b1.xzyw + s1.xzyw * sh.zzww.
    const V4 a0 = {b0[0] + s0[0] * sh[0], b0[2] + s0[2] * sh[0], b0[1] + s0[1] * sh[1], b0[3] + s0[3] * sh[1]};
    const V4 a1 = {b1[0] + s1[0] * sh[2], b1[2] + s1[2] * sh[2], b1[1] + s1[1] * sh[3], b1[3] + s1[3] * sh[3]};

    std::array<V3, 4> grads = {V3{a0[0], a0[1], h[0]}, V3{a0[2], a0[3], h[1]}, V3{a1[0], a1[1], h[2]},
                               V3{a1[2], a1[3], h[3]}};
    const std::array<V3, 4> offsets = {x0, x1, x2, x3};
    T sum = 0;
    V4 m, proj;
    for (std::size_t k = 0; k < 4; ++k) {
        const T nrm = T(1.79284291400159f) - T(0.85373472095314f) * dot3<T, F>(grads[k], grads[k]);
        for (T& c : grads[k]) c *= nrm;
        T mk = std::max(T(0.6f) - dot3<T, F>(offsets[k], offsets[k]), T(0));
        mk = mk * mk;
        m[k] = mk * mk;
        proj[k] = dot3<T, F>(grads[k], offsets[k]);
    }
    sum = m[0] * proj[0] + m[1] * proj[1] + m[2] * proj[2] + m[3] * proj[3];
    return T(42) * sum;
}

template <typename T, int F = kPlain>
T fbm3(T px, T py, T pz) {
    T s = 0, a = T(0.5f);
    for (int k = 0; k < 4; ++k) {
        s = madd<T, F>(a, snoise<T, F>(px, py, pz), s);
        px = madd<T, F>(px, T(2.02f), T(5.1f));
        py = madd<T, F>(py, T(2.02f), T(1.7f));
        pz = madd<T, F>(pz, T(2.02f), T(9.3f));
        a *= T(0.5f);
    }
    return T(0.5f) + T(0.5f) * s / T(0.9375f);
}

}  // namespace qivtest::model
