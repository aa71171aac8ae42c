// The contact sheet is how a render is reviewed at a glance: thumbnails in order, averaged the
// premultiplied way, over a checker that keeps transparency visible.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/ffgl-host/ContactSheet.h"

namespace {

using ffglhost::Image;

Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Image image(w, h);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = a;
    }
    return image;
}

Image fromRow(const std::vector<std::uint8_t>& greys, std::uint8_t alpha) {
    Image image(static_cast<int>(greys.size()), 1);
    for (std::size_t x = 0; x < greys.size(); ++x) {
        std::uint8_t* p = image.pixel(static_cast<int>(x), 0);
        p[0] = p[1] = p[2] = greys[x];
        p[3] = alpha;
    }
    return image;
}

TEST(ContactSheetTest, PicksSpreadEvenlyAndIncludeBothEnds) {
    struct Case {
        const char* name;
        std::size_t count, maxPicks;
        std::vector<std::size_t> expected;  // empty: check only the general properties
    };
    const std::vector<Case> cases = {
        {"no frames", 0, 12, {}},
        {"fewer than the limit", 5, 12, {0, 1, 2, 3, 4}},
        {"exactly the limit", 4, 4, {0, 1, 2, 3}},
        {"one pick", 9, 1, {0}},
        {"two picks", 9, 2, {0, 8}},
        {"thirds", 7, 4, {0, 2, 4, 6}},
        {"many frames", 100, 12, {}},
        {"one more than the limit", 13, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> picks = ffglhost::pickEvenlySpaced(c.count, c.maxPicks);
        if (!c.expected.empty() || c.count == 0) {
            EXPECT_EQ(picks, c.expected);
            continue;
        }
        ASSERT_EQ(picks.size(), c.maxPicks);
        EXPECT_EQ(picks.front(), 0u);
        EXPECT_EQ(picks.back(), c.count - 1);
        for (std::size_t i = 1; i < picks.size(); ++i) EXPECT_LT(picks[i - 1], picks[i]);
        const double step = static_cast<double>(c.count - 1) / static_cast<double>(c.maxPicks - 1);
        for (std::size_t i = 0; i < picks.size(); ++i)
            EXPECT_NEAR(static_cast<double>(picks[i]), static_cast<double>(i) * step, 0.5);
    }
}

TEST(ContactSheetTest, BoxFilterAveragesCoveredArea) {
    struct Case {
        const char* name;
        Image source;
        int width, height;
        std::vector<std::uint8_t> expected;  // RGBA of the result, row by row
    };
    Image checker = solid(2, 2, 0, 0, 0, 255);
    checker.pixel(1, 0)[0] = checker.pixel(1, 0)[1] = checker.pixel(1, 0)[2] = 255;
    checker.pixel(0, 1)[0] = checker.pixel(0, 1)[1] = checker.pixel(0, 1)[2] = 255;
    Image halfTransparent(2, 1);
    halfTransparent.rgba = {255, 255, 255, 255, 0, 0, 0, 0};

    const std::vector<Case> cases = {
        {"2x2 checker to one pixel", checker, 1, 1, {128, 128, 128, 255}},
        {"pairs", fromRow({0, 0, 255, 255}, 255), 2, 1, {0, 0, 0, 255, 255, 255, 255, 255}},
        // Each output pixel covers one and a half source pixels.
        {"fractional coverage", fromRow({0, 255, 0}, 255), 2, 1, {85, 85, 85, 255, 85, 85, 85, 255}},
        // Premultiplied averaging: white beside transparency is half-covered white, not grey.
        {"premultiplied edge", halfTransparent, 1, 1, {128, 128, 128, 128}},
        {"same size copies", fromRow({7, 99}, 200), 2, 1, {7, 7, 7, 200, 99, 99, 99, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image result = ffglhost::downscaleBox(c.source, c.width, c.height);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_EQ(result.rgba, c.expected);
    }
}

TEST(ContactSheetTest, LaysOutThumbnailsInReadingOrder) {
    ffglhost::ContactSheetLayout layout;
    layout.columns = 3;
    layout.thumbnailWidth = 16;
    layout.gap = 2;
    layout.checkerSize = 4;
    // 32x16 frames become 16x8 thumbnails; five frames make two rows of three.
    const std::vector<Image> frames = {solid(32, 16, 255, 0, 0, 255), solid(32, 16, 0, 255, 0, 255),
                                       solid(32, 16, 0, 0, 255, 255), solid(32, 16, 0, 0, 0, 0),
                                       solid(32, 16, 128, 128, 128, 128)};
    const Image sheet = ffglhost::composeContactSheet(frames, layout);
    ASSERT_EQ(sheet.width, 3 * 16 + 4 * 2);
    ASSERT_EQ(sheet.height, 2 * 8 + 3 * 2);

    const auto cellPixel = [&](int cell, int x, int y) {
        return sheet.pixel(2 + (cell % 3) * 18 + x, 2 + (cell / 3) * 10 + y);
    };
    const std::uint8_t* red = cellPixel(0, 5, 3);
    const std::uint8_t* green = cellPixel(1, 15, 7);
    const std::uint8_t* blue = cellPixel(2, 0, 0);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{green[0], green[1], green[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{blue[0], blue[1], blue[2]}), (std::vector<int>{0, 0, 255}));

    // The transparent frame shows the checker: two dark tones, neither the frame's black.
    std::set<int> tones;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) tones.insert(cellPixel(3, x, y)[0]);
    }
    EXPECT_EQ(tones.size(), 2u);
    EXPECT_GT(*tones.begin(), 0);
    EXPECT_LT(*tones.rbegin(), 128);

    // Premultiplied half-covered grey over the checker: its colour plus half the checker tone
    // seen at the same place in the transparent frame's cell.
    for (int x : {0, 4}) {
        const int checker = cellPixel(3, x, 0)[0];
        EXPECT_EQ(cellPixel(4, x, 0)[0], 128 + (checker * 127 + 127) / 255) << "x " << x;
    }

    // Nothing of a sheet is transparent, and the unused sixth cell is background.
    for (std::size_t i = 3; i < sheet.rgba.size(); i += 4) ASSERT_EQ(sheet.rgba[i], 255);
    EXPECT_EQ(cellPixel(5, 8, 4)[0], sheet.pixel(0, 0)[0]);
}

TEST(ContactSheetTest, NoFramesGiveAnEmptySheet) { EXPECT_TRUE(ffglhost::composeContactSheet({}).empty()); }

}  // namespace
