// The frame pipeline run in-process with small test effects whose bodies print what they see
// (resolution, fields, memory timing) into a float target, and with allocation failures injected.
#include "framework/FXBase.h"
#include "gl/ProgramCache.h"
#include "gl/RenderTarget.h"
#include "gl/SharedTargetCache.h"
#include "pipeline/PipelineFixture.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using ffgl::FFGLTextureStruct;
using ffgl::kSuccess;

struct ProbeOptions {
    std::string body;
    bool pre = false;
    bool state = false;
    int echoCount = 0;
};

class ProbeEffect : public fx::FXBase {
public:
    explicit ProbeEffect(const ProbeOptions& options) {
        parameters().addRange("Amount", 0.5f, 0.f, 1.f);
        if (options.pre) EnablePre(0.5f, 2073600.0);
        if (options.state) EnableState(1.0f, 1);
        if (options.echoCount > 0) EnableHistory(options.echoCount, 0.5f, 0.1f);
        Setup(options.body, false, 0, 0);
    }
    void set(const char* name, float value) {
        const int index = parameters().indexOf(name);
        ASSERT_GE(index, 0) << name;
        parameters().setFromHost(static_cast<std::uint32_t>(index), value);
    }
};

// An input picture of one premultiplied colour, every pixel alike.
ffglhost::Image flatPicture(int width, int height, float red, float alpha) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(red * alpha * 255.f));
            p[1] = 0;
            p[2] = 0;
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.f));
        }
    return image;
}

class PipelineGLTest : public qivtest::PipelineFixture {
protected:
    ProbeEffect& start(const ProbeOptions& options, int width, int height) {
        return startEffect<ProbeEffect>(width, height, options);
    }

    // One host frame at host time `now` into the whole target; returns the plugin's result.
    std::uint32_t frame(ProbeEffect& effect, double now) {
        return frameAtViewport(effect, now, mTarget.width(), mTarget.height());
    }

    // The same with a host viewport of any size (also larger than the target, or empty).
    std::uint32_t frameAtViewport(ProbeEffect& effect, double now, int viewportWidth, int viewportHeight) {
        return processFrame(effect, now, viewportWidth, viewportHeight, mInput.record());
    }
};

const char* kResolutionBody = "void main() { fragColor = vec4(resolution / 4096.0, 0.0, 1.0); }";
// What passes through the RGBA8 scaled target is rounded to 8 bits.
constexpr float kEightBit = 0.5f / 255.f + 1e-6f;

TEST_F(PipelineGLTest, HalfRenderScaleDrawsSmallerAndBlitsThroughOneSharedTarget) {
    const int sharedBefore = gl::sharedTargetCount();
    upload(flatPicture(64, 36, 1.f, 1.f));
    ProbeEffect& first = start({kResolutionBody}, 1920, 1080);
    first.set("Render_Scale", 3.f);  // 50%
    ASSERT_EQ(frame(first, 1.0), kSuccess);
    // resolution is the render size inside the main pass; the blit covers the whole output.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1919, 1079}, std::pair{960, 540}}) {
        const auto p = pixel(x, y);
        EXPECT_NEAR(p[0], 960.f / 4096.f, kEightBit) << x << "," << y;
        EXPECT_NEAR(p[1], 540.f / 4096.f, kEightBit) << x << "," << y;
    }
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore + 1);

    ProbeEffect& second = start({kResolutionBody}, 1920, 1080);
    second.set("Render_Scale", 3.f);
    ASSERT_EQ(frame(second, 1.0), kSuccess);
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore + 1) << "same context and size: one target";
    first.DeInitGL();
    ASSERT_EQ(frame(second, 1.1), kSuccess) << "the survivor keeps the shared target";
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore + 1);

    second.set("Render_Scale", 1.f);  // Full: straight into the host framebuffer
    ASSERT_EQ(frame(second, 1.2), kSuccess);
    EXPECT_NEAR(pixel(5, 5)[0], 1920.f / 4096.f, 1e-6f) << "full size: no 8-bit detour";
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore) << "back at full scale, the last user lets the target go";
    second.set("Render_Scale", 3.f);
    ASSERT_EQ(frame(second, 1.3), kSuccess);
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore + 1) << "and takes it again when scaling returns";
    second.DeInitGL();
    EXPECT_EQ(gl::sharedTargetCount(), sharedBefore) << "the last user's clean-up deletes it";
}

// Mask alpha of the field centre, as the main pass sees it.
const char* kFieldBody = "void main() { fragColor = vec4(field(vec2(0.5)).r, srcPM(vec2(0.5)).a, 0.0, 1.0); }";

TEST_F(PipelineGLTest, StabilisationAndFieldSmoothingFollowTheirModels) {
    // CPU model: the stabilised alpha (stored in 8 bits) and the smoothed mask, frame by frame, at
    // 60 fps with Edge_Smooth 0.8 (amin 0.28). A uniform picture makes every blur the identity.
    const std::vector<float> inputAlpha = {1.f, 1.f, 1.f, 0.9f, 0.9f, 0.f};
    auto smooth = [](float t) { return t * t * (3.f - 2.f * t); };
    auto ramp = [&](float a, float b, float x) { return smooth(std::clamp((x - a) / (b - a), 0.f, 1.f)); };
    const float amin = 1.f - 0.72f;
    float stabilised = 0.f, mask = 0.f;
    ProbeEffect& effect = start({kFieldBody}, 48, 32);
    for (size_t i = 0; i < inputAlpha.size(); ++i) {
        const bool warm = i >= 2;  // two frames without history after the targets are created
        const float c = inputAlpha[i];
        float next = c;
        if (warm)
            next = stabilised +
                   (c - stabilised) * std::clamp(amin + ramp(0.1f, 0.45f, std::fabs(c - stabilised)), 0.f, 1.f);
        stabilised = std::round(next * 255.f) / 255.f;
        float nextMask = stabilised;
        if (warm)
            nextMask = mask + (stabilised - mask) *
                                  std::clamp(amin + ramp(0.06f, 0.35f, std::fabs(stabilised - mask)), 0.f, 1.f);
        mask = nextMask;

        upload(flatPicture(48, 32, 0.5f, c));
        ASSERT_EQ(frame(effect, 10.0 + static_cast<double>(i) / 60.0), kSuccess);
        const auto p = pixel(24, 16);
        // Half-float field targets: about 3 significant digits; 8-bit stabilised alpha modelled exactly.
        EXPECT_NEAR(p[0], mask, 2e-3f) << "frame " << i;
        EXPECT_NEAR(p[1], stabilised, 1e-3f) << "frame " << i;
    }
    EXPECT_EQ(mask, 0.f) << "a drop of 0.45 or more passes straight through";
}

TEST_F(PipelineGLTest, AResizeKeepsFieldHistoryOnlyWhenTheAspectStays) {
    // A step of the mask from 1 to about 0.9: with warm field history the smoothed mask moves by
    // amin 0.28 plus its smoothstep term; straight after the field targets are re-created it takes
    // the new value at once.
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool historyKept;
    };
    const Case cases[] = {
        {"same aspect, twice the size", 96, 64, true},
        {"other aspect", 48, 48, false},
    };
    for (const Case& c : cases) {
        ProbeEffect& effect = start({kFieldBody}, 48, 32);
        effect.set("Scope", 0.f);  // Full Frame: no stabilisation, mask 1 everywhere ...
        effect.set("Mask_Source", 0.f);
        upload(flatPicture(48, 32, 1.f, 1.f));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(frame(effect, 1.0 + i / 60.0), kSuccess);
        effect.set("Scope", 1.f);  // ... then the alpha mask of a 0.9-alpha picture, a step of 0.1
        effect.set("Edge_Smooth", 0.8f);
        effect.setViewport({0, 0, c.width, c.height});
        upload(flatPicture(48, 32, 1.f, 0.9f));
        ASSERT_EQ(frame(effect, 1.0 + 4 / 60.0), kSuccess);
        const float stabilisedFirstFrame = std::round(0.9f * 255.f) / 255.f;  // stabilisation just switched on
        const float step = 1.f - stabilisedFirstFrame;
        const float t = std::clamp((step - 0.06f) / 0.29f, 0.f, 1.f);
        const float blend = 0.28f + t * t * (3.f - 2.f * t);
        const float expected = c.historyKept ? 1.f - step * blend : stabilisedFirstFrame;
        EXPECT_NEAR(pixel(24, 16)[0], expected, 2e-3f) << c.name;
        effect.DeInitGL();
        mEffects.pop_back();
    }
}

TEST_F(PipelineGLTest, StateResetsAfterAPauseAndEchoesCaptureOnTheirInterval) {
    // The body prints the frames of memory (in 64ths), the echo ages of echoTex0 and echoTex2, and
    // with Amount at 1 the state interval (times 10) instead of the memory. Values stay inside
    // valid premultiplied colour, since the host only ever gets that.
    ProbeOptions options;
    options.state = true;
    options.echoCount = 2;
    options.body =
        "vec4 fxState(vec2 uv) { return stateCell(uv) + vec4(1.0, 0.0, 0.0, 0.0); }\n"
        "void main() {\n"
        "  float r = Amount > 0.5 ? stateDt * 10.0 : stateCell(vec2(0.5)).r / 64.0;\n"
        "  fragColor = vec4(r, echoAge.x, echoAge.z, 1.0);\n"
        "}\n";
    upload(flatPicture(32, 32, 1.f, 1.f));
    ProbeEffect& effect = start(options, 32, 32);
    effect.set("Amount", 0.f);

    std::vector<int> captureFrames;
    double now = 10.0;
    for (int i = 0; i < 40; ++i) {
        now = 10.0 + i / 60.0;
        ASSERT_EQ(frame(effect, now), kSuccess);
        const auto p = pixel(16, 16);
        EXPECT_FLOAT_EQ(p[0] * 64.f, static_cast<float>(i + 1)) << "frames of memory since the start";
        if (p[1] == 0.f) captureFrames.push_back(i);
        // echoTex2 repeats the older of the two slots; both hold the first frame until the first
        // regular capture.
        if (captureFrames.size() >= 2) {
            EXPECT_GT(p[2], p[1]) << "frame " << i;
        } else {
            EXPECT_EQ(p[2], p[1]) << "frame " << i;
        }
    }
    ASSERT_GE(captureFrames.size(), 5u);
    EXPECT_EQ(captureFrames.front(), 0);
    for (size_t i = 1; i < captureFrames.size(); ++i) {
        const int gap = captureFrames[i] - captureFrames[i - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << "capture gap " << gap;
    }

    effect.set("Amount", 1.f);
    now += 2.0;  // the host paused for two seconds
    ASSERT_EQ(frame(effect, now), kSuccess);
    auto p = pixel(16, 16);
    EXPECT_FLOAT_EQ(p[0], 10.f / 60.f) << "a reset interval";
    EXPECT_EQ(p[1], 0.f) << "every echo slot refilled";
    EXPECT_EQ(p[2], 0.f);
    effect.set("Amount", 0.f);
    ASSERT_EQ(frame(effect, now + 1.0 / 60.0), kSuccess);
    p = pixel(16, 16);
    EXPECT_FLOAT_EQ(p[0] * 64.f, 2.f) << "the state started over at the pause";
}

TEST_F(PipelineGLTest, AllocationFailuresSkipOrFailAndTheNextFrameRecovers) {
    ProbeOptions options;
    options.pre = true;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(0.75); }\n"
        "void main() { fragColor = vec4(preAt(vec2(0.5)).r, resolution / 4096.0, 1.0); }\n";
    upload(flatPicture(40, 30, 1.f, 1.f));
    ProbeEffect& effect = start(options, 40, 30);

    // A refused frame leaves the host framebuffer at 0.25.
    auto fillHostTarget = [this] {
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer());
        glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    };
    // Field targets missing: the frame fails and the host framebuffer is not drawn.
    fillHostTarget();
    gl::setTargetCreationFilter([](int, int, GLenum format) { return format != GL_RGBA16F; });
    EXPECT_NE(frame(effect, 1.0), kSuccess);
    EXPECT_EQ(pixel(20, 15)[0], 0.25f);

    // Only the pre target fails (it is the 40 x 30 float target): the pass is skipped.
    gl::setTargetCreationFilter([](int w, int, GLenum format) { return !(format == GL_RGBA16F && w == 40); });
    ASSERT_EQ(frame(effect, 1.1), kSuccess);
    EXPECT_EQ(pixel(20, 15)[0], 0.f) << "no pre target: preTex reads nothing";
    gl::setTargetCreationFilter(nullptr);
    ASSERT_EQ(frame(effect, 1.2), kSuccess);
    EXPECT_NEAR(pixel(20, 15)[0], 0.75f, 1e-3f) << "retried and drawn";

    // The scaled main target fails: the main pass draws straight into the host framebuffer.
    effect.set("Render_Scale", 3.f);
    gl::setTargetCreationFilter([](int, int, GLenum format) { return format != GL_RGBA8; });
    ASSERT_EQ(frame(effect, 1.3), kSuccess);
    EXPECT_NEAR(pixel(20, 15)[1], 40.f / 4096.f, 1e-6f);
    gl::setTargetCreationFilter(nullptr);
    ASSERT_EQ(frame(effect, 1.4), kSuccess);
    EXPECT_NEAR(pixel(20, 15)[1], 20.f / 4096.f, kEightBit) << "scaled again once the target can be had";
    EXPECT_NEAR(pixel(20, 15)[2], 16.f / 4096.f, kEightBit) << "render height 15 rises to the 16 px minimum";

    // A fresh instance's first frame makes every kept target anew: the 32-bit physics gradient
    // fails, the half-float fields after it are made. One failure refuses the frame, whatever is
    // made after it.
    ProbeEffect& fresh = start(options, 40, 30);
    fillHostTarget();
    gl::setTargetCreationFilter([](int, int, GLenum format) { return format != GL_RGBA32F; });
    EXPECT_NE(frame(fresh, 2.0), kSuccess);
    EXPECT_EQ(pixel(20, 15)[0], 0.25f);
    gl::setTargetCreationFilter(nullptr);
}

// A library call means the same in every effect pass: echoAt in the pre and state passes reads the
// echo history, as in the main pass, not whatever sits on another unit (the input).
TEST_F(PipelineGLTest, PreStateAndMainPassesReadTheSameSharedFields) {
    ProbeOptions options;
    options.pre = true;
    options.state = true;
    options.echoCount = 1;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(echoAt(0, uv).r, 0.0, 0.0, 1.0); }\n"
        "vec4 fxState(vec2 uv) { return vec4(echoAt(0, uv).r, preAt(uv).r, 0.0, 1.0); }\n"
        "void main() { fragColor = vec4(echoAt(0, i_uv).r, preAt(i_uv).r, stateAt(i_uv).r, stateAt(i_uv).g); }\n";
    upload(flatPicture(32, 24, 1.f, 1.f));
    ProbeEffect& effect = start(options, 32, 24);
    ASSERT_EQ(frame(effect, 1.0), kSuccess);  // the first frame fills the echo slot with red 1
    upload(flatPicture(32, 24, 0.2f, 1.f));
    ASSERT_EQ(frame(effect, 1.02), kSuccess);  // before the 0.1 s delay: no capture of the new input
    const auto p = pixel(16, 12);
    EXPECT_NEAR(p[0], 1.f, kEightBit) << "main pass: the echo";
    EXPECT_NEAR(p[1], 1.f, kEightBit) << "pre pass: the echo, not the input (0.2)";
    EXPECT_NEAR(p[2], 1.f, kEightBit) << "state pass: the echo, not the input (0.2)";
    EXPECT_NEAR(p[3], 1.f, kEightBit) << "state pass: this frame's pre target";
}

TEST_F(PipelineGLTest, SteadyStateCreatesNoGlObjectsAndCompilesNothing) {
    ProbeOptions options;
    options.pre = true;
    options.state = true;
    options.echoCount = 3;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
        "vec4 fxState(vec2 uv) { return stateAt(uv) * 0.5 + preAt(uv); }\n"
        "void main() { fragColor = safePM(echoAt(1, i_uv) + stateAt(i_uv) * 0.1); }\n";
    upload(flatPicture(32, 24, 0.5f, 1.f));
    ProbeEffect& effect = start(options, 32, 24);
    effect.set("Render_Scale", 2.f);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(effect, 1.0 + i / 60.0), kSuccess);
    const qivtest::LiveGlObjects warmed = qivtest::countLiveGlObjects();
    const unsigned long compiled = gl::programsCompiled();
    for (int i = 3; i < 30; ++i) ASSERT_EQ(frame(effect, 1.0 + i / 60.0), kSuccess);
    EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(warmed));
    EXPECT_EQ(gl::programsCompiled(), compiled);
}

TEST_F(PipelineGLTest, EmptyViewportStillRunsEveryPassAtTheMinimumSizes) {
    ProbeOptions options;
    options.pre = true;
    options.state = true;
    options.echoCount = 1;
    options.body =
        "vec4 fxPre(vec2 uv) { return vec4(0.5); }\n"
        "vec4 fxState(vec2 uv) { return vec4(0.25); }\n"
        "void main() { fragColor = vec4(preAt(vec2(0.5)).r, stateAt(vec2(0.5)).r, 0.0, 1.0); }\n";
    upload(flatPicture(8, 8, 1.f, 1.f));
    ProbeEffect& effect = start(options, 16, 16);
    effect.setViewport({0, 0, 0, 0});
    ASSERT_EQ(frameAtViewport(effect, 1.0, 0, 0), kSuccess);
    EXPECT_EQ(effect.preTargetSize(), (fx::Size{16, 16})) << "render size 16 x 16, pre the same";
    // Draw once more into a real viewport to see that the pre and state passes produced values.
    ASSERT_EQ(frameAtViewport(effect, 1.0 + 1 / 60.0, 16, 16), kSuccess);
    EXPECT_NEAR(pixel(8, 8)[0], 0.5f, 1e-3f);
    EXPECT_NEAR(pixel(8, 8)[1], 0.25f, 1e-3f);
}

TEST_F(PipelineGLTest, HugeViewportRendersWithoutCrashing) {
    upload(flatPicture(16, 16, 1.f, 1.f));
    ProbeEffect& effect = start({kResolutionBody}, 64, 64);
    const ffgl::FFGLViewportStruct huge{0, 0, 16384, 16384};
    effect.setViewport(huge);
    ASSERT_EQ(frameAtViewport(effect, 1.0, 16384, 16384), kSuccess);
    // The automatic factor keeps the render at 3840 x 2160's pixel count.
    const float expected =
        std::round(16384.f * static_cast<float>(std::sqrt(8294400.0 / (16384.0 * 16384.0)))) / 4096.f;
    EXPECT_NEAR(pixel(1, 1)[0], expected, kEightBit);
}

}  // namespace
