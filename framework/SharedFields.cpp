#include "framework/SharedFields.h"

#include "gl/ScopedBindings.h"

namespace fx {

const std::array<SharedFieldBinding, kSharedFieldCount> kSharedFieldBindings = {{
    {"inputTexture", 0, Resource::FrameInput, StandIn::Neutral},
    {"maskField", 1, Resource::MaskField, StandIn::Neutral},
    {"motionField", 3, Resource::MotionField, StandIn::Neutral},
    {"preTex", 4, Resource::PreTarget, StandIn::Neutral},
    {"physField", 5, Resource::PhysField, StandIn::Neutral},
    {"revealField", 6, Resource::RevealField, StandIn::FullReveal},
    {"stateTex", 8, Resource::StateTarget, StandIn::Neutral},
    {"echoTex0", 9, Resource::EchoSlot0, StandIn::Neutral},
    {"echoTex1", 10, Resource::EchoSlot1, StandIn::Neutral},
    {"echoTex2", 11, Resource::EchoSlot2, StandIn::Neutral},
    {"echoTex3", 12, Resource::EchoSlot3, StandIn::Neutral},
    {"inertiaField", 15, Resource::InertiaField, StandIn::Neutral},
    {"revealWide", 14, Resource::RevealWide, StandIn::NeutralWithRevealElseFull},
}};

std::uint32_t assignSharedFieldUnits(GLuint program) {
    gl::ScopedProgram bound(program);
    std::uint32_t used = 0;
    for (std::size_t i = 0; i < kSharedFieldBindings.size(); ++i) {
        const GLint location = glGetUniformLocation(program, kSharedFieldBindings[i].sampler);
        if (location < 0) continue;
        glUniform1i(location, static_cast<GLint>(kSharedFieldBindings[i].unit));
        used |= 1u << i;
    }
    return used;
}

SharedFieldTextures SharedFieldTextures::from(const FrameResources& resources, GLuint neutral, GLuint fullReveal) {
    SharedFieldTextures shared;
    for (std::size_t i = 0; i < kSharedFieldBindings.size(); ++i) {
        const SharedFieldBinding& field = kSharedFieldBindings[i];
        GLuint standIn = neutral;
        if (field.standIn == StandIn::FullReveal) standIn = fullReveal;
        if (field.standIn == StandIn::NeutralWithRevealElseFull)
            standIn = resources.present(Resource::RevealField) ? neutral : fullReveal;
        shared.textures[i] = resources.textureOr(field.resource, standIn);
    }
    shared.inputSampler = resources.sampler(Resource::FrameInput);
    return shared;
}

std::array<gl::PassTexture, kSharedFieldCount> SharedFieldTextures::passTextures(std::uint32_t used) const {
    std::array<gl::PassTexture, kSharedFieldCount> result{};
    for (size_t i = 0; i < result.size(); ++i) {
        const GLuint unit = (used & (1u << i)) != 0 ? kSharedFieldBindings[i].unit : gl::PassTexture::kUnused;
        result[i] = gl::PassTexture{unit, textures[i], i == kFieldInput ? inputSampler : 0u};
    }
    return result;
}

}  // namespace fx
