// Drawing the main pass smaller than the output: a shared RGBA8 target at the render size, which
// the blit pass then draws upscaled into the host framebuffer (the texture's linear filter does
// the scaling).
#pragma once

#include "gl/SharedTargetCache.h"
#include "gl/Size.h"

namespace fx {

class ScaledOutput {
public:
    // The target of the render size for this frame, cleared; nullptr when it cannot be had.
    const gl::RenderTarget* acquire(gl::Size render);
    const gl::RenderTarget* target() const { return mTarget.target(); }
    // A frame drawn at full scale lets the target go (19 MB at 4K), for other instances or later.
    void release() { mTarget.release(); }

private:
    gl::SharedTargetReference mTarget;
};

}  // namespace fx
