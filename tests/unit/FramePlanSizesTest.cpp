// The sizes, intervals and clocks the frame plan is built from (the helpers of FramePlan.h), from
// tables, without GL; planFrame itself is FramePlanningTest.
#include "framework/FramePlan.h"
#include "framework/RenderFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using fx::Size;

TEST(FramePlanSizes, RenderAndFieldSizes) {
    struct Case {
        const char* name;
        int w, h;
        float scaleIndex;
        Size render;
        Size field;
        bool scaled;
    };
    const Case cases[] = {
        {"1080p auto", 1920, 1080, 0.f, {1920, 1080}, {480, 270}, false},
        {"1080p at 50%", 1920, 1080, 3.f, {960, 540}, {480, 270}, true},
        {"720p at 75%", 1280, 720, 2.f, {960, 540}, {480, 270}, true},
        {"8K auto scales to half", 7680, 4320, 0.f, {3840, 2160}, {480, 270}, true},
        {"empty viewport", 0, 0, 0.f, {16, 16}, {480, 480}, false},
        {"tiny viewport at 50% keeps the 16 px minimum", 20, 10, 3.f, {16, 16}, {480, 240}, true},
        {"portrait 1:2", 480, 960, 0.f, {480, 960}, {480, 960}, false},
        {"portrait 9:16", 1080, 1920, 0.f, {1080, 1920}, {480, 853}, false},
        // Taller than 1:2: the grid narrows instead of growing past the size limit.
        {"32 x 2048", 32, 2048, 0.f, {32, 2048}, {16, 960}, false},
        {"64 x 2048", 64, 2048, 0.f, {64, 2048}, {30, 960}, false},
        {"1 x 16384", 1, 16384, 0.f, {16, 16384}, {16, 960}, false},
        {"2048 x 32", 2048, 32, 0.f, {2048, 32}, {480, 16}, false},
    };
    for (const Case& c : cases) {
        const double factor = fx::renderFactor(c.scaleIndex, c.w, c.h);
        EXPECT_EQ(fx::renderSize(c.w, c.h, factor), c.render) << c.name;
        EXPECT_EQ(fx::fieldSize(c.w, c.h), c.field) << c.name;
        EXPECT_EQ(fx::needsScaledTarget(factor), c.scaled) << c.name;
    }
    EXPECT_FALSE(fx::needsScaledTarget(0.999)) << "0.999 draws at full size";
    EXPECT_TRUE(fx::needsScaledTarget(0.998));
    EXPECT_EQ(fx::fieldSize(1920, 1080), fx::fieldSize(1280, 720)) << "an aspect-keeping resize keeps the fields";
}

TEST(FramePlanSizes, LowPassGridIsHalfTheFieldGrid) {
    EXPECT_EQ(fx::lowPassSize({480, 270}), (Size{240, 135}));
    EXPECT_EQ(fx::lowPassSize({480, 271}), (Size{240, 135}));
    EXPECT_EQ(fx::lowPassSize({1, 1}), (Size{1, 1})) << "never empty";
}

TEST(FramePlanSizes, PreTargetSize) {
    struct Case {
        const char* name;
        Size render;
        double heightBeforeMinimum;
        float scale;
        double budget;
        int fixedW, fixedH;
        Size expected;
    };
    const Case cases[] = {
        {"1080p keeps 720 rows", {1920, 1080}, 1080, 0.5f, 2073600, 0, 0, {1280, 720}},
        {"4K halves", {3840, 2160}, 2160, 0.5f, 2073600, 0, 0, {1920, 1080}},
        {"720p full size", {1280, 720}, 720, 0.5f, 2073600, 0, 0, {1280, 720}},
        {"360p full size", {640, 360}, 360, 0.5f, 2073600, 0, 0, {640, 360}},
        {"render height 700 keeps the full render", {1244, 700}, 700, 0.5f, 2073600, 0, 0, {1244, 700}},
        {"framework budget caps 4K", {3840, 2160}, 2160, 0.5f, 1036800, 0, 0, {1357, 763}},
        {"budget below 4096 counts as 4096", {640, 360}, 360, 0.5f, 1000, 0, 0, {85, 48}},
        {"fixed size wins", {1920, 1080}, 1080, 0.5f, 2073600, 256, 64, {256, 64}},
        {"empty viewport", {16, 16}, 0, 0.5f, 2073600, 0, 0, {16, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx::preSize(c.render, c.heightBeforeMinimum, c.scale, c.budget, c.fixedW, c.fixedH), c.expected)
            << c.name;
    }
}

TEST(FramePlanSizes, StateAndEchoSizes) {
    struct Case {
        const char* name;
        int w, h;
        float scale;
        Size expected;
    };
    const Case cases[] = {
        {"1080p at full scale", 1920, 1080, 1.f, {1920, 1080}},
        {"4K capped to 1080p's pixel count", 3840, 2160, 1.f, {1920, 1080}},
        {"half scale", 100, 50, 0.5f, {50, 25}},
        {"empty viewport", 0, 0, 1.f, {8, 8}},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::cappedMemorySize(c.w, c.h, c.scale), c.expected) << c.name;
}

TEST(FramePlanSizes, FrameIntervalIsClamped) {
    struct Case {
        const char* name;
        double last, now;
        float expected;
    };
    const Case cases[] = {
        {"first frame", -1.0, 5.0, 1.f / 60.f}, {"standing still", 5.0, 5.0, 1.f / 60.f},
        {"backwards", 5.0, 4.0, 1.f / 60.f},    {"a 1 s stall", 5.0, 6.0, 1.f / 15.f},
        {"1000 fps", 5.0, 5.001, 1.f / 240.f},  {"30 fps", 5.0, 5.0 + 1.0 / 30.0, 1.f / 30.f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(fx::frameInterval(c.last, c.now), c.expected) << c.name;
    EXPECT_NEAR(fx::edgeFactor(0.8f, 1.f / 60.f), 0.72, 1e-6) << "Edge_Smooth 0.8 at 60 fps";
    EXPECT_NEAR(fx::edgeFactor(0.8f, 1.f / 30.f), 0.72 * 0.72, 1e-6) << "twice the interval, squared";
    EXPECT_EQ(fx::edgeFactor(0.f, 1.f / 60.f), 0.0);
}

TEST(FramePlanSizes, BarClockCountsWraps) {
    struct Step {
        float phase;
        float expected;
    };
    const std::vector<Step> steps = {
        {0.5f, 0.5f},   {0.95f, 0.95f}, {0.02f, 1.02f},  // a wrap
        {0.30f, 1.30f}, {0.25f, 1.25f},                  // a small step back is not a wrap
        {0.9f, 1.9f},   {0.3f, 2.3f},                    // a drop larger than a half counts
    };
    fx::BarClock clock;
    for (const Step& step : steps) EXPECT_FLOAT_EQ(clock.advance(step.phase), step.expected) << step.phase;
}

TEST(FramePlanSizes, MaskModeAndEchoSlots) {
    EXPECT_EQ(fx::maskMode(0.f, 1.f), 0);
    EXPECT_EQ(fx::maskMode(1.f, 1.f), 1);
    EXPECT_EQ(fx::maskMode(1.f, 0.f), 2) << "Full Frame overrides the source";

    struct Case {
        const char* name;
        int next, count;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {"four slots, next 0", 0, 4, {3, 2, 1, 0}},
        {"four slots, next 2", 2, 4, {1, 0, 3, 2}},
        {"two slots repeat the oldest", 1, 2, {0, 1, 1, 1}},
        {"one slot", 0, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fx::echoSlotOrder(c.next, c.count), c.expected) << c.name;
}

TEST(FramePlanSizes, MemoryResets) {
    struct Case {
        const char* name;
        bool recreated;
        double last, now;
        bool state, echo;
    };
    const Case cases[] = {
        {"steady", false, 10.0, 10.016, false, false},
        {"re-created", true, 10.0, 10.016, true, true},
        {"never ran", false, -1.0, 10.0, true, true},
        {"time went back", false, 10.0, 9.0, true, true},
        {"a 1.2 s pause resets state only", false, 10.0, 11.2, true, false},
        {"a 2 s pause resets both", false, 10.0, 12.0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx::stateReset(c.recreated, c.last, c.now), c.state) << c.name;
        EXPECT_EQ(fx::echoReset(c.recreated, c.last, c.now), c.echo) << c.name;
    }
    EXPECT_FLOAT_EQ(fx::stateInterval(10.0, 10.5), 1.f / 15.f);
    EXPECT_FLOAT_EQ(fx::stateInterval(10.0, 10.001), 1.f / 240.f);
}

}  // namespace
