#include "tools/ffgl-host/PngCodec.h"

#include <png.h>

#include <cstring>
#include <utility>
#include <vector>

namespace ffglhost {

// libpng's simplified API is used on purpose: it converts every colour type and bit depth to the
// one format we ask for, and it reports errors through the image record instead of longjmp, which
// would skip C++ destructors.

bool decodePng(const std::string& path, Image& out, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": cannot read PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    if (!acceptablePngSize(path, png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        error = path + ": corrupt PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    out = std::move(image);
    return true;
}

bool encodePng(const std::string& path, const Image& straight, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(straight.width);
    png.height = static_cast<png_uint_32>(straight.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, straight.rgba.data(), 0, nullptr)) {
        error = path + ": cannot write PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace ffglhost
