// The reveal pass on its own, run through its record with stabilised inputs made by hand: what it
// counts as change depends on the stabilisation's warm-up as well as its own.
#include "framework/PassRun.h"
#include "gl/Bindings.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/HostTextures.h"

#include <cmath>

namespace {

using fx::Pass;
using fx::Resource;

// The g channel (this frame's raw change) of texel (x, y) of a texture.
float rawChangeAt(GLuint texture, int x, int y) { return ffglhost::readTextureRgba32f(texture, x, y, 1, 1).rgba[1]; }

using RevealPassGLTest = qivtest::GlTest;

// The previous member of a stabilised pair that is not warm yet holds no real frame: however far
// along the reveal's own warm-up is, a difference against it is no movement. Here the two members
// differ everywhere (transparent against opaque white) on every frame; the reveal never restarts.
TEST_F(RevealPassGLTest, TheRevealCountsNoChangeWhileTheStabilisedInputWarmsUp) {
    constexpr int kSize = 8;
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.create());
    fx::FrameworkState state;
    // The stabilised pair as its pass leaves it: this frame's input (white) is the newest member,
    // last frame's (transparent) the other.
    ASSERT_EQ(state.targets.ensure(Resource::StabilisedInput, {kSize, kSize}), gl::Ensured::Recreated);
    const gl::PingPongPair& stabilised = state.targets.pair(Resource::StabilisedInput);
    stabilised.newest().clear(1.f, 1.f, 1.f, 1.f);
    stabilised.writeTarget().clear();

    fx::FramePlan plan;
    plan.revealThreshold = 0.074f;
    plan.motionDecay = 0.92f;
    const fx::PlannedPass planned{Pass::Reveal, Resource::RevealField, {kSize, kSize}};
    struct Frame {
        bool stabilisationWarm;
        float raw;
    };
    // The reveal's own warm-up is over from the third frame on.
    const Frame frames[] = {{false, 0.f}, {false, 0.f}, {false, 0.f}, {true, 1.f}};
    for (std::size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i) {
        fx::FrameContext frame;
        frame.quad = &quad;
        frame.resources.publish(Resource::StabilisedInput, stabilised.newest().texture());
        frame.stabilisation.warm = frames[i].stabilisationWarm;
        fx::PassRun run{fx::describe(Pass::Reveal), planned, plan, frame, state};
        fx::describe(Pass::Reveal).draw(run);
        state.ranLastFrame[static_cast<std::size_t>(Pass::Reveal)] = true;
        ASSERT_TRUE(frame.resources.present(Resource::RevealField)) << "frame " << i;
        const GLuint reveal = frame.resources.texture(Resource::RevealField);
        EXPECT_EQ(rawChangeAt(reveal, kSize / 2, kSize / 2), frames[i].raw) << "frame " << i;
    }
    state.release();
    quad.release();
}

// The wide reveal spreads the reveal field by a tenth of the picture's height, the same number of
// texels across as down, on wide footage too: a point spreads into a round blob whose standard
// deviation is 0.1 x the target's height both ways.
TEST_F(RevealPassGLTest, TheWideRevealSpreadsATenthOfTheHeightBothWays) {
    constexpr int kWidth = 96, kHeight = 54;  // 16:9
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.create());
    fx::FrameworkState state;
    ASSERT_TRUE(state.programs.ensure(Pass::RevealWide));
    gl::RenderTarget point;
    ASSERT_TRUE(point.create(kWidth, kHeight, GL_RGBA8));
    point.clear();
    {
        gl::FramebufferBinding framebuffer(point.framebuffer());
        glEnable(GL_SCISSOR_TEST);
        glScissor(kWidth / 2, kHeight / 2, 1, 1);
        glClearColor(1.f, 1.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glDisable(GL_SCISSOR_TEST);
    }
    fx::FramePlan plan;
    const fx::PlannedPass planned{Pass::RevealWide, Resource::RevealWide, {kWidth, kHeight}};
    fx::FrameContext frame;
    frame.quad = &quad;
    frame.resources.publish(Resource::RevealField, point.texture());
    fx::PassRun run{fx::describe(Pass::RevealWide), planned, plan, frame, state};
    fx::describe(Pass::RevealWide).draw(run);
    ASSERT_TRUE(frame.resources.present(Resource::RevealWide));
    const ffglhost::FloatImage spread =
        ffglhost::readTextureRgba32f(frame.resources.texture(Resource::RevealWide), 0, 0, kWidth, kHeight);
    // The standard deviation of the red channel along each axis, in texels.
    double sum = 0, sumX = 0, sumY = 0, sumXX = 0, sumYY = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double v = spread.rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
            sum += v;
            sumX += v * x;
            sumY += v * y;
            sumXX += v * x * x;
            sumYY += v * y * y;
        }
    }
    ASSERT_GT(sum, 0.0);
    const double meanX = sumX / sum, meanY = sumY / sum;
    const double sigmaX = std::sqrt(sumXX / sum - meanX * meanX);
    const double sigmaY = std::sqrt(sumYY / sum - meanY * meanY);
    const double expected = 0.1 * kHeight;
    EXPECT_NEAR(sigmaX, expected, 0.15 * expected) << "across";
    EXPECT_NEAR(sigmaY, expected, 0.15 * expected) << "down";
    point.destroy();
    state.release();
    quad.release();
}

}  // namespace
