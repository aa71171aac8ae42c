// A single preview image holding thumbnails of many frames, so a render can be judged at a glance.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/ffgl-host/Image.h"

namespace ffglhost {

struct ContactSheetLayout {
    int columns = 4;           // at most this many thumbnails per row
    int thumbnailWidth = 240;  // thumbnails keep the first frame's aspect ratio
    int gap = 4;               // pixels between thumbnails and around the edge
    int checkerSize = 8;       // 0 = plain mid-grey background instead of a checker
};

// Downscales each frame (premultiplied, area-weighted box filter) to a thumbnail and composites it
// over a dark checker so transparent and semi-transparent areas stay visible. The result is opaque,
// top row first. Frames may differ in size; each is fitted to the thumbnail size of the first.
// Empty input gives an empty image.
Image composeContactSheet(const std::vector<Image>& frames, const ContactSheetLayout& layout = {});

// Area-weighted box filter from `source` to width x height; works on premultiplied colour, which is
// what makes averaging across transparent edges correct.
Image downscaleBox(const Image& source, int width, int height);

// Up to `maxPicks` indices spread evenly over [0, count), always including the first and the last.
std::vector<std::size_t> pickEvenlySpaced(std::size_t count, std::size_t maxPicks);

}  // namespace ffglhost
