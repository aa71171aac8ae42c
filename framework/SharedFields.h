// The shared fields every effect program (main, pre and state) can sample through the library, each
// on its own fixed texture unit. Every effect pass binds all the fields its program reads, each to
// the resource this frame published or to its stand-in, so a library call means the same thing in
// every pass and never reads whatever another pass left on a unit.
#pragma once

#include "framework/FrameResources.h"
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

// What a shared field reads in a frame where its resource is absent.
enum class StandIn {
    Neutral,     // transparent: "nothing there"
    FullReveal,  // opaque white: "everything moves", so Motion_Mode shows the whole effect
    // The wide reveal: without it the reveal alone decides (neutral), without either everything
    // shows (full reveal).
    NeutralWithRevealElseFull,
};

struct SharedFieldBinding {
    const char* sampler;  // the sampler uniform's name in the effect programs
    GLuint unit;
    Resource resource;
    StandIn standIn;
};

// Sampler name, unit, resource and stand-in of each shared field, indexed by SharedField. The one
// place shared field units are given; pass reads must not use them (unitClash, PassRecord.h).
extern const std::array<SharedFieldBinding, kSharedFieldCount> kSharedFieldBindings;

// Points each shared sampler the linked program has at its unit. Sampler units never change, so
// this runs once after linking; a program shared by several instances gets the same values.
// Returns the fields the program reads (bit i for SharedField i): only those are bound for it.
std::uint32_t assignSharedFieldUnits(GLuint program);

// The texture of each shared field for one pass; `inputSampler` goes with the input (unit 0).
struct SharedFieldTextures {
    std::array<GLuint, kSharedFieldCount> textures{};
    GLuint inputSampler = 0;

    // Every field as the frame's resources stand now, absent ones by their stand-ins.
    static SharedFieldTextures from(const FrameResources& resources, GLuint neutral, GLuint fullReveal);

    // The fields in `used` (from assignSharedFieldUnits) on their units; the others are not bound.
    std::array<gl::PassTexture, kSharedFieldCount> passTextures(std::uint32_t used) const;
};

}  // namespace fx
