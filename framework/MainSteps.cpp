/*
 * Turns switches and parameter values into the bit sets that index main program variants, and
 * names those sets for messages.
 */
#include "framework/MainSteps.h"

namespace fx {

MainSteps compiledSteps(bool genericInertia, bool make3D, bool motionReveal) {
    return (genericInertia ? kStepInertia : 0u) | (make3D ? kStep3D : 0u) | (motionReveal ? kStepReveal : 0u);
}

MainSteps compiledSteps(const FrameworkSwitches& switches) {
    return compiledSteps(switches.genericInertia, switches.make3D, switches.frameworkMotion);
}

MainSteps activeSteps(const FrameworkValues& values, const FrameworkSwitches& switches) {
    MainSteps active = 0;
    if (values.inertia > 0.f) active |= kStepInertia;
    if (values.hasStudio3D && values.studio3D > 0.001f) active |= kStep3D;
    if (values.hasMotion && values.motionMode > 0.5f && values.motion > 0.001f) active |= kStepReveal;
    // Masking with the compiled steps keeps out any step the effect never compiled. For example,
    // Inertia 0.3 with genericInertia off gives 0.
    return active & compiledSteps(switches);
}

std::string describeSteps(MainSteps steps) {
    std::string text;
    auto add = [&text](const char* name) {
        if (!text.empty()) text += ", ";
        text += name;
    };
    if ((steps & kStepInertia) != 0) add("inertia");
    if ((steps & kStep3D) != 0) add("3D finish");
    if ((steps & kStepReveal) != 0) add("motion reveal");
    // An empty set, such as the one from an effect with no optional steps, reads "no optional
    // step".
    return text.empty() ? "no optional step" : text;
}

}  // namespace fx
