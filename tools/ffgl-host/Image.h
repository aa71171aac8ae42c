// An 8-bit RGBA picture in memory, and the row-order and alpha conversions the host needs between
// PNG files (top row first, straight alpha) and GL textures (bottom row first, premultiplied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffglhost {

// The number of channels of a packed RGBA picture, and the index of the first channel of pixel
// (x, y) in one; counted in std::size_t so that large pictures cannot overflow an int.
inline std::size_t rgbaCount(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}
inline std::size_t rgbaIndex(int x, int y, int width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

// RGBA8, 4 bytes per pixel, rows packed without padding, top row first. Whether the colour is
// premultiplied is a convention of the caller; everything handed to a plugin is premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    // Fully transparent black picture of the given size; non-positive sizes give an empty image.
    Image(int width, int height);

    bool empty() const { return width <= 0 || height <= 0; }
    // (x, y) with y counted from the top row.
    std::uint8_t* pixel(int x, int y) { return rgba.data() + rgbaIndex(x, y, width); }
    const std::uint8_t* pixel(int x, int y) const { return rgba.data() + rgbaIndex(x, y, width); }
};

// Same layout with float channels, used for precise readbacks; top row first like Image.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    const float* pixel(int x, int y) const { return rgba.data() + rgbaIndex(x, y, width); }
};

// GL stores row 0 at the bottom; these reverse the row order between the two conventions.
std::vector<std::uint8_t> toBottomFirstRows(const Image& image);
Image fromBottomFirstRows(int width, int height, const std::uint8_t* rgbaBottomFirst);
FloatImage floatFromBottomFirstRows(int width, int height, const float* rgbaBottomFirst);

// Straight <-> premultiplied alpha, rounding to nearest. For any premultiplied pixel with
// rgb <= a, unpremultiply followed by premultiply gives the same bytes back.
void premultiplyAlpha(Image& image);
void unpremultiplyAlpha(Image& image);

}  // namespace ffglhost
