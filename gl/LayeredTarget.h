// Several colour layers of one size and format on one framebuffer, drawn together: fragment output
// firstOutput + i goes to layer i (draw buffer firstOutput + i; the draw buffers below firstOutput
// are GL_NONE; set once at creation). Each layer is a 2D texture
// with clamp to edge and one level, its filter (nearest, to be read back texel for texel, or linear)
// chosen at creation.
// Like RenderTarget, a LayeredTarget is either empty or valid, and changes size only through
// destroy() and create().
#pragma once

#include "gl/GlObject.h"

#include <array>

namespace gl {

class LayeredTarget {
public:
    static constexpr int kMaxLayers = 4;  // also the most draw buffers used, firstOutput included

    // Creates `layers` (1..kMaxLayers) textures and the framebuffer; contents are undefined until
    // drawn or cleared. Fails, changing nothing, when the target is already valid; any other
    // failure (size, memory, an incomplete framebuffer) leaves it empty. Leaves every binding as it
    // found it.
    bool create(int width, int height, GLenum internalFormat, int layers, GLint filter = GL_NEAREST,
                int firstOutput = 0);
    // Deletes whatever exists and empties the target; harmless on an empty target.
    void destroy();

    bool valid() const { return static_cast<bool>(mFramebuffer); }
    GLuint framebuffer() const { return mFramebuffer.id(); }
    GLuint texture(int layer) const {
        return layer >= 0 && layer < mLayers ? mTextures[static_cast<size_t>(layer)].id() : 0;
    }
    int layers() const { return mLayers; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    int mWidth = 0;
    int mHeight = 0;
    int mLayers = 0;
    Framebuffer mFramebuffer;
    std::array<Texture, kMaxLayers> mTextures;
};

}  // namespace gl
