/*
 * Compares rendered pictures and counts pixels in them. comparePictures walks both RGBA buffers
 * four bytes at a time and keeps each pixel's worst channel difference. countPixelsIn turns GL's
 * bottom-up row numbers into the image's top-down rows before matching a colour exactly, and
 * countPixels runs it over the whole picture. isFlat tests every pixel against the first.
 */
#include "tools/ffgl-host/validate/Pictures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ffglhost {

std::string PictureDifference::describe() const {
    if (!sameSize) return "the pictures differ in size";
    return std::to_string(pixels) + " pixels differ, by up to " + std::to_string(largest);
}

PictureDifference comparePictures(const Image& a, const Image& b) {
    PictureDifference difference;
    // A size mismatch returns at once with pixels and largest left at 0, so describe reports only
    // the size.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) {
        difference.sameSize = false;
        return difference;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        difference.largest = std::max(difference.largest, worst);
        // Example: channel differences of 1, 3, 0 and 0 give worst 3, which is above the tolerance
        // of 2, so the pixel counts and largest is at least 3.
        difference.pixels += worst > kPictureTolerance;
    }
    return difference;
}

int countPixels(const Image& picture, const std::array<std::uint8_t, 4>& colour) {
    return countPixelsIn(picture, colour, 0, 0, picture.width, picture.height);
}

int countPixelsIn(const Image& picture, const std::array<std::uint8_t, 4>& colour, int x, int y, int width,
                  int height) {
    int count = 0;
    // Rows and columns past the picture's top or right edge are not visited, so a rectangle
    // reaching beyond it counts only what lies inside.
    for (int row = y; row < y + height && row < picture.height; ++row) {
        // Image rows run from the top; GL rows from the bottom.
        const int imageRow = picture.height - 1 - row;
        for (int column = x; column < x + width && column < picture.width; ++column) {
            count += std::memcmp(picture.pixel(column, imageRow), colour.data(), 4) == 0;
        }
    }
    return count;
}

bool isFlat(const Image& picture) {
    // Starts at the second pixel, so an empty or one-pixel picture counts as flat.
    for (std::size_t i = 4; i < picture.rgba.size(); i += 4) {
        if (std::memcmp(&picture.rgba[i], &picture.rgba[0], 4) != 0) return false;
    }
    return true;
}

}  // namespace ffglhost
