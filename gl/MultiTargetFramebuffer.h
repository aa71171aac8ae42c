// A framebuffer that draws into the textures of several render targets at once (fragment output
// location i goes to the i-th target), for a pass that computes several results from the same
// work. The targets keep their own framebuffers; this one only borrows their textures.
#pragma once

#include "gl/GlObject.h"
#include "gl/RenderTarget.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace gl {

class MultiTargetFramebuffer {
public:
    static constexpr std::size_t kMaxTargets = 4;

    // Whether the framebuffer currently draws into exactly these targets' textures.
    bool holds(std::initializer_list<const RenderTarget*> targets) const;
    // Makes the framebuffer draw into the targets (all valid and of one size), creating it on first
    // use; attaches only what changed. False, with nothing attached, when the framebuffer cannot be
    // made or is incomplete. Leaves the framebuffer binding as it found it.
    bool attach(std::initializer_list<const RenderTarget*> targets);
    void destroy();

    GLuint id() const { return mFramebuffer.id(); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

private:
    Framebuffer mFramebuffer;
    std::array<GLuint, kMaxTargets> mAttached{};
    std::size_t mCount = 0;
    int mWidth = 0;
    int mHeight = 0;
};

}  // namespace gl
