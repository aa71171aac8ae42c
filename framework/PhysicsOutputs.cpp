#include "framework/PhysicsOutputs.h"

namespace fx {

const gl::MultiTargetFramebuffer* PhysicsOutputs::forWriteMembers(const gl::PingPongPair& springState,
                                                                  const gl::PingPongPair& physField,
                                                                  unsigned generation) {
    if (generation != mGeneration) destroy();
    mGeneration = generation;
    const std::initializer_list<const gl::RenderTarget*> writes = {&springState.writeTarget(),
                                                                   &physField.writeTarget()};
    for (const gl::MultiTargetFramebuffer& outputs : mOutputs)
        if (outputs.holds(writes)) return &outputs;
    // The member that is not the other one's current set.
    gl::MultiTargetFramebuffer& free =
        mOutputs[0].holds({&springState.newest(), &physField.newest()}) ? mOutputs[1] : mOutputs[0];
    return free.attach(writes) ? &free : nullptr;
}

void PhysicsOutputs::destroy() {
    for (gl::MultiTargetFramebuffer& outputs : mOutputs) outputs.destroy();
}

}  // namespace fx
