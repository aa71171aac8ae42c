#include "framework/RenderFactor.h"

#include <cmath>

namespace fx {
namespace {
constexpr double kAutoPixelTarget = 8294400.0;  // 3840 x 2160
constexpr double kAutoThreshold = 0.92;
}  // namespace

double renderFactor(std::optional<float> renderScaleIndex, int viewportWidth, int viewportHeight) {
    long index = 0;
    if (renderScaleIndex && std::fabs(*renderScaleIndex) < 1.0e6f) index = std::lround(*renderScaleIndex);
    switch (index) {
        case 1:
            return 1.0;
        case 2:
            return 0.75;
        case 3:
            return 0.5;
        default:
            break;
    }
    const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
    if (pixels > 1.0) {
        const double s = std::sqrt(kAutoPixelTarget / pixels);
        if (s < kAutoThreshold) return s;
    }
    return 1.0;
}

}  // namespace fx
