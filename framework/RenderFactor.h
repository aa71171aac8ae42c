// How much of the output size the main pass renders at, from the Render_Scale option and the host
// viewport size.
#pragma once

#include <optional>

namespace fx {

// renderScaleIndex: the stored Render_Scale value (an option index as a float), or nothing when
// the effect has no such parameter. "Full" 1.0, "75%" 0.75, "50%" 0.5; "Auto" (and anything
// else) keeps full size up to about 9.8 million pixels and above that scales the render to the
// pixel count of 3840 x 2160.
double renderFactor(std::optional<float> renderScaleIndex, int viewportWidth, int viewportHeight);

}  // namespace fx
