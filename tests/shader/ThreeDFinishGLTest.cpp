// The common library's 3D helpers (vol3D, vol3DPM, rimTube3, make3DPM) on the GPU against a CPU
// model written from their definitions, on a small synthetic body: a round blob in the mask field
// with ramps of different widths in its channels and a luma pattern inside, a four-colour input
// picture and an optional body velocity. Every texture is read with nearest filtering and every
// probe point sits away from texel edges, so the model knows exactly which texel each tap reads;
// what remains is float32 rounding. A reversed shadow, a changed exponent, swapped colours or a
// lost term moves the result by far more than that at many points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::FloatTexture;
using qivtest::LinkedProgram;
using qivtest::ProbeCase;
using qivtest::TextureBinding;
using qivtest::Vec4;
using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

constexpr int kField = 64;                   // mask field texels a side
constexpr int kInput = 16;                   // input picture texels a side
constexpr float kResX = 64.f, kResY = 32.f;  // resolution: aspect 2
constexpr float kTime = 3.f;

constexpr GLuint kInputUnit = 0, kFieldUnit = 1, kPhysUnit = 5;

// ---- Vector helpers ----

V3 add(V3 a, const V3& b) {
    for (std::size_t i = 0; i < 3; ++i) a[i] += b[i];
    return a;
}
V3 scale(V3 a, double s) {
    for (double& v : a) v *= s;
    return a;
}
V3 mixV(const V3& a, const V3& b, double t) { return add(scale(a, 1 - t), scale(b, t)); }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 normalizeV(const V3& v) {
    const double l = std::sqrt(dot(v, v));
    return l > 1e-20 ? scale(v, 1 / l) : V3{0, 0, 1};
}
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double smoothstepM(double a, double b, double x) {
    const double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
double powM(double x, double y) { return std::pow(std::max(x, 1e-30), y); }
V4 overM(const V4& top, const V4& under) {
    V4 r;
    for (std::size_t i = 0; i < 4; ++i) r[i] = top[i] + under[i] * (1 - top[3]);
    return r;
}

// ---- The synthetic scene ----

// Mask field channels at texel (i, j): a blob around (0.5, 0.45) with the mask edge at distance
// 0.28, a small blur ramp 0.3 wide and a wide blur ramp 0.6 wide, and a luma pattern.
std::array<float, 4> fieldTexel(int i, int j) {
    const double u = (i + 0.5) / kField, v = (j + 0.5) / kField;
    const double d = std::hypot(u - 0.5, v - 0.45);
    return {static_cast<float>(clamp01((0.28 - d) / 0.04 + 0.5)), static_cast<float>(clamp01((0.28 - d) / 0.3 + 0.5)),
            static_cast<float>(clamp01((0.32 - d) / 0.6 + 0.5)),
            static_cast<float>(0.5 + 0.3 * std::sin(12 * u) * std::cos(9 * v))};
}

// Input picture texel (i, j), premultiplied: four quadrants of different colour and coverage, one
// of them fully transparent.
std::array<float, 4> inputTexel(int i, int j) {
    const bool right = i >= kInput / 2, top = j >= kInput / 2;
    if (!right && !top) return {0.9f, 0.45f, 0.1f, 1.f};
    if (right && !top) return {0.05f, 0.1f, 0.3f, 0.5f};
    if (!right && top) return {0.f, 0.f, 0.f, 0.f};
    return {0.2f, 0.6f, 0.2f, 0.8f};
}

std::vector<float> texels(int size, const std::function<std::array<float, 4>(int, int)>& at) {
    std::vector<float> data;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const auto t = at(i, j);
            data.insert(data.end(), t.begin(), t.end());
        }
    return data;
}

// Nearest reads with the accessors' clamp to the unit square. A coordinate within 1e-3 texel of a
// texel edge marks the point ambiguous: float32 and double may pick different texels there.
struct Sampler {
    bool* ambiguous;
    int index(double x, int size) const {
        x = clamp01(x) * size;
        const double frac = x - std::floor(x);
        if (x > 0 && x < size && (frac < 1e-3 || frac > 1 - 1e-3)) *ambiguous = true;
        return std::clamp(static_cast<int>(std::floor(x)), 0, size - 1);
    }
    V4 field(double u, double v) const {
        const auto t = fieldTexel(index(u, kField), index(v, kField));
        return {t[0], t[1], t[2], t[3]};
    }
    // srcPM: reads stay half a texel inside the picture (maxUV = 1 here).
    V4 src(double u, double v) const {
        const double limit = 1.0 - 0.5 / kInput;
        const auto t =
            inputTexel(index(std::min(clamp01(u), limit), kInput), index(std::min(clamp01(v), limit), kInput));
        return {t[0], t[1], t[2], t[3]};
    }
};

struct Slopes {
    V4 F;
    V3 gB, gL, gM;  // z unused
};

Slopes reliefSlopes(const Sampler& s, double u, double v) {
    const double e = 2.0 / kField;
    Slopes r;
    r.F = s.field(u, v);
    const V4 x1 = s.field(u + e, v), x0 = s.field(u - e, v), y1 = s.field(u, v + e), y0 = s.field(u, v - e);
    auto body = [](const V4& f) { return 0.65 * f[2] + 0.35 * f[1]; };
    r.gB = {body(x1) - body(x0), body(y1) - body(y0), 0};
    const double inside = r.F[0] >= 0.2 ? 1.0 : 0.0;
    r.gL = {(x1[3] - x0[3]) * inside, (y1[3] - y0[3]) * inside, 0};
    r.gM = {x1[0] - x0[0], y1[0] - y0[0], 0};
    return r;
}

V3 vol3DModel(const Sampler& s, const V3& col, double u, double v, double amt) {
    if (amt <= 0.001) return col;
    const Slopes g = reliefSlopes(s, u, v);
    const V3 N =
        normalizeV({-(7 * g.gB[0] + 1.2 * g.gM[0] + 1.8 * g.gL[0]), -(7 * g.gB[1] + 1.2 * g.gM[1] + 1.8 * g.gL[1]), 1});
    const V3 Ld = normalizeV({-0.45, 0.55, 0.7});
    const V3 H = normalizeV(add(Ld, {0, 0, 1}));
    const double flatD = 0.3 + Ld[2], flatS = powM(H[2], 40);
    const double dif = (0.3 + clamp01(dot(N, Ld))) / flatD;
    const double rim = powM(1 - clamp01(N[2]), 1.6);
    const double spc = std::max(powM(clamp01(dot(N, H)), 40) - flatS, 0.0);
    const double Fb = g.F[2];
    const double ao = Fb > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstepM(0, 0.6, Fb);
    V3 lit;
    for (std::size_t i = 0; i < 3; ++i) lit[i] = col[i] * dif * ao + (0.6 * col[i] + 0.4) * rim * 0.7 + spc * 0.55;
    return mixV(col, lit, amt * smoothstepM(0.02, 0.25, g.F[0] + 0.5 * g.F[1]));
}

struct Tube {
    double width;
    V3 c0, c1, hi;
    double gloss, inset, lumpy;
};

// nz is the noise term (fbm2 - 0.5) x lumpy x 1.2, given by the caller.
V4 rimTube3Model(const Sampler& s, double u, double v, const Tube& t, double nz) {
    if (t.width <= 0.001) return {0, 0, 0, 0};
    const double hw = 0.05 + 0.14 * t.width, cb = 0.5 + 0.2 * t.inset;
    const double b = s.field(u, v)[2];
    const double w = 1 - std::abs(b - cb) / hw + nz;
    if (w <= 0) return {0, 0, 0, 0};
    const double e = 1.5 / kField;
    const double wx = std::abs(s.field(u + e, v)[2] - cb) - std::abs(s.field(u - e, v)[2] - cb);
    const double wy = std::abs(s.field(u, v + e)[2] - cb) - std::abs(s.field(u, v - e)[2] - cb);
    const double prof = std::sqrt(clamp01(w));
    const double k = 5 / std::max(prof, 0.2) / hw;
    const V3 N = normalizeV({wx * k + 0.6 * nz, wy * k + 0.6 * nz, 1});
    const V3 Ld = normalizeV({-0.4, 0.6, 0.7});
    const double df = std::max(dot(N, Ld), 0.0);
    // reflect(-Ld, N).z = -Ld.z + 2 dot(N, Ld) N.z
    const double sp = powM(std::max(-Ld[2] + 2 * dot(N, Ld) * N[2], 0.0), 20 + 60 * t.gloss);
    const double fr = (1 - N[2]) * (1 - N[2]);
    const V3 col = add(add(scale(mixV(t.c0, t.c1, df), 0.45 + 0.7 * df), scale(t.hi, sp * (0.4 + t.gloss))),
                       scale(t.c1, fr * 0.35));
    const double al = smoothstepM(0, 0.15, w);
    return {col[0] * al, col[1] * al, col[2] * al, al};
}

struct Finish {
    double relief, edge, shadow;
    double bvx, bvy;  // body velocity in the physics field, uv per second
};

V4 make3DPMModel(const Sampler& s, const V4& fx, double u, double v, const Finish& f, double nz) {
    const Slopes g = reliefSlopes(s, u, v);
    const V3 N =
        normalizeV({-(7.5 * g.gB[0] + 2.2 * g.gL[0]) * f.relief, -(7.5 * g.gB[1] + 2.2 * g.gL[1]) * f.relief, 1});
    const V3 c = fx[3] > 1e-4 ? V3{fx[0] / fx[3], fx[1] / fx[3], fx[2] / fx[3]} : V3{0, 0, 0};
    const double cm = std::max({c[0], c[1], c[2]});
    const V3 hueC = cm > 0.001 ? scale(c, 1 / cm) : V3{1, 1, 1};
    const double bvx = f.bvx * 1.6, bvy = f.bvy * 1.6;
    const V3 V = {0, 0, 1};
    const V3 Lk = normalizeV({-0.45 - 0.5 * bvx, 0.62 - 0.5 * bvy, 0.62});
    const V3 Lr = normalizeV({0.75, 0.25, -0.35});
    const V3 Lf = normalizeV({0.5, -0.3, 0.8});
    const double dk = std::max(dot(N, Lk), 0.0), df = std::max(dot(N, Lf), 0.0);
    const double wrapR = clamp01((dot(N, Lr) + 0.55) / 1.55);
    const double fres = powM(1 - std::max(N[2], 0.0), 2.5);
    const V3 Hk = normalizeV(add(Lk, V));
    const double nh = std::max(dot(N, Hk), 0.0);
    const double coat = powM(nh, 110), broad = powM(nh, 14);
    const double ao = 0.55 + 0.45 * smoothstepM(0.45, 0.92, g.F[2]);
    V3 lit;
    const V3 key = {1.0, 0.96, 0.9}, fill = {0.75, 0.85, 1.0}, spec = {1.0, 0.97, 0.92}, sky = {0.65, 0.8, 1.0};
    const V3 rimColour = mixV(sky, hueC, 0.65);
    for (std::size_t i = 0; i < 3; ++i)
        lit[i] = c[i] * (key[i] * dk + fill[i] * df * 0.28 + 0.4) * ao + spec[i] * (0.95 * coat + 0.18 * broad) +
                 rimColour[i] * fres * wrapR * 0.9;
    for (double& x : lit) x = 1 - std::exp(-1.7 * x);
    const double grey = dot(lit, {0.299, 0.587, 0.114});
    for (double& x : lit) x = grey + (x - grey) * 1.18;
    const V3 rc = scale(mixV(c, lit, clamp01(1.1 * f.relief)), fx[3]);
    const V4 r = {rc[0], rc[1], rc[2], fx[3]};

    const double e = 1.5 / kField;
    const V4 gx1 = s.field(u + e, v), gx0 = s.field(u - e, v), gy1 = s.field(u, v + e), gy0 = s.field(u, v - e);
    const double gx = (gx1[2] - gx0[2]) / (2 * e), gy = (gy1[2] - gy0[2]) / (2 * e);
    const double gl = std::hypot(gx, gy);
    const double iu = gl > 0.001 ? gx / gl * 0.015 : 0.0, iv = gl > 0.001 ? gy / gl * 0.015 : 0.0;
    const V4 s4 = s.src(u + iu, v + iv);
    const V3 tint =
        fx[3] > 0.25 ? c : (s4[3] > 0.001 ? V3{s4[0] / s4[3], s4[1] / s4[3], s4[2] / s4[3]} : V3{0.6, 0.6, 0.6});
    const Tube tube{f.edge, scale(tint, 0.3), add(scale(tint, 1.15), {0.05, 0.05, 0.05}), {1, 1, 1}, 0.9, 0.35, 0.55};
    const V4 res = overM(rimTube3Model(s, u, v, tube, nz), r);

    // Offsets as the GPU has them: float constants added to a float coordinate.
    const double sh = 0.55 * smoothstepM(0.05, 0.55, s.field(u + double(-0.02f), v + double(0.032f))[2]) +
                      0.35 * smoothstepM(0.3, 0.6, s.field(u + double(-0.004f), v + double(0.006f))[2]);
    return overM(res, {0, 0, 0, std::clamp(sh * f.shadow, 0.0, 0.9) * (1 - res[3])});
}

// ---- The probe ----

enum Mode { kVol3D = 0, kVol3DPM = 1, kRimTube = 2, kMake3D = 3, kNoise = 4 };

const char* kProbe =
    "uniform float amt;\n"
    "uniform float tubeWidth, tubeGloss, tubeInset, tubeLumpy;\n"
    "uniform vec3 tubeC0, tubeC1, tubeHi;\n"
    "uniform float relief, edge, shadow;\n"
    "vec4 probe(vec4 a, vec4 b) {\n"
    "  int k = int(a.z);\n"
    "  if (k == 0) return vec4(vol3D(b.rgb, a.xy, amt), 0.0);\n"
    "  if (k == 1) return vol3DPM(b, a.xy, amt);\n"
    "  if (k == 2) return rimTube3(a.xy, tubeWidth, tubeC0, tubeC1, tubeHi, tubeGloss, tubeInset, tubeLumpy);\n"
    "  if (k == 3) return make3DPM(b, a.xy, relief, edge, shadow);\n"
    // The noise term of rimTube3 at the same point, as the GPU computes it.
    "  vec2 pp = a.xy * vec2(resolution.x / resolution.y, 1.0);\n"
    "  return vec4(fbm2(7.0 * pp + vec2(0.0, 0.1 * time)), 0.0, 0.0, 0.0);\n"
    "}\n";

class ThreeDFinishGLTest : public qivtest::GlTest {
protected:
    void SetUp() override {
        qivtest::GlTest::SetUp();
        mProgram = std::make_unique<LinkedProgram>(qivtest::effectVertexSource(),
                                                   qivtest::libraryProbeSource(kProbe, qivtest::libraryParameters()));
        ASSERT_TRUE(mProgram->ok()) << mProgram->log();
        mField = std::make_unique<FloatTexture>(kField, kField, texels(kField, fieldTexel));
        mInput = std::make_unique<FloatTexture>(kInput, kInput, texels(kInput, inputTexel));
    }
    void TearDown() override {
        mProgram.reset();
        mField.reset();
        mInput.reset();
        mPhys.reset();
        qivtest::GlTest::TearDown();
    }

    // Probe points: every other field texel, a quarter texel off its centre, so every tap of the
    // helpers (at 1.5 and 2 texels, and the shadow offsets) stays clear of texel edges.
    static std::vector<std::array<double, 2>> points() {
        std::vector<std::array<double, 2>> p;
        for (int j = 0; j < kField; j += 2)
            for (int i = 0; i < kField; i += 2) p.push_back({(i + 0.75) / kField, (j + 0.75) / kField});
        return p;
    }

    std::vector<Vec4> run(Mode mode, const std::vector<Vec4>& colours, const std::function<void(GLuint)>& uniforms,
                          float bvx = 0.f, float bvy = 0.f) {
        mPhys = std::make_unique<FloatTexture>(1, 1, std::vector<float>{bvx, bvy, 0.f, 0.f});
        std::vector<ProbeCase> cases;
        const auto p = points();
        for (std::size_t k = 0; k < p.size(); ++k)
            cases.push_back({{static_cast<float>(p[k][0]), static_cast<float>(p[k][1]), static_cast<float>(mode), 0},
                             colours.empty() ? Vec4{} : colours[k % colours.size()]});
        std::string error;
        std::vector<Vec4> got = qivtest::runProbe(
            *mProgram, cases,
            [&](GLuint program) {
                qivtest::setUniform1i(program, "inputTexture", kInputUnit);
                qivtest::setUniform1i(program, "maskField", kFieldUnit);
                qivtest::setUniform1i(program, "physField", kPhysUnit);
                qivtest::setUniform2f(program, "fieldTexel", 1.f / kField, 1.f / kField);
                qivtest::setUniform2f(program, "resolution", kResX, kResY);
                qivtest::setUniform1f(program, "time", kTime);
                if (uniforms) uniforms(program);
            },
            {{kInputUnit, mInput->id()}, {kFieldUnit, mField->id()}, {kPhysUnit, mPhys->id()}}, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return got;
    }

    // fbm2 at every probe point, from the GPU (it is checked against its own definition elsewhere).
    std::vector<double> noise() {
        const std::vector<Vec4> got = run(kNoise, {}, {});
        std::vector<double> n;
        for (const Vec4& v : got) n.push_back(v[0]);
        return n;
    }

    std::unique_ptr<LinkedProgram> mProgram;
    std::unique_ptr<FloatTexture> mField, mInput, mPhys;
};

void setVec3(GLuint program, const char* name, const V3& v) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform3f(location, float(v[0]), float(v[1]), float(v[2]));
}

// Colours the probes lay the finish over: straight colour times coverage, from transparent to
// opaque, with distinct channels so a swapped channel or light colour shows.
std::vector<Vec4> effectColours() {
    const V3 straight[3] = {{0.8, 0.4, 0.1}, {0.1, 0.7, 0.9}, {0.95, 0.2, 0.6}};
    const double coverage[5] = {0.0, 0.15, 0.3, 0.7, 1.0};
    std::vector<Vec4> out;
    for (int k = 0; k < 15; ++k) {
        const V3& c = straight[k % 3];
        const double a = coverage[k % 5];
        out.push_back({float(c[0] * a), float(c[1] * a), float(c[2] * a), float(a)});
    }
    return out;
}

V4 widen(const Vec4& v) { return {v[0], v[1], v[2], v[3]}; }

// Compares got with want on `components` channels at every unambiguous point; reports the first few
// misses and how many points were compared and were not trivial (differing from `trivial`).
struct Comparison {
    int compared = 0, nonTrivial = 0, wrong = 0;
    double largest = 0;
};

void compare(Comparison& c, const std::string& name, const Vec4& got, const V4& want, std::size_t components,
             double tolerance) {
    ++c.compared;
    double worst = 0;
    for (std::size_t i = 0; i < components; ++i) worst = std::max(worst, std::abs(double(got[i]) - want[i]));
    if (!(worst <= tolerance)) {
        if (c.wrong++ < 5)
            ADD_FAILURE() << name << ": got " << qivtest::describe(got) << ", expected (" << want[0] << ", " << want[1]
                          << ", " << want[2] << ", " << want[3] << ")";
    } else {
        c.largest = std::max(c.largest, worst);
    }
}

std::string where(double u, double v) { return "uv (" + std::to_string(u) + ", " + std::to_string(v) + ")"; }

// float32 against double through normalisations, powers up to 110 and an exponential: relative
// errors of a few 1e-7 grow with the exponent. Measured on llvmpipe: at most 3.5e-6.
constexpr double kTolerance = 2e-5;

TEST_F(ThreeDFinishGLTest, Vol3DLightsTheBlobAsItsModelAndKeepsFlatAreas) {
    const std::vector<Vec4> colours = effectColours();
    for (const float amount : {0.f, 0.0005f, 0.4f, 1.f}) {
        for (const Mode mode : {kVol3D, kVol3DPM}) {
            const std::vector<Vec4> got =
                run(mode, colours, [&](GLuint program) { qivtest::setUniform1f(program, "amt", amount); });
            const auto p = points();
            ASSERT_EQ(got.size(), p.size());
            Comparison c;
            int changed = 0;
            for (std::size_t k = 0; k < p.size(); ++k) {
                bool ambiguous = false;
                const Sampler s{&ambiguous};
                const Vec4& in = colours[k % colours.size()];
                V4 want;
                if (mode == kVol3D) {
                    const V3 r = vol3DModel(s, {in[0], in[1], in[2]}, p[k][0], p[k][1], amount);
                    want = {r[0], r[1], r[2], 0};
                } else {
                    const V3 straight = in[3] > 1e-4f
                                            ? V3{in[0] / double(in[3]), in[1] / double(in[3]), in[2] / double(in[3])}
                                            : V3{0, 0, 0};
                    const V3 r = scale(vol3DModel(s, straight, p[k][0], p[k][1], amount), in[3]);
                    want = {r[0], r[1], r[2], in[3]};
                }
                if (ambiguous) continue;
                bool differs = false;
                for (std::size_t i = 0; i < 3; ++i) differs = differs || std::abs(want[i] - in[i]) > 0.01;
                changed += differs;
                compare(c,
                        std::string(mode == kVol3D ? "vol3D" : "vol3DPM") + " amt " + std::to_string(amount) + " at " +
                            where(p[k][0], p[k][1]),
                        got[k], want, 4, kTolerance);
            }
            EXPECT_EQ(c.wrong, 0) << c.wrong << " of " << c.compared << " points differ";
            EXPECT_GT(c.compared, 900);
            if (amount > 0.001f) {
                EXPECT_GT(changed, 100) << "the relief must change a good part of the picture";
            } else {
                EXPECT_EQ(changed, 0);
            }
        }
    }
}

TEST_F(ThreeDFinishGLTest, RimTube3FollowsItsIsoLineWithItsOwnColours) {
    struct Case {
        const char* name;
        Tube tube;
    };
    const Case table[] = {
        {"smooth tube", {0.6, {0.9, 0.2, 0.1}, {0.1, 0.3, 0.8}, {1, 1, 0.5}, 0.5, 0.35, 0.0}},
        {"wide glossy tube further in", {1.0, {0.2, 0.8, 0.3}, {0.7, 0.1, 0.6}, {0.6, 0.9, 1}, 0.9, 1.0, 0.0}},
        {"lumpy tube", {0.6, {0.9, 0.2, 0.1}, {0.1, 0.3, 0.8}, {1, 1, 0.5}, 0.5, 0.35, 0.55}},
        {"width at the threshold: none", {0.001, {0.9, 0.2, 0.1}, {0.1, 0.3, 0.8}, {1, 1, 1}, 0.5, 0.35, 0.0}},
    };
    const std::vector<double> fbm = noise();
    const auto p = points();
    ASSERT_EQ(fbm.size(), p.size());
    for (const Case& t : table) {
        const std::vector<Vec4> got = run(kRimTube, {}, [&](GLuint program) {
            qivtest::setUniform1f(program, "tubeWidth", float(t.tube.width));
            qivtest::setUniform1f(program, "tubeGloss", float(t.tube.gloss));
            qivtest::setUniform1f(program, "tubeInset", float(t.tube.inset));
            qivtest::setUniform1f(program, "tubeLumpy", float(t.tube.lumpy));
            setVec3(program, "tubeC0", t.tube.c0);
            setVec3(program, "tubeC1", t.tube.c1);
            setVec3(program, "tubeHi", t.tube.hi);
        });
        ASSERT_EQ(got.size(), p.size());
        Comparison c;
        int lit = 0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            bool ambiguous = false;
            const Sampler s{&ambiguous};
            const double nz = (fbm[k] - 0.5) * t.tube.lumpy * 1.2;
            const V4 want = rimTube3Model(s, p[k][0], p[k][1], t.tube, nz);
            if (ambiguous) continue;
            // Where the noise decides, a noise value a few 1e-6 off must not matter.
            bool sensitive = false;
            for (const double d : {-1e-5, 1e-5}) {
                const V4 moved = rimTube3Model(s, p[k][0], p[k][1], t.tube, nz + d * t.tube.lumpy);
                for (std::size_t i = 0; i < 4; ++i)
                    sensitive = sensitive || std::abs(moved[i] - want[i]) > kTolerance / 4;
            }
            if (sensitive) continue;
            lit += want[3] > 0.5;
            compare(c, std::string(t.name) + " at " + where(p[k][0], p[k][1]), got[k], want, 4, kTolerance);
        }
        EXPECT_EQ(c.wrong, 0) << t.name << ": " << c.wrong << " of " << c.compared << " points differ";
        EXPECT_GT(c.compared, 900) << t.name;
        if (t.tube.width > 0.001) {
            EXPECT_GT(lit, 20) << t.name << ": the tube must cover part of the picture";
        } else {
            EXPECT_EQ(lit, 0) << t.name;
        }
    }
}

TEST_F(ThreeDFinishGLTest, Make3DPMMatchesItsModelWithRimAndShadow) {
    struct Case {
        const char* name;
        Finish finish;
    };
    // Studio_3D 1 and 0.4 as the generic main calls it, a still and a moving body, and the shadow
    // alone (no relief, no rim) so that its direction is checked on its own.
    const Case table[] = {
        {"Studio_3D 1, still", {0.9, 0.6, 0.7, 0, 0}},
        {"Studio_3D 0.4, moving body", {0.36, 0.24, 0.28, 0.15, -0.1}},
        {"Studio_3D 1, fast body", {0.9, 0.6, 0.7, -0.4, 0.3}},
        {"shadow only", {0, 0, 0.7, 0, 0}},
        {"relief only", {0.9, 0, 0, 0, 0}},
    };
    const std::vector<double> fbm = noise();
    const std::vector<Vec4> colours = effectColours();
    const auto p = points();
    ASSERT_EQ(fbm.size(), p.size());
    for (const Case& t : table) {
        const Finish& f = t.finish;
        const std::vector<Vec4> got = run(
            kMake3D, colours,
            [&](GLuint program) {
                qivtest::setUniform1f(program, "relief", float(f.relief));
                qivtest::setUniform1f(program, "edge", float(f.edge));
                qivtest::setUniform1f(program, "shadow", float(f.shadow));
            },
            float(f.bvx), float(f.bvy));
        ASSERT_EQ(got.size(), p.size());
        Comparison c;
        int shaded = 0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            bool ambiguous = false;
            const Sampler s{&ambiguous};
            const Vec4& in = colours[k % colours.size()];
            const double nz = (fbm[k] - 0.5) * 0.55 * 1.2;
            const V4 want = make3DPMModel(s, widen(in), p[k][0], p[k][1], f, nz);
            if (ambiguous) continue;
            bool sensitive = false;
            for (const double d : {-1e-5, 1e-5}) {
                const V4 moved = make3DPMModel(s, widen(in), p[k][0], p[k][1], f, nz + d);
                for (std::size_t i = 0; i < 4; ++i)
                    sensitive = sensitive || std::abs(moved[i] - want[i]) > kTolerance / 4;
            }
            if (sensitive) continue;
            shaded += in[3] == 0.f && want[3] > 0.05;
            compare(c, std::string(t.name) + " over " + qivtest::describe(in) + " at " + where(p[k][0], p[k][1]),
                    got[k], want, 4, kTolerance);
        }
        EXPECT_EQ(c.wrong, 0) << t.name << ": " << c.wrong << " of " << c.compared << " points differ";
        EXPECT_GT(c.compared, 900) << t.name;
        if (f.shadow > 0) {
            EXPECT_GT(shaded, 10) << t.name << ": the shadow must fall on transparent parts";
        } else {
            EXPECT_EQ(shaded, 0) << t.name;
        }
    }
}

}  // namespace
