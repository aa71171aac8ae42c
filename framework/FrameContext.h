// What the passes of one frame share: the inputs every stage reads, computed once at the start of
// the frame by FXBase::Render.
#pragma once

#include "ffgl/EffectUniforms.h"
#include "ffgl/ParameterSet.h"
#include "framework/FramePlan.h"
#include "gl/ScreenQuad.h"

namespace fx {

struct FrameContext {
    const gl::ScreenQuad* quad = nullptr;
    const ffgl::ParameterSet* parameters = nullptr;
    ffgl::FrameValues frameValues;  // the SDK-side per-frame uniforms of this frame

    GLuint inputTexture = 0;  // the host input, or the stabilised input once that pass ran
    GLuint inputSampler = 0;  // bound with inputTexture: linear, clamp to edge, no mipmaps
    float maxU = 1.f, maxV = 1.f;

    int viewport[4] = {0, 0, 0, 0};  // host viewport at the start of the frame
    GLuint hostFramebuffer = 0;      // the host's draw framebuffer at the start of the frame
    double renderFactor = 1.0;
    Size render;
    Size field;
    float fieldTexelX = 0.f, fieldTexelY = 0.f;
    double hostTime = 0.0;
    float beatClock = 0.f;

    GLuint neutralField = 0;  // a transparent texture read wherever a field has no producer
    GLuint maskField = 0;     // newest smoothed field, once the field passes ran
    GLuint motionField = 0;   // 0 while no motion pass produced one
    GLuint physField = 0;
    GLuint revealField = 0;   // 0 while no reveal pass produced one this frame
    GLuint revealWide = 0;    // the reveal's wide low-pass at the field size; 0 while none was made
    GLuint inertiaField = 0;  // 0 while no inertia low-pass produced one this frame
};

}  // namespace fx
