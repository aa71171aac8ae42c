#include "support/ImageCompare.h"

#include <algorithm>
#include <cstdlib>

namespace qivtest {

ImageDifference compareImages(const ffglhost::Image& actual, const ffglhost::Image& expected) {
    ImageDifference result;
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.rgba.size() != expected.rgba.size()) {
        result.maxDifference = 255;
        result.meanDifference = 255.0;
        return result;
    }
    result.visual = ffglhost::Image(actual.width, actual.height);
    long long total = 0;
    for (size_t i = 0; i < actual.rgba.size(); ++i) {
        const int difference = std::abs(static_cast<int>(actual.rgba[i]) - static_cast<int>(expected.rgba[i]));
        total += difference;
        result.maxDifference = std::max(result.maxDifference, difference);
        // Alpha of the visual stays opaque so the difference shows in any viewer.
        result.visual.rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(std::min(255, difference * 8));
    }
    result.meanDifference =
        actual.rgba.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(actual.rgba.size());
    return result;
}

}  // namespace qivtest
