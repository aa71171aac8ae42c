// The targets of the resources the executor keeps (TargetKind Single, Pair and LowPass): one slot
// per resource, made at the size of the pass that writes it, in its resource record's format.
#pragma once

#include "framework/PassRecord.h"
#include "gl/TargetGroup.h"

#include <array>

namespace fx {

class PassTargets {
public:
    // Makes sure the resource's targets exist at `size` (members made anew start cleared when the
    // resource record says so).
    gl::Ensured ensure(Resource resource, Size size);
    // Whether the resource's targets exist.
    bool ready(Resource resource) const;
    // Counts the times the resource's targets were made anew: what holds on to their textures
    // (a framebuffer that borrows them) must let go when it changes.
    unsigned generation(Resource resource) const { return mGenerations[index(resource)]; }
    void release(Resource resource);
    void releaseAll();

    // A Pair resource.
    gl::PingPongPair& pair(Resource resource) { return mPairs[index(resource)]; }
    const gl::PingPongPair& pair(Resource resource) const { return mPairs[index(resource)]; }
    // A Single (member 0) or LowPass (result and scratch, FieldLowPass) resource.
    const gl::TargetGroup<2>& group(Resource resource) const { return mGroups[index(resource)]; }

    // The target a pass writing the resource draws into: a pair's write member, else member 0.
    const gl::RenderTarget& writeTarget(Resource resource) const;
    // The resource's content as it stands: a pair's newest member, else member 0.
    const gl::RenderTarget& current(Resource resource) const;

private:
    static std::size_t index(Resource resource) { return static_cast<std::size_t>(resource); }
    std::array<gl::PingPongPair, kResourceCount> mPairs;
    std::array<gl::TargetGroup<2>, kResourceCount> mGroups;
    std::array<unsigned, kResourceCount> mGenerations{};
};

}  // namespace fx
