/*
 * Keeps the field-resolution target groups sized together. allocate ensures every group, then
 * folds the per-group results into one answer. physicsOutputs caches two multi-target
 * framebuffers, one for each arrangement of the spring state and physics field write members, so
 * alternating frames find theirs ready. allocate drops both whenever either physics pair changes.
 */
#include "framework/FieldTargets.h"

namespace fx {

FieldTargets::Allocation FieldTargets::allocate(Size wanted, bool motionOn, bool genericInertia) {
    // Every ensure runs before any result is checked. Indices 3 and 5 are the spring state and
    // physics field, tested below. A disabled group reports Unchanged and keeps whatever it held.
    gl::Ensured results[6] = {
        scratch.ensure(wanted, GL_RGBA16F),
        smoothed.ensure(wanted, GL_RGBA16F),
        motionOn ? motion.ensure(wanted, GL_RGBA16F, true) : gl::Ensured::Unchanged,
        springState.ensure(wanted, GL_RGBA16F, true),
        genericInertia ? inertiaField.ensure(lowPassSize(wanted), GL_RGBA16F) : gl::Ensured::Unchanged,
        physField.ensure(wanted, GL_RGBA16F, true),
    };
    // A Failed result also counts as a change here, so the cached framebuffers never keep textures
    // from a partly made pair.
    if (results[3] != gl::Ensured::Unchanged || results[5] != gl::Ensured::Unchanged)
        for (gl::MultiTargetFramebuffer& outputs : mPhysicsOutputs) outputs.destroy();
    Allocation allocation = Allocation::Unchanged;
    for (gl::Ensured result : results) {
        // A failure outranks a recreation: {Recreated, Failed} gives Failed.
        if (result == gl::Ensured::Failed) return Allocation::Failed;
        if (result == gl::Ensured::Recreated) allocation = Allocation::Recreated;
    }
    return allocation;
}

void FieldTargets::destroy() {
    scratch.release();
    smoothed.release();
    motion.release();
    springState.release();
    physField.release();
    inertiaField.release();
    for (gl::MultiTargetFramebuffer& outputs : mPhysicsOutputs) outputs.destroy();
}

const gl::MultiTargetFramebuffer* FieldTargets::physicsOutputs() {
    const std::initializer_list<const gl::RenderTarget*> writes = {&springState.writeTarget(),
                                                                   &physField.writeTarget()};
    // In steady state one of the two already holds this frame's write members, and nothing is
    // attached.
    for (const gl::MultiTargetFramebuffer& outputs : mPhysicsOutputs)
        if (outputs.holds(writes)) return &outputs;
    // The member that is not the other one's current set.
    gl::MultiTargetFramebuffer& free = mPhysicsOutputs[0].holds({&springState.newest(), &physField.newest()})
                                           ? mPhysicsOutputs[1]
                                           : mPhysicsOutputs[0];
    // The slot holding the newest members is kept for them, so the other one is reattached; null
    // when attaching fails.
    return free.attach(writes) ? &free : nullptr;
}

}  // namespace fx
