// Comparing what a plugin drew: two pictures within a small tolerance, and the pixels it left at
// the host's loud colour.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// Channel differences up to this many 8-bit steps count as the same picture: the same GL calls
// on the same driver give the same bytes, but a plugin may legitimately round differently when,
// say, its pass sizes depend on the input.
constexpr int kPictureTolerance = 2;

struct PictureDifference {
    bool sameSize = true;
    int pixels = 0;   // pixels with any channel differing by more than the tolerance
    int largest = 0;  // the largest channel difference, in 8-bit steps
    bool matches() const { return sameSize && pixels == 0; }
    std::string describe() const;  // "312 pixels differ, by up to 200"
};

PictureDifference comparePictures(const Image& a, const Image& b);

// Pixels of `picture` (or of its rectangle; x, y from the bottom-left as in GL) holding exactly `colour`.
int countPixels(const Image& picture, const std::array<std::uint8_t, 4>& colour);
int countPixelsIn(const Image& picture, const std::array<std::uint8_t, 4>& colour, int x, int y, int width, int height);

// True when every pixel is the same colour (a plugin that drew nothing, or one flat colour).
bool isFlat(const Image& picture);

}  // namespace ffglhost
