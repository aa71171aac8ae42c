// The host timeline ffgl-host plays to a plugin: the time each frame is sent, from --start on,
// and the bar phase of the beat info taken from that same time.
#include "tools/ffgl-host/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(HostClock, FrameTimesStartAtTheStartAndStepByTheFrameRate) {
    struct Case {
        const char* name;
        int index;
        double fps;
        double start;
        double expected;
    };
    const Case cases[] = {
        {"frame 0 without a start", 0, 30.0, 0.0, 0.0},
        {"frame 45 at 30 fps", 45, 30.0, 0.0, 1.5},
        {"frame 0 is the start itself", 0, 30.0, 7200.0, 7200.0},
        {"frame 90 two hours in", 90, 30.0, 7200.0, 7203.0},
        {"frame 1 at 60 fps after a fractional start", 1, 60.0, 3600.5, 3600.5 + 1.0 / 60.0},
        {"a day in, the frame step still shows", 1, 30.0, 86400.0, 86400.0 + 1.0 / 30.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ffglhost::hostFrameSeconds(c.index, c.fps, c.start), c.expected) << c.name;
}

TEST(HostClock, BarPhaseFollowsTheHostTimeAt120Bpm) {
    // 120 bpm in four-four: a bar every two seconds.
    struct Case {
        const char* name;
        double seconds;
        float expected;
    };
    const Case cases[] = {
        {"the start of the timeline", 0.0, 0.0f},  {"half a bar", 1.0, 0.5f},
        {"the second bar's start", 2.0, 0.0f},     {"a quarter into a bar", 2.5, 0.25f},
        {"two hours and 1.5 s in", 7201.5, 0.75f}, {"a day and a half bar in", 86401.0, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(ffglhost::hostBarPhase(c.seconds), c.expected, 1e-6f) << c.name;
    // Just under a bar's end: never 1.0, which is the next bar's 0.
    const float late = ffglhost::hostBarPhase(std::nextafter(2.0, 0.0));
    EXPECT_GE(late, 0.0f);
    EXPECT_LT(late, 1.0f);
}

TEST(HostClock, StartMustBeFiniteAndNotNegative) {
    struct Case {
        double seconds;
        bool valid;
    };
    const Case cases[] = {
        {0.0, true},
        {7200.0, true},
        {0.25, true},
        {-0.001, false},
        {-7200.0, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ffglhost::validStartSeconds(c.seconds), c.valid) << c.seconds;
}

}  // namespace
