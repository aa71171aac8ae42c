// The field-resolution target set (fieldSize, RGBA16F): the raw and smoothed mask field
// pairs, the motion pair, the physics pairs (physics field and spring state) and the inertia field,
// with their ping-pong indices and warm-up counters.
#pragma once

#include "framework/FramePlan.h"
#include "framework/gl/RenderTarget.h"

#include <array>

namespace fx {

// Warm-up: a pass blends with its previous output only when its counter is below 1. Counters are
// set to 2 when targets are (re)created, so the first two frames carry no history.
struct WarmUp {
    int counter = 2;
    float warm() const { return counter < 1 ? 1.f : 0.f; }
    void restart() { counter = 2; }
    void ranOnce() {
        if (counter > 0) --counter;
    }
};

struct FieldTargets {
    std::array<gl::RenderTarget, 2> raw;       // A: mask, then vertical blur; B: horizontal blur
    std::array<gl::RenderTarget, 2> smoothed;  // maskField is smoothed[smoothedIndex]
    std::array<gl::RenderTarget, 2> motion;
    std::array<gl::RenderTarget, 2> springState;
    std::array<gl::RenderTarget, 2> physField;  // the newest is physField[physicsIndex]
    gl::RenderTarget inertiaField;
    Size size;
    int smoothedIndex = 0;
    int motionIndex = 0;
    int physicsIndex = 0;
    WarmUp fieldsWarmUp, motionWarmUp, physicsWarmUp;

    enum class Allocation { Unchanged, Recreated, Failed };

    // Makes sure the whole set exists at the given size. Re-creates it when the size changed or any
    // member that should exist is invalid (a member whose creation failed in an earlier frame is
    // retried here). Re-creation restarts the warm-ups; the motion and physics targets start
    // cleared.
    Allocation allocate(Size wanted, bool motionOn, bool genericInertia);
    void destroy();

    GLuint maskField() const { return smoothed[static_cast<size_t>(smoothedIndex)].texture(); }
    GLuint newestPhysField() const { return physField[static_cast<size_t>(physicsIndex)].texture(); }

private:
    bool complete(bool motionOn, bool genericInertia) const;
};

}  // namespace fx
