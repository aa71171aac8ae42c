#include "framework/SharedFields.h"

#include "framework/EffectPassProgram.h"
#include "gl/ScopedBindings.h"

namespace fx {

const std::array<SharedFieldBinding, kSharedFieldCount> kSharedFieldBindings = {{
    {"inputTexture", unit::kInput},
    {"maskField", unit::kMaskField},
    {"motionField", unit::kMotionField},
    {"preTex", unit::kPreTex},
    {"physField", unit::kPhysField},
    {"revealField", unit::kRevealField},
    {"stateTex", unit::kStateTex},
    {"echoTex0", unit::kEchoFirst + 0},
    {"echoTex1", unit::kEchoFirst + 1},
    {"echoTex2", unit::kEchoFirst + 2},
    {"echoTex3", unit::kEchoFirst + 3},
    {"inertiaField", unit::kInertiaField},
    {"revealWide", unit::kRevealWide},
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

std::array<gl::PassTexture, kSharedFieldCount> SharedFieldTextures::passTextures(std::uint32_t used) const {
    std::array<gl::PassTexture, kSharedFieldCount> result{};
    for (size_t i = 0; i < result.size(); ++i) {
        const GLuint unit = (used & (1u << i)) != 0 ? kSharedFieldBindings[i].unit : gl::PassTexture::kUnused;
        result[i] = gl::PassTexture{unit, textures[i], i == kFieldInput ? inputSampler : 0u};
    }
    return result;
}

}  // namespace fx
