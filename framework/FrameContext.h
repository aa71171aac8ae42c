// What the passes of one frame share: the inputs every pass reads, computed once at the start of
// the frame, and the resources the passes publish as they run.
#pragma once

#include "ffgl/FrameValues.h"
#include "ffgl/ParameterSet.h"
#include "framework/FramePlan.h"
#include "framework/FrameResources.h"
#include "gl/ScreenQuad.h"

namespace fx {

struct FrameContext {
    const gl::ScreenQuad* quad = nullptr;
    const ffgl::ParameterSet* parameters = nullptr;
    ffgl::FrameValues frameValues;  // the FFGL layer's per-frame uniforms of this frame

    float maxU = 1.f, maxV = 1.f;  // the picture's extent in the host input texture

    int viewport[4] = {0, 0, 0, 0};  // host viewport at the start of the frame
    GLuint hostFramebuffer = 0;      // the host's draw framebuffer at the start of the frame
    double hostTime = 0.0;
    float beatClock = 0.f;
    float dt = 1.f / 60.f;  // the previous frame's interval until the frame clock ran, then this frame's

    // The stabilisation's state after its pass this frame, for the reveal.
    struct Stabilisation {
        bool recreated = false;  // its targets were made anew
        bool restarted = false;  // recreated, or the pass was off last frame
        bool warm = false;       // both members hold real frames
    } stabilisation;

    FrameResources resources;
};

}  // namespace fx
