// Drawing the main pass smaller than the output: a shared RGBA8 target at the render size, then
// one upscaling blit into the host framebuffer (the texture's linear filter does the scaling).
#pragma once

#include "framework/FramePlan.h"
#include "framework/PassProgram.h"
#include "framework/gl/ScreenQuad.h"
#include "framework/gl/SharedTargetCache.h"

namespace fx {

class ScaledOutput {
public:
    // The target the main pass should draw into this frame, cleared, or nullptr to draw straight
    // into the host framebuffer (no scaling needed, the blit program failed to compile once, or
    // the target cannot be had this frame). A frame that needs no scaling drops the target.
    const gl::RenderTarget* prepare(double factor, Size render);
    // Draws the scaled target over the current framebuffer and viewport.
    void blit(const gl::ScreenQuad& quad) const;
    void release();

private:
    PassProgram mBlit;
    bool mBlitFailed = false;
    gl::SharedTargetReference mTarget;
};

}  // namespace fx
