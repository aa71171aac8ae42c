/*
 * Derives the simulation seed, the wrapped particle clock and the picture aspect from plain frame
 * numbers.
 */
#include "debris/DebrisLayout.h"

#include <cmath>

namespace debris {

// Seeds repeat every 9973 frames: frame 9973 gives 1.0, and frame 9974 gives 1.61803, the same as
// frame 1.
float simulationSeed(std::uint64_t frameCount) { return static_cast<float>(frameCount % 9973u) * 0.61803f + 1.f; }

float advanceParticleClock(float ptime, float dt) {
    return static_cast<float>(std::fmod(static_cast<double>(ptime) + static_cast<double>(dt), 4096.0));
}

float pictureAspect(int width, int height) {
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.7778f;
}

}  // namespace debris
