// The motion reveal stage on its own, fed stabilised inputs made by hand: what it counts as change
// depends on the stabilisation's warm-up as well as its own.
#include "framework/FrameContext.h"
#include "framework/MotionStage.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "support/GlTestContext.h"
#include "tools/ffgl-host/HostTextures.h"

namespace {

// The g channel (this frame's raw change) of texel (x, y) of a texture.
float rawChangeAt(GLuint texture, int x, int y) { return ffglhost::readTextureRgba32f(texture, x, y, 1, 1).rgba[1]; }

using MotionStageGLTest = qivtest::GlTest;

// The previous member of a stabilised pair that is not warm yet holds no real frame: however far
// along the reveal's own warm-up is, a difference against it is no movement. Here the two members
// differ everywhere (transparent against opaque white) on every frame; the reveal never restarts.
TEST_F(MotionStageGLTest, TheRevealCountsNoChangeWhileTheStabilisedInputWarmsUp) {
    constexpr int kSize = 8;
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.create());
    gl::RenderTarget current, previous;
    ASSERT_TRUE(current.create(kSize, kSize, GL_RGBA8));
    ASSERT_TRUE(previous.create(kSize, kSize, GL_RGBA8));
    current.clear(1.f, 1.f, 1.f, 1.f);
    previous.clear();

    fx::FrameContext frame;
    frame.quad = &quad;
    fx::MotionStage stage;
    struct Frame {
        bool stabilisationWarm;
        float raw;
    };
    // The reveal's own warm-up is over from the third frame on.
    const Frame frames[] = {{false, 0.f}, {false, 0.f}, {false, 0.f}, {true, 1.f}};
    for (std::size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i) {
        fx::StabilisationStage::Result stabilised;
        stabilised.current = current.texture();
        stabilised.previous = previous.texture();
        stabilised.warm = frames[i].stabilisationWarm;
        const GLuint reveal = stage.runReveal(frame, stabilised, {kSize, kSize}, 0.074f, 0.92f);
        ASSERT_NE(reveal, 0u) << "frame " << i;
        EXPECT_EQ(rawChangeAt(reveal, kSize / 2, kSize / 2), frames[i].raw) << "frame " << i;
    }
    stage.release();
    current.destroy();
    previous.destroy();
    quad.release();
}

}  // namespace
