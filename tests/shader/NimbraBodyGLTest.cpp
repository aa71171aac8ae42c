// The Nimbra effect body on the GPU against short CPU models: its palettes, the halo's influence,
// the pre-pass flow value and the per-pixel halo and body formulas. The body is compiled the way
// the plugin compiles it (host preamble, the effect's parameter uniforms, guarded wrappers, common
// library, body rewritten to the guarded calls), with its main renamed and driven by a probe: the
// textures it reads (maskField, inputTexture, preTex) are small float textures built here, so every
// value the body sees is chosen by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects/nimbra/Nimbra.h"
#include "effects/nimbra/ShaderTexts.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using qivtest::FloatTexture;
using qivtest::LinkedProgram;
using qivtest::ProbeCase;
using qivtest::TextureBinding;
using qivtest::Vec4;
using Rgb = std::array<double, 3>;
using Rgba = std::array<double, 4>;

constexpr double kPi = 3.14159265358979323846;

// Texture units the framework uses for the body's inputs.
constexpr GLuint kInputUnit = 0;
constexpr GLuint kMaskFieldUnit = 1;
constexpr GLuint kPreUnit = 4;

// What the probe asks of the body, in b.x of each case.
enum Probe { kAp = 0, kRamp = 1, kInfluence = 2, kPre = 3, kFbm3 = 4, kMain = 5, kFlowDir = 6 };

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The body with its entry point turned into a function the probe can call: main becomes
// nimbraMain, its picture coordinate i_uv a global the probe sets, its output a global the probe
// returns. Empty when the body no longer has the one main this relies on.
std::string probeText() {
    std::string body(embedded::kNimbra);
    const std::string entry = "void main()";
    const std::size_t first = body.find(entry);
    if (first == std::string::npos || body.find(entry, first + 1) != std::string::npos) return {};
    body.replace(first, entry.size(), "void nimbraMain()");
    body = replaceAll(body, "i_uv", "nimbraUV");
    body = replaceAll(body, "fragColor", "nimbraOut");
    return "vec2 nimbraUV;\n"
           "vec4 nimbraOut;\n" +
           body +
           "\nvec4 probe(vec4 a, vec4 b) {\n"
           "  int k = int(b.x);\n"
           "  if (k == 0) return vec4(ap(int(a.x), int(a.y)), 0.0);\n"
           "  if (k == 1) return vec4(ramp(int(a.x), a.y), 0.0);\n"
           "  if (k == 2) return vec4(nimbraInfl(a.xy), 0.0, 0.0, 0.0);\n"
           "  if (k == 3) return fxPre(a.xy);\n"
           "  if (k == 4) return vec4(fbm3(a.xyz), 0.0, 0.0, 0.0);\n"
           "  if (k == 6) return vec4(nimbraFlowDir(a.xy), 0.0, 0.0);\n"
           "  nimbraUV = a.xy;\n"
           "  nimbraMain();\n"
           "  return nimbraOut;\n"
           "}\n";
}

// Every uniform the effect declares, as the plugin's prefix declares them.
std::vector<std::string> nimbraParameters() {
    nimbra::Nimbra effect;
    std::vector<std::string> names;
    for (const ffgl::Parameter& p : effect.parameters().all()) names.push_back(p.name);
    return names;
}

// ---- CPU models ----

const int kPalettes[5][5] = {
    {0x0a0200, 0x6a1400, 0xff5a00, 0xffb347, 0xfff2d8},  // Solar
    {0x00060f, 0x003a6a, 0x00b3ff, 0x7ff0ff, 0xf0ffff},  // Cyan Plasma
    {0x08000f, 0x3a0a6a, 0xa33bff, 0xff7ae0, 0xfff0ff},  // Violet
    {0x020a00, 0x1f5a00, 0x7cff00, 0xe6ff66, 0xffffe8},  // Acid
    {0x050505, 0x3a3a3a, 0x9a9a9a, 0xdadada, 0xffffff},  // Mono
};
const char* kPaletteNames[5] = {"Solar", "Cyan Plasma", "Violet", "Acid", "Mono"};

Rgb stop(int palette, int i) {
    const int h = kPalettes[palette][i];
    return {((h >> 16) & 255) / 255.0, ((h >> 8) & 255) / 255.0, (h & 255) / 255.0};
}

Rgb mixRgb(const Rgb& a, const Rgb& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb rampModel(int palette, double x) {
    x = std::clamp(x, 0.0, 1.0) * 4.0;
    const int segment = std::min(static_cast<int>(x), 3);
    return mixRgb(stop(palette, segment), stop(palette, segment + 1), x - segment);
}

double smoothstepModel(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

Rgba outPMModel(const Rgb& c, double a) {
    a = std::clamp(a, 0.0, 1.0);
    return {std::clamp(c[0], 0.0, 1.0) * a, std::clamp(c[1], 0.0, 1.0) * a, std::clamp(c[2], 0.0, 1.0) * a, a};
}

Rgba overModel(const Rgba& top, const Rgba& under) {
    Rgba r;
    for (std::size_t i = 0; i < 4; ++i) r[i] = top[i] + under[i] * (1.0 - top[3]);
    return r;
}

Rgba safePMModel(Rgba c) {
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    for (std::size_t i = 0; i < 3; ++i) c[i] = std::min(c[i], c[3]);
    return c;
}

std::string describe(const Rgba& v) {
    char text[120];
    std::snprintf(text, sizeof text, "(%.7g, %.7g, %.7g, %.7g)", v[0], v[1], v[2], v[3]);
    return text;
}

// Compares the first `components` channels; a NaN never passes.
void expectNear(const std::string& name, const Vec4& got, const Rgba& want, std::size_t components, double tolerance) {
    for (std::size_t c = 0; c < components; ++c) {
        if (!(std::abs(static_cast<double>(got[c]) - want[c]) <= tolerance)) {
            ADD_FAILURE() << name << ": channel " << c << " is " << got[c] << ", expected " << want[c] << " within "
                          << tolerance << "; got " << qivtest::describe(got) << ", expected " << describe(want);
            return;
        }
    }
}

struct MainCase;

class NimbraBodyGLTest : public qivtest::GlTest {
protected:
    void SetUp() override {
        qivtest::GlTest::SetUp();
        const std::string text = probeText();
        ASSERT_FALSE(text.empty()) << "the body no longer has exactly one \"void main()\"";
        mProgram = std::make_unique<LinkedProgram>(qivtest::effectVertexSource(),
                                                   qivtest::libraryProbeSource(text, nimbraParameters()));
        ASSERT_TRUE(mProgram->ok()) << mProgram->log();
    }
    void TearDown() override {
        mProgram.reset();
        qivtest::GlTest::TearDown();
    }

    // Uniform values of one draw; the samplers point at the framework's units.
    struct Uniforms {
        std::vector<std::pair<const char*, float>> floats;
        float resolutionX = 1.f, resolutionY = 1.f;
        float fieldTexelX = 1.f, fieldTexelY = 1.f;
    };

    std::vector<Vec4> run(const std::vector<ProbeCase>& cases, const Uniforms& uniforms,
                          const std::vector<TextureBinding>& textures) {
        std::string error;
        std::vector<Vec4> got = qivtest::runProbe(
            *mProgram, cases,
            [&](GLuint program) {
                qivtest::setUniform1i(program, "inputTexture", static_cast<int>(kInputUnit));
                qivtest::setUniform1i(program, "maskField", static_cast<int>(kMaskFieldUnit));
                qivtest::setUniform1i(program, "preTex", static_cast<int>(kPreUnit));
                qivtest::setUniform2f(program, "resolution", uniforms.resolutionX, uniforms.resolutionY);
                qivtest::setUniform2f(program, "fieldTexel", uniforms.fieldTexelX, uniforms.fieldTexelY);
                for (const auto& [name, value] : uniforms.floats) qivtest::setUniform1f(program, name, value);
            },
            textures, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return got;
    }

    Vec4 runMain(const MainCase& c);

    std::unique_ptr<LinkedProgram> mProgram;
};

// ---- Palettes ----

// hex divides bytes by 255 and the ramp adds one mix: a few float32 ulp of values up to 1.
constexpr double kColourTolerance = 2e-6;

TEST_F(NimbraBodyGLTest, NimbraRampHitsEveryPaletteStopAndHoldsTheTopAboveOne) {
    struct RampCase {
        std::string name;
        int palette;
        float x;
        Rgb want;
    };
    std::vector<RampCase> table;
    for (int p = 0; p < 5; ++p) {
        for (int i = 0; i <= 4; ++i)
            table.push_back(
                {std::string(kPaletteNames[p]) + " at " + std::to_string(i * 0.25) + " is stop " + std::to_string(i), p,
                 0.25f * static_cast<float>(i), stop(p, i)});
        table.push_back({std::string(kPaletteNames[p]) + " above 1 is stop 4", p, 1.7f, stop(p, 4)});
        table.push_back({std::string(kPaletteNames[p]) + " below 0 is stop 0", p, -0.3f, stop(p, 0)});
        // Between the stops, and just either side of each one, where a misplaced segment boundary shows.
        for (const float x : {0.1f, 0.24f, 0.26f, 0.375f, 0.49f, 0.51f, 0.74f, 0.76f, 0.9f, 0.99f})
            table.push_back(
                {std::string(kPaletteNames[p]) + " between stops at " + std::to_string(x), p, x, rampModel(p, x)});
    }
    std::vector<ProbeCase> cases;
    for (const RampCase& c : table) cases.push_back({{static_cast<float>(c.palette), c.x, 0, 0}, {kRamp, 0, 0, 0}});
    const std::vector<Vec4> got = run(cases, {}, {});
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t k = 0; k < table.size(); ++k)
        expectNear("ramp " + table[k].name, got[k], {table[k].want[0], table[k].want[1], table[k].want[2], 0}, 3,
                   kColourTolerance);
}

TEST_F(NimbraBodyGLTest, NimbraApClampsPaletteAndStop) {
    struct ApCase {
        const char* name;
        int p, i;
        int wantPalette, wantStop;
    };
    const ApCase table[] = {
        {"Violet stop 3", 2, 3, 2, 3},     {"palette -1 is Solar", -1, 2, 0, 2},
        {"palette 7 is Mono", 7, 1, 4, 1}, {"stop -3 is stop 0", 3, -3, 3, 0},
        {"stop 9 is stop 4", 1, 9, 1, 4},  {"both beyond the table", 12, 12, 4, 4},
    };
    std::vector<ProbeCase> cases;
    for (const ApCase& c : table)
        cases.push_back({{static_cast<float>(c.p), static_cast<float>(c.i), 0, 0}, {kAp, 0, 0, 0}});
    const std::vector<Vec4> got = run(cases, {}, {});
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t k = 0; k < std::size(table); ++k) {
        const Rgb want = stop(table[k].wantPalette, table[k].wantStop);
        expectNear(std::string("ap ") + table[k].name, got[k], {want[0], want[1], want[2], 0}, 3, kColourTolerance);
    }
}

// ---- Influence ----

// A maskField held on the CPU as well as on the GPU.
struct Field {
    int width = 0, height = 0;
    std::vector<float> rgba;  // bottom row first

    Field(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h * 4), 0.f) {}
    float* at(int x, int y) { return &rgba[static_cast<std::size_t>((y * width + x) * 4)]; }
    const float* at(int x, int y) const { return &rgba[static_cast<std::size_t>((y * width + x) * 4)]; }
    float texelClamped(int x, int y, int c) const {
        return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1))[c];
    }

    // Channel c under linear filtering with clamp to edge. `robust` is cleared when the four texels
    // the filter mixes differ, i.e. when the value would depend on the filter's weight precision.
    double linear(double u, double v, int c, bool& robust) const {
        u = std::clamp(u, 0.0, 1.0);
        v = std::clamp(v, 0.0, 1.0);
        const double x = u * width - 0.5, y = v * height - 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const double a = texelClamped(x0, y0, c), b = texelClamped(x0 + 1, y0, c);
        const double d = texelClamped(x0, y0 + 1, c), e = texelClamped(x0 + 1, y0 + 1, c);
        if (a != b || a != d || a != e) robust = false;
        return (a + (b - a) * fx) * (1 - fy) + (d + (e - d) * fx) * fy;
    }
};

// The influence: the wide blur at uv, dilated by eight taps at radius 0.16 Reach (P units) at 0.7 of
// their value.
double influenceModel(const Field& field, double u, double v, double reach, double aspect, bool& robust) {
    double infl = field.linear(u, v, 2, robust);
    const double r = reach * 0.16;
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * kPi * i / 8.0;
        infl = std::max(infl, field.linear(u + std::cos(a) * r / aspect, v + std::sin(a) * r, 2, robust) * 0.7);
    }
    return infl;
}

TEST_F(NimbraBodyGLTest, NimbraInfluenceIsTheWideBlurAtReachZero) {
    // Arbitrary values in every channel, read at texel centres: the influence must be b itself.
    constexpr int W = 8, H = 4;
    Field field(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float* t = field.at(x, y);
            t[0] = 0.1f * static_cast<float>((x * 7 + y * 3) % 10);
            t[1] = 0.05f * static_cast<float>((x + y * 5) % 20);
            t[2] = 0.03125f * static_cast<float>((x * 5 + y * 11) % 33);
            t[3] = 0.5f;
        }
    FloatTexture texture(W, H, field.rgba, GL_LINEAR);
    std::vector<ProbeCase> cases;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            cases.push_back({{qivtest::texelCentre(x, W), qivtest::texelCentre(y, H), 0, 0}, {kInfluence, 0, 0, 0}});
    Uniforms uniforms;
    uniforms.floats = {{"Reach", 0.f}};
    uniforms.resolutionX = 64.f;
    uniforms.resolutionY = 32.f;
    const std::vector<Vec4> got = run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
    ASSERT_EQ(got.size(), cases.size());
    // Texel-centre reads of a float texture return the stored value.
    constexpr double kExact = 1e-7;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const int x = static_cast<int>(k) % W, y = static_cast<int>(k) / W;
        expectNear("texel (" + std::to_string(x) + ", " + std::to_string(y) + ")", got[k], {field.at(x, y)[2], 0, 0, 0},
                   1, kExact);
    }
}

TEST_F(NimbraBodyGLTest, NimbraInfluenceDilatesADiscByEightTapsAtTheReachRadius) {
    // A 256 x 128 field on a 2:1 picture, so one texel is 1/128 P unit both ways. Wide blur 0.8 in a
    // disc of radius 0.03 P around P (1, 0.5), 0.2 elsewhere. Every point below is chosen so that
    // each tap lands at least a texel away from the disc's edge; the model checks that, so the
    // expected values do not depend on the filter's weight precision.
    constexpr int W = 256, H = 128;
    constexpr double kAspect = 2.0, kCx = 1.0, kCy = 0.5, kRadius = 0.03;
    Field field(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double px = (x + 0.5) / W * kAspect, py = (y + 0.5) / H;
            float* t = field.at(x, y);
            t[0] = t[1] = t[3] = 0.f;
            t[2] = std::hypot(px - kCx, py - kCy) < kRadius ? 0.8f : 0.2f;
        }
    FloatTexture texture(W, H, field.rgba, GL_LINEAR);

    struct InflCase {
        const char* name;
        float reach;
        double dx, dy;  // P offset from the disc's centre
    };
    const double R = 0.16 * 0.9, r = 0.16 * 0.5;
    const double diagonal = R / std::sqrt(2.0);
    const InflCase table[] = {
        {"inside the disc: its own value, not scaled", 0.9f, 0, 0},
        {"R to the right: the 180 degree tap lands on the disc", 0.9f, R, 0},
        {"R up and right: the 225 degree tap, x scaled by the aspect", 0.9f, diagonal, diagonal},
        {"R below: the 90 degree tap", 0.9f, 0, -R},
        {"R to the left: the 0 degree tap", 0.9f, -R, 0},
        {"R up and left: the 315 degree tap", 0.9f, -diagonal, diagonal},
        {"R at 22.5 degrees: between two taps, none reaches", 0.9f, R * std::cos(kPi / 8), R * std::sin(kPi / 8)},
        {"0.6 R to the left: inside the ring of taps", 0.9f, -0.6 * R, 0},
        {"2 R away", 0.9f, 2 * R, 0},
        {"Reach 0.5: 0.08 to the left reaches", 0.5f, -r, 0},
        {"Reach 0.5: 0.144 to the left does not", 0.5f, -R, 0},
        {"Reach 0.5: 0.08 above reaches", 0.5f, 0, r},
    };
    for (const float reach : {0.9f, 0.5f}) {
        std::vector<ProbeCase> cases;
        std::vector<const InflCase*> picked;
        for (const InflCase& c : table) {
            if (c.reach != reach) continue;
            const double u = (kCx + c.dx) / kAspect, v = kCy + c.dy;
            cases.push_back({{static_cast<float>(u), static_cast<float>(v), 0, 0}, {kInfluence, 0, 0, 0}});
            picked.push_back(&c);
        }
        Uniforms uniforms;
        uniforms.floats = {{"Reach", reach}};
        uniforms.resolutionX = 2.f * H;
        uniforms.resolutionY = static_cast<float>(H);
        const std::vector<Vec4> got = run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
        ASSERT_EQ(got.size(), cases.size());
        for (std::size_t k = 0; k < cases.size(); ++k) {
            bool robust = true;
            const double want = influenceModel(field, cases[k].a[0], cases[k].a[1], picked[k]->reach, kAspect, robust);
            ASSERT_TRUE(robust) << picked[k]->name << ": a tap lands next to the disc's edge; move the point";
            // Every read is a constant region of a float texture: only the stored values 0.2, 0.8
            // and their product with 0.7 in float32.
            expectNear(picked[k]->name, got[k], {want, 0, 0, 0}, 1, 1e-6);
        }
    }
}

TEST_F(NimbraBodyGLTest, NimbraInfluenceTapsSitAtTheReachRadiusOnASlope) {
    // The wide blur rises along a direction 30 degrees above +x (between two taps) from 0 on a line
    // through P (1, 0.5), 0.6 per P unit, and is 0 behind it. The points lie behind or just past the
    // line, so their influence comes from the taps reaching up the slope, and moves with the tap
    // radius and angles: a 6 % error in the radius changes it by about 0.004.
    constexpr int W = 128, H = 64;
    constexpr double kAspect = 2.0, kCx = 1.0, kCy = 0.5, kSlope = 0.6;
    const double dx = std::cos(kPi / 6), dy = std::sin(kPi / 6);
    Field field(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double px = (x + 0.5) / W * kAspect, py = (y + 0.5) / H;
            field.at(x, y)[2] = static_cast<float>(std::max(0.0, kSlope * ((px - kCx) * dx + (py - kCy) * dy)));
        }
    FloatTexture texture(W, H, field.rgba, GL_LINEAR);

    struct SlopeCase {
        const char* name;
        float reach;
        double along, across;  // P offset from the line's centre point, along the slope and across it
    };
    const SlopeCase table[] = {
        {"0.06 behind the line", 0.9f, -0.06, 0.0},
        {"0.03 behind the line, off to one side", 0.9f, -0.03, 0.2},
        {"on the line", 0.9f, 0.0, -0.15},
        {"0.02 up the slope", 0.9f, 0.02, 0.05},
        {"Reach 0.6, 0.02 behind the line", 0.6f, -0.02, 0.0},
        {"Reach 0.3, 0.01 behind the line", 0.3f, -0.01, 0.1},
    };
    for (const float reach : {0.9f, 0.6f, 0.3f}) {
        std::vector<ProbeCase> cases;
        std::vector<const SlopeCase*> picked;
        for (const SlopeCase& c : table) {
            if (c.reach != reach) continue;
            const double px = kCx + c.along * dx - c.across * dy, py = kCy + c.along * dy + c.across * dx;
            cases.push_back({{static_cast<float>(px / kAspect), static_cast<float>(py), 0, 0}, {kInfluence, 0, 0, 0}});
            picked.push_back(&c);
        }
        Uniforms uniforms;
        uniforms.floats = {{"Reach", reach}};
        uniforms.resolutionX = static_cast<float>(W);
        uniforms.resolutionY = static_cast<float>(H);
        const std::vector<Vec4> got = run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
        ASSERT_EQ(got.size(), cases.size());
        for (std::size_t k = 0; k < cases.size(); ++k) {
            bool robust = true;
            const double want = influenceModel(field, cases[k].a[0], cases[k].a[1], picked[k]->reach, kAspect, robust);
            bool centreRobust = true;
            const double centre = field.linear(cases[k].a[0], cases[k].a[1], 2, centreRobust);
            ASSERT_GT(want, centre + 0.01) << picked[k]->name << ": the taps must decide this case";
            // Neighbouring texels differ by at most 0.6 / 64 and GL filters may round the weights to
            // 1/256 of a texel, so the filter may be off by ~2e-5 from the exact bilinear model.
            expectNear(picked[k]->name, got[k], {want, 0, 0, 0}, 1, 1e-4);
        }
    }
}

// ---- Pre-pass ----

TEST_F(NimbraBodyGLTest, NimbraPreSkipsTheNoiseWhereTheInfluenceIsAtMost0002) {
    struct ThresholdCase {
        const char* name;
        float wide;
    };
    const ThresholdCase table[] = {{"no influence", 0.f}, {"0.001", 0.001f}, {"exactly 0.002", 0.002f}};
    for (const ThresholdCase& c : table) {
        Field field(4, 4);
        for (std::size_t i = 0; i < 16; ++i) field.rgba[4 * i + 2] = c.wide;
        FloatTexture texture(4, 4, field.rgba, GL_LINEAR);
        const std::vector<ProbeCase> cases = {{{0.3f, 0.6f, 0, 0}, {kPre, 0, 0, 0}},
                                              {{0.9f, 0.1f, 0, 0}, {kPre, 0, 0, 0}}};
        Uniforms uniforms;
        uniforms.floats = {{"Reach", 0.9f}, {"Flow_Speed", 1.f}, {"Turbulence", 0.6f}, {"time", 5.f}};
        uniforms.resolutionX = 64.f;
        uniforms.resolutionY = 32.f;
        uniforms.fieldTexelX = uniforms.fieldTexelY = 0.25f;
        const std::vector<Vec4> got = run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
        ASSERT_EQ(got.size(), cases.size()) << c.name;
        // A constant float texture is read back exactly; 0.5 and 0 are constants of the body.
        for (const Vec4& v : got) expectNear(c.name, v, {0.5, c.wide, 0, 0}, 4, 1e-9);
    }
}

// ---- Flow ----

// The flow's period in flow-clock units (time x Flow_Speed) and the wide-field slope and level over
// which its direction turns from straight up to the outward normal.
constexpr double kFlowPeriod = 1.25;
constexpr double kSlopeLow = 3e-4, kSlopeHigh = 1e-2;  // change of the wide field per field texel
constexpr double kLevelHigh = 0.25;                    // wide field

// Where cycle n of flow copy k starts on the noise's time axis: the integer hash of the body.
double cycleStartModel(double n, int k) {
    const double folded = n - 4096.0 * std::floor(n / 4096.0);
    std::uint32_t h = static_cast<std::uint32_t>(folded) * 2u + static_cast<std::uint32_t>(k);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<double>(h >> 8) * (64.0 / 16777216.0);
}

// Flow direction from the wide field's gradient per field texel (gx, gy) and its value b: up, turned
// towards -(gx, gy) / |g| by the product of the two smoothsteps. The gradient per texel and per uv
// point the same way only for square texels in uv, so callers pass the per-uv direction separately.
std::array<double, 2> flowDirModel(double perTexel, double ux, double uy, double b) {
    const double s = smoothstepModel(kSlopeLow, kSlopeHigh, perTexel) * smoothstepModel(0.0, kLevelHigh, b);
    const double l = std::hypot(ux, uy);
    const double ox = l > 0 ? -ux / l : 0.0, oy = l > 0 ? -uy / l : 0.0;
    return {s * ox, (1.0 - s) + s * oy};
}

// fxPre against its definition, with the ten fbm3 evaluations (five for each of the two flow copies)
// taken from the GPU's own fbm3 at sample points computed here: first warp, second warp, flow value,
// each stage's points built from the previous stage's results, then the two copies blended. The field
// is a linear ramp in b (gradient known exactly) or flat (no usable gradient: the flow streams
// upwards); Reach is 0 so the influence is b itself.
TEST_F(NimbraBodyGLTest, NimbraPreFollowsTheTwoPhaseWarpedFlowModel) {
    constexpr int W = 32, H = 16;
    constexpr double kAspect = 2.0;
    struct FlowCase {
        const char* name;
        double slopeU, slopeV;  // b = offset + slopeU u + slopeV v
        float time, flowSpeed, turbulence;
        double offset = 0.1;  // b at uv (0, 0)
    };
    const FlowCase table[] = {
        {"diagonal ramp", 0.5, 0.3, 3.7f, 0.6f, 0.6f},
        {"ramp along -x, fast flow, full turbulence", -0.6, 0.0, 1.25f, 2.5f, 1.f, 0.7},
        {"diagonal ramp, no turbulence", 0.2, 0.6, 8.f, 1.f, 0.f},
        {"gentle ramp: direction half way to up", 0.12, 0.0, 5.3f, 0.6f, 0.6f, 0.3},
        {"low field: direction half way to up", 0.5, 0.3, 2.9f, 0.6f, 0.6f, 0.01},
        {"flat field: streams upwards", 0.0, 0.0, 2.f, 1.5f, 0.8f},
        {"flat field just above the 0.002 threshold", 0.0, 0.0, 4.f, 0.7f, 0.6f, 0.0021},
        {"frozen clock", 0.5, 0.3, 6.f, 0.f, 0.6f},
        {"after an hour", 0.5, 0.3, 4000.f, 0.6f, 0.6f},
        {"both copies half way", -0.3, 0.4, 3.125f, 0.6f, 0.6f, 0.4},
    };
    const int columns[] = {3, 10, 17, 28};
    const int rows[] = {3, 8, 12};

    for (const FlowCase& c : table) {
        Field field(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                field.at(x, y)[2] = static_cast<float>(c.offset + c.slopeU * (x + 0.5) / W + c.slopeV * (y + 0.5) / H);
        FloatTexture texture(W, H, field.rgba, GL_LINEAR);
        Uniforms uniforms;
        uniforms.floats = {{"Reach", 0.f}, {"Flow_Speed", c.flowSpeed}, {"Turbulence", c.turbulence}, {"time", c.time}};
        uniforms.resolutionX = 2.f * H;
        uniforms.resolutionY = static_cast<float>(H);
        uniforms.fieldTexelX = 1.f / W;
        uniforms.fieldTexelY = 1.f / H;
        const std::vector<TextureBinding> textures = {{kMaskFieldUnit, texture.id()}};

        // The two copies: phase, cycle, weight and where each cycle starts on the noise's time axis.
        // The phase in float32 as the body computes it: after an hour its last bit is 1e-4 of a period.
        const double phase = static_cast<double>(c.time * c.flowSpeed / static_cast<float>(kFlowPeriod));
        double tau[2], weight[2], start[2];
        for (int k = 0; k < 2; ++k) {
            const double p = phase + 0.5 * k;
            const double n = std::floor(p);
            tau[k] = (p - n) * kFlowPeriod;
            weight[k] = 1.0 - std::abs(2.0 * (p - n) - 1.0);
            start[k] = cycleStartModel(n, k);
        }

        std::vector<ProbeCase> points;
        std::vector<std::array<double, 2>> q, dir;
        std::vector<double> wide;
        for (int row : rows)
            for (int column : columns) {
                const double u = (column + 0.5) / W, v = (row + 0.5) / H;
                points.push_back({{static_cast<float>(u), static_cast<float>(v), 0, 0}, {kPre, 0, 0, 0}});
                q.push_back({2.2 * u * kAspect, 2.2 * v});
                wide.push_back(field.at(column, row)[2]);
                dir.push_back(
                    flowDirModel(std::hypot(c.slopeU / W, c.slopeV / H), c.slopeU, c.slopeV, field.at(column, row)[2]));
            }
        const std::size_t n = points.size();
        auto fbm3 = [&](const std::vector<std::array<double, 3>>& at) {
            std::vector<ProbeCase> cases;
            for (const auto& p : at)
                cases.push_back({{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0},
                                 {kFbm3, 0, 0, 0}});
            return run(cases, uniforms, textures);
        };

        std::vector<double> sum(n, 0.0);
        for (int k = 0; k < 2; ++k) {
            const double z = start[k] + tau[k];
            std::vector<std::array<double, 3>> stage;
            for (std::size_t i = 0; i < n; ++i) {
                stage.push_back({q[i][0], q[i][1], 0.3 * z});
                stage.push_back({q[i][0] + 5.2, q[i][1] + 5.2, 0.3 * z});
            }
            const std::vector<Vec4> w1 = fbm3(stage);
            ASSERT_EQ(w1.size(), 2 * n) << c.name;
            stage.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const double ax = 2 * q[i][0] + 3 * (w1[2 * i][0] - 0.5) - 0.6 * tau[k] * dir[i][0];
                const double ay = 2 * q[i][1] + 3 * (w1[2 * i + 1][0] - 0.5) - 0.6 * tau[k] * dir[i][1];
                stage.push_back({ax, ay, 0.4 * z});
                stage.push_back({ax + 3.3, ay + 3.3, 0.4 * z});
            }
            const std::vector<Vec4> w2 = fbm3(stage);
            ASSERT_EQ(w2.size(), 2 * n) << c.name;
            stage.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const double bx = 1.6 * q[i][0] + 4 * c.turbulence * (w2[2 * i][0] - 0.5) - 0.8 * tau[k] * dir[i][0];
                const double by =
                    1.6 * q[i][1] + 4 * c.turbulence * (w2[2 * i + 1][0] - 0.5) - 0.8 * tau[k] * dir[i][1];
                stage.push_back({bx, by, 0.2 * z});
            }
            const std::vector<Vec4> flow = fbm3(stage);
            ASSERT_EQ(flow.size(), n) << c.name;
            for (std::size_t i = 0; i < n; ++i) sum[i] += weight[k] * (flow[i][0] - 0.5);
        }
        const double spread = std::sqrt(weight[0] * weight[0] + weight[1] * weight[1]);

        const std::vector<Vec4> got = run(points, uniforms, textures);
        ASSERT_EQ(got.size(), n) << c.name;
        // Each stage's sample points differ from the body's own by float32 rounding (~1e-6 of
        // coordinates up to ~60); fbm3 changes by at most a few units per unit of position and the
        // warps multiply that by up to 4 twice, which stays below 2e-4 per copy. 1e-3 leaves room for
        // the blend's scaling (at most 1.42) and is far below what a wrong warp constant, offset,
        // direction, weight or start does (changes of 0.05 and more).
        constexpr double kFlowTolerance = 1e-3;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = std::string(c.name) + " at " + qivtest::describe(points[i].a);
            const double want = std::clamp(0.5 + sum[i] / spread, 0.0, 1.0);
            expectNear(name + ", flow value", got[i], {want, 0, 0, 0}, 1, kFlowTolerance);
            // Influence and the two zeros pass through exactly (a texel-centre read of the ramp).
            expectNear(name + ", influence and zeros", {got[i][1], got[i][2], got[i][3], 0}, {wide[i], 0, 0, 0}, 3,
                       1e-6);
        }
    }
}

// The flow direction across the region where the wide field's slope fades out: b is a parabola in u
// with its top at u = 0.5, whose slope passes through 0 there and grows linearly either side (the
// wide field across a limb, seen along one axis), probed at 400 points across it. The direction
// must be straight up where the slope is (nearly) 0, the outward normal where it is clear, and may
// change only a little between neighbouring points: a switch at a threshold jumps by 1 or more.
TEST_F(NimbraBodyGLTest, NimbraFlowDirectionTurnsContinuouslyThroughTheSlopeThreshold) {
    constexpr int W = 128, H = 8;
    constexpr int kPoints = 400;
    struct SeamCase {
        const char* name;
        double curvature;  // b = level - curvature (u - 0.5)^2
        double level;
    };
    const SeamCase table[] = {
        {"wide field well above its level threshold", 1.6, 0.9},
        {"wide field falling through its level threshold too", 5.0, 0.3},
        {"gentle slope", 0.6, 0.5},
    };
    for (const SeamCase& c : table) {
        Field field(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double u = (x + 0.5) / W - 0.5;
                field.at(x, y)[2] = static_cast<float>(c.level - c.curvature * u * u);
            }
        FloatTexture texture(W, H, field.rgba, GL_LINEAR);
        std::vector<ProbeCase> cases;
        for (int i = 0; i < kPoints; ++i)
            cases.push_back({{static_cast<float>(0.3 + 0.4 * (i + 0.5) / kPoints), 0.5f, 0, 0}, {kFlowDir, 0, 0, 0}});
        Uniforms uniforms;
        uniforms.resolutionX = static_cast<float>(W);
        uniforms.resolutionY = static_cast<float>(H);
        uniforms.fieldTexelX = 1.f / W;
        uniforms.fieldTexelY = 1.f / H;
        const std::vector<Vec4> got = run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
        ASSERT_EQ(got.size(), cases.size()) << c.name;

        double largestStep = 0.0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            // A parabola's central difference is its exact slope, and the filter's interpolation
            // error is the same at both taps, so the model sees the body's gradient: -2 c u per uv.
            const double u = cases[i].a[0] - 0.5;
            const double slopeUv = -2.0 * c.curvature * u;
            bool robust = true;
            const double b = field.linear(cases[i].a[0], 0.5, 2, robust);
            const std::array<double, 2> want = flowDirModel(std::abs(slopeUv) / W, slopeUv, 0.0, b);
            // Float32 differences of neighbouring field values: ~1e-7 / 1e-4 relative in the
            // slope, times the smoothstep's steepest rise 1.5 / (1e-2 - 3e-4): below 1e-4.
            expectNear(std::string(c.name) + " at u " + std::to_string(cases[i].a[0]), got[i], {want[0], want[1], 0, 0},
                       2, 2e-4);
            if (i > 0)
                largestStep = std::max(
                    largestStep, static_cast<double>(std::hypot(got[i][0] - got[i - 1][0], got[i][1] - got[i - 1][1])));
        }
        // The outer points have a clear slope (2 c x 0.2 / 128 per texel): they stream outward, away
        // from the centre line, at full or partial strength.
        EXPECT_LT(got.front()[0], -0.05f) << c.name;
        EXPECT_GT(got.back()[0], 0.05f) << c.name;
        // At the centre line the slope is 0: straight up.
        const Vec4& centre = got[kPoints / 2];
        EXPECT_NEAR(centre[0], 0.f, 0.02f) << c.name;
        EXPECT_NEAR(centre[1], 1.f, 0.02f) << c.name;
        // Neighbours 1/1000 of the picture apart: the steepest turn the smoothsteps allow moves the
        // direction by at most ~0.01 between them.
        EXPECT_LT(largestStep, 0.03) << c.name << ": the direction jumps";
    }
}

// Rounding of the stored field cannot move the turn: the same fields stored as half floats (11
// significant bits, values below 2^-14 flushed to 0, as some GPUs do) give almost the same direction
// everywhere, both where the field is near 1 (inside a body, where one rounding step is 5e-4) and
// where it is tiny (the far edge of the blur).
TEST_F(NimbraBodyGLTest, NimbraFlowDirectionIgnoresHalfFloatRounding) {
    constexpr int W = 128, H = 8;
    auto toHalf = [](double v) {
        if (std::abs(v) < 6.103515625e-5) return 0.0;  // flushed
        int exponent = 0;
        const double mantissa = std::frexp(v, &exponent);
        return std::ldexp(std::round(mantissa * 2048.0) / 2048.0, exponent);
    };
    struct RoundingCase {
        const char* name;
        double level, curvature, slope;  // b = level + curvature (u - 0.5)^2 + slope u
    };
    const RoundingCase table[] = {
        {"inside a body: near 1, the slope fading out", 0.97, 0.05, 0.0},
        {"inside a body: near 1, a faint tilt", 0.9, 0.0, 0.06},
        {"far edge of the blur: tiny values", 0.0, 4e-4, 0.0},
        {"far edge of the blur: a tiny ramp", 1e-5, 0.0, 2e-4},
    };
    for (const RoundingCase& c : table) {
        Field exact(W, H), half(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double u = (x + 0.5) / W;
                const double b = c.level + c.curvature * (u - 0.5) * (u - 0.5) + c.slope * u;
                exact.at(x, y)[2] = static_cast<float>(b);
                half.at(x, y)[2] = static_cast<float>(toHalf(b));
            }
        FloatTexture exactTexture(W, H, exact.rgba, GL_LINEAR), halfTexture(W, H, half.rgba, GL_LINEAR);
        std::vector<ProbeCase> cases;
        for (int i = 4; i < W - 4; ++i)
            cases.push_back({{static_cast<float>((i + 0.25) / W), 0.5f, 0, 0}, {kFlowDir, 0, 0, 0}});
        Uniforms uniforms;
        uniforms.resolutionX = static_cast<float>(W);
        uniforms.resolutionY = static_cast<float>(H);
        uniforms.fieldTexelX = 1.f / W;
        uniforms.fieldTexelY = 1.f / H;
        const std::vector<Vec4> a = run(cases, uniforms, {{kMaskFieldUnit, exactTexture.id()}});
        const std::vector<Vec4> b = run(cases, uniforms, {{kMaskFieldUnit, halfTexture.id()}});
        ASSERT_EQ(a.size(), cases.size()) << c.name;
        ASSERT_EQ(b.size(), cases.size()) << c.name;
        double largest = 0.0;
        for (std::size_t i = 0; i < cases.size(); ++i)
            largest = std::max(largest, static_cast<double>(std::hypot(a[i][0] - b[i][0], a[i][1] - b[i][1])));
        // A direction taken from rounding noise alone differs by up to 2.
        EXPECT_LT(largest, 0.05) << c.name << ": half-float rounding moves the direction by " << largest;
    }
}

// The flow value over a disc's halo: within 0..1 wherever the noise runs, the same on a second
// evaluation, and independent of the clock exactly when Flow_Speed is 0.
TEST_F(NimbraBodyGLTest, NimbraPreIsBoundedDeterministicAndFrozenAtFlowSpeedZero) {
    constexpr int W = 64, H = 32;
    Field field(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot((x + 0.5) / H - 1.0, (y + 0.5) / H - 0.5);
            field.at(x, y)[2] = static_cast<float>(std::clamp(1.0 - d / 0.4, 0.0, 1.0));
        }
    FloatTexture texture(W, H, field.rgba, GL_LINEAR);
    std::vector<ProbeCase> cases;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 32; ++i)
            cases.push_back({{qivtest::texelCentre(i, 32), qivtest::texelCentre(j, 16), 0, 0}, {kPre, 0, 0, 0}});

    auto evaluate = [&](float flowSpeed, float time) {
        Uniforms uniforms;
        uniforms.floats = {{"Reach", 0.9f}, {"Flow_Speed", flowSpeed}, {"Turbulence", 1.f}, {"time", time}};
        uniforms.resolutionX = static_cast<float>(W);
        uniforms.resolutionY = static_cast<float>(H);
        uniforms.fieldTexelX = 1.f / W;
        uniforms.fieldTexelY = 1.f / H;
        return run(cases, uniforms, {{kMaskFieldUnit, texture.id()}});
    };

    struct ClockCase {
        const char* name;
        float flowSpeed;
        bool frozen;
    };
    const ClockCase table[] = {
        {"Flow_Speed 0", 0.f, true}, {"Flow_Speed 0.6", 0.6f, false}, {"Flow_Speed 3", 3.f, false}};
    for (const ClockCase& c : table) {
        const std::vector<Vec4> early = evaluate(c.flowSpeed, 1.5f);
        const std::vector<Vec4> again = evaluate(c.flowSpeed, 1.5f);
        const std::vector<Vec4> later = evaluate(c.flowSpeed, 40.25f);
        ASSERT_EQ(early.size(), cases.size()) << c.name;
        ASSERT_EQ(again.size(), cases.size()) << c.name;
        ASSERT_EQ(later.size(), cases.size()) << c.name;
        std::size_t noisy = 0;
        double largestChange = 0.0;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::string where = std::string(c.name) + " at " + qivtest::describe(cases[k].a);
            EXPECT_EQ(qivtest::describe(early[k]), qivtest::describe(again[k])) << where << ": not deterministic";
            if (early[k][1] <= 0.002f) continue;
            ++noisy;
            EXPECT_TRUE(early[k][0] >= 0.f && early[k][0] <= 1.f) << where << ": flow value " << early[k][0];
            EXPECT_TRUE(later[k][0] >= 0.f && later[k][0] <= 1.f) << where << ": flow value " << later[k][0];
            largestChange = std::max(largestChange, std::abs(static_cast<double>(later[k][0]) - early[k][0]));
        }
        ASSERT_GE(noisy, cases.size() / 4) << c.name << ": the disc's halo should cover a good part of the grid";
        if (c.frozen) {
            EXPECT_EQ(largestChange, 0.0) << c.name << ": the flow moved with the clock";
        } else {
            // The clock moves the flow by several noise cells over 38 s; a flow that ignores the
            // clock changes by exactly 0.
            EXPECT_GT(largestChange, 0.1) << c.name << ": the flow does not follow the clock";
        }
    }
}

// ---- Main ----

// Everything main reads at one pixel.
struct MainCase {
    const char* name;
    float preX, preY;  // flow value and influence in preTex
    float coverage;    // input alpha = body under Scope "Person" and the Alpha source
    Rgb source;        // straight input colour
    float fieldR, fieldG;
    float palette, intensity, streaks, bodyShow, rim;
};

// main, step by step, in double.
Rgba mainModel(const MainCase& c) {
    const int pal = static_cast<int>(c.palette + 0.5f);
    const double body = c.coverage;
    Rgba res{0, 0, 0, 0};
    const double infl = c.preY;
    if (infl > 0.004) {
        double rid = 1.0 - std::abs(2.0 * c.preX - 1.0);
        rid = std::pow(std::max(rid, 1e-30), 1.5 + (6.0 - 1.5) * c.streaks);
        const double fall = smoothstepModel(0.0, 0.55, infl);
        const double I = std::clamp(rid * fall * c.intensity * 1.4 + fall * 0.15 * c.intensity, 0.0, 1.2);
        res = outPMModel(rampModel(pal, I), smoothstepModel(0.03, 0.35, I) * (1.0 - body * 0.6));
    }
    if (body > 0.001) {
        const double rim = (1.0 - std::abs(c.fieldG - 0.5) * 2.0) * smoothstepModel(0.3, 0.6, c.fieldR);
        const Rgb light = rampModel(pal, 0.8);
        Rgb bc;
        for (std::size_t i = 0; i < 3; ++i) bc[i] = c.source[i] * c.bodyShow + light[i] * rim * c.rim;
        res = overModel(outPMModel(bc, body * (0.35 + 0.65 * std::max<double>(c.bodyShow, rim * c.rim))), res);
    }
    return safePMModel(res);
}

std::vector<MainCase> mainCases() {
    const Rgb orange = {0.8, 0.4, 0.2}, teal = {0.2, 0.6, 0.4}, white = {1, 1, 1}, none = {0, 0, 0};
    return {
        // name, pre x, pre y, coverage, source, F.r, F.g, Palette, Intensity, Streaks, Body_Show, Rim
        {"halo, Streaks 0: ridge exponent 1.5", 0.3f, 0.3f, 0.f, none, 0, 0, 0, 1.f, 0.f, 0.15f, 0.8f},
        {"halo, Streaks 1: ridge exponent 6", 0.3f, 0.3f, 0.f, none, 0, 0, 0, 1.f, 1.f, 0.15f, 0.8f},
        {"halo, Streaks 0.5: ridge exponent 3.75", 0.3f, 0.3f, 0.f, none, 0, 0, 0, 1.f, 0.5f, 0.15f, 0.8f},
        {"halo near the ridge, Violet", 0.46f, 0.2f, 0.f, none, 0, 0, 2, 1.2f, 0.5f, 0.15f, 0.8f},
        {"halo, faint influence", 0.5f, 0.05f, 0.f, none, 0, 0, 1, 1.2f, 0.5f, 0.15f, 0.8f},
        {"Intensity 0 leaves only the dark body", 0.5f, 0.8f, 0.7f, orange, 0.9f, 0.5f, 0, 0.f, 0.5f, 0.15f, 0.8f},
        {"Body_Show 0 and Rim 0: black at 0.35 x body over the halo", 0.45f, 0.6f, 0.8f, orange, 0.9f, 0.5f, 0, 1.2f,
         0.5f, 0.f, 0.f},
        {"Intensity 2: I clamps at 1.2, stop 4 at full coverage", 0.5f, 0.6f, 0.f, none, 0, 0, 0, 2.f, 0.5f, 0.15f,
         0.8f},
        {"I = 1.1625: stop 4 at full coverage, Acid", 0.5f, 0.6f, 0.f, none, 0, 0, 3, 0.75f, 0.5f, 0.15f, 0.8f},
        {"I above 1, Mono", 0.5f, 0.9f, 0.f, none, 0, 0, 4, 1.f, 0.f, 0.15f, 0.8f},
        {"flow value just above 1: ridge 0", 1.0001f, 0.6f, 0.f, none, 0, 0, 0, 1.f, 0.f, 0.15f, 0.8f},
        {"flow value just below 0: ridge 0", -0.0001f, 0.6f, 0.f, none, 0, 0, 0, 1.f, 0.5f, 0.15f, 0.8f},
        {"flow value 1: ridge 0", 1.f, 0.6f, 0.f, none, 0, 0, 0, 1.f, 1.f, 0.15f, 0.8f},
        {"halo at 40 % of its coverage over a full body", 0.5f, 0.6f, 1.f, none, 0.9f, 0.95f, 0, 2.f, 0.5f, 0.f, 0.f},
        {"rim where the soft mask crosses 0.5", 0.5f, 0.f, 1.f, teal, 0.8f, 0.5f, 1, 1.2f, 0.5f, 0.15f, 0.8f},
        {"rim fading with F.g and F.r", 0.5f, 0.f, 1.f, teal, 0.45f, 0.7f, 2, 1.2f, 0.5f, 0.15f, 0.8f},
        {"no rim where the mask is 0.3", 0.5f, 0.f, 0.6f, teal, 0.3f, 0.5f, 2, 1.2f, 0.5f, 0.4f, 1.f},
        {"bright body colour clamps before premultiplying", 0.5f, 0.f, 0.9f, white, 0.8f, 0.5f, 4, 1.2f, 0.5f, 1.f,
         1.f},
        {"body and halo together", 0.52f, 0.4f, 0.5f, orange, 0.6f, 0.4f, 1, 1.2f, 0.5f, 0.15f, 0.8f},
        {"coverage 0.0009 draws no body", 0.5f, 0.f, 0.0009f, orange, 0.9f, 0.5f, 0, 1.2f, 0.5f, 0.5f, 0.8f},
        {"coverage 0.002 draws a faint body", 0.5f, 0.f, 0.002f, orange, 0.9f, 0.5f, 0, 1.2f, 0.5f, 0.5f, 0.8f},
        {"influence 0.004 draws no halo", 0.5f, 0.004f, 0.f, none, 0, 0, 0, 2.f, 0.5f, 0.15f, 0.8f},
        {"Palette 2.6 rounds to Acid", 0.4f, 0.5f, 0.3f, teal, 0.7f, 0.5f, 2.6f, 1.2f, 0.5f, 0.15f, 0.8f},
    };
}

// main run on one pixel whose inputs are the case's values.
Vec4 NimbraBodyGLTest::runMain(const MainCase& c) {
    FloatTexture pre(1, 1, {c.preX, c.preY, 0.f, 0.f});
    FloatTexture field(1, 1, {c.fieldR, c.fieldG, 0.5f, 0.5f});
    const float a = c.coverage;
    FloatTexture input(1, 1,
                       {static_cast<float>(c.source[0]) * a, static_cast<float>(c.source[1]) * a,
                        static_cast<float>(c.source[2]) * a, a});
    Uniforms uniforms;
    uniforms.floats = {{"Palette", c.palette}, {"Intensity", c.intensity},
                       {"Streaks", c.streaks}, {"Body_Show", c.bodyShow},
                       {"Rim", c.rim},         {"Scope", 1.f},
                       {"Mask_Source", 0.f},   {"Reach", 0.9f},
                       {"Flow_Speed", 0.6f},   {"Turbulence", 0.6f}};
    const std::vector<Vec4> got = run({{{0.5f, 0.5f, 0, 0}, {kMain, 0, 0, 0}}}, uniforms,
                                      {{kInputUnit, input.id()}, {kMaskFieldUnit, field.id()}, {kPreUnit, pre.id()}});
    if (got.size() != 1) {
        ADD_FAILURE() << c.name << ": no result";
        return {-1, -1, -1, -1};
    }
    return got[0];
}

// Float32 arithmetic on values up to 2 over a few dozen operations, and the GPU's pow (exp2 and
// log2, a few ulp relative): well under 1e-5. The smallest change a wrong constant makes among
// these cases is above 1e-3.
constexpr double kMainTolerance = 1e-5;

TEST_F(NimbraBodyGLTest, NimbraMainFollowsTheHaloAndBodyModel) {
    for (const MainCase& c : mainCases()) expectNear(c.name, runMain(c), mainModel(c), 4, kMainTolerance);
}

// The behaviours the cases above are named after, each against its own closed form rather than
// the step-by-step model.
TEST_F(NimbraBodyGLTest, NimbraMainNamedBehavioursHoldOnTheirOwn) {
    const std::vector<MainCase> cases = mainCases();
    auto find = [&](const std::string& prefix) -> MainCase {
        for (const MainCase& c : cases)
            if (std::string(c.name).rfind(prefix, 0) == 0) return c;
        ADD_FAILURE() << "no case " << prefix;
        return cases.front();
    };

    // I between 1 and 1.2: the palette's top stop at full coverage.
    for (const char* name : {"Intensity 2:", "I = 1.1625", "I above 1"}) {
        const MainCase c = find(name);
        const Rgb top = stop(static_cast<int>(c.palette), 4);
        expectNear(name, runMain(c), {top[0], top[1], top[2], 1.0}, 4, kMainTolerance);
    }

    // Body_Show 0 and Rim 0: black at coverage 0.35 x body laid over the halo (which is itself drawn
    // at 1 - 0.6 x body of its coverage).
    {
        const MainCase c = find("Body_Show 0 and Rim 0");
        const double body = c.coverage;
        const double rid = std::pow(1.0 - std::abs(2.0 * c.preX - 1.0), 3.75);
        const double fall = smoothstepModel(0, 0.55, c.preY);
        const double I = std::clamp(rid * fall * c.intensity * 1.4 + fall * 0.15 * c.intensity, 0.0, 1.2);
        const Rgba halo = outPMModel(rampModel(0, I), smoothstepModel(0.03, 0.35, I) * (1 - 0.6 * body));
        const double black = 0.35 * body;
        expectNear(c.name, runMain(c),
                   {halo[0] * (1 - black), halo[1] * (1 - black), halo[2] * (1 - black), black + halo[3] * (1 - black)},
                   4, kMainTolerance);
    }

    // Intensity 0: exactly what the same pixel gives with no influence at all.
    {
        const MainCase c = find("Intensity 0");
        MainCase noHalo = c;
        noHalo.preY = 0.f;
        const Vec4 body = runMain(noHalo);
        EXPECT_GT(body[3], 0.3f) << "the dark body is drawn";
        expectNear(c.name, runMain(c), {body[0], body[1], body[2], body[3]}, 4, 0.0);
    }

    // Streaks: exponent 1.5 glows broadly, exponent 6 leaves a thin streak; away from the ridge's
    // centre the sharp one is much fainter.
    {
        const Vec4 broad = runMain(find("halo, Streaks 0:"));
        const Vec4 thin = runMain(find("halo, Streaks 1:"));
        EXPECT_GT(broad[3] - thin[3], 0.1f)
            << "Streaks 0 " << qivtest::describe(broad) << ", Streaks 1 " << qivtest::describe(thin);
    }

    // A flow value just outside 0..1 gives ridge 0: the same pixel as flow value 1, and visible
    // (the base glow), not a NaN turned transparent.
    for (const char* name : {"flow value just above 1", "flow value just below 0"}) {
        MainCase c = find(name);
        MainCase edge = c;
        edge.preX = 1.f;
        const Vec4 atEdge = runMain(edge);
        EXPECT_GT(atEdge[3], 0.1f) << name;
        expectNear(name, runMain(c), {atEdge[0], atEdge[1], atEdge[2], atEdge[3]}, 4, kMainTolerance);
    }
}

}  // namespace
