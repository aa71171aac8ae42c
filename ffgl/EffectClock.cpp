#include "ffgl/EffectClock.h"

#include "platform/Platform.h"

#include <cmath>

namespace ffgl {
namespace {

bool demoClockSwitch() {
    // Any value, the empty one included, turns the demo clock on; read once for the process.
    static const bool enabled = platform::environmentVariable("FX_DEMO_CLOCK").has_value();
    return enabled;
}

}  // namespace

ClockSources systemClockSources() { return ClockSources{platform::monotonicNanoseconds, demoClockSwitch}; }

EffectClock::EffectClock(ClockSources sources)
    : mSources(std::move(sources)), mStartNanoseconds(mSources.monotonicNanoseconds()) {}

void EffectClock::update(double hostTime) {
    mFrame += 1;
    if (!mSources.demoClockEnabled()) {
        const double elapsed = static_cast<double>(mSources.monotonicNanoseconds() - mStartNanoseconds) * 1e-9;
        mDeltaTime = static_cast<float>(elapsed - mLastElapsed);  // unclamped
        mLastElapsed = elapsed;
        mTime = static_cast<float>(std::fmod(elapsed, kTimeWrapSeconds));
        mLastTime = mTime;
        return;
    }
    const float t = static_cast<float>(std::fmod(hostTime, kTimeWrapSeconds));
    const float d = t - mLastTime;
    if (d > 0.25f) {
        mDeltaTime = 0.25f;
    } else if (d > 0.f) {
        mDeltaTime = d;
    } else {
        mDeltaTime = 0.f;  // wrapped, stepped back, stood still or not a number
    }
    mLastTime = t;
    mTime = t;
}

}  // namespace ffgl
