#include "tools/ffgl-host/PngIO.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace ffglhost {

// libpng's simplified API is used on purpose: it converts every colour type and bit depth to the
// one format we ask for, and it reports errors through the image record instead of longjmp, which
// would skip C++ destructors.

bool readPng(const std::string& path, Image& out, std::string& error, AlphaConvention wanted) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": cannot read PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 32768 || png.height > 32768) {
        error = path + ": unsupported PNG size " + std::to_string(png.width) + "x" + std::to_string(png.height);
        png_image_free(&png);
        return false;
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        error = path + ": corrupt PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    if (wanted == AlphaConvention::Premultiplied) premultiplyAlpha(image);
    out = std::move(image);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error, AlphaConvention stored) {
    if (image.empty() || image.rgba.size() != rgbaCount(image.width, image.height)) {
        error = path + ": nothing to write (empty or inconsistent image)";
        return false;
    }
    const Image* source = &image;
    Image straight;
    if (stored == AlphaConvention::Premultiplied) {
        straight = image;
        unpremultiplyAlpha(straight);
        source = &straight;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, source->rgba.data(), 0, nullptr)) {
        error = path + ": cannot write PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace ffglhost
