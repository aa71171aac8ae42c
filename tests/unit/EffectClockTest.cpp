// The shader clock with scripted time sources: no sleeping, no real clock.
#include "ffgl/EffectClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct ScriptedSources {
    std::int64_t nowNanoseconds = 0;
    bool demo = false;
    ffgl::ClockSources sources() {
        return ffgl::ClockSources{[this] { return nowNanoseconds; }, [this] { return demo; }};
    }
};

TEST(EffectClock, NormalClockCountsFromConstructionNotFromTheFirstFrame) {
    ScriptedSources script;
    script.nowNanoseconds = 5'000'000'000;
    ffgl::EffectClock clock(script.sources());
    script.nowNanoseconds += 7'500'000'000;  // a long pause before the first frame
    clock.update(0.0);
    EXPECT_EQ(clock.frame(), 1);
    EXPECT_FLOAT_EQ(clock.time(), 7.5f);
    EXPECT_FLOAT_EQ(clock.deltaTime(), 7.5f);

    script.nowNanoseconds += 16'000'000;
    clock.update(123.0);  // host time plays no part in the normal clock
    EXPECT_EQ(clock.frame(), 2);
    EXPECT_NEAR(clock.time(), 7.516f, 1e-6);
    EXPECT_NEAR(clock.deltaTime(), 0.016f, 1e-6);
}

TEST(EffectClock, NormalClockIntervalIsUnclamped) {
    ScriptedSources script;
    ffgl::EffectClock clock(script.sources());
    script.nowNanoseconds = 2'000'000'000;
    clock.update(0.0);
    script.nowNanoseconds = 1'500'000'000;  // a source that stepped back
    clock.update(0.0);
    EXPECT_FLOAT_EQ(clock.time(), 1.5f);
    EXPECT_FLOAT_EQ(clock.deltaTime(), -0.5f);
}

// An installation runs for days: after 100 hours the shader still sees smooth 60 fps steps, and
// `time` wraps at 4096 s without disturbing deltaTime.
TEST(EffectClock, NormalClockKeepsItsPrecisionAfter100Hours) {
    ScriptedSources script;
    script.nowNanoseconds = 123'456'789;
    ffgl::EffectClock clock(script.sources());
    const std::int64_t start = script.nowNanoseconds;
    const std::int64_t hundredHours = 100LL * 3600 * 1'000'000'000;
    const std::int64_t frameNanoseconds = 16'666'667;
    // Begin 30 frames before the first wrap of the shader time after 100 hours of uptime.
    const std::int64_t wrap = 4096LL * 1'000'000'000;
    const std::int64_t firstWrapAfter = ((hundredHours / wrap) + 1) * wrap;
    script.nowNanoseconds = start + firstWrapAfter - 30 * frameNanoseconds;
    clock.update(0.0);
    float previous = clock.time();
    int wraps = 0;
    for (int frame = 0; frame < 120; ++frame) {
        script.nowNanoseconds += frameNanoseconds;
        clock.update(0.0);
        SCOPED_TRACE(frame);
        EXPECT_NEAR(clock.deltaTime(), 1.0 / 60.0, 1e-6);
        EXPECT_GE(clock.time(), 0.f);
        EXPECT_LT(clock.time(), 4096.f);
        const float step = clock.time() - previous;
        if (step < 0.f) {
            ++wraps;
            EXPECT_NEAR(clock.time(), (frame - 29) * (frameNanoseconds * 1e-9), 1e-3);
        } else {
            // float resolution near 4096 s is about 0.5 ms: a frame never stands still or doubles.
            EXPECT_NEAR(step, 1.0 / 60.0, 1e-3);
        }
        previous = clock.time();
    }
    EXPECT_EQ(wraps, 1);
}

TEST(EffectClock, DemoClockFollowsTheHostTimeline) {
    struct Step {
        const char* name;
        double hostTime;
        float expectedTime;
        float expectedDelta;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Step> steps = {
        {"no time sent yet", 0.0, 0.f, 0.f},
        {"still none", 0.0, 0.f, 0.f},
        {"one frame", 1.0 / 30.0, 1.f / 30.f, 1.f / 30.f},
        {"forward jump over a quarter second", 2.0, 2.f, 0.25f},
        {"backwards", 1.0, 1.f, 0.f},
        {"just before the wrap", 4095.9, static_cast<float>(std::fmod(4095.9, 4096.0)), 0.25f},
        {"across the wrap", 4096.05, static_cast<float>(std::fmod(4096.05, 4096.0)), 0.f},
        {"after the wrap", 4096.1, static_cast<float>(std::fmod(4096.1, 4096.0)),
         static_cast<float>(std::fmod(4096.1, 4096.0)) - static_cast<float>(std::fmod(4096.05, 4096.0))},
        {"negative host time keeps its sign", -3.5, -3.5f, 0.f},
        {"not a number", nan, std::numeric_limits<float>::quiet_NaN(), 0.f},
    };
    ScriptedSources script;
    script.demo = true;
    ffgl::EffectClock clock(script.sources());
    int frame = 0;
    for (const Step& step : steps) {
        script.nowNanoseconds += 999'000'000'000;  // the wall clock must not matter
        clock.update(step.hostTime);
        ++frame;
        SCOPED_TRACE(step.name);
        EXPECT_EQ(clock.frame(), frame);
        if (std::isnan(step.expectedTime)) {
            EXPECT_TRUE(std::isnan(clock.time()));
        } else {
            EXPECT_FLOAT_EQ(clock.time(), step.expectedTime);
        }
        EXPECT_NEAR(clock.deltaTime(), step.expectedDelta, 1e-6f);
    }
}

}  // namespace
