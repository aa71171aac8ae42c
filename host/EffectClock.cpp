#include "host/EffectClock.h"

#include "platform/Platform.h"

#include <cmath>

namespace host {
namespace {

bool demoClockSwitch() {
    // Any value, the empty one included, turns the demo clock on; read once for the process.
    static const bool enabled = platform::environmentVariable("FX_DEMO_CLOCK").has_value();
    return enabled;
}

}  // namespace

ClockSources systemClockSources() { return ClockSources{platform::wallClockNanoseconds, demoClockSwitch}; }

EffectClock::EffectClock(ClockSources sources)
    : mSources(std::move(sources)), mStartNanoseconds(mSources.wallClockNanoseconds()) {}

void EffectClock::update(double hostTime) {
    mFrame += 1;
    if (!mSources.demoClockEnabled()) {
        const std::int64_t elapsed = mSources.wallClockNanoseconds() - mStartNanoseconds;
        const float t = static_cast<float>(elapsed) / 1000000.f / 1000.f;
        mDeltaTime = t - mLastTime;  // a clock stepped backwards shows as a negative interval
        mLastTime = t;
        mTime = t;
        return;
    }
    const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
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

}  // namespace host
