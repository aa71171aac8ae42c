// The shader clock of one effect instance: `time`, `deltaTime` and `frame`, advanced once per
// processed frame.
//
// Normal clock: seconds since the instance was constructed, on the system wall clock.
// Demo clock (environment variable FX_DEMO_CLOCK present, read once per process): locked to the
// host's timeline, time = host time modulo 4096 s, deltaTime clamped to 0 .. 0.25 s.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

struct ClockSources {
    std::function<std::int64_t()> wallClockNanoseconds;  // read at construction and on every frame
    std::function<bool()> demoClockEnabled;              // asked on every frame
};

// The process's real sources: the system wall clock, and the FX_DEMO_CLOCK switch read once.
ClockSources systemClockSources();

class EffectClock {
public:
    explicit EffectClock(ClockSources sources = systemClockSources());

    // Advances the clock by one frame. hostTime is the value of the host's last set-time call.
    void update(double hostTime);

    float time() const { return mTime; }
    float deltaTime() const { return mDeltaTime; }
    std::int32_t frame() const { return mFrame; }

private:
    ClockSources mSources;
    std::int64_t mStartNanoseconds;
    float mTime = 0.f;
    float mDeltaTime = 0.f;
    float mLastTime = 0.f;
    std::int32_t mFrame = 0;
};

}  // namespace host
