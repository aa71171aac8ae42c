#include "ffgl/Effect.h"

#include "gl/HostStateGuard.h"

#include <algorithm>

namespace ffgl {

InputExtent inputExtent(const FFGLTextureStruct& texture) {
    InputExtent extent;
    if (texture.HardwareWidth > 0)
        extent.maxU = std::min(1.f, static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth));
    if (texture.HardwareHeight > 0)
        extent.maxV = std::min(1.f, static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight));
    return extent;
}

const FFGLTextureStruct* usableInput(const ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures < 1 || frame.inputTextures == nullptr) return nullptr;
    const FFGLTextureStruct* texture = frame.inputTextures[0];
    if (texture == nullptr || texture->Handle == 0) return nullptr;
    if (texture->Width == 0 || texture->Height == 0 || texture->HardwareWidth == 0 || texture->HardwareHeight == 0)
        return nullptr;
    return texture;
}

bool inputTextureExists(const FFGLTextureStruct& texture) { return glIsTexture(texture.Handle) == GL_TRUE; }

Effect::Effect() = default;

Effect::~Effect() = default;

std::uint32_t Effect::InitGL(const FFGLViewportStruct& viewport) {
    setViewport(viewport);
    gl::HostStateGuard guard;  // initialisation creates, clears and warms up targets and programs
    if (initialiseGL() != kSuccess) {
        releaseGL();
        return kFail;
    }
    return kSuccess;
}

std::uint32_t Effect::DeInitGL() {
    releaseGL();
    return kSuccess;
}

std::uint32_t Effect::ProcessOpenGL(const ProcessOpenGLStruct& frame) {
    // The clock counts every processed frame; a frame without a usable input then fails before any
    // GL call.
    mClock.update(hostTime());
    const FFGLTextureStruct* input = usableInput(frame);
    if (input == nullptr || !inputTextureExists(*input)) {
        mMissingInputReport.report(
            "a frame came without a usable input texture (none, name 0, an empty picture, or a name that "
            "is not a texture of the current context); such frames are skipped");
        return kFail;
    }

    gl::HostStateGuard guard;
    if (!guard.bindAs2D(0, input->Handle)) {
        mInputTargetReport.report(
            "a frame came with an input texture that is not a 2D texture (GL_TEXTURE_2D); such frames are "
            "skipped");
        return kFail;
    }
    // Nothing drawn into an incomplete framebuffer (a framebuffer 0 on a context without one, say)
    // would reach the host, and every draw there raises an error in the host's context.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        mIncompleteFramebufferReport.report(
            "a frame came with a draw framebuffer that is not complete; such frames are skipped");
        return kFail;
    }

    FrameValues values;
    values.time = mClock.time();
    values.deltaTime = mClock.deltaTime();
    values.frame = mClock.frame();
    values.resolutionWidth = static_cast<float>(viewport().width);
    values.resolutionHeight = static_cast<float>(viewport().height);
    values.bpm = bpm();
    values.phase = barPhase();
    const HostFrame checked{*input, inputExtent(*input), values, hostTime(), barPhase(), guard};
    return drawFrame(checked);
}

}  // namespace ffgl
