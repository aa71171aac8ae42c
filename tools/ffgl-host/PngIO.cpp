#include "tools/ffgl-host/PngIO.h"

#include "tools/ffgl-host/PngCodec.h"

#include <utility>

namespace ffglhost {

bool acceptablePngSize(const std::string& path, unsigned width, unsigned height, std::string& error) {
    if (width != 0 && height != 0 && width <= kLargestPngSide && height <= kLargestPngSide) return true;
    error = path + ": unsupported PNG size " + std::to_string(width) + "x" + std::to_string(height);
    return false;
}

bool readPng(const std::string& path, Image& out, std::string& error, AlphaConvention wanted) {
    Image image;
    if (!decodePng(path, image, error)) return false;
    if (wanted == AlphaConvention::Premultiplied) premultiplyAlpha(image);
    out = std::move(image);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error, AlphaConvention stored) {
    if (image.empty() || image.rgba.size() != rgbaCount(image.width, image.height)) {
        error = path + ": nothing to write (empty or inconsistent image)";
        return false;
    }
    if (stored == AlphaConvention::Straight) return encodePng(path, image, error);
    Image straight = image;
    unpremultiplyAlpha(straight);
    return encodePng(path, straight, error);
}

}  // namespace ffglhost
