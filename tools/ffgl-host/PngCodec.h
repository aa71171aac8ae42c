// The platform's PNG codec behind PngIO: a file to and from straight-alpha RGBA8, top row first.
// PngIO.cpp does what both platforms share (the size limit, the alpha convention); libpng on POSIX
// (PngIOLibpng.cpp), the Windows Imaging Component on Windows (PngIOWic.cpp).
#pragma once

#include <string>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

// The widest and tallest PNG read.
constexpr unsigned kLargestPngSide = 32768;

// False, saying so in `error`, for a side of 0 or beyond kLargestPngSide.
bool acceptablePngSize(const std::string& path, unsigned width, unsigned height, std::string& error);

// Reads any PNG as straight RGBA8 into `out`; false with the reason in `error`.
bool decodePng(const std::string& path, Image& out, std::string& error);
// Writes `straight` (a non-empty, consistent image) as an RGBA8 PNG; false with the reason in `error`.
bool encodePng(const std::string& path, const Image& straight, std::string& error);

}  // namespace ffglhost
