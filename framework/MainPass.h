// The main pass: the effect's main program, in the variant for this frame's steps, into the host
// framebuffer, the scaled target or the debris input target, between the effect's hooks.
#pragma once

#include "framework/FrameworkUniforms.h"
#include "framework/PassRun.h"
#include "framework/SharedFields.h"

namespace fx {

// `values` are the framework's uniforms for the frame; `shared` the shared fields as they stand.
void drawMain(PassRun& run, FrameworkUniformValues values, const SharedFieldTextures& shared);

// Binds the host framebuffer and viewport for a pass that draws into them: inside the host call
// the offscreen passes leave their targets bound; outside one every pass has already put the
// host's framebuffer and viewport back.
void bindHostFramebuffer();

}  // namespace fx
