// The shared resources every effect program (main, pre and state) can sample through the library,
// each on its own fixed texture unit (their resource records say which: SharedAs). Every effect
// pass binds all the shared resources its program reads, each to what this frame published or to
// its stand-in, so a library call means the same thing in every pass and never reads whatever
// another pass left on a unit.
#pragma once

#include "framework/FrameResources.h"
#include "gl/PassDraw.h"

#include <array>
#include <cstdint>

namespace fx {

// A set of resources, bit i for Resource i.
using ResourceSet = std::uint32_t;
static_assert(kResourceCount <= 32, "a resource set holds every resource");
constexpr ResourceSet bitOf(Resource resource) { return ResourceSet{1} << static_cast<unsigned>(resource); }

// Points each shared sampler the linked program has at its unit. Sampler units never change, so
// this runs once after linking; a program shared by several instances gets the same values.
// Returns the shared resources the program reads: only those are bound for it.
ResourceSet assignSharedFieldUnits(GLuint program);

// The texture of each shared resource for one pass; the frame input's sampler goes with it.
struct SharedFieldTextures {
    std::array<GLuint, kResourceCount> textures{};
    GLuint inputSampler = 0;

    // Every shared resource as the frame's resources stand now, absent ones by their stand-ins.
    static SharedFieldTextures from(const FrameResources& resources, GLuint neutral, GLuint fullReveal);

    GLuint& operator[](Resource resource) { return textures[static_cast<std::size_t>(resource)]; }
    // The resources in `used` (from assignSharedFieldUnits) on their units; the others are not bound.
    std::array<gl::PassTexture, kResourceCount> passTextures(ResourceSet used) const;
};

}  // namespace fx
