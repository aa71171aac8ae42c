// PNG reading and writing: the host's only way in for footage and out for results, so every colour
// type must arrive as RGBA8, alpha conventions must survive a round trip, and bad files must be
// refused with a message instead of crashing the host.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestTempFolder.h"
#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/PngIO.h"

namespace {

using ffglhost::AlphaConvention;
using ffglhost::Image;

std::string tempPath(const std::string& name) { return (qivtest::testTempFolder() / ("pngio_" + name)).string(); }

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every pixel different and rows distinguishable, so a flipped or shifted image cannot match.
Image patternImage(int width, int height, bool premultiplied) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const std::uint8_t a = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            p[3] = a;
            p[0] = static_cast<std::uint8_t>((x * 13 + y * 7) % 256);
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            if (premultiplied) {
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * a / 255);
            }
        }
    }
    return image;
}

TEST(PngIOTest, StraightImageRoundTripsExactly) {
    const Image original = patternImage(13, 7, false);
    const std::string path = tempPath("straight.png");
    std::string error;
    ASSERT_TRUE(ffglhost::writePng(path, original, error, AlphaConvention::Straight)) << error;
    Image loaded;
    ASSERT_TRUE(ffglhost::readPng(path, loaded, error, AlphaConvention::Straight)) << error;
    EXPECT_EQ(loaded.width, 13);
    EXPECT_EQ(loaded.height, 7);
    EXPECT_EQ(loaded.rgba, original.rgba);
}

TEST(PngIOTest, PremultipliedImageRoundTripsExactlyThroughStraightFile) {
    // Rendered frames are premultiplied and stored straight; reading them back as input must give
    // the very same bytes, or chained renders would drift.
    const Image original = patternImage(31, 9, true);
    const std::string path = tempPath("premultiplied.png");
    std::string error;
    ASSERT_TRUE(ffglhost::writePng(path, original, error, AlphaConvention::Premultiplied)) << error;
    Image loaded;
    ASSERT_TRUE(ffglhost::readPng(path, loaded, error, AlphaConvention::Premultiplied)) << error;
    EXPECT_EQ(loaded.rgba, original.rgba);

    // And the file really holds straight alpha: a half-transparent pixel is stored brighter.
    Image straight;
    ASSERT_TRUE(ffglhost::readPng(path, straight, error, AlphaConvention::Straight)) << error;
    bool sawBrighter = false;
    for (std::size_t i = 0; i < straight.rgba.size(); i += 4) {
        const int a = straight.rgba[i + 3];
        if (a > 0 && a < 200 && original.rgba[i] > 4) sawBrighter |= straight.rgba[i] > original.rgba[i];
    }
    EXPECT_TRUE(sawBrighter);
}

TEST(PngIOTest, PremultiplyAfterUnpremultiplyIsIdentityForEveryValidPixel) {
    Image image(256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            std::uint8_t* p = image.pixel(v, a);
            const std::uint8_t c = static_cast<std::uint8_t>(std::min(v, a));
            p[0] = c;
            p[1] = c;
            p[2] = static_cast<std::uint8_t>(a - c);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    Image converted = image;
    ffglhost::unpremultiplyAlpha(converted);
    ffglhost::premultiplyAlpha(converted);
    EXPECT_EQ(converted.rgba, image.rgba);
}

TEST(PngIOTest, EveryColourTypeArrivesAsRgba8) {
    struct Case {
        const char* name;
        png_uint_32 format;
        std::vector<png_uint_16> samples;  // one pixel, 8-bit values unless the format is linear
        std::vector<std::uint8_t> colormap;
        std::uint8_t expected[4];  // straight RGBA8
    };
    const std::vector<Case> cases = {
        {"grey", PNG_FORMAT_GRAY, {77}, {}, {77, 77, 77, 255}},
        {"grey + alpha", PNG_FORMAT_GA, {200, 90}, {}, {200, 200, 200, 90}},
        {"rgb", PNG_FORMAT_RGB, {10, 20, 30}, {}, {10, 20, 30, 255}},
        {"rgba", PNG_FORMAT_RGBA, {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
        {"bgr", PNG_FORMAT_BGR, {30, 20, 10}, {}, {10, 20, 30, 255}},
        {"palette", PNG_FORMAT_RGB_COLORMAP, {1}, {0, 0, 0, 250, 100, 50}, {250, 100, 50, 255}},
        {"palette + alpha", PNG_FORMAT_RGBA_COLORMAP, {1}, {0, 0, 0, 0, 40, 80, 120, 160}, {40, 80, 120, 160}},
        // 16-bit is written linear; only the end points map to exact 8-bit values.
        {"16-bit rgba", PNG_FORMAT_LINEAR_RGB_ALPHA, {65535, 0, 65535, 65535}, {}, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = 1;
        png.height = 1;
        png.format = c.format;
        const std::string path = tempPath(std::string("type_") + std::to_string(c.format) + ".png");
        int ok = 0;
        if (c.format & PNG_FORMAT_FLAG_LINEAR) {
            std::vector<png_uint_16> pixel = c.samples;
            ok = png_image_write_to_file(&png, path.c_str(), 0, pixel.data(), 0, nullptr);
        } else {
            std::vector<std::uint8_t> pixel(c.samples.begin(), c.samples.end());
            if (!c.colormap.empty())
                png.colormap_entries =
                    static_cast<png_uint_32>(c.colormap.size() / PNG_IMAGE_SAMPLE_CHANNELS(c.format));
            ok = png_image_write_to_file(&png, path.c_str(), 0, pixel.data(), 0,
                                         c.colormap.empty() ? nullptr : c.colormap.data());
        }
        ASSERT_NE(ok, 0) << png.message;

        Image loaded;
        std::string error;
        ASSERT_TRUE(ffglhost::readPng(path, loaded, error, AlphaConvention::Straight)) << error;
        ASSERT_EQ(loaded.width, 1);
        ASSERT_EQ(loaded.height, 1);
        for (std::size_t ch = 0; ch < 4; ++ch) EXPECT_EQ(loaded.rgba[ch], c.expected[ch]) << "channel " << ch;
    }
}

TEST(PngIOTest, LoadingPremultipliesStraightAlpha) {
    Image straight(1, 1);
    straight.rgba = {200, 100, 255, 128};
    const std::string path = tempPath("premultiply.png");
    std::string error;
    ASSERT_TRUE(ffglhost::writePng(path, straight, error, AlphaConvention::Straight)) << error;
    Image loaded;
    ASSERT_TRUE(ffglhost::readPng(path, loaded, error)) << error;
    // round(c * 128 / 255)
    EXPECT_EQ(loaded.rgba, (std::vector<std::uint8_t>{100, 50, 128, 128}));
}

TEST(PngIOTest, BadFilesAreRefusedWithAMessage) {
    const Image valid = patternImage(40, 30, false);
    const std::string validPath = tempPath("valid_source.png");
    std::string error;
    ASSERT_TRUE(ffglhost::writePng(validPath, valid, error, AlphaConvention::Straight)) << error;
    const std::vector<unsigned char> good = readBytes(validPath);
    ASSERT_GT(good.size(), 60u);

    std::vector<unsigned char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<unsigned char> signatureOnly(good.begin(), good.begin() + 8);
    std::vector<unsigned char> badCrc = good;
    badCrc[good.size() - 20] ^= 0x5A;  // inside the image data or its checksum
    std::vector<unsigned char> badHeader = good;
    badHeader[16] = 0xFF;  // width's top byte: an absurd size
    badHeader[17] = 0xFF;

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"not a PNG", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"signature only", signatureOnly},
        {"truncated", truncated},
        {"damaged data", badCrc},
        {"damaged header", badHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("bad_") + std::to_string(&c - cases.data()) + ".png");
        writeBytes(path, c.bytes);
        Image untouched(2, 2);
        untouched.rgba[0] = 42;
        const Image before = untouched;
        std::string message;
        EXPECT_FALSE(ffglhost::readPng(path, untouched, message));
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(untouched.rgba, before.rgba) << "a failed read must not change the output image";
    }

    Image out;
    std::string message;
    EXPECT_FALSE(ffglhost::readPng(tempPath("does_not_exist.png"), out, message));
    EXPECT_FALSE(message.empty());
}

TEST(PngIOTest, WritingReportsFailures) {
    std::string error;
    EXPECT_FALSE(ffglhost::writePng(tempPath("no_such_dir/x.png"), patternImage(2, 2, false), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(ffglhost::writePng(tempPath("empty.png"), Image(), error));
    EXPECT_FALSE(error.empty());
}

TEST(PngIOTest, RowOrderConversionReversesRowsOnly) {
    Image image(2, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) image.pixel(x, y)[0] = static_cast<std::uint8_t>(10 * y + x);
    }
    const std::vector<std::uint8_t> bottomFirst = ffglhost::toBottomFirstRows(image);
    // GL row 0 is the picture's bottom row (y = 2), left pixel first.
    EXPECT_EQ(bottomFirst[0], 20);
    EXPECT_EQ(bottomFirst[4], 21);
    EXPECT_EQ(bottomFirst[8], 10);
    EXPECT_EQ(bottomFirst[16], 0);
    const Image back = ffglhost::fromBottomFirstRows(2, 3, bottomFirst.data());
    EXPECT_EQ(back.rgba, image.rgba);
}

}  // namespace
