// Motion reveal and body inertia through the whole frame pipeline, in-process as a host drives it
// (InitGL, ProcessOpenGL into a float host framebuffer, DeInitGL): Nimbra with Motion_Mode
// "Motion" over a still and a moving performer, the full effect when the reveal is off or has no
// targets, and a probe effect that draws its input at the displaced coordinate, so the spring's lag
// and overshoot can be measured on the output. Every frame must leave the host's GL state as it was.
#include "effects/nimbra/Nimbra.h"
#include "framework/FXBase.h"
#include "gl/ProgramCache.h"
#include "gl/RenderTarget.h"
#include "pipeline/PipelineFixture.h"
#include "support/GlTestContext.h"
#include "support/LiveGlObjects.h"
#include "tools/ffgl-host/GlErrors.h"
#include "tools/ffgl-host/GlStateSnapshot.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ffgl::kSuccess;
using ffglhost::FloatImage;
using ffglhost::Image;

constexpr int kWidth = 96;
constexpr int kHeight = 54;

// Draws the input at the coordinate the generic main hands the effect: displaced by the spring.
class DisplacedInputEffect : public fx::FXBase {
public:
    explicit DisplacedInputEffect(bool displaced) {
        Setup(displaced ? "void main() { fragColor = texture(inputTexture, fxUV); }\n"
                        : "void main() { fragColor = texture(inputTexture, fxUV0); }\n",
              false, 0, 0);
    }
};

using qivtest::set;

// An opaque white block on transparency, left edge at x pixels (fractional: a soft edge).
Image blockPicture(int width, int height, double left, int blockWidth) {
    Image image(width, height);
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = 0; x < width; ++x) {
            const double cover = std::clamp(std::min(x + 1 - left, left + blockWidth - x), 0.0, 1.0);
            std::uint8_t* p = image.pixel(x, y);
            p[0] = p[1] = p[2] = p[3] = static_cast<std::uint8_t>(std::lround(255 * cover));
        }
    return image;
}

class MotionPhysicsPipelineGLTest : public qivtest::PipelineFixture {
protected:
    template <typename Effect, typename... Args>
    Effect& start(int width, int height, Args&&... args) {
        return startEffect<Effect>(width, height, std::forward<Args>(args)...);
    }
    FloatImage frame(fx::FXBase& effect, double now) { return renderFrame(effect, now); }
};

// Largest channel difference between an output and an 8-bit picture (both top row first).
float largestDifference(const FloatImage& output, const Image& picture) {
    float worst = 0.f;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(output.pixel(x, y)[c] - picture.pixel(x, y)[c] / 255.f));
    return worst;
}

int pixelsDifferingBy(const FloatImage& output, const Image& picture, float by) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            float d = 0.f;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::fabs(output.pixel(x, y)[c] - picture.pixel(x, y)[c] / 255.f));
            count += d > by;
        }
    return count;
}

constexpr float kEightBit = 1.5f / 255.f;  // the 8-bit stabilised input, rounded twice

// Motion = 1 over a performer who stands still: the plain source. When the limbs move the effect
// comes back where they move, and only there.
TEST_F(MotionPhysicsPipelineGLTest, MotionModeShowsThePlainSourceUntilSomethingMoves) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Motion_Mode", 1.f);
    set(effect, "Motion", 1.f);
    const Image still = ffglhost::renderDancer(kWidth, kHeight, 12, 30.0);
    upload(still);
    FloatImage output;
    constexpr double kFps = 15.0;
    for (int i = 0; i < 5; ++i) output = frame(effect, 2.0 + i / kFps);
    EXPECT_LE(largestDifference(output, still), kEightBit) << "a still performer shows the plain source";

    // The dancer moves on by a third of a second: the changed parts carry the effect.
    const Image moved = ffglhost::renderDancer(kWidth, kHeight, 22, 30.0);
    upload(moved);
    output = frame(effect, 2.0 + 5 / kFps);
    int changedInInput = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) changedInInput += std::abs(still.pixel(x, y)[3] - moved.pixel(x, y)[3]) > 40;
    ASSERT_GT(changedInInput, 20) << "the fixture must move";
    const int revealed = pixelsDifferingBy(output, moved, 0.1f);
    EXPECT_GT(revealed, changedInInput / 2) << "the effect shows where the performer moved";
    EXPECT_LT(revealed, kWidth * kHeight / 3) << "and not everywhere";

    // It fades out again once the performer holds still.
    for (int i = 6; i < 6 + 20; ++i) output = frame(effect, 2.0 + i / kFps);
    EXPECT_LE(largestDifference(output, moved), kEightBit) << "the trail is gone 1.3 seconds later";
}

// Motion_Mode switched off and on again starts the reveal over, as if it were switched on for the
// first time: its first frame back counts no change, so a performer who moved while it was off
// (or moves on that frame) does not light the effect at once. Compared with a twin instance that
// switches Motion_Mode on for the first time on the same frame; Edge_Smooth keeps the stabilised
// input running in both throughout.
TEST_F(MotionPhysicsPipelineGLTest, MotionModeSwitchedOffAndOnStartsTheRevealOver) {
    nimbra::Nimbra& again = start<nimbra::Nimbra>(kWidth, kHeight);
    nimbra::Nimbra& first = start<nimbra::Nimbra>(kWidth, kHeight);
    set(again, "Motion_Mode", 1.f);
    set(first, "Motion_Mode", 0.f);
    const Image still = ffglhost::renderDancer(kWidth, kHeight, 12, 30.0);
    const Image moved = ffglhost::renderDancer(kWidth, kHeight, 22, 30.0);
    constexpr double kFps = 15.0;
    upload(still);
    for (int i = 0; i < 2; ++i) {  // past the reveal's warm-up
        frame(again, 2.0 + i / kFps);
        frame(first, 2.0 + i / kFps);
    }
    set(again, "Motion_Mode", 0.f);
    frame(again, 2.0 + 2 / kFps);
    frame(first, 2.0 + 2 / kFps);

    set(again, "Motion_Mode", 1.f);
    set(first, "Motion_Mode", 1.f);
    upload(moved);
    const FloatImage expected = frame(first, 2.0 + 3 / kFps);
    const FloatImage actual = frame(again, 2.0 + 3 / kFps);
    float worst = 0.f;
    for (std::size_t k = 0; k < actual.rgba.size(); ++k)
        worst = std::max(worst, std::fabs(actual.rgba[k] - expected.rgba[k]));
    EXPECT_EQ(worst, 0.f) << "the moved parts light the effect on the frame Motion_Mode comes back";
}

// Without a reveal pass the main pass shows the whole effect: Motion at 0.001 or less, or a reveal
// whose targets cannot be had. Compared with a twin instance that has Motion_Mode off.
TEST_F(MotionPhysicsPipelineGLTest, WithoutARevealPassTheWholeEffectShows) {
    struct Case {
        const char* name;
        float motion;
        bool revealTargetsFail;
    };
    const Case cases[] = {
        {"Motion 0.001", 0.001f, false},
        {"Motion 0", 0.f, false},
        {"the reveal targets cannot be created", 1.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nimbra::Nimbra& plain = start<nimbra::Nimbra>(kWidth, kHeight);
        nimbra::Nimbra& motion = start<nimbra::Nimbra>(kWidth, kHeight);
        set(motion, "Motion", c.motion);
        for (int i = 0; i < 4; ++i) {
            upload(ffglhost::renderDancer(kWidth, kHeight, 3 * i, 30.0));
            const double now = 1.0 + i / 30.0;
            const FloatImage expected = frame(plain, now);
            if (i == 1) {
                // The first frame made the stabilised input's targets (Edge_Smooth is on); from
                // now on a new RGBA8 target of the input's size, which the reveal needs, fails.
                set(motion, "Motion_Mode", 1.f);
                if (c.revealTargetsFail)
                    gl::setTargetCreationFilter([](int w, int h, GLenum format) {
                        return !(format == GL_RGBA8 && w == kWidth && h == kHeight);
                    });
            }
            const FloatImage actual = frame(motion, now);
            float worst = 0.f;
            for (std::size_t k = 0; k < actual.rgba.size(); ++k)
                worst = std::max(worst, std::fabs(actual.rgba[k] - expected.rgba[k]));
            // The reveal step with a field of 1 blends to the effect through mix(source, effect, 1),
            // which may round the last bit, and a frame without the reveal step draws the main pass
            // in tiles, whose texel positions round differently in their last bits; a picture that
            // mixes towards the source is far off.
            EXPECT_LE(worst, 1e-4f) << "frame " << i;
        }
        gl::setTargetCreationFilter(nullptr);
        for (auto& e : mEffects) e->DeInitGL();
        mEffects.clear();
    }
}

// The spring made visible: a block that starts moving right is drawn behind its true place (the
// effect lags), when it stops it is drawn beyond it (overshoot), and then it settles. With Inertia
// 0 the picture is exactly the undisplaced one.
TEST_F(MotionPhysicsPipelineGLTest, ABlockThatStartsLagsAndOneThatStopsOvershoots) {
    // A wide strip keeps the field grid small (480 x 40), 20 frames per second keeps the run short.
    constexpr int kStripWidth = 192, kStripHeight = 16;
    constexpr double kFps = 20.0;
    constexpr int kBlock = 40;
    constexpr double kStart = 30.0, kSpeed = 4.0;  // pixels per frame: 0.42 picture widths a second
    constexpr int kMoveFrom = 4, kMoveTo = 14;
    struct Case {
        const char* name;
        float inertia;
        int frames;
    };
    const Case cases[] = {{"Inertia 2", 2.f, kMoveTo + 50}, {"Inertia 0", 0.f, kMoveTo + 6}};
    auto left = [&](int f) { return kStart + kSpeed * std::clamp(f - kMoveFrom, 0, kMoveTo - kMoveFrom); };
    // Alpha-weighted mean x of the middle row, in pixels.
    auto centroid = [](const FloatImage& image) {
        double sum = 0.0, weight = 0.0;
        for (int x = 0; x < image.width; ++x) {
            const float a = image.pixel(x, image.height / 2)[3];
            sum += a * (x + 0.5);
            weight += a;
        }
        return weight > 0.0 ? sum / weight : 0.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplacedInputEffect& displaced = start<DisplacedInputEffect>(kStripWidth, kStripHeight, true);
        DisplacedInputEffect& undisplaced = start<DisplacedInputEffect>(kStripWidth, kStripHeight, false);
        set(displaced, "Inertia", c.inertia);
        set(undisplaced, "Inertia", c.inertia);
        double mostLag = 0.0, mostOvershoot = 0.0, settled = 0.0;
        bool identical = true;
        for (int f = 0; f < c.frames; ++f) {
            upload(blockPicture(kStripWidth, kStripHeight, left(f), kBlock));
            const double now = 1.0 + f / kFps;
            const FloatImage reference = frame(undisplaced, now);
            const FloatImage output = frame(displaced, now);
            identical = identical && output.rgba == reference.rgba;
            const double offset = centroid(output) - centroid(reference);
            if (f >= kMoveFrom && f < kMoveTo) mostLag = std::min(mostLag, offset);
            if (f >= kMoveTo && f < kMoveTo + 10) mostOvershoot = std::max(mostOvershoot, offset);
            settled = offset;
        }
        if (c.inertia > 0.f) {
            EXPECT_LT(mostLag, -1.0) << "drawn behind the moving block, in pixels";
            // The stop's swing is shorter than the start's lag: the dead zone takes 0.0015 x
            // Inertia of the width (0.6 pixels here) off every shift, and more of the stop's kick
            // goes into bringing the spring back from its lag.
            EXPECT_GT(mostOvershoot, 0.5) << "drawn beyond the stopped block, in pixels";
            EXPECT_LT(std::fabs(settled), 0.05) << "at rest 2.5 seconds later";
            EXPECT_FALSE(identical);
        } else {
            EXPECT_TRUE(identical) << "Inertia 0 moves nothing";
        }
        for (auto& e : mEffects) e->DeInitGL();
        mEffects.clear();
    }
}

// Prints the motion field at the picture's centre: r history, g raw change.
class MotionProbeEffect : public fx::FXBase {
public:
    MotionProbeEffect() { Setup("void main() { fragColor = vec4(motionAt(vec2(0.5)).rg, 0.0, 1.0); }\n", false, 0, 0); }
};

// The picture flips between black and white every frame: the first two frames after the motion
// targets are made report no change (they only store the luma), the third the full change. The
// main pass reads the motion pass's newest target.
TEST_F(MotionPhysicsPipelineGLTest, MotionStartsReportingOnTheThirdFrame) {
    MotionProbeEffect& effect = start<MotionProbeEffect>(32, 24);
    set(effect, "Edge_Smooth", 0.f);  // the raw input, not a smoothed one
    const float expectedRaw[] = {0.f, 0.f, 1.f, 1.f};
    for (int i = 0; i < 4; ++i) {
        Image picture(32, 24);
        for (std::uint8_t& v : picture.rgba) v = (i % 2 == 0) ? 255 : 0;
        for (std::size_t k = 3; k < picture.rgba.size(); k += 4) picture.rgba[k] = 255;
        upload(picture);
        const FloatImage output = frame(effect, 1.0 + i / 60.0);
        EXPECT_NEAR(output.pixel(16, 12)[1], expectedRaw[i], 1e-3f) << "frame " << i;
        EXPECT_NEAR(output.pixel(16, 12)[0], expectedRaw[i], 1e-3f) << "frame " << i << ": a fresh change wins";
    }
}

// Prints the size of the body velocity the physics pass measured, a quarter of it (uv per second).
class BodyVelocityProbeEffect : public fx::FXBase {
public:
    BodyVelocityProbeEffect() {
        Setup("void main() { fragColor = vec4(0.25 * abs(bodyVel(i_uv)), 0.0, 1.0); }\n", false, 0, 0);
    }
};

// A block moving right all the time: the first two frames after the physics targets are made
// measure nothing (the first only stores the mask, the second has no history to trust yet), the
// third measures the block's speed.
TEST_F(MotionPhysicsPipelineGLTest, PhysicsStartsMeasuringOnTheThirdFrame) {
    constexpr int kStripWidth = 192, kStripHeight = 16;  // a field grid of 480 x 40
    BodyVelocityProbeEffect& effect = start<BodyVelocityProbeEffect>(kStripWidth, kStripHeight);
    set(effect, "Edge_Smooth", 0.f);  // the raw input, not a smoothed one
    const bool measures[] = {false, false, true};
    for (int i = 0; i < 3; ++i) {
        upload(blockPicture(kStripWidth, kStripHeight, 40.0 + 4.0 * i, 40));  // 0.42 widths a second
        const FloatImage output = frame(effect, 1.0 + i / 20.0);
        float fastest = 0.f;
        for (int y = 0; y < kStripHeight; ++y)
            for (int x = 0; x < kStripWidth; ++x) fastest = std::max(fastest, output.pixel(x, y)[0]);
        if (measures[i]) {
            EXPECT_GT(fastest, 0.25f * 0.1f) << "frame " << i;
        } else {
            EXPECT_EQ(fastest, 0.f) << "frame " << i;
        }
    }
}

TEST_F(MotionPhysicsPipelineGLTest, SteadyStateWithMotionAndRevealCreatesNoGlObjects) {
    nimbra::Nimbra& effect = start<nimbra::Nimbra>(kWidth, kHeight);
    set(effect, "Motion_Mode", 1.f);
    set(effect, "Motion", 1.f);
    set(effect, "Inertia", 2.f);
    for (int i = 0; i < 3; ++i) {
        upload(ffglhost::renderDancer(kWidth, kHeight, i, 30.0));
        frame(effect, 1.0 + i / 30.0);
    }
    const unsigned long compiled = gl::programsCompiled();
    for (int i = 3; i < 20; ++i) {
        upload(ffglhost::renderDancer(kWidth, kHeight, i, 30.0));
        const qivtest::LiveGlObjects before = qivtest::countLiveGlObjects();
        frame(effect, 1.0 + i / 30.0);
        EXPECT_EQ(qivtest::describe(qivtest::countLiveGlObjects()), qivtest::describe(before)) << "frame " << i;
    }
    EXPECT_EQ(gl::programsCompiled(), compiled) << "the reveal program was compiled once, on the first frame";
}

}  // namespace
