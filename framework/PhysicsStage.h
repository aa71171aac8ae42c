// Body physics at the field resolution: two passes of one program write the spring state and the
// physics field (rg body velocity, ba spring displacement), and for large outputs a low-pass of
// the displacement into inertiaField, once per frame instead of per pixel.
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

    // Stage 0 writes the next spring state; stage 1 the next physics field, after which both pairs
    // flip (they share one newest index) and the warm-up counts down. dt is this frame's interval.
    void drawSpringState(const FrameContext& frame, FieldTargets& targets, float dt, float inertia) const;
    void drawField(const FrameContext& frame, FieldTargets& targets, float dt, float inertia) const;
    // The inertia low-pass of the newest physics field into targets.inertiaField.
    void drawInertia(const FrameContext& frame, const FieldTargets& targets) const;

private:
    void draw(const FrameContext& frame, const FieldTargets& targets, const gl::RenderTarget& into, float dt,
              float inertia, float stage) const;

    gl::PassProgram mPhysics;
    gl::PassProgram mInertia;
};

}  // namespace fx
