/*
 * Keeps one framebuffer whose colour attachments follow a list of render targets. holds compares
 * the list with the recorded texture names, and attach rewrites only the slots that differ,
 * detaches leftover slots and resets the draw-buffer list when the count changes.
 */
#include "gl/MultiTargetFramebuffer.h"

#include "gl/Bindings.h"

namespace gl {

bool MultiTargetFramebuffer::holds(std::initializer_list<const RenderTarget*> targets) const {
    if (!mFramebuffer || targets.size() != mCount) return false;
    // Compares texture names in order, so the same targets in another order do not match.
    std::size_t i = 0;
    for (const RenderTarget* target : targets)
        if (target == nullptr || target->texture() != mAttached[i++]) return false;
    return true;
}

bool MultiTargetFramebuffer::attach(std::initializer_list<const RenderTarget*> targets) {
    if (holds(targets)) return true;
    if (targets.size() == 0 || targets.size() > kMaxTargets) return false;
    const RenderTarget& first = **targets.begin();
    for (const RenderTarget* target : targets) {
        if (target == nullptr || !target->valid() || target->width() != first.width() ||
            target->height() != first.height())
            return false;
    }
    if (!mFramebuffer && !mFramebuffer.create()) return false;

    static constexpr std::array<GLenum, kMaxTargets> kBuffers = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                                 GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    bool complete = false;
    {
        FramebufferBinding bind(mFramebuffer.id());
        std::size_t i = 0;
        for (const RenderTarget* target : targets) {
            if (mAttached[i] != target->texture())
                glFramebufferTexture2D(GL_FRAMEBUFFER, kBuffers[i], GL_TEXTURE_2D, target->texture(), 0);
            mAttached[i++] = target->texture();
        }
        // Example: going from three targets to two detaches slot 2 and cuts the draw-buffer list
        // to two entries. The list is set only when the count changes because it belongs to the
        // framebuffer object.
        for (; i < mCount; ++i) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, kBuffers[i], GL_TEXTURE_2D, 0, 0);
            mAttached[i] = 0;
        }
        if (targets.size() != mCount) glDrawBuffers(static_cast<GLsizei>(targets.size()), kBuffers.data());
        mCount = targets.size();
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // An incomplete framebuffer is deleted and its record cleared, so the next attach starts from
    // a new object and attaches every slot.
    if (!complete) {
        destroy();
        return false;
    }
    mWidth = first.width();
    mHeight = first.height();
    return true;
}

void MultiTargetFramebuffer::destroy() {
    mFramebuffer.reset();
    mAttached = {};
    mCount = 0;
    mWidth = mHeight = 0;
}

}  // namespace gl
