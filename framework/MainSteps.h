// The optional steps of the main pass that a parameter switches on and off while the host runs:
// the generic inertia (Inertia above 0), the 3D finish (Studio_3D above 0.001) and the motion
// reveal (Motion_Mode "Motion" and Motion above 0.001). The main program exists in variants that
// leave out the steps a frame has off, so a step switched off costs nothing per pixel. (The brand
// mark has no parameter: compiled in, it always draws.) No GL here.
#pragma once

#include "framework/FrameworkParameters.h"
#include "framework/FrameworkSwitches.h"

#include <string>

namespace fx {

// A set of MainStep bits; each set of steps is also the index of its variant (0 to 7).
using MainSteps = unsigned;
enum MainStep : MainSteps { kStepInertia = 1u << 0, kStep3D = 1u << 1, kStepReveal = 1u << 2 };
constexpr MainSteps kEveryMainStep = kStepInertia | kStep3D | kStepReveal;
constexpr unsigned kMainStepSets = kEveryMainStep + 1;

// The steps the effect compiles into its main program (its feature switches), all of which a
// parameter can switch off.
MainSteps compiledSteps(bool genericInertia, bool make3D, bool motionReveal);
MainSteps compiledSteps(const FrameworkSwitches& switches);

// The compiled-in steps this frame has on: the main program's own tests on the parameters, made in
// the same single-precision comparisons, so a variant without a step is only chosen where the
// full program would skip it.
MainSteps activeSteps(const FrameworkValues& values, const FrameworkSwitches& switches);

// "inertia, 3D finish, reveal", or "no optional step", for messages.
std::string describeSteps(MainSteps steps);

}  // namespace fx
