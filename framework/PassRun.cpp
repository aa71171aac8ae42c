#include "framework/PassRun.h"

#include <cstring>

namespace fx {

GLint PassRun::uniform(const char* name) const {
    for (std::size_t i = 0; i < record.uniforms.size(); ++i)
        if (std::strcmp(record.uniforms[i], name) == 0) return program()[i];
    return -1;
}

void PassRun::set(const char* name, float x) const {
    const GLint location = uniform(name);
    if (location >= 0) glUniform1f(location, x);
}

void PassRun::set(const char* name, float x, float y) const {
    const GLint location = uniform(name);
    if (location >= 0) glUniform2f(location, x, y);
}

void PassRun::setFieldTexel(const char* name) const {
    set(name, 1.f / static_cast<float>(plan.field.width), 1.f / static_cast<float>(plan.field.height));
}

gl::PassTexture PassRun::bound(const PassRead& read) const {
    if (read.sampler == nullptr) return {gl::PassTexture::kUnused, 0};
    const FrameResources& resources = frame.resources;
    if (!read.previousFrame) return {read.unit, resources.texture(read.resource), resources.sampler(read.resource)};
    // A pair written earlier this frame holds last frame's content in its other member.
    const gl::PingPongPair& pair = state.targets.pair(read.resource);
    const gl::RenderTarget& previous = resources.present(read.resource) ? pair.writeTarget() : pair.newest();
    return {read.unit, previous.texture()};
}

std::array<gl::PassTexture, PassRun::kMaxReads> PassRun::boundReads() const {
    std::array<gl::PassTexture, kMaxReads> textures{};
    for (gl::PassTexture& texture : textures) texture = {gl::PassTexture::kUnused, 0};
    for (std::size_t i = 0; i < record.reads.size() && i < kMaxReads; ++i) textures[i] = bound(record.reads[i]);
    return textures;
}

bool PassRun::prepareWritten() {
    const Resource written = record.writes.front();
    if (describe(written).keptFor == nullptr)
        return state.targets.ensure(written, planned.target) != gl::Ensured::Failed;
    return state.targets.ready(written);
}

void PassRun::commitWritten() {
    const Resource written = record.writes.front();
    if (describe(written).kind == TargetKind::Pair) state.targets.pair(written).commit();
    frame.resources.publish(written, state.targets.current(written).texture());
}

}  // namespace fx
