// Runs a frame: the targets kept for every frame and those the main pass draws into are had before
// the plan is final (a fallback is a plan input, never a change of plan halfway), then each planned
// pass's record draws in order, with the timing groups marked where they begin (or, with the passes
// timed one by one, each pass).
#pragma once

#include "framework/FrameContext.h"
#include "framework/FramePlan.h"
#include "framework/FrameworkState.h"

namespace fx {

// The plan of this frame: planned once, and again without the scaled target or without debris
// when what they draw into cannot be had. Lets the shared targets the frame does not draw into go.
FramePlan planWithOutputs(FrameInputs inputs, FrameworkState& state);

enum class KeptTargets { Unchanged, Recreated, Failed };
// Makes sure every resource kept for the instance's switches exists at the size its writer draws
// at this frame. Failed when one cannot be had (the frame cannot be drawn).
KeptTargets keepTargets(const FrameInputs& inputs, const FramePlan& plan, FrameworkState& state);

// Walks the plan: each pass's record draws, the field hook runs where the field group ends.
void executePlan(const FramePlan& plan, FrameContext& frame, FrameworkState& state);

}  // namespace fx
