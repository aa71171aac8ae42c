// The per-frame numbers of the debris step that need no GL: the simulation's hash seed from the
// debris frame count, the particle clock and the picture aspect.
#include "debris/DebrisLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(DebrisClock, SeedFollowsTheFrameCountModulo9973) {
    struct Case {
        std::uint64_t count;
        float seed;
    };
    const Case cases[] = {
        {0, 1.f},
        {1, 1.61803f},
        {2, 0.61803f * 2.f + 1.f},
        {9972, 9972.f * 0.61803f + 1.f},
        {9973, 1.f},  // wraps
        {9974, 1.61803f},
        {9973ull * 1000000ull + 5, 5.f * 0.61803f + 1.f},  // hours of frames later: the same small seeds
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(debris::simulationSeed(c.count), c.seed) << c.count;
}

TEST(DebrisClock, ParticleClockAdvancesByTheIntervalAndWrapsAt4096) {
    EXPECT_FLOAT_EQ(debris::advanceParticleClock(0.f, 1.f / 60.f), 1.f / 60.f);
    EXPECT_FLOAT_EQ(debris::advanceParticleClock(10.f, 1.f / 15.f), 10.f + 1.f / 15.f);
    EXPECT_NEAR(debris::advanceParticleClock(4095.99f, 1.f / 30.f), 4095.99f + 1.f / 30.f - 4096.f, 1e-3f);
    EXPECT_LT(debris::advanceParticleClock(4095.99f, 1.f / 30.f), 1.f) << "wrapped";
}

TEST(DebrisClock, AspectIsWidthOverHeightWithAFallback) {
    EXPECT_FLOAT_EQ(debris::pictureAspect(1920, 1080), 1920.f / 1080.f);
    EXPECT_FLOAT_EQ(debris::pictureAspect(40, 30), 4.f / 3.f);
    EXPECT_FLOAT_EQ(debris::pictureAspect(640, 0), 1.7778f);
    EXPECT_FLOAT_EQ(debris::pictureAspect(640, -5), 1.7778f);
}

}  // namespace
