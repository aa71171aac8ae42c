// Which optional steps of the main pass a frame has on: the same single-precision tests the main
// program makes on its parameters, limited to the steps the effect compiles in.
#include "framework/MainSteps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fx;

// Builds switches with only the three feature flags set; every other field keeps its default.
FrameworkSwitches compiling(bool inertia, bool make3D, bool reveal) {
    FrameworkSwitches switches;
    switches.genericInertia = inertia;
    switches.make3D = make3D;
    switches.frameworkMotion = reveal;
    return switches;
}

// Nimbra's parameters at their defaults: Inertia 1, Studio_3D 0, Motion_Mode "No Motion", Motion 1.
FrameworkValues defaults() {
    FrameworkValues values;
    values.inertia = 1.f;
    // The has-flags mark both parameters as present, so their values decide the steps.
    values.hasStudio3D = true;
    values.studio3D = 0.f;
    values.hasMotion = true;
    values.motionMode = 0.f;
    values.motion = 1.f;
    return values;
}

// activeSteps gives a bit mask. Inertia is on for any value above 0. 3D is on only strictly above
// 0.001. Reveal is on for Motion_Mode 1 with Motion above 0.001; a Motion_Mode of 0.5 stays off. A
// step whose feature switch is off is dropped from the mask whatever its value.
TEST(MainSteps, AFrameHasOnTheStepsItsParametersSwitchOn) {
    const FrameworkSwitches every = compiling(true, true, true);
    struct Case {
        const char* name;
        float inertia, studio3D, motionMode, motion;
        FrameworkSwitches switches;
        MainSteps expected;
    };
    // The next float above 0.001f pins the 3D test as strictly greater than 0.001f.
    const float justAbove3D = std::nextafter(0.001f, 1.f);
    // The smallest positive float, a subnormal, still turns inertia on, so the test is against
    // zero and not against some small threshold.
    const float smallestInertia = std::nextafter(0.f, 1.f);
    const Case cases[] = {
        {"defaults: inertia only", 1.f, 0.f, 0.f, 1.f, every, kStepInertia},
        {"Inertia 0: none", 0.f, 0.f, 0.f, 1.f, every, 0},
        {"the smallest positive Inertia is on", smallestInertia, 0.f, 0.f, 1.f, every, kStepInertia},
        {"Studio_3D 1", 0.f, 1.f, 0.f, 1.f, every, kStep3D},
        {"Studio_3D exactly 0.001 is off", 0.f, 0.001f, 0.f, 1.f, every, 0},
        {"Studio_3D just above 0.001 is on", 0.f, justAbove3D, 0.f, 1.f, every, kStep3D},
        {"Motion_Mode Motion", 0.f, 0.f, 1.f, 1.f, every, kStepReveal},
        {"Motion_Mode Motion with Motion 0.001 is off", 0.f, 0.f, 1.f, 0.001f, every, 0},
        {"Motion_Mode 0.5 is off", 0.f, 0.f, 0.5f, 1.f, every, 0},
        {"everything on", 2.f, 0.5f, 1.f, 0.5f, every, kEveryMainStep},
        {"inertia and 3D", 0.5f, 0.2f, 0.f, 1.f, every, kStepInertia | kStep3D},
        {"3D and reveal", 0.f, 0.2f, 1.f, 1.f, every, kStep3D | kStepReveal},
        {"the body does its own inertia", 2.f, 0.5f, 1.f, 0.5f, compiling(false, true, true), kStep3D | kStepReveal},
        {"no 3D finish compiled in", 2.f, 0.5f, 1.f, 0.5f, compiling(true, false, true), kStepInertia | kStepReveal},
        {"the effect owns its motion", 2.f, 0.5f, 1.f, 0.5f, compiling(true, true, false), kStepInertia | kStep3D},
        {"nothing compiled in", 2.f, 0.5f, 1.f, 0.5f, compiling(false, false, false), 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults, so both has-flags stay true and only the four values
        // change.
        FrameworkValues values = defaults();
        values.inertia = c.inertia;
        values.studio3D = c.studio3D;
        values.motionMode = c.motionMode;
        values.motion = c.motion;
        EXPECT_EQ(activeSteps(values, c.switches), c.expected) << c.name;
    }
}

// An effect without the parameter: the step reads as off whatever the stored value says.
TEST(MainSteps, AMissingParameterSwitchesItsStepOff) {
    FrameworkValues values = defaults();
    // With Inertia 0, only 3D and reveal could be on. Clearing one has-flag drops just that step,
    // even though its value would turn it on.
    values.inertia = 0.f;
    values.studio3D = 1.f;
    values.motionMode = 1.f;
    values.hasStudio3D = false;
    EXPECT_EQ(activeSteps(values, compiling(true, true, true)), kStepReveal);
    values.hasStudio3D = true;
    values.hasMotion = false;
    EXPECT_EQ(activeSteps(values, compiling(true, true, true)), kStep3D);
}

// compiledSteps depends on the switches alone: each feature maps to its own bit, and all three
// together give kEveryMainStep.
TEST(MainSteps, CompiledStepsFollowTheFeatureSwitches) {
    EXPECT_EQ(compiledSteps(compiling(true, true, true)), kEveryMainStep);
    EXPECT_EQ(compiledSteps(compiling(true, false, false)), kStepInertia);
    EXPECT_EQ(compiledSteps(compiling(false, true, false)), kStep3D);
    EXPECT_EQ(compiledSteps(compiling(false, false, true)), kStepReveal);
    EXPECT_EQ(compiledSteps(compiling(false, false, false)), 0u);
}

}  // namespace
