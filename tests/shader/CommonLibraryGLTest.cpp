// The common library's numbers on the GPU against short CPU models. Every probe is compiled the way
// the plugin compiles an effect: host preamble and parameter uniforms, guarded wrappers, then the
// library and the probe rewritten to the guarded calls. Probes call the risky built-ins by their
// plain names, so the wrapper checks also prove the rewriting reaches them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shader/LibraryModels.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::FloatTexture;
using qivtest::LinkedProgram;
using qivtest::ProbeCase;
using qivtest::TextureBinding;
using qivtest::Vec4;
using Want = std::array<double, 4>;

constexpr double kPi = 3.14159265358979323846;

// A named probe input with the values a double model gives for it.
struct TableCase {
    const char* name;
    Vec4 a;
    Vec4 b;
    Want want;
};

class CommonLibraryGLTest : public qivtest::GlTest {
protected:
    // Compiles `probeText` with the library and runs it over `cases`; empty (with a failure
    // recorded) when the program does not link or the draw fails.
    std::vector<Vec4> run(const std::string& probeText, const std::vector<ProbeCase>& cases,
                          const std::function<void(GLuint)>& setUniforms = {},
                          const std::vector<TextureBinding>& textures = {}) {
        LinkedProgram program(qivtest::effectVertexSource(),
                              qivtest::libraryProbeSource(probeText, qivtest::libraryParameters()));
        std::string error;
        std::vector<Vec4> results = qivtest::runProbe(program, cases, setUniforms, textures, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return results;
    }

    // Runs `probe` over a table and compares the first `components` channels with the table's values.
    void checkTable(const char* function, const std::string& probe, const std::vector<TableCase>& table,
                    std::size_t components, double tolerance);
};

std::string describeWant(const Want& w, std::size_t components) {
    std::string text = "(";
    for (std::size_t c = 0; c < components; ++c) {
        char number[40];
        std::snprintf(number, sizeof(number), "%s%.9g", c ? ", " : "", w[c]);
        text += number;
    }
    return text + ")";
}

// Compares the first `components` channels; a NaN never passes.
void expectNear(const std::string& name, const Vec4& got, const Want& want, std::size_t components, double tolerance) {
    for (std::size_t c = 0; c < components; ++c) {
        const double difference = std::abs(static_cast<double>(got[c]) - want[c]);
        if (!(difference <= tolerance)) {
            ADD_FAILURE() << name << ": channel " << c << " is " << got[c] << ", expected " << want[c] << " within "
                          << tolerance << "; got " << qivtest::describe(got) << ", expected "
                          << describeWant(want, components);
            return;
        }
    }
}

// ---- Hashes and noise ----

// One way of evaluating a model: scalar type and fusion of multiply-adds.
template <typename T, int F>
struct Variant {
    using Scalar = T;
    static constexpr int fusion = F;
};

// A model evaluated in every variant; the first is the reference (float, nothing fused), then
// float fused with each order of the dot products, then double.
using Variants = std::function<std::vector<Want>(const Vec4&)>;

template <typename Fn>
Variants variants(Fn fn) {
    using qivtest::model::kPlain;
    return [fn](const Vec4& a) {
        return std::vector<Want>{fn(Variant<float, kPlain>{}, a), fn(Variant<float, 0>{}, a),
                                 fn(Variant<float, 1>{}, a),      fn(Variant<float, 2>{}, a),
                                 fn(Variant<float, 3>{}, a),      fn(Variant<float, 4>{}, a),
                                 fn(Variant<float, 5>{}, a),      fn(Variant<double, kPlain>{}, a)};
    };
}

// One function under test: its probe, the candidate inputs and its model.
struct NoiseCase {
    const char* name;
    std::string probe;
    std::size_t components;
    std::vector<Vec4> candidates;
    // Empty for value noise and fbm2: value noise needs four stable corner hashes per input and fbm2
    // reaches lattice coordinates in the hundreds, so few or no inputs are stable. They are checked
    // against the GPU's own hashes and value noise instead (VnoiseInterpolatesItsCornerHashes and
    // FBm2SumsFiveRotatedOctavesOfValueNoise).
    Variants model;
};

template <typename T, std::size_t N>
Want widen(const std::array<T, N>& v) {
    Want w{0, 0, 0, 0};
    for (std::size_t k = 0; k < N; ++k) w[k] = static_cast<double>(v[k]);
    return w;
}

// Quarters in [-8, 8] squared: exactly representable, inside and outside the unit square, on and
// between lattice points.
std::vector<Vec4> latticeCandidates() {
    std::vector<Vec4> out;
    for (int j = -32; j <= 32; ++j)
        for (int i = -32; i <= 32; ++i)
            out.push_back({0.25f * static_cast<float>(i), 0.25f * static_cast<float>(j), 0.f, 0.f});
    return out;
}

// Sixteenths, so that every cell of the noise lattice is entered at several offsets.
std::vector<Vec4> noiseCandidates(bool threeD) {
    std::vector<Vec4> out;
    for (int j = -16; j <= 16; ++j)
        for (int i = -16; i <= 16; ++i) {
            const float z = threeD ? 0.75f * static_cast<float>((i + 2 * j + 40) % 5) - 1.5f : 0.f;
            out.push_back({0.625f * static_cast<float>(i) + 0.1875f, 0.625f * static_cast<float>(j) + 0.3125f, z, 0.f});
        }
    return out;
}

// T and F of a variant tag, inside the generic lambdas below.
#define QIV_VARIANT_TYPES(v)                \
    using T = typename decltype(v)::Scalar; \
    constexpr auto F = decltype(v)::fusion

std::vector<NoiseCase> noiseCases() {
    using namespace qivtest::model;
    std::vector<Vec4> line;
    for (int k = -64; k <= 64; ++k) line.push_back({0.5f * static_cast<float>(k), 0.f, 0.f, 0.f});
    return {
        {"hash11", "vec4 probe(vec4 a, vec4 b) { return vec4(hash11(a.x), 0.0, 0.0, 0.0); }", 1, line,
         variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             (void)F;
             return Want{double(hash11<T>(a[0])), 0, 0, 0};
         })},
        {"hash21", "vec4 probe(vec4 a, vec4 b) { return vec4(hash21(a.xy), 0.0, 0.0, 0.0); }", 1, latticeCandidates(),
         variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             return Want{double(hash21<T, F>(a[0], a[1])), 0, 0, 0};
         })},
        {"hash22", "vec4 probe(vec4 a, vec4 b) { return vec4(hash22(a.xy), 0.0, 0.0); }", 2, latticeCandidates(),
         variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             return widen(hash22<T, F>(a[0], a[1]));
         })},
        {"hash32", "vec4 probe(vec4 a, vec4 b) { return vec4(hash32(a.xy), 0.0); }", 3, latticeCandidates(),
         variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             return widen(hash32<T, F>(a[0], a[1]));
         })},
        {"vnoise",
         "vec4 probe(vec4 a, vec4 b) { return vec4(vnoise(a.xy), 0.0, 0.0, 0.0); }",
         1,
         noiseCandidates(false),
         {}},
        {"fbm2",
         "vec4 probe(vec4 a, vec4 b) { return vec4(fbm2(a.xy), 0.0, 0.0, 0.0); }",
         1,
         noiseCandidates(false),
         {}},
        {"snoise", "vec4 probe(vec4 a, vec4 b) { return vec4(snoise(a.xyz), 0.0, 0.0, 0.0); }", 1,
         noiseCandidates(true), variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             return Want{double(snoise<T, F>(a[0], a[1], a[2])), 0, 0, 0};
         })},
        {"fbm3", "vec4 probe(vec4 a, vec4 b) { return vec4(fbm3(a.xyz), 0.0, 0.0, 0.0); }", 1, noiseCandidates(true),
         variants([](auto v, const Vec4& a) {
             QIV_VARIANT_TYPES(v);
             return Want{double(fbm3<T, F>(a[0], a[1], a[2])), 0, 0, 0};
         })},
    };
}

#undef QIV_VARIANT_TYPES

// The hashes end in fract() of values up to ~2e4 built by chained products, so one rounding step
// can move their result by 1e-3 for many inputs. Compared are only inputs where
//  - fusing the multiply-adds (dot products summed in any order) or evaluating in double moves the
//    result by at most kStable, so rounding inside the chain is not amplified, and
//  - every hash's final fract() argument stays below kLargestArgument, so a GPU that rounds that
//    last product one ulp differently moves the result by at most 2^-14 (6.1e-5).
// kTolerance covers both.
constexpr double kStable = 1e-5;
constexpr double kLargestArgument = 1024.0;
constexpr double kTolerance = 1e-4;
// Each function must keep at least this many inputs, or the comparison would prove little.
constexpr std::size_t kMinStableInputs = 12;

TEST_F(CommonLibraryGLTest, HashesAndNoiseMatchTheirModelsWhereFloat32IsStable) {
    for (const NoiseCase& c : noiseCases()) {
        if (!c.model) continue;
        std::vector<ProbeCase> cases;
        std::vector<Want> wanted;
        for (const Vec4& input : c.candidates) {
            qivtest::model::largestHashArgument = 0.0;
            const std::vector<Want> results = c.model(input);
            bool stable = qivtest::model::largestHashArgument < kLargestArgument;
            for (const Want& other : results)
                for (std::size_t k = 0; k < c.components; ++k)
                    stable = stable && std::abs(other[k] - results[0][k]) <= kStable;
            if (!stable) continue;
            cases.push_back({input, {}});
            wanted.push_back(results[0]);
        }
        ASSERT_GE(cases.size(), kMinStableInputs) << c.name << ": too few inputs are stable in float32";
        const std::vector<Vec4> got = run(c.probe, cases);
        ASSERT_EQ(got.size(), cases.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k) {
            expectNear(std::string(c.name) + " at " + qivtest::describe(cases[k].a), got[k], wanted[k], c.components,
                       kTolerance);
        }
    }
}

// Value noise against its definition, with the corner hashes taken from the same program: the
// smooth weights f * f * (3 - 2 f) along x, then along y, between the hashes of the four lattice
// points around p.
TEST_F(CommonLibraryGLTest, VnoiseInterpolatesItsCornerHashes) {
    // Each input twice: at p, and at p + (1, 1), whose lower-left corner is the upper-right one of p.
    std::vector<ProbeCase> cases;
    for (const Vec4& p : noiseCandidates(false)) {
        if (cases.size() + 2 > 2048) break;  // what one probe takes
        cases.push_back({p, {}});
        cases.push_back({{p[0] + 1.f, p[1] + 1.f, 0.f, 0.f}, {}});
    }
    const std::vector<Vec4> got =
        run("vec4 probe(vec4 a, vec4 b) {\n"
            "  vec2 i = floor(a.xy);\n"
            "  return vec4(vnoise(a.xy), hash21(i), hash21(i + vec2(1.0, 0.0)), hash21(i + vec2(0.0, 1.0)));\n"
            "}\n",
            cases);
    ASSERT_EQ(got.size(), cases.size());
    // Weights and two mixes of values in 0..1 in float32: a few ulp of 1.
    constexpr double kInterpolationTolerance = 2e-6;
    for (std::size_t k = 0; k + 1 < cases.size(); k += 2) {
        const double x = cases[k].a[0], y = cases[k].a[1];
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
        const double a = got[k][1], b = got[k][2], c = got[k][3], d = got[k + 1][1];
        const double bottom = a + (b - a) * ux, top = c + (d - c) * ux;
        expectNear("vnoise at " + qivtest::describe(cases[k].a), got[k], {bottom + (top - bottom) * uy, 0, 0, 0}, 1,
                   kInterpolationTolerance);
    }
}

// fbm2 against its definition, with the octaves' value noise taken from the GPU at positions
// computed here in double: five octaves of weight 1/2, 1/4 ... each one rotated by 0.5 radians,
// scaled by 2.03 and offset by 11.7 from the one before, the sum divided by 0.96875.
TEST_F(CommonLibraryGLTest, FBm2SumsFiveRotatedOctavesOfValueNoise) {
    std::vector<ProbeCase> fbmCases, octaveCases;
    for (int j = -4; j < 4; ++j)
        for (int i = -4; i < 4; ++i) {
            double x = 0.625 * i + 0.1875, y = 0.625 * j + 0.3125;
            fbmCases.push_back({{float(x), float(y), 0, 0}, {}});
            for (int k = 0; k < 5; ++k) {
                octaveCases.push_back({{float(x), float(y), 0, 0}, {}});
                const double rx = std::cos(0.5) * x - std::sin(0.5) * y;
                const double ry = std::sin(0.5) * x + std::cos(0.5) * y;
                x = rx * 2.03 + 11.7;
                y = ry * 2.03 + 11.7;
            }
        }
    const std::vector<Vec4> fbm =
        run("vec4 probe(vec4 a, vec4 b) { return vec4(fbm2(a.xy), 0.0, 0.0, 0.0); }", fbmCases);
    const std::vector<Vec4> octaves =
        run("vec4 probe(vec4 a, vec4 b) { return vec4(vnoise(a.xy), 0.0, 0.0, 0.0); }", octaveCases);
    ASSERT_EQ(fbm.size(), fbmCases.size());
    ASSERT_EQ(octaves.size(), octaveCases.size());
    // Octave positions grow to a few hundred by the fifth octave, where a few float32 ulp (GPU
    // cos/sin included) put them up to ~1e-4 from the double ones. Value noise moves at most 1.5
    // per unit of position and octave k weighs 2^-(k+1) / 0.96875, so the sum stays well within 1e-4.
    constexpr double kFbmTolerance = 1e-4;
    for (std::size_t n = 0; n < fbmCases.size(); ++n) {
        double sum = 0.0, weight = 0.5;
        for (std::size_t k = 0; k < 5; ++k, weight *= 0.5) sum += weight * octaves[5 * n + k][0];
        expectNear("fbm2 at " + qivtest::describe(fbmCases[n].a), fbm[n], {sum / 0.96875, 0, 0, 0}, 1, kFbmTolerance);
    }
}

// Ranges the effects rely on: hashes in 0..1, value noise and fbm2 in 0..1, snoise in -1..1, over
// the whole candidate grids (stable or not).
TEST_F(CommonLibraryGLTest, HashesAndNoiseStayInTheirRanges) {
    struct Range {
        const char* name;
        double low, high;
    };
    const Range ranges[] = {{"hash11", 0, 1}, {"hash21", 0, 1}, {"hash22", 0, 1},  {"hash32", 0, 1},
                            {"vnoise", 0, 1}, {"fbm2", 0, 1},   {"snoise", -1, 1}, {"fbm3", 0, 1}};
    const std::vector<NoiseCase> all = noiseCases();
    for (std::size_t n = 0; n < all.size(); ++n) {
        const NoiseCase& c = all[n];
        ASSERT_STREQ(c.name, ranges[n].name);
        // Every candidate, or an even spread of them when there are more than a probe takes.
        std::vector<ProbeCase> cases;
        const std::size_t stride = (c.candidates.size() + 2047) / 2048;
        for (std::size_t k = 0; k < c.candidates.size(); k += stride) cases.push_back({c.candidates[k], {}});
        const std::vector<Vec4> got = run(c.probe, cases);
        ASSERT_EQ(got.size(), cases.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k) {
            for (std::size_t ch = 0; ch < c.components; ++ch) {
                const double v = got[k][ch];
                EXPECT_TRUE(v >= ranges[n].low && v <= ranges[n].high)
                    << c.name << " at " << qivtest::describe(cases[k].a) << " channel " << ch << " is " << v;
            }
        }
    }
}

// ---- Colour ----

void CommonLibraryGLTest::checkTable(const char* function, const std::string& probe,
                                     const std::vector<TableCase>& table, std::size_t components, double tolerance) {
    std::vector<ProbeCase> cases;
    for (const TableCase& c : table) cases.push_back({c.a, c.b});
    const std::vector<Vec4> got = run(probe, cases);
    ASSERT_EQ(got.size(), table.size()) << function;
    for (std::size_t k = 0; k < table.size(); ++k)
        expectNear(std::string(function) + ": " + table[k].name, got[k], table[k].want, components, tolerance);
}

Want lumaModel(double r, double g, double b) { return {0.299 * r + 0.587 * g + 0.114 * b, 0, 0, 0}; }

// Colour helpers are a few products and sums of values in 0..1: float32 gets them to a few ulp of 1.
constexpr double kColourTolerance = 1e-6;

TEST_F(CommonLibraryGLTest, LumaWeighsRedGreenBlue) {
    const std::vector<TableCase> table = {
        {"red", {1, 0, 0, 0}, {}, lumaModel(1, 0, 0)},
        {"green", {0, 1, 0, 0}, {}, lumaModel(0, 1, 0)},
        {"blue", {0, 0, 1, 0}, {}, lumaModel(0, 0, 1)},
        {"white", {1, 1, 1, 0}, {}, lumaModel(1, 1, 1)},
        {"mixed", {0.25f, 0.5f, 0.75f, 0}, {}, lumaModel(0.25, 0.5, 0.75)},
    };
    checkTable("luma", "vec4 probe(vec4 a, vec4 b) { return vec4(luma(a.rgb), 0.0, 0.0, 0.0); }", table, 1,
               kColourTolerance);
}

TEST_F(CommonLibraryGLTest, Grad4RampsThroughFourStopsAndClamps) {
    // Stops red, green, blue, white.
    const std::array<std::array<double, 3>, 4> stops = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}};
    auto model = [&](double t) {
        t = std::min(std::max(t, 0.0), 1.0) * 3.0;
        const std::size_t seg = t < 1.0 ? 0 : (t < 2.0 ? 1 : 2);
        const double f = t - static_cast<double>(seg);
        Want w{0, 0, 0, 0};
        for (std::size_t c = 0; c < 3; ++c) w[c] = stops[seg][c] * (1 - f) + stops[seg + 1][c] * f;
        return w;
    };
    const float ts[] = {-0.5f, 0.f, 0.125f, 0.25f, 0.5f, 0.625f, 0.75f, 0.875f, 1.f, 1.5f};
    const char* names[] = {"below 0", "0", "1/8", "1/4", "1/2", "5/8", "3/4", "7/8", "1", "above 1"};
    std::vector<TableCase> table;
    for (std::size_t k = 0; k < std::size(ts); ++k) table.push_back({names[k], {ts[k], 0, 0, 0}, {}, model(ts[k])});
    checkTable("grad4",
               "vec4 probe(vec4 a, vec4 b) {\n"
               "  return vec4(grad4(a.x, vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0),\n"
               "                    vec3(1.0)), 0.0);\n"
               "}\n",
               table, 3, kColourTolerance);
}

TEST_F(CommonLibraryGLTest, HexSplitsRgbBytes) {
    auto model = [](int h) { return Want{((h >> 16) & 255) / 255.0, ((h >> 8) & 255) / 255.0, (h & 255) / 255.0, 0}; };
    // Integers below 2^24 pass through a float input exactly.
    const int values[] = {0xFF8000, 0x123456, 0xFFFFFF, 0x000000, 0x0000FF, 0xABCDEF};
    const char* names[] = {"FF8000", "123456", "FFFFFF", "000000", "0000FF", "ABCDEF"};
    std::vector<TableCase> table;
    for (std::size_t k = 0; k < std::size(values); ++k)
        table.push_back({names[k], {static_cast<float>(values[k]), 0, 0, 0}, {}, model(values[k])});
    checkTable("hex", "vec4 probe(vec4 a, vec4 b) { return vec4(hex(int(a.x)), 0.0); }", table, 3, kColourTolerance);
}

TEST_F(CommonLibraryGLTest, OutPMClampsThenPremultiplies) {
    const std::vector<TableCase> table = {
        {"half coverage", {0.8f, 0.4f, 0.2f, 0.5f}, {}, {0.4, 0.2, 0.1, 0.5}},
        {"coverage above 1", {0.8f, 0.4f, 0.2f, 3.f}, {}, {0.8, 0.4, 0.2, 1}},
        {"negative coverage", {0.8f, 0.4f, 0.2f, -1.f}, {}, {0, 0, 0, 0}},
        {"colour outside 0..1", {2.f, -1.f, 0.5f, 0.25f}, {}, {0.25, 0, 0.125, 0.25}},
    };
    checkTable("outPM", "vec4 probe(vec4 a, vec4 b) { return outPM(a.rgb, a.a); }", table, 4, kColourTolerance);
}

TEST_F(CommonLibraryGLTest, SafePMRemovesNonFiniteAndOverbrightColour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<TableCase> table = {
        {"valid premultiplied", {0.2f, 0.3f, 0.4f, 0.5f}, {}, {0.2, 0.3, 0.4, 0.5}},
        {"NaN in red", {nan, 0.3f, 0.4f, 0.5f}, {}, {0, 0, 0, 0}},
        {"NaN in alpha", {0.2f, 0.3f, 0.4f, nan}, {}, {0, 0, 0, 0}},
        {"+inf in green", {0.2f, inf, 0.4f, 0.5f}, {}, {0, 0, 0, 0}},
        {"-inf in alpha", {0.2f, 0.3f, 0.4f, -inf}, {}, {0, 0, 0, 0}},
        {"colour above alpha", {0.8f, 0.2f, 0.5f, 0.4f}, {}, {0.4, 0.2, 0.4, 0.4}},
        {"negative colour", {-0.5f, 0.1f, 0.2f, 0.3f}, {}, {0, 0.1, 0.2, 0.3}},
        {"above 1", {2.f, 3.f, 1.5f, 4.f}, {}, {1, 1, 1, 1}},
    };
    checkTable("safePM", "vec4 probe(vec4 a, vec4 b) { return safePM(a); }", table, 4, kColourTolerance);
}

TEST_F(CommonLibraryGLTest, OverCompositesPremultipliedColour) {
    auto model = [](const Vec4& top, const Vec4& under) {
        Want w;
        for (std::size_t c = 0; c < 4; ++c) w[c] = top[c] + under[c] * (1.0 - top[3]);
        return w;
    };
    const Vec4 red = {0.5f, 0.f, 0.f, 0.5f}, blue = {0.f, 0.f, 1.f, 1.f}, clear = {0, 0, 0, 0};
    const Vec4 green = {0.f, 0.25f, 0.f, 0.25f}, white = {1.f, 1.f, 1.f, 1.f};
    const std::vector<TableCase> table = {
        {"half red over blue", red, blue, model(red, blue)},
        {"clear over blue", clear, blue, model(clear, blue)},
        {"opaque white over blue", white, blue, model(white, blue)},
        {"green over half red", green, red, model(green, red)},
        {"red over clear", red, clear, model(red, clear)},
    };
    checkTable("over", "vec4 probe(vec4 a, vec4 b) { return over(a, b); }", table, 4, kColourTolerance);
}

TEST_F(CommonLibraryGLTest, HudOverKeepsTheColourStraight) {
    // a: straight colour and coverage below; b: premultiplied overlay.
    auto model = [](const Vec4& below, const Vec4& hud) {
        const double alpha = below[3];
        const double na = hud[3] + alpha * (1.0 - hud[3]);
        Want w{below[0], below[1], below[2], na};
        if (na > 1e-4)
            for (std::size_t c = 0; c < 3; ++c) w[c] = (hud[c] + below[c] * alpha * (1.0 - hud[3])) / na;
        return w;
    };
    const Vec4 grey = {0.5f, 0.5f, 0.5f, 1.f}, halfRed = {1.f, 0.f, 0.f, 0.5f}, none = {0.2f, 0.4f, 0.6f, 0.f};
    const Vec4 hudBlue = {0.f, 0.f, 0.5f, 0.5f}, hudClear = {0, 0, 0, 0}, hudWhite = {1, 1, 1, 1};
    const std::vector<TableCase> table = {
        {"half blue over grey", grey, hudBlue, model(grey, hudBlue)},
        {"half blue over half red", halfRed, hudBlue, model(halfRed, hudBlue)},
        {"clear overlay leaves it", halfRed, hudClear, model(halfRed, hudClear)},
        {"opaque white replaces it", halfRed, hudWhite, model(halfRed, hudWhite)},
        {"overlay on nothing is its straight colour", none, hudBlue, {0, 0, 1, 0.5}},
        {"nothing on nothing keeps the colour", none, hudClear, {0.2, 0.4, 0.6, 0}},
    };
    checkTable("hudOver",
               "vec4 probe(vec4 a, vec4 b) {\n"
               "  vec3 col = a.rgb;\n"
               "  float alpha = a.a;\n"
               "  hudOver(col, alpha, b);\n"
               "  return vec4(col, alpha);\n"
               "}\n",
               table, 4, kColourTolerance);
}

// ---- Mask ----

// The input picture is 8 x 1 texels in the bottom-left corner of a 16 x 2 texture (maxUV = 0.5, 0.5);
// every other texel is opaque magenta, so a read that ignores maxUV shows up as a wrong mask.
struct MaskTexel {
    const char* name;
    float straightGrey;  // straight colour r = g = b
    float alpha;
};

double smoothstepModel(double e0, double e1, double x) {
    const double t = std::min(std::max((x - e0) / (e1 - e0), 0.0), 1.0);
    return t * t * (3 - 2 * t);
}

TEST_F(CommonLibraryGLTest, MaskAtFollowsScopeAndMaskSource) {
    constexpr float kKey = 0.5f;
    const MaskTexel texels[8] = {
        {"transparent", 0.f, 0.f},
        {"alpha below 1e-4, white", 1.f, 5e-5f},
        {"opaque, luma below the ramp", kKey - 0.05f, 1.f},
        {"opaque, a quarter up the ramp", kKey - 0.02f, 1.f},
        {"half alpha, luma at the key", kKey, 0.5f},
        {"opaque, three quarters up the ramp", kKey + 0.02f, 1.f},
        {"opaque, luma above the ramp", kKey + 0.05f, 1.f},
        {"alpha 0.3, bright", 0.9f, 0.3f},
    };
    std::vector<float> pixels(16 * 2 * 4);
    for (std::size_t t = 0; t < 32; ++t) {
        pixels[4 * t + 0] = 1.f;
        pixels[4 * t + 1] = 0.f;
        pixels[4 * t + 2] = 1.f;
        pixels[4 * t + 3] = 1.f;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        const float premultiplied = texels[i].straightGrey * texels[i].alpha;
        pixels[4 * i + 0] = pixels[4 * i + 1] = pixels[4 * i + 2] = premultiplied;
        pixels[4 * i + 3] = texels[i].alpha;
    }
    FloatTexture input(16, 2, pixels);

    std::vector<ProbeCase> cases;
    for (int i = 0; i < 8; ++i) cases.push_back({{(static_cast<float>(i) + 0.5f) / 8.f, 0.5f, 0.f, 0.f}, {}});

    struct Mode {
        const char* name;
        float scope, maskSource, key;
        std::function<double(const MaskTexel&)> model;
    };
    // A key of 0.02 puts black above the ramp's lower edge: only the alpha test keeps transparent
    // texels at 0 there.
    constexpr float kLowKey = 0.02f;
    const Mode modes[] = {
        {"Full Frame (Luma Key source ignored)", 0.f, 1.f, kKey, [](const MaskTexel&) { return 1.0; }},
        {"Alpha", 1.f, 0.f, kKey, [](const MaskTexel& t) { return double(t.alpha); }},
        {"Luma Key", 1.f, 1.f, kKey,
         [&](const MaskTexel& t) {
             if (t.alpha < 1e-4f) return 0.0;
             return smoothstepModel(kKey - 0.04, kKey + 0.04, t.straightGrey);
         }},
        {"Luma Key 0.02", 1.f, 1.f, kLowKey,
         [&](const MaskTexel& t) {
             if (t.alpha < 1e-4f) return 0.0;
             return smoothstepModel(double(kLowKey) - 0.04, double(kLowKey) + 0.04, t.straightGrey);
         }},
    };
    // The key's steepest slope is 1.5 / 0.08 ~ 19 per unit of luma; luma and the unpremultiplying
    // division carry a few float32 ulp of 0.5 (~2e-7), so 2e-5 is ample and still far below the
    // 0.16 between neighbouring ramp cases.
    constexpr double kMaskTolerance = 2e-5;
    for (const Mode& mode : modes) {
        const std::vector<Vec4> got =
            run("vec4 probe(vec4 a, vec4 b) { return vec4(maskAt(a.xy), 0.0, 0.0, 0.0); }", cases,
                [&](GLuint program) {
                    qivtest::setUniform2f(program, "maxUV", 0.5f, 0.5f);
                    qivtest::setUniform1i(program, "inputTexture", 0);
                    qivtest::setUniform1f(program, "Scope", mode.scope);
                    qivtest::setUniform1f(program, "Mask_Source", mode.maskSource);
                    qivtest::setUniform1f(program, "Luma_Key", mode.key);
                },
                {{0, input.id()}});
        ASSERT_EQ(got.size(), cases.size()) << mode.name;
        for (std::size_t i = 0; i < 8; ++i) {
            expectNear(std::string(mode.name) + ", " + texels[i].name, got[i], {mode.model(texels[i]), 0, 0, 0}, 1,
                       kMaskTolerance);
        }
    }
}

// ---- Field gradient ----

TEST_F(CommonLibraryGLTest, FieldGradMeasuresTheChosenChannelPerUv) {
    // maskField 16 x 8: r a ramp along x, g a ramp along y, b a ramp along both, a a mask edge with
    // steps at texel column 8 and row 4 (where the sampling distance of 1.5 texels shows). Powers-of-
    // two sizes and binary-fraction values keep every sample position and filter weight exact.
    constexpr int W = 16, H = 8;
    auto texel = [](int c, int i, int j) {
        switch (c) {
            case 0:
                return 0.125 * i;
            case 1:
                return 0.0625 * j;
            case 2:
                return 0.25 * i - 0.125 * j;
            default:
                return (i >= 8 ? 0.5 : 0.0) + (j >= 4 ? 0.25 : 0.0);
        }
    };
    std::vector<float> pixels(W * H * 4);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
            for (int c = 0; c < 4; ++c)
                pixels[static_cast<std::size_t>(4 * (j * W + i) + c)] = static_cast<float>(texel(c, i, j));
    FloatTexture field(W, H, pixels, GL_LINEAR);

    // Bilinear filtering with clamp-to-edge, after the accessor clamps uv to the unit square.
    auto value = [&](int c, double u, double v) {
        u = std::min(std::max(u, 0.0), 1.0);
        v = std::min(std::max(v, 0.0), 1.0);
        const double s = u * W - 0.5, t = v * H - 0.5;
        const int i0 = static_cast<int>(std::floor(s)), j0 = static_cast<int>(std::floor(t));
        const double fs = s - i0, ft = t - j0;
        auto at = [&](int i, int j) {
            return texel(c, std::min(std::max(i, 0), W - 1), std::min(std::max(j, 0), H - 1));
        };
        return (at(i0, j0) * (1 - fs) + at(i0 + 1, j0) * fs) * (1 - ft) +
               (at(i0, j0 + 1) * (1 - fs) + at(i0 + 1, j0 + 1) * fs) * ft;
    };
    auto model = [&](double u, double v, int c) {
        const double ex = 1.5 / W, ey = 1.5 / H;
        return Want{(value(c, u + ex, v) - value(c, u - ex, v)) / (2 * ex),
                    (value(c, u, v + ey) - value(c, u, v - ey)) / (2 * ey), 0, 0};
    };

    std::vector<ProbeCase> cases;
    std::vector<std::string> names;
    const int columns[] = {0, 2, 5, 7, 8, 9, 13, 15};
    const int rows[] = {0, 2, 3, 4, 5, 7};
    for (int c = 0; c < 4; ++c)
        for (int j : rows)
            for (int i : columns) {
                const float u = (static_cast<float>(i) + 0.5f) / W, v = (static_cast<float>(j) + 0.5f) / H;
                cases.push_back({{u, v, static_cast<float>(c), 0.f}, {}});

                names.push_back("channel " + std::to_string(c) + " at texel (" + std::to_string(i) + ", " +
                                std::to_string(j) + ")");
            }
    const std::vector<Vec4> got =
        run("vec4 probe(vec4 a, vec4 b) { return vec4(fieldGrad(a.xy, int(a.z)), 0.0, 0.0); }", cases,
            [&](GLuint program) {
                qivtest::setUniform1i(program, "maskField", 1);
                qivtest::setUniform2f(program, "fieldTexel", 1.f / W, 1.f / H);
            },
            {{1, field.id()}});
    ASSERT_EQ(got.size(), cases.size());
    // Values, positions and filter weights are exact binary fractions; only the division by three
    // texels rounds, 1 ulp of gradients up to 8 (1e-6).
    constexpr double kGradTolerance = 2e-6;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        expectNear("fieldGrad " + names[k], got[k],
                   model(cases[k].a[0], cases[k].a[1], static_cast<int>(cases[k].a[2])), 2, kGradTolerance);
    }
}

// ---- Coordinates ----

TEST_F(CommonLibraryGLTest, ToPAndToUVScaleXByTheAspect) {
    struct Target {
        const char* name;
        float width, height;
        double aspect;  // ASPECT() as the library defines it
    };
    const Target targets[] = {{"64 x 32", 64, 32, 2.0}, {"48 x 0 (degenerate height)", 48, 0, 48.0}};
    const std::vector<ProbeCase> cases = {
        {{0.25f, 0.75f, 0, 0}, {0, 0, 0, 0}},  // toP
        {{0.5f, 0.75f, 0, 0}, {1, 0, 0, 0}},   // toUV
        {{0.f, 0.f, 0, 0}, {2, 0, 0, 0}},      // ASPECT, PX
    };
    // Products and quotients by exact powers of two or small integers: 1 ulp.
    constexpr double kTolerance1Ulp = 1e-6;
    for (const Target& t : targets) {
        const std::vector<Vec4> got =
            run("vec4 probe(vec4 a, vec4 b) {\n"
                "  int k = int(b.x);\n"
                "  if (k == 0) return vec4(toP(a.xy), 0.0, 0.0);\n"
                "  if (k == 1) return vec4(toUV(a.xy), 0.0, 0.0);\n"
                "  return vec4(ASPECT(), PX(), 0.0, 0.0);\n"
                "}\n",
                cases, [&](GLuint program) { qivtest::setUniform2f(program, "resolution", t.width, t.height); });
        ASSERT_EQ(got.size(), cases.size()) << t.name;
        const std::string n = t.name;
        expectNear(n + ": toP(0.25, 0.75)", got[0], {0.25 * t.aspect, 0.75, 0, 0}, 2, kTolerance1Ulp * t.aspect);
        expectNear(n + ": toUV(0.5, 0.75)", got[1], {0.5 / t.aspect, 0.75, 0, 0}, 2, kTolerance1Ulp);
        expectNear(n + ": ASPECT and PX", got[2], {t.aspect, 1.0 / std::max(1.0, double(t.height)), 0, 0}, 2,
                   kTolerance1Ulp * t.aspect);
    }
}

TEST_F(CommonLibraryGLTest, Rot2TurnsCounterClockwise) {
    struct Case {
        const char* name;
        float angle;
        float x, y;
    };
    const Case table[] = {
        {"zero", 0.f, 0.6f, -0.8f},
        {"quarter turn of +x", static_cast<float>(kPi / 2), 1.f, 0.f},
        {"quarter turn of +y", static_cast<float>(kPi / 2), 0.f, 1.f},
        {"half turn", static_cast<float>(kPi), 0.6f, -0.8f},
        {"minus an eighth", static_cast<float>(-kPi / 4), 1.f, 0.f},
        {"one radian", 1.f, 0.6f, -0.8f},
    };
    std::vector<ProbeCase> cases;
    for (const Case& c : table) cases.push_back({{c.angle, c.x, c.y, 0.f}, {}});
    const std::vector<Vec4> got =
        run("vec4 probe(vec4 a, vec4 b) { mat2 r = rot2(a.x); return vec4(r * a.yz, r[0]); }", cases);
    ASSERT_EQ(got.size(), cases.size());
    // GPU sin and cos are not correctly rounded; for |a| <= 4 they stay within ~1e-6, and the
    // products add one rounding.
    constexpr double kTrigTolerance = 1e-5;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = table[k];
        const double co = std::cos(double(c.angle)), si = std::sin(double(c.angle));
        expectNear(std::string("rot2 ") + c.name, got[k], {co * c.x - si * c.y, si * c.x + co * c.y, co, si}, 4,
                   kTrigTolerance);
    }
}

// ---- Guarded wrappers ----

TEST_F(CommonLibraryGLTest, RewrittenBuiltInsTakeTheGuardedPaths) {
    const double log1e30 = std::log(static_cast<double>(1e-30f));
    const double log2of1e30 = std::log2(static_cast<double>(1e-30f));
    // Exact: results that no rounding can reach (0, 1, a step, a zero vector, sqrt(0)).
    constexpr double kExact = 0.0;
    // exp2/log2-based functions on GPUs are good to a few ulp relative; 1e-5 of the value.
    auto relative = [](double v) { return std::max(1e-6, 1e-5 * std::abs(v)); };
    struct Case {
        const char* name;
        int which;
        Vec4 a;
        Vec4 b;
        std::size_t components;
        Want want;
        double tolerance;
    };
    const Case table[] = {
        {"pow(-2, 2) is 0", 0, {-2, 2, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"pow(0, 2) is 0", 0, {0, 2, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"pow(2, 3)", 0, {2, 3, 0, 0}, {}, 1, {8, 0, 0, 0}, relative(8)},
        {"pow(4, 0.5)", 0, {4, 0.5f, 0, 0}, {}, 1, {2, 0, 0, 0}, relative(2)},
        {"pow of vec3 with negative and zero bases", 12, {-2, 2, 0, 0}, {0, 2, 3, 2}, 3, {0, 8, 0, 0}, relative(8)},
        // No exponent turns a non-positive base into infinity or a large value.
        {"pow(0, -1) is 0", 0, {0, -1, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"pow(-2, -0.5) is 0", 0, {-2, -0.5f, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"pow(0, 0.01) is 0", 0, {0, 0.01f, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"pow(0, 0) is 1", 0, {0, 0, 0, 0}, {}, 1, {1, 0, 0, 0}, kExact},
        {"pow(-3, 0) is 1", 0, {-3, 0, 0, 0}, {}, 1, {1, 0, 0, 0}, kExact},
        {"pow(1e-20, -2) stays finite", 0, {1e-20f, -2, 0, 0}, {}, 1, {3e38, 0, 0, 0}, relative(3e38)},
        {"pow of vec2", 16, {0, 4, -1, 0.5f}, {}, 2, {0, 2, 0, 0}, relative(2)},
        {"pow of vec4 with a negative exponent", 17, {0, -2, 4, 0.5f}, {}, 4, {0, 0, 0.25, 2}, relative(2)},
        {"sqrt(-4) is 0", 1, {-4, 0, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"sqrt(2.25)", 1, {2.25f, 0, 0, 0}, {}, 1, {1.5, 0, 0, 0}, relative(1.5)},
        {"sqrt of vec3 with negatives", 9, {-1, 4, -0.f, 0}, {}, 3, {0, 2, 0, 0}, relative(2)},
        {"log(-1) is log(1e-30)", 2, {-1, 0, 0, 0}, {}, 1, {log1e30, 0, 0, 0}, relative(log1e30)},
        {"log(0) is log(1e-30)", 2, {0, 0, 0, 0}, {}, 1, {log1e30, 0, 0, 0}, relative(log1e30)},
        {"log(8)", 2, {8, 0, 0, 0}, {}, 1, {std::log(8.0), 0, 0, 0}, relative(std::log(8.0))},
        {"log of vec3 with negative and zero", 10, {-1, 1, 0, 0}, {}, 3, {log1e30, 0, log1e30, 0}, relative(log1e30)},
        {"log2(-1) is log2(1e-30)", 3, {-1, 0, 0, 0}, {}, 1, {log2of1e30, 0, 0, 0}, relative(log2of1e30)},
        {"log2(8)", 3, {8, 0, 0, 0}, {}, 1, {3, 0, 0, 0}, relative(3)},
        {"log2 of vec3 with negative", 11, {-8, 8, 0.5f, 0}, {}, 3, {log2of1e30, 3, -1, 0}, relative(log2of1e30)},
        {"log and log2 of vec2", 18, {0, 1, 0, 8}, {}, 4, {log1e30, 0, log2of1e30, 3}, relative(log1e30)},
        {"log of vec4", 19, {0, 1, 8, -1}, {}, 4, {log1e30, 0, std::log(8.0), log1e30}, relative(log1e30)},
        {"log2 of vec4", 20, {8, 0, 1, 0.5f}, {}, 4, {3, log2of1e30, 0, -1}, relative(log2of1e30)},
        {"atan(0, 0) is 0", 4, {0, 0, 0, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"atan(1, -1)", 4, {1, -1, 0, 0}, {}, 1, {3 * kPi / 4, 0, 0, 0}, relative(kPi)},
        {"atan(0, -1) is pi", 4, {0, -1, 0, 0}, {}, 1, {kPi, 0, 0, 0}, relative(kPi)},
        {"atan(-1, 0)", 4, {-1, 0, 0, 0}, {}, 1, {-kPi / 2, 0, 0, 0}, relative(kPi)},
        {"one-argument atan(1)", 15, {1, 0, 0, 0}, {}, 1, {kPi / 4, 0, 0, 0}, relative(1)},
        {"atan of vec2, two and one arguments", 21, {0, 1, 0, -1}, {}, 4, {0, 3 * kPi / 4, 0, -kPi / 4}, relative(kPi)},
        {"two-argument atan of vec3 at the origin and on the axes",
         22,
         {0, 1, -1, 0},
         {0, 0, 0, 0},
         3,
         {0, kPi / 2, -kPi / 2, 0},
         relative(kPi)},
        {"two-argument atan of vec4", 23, {0, 1, -1, 0}, {}, 4, {0, kPi / 4, -kPi / 4, 0}, relative(kPi)},
        {"one-argument atan of vec3", 24, {1, 0, -1, 0}, {}, 3, {kPi / 4, 0, -kPi / 4, 0}, relative(kPi)},
        {"one-argument atan of vec4", 25, {1, 0, -1, 0}, {}, 4, {kPi / 4, 0, -kPi / 4, 0}, relative(kPi)},
        {"smoothstep equal edges, below", 5, {0.5f, 0.5f, 0.4f, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"smoothstep equal edges, at", 5, {0.5f, 0.5f, 0.5f, 0}, {}, 1, {1, 0, 0, 0}, kExact},
        {"smoothstep equal edges, above", 5, {0.5f, 0.5f, 0.6f, 0}, {}, 1, {1, 0, 0, 0}, kExact},
        {"smoothstep reversed edges at the upper edge", 5, {1, 0, 0, 0}, {}, 1, {1, 0, 0, 0}, kExact},
        {"smoothstep reversed edges falls", 5, {1, 0, 0.25f, 0}, {}, 1, {0.84375, 0, 0, 0}, 1e-6},
        {"smoothstep reversed edges midway", 5, {1, 0, 0.5f, 0}, {}, 1, {0.5, 0, 0, 0}, 1e-6},
        {"smoothstep reversed edges at the lower edge", 5, {1, 0, 1, 0}, {}, 1, {0, 0, 0, 0}, kExact},
        {"smoothstep ordinary", 5, {0, 1, 0.25f, 0}, {}, 1, {0.15625, 0, 0, 0}, 1e-6},
        {"smoothstep vec2 x with equal edges", 13, {0.5f, 0.5f, 0.25f, 0.75f}, {}, 2, {0, 1, 0, 0}, kExact},
        {"smoothstep vec2 edges, one reversed",
         14,
         {1, 0.5f, 0, 0.5f},
         {0, 0.25f, 0.5f, 0},
         2,
         {0.84375, 1, 0, 0},
         1e-6},
        {"normalize zero vec2", 6, {0, 0, 0, 0}, {}, 2, {0, 0, 0, 0}, kExact},
        {"normalize vec2", 6, {3, 4, 0, 0}, {}, 2, {0.6, 0.8, 0, 0}, 1e-6},
        {"normalize zero vec3 faces the viewer", 7, {0, 0, 0, 0}, {}, 3, {0, 0, 1, 0}, kExact},
        {"normalize vec3", 7, {0, 3, 4, 0}, {}, 3, {0, 0.6, 0.8, 0}, 1e-6},
        {"normalize zero vec4", 8, {0, 0, 0, 0}, {}, 4, {0, 0, 0, 0}, kExact},
        {"normalize vec4", 8, {1, 1, 1, 1}, {}, 4, {0.5, 0.5, 0.5, 0.5}, 1e-6},
        {"normalize float gives the sign, 0 for 0", 26, {-3, 0, 2, 0}, {}, 3, {-1, 0, 1, 0}, kExact},
        {"sqrt of vec2", 27, {-1, 9, 0, 0}, {}, 2, {0, 3, 0, 0}, relative(3)},
        {"sqrt of vec4", 28, {-1, 4, 0, 9}, {}, 4, {0, 2, 0, 3}, relative(3)},
    };
    std::vector<ProbeCase> cases;
    for (const Case& c : table) {
        Vec4 b = c.b;
        b[0] = static_cast<float>(c.which);
        cases.push_back({c.a, b});
    }
    // Plain built-in names on purpose: the probe passes through the rewriting like an effect body.
    const std::vector<Vec4> got =
        run("vec4 probe(vec4 a, vec4 b) {\n"
            "  int k = int(b.x);\n"
            "  if (k == 0) return vec4(pow(a.x, a.y), 0.0, 0.0, 0.0);\n"
            "  if (k == 1) return vec4(sqrt(a.x), 0.0, 0.0, 0.0);\n"
            "  if (k == 2) return vec4(log(a.x), 0.0, 0.0, 0.0);\n"
            "  if (k == 3) return vec4(log2(a.x), 0.0, 0.0, 0.0);\n"
            "  if (k == 4) return vec4(atan(a.x, a.y), 0.0, 0.0, 0.0);\n"
            "  if (k == 5) return vec4(smoothstep(a.x, a.y, a.z), 0.0, 0.0, 0.0);\n"
            "  if (k == 6) return vec4(normalize(a.xy), 0.0, 0.0);\n"
            "  if (k == 7) return vec4(normalize(a.xyz), 0.0);\n"
            "  if (k == 8) return normalize(a);\n"
            "  if (k == 9) return vec4(sqrt(a.xyz), 0.0);\n"
            "  if (k == 10) return vec4(log(a.xyz), 0.0);\n"
            "  if (k == 11) return vec4(log2(a.xyz), 0.0);\n"
            "  if (k == 12) return vec4(pow(a.xyz, b.yzw), 0.0);\n"
            "  if (k == 13) return vec4(smoothstep(a.x, a.y, a.zw), 0.0, 0.0);\n"
            "  if (k == 14) return vec4(smoothstep(a.xy, a.zw, b.yz), 0.0, 0.0);\n"
            "  if (k == 16) return vec4(pow(a.xy, a.zw), 0.0, 0.0);\n"
            "  if (k == 17) return pow(a, vec4(-1.0));\n"
            "  if (k == 18) return vec4(log(a.xy), log2(a.zw));\n"
            "  if (k == 19) return log(a);\n"
            "  if (k == 20) return log2(a);\n"
            "  if (k == 21) return vec4(atan(a.xy, a.zw), atan(a.zw));\n"
            "  if (k == 22) return vec4(atan(a.xyz, b.yzw), 0.0);\n"
            "  if (k == 23) return atan(a, vec4(1.0));\n"
            "  if (k == 24) return vec4(atan(a.xyz), 0.0);\n"
            "  if (k == 25) return atan(a);\n"
            "  if (k == 26) return vec4(normalize(a.x), normalize(a.y), normalize(a.z), 0.0);\n"
            "  if (k == 27) return vec4(sqrt(a.xy), 0.0, 0.0);\n"
            "  if (k == 28) return sqrt(a);\n"
            "  return vec4(atan(a.x), 0.0, 0.0, 0.0);\n"
            "}\n",
            cases);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k)
        expectNear(table[k].name, got[k], table[k].want, table[k].components, table[k].tolerance);
}

}  // namespace
