#include "gl/LayeredTarget.h"

#include "gl/Bindings.h"
#include "gl/HostErrorHold.h"
#include "platform/Diagnostics.h"

#include <string>

namespace gl {
namespace {

// Creation is tried again on later frames while it fails; the user hears of it once.
void reportCreationFailure(int width, int height, int layers) {
    static platform::ReportOnce once;
    once.report("a " + std::to_string(width) + " x " + std::to_string(height) + " target of " + std::to_string(layers) +
                " layers could not be created (too large or out of video memory); the passes that need it are "
                "skipped while it fails");
}

}  // namespace

bool LayeredTarget::create(int width, int height, GLenum internalFormat, int layers, GLint filter, int firstOutput) {
    if (valid()) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (layers < 1 || firstOutput < 0 || firstOutput + layers > kMaxLayers || width <= 0 || height <= 0 ||
        width > maxSize || height > maxSize) {
        destroy();
        reportCreationFailure(width, height, layers);
        return false;
    }
    mWidth = width;
    mHeight = height;
    mLayers = layers;
    if (!mFramebuffer.create()) {
        destroy();
        return false;
    }
    // A failed allocation raises errors that are this call's: taken back below, while the host's
    // pending error waits in the hold.
    HostErrorHold hold;
    bool allocated = true;
    for (int i = 0; i < layers && allocated; ++i) {
        Texture& texture = mTextures[static_cast<size_t>(i)];
        allocated = texture.create();
        if (!allocated) break;
        TextureBinding bind(0, texture.id());
        ScopedDefaultUnpack unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        GLint allocatedWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &allocatedWidth);
        allocated = allocatedWidth == width;
    }
    bool complete = false;
    if (allocated) {
        FramebufferBinding bind(mFramebuffer.id());
        GLenum buffers[kMaxLayers] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
        for (int i = 0; i < layers; ++i) {
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, mTextures[static_cast<size_t>(i)].id(),
                                   0);
            buffers[firstOutput + i] = attachment;
        }
        // Draw buffers belong to the framebuffer object, so this is set once for its lifetime.
        glDrawBuffers(firstOutput + layers, buffers);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // The last layer's texture stays bound on unit 0 inside a host call; a pass drawing into these
    // layers must not find one of them there.
    { TextureBinding none(0, 0); }
    if (!complete) {
        hold.dropPluginErrors();
        destroy();
        reportCreationFailure(width, height, layers);
        return false;
    }
    return true;
}

void LayeredTarget::destroy() {
    mWidth = 0;
    mHeight = 0;
    mLayers = 0;
    mFramebuffer.reset();
    for (Texture& texture : mTextures) texture.reset();
}

}  // namespace gl
