// The block of parameters every effect built on FXBase shows after its own: motion, 3D finish,
// debris, edge smoothing, inertia, mask scope and source, and render scale.
#pragma once

#include "ffgl/ParameterSet.h"

namespace fx {

struct FrameworkParameterOptions {
    bool make3D = false;   // declares Studio_3D
    int defaultsKind = 0;  // 1: Mask_Source defaults to "Luma Key"; 2: Scope defaults to "Full Frame"
};

// What the declaration decided.
struct FrameworkParameterResult {
    // True when the framework declared the four motion parameters, which it does unless the effect
    // declared its own "Motion_Sens".
    bool frameworkMotion = false;
};

// Declares the framework block after the effect's own parameters, then gives every parameter, the
// effect's included, its display name (the name with underscores shown as spaces).
FrameworkParameterResult declareFrameworkParameters(ffgl::ParameterSet& parameters,
                                                    const FrameworkParameterOptions& options);

// "Flow_Speed" -> "Flow Speed".
std::string displayNameFor(const std::string& name);

}  // namespace fx
