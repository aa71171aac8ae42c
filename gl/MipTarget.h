// A 2D texture with a full chain of mip levels, each level drawable through a framebuffer of its own:
// for reductions that draw level k from level k - 1 of the same texture. Level sizes halve as GL's
// do (max(1, floor(size / 2))), down to 1 x 1. Nearest filtering, clamp to edge.
//
// While level k is drawn, only level k - 1 may be read (readOnlyLevel(k - 1)): the texture's base
// and maximum level then exclude the level being written, so the draw is no feedback loop. Once
// every level is drawn, readAllLevels() makes the whole chain readable (texelFetch with a level).
// Like RenderTarget, a MipTarget is either empty or valid, and changes size only through destroy()
// and create().
#pragma once

#include "gl/GlObject.h"
#include "gl/Size.h"

#include <vector>

namespace gl {

class MipTarget {
public:
    ~MipTarget();  // asserts (debug builds) that destroy() ran, like every GL owner

    // Creates the texture (every level, contents undefined until drawn) and one framebuffer per
    // level. Fails, changing nothing, when valid already; any other failure leaves it empty.
    // Leaves every binding as it found it.
    bool create(Size base, GLenum internalFormat);
    void destroy();

    bool valid() const { return static_cast<bool>(mTexture); }
    GLuint texture() const { return mTexture.id(); }
    int levels() const { return static_cast<int>(mSizes.size()); }
    Size levelSize(int level) const { return mSizes[static_cast<size_t>(level)]; }
    GLuint framebuffer(int level) const { return mFramebuffers[static_cast<size_t>(level)].id(); }

    // Lets reads see only `level` (its base and maximum level).
    void readOnlyLevel(int level) const;
    // Lets reads see every level.
    void readAllLevels() const;

private:
    void setLevelRange(int base, int max) const;

    Texture mTexture;
    std::vector<Framebuffer> mFramebuffers;
    std::vector<Size> mSizes;
};

// The level sizes of a chain with this base: GL's halving, down to 1 x 1.
std::vector<Size> mipChain(Size base);

}  // namespace gl
