// The common library's memory accessors and screen logo on the GPU, each against what it must read:
// echoAt's choice of slot, the unfiltered cell reads of the state and pre targets up to the very
// edge, and where brandScreen puts the logo for every placement code. The probes are compiled the
// way the plugin compiles an effect (ShaderProbe); every texture is a tiny float texture made here.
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

class LibraryAccessorsGLTest : public qivtest::GlTest {
protected:
    std::vector<Vec4> run(const std::string& probeText, const std::vector<ProbeCase>& cases,
                          const std::function<void(GLuint)>& setUniforms, const std::vector<TextureBinding>& textures) {
        LinkedProgram program(qivtest::effectVertexSource(),
                              qivtest::libraryProbeSource(probeText, qivtest::libraryParameters()));
        std::string error;
        std::vector<Vec4> results = qivtest::runProbe(program, cases, setUniforms, textures, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return results;
    }
};

// Mirrored wrapping: a read that skips the accessor's clamp to the unit square then lands on the
// other texel (1.75 reads like 0.25, -0.75 like 0.75).
void setMirroredRepeat(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- echoAt ----

TEST_F(LibraryAccessorsGLTest, EchoAtReadsSlotIForZeroToTwoAndTheOldestForAnyOtherIndex) {
    // Four 2 x 1 slots, each with its own number in r and a left (g = 0) and right (g = 1) texel, on
    // units 9 to 12 as the framework binds them.
    std::vector<std::unique_ptr<FloatTexture>> slots;
    std::vector<TextureBinding> bindings;
    for (int s = 0; s < 4; ++s) {
        const float n = static_cast<float>(s + 1);
        slots.push_back(std::make_unique<FloatTexture>(2, 1, std::vector<float>{n, 0, 0, 1, n, 1, 0, 1}));
        setMirroredRepeat(slots.back()->id());
        bindings.push_back({static_cast<GLuint>(9 + s), slots.back()->id()});
    }
    struct Case {
        int index;
        float x;
        int slot;    // 0..3
        float side;  // 0 left texel, 1 right
    };
    const Case table[] = {
        {0, 0.25f, 0, 0},
        {1, 0.25f, 1, 0},
        {2, 0.75f, 2, 1},
        {3, 0.75f, 3, 1},
        {4, 0.25f, 3, 0},
        {-1, 0.25f, 3, 0},
        {100, 0.75f, 3, 1},
        // Outside the unit square the coordinate is clamped, so the read stays on the near edge.
        {0, 1.75f, 0, 1},
        {1, -0.75f, 1, 0},
        {3, 1.75f, 3, 1},
        {7, -0.75f, 3, 0},
    };
    std::vector<ProbeCase> cases;
    for (const Case& c : table) cases.push_back({{static_cast<float>(c.index), c.x, 0.5f, 0}, {}});
    const std::vector<Vec4> got = run(
        "vec4 probe(vec4 a, vec4 b) { return echoAt(int(a.x), a.yz); }", cases,
        [](GLuint program) {
            const char* names[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
            for (int s = 0; s < 4; ++s) qivtest::setUniform1i(program, names[s], 9 + s);
        },
        bindings);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = table[k];
        EXPECT_EQ(got[k][0], static_cast<float>(c.slot + 1))
            << "echoAt(" << c.index << ", (" << c.x << ", 0.5)) read slot " << got[k][0] - 1;
        EXPECT_EQ(got[k][1], c.side) << "echoAt(" << c.index << ", (" << c.x << ", 0.5)) read the wrong texel";
    }
}

// ---- stateCell and preCell ----

TEST_F(LibraryAccessorsGLTest, CellReadsFetchTheTexelUnderPUpToAndIncludingTheFarEdge) {
    // 4 x 2 state and pre targets with linear filtering (as the framework's targets have): each
    // texel holds its own column and row, and the pre target has 10 added, so a filtered read, an
    // index off by one, a lost clamp at p = 1 or the wrong texture all show.
    constexpr int W = 4, H = 2;
    auto texels = [&](float offset) {
        std::vector<float> data;
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                data.insert(data.end(), {static_cast<float>(i) + offset, static_cast<float>(j) + offset, 0.f, 1.f});
            }
        return data;
    };
    FloatTexture state(W, H, texels(0.f), GL_LINEAR);
    FloatTexture pre(W, H, texels(10.f), GL_LINEAR);

    struct Case {
        float x, y;
        int column, row;
    };
    const Case table[] = {
        {1.f, 1.f, 3, 1},       {1.f, 0.f, 3, 0},    {0.f, 1.f, 0, 1},         {0.f, 0.f, 0, 0},
        {0.999f, 0.999f, 3, 1}, {0.25f, 0.5f, 1, 1}, {0.2499f, 0.4999f, 0, 0}, {0.3f, 0.3f, 1, 0},
        {0.6f, 0.7f, 2, 1},     {1.5f, -0.5f, 3, 0}, {-2.f, 3.f, 0, 1},
    };
    std::vector<ProbeCase> cases;
    for (const Case& c : table) cases.push_back({{c.x, c.y, 0, 0}, {}});
    const std::vector<Vec4> got =
        run("vec4 probe(vec4 a, vec4 b) { return vec4(stateCell(a.xy).rg, preCell(a.xy).rg); }", cases,
            [](GLuint program) {
                qivtest::setUniform1i(program, "stateTex", 8);
                qivtest::setUniform1i(program, "preTex", 4);
            },
            {{8, state.id()}, {4, pre.id()}});
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = table[k];
        const Vec4 want = {static_cast<float>(c.column), static_cast<float>(c.row), static_cast<float>(c.column) + 10.f,
                           static_cast<float>(c.row) + 10.f};
        EXPECT_EQ(qivtest::describe(got[k]), qivtest::describe(want))
            << "stateCell and preCell at (" << c.x << ", " << c.y << ")";
    }
}

// ---- brandScreen ----

struct LogoSetting {
    const char* name;
    float loaded;
    float aspect;
    float placement;
    float opacity;
    float offsetX, offsetY, size;
};

// The screen logo over colour c at uv, as the library defines it, on a picture `aspect` wide and 1
// high (P space). The logo is 2 x 2 texels read at (q.x, 1 - q.y). `ambiguous` is set when uv lies
// within `margin` of a box or texel edge, where a float32 GPU and this double model may disagree.
Vec4 brandScreenModel(const LogoSetting& s, double pictureAspect, double u, double v, const Vec4& c,
                      const std::array<Vec4, 4>& logo, bool& ambiguous) {
    ambiguous = false;
    const int placement = static_cast<int>(s.placement + 0.5f);
    if (!(s.loaded > 0.5f) || placement < 2) return c;
    const double A = pictureAspect;
    double h = 0.16 * s.size;
    double w = h * std::max(static_cast<double>(s.aspect), 0.05);
    if (w > 0.92 * A) {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    const double m = 0.045;
    double ox, oy;
    switch (placement) {
        case 2:
            ox = m, oy = 1 - m - h;
            break;
        case 3:
            ox = A - m - w, oy = 1 - m - h;
            break;
        case 4:
            ox = m, oy = m;
            break;
        case 5:
            ox = A - m - w, oy = m;
            break;
        default:
            ox = (A - w) / 2, oy = (1 - h) / 2;
            break;
    }
    ox += s.offsetX * A;
    oy += s.offsetY;
    const double qx = (u * A - ox) / w, qy = (v - oy) / h;
    constexpr double margin = 1e-3;
    for (double edge : {0.0, 0.5, 1.0})
        if (std::abs(qx - edge) < margin || std::abs(qy - edge) < margin) ambiguous = true;
    if (!(qx >= 0 && qx <= 1 && qy >= 0 && qy <= 1)) return c;
    const int tx = std::min(static_cast<int>(qx * 2), 1);
    const int ty = std::min(static_cast<int>((1 - qy) * 2), 1);
    Vec4 l = logo[static_cast<std::size_t>(ty * 2 + tx)];
    for (float& channel : l) channel *= s.opacity;
    Vec4 out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<float>(l[i] + c[i] * (1.0 - l[3]));
    return out;
}

TEST_F(LibraryAccessorsGLTest, BrandScreenPlacesTheLogoForEveryPlacementCode) {
    // A 2 x 2 logo, one opaque premultiplied colour per texel (bottom row first) and a quarter
    // transparent one, so a box in the wrong corner, a missing vertical flip or a mirrored read
    // all change the colours seen.
    const std::array<Vec4, 4> logo = {{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 1}}};
    std::vector<float> texels;
    for (const Vec4& t : logo) texels.insert(texels.end(), t.begin(), t.end());
    FloatTexture logoTexture(2, 2, texels);
    const Vec4 under = {0.1f, 0.2f, 0.3f, 0.6f};

    const LogoSetting settings[] = {
        {"no logo loaded", 0, 1.5f, 3, 1, 0, 0, 1},
        {"placement 0", 1, 1.5f, 0, 1, 0, 0, 1},
        {"placement 1 (beside text)", 1, 1.5f, 1, 1, 0, 0, 1},
        {"top left", 1, 1.5f, 2, 1, 0, 0, 1.5f},
        {"top right", 1, 1.5f, 3, 1, 0, 0, 1.5f},
        {"bottom left", 1, 1.5f, 4, 1, 0, 0, 1.5f},
        {"bottom right", 1, 1.5f, 5, 1, 0, 0, 1.5f},
        {"centred", 1, 1.5f, 6, 1, 0, 0, 1.5f},
        {"code 9 is centred too", 1, 0.5f, 9, 1, 0, 0, 2},
        {"bottom right, offset and half opacity", 1, 1.5f, 5, 0.5f, -0.125f, 0.25f, 2},
        {"top left, wider than the picture: shrunk", 1, 40, 2, 1, 0, 0, 1},
    };
    // A 64 x 32 picture (aspect 2) probed on a 32 x 32 grid of points.
    constexpr float kWidth = 64.f, kHeight = 32.f;
    std::vector<ProbeCase> points;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            const float u = (static_cast<float>(i) + 0.37f) / 32.f, v = (static_cast<float>(j) + 0.61f) / 32.f;
            points.push_back({{u, v, 0, 0}, under});
        }

    for (const LogoSetting& s : settings) {
        const std::vector<Vec4> got = run("vec4 probe(vec4 a, vec4 b) { return brandScreen(b, a.xy); }", points,
                                          [&](GLuint program) {
                                              qivtest::setUniform2f(program, "resolution", kWidth, kHeight);
                                              qivtest::setUniform1i(program, "brandLogo", 7);
                                              const GLint info = glGetUniformLocation(program, "brandLogoInfo");
                                              const GLint pos = glGetUniformLocation(program, "brandLogoPos");
                                              ASSERT_GE(info, 0);
                                              ASSERT_GE(pos, 0);
                                              glUniform4f(info, s.loaded, s.aspect, s.placement, s.opacity);
                                              glUniform4f(pos, s.offsetX, s.offsetY, s.size, 1.f);
                                          },
                                          {{7, logoTexture.id()}});
        ASSERT_EQ(got.size(), points.size()) << s.name;
        int logoPixels = 0, compared = 0, wrong = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            bool ambiguous = false;
            const Vec4 want =
                brandScreenModel(s, kWidth / kHeight, points[k].a[0], points[k].a[1], under, logo, ambiguous);
            if (ambiguous) continue;
            ++compared;
            if (want != under) ++logoPixels;
            bool same = true;
            for (std::size_t c = 0; c < 4; ++c) same = same && std::abs(got[k][c] - want[c]) <= 1e-6f;
            if (!same && wrong++ < 4)
                ADD_FAILURE() << s.name << ": at uv (" << points[k].a[0] << ", " << points[k].a[1] << ") got "
                              << qivtest::describe(got[k]) << ", expected " << qivtest::describe(want);
        }
        EXPECT_EQ(wrong, 0) << s.name << ": " << wrong << " of " << compared << " points differ";
        EXPECT_GT(compared, 900) << s.name;
        const bool shown = s.loaded > 0.5f && s.placement >= 2;
        if (shown) {
            EXPECT_GT(logoPixels, 8) << s.name << ": the test must see the logo";
        } else {
            EXPECT_EQ(logoPixels, 0) << s.name;
        }
    }
}

}  // namespace
