#include "framework/gl/RenderTarget.h"

#include "framework/gl/ScopedBindings.h"

#include <atomic>

namespace gl {
namespace {
std::atomic<TargetCreationFilter> gCreationFilter{nullptr};
}  // namespace

void setTargetCreationFilter(TargetCreationFilter filter) { gCreationFilter.store(filter); }

bool RenderTarget::create(int width, int height, GLenum internalFormat) {
    if (valid()) return false;
    const TargetCreationFilter filter = gCreationFilter.load();
    if (width <= 0 || height <= 0 || (filter && !filter(width, height, internalFormat))) {
        destroy();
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
    {
        ScopedTexture2D bind(0, mTexture.id());
        ScopedDefaultUnpack unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    bool complete = false;
    {
        ScopedFramebuffer bind(mFramebuffer.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture.id(), 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // An allocation the driver could not make shows as an error here; it is this call's failure,
    // not something to leave for the host.
    bool outOfMemory = false;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) outOfMemory = true;
    if (!complete || outOfMemory) {
        destroy();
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

void RenderTarget::clear() const {
    if (!valid()) return;
    ScopedFramebuffer bind(mFramebuffer.id());
    ScopedViewport viewport(0, 0, mWidth, mHeight);
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

}  // namespace gl
