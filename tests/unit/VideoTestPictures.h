// Pictures for the video tests: one where every pixel, row and frame differs (for exact checks),
// and one of flat quadrants (for codecs that only come close), with the helpers to compare them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/TestTempFolder.h"
#include "tools/ffgl-host/Image.h"
#include "tools/ffgl-host/VideoReader.h"

// Skips the test in a build without FFmpeg's libraries, where the host has no video.
#define SKIP_WITHOUT_VIDEO() \
    if (!ffglhost::videoSupported()) GTEST_SKIP() << "this build has no FFmpeg libraries"

namespace qivtest {

// Straight alpha; alpha runs through 0 and 255, no two neighbouring pixels, rows or frames are
// alike, and red, green and blue differ, so a swapped channel, flipped row or repeated frame shows.
inline ffglhost::Image numberedFrame(int width, int height, int frame) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>((x * 5 + frame * 40) % 256);
            p[1] = static_cast<std::uint8_t>((y * 5 + frame * 20 + 60) % 256);
            p[2] = static_cast<std::uint8_t>((x * 3 + y * 2 + 120) % 256);
            p[3] = static_cast<std::uint8_t>((x * 7 + y * 13 + frame * 11) % 256);
        }
    }
    return image;
}

// Flat quadrants, premultiplied: top left opaque red, top right opaque green, bottom left blue at
// half alpha (straight 0, 80, 240), bottom right an opaque grey that brightens with the frame.
constexpr int kQuadrantGreyStep = 50;
inline std::array<int, 4> quadrantColour(int quadrant, int frame) {
    switch (quadrant) {
        case 0:
            return {220, 30, 40, 255};
        case 1:
            return {30, 200, 60, 255};
        case 2:
            return {0, 40, 120, 128};  // straight (0, 80, 240) premultiplied by 128
        default: {
            const int grey = 30 + frame * kQuadrantGreyStep;
            return {grey, grey, grey, 255};
        }
    }
}

inline ffglhost::Image quadrantFrame(int width, int height, int frame) {
    ffglhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int quadrant = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            const std::array<int, 4> colour = quadrantColour(quadrant, frame);
            for (std::size_t c = 0; c < 4; ++c) image.pixel(x, y)[c] = static_cast<std::uint8_t>(colour[c]);
        }
    }
    return image;
}

// The mean of each channel over a quadrant, a few pixels in from its edges, where chroma
// subsampling and block edges do not reach.
inline std::array<double, 4> quadrantMean(const ffglhost::Image& image, int quadrant) {
    const int margin = 4;
    const int x0 = (quadrant % 2 == 0 ? 0 : image.width / 2) + margin;
    const int y0 = (quadrant < 2 ? 0 : image.height / 2) + margin;
    const int x1 = (quadrant % 2 == 0 ? image.width / 2 : image.width) - margin;
    const int y1 = (quadrant < 2 ? image.height / 2 : image.height) - margin;
    std::array<double, 4> sum{};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (std::size_t c = 0; c < 4; ++c) sum[c] += image.pixel(x, y)[c];
        }
    }
    const double count = static_cast<double>((x1 - x0) * (y1 - y0));
    for (double& s : sum) s /= count;
    return sum;
}

// "" when every quadrant's mean is within `tolerance` of what quadrantFrame(frame) holds; with
// `opaque` the expected picture is the premultiplied one over black.
inline std::string quadrantMismatch(const ffglhost::Image& image, int frame, bool opaque, double tolerance) {
    std::string problems;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        std::array<int, 4> expected = quadrantColour(quadrant, frame);
        if (opaque) expected[3] = 255;
        const std::array<double, 4> mean = quadrantMean(image, quadrant);
        for (std::size_t c = 0; c < 4; ++c) {
            if (std::abs(mean[c] - expected[c]) > tolerance) {
                problems += "quadrant " + std::to_string(quadrant) + " channel " + std::to_string(c) + ": " +
                            std::to_string(mean[c]) + " for " + std::to_string(expected[c]) + "; ";
            }
        }
    }
    return problems;
}

// The frames of a clip counted by decoding it to the end; -1 with `error` when it cannot be read.
inline int decodedFrameCount(const std::string& path, std::string& error) {
    const auto reader = ffglhost::VideoReader::open(path, error);
    if (!reader) return -1;
    ffglhost::Image frame;
    while (reader->next(frame, error)) {}
    return error.empty() ? static_cast<int>(reader->framesRead()) : -1;
}

// A fresh, empty folder for one test's files.
inline std::string freshFolder(const std::string& name) { return freshTempFolder("video_" + name).string(); }

}  // namespace qivtest
