// The Nimbra effect run in-process through the whole frame pipeline, as a host drives it: InitGL,
// ProcessOpenGL into a float host framebuffer, DeInitGL. Inputs are a synthetic dancer or a disc on
// transparency. Checks the effect's promises about whole frames: valid premultiplied colour at any
// setting and size, nothing from nothing, full coverage with Scope "Full Frame", a halo that flows
// with the clock (and only there), and the size of the pre-pass target.
#include "effects/nimbra/Nimbra.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ffgl::kSuccess;
using ffglhost::FloatImage;
using ffglhost::Image;

constexpr double kFps = 30.0;

// A disc of straight colour (r, g, b) on transparency, premultiplied, with a one-pixel soft edge;
// centre and radius in pixels.
Image discPicture(int width, int height, double cx, double cy, double radius, std::array<int, 3> colour) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double a = std::clamp(radius - d + 0.5, 0.0, 1.0);
            std::uint8_t* p = image.pixel(x, y);
            for (std::size_t c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(colour[c] * a));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * a));
        }
    return image;
}

// What a careless host sends: the dancer's straight colour where premultiplied colour belongs (so
// colour exceeds alpha along every soft edge), and colour in fully transparent pixels.
Image carelessPicture(int width, int height, int frame) {
    Image image = ffglhost::renderDancer(width, height, frame, kFps);
    ffglhost::unpremultiplyAlpha(image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            if (p[3] == 0) {
                p[0] = static_cast<std::uint8_t>(40 + (x * 7) % 200);
                p[1] = 180;
                p[2] = static_cast<std::uint8_t>((y * 13) % 256);
            }
        }
    return image;
}

enum class Input { Dancer, Careless, Transparent };

Image picture(Input input, int width, int height, int frame) {
    switch (input) {
        case Input::Dancer:
            return ffglhost::renderDancer(width, height, frame, kFps);
        case Input::Careless:
            return carelessPicture(width, height, frame);
        case Input::Transparent:
            break;
    }
    return Image(width, height);
}

// Every parameter at its minimum or maximum (an option's first or last label).
void setAll(nimbra::Nimbra& effect, bool maximum) {
    ffgl::ParameterSet& p = effect.parameters();
    for (std::uint32_t i = 0; i < p.size(); ++i) p.setFromHost(i, maximum ? p.at(i)->maximum : p.at(i)->minimum);
}

void set(nimbra::Nimbra& effect, const char* name, float value) {
    const int index = effect.parameters().indexOf(name);
    ASSERT_GE(index, 0) << name;
    effect.parameters().setFromHost(static_cast<std::uint32_t>(index), value);
}

// Pixel (x, y) of an image read back top row first, as (r, g, b, a).
std::array<float, 4> at(const FloatImage& image, int x, int y) {
    const float* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::string describe(const std::array<float, 4>& p) {
    std::ostringstream text;
    text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
    return text.str();
}

// The blit after a reduced render interpolates r and a separately, so a pixel with r = a may come
// out one float ulp apart; any real fault (colour over alpha, negative or non-finite values) is far
// larger.
constexpr float kUlp = 1e-6f;

// Every pixel finite with 0 <= r, g, b <= a <= 1. Reports the first few offenders.
void expectValidPremultiplied(const std::string& name, const FloatImage& image) {
    int bad = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = at(image, x, y);
            bool ok = std::isfinite(p[3]) && p[3] >= 0.f && p[3] <= 1.f + kUlp;
            for (std::size_t c = 0; c < 3; ++c) ok = ok && std::isfinite(p[c]) && p[c] >= 0.f && p[c] <= p[3] + kUlp;
            if (!ok && bad++ < 5)
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << " from the top) is " << describe(p);
        }
    if (bad > 5) ADD_FAILURE() << name << ": " << bad << " invalid pixels in all";
}

class NimbraEffectGLTest : public qivtest::GlTest {
protected:
    void TearDown() override {
        if (mEffect) mEffect->DeInitGL();
        mEffect.reset();
        mInput.release();
        mTarget.release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        qivtest::GlTest::TearDown();
    }

    // A new effect on a new width x height RGBA32F host framebuffer.
    nimbra::Nimbra& start(int width, int height) {
        if (mEffect) mEffect->DeInitGL();
        std::string error;
        mTarget.release();
        EXPECT_TRUE(mTarget.create(width, height, GL_RGBA32F, error)) << error;
        mEffect = std::make_unique<nimbra::Nimbra>();
        EXPECT_EQ(mEffect->InitGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}),
                  kSuccess);
        return *mEffect;
    }

    void upload(const Image& image, int padding = 0) {
        std::string error;
        ASSERT_TRUE(mInput.upload(image, padding, error)) << error;
    }

    // One host frame at host time `now`, drawn over a target filled with -1, a value no valid pixel
    // has, so a pixel the effect leaves undrawn shows. The host's GL state must come back unchanged
    // and no GL error may be left.
    FloatImage frame(double now) {
        mTarget.clear(-1.f, -1.f, -1.f, -1.f);
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        glViewport(0, 0, mTarget.width(), mTarget.height());
        mEffect->setHostTime(now);
        ffgl::FFGLTextureStruct record = mInput.record();
        ffgl::FFGLTextureStruct* inputs[] = {&record};
        ffgl::ProcessOpenGLStruct process{1, inputs, mTarget.framebuffer()};
        const ffglhost::GlStateSnapshot before = ffglhost::GlStateSnapshot::capture();
        EXPECT_EQ(mEffect->ProcessOpenGL(process), kSuccess);
        EXPECT_EQ(ffglhost::describeDifferences(before, ffglhost::GlStateSnapshot::capture()), "");
        EXPECT_EQ(ffglhost::takeGlErrorText(), "");
        return mTarget.readRgba32f();
    }

    ffglhost::HostFramebuffer mTarget;
    ffglhost::InputTexture mInput;
    std::unique_ptr<nimbra::Nimbra> mEffect;
};

// Settings applied to a fresh effect.
using Settings = std::function<void(nimbra::Nimbra&)>;

TEST_F(NimbraEffectGLTest, NimbraDrawsTransparentBlackFromATransparentInput) {
    struct Case {
        const char* name;
        Settings settings;
    };
    const Case table[] = {
        {"defaults", [](nimbra::Nimbra&) {}},
        {"strong wide halo",
         [](nimbra::Nimbra& e) {
             set(e, "Reach", 1.f);
             set(e, "Intensity", 2.f);
             set(e, "Rim", 1.f);
         }},
        {"Studio_3D 1", [](nimbra::Nimbra& e) { set(e, "Studio_3D", 1.f); }},
        {"Luma Key source", [](nimbra::Nimbra& e) { set(e, "Mask_Source", 1.f); }},
    };
    for (const Case& c : table) {
        nimbra::Nimbra& effect = start(96, 54);
        c.settings(effect);
        upload(Image(96, 54));
        for (int i = 0; i < 3; ++i) {
            const FloatImage image = frame(10.0 + i / kFps);
            int drawn = 0;
            for (float v : image.rgba) drawn += v != 0.f;
            EXPECT_EQ(drawn, 0) << c.name << ", frame " << i << ": pixel (0, 0) is " << describe(at(image, 0, 0))
                                << ", centre " << describe(at(image, 48, 27));
        }
    }
}

double smoothstepModel(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

TEST_F(NimbraEffectGLTest, NimbraFullFrameScopeCoversTheWholeFrame) {
    struct Case {
        const char* name;
        Input input;
        float bodyShow;
    };
    const Case table[] = {
        {"dancer", Input::Dancer, 0.15f},
        {"transparent input", Input::Transparent, 0.15f},
        {"dancer, Body_Show 0", Input::Dancer, 0.f},
    };
    for (const Case& c : table) {
        // The whole picture is body: the mask and its blurs are 1 everywhere, so there is no rim and
        // the body's coverage is 0.35 + 0.65 Body_Show (so never below 0.35). The halo has full influence and lies over it
        // at 40 % of its coverage: at least its base glow (ridge 0, I = 0.15 x Intensity 1.2), at
        // most full coverage.
        const double body = 0.35 + 0.65 * c.bodyShow;
        const double glowFloor = 0.4 * smoothstepModel(0.03, 0.35, 0.15 * 1.2);
        const double lowestAllowed = body + glowFloor * (1 - body), highestAllowed = body + 0.4 * (1 - body);
        // The blurs of an all-ones mask and the filtered influence are 1 to float rounding.
        constexpr double kRounding = 1e-4;
        nimbra::Nimbra& effect = start(96, 54);
        set(effect, "Scope", 0.f);
        set(effect, "Body_Show", c.bodyShow);
        for (int i = 0; i < 3; ++i) {
            upload(picture(c.input, 96, 54, i));
            const FloatImage image = frame(10.0 + i / kFps);
            const std::string name = std::string(c.name) + ", frame " + std::to_string(i);
            expectValidPremultiplied(name, image);
            int bad = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const float a = at(image, x, y)[3];
                    if (!(a >= lowestAllowed - kRounding && a <= highestAllowed + kRounding) && bad++ < 5)
                        ADD_FAILURE() << name << ": alpha " << a << " at (" << x << ", " << y
                                      << " from the top) is outside " << lowestAllowed << " .. " << highestAllowed;
                }
        }
    }
}

// What the host receives, after the framework's finishing guard; the body's own output is tested
// without that guard in NimbraBodyOutputGLTest. With Motion_Mode on (the maximum case) the whole
// effect is shown while there is no reveal field.
TEST_F(NimbraEffectGLTest, HostGetsValidPremultipliedColourAtEverySetting) {
    struct Case {
        std::string name;
        int width, height, padding;
        Input input;
        Settings settings;
    };
    std::vector<Case> table = {
        {"defaults", 96, 54, 0, Input::Dancer, [](nimbra::Nimbra&) {}},
        {"all parameters at minimum", 96, 54, 0, Input::Dancer, [](nimbra::Nimbra& e) { setAll(e, false); }},
        {"all parameters at maximum", 96, 54, 0, Input::Dancer, [](nimbra::Nimbra& e) { setAll(e, true); }},
        {"Scope Full Frame", 96, 54, 0, Input::Dancer, [](nimbra::Nimbra& e) { set(e, "Scope", 0.f); }},
        {"Luma Key source", 96, 54, 0, Input::Dancer, [](nimbra::Nimbra& e) { set(e, "Mask_Source", 1.f); }},
        {"1 x 1", 1, 1, 0, Input::Dancer, [](nimbra::Nimbra&) {}},
        {"16 x 16", 16, 16, 0, Input::Dancer, [](nimbra::Nimbra&) {}},
        {"padded input", 64, 36, 9, Input::Dancer, [](nimbra::Nimbra&) {}},
        {"careless host: colour above alpha", 96, 54, 0, Input::Careless, [](nimbra::Nimbra&) {}},
        {"careless host, Full Frame, Body_Show 1", 96, 54, 0, Input::Careless,
         [](nimbra::Nimbra& e) {
             set(e, "Scope", 0.f);
             set(e, "Body_Show", 1.f);
         }},
        {"careless host, Luma Key source", 96, 54, 0, Input::Careless,
         [](nimbra::Nimbra& e) { set(e, "Mask_Source", 1.f); }},
    };
    for (int palette = 0; palette < 5; ++palette)
        table.push_back({"palette " + std::to_string(palette) + ", Intensity 2", 96, 54, 0, Input::Dancer,
                         [palette](nimbra::Nimbra& e) {
                             set(e, "Palette", static_cast<float>(palette));
                             set(e, "Intensity", 2.f);
                         }});
    for (const Case& c : table) {
        nimbra::Nimbra& effect = start(c.width, c.height);
        c.settings(effect);
        for (int i = 0; i < 3; ++i) {
            upload(picture(c.input, c.width, c.height, 12 + i), c.padding);
            expectValidPremultiplied(c.name + ", frame " + std::to_string(i), frame(10.0 + i / kFps));
        }
    }
}

// The 3D finish is laid over the body's guarded result by the framework; what reaches the host must
// still be valid premultiplied colour.
TEST_F(NimbraEffectGLTest, HostGetsValidPremultipliedColourWithThe3DFinish) {
    struct Case {
        const char* name;
        Settings settings;
    };
    const Case table[] = {
        {"Studio_3D 1", [](nimbra::Nimbra& e) { set(e, "Studio_3D", 1.f); }},
        {"Studio_3D 1, strong halo and rim",
         [](nimbra::Nimbra& e) {
             set(e, "Studio_3D", 1.f);
             set(e, "Intensity", 2.f);
             set(e, "Rim", 1.f);
             set(e, "Body_Show", 1.f);
         }},
        {"Studio_3D 0.4", [](nimbra::Nimbra& e) { set(e, "Studio_3D", 0.4f); }},
    };
    for (const Case& c : table) {
        nimbra::Nimbra& effect = start(96, 54);
        c.settings(effect);
        for (int i = 0; i < 3; ++i) {
            upload(picture(Input::Dancer, 96, 54, 12 + i));
            expectValidPremultiplied(std::string(c.name) + ", frame " + std::to_string(i), frame(10.0 + i / kFps));
        }
    }
}

// Padding beyond the picture is loud magenta: the output must be the same as from an unpadded
// texture holding the same picture, up to the picture's top and right edges where the padding lies
// (reads stay half a texel inside the picture).
TEST_F(NimbraEffectGLTest, NimbraNeverSamplesTheInputPadding) {
    constexpr int W = 128, H = 72;
    std::vector<FloatImage> results;
    for (const int padding : {0, 9}) {
        set(start(W, H), "Inertia", 0.f);
        for (int i = 0; i < 3; ++i) {
            upload(ffglhost::renderDancer(W, H, 20 + i, kFps), padding);
            const FloatImage image = frame(10.0 + i / kFps);
            if (i == 2) results.push_back(image);
        }
    }
    ASSERT_EQ(results.size(), 2u);
    // Same picture, same clock, but the input is read at positions scaled by a different maxUV, so
    // they round differently; GL may quantise filter weights to 1/256 of a texel, so the 8-bit input
    // may be read up to 1/256 of a neighbour's contrast apart, which the rim's steepest slope (x 10)
    // can grow to ~0.04 at worst (the largest seen is below 0.01). A read of the opaque magenta
    // padding changes coverage and colour by tenths.
    constexpr float kSame = 0.04f;
    int differing = 0, covered = 0;
    for (int y = 0; y < H; ++y)  // rows from the top
        for (int x = 0; x < W; ++x) {
            const auto a = at(results[0], x, y), b = at(results[1], x, y);
            covered += a[3] > 0.1f;
            for (std::size_t c = 0; c < 4; ++c)
                if (!(std::abs(a[c] - b[c]) <= kSame) && differing++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << " from the top): unpadded " << describe(a)
                                  << ", padded " << describe(b);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, W * H / 20) << "the compared region shows the dancer and its halo";
}

// At a reduced render scale the stabilised input is made smaller than the host texture; its last
// row and column must still read the picture, not the opaque padding. An empty (transparent)
// picture must then give an empty frame at every scale: a read of the padding shows as a halo strip
// along the right and top edges.
TEST_F(NimbraEffectGLTest, NimbraNeverSamplesTheInputPaddingAtReducedRenderScales) {
    constexpr int W = 160, H = 90;
    struct Case {
        const char* name;
        float renderScale;
    };
    const Case table[] = {{"Full", 1.f}, {"75%", 2.f}, {"50%", 3.f}};
    for (const Case& c : table) {
        nimbra::Nimbra& effect = start(W, H);
        set(effect, "Render_Scale", c.renderScale);
        for (int i = 0; i < 3; ++i) {
            upload(Image(W, H), 20);
            const FloatImage image = frame(10.0 + i / kFps);
            int lit = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const auto p = at(image, x, y);
                    if (p[3] > 1e-3f && lit++ < 3)
                        ADD_FAILURE() << c.name << ", frame " << i << ": pixel (" << x << ", " << y
                                      << " from the top) is " << describe(p);
                }
            EXPECT_EQ(lit, 0) << c.name << ", frame " << i;
        }
    }
}

// A still disc in the middle of the frame: the halo around it flows as the clock runs, the far
// corners (no influence there) stay transparent black, and Flow_Speed 0 stops the flow.
TEST_F(NimbraEffectGLTest, NimbraHaloFlowsWithTheClockOnlyAroundThePerformer) {
    constexpr int W = 128, H = 72;
    constexpr double kRadius = 0.15 * H;
    struct Case {
        const char* name;
        float flowSpeed;
        bool flows;
    };
    const Case table[] = {{"Flow_Speed 0.6", 0.6f, true}, {"Flow_Speed 3", 3.f, true}, {"Flow_Speed 0", 0.f, false}};
    for (const Case& c : table) {
        nimbra::Nimbra& effect = start(W, H);
        set(effect, "Flow_Speed", c.flowSpeed);
        upload(discPicture(W, H, W / 2.0, H / 2.0, kRadius, {230, 200, 40}));
        // The first frames carry no field history; the fields of a still picture settle on them.
        for (int i = 0; i < 3; ++i) frame(10.0 + i / 60.0);
        const FloatImage early = frame(10.0 + 3 / 60.0);
        const FloatImage late = frame(11.5);

        float haloChange = 0.f, haloAlpha = 0.f;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double d = std::hypot(x + 0.5 - W / 2.0, y + 0.5 - H / 2.0) / H;  // P units
                const auto a = at(early, x, y), b = at(late, x, y);
                if (d > kRadius / H + 0.03 && d < kRadius / H + 0.15) {
                    haloAlpha = std::max(haloAlpha, a[3]);
                    for (std::size_t k = 0; k < 4; ++k) haloChange = std::max(haloChange, std::abs(a[k] - b[k]));
                }
                if (!c.flows) {
                    for (std::size_t k = 0; k < 4; ++k)
                        EXPECT_EQ(a[k], b[k]) << c.name << ": pixel (" << x << ", " << y << " from the top) moved";
                }
            }
        EXPECT_GT(haloAlpha, 0.1f) << c.name << ": there is a halo around the disc";
        if (c.flows) {
            // 1.45 s of flow moves the streaks by a good part of a noise cell; the largest change in
            // the ring is a sizeable fraction of the halo's brightness.
            EXPECT_GT(haloChange, 0.05f) << c.name << ": the halo did not flow";
        }
        // The far corners: no influence, no body.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{W - 1, 0}, std::pair{0, H - 1}, std::pair{W - 1, H - 1},
                                   std::pair{2, 3}, std::pair{W - 3, H - 2}}) {
            for (const FloatImage* image : {&early, &late}) {
                const auto p = at(*image, x, y);
                EXPECT_EQ(describe(p), describe({0.f, 0.f, 0.f, 0.f}))
                    << c.name << ": corner pixel (" << x << ", " << y << " from the top)";
            }
        }
    }
}

// The float textures alive in the context, with their sizes and formats.
// The pre-pass target follows the render size: no fewer than 720 rows while the render is taller,
// the full render below that, and never more than the 1920 x 1080 texel budget.
TEST_F(NimbraEffectGLTest, PreTargetSizeFollowsTheRenderSize) {
    struct Case {
        const char* name;
        int width, height;
        fx::Size expected;
    };
    const Case cases[] = {
        {"1080p", 1920, 1080, {1280, 720}},
        {"render height 700", 1244, 700, {1244, 700}},
        {"360p", 640, 360, {640, 360}},
    };
    for (const Case& c : cases) {
        nimbra::Nimbra& effect = start(c.width, c.height);
        upload(Image(64, 36));  // transparent: the pre-pass skips its noise everywhere, so frames are quick
        frame(10.0);
        EXPECT_EQ(effect.preTargetSize(), c.expected) << c.name;
    }
}

}  // namespace
