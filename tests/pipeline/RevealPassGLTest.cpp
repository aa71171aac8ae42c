// The reveal pass on its own, run through its record with stabilised inputs made by hand: what it
// counts as change depends on the stabilisation's warm-up as well as its own.
#include "framework/PassRun.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/HostTextures.h"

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

}  // namespace
