// The physics pass's two outputs at once: a framebuffer drawing into the write members of the
// spring-state pair (location 0) and of the physics-field pair (location 1).
#pragma once

#include "gl/MultiTargetFramebuffer.h"
#include "gl/TargetGroup.h"

#include <array>

namespace fx {

class PhysicsOutputs {
public:
    // The framebuffer for the pairs' current write members; null when it cannot be made. One per
    // write member, so steady frames attach nothing. `generation` changes whenever either pair is
    // made anew: the framebuffers are then dropped, since a deleted texture's name may come back
    // for a new texture.
    const gl::MultiTargetFramebuffer* forWriteMembers(const gl::PingPongPair& springState,
                                                      const gl::PingPongPair& physField, unsigned generation);
    void destroy();

private:
    std::array<gl::MultiTargetFramebuffer, 2> mOutputs;
    unsigned mGeneration = 0;
};

}  // namespace fx
