/*
 * Builds a mip chain as one 2D texture plus one framebuffer per level. mipChain gives the level
 * sizes, create allocates every level and attaches each one to its framebuffer, and setLevelRange
 * moves the texture's base and maximum level so a pass reads one level while drawing another.
 * Allocation errors are taken back through a HostErrorHold, and destroy must run before the
 * destructor.
 */
#include "gl/MipTarget.h"

#include "gl/Bindings.h"
#include "gl/HostErrorHold.h"

#include <algorithm>
#include <cassert>

namespace gl {

// Example: a base of 5 x 3 gives 5 x 3, 2 x 1 and 1 x 1; a non-positive side gives an empty chain,
// which create treats as failure.
std::vector<Size> mipChain(Size base) {
    std::vector<Size> sizes;
    if (base.width <= 0 || base.height <= 0) return sizes;
    Size size = base;
    sizes.push_back(size);
    while (size.width > 1 || size.height > 1) {
        size = {std::max(1, size.width / 2), std::max(1, size.height / 2)};
        sizes.push_back(size);
    }
    return sizes;
}

MipTarget::~MipTarget() { assert(!mTexture && mFramebuffers.empty() && "MipTarget not destroyed"); }

bool MipTarget::create(Size base, GLenum internalFormat) {
    if (valid()) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const std::vector<Size> sizes = mipChain(base);
    // Only the base is checked against the limit, since every other level is smaller; destroy() on
    // failure leaves the target empty.
    if (sizes.empty() || base.width > maxSize || base.height > maxSize || !mTexture.create()) {
        destroy();
        return false;
    }
    mSizes = sizes;
    // A failed allocation raises errors that are this call's: taken back below, while the host's
    // pending error waits in the hold.
    HostErrorHold hold;
    bool complete = true;
    {
        TextureBinding bind(0, mTexture.id());
        ScopedDefaultUnpack unpack;
        for (int level = 0; level < levels(); ++level) {
            const Size size = levelSize(level);
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internalFormat), size.width, size.height, 0, GL_RGBA,
                         GL_FLOAT, nullptr);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels() - 1);
        // A level the driver did not allocate does not report its expected width, so the smallest
        // level's width stands for the whole allocation.
        GLint lastWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels() - 1, GL_TEXTURE_WIDTH, &lastWidth);
        complete = lastWidth == levelSize(levels() - 1).width;
    }
    // Inside a host call the texture would stay bound on unit 0 for the first draw into it.
    { TextureBinding none(0, 0); }
    // One framebuffer per level, each with its level as colour attachment 0. The loop stops at the
    // first failure and is skipped entirely when allocation already failed.
    mFramebuffers.resize(sizes.size());
    for (int level = 0; level < levels() && complete; ++level) {
        Framebuffer& framebuffer = mFramebuffers[static_cast<size_t>(level)];
        if (!framebuffer.create()) {
            complete = false;
            break;
        }
        FramebufferBinding bind(framebuffer.id());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture.id(), level);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Plugin errors are dropped before the hold ends, so the host's error is raised again on a
    // clean flag when create returns.
    if (!complete) {
        hold.dropPluginErrors();
        destroy();
        return false;
    }
    return true;
}

void MipTarget::destroy() {
    for (Framebuffer& framebuffer : mFramebuffers) framebuffer.reset();
    mFramebuffers.clear();
    mTexture.reset();
    mSizes.clear();
}

// Does nothing on an empty target; the texture is bound on unit 0 only for the length of this
// call.
void MipTarget::setLevelRange(int base, int max) const {
    if (!valid()) return;
    TextureBinding bind(0, mTexture.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, max);
}

void MipTarget::readOnlyLevel(int level) const { setLevelRange(level, level); }

void MipTarget::readAllLevels() const { setLevelRange(0, levels() - 1); }

}  // namespace gl
