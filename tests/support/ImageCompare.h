// Comparing a rendered picture with a stored reference, with a per-channel maximum and a mean
// difference, and keeping the evidence when they differ.
#pragma once

#include "tools/ffgl-host/Image.h"

#include <string>

namespace qivtest {

struct ImageDifference {
    int maxDifference = 0;      // largest per-channel difference, in 8-bit steps
    double meanDifference = 0;  // mean per-channel difference over the whole picture, in 8-bit steps
    ffglhost::Image visual;     // the absolute difference, scaled up to be visible
};

// Pictures of different sizes differ maximally.
ImageDifference compareImages(const ffglhost::Image& actual, const ffglhost::Image& expected);

}  // namespace qivtest
