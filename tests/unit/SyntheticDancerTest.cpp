// The synthetic dancer is the shared input of the plugin's tests and previews, so its contract is
// pinned here: deterministic, keyed over exact transparency, premultiplied, anti-aliased, moving,
// and proportioned by height whatever the frame's aspect ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/SyntheticDancer.h"

namespace {

using ffglhost::Image;

struct Coverage {
    int opaque = 0, partial = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    double sumX = 0.0, sumAlpha = 0.0;
};

Coverage measure(const Image& image) {
    Coverage c;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int a = image.pixel(x, y)[3];
            if (a == 0) continue;
            (a == 255 ? c.opaque : c.partial)++;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
            c.sumX += x * a;
            c.sumAlpha += a;
        }
    }
    return c;
}

double centroidX(const Image& image) {
    const Coverage c = measure(image);
    return c.sumAlpha > 0 ? c.sumX / c.sumAlpha : -1.0;
}

TEST(SyntheticDancerTest, SameArgumentsGiveTheSameBytes) {
    const Image a = ffglhost::renderDancer(320, 180, 17, 30.0);
    const Image b = ffglhost::renderDancer(320, 180, 17, 30.0);
    EXPECT_EQ(a.rgba, b.rgba);
}

TEST(SyntheticDancerTest, TimeIsFrameOverFps) {
    // Frame 30 at 30 fps and frame 60 at 60 fps are both t = 1 s.
    EXPECT_EQ(ffglhost::renderDancer(160, 120, 30, 30.0).rgba, ffglhost::renderDancer(160, 120, 60, 60.0).rgba);
}

TEST(SyntheticDancerTest, KeyedPremultipliedFigureAtEveryAspect) {
    struct Case {
        const char* name;
        int width, height, frame;
    };
    const Case cases[] = {
        {"720p", 1280, 720, 0},
        {"small 4:3", 320, 240, 45},
        {"portrait", 200, 400, 12},
        {"square mid-swing", 256, 256, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = ffglhost::renderDancer(c.width, c.height, c.frame, 30.0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.rgba.size(), ffglhost::rgbaCount(c.width, c.height));

        for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
            const std::uint8_t* p = image.pixel(x, y);
            EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0) << "corner " << x << "," << y << " is not transparent";
        }
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const std::uint8_t a = image.rgba[i + 3];
            ASSERT_TRUE(image.rgba[i] <= a && image.rgba[i + 1] <= a && image.rgba[i + 2] <= a)
                << "not premultiplied at pixel " << i / 4;
        }

        const Coverage cov = measure(image);
        const double area = static_cast<double>(c.width) * c.height;
        // A standing figure: mostly solid, a visible share of the frame, outlined by partial pixels.
        EXPECT_GT(cov.opaque, 0.01 * area);
        EXPECT_LT(cov.opaque + cov.partial, 0.5 * area);
        EXPECT_GT(cov.partial, 0);
        // Scaled by height: head to feet spans most of the frame height whatever the width.
        const double figureHeight = cov.maxY - cov.minY + 1;
        EXPECT_GT(figureHeight, 0.6 * c.height);
        EXPECT_LT(figureHeight, 0.95 * c.height);
        EXPECT_LT(cov.maxX - cov.minX + 1, 0.8 * c.height) << "a person is narrower than tall";

        // Shaded, not flat: the solid part spans a range of brightness.
        int minLuma = 255, maxLuma = 0;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            if (image.rgba[i + 3] != 255) continue;
            const int luma = (image.rgba[i] * 2 + image.rgba[i + 1] * 5 + image.rgba[i + 2]) / 8;
            minLuma = std::min(minLuma, luma);
            maxLuma = std::max(maxLuma, luma);
        }
        EXPECT_GT(maxLuma - minLuma, 40);
    }
}

TEST(SyntheticDancerTest, EdgesRampOverAboutOnePixel) {
    const Image image = ffglhost::renderDancer(640, 360, 8, 30.0);
    int partial = 0, thick = 0;
    for (int y = 1; y < image.height - 1; ++y) {
        for (int x = 1; x < image.width - 1; ++x) {
            const int a = image.pixel(x, y)[3];
            if (a == 0 || a == 255) continue;
            ++partial;
            bool allNeighboursPartial = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = image.pixel(x + dx, y + dy)[3];
                    if (n == 0 || n == 255) allNeighboursPartial = false;
                }
            }
            thick += allNeighboursPartial ? 1 : 0;
        }
    }
    ASSERT_GT(partial, 100);
    // With a one-pixel ramp an edge pixel always touches a solid or an empty one; the few
    // exceptions are where two parts' edges cross. A blurred or hard edge fails either way.
    EXPECT_LT(thick, partial / 50) << thick << " of " << partial << " edge pixels sit inside a wide ramp";
}

TEST(SyntheticDancerTest, FramesDifferAndTheFigureTravels) {
    const Image first = ffglhost::renderDancer(640, 360, 0, 30.0);
    const Image next = ffglhost::renderDancer(640, 360, 3, 30.0);
    EXPECT_NE(first.rgba, next.rgba);
    // Two seconds in, the sway has carried the figure well across the frame.
    const Image later = ffglhost::renderDancer(640, 360, 60, 30.0);
    EXPECT_GT(std::abs(centroidX(later) - centroidX(first)), 0.15 * 640);
}

TEST(SyntheticDancerTest, WiderFrameKeepsTheFigureSize) {
    const Coverage narrow = measure(ffglhost::renderDancer(300, 240, 5, 30.0));
    const Coverage wide = measure(ffglhost::renderDancer(900, 240, 5, 30.0));
    EXPECT_NEAR(narrow.maxY - narrow.minY, wide.maxY - wide.minY, 1);
    EXPECT_NEAR(narrow.opaque, wide.opaque, 0.02 * narrow.opaque);
}

TEST(SyntheticDancerTest, RejectsNonsenseArguments) {
    EXPECT_THROW(ffglhost::renderDancer(0, 10, 0, 30.0), std::invalid_argument);
    EXPECT_THROW(ffglhost::renderDancer(10, -1, 0, 30.0), std::invalid_argument);
    EXPECT_THROW(ffglhost::renderDancer(10, 10, 0, 0.0), std::invalid_argument);
}

}  // namespace
