// The shader clock of one effect instance: `time`, `deltaTime` and `frame`, advanced once per
// processed frame.
//
// Normal clock: seconds since the instance was constructed, on a monotonic clock (setting the
// system time moves nothing), counted in double precision. `time` is that count modulo 4096 s, so
// the float the shaders get keeps about a quarter of a millisecond of resolution however long the
// host runs; patterns driven by `time` take one jump every 4096 s (68 min 16 s), as they do on the
// demo clock. `deltaTime` is the true interval, also across the wrap.
// Demo clock (environment variable FX_DEMO_CLOCK present, read once per process): locked to the
// host's timeline, time = host time modulo 4096 s, deltaTime clamped to 0 .. 0.25 s.
#pragma once

#include <cstdint>
#include <functional>

namespace ffgl {

struct ClockSources {
    std::function<std::int64_t()> monotonicNanoseconds;  // read at construction and on every frame
    std::function<bool()> demoClockEnabled;              // asked on every frame
};

// The shader clock's period: `time` stays in [0, 4096) s.
constexpr double kTimeWrapSeconds = 4096.0;

// The process's real sources: the monotonic clock, and the FX_DEMO_CLOCK switch read once.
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
    double mLastElapsed = 0.0;  // normal clock: seconds since construction at the last frame
    float mTime = 0.f;
    float mDeltaTime = 0.f;
    float mLastTime = 0.f;  // demo clock: the last frame's time
    std::int32_t mFrame = 0;
};

}  // namespace ffgl
