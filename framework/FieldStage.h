// The mask field passes: mask, horizontal and vertical blur, and temporal smoothing, all at the
// field resolution. Produces maskField (r mask, g soft blur, b wide blur, a luma).
#pragma once

#include "framework/FieldTargets.h"
#include "framework/FrameContext.h"
#include "gl/PassProgram.h"

namespace fx {

class FieldStage {
public:
    // Compiled in the framework's fixed order: mask and blur first, smoothing later.
    bool compileMaskAndBlur();
    bool compileSmoothing();
    void release();  // programs and targets

    FieldTargets& targets() { return mTargets; }
    const FieldTargets& targets() const { return mTargets; }

    // The four passes, in this order: the mask into scratch A, the horizontal blur into B, the
    // vertical blur back into A, then the temporal smoothing into the next smoothed field, whose
    // alpha moves at least amin per frame.
    void drawMask(const FrameContext& frame, int maskMode, float lumaKey);
    void blurHorizontally(const FrameContext& frame);
    void blurVertically(const FrameContext& frame);
    void smooth(const FrameContext& frame, float amin);

private:
    gl::PassProgram mMask, mBlur, mSmoothing;
    FieldTargets mTargets;
};

}  // namespace fx
