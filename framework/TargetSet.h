// A family of render targets that is always re-created together: every member is destroyed and
// the first `count` are created anew at one size and format, stopping at the first failure.
#pragma once

#include "framework/FramePlan.h"
#include "framework/gl/RenderTarget.h"

#include <array>

namespace fx {

template <size_t N>
void destroyTargets(std::array<gl::RenderTarget, N>& targets) {
    for (gl::RenderTarget& target : targets) target.destroy();
}

// Returns whether all `count` members were created; the others stay empty.
template <size_t N>
bool recreateTargets(std::array<gl::RenderTarget, N>& targets, Size size, GLenum format, size_t count = N) {
    destroyTargets(targets);
    for (size_t i = 0; i < count && i < N; ++i) {
        if (!targets[i].create(size.width, size.height, format)) return false;
    }
    return true;
}

}  // namespace fx
