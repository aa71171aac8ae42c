// The block of parameters every effect built on FXBase shows after its own: motion, 3D finish,
// debris, edge smoothing, inertia, mask scope and source, and render scale. Each of them is one row
// of the table in FrameworkParameters.cpp (declaration, the condition it is declared under, and the
// FrameworkValues member its value goes to); declaring, resolving and reading all walk that table.
#pragma once

#include "ffgl/ParameterSet.h"

#include <string>
#include <vector>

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

// The framework parameters one frame reads, as plain values. Parameters an effect does not have
// (Studio_3D, the motion block when the effect owns it, Delay unless the effect declares it) read as
// their neutral values, with has* telling which exist.
struct FrameworkValues {
    float scope = 1.f;  // option index: 0 "Full Frame", 1 "Person"
    float maskSource = 0.f;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.f;
    bool hasMotion = false;
    float motionMode = 0.f;
    float motion = 0.f;
    float motionSens = 0.f;
    float motionDecay = 0.f;
    float inertia = 0.f;
    bool hasStudio3D = false;
    float studio3D = 0.f;
    float debris = 0.f;
    float collide = 1.f;
    float ground = 1.f;
    float material = 0.f;
    bool hasRenderScale = false;
    float renderScale = 0.f;
    bool hasDelay = false;
    float delay = 0.f;
};

// Where the framework parameters sit in one effect's parameter list, found once after the effect
// declared them; each frame then reads its values by index.
class FrameworkParameterIndices {
public:
    void resolve(const ffgl::ParameterSet& parameters);
    FrameworkValues read(const ffgl::ParameterSet& parameters) const;

private:
    // One per row of the framework's parameter table (FrameworkParameters.cpp), -1 where the list has
    // no such parameter. Empty until resolved: everything then reads as absent.
    std::vector<int> mIndices;
};

// "Flow_Speed" -> "Flow Speed".
std::string displayNameFor(const std::string& name);

}  // namespace fx
