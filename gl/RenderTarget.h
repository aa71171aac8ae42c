// An offscreen render target: one 2D texture (linear filtering, clamp to edge, one level) as the
// only colour attachment of a framebuffer. A target is either empty or valid (it has a
// framebuffer); sizes change through destroy() and create(), never by re-specifying the texture.
#pragma once

#include "gl/GlObject.h"

namespace gl {

class RenderTarget {
public:
    // Creates the texture and framebuffer; contents are undefined until drawn or cleared. Fails,
    // changing nothing, when the target is already valid; any other failure leaves it empty.
    // Leaves every binding as it found it.
    bool create(int width, int height, GLenum internalFormat);
    // Deletes whatever exists and empties the target; harmless on an empty target.
    void destroy();
    // Clears the whole target to one premultiplied colour (transparent black unless given);
    // restores the framebuffer binding, viewport and clear colour.
    void clear(float r = 0.f, float g = 0.f, float b = 0.f, float a = 0.f) const;

    bool valid() const { return static_cast<bool>(mFramebuffer); }
    GLuint framebuffer() const { return mFramebuffer.id(); }
    GLuint texture() const { return mTexture.id(); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    GLenum internalFormat() const { return mInternalFormat; }

private:
    int mWidth = 0;
    int mHeight = 0;
    GLenum mInternalFormat = GL_RGBA8;
    Framebuffer mFramebuffer;
    Texture mTexture;
};

// A test seam for the allocation failures a real driver produces under memory pressure: when set,
// every target creation asks the filter first and fails as GL would when it returns false.
using TargetCreationFilter = bool (*)(int width, int height, GLenum internalFormat);
void setTargetCreationFilter(TargetCreationFilter filter);

}  // namespace gl
