// The shared fields every effect program (main, pre and state) can sample through the library, each
// on its own fixed texture unit. Every effect pass binds all of them, each to its producer's newest
// target or to a stand-in, so a library call means the same thing in every pass and never reads
// whatever another pass left on a unit.
#pragma once

#include "gl/PassDraw.h"

#include <array>
#include <cstdint>

namespace fx {

enum SharedField {
    kFieldInput,
    kFieldMask,
    kFieldMotion,
    kFieldPre,
    kFieldPhys,
    kFieldReveal,
    kFieldState,
    kFieldEcho0,
    kFieldEcho1,
    kFieldEcho2,
    kFieldEcho3,
    kFieldInertia,
    kFieldRevealWide,
    kSharedFieldCount
};

struct SharedFieldBinding {
    const char* sampler;  // the sampler uniform's name in the effect programs
    GLuint unit;
};

// Sampler name and unit of each shared field, indexed by SharedField.
extern const std::array<SharedFieldBinding, kSharedFieldCount> kSharedFieldBindings;

// Points each shared sampler the linked program has at its unit. Sampler units never change, so
// this runs once after linking; a program shared by several instances gets the same values.
// Returns the fields the program reads (bit i for SharedField i): only those are bound for it.
std::uint32_t assignSharedFieldUnits(GLuint program);

// The texture of each shared field for one pass; `sampler` goes with the input (unit 0).
struct SharedFieldTextures {
    std::array<GLuint, kSharedFieldCount> textures{};
    GLuint inputSampler = 0;

    // The fields in `used` (from assignSharedFieldUnits) on their units; the others are not bound.
    std::array<gl::PassTexture, kSharedFieldCount> passTextures(std::uint32_t used) const;
};

}  // namespace fx
