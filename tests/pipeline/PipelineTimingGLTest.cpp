// The frame pipeline's timing and switching decisions, run in-process with small test effects whose
// bodies print what they see into a float host framebuffer: which interval the edge smoothing uses,
// when the stabilisation pass runs and when it starts its history over, what the pre and state
// passes receive (resolution, texel size, bar clock, an empty viewport), when an echo is captured,
// and the shader clock on the normal (wall) clock.
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"
#include "pipeline/PipelineFixture.h"
#include "shader/ShaderProbe.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ffgl::FFGLTextureStruct;
using ffgl::kSuccess;

struct Options {
    std::string body;
    bool pre = false;
    double preBudget = 2073600.0;
    bool state = false;
    int echoCount = 0;
    bool delayParameter = false;  // declares "Delay" (0..1, default 0.125)
    std::optional<ffgl::ClockSources> clock = std::nullopt;
};

class TimingEffect : public fx::FXBase {
public:
    explicit TimingEffect(const Options& options) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        if (options.delayParameter) parameters().addRange("Delay", 0.125f, 0.f, 1.f);
        if (options.pre) EnablePre(0.5f, options.preBudget);
        if (options.state) EnableState(1.0f, 1);
        if (options.echoCount > 0) EnableHistory(options.echoCount, 0.5f, 0.1f);
        if (options.clock) setClockSources(*options.clock);
        Setup(options.body, false, 0, 0);
    }
    void set(const char* name, float value) {
        const int index = parameters().indexOf(name);
        ASSERT_GE(index, 0) << name;
        parameters().setFromHost(static_cast<std::uint32_t>(index), value);
    }
};

// A picture of one straight colour (red, 0, 0) with coverage alpha(x, y), premultiplied, 8 bits.
ffglhost::Image picture(int width, int height, float red, const std::function<float(int, int)>& alpha) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float a = alpha(x, y);
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(red * a * 255.f));
            p[1] = 0;
            p[2] = 0;
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.f));
        }
    return image;
}

ffglhost::Image flat(int width, int height, float alpha) {
    return picture(width, height, 0.5f, [alpha](int, int) { return alpha; });
}

float eightBit(float v) { return std::round(v * 255.f) / 255.f; }
float smoothstepF(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

class PipelineTimingGLTest : public qivtest::PipelineFixture {
protected:
    TimingEffect& start(const Options& options, int width, int height) {
        return startEffect<TimingEffect>(width, height, options);
    }

    void upload(const ffglhost::Image& image) {
        qivtest::PipelineFixture::upload(image);
        mRecord = mInput.record();
    }

    // One host frame at host time `now` with the given host viewport (the whole target by default),
    // reading mRecord as the input.
    std::uint32_t frame(fx::FXBase& effect, double now, int viewportWidth = -1, int viewportHeight = -1) {
        return processFrame(effect, now, viewportWidth < 0 ? mTarget.width() : viewportWidth,
                            viewportHeight < 0 ? mTarget.height() : viewportHeight, mRecord);
    }

    FFGLTextureStruct mRecord{0, 0, 0, 0, 0};
};

// The smoothed mask at the centre and the alpha of the (possibly stabilised) input there.
const char* kFieldBody = "void main() { fragColor = vec4(field(vec2(0.5)).r, srcPM(vec2(0.5)).a, 0.0, 1.0); }";
// The input's alpha alone, as alpha: it survives a finishing step that shows the plain input.
const char* kAlphaBody = "void main() { fragColor = vec4(0.0, 0.0, 0.0, srcPM(vec2(0.5)).a); }";

// ---- Edge smoothing ----

TEST_F(PipelineTimingGLTest, EdgeSmoothingUsesThePreviousFramesInterval) {
    // A uniform picture (every blur is the identity) whose alpha moves in steps small enough that
    // the smoothstep terms stay 0, so both temporal blends move by exactly amin = 1 - (0.9 x
    // Edge_Smooth)^(60 dt) with dt the interval measured in the frame before. The host pauses for a
    // 1/15 s frame once: the frame after it, not that frame, blends with the larger amin.
    struct Step {
        double gap;  // host time since the previous frame
        float alpha;
    };
    const Step steps[] = {{0, 1.f},          {1 / 60.0, 1.f},   {1 / 60.0, 1.f},  {1 / 60.0, 0.96f}, {1 / 15.0, 0.92f},
                          {1 / 60.0, 0.88f}, {1 / 60.0, 0.84f}, {1 / 30.0, 0.8f}, {1 / 60.0, 0.8f}};
    TimingEffect& effect = start({kFieldBody}, 48, 32);
    double now = 20.0, previousDt = 1 / 60.0, lastTime = -1;
    float stabilised = 0.f, mask = 0.f;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        now += steps[i].gap;
        const float amin = 1.f - static_cast<float>(std::pow(0.9 * 0.8, 60.0 * previousDt));
        const bool warm = i >= 2;
        const float c = steps[i].alpha;
        float next = c;
        if (warm)
            next = stabilised +
                   (c - stabilised) * std::clamp(amin + smoothstepF(0.1f, 0.45f, std::fabs(c - stabilised)), 0.f, 1.f);
        stabilised = eightBit(next);
        float nextMask = stabilised;
        if (warm)
            nextMask = mask + (stabilised - mask) *
                                  std::clamp(amin + smoothstepF(0.06f, 0.35f, std::fabs(stabilised - mask)), 0.f, 1.f);
        mask = nextMask;

        upload(flat(48, 32, c));
        ASSERT_EQ(frame(effect, now), kSuccess);
        const auto p = pixel(24, 16);
        EXPECT_NEAR(p[1], stabilised, 1e-6f) << "stabilised alpha, frame " << i;
        EXPECT_NEAR(p[0], mask, 2e-3f) << "smoothed mask, frame " << i;
        previousDt = lastTime < 0 ? 1 / 60.0 : std::clamp(now - lastTime, 1 / 240.0, 1 / 15.0);
        lastTime = now;
    }
}

// ---- Stabilisation: when it runs, and when it starts over ----

// The input is a float texture whose alpha lies between two 8-bit steps: the stabilised copy
// (RGBA8) rounds it, the host input does not, so the main pass shows whether the pass ran.
TEST_F(PipelineTimingGLTest, StabilisationRunsForPersonEdgeSmoothingOrTheMotionReveal) {
    const float alpha = 77.5f / 255.f;
    std::vector<float> texels;
    for (int k = 0; k < 32 * 24; ++k) texels.insert(texels.end(), {0.5f * alpha, 0.f, 0.f, alpha});
    qivtest::FloatTexture input(32, 24, texels);
    mRecord = {32, 24, 32, 24, input.id()};

    struct Case {
        const char* name;
        float scope, edgeSmooth, motionMode, motion;
        bool stabilised;
    };
    const Case table[] = {
        {"Person, Edge_Smooth 0.8", 1, 0.8f, 0, 1, true},
        {"Person, Edge_Smooth 0", 1, 0, 0, 1, false},
        {"Person, Edge_Smooth at its 0.001 threshold", 1, 0.001f, 0, 1, false},
        {"Full Frame, Edge_Smooth 0.8", 0, 0.8f, 0, 1, false},
        {"Person, Edge_Smooth 0, Motion_Mode Motion", 1, 0, 1, 1, true},
        {"Full Frame, Edge_Smooth 0, Motion_Mode Motion at 0.5", 0, 0, 1, 0.5f, true},
        {"Full Frame, Motion_Mode Motion but Motion at its 0.001 threshold", 0, 0, 1, 0.001f, false},
        {"Full Frame, Motion_Mode No Motion", 0, 0, 0, 1, false},
    };
    for (const Case& c : table) {
        TimingEffect& effect = start({kAlphaBody}, 32, 24);
        effect.set("Scope", c.scope);
        effect.set("Edge_Smooth", c.edgeSmooth);
        effect.set("Motion_Mode", c.motionMode);
        effect.set("Motion", c.motion);
        ASSERT_EQ(frame(effect, 5.0), kSuccess) << c.name;
        const float a = pixel(16, 12)[3];
        if (c.stabilised) {
            EXPECT_NEAR(a, eightBit(alpha), 1e-6f) << c.name << ": the stabilised copy must replace the input";
        } else {
            EXPECT_NEAR(a, alpha, 1e-6f) << c.name << ": the host input must be read as it is";
        }
        effect.DeInitGL();
        mEffects.pop_back();
    }
}

TEST_F(PipelineTimingGLTest, StabilisationStartsItsHistoryOverWhenSwitchedBackOn) {
    TimingEffect& effect = start({kAlphaBody}, 32, 24);
    double now = 3.0;
    auto next = [&](float alpha) {
        upload(flat(32, 24, alpha));
        now += 1 / 60.0;
        EXPECT_EQ(frame(effect, now), kSuccess);
        return pixel(16, 12)[3];
    };
    for (int i = 0; i < 4; ++i) next(1.f);
    effect.set("Edge_Smooth", 0.f);  // Person scope: the pass is off for a frame
    EXPECT_NEAR(next(1.f), 1.f, 1e-6f);
    effect.set("Edge_Smooth", 0.8f);
    // Two frames without history after switching on: the current alpha as it is (8 bits) ...
    EXPECT_NEAR(next(0.96f), eightBit(0.96f), 1e-6f) << "first frame back on";
    EXPECT_NEAR(next(0.92f), eightBit(0.92f), 1e-6f) << "second frame back on";
    // ... and from the third the blend with amin 0.28 (60 fps, Edge_Smooth 0.8).
    const float p = eightBit(0.92f), c = eightBit(0.88f);
    EXPECT_NEAR(next(0.88f), eightBit(p + (c - p) * 0.28f), 1e-6f) << "third frame back on";
}

TEST_F(PipelineTimingGLTest, StabilisedTargetsFollowTheInputSize) {
    // After a few frames of a smaller input, a checkerboard input of the viewport's size: with
    // targets re-created at the new size (and their history started over) the main pass sees the
    // checkerboard exactly, texel for texel.
    struct Case {
        const char* name;
        int firstWidth, firstHeight;
    };
    const Case table[] = {{"the width changes", 16, 36}, {"the height changes", 48, 12}, {"both change", 24, 18}};
    const auto checker = [](int x, int y) { return (x + y) % 2 ? 0.6f : 1.f; };
    for (const Case& c : table) {
        TimingEffect& effect =
            start({"void main() { fragColor = vec4(0.0, 0.0, 0.0, srcPM(i_uv / maxUV).a); }"}, 48, 36);
        // The new picture reads as motion to the body physics: no inertia, so nothing is displaced.
        effect.set("Inertia", 0.f);
        upload(flat(c.firstWidth, c.firstHeight, 1.f));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(frame(effect, 1.0 + i / 60.0), kSuccess);
        upload(picture(48, 36, 0.5f, checker));
        ASSERT_EQ(frame(effect, 1.0 + 4 / 60.0), kSuccess);
        const ffglhost::FloatImage image = mTarget.readRgba32f();
        int wrong = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 48; ++x) {
                const float want = eightBit(checker(x, y));  // pictures and read-backs are top row first
                const float got = image.pixel(x, y)[3];
                if (std::fabs(got - want) > 1e-6f && wrong++ < 3)
                    ADD_FAILURE() << c.name << ": alpha at (" << x << ", " << y << " from the top) is " << got
                                  << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        effect.DeInitGL();
        mEffects.pop_back();
    }
}

// ---- Pre and state passes ----

TEST_F(PipelineTimingGLTest, PrePassSeesTheRenderSizeAsResolutionAndItsOwnTexelSize) {
    // Viewport 160 x 120 at Render_Scale 50 %: render 80 x 60. The pre budget of 1000 counts as
    // 4096 pixels, so the pre target is 73 x 55, neither the render nor the viewport size. The main
    // pass goes through the 8-bit scaled target, so values are chosen to differ by far more than
    // 1/255.
    Options options;
    options.pre = true;
    options.preBudget = 1000.0;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(resolution / 256.0, preTexel * 32.0); }\n"
        "void main() { fragColor = preCell(vec2(0.5)); }\n";
    upload(flat(16, 12, 1.f));
    TimingEffect& effect = start(options, 160, 120);
    effect.set("Render_Scale", 3.f);  // 50%
    ASSERT_EQ(frame(effect, 1.0), kSuccess);
    EXPECT_EQ(effect.preTargetSize(), (fx::Size{73, 55}));
    const auto p = pixel(80, 60);
    constexpr float kEightBitStep = 0.5f / 255.f + 1e-3f;  // 8-bit output of half-float values
    EXPECT_NEAR(p[0], 80.f / 256.f, kEightBitStep) << "resolution.x in the pre pass is the render width";
    EXPECT_NEAR(p[1], 60.f / 256.f, kEightBitStep) << "resolution.y in the pre pass is the render height";
    EXPECT_NEAR(p[2], 32.f / 73.f, kEightBitStep) << "preTexel.x is one pre texel";
    EXPECT_NEAR(p[3], 32.f / 55.f, kEightBitStep) << "preTexel.y is one pre texel";
}

TEST_F(PipelineTimingGLTest, PreStateAndMainPassesShareTheFramesBarClock) {
    Options options;
    options.pre = true;
    options.state = true;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(beatClock); }\n"
        "vec4 fxState(vec2 uv) { return vec4(beatClock); }\n"
        "void main() { fragColor = vec4(preCell(vec2(0.5)).r, stateCell(vec2(0.5)).r, beatClock, 4.0) / 4.0; }\n";
    upload(flat(16, 16, 1.f));
    TimingEffect& effect = start(options, 32, 32);
    // Phase 0.95 to 0.02 and 0.9 to 0.3 count a bar; 0.3 to 0.25 does not.
    const float phases[] = {0.25f, 0.5f, 0.95f, 0.02f, 0.3f, 0.25f, 0.9f, 0.3f};
    const float bars[] = {0, 0, 0, 1, 1, 1, 1, 2};
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        effect.setBeatInfo(120.f, phases[i]);
        ASSERT_EQ(frame(effect, 1.0 + static_cast<double>(i) / 60.0), kSuccess);
        const auto p = pixel(16, 16);
        const float want = bars[i] + phases[i];
        // The pre and state targets are half floats: 11 significant bits.
        EXPECT_NEAR(p[0] * 4.f, want, 2e-3f) << "pre pass, frame " << i;
        EXPECT_NEAR(p[1] * 4.f, want, 2e-3f) << "state pass, frame " << i;
        EXPECT_NEAR(p[2] * 4.f, want, 1e-5f) << "main pass, frame " << i;
    }
}

TEST_F(PipelineTimingGLTest, StatePassRunsAtAnEmptyViewport) {
    // The state counts its frames in r and keeps, from its first frame, the resolution it was
    // given in g. A 0 x 0 viewport gives an 8 x 8 state pair, as does the 8 x 8 viewport of the
    // next frame, so the pair is kept and its count shows whether the empty frame ran the pass.
    Options options;
    options.state = true;
    options.body =
        "vec4 fxState(vec2 uv) {\n"
        "  vec4 s = stateCell(uv);\n"
        "  return vec4(s.r + 1.0, s.r < 0.5 ? resolution.x + 100.0 : s.g, 0.0, 0.0);\n"
        "}\n"
        "void main() { vec4 s = stateCell(vec2(0.5)); fragColor = vec4(s.r / 64.0, s.g / 256.0, 0.0, 1.0); }\n";
    upload(flat(8, 8, 1.f));
    TimingEffect& effect = start(options, 8, 8);
    effect.setViewport({0, 0, 0, 0});
    ASSERT_EQ(frame(effect, 1.0, 0, 0), kSuccess);
    effect.setViewport({0, 0, 8, 8});
    ASSERT_EQ(frame(effect, 1.0 + 1 / 60.0, 8, 8), kSuccess);
    const auto p = pixel(4, 4);
    EXPECT_FLOAT_EQ(p[0] * 64.f, 2.f) << "frames of memory: the empty viewport's frame ran the state pass";
    EXPECT_FLOAT_EQ(p[1] * 256.f, 100.f) << "the state pass at a 0 x 0 viewport gets resolution 0";
}

// ---- Echo capture ----

TEST_F(PipelineTimingGLTest, EchoIsCapturedWhenExactlyTheDelayHasPassed) {
    // Delay 0.125 s and frames every 1/16 s: binary fractions, so the elapsed time equals the delay
    // exactly every second frame, and that frame captures.
    Options options;
    options.echoCount = 2;
    options.delayParameter = true;
    options.body = "void main() { fragColor = vec4(echoAge.x, echoAge.y, 0.0, 1.0); }\n";
    upload(flat(16, 16, 1.f));
    TimingEffect& effect = start(options, 16, 16);
    for (int i = 0; i < 8; ++i) {
        const double now = 8.0 + i * 0.0625;
        ASSERT_EQ(frame(effect, now), kSuccess);
        const auto p = pixel(8, 8);
        const bool capture = i % 2 == 0;
        EXPECT_EQ(p[0], capture ? 0.f : 0.0625f) << "age of the newest echo, frame " << i;
        if (i >= 2) {
            EXPECT_EQ(p[1], capture ? 0.125f : 0.1875f) << "age of the older echo, frame " << i;
        }
    }
}

// ---- The normal clock ----

// A scripted wall clock: nanoseconds since some start, read by the shader clock.
struct ScriptedClock {
    std::int64_t now = 0;
    ffgl::ClockSources sources() {
        return ffgl::ClockSources{[this] { return now; }, [] { return false; }};
    }
};

TEST_F(PipelineTimingGLTest, TheNormalClockDrivesTimeFromTheWallClockNotTheHost) {
    ScriptedClock clock;
    clock.now = 7'000'000'000;
    Options options;
    options.clock = clock.sources();
    options.body = "void main() { fragColor = vec4(time / 16.0, deltaTime / 4.0, float(frame) / 64.0, 1.0); }\n";
    upload(flat(16, 16, 1.f));
    TimingEffect& effect = start(options, 16, 16);
    struct Step {
        std::int64_t wall;  // nanoseconds after construction
        double host;        // host time, which the normal clock ignores
        float time, deltaTime;
    };
    const Step steps[] = {
        {2'500'000'000, 100.0, 2.5f, 2.5f}, {2'750'000'000, 100.0, 2.75f, 0.25f}, {3'000'000'000, 50.0, 3.f, 0.25f}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        clock.now = 7'000'000'000 + steps[i].wall;
        ASSERT_EQ(frame(effect, steps[i].host), kSuccess);
        const auto p = pixel(8, 8);
        // Nanoseconds to float seconds rounds to a few 1e-7.
        EXPECT_NEAR(p[0] * 16.f, steps[i].time, 1e-6f) << "frame " << i;
        EXPECT_NEAR(p[1] * 4.f, steps[i].deltaTime, 1e-6f) << "frame " << i;
        EXPECT_FLOAT_EQ(p[2] * 64.f, static_cast<float>(i + 1)) << "frame " << i;
    }
}

// Nimbra on a scripted normal clock draws the same picture as on the demo clock at the same time.
class ScriptedNimbra : public nimbra::Nimbra {
public:
    explicit ScriptedNimbra(ffgl::ClockSources sources) { setClockSources(std::move(sources)); }
};

TEST_F(PipelineTimingGLTest, NimbraRendersOnTheNormalClockAsOnTheDemoClockAtTheSameTime) {
    std::string error;
    ASSERT_TRUE(mTarget.create(96, 54, GL_RGBA32F, error)) << error;
    ScriptedClock clock;
    ScriptedNimbra normal(clock.sources());
    nimbra::Nimbra demo;  // this test program runs on the demo clock
    ASSERT_EQ(normal.InitGL({0, 0, 96, 54}), kSuccess);
    ASSERT_EQ(demo.InitGL({0, 0, 96, 54}), kSuccess);
    std::vector<ffglhost::FloatImage> pictures[2];
    for (int i = 0; i < 3; ++i) {
        upload(ffglhost::renderDancer(96, 54, 20 + i, 32.0));
        // Binary fractions of a second, exact on both clocks. The host timeline of the normal
        // instance is 1000 s ahead, with the same frame intervals.
        const double seconds = 2.0 + i / 32.0;
        clock.now = static_cast<std::int64_t>(std::llround(seconds * 1e9));
        mTarget.clear(0.f, 0.f, 0.f, 0.f);
        ASSERT_EQ(frame(normal, 1000.0 + seconds), kSuccess);
        pictures[0].push_back(mTarget.readRgba32f());
        mTarget.clear(0.f, 0.f, 0.f, 0.f);
        ASSERT_EQ(frame(demo, seconds), kSuccess);
        pictures[1].push_back(mTarget.readRgba32f());
    }
    normal.DeInitGL();
    demo.DeInitGL();
    for (std::size_t i = 0; i < 3; ++i) {
        float largest = 0.f, lit = 0.f;
        for (std::size_t k = 0; k < pictures[0][i].rgba.size(); ++k) {
            largest = std::max(largest, std::fabs(pictures[0][i].rgba[k] - pictures[1][i].rgba[k]));
            lit = std::max(lit, pictures[0][i].rgba[k]);
        }
        EXPECT_LE(largest, 1e-5f) << "frame " << i;
        EXPECT_GT(lit, 0.1f) << "frame " << i << " must show the effect";
    }
}

}  // namespace
