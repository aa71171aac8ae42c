#include "framework/SharedFields.h"

#include "gl/Bindings.h"

namespace fx {

ResourceSet assignSharedFieldUnits(GLuint program) {
    gl::ProgramBinding bound(program);
    ResourceSet used = 0;
    for (const ResourceRecord& resource : resourceRecords()) {
        if (resource.shared.sampler == nullptr) continue;
        const GLint location = glGetUniformLocation(program, resource.shared.sampler);
        if (location < 0) continue;
        glUniform1i(location, static_cast<GLint>(resource.shared.unit));
        used |= bitOf(resource.resource);
    }
    return used;
}

SharedFieldTextures SharedFieldTextures::from(const FrameResources& resources, GLuint neutral, GLuint fullReveal) {
    SharedFieldTextures shared;
    for (const ResourceRecord& resource : resourceRecords()) {
        if (resource.shared.sampler == nullptr) continue;
        GLuint standIn = neutral;
        if (resource.shared.standIn == StandIn::FullReveal) standIn = fullReveal;
        if (resource.shared.standIn == StandIn::NeutralWithRevealElseFull)
            standIn = resources.present(Resource::RevealField) ? neutral : fullReveal;
        shared[resource.resource] = resources.textureOr(resource.resource, standIn);
    }
    shared.inputSampler = resources.sampler(Resource::FrameInput);
    return shared;
}

std::array<gl::PassTexture, kResourceCount> SharedFieldTextures::passTextures(ResourceSet used) const {
    std::array<gl::PassTexture, kResourceCount> result{};
    for (const ResourceRecord& resource : resourceRecords()) {
        const std::size_t i = static_cast<std::size_t>(resource.resource);
        const bool bound = (used & bitOf(resource.resource)) != 0;
        const GLuint unit = bound ? resource.shared.unit : gl::PassTexture::kUnused;
        result[i] = gl::PassTexture{unit, textures[i], resource.resource == Resource::FrameInput ? inputSampler : 0u};
    }
    return result;
}

}  // namespace fx
