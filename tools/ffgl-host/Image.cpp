#include "tools/ffgl-host/Image.h"

#include <algorithm>
#include <cstring>

namespace ffglhost {

Image::Image(int w, int h) {
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        rgba.assign(rgbaCount(w, h), 0);
    }
}

std::vector<std::uint8_t> toBottomFirstRows(const Image& image) {
    std::vector<std::uint8_t> out(image.rgba.size());
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(out.data() + static_cast<std::size_t>(image.height - 1 - y) * rowBytes,
                    image.rgba.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
    return out;
}

Image fromBottomFirstRows(int width, int height, const std::uint8_t* rgbaBottomFirst) {
    Image image(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * rowBytes,
                    rgbaBottomFirst + static_cast<std::size_t>(image.height - 1 - y) * rowBytes, rowBytes);
    }
    return image;
}

FloatImage floatFromBottomFirstRows(int width, int height, const float* rgbaBottomFirst) {
    FloatImage image;
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(rgbaCount(width, height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * rowFloats,
                    rgbaBottomFirst + static_cast<std::size_t>(height - 1 - y) * rowFloats, rowFloats * sizeof(float));
    }
    return image;
}

void premultiplyAlpha(Image& image) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * a + 127) / 255);
        }
    }
}

void unpremultiplyAlpha(Image& image) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            if (a == 0) {
                image.rgba[i + c] = 0;
            } else {
                // Clamped because an out-of-contract pixel (rgb > a) would otherwise wrap.
                const unsigned straight = (image.rgba[i + c] * 255u + a / 2) / a;
                image.rgba[i + c] = static_cast<std::uint8_t>(std::min(straight, 255u));
            }
        }
    }
}

}  // namespace ffglhost
