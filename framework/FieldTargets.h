// The field-resolution target set (fieldSize, RGBA16F): the mask scratch pair, the smoothed mask
// field, motion, physics (field and spring state), and the inertia field at lowPassSize.
#pragma once

#include "framework/FramePlan.h"
#include "gl/MultiTargetFramebuffer.h"
#include "gl/TargetGroup.h"

#include <array>

namespace fx {

struct FieldTargets {
    gl::TargetGroup<2> scratch;  // A: mask, then vertical blur; B: horizontal blur
    gl::PingPongPair smoothed;   // maskField is smoothed.newest()
    gl::PingPongPair motion;
    gl::PingPongPair springState;
    gl::PingPongPair physField;       // the newest is the physics field
    gl::TargetGroup<2> inertiaField;  // the low-passed displacement and its scratch (FieldLowPass), lowPassSize

    enum class Allocation { Unchanged, Recreated, Failed };

    // Makes sure the whole set exists at the given size: each group that changed size or lost a
    // member is made anew (motion, physics and spring state start cleared, with their warm-ups
    // restarted). Failed when any group cannot be had; that group is retried on the next call.
    Allocation allocate(Size wanted, bool motionOn, bool genericInertia);
    void destroy();

    Size size() const { return smoothed.size(); }
    GLuint maskField() const { return smoothed.newest().texture(); }
    GLuint motionField() const { return motion.newest().texture(); }
    GLuint newestPhysField() const { return physField.newest().texture(); }

    // A framebuffer drawing into the write members of the spring state (location 0) and of the
    // physics field (location 1) at once; null when it cannot be made.
    const gl::MultiTargetFramebuffer* physicsOutputs();

private:
    // One per write member, so that steady state attaches nothing. Dropped whenever either pair is
    // made anew: a deleted texture's name may come back for a new texture.
    std::array<gl::MultiTargetFramebuffer, 2> mPhysicsOutputs;
};

}  // namespace fx
