// Input stabilisation: smooths the input's coverage over time at input resolution, into an RGBA8
// pair laid out like the host texture (read through maxUV), which replaces the input for every
// later pass of the frame.
#pragma once

#include "framework/FrameContext.h"
#include "framework/PassProgram.h"
#include "framework/TargetGroup.h"

namespace fx {

class StabilisationStage {
public:
    bool compile();
    void release();  // program and targets; the next run starts over

    // Called on frames where the pass is not selected.
    void deactivate() { mActive = false; }
    // Runs the pass into a pair of the given size and returns the stabilised input, or 0 when its
    // targets cannot be created (the host input is then used unchanged). amin is the smallest step
    // towards the new alpha per frame.
    GLuint run(const FrameContext& frame, Size size, float amin);

private:
    PassProgram mProgram;
    PingPongPair mPair;
    bool mActive = false;
};

}  // namespace fx
