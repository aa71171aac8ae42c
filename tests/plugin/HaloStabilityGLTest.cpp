// The halo keeps its look however long the host has been running: a still figure through the
// plugin, rendered at host times seconds, minutes and hours apart on the demo clock (which follows
// the host's time), must show the same amount of fine pixel detail and must still be moving.
//
// The pixel-detail figure is the mean absolute Laplacian of the output's luma (0..255, the
// premultiplied output as seen over black) over the lit pixels. A flow whose sample points drift
// without bound shears the noise wherever the flow direction varies, and the figure grows with the
// running time (for an unbounded flow: 1.4 times its 2 s value after 10 minutes at this test's size,
// 2.5 times at 640 x 360).
#include "support/GlTestContext.h"
#include "support/PluginHarness.h"
#include "tools/ffgl-host/HostTextures.h"
#include "tools/ffgl-host/SyntheticDancer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace ffgl;

constexpr double kFps = 30.0;

// Luma of one output pixel in 8-bit steps.
double luma(const ffglhost::Image& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Mean |4 p - (four neighbours)| of the luma over the pixels brighter than 8 steps, borders left out.
double pixelNoise(const ffglhost::Image& image) {
    double total = 0.0;
    long count = 0;
    for (int y = 1; y + 1 < image.height; ++y)
        for (int x = 1; x + 1 < image.width; ++x) {
            const double centre = luma(image, x, y);
            if (centre <= 8.0) continue;
            total += std::abs(4.0 * centre - luma(image, x - 1, y) - luma(image, x + 1, y) - luma(image, x, y - 1) -
                              luma(image, x, y + 1));
            ++count;
        }
    return count > 0 ? total / static_cast<double>(count) : 0.0;
}

// Share of the pixels whose bytes differ between two frames.
double changedShare(const ffglhost::Image& a, const ffglhost::Image& b) {
    long changed = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 4; ++c)
                if (a.pixel(x, y)[c] != b.pixel(x, y)[c]) {
                    ++changed;
                    break;
                }
    return static_cast<double>(changed) / (static_cast<double>(a.width) * a.height);
}

// What a still figure looks like around one host time.
struct LookSample {
    double pixelNoise = 0.0;   // the figure above, averaged over the sampled frames
    double leastChange = 1.0;  // the smallest share of pixels that changed from one frame to the next
    bool ok = false;
};

class HaloStabilityGLTest : public qivtest::GlTest {
protected:
    // A fresh instance fed the dancer's first frame, held still. Frames run at 30 fps up to hostTime,
    // then pairs of consecutive frames follow every 0.55 s for about two seconds (a little more than
    // one flow period at the default speed, so one lucky or unlucky moment of the noise does not
    // decide the figure).
    LookSample sampleLook(int width, int height, double hostTime) {
        ffglhost::PluginLibrary& plugin = qivtest::nimbraPlugin();
        ffglhost::HostFramebuffer target;
        ffglhost::InputTexture input;
        std::string error;
        LookSample sample;
        if (!target.create(width, height, error) ||
            !input.upload(ffglhost::renderDancer(width, height, 0, kFps), 0, error)) {
            ADD_FAILURE() << error;
            return sample;
        }
        FFInstanceID instance =
            plugin.instantiateGL({0, 0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
        if (instance == nullptr) {
            ADD_FAILURE() << "no instance";
            return sample;
        }
        auto frameAt = [&](double seconds) {
            plugin.setTime(instance, seconds);
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            glViewport(0, 0, width, height);
            FFGLTextureStruct record = input.record();
            FFGLTextureStruct* inputs[] = {&record};
            ProcessOpenGLStruct process{1, inputs, target.framebuffer()};
            EXPECT_TRUE(plugin.processOpenGL(instance, process)) << "at " << seconds << " s";
            return target.readRgba8();
        };
        // Enough frames for the field smoothing to settle on the still figure.
        for (int k = 3; k >= 1; --k) frameAt(hostTime - (k + 1) / kFps);
        constexpr int kSamples = 4;
        for (int k = 0; k < kSamples; ++k) {
            const double at = hostTime + 0.55 * k;
            const ffglhost::Image before = frameAt(at - 1 / kFps);
            const ffglhost::Image now = frameAt(at);
            sample.pixelNoise += pixelNoise(now) / kSamples;
            sample.leastChange = std::min(sample.leastChange, changedShare(before, now));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_TRUE(plugin.deinstantiateGL(instance));
        input.release();
        target.release();
        sample.ok = true;
        return sample;
    }
};

TEST_F(HaloStabilityGLTest, LookAtMinutesAndHoursMatchesTheLookAtTwoSeconds) {
    ASSERT_TRUE(std::getenv("FX_DEMO_CLOCK") != nullptr) << "the host's time must drive the effect clock";
    constexpr int kWidth = 256, kHeight = 144;
    const LookSample early = sampleLook(kWidth, kHeight, 2.0);
    ASSERT_TRUE(early.ok);
    // The halo is lit: a figure near 0 would mean nothing was measured.
    ASSERT_GT(early.pixelNoise, 1.0);
    EXPECT_GT(early.leastChange, 0.05) << "the halo does not move at 2 s";

    struct LaterCase {
        const char* name;
        double hostTime;
    };
    const LaterCase table[] = {{"10 minutes", 600.0}, {"3 hours", 3.0 * 3600.0}};
    for (const LaterCase& c : table) {
        const LookSample later = sampleLook(kWidth, kHeight, c.hostTime);
        ASSERT_TRUE(later.ok) << c.name;
        EXPECT_NEAR(later.pixelNoise, early.pixelNoise, 0.25 * early.pixelNoise)
            << c.name << ": pixel noise " << later.pixelNoise << " against " << early.pixelNoise << " at 2 s";
        EXPECT_GT(later.leastChange, 0.05) << c.name << ": the halo no longer moves";
    }
}

}  // namespace
