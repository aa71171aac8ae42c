// The framework's field passes (mask, separable blur, field smoothing, input stabilisation) and its
// two copy passes (blit, echo copy), each drawn on tiny float textures and compared with a short CPU
// model of its formula.
//
// Tolerances: unless a test says otherwise the inputs are RGBA32F textures sampled exactly on texel
// centres (or at quarter and half points, which filter weights represent exactly) and the target is
// RGBA32F, so only float rounding and the ~1e-6 error of the interpolated uv remain; 1e-5 covers
// that with room and is still far below any formula slip (the smallest deviation a wrong constant
// would cause in these fixtures is above 1e-3).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shader/FieldPassTestSupport.h"
#include "support/GlTestContext.h"

namespace qivtest {
namespace {

using fieldpass::Binding;
using fieldpass::drawPass;
using fieldpass::expectPicturesNear;
using fieldpass::FloatTexture;
using fieldpass::PassProgram;
using fieldpass::Picture;
using fieldpass::Rgba;
using fieldpass::sampleBilinear;
using fieldpass::Sequence;
using fieldpass::texelCentre;

constexpr float kFloatTolerance = 1e-5f;  // float textures and target; see the file comment
// The luma key works on straight colour: a filter rounding of ~1e-6 on a texel of alpha >= 0.2
// becomes up to 5e-6 in luma, and the key's slope (up to 18.75 per unit of luma) makes that ~1e-4.
constexpr float kKeyTolerance = 2e-4f;
constexpr Rgba kLoud = {1.f, 0.f, 1.f, 1.f};  // padding colour no pass should ever read

// ---- CPU models -------------------------------------------------------------------------------

double smoothstepModel(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double lumaModel(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// One field texel of the mask pass at (u, v): four taps a quarter field texel away, each keyed on
// alpha, straight luma or nothing, averaged with the luma-times-alpha term.
Rgba maskModel(const Picture& input, float maxU, float maxV, float texelU, float texelV, int mode, float lumaKey,
               float u, float v) {
    const float ou = texelU * 0.25f, ov = texelV * 0.25f;
    const float du[4] = {-ou, ou, -ou, ou};
    const float dv[4] = {-ov, -ov, ov, ov};
    double m = 0.0, l = 0.0;
    for (int t = 0; t < 4; ++t) {
        const float qu = std::clamp(u + du[t], 0.f, 1.f), qv = std::clamp(v + dv[t], 0.f, 1.f);
        const Rgba c = sampleBilinear(input, qu * maxU, qv * maxV);
        const double a = c[3];
        const double y = a > 1e-4 ? lumaModel(c[0] / a, c[1] / a, c[2] / a) : 0.0;
        double coverage = a;
        if (mode == 1) coverage = a >= 1e-4 ? smoothstepModel(lumaKey - 0.04, lumaKey + 0.04, y) : 0.0;
        if (mode == 2) coverage = 1.0;
        m += coverage;
        l += y * a;
    }
    return {static_cast<float>(m / 4), 0.f, 0.f, static_cast<float>(l / 4)};
}

// The two 1D kernels of the blur along one axis, over a row or column with clamp to edge.
double softKernel(const std::vector<double>& line, int at) {
    double sum = 0.0, weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        const double w = std::exp(-i * i / 8.0);
        sum += w * line[static_cast<std::size_t>(std::clamp(at + i, 0, static_cast<int>(line.size()) - 1))];
        weights += w;
    }
    return sum / weights;
}

// The wide kernel's weight at x texels: a Gaussian of sigma 12 tapered to 0 by a smoothstep between
// 16 and 26 texels.
double wideWeightModel(int x) {
    const double a = std::abs(x);
    return std::exp(-a * a / 288.0) * (1.0 - smoothstepModel(16.0, 26.0, a));
}

// Every texel out to 25 each side, each with its own weight.
double wideKernel(const std::vector<double>& line, int at) {
    double sum = 0.0, weights = 0.0;
    for (int i = -25; i <= 25; ++i) {
        const double w = wideWeightModel(i);
        sum += w * line[static_cast<std::size_t>(std::clamp(at + i, 0, static_cast<int>(line.size()) - 1))];
        weights += w;
    }
    return sum / weights;
}

// Horizontal pass: r blurred into g and b. Vertical pass: g and b blurred in place. r and a kept.
Picture blurModel(const Picture& src, bool horizontal) {
    Picture out(src.width, src.height);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            std::vector<double> softLine, wideLine;
            if (horizontal) {
                for (int i = 0; i < src.width; ++i) {
                    softLine.push_back(src.at(i, y)[0]);
                    wideLine.push_back(src.at(i, y)[0]);
                }
            } else {
                for (int j = 0; j < src.height; ++j) {
                    softLine.push_back(src.at(x, j)[1]);
                    wideLine.push_back(src.at(x, j)[2]);
                }
            }
            const int at = horizontal ? x : y;
            out.at(x, y) = {src.at(x, y)[0], static_cast<float>(softKernel(softLine, at)),
                            static_cast<float>(wideKernel(wideLine, at)), src.at(x, y)[3]};
        }
    }
    return out;
}

Rgba smoothingModel(const Rgba& c, const Rgba& p, float amin, float warm) {
    if (warm <= 0.5f) return c;
    Rgba out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = std::clamp(amin + smoothstepModel(0.06, 0.35, std::fabs(double(c[i]) - p[i])), 0.0, 1.0);
        out[i] = static_cast<float>(p[i] + (double(c[i]) - p[i]) * a);
    }
    return out;
}

Rgba stabilisationModel(const Rgba& c, const Rgba& p, float amin, float warm) {
    const double k = std::clamp(amin + smoothstepModel(0.1, 0.45, std::fabs(double(c[3]) - p[3])), 0.0, 1.0);
    const double alpha = warm > 0.5f ? p[3] + (double(c[3]) - p[3]) * k : c[3];
    double straight[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < 3; ++i) {
        if (c[3] > 0.02f) {
            straight[i] = double(c[i]) / c[3];
        } else if (warm > 0.5f && p[3] > 0.001f) {  // without history there is no previous colour
            straight[i] = double(p[i]) / p[3];
        }
    }
    return {static_cast<float>(straight[0] * alpha), static_cast<float>(straight[1] * alpha),
            static_cast<float>(straight[2] * alpha), static_cast<float>(alpha)};
}

Rgba premultiplied(float r, float g, float b, float a) { return {r * a, g * a, b * a, a}; }

// ---- fixtures ---------------------------------------------------------------------------------

// A picture placed in the bottom-left corner of a larger texture whose padding is kLoud, the way a
// host hands over a padded input.
Picture padded(const Picture& picture, int padX, int padY) {
    Picture texture(picture.width + padX, picture.height + padY, kLoud);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) texture.at(x, y) = picture.at(x, y);
    return texture;
}

// Premultiplied texels with a spread of alphas (transparent, below the 1e-4 guard, opaque and
// anything from 0.2 up) and straight colours that put the luma on both sides of a 0.12 key. Faint
// alphas between the guard and 0.2 are left out: un-premultiplying divides the filter's rounding by
// alpha, which would make the key's tolerance meaningless.
Picture mixedPicture(int width, int height, std::uint32_t seed) {
    Sequence s(seed);
    Picture p(width, height);
    const float alphas[] = {0.f, 5e-5f, 0.25f, 1.f, 0.5f};
    for (Rgba& t : p.texels) {
        const float pick = s.next();
        const float a = pick < 0.5f ? alphas[static_cast<int>(pick * 10.f)] : s.between(0.2f, 1.f);
        const float level = s.next() < 0.5f ? s.between(0.f, 0.25f) : s.between(0.f, 1.f);
        t = premultiplied(std::min(1.f, level * s.between(0.5f, 1.5f)), level,
                          std::min(1.f, level * s.between(0.5f, 1.5f)), a);
    }
    return p;
}

// Opaque white where x >= edgeX and y >= edgeY, transparent elsewhere.
Picture cornerPicture(int width, int height, int edgeX, int edgeY) {
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x >= edgeX && y >= edgeY) p.at(x, y) = {1.f, 1.f, 1.f, 1.f};
    return p;
}

class FieldPassGLTest : public GlTest {};

// ---- interface --------------------------------------------------------------------------------

// Every pass record's program, compiled as the pipeline compiles it: its active uniforms are exactly
// the ones the record names (a missing or extra one means the pass and the pipeline disagree about
// what it reads), and it links with the screen-quad vertex stage's attributes.
TEST_F(FieldPassGLTest, EachPassRecordNamesExactlyItsProgramsUniforms) {
    for (const fx::PassRecord& record : fx::passRecords()) {
        if (!record.hasProgram()) continue;
        PassProgram program(record.pass);
        ASSERT_TRUE(program.ok()) << record.name << " does not compile or link with the screen-quad vertex stage";
        GLint active = 0;
        glGetProgramiv(program.id(), GL_ACTIVE_UNIFORMS, &active);
        EXPECT_EQ(active, static_cast<GLint>(record.uniforms.size())) << record.name;
        for (const char* u : record.uniforms)
            EXPECT_GE(glGetUniformLocation(program.id(), u), 0) << record.name << " lacks " << u;
        EXPECT_EQ(glGetAttribLocation(program.id(), "vPosition"), 0) << record.name;
        EXPECT_EQ(glGetAttribLocation(program.id(), "vUV"), 1) << record.name;
    }
}

// ---- mask field -------------------------------------------------------------------------------

enum class Fixture { Mixed, Transparent, Corner };

struct MaskCase {
    const char* name;
    Fixture fixture;
    float maskMode;
    float lumaKey;
    int padX, padY;
};

// An 8 x 8 field over a 16 x 16 picture: the four taps of each field texel land on the centres of
// its 2 x 2 block of picture texels, so a tap in the wrong place reads a different texel.
TEST_F(FieldPassGLTest, MaskFieldMatchesTheFourTapModel) {
    const MaskCase cases[] = {
        {"alpha coverage through maxUV", Fixture::Mixed, 0.f, 0.12f, 4, 6},
        {"alpha coverage, unpadded", Fixture::Mixed, 0.f, 0.12f, 0, 0},
        {"luma key 0.12 through maxUV", Fixture::Mixed, 1.f, 0.12f, 4, 6},
        {"luma key 0.3", Fixture::Mixed, 1.f, 0.3f, 2, 0},
        {"full frame keeps the luma", Fixture::Mixed, 2.f, 0.12f, 4, 6},
        {"mode 1.6 rounds to full frame", Fixture::Mixed, 1.6f, 0.12f, 0, 2},
        {"transparent input, alpha mode", Fixture::Transparent, 0.f, 0.12f, 4, 6},
        {"transparent input, full frame", Fixture::Transparent, 2.f, 0.12f, 4, 6},
        {"edges between sub-samples", Fixture::Corner, 0.f, 0.12f, 4, 6},
    };
    constexpr int kField = 8, kPicture = 16;
    PassProgram program(fx::Pass::Mask);
    ASSERT_TRUE(program.ok());
    for (const MaskCase& c : cases) {
        Picture picture(kPicture, kPicture);
        if (c.fixture == Fixture::Mixed) picture = mixedPicture(kPicture, kPicture, 7);
        // Edges at odd texel boundaries split field column 3 and field row 4 between inside and out.
        if (c.fixture == Fixture::Corner) picture = cornerPicture(kPicture, kPicture, 7, 9);
        const Picture texture = padded(picture, c.padX, c.padY);
        const float maxU = float(kPicture) / float(texture.width), maxV = float(kPicture) / float(texture.height);
        FloatTexture input(texture);

        const Picture actual = drawPass(program, kField, kField, {program.read("inputTexture", input.id())}, [&] {
            program.set2f("maxUV", maxU, maxV);
            program.set2f("fieldTexel", 1.f / kField, 1.f / kField);
            program.set1f("maskMode", c.maskMode);
            program.set1f("lumaKey", c.lumaKey);
        });
        Picture expected(kField, kField);
        const int mode = static_cast<int>(c.maskMode + 0.5f);
        for (int y = 0; y < kField; ++y)
            for (int x = 0; x < kField; ++x)
                expected.at(x, y) = maskModel(texture, maxU, maxV, 1.f / kField, 1.f / kField, mode, c.lumaKey,
                                              texelCentre(x, kField), texelCentre(y, kField));
        expectPicturesNear(c.name, actual, expected, mode == 1 ? kKeyTolerance : kFloatTolerance);

        if (c.fixture == Fixture::Corner) {
            // Half the block inside on one axis, half on the other: a quarter of the taps cover.
            EXPECT_NEAR(actual.at(3, 4)[0], 0.25f, kFloatTolerance) << c.name;
            EXPECT_NEAR(actual.at(3, 6)[0], 0.5f, kFloatTolerance) << c.name;
            EXPECT_NEAR(actual.at(5, 4)[0], 0.5f, kFloatTolerance) << c.name;
            EXPECT_NEAR(actual.at(5, 6)[0], 1.0f, kFloatTolerance) << c.name;
        }
    }
}

struct LumaKeyCase {
    const char* name;
    float straightLuma;  // grey level of the straight colour, so its luma is this value
    float alpha;
    float lumaKey;
    float coverage;  // expected r
};

// Uniform inputs, so every tap reads the same texel and r is the key's response to one luma.
TEST_F(FieldPassGLTest, LumaKeyThresholdsUseStraightLuma) {
    const LumaKeyCase cases[] = {
        {"luma 0.08 is outside", 0.08f, 0.25f, 0.12f, 0.f},
        {"luma 0.16 is inside", 0.16f, 0.25f, 0.12f, 1.f},
        {"luma 0.12 is half way", 0.12f, 0.25f, 0.12f, 0.5f},
        {"luma 0.10 on the lower slope", 0.10f, 1.f, 0.12f, 0.15625f},
        {"luma 0.14 on the upper slope", 0.14f, 0.5f, 0.12f, 0.84375f},
        {"luma 0.02 is outside", 0.02f, 1.f, 0.12f, 0.f},
        {"bright but alpha below 1e-4", 1.f, 5e-5f, 0.12f, 0.f},
        // With a key this low, black would already be a quarter inside; the alpha guard must win.
        {"alpha below 1e-4 under a key of 0.02", 1.f, 5e-5f, 0.02f, 0.f},
        {"transparent under a key of 0.02", 0.f, 0.f, 0.02f, 0.f},
    };
    PassProgram program(fx::Pass::Mask);
    ASSERT_TRUE(program.ok());
    for (const LumaKeyCase& c : cases) {
        const float g = c.straightLuma;  // 0.299 + 0.587 + 0.114 = 1, so grey g has luma g
        FloatTexture input(Picture(4, 4, premultiplied(g, g, g, c.alpha)));
        const Picture actual = drawPass(program, 2, 2, {program.read("inputTexture", input.id())}, [&] {
            program.set2f("maxUV", 1.f, 1.f);
            program.set2f("fieldTexel", 0.5f, 0.5f);
            program.set1f("maskMode", 1.f);
            program.set1f("lumaKey", c.lumaKey);
        });
        ASSERT_EQ(actual.texels.size(), 4u) << c.name;
        // Luma channel: straight luma times alpha, zero where the guard blanks the colour.
        const float luma = c.alpha > 1e-4f ? c.straightLuma * c.alpha : 0.f;
        for (const Rgba& t : actual.texels) {
            EXPECT_NEAR(t[0], c.coverage, kFloatTolerance) << c.name;
            EXPECT_NEAR(t[3], luma, kFloatTolerance) << c.name;
        }
    }
}

// ---- separable blur ---------------------------------------------------------------------------

struct BlurCase {
    const char* name;
    int width, height;
    int edgeX, edgeY;  // r is 1 where x >= edgeX and y >= edgeY
};

// The wide kernel's taps sit between texels, where the result rests on the filter's weights: Mesa's
// software renderer filters float textures with float weights, so 1e-5 holds there; a GPU that
// rounds filter weights to 1/256 could be off by up to ~1.5e-4 next to a unit step.
//
// Horizontal then vertical, each against the 1D kernels with clamp to edge. g, b of the source and
// a carry distinct values so a pass that reads or keeps the wrong channel shows.
TEST_F(FieldPassGLTest, SeparableBlurMatchesTheTwoKernels) {
    const BlurCase cases[] = {
        {"step inside a square field", 32, 32, 13, 19},
        {"steps near the borders of a wide field", 48, 24, 4, 21},
    };
    PassProgram program(fx::Pass::BlurHorizontal);
    ASSERT_TRUE(program.ok());
    for (const BlurCase& c : cases) {
        Sequence s(11);
        Picture raw(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                raw.at(x, y) = {(x >= c.edgeX && y >= c.edgeY) ? 1.f : 0.f, 0.7f, 0.3f, s.next()};

        FloatTexture rawTexture(raw);
        const Picture horizontal = drawPass(program, c.width, c.height, {program.read("src", rawTexture.id())}, [&] {
            program.set2f("dir", 1.f / static_cast<float>(c.width), 0.f);
            program.set1f("passIndex", 0.f);
        });
        const Picture expectedHorizontal = blurModel(raw, true);
        expectPicturesNear((std::string(c.name) + ", horizontal").c_str(), horizontal, expectedHorizontal,
                           kFloatTolerance);

        FloatTexture horizontalTexture(horizontal);
        const Picture vertical =
            drawPass(program, c.width, c.height, {program.read("src", horizontalTexture.id())}, [&] {
                program.set2f("dir", 0.f, 1.f / static_cast<float>(c.height));
                program.set1f("passIndex", 1.f);
            });
        expectPicturesNear((std::string(c.name) + ", vertical").c_str(), vertical, blurModel(expectedHorizontal, false),
                           kFloatTolerance);
    }
}

// A thin vertical bar (a mast, an arm seen edge-on) through both passes. The wide field across it must
// be the kernel itself: falling steadily on both sides with no teeth or stripes (a kernel that skips
// texels leaves a comb of the skip's period here), bending gently everywhere, and reaching 0 without a
// step where the support ends (a truncated kernel drops by its last weight there).
TEST_F(FieldPassGLTest, WideBlurOfAThinBarHasNoRippleAndNoEdge) {
    constexpr int kW = 96, kH = 6;
    struct BarCase {
        const char* name;
        int left, width;  // the bar covers columns left .. left + width - 1
    };
    const BarCase cases[] = {{"one texel wide", 40, 1}, {"two texels wide", 47, 2}, {"three texels wide", 30, 3}};
    PassProgram program(fx::Pass::BlurHorizontal);
    ASSERT_TRUE(program.ok());
    for (const BarCase& c : cases) {
        Picture raw(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = c.left; x < c.left + c.width; ++x) raw.at(x, y)[0] = 1.f;
        FloatTexture rawTexture(raw);
        const Picture horizontal = drawPass(program, kW, kH, {program.read("src", rawTexture.id())}, [&] {
            program.set2f("dir", 1.f / kW, 0.f);
            program.set1f("passIndex", 0.f);
        });
        FloatTexture horizontalTexture(horizontal);
        const Picture field = drawPass(program, kW, kH, {program.read("src", horizontalTexture.id())}, [&] {
            program.set2f("dir", 0.f, 1.f / kH);
            program.set1f("passIndex", 1.f);
        });
        const Picture expected = blurModel(blurModel(raw, true), false);
        expectPicturesNear(c.name, field, expected, kFloatTolerance);

        const int row = kH / 2;
        std::vector<double> wide;
        for (int x = 0; x < kW; ++x) wide.push_back(field.at(x, row)[2]);
        const double peak = *std::max_element(wide.begin(), wide.end());
        ASSERT_GT(peak, 0.02) << c.name;
        const auto wideAt = [&wide](int x) { return wide.at(static_cast<std::size_t>(x)); };
        const int right = c.left + c.width - 1;
        // Away from the bar on either side: never rising, strictly falling while above 0.
        for (int x = right; x + 1 < kW; ++x) {
            EXPECT_LE(wideAt(x + 1), wideAt(x) + 1e-6) << c.name << ": rises at column " << x + 1;
            if (wideAt(x + 1) > 1e-6) {
                EXPECT_LT(wideAt(x + 1), wideAt(x)) << c.name << ": flat at column " << x + 1;
            }
        }
        for (int x = c.left; x > 0; --x)
            EXPECT_LE(wideAt(x - 1), wideAt(x) + 1e-6) << c.name << ": rises at column " << x - 1;
        // Second differences: a Gaussian of sigma 12 bends by at most 1/144 of its peak per texel
        // squared, the taper adds about half as much; a comb or a step bends by a good part of the peak.
        for (int x = 1; x + 1 < kW; ++x)
            EXPECT_LE(std::abs(wideAt(x - 1) - 2.0 * wideAt(x) + wideAt(x + 1)), 0.015 * peak)
                << c.name << ": bends sharply at column " << x;
        // The support ends 25 texels beyond the bar (a tap on a texel centre may still pick up ~1e-8 of
        // its neighbour through float rounding of the position), and the last texels are already tiny.
        EXPECT_LT(wideAt(right + 26), 1e-6) << c.name;
        EXPECT_LT(wideAt(c.left - 26), 1e-6) << c.name;
        EXPECT_LT(wideAt(right + 25), 0.005 * peak) << c.name;
        EXPECT_GT(wideAt(right + 24), 0.0) << c.name;
    }
}

// Full Frame through mask, horizontal and vertical blur: the clamped border taps repeat 1, so the
// blurred channels stay 1 right up to the edges, and the luma is still the picture's.
TEST_F(FieldPassGLTest, FullFrameFieldStaysOneAtTheBorders) {
    constexpr int kW = 24, kH = 16;
    PassProgram mask(fx::Pass::Mask);
    PassProgram blur(fx::Pass::BlurHorizontal);
    ASSERT_TRUE(mask.ok() && blur.ok());
    const Picture picture = mixedPicture(2 * kW, 2 * kH, 3);
    FloatTexture input(picture);
    const Picture raw = drawPass(mask, kW, kH, {mask.read("inputTexture", input.id())}, [&] {
        mask.set2f("maxUV", 1.f, 1.f);
        mask.set2f("fieldTexel", 1.f / kW, 1.f / kH);
        mask.set1f("maskMode", 2.f);
        mask.set1f("lumaKey", 0.12f);
    });
    FloatTexture rawTexture(raw);
    const Picture horizontal = drawPass(blur, kW, kH, {blur.read("src", rawTexture.id())}, [&] {
        blur.set2f("dir", 1.f / kW, 0.f);
        blur.set1f("passIndex", 0.f);
    });
    FloatTexture horizontalTexture(horizontal);
    const Picture field = drawPass(blur, kW, kH, {blur.read("src", horizontalTexture.id())}, [&] {
        blur.set2f("dir", 0.f, 1.f / kH);
        blur.set1f("passIndex", 1.f);
    });
    Picture expected(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            expected.at(x, y) = {
                1.f, 1.f, 1.f,
                maskModel(picture, 1.f, 1.f, 1.f / kW, 1.f / kH, 2, 0.12f, texelCentre(x, kW), texelCentre(y, kH))[3]};
    expectPicturesNear("full frame field", field, expected, kFloatTolerance);
}

// ---- field smoothing --------------------------------------------------------------------------

struct SmoothingCase {
    const char* name;
    float amin;
    float warm;
    float lo[4], hi[4];  // per channel, |current - previous| is drawn from [lo, hi]
    bool noHistory;      // previous field holds NaN, as an uninitialised target may
};

TEST_F(FieldPassGLTest, FieldSmoothingBlendsPerChannel) {
    const SmoothingCase cases[] = {
        {"warm 0 passes the current field", 0.28f, 0.f, {0, 0, 0, 0}, {0.49f, 0.49f, 0.49f, 0.49f}, false},
        {"warm 0 ignores a history of NaN", 0.28f, 0.f, {0, 0, 0, 0}, {0.49f, 0.49f, 0.49f, 0.49f}, true},
        {"small changes move by amin", 0.28f, 1.f, {0, 0, 0, 0}, {0.055f, 0.055f, 0.055f, 0.055f}, false},
        {"changes inside the smoothstep band",
         0.28f,
         1.f,
         {0.07f, 0.07f, 0.07f, 0.07f},
         {0.34f, 0.34f, 0.34f, 0.34f},
         false},
        {"jumps above 0.35 pass through",
         0.28f,
         1.f,
         {0.36f, 0.36f, 0.36f, 0.36f},
         {0.49f, 0.49f, 0.49f, 0.49f},
         false},
        {"channels blend independently", 0.28f, 1.f, {0, 0.1f, 0.36f, 0.06f}, {0.05f, 0.3f, 0.49f, 0.35f}, false},
        {"amin 1 outputs the current field", 1.f, 1.f, {0, 0, 0, 0}, {0.49f, 0.49f, 0.49f, 0.49f}, false},
        {"amin 0 holds tiny changes", 0.f, 1.f, {0, 0, 0, 0}, {0.05f, 0.05f, 0.05f, 0.05f}, false},
    };
    constexpr int kSize = 8;
    PassProgram program(fx::Pass::FieldSmoothing);
    ASSERT_TRUE(program.ok());
    for (const SmoothingCase& c : cases) {
        Sequence s(23);
        Picture current(kSize, kSize), previous(kSize, kSize);
        for (std::size_t t = 0; t < current.texels.size(); ++t) {
            for (std::size_t i = 0; i < 4; ++i) {
                const float value = s.next();

                const float d = s.between(c.lo[i], c.hi[i]);  // d < 0.5 keeps one side inside 0..1
                current.texels[t][i] = value;
                previous.texels[t][i] = value + d <= 1.f ? value + d : value - d;
                if (c.noHistory) previous.texels[t][i] = std::numeric_limits<float>::quiet_NaN();
            }
        }
        FloatTexture cur(current), prev(previous);
        const Picture actual = drawPass(program, kSize, kSize,
                                        {program.read("curTex", cur.id()), program.read("prevTex", prev.id())}, [&] {
                                            program.set1f("amin", c.amin);
                                            program.set1f("warm", c.warm);
                                        });
        Picture expected(kSize, kSize);
        for (std::size_t t = 0; t < expected.texels.size(); ++t)
            expected.texels[t] = smoothingModel(current.texels[t], previous.texels[t], c.amin, c.warm);
        expectPicturesNear(c.name, actual, expected, kFloatTolerance);
    }
}

// ---- input stabilisation ----------------------------------------------------------------------

struct StabilisationCase {
    const char* name;
    Rgba current;   // premultiplied
    Rgba previous;  // premultiplied
    float amin;
    float warm;
    float alpha;  // the documented result alpha, or < 0 when only the model speaks
};

TEST_F(FieldPassGLTest, InputStabilisationSmoothsAlphaAndKeepsColourCurrent) {
    const StabilisationCase cases[] = {
        // 0.05 * (1 - 0.28): a small drop moves by amin only.
        {"faint alpha 0.05 to 0 keeps 0.036", {0, 0, 0, 0}, premultiplied(0.6f, 0.4f, 0.2f, 0.05f), 0.28f, 1.f, 0.036f},
        {"alpha 1 to 0 is gone at once", {0, 0, 0, 0}, premultiplied(0.6f, 0.4f, 0.2f, 1.f), 0.28f, 1.f, 0.f},
        {"alpha 0 to 1 arrives at once", premultiplied(0.2f, 0.5f, 0.9f, 1.f), {0, 0, 0, 0}, 0.28f, 1.f, 1.f},
        {"small drop, colour of the current frame", premultiplied(0.2f, 0.5f, 0.9f, 0.5f),
         premultiplied(0.9f, 0.1f, 0.1f, 0.6f), 0.28f, 1.f, -1.f},
        {"drop inside the smoothstep band", premultiplied(0.3f, 0.3f, 0.8f, 0.4f),
         premultiplied(0.9f, 0.1f, 0.1f, 0.7f), 0.28f, 1.f, -1.f},
        {"rise inside the smoothstep band", premultiplied(0.7f, 0.2f, 0.4f, 0.9f),
         premultiplied(0.1f, 0.9f, 0.1f, 0.65f), 0.28f, 1.f, -1.f},
        {"faint current keeps the previous colour", premultiplied(1.f, 0.f, 0.f, 0.01f),
         premultiplied(0.1f, 0.8f, 0.3f, 0.2f), 0.28f, 1.f, -1.f},
        {"faint current and no history is black", premultiplied(1.f, 1.f, 1.f, 0.015f),
         premultiplied(1.f, 1.f, 1.f, 0.0005f), 0.28f, 1.f, -1.f},
        {"warm 0 is the current frame", premultiplied(0.2f, 0.5f, 0.9f, 0.5f), premultiplied(0.9f, 0.1f, 0.1f, 0.6f),
         0.28f, 0.f, 0.5f},
        // The previous target holds nothing defined before the warm-up: its colour must not show.
        {"warm 0, faint current is black", premultiplied(1.f, 0.f, 0.f, 0.01f), premultiplied(0.1f, 0.8f, 0.3f, 0.2f),
         0.28f, 0.f, 0.01f},
        {"amin 1 is the current frame", premultiplied(0.2f, 0.5f, 0.9f, 0.5f), premultiplied(0.9f, 0.1f, 0.1f, 0.6f),
         1.f, 1.f, 0.5f},
    };
    PassProgram program(fx::Pass::Stabilise);
    ASSERT_TRUE(program.ok());
    for (const StabilisationCase& c : cases) {
        FloatTexture input(Picture(2, 2, c.current)), previous(Picture(2, 2, c.previous));
        const Picture actual = drawPass(
            program, 2, 2, {program.read("inputTexture", input.id()), program.read("prevTex", previous.id())}, [&] {
                program.set1f("amin", c.amin);
                program.set1f("warm", c.warm);
                program.set2f("maxUV", 1.f, 1.f);
            });
        const Rgba model = stabilisationModel(c.current, c.previous, c.amin, c.warm);
        if (c.alpha >= 0.f) {
            ASSERT_NEAR(model[3], c.alpha, 1e-6f) << c.name << ": the model disagrees with the documented alpha";
        }
        expectPicturesNear(c.name, actual, Picture(2, 2, model), kFloatTolerance);
    }
}

// A spatial pattern: with maxUV 1 the pass reads both textures at uv over the whole texture.
TEST_F(FieldPassGLTest, InputStabilisationWorksTexelByTexel) {
    constexpr int kW = 12, kH = 10;
    Sequence s(5);
    Picture current(kW, kH), previous(kW, kH);
    for (std::size_t t = 0; t < current.texels.size(); ++t) {
        current.texels[t] = premultiplied(s.next(), s.next(), s.next(), s.next() < 0.2f ? 0.01f : s.next());
        // Previous alphas from 0.05 up, for the same reason as in mixedPicture: un-premultiplying a
        // fainter texel would magnify the filter's rounding past the tolerance.
        previous.texels[t] = premultiplied(s.next(), s.next(), s.next(), s.between(0.05f, 1.f));
    }
    PassProgram program(fx::Pass::Stabilise);
    ASSERT_TRUE(program.ok());
    FloatTexture cur(current), prev(previous);
    const Picture actual =
        drawPass(program, kW, kH, {program.read("inputTexture", cur.id()), program.read("prevTex", prev.id())}, [&] {
            program.set1f("amin", 0.28f);
            program.set1f("warm", 1.f);
            program.set2f("maxUV", 1.f, 1.f);
        });
    Picture expected(kW, kH);
    for (std::size_t t = 0; t < expected.texels.size(); ++t)
        expected.texels[t] = stabilisationModel(current.texels[t], previous.texels[t], 0.28f, 1.f);
    expectPicturesNear("pattern", actual, expected, kFloatTolerance);
}

// A padded host texture stabilised into a smaller target (a reduced render scale): the target keeps
// the texture's layout, and every texel of it, also those just past the picture's edge that later
// reads filter in, must hold picture colour, never padding.
TEST_F(FieldPassGLTest, InputStabilisationAtASmallerSizeNeverReadsThePadding) {
    constexpr int kPictureW = 8, kPictureH = 6, kHardwareW = 12, kHardwareH = 10;
    const Rgba blue = premultiplied(0.1f, 0.2f, 0.9f, 1.f);
    const Rgba loud = {1.f, 0.f, 1.f, 1.f};
    Picture input(kHardwareW, kHardwareH);
    for (int y = 0; y < kHardwareH; ++y)
        for (int x = 0; x < kHardwareW; ++x)
            input.texels[static_cast<std::size_t>(y * kHardwareW + x)] = x < kPictureW && y < kPictureH ? blue : loud;
    const Picture nothing(kHardwareW, kHardwareH, Rgba{0, 0, 0, 0});
    PassProgram program(fx::Pass::Stabilise);
    ASSERT_TRUE(program.ok());
    FloatTexture source(input), previous(nothing);
    for (const auto& size : {std::pair<int, int>{5, 4}, std::pair<int, int>{7, 3}}) {
        const Picture actual =
            drawPass(program, size.first, size.second,
                     {program.read("inputTexture", source.id()), program.read("prevTex", previous.id())}, [&] {
                         program.set1f("amin", 0.28f);
                         program.set1f("warm", 0.f);
                         program.set2f("maxUV", float(kPictureW) / kHardwareW, float(kPictureH) / kHardwareH);
                     });
        const std::string name = std::to_string(size.first) + " x " + std::to_string(size.second);
        expectPicturesNear(name.c_str(), actual, Picture(size.first, size.second, blue), kFloatTolerance);
    }
}

// ---- blit and echo copy -----------------------------------------------------------------------

struct CopyCase {
    const char* name;
    int width, height;  // the picture
    int padX, padY;     // padding around it in the source texture (echo copy only)
    int targetWidth, targetHeight;
};

Picture randomPicture(int width, int height, std::uint32_t seed) {
    Sequence s(seed);
    Picture p(width, height);
    for (Rgba& t : p.texels) t = premultiplied(s.next(), s.next(), s.next(), s.next());
    return p;
}

// Sizes stay in power-of-two ratios so every filter weight is 0, 1/4, 1/2 or 3/4, which the
// rasteriser's filter represents exactly; the float tolerance then holds.
TEST_F(FieldPassGLTest, BlitOutputsTheSourceAtUv) {
    const CopyCase cases[] = {
        {"same size copies texel for texel", 8, 8, 0, 0, 8, 8},
        {"double size upscales bilinearly", 8, 6, 0, 0, 16, 12},
        {"quadruple width", 4, 8, 0, 0, 16, 8},
    };
    PassProgram program(fx::Pass::Blit);
    ASSERT_TRUE(program.ok());
    for (const CopyCase& c : cases) {
        const Picture source = randomPicture(c.width, c.height, 17);
        FloatTexture src(source);
        const Picture actual =
            drawPass(program, c.targetWidth, c.targetHeight, {program.read("src", src.id())}, [&] {});
        Picture expected(c.targetWidth, c.targetHeight);
        for (int y = 0; y < c.targetHeight; ++y)
            for (int x = 0; x < c.targetWidth; ++x)
                expected.at(x, y) =
                    sampleBilinear(source, texelCentre(x, c.targetWidth), texelCentre(y, c.targetHeight));
        expectPicturesNear(c.name, actual, expected, kFloatTolerance);
    }
}

TEST_F(FieldPassGLTest, EchoCopyReadsThePictureThroughMaxUv) {
    const CopyCase cases[] = {
        {"padded picture into a slot of its size", 8, 8, 4, 2, 8, 8},
        {"padded picture into a half-size slot", 8, 8, 4, 8, 4, 4},
        {"unpadded picture into a double-size slot", 8, 4, 0, 0, 16, 8},
    };
    PassProgram program(fx::Pass::EchoCapture);
    ASSERT_TRUE(program.ok());
    for (const CopyCase& c : cases) {
        const Picture picture = randomPicture(c.width, c.height, 29);
        const Picture texture = padded(picture, c.padX, c.padY);
        const float maxU = float(c.width) / float(texture.width), maxV = float(c.height) / float(texture.height);
        FloatTexture input(texture);
        const Picture actual =
            drawPass(program, c.targetWidth, c.targetHeight, {program.read("inputTexture", input.id())},
                     [&] { program.set2f("maxUV", maxU, maxV); });
        // The picture alone, stretched over the slot: padding must not leak in.
        Picture expected(c.targetWidth, c.targetHeight);
        for (int y = 0; y < c.targetHeight; ++y)
            for (int x = 0; x < c.targetWidth; ++x)
                expected.at(x, y) =
                    sampleBilinear(picture, texelCentre(x, c.targetWidth), texelCentre(y, c.targetHeight));
        expectPicturesNear(c.name, actual, expected, kFloatTolerance);
    }
}

}  // namespace
}  // namespace qivtest
