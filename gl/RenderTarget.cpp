#include "gl/RenderTarget.h"

#include "gl/Bindings.h"
#include "gl/HostErrorHold.h"
#include "platform/Diagnostics.h"

#include <atomic>
#include <string>

namespace gl {
namespace {
std::atomic<TargetCreationFilter> gCreationFilter{nullptr};
}  // namespace

void setTargetCreationFilter(TargetCreationFilter filter) { gCreationFilter.store(filter); }

namespace {

// Creation is retried every frame while it fails; the user hears of it once.
void reportCreationFailure(int width, int height) {
    static platform::ReportOnce once;
    once.report("a " + std::to_string(width) + " x " + std::to_string(height) +
                " render target could not be created (too large or out of video memory); the passes "
                "that need it are skipped while it fails");
}

}  // namespace

bool RenderTarget::create(int width, int height, GLenum internalFormat) {
    if (valid()) return false;
    const TargetCreationFilter filter = gCreationFilter.load();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize ||
        (filter && !filter(width, height, internalFormat))) {
        destroy();
        reportCreationFailure(width, height);
        return false;
    }
    mWidth = width;
    mHeight = height;
    mInternalFormat = internalFormat;
    if (!mFramebuffer.create() || !mTexture.create()) {
        destroy();
        return false;
    }
    const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    // A failed allocation raises errors that are this call's: taken back below, while the host's
    // pending error waits in the hold.
    HostErrorHold hold;
    GLint allocatedWidth = 0;
    {
        TextureBinding bind(0, mTexture.id());
        ScopedDefaultUnpack unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &allocatedWidth);
    }
    // Inside a host call the new texture would stay bound on unit 0, where the first draw into
    // this target (whose programs sample unit 0) would read the texture it writes.
    { TextureBinding none(0, 0); }
    bool complete = false;
    {
        FramebufferBinding bind(mFramebuffer.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture.id(), 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete || allocatedWidth != width) {
        // The driver could not make the storage (out of memory). The error it raised is this
        // call's, not something to leave for the host.
        hold.dropPluginErrors();
        destroy();
        reportCreationFailure(width, height);
        return false;
    }
    return true;
}

void RenderTarget::destroy() {
    mWidth = 0;
    mHeight = 0;
    mFramebuffer.reset();
    mTexture.reset();
}

void RenderTarget::clear(float r, float g, float b, float a) const {
    if (!valid()) return;
    FramebufferBinding bind(mFramebuffer.id());
    ViewportBinding viewport(0, 0, mWidth, mHeight);
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

}  // namespace gl
