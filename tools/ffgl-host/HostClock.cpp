#include "tools/ffgl-host/HostClock.h"

#include <cmath>

namespace ffglhost {

double hostFrameSeconds(int index, double fps, double startSeconds) {
    return startSeconds + static_cast<double>(index) / fps;
}

float hostBarPhase(double seconds) {
    const double bars = seconds * (kHostBpm / 60.0) / kHostBeatsPerBar;
    const float phase = static_cast<float>(bars - std::floor(bars));
    // A phase a hair under 1 can round up to 1.0f as a float; that is the next bar's start.
    return phase >= 1.0f ? 0.0f : phase;
}

bool validStartSeconds(double seconds) { return std::isfinite(seconds) && seconds >= 0.0; }

}  // namespace ffglhost
