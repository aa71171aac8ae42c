// An FFGL effect instance as the binary interface drives it: the layer between the host's calls
// and the effect's drawing. It does the work every call needs and nothing the effect draws:
// - instantiation: the host-state guard, then the effect's initialiseGL (a failure releases);
// - each frame: the clock advances (every processed frame, a failed one too), the frame's input
//   is checked (present, a texture of this context, a 2D texture, bound on unit 0), the host's
//   draw framebuffer must be complete, and the effect's drawFrame gets the checked frame and the
//   host-state guard of the call;
// - de-instantiation: the effect's releaseGL.
// Programs, uniforms and passes are the effect's own; nothing of them crosses this layer.
#pragma once

#include "ffgl/EffectClock.h"
#include "ffgl/FrameValues.h"
#include "ffgl/PluginInstance.h"
#include "gl/GlApi.h"
#include "platform/Diagnostics.h"

namespace gl {
class HostStateGuard;
}

namespace ffgl {

// The picture's extent inside a possibly padded input texture: (Width / HardwareWidth,
// Height / HardwareHeight), never above 1.
struct InputExtent {
    float maxU = 1.f;
    float maxV = 1.f;
};
InputExtent inputExtent(const FFGLTextureStruct& texture);

// The first input texture of a frame when it can be drawn from (present, a non-zero name, a
// non-empty picture); nullptr otherwise. Needs no GL.
const FFGLTextureStruct* usableInput(const ProcessOpenGLStruct& frame);
// Whether the input's name is a texture of the current context (a deleted or never-created name
// is not); one GL query.
bool inputTextureExists(const FFGLTextureStruct& texture);

// One host frame, checked: what an effect draws from and into.
struct HostFrame {
    const FFGLTextureStruct& input;  // usable, a 2D texture of this context, bound on unit 0
    InputExtent extent;
    FrameValues values;               // the clock's and the host's values for this frame
    double hostTime = 0.0;            // the host's time of this frame, seconds
    float barPhase = 0.f;             // the host's bar phase, 0..1
    const gl::HostStateGuard& guard;  // the call's guard: the host's viewport and framebuffer
};

class Effect : public PluginInstance {
public:
    Effect();
    ~Effect() override;

    std::uint32_t InitGL(const FFGLViewportStruct& viewport) final;
    std::uint32_t ProcessOpenGL(const ProcessOpenGLStruct& frame) final;
    std::uint32_t DeInitGL() final;

protected:
    // Makes the effect's GL objects; a guard holds the host's state. kFail releases them again.
    virtual std::uint32_t initialiseGL() = 0;
    // Draws one checked frame into the host's framebuffer at the host's viewport.
    virtual std::uint32_t drawFrame(const HostFrame& frame) = 0;
    // Releases the effect's GL objects. May run twice (a failed initialiseGL is followed by one).
    virtual void releaseGL() = 0;

    // Replaces where the shader clock reads the time from, restarting it (tests script the clock).
    void setClockSources(ffgl::ClockSources sources) { mClock = ffgl::EffectClock(std::move(sources)); }

private:
    platform::ReportOnce mMissingInputReport;
    platform::ReportOnce mInputTargetReport;
    platform::ReportOnce mIncompleteFramebufferReport;
    ffgl::EffectClock mClock;
};

}  // namespace ffgl
