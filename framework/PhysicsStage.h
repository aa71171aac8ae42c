// Body physics at the field resolution: one pass writes the spring state and the physics field (rg
// body velocity, ba spring displacement) together; a Gaussian low-pass of the displacement then
// makes inertiaField, the shift the main pass applies.
#pragma once

#include "framework/FieldLowPass.h"
#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "gl/PassProgram.h"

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
    // The displacement of the newest physics field, low-passed with a Gaussian of
    // kDisplacementSigma picture heights, into targets.inertiaField[FieldLowPass::kResult].
    void drawInertia(const FrameContext& frame, const FieldTargets& targets) const;

    // Every texel's spring is kicked by its own estimate of the body's acceleration, which is
    // noisy from texel to texel; the shift applied to the picture must be smooth over the scale
    // of a limb, or the drawn body folds over itself. A low-pass this wide cannot alias the
    // field's texel-scale noise and still follows a limb.
    static constexpr float kDisplacementSigma = 0.05f;

private:
    gl::PassProgram mPhysics;
    FieldLowPass mInertia;
};

}  // namespace fx
