// The mask field passes: mask, horizontal and vertical blur, and temporal smoothing, all at the
// field resolution. Produces maskField (r mask, g soft blur, b wide blur, a luma).
#pragma once

#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "framework/PassProgram.h"

namespace fx {

class FieldStage {
public:
    // Compiled in the framework's fixed order: mask and blur first, smoothing later.
    bool compileMaskAndBlur();
    bool compileSmoothing();
    void release();  // programs and targets

    FieldTargets& targets() { return mTargets; }
    const FieldTargets& targets() const { return mTargets; }

    // Runs the four passes. edgeFactor is that of the previous frame's interval.
    void run(const FrameContext& frame, int maskMode, float lumaKey, double edgeFactor, float edgeSmooth);

private:
    PassProgram mMask, mBlur, mSmoothing;
    FieldTargets mTargets;
};

}  // namespace fx
