// PNG files in and out. Files hold straight alpha (that is what PNG means); in memory the host works
// with premultiplied pixels, so both directions convert unless told the image is straight.
#pragma once

#include <string>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

enum class AlphaConvention { Straight, Premultiplied };

// Reads any PNG (grey, grey+alpha, palette, RGB, RGBA, 8 or 16 bit) as RGBA8, top row first,
// converted to `wanted`. On failure returns false, leaves `out` untouched and says why in `error`;
// a truncated or corrupt file is an ordinary failure, never a crash.
bool readPng(const std::string& path, Image& out, std::string& error,
             AlphaConvention wanted = AlphaConvention::Premultiplied);

// Writes RGBA8 with straight alpha; `stored` says how `image` holds its colour.
bool writePng(const std::string& path, const Image& image, std::string& error,
              AlphaConvention stored = AlphaConvention::Premultiplied);

}  // namespace ffglhost
