#include "framework/RenderFactor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RenderFactor, FollowsTheOptionAndTheAutomaticPixelBudget) {
    struct Case {
        const char* name;
        std::optional<float> index;
        int width, height;
        double expected;
    };
    const Case cases[] = {
        {"auto at 4K keeps full size", 0.f, 3840, 2160, 1.0},
        {"auto at 5K scales to 0.75", 0.f, 5120, 2880, 0.75},
        {"auto at 8K scales to 0.5", 0.f, 7680, 4320, 0.5},
        {"auto at 9.6 MP stays full (s = 0.93)", 0.f, 4000, 2400, 1.0},
        {"auto at 10.1 MP scales (s = 0.907)", 0.f, 4200, 2400, std::sqrt(8294400.0 / (4200.0 * 2400.0))},
        {"auto at 1080p", 0.f, 1920, 1080, 1.0},
        {"auto with an empty viewport", 0.f, 0, 0, 1.0},
        {"auto with a one-pixel viewport", 0.f, 1, 1, 1.0},
        {"full at 8K", 1.f, 7680, 4320, 1.0},
        {"75%", 2.f, 640, 360, 0.75},
        {"50%", 3.f, 1920, 1080, 0.5},
        {"index rounds half away from zero", 2.5f, 640, 360, 0.5},
        {"index just below a half rounds down", 1.49f, 7680, 4320, 1.0},
        {"unknown index behaves as auto", 7.f, 7680, 4320, 0.5},
        {"negative index behaves as auto", -1.f, 3840, 2160, 1.0},
        {"missing parameter behaves as auto", std::nullopt, 7680, 4320, 0.5},
    };
    for (const Case& c : cases) EXPECT_NEAR(fx::renderFactor(c.index, c.width, c.height), c.expected, 1e-12) << c.name;
}

TEST(RenderFactor, AutoKeepsFullSizeUpToAboutNinePointEightMegapixels) {
    // s = sqrt(8294400 / p) reaches 0.92 at p = 8294400 / 0.8464, about 9,799,622 pixels.
    EXPECT_EQ(fx::renderFactor(0.f, 9799000, 1), 1.0);
    EXPECT_LT(fx::renderFactor(0.f, 9799700, 1), 0.92);
}

}  // namespace
