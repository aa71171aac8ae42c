#include "framework/SharedFields.h"

#include "framework/EffectPassProgram.h"
#include "framework/gl/ScopedBindings.h"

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
}};

void assignSharedFieldUnits(GLuint program) {
    gl::ScopedProgram bound(program);
    for (const SharedFieldBinding& binding : kSharedFieldBindings) {
        const GLint location = glGetUniformLocation(program, binding.sampler);
        if (location >= 0) glUniform1i(location, static_cast<GLint>(binding.unit));
    }
}

std::array<PassTexture, kSharedFieldCount> SharedFieldTextures::passTextures() const {
    std::array<PassTexture, kSharedFieldCount> result{};
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = PassTexture{-1, kSharedFieldBindings[i].unit, textures[i], i == kFieldInput ? inputSampler : 0u};
    }
    return result;
}

}  // namespace fx
