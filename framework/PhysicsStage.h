// Body physics at the field resolution: one pass writes the spring state and the physics field (rg
// body velocity, ba spring displacement) together, and for large outputs a low-pass of the
// displacement into inertiaField, once per frame instead of per pixel.
#pragma once

#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "framework/gl/PassProgram.h"

namespace fx {

class PhysicsStage {
public:
    // Compiled in the framework's fixed order: physics, later the inertia low-pass.
    bool compilePhysics();
    bool compileInertia();
    void release();

    // Writes the next spring state and physics field, after which both pairs flip (they share one
    // newest index) and the warm-up counts down. dt is this frame's interval. Skipped, with
    // nothing flipped, when the two outputs cannot be bound together.
    void draw(const FrameContext& frame, FieldTargets& targets, float dt, float inertia) const;
    // The inertia low-pass of the newest physics field into targets.inertiaField.
    void drawInertia(const FrameContext& frame, const FieldTargets& targets) const;

private:
    gl::PassProgram mPhysics;
    gl::PassProgram mInertia;
};

}  // namespace fx
