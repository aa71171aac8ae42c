// Input stabilisation: smooths the input's coverage over time at input resolution, into an RGBA8
// pair laid out like the host texture (read through maxUV), which replaces the input for every
// later pass of the frame.
#pragma once

#include "framework/FrameContext.h"
#include "gl/PassProgram.h"
#include "gl/TargetGroup.h"

namespace fx {

class StabilisationStage {
public:
    bool compile();
    void release();  // program and targets; the next run starts over

    // Called on frames where the pass is not selected.
    void deactivate() { mActive = false; }
    struct Result {
        GLuint current = 0;      // this frame's stabilised input; 0 when the targets cannot be had
        GLuint previous = 0;     // the previous frame's, in the other member of the pair
        bool recreated = false;  // the targets were made anew (first use or a new size)
        bool restarted = false;  // recreated, or the pass was off last frame
        bool warm = false;       // both members hold real frames (the warm-up is over)
    };
    // Runs the pass into a pair of the given size and returns the stabilised input, or a current
    // of 0 when its targets cannot be created (the host input is then used unchanged). amin is the
    // smallest step towards the new alpha per frame.
    Result run(const FrameContext& frame, Size size, float amin);

private:
    gl::PassProgram mProgram;
    gl::PingPongPair mPair;
    bool mActive = false;
};

}  // namespace fx
