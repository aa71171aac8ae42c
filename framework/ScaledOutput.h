// Drawing the main pass smaller than the output: a shared RGBA8 target at the render size, then
// one upscaling blit into the host framebuffer (the texture's linear filter does the scaling).
#pragma once

#include "framework/FramePlan.h"
#include "gl/PassProgram.h"
#include "gl/ScreenQuad.h"
#include "gl/SharedTargetCache.h"

namespace fx {

class ScaledOutput {
public:
    // The cleared target of the render size the main pass should draw into this frame, or nullptr
    // to draw straight into the host framebuffer (the blit program failed to compile, or the target
    // cannot be had this frame).
    const gl::RenderTarget* prepare(Size render);
    // A frame drawn at full scale lets the target go (19 MB at 4K), for other instances or later.
    void releaseTarget() { mTarget.release(); }
    // False once the blit program failed to compile; not retried until release().
    bool available() const { return !mBlitFailed; }
    // Draws the scaled target over the current framebuffer and viewport.
    void blit(const gl::ScreenQuad& quad) const;
    void release();

private:
    gl::PassProgram mBlit;
    bool mBlitFailed = false;
    gl::SharedTargetReference mTarget;
};

}  // namespace fx
