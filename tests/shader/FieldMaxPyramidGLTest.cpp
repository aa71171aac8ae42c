// The field's maximum pyramid and the library's bound over a rectangle of the field
// (fieldCoverMax, fieldWideMax), against the field itself: the pyramid is built by its pass as a
// frame builds it, the bound read through a probe compiled as the plugin compiles an effect. The
// bound must never be below the largest texel a read in the rectangle touches (a tile with work
// would be skipped), must not mark far-away texels (every tile would be drawn), and must cost a few
// reads at any size, also when a tile bound asks it nine times over most of the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/PassRun.h"
#include "gl/ScreenQuad.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"

namespace {

using fx::Pass;
using fx::Resource;
using qivtest::FloatTexture;
using qivtest::ProbeCase;
using qivtest::Vec4;

constexpr unsigned kMaskUnit = 1, kPyramidUnit = 2;

// A field of w x h texels, 0 but for hot texels: (x, y, coverage r, wide blur b), values a half
// float holds exactly, as the mask field's.
struct Hot {
    int x, y;
    float r, b;
};
std::vector<float> fieldTexels(int w, int h, const std::vector<Hot>& hot) {
    std::vector<float> texels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0.f);
    for (const Hot& t : hot) {
        const std::size_t i =
            (static_cast<std::size_t>(t.y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(t.x)) * 4;
        texels[i] = std::max(texels[i], t.r);  // two hot texels may share a place
        texels[i + 2] = std::max(texels[i + 2], t.b);
    }
    return texels;
}

// The texels a linear read anywhere in uvMin..uvMax touches, as the library widens them, each way.
void touched(float uvMin, float uvMax, int n, int& lo, int& hi) {
    const auto clampUV = [](float v) { return std::clamp(v, 0.f, 1.f); };
    lo = std::clamp(static_cast<int>(std::floor(clampUV(uvMin) * static_cast<float>(n) - 0.5f - 1.f / 64.f)), 0, n - 1);
    hi = std::clamp(static_cast<int>(std::floor(clampUV(uvMax) * static_cast<float>(n) - 0.5f + 1.f / 64.f)) + 1, 0,
                    n - 1);
}

// The largest (r, b) of the hot texels within `grow` texels of the touched rectangle.
std::array<float, 2> hotMax(const std::vector<Hot>& hot, int w, int h, const Vec4& rect, int grow) {
    int x0, x1, y0, y1;
    touched(rect[0], rect[2], w, x0, x1);
    touched(rect[1], rect[3], h, y0, y1);
    std::array<float, 2> m{0.f, 0.f};
    for (const Hot& t : hot) {
        if (t.x < x0 - grow || t.x > x1 + grow || t.y < y0 - grow || t.y > y1 + grow) continue;
        m[0] = std::max(m[0], t.r);
        m[1] = std::max(m[1], t.b);
    }
    return m;
}

class FieldMaxPyramidGLTest : public qivtest::GlTest {
protected:
    // Builds the pyramid of `field` (w x h) with its pass; returns its texture (0 on failure).
    GLuint buildPyramid(GLuint field, int w, int h) {
        fx::FramePlan plan;
        plan.field = {w, h};
        const fx::PlannedPass planned{Pass::FieldMaxPyramid, Resource::FieldMaxPyramid, {(w + 1) / 2, (h + 1) / 2}};
        fx::FrameContext frame;
        frame.quad = &mQuad;
        frame.resources.publish(Resource::MaskField, field);
        fx::PassRun run{fx::describe(Pass::FieldMaxPyramid), planned, plan, frame, mState};
        fx::describe(Pass::FieldMaxPyramid).draw(run);
        return frame.resources.present(Resource::FieldMaxPyramid) ? frame.resources.texture(Resource::FieldMaxPyramid)
                                                                  : 0;
    }

    // probe(a, b): b.x 0 gives (fieldCoverMax, fieldWideMax) over a.xy..a.zw; b.x 1 the largest
    // fieldWideMax of nine rectangles, eight of them a.xy..a.zw and the last b.yz..b.zw (as a tile
    // bound asks it).
    std::vector<Vec4> probe(const std::vector<ProbeCase>& cases, GLuint field, GLuint pyramid) {
        const char* text =
            "vec4 probe(vec4 a, vec4 b) {\n"
            "  if (b.x < 0.5) return vec4(fieldCoverMax(a.xy, a.zw), fieldWideMax(a.xy, a.zw), 0.0, 1.0);\n"
            "  float m = 0.0;\n"
            "  for (int i = 0; i < 8; ++i) m = max(m, fieldWideMax(a.xy + vec2(0.0, float(i) * 1e-6), a.zw));\n"
            "  return vec4(max(m, fieldWideMax(b.yz, vec2(b.w, 1.0))), 0.0, 0.0, 1.0);\n"
            "}\n";
        qivtest::LinkedProgram program(qivtest::effectVertexSource(),
                                       qivtest::libraryProbeSource(text, qivtest::libraryParameters()));
        EXPECT_TRUE(program.ok()) << program.log();
        std::string error;
        std::vector<Vec4> results = qivtest::runProbe(
            program, cases,
            [&](GLuint id) {
                qivtest::setUniform1i(id, "maskField", static_cast<int>(kMaskUnit));
                qivtest::setUniform1i(id, "fieldMaxPyramid", static_cast<int>(kPyramidUnit));
            },
            {{kMaskUnit, field}, {kPyramidUnit, pyramid}}, error);
        EXPECT_EQ(error, "");
        return results;
    }

    void TearDown() override {
        mState.release();
        mQuad.release();
        qivtest::GlTest::TearDown();
    }

    gl::ScreenQuad mQuad;
    fx::FrameworkState mState;
};

// Random rectangles of every size over fields of the sizes the framework makes (480 wide) and odd
// small ones: never below the largest touched texel, and 0 where no hot texel lies within the
// twice the rectangle's span of it.
TEST_F(FieldMaxPyramidGLTest, TheBoundHoldsEveryTouchedTexelAndNothingFarAway) {
    ASSERT_TRUE(mQuad.create());
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{480, 270}, Size{480, 16}, Size{37, 23}, Size{5, 3}}) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        std::mt19937 random(static_cast<unsigned>(size.w * 1000 + size.h));
        std::uniform_int_distribution<int> xs(0, size.w - 1), ys(0, size.h - 1);
        std::vector<Hot> hot;
        for (int i = 0; i < 6; ++i)
            hot.push_back(
                {xs(random), ys(random), 0.125f * static_cast<float>(i + 1), 1.f - 0.125f * static_cast<float>(i)});
        hot.push_back({size.w - 1, size.h - 1, 0.0625f, 0.09375f});  // the last texel, which odd halving folds in
        FloatTexture field(size.w, size.h, fieldTexels(size.w, size.h, hot));
        const GLuint pyramid = buildPyramid(field.id(), size.w, size.h);
        ASSERT_NE(pyramid, 0u);

        std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
        std::vector<ProbeCase> cases;
        for (int i = 0; i < 256; ++i) {
            float u0 = unit(random), u1 = unit(random), v0 = unit(random), v1 = unit(random);
            // A quarter small (within a few texels), the rest of any size.
            if (i % 4 == 0) {
                u1 = u0 + 4.f / static_cast<float>(size.w);
                v1 = v0 + 3.f / static_cast<float>(size.h);
            }
            cases.push_back({{std::min(u0, u1), std::min(v0, v1), std::max(u0, u1), std::max(v0, v1)}, {0, 0, 0, 0}});
        }
        const std::vector<Vec4> results = probe(cases, field.id(), pyramid);
        ASSERT_EQ(results.size(), cases.size());
        int farAndZero = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Vec4& rect = cases[i].a;
            const std::array<float, 2> exact = hotMax(hot, size.w, size.h, rect, 0);
            ASSERT_GE(results[i][0], exact[0]) << "coverage, case " << i << ": " << qivtest::describe(rect);
            ASSERT_GE(results[i][1], exact[1]) << "wide blur, case " << i;
            int x0, x1, y0, y1;
            touched(rect[0], rect[2], size.w, x0, x1);
            touched(rect[1], rect[3], size.h, y0, y1);
            const int grow = 2 * std::max(x1 - x0, y1 - y0) + 2;
            const std::array<float, 2> near = hotMax(hot, size.w, size.h, rect, grow);
            ASSERT_LE(results[i][0], near[0]) << "coverage from far away, case " << i;
            ASSERT_LE(results[i][1], near[1]) << "wide blur from far away, case " << i;
            farAndZero += near[1] == 0.f;
        }
        if (size.w * size.h > 1000) {
            EXPECT_GT(farAndZero, 10) << "the fixture must have rectangles with nothing near";
        }
    }
}

// A tile bound asks the bound nine times over most of the field in one fragment: eight rectangles
// over the empty left part, then one with the hot texel. The ninth answer must count; a bound that
// loops over every texel runs past what llvmpipe lets one fragment loop and loses it.
TEST_F(FieldMaxPyramidGLTest, NineLargeRectanglesInOneFragmentAllCount) {
    ASSERT_TRUE(mQuad.create());
    constexpr int kW = 480, kH = 270;
    FloatTexture field(kW, kH, fieldTexels(kW, kH, {{400, 200, 0.f, 0.625f}}));
    const GLuint pyramid = buildPyramid(field.id(), kW, kH);
    ASSERT_NE(pyramid, 0u);
    const std::vector<Vec4> results = probe({{{0.f, 0.f, 0.7f, 1.f}, {1.f, 0.7f, 0.f, 1.f}}}, field.id(), pyramid);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0], 0.625f);
}

// Without the pyramid at the field's size (its 1 x 1 white stand-in, or one of another field) a
// large rectangle's bound is 1, never a guess from the wrong texture.
TEST_F(FieldMaxPyramidGLTest, WithoutAPyramidOfTheFieldTheBoundIsOne) {
    ASSERT_TRUE(mQuad.create());
    FloatTexture field(480, 270, fieldTexels(480, 270, {}));
    FloatTexture white(1, 1, {1.f, 1.f, 1.f, 1.f});
    const std::vector<Vec4> results = probe({{{0.f, 0.f, 0.5f, 0.5f}, {0, 0, 0, 0}}}, field.id(), white.id());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0], 1.f);
    EXPECT_EQ(results[0][1], 1.f);
}

}  // namespace
